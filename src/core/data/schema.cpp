/*
 * Creates the tables of the master and company databases from the statements in the header. The
 * master's setup stops at the first failure and adds only what is missing, so it can run again on
 * an existing database.
 */
#include "schema.h"

#include "dialect.h"
#include "statement.h"

#include <QSqlRecord>

#include <QSqlQuery>

namespace Schema {
namespace {
bool hasTable(const QStringList &tables, const QString &name)
{
    // PostgreSQL folds unquoted names to lower case, so an exact match would miss existing tables.
    return tables.contains(name, Qt::CaseInsensitive);
}

bool run(QSqlDatabase db, const QString &sql)
{
    return Statement(db, Dialect::schemaText(db, sql), queryErrorLabel).exec();
}
} // namespace

QString schemaVersion()
{
    return QStringLiteral("0");
}

bool writeVersionRow(QSqlDatabase db)
{
    return Statement(db, DBInfoCommand, queryErrorLabel)
        .bind(":VERSION", schemaVersion())
        .bind(":SUBVERSION", QStringLiteral("0"))
        .exec();
}

bool initMaster(QSqlDatabase db)
{
    const QStringList tables = db.tables(QSql::Tables);
    if (!hasTable(tables, "ENTERPRISES") && !run(db, tEmpresas))
        return false;
    const QSqlRecord listed = db.record(QStringLiteral("ENTERPRISES"));
    for (const QString &column : masterServerColumns) {
        // The name is the text before the first space: "SERVER_PORT INTEGER" gives SERVER_PORT.
        if (listed.indexOf(column.section(QLatin1Char(' '), 0, 0)) < 0 &&
            !run(db, QStringLiteral("ALTER TABLE ENTERPRISES ADD COLUMN ") + column))
            return false;
    }
    if (hasTable(tables, "DBINFO"))
        return true;
    return run(db, tDBInfo) && writeVersionRow(db);
}

void buildCompany(QSqlDatabase db)
{
    for (const QString &sql : dbTables)
        QSqlQuery(db).exec(Dialect::schemaText(db, sql));
}

} // namespace Schema
