/*
 * Reads and fills the UNIT table and settles how a unit is spelt when codes differ only in
 * capitals. readUnits merges such codes into one entry, and UnitSpelling::ofCompany builds from
 * that result a lookup keyed by the lower-case code.
 */
#include "units.h"

#include "connections.h"
#include "statement.h"

#include <QHash>

// Built on the first call and kept until the program ends, so the returned reference stays valid.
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

// Stops at the first insert that fails; the rows already inserted are left for the caller's
// transaction to undo.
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
    Statement s(Connections::company(), "SELECT ID, DESCRIPTION FROM UNIT ORDER BY lower(ID), ID",
                queryErrorLabel);
    if (!s.exec())
        return units;
    // "M2" and "m2" are one unit: listed once, in small letters when one is so spelt.
    QHash<QString, int> listed;
    // `listed` maps a lower-case code to its place in `units`. With "M2" and then "m2", the first
    // is appended and the second replaces it in the same place; in the opposite order "m2" simply
    // stays.
    while (s.next()) {
        const UnitOfMeasure unit{s.value(0).toString(), s.value(1).toString()};
        const QString folded = unit.id.toLower();
        const auto found = listed.constFind(folded);
        if (found == listed.constEnd()) {
            listed.insert(folded, units.size());
            units.append(unit);
        } else if (unit.id == folded) {
            units[*found] = unit;
        }
    }
    return units;
}

QString UnitSpelling::of(const QString &unit) const
{
    return m_spelling.value(unit.toLower(), unit);
}

bool UnitSpelling::knows(const QString &unit) const
{
    return m_spelling.contains(unit.toLower());
}

// The first spelling added wins: after "Ud", adding "UD" changes nothing and of("ud") still gives
// "Ud".
void UnitSpelling::add(const QString &unit)
{
    if (!knows(unit))
        m_spelling.insert(unit.toLower(), unit);
}

UnitSpelling UnitSpelling::ofCompany()
{
    UnitSpelling spelling;
    for (const UnitOfMeasure &u : readUnits())
        spelling.add(u.id);
    return spelling;
}

// A code already stored is no error: the conflict clause leaves its row, description included, as
// it is and exec still succeeds.
bool ensureUnit(const QString &id, const QString &description)
{
    Statement s(
        Connections::company(),
        "INSERT INTO UNIT (ID, DESCRIPTION) VALUES (:ID, :DESCRIPTION) ON CONFLICT DO NOTHING",
        queryErrorLabel);
    return s.bind(":ID", id).bind(":DESCRIPTION", description).exec();
}
