/*
 * Presents the parts of a composed element as tree rows and keeps a line's total in step when its
 * quantity or price is edited. data() turns what a TreeItem holds into text, icon, font, alignment
 * and size, with the Type column deciding whether numbers are formatted and which icon appears.
 * Edits go through setData(), which stores the value, has calculateRow() rework the total and then
 * tells the views with one signal.
 */
#include "treemodelcomposeelement.h"

#include "budgetcalc.h"

#include "core/base/money.h"
#include "core/catalogue/elementclass.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QSize>

TreeModelComposeElement::TreeModelComposeElement(const QStringList &headers, const QString &,
                                                 QObject *parent)
    : TreeItemModel(headers, 5, parent)
{}

QStringList TreeModelComposeElement::compositionHeaders()
{
    // The order must follow the Column enum, since headers meet cells by position: "Tipo", the
    // eighth, heads Type (7) and the blank ninth heads Spare (8).
    return {tr("Código"),         tr("Título"), tr("Cantidad"),
            tr("Cantidad total"), tr("Unidad"), tr("Precio"),
            tr("Importe"),        tr("Tipo"),   tr("")};
}

QVariant TreeModelComposeElement::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role > Qt::SizeHintRole)
        return QVariant();
    const TreeItem *item = getItem(index);
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole: {
        // Quantities and prices show what they hold, a line's total is to the cent.
        const bool number = column == Quantity || column == TotalQuantity || column == UnitPrice;
        // A row with an empty Type shows its cells as stored, numbers included; in the other rows
        // only the numeric columns are formatted.
        if (item->data(Type).toString().isEmpty() || (!number && column != Total))
            return item->data(column).toString();
        return number ? Money::number(item->number(column), Money::maxDecimals)
                      : Money::number(item->number(column));
    }
    case Qt::EditRole:
        return item->data(column);
    case Qt::DecorationRole: {
        if (column != Code)
            return QVariant();
        const QString icon = ElementClasses::lineIcon(item->data(Type).toString());
        return icon.isEmpty() ? QVariant() : QVariant(QIcon(icon));
    }
    case Qt::FontRole:
        if (item->childCount() > 0)
            return QFont("Helvetica", 9, 75, false);
        return QVariant();
    case Qt::TextAlignmentRole: {
        const bool right =
            column == Quantity || column == TotalQuantity || column == UnitPrice || column == Total;
        return int((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
    }
    case Qt::ForegroundRole:
        return column == Code ? QVariant(QColor(Qt::blue)) : QVariant();
    case Qt::SizeHintRole:
        switch (column) {
        case 0:
            return QSize(30, 24);
        case 1:
        case 12:
            return QSize(70, 24);
        case 2:
        case 3:
            return QSize(150, 24);
        case 6:
            return QSize(40, 24);
        default:
            return column > 12 ? QVariant() : QVariant(QSize(50, 24));
        }
    default:
        return QVariant();
    }
}

bool TreeModelComposeElement::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid())
        return false;
    TreeItem *item = getItem(index);
    const bool stored = item->setData(index.column(), value);
    if (!stored)
        return false;
    int last = index.column();
    // This must come before calculateRow(), which reads TotalQuantity and not Quantity: otherwise
    // a change from 2 to 3 would still give the amount for 2.
    if (index.column() == Quantity)
        item->setData(TotalQuantity, value);
    // A new quantity or unit price changes the line total.
    if (index.column() == Quantity || index.column() == UnitPrice) {
        calculateRow(item);
        last = Total;
    }
    // One signal covering the written cell and the cells it changed.
    emit dataChanged(index, index.sibling(index.row(), last), {Qt::EditRole});
    return true;
}

Qt::ItemFlags TreeModelComposeElement::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = QAbstractItemModel::flags(index);
    // Views open an editor by these flags, but setData() does not consult them, so code can still
    // write a unit price and have the total follow.
    if (index.column() == Code || index.column() == Quantity)
        result |= Qt::ItemIsEditable;
    return result;
}

// Writes straight to the item without emitting dataChanged, so a caller has to announce the Total
// cell itself, as setData() does by stretching its range up to Total.
void TreeModelComposeElement::calculateRow(TreeItem *item)
{
    item->setData(Total, BudgetCalc::amount(item->number(TotalQuantity), item->number(UnitPrice)));
}
