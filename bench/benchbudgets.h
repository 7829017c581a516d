#pragma once

// The budgets the benchmarks build in memory.

#include "core/budget/budgetdocument.h"

#include <QString>
#include <QVector>

namespace BenchBudgets {

// `chapters` chapters "CAP1", "CAP2", ... of quantity 1, each holding the `perChapter` lines
// `lineAt(chapter, line)` makes (both from 0), in order.
template<typename LineAt>
QVector<BudgetLine> chaptersOf(int chapters, int perChapter, LineAt lineAt)
{
    QVector<BudgetLine> lines;
    lines.reserve(chapters);
    for (int c = 0; c < chapters; ++c) {
        BudgetLine chapter;
        chapter.code = QString("CAP%1").arg(c + 1);
        chapter.title = QString("Capítulo %1").arg(c + 1);
        chapter.quantity = 1;
        chapter.children.reserve(perChapter);
        for (int l = 0; l < perChapter; ++l)
            chapter.children.append(lineAt(c, l));
        lines.append(chapter);
    }
    return lines;
}

// `chapters` chapters of `perChapter` lines each: codes, titles, units, quantities, prices,
// a profit on every third line.
inline QVector<BudgetLine> lines(int chapters, int perChapter)
{
    return chaptersOf(chapters, perChapter, [](int c, int l) {
        BudgetLine line;
        line.code = QString("E%1.%2").arg(c).arg(l);
        line.type = "MT";
        line.title = QString("Partida %1 del capítulo %2").arg(l + 1).arg(c + 1);
        line.unit = "m2";
        line.quantity = 1 + l % 7;
        line.unitPrice = 12.5 + (l % 50) * 0.37;
        line.profit = l % 3 == 0 ? 10 : 0;
        return line;
    });
}

// `chapters` chapters of `perChapter` units of work each, every one made of `parts` parts
// (manpower, machinery and materials in turn, drawn from a catalogue of `codes` codes, so a
// code is used by many lines) and a percentage line of auxiliary means on them: what a budget
// of a price database looks like.
inline QVector<BudgetLine> composedLines(int chapters, int perChapter, int parts = 4,
                                         int codes = 300)
{
    static const char *const types[] = {"MO", "MQ", "MT"};
    static const char *const units[] = {"h", "h", "m3"};
    int next = 0;
    return chaptersOf(chapters, perChapter, [&](int c, int l) {
        BudgetLine unit;
        unit.code = QString("U%1.%2").arg(c).arg(l);
        unit.type = "CO";
        unit.title = QString("Unidad %1 del capítulo %2").arg(l + 1).arg(c + 1);
        unit.unit = "m2";
        unit.quantity = 1 + l % 13 * 0.75;
        double base = 0;
        for (int p = 0; p < parts; ++p) {
            const int code = next++ % codes;
            BudgetLine part;
            part.type = types[code % 3];
            part.code = QString("%1%2").arg(part.type).arg(code, 4, 10, QChar('0'));
            part.title = QString("Recurso %1").arg(code);
            part.unit = units[code % 3];
            part.quantity = 0.125 * (1 + (l + p) % 9);
            part.unitPrice = 4.35 + code % 41 * 1.17;
            base += part.quantity * part.unitPrice;
            unit.children.append(part);
        }
        BudgetLine aux;
        aux.type = "%";
        aux.code = "%MA";
        aux.title = "Medios auxiliares";
        aux.unit = "%";
        aux.quantity = 0.02;
        aux.unitPrice = base;
        unit.children.append(aux);
        return unit;
    });
}

} // namespace BenchBudgets
