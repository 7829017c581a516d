/*
 * Searches a budget's tree for typed words and moves between the results. The typed text and the
 * cells are folded alike, then a depth-first walk collects the matching lines. Stepping works from
 * tree positions rather than from an index in the results, so it can start at a line that is not a
 * match.
 */
#include "budgetfind.h"

#include "core/catalogue/listfilter.h"
#include "modelpath.h"
#include "treemodel.h"

#include <QAbstractItemModel>

namespace BudgetFind {
namespace {
void walk(const QAbstractItemModel *model, const QModelIndex &parent, const QStringList &words,
          QVector<QModelIndex> &found)
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex line = model->index(row, 0, parent);
        QString text;
        // The newline keeps a word from matching across the end of one field and the start of the
        // next.
        for (int column : {BudgetColumn::Code, BudgetColumn::Title, BudgetColumn::Description})
            text += ListFilter::fold(line.siblingAtColumn(column).data().toString()) +
                    QLatin1Char('\n');
        bool all = true;
        for (const QString &w : words)
            all = all && text.contains(w);
        if (all)
            found.append(line);
        // Runs whether or not the line matched, and after it was added, so a parent comes before
        // its children.
        walk(model, line, words, found);
    }
}

} // namespace

QStringList words(const QString &typed)
{
    return ListFilter::fold(typed).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QVector<QModelIndex> matches(const QAbstractItemModel *model, const QString &typed)
{
    QVector<QModelIndex> found;
    const QStringList w = words(typed);
    if (model && !w.isEmpty())
        walk(model, QModelIndex(), w, found);
    return found;
}

int step(const QVector<QModelIndex> &matches, const QModelIndex &current, bool backwards)
{
    if (matches.isEmpty())
        return -1;
    if (!current.isValid())
        return backwards ? matches.size() - 1 : 0;
    // Paths compare number by number, and the comparison is strict, so a current line that is
    // itself a match is passed over.
    const QVector<int> here = ModelPath::of(current);
    if (!backwards) {
        for (int i = 0; i < matches.size(); ++i)
            if (ModelPath::of(matches.at(i)) > here)
                return i;
        return 0;
    }
    for (int i = matches.size() - 1; i >= 0; --i)
        if (ModelPath::of(matches.at(i)) < here)
            return i;
    return matches.size() - 1;
}

} // namespace BudgetFind
