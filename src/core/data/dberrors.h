#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// Why a statement failed, in words a user can act on. The driver's text goes to the log; what
// the user reads is one of these causes. Dialect::causeOf maps the driver's error to a cause
// (SQLite's primary result code, or its text; a server's SQLSTATE); Statement and Transaction
// record the last cause per connection, and withCause adds its Spanish sentence to the
// message of the operation that failed.
namespace DatabaseErrors {

enum class Cause {
    None,         // nothing failed, or nothing a user can be told
    Missing,      // the file is not where it was (deleted or moved)
    CannotOpen,   // the file is there but cannot be opened
    Full,         // the disk is full
    ReadOnly,     // the file or its folder cannot be written
    NotADatabase, // the file is not a database, or it is damaged
    Busy,         // another program or user is writing in it
    Lost,         // the connection to the server dropped: the open transaction was undone
    NoRights,     // the server account may not write (or read) there
};

// Which cause an error is, the engine says (Dialect::causeOf).

// The cause in a sentence of its own ("El disco está lleno."); empty for None.
QString explain(Cause cause, const QString &file = QString());

// The last failure on a connection, as Statement and Transaction record it.
void record(const QSqlDatabase &db, Cause cause);
void record(const QSqlDatabase &db, const QSqlError &error);
Cause last(const QSqlDatabase &db);
// The last failure's cause in a sentence; empty when there was none to tell.
QString lastCause(const QSqlDatabase &db);
// Forgets the last failure: an operation starts with a clean slate.
void forget(const QSqlDatabase &db);

// `message` and, after it, the cause of the last failure on `db` when there is one.
QString withCause(const QString &message, const QSqlDatabase &db);

} // namespace DatabaseErrors
