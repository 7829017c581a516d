#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// One row of the master list of companies.
struct CompanyEntry
{
    QString name;
    QString cif;
    QString dbName;
    QString path;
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

// The program's data folder and what lives in it: the master list of companies
// (ENTERPRISES.db) and one database per company. Opening a company checks its file, brings
// it to the current version (CompanySchema) and registers its connection in Connections;
// nothing here needs a window.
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
bool restoreFile(const QString &dbName, const QString &file, QString *why);
// Adds `companies` to the master list, in one transaction.
bool addToMaster(const QVector<CompanyEntry> &companies, QString *why);

// Opens the company whose database (and connection) is named `dbName` and makes it the open
// company. Refuses, changing nothing (the company in use stays in use), when the file does
// not exist, is not a database, is newer than the program or cannot be upgraded; `why` then
// says so in Spanish.
bool open(const QString &dbName, QString *why = nullptr);
// Closes the open company and removes its connection.
void close();

// How long a statement waits for another program or user that is writing in a company before
// it gives up and says the company is in use (10 s unless told otherwise); applies to the
// companies opened after it is set.
int busyTimeout();
void setBusyTimeout(int milliseconds);

} // namespace Companies
