#pragma once

#include "core/data/companies.h"

#include <QHash>
#include <QString>

#include <memory>

class QSettings;
class QWidget;

// Where server passwords may be kept between runs: the desktop's keyring. The program itself
// never writes a password anywhere.
class Keyring
{
public:
    virtual ~Keyring() = default;
    // False when there is none for `key` or the keyring cannot be reached.
    virtual bool read(const QString &key, QString *password) = 0;
    virtual bool write(const QString &key, const QString &password) = 0;
    virtual bool remove(const QString &key) = 0;
};

// The desktop's keyring (Secret Service, KWallet...) through qtkeychain, under the service
// "cuadrix". Each call waits for its answer; a keyring that cannot be reached (no desktop
// session) answers "none" to a read and fails a write (which ServerPasswords tells).
class DesktopKeyring : public Keyring
{
public:
    bool read(const QString &key, QString *password) override;
    bool write(const QString &key, const QString &password) override;
    bool remove(const QString &key) override;
};

// Gives the password of a company's server account when the company is opened (the password
// source of Companies): one the user has just typed for that server, one that opened it before
// in this run, the keyring's, and otherwise the password dialog. A password the server refuses
// is not given again: a keyring entry it came from is deleted and the user is asked.
class ServerPasswords
{
public:
    explicit ServerPasswords(QSettings *settings);
    ~ServerPasswords();

    // The keyring's name for an account: "<user>@<host>:<port>/<database>".
    static QString keyOf(const ServerDetails &server);

    // Whether the keyring is used (the setting "servidor/llavero", true unless turned off).
    bool keyringEnabled() const;
    // The desktop's keyring unless another is given (a test's own).
    void setKeyring(std::unique_ptr<Keyring> keyring);

    // A password the user has just typed for `server`: the next opening of a company there
    // takes it first; `remember` puts it in the keyring once it has opened the company.
    void offer(const ServerDetails &server, const QString &password, bool remember);

    // The password source: false when the user cancels the dialog.
    bool ask(const CompanyEntry &company, const QString &problem, QString *password);
    // After an opening (or copy) that asked: `accepted` when the server took the password. One
    // to remember that the keyring does not take is kept for this run only, and the user is
    // told so, once a run.
    void settle(bool accepted);

private:
    enum class From { Nowhere, Offered, ThisRun, Keyring, User };

    QSettings *m_settings;
    std::unique_ptr<Keyring> m_keyring;
    // Passwords the servers have taken in this run, in memory only.
    QHash<QString, QString> m_accepted;
    struct Given
    {
        QString key;
        QString password;
        From from = From::Nowhere;
        bool remember = false;
    };
    Given m_offered;                // typed in a server dialog, not yet given
    Given m_given;                  // the last one given, while its opening goes on
    bool m_unavailableTold = false; // the user has been told the keyring keeps nothing
};
