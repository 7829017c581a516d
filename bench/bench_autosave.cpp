// The autosave of a budget of 100 chapters of 100 lines (10 000 lines) open in the real budget
// form, offscreen, on a company database in a temporary folder: what the window does every
// minute and after each change of the lines while the budget has unsaved changes, with the
// user waiting for it.
//
// - AutosaveState: the form's state as the autosave keeps it (the header as read and the
//   budget as the form shows it, encoded); its reference, FormDocument, is the record the form
//   hands over for a save.
// - AutosaveWrite: the whole write: the state and its file in a session of a recovery folder,
//   whole or not at all (QSaveFile, flushed to the disk).
// Min and max over the repetitions; the file's size is a counter.
#include "benchbudgets.h"
#include "benchcompany.h"
#include "core/budget/treemodel.h"
#include "core/data/budgetdao.h"
#include "core/recovery/recovery.h"
#include "ui/budget/formbudget.h"
#include "ui_formbudget.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTabWidget>
#include <QTemporaryDir>

#include "benchmain.h"
#include "offscreenapplication.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

BenchCompanies::FormCompany &company()
{
    static BenchCompanies::FormCompany c(QStringLiteral("bench-autosave-company"));
    return c;
}

// The stored budget, saved once per run, open in a form with one quantity changed (so it has
// unsaved changes, as an autosaved budget has).
std::unique_ptr<formBudget> openChanged(int chapters, int perChapter)
{
    static QString code;
    if (code.isEmpty()) {
        company();
        BudgetDocument document;
        document.header.type = "PR";
        document.header.code = QString("A%1x%2").arg(chapters).arg(perChapter);
        document.header.title = "Obra grande";
        document.header.customerCode = "";
        document.header.customerName = "";
        document.lines = BenchBudgets::lines(chapters, perChapter);
        QString problem;
        if (!BudgetDAO::save(document, QString(), &problem))
            qFatal("cannot store the budget: %s", qPrintable(problem));
        code = document.header.code;
    }
    auto form = std::make_unique<formBudget>(QString(), 0);
    form->resize(1200, 700);
    form->openDocument(code);
    form->show();
    form->form()->tabWidget->setCurrentIndex(1);
    TreeModel *m = form->lineModel();
    const QModelIndex chapter = m->index(m->rowCount() / 2, 0);
    form->setCellText("7", m->index(m->rowCount(chapter) / 2, 0, chapter), BudgetColumn::Quantity);
    QCoreApplication::processEvents();
    if (!form->needsave())
        qFatal("the budget has no unsaved changes");
    return form;
}

void minMax(benchmark::internal::Benchmark *b)
{
    b->Args({100, 100})->Unit(benchmark::kMillisecond)->Repetitions(10);
    b->ComputeStatistics(
        "min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); });
    b->ComputeStatistics(
        "max", [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); });
}
} // namespace

static void BM_FormDocument(benchmark::State &state)
{
    auto form = openChanged(int(state.range(0)), int(state.range(1)));
    int lines = 0;
    for (auto _ : state)
        lines = form->document().lineCount();
    state.counters["lines"] = lines;
}
BENCHMARK(BM_FormDocument)->Apply(minMax);

static void BM_AutosaveState(benchmark::State &state)
{
    auto form = openChanged(int(state.range(0)), int(state.range(1)));
    qsizetype bytes = 0;
    for (auto _ : state)
        bytes = form->recoveryState().size();
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_AutosaveState)->Apply(minMax);

static void BM_AutosaveWrite(benchmark::State &state)
{
    auto form = openChanged(int(state.range(0)), int(state.range(1)));
    QTemporaryDir dir;
    Recovery::Session session;
    QString why;
    if (!session.begin(dir.filePath("recuperacion"), &why))
        state.SkipWithError(qPrintable(why));
    const QString name = Recovery::Session::fileName(form->recoveryKind(), 1);
    for (auto _ : state) {
        const Recovery::Snapshot snapshot{form->recoveryKind(), form->windowTitle(),
                                          QDateTime::currentDateTime(), form->recoveryState()};
        if (!session.write(name, snapshot, &why))
            state.SkipWithError(qPrintable(why));
    }
    state.counters["MB"] = double(QFileInfo(QDir(session.folder()).filePath(name)).size()) / 1e6;
}
BENCHMARK(BM_AutosaveWrite)->Apply(minMax);

CUADRIX_BENCHMARK_MAIN(OffscreenApplication)
