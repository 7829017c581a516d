#pragma once

#include "dberrors.h"

#include <QPair>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// The two database engines a company can live on, and the one place where what the program
// says to them differs. Every statement elsewhere is written once, in SQL both understand
// (ON CONFLICT DO NOTHING, RETURNING, IS NOT DISTINCT FROM, lower()); what cannot be (types,
// identity columns, the schema's version, the write lock, a backup copy) is worked out here
// from the connection, so the data-access classes never ask which engine they talk to.
// RETURNING ID stands in for the driver's last insert id, lower() for COLLATE NOCASE.
//
// The schema is written once, in SQLite's words, and schemaText turns it into PostgreSQL's so
// that every row a file holds fits the server unchanged: besides the types said there, BOOLEAN
// DEFAULT (TRUE) is boolean DEFAULT true, the long texts typed BLOB (DESCRIPTION, NOTES) are
// text as SQLite keeps them, and the defaults CURRENT_DATE and CURRENT_TIMESTAMP write the
// same text as SQLite's, in UTC. A writer waits for another's lock up to the lock wait (10 s;
// lock_timeout on a server). A lost connection is told by the error's SQLSTATE (class 08, 57P)
// or libpq's words (it speaks the desktop's language and gives no SQLSTATE when the server is
// gone), or by the driver's own status of the connection: a statement on a connection already
// gone fails with no error at all. With Tls::Environment libpq's PGSSLMODE and PGSSLROOTCERT
// decide; in serverOptions the authority's file is quoted as a connection-string value.
// grantsAsBefore gives rights only on the tables and sequences no one has rights on yet, so a
// company shared through default privileges is left as it is.
namespace Dialect {

enum class Engine { SQLite, PostgreSQL };

// Qt's driver names: "QSQLITE", "QPSQL".
inline constexpr char sqliteDriver[] = "QSQLITE";
inline constexpr char postgresDriver[] = "QPSQL";

Engine of(const QSqlDatabase &db);
bool onServer(const QSqlDatabase &db);
bool available(Engine engine);
// Whether a company can be on a server here: Qt's PostgreSQL driver is installed.
bool serversAvailable();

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

// How a connection lives. A server's stays open while the company is open, one session; a
// file's is opened for each statement or transaction and let go of after it.
bool staysOpen(const QSqlDatabase &db);
// The file a connection's database is, when it is one (never for a server's, nor an in-memory
// database).
QString fileOf(const QSqlDatabase &db);
// Whether a failed statement spoils the transaction it is in: on a server nothing more runs in
// it until it is rolled back (to a savepoint); SQLite goes on.
bool failureSpoilsTransaction(const QSqlDatabase &db);
// How many rows an INSERT of many (RowBatch) writes at a time: 32 in a file (SQLite binds in
// the process; larger statements cost more than they save), 128 on a server (each statement a
// round trip).
int rowsPerInsert(const QSqlDatabase &db);
// What a failure on `db` is, in words a user can act on, from what its engine says: SQLite's
// result codes and words, or a server's SQLSTATE (a server connection found gone is Lost).
DatabaseErrors::Cause causeOf(const QSqlDatabase &db, const QSqlError &error);
// The same for an error `engine` gave, on the file `file` when it is one.
DatabaseErrors::Cause causeOf(const QSqlError &error, const QString &file, Engine engine);

// The options of a file's connection: how long the driver waits for another writer's lock
// before it reports "busy" and, with `readOnly`, that nothing is written through it.
QString fileOptions(int busyMilliseconds, bool readOnly = false);
// A company opened only to read while another program held its write lock, made writable: a
// file's connection takes its writable options (fileOptions) from its next open; a server's
// connection was opened as always and stays as it is.
void allowWrites(QSqlDatabase &db, int busyMilliseconds);
// Whether another connection holds the company's write lock, asked without waiting: a file on a
// connection of its own that does not wait (BEGIN IMMEDIATE, rolled back); a server with a
// session-wide advisory lock, let go at once.
bool writeLockHeldByOther(const QSqlDatabase &db);

// Who saved a record (a revision's stamp): a server's account; on a file, `systemUser`, as
// the system names whoever uses the program.
QString savedBy(const QSqlDatabase &db, const QString &systemUser);

// The statements an upgrade step runs on `db`'s engine: those of both, then the engine's own.
QStringList stepStatements(const QSqlDatabase &db, const QStringList &both,
                           const QStringList &fileOnly, const QStringList &serverOnly);
// Whether an upgrade first writes a copy of the company beside it (a file, through VACUUM
// INTO); a server has backups of its own (pg_dump), and each step is one transaction there,
// its tables included.
bool copiesBeforeUpgrade(const QSqlDatabase &db);
// Makes a new company's first tables from the schema's statements (in SQLite's words): on a
// server, a new empty database, each must be made and the first failure is told in `error`; a
// file skips one it cannot make (a table it has already), as Schema::buildCompany does.
bool buildTables(QSqlDatabase db, const QStringList &statements, QString *error);

// A table's columns, as the driver reads them (a server names its tables in small letters).
QSqlRecord columnsOf(const QSqlDatabase &db, const QString &table);
// A value as a column of `db` of that type takes it: a file keeps booleans as 1 and 0 and takes
// any value as it comes (its text columns typed BLOB, too); a server's columns are typed.
QVariant asColumn(const QSqlDatabase &db, const QVariant &value, QVariant::Type type);
// After rows were copied with their IDs into `tables`: on a server each table's identity moves
// on past them, so a new row takes the next number; a file numbers after its largest ID
// already. False with `error` when it could not.
bool numberAfterRows(const QSqlDatabase &db, const QStringList &tables, QString *error);

// The catalogue's codes that start with a text: a read of CODE and TITLE of at most :LIMIT
// elements, by code, with the values codeStartValues gives bound (a key range on a file; a
// server compares by its collation, so it takes LIKE).
QString codeStartQuery(const QSqlDatabase &db);
QVector<QPair<QString, QVariant>> codeStartValues(const QSqlDatabase &db, const QString &start);

// On a server the owner's functions write the rows a user may not write directly (a record or
// an event of the chains, an invoice's issue), checking them and moving what goes with them (a
// chain's head); on a file the data-access class writes them and moves the head itself. True
// when a write goes through them: it then answers with a row, not with the rows it changed.
bool writesThroughFunctions(const QSqlDatabase &db);
// The write of a record or an event of a chain, binding the placeholders of `columns` (the
// table's, in order) and :CREATEDBY: through the server's function, or an INSERT.
QString appendRecord(const QSqlDatabase &db, const QString &columns);
QString appendEvent(const QSqlDatabase &db, const QString &columns);
// The issue of a draft invoice (:ID) with its number, parties, amounts and revision: through
// the server's function, or an UPDATE of the draft's row that changes it only while it has no
// number.
QString issueInvoice(const QSqlDatabase &db);

// Whether the others' changes are heard on a connection (a server's notifications).
bool hearsOthers(const QSqlDatabase &db);
// Tells those listening on `channel` that something changed (a server's NOTIFY, on an open
// connection); nothing on a file.
void notify(const QSqlDatabase &db, const QString &channel);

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
