#include "companylock.h"

#include "companies.h"
#include "connections.h"
#include "dberrors.h"
#include "dialect.h"

#include "core/base/log.h"

#include <QSqlQuery>

namespace CompanyLock {

bool heldByOther(const QSqlDatabase &db)
{
    if (!db.isValid())
        return false;
    if (Dialect::onServer(db)) {
        QSqlQuery ask(db);
        if (!ask.exec(Dialect::tryWriteLock(db)) || !ask.next())
            return false;
        if (!ask.value(0).toBool())
            return true;
        QSqlQuery(db).exec(Dialect::releaseWriteLock(db));
        return false;
    }
    // A connection of its own, which neither waits for the lock nor keeps it.
    static int serial = 0;
    const QString name = QStringLiteral("%1-lock-%2").arg(db.connectionName()).arg(++serial);
    bool held = false;
    {
        QSqlDatabase probe = QSqlDatabase::addDatabase(db.driverName(), name);
        probe.setDatabaseName(db.databaseName());
        probe.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        if (probe.open()) {
            QSqlQuery begin(probe);
            if (begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
                QSqlQuery(probe).exec(QStringLiteral("ROLLBACK"));
            else
                held = DatabaseErrors::causeOf(begin.lastError(), db.databaseName()) ==
                       DatabaseErrors::Cause::Busy;
        }
        probe.close();
    }
    QSqlDatabase::removeDatabase(name);
    return held;
}

} // namespace CompanyLock

CompanyLockWatch::CompanyLockWatch(std::function<void()> whenFree, int interval, QObject *parent)
    : QObject(parent), m_company(Connections::companyName()), m_whenFree(std::move(whenFree))
{
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &CompanyLockWatch::check);
    m_timer.start();
}

bool CompanyLockWatch::check()
{
    if (!m_timer.isActive())
        return false;
    if (m_company.isEmpty() || Connections::companyName() != m_company) {
        m_timer.stop();
        return false;
    }
    QSqlDatabase db = Connections::company();
    // A file open now is one of this program's statements or transactions under way (a file's
    // connection is opened for each): ask at the next tick.
    if (!Dialect::onServer(db) && db.isOpen())
        return false;
    if (CompanyLock::heldByOther(db))
        return false;
    m_timer.stop();
    Companies::becomeWritable();
    qCInfo(lcSchema).noquote() << "La empresa" << m_company << "ha quedado libre";
    if (m_whenFree)
        m_whenFree();
    emit freed();
    return true;
}
