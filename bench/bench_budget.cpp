// The budget line tree on a budget of 10 000 lines: 100 chapters of 100 lines, every tenth
// line a composed element of 5 parts. Each case runs with the ancestors summed once per
// recalculation and, for comparison, once per child recalculated below them.
#include "core/budget/treemodel.h"

#include <QCoreApplication>

#include "benchmain.h"

#include <memory>

namespace C = BudgetColumn;

namespace {
// With every tenth line holding parts, the tree has 100 chapters, 10 000 lines and 1 000 × 5 = 5
// 000 parts: 15 100 rows.
constexpr int chapters = 100;
constexpr int linesPerChapter = 100;
constexpr int parts = 5;

// Each case is registered with Arg(0) and Arg(1), so it runs once in each mode; any value but 0
// selects OncePerChild.
TreeModel::Summing summing(const benchmark::State &state)
{
    return state.range(0) == 0 ? TreeModel::Summing::OncePerAncestor
                               : TreeModel::Summing::OncePerChild;
}

// The index may lie in any column of the row: sibling() moves it to the column to write.
void set(TreeModel &m, const QModelIndex &row, int column, const QVariant &value)
{
    m.setData(row.sibling(row.row(), column), value, Qt::EditRole);
}

// Builds the tree's rows (empty), as a form does before it fills them.
std::unique_ptr<TreeModel> emptyBudget(TreeModel::Summing mode)
{
    auto m = std::make_unique<TreeModel>(TreeModel::budgetHeaders(), QString());
    m->setSumming(mode);
    // Whatever rows the new model starts with are dropped, so that chapter c is exactly row c
    // below.
    m->removeRows(0, m->rowCount());
    m->insertRows(0, chapters);
    for (int c = 0; c < chapters; ++c) {
        const QModelIndex chapter = m->index(c, 0);
        m->insertRows(0, linesPerChapter, chapter);
        for (int l = 0; l < linesPerChapter; l += 10)
            m->insertRows(0, parts, m->index(l, 0, chapter));
    }
    return m;
}

// Writes every line through setData, as a form loading a stored budget does.
void fill(TreeModel &m)
{
    for (int c = 0; c < chapters; ++c) {
        const QModelIndex chapter = m.index(c, 0);
        set(m, chapter, C::Code, QString("CAP%1").arg(c + 1));
        set(m, chapter, C::Quantity, "1");
        for (int l = 0; l < linesPerChapter; ++l) {
            const QModelIndex line = m.index(l, 0, chapter);
            set(m, line, C::Code, QString("E%1.%2").arg(c).arg(l));
            set(m, line, C::Quantity, QString::number(1 + l % 7));
            const int children = m.rowCount(line);
            for (int p = 0; p < children; ++p) {
                const QModelIndex part = m.index(p, 0, line);
                set(m, part, C::Quantity, "0.5");
                set(m, part, C::UnitPrice, QString::number(3.25 + p));
            }
            // Only a line without parts is given a price; in a composed line the parts carry the
            // prices, 3.25 to 7.25.
            if (children == 0)
                set(m, line, C::UnitPrice, QString::number(12.5 + l));
        }
    }
}

std::unique_ptr<TreeModel> filledBudget(TreeModel::Summing mode)
{
    auto m = emptyBudget(mode);
    fill(*m);
    return m;
}
} // namespace

static void BM_WriteLeafUnitPrice(benchmark::State &state)
{
    auto m = filledBudget(summing(state));
    const QModelIndex leaf = m->index(55, 0, m->index(50, 0));
    double price = 10;
    // The price grows on each pass, so no write repeats the value before it.
    for (auto _ : state)
        set(*m, leaf, C::UnitPrice, price += 0.01);
}
BENCHMARK(BM_WriteLeafUnitPrice)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

static void BM_WriteChapterQuantity(benchmark::State &state)
{
    auto m = filledBudget(summing(state));
    const QModelIndex chapter = m->index(50, 0);
    int quantity = 1;
    // The quantity runs 2, 3, 4, 5, 1 and round again; the first write already differs from the 1
    // that fill() left.
    for (auto _ : state)
        set(*m, chapter, C::Quantity, QString::number(1 + (quantity++ % 5)));
}
BENCHMARK(BM_WriteChapterQuantity)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

static void BM_WriteChapterProfit(benchmark::State &state)
{
    auto m = filledBudget(summing(state));
    const QModelIndex chapter = m->index(50, 0);
    int profit = 0;
    for (auto _ : state)
        set(*m, chapter, C::Profit, double(profit++ % 30));
}
BENCHMARK(BM_WriteChapterProfit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Only fill() is timed, 39 200 setData calls: 200 for chapters, 29 000 for lines and 10 000 for
// parts.
static void BM_FillWholeBudget(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto m = emptyBudget(summing(state));
        state.ResumeTiming();
        fill(*m);
        benchmark::DoNotOptimize(m.get());
        state.PauseTiming();
        // Freed here while the clock is stopped; left to the end of the scope, the tree's
        // destruction would be timed.
        m.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FillWholeBudget)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

CUADRIX_BENCHMARK_MAIN(QCoreApplication)
