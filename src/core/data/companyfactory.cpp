#include "companyfactory.h"

#include "companyschema.h"
#include "connections.h"
#include "schema.h"
#include "statement.h"
#include "units.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>

namespace CompanyFactory {
namespace {
Result failure(const QString &message)
{
    Result r;
    r.message = message;
    return r;
}

// Whether the name, the tax code or the database it would use is already registered.
bool alreadyRegistered(const QString &name, const QString &cif, const QString &dbName,
                       QString *error)
{
    Statement s(Connections::master(),
                "SELECT COUNT(*) FROM ENTERPRISES WHERE NAME = :NAME OR CIF = :CIF "
                "OR UPPER(CIF) = :DBNAME OR DBNAME = :DBNAME",
                queryErrorLabel);
    s.bind(":NAME", name).bind(":CIF", cif).bind(":DBNAME", dbName);
    if (!s.exec()) {
        *error = s.errorText();
        return false;
    }
    return s.next() && s.value(0).toInt() > 0;
}

// Builds the company database in `file`: every table, then its own rows in one transaction.
QString buildDatabase(const QString &file, const EnterpriseDAO::Data &details)
{
    const QString connection = QStringLiteral("new-company-") + QFileInfo(file).baseName();
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(Connections::driverName, connection);
        db.setDatabaseName(file);
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            Schema::buildCompany(db);
            const QStringList tables = db.tables();
            for (const QString &table : Schema::dbTableNames) {
                if (!tables.contains(table))
                    error = QStringLiteral("falta la tabla %1").arg(table);
            }
            if (error.isEmpty()) {
                Transaction t(db);
                const bool written = t.isActive() &&
                                     EnterpriseDAO::insertDetails(db, details, queryErrorLabel) &&
                                     Schema::writeVersionRow(db) && writeDefaultUnits(db);
                if (!written || !t.commit())
                    error = db.lastError().text().isEmpty() ? QStringLiteral("error de escritura")
                                                            : db.lastError().text();
            }
            // A new file starts at the current version: the steps run on it now, and opening
            // it has nothing to upgrade (nor a copy to make).
            if (error.isEmpty())
                CompanySchema::applySteps(db, 0, &error);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return error;
}

bool registerCompany(const EnterpriseDAO::Data &details, const QString &dbName,
                     const QString &folder, QString *error)
{
    Statement s(Connections::master(),
                "INSERT INTO ENTERPRISES (NAME, CIF, DBNAME, PATH) "
                "VALUES (:NAME, :CIF, :DBNAME, :PATH);",
                queryErrorLabel);
    s.bind(":NAME", details.name)
        .bind(":CIF", details.cif)
        .bind(":DBNAME", dbName)
        .bind(":PATH", folder);
    if (s.exec())
        return true;
    *error = s.errorText();
    return false;
}
} // namespace

QString databaseName(const QString &cif)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]+$"));
    if (!allowed.match(cif).hasMatch())
        return QString();
    return cif.toUpper();
}

Result create(const QString &dataFolder, const EnterpriseDAO::Data &details)
{
    if (details.name.trimmed().isEmpty())
        return failure(QStringLiteral("Escriba el nombre o la razón social de la empresa."));
    if (details.cif.trimmed().isEmpty())
        return failure(QStringLiteral("Escriba el C.I.F. de la empresa."));
    const QString dbName = databaseName(details.cif);
    if (dbName.isEmpty())
        return failure(QStringLiteral("El C.I.F. «%1» no es válido: solo puede contener letras, "
                                      "números, guiones y guiones bajos, sin espacios.")
                           .arg(details.cif));

    QString error;
    if (alreadyRegistered(details.name, details.cif, dbName, &error))
        return failure(QStringLiteral("Ya hay una empresa registrada con ese nombre o con ese "
                                      "C.I.F. Ábrala desde la lista de empresas."));
    if (!error.isEmpty())
        return failure(QStringLiteral("No se pudo leer la lista de empresas: %1").arg(error));

    const QString folder = dataFolder + dbName + QLatin1Char('/');
    const QString file = folder + dbName + QStringLiteral(".db");
    if (QFile::exists(file))
        return failure(QStringLiteral("Ya existe una base de datos de empresa en «%1». Para no "
                                      "mezclar datos no se crea otra encima.")
                           .arg(file));

    const bool folderExisted = QDir(folder).exists();
    if (!QDir().mkpath(folder))
        return failure(QStringLiteral("No se pudo crear la carpeta «%1».").arg(folder));

    auto removeWhatWasCreated = [&] {
        QFile::remove(file);
        QFile::remove(file + QStringLiteral("-journal"));
        if (!folderExisted)
            QDir().rmdir(folder);
    };

    error = buildDatabase(file, details);
    if (!error.isEmpty()) {
        removeWhatWasCreated();
        return failure(
            QStringLiteral("No se pudo crear la base de datos de la empresa: %1").arg(error));
    }
    if (!registerCompany(details, dbName, folder, &error)) {
        removeWhatWasCreated();
        return failure(QStringLiteral("No se pudo registrar la empresa: %1").arg(error));
    }

    Result r;
    r.ok = true;
    r.dbName = dbName;
    return r;
}

} // namespace CompanyFactory
