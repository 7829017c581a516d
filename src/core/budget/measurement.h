#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <optional>

// A budget line's measurement sheet: its rows (MeasureRow) and the sheet worked out
// (Measurement::evaluate). A row's product is worked out exactly on the decimal values
// (Money::product: 1,005 × 3 is 3,015, not 3,01499...) before it is rounded. The formulas are
// Formula's (formula.h); a sheet shown as a table, MeasureModel's (measuremodel.h).

// One row of a line's measurement sheet: a comment and up to four factors (units, length,
// width, height), or a subtotal, or a formula over the factors.
struct MeasureRow
{
    enum Kind : int {
        Normal = 0,
        PartialSubtotal = 1,    // the rows since the last subtotal
        CumulativeSubtotal = 2, // every row before it
        Expression = 3,         // the comment is a formula (Formula) over a, b, c and d
    };
    enum Factor : int { Units = 0, Length = 1, Width = 2, Height = 3 };

    int kind = Normal;
    QString comment;
    std::array<std::optional<double>, 4> factors; // empty where none was given

    bool operator==(const MeasureRow &other) const
    {
        return kind == other.kind && comment == other.comment && factors == other.factors;
    }
    bool operator!=(const MeasureRow &other) const { return !(*this == other); }
    bool hasFactors() const
    {
        for (const auto &f : factors) {
            if (f)
                return true;
        }
        return false;
    }
};

// Working out a sheet. A plain row's partial is the product of the factors it has (those left
// empty do not count; a row with none counts nothing); a negative factor deducts. An
// expression row's formula gives its own partial and that of every plain row after it, with
// their factors as a, b, c and d (an empty one is 0), until the next expression row (one
// without factors whose formula reads them only states it: it shows and counts nothing); a
// formula is worked out, never multiplied by the units. A partial subtotal adds the partials
// since the last subtotal, a cumulative one every partial before it; subtotals do not count
// in the total. Each partial and subtotal is rounded half away from zero to the sheet's
// decimals, and the total is the sum of the partials. A formula that cannot be worked out
// counts 0 and its row carries the reason.
namespace Measurement {

inline constexpr int defaultDecimals = 2;

struct RowResult
{
    double value = 0.0; // the partial, or the subtotal of a subtotal row
    bool shown = false; // there is a figure to show (not a comment-only row)
    bool subtotal = false;
    QString error; // the formula's, in Spanish
};

struct Sheet
{
    QVector<RowResult> rows;
    double total = 0.0;
    int errors = 0;
};

Sheet evaluate(const QVector<MeasureRow> &rows, int decimals = defaultDecimals);
double total(const QVector<MeasureRow> &rows, int decimals = defaultDecimals);

// The row kinds as the sheet names them ("", "Subtotal parcial", ...), in kind order.
QStringList kindNames();
// A short name for the printed sheet and the sheet's type column.
QString kindName(int kind);
// The kind a name or a BC3 type code ("1", "2", "3") stands for; Normal for anything else.
int kindFrom(const QString &text);

} // namespace Measurement
