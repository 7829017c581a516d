#pragma once

#include "core/data/companies.h"
#include "core/data/companylock.h"

#include <QApplication>
#include <QPointer>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

class CertificatePasswords;
class CompanyWindow;
class QSettings;
class RecordSession;
class ServerPasswords;

// The application object: the data folder, the settings file, the program's texts in
// Spanish, and the companies (opened and closed by core's Companies, which keeps the
// connections in core's registry) with the window's title. Reached everywhere as
// MApplication::instance().
// Built before any window: `Program::setUp` and Qt's own texts in Spanish, the password sources
// of the servers and of the firm's certificate, and the master list opened (`initDB`). A company
// another program is writing in opens at once, only to read (`Companies::setOpensBusyToRead`;
// the command line leaves that off, so its writes wait their turn). Opening a company begins
// its RecordSession (the start event) at once, or through a CompanyLockWatch once the lock is
// free, then tells the window (its title, lists and docks) and starts its autosave, which
// offers back what a run that ended without saving left.
class MApplication : public QApplication
{
public:
    MApplication(int &argc, char **argv);
    ~MApplication() override;

    static MApplication *instance();

    QString dataFolder() const { return m_dataFolder; }
    QString configFolder() const { return m_configFolder; }
    QSettings *settings() const { return m_settings; }
    // The passwords of the servers' accounts: keyring, then the password dialog.
    ServerPasswords *passwords() const { return m_passwords; }
    // The password of the firm's certificate, for signing the records: run memory, keyring,
    // then a dialog (FirmCertificate's password source).
    CertificatePasswords *certificatePasswords() const { return m_certificatePasswords; }
    // Makes `passwords()` the password source of the companies on servers again (as at start).
    void usePasswordDialogs();

    QSqlDatabase EnterpriseList() const;
    QSqlDatabase Enterprise() const;

    // The window that shows the open company; null while there is none (a sub-command, a test
    // of a form alone).
    void setMainWindow(CompanyWindow *w) { m_window = w; }
    CompanyWindow *companyWindow() const { return m_window; }

    // The registered companies, in the order the master database returns them; `ok` tells a
    // failed read from an empty list.
    QVector<CompanyEntry> registeredCompanies(bool *ok = nullptr) const;
    // At start-up: the create-company dialog when no company is registered, otherwise the
    // open-company dialog with every registered company.
    // Settles the master list (damaged, or empty while there are companies) and then shows
    // the companies to open, or the dialog to create the first one.
    void listCompanies();

    // Opens the company whose database (and connection) is named `name`, upgrading an older
    // file first, and titles the window after it. Refuses, changing nothing, when the database
    // file does not exist, is not a database, is newer than the program or cannot be
    // upgraded; `why` then says so in Spanish. A company that may only be read is titled so,
    // and the user is told once, when it opens.
    // A company file whose write lock another program holds opens at once, only to read, and
    // is titled busy; it becomes writable when the lock is free (asked every `lockPoll`
    // milliseconds, 1 000 unless set), and the start event is written then.
    bool openCompany(const QString &name, QString *why = nullptr);
    void setLockPoll(int milliseconds) { m_lockPoll = milliseconds; }
    // What waits for the open company's write lock; null when nothing does.
    CompanyLockWatch *lockWatch() const { return m_lockWatch; }
    // The events of the program's work on the open company (start, end, summary).
    RecordSession *recordSession() const { return m_session; }
    // Closes the open company; the window is left without it.
    void closeCompany();

    void initDB();

    // The file of a company database: data folder + name + "/" + name + ".db".
    QString companyDatabasePath(const QString &name) const;

private:
    // False when the master list cannot be used (and the user has been told why).
    bool settleMasterList();
    CompanyWindow *m_window = nullptr;
    QString m_dataFolder;
    QString m_configFolder;
    QSettings *m_settings = nullptr;
    ServerPasswords *m_passwords = nullptr;
    CertificatePasswords *m_certificatePasswords = nullptr;
    QPointer<CompanyLockWatch> m_lockWatch;
    RecordSession *m_session = nullptr;
    int m_lockPoll = 1000;
};
