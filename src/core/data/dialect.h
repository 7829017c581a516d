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

// On a server, the statements that take the write lock for the session without waiting (true
// when it was taken) and let it go again: what asks whether another user holds it.
QString tryWriteLock(const QSqlDatabase &db);
QString releaseWriteLock(const QSqlDatabase &db);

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
// Asked after a statement on `db` failed: the error says so, or the driver finds the
// connection gone.
bool connectionLost(const QSqlDatabase &db, const QSqlError &error);
// Whether a server's error says by itself that the connection was lost (its SQLSTATE, or
// libpq's words in English or Spanish when there is none).
bool saysConnectionLost(const QSqlError &error);

// Whether the server refused a write for lack of rights, and whether the user of `db` may
// write in the company's tables at all (always, for a file: a write it cannot make says why).
bool deniedByRights(const QSqlError &error);
bool canWrite(const QSqlDatabase &db);

// The catalogue's search (see Schema::tSearchIndexFile and tSearchIndexServer, and
// CatalogueSearch): a read of the code and title of at most :LIMIT elements that hold :TERMS
// (the text searchTerms gives), in the index's own order.
QString searchQuery(const QSqlDatabase &db);
// The engine's query text for `words` (letters and digits only, folded as ListFilter::fold
// folds), every one of them required: a word of `prefixLength` letters or more as the start of
// one, a shorter one whole; in the title only, or in the title or the long text.
QString searchTerms(const QSqlDatabase &db, const QStringList &words, int prefixLength,
                    bool titleOnly);
// The statements that keep the index (SearchIndex), each binding the element's code at "?":
// taking out an element's words as its row holds them; putting them in (on a file, the first
// gives the element its row of the index and the second its words, only when the first wrote
// one); putting in those of every element without them (on a file: the last row of the index
// before, the new rows, and the words of the rows after the one the first read, bound at "?");
// emptying it.
QStringList searchForget(const QSqlDatabase &db);
QStringList searchAdd(const QSqlDatabase &db);
QStringList searchAddMissing(const QSqlDatabase &db);
QStringList searchClear(const QSqlDatabase &db);
// Whether the search ignores every accent (on a server it needs the unaccent extension; without
// it, only those of Spanish and its neighbouring languages' letters).
bool searchFoldsAccents(const QSqlDatabase &db);

// Runs once on every connection the program opens (SQLite's temporary store in memory).
void prepareConnection(QSqlDatabase &db);

// How a server connection is encrypted: as libpq's environment says (PGSSLMODE, "prefer" when
// it is not set: encrypted when the server offers it), required, or required with the server's
// certificate verified against a certificate authority's (and issued for the host name).
enum class Tls { Environment, Require, VerifyFull };

// The connection options of a server connection: its TLS (Require gives way to a PGSSLMODE
// that checks more, verify-ca or verify-full; VerifyFull with `caFile` as the authority, or
// libpq's own when empty), how long to wait for the server to answer at connect, and how long a
// statement waits for another writer's lock before it gives up (the same as SQLite's busy
// timeout).
QString serverOptions(Tls tls, const QString &caFile, int lockWaitMilliseconds);
// Whether serverOptions can name the file `path`: Qt's driver splits its options at ';'.
bool usableCaPath(const QString &path);

// On a server, what an upgrade step runs last, in its transaction: every role given rights on
// the company's tables (as it has on ENTERPRISESINFO, there since the first version, and on its
// identity) gets them on every table and sequence this account owns, so the tables a step adds
// reach the other users as the earlier ones did. Nothing on a file.
QStringList grantsAsBefore(const QSqlDatabase &db);

} // namespace Dialect
