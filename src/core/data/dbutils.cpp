/*
 * Reads a table's largest ID over one named in-memory SQLite connection, which instances share
 * through Qt's connection registry.
 */
#include "dbutils.h"

#include "connections.h"

#include "core/base/log.h"

#include <QSqlError>
#include <QSqlQuery>

DbUtils::DbUtils() : m_db(QSqlDatabase::database(connectionName, true))
{
    // An invalid handle means the name is not registered yet; a valid one was already opened by
    // the lookup's true argument.
    if (m_db.isValid())
        return;
    m_db = QSqlDatabase::addDatabase(Connections::driverName, connectionName);
    m_db.setDatabaseName(":memory:");
}

bool DbUtils::isConnected() const
{
    return m_db.isOpen();
}

QString DbUtils::getLastDocumentId(const QString &table)
{
    if (!isConnected())
        return QStringLiteral("0");
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("SELECT MAX(ID) FROM ") + table)) {
        qCWarning(lcSql).noquote() << "Failed to get last document id:" << query.lastError().text();
        return QStringLiteral("0");
    }
    if (query.next())
        return query.value(0).toString();
    return QStringLiteral("0");
}
