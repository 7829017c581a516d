#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The firm's electronic certificate, as a PKCS#12 file the user chose and its password (kept
// by the desktop's keyring, never on disk), for whatever needs it: signing records, sending
// them to the tax agency.
namespace FirmCertificate {

struct Credentials
{
    QByteArray pkcs12; // the file's bytes
    QString password;
    QString file; // where it was read from, for messages
};

// What gives the credentials: the window's store (the file chosen, the password from the
// keyring or asked), a test's own. False with `problem` in Spanish when there are none.
using Source = std::function<bool(Credentials *out, QString *problem)>;
void setSource(Source source);

// The credentials of the open company's certificate; false with `problem` in Spanish (no
// certificate chosen, its file gone, no password) when there are none.
bool credentials(Credentials *out, QString *problem);

} // namespace FirmCertificate
