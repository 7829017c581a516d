/*
 * Detects lost updates with a counter: a writer keeps the revision it read, same compares it with
 * the stored stamp, and next builds the stamp to save. Nothing here reads or writes the row, so
 * the check holds only while no other write comes between it and the caller's save.
 */
#include "revisions.h"

#include "connections.h"
#include "dialect.h"

#include "core/base/program.h"

#include <QCoreApplication>
#include <QVariant>

namespace Revisions {

Stamp next(int stored)
{
    Stamp s;
    s.revision = stored + 1;
    const QDateTime now = QDateTime::currentDateTime();
    // Drops the milliseconds: 10:42:07.350 becomes 10:42:07.000.
    s.at = now.addMSecs(-now.time().msec());
    // On a server, who saved is its account (the one the others see in the server's own log).
    const QSqlDatabase db = Connections::company();
    s.by = Dialect::savedBy(db, Program::userName());
    return s;
}

bool same(int read, const Stamp &stored, Conflict *conflict, const QString &what, QString *why)
{
    // Any difference is a conflict, not just a newer stamp: 5 read against 4 stored is refused
    // too.
    if (read == stored.revision)
        return true;
    const Conflict found{true, stored};
    if (conflict)
        *conflict = found;
    if (why)
        *why = text(found, what);
    return false;
}

QString text(const Conflict &c, const QString &what)
{
    auto tr = [](const char *source) { return QCoreApplication::translate("Revisions", source); };
    const QDateTime &at = c.stored.at;
    if (!at.isValid() && c.stored.by.isEmpty())
        return tr("%1 ha cambiado desde que se abrió (otra ventana o una importación lo ha "
                  "guardado).")
            .arg(what.left(1).toUpper() + what.mid(1));
    QString when;
    if (at.isValid())
        when = at.date() == QDate::currentDate()
                   ? tr(" a las %1").arg(at.toString(QStringLiteral("HH:mm")))
                   : tr(" el %1 a las %2")
                         .arg(at.toString(QStringLiteral("dd/MM/yyyy")),
                              at.toString(QStringLiteral("HH:mm")));
    const QString who =
        c.stored.by.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(c.stored.by);
    // One arg call fills all three places, so a "%2" inside a user name stays as text.
    return tr("Otro usuario%1 ha guardado %2%3.").arg(who, what, when);
}

QVariant storedTime(const QDateTime &at)
{
    return at.isValid() ? QVariant(at.toString(Qt::ISODateWithMs)) : QVariant(QVariant::String);
}

QDateTime readTime(const QVariant &stored)
{
    // A NULL or empty column gives an invalid time, which text leaves out.
    return QDateTime::fromString(stored.toString(), Qt::ISODateWithMs);
}

} // namespace Revisions
