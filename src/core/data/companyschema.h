#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

// The version of a company database and the steps that bring an older one up to date.
//
// The version is the file's `PRAGMA user_version` (a server's SCHEMA_VERSION row, see
// Dialect): 0 for every file written before
// versions existed (the tables of Schema::dbTables), N once upgrade step N has run. A step
// runs once, in one transaction with the version it leads to, so a file is always at one
// version or the next, never in between. A file whose version is above the program's is
// never opened: its tables may mean something this program does not know ("creada con una
// versión más nueva", the file untouched).
//
// The version lives in the file's header rather than in the DBINFO row: it is written in the
// same transaction as the step that reaches it and costs no row to keep in step. DBINFO keeps
// its one row "0"/"0", as every file has it and as older readers expect.
//
// Before the first step a file is copied beside itself (VACUUM INTO, with the name bound):
// without the copy there is no upgrade. The copy is written under a QLockFile beside it (two
// programs never write one at once), flushed with fsync (SQLite does not flush what VACUUM
// INTO writes) and only then renamed, so a program stopped half-way leaves no file under the
// copy's name. A failing step leaves the file at the version reached and the company is not
// opened, with the reason in Spanish. A new company is built at version 0 and taken through
// the steps at once (applySteps), so it needs no copy. A server keeps its own backups: there
// each step is one transaction, tables included, and ends with Dialect::grantsAsBefore. On a
// server the tables belong to the account that made them: another account cannot run a step
// (its error is told), so the owner's newer cuadrix upgrades the company first.
namespace CompanySchema {

struct Step
{
    int version;            // the version the file has once the step has run
    QString purpose;        // what the step is for, for the log
    QStringList statements; // run in order, all or none, on either engine
    // After them, what only one engine can say its own way (a trigger's body, say): the
    // statements for a file (SQLite) and those for a server (PostgreSQL).
    QStringList fileStatements = {};
    QStringList serverStatements = {};
};

// The steps in order; step i leads to version i + 1.
const QVector<Step> &steps();
// The version this program writes and reads: the last step's.
int currentVersion();

// The file's version on an open connection; -1 when it cannot be read.
int fileVersion(QSqlDatabase db);

// The name of the copy written before upgrading `file` from `version`: "<file>.bak-v<version>",
// or with "-2", "-3", ... after it when an earlier copy of that name is there (it is kept). A
// file of that name that is not a whole database (empty, or cut short by a copy that was
// stopped half-way) is no copy: its name is taken again, so it never stands for a good one.
QString backupName(const QString &file, int version);
// Where that copy is written until it is complete ("<file>.bak-v<version>.part"); it takes its
// name only then. One left by a run that was stopped is removed by the next upgrade.
QString partialBackupName(const QString &file, int version);
// Whether `file` is a whole SQLite database (its header, and SQLite's quick check of every
// page), read without writing to it.
bool isWholeDatabase(const QString &file);

struct Outcome
{
    enum Kind { UpToDate, Upgraded, Newer, Failed };
    Kind kind = Failed;
    int from = -1;   // the file's version before
    int to = -1;     // ... and after
    QString backup;  // the copy written before the first step; empty when none was needed
    QString message; // why it failed or was refused, in Spanish, for the user
};

// Brings the company database in `file`, open on `db`, to the current version: a copy of the
// file first (SQLite's VACUUM INTO, to partialBackupName, flushed to the disk and then renamed
// to backupName), then each missing step in its own transaction. A failing
// step is rolled back and stops the upgrade, leaving the file at the last version reached (the
// one it had, when the first step fails). A newer file is refused, untouched.
Outcome upgrade(QSqlDatabase db, const QString &file);

// Runs the steps after `from` on a database that has just been built (nothing to back up),
// each in its own transaction. False with `error` set on the first that fails.
bool applySteps(QSqlDatabase db, int from, QString *error);

} // namespace CompanySchema
