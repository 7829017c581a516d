#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

// The units of measure of a company, and how it spells them. A unit is one whatever its
// capitals: readUnits lists "M2" and "m2" once (in small letters when one is so spelt), and
// UnitSpelling gives the company's own spelling of a unit, so the BC3 import takes "M2" in a
// file as the company's "m2" rather than adding another.

// The units of measure a new company starts with: the usual ones of Spanish budgets.
struct UnitOfMeasure
{
    QString id;
    QString description;
};

const QVector<UnitOfMeasure> &defaultUnits();

// The units of the open company, by code; codes that differ only in case ("M2", "m2") are
// one unit, listed once.
QVector<UnitOfMeasure> readUnits();

// How a company spells its units: a unit written in other capitals is the one it has.
class UnitSpelling
{
public:
    static UnitSpelling ofCompany();
    // The company's spelling of `unit`, or `unit` itself when it is new.
    QString of(const QString &unit) const;
    bool knows(const QString &unit) const;
    void add(const QString &unit);

private:
    QHash<QString, QString> m_spelling; // by the unit in small letters
};
// Adds a unit the company lacks; true when it is there afterwards.
bool ensureUnit(const QString &id, const QString &description);

// Writes the starting units on a connection (inside the caller's transaction).
bool writeDefaultUnits(QSqlDatabase db);
