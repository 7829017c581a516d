/*
 * Holds the open company's connection name and two flags about it in function-local statics, and
 * looks handles up by that name on each call. setCompany and clearCompany both reset the flags, so
 * a caller sets them after setCompany.
 */
#include "connections.h"

namespace Connections {
namespace {
QString &currentCompany()
{
    static QString name;
    return name;
}
} // namespace

QSqlDatabase master()
{
    // The false argument keeps the lookup from opening a closed connection.
    return QSqlDatabase::database(masterName, false);
}

QSqlDatabase company()
{
    if (currentCompany().isEmpty())
        return {};
    return QSqlDatabase::database(currentCompany(), false);
}

QString companyName()
{
    return currentCompany();
}

namespace {
bool &readOnlyCompany()
{
    static bool readOnly = false;
    return readOnly;
}

bool &busyCompany()
{
    static bool busy = false;
    return busy;
}
} // namespace

void setCompany(const QString &connectionName)
{
    currentCompany() = connectionName;
    readOnlyCompany() = false;
    busyCompany() = false;
}

void clearCompany()
{
    currentCompany().clear();
    readOnlyCompany() = false;
    busyCompany() = false;
}

bool companyBusy()
{
    return busyCompany();
}

void setCompanyBusy(bool busy)
{
    busyCompany() = busy;
}

bool companyReadOnly()
{
    return readOnlyCompany();
}

void setCompanyReadOnly(bool readOnly)
{
    readOnlyCompany() = readOnly;
}

bool isOwn(const QSqlDatabase &db)
{
    const QString name = db.connectionName();
    // The empty name is ruled out first: with no company open currentCompany() is empty too, and
    // would match a handle without a name.
    return !name.isEmpty() && (name == QLatin1String(masterName) || name == currentCompany());
}

bool driverAvailable()
{
    return QSqlDatabase::drivers().contains(driverName);
}

} // namespace Connections
