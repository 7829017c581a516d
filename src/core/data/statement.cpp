#include "statement.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQueryModel>

#include <memory>
#include <unordered_map>

void logFailure(const QString &label, const QString &errorText)
{
    QString line = label;
    if (!line.isEmpty() && !line.endsWith(QLatin1Char(' ')))
        line += QLatin1Char(' ');
    line += errorText;
    qDebug().noquote() << line;
}

namespace {
QString driverError(const QSqlError &error)
{
    return error.text().trimmed();
}

// Prepared queries by connection and text, kept while a Transaction holds the connection.
using PreparedQueries = std::unordered_map<QString, std::unique_ptr<QSqlQuery>>;
std::unordered_map<QString, PreparedQueries> &preparedByConnection()
{
    static std::unordered_map<QString, PreparedQueries> cache;
    return cache;
}
} // namespace

Statement::Statement(QSqlDatabase db, const QString &sql, QString failureLabel)
    : m_db(std::move(db))
    , m_label(std::move(failureLabel))
{
    if (!m_db.isValid()) {
        m_error = QStringLiteral("conexión no válida");
        return;
    }
    if (!m_db.isOpen()) {
        if (!m_db.open()) {
            m_error = driverError(m_db.lastError());
            return;
        }
        m_opened = true;
    }
    auto kept = preparedByConnection().find(m_db.connectionName());
    if (kept != preparedByConnection().end()) {
        std::unique_ptr<QSqlQuery> &query = kept->second[sql];
        if (query) {
            m_query = query.get();
            m_ready = true;
            return;
        }
        query = std::make_unique<QSqlQuery>(m_db);
        m_query = query.get();
    } else {
        m_own.emplace(m_db);
        m_query = &*m_own;
    }
    m_query->setForwardOnly(true);
    if (!m_query->prepare(sql)) {
        m_error = driverError(m_query->lastError());
        if (!m_own)
            kept->second.erase(sql);
        m_query = nullptr;
        return;
    }
    m_ready = true;
}

Statement::~Statement()
{
    if (m_query && !m_own)
        m_query->finish(); // kept prepared for the next statement of the same text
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

bool Statement::exec()
{
    if (!m_ready) {
        fail(m_error);
        return false;
    }
    if (!m_query->exec()) {
        fail(driverError(m_query->lastError()));
        return false;
    }
    m_error.clear();
    return true;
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
        m_own.emplace();
        m_query = &*m_own;
    }
    return *m_query;
}

QVariant Statement::lastInsertId() const
{
    return m_query ? m_query->lastInsertId() : QVariant();
}

void Statement::fail(const QString &errorText)
{
    m_error = errorText;
    if (!m_label.isEmpty())
        logFailure(m_label, errorText);
}

Transaction::Transaction(QSqlDatabase db)
    : m_db(std::move(db))
{
    if (!m_db.isValid())
        return;
    if (!m_db.isOpen()) {
        if (!m_db.open())
            return;
        m_opened = true;
    }
    m_active = m_db.transaction();
    // Only the outermost holder of a connection keeps its prepared queries.
    if (m_active && !preparedByConnection().count(m_db.connectionName())) {
        preparedByConnection()[m_db.connectionName()];
        m_keepsPrepared = true;
    }
}

Transaction::~Transaction()
{
    rollback();
    forgetPrepared();
    if (m_opened)
        m_db.close();
}

void Transaction::forgetPrepared()
{
    if (m_keepsPrepared)
        preparedByConnection().erase(m_db.connectionName());
    m_keepsPrepared = false;
}

bool Transaction::commit()
{
    if (!m_active)
        return false;
    m_active = false;
    forgetPrepared();
    if (m_db.commit())
        return true;
    m_db.rollback();
    return false;
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    forgetPrepared();
    m_db.rollback();
}

bool fillModel(QSqlQueryModel *model, QSqlDatabase db, const QString &sql,
               const QVector<QPair<QString, QVariant>> &values)
{
    const bool opened = db.isValid() && !db.isOpen() && db.open();
    {
        QSqlQuery query(db);
        query.prepare(sql);
        for (const auto &value : values)
            query.bindValue(value.first, value.second);
        query.exec();
        model->setQuery(query);
        while (model->canFetchMore())
            model->fetchMore();
    }
    if (opened)
        db.close();
    return !model->lastError().isValid();
}
