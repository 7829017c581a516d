#include "statement.h"

#include <QDebug>
#include <QSqlError>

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
    m_query.emplace(m_db);
    m_query->setForwardOnly(true);
    if (!m_query->prepare(sql)) {
        m_error = driverError(m_query->lastError());
        return;
    }
    m_ready = true;
}

Statement::~Statement()
{
    m_query.reset();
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
    if (!m_query)
        m_query.emplace();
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
}

Transaction::~Transaction()
{
    rollback();
    if (m_opened)
        m_db.close();
}

bool Transaction::commit()
{
    if (!m_active)
        return false;
    m_active = false;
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
    m_db.rollback();
}
