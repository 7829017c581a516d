#pragma once

#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QVector>

class QAbstractItemModel;

// Finding lines in an open budget: a line matches when each word typed (split at spaces) is in
// its code, title or text, ignoring case and accents as ListFilter::fold does ("hormigon"
// finds "HORMIGÓN"). The lines are walked in tree order, as the budget is read. The budget
// form's "Buscar en el presupuesto" box (Ctrl+F, F3, Shift+F3: formBudget::findNext) selects,
// expands to and scrolls to each match in turn.
namespace BudgetFind {

// The words looked for: folded, at the spaces; none for a blank text.
QStringList words(const QString &typed);
// The first column of every line of `model` that matches, in tree order.
QVector<QModelIndex> matches(const QAbstractItemModel *model, const QString &typed);
// The match after `current` in tree order (before it, `backwards`), round past the end; the
// first (the last) when `current` is none of the lines. -1 when there are no matches.
int step(const QVector<QModelIndex> &matches, const QModelIndex &current, bool backwards);

} // namespace BudgetFind
