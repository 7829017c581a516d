#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

// The firm's electronic certificate: a PKCS#12 file (the one the user chose for the open company
// on this computer: CompanyCertificate), opened with a password the program never keeps on
// disk: it asks a password source, which the window installs (the desktop's keyring, then a
// dialog), and forgets it when the certificate refuses it. What it gives is what signing the
// records (NO VERI*FACTU) and sending them (VERI*FACTU) need. The file is opened with OpenSSL.
class FirmCertificate
{
public:
    FirmCertificate() = delete;

    struct Credentials
    {
        QByteArray pkcs12; // the file's bytes
        QString password;
        QString file;
    };

    // What a certificate says of itself, read from the file with its password.
    struct Details
    {
        QString subject; // "CN=..., serialNumber=..., C=ES"
        QString issuer;  // RFC 2253, as XAdES names the issuer
        QString serial;  // decimal
        QByteArray der;  // the certificate itself
        QDateTime notBefore;
        QDateTime notAfter;
    };

    // Asked for the password of `file`: `problem` is empty the first time, and says why when
    // the password given before did not open it. False when the user gives none.
    using PasswordSource =
        std::function<bool(const QString &file, const QString &problem, QString *password)>;
    // Told, after a password was given, whether it opened the certificate.
    using PasswordOutcome = std::function<void(const QString &file, bool accepted)>;
    static void setPasswordSource(PasswordSource source, PasswordOutcome outcome = {});

    // The certificate of `file` and its password, asked of the source and checked: the password
    // opens it, it holds a private key, and it is valid today. False with `problem` in Spanish
    // otherwise.
    static bool credentials(const QString &file, Credentials *out, QString *problem);

    // Opens `pkcs12` with `password`. `wrongPassword` tells a refused password from a file that
    // is no certificate; `problem` says which in Spanish.
    static bool open(const QByteArray &pkcs12, const QString &password, Details *details,
                     QString *problem, bool *wrongPassword = nullptr);
};
