#include "budgetlines.h"

#include "core/catalogue/money.h"
#include "treeitem.h"
#include "treemodel.h"

#include <QPersistentModelIndex>

namespace C = BudgetColumn;

namespace BudgetLines {
namespace {
void set(TreeModel &model, const QModelIndex &row, int column, const QString &value)
{
    model.setData(row.sibling(row.row(), column), value, Qt::EditRole);
}

QString text(const TreeModel &model, const QModelIndex &line, int column)
{
    return model.data(line.sibling(line.row(), column), Qt::EditRole).toString();
}

double number(const TreeModel &model, const QModelIndex &line, int column)
{
    return model.data(line.sibling(line.row(), column), Qt::EditRole).toDouble();
}

QVector<BudgetLine> linesUnder(const TreeModel &model, const QModelIndex &parent)
{
    QVector<BudgetLine> result;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex line = model.index(row, 0, parent);
        if (isBlank(model, line))
            continue;
        BudgetLine l;
        l.index = text(model, line, C::Index);
        l.code = text(model, line, C::Code);
        l.type = text(model, line, C::Type);
        l.title = text(model, line, C::Title);
        l.description = text(model, line, C::Description);
        l.unit = text(model, line, C::Unit);
        l.quantity = number(model, line, C::Quantity);
        l.unitPrice = number(model, line, C::UnitPrice);
        l.profit = number(model, line, C::Profit);
        l.discount = number(model, line, C::Discount);
        l.tax = 0;
        l.print = true;
        l.children = linesUnder(model, line);
        result.append(l);
    }
    return result;
}
} // namespace

bool isBlank(const QAbstractItemModel &model, const QModelIndex &row)
{
    const QModelIndex first = row.sibling(row.row(), 0);
    if (model.rowCount(first) > 0)
        return false;
    for (int column : C::filledColumns) {
        if (!model.data(row.sibling(row.row(), column), Qt::EditRole).toString().isEmpty())
            return false;
    }
    return true;
}

void load(TreeModel &model, const QVector<BudgetLine> &lines)
{
    // The cells as typing them writes them; the model prices the whole tree afterwards.
    std::function<void(TreeItem *, int, const QVector<BudgetLine> &)> add =
        [&add](TreeItem *parent, int columns, const QVector<BudgetLine> &under) {
            for (const BudgetLine &l : under) {
                auto *item = new TreeItem(QVector<QVariant>(columns));
                const struct
                {
                    int column;
                    QString value;
                } cells[] = {
                    {C::Index, l.index},
                    {C::Code, l.code},
                    {C::Title, l.title},
                    {C::Description, l.description},
                    {C::Quantity, Money::exact(l.quantity)},
                    {C::Unit, l.unit},
                    {C::UnitPrice, Money::exact(l.unitPrice)},
                    {C::Profit, Money::exact(l.profit)},
                    {C::Discount, Money::exact(l.discount)},
                    {C::Type, l.type},
                };
                for (const auto &cell : cells)
                    item->setData(cell.column, cell.value);
                parent->appendChild(item);
                add(item, columns, l.children);
            }
        };
    model.replaceLines([&](TreeItem *root, int columns) { add(root, columns, lines); });
}

void load(TreeModel &model, const QVector<BudgetDAO::LineData> &lines)
{
    load(model, BudgetDAO::tree(lines));
}

QVector<BudgetLine> lines(const TreeModel &model)
{
    return linesUnder(model, QModelIndex());
}

void writeExpansion(TreeModel &model, const QModelIndex &row, const Expansion::Line &line)
{
    if (!line.known)
        return;
    const QPersistentModelIndex target(row.sibling(row.row(), 0));
    set(model, target, C::Title, line.line.title);
    set(model, target, C::Description, line.line.description);
    set(model, target, C::Unit, line.line.unit);
    if (!line.composed) {
        set(model, target, C::UnitPrice, Money::exact(line.line.unitPrice));
    } else {
        if (model.rowCount(target) > 0)
            model.removeRows(0, model.rowCount(target), target);
        for (const Expansion::Line &part : line.parts) {
            const int at = model.rowCount(target);
            if (!model.insertRows(at, 1, target))
                break;
            const QPersistentModelIndex child(model.index(at, 0, target));
            set(model, child, C::Code, part.line.code);
            writeExpansion(model, child, part);
            set(model, child, C::Quantity, Money::exact(part.line.quantity));
        }
    }
    set(model, target, C::Type, line.line.type);
}

} // namespace BudgetLines
