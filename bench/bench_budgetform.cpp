// Large budgets through the real budget form and its view, offscreen, on a company database in
// a temporary folder: a stored budget of 1 000 chapters of 100 lines (100 000 lines), and one
// chapter of 30 000 lines.
//
// - FormLeafEdit: one leaf's quantity typed in the open form (model, totals, view), off screen
//   (FormLeafEditShown: on screen); its reference, ModelLeafEdit, is the same write on the
//   bare line model.
// - FormSheetEdit: one value typed in the measurement sheet (100 rows) of a line on screen in
//   the open form of 100 chapters of 100 lines (10 000 lines): the sheet, the line's quantity,
//   the tree, the totals and both views; its reference, SheetModelEdit, is the same write on the
//   sheet's model over a bare line model of the same budget, and FormLeafEdit on that budget
//   is the same change typed as the line's quantity.
// - FormUndoStep: one step (a quantity typed) undone or redone in the open form of 10 000
//   lines; FormPaste100: 100 lines pasted into it.
// - FormOpen: opening the stored budget in a new form; its reference, LoadRecord, reads the
//   same budget from the database as a record.
// - FormSaveOneChange: saving after changing one line; FormSaveAfterUndo: saving after a step
//   undone; FormSaveNew: saving the whole budget as a new one; their reference, InsertFloor,
//   writes the same rows with one prepared statement in one transaction.
#include "benchbudgets.h"
#include "benchcompany.h"
#include "core/base/money.h"
#include "core/budget/budgetlines.h"
#include "core/budget/lineclipboard.h"
#include "core/budget/measuremodel.h"
#include "core/budget/treemodel.h"
#include "core/data/budgetdao.h"
#include "core/data/companyschema.h"
#include "core/data/connections.h"
#include "core/data/schema.h"
#include "core/data/statement.h"
#include "ui/budget/formbudget.h"
#include "ui/budget/measuresheet.h"
#include "ui_formbudget.h"

#include <QApplication>
#include <QMimeData>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>

#include "benchmain.h"
#include "memory.h"
#include "offscreenapplication.h"

#include <map>
#include <memory>

namespace C = BudgetColumn;

namespace {

BenchCompanies::FormCompany &company()
{
    static BenchCompanies::FormCompany c(QStringLiteral("bench-form-company"));
    return c;
}

// The stored budget of that shape, saved once per run.
QString storedBudget(int chapters, int perChapter)
{
    static std::map<std::pair<int, int>, QString> stored;
    const auto key = std::make_pair(chapters, perChapter);
    const auto found = stored.find(key);
    if (found != stored.end())
        return found->second;
    company();
    BudgetDocument document;
    document.header.type = "PR";
    document.header.code = QString("B%1x%2").arg(chapters).arg(perChapter);
    document.header.title = "Obra grande";
    document.header.customerCode = "";
    document.header.customerName = "";
    document.lines = BenchBudgets::lines(chapters, perChapter);
    QString problem;
    if (!BudgetDAO::save(document, QString(), &problem))
        qFatal("cannot store the budget: %s", qPrintable(problem));
    {
        // Saved once by the form, the budget is stored as the form stores it (chapter prices
        // as the sums of their lines).
        auto form = std::make_unique<formBudget>(QString(), 0);
        form->openDocument(document.header.code);
        form->save();
    }
    stored.emplace(key, document.header.code);
    return document.header.code;
}

std::unique_ptr<formBudget> openForm(const QString &code)
{
    // As the main window opens a budget in a tab: the document read, then the form shown.
    auto form = std::make_unique<formBudget>(QString(), 0);
    form->resize(1200, 700);
    form->openDocument(code);
    form->show();
    form->form()->tabWidget->setCurrentIndex(1);
    QCoreApplication::processEvents();
    return form;
}

int chaptersOf(const benchmark::State &state)
{
    return int(state.range(0));
}
int perChapterOf(const benchmark::State &state)
{
    return int(state.range(1));
}
} // namespace

static void BM_FormLeafEdit(benchmark::State &state)
{
    auto form = openForm(storedBudget(chaptersOf(state), perChapterOf(state)));
    TreeModel *m = form->lineModel();
    const QModelIndex chapter = m->index(m->rowCount() / 2, 0);
    const QModelIndex leaf = m->index(m->rowCount(chapter) / 2, 0, chapter);
    int i = 0;
    for (auto _ : state) {
        form->setCellText(QString::number(2 + (++i % 5)), leaf, C::Quantity);
        QCoreApplication::processEvents();
    }
    state.counters["total"] = m->index(chapter.row(), C::SalePrice).data(Qt::EditRole).toDouble();
    state.counters["rss_MB"] = double(BenchMemory::statusBytes("VmRSS")) / 1e6;
}
BENCHMARK(BM_FormLeafEdit)
    ->Args({1000, 100})
    ->Args({100, 100})
    ->Args({1, 30000})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5);

// The same with the line on screen (the first chapter's second line): its row is painted.
static void BM_FormLeafEditShown(benchmark::State &state)
{
    auto form = openForm(storedBudget(chaptersOf(state), perChapterOf(state)));
    TreeModel *m = form->lineModel();
    const QModelIndex leaf = m->index(1, 0, m->index(0, 0));
    int i = 0;
    for (auto _ : state) {
        form->setCellText(QString::number(2 + (++i % 5)), leaf, C::Quantity);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_FormLeafEditShown)->Args({1000, 100})->Unit(benchmark::kMicrosecond)->Repetitions(5);

// One step undone or redone in the open form (every other iteration each): the lines put back
// as they were, priced again, the tree expanded and the totals shown.
static void BM_FormUndoStep(benchmark::State &state)
{
    auto form = openForm(storedBudget(chaptersOf(state), perChapterOf(state)));
    TreeModel *m = form->lineModel();
    const QModelIndex chapter = m->index(m->rowCount() / 2, 0);
    form->setCellText("7", m->index(m->rowCount(chapter) / 2, 0, chapter), C::Quantity);
    QCoreApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        if (++i % 2)
            form->undo();
        else
            form->redo();
        QCoreApplication::processEvents();
    }
    state.counters["total"] = form->cost();
}
BENCHMARK(BM_FormUndoStep)->Args({100, 100})->Unit(benchmark::kMillisecond)->Repetitions(5);

// 100 lines pasted (from the program's clipboard format) after a line of the open form; each
// paste undone outside the timing.
static void BM_FormPaste100(benchmark::State &state)
{
    auto form = openForm(storedBudget(chaptersOf(state), perChapterOf(state)));
    TreeModel *m = form->lineModel();
    QMimeData mime;
    mime.setData(LineClipboard::mimeType,
                 LineClipboard::encode(BenchBudgets::lines(1, 100).first().children));
    const QModelIndex chapter = m->index(m->rowCount() / 2, 0);
    form->form()->treeView->setCurrentIndex(m->index(3, C::Code, chapter));
    for (auto _ : state) {
        if (!form->pasteLines(&mime))
            state.SkipWithError("nothing pasted");
        QCoreApplication::processEvents();
        state.PauseTiming();
        form->undo();
        QCoreApplication::processEvents();
        form->form()->treeView->setCurrentIndex(
            m->index(3, C::Code, m->index(m->rowCount() / 2, 0)));
        state.ResumeTiming();
    }
    state.counters["total"] = form->cost();
}
BENCHMARK(BM_FormPaste100)->Args({100, 100})->Unit(benchmark::kMillisecond)->Repetitions(5);

namespace {
// A sheet of `rows` rows: comments, units, lengths and heights, a deduction now and then, a
// partial subtotal every ten rows.
QVector<MeasureRow> sheetRows(int rows)
{
    QVector<MeasureRow> sheet;
    for (int i = 0; i < rows; ++i) {
        MeasureRow r;
        if (i % 10 == 9) {
            r.kind = MeasureRow::PartialSubtotal;
        } else {
            r.comment = QString("Tramo %1").arg(i + 1);
            r.factors = {i % 7 == 3 ? -1.0 : 2.0, 3.5 + i * 0.01, {}, 2.7};
        }
        sheet.append(r);
    }
    return sheet;
}
} // namespace

static void BM_FormSheetEdit(benchmark::State &state)
{
    auto form = openForm(storedBudget(chaptersOf(state), perChapterOf(state)));
    TreeModel *m = form->lineModel();
    const QModelIndex line = m->index(1, 0, m->index(0, 0));
    m->setMeasures(line, sheetRows(int(state.range(2))));
    form->form()->treeView->setCurrentIndex(line.sibling(line.row(), C::Title));
    QCoreApplication::processEvents();
    MeasureModel *sheet = form->measureSheet()->model();
    if (!form->measureSheet()->isVisible() || sheet->rows().size() != state.range(2))
        state.SkipWithError("the sheet is not shown");
    const QModelIndex cell = sheet->index(sheet->rows().size() / 2, MeasureModel::Length);
    int i = 0;
    for (auto _ : state) {
        sheet->setData(cell, QString::number(2 + (++i % 5)), Qt::EditRole);
        QCoreApplication::processEvents();
    }
    state.counters["quantity"] =
        line.sibling(line.row(), C::Quantity).data(Qt::EditRole).toDouble();
}
BENCHMARK(BM_FormSheetEdit)->Args({100, 100, 100})->Unit(benchmark::kMicrosecond)->Repetitions(5);

static void BM_SheetModelEdit(benchmark::State &state)
{
    TreeModel m(TreeModel::budgetHeaders(), QString());
    BudgetLines::load(m, BenchBudgets::lines(chaptersOf(state), perChapterOf(state)));
    const QModelIndex line = m.index(1, 0, m.index(0, 0));
    m.setMeasures(line, sheetRows(int(state.range(2))));
    MeasureModel sheet;
    sheet.setLine(&m, line);
    const QModelIndex cell = sheet.index(sheet.rows().size() / 2, MeasureModel::Length);
    int i = 0;
    for (auto _ : state)
        sheet.setData(cell, QString::number(2 + (++i % 5)), Qt::EditRole);
}
BENCHMARK(BM_SheetModelEdit)->Args({100, 100, 100})->Unit(benchmark::kMicrosecond)->Repetitions(5);

static void BM_ModelLeafEdit(benchmark::State &state)
{
    TreeModel m(TreeModel::budgetHeaders(), QString());
    BudgetLines::load(m, BenchBudgets::lines(chaptersOf(state), perChapterOf(state)));
    const QModelIndex chapter = m.index(m.rowCount() / 2, 0);
    const QModelIndex leaf = m.index(m.rowCount(chapter) / 2, C::Quantity, chapter);
    int i = 0;
    for (auto _ : state)
        m.setData(leaf, QString::number(2 + (++i % 5)), Qt::EditRole);
}
BENCHMARK(BM_ModelLeafEdit)
    ->Args({1000, 100})
    ->Args({1, 30000})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5);

static void BM_FormOpen(benchmark::State &state)
{
    const QString code = storedBudget(chaptersOf(state), perChapterOf(state));
    double total = 0;
    for (auto _ : state) {
        auto form = openForm(code);
        total = form->price();
        state.PauseTiming();
        form.reset();
        state.ResumeTiming();
    }
    state.counters["total"] = total;
    state.counters["peak_MB"] = double(BenchMemory::peakMemory()) / 1e6;
}
BENCHMARK(BM_FormOpen)
    ->Args({1000, 100})
    ->Args({1, 10000})
    ->Args({1, 30000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);

// The form's model alone taking the record's lines.
static void BM_ModelLoad(benchmark::State &state)
{
    const QVector<BudgetLine> lines = BenchBudgets::lines(chaptersOf(state), perChapterOf(state));
    for (auto _ : state) {
        state.PauseTiming();
        auto m = std::make_unique<TreeModel>(TreeModel::budgetHeaders(), QString());
        state.ResumeTiming();
        BudgetLines::load(*m, lines);
        benchmark::DoNotOptimize(m->totals().sale);
        state.PauseTiming();
        m.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ModelLoad)
    ->Args({1000, 100})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);

static void BM_LoadRecord(benchmark::State &state)
{
    const QString code = storedBudget(chaptersOf(state), perChapterOf(state));
    for (auto _ : state) {
        BudgetDocument document;
        BudgetDAO::load(code, document);
        benchmark::DoNotOptimize(document.lines.size());
    }
}
BENCHMARK(BM_LoadRecord)
    ->Args({1000, 100})
    ->Args({1, 30000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);

static void BM_FormSaveOneChange(benchmark::State &state)
{
    auto form = openForm(storedBudget(chaptersOf(state), perChapterOf(state)));
    TreeModel *m = form->lineModel();
    const QModelIndex chapter = m->index(m->rowCount() / 3, 0);
    const QModelIndex leaf = m->index(m->rowCount(chapter) / 3, 0, chapter);
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        form->setCellText(QString::number(2 + (++i % 5)), leaf, C::Quantity);
        state.ResumeTiming();
        form->save();
        if (!form->lastSaveSucceeded())
            state.SkipWithError("the save failed");
    }
}
BENCHMARK(BM_FormSaveOneChange)
    ->Args({1000, 100})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5);

// Saving after a step undone: one quantity typed and stored, another typed and undone, then
// the save timed (the lines the undo put back are what it stores). Each step is checked before
// the save is timed: the first save stored, the undo put the stored quantity back; and once
// timed, the budget read again from the database holds that quantity.
static void BM_FormSaveAfterUndo(benchmark::State &state)
{
    const QString code = storedBudget(chaptersOf(state), perChapterOf(state));
    auto form = openForm(code);
    TreeModel *m = form->lineModel();
    const int chapterRow = m->rowCount() / 3;
    // Found again at each step: an undo puts back copies of the lines it restores.
    auto leaf = [&] {
        const QModelIndex chapter = m->index(chapterRow, 0);
        return m->index(m->rowCount(chapter) / 3, 0, chapter);
    };
    int i = 0;
    double stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        stored = 2 + (++i % 5);
        form->setCellText(QString::number(stored), leaf(), C::Quantity);
        QCoreApplication::processEvents();
        form->save();
        const bool firstSaved = form->lastSaveSucceeded();
        form->setCellText(QString::number(10 + i % 5), leaf(), C::Quantity);
        QCoreApplication::processEvents();
        form->undo();
        QCoreApplication::processEvents();
        const bool putBack = BudgetLines::lineAt(*m, leaf()).quantity == stored;
        state.ResumeTiming();
        if (!firstSaved || !putBack) {
            state.SkipWithError(!firstSaved ? "the first save failed"
                                            : "the undo did not put the stored quantity back");
            return;
        }
        form->save();
        if (!form->lastSaveSucceeded()) {
            state.SkipWithError("the save failed");
            return;
        }
    }
    BudgetDocument read;
    if (!BudgetDAO::load(code, read) ||
        read.lines.value(chapterRow)
                .children.value(m->rowCount(m->index(chapterRow, 0)) / 3)
                .quantity != stored)
        state.SkipWithError("the budget read again does not hold the quantity saved");
}
BENCHMARK(BM_FormSaveAfterUndo)
    ->Args({1000, 100})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5);

static void BM_FormSaveNew(benchmark::State &state)
{
    company();
    const QVector<BudgetLine> lines = BenchBudgets::lines(chaptersOf(state), perChapterOf(state));
    for (auto _ : state) {
        state.PauseTiming();
        auto form = std::make_unique<formBudget>(QString(), 0);
        BudgetLines::load(*form->lineModel(), lines);
        state.ResumeTiming();
        form->save();
        state.PauseTiming();
        if (!form->lastSaveSucceeded())
            state.SkipWithError("the save failed");
        BudgetDAO::removeWithLines(form->documentCode());
        form.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FormSaveNew)
    ->Args({1000, 100})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);

// The floor of writing the budget's rows: the same number of rows, with the same columns,
// through one prepared statement with positional binding in one transaction.
static void BM_InsertFloor(benchmark::State &state)
{
    company();
    const QVector<BudgetDAO::LineData> rows =
        BudgetRows::of("FLOOR", 1, BenchBudgets::lines(chaptersOf(state), perChapterOf(state)));
    for (auto _ : state) {
        // Held open in one transaction, rolled back once timed.
        auto t = std::make_unique<Transaction>(Connections::company());
        QSqlQuery q(Connections::company());
        q.prepare("INSERT INTO SALEPROPOSALDATA (ID, SALEDOCUMENT_CODE, VERSION, NODEINDEX, "
                  "ELEMENT_CODE, ELEMENT_TYPE, ELEMENT_INDEX, ELEMENT_TITLE, "
                  "ELEMENT_DESCRIPTION, ELEMENT_UNIT_AMOUNT, ELEMENT_TOTAL_AMOUNT, ELEMENT_UNIT, "
                  "ELEMENT_PRICE, BENEFIT, DISCOUNT, TAX, PRINT, CREATEDBY) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (const BudgetDAO::LineData &l : rows) {
            for (const QVariant &v :
                 {QVariant(l.id), QVariant(l.documentCode), QVariant(l.version),
                  QVariant(l.nodeIndex), QVariant(l.elementCode), QVariant(l.elementType),
                  QVariant(l.elementIndex), QVariant(l.elementTitle),
                  QVariant(l.elementDescription), QVariant(l.unitAmount), QVariant(l.totalAmount),
                  QVariant(l.unit), QVariant(l.price), QVariant(l.benefit), QVariant(l.discount),
                  QVariant(l.tax), QVariant(l.print), QVariant(l.createdBy)})
                q.addBindValue(v);
            if (!q.exec())
                qFatal("the floor's insert failed: %s", qPrintable(q.lastError().text()));
        }
        q.finish();
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertFloor)
    ->Args({1000, 100})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);

CUADRIX_BENCHMARK_MAIN(OffscreenApplication)
