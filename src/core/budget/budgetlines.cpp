/*
 * Carries budget lines between records and the items of a TreeModel, in both directions. load
 * builds whole items with itemOf and replaces the model's lines in one go, while writeExpansion
 * edits cell by cell through the model. Reading back uses lineOf for a single line and linesUnder
 * for the nesting, and leaves blank lines out. noteUnlikeRecord and changedRows serve a partial
 * save: the first marks lines whose cells differ from the record just loaded, the second turns the
 * marked lines into rows.
 */
#include "budgetlines.h"

#include "budgetcalc.h"
#include "treeitem.h"
#include "treemodel.h"

#include "core/base/money.h"

#include <QPersistentModelIndex>

namespace C = BudgetColumn;

namespace BudgetLines {
namespace {
// `row` may be an index in any column, since the cell is found through its sibling. The write is
// an ordinary edit of the model, unlike those of itemOf, which fills an item directly.
void set(TreeModel &model, const QModelIndex &row, int column, const QString &value)
{
    model.setData(row.sibling(row.row(), column), value, Qt::EditRole);
}

// A line's own record, without the lines under it, from its cells as stored.
BudgetLine lineOf(const TreeItem *item)
{
    BudgetLine l;
    l.index = item->data(C::Index).toString();
    l.code = item->data(C::Code).toString();
    l.type = item->data(C::Type).toString();
    l.title = item->data(C::Title).toString();
    l.description = item->data(C::Description).toString();
    l.unit = item->data(C::Unit).toString();
    // The numbers the cells read as, parsed once by the item.
    l.quantity = item->number(C::Quantity);
    l.unitPrice = item->number(C::UnitPrice);
    l.profit = item->number(C::Profit);
    l.discount = item->number(C::Discount);
    // The model has no cells for tax and print, so these are fixed values and not what a stored
    // record may have said.
    l.tax = 0;
    l.print = true;
    l.measures = item->measures();
    return l;
}

// With `priced`, the figures are copied from the model's computed cells and nothing is worked out
// again. Without it, figures() of the resulting lines reads as zero.
QVector<BudgetLine> linesUnder(const TreeItem *parent, bool priced = false)
{
    QVector<BudgetLine> result;
    result.reserve(parent->childCount());
    for (int row = 0; row < parent->childCount(); ++row) {
        const TreeItem *item = parent->child(row);
        // Skipping blank lines here means a record's positions can differ from the model's row
        // numbers, so the one can't be used as the other.
        if (TreeModel::isBlank(item))
            continue;
        BudgetLine l = lineOf(item);
        if (priced) {
            LineFigures f;
            f.quantity = item->number(C::Quantity);
            f.totalQuantity = item->number(C::TotalQuantity);
            f.unitPrice = item->number(C::UnitPrice);
            f.saleUnitPrice = item->number(C::SaleUnitPrice);
            f.amount = item->number(C::TotalPrice);
            f.saleAmount = item->number(C::SalePrice);
            f.margin = item->number(C::Margin);
            l.priced = f;
        }
        l.children = linesUnder(item, priced);
        result.append(std::move(l));
    }
    return result;
}
} // namespace

bool isBlank(const TreeModel &model, const QModelIndex &row)
{
    return TreeModel::isBlank(model.getItem(row));
}

TreeItem *itemOf(const BudgetLine &l, int columns, int decimals)
{
    // Starts with every cell empty. The computed columns stay that way until the model prices the
    // tree.
    auto *item = new TreeItem(QVector<QVariant>(columns));
    const struct
    {
        int column;
        const QString &value;
    } texts[] = {
        {C::Index, l.index}, {C::Code, l.code},
        {C::Title, l.title}, {C::Description, l.description},
        {C::Unit, l.unit},   {C::Type, l.type},
    };
    for (const auto &cell : texts)
        item->setData(cell.column, cell.value);
    // Numbers as typing them writes them, each with the number it reads as.
    // A line with a sheet has the quantity its sheet comes to.
    const double quantity =
        l.measures.isEmpty() ? l.quantity : Measurement::total(l.measures, decimals);
    item->setMeasures(l.measures);
    const struct
    {
        int column;
        double value;
    } numbers[] = {
        {C::Quantity, quantity},
        {C::UnitPrice, l.unitPrice},
        {C::Profit, l.profit},
        {C::Discount, l.discount},
    };
    for (const auto &cell : numbers) {
        // The text and the number it reads back as are stored together, so item->number() agrees
        // with what the cell shows.
        double readBack = 0;
        const QString text = Money::exact(cell.value, &readBack);
        item->setData(cell.column, text, readBack);
    }
    for (const BudgetLine &child : l.children)
        item->appendChild(itemOf(child, columns, decimals));
    return item;
}

void load(TreeModel &model, const QVector<BudgetLine> &lines)
{
    // The cells as typing them writes them; the model prices the whole tree afterwards.
    const int decimals = model.measureDecimals();
    model.replaceLines([&](TreeItem *root, int columns) {
        for (const BudgetLine &l : lines)
            root->appendChild(itemOf(l, columns, decimals));
    });
}

void load(TreeModel &model, const BudgetDocument &document)
{
    // Both settings go in before the lines: the load below totals sheets at the model's decimals,
    // and the pricing that follows uses its indirect costs.
    model.setIndirectCosts(document.header.indirectCosts);
    model.setMeasureDecimals(document.header.measureDecimals);
    load(model, document.lines);
}

void load(TreeModel &model, const QVector<BudgetRow> &lines)
{
    // Rows carry no header, so the model's current indirect costs and decimals apply.
    load(model, BudgetRows::tree(lines));
}

QVector<BudgetLine> lines(const TreeModel &model)
{
    return linesUnder(model.getItem(QModelIndex()));
}

QVector<BudgetLine> pricedLines(const TreeModel &model)
{
    return linesUnder(model.getItem(QModelIndex()), true);
}

BudgetLine lineAt(const TreeModel &model, const QModelIndex &row)
{
    // Moves to column 0 first, so an index from any cell of the row will do.
    const TreeItem *item = model.getItem(row.sibling(row.row(), 0));
    BudgetLine l = lineOf(item);
    l.children = linesUnder(item);
    return l;
}

void noteUnlikeRecord(TreeModel &model, const QVector<BudgetLine> &lines)
{
    // Pairs items and records purely by row number, so `lines` must be the very record the model
    // was loaded from, before any line is added, removed or moved.
    std::function<void(const TreeItem *, const QVector<BudgetLine> &)> walk =
        [&](const TreeItem *parent, const QVector<BudgetLine> &under) {
            // The model holds the record's lines, blank ones included, in the same order.
            for (int row = 0; row < parent->childCount() && row < under.size(); ++row) {
                const TreeItem *item = parent->child(row);
                const BudgetLine &line = under.at(row);
                // Compared exactly, with no tolerance. A chapter recorded with price 0 whose lines
                // come to 150 is marked here; otherwise a save of changed lines alone would leave
                // the 0 stored.
                if (item->data(C::UnitPrice).toDouble() != line.unitPrice ||
                    item->data(C::Quantity).toDouble() != line.quantity)
                    model.noteUnstored(item);
                walk(item, under.at(row).children);
            }
        };
    walk(model.getItem(QModelIndex()), lines);
}

QVector<BudgetRow> changedRows(const TreeModel &model, const QString &documentCode, int version)
{
    QVector<BudgetRow> result;
    const auto &changed = model.changesSinceStored().lines;
    if (changed.empty())
        return result;
    // Places and total quantities as BudgetRows::of gives them to the whole tree.
    int position = 0;
    // The whole tree is walked even if one line changed, since a line's place depends on all lines
    // before it and its total on every quantity above it.
    std::function<void(const TreeItem *, int, const double *)> walk =
        [&](const TreeItem *parent, int parentId, const double *parentTotal) {
            for (int row = 0; row < parent->childCount(); ++row) {
                const TreeItem *item = parent->child(row);
                if (TreeModel::isBlank(item))
                    continue;
                // Unchanged lines count too, blank ones do not: with a first line, a blank one and
                // a changed third, the changed line gets id 2.
                const int id = ++position;
                const double quantity = item->data(C::Quantity).toDouble();
                const double total = parentTotal ? quantity * *parentTotal : quantity;
                if (changed.count(item)) {
                    // The line is converted alone, so BudgetRows::of gives it id 1, no parent and
                    // its own quantity as the total. Those three fields are then replaced with its
                    // values in the whole tree.
                    QVector<BudgetLine> one{lineOf(item)};
                    BudgetRow l = BudgetRows::of(documentCode, version, one).first();
                    l.id = id;
                    l.elementIndex = parentId;
                    l.totalAmount = total;
                    result.append(l);
                }
                walk(item, id, &total);
            }
        };
    walk(model.getItem(QModelIndex()), 0, nullptr);
    return result;
}

void writeExpansion(TreeModel &model, const QModelIndex &row, const Expansion::Line &line)
{
    if (!line.known)
        return;
    // Persistent, because the edits and the row insertions and removals below could leave a plain
    // index stale. Column 0 is taken since the child rows are counted and inserted under it.
    const QPersistentModelIndex target(row.sibling(row.row(), 0));
    set(model, target, C::Title, line.line.title);
    set(model, target, C::Description, line.line.description);
    set(model, target, C::Unit, line.line.unit);
    // A composed element is given no unit price of its own, as its price comes from the parts
    // written under it.
    if (!line.composed) {
        set(model, target, C::UnitPrice, Money::exact(line.line.unitPrice));
    } else {
        // The old parts go first; left in place, they would be priced along with the new ones.
        if (model.rowCount(target) > 0)
            model.removeRows(0, model.rowCount(target), target);
        for (const Expansion::Line &part : line.parts) {
            const int at = model.rowCount(target);
            if (!model.insertRows(at, 1, target))
                break;
            const QPersistentModelIndex child(model.index(at, 0, target));
            set(model, child, C::Code, part.line.code);
            // The recursion writes no quantity for the part itself, so it is set afterwards. A
            // part the source does not know returns at once and still keeps its code and quantity.
            writeExpansion(model, child, part);
            set(model, child, C::Quantity, Money::exact(part.line.quantity));
        }
    }
    set(model, target, C::Type, line.line.type);
}

} // namespace BudgetLines
