/*
 * Prices a budget held as a tree of lines, lists it in reading order and converts it to and from
 * flat rows. price() walks the tree depth first and leaves the figures in each line, where
 * amount() and saleAmount() read them, so it has to run before them and again after a change to
 * the lines or the header. listLevel and BudgetRows::of count lines in the same parent-first
 * order, which makes a listed place equal a row's id. tree() rebuilds the nesting from those ids.
 */
#include "budgetdocument.h"

#include "budgetcalc.h"

#include "core/base/money.h"

#include <QHash>

#include <algorithm>
#include <functional>

int BudgetDocument::lineCount() const
{
    int count = 0;
    std::function<void(const QVector<BudgetLine> &)> add = [&](const QVector<BudgetLine> &lines) {
        count += lines.size();
        for (const BudgetLine &l : lines)
            add(l.children);
    };
    add(lines);
    return count;
}

namespace {
// Total quantities go down the tree and figures come up: a line's total is known before its
// children are priced, and the line itself is priced only once they are. `parentTotal` is read
// only when `parent` is set.
void priceLevel(QVector<BudgetLine> &lines, const BudgetLine *parent, double parentTotal,
                double indirect, int decimals)
{
    for (BudgetLine &l : lines) {
        // Numbers as a cell keeps them; a line with a sheet has the quantity it comes to.
        const double quantity = BudgetPricing::entered(
            l.measures.isEmpty() ? l.quantity : Measurement::total(l.measures, decimals));
        // Quantity 2 under a line whose total is 3 comes to 6, and a child of quantity 4 below it
        // to 24.
        const double total = parent ? quantity * parentTotal : quantity;
        if (l.children.isEmpty()) {
            l.priced = BudgetPricing::leaf(quantity, total, BudgetPricing::entered(l.unitPrice),
                                           BudgetPricing::entered(l.profit),
                                           BudgetPricing::entered(l.discount));
            continue;
        }
        // Has to come before the loop below, which adds up the children's figures: one not yet
        // priced would count as zero, or with the figures of an earlier run.
        priceLevel(l.children, &l, total, indirect, decimals);
        BudgetPricing::Branch branch;
        for (const BudgetLine &c : qAsConst(l.children))
            branch.add(c.children.isEmpty(), c.figures());
        const bool byUnit = BudgetCalc::pricedByUnit(l.type, l.unit);
        // Indirect costs enter at one level only. A composed element inside a unit of work gets
        // none, because the unit of work above adds the percentage to a cost that already includes
        // it.
        const bool unit = byUnit && indirect != 0.0 && BudgetDocument::isUnitOfWork(l, parent);
        l.priced = branch.finish(quantity, total, byUnit, unit ? indirect : 0.0);
    }
}

// `place` is shared by reference through the whole recursion, so it runs on across levels, while
// `position` starts again under each parent.
void listLevel(const QVector<BudgetLine> &lines, const BudgetLine *parent,
               const QString &parentIndex, int level, bool parts, int &place,
               const std::function<void(const BudgetDocument::Listed &)> &visit)
{
    int position = 0;
    for (const BudgetLine &line : lines) {
        BudgetDocument::Listed l;
        l.line = &line;
        l.parent = parent;
        l.place = ++place;
        l.level = level;
        l.chapter = !line.children.isEmpty();
        l.index = line.index.trimmed();
        ++position;
        // `position` also counts siblings that have an index of their own: under 1, if the first
        // line says 1.1 and the second says nothing, the second becomes 1.2.
        if (l.index.isEmpty())
            l.index = parentIndex.isEmpty()
                          ? QString::number(position)
                          : parentIndex + QLatin1Char('.') + QString::number(position);
        l.priced = !l.chapter || BudgetCalc::pricedByUnit(line.type, line.unit.trimmed());
        l.part = parts;
        visit(l);
        // `parts` stays true all the way down once a line priced by the unit has been passed, even
        // below a chapter nested in it. The index handed on is the resolved one, so generated
        // numbers nest too.
        if (l.chapter)
            listLevel(line.children, &line, l.index, level + 1, parts || l.priced, place, visit);
    }
}
} // namespace

void BudgetDocument::price()
{
    // Decimals outside 0 to Money::maxDecimals are pulled to the nearer end before any sheet is
    // totalled.
    priceLevel(lines, nullptr, 0.0, header.indirectCosts,
               qBound(0, header.measureDecimals, Money::maxDecimals));
}

bool BudgetDocument::isUnitOfWork(const BudgetLine &line, const BudgetLine *parent)
{
    if (line.type == QLatin1String("%"))
        return false;
    if (!line.children.isEmpty() && !BudgetCalc::pricedByUnit(line.type, line.unit))
        return false; // a chapter
    // Under a parent priced by the unit the line is one of its parts, not a unit of work. A line
    // without children gets this far even when it has no unit.
    return !parent || !BudgetCalc::pricedByUnit(parent->type, parent->unit);
}

void BudgetDocument::forEachListed(const std::function<void(const Listed &)> &visit) const
{
    int place = 0;
    listLevel(lines, nullptr, QString(), 0, false, place, visit);
}

double BudgetDocument::amount() const
{
    // Only the top level is added: a branch's figures are formed from its children's, so going
    // deeper would count them twice. The sum is zero until price() has run.
    double sum = 0;
    for (const BudgetLine &l : lines)
        sum += l.figures().amount;
    return sum;
}

double BudgetDocument::saleAmount() const
{
    double sum = 0;
    for (const BudgetLine &l : lines)
        sum += l.figures().saleAmount;
    return sum;
}

namespace BudgetRows {

QVector<BudgetRow> of(const QString &documentCode, int version, const QVector<BudgetLine> &lines)
{
    QVector<BudgetRow> result;
    // A line's total quantity is its quantity times its parent's total; a top-level line's is
    // its own quantity.
    std::function<void(const QVector<BudgetLine> &, int, const double *)> add =
        [&](const QVector<BudgetLine> &level, int parentId, const double *parentTotal) {
            for (const BudgetLine &line : level) {
                BudgetRow l;
                // Ids follow the order of appending, parent before children, and start at 1, which
                // leaves 0 free to mean no parent.
                l.id = result.size() + 1;
                l.documentCode = documentCode;
                l.version = version;
                l.nodeIndex = line.index;
                l.elementCode = line.code;
                l.elementType = line.type;
                l.elementIndex = parentId;
                l.elementTitle = line.title;
                l.elementDescription = line.description;
                l.unitAmount = line.quantity;
                l.totalAmount = parentTotal ? line.quantity * *parentTotal : line.quantity;
                l.unit = line.unit;
                l.price = line.unitPrice;
                l.benefit = line.profit;
                l.discount = line.discount;
                l.tax = line.tax;
                l.print = line.print;
                l.measures = line.measures;
                result.append(l);
                const double total = l.totalAmount;
                add(line.children, l.id, &total);
            }
        };
    add(lines, 0, nullptr);
    return result;
}

QVector<BudgetLine> tree(const QVector<BudgetRow> &rows)
{
    // Each row's parent is the row seen before it whose position its ELEMENT_INDEX names.
    QVector<BudgetLine> nodes(rows.size());
    QVector<int> parent(rows.size(), -1);
    QHash<int, int> seen; // position -> row
    for (int i = 0; i < rows.size(); ++i) {
        const BudgetRow &l = rows.at(i);
        BudgetLine &line = nodes[i];
        line.id = l.id;
        line.index = l.nodeIndex;
        line.code = l.elementCode;
        line.type = l.elementType;
        line.title = l.elementTitle;
        line.description = l.elementDescription;
        line.unit = l.unit;
        line.quantity = l.unitAmount;
        line.unitPrice = l.price;
        line.profit = l.benefit;
        line.discount = l.discount;
        line.tax = l.tax;
        line.print = l.print;
        line.measures = l.measures;
        // Looked up before this row is entered in `seen`, so a row naming itself or a later one
        // finds nothing and goes to the top. Hence parent[i] is either -1 or less than i.
        if (l.elementIndex != 0)
            parent[i] = seen.value(l.elementIndex, -1);
        // If two rows share an id, the later one replaces the earlier, and the rows that follow
        // attach to it.
        seen.insert(l.id, i);
    }
    // Children come after their parents: from the last row back, each row's children are
    // complete when it is reached (gathered last first, then turned round).
    QVector<BudgetLine> top;
    // Going backwards is what allows the moves: a node is moved out only after all its children
    // were moved in. With rows 2 and 3 under row 1, row 3 is appended first, then 2, and the
    // reversal at row 1 restores 2, 3.
    for (int i = rows.size() - 1; i >= 0; --i) {
        std::reverse(nodes[i].children.begin(), nodes[i].children.end());
        if (parent[i] >= 0)
            nodes[parent[i]].children.append(std::move(nodes[i]));
        else
            top.append(std::move(nodes[i]));
    }
    std::reverse(top.begin(), top.end());
    return top;
}

} // namespace BudgetRows
