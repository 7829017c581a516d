#include "companies.h"

#include "companyschema.h"
#include "connections.h"
#include "core/app/log.h"
#include "dberrors.h"
#include "schema.h"
#include "statement.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStandardPaths>

QString withTrailingSeparator(const QString &path)
{
    QString result = path;
    while (result.endsWith(QLatin1Char('/')) && result.size() > 1)
        result.chop(1);
    if (!result.endsWith(QLatin1Char('/')))
        result += QLatin1Char('/');
    return result;
}

namespace Companies {
namespace {
int &timeout()
{
    static int milliseconds = 10000;
    return milliseconds;
}

// The driver waits this long for a lock another connection holds before it reports "busy".
QString connectOptions()
{
    return QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(timeout());
}

void removeConnection(const QString &name)
{
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// SQLite opens any file; the first read tells whether it is a database.
bool isDatabase(QSqlDatabase db)
{
    Statement probe(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master"), queryErrorLabel);
    return probe.exec();
}
} // namespace

int busyTimeout()
{
    return timeout();
}

void setBusyTimeout(int milliseconds)
{
    timeout() = qMax(0, milliseconds);
}

QString dataFolder()
{
    return withTrailingSeparator(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString databasePath(const QString &dbName)
{
    return dataFolder() + dbName + QLatin1Char('/') + dbName + QStringLiteral(".db");
}

bool openMaster()
{
    if (!Connections::driverAvailable())
        return false;
    QDir().mkpath(dataFolder());
    QSqlDatabase db =
        QSqlDatabase::contains(Connections::masterName)
            ? QSqlDatabase::database(Connections::masterName, false)
            : QSqlDatabase::addDatabase(Connections::driverName, Connections::masterName);
    db.setDatabaseName(dataFolder() + QStringLiteral("ENTERPRISES.db"));
    db.setConnectOptions(connectOptions());
    if (!db.open())
        return false;
    if (!Schema::initMaster(db))
        return false;
    db.close();
    return true;
}

void closeMaster()
{
    if (QSqlDatabase::contains(Connections::masterName))
        removeConnection(Connections::masterName);
}

QVector<CompanyEntry> registered(bool *ok)
{
    QVector<CompanyEntry> companies;
    Statement s(Connections::master(), "SELECT * FROM ENTERPRISES;", queryErrorLabel);
    const bool read = s.exec();
    if (ok)
        *ok = read;
    if (!read)
        return companies;
    while (s.next())
        companies.append({s.value(0).toString(), s.value(1).toString(), s.value(2).toString(),
                          s.value(3).toString()});
    return companies;
}

QString registeredName(const QString &dbName)
{
    Statement s(Connections::master(), "SELECT NAME FROM ENTERPRISES WHERE DBNAME = :DBNAME",
                queryErrorLabel);
    if (s.bind(":DBNAME", dbName).exec() && s.next())
        return s.value(0).toString();
    return dbName;
}

bool open(const QString &dbName, QString *why)
{
    auto refuse = [why](const QString &message) {
        if (why)
            *why = message;
        qCWarning(lcSchema).noquote() << message;
        return false;
    };
    if (dbName.isEmpty())
        return refuse(QStringLiteral("No se ha indicado la empresa."));
    if (!Connections::driverAvailable())
        return refuse(QStringLiteral("Falta el controlador de SQLite de Qt (QSQLITE)."));
    const QString path = databasePath(dbName);
    // Opening a missing file would create an empty database in its place.
    if (!QFileInfo(path).isFile())
        return refuse(QStringLiteral("No existe la base de datos de la empresa: %1").arg(path));

    const bool reopening = (dbName == Connections::companyName());
    if (!reopening && QSqlDatabase::contains(dbName))
        removeConnection(dbName);
    QSqlDatabase db = reopening ? QSqlDatabase::database(dbName, false)
                                : QSqlDatabase::addDatabase(Connections::driverName, dbName);
    db.setDatabaseName(path);
    db.setConnectOptions(connectOptions());
    DatabaseErrors::forget(db);
    QString problem;
    if (!db.open())
        problem = QStringLiteral("No se puede abrir la base de datos de la empresa: %1").arg(path);
    else if (!isDatabase(db)) {
        if (DatabaseErrors::last(db) == DatabaseErrors::Cause::Busy)
            problem = QStringLiteral("No se puede abrir la empresa %1.").arg(path) +
                      QLatin1Char(' ') + DatabaseErrors::lastCause(db);
        else
            problem = QStringLiteral("«%1» no es una base de datos que se pueda leer.").arg(path);
    } else {
        const CompanySchema::Outcome outcome = CompanySchema::upgrade(db, path);
        if (outcome.kind == CompanySchema::Outcome::Newer ||
            outcome.kind == CompanySchema::Outcome::Failed)
            problem = outcome.message;
    }
    db.close();
    if (!problem.isEmpty()) {
        db = QSqlDatabase();
        if (!reopening)
            QSqlDatabase::removeDatabase(dbName);
        return refuse(problem);
    }

    const QString previous = Connections::companyName();
    Connections::setCompany(dbName);
    if (!previous.isEmpty() && previous != dbName)
        removeConnection(previous);
    return true;
}

void close()
{
    const QString name = Connections::companyName();
    if (name.isEmpty())
        return;
    Connections::clearCompany();
    removeConnection(name);
}

} // namespace Companies
