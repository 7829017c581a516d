/*
 * Gives tests their own SQLite connection to a company database, apart from the one the program
 * uses, and builds such databases. Each probe opens its connection when constructed and drops it
 * when destroyed, so the helpers below use short-lived ones and leave none open. Opening a test
 * company first builds its file with the schema and then passes its name to a replaceable opener,
 * which has to be set before that call to take effect.
 */
#include "databaseprobe.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace cuadrix::test {

DatabaseProbe::DatabaseProbe(const QString &path)
{
    static int counter = 0;
    // Qt keeps connections by name and a repeated one would replace the first, so probes alive
    // together are numbered: test-probe-1, test-probe-2.
    m_name = QStringLiteral("test-probe-%1").arg(++counter);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_db.setDatabaseName(path);
    m_db.open();
}

DatabaseProbe::~DatabaseProbe()
{
    m_db.close();
    // The member has to release the connection first, or removeDatabase would find it still in
    // use.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

QStringList DatabaseProbe::tables() const
{
    QStringList names;
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
                          "LIKE 'sqlite_%' ORDER BY rowid"));
    while (q.next())
        names.append(q.value(0).toString());
    return names;
}

QStringList DatabaseProbe::columns(const QString &table) const
{
    QStringList names;
    const QSqlRecord record = m_db.record(table);
    for (int i = 0; i < record.count(); ++i)
        names.append(record.fieldName(i));
    return names;
}

bool DatabaseProbe::exec(const QString &sql)
{
    QSqlQuery q(m_db);
    return q.exec(sql);
}

QVariant DatabaseProbe::scalar(const QString &sql) const
{
    QSqlQuery q(m_db);
    // A failed statement and an empty result both give an invalid QVariant.
    if (!q.exec(sql) || !q.next())
        return {};
    return q.value(0);
}

QList<QVariantList> DatabaseProbe::rows(const QString &sql) const
{
    QList<QVariantList> result;
    QSqlQuery q(m_db);
    if (!q.exec(sql))
        return result;
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i)
            row.append(q.value(i));
        result.append(row);
    }
    return result;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QList<QVariantList> importedRows(const QString &path)
{
    DatabaseProbe probe(path);
    QList<QVariantList> all;
    // Sorting by the first three columns gives a stable order, so two imports can be compared row
    // by row.
    for (const char *table :
         {"ELEMENT", "ELEMENTCOMPOSITION", "UNIT", "SALEPROPOSAL", "SALEPROPOSALDATA"})
        all += probe.rows(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2, 3").arg(table));
    return all;
}

} // namespace cuadrix::test

#include "core/data/companies.h"
#include "core/data/schema.h"

#include <QDir>

namespace cuadrix::test {
QString makeCompanyDatabase(const QString &name)
{
    const QString path = Companies::databasePath(name);
    // SQLite creates a missing file but not a missing folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    DatabaseProbe probe(path);
    Schema::buildCompany(probe.database());
    return path;
}
} // namespace cuadrix::test

namespace cuadrix::test {
namespace {
std::function<bool(const QString &)> &opener()
{
    static std::function<bool(const QString &)> open = [](const QString &name) {
        return Companies::open(name);
    };
    return open;
}
} // namespace

void setCompanyOpener(std::function<bool(const QString &)> open)
{
    opener() = std::move(open);
}

QString openTestCompany(const QString &name)
{
    const QString path = makeCompanyDatabase(name);
    if (!opener()(name))
        qFatal("the test company %s does not open", qPrintable(name));
    return path;
}

// The spare name is fixed, so one database can have only one table away at a time; the destructor
// gives it its name back.
TableMovedAway::TableMovedAway(const QString &path, const QString &table)
    : m_path(path), m_table(table)
{
    if (!DatabaseProbe(path).exec("ALTER TABLE " + table + " RENAME TO MOVED_AWAY"))
        qFatal("cannot move %s away", qPrintable(table));
}

TableMovedAway::~TableMovedAway()
{
    DatabaseProbe(m_path).exec("ALTER TABLE MOVED_AWAY RENAME TO " + m_table);
}
} // namespace cuadrix::test
