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
// never opened: its tables may mean something this program does not know.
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
