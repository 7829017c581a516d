/*
 * Builds the database of a new company, as a SQLite file or on a PostgreSQL server, and adds the
 * company to the master list. Both ways start with the same checks, which also turn the tax code
 * into the database name, then make tables, rows and upgrade steps on a temporary connection.
 * Registering comes last, because the master list is another database and cannot share the
 * transaction. Errors travel as text, an empty string meaning that a stage went well. The undoing
 * after a failure spares a folder or server database that was there before, so both ways keep
 * track of what they made.
 */
#include "companyfactory.h"

#include "companyschema.h"
#include "connections.h"
#include "dberrors.h"
#include "dialect.h"
#include "schema.h"
#include "statement.h"
#include "units.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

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
    // `dbName` is the tax code in capitals, so UPPER(CIF) finds a code registered in another case:
    // with b123 in the list, B123 is refused, as both would use the database B123.
    Statement s(Connections::master(),
                "SELECT COUNT(*) FROM ENTERPRISES WHERE NAME = :NAME OR CIF = :CIF "
                "OR UPPER(CIF) = :DBNAME OR DBNAME = :DBNAME",
                queryErrorLabel);
    s.bind(":NAME", name).bind(":CIF", cif).bind(":DBNAME", dbName);
    if (!s.exec()) {
        *error = s.errorText();
        // False also comes back when the list could not be read; the caller tells that from a free
        // name by `error` not being empty.
        return false;
    }
    return s.next() && s.value(0).toInt() > 0;
}

// Builds the company database in `file`: every table, then its own rows in one transaction.
QString buildDatabase(const QString &file, const EnterpriseDAO::Data &details)
{
    // A connection name of its own (B123.db gives new-company-B123), because addDatabase replaces
    // a connection that already has the name it is given.
    const QString connection = QStringLiteral("new-company-") + QFileInfo(file).baseName();
    QString error;
    {
        // The inner block ends the life of `db` before removeDatabase below, as Qt requires: a
        // connection removed while a QSqlDatabase or a query still refers to it stops working
        // under them.
        QSqlDatabase db = QSqlDatabase::addDatabase(Connections::driverName, connection);
        db.setDatabaseName(file);
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            Schema::buildCompany(db);
            // Success is judged by the tables found in the file, not by anything buildCompany
            // reports. When several are missing, the message names the last one.
            const QStringList tables = db.tables();
            for (const QString &table : Schema::dbTableNames) {
                if (!tables.contains(table))
                    error = QStringLiteral("falta la tabla %1").arg(table);
            }
            if (error.isEmpty()) {
                // These rows are committed before the steps run, since each step opens a
                // transaction of its own. A step that fails therefore leaves a file with part of
                // the upgrade in it, which create() deletes.
                Transaction t(db);
                const bool written = t.isActive() &&
                                     EnterpriseDAO::insertDetails(db, details, queryErrorLabel) &&
                                     Schema::writeVersionRow(db) && writeDefaultUnits(db);
                // A failed query keeps its error to itself, so the connection's may be empty. The
                // fixed text stands in then: an empty `error` would be taken for success.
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
                     const QString &folder, QString *error, const ServerDetails &server = {})
{
    Statement s(Connections::master(),
                "INSERT INTO ENTERPRISES (NAME, CIF, DBNAME, PATH, SERVER_HOST, SERVER_PORT, "
                "SERVER_DATABASE, SERVER_USER, SERVER_TLS, SERVER_CA) "
                "VALUES (:NAME, :CIF, :DBNAME, :PATH, :HOST, :PORT, :DATABASE, :USER, :TLS, :CA);",
                queryErrorLabel);
    // For a company in a file `server` keeps its default and the six server columns are bound as
    // NULL, which is what an invalid QVariant becomes. SERVER_CA is NULL too for a server given
    // without a CA file.
    const bool set = server.isSet();
    s.bind(":NAME", details.name)
        .bind(":CIF", details.cif)
        .bind(":DBNAME", dbName)
        .bind(":PATH", folder)
        .bind(":HOST", set ? server.host.trimmed() : QVariant())
        .bind(":PORT", set ? QVariant(server.port) : QVariant())
        .bind(":DATABASE", set ? server.database : QVariant())
        .bind(":USER", set ? server.user : QVariant())
        .bind(":TLS", set ? QVariant(server.tlsLevel()) : QVariant())
        .bind(":CA", set && !server.caFile.isEmpty() ? QVariant(server.caFile) : QVariant());
    if (s.exec())
        return true;
    *error = s.errorText();
    return false;
}

// Every table, the company's own rows and the upgrade steps on a server connection, all in
// one transaction (a server's tables are part of it).
QString buildOnServer(QSqlDatabase db, const EnterpriseDAO::Data &details)
{
    // Read before the transaction starts. The company's own table is looked for first, because a
    // database with a company also has tables and would otherwise get the second message, which
    // says nothing of joining it.
    const QStringList tables = Dialect::tables(db);
    // Another workstation's company is joined, not made again over it.
    if (tables.contains(QStringLiteral("ENTERPRISESINFO")))
        return QStringLiteral("la base de datos ya tiene una empresa de cuadrix; para trabajar "
                              "en ella desde este equipo, añádala con «Abrir empresa», «En un "
                              "servidor…»");
    if (!tables.isEmpty())
        return QStringLiteral("la base de datos ya tiene tablas; use una vacía");
    Transaction t(db);
    if (!t.isActive())
        return DatabaseErrors::withCause(QStringLiteral("no se puede empezar a escribir."), db);
    QString error;
    if (!buildEmpty(db, &error))
        return error;
    if (!EnterpriseDAO::insertDetails(db, details, queryErrorLabel) ||
        !Schema::writeVersionRow(db) || !writeDefaultUnits(db))
        return DatabaseErrors::withCause(QStringLiteral("error de escritura."), db);
    if (!t.commit())
        return DatabaseErrors::withCause(QStringLiteral("el servidor no ha aceptado los cambios."),
                                         db);
    return QString();
}

} // namespace

// The name a database takes on the server: letters, digits and '_' only, so it is never
// more than a name in CREATE DATABASE.
bool plainName(const QString &name)
{
    // One character and up to 62 more make 63, the longest name PostgreSQL keeps whole. The hyphen
    // that databaseName takes in a tax code does not pass here: B-12 is refused, B_12 is accepted.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    return allowed.match(name).hasMatch();
}

// Tries the wanted database first, so an account that may not create databases can still use one
// that exists. If the server lacks it, the database is created through "postgres" and the
// connection tried again.
bool connectCreating(const QString &connection, const ServerDetails &server,
                     const QString &password, QString *why, bool *created)
{
    *created = false;
    bool refused = false;
    if (Companies::connectToServer(connection, server, password, why, &refused))
        return true;
    // A missing database is recognised by the words of the message, so this text has to match the
    // one connectToServer writes; if they differ, the database is never created.
    if (refused || !why->contains(QLatin1String("no tiene la base de datos")))
        return false;
    ServerDetails maintenance = server;
    maintenance.database = QStringLiteral("postgres");
    // Another connection name, so `connection` stays free for the company's own database.
    const QString admin = connection + QStringLiteral("-admin");
    if (!Companies::connectToServer(admin, maintenance, password, why))
        return false;
    bool made = false;
    {
        QSqlDatabase db = QSqlDatabase::database(admin, false);
        // A plain name (checked above) quoted as an identifier: it cannot be more than a name.
        QSqlQuery q(db);
        // PostgreSQL does not run CREATE DATABASE inside a transaction, so a rollback cannot undo
        // it and dropDatabase exists for that. The name cannot be a bound value and goes into the
        // text: it must have passed plainName, as createOnServer sees to. The quotes also keep its
        // capitals, which PostgreSQL would otherwise turn to lower case.
        made = q.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(server.database));
        if (!made)
            *why = QStringLiteral("El servidor no tiene la base de datos «%1» y su usuario no "
                                  "puede crearla (%2). Pida al administrador que la cree.")
                       .arg(server.database, q.lastError().text().trimmed());
        db.close();
    }
    QSqlDatabase::removeDatabase(admin);
    if (!made)
        return false;
    *created = true;
    return Companies::connectToServer(connection, server, password, why);
}

// Goes through "postgres" because a session cannot drop the database it is connected to.
// PostgreSQL also refuses while other sessions use it, so the caller closes its own connection
// first. Nothing is reported from here: the caller is already returning the error that led to the
// drop.
void dropDatabase(const ServerDetails &server, const QString &password)
{
    ServerDetails maintenance = server;
    maintenance.database = QStringLiteral("postgres");
    const QString admin = QStringLiteral("new-company-drop");
    QString why;
    if (!Companies::connectToServer(admin, maintenance, password, &why))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(admin, false);
        QSqlQuery(db).exec(QStringLiteral("DROP DATABASE \"%1\"").arg(server.database));
        db.close();
    }
    QSqlDatabase::removeDatabase(admin);
}

// Makes the tables of version 0, checks that each expected name is there and then applies the
// steps from the first. It starts no transaction around the whole, so on a server the caller must
// have one under way, as buildOnServer does.
bool buildEmpty(QSqlDatabase db, QString *error)
{
    if (!Dialect::buildTables(db, Schema::dbTables, error))
        return false;
    const QStringList tables = Dialect::tables(db);
    for (const QString &table : Schema::dbTableNames) {
        if (!tables.contains(table)) {
            *error = QStringLiteral("falta la tabla %1").arg(table);
            return false;
        }
    }
    return CompanySchema::applySteps(db, 0, error);
}

// The result names both a folder and a file, so dots, slashes and spaces are refused: b-12 gives
// B-12, while B/12 gives an empty string.
QString databaseName(const QString &cif)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]+$"));
    if (!allowed.match(cif).hasMatch())
        return QString();
    return cif.toUpper();
}

namespace {
// The checks both kinds of company make before anything is written; `dbName` receives the
// database name for the tax code.
QString refusal(const EnterpriseDAO::Data &details, QString *dbName)
{
    // Trimming serves just to detect blank fields; the values are used as they were typed. A tax
    // code with a space in front passes the blank test and is then refused by databaseName.
    if (details.name.trimmed().isEmpty())
        return QStringLiteral("Escriba el nombre o la razón social de la empresa.");
    if (details.cif.trimmed().isEmpty())
        return QStringLiteral("Escriba el C.I.F. de la empresa.");
    *dbName = databaseName(details.cif);
    if (dbName->isEmpty())
        return QStringLiteral("El C.I.F. «%1» no es válido: solo puede contener letras, "
                              "números, guiones y guiones bajos, sin espacios.")
            .arg(details.cif);
    QString error;
    // True means registered; false needs the look at `error` that follows, as the query itself may
    // have failed.
    if (alreadyRegistered(details.name, details.cif, *dbName, &error))
        return QStringLiteral("Ya hay una empresa registrada con ese nombre o con ese "
                              "C.I.F. Ábrala desde la lista de empresas.");
    if (!error.isEmpty())
        return QStringLiteral("No se pudo leer la lista de empresas: %1").arg(error);
    return QString();
}
} // namespace

Result createOnServer(const ServerDetails &server, const QString &password,
                      const EnterpriseDAO::Data &details)
{
    QString dbName;
    const QString refused = refusal(details, &dbName);
    if (!refused.isEmpty())
        return failure(refused);
    if (!server.isSet())
        return failure(QStringLiteral("Escriba el servidor."));
    if (!plainName(server.database))
        return failure(QStringLiteral("El nombre de la base de datos «%1» no es válido: use "
                                      "letras sin acentos, números y guiones bajos, empezando por "
                                      "una letra.")
                           .arg(server.database));
    if (server.user.trimmed().isEmpty())
        return failure(QStringLiteral("Escriba el usuario del servidor."));

    const QString connection = QStringLiteral("new-company-") + dbName;
    QString why;
    bool created = false;
    if (!connectCreating(connection, server, password, &why, &created))
        return failure(why);
    QString error;
    {
        // The false asks for the connection connectCreating left open, without trying to open it
        // again.
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        error = buildOnServer(db, details);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    // Registered once the build is committed, so the list never points at a database still being
    // built.
    if (error.isEmpty() && !registerCompany(details, dbName, QStringLiteral(""), &error, server))
        error = QStringLiteral("no se pudo registrar la empresa: %1").arg(error);
    if (!error.isEmpty()) {
        // A database that existed before this run is not dropped, even if the company could not be
        // made in it.
        if (created)
            dropDatabase(server, password);
        return failure(QStringLiteral("No se pudo crear la empresa en el servidor: %1").arg(error));
    }
    Result r;
    r.ok = true;
    r.dbName = dbName;
    return r;
}

Result create(const QString &dataFolder, const EnterpriseDAO::Data &details)
{
    QString dbName;
    const QString refused = refusal(details, &dbName);
    if (!refused.isEmpty())
        return failure(refused);
    QString error;

    // `dataFolder` must end in a slash, as it is joined without one: /datos/ and B123 give
    // /datos/B123/B123.db.
    const QString folder = dataFolder + dbName + QLatin1Char('/');
    const QString file = folder + dbName + QStringLiteral(".db");
    if (QFile::exists(file))
        return failure(QStringLiteral("Ya existe una base de datos de empresa en «%1». Para no "
                                      "mezclar datos no se crea otra encima.")
                           .arg(file));

    // Asked before mkpath, because afterwards the folder exists either way and the undoing could
    // not tell whose it is.
    const bool folderExisted = QDir(folder).exists();
    if (!QDir().mkpath(folder))
        return failure(QStringLiteral("No se pudo crear la carpeta «%1».").arg(folder));

    // To be called once buildDatabase has closed its connection. The journal is the file SQLite
    // may leave beside the database when a write is cut short. rmdir removes an empty folder and
    // no other, so files put there meanwhile are kept.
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
    // A company missing from the list could not be opened from it, and its file would make the
    // next attempt stop at the exists check above, so a failure here removes the file too.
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
