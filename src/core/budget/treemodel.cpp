#include "treemodel.h"

#include "core/catalogue/elementclass.h"
#include "core/catalogue/money.h"

#include <QColor>
#include <QIcon>
#include <QSize>

#include <algorithm>
#include <map>

namespace {
QString formatNumber(double x)
{
    return Money::number(x);
}

bool isLeaf(const TreeItem *item)
{
    return item->childCount() == 0;
}

bool isMoneyColumn(int column)
{
    return column == BudgetColumn::UnitPrice || column == BudgetColumn::TotalPrice ||
           column == BudgetColumn::SalePrice || column == BudgetColumn::Margin;
}
} // namespace

TreeModel::TreeModel(const QStringList &headers, const QString &, QObject *parent)
    : TreeItemModel(headers, 20, parent)
{}

QStringList TreeModel::budgetHeaders()
{
    return {tr("Índice"),          tr("Código"),         tr("Título"),    tr("Descripción"),
            tr("Cantidad"),        tr("Cantidad total"), tr("Unidad"),    tr("N. Precio Unitario"),
            tr("N. Precio Total"), tr("Ganacia"),        tr("Descuento"), tr("Precio Venta"),
            tr("Margen"),          tr("Tipo"),           tr("Imprimir"),  tr("")};
}

double TreeModel::number(const TreeItem *item, int column)
{
    return item->number(column);
}

QVariant TreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const TreeItem *item = getItem(index);
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return displayData(item, column);
    case Qt::DecorationRole:
        return decorationForItem(item, column);
    case Qt::EditRole:
        return item->data(column);
    case Qt::FontRole:
    case Qt::BackgroundRole:
    case Qt::CheckStateRole:
        return QVariant();
    case Qt::TextAlignmentRole:
        return alignmentForColumn(column);
    case Qt::ForegroundRole:
        return foregroundForItem(item, column);
    case Qt::SizeHintRole:
        return QSize(80, 24);
    case Qt::ToolTipRole:
        return item->data(BudgetColumn::Description);
    default:
        return QVariant();
    }
}

QVariant TreeModel::displayData(const TreeItem *item, int column) const
{
    const QString type = item->data(BudgetColumn::Type).toString();
    const QVariant value = item->data(column);
    const double x = value.isValid() ? value.toDouble() : 0.0;
    if (column == BudgetColumn::Quantity || column == BudgetColumn::TotalQuantity)
        return formatNumber(x);
    if (isMoneyColumn(column))
        return formatNumber(x) + QStringLiteral(" €");
    if (column == BudgetColumn::Profit || column == BudgetColumn::Discount)
        return type.isEmpty() ? value : QVariant(formatNumber(x) + QStringLiteral(" %"));
    return value;
}

QVariant TreeModel::decorationForItem(const TreeItem *item, int column) const
{
    if (column != BudgetColumn::Index)
        return QVariant();
    const QString icon = ElementClasses::lineIcon(item->data(BudgetColumn::Type).toString());
    return icon.isEmpty() ? QVariant() : QVariant(QIcon(icon));
}

QVariant TreeModel::foregroundForItem(const TreeItem *item, int column) const
{
    const bool nested = item->parent() && item->parent()->parent();
    if (nested)
        return QColor(column == BudgetColumn::Code ? Qt::blue : Qt::gray);
    if (column == BudgetColumn::Code)
        return QColor(Qt::darkBlue);
    return QVariant();
}

QVariant TreeModel::alignmentForColumn(int column) const
{
    const bool right = column == BudgetColumn::Quantity || column == BudgetColumn::TotalQuantity ||
                       (column >= BudgetColumn::UnitPrice && column <= BudgetColumn::Margin);
    return int((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
}

bool TreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    TreeItem *item = getItem(index);
    if (!item->setData(index.column(), value))
        return false;
    emit dataChanged(index, index, {Qt::EditRole});

    m_changed.clear();
    switch (index.column()) {
    case BudgetColumn::Index:
        if (!isLeaf(item))
            codify(item);
        break;
    case BudgetColumn::Quantity:
        updateQuantities(item, index.parent());
        break;
    case BudgetColumn::UnitPrice:
    case BudgetColumn::Profit:
    case BudgetColumn::Discount:
        updateCalculations(item, index.column());
        break;
    default:
        break;
    }
    announceChanges();
    return true;
}

Qt::ItemFlags TreeModel::flags(const QModelIndex &index) const
{
    static const QVector<int> leafEditable = {0, 1, 2, 3, 4, 6, 7, 9, 10};
    static const QVector<int> branchEditable = {0, 1, 2, 3, 4, 6, 9, 10};
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = QAbstractItemModel::flags(index);
    const QVector<int> &editable = isLeaf(getItem(index)) ? leafEditable : branchEditable;
    if (editable.contains(index.column()))
        result |= Qt::ItemIsEditable;
    return result;
}

void TreeModel::assign(TreeItem *item, int column, const QVariant &value)
{
    if (item->data(column) == value && item->data(column).type() == value.type())
        return;
    item->setData(column, value);
    const auto found = m_changed.find(item);
    if (found == m_changed.end()) {
        m_changed.emplace(item, ChangedColumns{column, column});
    } else {
        found->second.first = std::min(found->second.first, column);
        found->second.last = std::max(found->second.last, column);
    }
}

void TreeModel::codify(TreeItem *item)
{
    const QString prefix = item->data(BudgetColumn::Index).toString();
    for (int i = 0; i < item->childCount(); ++i) {
        TreeItem *child = item->child(i);
        assign(child, BudgetColumn::Index, QStringLiteral("%1.%2").arg(prefix).arg(i + 1));
        if (!isLeaf(child))
            codify(child);
    }
}

void TreeModel::setTreeValues(TreeItem *item, int column)
{
    const QVariant value = item->data(column);
    for (int i = 0; i < item->childCount(); ++i) {
        TreeItem *child = item->child(i);
        assign(child, column, value);
        if (!isLeaf(child))
            setTreeValues(child, column);
    }
}

void TreeModel::updateCalculations(TreeItem *item, int column)
{
    if (!isLeaf(item))
        setTreeValues(item, column);
    calculateRow(item);
}

void TreeModel::updateQuantities(TreeItem *item, const QModelIndex &parent)
{
    if (parent.isValid()) {
        const TreeItem *p = getItem(parent);
        assign(item, BudgetColumn::TotalQuantity,
               number(item, BudgetColumn::Quantity) * number(p, BudgetColumn::TotalQuantity));
    } else {
        // A top-level row's total quantity is its own quantity, as written.
        assign(item, BudgetColumn::TotalQuantity, item->data(BudgetColumn::Quantity));
    }
    calculateRow(item);
}

void TreeModel::calculateLeaf(TreeItem *item)
{
    const double q = number(item, BudgetColumn::TotalQuantity);
    const double u = number(item, BudgetColumn::UnitPrice);
    const double g = number(item, BudgetColumn::Profit);
    const double d = number(item, BudgetColumn::Discount);
    // A line's amounts are money: to the cent, so that the lines add up to their chapter.
    const double t = Money::roundTo(q * u);
    const double s = Money::roundTo((g / 100 + 1) * t * (1 - d / 100));
    assign(item, BudgetColumn::TotalPrice, t);
    assign(item, BudgetColumn::SalePrice, s);
    assign(item, BudgetColumn::Margin, s - t);
}

void TreeModel::calculateSubtree(TreeItem *item)
{
    if (isLeaf(item)) {
        calculateLeaf(item);
        return;
    }
    const double total = number(item, BudgetColumn::TotalQuantity);
    for (int i = 0; i < item->childCount(); ++i) {
        TreeItem *child = item->child(i);
        assign(child, BudgetColumn::TotalQuantity, number(child, BudgetColumn::Quantity) * total);
        calculateSubtree(child);
    }
    sumBranch(item);
}

void TreeModel::calculateRow(TreeItem *item)
{
    if (m_summing == Summing::OncePerChild) {
        // Every child's recalculation sums its parent and all ancestors again.
        if (isLeaf(item)) {
            calculateLeaf(item);
        } else {
            const double total = number(item, BudgetColumn::TotalQuantity);
            for (int i = 0; i < item->childCount(); ++i) {
                TreeItem *child = item->child(i);
                assign(child, BudgetColumn::TotalQuantity,
                       number(child, BudgetColumn::Quantity) * total);
                calculateRow(child);
            }
        }
    } else {
        calculateSubtree(item);
    }
    if (item->parent() && item->parent() != root)
        calculateParent(item->parent());
}

void TreeModel::sumBranch(TreeItem *item)
{
    double s7 = 0;
    double s8 = 0;
    double s11 = 0;
    for (int i = 0; i < item->childCount(); ++i) {
        const TreeItem *child = item->child(i);
        s7 += number(child, BudgetColumn::Quantity) * number(child, BudgetColumn::UnitPrice);
        s8 += number(child, BudgetColumn::TotalPrice);
        s11 += number(child, BudgetColumn::SalePrice);
    }
    assign(item, BudgetColumn::UnitPrice, s7);
    assign(item, BudgetColumn::TotalPrice, s8);
    assign(item, BudgetColumn::SalePrice, s11);
    assign(item, BudgetColumn::Margin, s11 - s8);
}

void TreeModel::calculateParent(TreeItem *item)
{
    while (item && item->parent()) {
        sumBranch(item);
        if (item->parent() == root)
            return;
        item = item->parent();
    }
}

void TreeModel::announceChanges()
{
    if (m_changed.empty())
        return;
    // Group the changed rows by parent, then emit one signal per run of neighbouring rows.
    struct Row
    {
        int row;
        ChangedColumns columns;
        bool operator<(const Row &other) const { return row < other.row; }
    };
    std::map<TreeItem *, std::vector<Row>> byParent;
    for (const auto &[item, columns] : m_changed)
        byParent[item->parent()].push_back({item->childNumber(), columns});
    m_changed.clear();

    for (auto &[parentItem, rows] : byParent) {
        std::sort(rows.begin(), rows.end());
        const QModelIndex parentIndex = indexOf(parentItem);
        size_t start = 0;
        while (start < rows.size()) {
            size_t end = start;
            ChangedColumns span = rows[start].columns;
            while (end + 1 < rows.size() && rows[end + 1].row == rows[end].row + 1) {
                ++end;
                span.first = std::min(span.first, rows[end].columns.first);
                span.last = std::max(span.last, rows[end].columns.last);
            }
            emit dataChanged(index(rows[start].row, span.first, parentIndex),
                             index(rows[end].row, span.last, parentIndex),
                             {Qt::DisplayRole, Qt::EditRole});
            start = end + 1;
        }
    }
}
