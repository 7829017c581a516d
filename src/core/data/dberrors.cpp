#include "dberrors.h"

#include "connections.h"
#include "dialect.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>

namespace DatabaseErrors {
namespace {
QHash<QString, Cause> &lastByConnection()
{
    static QHash<QString, Cause> causes;
    return causes;
}

QString text(const char *sourceText)
{
    return QCoreApplication::translate("DatabaseErrors", sourceText);
}

// SQLite's primary result codes (the driver reports extended ones; the low byte is the
// primary).
enum : int {
    sqliteBusy = 5,
    sqliteLocked = 6,
    sqliteReadOnly = 8,
    sqliteCorrupt = 11,
    sqliteFull = 13,
    sqliteCantOpen = 14,
    sqliteNotADb = 26,
};
} // namespace

namespace {
// A server's SQLSTATE: rights, locks and dropped connections are what a user can act on.
Cause serverCause(const QSqlError &error)
{
    const QString state = error.nativeErrorCode();
    if (Dialect::saysConnectionLost(error))
        return Cause::Lost;
    if (state == QLatin1String("42501"))
        return Cause::NoRights;
    if (state == QLatin1String("25006"))
        return Cause::ReadOnly;
    if (state == QLatin1String("55P03") || state == QLatin1String("40P01"))
        return Cause::Busy;
    if (state == QLatin1String("53100"))
        return Cause::Full;
    return Cause::None;
}
} // namespace

Cause causeOf(const QSqlError &error, const QString &file, bool server)
{
    if (error.type() == QSqlError::NoError)
        return Cause::None;
    if (server)
        return serverCause(error);
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number) & 0xFF;
    const QString words = error.text().toLower();
    if ((number && (code == sqliteBusy || code == sqliteLocked)) ||
        words.contains(QLatin1String("database is locked")))
        return Cause::Busy;
    if ((number && code == sqliteFull) || words.contains(QLatin1String("disk is full")))
        return Cause::Full;
    if ((number && code == sqliteReadOnly) || words.contains(QLatin1String("readonly")))
        return Cause::ReadOnly;
    if ((number && (code == sqliteNotADb || code == sqliteCorrupt)) ||
        words.contains(QLatin1String("not a database")) ||
        words.contains(QLatin1String("malformed")))
        return Cause::NotADatabase;
    if ((number && code == sqliteCantOpen) || words.contains(QLatin1String("unable to open"))) {
        if (!file.isEmpty() && !QFileInfo::exists(file))
            return Cause::Missing;
        return Cause::CannotOpen;
    }
    return Cause::None;
}

QString explain(Cause cause, const QString &file)
{
    switch (cause) {
    case Cause::None:
        return QString();
    case Cause::Missing:
        return text("El archivo de la empresa ya no está en «%1»: se ha borrado o movido.")
            .arg(file);
    case Cause::CannotOpen:
        return text("No se puede abrir el archivo «%1».").arg(file);
    case Cause::Full:
        return text("El disco está lleno.");
    case Cause::ReadOnly:
        return text("El archivo o su carpeta es de solo lectura: no se puede escribir en él.");
    case Cause::NotADatabase:
        return text("El archivo «%1» no es una base de datos o está dañado.").arg(file);
    case Cause::Busy:
        return text("La empresa está en uso: otro programa u otro usuario está escribiendo en "
                    "ella.");
    case Cause::Lost:
        return text("Se ha perdido la conexión con el servidor: lo que se estaba guardando no "
                    "se ha guardado (se ha deshecho entero). Vuelva a intentarlo.");
    case Cause::NoRights:
        return text("Su usuario del servidor no tiene permiso para escribir en esta empresa.");
    }
    return QString();
}

QString fileOf(const QSqlDatabase &db)
{
    const QString name = db.databaseName();
    if (Dialect::onServer(db) || name.isEmpty() || name == QLatin1String(":memory:"))
        return QString();
    return name;
}

void record(const QSqlDatabase &db, Cause cause)
{
    if (cause != Cause::None)
        lastByConnection().insert(db.connectionName(), cause);
}

void record(const QSqlDatabase &db, const QSqlError &error)
{
    Cause cause = causeOf(error, fileOf(db), Dialect::onServer(db));
    // A statement on a server connection that is gone may fail with no error at all.
    if (cause == Cause::None && Dialect::connectionLost(db, error))
        cause = Cause::Lost;
    record(db, cause);
}

Cause last(const QSqlDatabase &db)
{
    return lastByConnection().value(db.connectionName(), Cause::None);
}

QString lastCause(const QSqlDatabase &db)
{
    const Cause cause = last(db);
    // The open company's file, opened only to read while another program writes in it.
    if (cause == Cause::ReadOnly && Connections::companyBusy() &&
        db.connectionName() == Connections::companyName())
        return text("La empresa está ocupada por otro programa, que está escribiendo en ella: se "
                    "ha abierto solo para leer, y se podrá guardar en cuanto quede libre.");
    return explain(cause, fileOf(db));
}

void forget(const QSqlDatabase &db)
{
    lastByConnection().remove(db.connectionName());
}

QString withCause(const QString &message, const QSqlDatabase &db)
{
    const QString cause = lastCause(db);
    return cause.isEmpty() ? message : message + QLatin1Char(' ') + cause;
}

} // namespace DatabaseErrors
