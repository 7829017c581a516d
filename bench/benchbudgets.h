#pragma once

// The budgets the benchmarks build in memory.

#include "core/budget/budgetdocument.h"

#include <QString>
#include <QVector>

namespace BenchBudgets {

// `chapters` chapters of `perChapter` lines each: codes, titles, units, quantities, prices,
// a profit on every third line.
inline QVector<BudgetLine> lines(int chapters, int perChapter)
{
    QVector<BudgetLine> lines;
    lines.reserve(chapters);
    for (int c = 0; c < chapters; ++c) {
        BudgetLine chapter;
        chapter.code = QString("CAP%1").arg(c + 1);
        chapter.title = QString("Capítulo %1").arg(c + 1);
        chapter.quantity = 1;
        chapter.children.reserve(perChapter);
        for (int l = 0; l < perChapter; ++l) {
            BudgetLine line;
            line.code = QString("E%1.%2").arg(c).arg(l);
            line.type = "MT";
            line.title = QString("Partida %1 del capítulo %2").arg(l + 1).arg(c + 1);
            line.unit = "m2";
            line.quantity = 1 + l % 7;
            line.unitPrice = 12.5 + (l % 50) * 0.37;
            line.profit = l % 3 == 0 ? 10 : 0;
            chapter.children.append(line);
        }
        lines.append(chapter);
    }
    return lines;
}

} // namespace BenchBudgets
