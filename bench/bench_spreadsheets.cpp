// A budget of 10 000 lines (100 chapters of 100) as a spreadsheet: its printed rows as a
// table, the xlsx file (libxlsxwriter, through its temporary file, then saved whole), the same
// from the budget's tree, and the CSV file. Each case states its min and max over its repetitions.
// tst_spreadsheets reads such files back; tst_sheetexport drives the ribbon and the list.
#include "core/budget/budgetlines.h"
#include "core/budget/treemodel.h"
#include "core/export/spreadsheets.h"
#include "core/report/budgetreport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

#include "benchbudgets.h"
#include "benchmain.h"

namespace {
constexpr int chapters = 100;
constexpr int perChapter = 100;

BudgetReport budgetReport()
{
    TreeModel model(TreeModel::budgetHeaders(), QString());
    BudgetLines::load(model, BenchBudgets::lines(chapters, perChapter));
    BudgetDAO::Data header;
    header.code = "BENCH";
    header.title = "Presupuesto de 10 000 líneas";
    return BudgetReport::fromTree(model, header);
}

double least(const std::vector<double> &v)
{
    return *std::min_element(v.begin(), v.end());
}

double most(const std::vector<double> &v)
{
    return *std::max_element(v.begin(), v.end());
}
} // namespace

static void BM_BudgetTable(benchmark::State &state)
{
    const BudgetReport report = budgetReport();
    for (auto _ : state) {
        SheetTable table = SheetTable::fromBudget(report);
        benchmark::DoNotOptimize(table.rows.size());
    }
}

static void BM_XlsxFile(benchmark::State &state)
{
    const SheetTable table = SheetTable::fromBudget(budgetReport());
    QTemporaryDir dir;
    const QString file = dir.filePath("presupuesto.xlsx");
    for (auto _ : state) {
        if (!Spreadsheets::writeXlsx(table, file))
            state.SkipWithError("the xlsx file was not written");
    }
    state.counters["KiB"] = double(QFileInfo(file).size()) / 1024.0;
}

// What "Excel" does with the budget in front: the printed rows worked out from the tree, the
// table, the file.
static void BM_XlsxFromTree(benchmark::State &state)
{
    TreeModel model(TreeModel::budgetHeaders(), QString());
    BudgetLines::load(model, BenchBudgets::lines(chapters, perChapter));
    BudgetDAO::Data header;
    header.code = "BENCH";
    QTemporaryDir dir;
    const QString file = dir.filePath("presupuesto.xlsx");
    for (auto _ : state) {
        const SheetTable table = SheetTable::fromBudget(BudgetReport::fromTree(model, header));
        if (!Spreadsheets::writeXlsx(table, file))
            state.SkipWithError("the xlsx file was not written");
    }
}

static void BM_CsvFile(benchmark::State &state)
{
    const SheetTable table = SheetTable::fromBudget(budgetReport());
    QTemporaryDir dir;
    const QString file = dir.filePath("presupuesto.csv");
    for (auto _ : state) {
        if (!Spreadsheets::writeCsv(table, file))
            state.SkipWithError("the CSV file was not written");
    }
    state.counters["KiB"] = double(QFileInfo(file).size()) / 1024.0;
}

BENCHMARK(BM_BudgetTable)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", least)
    ->ComputeStatistics("max", most);
BENCHMARK(BM_XlsxFile)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ComputeStatistics("min", least)
    ->ComputeStatistics("max", most);
BENCHMARK(BM_XlsxFromTree)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", least)
    ->ComputeStatistics("max", most);
BENCHMARK(BM_CsvFile)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ComputeStatistics("min", least)
    ->ComputeStatistics("max", most);

CUADRIX_BENCHMARK_MAIN(QCoreApplication)
