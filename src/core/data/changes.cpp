/*
 * Tells the program's views that data of some kind was written, here or by another client of the
 * same database. A write calls announce, which waits for the commit, then notifies the other
 * clients and emits the signal here; what others send arrives through listen and heard, and ends
 * in the same signals.
 */
#include "changes.h"

#include "connections.h"
#include "dialect.h"
#include "statement.h"

#include <QSqlQuery>

namespace {
// Indexed by Kind, as `keys` in announce is: both must follow the enum's order.
const char *const channels[] = {"cuadrix_budgets", "cuadrix_elements", "cuadrix_thirds",
                                "cuadrix_invoices"};
} // namespace

Changes *Changes::instance()
{
    static Changes changes;
    return &changes;
}

// A failed write announces nothing.
bool Changes::written(Statement &write, Kind kind)
{
    if (!write.exec())
        return false;
    announce(kind);
    return true;
}

void Changes::announce(Kind kind)
{
    static const char *const keys[] = {"budgets", "elements", "thirds", "invoices"};
    Transaction::afterCommit(Connections::company(), QString::fromLatin1(keys[kind]), [kind] {
        QSqlDatabase db = Connections::company();
        // After the commit, so the others never hear of what was rolled back.
        Dialect::notify(db, QLatin1String(channels[kind]));
        instance()->tell(kind);
    });
}

void Changes::tell(Kind kind)
{
    switch (kind) {
    case Budgets:
        emit budgetsChanged();
        break;
    case Elements:
        emit elementsChanged();
        break;
    case Thirds:
        emit thirdsChanged();
        break;
    case Invoices:
        emit invoicesChanged();
        break;
    }
}

void Changes::listen(const QSqlDatabase &db)
{
    QSqlDriver *driver = db.driver();
    // Leaves at once for an engine that does not hear others, or a closed connection.
    if (!Dialect::hearsOthers(db) || !driver || !db.isOpen())
        return;
    for (const char *channel : channels) {
        // Calling listen again on a connection does not subscribe twice, nor does the unique
        // connection below deliver twice.
        if (!driver->subscribedToNotifications().contains(QLatin1String(channel)))
            driver->subscribeToNotification(QLatin1String(channel));
    }
    connect(driver,
            QOverload<const QString &, QSqlDriver::NotificationSource, const QVariant &>::of(
                &QSqlDriver::notification),
            instance(), &Changes::heard, Qt::UniqueConnection);
}

void Changes::heard(const QString &name, QSqlDriver::NotificationSource source)
{
    // Our own are told already, as they were committed.
    if (source == QSqlDriver::SelfSource)
        return;
    // A channel that is not in the table is ignored.
    for (int kind = Budgets; kind <= Invoices; ++kind) {
        if (name == QLatin1String(channels[kind]))
            tell(Kind(kind));
    }
}
