#pragma once

#include "serverpasswords.h"

#include <QHash>
#include <QString>

#include <memory>

class QSettings;

// Gives the password of the firm's certificate when a record must be signed (the password source
// of FirmCertificate): one that opened it before in this run (in memory only), the keyring's, and
// otherwise a dialog that may put it in the keyring once it has opened the certificate. A
// password the certificate refuses is not given again: a keyring entry it came from is deleted.
class CertificatePasswords
{
public:
    explicit CertificatePasswords(QSettings *settings);
    ~CertificatePasswords();

    // The keyring's name for a certificate: "certificado:<file>".
    static QString keyOf(const QString &file);
    // The desktop's keyring unless another is given (a test's own).
    void setKeyring(std::unique_ptr<Keyring> keyring);
    // Installs this object as FirmCertificate's password source.
    void install();
    // Forgets what this run was given (the certificate was changed).
    void forget();

    bool ask(const QString &file, const QString &problem, QString *password);
    void settle(const QString &file, bool accepted);

private:
    enum class From { Nowhere, ThisRun, Keyring, User };
    QSettings *m_settings;
    std::unique_ptr<Keyring> m_keyring;
    QHash<QString, QString> m_accepted;
    QString m_key;
    QString m_password;
    From m_from = From::Nowhere;
    bool m_remember = false;
};
