#include "statement.h"

#include "changes.h"
#include "connections.h"
#include "dberrors.h"
#include "dialect.h"

#include "core/base/log.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>

#include <algorithm>

#include <unordered_map>
#include <vector>

void logFailure(const QString &label, const QString &errorText)
{
    QString line = label;
    if (!line.isEmpty() && !line.endsWith(QLatin1Char(' ')))
        line += QLatin1Char(' ');
    line += errorText;
    qCWarning(lcSql).noquote() << line;
}

struct Statement::Kept
{
    explicit Kept(const QSqlDatabase &db) : query(db) {}
    QSqlQuery query;
    bool inUse = false;
};

namespace {
QString driverError(const QSqlError &error)
{
    return error.text().trimmed();
}

// What the open transactions of one connection share: how deep they are nested, the queries
// prepared while the outermost lives, and what waits for its commit.
struct ConnectionState
{
    int depth = 0;
    std::unordered_map<QString, std::shared_ptr<Statement::Kept>> prepared;
    std::vector<std::pair<QString, std::function<void()>>> afterCommit;
    // The shallowest transaction level a failed statement spoiled, 0 when none. A server ends
    // a transaction at its first failed statement (what follows fails too, and COMMIT then
    // only rolls back without saying so), so such a transaction cannot be committed.
    int spoiled = 0;
};

std::unordered_map<QString, ConnectionState> &states()
{
    static std::unordered_map<QString, ConnectionState> byConnection;
    return byConnection;
}

ConnectionState *stateOf(const QSqlDatabase &db)
{
    const auto found = states().find(db.connectionName());
    return found == states().end() || found->second.depth == 0 ? nullptr : &found->second;
}

// The program's own databases are never made by opening them: a file that is gone (deleted or
// moved while the program runs) is a failure, not a new empty database.
bool goneFile(const QSqlDatabase &db)
{
    if (!Connections::isOwn(db))
        return false;
    const QString file = Dialect::fileOf(db);
    return !file.isEmpty() && !QFileInfo::exists(file);
}

// Opens a closed connection; false, with the failure recorded, when it cannot be.
bool openConnection(QSqlDatabase &db, QString *error)
{
    if (goneFile(db)) {
        DatabaseErrors::record(db, DatabaseErrors::Cause::Missing);
        *error = QStringLiteral("no existe el archivo %1").arg(Dialect::fileOf(db));
        return false;
    }
    // A connection that stays open (a server's) found closed inside a transaction was lost: it
    // is not opened again until the transaction ends: on a new session what is left of it would
    // run outside it, each statement committed on its own (the server rolled back what came
    // before).
    if (Dialect::staysOpen(db) && stateOf(db)) {
        DatabaseErrors::record(db, DatabaseErrors::Cause::Lost);
        *error = QStringLiteral("se ha perdido la conexión con el servidor en medio de una "
                                "transacción");
        return false;
    }
    if (db.open()) {
        Dialect::prepareConnection(db);
        return true;
    }
    DatabaseErrors::record(db, db.lastError());
    *error = db.lastError().text().trimmed();
    return false;
}

// A server connection that dropped is opened again for what comes next; what the server had
// of an open transaction is gone (it rolled it back).
bool reconnect(QSqlDatabase &db)
{
    db.close();
    QString error;
    if (openConnection(db, &error)) {
        if (Connections::isOwn(db))
            Changes::listen(db);
        return true;
    }
    logFailure(QStringLiteral("Reconnect error:"), error);
    return false;
}

bool run(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    DatabaseErrors::record(db, q.lastError());
    logFailure(QStringLiteral("Transaction error:"),
               sql + QStringLiteral(": ") + driverError(q.lastError()));
    return false;
}
} // namespace

Statement::Statement(QSqlDatabase db, const QString &sql, QString failureLabel, Cursor cursor)
    : m_db(std::move(db)), m_label(std::move(failureLabel))
{
    if (!m_db.isValid()) {
        m_error = QStringLiteral("conexión no válida");
        return;
    }
    if (!m_db.isOpen()) {
        if (!openConnection(m_db, &m_error))
            return;
        // A file is let go of after each use; a server connection stays open.
        m_opened = !Dialect::staysOpen(m_db);
    }
    prepare(sql, cursor);
    // A server connection that dropped while no transaction held it: prepared again on a new
    // one (a transaction's statements fail with it instead).
    if (!m_ready && m_prepareError.isValid() && Dialect::connectionLost(m_db, m_prepareError) &&
        !stateOf(m_db) && reconnect(m_db))
        prepare(sql, cursor);
}

void Statement::prepare(const QString &sql, Cursor cursor)
{
    m_sql = sql;
    m_cursor = cursor;
    if (!Dialect::preparable(m_db, sql)) {
        // Run as it is (a server prepares reads and writes of rows only); such a statement
        // binds nothing.
        m_direct = true;
        m_own = std::make_unique<QSqlQuery>(m_db);
        m_query = m_own.get();
        m_ready = true;
        return;
    }
    ConnectionState *state = cursor == Cursor::ForwardOnly ? stateOf(m_db) : nullptr;
    if (state) {
        std::shared_ptr<Kept> &kept = state->prepared[sql];
        if (kept && !kept->inUse) {
            m_kept = kept;
            m_kept->inUse = true;
            m_query = &m_kept->query;
            m_ready = true;
            return;
        }
        if (!kept) {
            kept = std::make_shared<Kept>(m_db);
            kept->query.setForwardOnly(true);
            if (!kept->query.prepare(sql)) {
                m_error = driverError(kept->query.lastError());
                DatabaseErrors::record(m_db, kept->query.lastError());
                state->prepared.erase(sql);
                spoil();
                return;
            }
            m_kept = kept;
            m_kept->inUse = true;
            m_query = &m_kept->query;
            m_ready = true;
            return;
        }
        // The kept query is being read by a live statement: this one prepares its own.
    }
    m_own = std::make_unique<QSqlQuery>(m_db);
    m_query = m_own.get();
    m_query->setForwardOnly(cursor == Cursor::ForwardOnly);
    if (!m_query->prepare(sql)) {
        m_error = driverError(m_query->lastError());
        m_prepareError = m_query->lastError();
        DatabaseErrors::record(m_db, m_query->lastError());
        spoil();
        m_query = nullptr;
        m_own.reset();
        return;
    }
    m_ready = true;
}

Statement::~Statement()
{
    if (m_kept) {
        m_kept->query.finish(); // prepared still, for the next statement of the same text
        m_kept->inUse = false;
        m_kept.reset();
    }
    m_query = nullptr;
    m_own.reset();
    if (m_opened)
        m_db.close();
}

Statement &Statement::bind(const QString &placeholder, const QVariant &value)
{
    if (m_query)
        m_query->bindValue(placeholder, value);
    return *this;
}

Statement &Statement::bindAt(int position, const QVariant &value)
{
    if (m_query)
        m_query->bindValue(position, value);
    return *this;
}

bool Statement::exec()
{
    if (!m_ready) {
        fail(m_error);
        return false;
    }
    if (!(m_direct ? m_query->exec(m_sql) : m_query->exec()) && !retryOnNewConnection()) {
        DatabaseErrors::record(m_db, m_query->lastError());
        fail(driverError(m_query->lastError()));
        return false;
    }
    m_error.clear();
    return true;
}

bool Statement::retryOnNewConnection()
{
    // Inside a transaction the statements before this one are lost with the connection: the
    // transaction fails as a whole (it tells so), nothing is run again on its own.
    if (!Dialect::connectionLost(m_db, m_query->lastError()) || stateOf(m_db) || m_kept)
        return false;
    QVector<QVariant> values;
    for (int i = 0; i < m_query->boundValues().size(); ++i)
        values.append(m_query->boundValue(i));
    const QSqlError lost = m_query->lastError();
    m_query = nullptr;
    m_own.reset();
    m_ready = false;
    if (!reconnect(m_db)) {
        m_own = std::make_unique<QSqlQuery>(m_db);
        m_query = m_own.get();
        DatabaseErrors::record(m_db, lost);
        return false;
    }
    prepare(m_sql, m_cursor);
    if (!m_ready) {
        m_own = std::make_unique<QSqlQuery>(m_db);
        m_query = m_own.get();
        return false;
    }
    for (int i = 0; i < values.size(); ++i)
        m_query->bindValue(i, values.at(i));
    return m_direct ? m_query->exec(m_sql) : m_query->exec();
}

bool Statement::next()
{
    return m_query && m_query->next();
}

QVariant Statement::value(int column) const
{
    return m_query ? m_query->value(column) : QVariant();
}

QSqlQuery &Statement::query()
{
    if (!m_query) {
        m_own = std::make_unique<QSqlQuery>();
        m_query = m_own.get();
    }
    return *m_query;
}

QVariant Statement::lastInsertId() const
{
    return m_query ? m_query->lastInsertId() : QVariant();
}

void Statement::spoil()
{
    if (ConnectionState *state =
            Dialect::failureSpoilsTransaction(m_db) ? stateOf(m_db) : nullptr) {
        if (state->spoiled == 0 || state->depth < state->spoiled)
            state->spoiled = state->depth;
    }
}

void Statement::fail(const QString &errorText)
{
    m_error = errorText;
    spoil();
    if (!m_label.isEmpty())
        logFailure(m_label, errorText);
}

Transaction::Transaction(QSqlDatabase db, Kind kind) : m_db(std::move(db))
{
    if (!m_db.isValid())
        return;
    if (!m_db.isOpen()) {
        QString error;
        if (!openConnection(m_db, &error)) {
            logFailure(QStringLiteral("Transaction error:"), error);
            return;
        }
        m_opened = !Dialect::staysOpen(m_db);
    }
    ConnectionState &state = states()[m_db.connectionName()];
    if (state.depth == 0) {
        // A write takes the database's write lock at once (waiting up to the connection's busy
        // timeout for another writer), so it never fails half-way for a lock.
        m_active = begin(kind);
    } else {
        m_level = state.depth + 1;
        m_active = run(m_db, QStringLiteral("SAVEPOINT ") + savepoint());
    }
    if (!m_active) {
        m_level = 0;
        if (state.depth == 0)
            states().erase(m_db.connectionName());
        return;
    }
    state.depth += 1;
    m_level = state.depth;
    m_pendingAtStart = int(state.afterCommit.size());
}

Transaction::~Transaction()
{
    rollback();
    if (m_opened)
        m_db.close();
}

bool Transaction::begin(Kind kind)
{
    const QStringList statements = Dialect::begin(m_db, kind == Kind::Write);
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool begun = true;
        for (const QString &sql : statements) {
            QSqlQuery q(m_db);
            if (q.exec(sql))
                continue;
            begun = false;
            // Nothing was written yet: a dropped connection is opened again and the
            // transaction starts on it.
            if (attempt == 0 && Dialect::connectionLost(m_db, q.lastError()) && reconnect(m_db))
                break;
            DatabaseErrors::record(m_db, q.lastError());
            logFailure(QStringLiteral("Transaction error:"),
                       sql + QStringLiteral(": ") + driverError(q.lastError()));
            if (sql != statements.first())
                QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
            return false;
        }
        if (begun)
            return true;
    }
    return false;
}

void Transaction::endOnServer()
{
    // A connection lost in the transaction is opened again for the next statement.
    if (DatabaseErrors::last(m_db) == DatabaseErrors::Cause::Lost && Dialect::staysOpen(m_db))
        m_db.close();
}

QString Transaction::savepoint() const
{
    return QStringLiteral("cuadrix_%1").arg(m_level);
}

bool Transaction::commit()
{
    if (!m_active)
        return false;
    ConnectionState &state = states()[m_db.connectionName()];
    if (state.spoiled != 0 && state.spoiled >= m_level) {
        logFailure(QStringLiteral("Transaction error:"),
                   QStringLiteral("una sentencia ha fallado dentro de la transacción"));
        rollback();
        return false;
    }
    if (m_level > 1) {
        if (!run(m_db, QStringLiteral("RELEASE SAVEPOINT ") + savepoint())) {
            rollback();
            return false;
        }
        m_active = false;
        state.depth -= 1;
        return true;
    }
    m_active = false;
    auto waiting = std::move(state.afterCommit);
    states().erase(m_db.connectionName()); // also lets go of the kept queries
    if (!run(m_db, QStringLiteral("COMMIT"))) {
        run(m_db, QStringLiteral("ROLLBACK"));
        endOnServer();
        return false;
    }
    // A file deleted while the transaction held it took what was written with it.
    if (goneFile(m_db)) {
        DatabaseErrors::record(m_db, DatabaseErrors::Cause::Missing);
        logFailure(QStringLiteral("Transaction error:"),
                   QStringLiteral("el archivo %1 ya no existe").arg(Dialect::fileOf(m_db)));
        return false;
    }
    for (auto &entry : waiting)
        entry.second();
    return true;
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    ConnectionState &state = states()[m_db.connectionName()];
    if (m_level > 1) {
        run(m_db, QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint());
        run(m_db, QStringLiteral("RELEASE SAVEPOINT ") + savepoint());
        if (int(state.afterCommit.size()) > m_pendingAtStart)
            state.afterCommit.resize(size_t(m_pendingAtStart));
        if (state.spoiled >= m_level)
            state.spoiled = 0; // undone with the savepoint
        state.depth -= 1;
        return;
    }
    states().erase(m_db.connectionName());
    QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
    endOnServer();
}

void Transaction::afterCommit(const QSqlDatabase &db, const QString &key,
                              std::function<void()> action)
{
    ConnectionState *state = stateOf(db);
    if (!state) {
        action();
        return;
    }
    for (const auto &entry : state->afterCommit) {
        if (entry.first == key)
            return;
    }
    state->afterCommit.emplace_back(key, std::move(action));
}

bool fillModel(QSqlQueryModel *model, QSqlDatabase db, const QString &sql,
               const QVector<QPair<QString, QVariant>> &values, const QString &failureLabel)
{
    Statement s(db, sql, failureLabel, Statement::Cursor::Scrollable);
    for (const auto &value : values)
        s.bind(value.first, value.second);
    const bool ran = s.exec();
    model->setQuery(s.query()); // a failed query leaves the model without rows
    if (!ran)
        return false;
    while (model->canFetchMore())
        model->fetchMore();
    return !model->lastError().isValid();
}

namespace {
QString operationText(const char *sourceText)
{
    return QCoreApplication::translate("WriteOperation", sourceText);
}
} // namespace

WriteOperation::WriteOperation(QSqlDatabase db, QString *problem)
    : m_db(std::move(db)), m_problem(problem)
{
    DatabaseErrors::forget(m_db);
}

WriteOperation::~WriteOperation() = default;

bool WriteOperation::begin()
{
    m_transaction = std::make_unique<Transaction>(m_db);
    if (!m_transaction->isActive())
        return fail(operationText("No se puede abrir la base de datos de la empresa."));
    return true;
}

bool WriteOperation::fail(const QString &why)
{
    if (m_problem)
        *m_problem = DatabaseErrors::withCause(why, m_db);
    return false;
}

bool WriteOperation::failAsIs(const QString &why)
{
    if (m_problem)
        *m_problem = why;
    return false;
}

bool WriteOperation::commit()
{
    if (!m_transaction || !m_transaction->commit())
        return fail(operationText("La base de datos no ha aceptado los cambios."));
    return true;
}

bool WriteOperation::commit(Changes::Kind changed)
{
    Changes::announce(changed);
    return commit();
}

Columns::Columns(std::initializer_list<const char *> names)
{
    QStringList placeholders;
    QStringList positions;
    QStringList assignments;
    QStringList positional;
    for (const char *n : names) {
        const QString name = QString::fromLatin1(n);
        m_names.append(name);
        placeholders.append(QLatin1Char(':') + name);
        positions.append(QStringLiteral("?"));
        assignments.append(name + QStringLiteral(" = :") + name);
        positional.append(name + QStringLiteral(" = ?"));
    }
    const QString comma = QStringLiteral(", ");
    m_list = m_names.join(comma);
    m_placeholders = placeholders.join(comma);
    m_positions = positions.join(comma);
    m_assignments = assignments.join(comma);
    m_positionalAssignments = positional.join(comma);
}

int Columns::at(const char *name, int before) const
{
    const int i = m_names.indexOf(QLatin1String(name));
    Q_ASSERT_X(i >= 0, "Columns::at", name);
    return i < 0 ? -1 : before + i;
}

RowBatch::RowBatch(QSqlDatabase db, QString table, QStringList columns, QString failureLabel,
                   int maxRows)
    : m_db(std::move(db))
    , m_table(std::move(table))
    , m_columns(std::move(columns))
    , m_label(std::move(failureLabel))
    , m_maxRows(maxRows > 0 ? maxRows : Dialect::rowsPerInsert(m_db))
    , m_inserts(size_t(m_maxRows) + 1)
{
    m_waiting.reserve(m_maxRows * m_columns.size());
}

RowBatch::~RowBatch() = default;

Statement &RowBatch::insertOf(int rows)
{
    std::unique_ptr<Statement> &insert = m_inserts[size_t(rows)];
    if (!insert) {
        QStringList marks;
        for (int c = 0; c < m_columns.size(); ++c)
            marks << QStringLiteral("?");
        const QString row = QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
        QStringList values;
        for (int r = 0; r < rows; ++r)
            values << row;
        insert = std::make_unique<Statement>(
            m_db,
            QStringLiteral("INSERT INTO %1 (%2) VALUES ")
                    .arg(m_table, m_columns.join(QStringLiteral(", "))) +
                values.join(QStringLiteral(", ")),
            m_label);
    }
    return *insert;
}

bool RowBatch::add(const QVector<QVariant> &values)
{
    Q_ASSERT(values.size() == m_columns.size());
    m_waiting += values;
    return m_waiting.size() < m_maxRows * m_columns.size() || flush();
}

bool RowBatch::flush()
{
    const int width = int(m_columns.size());
    const int rows = width == 0 ? 0 : m_waiting.size() / width;
    if (rows == 0)
        return true;
    const QVector<QVariant> values = std::move(m_waiting);
    m_waiting.clear();
    // A failed statement spoils a server's transaction: it is tried in a savepoint.
    std::unique_ptr<Transaction> point;
    if (Dialect::failureSpoilsTransaction(m_db))
        point = std::make_unique<Transaction>(m_db);
    Statement &insert = insertOf(rows);
    for (int i = 0; i < values.size(); ++i)
        insert.bindAt(i, values.at(i));
    if (insert.exec() && (!point || point->commit()))
        return true;
    m_error = insert.errorText();
    if (point)
        point->rollback();
    findRefused(values);
    return false;
}

void RowBatch::findRefused(const QVector<QVariant> &values)
{
    const int width = int(m_columns.size());
    m_refused.clear();
    Transaction all(m_db);
    for (int first = 0; first + width <= values.size(); first += width) {
        Transaction one(m_db);
        Statement &insert = insertOf(1);
        for (int c = 0; c < width; ++c)
            insert.bindAt(c, values.at(first + c));
        const bool refused = !insert.exec();
        one.rollback();
        if (refused) {
            m_refused = values.mid(first, width);
            break;
        }
    }
    all.rollback();
}
