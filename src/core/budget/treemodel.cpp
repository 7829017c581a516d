/*
 * Holds a budget as a tree of lines and keeps its figures in step with the edits. setData writes
 * the cell, then quantities are multiplied down the branch to the leaves, leaves are priced, and
 * sums climb from branch to branch up to the top-level line. Worked-out values go through assign,
 * which gathers the changed cells in m_changed, and announceChanges sends them grouped into few
 * signals. While m_quiet is set, assign just writes, which serves lines no view has seen yet.
 * m_places keeps the automatic line numbers until rows or their blankness change, and
 * m_sinceStored gathers what changed since markStored.
 */
#include "treemodel.h"

#include "budgetcalc.h"
#include "budgetpricing.h"

#include "core/base/money.h"
#include "core/catalogue/descriptions.h"
#include "core/catalogue/elementclass.h"

#include <QColor>
#include <QIcon>
#include <QSize>

#include <algorithm>
#include <map>

namespace {

bool isLeaf(const TreeItem *item)
{
    return item->childCount() == 0;
}

bool isAmountColumn(int column)
{
    return column == BudgetColumn::TotalPrice || column == BudgetColumn::SalePrice ||
           column == BudgetColumn::Margin;
}

bool fillsALine(int column)
{
    return std::find(std::begin(BudgetColumn::filledColumns), std::end(BudgetColumn::filledColumns),
                     column) != std::end(BudgetColumn::filledColumns);
}

// A number 0 counts as filled, since it reads as "0"; a line whose quantity is 0 therefore keeps
// it when the first lines are put under it.
bool isEmpty(const QVariant &value)
{
    return !value.isValid() || value.toString().isEmpty();
}
} // namespace

TreeModel::TreeModel(const QStringList &headers, const QString &, QObject *parent)
    : TreeItemModel(headers, 20, parent)
{
    // m_places is keyed by item pointers, which a removal leaves dangling. These connections are
    // made before anyone else can connect to the finished model, so a view that asks for line
    // numbers in its own slot finds the old ones already cleared.
    auto forget = [this] {
        m_places.clear();
        m_sinceStored.places = true;
    };
    connect(this, &QAbstractItemModel::rowsInserted, this, forget);
    connect(this, &QAbstractItemModel::rowsRemoved, this, forget);
    connect(this, &QAbstractItemModel::rowsMoved, this, forget);
    connect(this, &QAbstractItemModel::modelReset, this, forget);
    connect(this, &QAbstractItemModel::layoutChanged, this, forget);
}

// Takes over the items in either outcome: they are deleted when the insertion is refused. Whatever
// figures they bring, their total quantities and amounts are worked out here from their own
// quantities and the parent's total.
bool TreeModel::insertLines(int position, const QVector<TreeItem *> &items,
                            const QModelIndex &parent)
{
    TreeItem *under = getItem(parent);
    if (m_readOnly || items.isEmpty() || position < 0 || position > under->childCount()) {
        qDeleteAll(items);
        return false;
    }
    const bool first = under != root && under->childCount() == 0;
    beginInsertRows(parent, position, position + int(items.size()) - 1);
    for (int i = 0; i < items.size(); ++i)
        under->insertChild(position + i, items.at(i));
    // The new lines priced as a whole tree is, before anyone is told of them (their cells
    // are new: nothing to announce).
    m_quiet = true;
    const double total = under == root ? 0.0 : number(under, BudgetColumn::TotalQuantity);
    for (TreeItem *item : items) {
        // A line of quantity 3 under a chapter whose total quantity is 2 gets 6; a top-level line
        // takes its own quantity as it stands, text or number.
        if (under == root)
            item->setData(BudgetColumn::TotalQuantity, item->data(BudgetColumn::Quantity));
        else
            assign(item, BudgetColumn::TotalQuantity, number(item, BudgetColumn::Quantity) * total);
        calculateSubtree(item);
    }
    m_quiet = false;
    endInsertRows();
    if (under == root)
        return true;
    // A line that gets lines under it becomes a chapter, which counts once until told
    // otherwise, as when a line is inserted under it; otherwise its ancestors are summed again,
    // each cell that changes announced.
    if (first && isEmpty(under->data(BudgetColumn::Quantity))) {
        // Writing the quantity through setData works out the new lines again with the parent's new
        // total and sums the ancestors, so nothing more is left to do.
        setData(parent.sibling(parent.row(), BudgetColumn::Quantity), 1.0, Qt::EditRole);
        return true;
    }
    m_changed.clear();
    calculateParent(under);
    announceChanges();
    return true;
}

bool TreeModel::removeRows(int position, int rows, const QModelIndex &parent)
{
    if (m_readOnly)
        return false;
    if (!TreeItemModel::removeRows(position, rows, parent))
        return false;
    TreeItem *item = getItem(parent);
    if (item != root) {
        // m_changed is keyed by item pointers, so records of lines that may be gone must not reach
        // announceChanges.
        m_changed.clear();
        // A chapter left without lines is a line again, priced by its own price.
        calculateRow(item);
        announceChanges();
    }
    return true;
}

void TreeModel::noteUnstored(const TreeItem *item)
{
    // Once `places` is set the whole tree counts as changed, so single lines need not be listed.
    if (!m_sinceStored.places)
        m_sinceStored.lines.insert(item);
}

void TreeModel::markStored()
{
    m_sinceStored.places = false;
    m_sinceStored.lines.clear();
}

// Amounts, sale figures and the margin are not in the list: a line where those alone move is not
// noted. A chapter whose unit price moves with them is.
void TreeModel::noteStoredCell(const TreeItem *item, int column)
{
    switch (column) {
    case BudgetColumn::Index:
    case BudgetColumn::Code:
    case BudgetColumn::Title:
    case BudgetColumn::Description:
    case BudgetColumn::Quantity:
    case BudgetColumn::TotalQuantity:
    case BudgetColumn::Unit:
    case BudgetColumn::UnitPrice:
    case BudgetColumn::Profit:
    case BudgetColumn::Discount:
    case BudgetColumn::Type:
        if (!m_sinceStored.places)
            m_sinceStored.lines.insert(item);
        break;
    default:
        break;
    }
}

// Top-level lines are enough, because a chapter's amounts already contain those of its lines.
TreeModel::Totals TreeModel::totals() const
{
    Totals t;
    for (int i = 0; i < root->childCount(); ++i) {
        const TreeItem *line = root->child(i);
        t.cost += line->number(BudgetColumn::TotalPrice);
        t.sale += line->number(BudgetColumn::SalePrice);
    }
    return t;
}

// Visits in tree order, depth first. Blank lines are leaves too and get visited, so `visit` has to
// skip them itself where they do not matter.
void TreeModel::forEachLeaf(const std::function<void(const TreeItem *)> &visit) const
{
    std::function<void(const TreeItem *)> walk = [&](const TreeItem *item) {
        for (int i = 0; i < item->childCount(); ++i) {
            const TreeItem *child = item->child(i);
            if (isLeaf(child))
                visit(child);
            else
                walk(child);
        }
    };
    walk(root);
}

bool TreeModel::isBlank(const TreeItem *item)
{
    if (!isLeaf(item))
        return false;
    for (int column : BudgetColumn::filledColumns) {
        if (!isEmpty(item->value(column)))
            return false;
    }
    return true;
}

// Numbers the lines that are not blank: a filled line, a blank one and a filled one get 1, 0 and
// 2. The list is worked out once per parent and kept in m_places, because printedNumber needs it
// for each index cell shown.
const std::vector<int> &TreeModel::placesUnder(const TreeItem *parent) const
{
    auto found = m_places.find(parent);
    if (found != m_places.end())
        return found->second;
    std::vector<int> places(size_t(parent->childCount()), 0);
    int place = 0;
    for (int i = 0; i < parent->childCount(); ++i) {
        if (!isBlank(parent->child(i)))
            places[size_t(i)] = ++place;
    }
    return m_places.emplace(parent, std::move(places)).first->second;
}

// Called after a value is written, with what isBlank said before it. A line that turned blank, or
// stopped being so, moves its siblings' numbers; the numbers under those siblings follow by
// themselves, since printedNumber builds them from the chapter's each time.
void TreeModel::forgetPlaces(const TreeItem *item, bool wasBlank)
{
    if (item->parent() && isBlank(item) != wasBlank) {
        m_places.erase(item->parent());
        // Blank lines are not stored: every later line's stored place moves.
        m_sinceStored.places = true;
    }
}

// An index typed by the user wins; otherwise the number is the chapter's followed by the line's
// place. The second filled line of chapter 3 is 3.2, and that of a chapter whose index is typed as
// A is A.2. The recursion ends at a top-level line, whose parent is the root.
QString TreeModel::printedNumber(const TreeItem *item) const
{
    const QString typed = item->data(BudgetColumn::Index).toString().trimmed();
    if (!typed.isEmpty())
        return typed;
    const TreeItem *parent = item->parent();
    if (!parent)
        return QString();
    const int place = placesUnder(parent).at(size_t(item->childNumber()));
    if (place == 0)
        return QString();
    const QString chapter = parent->parent() ? printedNumber(parent) : QString();
    return chapter.isEmpty() ? QString::number(place)
                             : chapter + QLatin1Char('.') + QString::number(place);
}

QStringList TreeModel::budgetHeaders()
{
    return {tr("Índice"),   tr("Código"),         tr("Título"),    tr("Descripción"),
            tr("Cantidad"), tr("Cantidad total"), tr("Unidad"),    tr("Precio"),
            tr("Importe"),  tr("Ganancia"),       tr("Descuento"), tr("Importe de venta"),
            tr("Margen"),   tr("Tipo"),           tr("Imprimir"),  tr("")};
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
    case Qt::ToolTipRole: {
        const QString description =
            Descriptions::plain(item->data(BudgetColumn::Description).toString());
        return description.isEmpty() ? QVariant() : QVariant(description);
    }
    default:
        return QVariant();
    }
}

QVariant TreeModel::displayData(const TreeItem *item, int column) const
{
    const QString type = item->data(BudgetColumn::Type).toString();
    const QVariant value = item->data(column);
    if (column == BudgetColumn::SaleUnitPrice)
        return QVariant(); // worked out for the report, not a column of its own
    if (column == BudgetColumn::Description)
        return Descriptions::plain(value.toString());
    if (column == BudgetColumn::Index)
        return printedNumber(item);
    const double x = value.isValid() ? value.toDouble() : 0.0;
    // Quantities and unit prices show what they hold; amounts are to the cent.
    if (column == BudgetColumn::Quantity || column == BudgetColumn::TotalQuantity)
        return Money::number(x, Money::maxDecimals);
    if (column == BudgetColumn::UnitPrice)
        return Money::unitPrice(x);
    if (isAmountColumn(column))
        return Money::format(x);
    if (column == BudgetColumn::Profit || column == BudgetColumn::Discount)
        return type.isEmpty() ? value : QVariant(Money::number(x, 4) + QStringLiteral(" %"));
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

// The entry for an edit: the cell itself is written and announced first, then the switch reworks
// what depends on it, and announceChanges sends those cells together.
bool TreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || m_readOnly)
        return false;
    TreeItem *item = getItem(index);
    const bool fills = fillsALine(index.column());
    const bool wasBlank = fills && isBlank(item);
    if (!item->setData(index.column(), value))
        return false;
    // m_writingSheet tells a typed quantity from the one setMeasures writes; without it a sheet
    // would be dropped by its own total.
    if (index.column() == BudgetColumn::Quantity && !m_writingSheet &&
        !item->measures().isEmpty()) {
        // A quantity typed over a sheet is the line's quantity from now on.
        item->setMeasures({});
        emit measuresChanged(index.sibling(index.row(), 0));
    }
    if (fills)
        forgetPlaces(item, wasBlank);
    noteStoredCell(item, index.column());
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
    case BudgetColumn::Type:
    case BudgetColumn::Unit:
        // A composed element or a unit of work and a chapter add up their lines differently.
        if (!isLeaf(item))
            calculateRow(item);
        break;
    default:
        break;
    }
    announceChanges();
    return true;
}

bool TreeModel::insertRows(int position, int rows, const QModelIndex &parent)
{
    if (m_readOnly)
        return false;
    const bool first = parent.isValid() && rowCount(parent) == 0;
    if (!TreeItemModel::insertRows(position, rows, parent))
        return false;
    // A line that gets lines under it becomes a chapter, which counts once until told
    // otherwise: its lines count at once.
    if (first && isEmpty(getItem(parent)->data(BudgetColumn::Quantity)))
        setData(parent.sibling(parent.row(), BudgetColumn::Quantity), 1.0, Qt::EditRole);
    return true;
}

Qt::ItemFlags TreeModel::flags(const QModelIndex &index) const
{
    static const QVector<int> leafEditable = {0, 1, 2, 3, 4, 6, 7, 9, 10};
    // Column 7 is missing here: a branch's price is worked out from its lines by sumBranch, which
    // would overwrite a typed one. These lists guide the views; setData itself does not check
    // them.
    static const QVector<int> branchEditable = {0, 1, 2, 3, 4, 6, 9, 10};
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = QAbstractItemModel::flags(index);
    if (m_readOnly)
        return result;
    const QVector<int> &editable = isLeaf(getItem(index)) ? leafEditable : branchEditable;
    if (editable.contains(index.column()))
        result |= Qt::ItemIsEditable;
    return result;
}

bool TreeModel::canHaveMeasures(const QModelIndex &index) const
{
    if (!index.isValid())
        return false;
    const TreeItem *item = getItem(index);
    const QString type = item->data(BudgetColumn::Type).toString();
    if (type == QLatin1String("%"))
        return false;
    return isLeaf(item) ||
           BudgetCalc::pricedByUnit(type, item->data(BudgetColumn::Unit).toString());
}

bool TreeModel::hasMeasures(const QModelIndex &index) const
{
    return index.isValid() && !getItem(index)->measures().isEmpty();
}

QVector<MeasureRow> TreeModel::measures(const QModelIndex &index) const
{
    return index.isValid() ? getItem(index)->measures() : QVector<MeasureRow>();
}

// Stores the rows and, when there are some, writes their total as the line's quantity, which
// reprices the line and its ancestors through setData. An empty list drops the sheet and leaves
// the quantity. `known` must be the total of these rows at the current decimals, since it is used
// without a check.
bool TreeModel::setMeasures(const QModelIndex &index, const QVector<MeasureRow> &rows,
                            std::optional<double> known)
{
    if (!index.isValid())
        return false;
    TreeItem *item = getItem(index);
    if (item->measures() == rows)
        return true;
    const bool had = !item->measures().isEmpty();
    item->setMeasures(rows);
    if (!m_sinceStored.places)
        m_sinceStored.lines.insert(item);
    if (!rows.isEmpty()) {
        const double total = known ? *known : Measurement::total(rows, m_measureDecimals);
        double readBack = 0;
        const QString text = Money::exact(total, &readBack);
        if (item->data(BudgetColumn::Quantity).toString() != text) {
            m_writingSheet = true;
            setData(index.sibling(index.row(), BudgetColumn::Quantity), text, Qt::EditRole);
            m_writingSheet = false;
        }
    }
    if (had || !rows.isEmpty())
        emit measuresChanged(index.sibling(index.row(), 0));
    return true;
}

void TreeModel::setMeasureDecimals(int decimals)
{
    decimals = qBound(0, decimals, Money::maxDecimals);
    if (decimals == m_measureDecimals)
        return;
    // Set before the walk, since setMeasures rounds with it. A row of 1,005 × 3 counts 3,02 at two
    // decimals and 3,0 at one.
    m_measureDecimals = decimals;
    // Every sheet's total rounds otherwise now.
    std::function<void(TreeItem *)> walk = [&](TreeItem *parent) {
        for (int i = 0; i < parent->childCount(); ++i) {
            TreeItem *item = parent->child(i);
            if (!item->measures().isEmpty()) {
                const QVector<MeasureRow> rows = item->measures();
                // setMeasures returns at once for rows equal to those held, so the sheet is
                // emptied first; `rows` has to be a copy for that reason.
                item->setMeasures({});
                setMeasures(indexOf(item), rows);
            }
            walk(item);
        }
    };
    walk(root);
}

// True for a leaf, or a branch priced by its unit, that stands directly under the root or a
// chapter. The parts inside such a branch fail the last test, as their parent is itself priced by
// unit.
bool TreeModel::unitOfWork(const TreeItem *item) const
{
    if (item == root || item->data(BudgetColumn::Type).toString() == QLatin1String("%"))
        return false;
    const bool branch = !isLeaf(item);
    if (branch && !BudgetCalc::pricedByUnit(item->data(BudgetColumn::Type).toString(),
                                            item->data(BudgetColumn::Unit).toString()))
        return false; // a chapter
    const TreeItem *parent = item->parent();
    return parent == root || !BudgetCalc::pricedByUnit(parent->data(BudgetColumn::Type).toString(),
                                                       parent->data(BudgetColumn::Unit).toString());
}

bool TreeModel::isUnitOfWork(const QModelIndex &index) const
{
    return index.isValid() && unitOfWork(getItem(index));
}

void TreeModel::setIndirectCosts(double percent)
{
    if (percent == m_indirect)
        return;
    m_indirect = percent;
    for (int i = 0; i < root->childCount(); ++i)
        calculateSubtree(root->child(i));
    announceChanges();
}

// `build` receives the root, already emptied, and the number of columns, and adds the top-level
// lines to it. Their figures are worked out inside the reset with m_quiet set, since views read
// everything again when it ends.
void TreeModel::replaceLines(const std::function<void(TreeItem *, int)> &build)
{
    beginResetModel();
    root->removeChildren(0, root->childCount());
    build(root, root->columnCount());
    m_quiet = true;
    for (int i = 0; i < root->childCount(); ++i) {
        TreeItem *top = root->child(i);
        // A top-level line's total quantity is its quantity as written.
        top->setData(BudgetColumn::TotalQuantity, top->data(BudgetColumn::Quantity));
        calculateSubtree(top);
    }
    m_quiet = false;
    m_changed.clear();
    m_places.clear();
    // Every line is new: the whole tree is stored again.
    m_sinceStored.places = true;
    m_sinceStored.lines.clear();
    endResetModel();
}

// `tops` are cloned, so the caller keeps its own lines. They must not be lines of this tree, which
// are deleted before the copies are made. With `priced` the figures in the copies are taken as
// they are; otherwise replaceLines works them out.
void TreeModel::restoreLines(const QVector<const TreeItem *> &tops, bool priced)
{
    auto copy = [&tops](TreeItem *top, int) {
        for (const TreeItem *line : tops)
            top->appendChild(line->clone());
    };
    if (!priced) {
        replaceLines(copy);
        return;
    }
    beginResetModel();
    root->removeChildren(0, root->childCount());
    copy(root, root->columnCount());
    m_changed.clear();
    m_places.clear();
    // Every line is new: the whole tree is stored again.
    m_sinceStored.places = true;
    m_sinceStored.lines.clear();
    endResetModel();
}

void TreeModel::assign(TreeItem *item, int column, const QVariant &value)
{
    if (m_quiet) {
        item->setData(column, value);
        return;
    }
    // The type is compared too, because a QVariant holding a text can equal one holding the number
    // it reads as.
    if (item->data(column) == value && item->data(column).type() == value.type())
        return;
    const bool fills = fillsALine(column);
    const bool wasBlank = fills && isBlank(item);
    item->setData(column, value);
    if (fills)
        forgetPlaces(item, wasBlank);
    noteStoredCell(item, column);
    const auto found = m_changed.find(item);
    if (found == m_changed.end()) {
        m_changed.emplace(item, ChangedColumns{column, column});
    } else {
        // One span per line is kept, not a set: changes in columns 5 and 8 are announced as 5 to
        // 8, the ones between included.
        found->second.first = std::min(found->second.first, column);
        found->second.last = std::max(found->second.last, column);
    }
}

// An index of 2 gives the children 2.1, 2.2 and so on, and the first child of 2.1 becomes 2.1.1,
// replacing whatever index those lines had.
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

// Overwrites the column in every line below, their own values included: a profit set on a chapter
// replaces those of its lines.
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

// The unit price is read but not written: in a line without children it is an input, while for a
// branch sumBranch works it out.
void TreeModel::calculateLeaf(TreeItem *item)
{
    const LineFigures f = BudgetPricing::leaf(
        number(item, BudgetColumn::Quantity), number(item, BudgetColumn::TotalQuantity),
        number(item, BudgetColumn::UnitPrice), number(item, BudgetColumn::Profit),
        number(item, BudgetColumn::Discount));
    assign(item, BudgetColumn::SaleUnitPrice, f.saleUnitPrice);
    assign(item, BudgetColumn::TotalPrice, f.amount);
    assign(item, BudgetColumn::SalePrice, f.saleAmount);
    assign(item, BudgetColumn::Margin, f.margin);
}

// Works down and back: quantities are multiplied on the way to the leaves and sums are made on the
// return. The item's own total quantity must be right beforehand. With a total of 2, a child of
// quantity 3 gets 6, and a child of that one with quantity 0,5 gets 3. The ancestors are left for
// the caller to sum.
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

// Works out the line with everything below it, then its ancestors. Outside OncePerChild, each
// branch under the line is summed once and the climb to the top is made once, so the cost does not
// grow with the number of children times the depth.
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

// Works out a branch from its direct children, whose figures must already be up to date, and
// overwrites its unit price, amounts and margin.
void TreeModel::sumBranch(TreeItem *item)
{
    BudgetPricing::Branch branch;
    for (int i = 0; i < item->childCount(); ++i) {
        const TreeItem *child = item->child(i);
        // Each figure read only where the rule needs it.
        const double q = number(child, BudgetColumn::Quantity);
        const double amount = number(child, BudgetColumn::TotalPrice);
        const double sale = number(child, BudgetColumn::SalePrice);
        if (BudgetPricing::Branch::countsOnce(isLeaf(child), q,
                                              number(child, BudgetColumn::TotalQuantity)))
            branch.addOnce(amount, sale);
        else
            branch.addPerUnit(q, number(child, BudgetColumn::UnitPrice),
                              number(child, BudgetColumn::SaleUnitPrice), amount, sale);
    }
    const bool byUnit = BudgetCalc::pricedByUnit(item->data(BudgetColumn::Type).toString(),
                                                 item->data(BudgetColumn::Unit).toString());
    // Indirect costs go in at the unit of work alone. A branch inside it gets 0, or the percentage
    // would be charged again on an amount that receives it further up; a chapter gets 0 too, as
    // its units of work already carry it.
    const double indirect = byUnit && m_indirect != 0.0 && unitOfWork(item) ? m_indirect : 0.0;
    const LineFigures f =
        branch.finish(number(item, BudgetColumn::Quantity),
                      number(item, BudgetColumn::TotalQuantity), byUnit, indirect);
    assign(item, BudgetColumn::UnitPrice, f.unitPrice);
    assign(item, BudgetColumn::SaleUnitPrice, f.saleUnitPrice);
    assign(item, BudgetColumn::TotalPrice, f.amount);
    assign(item, BudgetColumn::SalePrice, f.saleAmount);
    assign(item, BudgetColumn::Margin, f.margin);
}

// Sums `item` itself first and then each ancestor, as each sum reads the one below it. Stops at
// the top-level line, because the root's values are the column titles.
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
    // Emptied before any signal goes out: a slot may edit the model again and start gathering
    // changes of its own.
    m_changed.clear();

    for (auto &[parentItem, rows] : byParent) {
        // Entries come in the order of m_changed, which is keyed by item and not by row; finding
        // runs needs neighbouring rows side by side.
        std::sort(rows.begin(), rows.end());
        const QModelIndex parentIndex = indexOf(parentItem);
        size_t start = 0;
        while (start < rows.size()) {
            size_t end = start;
            ChangedColumns span = rows[start].columns;
            // Rows 2, 3, 4 and 7 make two signals, one for 2 to 4 and one for 7. The columns widen
            // to cover the run: 5 to 8 on one row and 7 to 12 on the next give 5 to 12.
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
