#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace cuadrix::test {

// A connection of the test's own to a database file, to look at what the program wrote
// (or to prepare a file) without going through the code under test.
class DatabaseProbe
{
public:
    explicit DatabaseProbe(const QString &path);
    ~DatabaseProbe();
    DatabaseProbe(const DatabaseProbe &) = delete;
    DatabaseProbe &operator=(const DatabaseProbe &) = delete;

    QStringList tables() const;
    QStringList columns(const QString &table) const;
    bool exec(const QString &sql);
    QVariant scalar(const QString &sql) const;
    QList<QVariantList> rows(const QString &sql) const;
    QSqlDatabase database() const { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
};

// The bytes of a file, to tell whether anything was written to it.
QByteArray fileBytes(const QString &path);

// Every row of the tables a BC3 import writes (catalogue, compositions, units, budgets and
// their lines), to tell whether a company changed.
QList<QVariantList> importedRows(const QString &path);

} // namespace cuadrix::test

namespace cuadrix::test {
// Builds a company database named `name` in the data folder (folder, file and the tables
// of a version-0 file, no rows) and returns its path. Opening it upgrades it.
QString makeCompanyDatabase(const QString &name);
} // namespace cuadrix::test

namespace cuadrix::test {
// Builds a company database named `name` and opens it as the application's company.
QString openTestCompany(const QString &name);
// How openTestCompany opens a company: core's Companies::open unless a test main says
// otherwise (the window tests open through the application object).
void setCompanyOpener(std::function<bool(const QString &)> opener);

// While it lives, `table` of the database at `path` is renamed away, so every statement on it
// fails as on a broken database.
class TableMovedAway
{
public:
    TableMovedAway(const QString &path, const QString &table);
    ~TableMovedAway();

private:
    QString m_path;
    QString m_table;
};
} // namespace cuadrix::test
