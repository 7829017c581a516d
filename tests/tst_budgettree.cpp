/*
 * Checks the pricing of a budget held as a tree: what each line shows after cells are written,
 * lines inserted or a whole budget loaded. Small helpers read and write a cell by its row index
 * and column, and the tests compare the results with amounts worked by hand or with a second route
 * to the same figures: another summing mode, cells typed one by one, or a priced document. The
 * random tests use fixed seeds, so a failure repeats. Tests build their own data, except the
 * typed-line table, whose rows share one model and rely on their order.
 */
#include "budgetfixtures.h"
#include "testmain.h"

#include "core/base/money.h"
#include "core/budget/budgetadjust.h"
#include "core/budget/budgetlines.h"
#include "core/budget/budgetsummary.h"
#include "core/budget/treeitem.h"
#include "core/budget/treemodel.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <functional>

using namespace cuadrix::test;
namespace C = BudgetColumn;

namespace {
// With no parent the caller owns the model, so the callers here hold it in a unique_ptr or delete
// it themselves.
TreeModel *newModel(QObject *parent = nullptr)
{
    return new TreeModel(TreeModel::budgetHeaders(), QString(), parent);
}

// Takes the text as displayed, with separators, decimals and signs. Going through sibling() keeps
// the parent, so an index in whichever column of a line serves, at any depth.
QString shown(const TreeModel &m, const QModelIndex &row, int column)
{
    return m.data(row.sibling(row.row(), column), Qt::DisplayRole).toString();
}

// Takes the figure behind the text, for comparing without the format. A cell that is empty or not
// numeric converts to 0.0, so a comparison with 0 does not tell it from a real zero.
double value(const TreeModel &m, const QModelIndex &row, int column)
{
    return m.data(row.sibling(row.row(), column), Qt::EditRole).toDouble();
}

// A write the model refuses marks the test as failed, but QVERIFY leaves only this helper: the
// calling test goes on with its next line.
void write(TreeModel &m, const QModelIndex &row, int column, const QVariant &v)
{
    QVERIFY(m.setData(row.sibling(row.row(), column), v, Qt::EditRole));
}

// Appends `count` children under `parent` and returns the index of the first new one.
QModelIndex addChildren(TreeModel &m, const QModelIndex &parent, int count)
{
    // The count before the insertion is the row of the first new line, since the new ones go after
    // those already there.
    const int at = m.rowCount(parent);
    m.insertRows(at, count, parent);
    return m.index(at, 0, parent);
}

// The rectangle of cells one dataChanged signal announces, both corners included. The indexes are
// not persistent, so use them before rows are inserted or removed.
struct Range
{
    QModelIndex topLeft;
    QModelIndex bottomRight;
    bool contains(const QModelIndex &i) const
    {
        // Row and column numbers repeat under each parent, so the parent is compared first: row 1
        // of one chapter must not match row 1 of another.
        return i.parent() == topLeft.parent() && i.row() >= topLeft.row() &&
               i.row() <= bottomRight.row() && i.column() >= topLeft.column() &&
               i.column() <= bottomRight.column();
    }
};

// The first two arguments of dataChanged are its corners. The order of the signals is kept, so the
// first range is the first cell announced.
QList<Range> ranges(const QSignalSpy &spy)
{
    QList<Range> result;
    for (const QList<QVariant> &args : spy)
        result.append({args.at(0).toModelIndex(), args.at(1).toModelIndex()});
    return result;
}
// Every cell of every line as shown, one text per line, in tree order.
QStringList cells(const TreeModel &m, const QModelIndex &parent = QModelIndex())
{
    QStringList rows;
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex row = m.index(r, 0, parent);
        QStringList line;
        for (int column = 0; column < C::Count; ++column)
            line << shown(m, row, column);
        rows << line.join(QLatin1Char('|'));
        // A line's text goes in before those of the lines under it, so two trees compare as flat
        // lists and a difference shows at the first line that differs.
        rows += cells(m, row);
    }
    return rows;
}

// Makes a short line for the insertion test. The profit comes from the length of the code: an odd
// length gives 10, an even one 0, so "UO1" and "N22" carry a profit while "CAP1" and "L1" do not.
// Renaming a line can therefore change its price.
BudgetLine record(const QString &code, const QString &unit, double quantity, double price,
                  const QVector<BudgetLine> &children = {})
{
    BudgetLine l;
    l.code = code;
    l.unit = unit;
    l.quantity = quantity;
    l.unitPrice = price;
    l.children = children;
    l.profit = code.size() % 2 ? 10 : 0;
    return l;
}
} // namespace

// QtTest runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row; the column names and types there must match the
// QFETCH calls.
class TestBudgetTree : public QObject
{
    Q_OBJECT

private slots:
    // "Ajustar presupuesto": the chosen lines' prices change so the PEM, or the PEC, is the
    // target to the cent, on a budget with indirect costs, profit, a composed unit of work and
    // a percentage line; the other lines keep theirs; nothing changes before the plan is
    // applied.
    void anAdjustedBudgetMeetsItsTarget_data()
    {
        QTest::addColumn<bool>("contract");
        QTest::addColumn<double>("target");
        // Top-level row numbers counted from 0; an empty list chooses lines in every chapter.
        QTest::addColumn<QList<int>>("chapters");
        QTest::addColumn<QString>("kinds"); // of MO, MT and "*" (the rest)
        // True when the target has to be met to the cent, false when only a near amount can be
        // reached.
        QTest::addColumn<bool>("exact");
        // The kinds are searched as text, so this string turns on the three switches of the
        // request.
        QTest::newRow("PEM, every line") << false << 5000.0 << QList<int>() << "MO MT *" << true;
        QTest::newRow("PEM, down") << false << 1234.56 << QList<int>() << "MO MT *" << true;
        QTest::newRow("PEC, every line") << true << 7000.0 << QList<int>() << "MO MT *" << true;
        QTest::newRow("PEC, an odd figure") << true << 6543.22 << QList<int>() << "MO MT *" << true;
        // 5 498,49 € makes 6 543,20 and 5 498,50 makes 6 543,22: none makes 6 543,21.
        QTest::newRow("PEC that no PEM makes")
            << true << 6543.21 << QList<int>() << "MO MT *" << false;
        QTest::newRow("PEM, the second chapter only")
            << false << 3000.0 << QList<int>{1} << "MO MT *" << true;
        QTest::newRow("PEM, manpower and materials only")
            << false << 4500.0 << QList<int>() << "MO MT" << true;
        // Only the wall's mason (its price per m2 to the cent, 35 m2) and a labourer sold with a
        // discount (his price to the cent, 12,5 h): their amounts move in steps of cents.
        QTest::newRow("PEM, manpower of the first chapter")
            << false << 2800.0 << QList<int>{0} << "MO" << false;
    }
    void anAdjustedBudgetMeetsItsTarget()
    {
        QFETCH(bool, contract);
        QFETCH(double, target);
        QFETCH(QList<int>, chapters);
        QFETCH(QString, kinds);
        QFETCH(bool, exact);
        // In these positional values the numbers after the unit are quantity, unit price, profit
        // and discount. The wall measures 35 m2, has no price of its own because its lines make
        // it, and carries a profit of 10.
        BudgetLine wall{0, {}, "MURO", "CO", "Muro", {}, "m2", 35, 0, 10, 0, 0, true, {}, {}, {}};
        // The percentage line's price is the sum of the two lines before it: 48 × 0.237 = 11.376
        // and 0.9 × 19.8 = 17.82 make 29.196, of which it takes 0.03. Changing a brick or mason
        // figure here means working that number out again.
        wall.children = {
            {0, {}, "LAD", "MT", "Ladrillo", {}, "ud", 48, 0.237, 0, 0, 0, true, {}, {}, {}},
            {0, {}, "OF1", "MO", "Oficial", {}, "h", 0.9, 19.8, 0, 0, 0, true, {}, {}, {}},
            {0,
             {},
             "%MA",
             "%",
             "Medios auxiliares",
             {},
             "%",
             0.03,
             29.196,
             0,
             0,
             0,
             true,
             {},
             {},
             {}}};
        BudgetLine first{0, {}, "01", {}, "Albañilería", {}, {}, 1, 0, 0, 0, 0, true, {}, {}, {}};
        first.children = {
            wall,
            {0, {}, "PEON", "MO", "Peón", {}, "h", 12.5, 16.4, 0, 5, 0, true, {}, {}, {}},
            {0, {}, "ARENA", "MT", "Arena", {}, "t", 3.25, 21.125, 0, 0, 0, true, {}, {}, {}}};
        BudgetLine second{0, {}, "02", {}, "Varios", {}, {}, 1, 0, 0, 0, 0, true, {}, {}, {}};
        second.children = {
            {0, {}, "GRUA", "MQ", "Grúa", {}, "d", 2, 310, 0, 0, 0, true, {}, {}, {}},
            {0, {}, "VAR", "OT", "Imprevistos", {}, "ud", 1, 150.75, 0, 0, 0, true, {}, {}, {}}};
        TreeModel model(TreeModel::budgetHeaders(), QString());
        model.setIndirectCosts(3);
        BudgetLines::load(model, {first, second});
        BudgetHeader header;
        // With 13 % and 6 % the PEC is 1.19 times the PEM, so one cent of PEM can move it by two:
        // 5498.49 × 1.19 = 6543.2031 and 5498.50 × 1.19 = 6543.215. That is how the table comes to
        // have a PEC that cannot be met.
        header.generalExpenses = 13;
        header.industrialProfit = 6;
        // Read back from the model rather than taken from the vectors above, so that the lines
        // before and after the adjustment come by the same route and can be compared one to one.
        const QVector<BudgetLine> before = BudgetLines::lines(model);
        const double pemBefore = BudgetSummary::of(model, header).pem;

        BudgetAdjust::Request r;
        r.contract = contract;
        r.target = target;
        r.chapters = QSet<int>(chapters.begin(), chapters.end());
        r.manpower = kinds.contains("MO");
        r.materials = kinds.contains("MT");
        r.others = kinds.contains("*");
        // Planning only works out the new prices; the model changes when the plan is applied. The
        // problem text has to be empty before the plan is used.
        const BudgetAdjust::Plan plan = BudgetAdjust::plan(model, header, r);
        QVERIFY2(plan.problem.isEmpty(), qPrintable(plan.problem));
        QCOMPARE(plan.exact, exact);
        QCOMPARE(plan.pemBefore, pemBefore);
        QCOMPARE(BudgetSummary::of(model, header).pem, pemBefore); // not applied yet
        QVERIFY(!plan.changes.isEmpty());

        BudgetAdjust::apply(model, plan);
        const BudgetSummary after = BudgetSummary::of(model, header);
        // The target is a PEC or a PEM depending on the request, so the figure compared with it
        // must be chosen the same way.
        const double reached = contract ? after.pec : after.pem;
        // The limit is just above the largest step one cent makes in the wall: 0.01 on its price
        // per m2 over 35 m2 is 0.35. A cent on the labourer's price over 12.5 h moves less, 0.125.
        if (exact)
            QCOMPARE(reached, target);
        else // as near as the lines go: within the smallest step they take
            QVERIFY2(std::fabs(reached - target) <= 0.36, qPrintable(QString::number(reached)));
        // The totals the plan promised must be those the model reaches, since a user decides on
        // them before applying.
        QCOMPARE(after.pem, plan.pemAfter);
        QCOMPARE(after.pec, plan.pecAfter);
        // Only the chosen lines changed their prices.
        const QVector<BudgetLine> now = BudgetLines::lines(model);
        // Walks both versions side by side. It is a std::function because the lambda calls itself,
        // and it captures its own name by reference.
        std::function<void(const QVector<BudgetLine> &, const QVector<BudgetLine> &, int)> same =
            [&](const QVector<BudgetLine> &a, const QVector<BudgetLine> &b, int chapter) {
                QCOMPARE(a.size(), b.size());
                for (int i = 0; i < a.size(); ++i) {
                    // At the top level, marked by -1, the row number is the chapter; deeper levels
                    // get it handed down. The mason inside the wall is thus judged as chapter 0,
                    // not by his own row.
                    const int in = chapter < 0 ? i : chapter;
                    // A line with lines under it takes its price from them, so it may change
                    // without having been chosen. Only the lines at the ends of the tree are
                    // checked.
                    if (!a.at(i).children.isEmpty()) {
                        same(a.at(i).children, b.at(i).children, in);
                        continue;
                    }
                    const QString type = a.at(i).type;
                    // Whatever is neither MO nor MT counts as the rest: machinery, sundries and
                    // the percentage line as well.
                    const bool kind = type == "MO"   ? r.manpower
                                      : type == "MT" ? r.materials
                                                     : r.others;
                    // A line has to pass both filters, its kind and its chapter. One that fails
                    // either must keep its unit price exactly as it was.
                    const bool chosen = kind && (r.chapters.isEmpty() || r.chapters.contains(in));
                    if (!chosen)
                        QCOMPARE(b.at(i).unitPrice, a.at(i).unitPrice);
                }
            };
        same(before, now, -1);
    }

    // A target the chosen lines cannot reach says so and changes nothing.
    void anImpossibleAdjustmentIsRefused()
    {
        TreeModel model(TreeModel::budgetHeaders(), QString());
        // Manpower comes to 10 × 20 = 200 and the bricks to 100 × 1 = 100, so even free manpower
        // leaves the budget at 100.
        BudgetLines::load(
            model, {{0, {}, "A", "MO", "Oficial", {}, "h", 10, 20, 0, 0, 0, true, {}, {}, {}},
                    {0, {}, "B", "MT", "Ladrillo", {}, "ud", 100, 1, 0, 0, 0, true, {}, {}, {}}});
        BudgetHeader header;
        BudgetAdjust::Request r;
        r.target = 50; // below the 100 € of the bricks, which stay
        r.materials = false;
        r.others = false;
        const BudgetAdjust::Plan plan = BudgetAdjust::plan(model, header, r);
        // A refusal gives its reason in the problem text and comes with an empty list of changes,
        // so there is nothing to apply by mistake.
        QVERIFY(!plan.problem.isEmpty());
        QVERIFY(plan.changes.isEmpty());
        // With the three kinds turned off there is no line left to adjust. This has its own
        // message, apart from a target out of reach.
        r.manpower = false;
        QVERIFY(BudgetAdjust::plan(model, header, r).problem.contains("Ninguna línea"));
    }

    // Fixes what a fresh model looks like: 20 rows, 16 columns, titles on the horizontal header
    // only. Column numbers are written out here on purpose as literals, so moving a column breaks
    // this test.
    void aNewModelHasTwentyEmptyRows()
    {
        TreeModel m(TreeModel::budgetHeaders(), QString());
        QCOMPARE(m.rowCount(), 20);
        QCOMPARE(m.columnCount(), 16);
        QCOMPARE(m.headerData(9, Qt::Horizontal).toString(), QString("Ganancia"));
        QCOMPARE(m.headerData(9, Qt::Vertical).isValid(), false);
        const QModelIndex row = m.index(19, 0);
        // On an untouched row the two quantity columns show a zero and the four money columns a
        // zero with the euro sign. The others, profit and discount among them, stay blank.
        for (int c = 0; c < 16; ++c) {
            QString expected;
            if (c == 4 || c == 5)
                expected = "0,00";
            else if (c == 7 || c == 8 || c == 11 || c == 12)
                expected = "0,00 €";
            QCOMPARE(shown(m, row, c), expected);
        }
        // A parent cell outside column 0 gives no child index here, and neither does a row past
        // the last one, 19.
        QVERIFY(!m.index(0, 0, m.index(0, 2)).isValid());
        QVERIFY(!m.index(20, 0).isValid());
    }

    void modelStaysConsistentUnderRealEdits()
    {
        TreeModel m(TreeModel::budgetHeaders(), QString());
        // The tester listens to the model's signals and checks its structure after each change,
        // reporting through QtTest. It must exist before the edits, as most of what this test
        // proves comes from it and not from the QVERIFY lines.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QModelIndex chapter = m.index(0, 0);
        write(m, chapter, C::Quantity, "2");
        const QModelIndex first = addChildren(m, chapter, 3);
        write(m, first, C::Quantity, 3.0);
        write(m, first, C::UnitPrice, 4.0);
        const QModelIndex grand = addChildren(m, first, 2);
        write(m, grand, C::Quantity, 1.5);
        write(m, grand, C::UnitPrice, 2.0);
        write(m, chapter, C::Profit, 10.0);
        write(m, chapter, C::Index, "1");
        // Takes the middle one of three lines, so the line after it has to move up a row.
        QVERIFY(m.removeRows(1, 1, chapter));
        // Columns go in after the last one and come out again, leaving the 16 the budget needs.
        QVERIFY(m.insertColumns(16, 2));
        QVERIFY(m.removeColumns(16, 2));
        // Leaves 15 of the 20 rows. The two calls after it must be refused whole: rows 10 to 29
        // run past the end, and 99 is no place to insert at.
        QVERIFY(m.removeRows(0, 5));
        QVERIFY(!m.removeRows(10, 20));
        QVERIFY(!m.insertRows(99, 1));
    }

    // Entries typed on one top-level line, in order.
    void aLineIsPricedAsItIsTyped_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QVariant>("entry");
        QTest::addColumn<QStringList>("expected"); // total qty, net total, sale price, margin
        QTest::newRow("quantity") << int(C::Quantity) << QVariant("2")
                                  << QStringList{"2,00", "0,00 €", "0,00 €", "0,00 €"};
        QTest::newRow("unit price") << int(C::UnitPrice) << QVariant("10")
                                    << QStringList{"2,00", "20,00 €", "20,00 €", "0,00 €"};
        QTest::newRow("profit") << int(C::Profit) << QVariant("10")
                                << QStringList{"2,00", "20,00 €", "22,00 €", "2,00 €"};
        // The discount applies to the price that already has the profit: 10 × 1.10 = 11, × 0.95 =
        // 10.45, and two of them make 20,90 €. The cost stays at 20,00 €, which leaves a margin of
        // 0,90 €.
        QTest::newRow("discount") << int(C::Discount) << QVariant("5")
                                  << QStringList{"2,00", "20,00 €", "20,90 €", "0,90 €"};
        // A full discount brings the sale to zero but not the cost, so the margin is the whole
        // cost, negative: 0 − 20.
        QTest::newRow("discount of 100") << int(C::Discount) << QVariant(100.0)
                                         << QStringList{"2,00", "20,00 €", "0,00 €", "-20,00 €"};
        // The write is accepted and the price counts as 0. The quantity typed in the first row is
        // still there.
        QTest::newRow("a price that is not a number")
            << int(C::UnitPrice) << QVariant("abc")
            << QStringList{"2,00", "0,00 €", "0,00 €", "0,00 €"};
    }
    void aLineIsPricedAsItIsTyped()
    {
        QFETCH(int, column);
        QFETCH(QVariant, entry);
        QFETCH(QStringList, expected);
        static TreeModel *m = nullptr; // the rows of the table build on each other
        // The first row of the table starts a clean model and the later ones add one entry each to
        // the line it left. A new row therefore has to be worked out from all the entries above
        // it, and moving a row changes what it expects.
        if (!m || QTest::currentDataTag() == QByteArray("quantity")) {
            delete m;
            m = newModel();
        }
        const QModelIndex line = m->index(0, 0);
        write(*m, line, column, entry);
        const QStringList actual{shown(*m, line, C::TotalQuantity), shown(*m, line, C::TotalPrice),
                                 shown(*m, line, C::SalePrice), shown(*m, line, C::Margin)};
        QCOMPARE(actual, expected);
    }

    // Follows amounts down and up a small branch: a quantity goes down by multiplication into the
    // total quantities, and the amounts come back up as sums.
    void aBranchSumsItsChildren()
    {
        TreeModel m(TreeModel::budgetHeaders(), QString());
        const QModelIndex top = m.index(0, 0);
        write(m, top, C::Quantity, 2.0);
        const QModelIndex a = addChildren(m, top, 2);
        // The second new line sits beside the first, so its index comes from the same parent.
        const QModelIndex b = a.sibling(1, 0);
        write(m, a, C::Quantity, 3.0);
        write(m, a, C::UnitPrice, 4.0);
        write(m, b, C::Quantity, 1.0);
        write(m, b, C::UnitPrice, 10.0);
        // The parent counts 2, so 3 of this line per unit make 6 in total, and 6 × 4 = 24. The
        // other line gives 1 × 2 = 2 and 2 × 10 = 20.
        QCOMPARE(value(m, a, C::TotalQuantity), 6.0);
        QCOMPARE(value(m, a, C::TotalPrice), 24.0);
        QCOMPARE(value(m, b, C::TotalQuantity), 2.0);
        QCOMPARE(value(m, b, C::TotalPrice), 20.0);
        // The branch's price is for one unit of it: 3 × 4 + 1 × 10 = 22. Times its quantity of 2
        // that is 44, the same as 24 + 20 from the lines.
        QCOMPARE(value(m, top, C::UnitPrice), 22.0);
        QCOMPARE(value(m, top, C::TotalPrice), 44.0);
        QCOMPARE(value(m, top, C::SalePrice), 44.0);
        QCOMPARE(value(m, top, C::Margin), 0.0);

        // A child's quantity multiplies the parent's total quantity, not its quantity.
        write(m, top, C::Quantity, 5.0);
        QCOMPARE(value(m, a, C::TotalQuantity), 15.0);
        write(m, a, C::Quantity, 2.0);
        QCOMPARE(value(m, a, C::TotalQuantity), 10.0);
        // Line a now has 2 × 5 = 10 units at 4 and line b 1 × 5 = 5 units at 10, so 40 + 50 = 90.
        QCOMPARE(value(m, top, C::TotalPrice), 2 * 4 * 5 + 10 * 5.0);

        // A profit written on the branch is imposed on every row below it.
        write(m, top, C::Profit, 15.0);
        QCOMPARE(value(m, a, C::Profit), 15.0);
        QCOMPARE(value(m, b, C::Profit), 15.0);
        // With 15 % the prices become 4.60 and 11.50: 10 × 4.60 = 46 and 5 × 11.50 = 57.50 make
        // the 103.50 checked below. The branch's sale is the sum of its lines' sales.
        QCOMPARE(value(m, top, C::SalePrice),
                 value(m, a, C::SalePrice) + value(m, b, C::SalePrice));
        QCOMPARE(shown(m, top, C::SalePrice), QString("103,50 €"));
    }

    // With indirect costs, a unit of work priced by its own lines costs their sum plus CI;
    // its lines, the chapter above it and a percentage line take none of their own. A simple
    // unit of work keeps the price it holds. Setting the CI prices the tree again.
    void indirectCostsOnUnitsOfWork()
    {
        TreeModel m(TreeModel::budgetHeaders(), QString());
        const QModelIndex chapter = m.index(0, 0);
        // The chapter has no quantity written, so it gets 1 when these lines arrive, and its total
        // is the plain sum of theirs.
        const QModelIndex unit = addChildren(m, chapter, 3);
        write(m, unit, C::Type, QString("CO"));
        write(m, unit, C::Quantity, 10.0);
        const QModelIndex part = addChildren(m, unit, 2);
        write(m, part, C::Quantity, 0.5);
        write(m, part, C::UnitPrice, 20.0);
        write(m, part.sibling(1, 0), C::Quantity, 20.0);
        write(m, part.sibling(1, 0), C::UnitPrice, 0.25);
        const QModelIndex simple = unit.sibling(1, 0);
        write(m, simple, C::Quantity, 4.0);
        write(m, simple, C::UnitPrice, 42.0);
        // 0.5 × 20 + 20 × 0.25 = 15 per unit of work, with no indirect costs set yet. Ten of them
        // make 150, and the simple one adds 4 × 42 = 168.
        QCOMPARE(value(m, unit, C::UnitPrice), 15.0);
        QCOMPARE(value(m, chapter, C::TotalPrice), 150.0 + 168.0);
        // Both lines directly under the chapter count as units of work, whether or not they have
        // lines of their own. The part below one and the chapter above do not.
        QVERIFY(m.isUnitOfWork(unit));
        QVERIFY(m.isUnitOfWork(simple));
        QVERIFY(!m.isUnitOfWork(part));
        QVERIFY(!m.isUnitOfWork(chapter));

        // 5 % of 15 is 0.75, so the unit goes to 15.75 and ten of them to 157.50. The part stays
        // at 20, otherwise the same percentage would be charged twice.
        m.setIndirectCosts(5);
        QCOMPARE(value(m, unit, C::UnitPrice), 15.75);
        QCOMPARE(value(m, unit, C::TotalPrice), 157.5);
        QCOMPARE(value(m, part, C::UnitPrice), 20.0);
        QCOMPARE(value(m, simple, C::UnitPrice), 42.0);
        QCOMPARE(value(m, chapter, C::TotalPrice), 157.5 + 168.0);
        QCOMPARE(m.totals().cost, 325.5);
        // A part's new price reaches the unit with CI on top.
        write(m, part, C::UnitPrice, 22.0);
        QCOMPARE(value(m, unit, C::UnitPrice), 16.8); // (11 + 5) + 0.80
        // A percentage line under the chapter is no unit of work.
        write(m, unit.sibling(2, 0), C::Type, QString("%"));
        QVERIFY(!m.isUnitOfWork(unit.sibling(2, 0)));
        // Going back to 0 returns the unit to the bare sum of its lines, 11 + 5. The percentage is
        // worked from that sum each time and does not pile up on the previous price.
        m.setIndirectCosts(0);
        QCOMPARE(value(m, unit, C::UnitPrice), 16.0);
    }

    // A line that gets lines under it, without a quantity of its own, counts once: its lines
    // count at once. A quantity it has is kept, a zero included.
    void aNewChapterCountsOnce()
    {
        TreeModel m(TreeModel::budgetHeaders(), QString());
        const QModelIndex top = m.index(3, 0);
        const QModelIndex child = addChildren(m, top, 1);
        // Nothing was written in this cell: the 1 appears because the line got its first line
        // below it. Without it the child's total quantity would be 4 × 0.
        QCOMPARE(shown(m, top, C::Quantity), QString("1,00"));
        write(m, child, C::Quantity, 4.0);
        write(m, child, C::UnitPrice, 12.5);
        QCOMPARE(value(m, child, C::TotalQuantity), 4.0);
        QCOMPARE(value(m, child, C::TotalPrice), 50.0);
        QCOMPARE(value(m, top, C::TotalPrice), 50.0);
        addChildren(m, top, 1); // a second line does not touch it
        QCOMPARE(value(m, top, C::Quantity), 1.0);

        // A written zero and an empty quantity both show 0,00, but they are not the same: only the
        // empty one turns into 1 when lines are added. The model has to keep them apart.
        const QModelIndex zero = m.index(4, 0);
        write(m, zero, C::Quantity, 0.0);
        addChildren(m, zero, 1);
        QCOMPARE(value(m, zero, C::Quantity), 0.0);
    }

    void moneyIsExactToTheCent_data()
    {
        // Quantity and price are variants so that the table can give numbers as well as typed
        // text.
        QTest::addColumn<QVariant>("quantity");
        QTest::addColumn<QVariant>("price");
        QTest::addColumn<QString>("total");
        QTest::newRow("a quarter of a million")
            << QVariant(1.0) << QVariant(250000.37) << "250.000,37 €";
        // Text is read with a point for the decimals, while the display uses a comma for them and
        // points for the thousands.
        QTest::newRow("thousands separator") << QVariant("1") << QVariant("1234.5") << "1.234,50 €";
        // The product is 974080.1856, so this row needs rounding up to the cent and two thousands
        // separators at once or it fails.
        QTest::newRow("a large measured line")
            << QVariant(1234.56) << QVariant(789.01) << "974.080,19 €";
        QTest::newRow("millions") << QVariant(3.0) << QVariant(4333333.33) << "12.999.999,99 €";
        // Fourteen digits are still within what a double holds exactly enough to give back each
        // cent; it is the largest amount tried here.
        QTest::newRow("a hundred thousand million")
            << QVariant(1.0) << QVariant(123456789012.34) << "123.456.789.012,34 €";
    }
    void moneyIsExactToTheCent()
    {
        QFETCH(QVariant, quantity);
        QFETCH(QVariant, price);
        QFETCH(QString, total);
        TreeModel m(TreeModel::budgetHeaders(), QString());
        const QModelIndex line = m.index(0, 0);
        write(m, line, C::Quantity, quantity);
        write(m, line, C::UnitPrice, price);
        QCOMPARE(shown(m, line, C::TotalPrice), total);
        // With neither profit nor discount the sale amount must equal the cost to the last cent.
        QCOMPARE(shown(m, line, C::SalePrice), total);
    }

    // Each line's amount is to the cent, so a chapter is the sum of the amounts its lines show
    // (12.5 × 23.45 = 293.125 shows 293,13 €; two of them make 586,26 €, not 586,25 €).
    void linesAddUpToTheirChapterAsShown()
    {
        TreeModel m(TreeModel::budgetHeaders(), QString());
        const QModelIndex top = m.index(0, 0);
        write(m, top, C::Quantity, 1.0);
        const QModelIndex a = addChildren(m, top, 2);
        for (const QModelIndex &line : {a, a.sibling(1, 0)}) {
            write(m, line, C::Quantity, 12.5);
            write(m, line, C::UnitPrice, 23.45);
            // The product falls on half a cent, 293.125, and has to go up. Since 23.45 has no
            // exact binary form, a plain rounding of the double could fall on either side.
            QCOMPARE(shown(m, line, C::TotalPrice), QString("293,13 €"));
        }
        // The figure is checked as well as the text: the sum must already be made of rounded
        // amounts, not merely look so when shown.
        QCOMPARE(value(m, top, C::TotalPrice), 586.26);
        QCOMPARE(shown(m, top, C::TotalPrice), QString("586,26 €"));
        // A price with profit is formed, so it is a price to the cent, and the sale amount is
        // the quantity times it: 23,45 × 1,1 = 25,795 is 25,80 €, and 12,5 × 25,80 = 322,50 €.
        write(m, a, C::Profit, 10.0);
        QCOMPARE(value(m, a, C::SalePrice), 322.5);
        // The profit was written on one line only, so its neighbour still sells at its cost,
        // 293.13.
        QCOMPARE(value(m, top, C::SalePrice), 322.5 + 293.13);
    }

    // Every amount is the quantity beside it times the price beside it, to the cent.
    void everyAmountIsItsQuantityTimesItsPriceAsShown()
    {
        TreeModel m(TreeModel::budgetHeaders(), QString());
        // A composed element whose parts come to 17,9562 per unit costs 17,96, and 45,50 of it
        // 45,50 × 17,96 = 817,18 (not 817,01 from the unrounded price).
        const QModelIndex wall = m.index(0, 0);
        write(m, wall, C::Type, "CO");
        write(m, wall, C::Unit, "m2");
        const QModelIndex part = addChildren(m, wall, 2);
        write(m, part, C::Quantity, 1.2);
        write(m, part, C::UnitPrice, 9.9635); // 11,9562
        write(m, part.sibling(1, 0), C::Quantity, 0.5);
        write(m, part.sibling(1, 0), C::UnitPrice, 12.0); // 6,00
        // Adding the parts had already given the wall a quantity of 1; this write replaces it, and
        // the amount is worked out again from the rounded price.
        write(m, wall, C::Quantity, 45.5);
        QCOMPARE(shown(m, wall, C::UnitPrice), QString("17,96 €"));
        QCOMPARE(value(m, wall, C::TotalPrice), 817.18);
        QCOMPARE(value(m, wall, C::SalePrice), 817.18);

        // With a profit, the price per unit is formed to the cent: 18,77 + 10 % = 20,65, and
        // 45,50 × 20,65 = 939,58 (not 939,44 from the net amount times 1,1).
        const QModelIndex line = m.index(1, 0);
        write(m, line, C::Type, "MT");
        write(m, line, C::Quantity, 45.5);
        write(m, line, C::UnitPrice, 18.77);
        write(m, line, C::Profit, 10.0);
        QCOMPARE(value(m, line, C::SaleUnitPrice), 20.65);
        QCOMPARE(value(m, line, C::SalePrice), 939.58);
        // The cost rounds by itself, 45.5 × 18.77 = 854.035 to 854.04. The margin is the
        // difference of the two rounded amounts, 939.58 − 854.04 = 85.54.
        QCOMPARE(value(m, line, C::TotalPrice), 854.04);
        QCOMPARE(shown(m, line, C::Margin), QString("85,54 €"));

        // A unit price with more decimals shows them, and multiplies as shown.
        const QModelIndex screws = m.index(2, 0);
        // A typed price is not cut to the cent as a formed one is. At 0.125 a hundred screws make
        // 12,50 €; at 0.13 they would make 13,00 €.
        write(m, screws, C::Quantity, 100.0);
        write(m, screws, C::UnitPrice, 0.125);
        QCOMPARE(shown(m, screws, C::UnitPrice), QString("0,125 €"));
        QCOMPARE(value(m, screws, C::TotalPrice), 12.5);
    }

    void percentagesShowTheirSignOnlyWithAType()
    {
        TreeModel m(TreeModel::budgetHeaders(), QString());
        const QModelIndex line = m.index(0, 0);
        // One entry is text and the other a whole number. While the line has no type, each shows
        // just as it was written, with its point and without added decimals.
        write(m, line, C::Profit, "10.5");
        write(m, line, C::Discount, 10);
        QCOMPARE(shown(m, line, C::Profit), QString("10.5"));
        QCOMPARE(shown(m, line, C::Discount), QString("10"));
        // Only the type changes here, yet the two percentages written before now show in the local
        // format with two decimals and the sign.
        write(m, line, C::Type, "MT");
        QCOMPARE(shown(m, line, C::Profit), QString("10,50 %"));
        QCOMPARE(shown(m, line, C::Discount), QString("10,00 %"));
    }

    void rolesOfACell()
    {
        TreeModel m(TreeModel::budgetHeaders(), QString());
        const QModelIndex top = m.index(0, 0);
        write(m, top, C::Description, "Muro de ladrillo");
        write(m, top, C::Quantity, "3");
        // Asked of another column on purpose: the tooltip of a cell is the description of its
        // line.
        QCOMPARE(m.data(top.sibling(0, 8), Qt::ToolTipRole).toString(),
                 QString("Muro de ladrillo"));
        // Only the roles the model means answer: no role number reads the column of that number.
        write(m, top, C::UnitPrice, "12.5");
        // The first four roles have the values 4, 5, 11 and 12, which are also column numbers, and
        // the row has been given a quantity and a price so that those columns hold something. A
        // role number taken for a column would answer with a figure.
        for (int role :
             {int(Qt::StatusTipRole), int(Qt::WhatsThisRole), int(Qt::AccessibleTextRole),
              int(Qt::AccessibleDescriptionRole), int(Qt::UserRole)})
            for (int column = 0; column < C::Count; ++column)
                QVERIFY2(!m.data(top.sibling(0, column), role).isValid(),
                         qPrintable(QString("role %1, column %2").arg(role).arg(column)));
        QCOMPARE(m.data(top, Qt::SizeHintRole).toSize(), QSize(80, 24));
        // Column 7 holds the unit price and goes to the right; column 6 holds the unit, which is
        // text, and goes to the left.
        QCOMPARE(m.data(top.sibling(0, 7), Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignRight | Qt::AlignTop));
        QCOMPARE(m.data(top.sibling(0, 6), Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignLeft | Qt::AlignTop));
        QCOMPARE(m.data(top.sibling(0, 1), Qt::ForegroundRole).value<QColor>(),
                 QColor(Qt::darkBlue));
        QVERIFY(!m.data(top.sibling(0, 2), Qt::ForegroundRole).isValid());
        // The colours depend on depth: column 1 is dark blue on a top line and blue below it, and
        // column 2 has a colour only below the top.
        const QModelIndex child = addChildren(m, top, 1);
        QCOMPARE(m.data(child.sibling(0, 1), Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));
        QCOMPARE(m.data(child.sibling(0, 2), Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
        QVERIFY(!m.data(top, Qt::FontRole).isValid());
        QVERIFY(!m.data(top, Qt::BackgroundRole).isValid());
    }

    void iconsByLineType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("icon");
        for (const char *t : {"CO", "MT", "MO", "MQ", "%"})
            QTest::newRow(t) << QString(t) << true;
        // The empty type is a case of its own, and its table row needs a name to be told apart in
        // the output.
        for (const char *t : {"SC", "OT", ""})
            QTest::newRow(*t ? t : "empty") << QString(t) << false;
    }
    void iconsByLineType()
    {
        QFETCH(QString, type);
        QFETCH(bool, icon);
        TreeModel m(TreeModel::budgetHeaders(), QString());
        write(m, m.index(0, 0), C::Type, type);
        const QVariant decoration = m.data(m.index(0, 0), Qt::DecorationRole);
        QCOMPARE(decoration.isValid(), icon);
        // An icon made from a file that cannot be found is still a valid value, so the test draws
        // it: an empty pixmap gives away a missing resource.
        if (icon)
            QVERIFY(!decoration.value<QIcon>().pixmap(16, 16).isNull());
        // The icon belongs to column 0 alone; the neighbouring cell must offer none, or views
        // would draw it twice.
        QVERIFY(!m.data(m.index(0, 1), Qt::DecorationRole).isValid());
    }

    void editableCellsOfLeavesAndBranches()
    {
        TreeModel m(TreeModel::budgetHeaders(), QString());
        // Gives the editable columns of a line in ascending order, so they compare directly with a
        // written list.
        auto editable = [&m](const QModelIndex &row) {
            QList<int> columns;
            for (int c = 0; c < m.columnCount(); ++c) {
                if (m.flags(row.sibling(row.row(), c)) & Qt::ItemIsEditable)
                    columns << c;
            }
            return columns;
        };
        const QModelIndex row = m.index(0, 0);
        // Columns 5, 8 and 11 to 15 are missing because their contents are not typed in.
        QCOMPARE(editable(row), QList<int>({0, 1, 2, 3, 4, 6, 7, 9, 10}));
        addChildren(m, row, 1);
        // Column 7, the unit price, drops out once the line has lines below it, since the price
        // then comes from them. Removing the last of them makes it editable again.
        QCOMPARE(editable(row), QList<int>({0, 1, 2, 3, 4, 6, 9, 10}));
        m.removeRows(0, 1, row);
        QCOMPARE(editable(row), QList<int>({0, 1, 2, 3, 4, 6, 7, 9, 10}));
        QCOMPARE(m.flags(QModelIndex()), Qt::NoItemFlags);
    }

    // Writing an index on a line numbers what is under it by position: with "3" the third child
    // becomes 3.3 and the second line under that child 3.3.2.
    void codifyNumbersEveryDescendant()
    {
        TreeModel m(TreeModel::budgetHeaders(), QString());
        const QModelIndex top = m.index(1, 0);
        const QModelIndex first = addChildren(m, top, 3);
        const QModelIndex grand = addChildren(m, first.sibling(2, 0), 2);
        write(m, top, C::Index, "3");
        QCOMPARE(m.data(first, Qt::EditRole).toString(), QString("3.1"));
        QCOMPARE(m.data(first.sibling(2, 0), Qt::EditRole).toString(), QString("3.3"));
        QCOMPARE(m.data(grand.sibling(1, 0), Qt::EditRole).toString(), QString("3.3.2"));

        // On a row without children only the cell changes.
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        write(m, grand, C::Index, "9");
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m.data(grand.sibling(1, 0), Qt::EditRole).toString(), QString("3.3.2"));
    }

    void recalculatedCellsAreAnnounced()
    {
        TreeModel m(TreeModel::budgetHeaders(), QString());
        const QModelIndex chapter = m.index(0, 0);
        write(m, chapter, C::Quantity, 1.0);
        const QModelIndex first = addChildren(m, chapter, 3);
        for (int i = 0; i < 3; ++i)
            write(m, first.sibling(i, 0), C::Quantity, 1.0);

        // The spy starts once the tree is ready, so the first range it sees belongs to the price
        // written next.
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        const QModelIndex leaf = first.sibling(1, 0);
        write(m, leaf, C::UnitPrice, 7.0);
        const QList<Range> seen = ranges(changed);
        // One range for the written cell and at least one more for what was worked out again from
        // it.
        QVERIFY(seen.size() >= 2);
        QCOMPARE(seen.first().topLeft, leaf.sibling(1, C::UnitPrice)); // the written cell first
        QCOMPARE(seen.first().bottomRight, leaf.sibling(1, C::UnitPrice));
        auto announced = [&seen](const QModelIndex &cell) {
            // Starts at 1 to leave out the written cell, so a match proves that a recalculated
            // cell was announced.
            for (int i = 1; i < seen.size(); ++i) {
                if (seen.at(i).contains(cell))
                    return true;
            }
            return false;
        };
        // No profit: the margins stay 0 and need no repaint.
        for (int c : {C::TotalPrice, C::SalePrice})
            QVERIFY(announced(leaf.sibling(1, c)));
        // At a price of 7 the chapter's own price and both its amounts change, so the signals must
        // reach the parent and not stop at the line.
        for (int c : {C::UnitPrice, C::TotalPrice, C::SalePrice})
            QVERIFY(announced(chapter.sibling(0, c)));
        // Announcing everything would pass the checks above but repaint the whole view on each
        // key; this keeps the signals to the cells that changed.
        QVERIFY(!announced(first.sibling(0, C::TotalPrice))); // unchanged neighbours are not

        // One write to the chapter's quantity changes all three lines: one range for them.
        changed.clear();
        write(m, chapter, C::Quantity, 2.0);
        int rangesForLines = 0;
        for (const Range &r : ranges(changed)) {
            // The chapter's own cells hang from the root, so they are left out and only ranges
            // among its three lines are counted.
            if (r.topLeft.parent() == chapter) {
                ++rangesForLines;
                QCOMPARE(r.topLeft.row(), 0);
                QCOMPARE(r.bottomRight.row(), 2);
            }
        }
        QCOMPARE(rangesForLines, 1);

        changed.clear();
        write(m, leaf, C::Title, "Solo el título");
        // A title has no part in the prices, so nothing is recalculated and only the cell itself
        // is announced.
        QCOMPARE(changed.count(), 1);
    }

    // The summing once per ancestor gives what the summing once per child gave.
    void bothSummingsGiveTheSameTotals()
    {
        TreeModel fast(TreeModel::budgetHeaders(), QString());
        TreeModel slow(TreeModel::budgetHeaders(), QString());
        // This model uses the summing kept as the reference. Everything else done to the two has
        // to be identical, or the comparison means nothing.
        slow.setSumming(TreeModel::Summing::OncePerChild);
        QRandomGenerator random(1234);
        for (int step = 0; step < 400; ++step) {
            // Walk to a random row, sometimes adding children, then write a random cell.
            QModelIndex a = fast.index(random.bounded(fast.rowCount()), 0);
            QModelIndex b = slow.index(a.row(), 0);
            while (fast.rowCount(a) > 0 && random.bounded(2)) {
                const int r = random.bounded(fast.rowCount(a));
                a = fast.index(r, 0, a);
                b = slow.index(r, 0, b);
            }
            // One step in five adds from 1 to 3 lines, so the tree grows deeper while prices are
            // already in it.
            if (random.bounded(5) == 0) {
                const int n = 1 + random.bounded(3);
                addChildren(fast, a, n);
                addChildren(slow, b, n);
            }
            static const int columns[] = {C::Quantity, C::UnitPrice, C::Profit, C::Discount};
            // The column is drawn without looking at whether the line has lines below it, so a
            // unit price may also be written on a branch. The views do not offer that cell, but
            // setData has to accept it, and alike in both models.
            const int column = columns[random.bounded(4)];
            const double v = random.bounded(10000) / 100.0;
            write(fast, a, column, v);
            write(slow, b, column, v);
        }
        std::function<void(const QModelIndex &, const QModelIndex &)> compare =
            [&](const QModelIndex &pa, const QModelIndex &pb) {
                QCOMPARE(fast.rowCount(pa), slow.rowCount(pb));
                for (int r = 0; r < fast.rowCount(pa); ++r) {
                    for (int c = 0; c < 16; ++c)
                        QCOMPARE(fast.index(r, c, pa).data(Qt::EditRole),
                                 slow.index(r, c, pb).data(Qt::EditRole));
                    compare(fast.index(r, 0, pa), slow.index(r, 0, pb));
                }
            };
        compare(QModelIndex(), QModelIndex());
    }

    // A stored budget opens at once (the whole tree built, then priced once) to exactly the
    // cells typing each of its lines in order gives: chapters, units of work, composed lines,
    // profits and discounts at every depth, quantities with decimals.
    void aStoredTreeOpensPricedAsTyped()
    {
        QRandomGenerator random(4321);
        // Builds up to four levels, 1 to 6 lines at the top and 1 to 5 below, where about half the
        // lines above the last level get lines of their own. The order of the draws is part of the
        // data: adding one changes the budget that follows from the seed.
        std::function<QVector<BudgetLine>(int)> make = [&](int depth) {
            QVector<BudgetLine> lines;
            const int count = 1 + random.bounded(depth == 0 ? 6 : 5);
            for (int i = 0; i < count; ++i) {
                BudgetLine l;
                l.code = QString("L%1-%2").arg(depth).arg(i);
                l.title = QString("Línea %1").arg(i);
                static const char *const types[] = {"MT", "MO", "MQ", "CO", "", "%"};
                l.type = types[random.bounded(6)];
                l.unit = random.bounded(3) ? QString("m2") : QString();
                // Three decimals, up to 99.999. About one line in ten has 50 taken off, which
                // makes negative quantities possible.
                l.quantity = random.bounded(100000) / 1000.0 - (random.bounded(10) == 0 ? 50 : 0);
                l.unitPrice = random.bounded(1000000) / 1000.0;
                l.profit = random.bounded(4) == 0 ? random.bounded(3000) / 100.0 : 0;
                l.discount = random.bounded(5) == 0 ? random.bounded(2000) / 100.0 : 0;
                if (random.bounded(3) == 0)
                    l.index = QString("%1.%2").arg(depth).arg(i);
                if (depth < 3 && random.bounded(2))
                    l.children = make(depth + 1);
                lines.append(l);
            }
            return lines;
        };
        const QVector<BudgetLine> lines = make(0);

        TreeModel opened(TreeModel::budgetHeaders(), QString());
        // Attached before loading, so the signals given while the whole tree is put in are checked
        // too.
        QAbstractItemModelTester tester(&opened);
        BudgetLines::load(opened, lines);

        // The reference: each line's cells typed in order, then its lines under it.
        TreeModel typed(TreeModel::budgetHeaders(), QString());
        // A new model starts with 20 empty rows; they go first so that the tree holds only the
        // lines typed below.
        typed.removeRows(0, typed.rowCount());
        std::function<void(const QModelIndex &, const QVector<BudgetLine> &)> type =
            [&](const QModelIndex &parent, const QVector<BudgetLine> &under) {
                for (const BudgetLine &l : under) {
                    const QModelIndex line = addChildren(typed, parent, 1);
                    const QPersistentModelIndex kept(line);
                    // These cells go in before the lines under them, and that order matters. A
                    // profit or an index written on a line that already has children would spread
                    // down over theirs, and a quantity left empty would turn into 1 when the first
                    // child came.
                    const std::pair<int, QString> cells[] = {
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
                    for (const auto &[column, text] : cells)
                        write(typed, kept, column, text);
                    type(kept, l.children);
                }
            };
        type(QModelIndex(), lines);

        // Counts the lines visited, so that a walk over an almost empty tree cannot pass as a
        // success. Changing the seed or the generator may bring the count under the limit checked
        // below.
        int compared = 0;
        std::function<void(const QModelIndex &, const QModelIndex &)> compare =
            [&](const QModelIndex &pa, const QModelIndex &pb) {
                QCOMPARE(opened.rowCount(pa), typed.rowCount(pb));
                for (int r = 0; r < opened.rowCount(pa); ++r) {
                    for (int c = 0; c < C::Count; ++c) {
                        // The stored value and the shown text are both compared, since two close
                        // figures can share a text and one figure can be shown in two formats.
                        QCOMPARE(opened.index(r, c, pa).data(Qt::EditRole),
                                 typed.index(r, c, pb).data(Qt::EditRole));
                        QCOMPARE(opened.index(r, c, pa).data(), typed.index(r, c, pb).data());
                    }
                    ++compared;
                    compare(opened.index(r, 0, pa), typed.index(r, 0, pb));
                }
            };
        compare(QModelIndex(), QModelIndex());
        QVERIFY(compared > 50);
        // Opened, a line is edited as any other.
        const QModelIndex first = opened.index(0, 0);
        const QModelIndex firstTyped = typed.index(0, 0);
        // Loading prices the tree in one go, so this checks that it leaves what a single later
        // edit needs: the new quantity must spread to the lines below as in the typed tree.
        write(opened, first, C::Quantity, "3");
        write(typed, firstTyped, C::Quantity, "3");
        compare(QModelIndex(), QModelIndex());
    }

    void treeItemBoundaries()
    {
        TreeItem root(QVector<QVariant>(3));
        // Children go in at positions from 0 to the current count. With none yet, both -1 and 1
        // are out of range, while asking for zero children at 0 is valid and adds nothing.
        QVERIFY(!root.insertChildren(-1, 1, 3));
        QVERIFY(!root.insertChildren(1, 1, 3));
        QVERIFY(root.insertChildren(0, 0, 3));
        QCOMPARE(root.childCount(), 0);
        QVERIFY(root.insertChildren(0, 2, 3));
        // Two from position 1 would pass the end of a list of two, so the call is refused whole
        // and both children stay, as the next line needs.
        QVERIFY(!root.removeChildren(1, 2));
        QCOMPARE(root.child(1)->childNumber(), 1);
        // An item without a parent gives 0 as its number.
        QCOMPARE(root.childNumber(), 0);
        QVERIFY(root.child(2) == nullptr);
        QVERIFY(root.child(-1) == nullptr);
        // Column changes reach the children as well: they go from 3 columns to 5, the same as the
        // root, and later to none.
        QVERIFY(root.insertColumns(1, 2));
        QCOMPARE(root.child(0)->columnCount(), 5);
        // With five columns the last one is 4. Writing past it is refused, and reading past it
        // gives an invalid value.
        QVERIFY(!root.setData(5, 1));
        QVERIFY(!root.data(9).isValid());
        QVERIFY(root.removeColumns(0, 5));
        QCOMPARE(root.child(1)->columnCount(), 0);
        QVERIFY(!root.removeColumns(0, 1));
    }

    void removingEveryColumnRemovesEveryRow()
    {
        TreeModel m(TreeModel::budgetHeaders(), QString());
        // Rows without columns would have nothing to show, so taking the last column takes the
        // rows as well.
        QVERIFY(m.removeColumns(0, 16));
        QCOMPARE(m.columnCount(), 0);
        QCOMPARE(m.rowCount(), 0);
    }

    void headersCanBeRenamed()
    {
        TreeModel m(TreeModel::budgetHeaders(), QString());
        // The spy keeps the signal's arguments as variants, so the orientation type has to be
        // registered before it is created.
        qRegisterMetaType<Qt::Orientation>();
        QSignalSpy spy(&m, &QAbstractItemModel::headerDataChanged);
        QVERIFY(m.setHeaderData(2, Qt::Horizontal, "Resumen"));
        QVERIFY(!m.setHeaderData(2, Qt::Vertical, "x"));
        // The name is written through the edit role, the default of setHeaderData; other roles are
        // refused.
        QVERIFY(!m.setHeaderData(2, Qt::Horizontal, "x", Qt::DisplayRole));
        // Of the three calls only the accepted one may signal a change.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(m.headerData(2, Qt::Horizontal).toString(), QString("Resumen"));
    }
    void insertedLinesArePricedAsLoaded_data()
    {
        QTest::addColumn<QVector<int>>("under"); // the path of the line they go under
        QTest::addColumn<int>("position");
        QTest::addColumn<double>("indirect");
        // An empty path means the top level. Position 1 falls between the two chapters.
        QTest::newRow("at the top, between chapters") << QVector<int>{} << 1 << 0.0;
        // The first chapter has two lines, so position 2 is just after the last of them.
        QTest::newRow("at the end of a chapter") << QVector<int>{0} << 2 << 0.0;
        QTest::newRow("first in a chapter") << QVector<int>{1} << 0 << 0.0;
        // The path leads to UO1 inside the first chapter. The new lines change the sum its price
        // is made from, so the 6 % must be worked out again over the larger sum.
        QTest::newRow("under a unit of work, with indirect costs")
            << QVector<int>{0, 1} << 1 << 6.0;
        // The path leads to L2, which has a price and nothing below it. Once it gets lines, its
        // price has to come from them, while its quantity of 4 is kept.
        QTest::newRow("under a simple line, which becomes a chapter")
            << QVector<int>{1, 0} << 0 << 0.0;
    }

    // Lines inserted whole into a priced tree show the figures the tree loaded with them in
    // place shows, and their ancestors' sums follow.
    void insertedLinesArePricedAsLoaded()
    {
        QFETCH(QVector<int>, under);
        QFETCH(int, position);
        QFETCH(double, indirect);
        QVector<BudgetLine> lines{
            record("CAP1", "", 2, 0,
                   {record("L1", "m2", 3, 10.25),
                    record("UO1", "m2", 1.5, 0, {record("P1", "h", 2, 18.5)})}),
            record("CAP2", "", 1, 0, {record("L2", "ud", 4, 3.3)})};
        const QVector<BudgetLine> pasted{record("N1", "m", 2.5, 4),
                                         record("N22", "", 3, 0, {record("N3", "kg", 7, 1.1)})};
        // The same tree with the pasted lines in place, loaded whole.
        QVector<BudgetLine> whole = lines;
        // Follows the path down and gives the list of lines at its end. It must return a
        // reference, and the written return type is what ensures that: a copy would take the
        // pasted lines and leave the tree unchanged.
        std::function<QVector<BudgetLine> &(QVector<BudgetLine> &, int)> at =
            [&](QVector<BudgetLine> &level, int depth) -> QVector<BudgetLine> & {
            return depth == under.size() ? level : at(level[under.at(depth)].children, depth + 1);
        };
        QVector<BudgetLine> &target = at(whole, 0);
        // Moving one place on for each line keeps the pasted lines in their order.
        for (int i = 0; i < pasted.size(); ++i)
            target.insert(position + i, pasted.at(i));
        std::unique_ptr<TreeModel> expected(newModel());
        expected->setIndirectCosts(indirect);
        BudgetLines::load(*expected, whole);

        std::unique_ptr<TreeModel> m(newModel());
        m->setIndirectCosts(indirect);
        BudgetLines::load(*m, lines);
        QModelIndex parent;
        for (int row : under)
            parent = m->index(row, 0, parent);
        QVector<TreeItem *> items;
        // Each item carries the lines below it, so two items bring in three lines. They are made
        // with this model's column count and measuring decimals to fit the tree they enter, and
        // they are handed over as plain pointers that the test does not delete.
        for (const BudgetLine &l : pasted)
            items.append(BudgetLines::itemOf(l, m->columnCount(), m->measureDecimals()));
        QVERIFY(m->insertLines(position, items, parent));
        // The shown cells of the whole tree are compared, not just the new lines, so a wrong sum
        // in an ancestor or a disturbed neighbour also fails.
        QCOMPARE(cells(*m), cells(*expected));
        QCOMPARE(m->totals().cost, expected->totals().cost);
        QCOMPARE(m->totals().sale, expected->totals().sale);
    }

    void theDocumentPricesAsTheModel_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<double>("indirect");
        QTest::addColumn<int>("decimals");
        QTest::newRow("no indirect costs") << quint32(11) << 0.0 << 2;
        QTest::newRow("indirect costs") << quint32(12) << 3.0 << 2;
        QTest::newRow("indirect costs with decimals, sheets to 3") << quint32(13) << 4.75 << 3;
        QTest::newRow("sheets to whole units") << quint32(14) << 6.0 << 0;
    }

    // A budget priced as a document has every line's figures the line model shows for it, to
    // the last bit: when opened, and after edits typed into the model (read back as a document
    // and priced whole).
    void theDocumentPricesAsTheModel()
    {
        QFETCH(quint32, seed);
        QFETCH(double, indirect);
        QFETCH(int, decimals);
        // The same arguments give the same budget, so a failing row can be run again by its name.
        BudgetDocument document = generatedBudget(seed, indirect, 21, decimals);
        std::unique_ptr<TreeModel> m(newModel());
        // Nothing else here sets the indirect costs or the decimals on the model, so loading the
        // document has to bring them along.
        BudgetLines::load(*m, document);
        int compared = 0;
        std::function<void(const QModelIndex &, const QVector<BudgetLine> &)> compare =
            [&](const QModelIndex &parent, const QVector<BudgetLine> &lines) {
                QCOMPARE(m->rowCount(parent), lines.size());
                for (int r = 0; r < lines.size(); ++r) {
                    const QModelIndex row = m->index(r, 0, parent);
                    const LineFigures &f = lines.at(r).figures();
                    const QByteArray where = lines.at(r).code.toUtf8();
                    // These use == because QCOMPARE allows doubles a small difference, and the two
                    // ways of pricing must agree to the last bit. The line's code goes with each
                    // check to tell which line failed.
                    QVERIFY2(value(*m, row, C::Quantity) == f.quantity, where);
                    QVERIFY2(value(*m, row, C::TotalQuantity) == f.totalQuantity, where);
                    QVERIFY2(value(*m, row, C::UnitPrice) == f.unitPrice, where);
                    QVERIFY2(value(*m, row, C::SaleUnitPrice) == f.saleUnitPrice, where);
                    QVERIFY2(value(*m, row, C::TotalPrice) == f.amount, where);
                    QVERIFY2(value(*m, row, C::SalePrice) == f.saleAmount, where);
                    QVERIFY2(value(*m, row, C::Margin) == f.margin, where);
                    ++compared;
                    compare(row, lines.at(r).children);
                }
            };
        // The figures are worked out by this call, so it comes before the document is compared.
        // The check on the sale amount keeps two sets of zeros from passing as equal.
        document.price();
        QVERIFY(document.saleAmount() != 0.0);
        compare(QModelIndex(), document.lines);
        QVERIFY(compared > 40);
        QCOMPARE(document.amount(), m->totals().cost);
        QCOMPARE(document.saleAmount(), m->totals().sale);

        // Edits typed into the model: quantities, prices, profit and discounts, at every depth
        // (each a number as typed, that its text reads back as).
        QRandomGenerator random(seed);
        // A flat list of the lines at every depth, so that each has the same chance of being drawn
        // however deep it lies.
        std::vector<QPersistentModelIndex> rows;
        std::function<void(const QModelIndex &)> gather = [&](const QModelIndex &parent) {
            for (int r = 0; r < m->rowCount(parent); ++r) {
                rows.emplace_back(m->index(r, 0, parent));
                gather(m->index(r, 0, parent));
            }
        };
        gather(QModelIndex());
        for (int i = 0; i < 60; ++i) {
            const QModelIndex row = rows.at(size_t(random.bounded(int(rows.size()))));
            // A unit price is written only on a line with nothing below it, as elsewhere it is the
            // sum of the lines under it. If that case falls on a branch, the step does nothing.
            const bool leaf = m->rowCount(row) == 0;
            switch (random.bounded(4)) {
            case 0:
                // Taking 20 away can leave a tail in the double, as 32.1 − 20 gives
                // 12.100000000000001. Rounding to three decimals brings back the number that a
                // typed text would give.
                write(*m, row, C::Quantity,
                      Money::roundTo(random.bounded(100000) / 1000.0 - 20, 3));
                break;
            case 1:
                if (leaf)
                    write(*m, row, C::UnitPrice, random.bounded(10000000) / 10000.0);
                break;
            case 2:
                // On a line with lines below, this also sets the profit of everything under it, so
                // one write can change many figures.
                write(*m, row, C::Profit, random.bounded(3000) / 100.0);
                break;
            default:
                write(*m, row, C::Discount, random.bounded(1500) / 100.0);
                break;
            }
        }
        // Only the lines are replaced; the document keeps its own settings, which the edits did
        // not touch. The lines just read must be priced again before their figures are compared.
        document.lines = BudgetLines::lines(*m);
        document.price();
        // Back to zero, so that the limit applies to this second walk alone.
        compared = 0;
        compare(QModelIndex(), document.lines);
        QVERIFY(compared > 40);
        QCOMPARE(document.saleAmount(), m->totals().sale);
    }
};

// The class with Q_OBJECT lives in a .cpp, so the .moc file has to be included after it here;
// without it the class would lack its meta-object and the program would not link.
CUADRIX_TEST_MAIN(TestBudgetTree)
#include "tst_budgettree.moc"
