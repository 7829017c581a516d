#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

// The two database engines a company can live on, and the one place where what the program
// says to them differs. Every statement elsewhere is written once, in SQL both understand
// (ON CONFLICT DO NOTHING, RETURNING, IS NOT DISTINCT FROM, lower()); what cannot be (types,
// identity columns, the schema's version, the write lock, a backup copy) is worked out here
// from the connection, so the data-access classes never ask which engine they talk to.
namespace Dialect {

enum class Engine { SQLite, PostgreSQL };

// Qt's driver names: "QSQLITE", "QPSQL".
inline constexpr char sqliteDriver[] = "QSQLITE";
inline constexpr char postgresDriver[] = "QPSQL";

Engine of(const QSqlDatabase &db);
bool onServer(const QSqlDatabase &db);
bool available(Engine engine);

// A table's, a column's or an index's statement as the schema states it (SQLite's words) in
// the words of `db`'s engine: on PostgreSQL INTEGER PRIMARY KEY AUTOINCREMENT is an identity
// column, BLOB is bytea, FLOAT and DOUBLE double precision, INTEGER bigint, VARCHAR(n) and
// the dates text (SQLite keeps any length and stores dates as text: the same rows fit both).
QString schemaText(const QSqlDatabase &db, const QString &sqliteText);

// What orders the rows of a composition as they were written: SQLite's rowid; on a server the
// identity the composition's ID column is there (SQLite leaves it empty).
QString insertionOrder(const QSqlDatabase &db);

// The statements that begin an outermost transaction. A write takes the company's write lock
// at once (SQLite's BEGIN IMMEDIATE; on a server a transaction-wide advisory lock), so two
// writers queue instead of failing half-way; a read begins plainly.
QStringList begin(const QSqlDatabase &db, bool write);

// The schema's version stored in the company database (SQLite's user_version; on a server a
// one-row table), -1 when it cannot be read; and the statements that write it.
int storedVersion(const QSqlDatabase &db);
QStringList versionStatements(const QSqlDatabase &db, int version);

// Whether `sql` can be prepared on `db`'s engine: a server prepares reads and writes of rows
// only (not CREATE, ALTER, NOTIFY, ...), which then run as they are.
bool preparable(const QSqlDatabase &db, const QString &sql);

// A statement that only succeeds on a readable database of the engine.
QString probe(const QSqlDatabase &db);

// The tables of the company (upper case, as the schema names them).
QStringList tables(const QSqlDatabase &db);

// Whether the connection to the server was lost (the server stopped, the network dropped, an
// administrator ended the session): what was being written in a transaction was rolled back.
bool connectionLost(const QSqlDatabase &db, const QSqlError &error);

// Whether the server refused a write for lack of rights, and whether the user of `db` may
// write in the company's tables at all (always, for a file: a write it cannot make says why).
bool deniedByRights(const QSqlError &error);
bool canWrite(const QSqlDatabase &db);

// The catalogue's search (see Schema::tSearchIndexFile and tSearchIndexServer): a read of
// CODE, TITLE and TIER (0 every word is in the code, 1 in the code or the title, 2 one only in
// the long text) of the elements that have every word as the start of one of theirs, by tier
// and then code, binding :CODEQ, :HEADQ and :ALLQ (the texts searchTerms gives) and :LIMIT;
// each field is read up to its own limit, :LIMIT0 for the code, :LIMIT1 for the code or the
// title, :LIMIT2 for any (1, 2 and 3 times :LIMIT keep :LIMIT rows whole).
QString searchQuery(const QSqlDatabase &db);
// The three texts of the engine's own query language for `words` (letters and digits only,
// folded as ListFilter::fold folds), each word the start of one: in the code, in the code or
// the title, anywhere.
QStringList searchTerms(const QSqlDatabase &db, const QStringList &words);
// Whether the search ignores every accent (on a server it needs the unaccent extension; without
// it, only those of Spanish and its neighbouring languages' letters).
bool searchFoldsAccents(const QSqlDatabase &db);

// Runs once on every connection the program opens (SQLite's temporary store in memory).
void prepareConnection(QSqlDatabase &db);

// The connection options of a server connection: TLS required or not, how long to wait for
// the server to answer at connect, and how long a statement waits for another writer's lock
// before it gives up (the same as SQLite's busy timeout).
QString serverOptions(bool requireTls, int lockWaitMilliseconds);

} // namespace Dialect
