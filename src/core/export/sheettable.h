#pragma once

#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>

class QAbstractItemModel;
struct BudgetReport;
struct BudgetResources;

// A table to be written as a spreadsheet (xlsx) or as CSV: a title, a few "label: value" lines
// above it, a row of headings and the rows, each cell a text or a number (a null QVariant
// leaves it empty). Rows carry an outline level; a group row's summed columns hold the sum of
// its direct children (rows one level deeper up to the next row at its level or above), and
// the total row holds the sum of the rows at level 0. The writers put those sums as formulas
// that recompute, each with the figure given here as its result.
//
// It holds no Qt widget, so the window and the command line build the same tables: a budget as
// printed, the element list, a budget's resources; any other list builds one of these and is
// written the same way (Spreadsheets).
struct SheetTable
{
    enum class Kind {
        Text,
        Amount,   // money to the cent: "#,##0.00"
        Quantity, // `decimals` fixed decimals
        Price,    // a unit price: at least 2 decimals, up to 6, as the program shows them
    };

    struct Column
    {
        QString heading;
        Kind kind = Kind::Text;
        int decimals = 2;    // of a Quantity
        double width = 12;   // in characters
        bool summed = false; // group rows and the total row sum it
    };

    struct Row
    {
        int level = 0;
        bool group = false; // its summed columns are the sums of its direct children
        bool bold = false;
        QVector<QVariant> cells; // one per column; a missing one is empty
    };

    QString sheetName = QStringLiteral("Hoja1");
    QString title;                            // the first line, in large bold type
    QVector<QPair<QString, QString>> details; // "Cliente" / "Reformas Díaz S.L.", ...
    QVector<Column> columns;
    QVector<Row> rows;
    // The total row: its label (in column `totalLabelColumn`) and a figure for each summed
    // column; no total row without a label.
    QString totalLabel;
    int totalLabelColumn = 0;
    QVector<QVariant> totals;
    // Lines under the total, each a label (in `totalLabelColumn`) and a figure (in the last
    // summed column): what the total leads to (general expenses, tax, the total with tax). A
    // line says how its figure follows from the total and the lines above it, so a spreadsheet
    // works it out again when one of them is changed: a percentage of one of them to the cent,
    // or their sum; `value` is the program's figure, which the formula comes to.
    struct Closing
    {
        enum class Rule {
            Figure,  // written as it is
            Percent, // `rate` percent of the figure `of` names, to the cent
            Sum,     // the sum of the figures `of` names
        };
        // Names a figure in `of`: the total row's (for `Total`) or a line's above (0, 1, ...).
        static constexpr int Total = -1;

        QString label;
        double value = 0;
        bool bold = false;
        Rule rule = Rule::Figure;
        QVector<int> of;
        double rate = 0;

        static Closing figure(const QString &label, double value, bool bold = false);
        static Closing percent(const QString &label, double value, double rate, int of);
        static Closing sum(const QString &label, double value, const QVector<int> &of,
                           bool bold = false);
    };
    QVector<Closing> closing;

    // The index of the direct children of the group row `group` (or of the top level, for
    // -1), in order.
    QVector<int> childrenOf(int group) const;

    // A budget as printed: its header, then a row for each line with its level (chapters
    // bold, summing their lines), number, code, unit, summary, quantity, unit price and
    // amount, and the budget's total and what follows it as the printed budget ends: the
    // material execution budget with general expenses, industrial profit, the contract price,
    // tax and total when it has GG or BI; otherwise the taxable base, tax and total.
    static SheetTable fromBudget(const BudgetReport &report);
    // The element list as the catalogue's dock shows it (a model with ElementDAO's list
    // columns, filtered or not): class, kind, code, title, cost, sale price, active.
    static SheetTable fromElementList(const QAbstractItemModel &list);
    // A budget's resources as its "Recursos" tab shows them: a bold row per class with its
    // total (the sum of its rows), then its resources, with code, summary, unit, quantity,
    // price and amount (the shares without quantity or price), and the execution price, the
    // sum of the classes, as the total. `code` and `title` name the budget, `firm` the company.
    static SheetTable fromResources(const BudgetResources &resources, const QString &code,
                                    const QString &title, const QString &firm);
};
