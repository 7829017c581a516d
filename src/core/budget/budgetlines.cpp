#include "budgetlines.h"

#include "core/catalogue/money.h"
#include "treemodel.h"

#include <QHash>
#include <QPersistentModelIndex>

namespace C = BudgetColumn;

namespace BudgetLines {

bool isBlank(const QAbstractItemModel &model, const QModelIndex &row)
{
    const QModelIndex first = row.sibling(row.row(), 0);
    if (model.rowCount(first) > 0)
        return false;
    for (int column : {C::Code, C::Title, C::Description, C::Quantity, C::Unit, C::UnitPrice,
                       C::Profit, C::Discount, C::Type}) {
        if (!model.data(row.sibling(row.row(), column), Qt::EditRole).toString().isEmpty())
            return false;
    }
    return true;
}

void load(TreeModel &model, const QVector<BudgetDAO::LineData> &lines)
{
    model.removeRows(0, model.rowCount());
    QHash<int, QPersistentModelIndex> byId;
    for (const BudgetDAO::LineData &l : lines) {
        const QModelIndex parent = byId.value(l.elementIndex);
        const int at = model.rowCount(parent);
        if (!model.insertRows(at, 1, parent))
            continue;
        const QModelIndex line = model.index(at, 0, parent);
        byId.insert(l.id, QPersistentModelIndex(line));
        const struct
        {
            int column;
            QString value;
        } cells[] = {
            {C::Index, l.nodeIndex},
            {C::Code, l.elementCode},
            {C::Title, l.elementTitle},
            {C::Description, l.elementDescription},
            {C::Quantity, Money::exact(l.unitAmount)},
            {C::Unit, l.unit},
            {C::UnitPrice, Money::exact(l.price)},
            {C::Profit, Money::exact(l.benefit)},
            {C::Discount, Money::exact(l.discount)},
            {C::Type, l.elementType},
        };
        for (const auto &cell : cells)
            model.setData(line.sibling(at, cell.column), cell.value, Qt::EditRole);
    }
}

} // namespace BudgetLines
