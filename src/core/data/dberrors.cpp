/*
 * Remembers the last failure cause under each connection's name and turns it into a Spanish
 * sentence for the user. An error goes through Dialect::causeOf into record, and lastCause and
 * withCause read it back. A cause stays until another replaces it or forget removes it; success
 * records nothing, so an operation calls forget first or its message may carry an older cause.
 */
#include "dberrors.h"

#include "connections.h"
#include "dialect.h"

#include <QCoreApplication>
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
} // namespace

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
    // The switch has no default, so a compiler can warn when a new Cause lacks a sentence.
    return QString();
}

void record(const QSqlDatabase &db, Cause cause)
{
    // None is not stored: an error without a known cause leaves the earlier one in place.
    if (cause != Cause::None)
        lastByConnection().insert(db.connectionName(), cause);
}

void record(const QSqlDatabase &db, const QSqlError &error)
{
    record(db, Dialect::causeOf(db, error));
}

Cause last(const QSqlDatabase &db)
{
    return lastByConnection().value(db.connectionName(), Cause::None);
}

// ReadOnly gets its own sentence on the open company while companyBusy() is set, because that
// state ends when the other program lets go; other causes go to explain.
QString lastCause(const QSqlDatabase &db)
{
    const Cause cause = last(db);
    // The open company's file, opened only to read while another program writes in it.
    if (cause == Cause::ReadOnly && Connections::companyBusy() &&
        db.connectionName() == Connections::companyName())
        return text("La empresa está ocupada por otro programa, que está escribiendo en ella: se "
                    "ha abierto solo para leer, y se podrá guardar en cuanto quede libre.");
    return explain(cause, Dialect::fileOf(db));
}

void forget(const QSqlDatabase &db)
{
    lastByConnection().remove(db.connectionName());
}

QString withCause(const QString &message, const QSqlDatabase &db)
{
    const QString cause = lastCause(db);
    // For example, "No se ha guardado." with Cause::Full becomes "No se ha guardado. El disco está
    // lleno."
    return cause.isEmpty() ? message : message + QLatin1Char(' ') + cause;
}

} // namespace DatabaseErrors
