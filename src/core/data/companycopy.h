#pragma once

#include "companies.h"

#include <QString>

#include <functional>

// Moves a company between the data folder (a SQLite file) and a PostgreSQL server, in one run:
// every table copied row by row into a target built at the current version, the copy checked
// row by row against the source at the end, and only then the master list pointed at the
// target. The source is left as it was (a file stays in its folder; a server database stays on
// the server), so nothing is lost if the copy is refused or fails.
//
// The rows go 100 to an INSERT, booleans and bytes as the target types them; the identities are
// moved on past the copied rows, and every row is compared with the source as sorted text (the
// engines order text each their own way) before the one transaction commits. A refused or
// failed copy leaves nothing behind: a database it created is dropped. The tables go in
// alphabetical order (so INVOICERECORD before SALEDOCUMENT, an invoice's lines before it) and
// the record chains' rows by issuer and position, so the target's guards on issued invoices and
// their records take a whole company; a company whose chain was broken, or whose issued invoice
// lacks its record, is refused by them. The record tables are copied as any other (the guards
// allow INSERT). The search index (the tables starting with Schema::searchIndexPrefix) is not
// copied: the target's is built with SearchIndex::addMissing after the elements.
namespace CompanyCopy {

// Told now and then: the table being copied or checked, rows done and rows in all; false
// cancels (nothing is switched over; the target is removed).
using Progress = std::function<bool(const QString &what, qint64 done, qint64 total)>;

struct Result
{
    bool ok = false;
    qint64 rows = 0; // rows copied (and checked)
    QString message; // what happened, in Spanish, for the user
};

// The company listed as `dbName`, in the data folder, to the empty (or missing: it is created
// when the account may) database `server.database`. The company must not be open.
Result toServer(const QString &dbName, const ServerDetails &server, const QString &password,
                const Progress &progress = {});

// The company listed as `dbName`, on a server, to its file in the data folder; a file there
// already (the one it was copied from, say) is kept aside first as "<file>.antes-<fecha>". The
// server's password comes from the password source (Companies::setPasswordSource). The company
// must not be open.
Result toFile(const QString &dbName, const Progress &progress = {});

} // namespace CompanyCopy
