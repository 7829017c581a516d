/*
 * Turns chapter amounts into the closing page of a budget, each figure rounded to the cent before
 * the next one uses it. The overloads that take a tree or a document only gather chapters and
 * rates; both end in the overload over a plain chapter list, which does the sums.
 */
#include "budgetsummary.h"

#include "treeitem.h"
#include "treemodel.h"

#include "core/base/money.h"
#include "core/catalogue/pricedefaults.h"

// A header tax of 0 or less counts as none given, and the general rate stands in.
double BudgetSummary::taxRateOf(const BudgetHeader &header)
{
    return header.tax > 0 ? header.tax : PriceDefaults::taxRate;
}

double BudgetSummary::percentOf(double base, double rate)
{
    // Worked out on the decimal values, then to the cent: 13 % of 1.234,50 is 160,485, 160,49.
    return Money::roundTo(Money::product(base, rate, 12) / 100.0);
}

// Each percentage is rounded before adding: a PEM of 100.60 at 13 and 6 gives 13.08 + 6.04, so
// 119.72, where rounding once at the end would give 119.71.
double BudgetSummary::pecOf(double pem, double generalExpenses, double industrialProfit)
{
    return Money::roundTo(pem + percentOf(pem, generalExpenses) + percentOf(pem, industrialProfit));
}

BudgetSummary BudgetSummary::of(const QVector<Chapter> &chapters, double generalExpenses,
                                double industrialProfit, double taxRate)
{
    BudgetSummary s;
    s.chapters = chapters;
    for (Chapter &c : s.chapters) {
        c.amount = Money::roundTo(c.amount);
        s.pem = Money::roundTo(s.pem + c.amount);
    }
    // The shares need the finished PEM, hence a second pass. Each is rounded alone, so three equal
    // chapters show 33.33 and add up to 99.99.
    for (Chapter &c : s.chapters)
        c.share = s.pem != 0.0 ? Money::roundTo(c.amount / s.pem * 100.0) : 0.0;
    s.generalExpensesRate = generalExpenses;
    s.industrialProfitRate = industrialProfit;
    s.generalExpenses = percentOf(s.pem, generalExpenses);
    s.industrialProfit = percentOf(s.pem, industrialProfit);
    s.pec = pecOf(s.pem, generalExpenses, industrialProfit);
    s.taxRate = taxRate;
    s.tax = percentOf(s.pec, taxRate);
    s.total = Money::roundTo(s.pec + s.tax);
    return s;
}

BudgetSummary BudgetSummary::of(const TreeModel &model, const BudgetHeader &header)
{
    QVector<Chapter> chapters;
    const TreeItem *root = model.getItem(QModelIndex());
    for (int i = 0; i < root->childCount(); ++i) {
        const TreeItem *line = root->child(i);
        if (TreeModel::isBlank(line))
            continue;
        chapters.append({model.printedNumber(line), line->data(BudgetColumn::Title).toString(),
                         line->number(BudgetColumn::SalePrice), 0.0});
    }
    return of(chapters, header.generalExpenses, header.industrialProfit, taxRateOf(header));
}

BudgetSummary BudgetSummary::of(const BudgetDocument &document, const BudgetHeader &header)
{
    QVector<Chapter> chapters;
    int position = 0;
    for (const BudgetLine &line : document.lines) {
        const QString typed = line.index.trimmed();
        // Counts every line, numbered or not: lines typed "", "7", "" come out as 1, 7, 3.
        ++position;
        chapters.append({typed.isEmpty() ? QString::number(position) : typed, line.title,
                         line.figures().saleAmount, 0.0});
    }
    return of(chapters, header.generalExpenses, header.industrialProfit, taxRateOf(header));
}
