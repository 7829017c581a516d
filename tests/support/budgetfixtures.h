#pragma once

// Budgets the tests build in code.

#include "core/budget/budgetcalc.h"
#include "core/budget/budgetdocument.h"

#include <QRandomGenerator>
#include <QString>
#include <QVector>

#include <functional>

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

// A budget made from `seed`, the same for the same seed: chapters with subchapters, units of
// work with parts (labour, machinery, materials, a percentage line), simple units, measured
// lines (subtotals, formulas, negative factors), negative quantities, prices and quantities
// with many decimals, profit and discounts on some lines, and the header's CI, GG, BI, VAT and
// sheet decimals. Every line has a code and a title.
inline BudgetDocument generatedBudget(quint32 seed, double indirect = 3.0, int tax = 21,
                                      int decimals = 2)
{
    QRandomGenerator random(seed);
    BudgetDocument d;
    d.header.type = QStringLiteral("PR");
    d.header.code = QStringLiteral("G%1").arg(seed);
    d.header.title = QStringLiteral("Obra generada %1").arg(seed);
    d.header.customerCode = QString(""); // stored as empty, never as missing
    d.header.customerName = QString("");
    d.header.tax = tax;
    d.header.indirectCosts = indirect;
    d.header.generalExpenses = 13.0 + random.bounded(300) / 100.0;
    d.header.industrialProfit = 6.0 + random.bounded(200) / 100.0;
    d.header.measureDecimals = decimals;
    int codes = 0;
    auto code = [&](const char *prefix) {
        return QStringLiteral("%1%2")
            .arg(QLatin1String(prefix))
            .arg(++codes, 4, 10, QLatin1Char('0'));
    };
    auto decimal = [&](int whole, int places) {
        double scale = 1;
        for (int i = 0; i < places; ++i)
            scale *= 10;
        return random.bounded(int(whole * scale)) / scale;
    };
    auto sheet = [&]() {
        QVector<MeasureRow> rows;
        const int count = 1 + random.bounded(5);
        for (int i = 0; i < count; ++i) {
            MeasureRow r;
            r.comment = QStringLiteral("Tramo %1").arg(i + 1);
            r.factors[MeasureRow::Units] = double(1 + random.bounded(4));
            r.factors[MeasureRow::Length] = decimal(30, 3);
            if (random.bounded(2))
                r.factors[MeasureRow::Width] = decimal(5, 2);
            if (random.bounded(6) == 0)
                r.factors[MeasureRow::Units] = -1.0; // a deduction
            rows.append(r);
        }
        if (random.bounded(3) == 0) {
            MeasureRow sub;
            sub.kind = MeasureRow::PartialSubtotal;
            rows.append(sub);
        }
        if (random.bounded(4) == 0) {
            MeasureRow f;
            f.kind = MeasureRow::Expression;
            f.comment = QStringLiteral("a*b");
            f.factors[0] = 2.0;
            f.factors[1] = decimal(10, 3);
            rows.append(f);
        }
        return rows;
    };
    auto part = [&](const char *type, const QString &unit) {
        BudgetLine p;
        p.code = code(type);
        p.type = QLatin1String(type);
        p.title = QStringLiteral("Recurso ") + p.code;
        p.unit = unit;
        p.quantity = decimal(5, 4);
        p.unitPrice = decimal(80, 4);
        return p;
    };
    auto unitOfWork = [&]() {
        BudgetLine u;
        u.code = code("U");
        u.title = QStringLiteral("Unidad ") + u.code;
        u.description = QStringLiteral("Texto de la unidad ") + u.code;
        u.unit = random.bounded(2) ? QStringLiteral("m2") : QStringLiteral("ud");
        u.quantity = decimal(200, 3) - (random.bounded(8) == 0 ? 150 : 0);
        if (random.bounded(3) == 0)
            u.measures = sheet();
        if (random.bounded(5) == 0)
            u.profit = decimal(20, 2);
        if (random.bounded(7) == 0)
            u.discount = decimal(10, 2);
        if (random.bounded(3) == 0) {
            // A simple unit of work: its price with CI as typed, made of a direct cost to the
            // cent (so that a BC3 file, which carries the direct cost, gives it back).
            u.unitPrice = BudgetCalc::withIndirect(decimal(500, 2), indirect);
            return u;
        }
        u.type = random.bounded(4) == 0 ? QStringLiteral("CO") : QString();
        u.children << part("MO", QStringLiteral("h")) << part("MQ", QStringLiteral("h"))
                   << part("MT", QStringLiteral("m2"));
        if (random.bounded(2)) {
            BudgetLine rate;
            rate.code = code("%");
            rate.type = QStringLiteral("%");
            rate.title = QStringLiteral("Medios auxiliares");
            rate.quantity = 0.02;
            rate.unitPrice = decimal(10, 2);
            u.children << rate;
        }
        return u;
    };
    std::function<BudgetLine(int)> chapter = [&](int depth) {
        BudgetLine c;
        c.code = code("C");
        c.title = QStringLiteral("Capítulo ") + c.code;
        c.quantity = 1.0;
        const int count = 2 + random.bounded(4);
        for (int i = 0; i < count; ++i)
            c.children << (depth < 1 && random.bounded(4) == 0 ? chapter(depth + 1) : unitOfWork());
        return c;
    };
    const int chapters = 3 + random.bounded(3);
    for (int i = 0; i < chapters; ++i)
        d.lines << chapter(0);
    return d;
}

} // namespace cuadrix::test
