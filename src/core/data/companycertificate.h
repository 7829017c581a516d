#pragma once

#include "core/billing/firmcertificate.h"

#include <QString>

// The open company's certificate on this computer: the PKCS#12 file the user chose for it,
// kept in this computer's settings per company (never in the company's database: each computer
// has its own copy of the file, or none), and its credentials as FirmCertificate opens them.
// The path is the setting `certificado/<company>/archivo`.
namespace CompanyCertificate {

// The file chosen for the open company; empty when none was, or no company is open.
QString file();
void setFile(const QString &file);

// The open company's certificate and its password, checked (FirmCertificate::credentials).
// False with `problem` in Spanish, also when no file was chosen.
bool credentials(FirmCertificate::Credentials *out, QString *problem);

} // namespace CompanyCertificate
