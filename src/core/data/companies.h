#pragma once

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
