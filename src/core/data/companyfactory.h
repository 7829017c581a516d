#pragma once

#include "companies.h"
#include "enterprisedao.h"

#include <QSqlDatabase>
#include <QString>

// Creates a company: its folder and database with the full schema, its details row, its
// version row and a starting list of units (all in one transaction), then its row in the
// master list. Nothing is left behind when a step fails, and a company whose name or tax
// code is already registered is refused before anything is written.
//
// The checks come first: a name and a tax code given, the tax code usable as a folder and file
// name, nothing registered under that name, tax code or database name, and no database file
// already in the folder (another company's data is never mixed in). The database gets the
// tables of version 0 and then every upgrade step. A failure removes what it created and comes
// back as a Spanish message. On a server, a database that holds tables is refused, and one
// that holds a company points at joining it instead («Abrir empresa», «En un servidor…»).
namespace CompanyFactory {

struct Result
{
    bool ok = false;
    QString dbName;  // the database and connection name: the tax code in capitals
    QString message; // why it failed, in Spanish, for the user
};

// The database name for a tax code, or an empty string when the code cannot name a folder
// and a file (only letters, digits, '-' and '_' are taken).
QString databaseName(const QString &cif);

Result create(const QString &dataFolder, const EnterpriseDAO::Data &details);

// Creates the company in the database `server.database` of a PostgreSQL server, made there
// when the account may create databases and it does not exist; a database that already holds
// a company or other tables is refused. Everything is built in one transaction (a failure
// leaves nothing), then the company is added to the master list with the server's details.
Result createOnServer(const ServerDetails &server, const QString &password,
                      const EnterpriseDAO::Data &details);

// Every table of a company at the current version, no rows, on an empty database of either
// engine (inside the caller's transaction on a server, where tables are part of it).
bool buildEmpty(QSqlDatabase db, QString *error);

// Connects `connection` to the database of `server`, creating it first when the server does
// not have it and the account may (through the server's own "postgres" database); `created`
// tells whether it was made, for dropDatabase to undo.
bool connectCreating(const QString &connection, const ServerDetails &server,
                     const QString &password, QString *why, bool *created);
void dropDatabase(const ServerDetails &server, const QString &password);

} // namespace CompanyFactory
