#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

#include <functional>

// The program's data folder and what lives in it: the master list of companies
// (ENTERPRISES.db) and one database per company. Opening a company checks its file, brings
// it to the current version (CompanySchema) and registers its connection in Connections;
// nothing here needs a window. A file another program keeps from being read past the wait
// (busyTimeout) is refused; a refusal to open changes nothing and says why in Spanish.
//
// The master list keeps, for a company on a server, where it is and who connects (the SERVER_
// columns, added to an older list at start), never a password. The password comes from the
// PasswordSource the window sets (the keyring, then a dialog); the command line leaves it to
// libpq (PGPASSWORD, ~/.pgpass). A server's refusal is told by its cause, read from libpq's and
// the server's words in English or Spanish: no password, a wrong one, no such database, no TLS
// offered, an untrusted certificate, one for another host name, an unreadable authority file.
// Looking at a server from a second workstation, every database that holds ENTERPRISESINFO is a
// company. A server company's connection stays open while the company is open (a file's is
// opened per statement or transaction); opening it checks the account's rights
// (Connections::companyReadOnly) and listens for the other users' saves (Changes::listen).
// Every file connection made here waits busyTimeout for another writer (QSQLITE_BUSY_TIMEOUT).

// Where a company on a PostgreSQL server is, and who connects to it. The password is never
// part of it: it is asked when the company is opened (or taken from the desktop's keyring).
struct ServerDetails
{
    QString host;
    int port = 5432;
    QString database;
    QString user;
    // TLS. Required: the connection is encrypted or not made (sslmode=require; a PGSSLMODE
    // that checks more, verify-ca or verify-full, is left to do so). Not required: as libpq's
    // environment says (PGSSLMODE), by default encrypted when the server offers it ("prefer").
    bool requireTls = true;
    // The server's certificate checked (sslmode=verify-full, requireTls with it): signed by the
    // authority whose certificate is `caFile`, and issued for `host` as typed.
    bool verifyCertificate = false;
    QString caFile;

    bool isSet() const { return !host.trimmed().isEmpty(); }
    // "usuario@servidor:5432/base", to name it to the user.
    QString text() const;
    // As the master list's SERVER_TLS keeps it: 0 not required, 1 required, 2 verified.
    int tlsLevel() const { return verifyCertificate ? 2 : requireTls ? 1 : 0; }
    void setTlsLevel(int level);
};

// One row of the master list of companies.
struct CompanyEntry
{
    QString name;
    QString cif;
    QString dbName;
    QString path;
    ServerDetails server; // not set for a company in the data folder

    bool onServer() const { return server.isSet(); }
};

// A company found on a server: the database that holds it, its name and tax code as it gives
// them, and whether it can be added to this computer's list.
struct ServerCompany
{
    enum State {
        Ready,    // it can be added
        Listed,   // this computer's list has it (or another company with its tax code)
        NoRights, // the database holds a company, but the account may not read it
    };
    QString database;
    QString name;
    QString cif;
    State state = Ready;
    QString note; // what keeps it from being added, in Spanish; empty when Ready
};

// The master list as the program finds it at start.
struct MasterCheck
{
    enum State {
        Fine,     // readable, and it lists companies or there are none to list
        Damaged,  // the file is not a database or is damaged: it can be made again
        Unlisted, // readable and empty, while the data folder holds companies
        Failed,   // it cannot be read for another reason (in use, no rights): `problem` says
    };
    State state = Fine;
    QString problem;             // what is wrong, in Spanish
    QVector<CompanyEntry> found; // Damaged, Unlisted: the companies in the data folder
};

// `path` with exactly one trailing directory separator.
QString withTrailingSeparator(const QString &path);

namespace Companies {

// The per-user data folder (XDG_DATA_HOME/<program>), with exactly one trailing separator.
QString dataFolder();
// The file of a company database: data folder + name + "/" + name + ".db".
QString databasePath(const QString &dbName);

// Registers the master connection and creates ENTERPRISES.db with its tables when missing;
// the connection is left closed. False when the driver is missing or the file cannot be
// opened.
bool openMaster();
// Removes the master connection.
void closeMaster();

// The registered companies, in the order the master database returns them; `ok` tells a
// failed read from an empty list.
QVector<CompanyEntry> registered(bool *ok = nullptr);
// The company's name as registered; `dbName` itself when it is not listed.
QString registeredName(const QString &dbName);

MasterCheck checkMaster();

// The company databases in the data folder: each folder NAME holding NAME.db whose details
// give the company's name and tax code. The files are only read.
QVector<CompanyEntry> foundCompanies();
// Keeps the damaged master list aside ("ENTERPRISES.db.damaged-<date>"; `aside` receives
// where) and makes a new one that lists `companies`.
bool rebuildMaster(const QVector<CompanyEntry> &companies, QString *aside, QString *why);
// The logo a company database holds (PNG bytes); empty when it has none or cannot be read.
QByteArray logoOf(const QString &dbName);
// Takes a company out of the master list (its files stay); not the open one.
bool removeFromMaster(const QString &dbName, QString *why);
// Puts a copy of `file`, a company database found elsewhere, where the company `dbName` keeps
// its database; refused when `file` is no company's, is another company's (its tax code is
// not the one listed) or something is there already.
// The copy is noted beside the database (restoredFrom) until the event log says it
// (RecordSession, when the company is next opened to write).
bool restoreFile(const QString &dbName, const QString &file, QString *why);
// Whether the company's database was put back from a copy and the event log does not say so
// yet: the file it came from and when.
bool restoredFrom(const QString &dbName, QString *file, QDateTime *at);
// The event log says it now: the note goes.
bool forgetRestore(const QString &dbName);
// Adds `companies` to the master list, in one transaction.
bool addToMaster(const QVector<CompanyEntry> &companies, QString *why);

// Opens the company whose database (and connection) is named `dbName` and makes it the open
// company. Refuses, changing nothing (the company in use stays in use), when the file does
// not exist, is not a database, is newer than the program or cannot be upgraded; `why` then
// says so in Spanish.
// With opensBusyToRead (the window's way), a company file whose write lock another program holds
// is opened at once, only to read (Connections::companyBusy; one that needs an upgrade is
// refused): nothing waits for the lock.
bool open(const QString &dbName, QString *why = nullptr);
// The open company, opened only to read while another program held its lock, can be written
// again (CompanyLockWatch calls it once the lock is free).
void becomeWritable();
// Closes the open company and removes its connection.
void close();

// How long a statement waits for another program or user that is writing in a company before
// it gives up and says the company is in use (10 s unless told otherwise); applies to the
// companies opened after it is set.
int busyTimeout();
void setBusyTimeout(int milliseconds);
// Whether a company file is opened only to read while another program holds its write lock
// (the window, which waits for the lock with a CompanyLockWatch), or as any other, its writes
// waiting for the lock in turn (the default: the command line, which has nothing else to do).
bool opensBusyToRead();
void setOpensBusyToRead(bool toRead);

// Whether `host` is this machine (a server there is reached without asking for TLS).
bool isLocalHost(const QString &host);

// What gives the password of a company's server account when it is opened: the window asks
// the keyring and then the user; `problem` says why it is asked again ("La contraseña no es
// correcta."). False when there is none (the user cancelled): the company is not opened.
using PasswordSource =
    std::function<bool(const CompanyEntry &company, const QString &problem, QString *password)>;
void setPasswordSource(PasswordSource source);

// A connection named `connection` to `server` with `password`, open; false (and the
// connection removed) when the server cannot be reached or refuses, `why` in Spanish.
// `passwordRefused` tells a wrong password from the rest.
bool connectToServer(const QString &connection, const ServerDetails &server,
                     const QString &password, QString *why, bool *passwordRefused = nullptr);

// Adds to the master list the company a server database holds (its name and tax code read
// from it); refused when it holds none or the company is listed already. `entry` receives it.
bool addServerCompany(const ServerDetails &server, const QString &password, CompanyEntry *entry,
                      QString *why);

// The companies on the server of `server` that its account may connect to: only in
// `server.database` when it is given, otherwise in every database of the server the account
// may connect to (their list read from the server's "postgres" database). False, `why` in
// Spanish, when the server cannot be reached or refuses the account, or holds no company at
// all for it; true with the companies found, each with its state.
bool serverCompanies(const ServerDetails &server, const QString &password,
                     QVector<ServerCompany> *found, QString *why);

// The master list's row of `dbName`; false when it is not listed.
bool entryOf(const QString &dbName, CompanyEntry *entry);
// Points the master list's row of `dbName` at `server` (a company moved to a server) or, with
// details not set, back at its file in the data folder.
bool moveInMaster(const QString &dbName, const ServerDetails &server, QString *why);

} // namespace Companies
