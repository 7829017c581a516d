#pragma once

#include "changes.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <QPair>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

// The one path from the data layer to the database: Statement is the one place that opens a
// connection, prepares, binds, executes, logs a failure and closes; Transaction makes several
// statements all or nothing; WriteOperation is the write of one data-access operation, which
// every DAO's write and the BC3 import's go through; RowBatch writes many rows to an INSERT
// (a budget's lines and sheets, an import's new elements and composition rows; flushed before
// anything reads them); fillModel fills a list through the same path. Values are always bound;
// a table name that is not a literal comes from the program.
//
// A write transaction begins BEGIN IMMEDIATE, taking the write lock at its start so it never
// fails half-way for a lock; a read one a plain BEGIN. A SQLite connection opened here keeps its
// temporary store in memory (PRAGMA temp_store = MEMORY), so the undo SQLite keeps for one
// statement inside a transaction (a multi-row insert, an update) is not a file written page by
// page. RowBatch exists because a server answers every statement with a round trip: a 10 000-line
// budget saved line by line took 4.4–5.0 s on PostgreSQL.
//
// The program's own connections (Connections::isOwn) are never opened on a file that is gone
// (SQLite would make it again, empty): the statement fails with the cause "missing", and a
// commit whose file went meanwhile is a failure. On a server the connection is left open after
// a statement. A statement outside a transaction whose connection dropped runs once more on a
// new one, and so does a transaction's BEGIN; a transaction that lost its connection fails
// whole (cause "lost"; the server rolled it back) and the next statement after it connects
// again. While the transaction holds the connection nothing opens it again, or what is left of
// it would run on a new session outside it, each statement committed on its own. A statement
// that fails inside a transaction spoils it up to the savepoint that holds it (the server
// refuses what follows and would answer COMMIT with a silent rollback), so its commit is
// refused and reported.

class QSqlQueryModel;

// Writes a failure as "<label> <error text>" to the log (category cuadrix.sql, as a warning).
void logFailure(const QString &label, const QString &errorText);

// Text for a NOT NULL column: an empty text rather than a null one (which binds as NULL).
inline QString notNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// The label the application and the forms log a failed statement with.
inline constexpr char queryErrorLabel[] = "Error ejecutando el query: ";

// One prepared statement on a connection: opens the connection when it is closed, prepares
// the text, binds values by placeholder name, executes, and logs "<label> <driver error>"
// on failure. The connection is closed again when the statement goes out of scope, but
// only if this statement opened it: a caller holding it open (a Transaction) keeps it open.
//
// Inside a Transaction a text is prepared once and its query reused by the next statement of
// the same text; a statement whose text is still being read by a live one gets a query of its
// own, so neither ends the other's rows.
class Statement
{
public:
    // Forward-only reads rows once, in order (the fast path); scrollable keeps them all, as a
    // model needs to go back to a row.
    enum class Cursor { ForwardOnly, Scrollable };

    Statement(QSqlDatabase db, const QString &sql, QString failureLabel,
              Cursor cursor = Cursor::ForwardOnly);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(const QString &placeholder, const QVariant &value);
    // The value of the `position`th "?" (from 0): a statement run once per row binds by
    // position, without looking names up.
    Statement &bindAt(int position, const QVariant &value);
    bool exec();

    // Reading rows after a successful exec.
    bool next();
    QVariant value(int column) const;
    QSqlQuery &query();

    QString errorText() const { return m_error; }
    QVariant lastInsertId() const;

    struct Kept; // a prepared query a Transaction keeps for statements of its text

private:
    void prepare(const QString &sql, Cursor cursor);
    // A statement outside a transaction whose server connection dropped runs once more on a
    // new one; true when it then succeeded.
    bool retryOnNewConnection();
    void fail(const QString &errorText);
    // Marks the server transaction this statement is in as failed (see ConnectionState).
    void spoil();

    QSqlDatabase m_db;
    QString m_sql;
    Cursor m_cursor = Cursor::ForwardOnly;
    QString m_label;
    QString m_error;
    QSqlError m_prepareError;
    std::shared_ptr<Kept> m_kept; // set while this statement uses a kept query
    std::unique_ptr<QSqlQuery> m_own;
    QSqlQuery *m_query = nullptr; // m_own's, or the kept one's
    bool m_opened = false;
    bool m_ready = false;
    bool m_direct = false; // run without preparing it first
};

// Holds a connection open around several statements: all of them or none. Not committed
// when it goes out of scope, it rolls back; it closes the connection only if it opened it.
// While it lives, statements of the same text on its connection are prepared once.
//
// Transactions nest: one started while another holds the connection is a savepoint inside
// it. Committing the inner one keeps its work for the outer one to commit; rolling it back
// undoes only its own work. Nothing is on disk until the outermost commits.
class Transaction
{
public:
    // A write transaction takes the database's write lock at its start; a read one only reads
    // one consistent view and lets others write meanwhile.
    enum class Kind { Write, Read };

    explicit Transaction(QSqlDatabase db, Kind kind = Kind::Write);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    bool isActive() const { return m_active; }
    // Whether this transaction is a savepoint inside another one.
    bool isNested() const { return m_level > 1; }
    // False when the transaction could not start or the commit failed (then rolled back).
    bool commit();
    void rollback();

    // Runs `action` once the work now being written on `db` is committed: at once when no
    // transaction holds the connection, otherwise when the outermost one commits; never when
    // it is rolled back. Actions of the same `key` that are waiting run only once.
    static void afterCommit(const QSqlDatabase &db, const QString &key,
                            std::function<void()> action);

private:
    bool begin(Kind kind);
    void endOnServer();
    QString savepoint() const;

    QSqlDatabase m_db;
    bool m_opened = false;
    bool m_active = false;
    int m_level = 0;          // 1 for the outermost transaction, 2 for a savepoint in it, ...
    int m_pendingAtStart = 0; // actions already waiting when this one started
};

// The write of one data-access operation, all or nothing: it forgets the connection's last
// failures, begins a write transaction (taking the write lock), tells a failure in Spanish with
// its cause (DatabaseErrors::withCause) and commits, announcing what changed. Not committed, it
// rolls back. What must happen before the write lock is taken (a certificate's password asked)
// goes between its start and `begin`.
//
//     WriteOperation write(Connections::company(), problem);
//     if (!write.begin())
//         return false;
//     if (!store(...))
//         return write.fail(text("No se han podido escribir ..."));
//     return write.commit(Changes::Budgets);
class WriteOperation
{
public:
    // `problem`, when given, receives what failed.
    WriteOperation(QSqlDatabase db, QString *problem);
    ~WriteOperation();
    WriteOperation(const WriteOperation &) = delete;
    WriteOperation &operator=(const WriteOperation &) = delete;

    // Begins the write transaction; one that cannot begin is told: "No se puede abrir la base
    // de datos de la empresa.", with its cause.
    bool begin();
    // Tells `why`, with the cause of the last failure on the connection when there is one;
    // false, to be returned.
    bool fail(const QString &why);
    // Tells `why` as it is: a refusal that is not the database's (a certificate's).
    bool failAsIs(const QString &why);
    // Commits; false, told ("La base de datos no ha aceptado los cambios."), when it could not.
    bool commit();
    // The same, announcing that records of `changed` changed once the outermost transaction
    // commits (Changes::announce).
    bool commit(Changes::Kind changed);

private:
    QSqlDatabase m_db;
    QString *m_problem;
    std::unique_ptr<Transaction> m_transaction;
};

// Rows for one table written several to an INSERT: a server answers each statement with a
// round trip, so a whole budget's lines one by one take seconds where a few hundred
// statements take a fraction of one. Rows are kept until `maxRows` are waiting, then written;
// `flush` writes the rest. Used inside a Transaction (the rows written are only there once it
// commits); each size of statement is prepared once. On a server each write is a savepoint, so a
// refused one leaves the transaction usable to find the row that was refused.
class RowBatch
{
public:
    // `maxRows` 0: what suits the engine, 32 rows in a file (SQLite binds in the process; larger
    // statements cost more than they save), 128 on a server (each statement a round trip).
    RowBatch(QSqlDatabase db, QString table, QStringList columns, QString failureLabel,
             int maxRows = 0);
    ~RowBatch();
    RowBatch(const RowBatch &) = delete;
    RowBatch &operator=(const RowBatch &) = delete;

    // One row, a value per column in their order; false when a write it caused failed.
    bool add(const QVector<QVariant> &values);
    // Writes the rows still waiting; false when that failed.
    bool flush();
    QString errorText() const { return m_error; }
    // After a failed write, the first of its rows the table refuses on its own (what a message
    // names); empty when none does.
    QVector<QVariant> refusedRow() const { return m_refused; }

private:
    Statement &insertOf(int rows);
    // Tries the rows of a failed write one by one, each undone, to find the one refused.
    void findRefused(const QVector<QVariant> &values);

    QSqlDatabase m_db;
    QString m_table;
    QStringList m_columns;
    QString m_label;
    int m_maxRows;
    QVector<QVariant> m_waiting;                       // the rows' values, one after the other
    std::vector<std::unique_ptr<Statement>> m_inserts; // by row count
    QString m_error;
    QVector<QVariant> m_refused;
};

// A table's columns, written once in their order, and the texts the statements over them take
// from it: what a SELECT reads or an INSERT writes, the placeholders named after the columns or
// by position, an UPDATE's assignments; and where a reader finds each column in a row read
// through `list()`. The names are the program's own, never outside input.
class Columns
{
public:
    Columns(std::initializer_list<const char *> names);

    const QStringList &names() const { return m_names; }
    int size() const { return int(m_names.size()); }
    // "A, B, C".
    const QString &list() const { return m_list; }
    // ":A, :B, :C", the values of an INSERT bound by name (Statement::bind).
    const QString &placeholders() const { return m_placeholders; }
    // "?, ?, ?", the same bound by position (Statement::bindAt), in the columns' order.
    const QString &positions() const { return m_positions; }
    // "A = :A, B = :B, C = :C", an UPDATE's.
    const QString &assignments() const { return m_assignments; }
    // "A = ?, B = ?, C = ?", an UPDATE's bound by position.
    const QString &positionalAssignments() const { return m_positionalAssignments; }
    // The place of `name` in a row a SELECT of `list()` reads, after `before` columns it reads
    // first. -1 (an invalid value for a reader) for a name that is not one of these.
    int at(const char *name, int before = 0) const;

private:
    QStringList m_names;
    QString m_list;
    QString m_placeholders;
    QString m_positions;
    QString m_assignments;
    QString m_positionalAssignments;
};

// Runs a query into a model and reads every row before the connection is closed again (only
// when this call opened it), so all rows stay reachable. Values are bound by placeholder; a
// failure is logged with `failureLabel` like any statement's. False when the query failed;
// the model then holds no rows.
bool fillModel(QSqlQueryModel *model, QSqlDatabase db, const QString &sql,
               const QVector<QPair<QString, QVariant>> &values = {},
               const QString &failureLabel = QString::fromLatin1(queryErrorLabel));
