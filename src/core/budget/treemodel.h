#pragma once

#include "treeitemmodel.h"

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The budget's tree of lines as the form's view shows and edits it (TreeModel) and its 16
// columns (BudgetColumn).
//
// Display: Spanish (es_ES) figures; quantities and unit prices with 2 to 6 decimals, as many as
// they have, amounts to the cent, " €" on unit prices and " %" on profit and discount (only on a
// line with a type); an icon per line type on the number column; codes in dark blue, a line below
// the second level in grey with its code in blue. The number column shows the number a line prints
// with (printedNumber), from places worked out per chapter when first shown and forgotten when
// lines are added, removed or moved or one becomes blank or stops being so;
// BudgetColumn::filledColumns is what makes a line not blank, for the model and
// BudgetLines::isBlank alike. Typing a chapter's number renumbers the lines under it.
//
// Pricing: each line's figures follow BudgetPricing, the rules BudgetDocument::price prices a
// record by. A leaf's amount is its quantity times its sale unit price; a branch priced by the unit
// is its quantity times the per-unit sum of its lines (a unit of work made of its own lines adds
// the budget's CI, BudgetCalc::withIndirect); a chapter is the sum of what its lines show. A row
// that gets its first line under it starts at quantity 1. A write prices the total quantities down
// its subtree and sums each branch of the subtree and each ancestor once (Summing::OncePerChild
// keeps the older way, for the benchmark's comparison); every cell that changed is announced after
// the written cell, one dataChanged per run of neighbouring rows. replaceLines prices a whole tree
// once, to the figures writing each cell in order gives (tst_budgettree compares the two), so a
// stored budget opens in time linear in its lines; insertLines prices only the lines inserted and
// their ancestors, so a paste costs what it pastes (bench_budgetform's FormPaste100; tst_budgettree
// compares it with loading the tree whole).
//
// Saving: changesSinceStored tells the budget form's incremental save which lines to write;
// after replaceLines or restoreLines every line counts as moved, so the next save stores the
// whole tree. A certified budget's model is read-only (setReadOnly).

// The columns of a budget line.
namespace BudgetColumn {
enum : int {
    Index = 0, // "Índice": hierarchical number such as 1.2.3
    Code = 1,  // element code
    Title = 2,
    Description = 3,
    Quantity = 4,      // per one unit of the parent row (entered)
    TotalQuantity = 5, // quantity times the parent's total quantity (computed)
    Unit = 6,
    UnitPrice = 7,  // entered on a leaf, the price of one unit on a branch (computed)
    TotalPrice = 8, // net total (computed)
    Profit = 9,     // percent of the net total (entered)
    Discount = 10,  // percent of the price after profit (entered)
    SalePrice = 11, // (computed)
    Margin = 12,    // sale price minus net total (computed)
    Type = 13,      // line-type code: CO, MT, MO, MQ, SC, OT, %
    Print = 14,
    SaleUnitPrice = 15, // the price of one unit after profit and discount (computed, not shown)
    Count = 16,
};

// The cells that make a line: one without lines under it and with all of these empty is blank,
// neither stored, printed nor numbered.
inline constexpr int filledColumns[] = {Code, Title,  UnitPrice, Description, Quantity,
                                        Unit, Profit, Discount,  Type};
} // namespace BudgetColumn

// A budget's tree of lines for the item views. Writing a cell recalculates the quantities,
// totals, prices and margins of the row, of its subtree and of its ancestors, and announces
// every cell the recalculation changed.
class TreeModel : public TreeItemModel
{
    Q_OBJECT
public:
    // How the ancestors of a recalculated row are summed: once each (the default), or once
    // per child recalculated below them, as earlier versions did (kept for comparison).
    enum class Summing { OncePerAncestor, OncePerChild };

    TreeModel(const QStringList &headers, const QString &data, QObject *parent = nullptr);

    // The sixteen column headers of a budget.
    static QStringList budgetHeaders();

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool insertRows(int position, int rows, const QModelIndex &parent = QModelIndex()) override;
    // Inserts lines made elsewhere (`items`, with the lines under them, such as
    // BudgetLines::itemOf builds; the model takes them over) before `position` of `parent`, and
    // prices them and their ancestors: what a paste costs follows the lines pasted, not the
    // budget. False (and the items deleted) when the model is read-only or the place is wrong.
    bool insertLines(int position, const QVector<TreeItem *> &items,
                     const QModelIndex &parent = QModelIndex());
    // Removed lines no longer count: their chapter and its ancestors are priced again.
    bool removeRows(int position, int rows, const QModelIndex &parent = QModelIndex()) override;

    // Replaces every line at once with the items `build` appends under the (empty) root, each
    // holding its entered cells as writing them would; then prices the tree once, top-down
    // for total quantities and bottom-up for sums, to the figures writing each cell in order
    // would give. One model reset, no cell announced: a stored budget opens in time linear in
    // its lines.
    void replaceLines(const std::function<void(TreeItem *root, int columns)> &build);

    // Replaces every line with copies of `tops` (top-level lines with every line under them,
    // blank ones and sheets included: TreeItem::clone), priced as replaceLines does; or, when
    // `priced` (lines copied from this model, at its indirect costs), with the figures they
    // hold.
    void restoreLines(const QVector<const TreeItem *> &tops, bool priced = false);

    void codify(TreeItem *item);
    void setTreeValues(TreeItem *item, int column);
    void updateCalculations(TreeItem *item, int column);
    void updateQuantities(TreeItem *item, const QModelIndex &parent);
    void calculateRow(TreeItem *item);
    void calculateParent(TreeItem *item);

    void setSumming(Summing summing) { m_summing = summing; }

    // A read-only model shows its lines and takes no edit: no cell is editable and setData,
    // insertRows and removeRows refuse.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }

    // The budget's indirect costs (CI, percent of a unit of work's direct cost). A line
    // priced by its own lines that is a unit of work (under a chapter or at the top) costs
    // their sum plus CI; a simple unit of work holds its price with CI as typed. Setting it
    // prices the tree again.
    void setIndirectCosts(double percent);
    double indirectCosts() const { return m_indirect; }
    // Whether a line is a unit of work: not a chapter, not a percentage line, and directly
    // under a chapter or at the top.
    bool isUnitOfWork(const QModelIndex &index) const;

    // Measurement sheets. A line that is not a chapter (nor a percentage line) may have one;
    // its quantity is then the sheet's total, rounded as the budget rounds its sheets.
    // Setting a sheet writes that quantity as typing it would (the tree is priced again) and
    // counts the line as changed; an empty sheet drops it, leaving the quantity it came to.
    // Typing a quantity over a line with a sheet drops the sheet.
    bool canHaveMeasures(const QModelIndex &index) const;
    bool hasMeasures(const QModelIndex &index) const;
    QVector<MeasureRow> measures(const QModelIndex &index) const;
    // `total`, when given, is what the rows come to at the model's decimals (a caller that
    // has worked the sheet out spares working it out again).
    bool setMeasures(const QModelIndex &index, const QVector<MeasureRow> &rows,
                     std::optional<double> total = {});
    void setMeasureDecimals(int decimals);
    int measureDecimals() const { return m_measureDecimals; }

    // The number a cell holds: its value as a double, 0 when missing or not a number.
    static double number(const TreeItem *item, int column);
    // The budget's net total and sale total: the sums of its top-level lines.
    struct Totals
    {
        double cost = 0;
        double sale = 0;
    };
    Totals totals() const;
    // Calls `visit` with every line that has no lines under it, in tree order.
    void forEachLeaf(const std::function<void(const TreeItem *)> &visit) const;

    // What changed since the lines were last stored (markStored): the lines whose stored
    // cells (number, code, type, title, description, quantity, total quantity, unit, price,
    // profit, discount) changed, and whether lines were added, removed, moved, or became
    // blank or stopped being so, which moves every later line's place (then the whole tree is
    // stored again). A new model has never been stored.
    struct StoredChanges
    {
        bool places = true;
        std::unordered_set<const TreeItem *> lines;
    };
    const StoredChanges &changesSinceStored() const { return m_sinceStored; }
    void markStored();
    // Counts a line as changed since stored (what is stored of it is not what it shows).
    void noteUnstored(const TreeItem *item);

    // A line with no lines under it and none of BudgetColumn::filledColumns filled.
    static bool isBlank(const TreeItem *item);
    // The number a line is printed with, shown in its number cell: the one typed there, or its
    // place among the lines of its chapter that are not blank after its chapter's number ("1",
    // "1.2", "1.2.3"). Empty for a blank line.
    QString printedNumber(const TreeItem *item) const;

signals:
    // A line's sheet was set or dropped (index: the line's first column).
    void measuresChanged(const QModelIndex &index);
    void DataChanged(TreeItem &item, QModelIndex index, int role);
    void onGetDataEdit(QModelIndex index, QVariant &value);
    void onGetDataTextColor(QModelIndex index, QVariant &value);

private:
    QVariant displayData(const TreeItem *item, int column) const;
    QVariant decorationForItem(const TreeItem *item, int column) const;
    QVariant foregroundForItem(const TreeItem *item, int column) const;
    QVariant alignmentForColumn(int column) const;

    // Writes a computed value and remembers the cell when it changed.
    void assign(TreeItem *item, int column, const QVariant &value);
    void calculateLeaf(TreeItem *item);
    void calculateSubtree(TreeItem *item);
    void sumBranch(TreeItem *item);
    // One dataChanged per run of neighbouring rows whose computed cells changed.
    void announceChanges();

    // The place of each line among the lines of its chapter that are not blank (0 for a blank
    // one), per chapter, worked out when first shown. Forgotten for a chapter when one of its
    // lines becomes blank or stops being so, and for all when lines are added, removed or moved.
    const std::vector<int> &placesUnder(const TreeItem *parent) const;
    void forgetPlaces(const TreeItem *item, bool wasBlank);
    mutable std::unordered_map<const TreeItem *, std::vector<int>> m_places;

    Summing m_summing = Summing::OncePerAncestor;
    double m_indirect = 0.0;
    int m_measureDecimals = Measurement::defaultDecimals;
    bool m_readOnly = false;
    bool m_writingSheet = false; // the quantity being written is a sheet's total
    bool unitOfWork(const TreeItem *item) const;
    void noteStoredCell(const TreeItem *item, int column);
    StoredChanges m_sinceStored;
    // Set while a whole tree is priced at once: computed cells are written, not remembered.
    bool m_quiet = false;
    struct ChangedColumns
    {
        int first;
        int last;
    };
    std::unordered_map<TreeItem *, ChangedColumns> m_changed;
};
