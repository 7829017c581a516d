#include "budgetdocument.h"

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
        if (l.elementIndex != 0)
            parent[i] = seen.value(l.elementIndex, -1);
        seen.insert(l.id, i);
    }
    // Children come after their parents: from the last row back, each row's children are
    // complete when it is reached (gathered last first, then turned round).
    QVector<BudgetLine> top;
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
