#include "units.h"

#include "connections.h"
#include "statement.h"

const QVector<UnitOfMeasure> &defaultUnits()
{
    static const QVector<UnitOfMeasure> units = {
        {"m", "Metro"},
        {"ml", "Metro lineal"},
        {"m2", "Metro cuadrado"},
        {"m3", "Metro cúbico"},
        {"km", "Kilómetro"},
        {"cm", "Centímetro"},
        {"mm", "Milímetro"},
        {"kg", "Kilogramo"},
        {"g", "Gramo"},
        {"t", "Tonelada"},
        {"l", "Litro"},
        {"h", "Hora"},
        {"d", "Día"},
        {"mes", "Mes"},
        {"ud", "Unidad"},
        {"pa", "Partida alzada"},
        {"%", "Porcentaje"},
        {"kw", "Kilovatio"},
        {"kwh", "Kilovatio hora"},
    };
    return units;
}

bool writeDefaultUnits(QSqlDatabase db)
{
    for (const UnitOfMeasure &unit : defaultUnits()) {
        Statement s(db, "INSERT INTO UNIT (ID, DESCRIPTION) VALUES (:ID, :DESCRIPTION)",
                    queryErrorLabel);
        if (!s.bind(":ID", unit.id).bind(":DESCRIPTION", unit.description).exec())
            return false;
    }
    return true;
}

QVector<UnitOfMeasure> readUnits()
{
    QVector<UnitOfMeasure> units;
    Statement s(Connections::company(), "SELECT ID, DESCRIPTION FROM UNIT ORDER BY ID",
                queryErrorLabel);
    if (!s.exec())
        return units;
    while (s.next())
        units.append({s.value(0).toString(), s.value(1).toString()});
    return units;
}

bool ensureUnit(const QString &id, const QString &description)
{
    Statement s(Connections::company(),
                "INSERT OR IGNORE INTO UNIT (ID, DESCRIPTION) VALUES (:ID, :DESCRIPTION)",
                queryErrorLabel);
    return s.bind(":ID", id).bind(":DESCRIPTION", description).exec();
}
