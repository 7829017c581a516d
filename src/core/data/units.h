#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVector>

// The units of measure a new company starts with: the usual ones of Spanish budgets.
struct UnitOfMeasure
{
    QString id;
    QString description;
};

const QVector<UnitOfMeasure> &defaultUnits();

// The units of the open company, by code.
QVector<UnitOfMeasure> readUnits();
// Adds a unit the company lacks; true when it is there afterwards.
bool ensureUnit(const QString &id, const QString &description);

// Writes the starting units on a connection (inside the caller's transaction).
bool writeDefaultUnits(QSqlDatabase db);
