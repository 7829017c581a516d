#pragma once

#include "core/data/companies.h"

#include <QDialog>
#include <QVector>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

// The boxes for a PostgreSQL server account: server and port, database, user, password,
// whether to insist on an encrypted connection, whether to check the server's certificate
// against a certificate authority's (its file chosen here), and whether to keep the password in
// the desktop's keyring. The TLS box follows the server typed (asked for unless it is this
// machine) until the user sets it; choosing the authority's certificate ticks the check, and the
// check requires TLS.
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
    // The database may be left empty (to look for the companies of every database).
    void setDatabaseOptional(bool optional);

private:
    void chooseAuthority();
    void updateTls();

    QLineEdit *m_host;
    QSpinBox *m_port;
    QLabel *m_databaseLabel;
    QLineEdit *m_database;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QCheckBox *m_tls;
    QCheckBox *m_verify;
    QLineEdit *m_authority;
    QPushButton *m_chooseAuthority;
    QCheckBox *m_remember;
    bool m_tlsSet = false; // the user has set the TLS box
    bool m_databaseOptional = false;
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

    // Closes only when server, database (unless optional) and user are written; otherwise
    // says which is missing.
    void accept() override;

private:
    ServerFields *m_fields;
};

// The companies found on a server (Companies::serverCompanies), to choose the one to add: its
// name, tax code and database; one that cannot be added says why and cannot be chosen.
class DialogServerCompanies : public QDialog
{
    Q_OBJECT
public:
    DialogServerCompanies(const ServerDetails &server, const QVector<ServerCompany> &found,
                          QWidget *parent = nullptr);

    // The database of the company chosen; empty when none is.
    QString chosenDatabase() const;

private:
    void updateButton();

    QListWidget *m_list;
    QPushButton *m_accept;
};
