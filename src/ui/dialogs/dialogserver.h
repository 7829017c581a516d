#pragma once

#include "core/data/companies.h"

#include <QDialog>
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QSpinBox;

// The boxes for a PostgreSQL server account: server, port, database, user, password, whether
// to insist on an encrypted connection and whether to keep the password in the desktop's
// keyring. The TLS box follows the server typed (asked for unless it is this machine) until the
// user sets it.
class ServerFields : public QWidget
{
    Q_OBJECT
public:
    explicit ServerFields(QWidget *parent = nullptr);

    ServerDetails server() const;
    QString password() const;
    bool rememberPassword() const;
    // What is still to be written, in Spanish, with the box focused; empty when all is there.
    QString missing() const;

private:
    QLineEdit *m_host;
    QSpinBox *m_port;
    QLineEdit *m_database;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QCheckBox *m_tls;
    QCheckBox *m_remember;
    bool m_tlsSet = false; // the user has set the TLS box
};

// Asks for a server account (ServerFields) for one purpose: adding a company that is on a
// server, or copying the open company to one.
class DialogServer : public QDialog
{
    Q_OBJECT
public:
    // `intro` says what the account is for; `acceptText` names what the dialog's button does.
    DialogServer(const QString &title, const QString &intro, const QString &acceptText,
                 const QString &acceptTip, QWidget *parent = nullptr);

    ServerFields *fields() const { return m_fields; }
    ServerDetails server() const;
    QString password() const;
    bool rememberPassword() const;

    // Closes only when server, database and user are written; otherwise says which is missing.
    void accept() override;

private:
    ServerFields *m_fields;
};
