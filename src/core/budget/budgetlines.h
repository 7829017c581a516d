#pragma once

#include "core/data/budgetdao.h"

#include <QModelIndex>
#include <QVector>

class QAbstractItemModel;
class TreeModel;

// What the budget form, the report and anything else that reads a budget's tree agree on.
namespace BudgetLines {

// A line that holds nothing: no lines under it and no code, title, description, quantity,
// unit, price, profit, discount or type. Blank lines are neither stored nor printed.
bool isBlank(const QAbstractItemModel &model, const QModelIndex &row);

// Replaces the model's lines with stored ones, in their order, each under the line whose
// position its ELEMENT_INDEX names. The model prices them as they are written, as when the
// user types them.
void load(TreeModel &model, const QVector<BudgetDAO::LineData> &lines);

} // namespace BudgetLines
