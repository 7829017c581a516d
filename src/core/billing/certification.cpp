/*
 * Keeps the quantities certified so far for a budget's lines and works out what each certification
 * adds. Quantities are cumulative ("to origin"): after starts a certification from the previous
 * one's lines, setOrigin replaces a line's running total, and CertificationSheet::of subtracts the
 * previous certification to get the period. The line id, which is the line's place in the budget,
 * joins the two. The sheet fills the units of work first, then sums the chapters, then passes the
 * top level to BudgetSummary.
 */
#include "certification.h"

#include "core/base/money.h"
#include "core/budget/budgetcalc.h"

#include <algorithm>

// Null when the line has nothing certified. The pointer leads into lines, so it is good only until
// they change.
const CertificationLine *Certification::line(int lineId) const
{
    for (const CertificationLine &l : lines) {
        if (l.lineId == lineId)
            return &l;
    }
    return nullptr;
}

double Certification::originOf(int lineId) const
{
    const CertificationLine *l = line(lineId);
    return l ? l->originQuantity : 0.0;
}

// Replaces the whole stored line, price and measures included. When there are measures their total
// is the quantity, and the one passed in is ignored.
void Certification::setOrigin(int lineId, const QString &code, double price, double quantity,
                              const QVector<MeasureRow> &measures, int decimals)
{
    CertificationLine l;
    l.lineId = lineId;
    l.code = code;
    l.price = price;
    l.measures = measures;
    l.originQuantity = measures.isEmpty() ? quantity : Measurement::total(measures, decimals);
    for (CertificationLine &stored : lines) {
        if (stored.lineId == lineId) {
            stored = l;
            return;
        }
    }
    // Kept in the order of the places, as the budget lists them.
    auto at = std::lower_bound(lines.begin(), lines.end(), lineId,
                               [](const CertificationLine &a, int id) { return a.lineId < id; });
    // The binary search needs lines already sorted by id: with 2, 5 and 9 stored, 7 goes in before
    // 9.
    lines.insert(at, l);
}

// The copied lines keep their totals to origin, so a line nobody touches certifies nothing in the
// new period.
Certification Certification::after(const QString &budgetCode, const Certification *previous,
                                   const QDate &today)
{
    Certification c;
    c.budgetCode = budgetCode;
    c.date = today;
    c.periodTo = today;
    if (previous) {
        c.lines = previous->lines;
        // The period starts the day after the previous one ended: after 31 March, on 1 April.
        // Without a valid end the previous date stands in for it, and failing that, today.
        const QDate end = previous->periodTo.isValid() ? previous->periodTo : previous->date;
        c.periodFrom = end.isValid() ? end.addDays(1) : today;
    } else {
        c.periodFrom = QDate(today.year(), today.month(), 1);
    }
    return c;
}

int CertificationSheet::rowOf(int lineId) const
{
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).lineId == lineId)
            return i;
    }
    return -1;
}

namespace {
double percentOfBudget(double amount, double budgetAmount)
{
    // A line budgeted at zero shows 0 instead of dividing by it. The result passes 100 when more
    // than the budget is certified.
    return budgetAmount != 0.0 ? Money::roundTo(amount / budgetAmount * 100.0) : 0.0;
}
} // namespace

CertificationSheet CertificationSheet::of(const BudgetDocument &budget,
                                          const Certification &certification,
                                          const Certification *previous)
{
    // The budget priced and laid out as it prints: its rows are the lines that are not blank,
    // in tree order, but the parts of a unit of work.
    BudgetDocument priced = budget;
    // Pricing works on the copy, so the caller's budget stays as it was.
    priced.price();

    CertificationSheet sheet;
    priced.forEachListed([&](const BudgetDocument::Listed &listed) {
        if (listed.part)
            return;
        const BudgetLine &line = *listed.line;
        const bool unitOfWork = listed.priced;
        Row row;
        row.lineId = listed.place;
        row.level = listed.level;
        row.index = listed.index;
        row.code = line.code.trimmed();
        row.unit = line.unit.trimmed();
        row.title = line.title.trimmed();
        row.budgeted = line.figures().totalQuantity;
        row.price = line.figures().saleUnitPrice;
        row.budgetAmount = line.figures().saleAmount;
        row.certified = unitOfWork;
        row.chapter = !unitOfWork;
        sheet.rows.append(row);
    });

    // Quantities and amounts of the units of work.
    for (Row &row : sheet.rows) {
        if (!row.certified)
            continue;
        const CertificationLine *now = certification.line(row.lineId);
        const CertificationLine *before = previous ? previous->line(row.lineId) : nullptr;
        // A price stored with the certification wins over the budget's; 0 means there is none.
        // Each certification keeps its own, so the earlier amount does not move when the price
        // changes.
        const double price = now && now->price != 0.0 ? now->price : row.price;
        const double earlierPrice = before && before->price != 0.0 ? before->price : row.price;
        // Set only now because earlierPrice above falls back on the budget's price, which this
        // overwrites.
        row.price = price;
        row.origin = now ? now->originQuantity : 0.0;
        row.previous = before ? before->originQuantity : 0.0;
        // Rounding clears the binary remainder of the subtraction: 0.3 - 0.1 gives
        // 0.19999999999999998 and is kept as 0.2.
        row.current = Money::roundTo(row.origin - row.previous, Money::maxDecimals);
        row.originAmount = BudgetCalc::amount(row.origin, price);
        row.previousAmount = BudgetCalc::amount(row.previous, earlierPrice);
        // The difference of the two amounts, not current × price, so previous and period add up to
        // origin. If the amount goes from 50 to 72 the period is 22, including the effect of a new
        // price on earlier quantities.
        row.currentAmount = Money::roundTo(row.originAmount - row.previousAmount);
        const double over = Money::roundTo(row.origin - row.budgeted, Money::maxDecimals);
        // 12,5 certified of 10 budgeted is an excess of 2,5; 8 of 10 is none.
        row.excess = over > 0 ? over : 0.0;
    }
    // Each chapter the sum of the lines right under it, deepest first.
    for (int i = sheet.rows.size() - 1; i >= 0; --i) {
        Row &chapter = sheet.rows[i];
        if (!chapter.chapter)
            continue;
        chapter.originAmount = chapter.previousAmount = chapter.currentAmount = 0.0;
        // Rows are in tree order, so a chapter's contents end at the first row of its own level or
        // above. Going backwards, the subchapters in between already have their sums.
        for (int j = i + 1; j < sheet.rows.size() && sheet.rows.at(j).level > chapter.level; ++j) {
            const Row &under = sheet.rows.at(j);
            // Deeper rows are already inside their subchapter: lines of 10 and 20 make it 30, and
            // counting them again here would give 60.
            if (under.level != chapter.level + 1)
                continue;
            chapter.originAmount = Money::roundTo(chapter.originAmount + under.originAmount);
            chapter.previousAmount = Money::roundTo(chapter.previousAmount + under.previousAmount);
            chapter.currentAmount = Money::roundTo(chapter.currentAmount + under.currentAmount);
        }
    }
    QVector<BudgetSummary::Chapter> inBudget, toOrigin, before, now;
    for (Row &row : sheet.rows) {
        // Needs the chapter sums above, as chapters get a percentage too.
        row.percent = percentOfBudget(row.originAmount, row.budgetAmount);
        // Only the top level goes into the summaries, since its amounts already hold everything
        // below.
        if (row.level != 0)
            continue;
        const QString number = row.index;
        inBudget.append({number, row.title, row.budgetAmount, 0.0});
        toOrigin.append({number, row.title, row.originAmount, 0.0});
        before.append({number, row.title, row.previousAmount, 0.0});
        now.append({number, row.title, row.currentAmount, 0.0});
    }
    const BudgetHeader &h = budget.header;
    // The four summaries share the budget's rates, so their totals can be compared.
    const double tax = BudgetSummary::taxRateOf(h);
    sheet.budget = BudgetSummary::of(inBudget, h.generalExpenses, h.industrialProfit, tax);
    sheet.origin = BudgetSummary::of(toOrigin, h.generalExpenses, h.industrialProfit, tax);
    sheet.previous = BudgetSummary::of(before, h.generalExpenses, h.industrialProfit, tax);
    sheet.period = BudgetSummary::of(now, h.generalExpenses, h.industrialProfit, tax);
    return sheet;
}
