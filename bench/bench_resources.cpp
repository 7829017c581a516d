// A budget's resources on a budget of 100 chapters of 100 units of work (10 000 lines using
// compositions of 4 parts and a percentage line each, 300 codes among them, as
// BenchBudgets::composedLines makes them):
//
// - BudgetResources: working them out from the priced line model (the core alone).
// - ResourcesTab: the "Recursos" tab of the real budget form, shown, worked out and its table
//   filled again (offscreen).
// - ResourcesTabAfterEdit: one unit of work's quantity typed in the lines with the tab in
//   front: the line model's recalculation, the totals and the tab's refresh.
//
// Each reports its mean, median, min and max over its repetitions.
#include "benchbudgets.h"
#include "benchcompany.h"
#include "core/budget/budgetlines.h"
#include "core/budget/budgetresources.h"
#include "core/budget/treemodel.h"
#include "core/data/companyschema.h"
#include "core/data/connections.h"
#include "core/data/schema.h"
#include "ui/budget/formbudget.h"
#include "ui/budget/resourcesview.h"
#include "ui_formbudget.h"

#include <QSqlDatabase>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTemporaryDir>

#include "benchmain.h"
#include "offscreenapplication.h"

#include <algorithm>
#include <memory>

namespace C = BudgetColumn;

namespace {
constexpr int chapters = 100;
constexpr int perChapter = 100;

void minMax(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ComputeStatistics(
            "min",
            [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double> &v) {
            return *std::max_element(v.begin(), v.end());
        });
}

std::unique_ptr<formBudget> shownForm()
{
    static BenchCompanies::FormCompany company(QStringLiteral("bench-resources-company"));
    auto form = std::make_unique<formBudget>(QString(), 0);
    form->resize(1200, 700);
    BudgetLines::load(*form->lineModel(), BenchBudgets::composedLines(chapters, perChapter));
    form->show();
    form->form()->tabWidget->setCurrentWidget(form->resourcesView());
    QCoreApplication::processEvents();
    return form;
}
} // namespace

static void BM_BudgetResources(benchmark::State &state)
{
    TreeModel model(TreeModel::budgetHeaders(), QString());
    model.setIndirectCosts(3);
    BudgetLines::load(model, BenchBudgets::composedLines(chapters, perChapter));
    int rows = 0;
    for (auto _ : state) {
        const BudgetResources r = BudgetResources::fromTree(model);
        rows = r.resourceCount;
        benchmark::DoNotOptimize(r.pem);
    }
    state.counters["resources"] = rows;
}
BENCHMARK(BM_BudgetResources)->Apply(minMax);

static void BM_ResourcesTab(benchmark::State &state)
{
    auto form = shownForm();
    ResourcesView *view = form->resourcesView();
    for (auto _ : state) {
        view->refresh();
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = view->table()->rowCount();
}
BENCHMARK(BM_ResourcesTab)->Apply(minMax);

static void BM_ResourcesTabAfterEdit(benchmark::State &state)
{
    auto form = shownForm();
    TreeModel *m = form->lineModel();
    const QModelIndex chapter = m->index(chapters / 2, 0);
    const QModelIndex unit = m->index(perChapter / 2, 0, chapter);
    int i = 0;
    for (auto _ : state) {
        form->setCellText(QString::number(2 + (++i % 5)), unit, C::Quantity);
        QCoreApplication::processEvents();
        if (form->resourcesView()->isStale())
            state.SkipWithError("the tab was not refreshed");
    }
}
BENCHMARK(BM_ResourcesTabAfterEdit)->Apply(minMax);

CUADRIX_BENCHMARK_MAIN(OffscreenApplication)
