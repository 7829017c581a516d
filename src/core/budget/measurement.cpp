/*
 * Works out a measurement sheet in one pass from top to bottom, giving one result per row in the
 * same order. The pass carries the formula in force, the grand total and the sum since the last
 * subtotal from row to row. A row with factors counts through that formula or, when there is none,
 * as their product.
 */
#include "measurement.h"

#include "formula.h"

#include "core/base/money.h"

#include <QCoreApplication>

namespace Measurement {
namespace {
// Intermediate products keep this many decimals, exactly: the rounding is the last step's.
constexpr int kExactDecimals = 12;

// Blank factors are left out, not read as 0: 2, blank, 3.5 gives 7. With no factor at all the
// result is 0.
double product(const MeasureRow &row, int decimals)
{
    std::optional<double> result;
    for (const auto &f : row.factors) {
        if (!f)
            continue;
        result = result ? Money::product(*result, *f, kExactDecimals) : *f;
    }
    return result ? Money::roundTo(*result, decimals) : 0.0;
}

// Keeps a sum of rounded figures from drifting in binary.
double add(double sum, double value, int decimals)
{
    return Money::roundTo(sum + value, decimals);
}
} // namespace

Sheet evaluate(const QVector<MeasureRow> &rows, int decimals)
{
    Sheet sheet;
    sheet.rows.reserve(rows.size());
    // Points at the comment of the latest expression row, inside `rows`, and stays in force for
    // the rows after it, past subtotals too.
    const QString *formula = nullptr;
    double sinceSubtotal = 0.0;
    for (const MeasureRow &row : rows) {
        RowResult r;
        switch (row.kind) {
        case MeasureRow::PartialSubtotal:
        case MeasureRow::CumulativeSubtotal:
            r.subtotal = true;
            r.shown = true;
            r.value = row.kind == MeasureRow::PartialSubtotal ? sinceSubtotal : sheet.total;
            // Both kinds of subtotal restart the partial sum, and neither is added to the total.
            // Rows 2, 3, partial, 4, cumulative show 5 and then 9.
            sinceSubtotal = 0.0;
            break;
        case MeasureRow::Expression:
            formula = &row.comment;
            Q_FALLTHROUGH();
        default:
            // An expression row without factors whose formula reads them only states the
            // formula for the rows after it: it counts nothing (unless it cannot be read).
            const bool statesOnly = row.kind == MeasureRow::Expression && !row.hasFactors() &&
                                    Formula::usesVariables(row.comment);
            if (formula && (row.kind == MeasureRow::Expression || row.hasFactors())) {
                Formula::Variables v{};
                // A formula sees a blank factor as 0, unlike the plain product: with a = 2 and b
                // blank, a*b is 0.
                for (size_t i = 0; i < v.size(); ++i)
                    v[i] = row.factors[i].value_or(0.0);
                const Formula::Result f = Formula::evaluate(*formula, v);
                r.shown = !statesOnly || !f.ok();
                if (f.ok()) {
                    r.value = statesOnly ? 0.0 : Money::roundTo(f.value, decimals);
                } else {
                    r.error = f.error;
                    ++sheet.errors;
                }
            } else if (row.hasFactors()) {
                r.shown = true;
                r.value = product(row, decimals);
            }
            sheet.total = add(sheet.total, r.value, decimals);
            sinceSubtotal = add(sinceSubtotal, r.value, decimals);
            break;
        }
        if (r.value == 0.0)
            r.value = 0.0; // no "-0"
        sheet.rows.append(r);
    }
    return sheet;
}

double total(const QVector<MeasureRow> &rows, int decimals)
{
    return evaluate(rows, decimals).total;
}

QStringList kindNames()
{
    // The position of each name is its kind number: kindName indexes this list and kindFrom
    // returns the position it finds, so the order must hold.
    return {QString(), QCoreApplication::translate("Measurement", "Subtotal parcial"),
            QCoreApplication::translate("Measurement", "Subtotal acumulado"),
            QCoreApplication::translate("Measurement", "Expresión")};
}

QString kindName(int kind)
{
    // value() gives an empty string for a number outside the list.
    return kindNames().value(kind);
}

// Takes the digit, or the name in any case; all else, empty text included, is a normal row.
int kindFrom(const QString &text)
{
    const QString t = text.trimmed();
    if (t == QLatin1String("1") || t == QLatin1String("2") || t == QLatin1String("3"))
        return t.toInt();
    const QStringList names = kindNames();
    for (int i = 1; i < names.size(); ++i) {
        if (t.compare(names.at(i), Qt::CaseInsensitive) == 0)
            return i;
    }
    return MeasureRow::Normal;
}

} // namespace Measurement
