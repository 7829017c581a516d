#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Who owns which connection. The application registers the master connection ("ENTERPRISES")
// and the open company's (named after the company's DBNAME); the data-access classes take them
// from here, so the data layer never needs the application object. Only the names are stored
// and handles are looked up by name on every call, so nothing here keeps a connection alive
// (or leaves a stray handle) after it is removed.
namespace Connections {

inline constexpr char masterName[] = "ENTERPRISES";
// The master list and the companies in the data folder are SQLite files.
inline constexpr char driverName[] = "QSQLITE";

// The master connection "ENTERPRISES"; invalid when it has not been registered.
QSqlDatabase master();

// The open company's connection; invalid when no company is open.
QSqlDatabase company();
QString companyName();
void setCompany(const QString &connectionName);
void clearCompany();
// Whether the open company may only be read (a server account without the right to write, a
// file that cannot be written).
bool companyReadOnly();
void setCompanyReadOnly(bool readOnly);
// Whether the open company's file was opened only to read because another program held its
// write lock (CompanyLock), until Companies::becomeWritable.
bool companyBusy();
void setCompanyBusy(bool busy);

bool driverAvailable();

// Whether a connection is one of the program's own (the master or the open company): their
// files are made only by creating a company or the master list, never by opening them.
bool isOwn(const QSqlDatabase &db);

} // namespace Connections
