#pragma once

#include "enterprisedao.h"

#include <QString>

// Creates a company: its folder and database with the full schema, its details row, its
// version row and a starting list of units (all in one transaction), then its row in the
// master list. Nothing is left behind when a step fails, and a company whose name or tax
// code is already registered is refused before anything is written.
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

} // namespace CompanyFactory
