/*
 * Counts a budget's lines by recursing through their children, parents and leaves alike; no lines
 * give 0.
 */
#include "budgetdocument.h"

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
