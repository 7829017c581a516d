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
    return db.isValid() && Dialect::writeLockHeldByOther(db);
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
    if (!Dialect::staysOpen(db) && db.isOpen())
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
