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

// Writes the starting units on a connection (inside the caller's transaction).
bool writeDefaultUnits(QSqlDatabase db);
