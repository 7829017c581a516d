#pragma once

// Budgets the tests build in code.

#include "core/budget/budgetdocument.h"

#include <QString>
#include <QVector>

namespace cuadrix::test {

// A line "Partida <code>" with its unit, quantity, unit price and the lines under it.
inline BudgetLine line(const QString &code, const QString &unit, double quantity, double price,
                       const QVector<BudgetLine> &children = {})
{
    BudgetLine l;
    l.code = code;
    l.title = QStringLiteral("Partida ") + code;
    l.unit = unit;
    l.quantity = quantity;
    l.unitPrice = price;
    l.children = children;
    return l;
}

// A line of `type` (MO, MQ, MT, CO, ...) titled "Título <code>", with its unit, quantity, unit
// price and the lines under it.
inline BudgetLine typedLine(const QString &code, const QString &type, const QString &unit,
                            double quantity, double price = 0,
                            const QVector<BudgetLine> &children = {})
{
    BudgetLine l;
    l.code = code;
    l.type = type;
    l.unit = unit;
    l.title = QStringLiteral("Título ") + code;
    l.quantity = quantity;
    l.unitPrice = price;
    l.children = children;
    return l;
}

} // namespace cuadrix::test
