#pragma once

#include <QSqlDatabase>
#include <QString>

// A small helper on an in-memory connection of its own ("CuadrixUtils"). The first
// instance in a run registers the connection without opening it; later instances open it.
class DbUtils
{
public:
    static constexpr const char *connectionName = "CuadrixUtils";

    DbUtils();

    bool isConnected() const;
    // The largest ID of the table, as text; "0" when it cannot be read. The table name
    // always comes from the program.
    QString getLastDocumentId(const QString &table);

private:
    QSqlDatabase m_db;
};
