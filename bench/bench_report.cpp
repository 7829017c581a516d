// The printed budget of 600 lines (20 chapters of 29 lines, a description on every third
// line, some in HTML): working out the report from the budget's tree, laying it out on A4,
// and writing the whole PDF file. Then the same for "Mediciones y presupuesto" of the same
// lines with measurement sheets: on every other line a sheet of 8 rows (rooms, a deduction,
// a partial subtotal, a formula and the rows it gives).
#include "core/budget/budgetlines.h"
#include "core/budget/treemodel.h"
#include "core/data/picture.h"
#include "core/report/budgetreport.h"
#include "ui/report/budgetreportdocument.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <optional>

#include "benchmain.h"
#include "offscreenapplication.h"

namespace {
QVector<MeasureRow> sheet(int line)
{
    auto row = [](int kind, const QString &comment,
                  std::initializer_list<std::optional<double>> factors) {
        MeasureRow r;
        r.kind = kind;
        r.comment = comment;
        std::copy(factors.begin(), factors.end(), r.factors.begin());
        return r;
    };
    const double length = 2.5 + 0.1 * (line % 13);
    return {row(MeasureRow::Normal, "Dormitorio principal", {1, length, 3.2, 2.6}),
            row(MeasureRow::Normal, "Dormitorios secundarios", {2, length - 0.7, 2.8, 2.6}),
            row(MeasureRow::Normal, "Hueco de ventana", {-3, 1.2, std::nullopt, 1.1}),
            row(MeasureRow::PartialSubtotal, "Planta primera", {}),
            row(MeasureRow::Expression, "a*b*c/2", {1, length, 1.4}),
            row(MeasureRow::Normal, "Hastial norte", {1, length + 1, 1.6}),
            row(MeasureRow::Normal, "Hastial sur", {1, length + 1, 1.6}),
            row(MeasureRow::CumulativeSubtotal, QString(), {})};
}

QVector<BudgetDAO::LineData> lines600(bool sheets)
{
    QTextDocument html;
    html.setPlainText("Suministro y colocación según planos.\nIncluye medios auxiliares, "
                      "limpieza y retirada de escombros a vertedero autorizado.");
    const QString htmlText = html.toHtml();
    QVector<BudgetDAO::LineData> lines;
    int id = 0;
    for (int c = 0; c < 20; ++c) {
        BudgetDAO::LineData chapter;
        chapter.id = ++id;
        chapter.elementTitle = QString("Capítulo %1 de la obra").arg(c + 1);
        lines << chapter;
        for (int i = 1; i < 30; ++i) {
            BudgetDAO::LineData l;
            l.id = ++id;
            l.elementIndex = chapter.id;
            l.elementCode = QString("EL%1").arg(l.id, 6, 10, QChar('0'));
            l.elementType = "MT";
            l.elementTitle = QString("Partida de obra número %1").arg(l.id);
            if (i % 3 == 0)
                l.elementDescription = i % 2 ? htmlText
                                             : QString("Texto de la partida %1, con sus "
                                                       "condiciones de ejecución y abono.")
                                                   .arg(l.id);
            l.unitAmount = 1.25 * (i % 7 + 1);
            l.unit = "m2";
            l.price = 3.335 + 0.77 * i;
            l.benefit = (i % 3) * 5;
            if (sheets && i % 2 == 1)
                l.measures = sheet(l.id);
            lines << l;
        }
    }
    return lines;
}

// The 600 lines in a budget's tree, priced as the budget form prices them; with sheets, the
// lines that have one take its total as their quantity.
const TreeModel &tree600(bool sheets = false)
{
    auto load = [](bool withSheets) {
        auto *m = new TreeModel(TreeModel::budgetHeaders(), QString());
        BudgetLines::load(*m, lines600(withSheets));
        return m;
    };
    static TreeModel *plain = load(false);
    static TreeModel *measured = load(true);
    return *(sheets ? measured : plain);
}

// The plain form of the lines without sheets, or the measurements form of those with them.
BudgetReport report600(BudgetReport::Content content = BudgetReport::Content::Budget)
{
    const bool sheets = content == BudgetReport::Content::MeasuresAndBudget;
    BudgetDAO::Data header;
    header.code = "(PRO600)";
    header.title = "Edificio de 12 viviendas";
    header.createdAt = QDate(2026, 2, 16);
    header.validUntil = QDate(2026, 3, 18);
    BudgetReport report = BudgetReport::fromTree(tree600(sheets), header, content);
    QImage logo(360, 140, QImage::Format_RGB32);
    logo.fill(QColor(31, 59, 99));
    report.company.name = "Reformas Prueba S.L.";
    report.company.taxCode = "B60000006";
    report.company.address = QStringList{"Calle Mayor, 12", "50001 Zaragoza"};
    report.company.logo = encodePicture(logo);
    report.client.name = "Juana López Sanz";
    return report;
}
} // namespace

static void reportFromTree(benchmark::State &state, BudgetReport::Content content)
{
    tree600(content == BudgetReport::Content::MeasuresAndBudget);
    for (auto _ : state) {
        BudgetReport report = report600(content);
        benchmark::DoNotOptimize(report.total);
    }
}

static void layout(benchmark::State &state, BudgetReport::Content content)
{
    const BudgetReport report = report600(content);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    BudgetReportDocument::setupPage(&writer);
    int pages = 0;
    for (auto _ : state) {
        BudgetReportDocument document(report);
        pages = document.layout(&writer);
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = pages;
}

// Everything the "Exportar PDF" button does after the file name: report, layout, paint, file.
static void writePdf(benchmark::State &state, BudgetReport::Content content)
{
    tree600(content == BudgetReport::Content::MeasuresAndBudget);
    QTemporaryDir dir;
    const QString file = dir.filePath("presupuesto.pdf");
    for (auto _ : state) {
        QString error;
        if (!BudgetReportDocument::writePdf(report600(content), file, &error))
            state.SkipWithError(qPrintable(error));
    }
    state.counters["bytes"] = double(QFileInfo(file).size());
}

static void BM_ReportFromTree600(benchmark::State &state)
{
    reportFromTree(state, BudgetReport::Content::Budget);
}
BENCHMARK(BM_ReportFromTree600)->Unit(benchmark::kMillisecond);

static void BM_Layout600(benchmark::State &state)
{
    layout(state, BudgetReport::Content::Budget);
}
BENCHMARK(BM_Layout600)->Unit(benchmark::kMillisecond);

static void BM_WritePdf600(benchmark::State &state)
{
    writePdf(state, BudgetReport::Content::Budget);
}
BENCHMARK(BM_WritePdf600)->Unit(benchmark::kMillisecond);

static void BM_ReportFromTree600Measures(benchmark::State &state)
{
    reportFromTree(state, BudgetReport::Content::MeasuresAndBudget);
}
BENCHMARK(BM_ReportFromTree600Measures)->Unit(benchmark::kMillisecond);

static void BM_Layout600Measures(benchmark::State &state)
{
    layout(state, BudgetReport::Content::MeasuresAndBudget);
}
BENCHMARK(BM_Layout600Measures)->Unit(benchmark::kMillisecond);

static void BM_WritePdf600Measures(benchmark::State &state)
{
    writePdf(state, BudgetReport::Content::MeasuresAndBudget);
}
BENCHMARK(BM_WritePdf600Measures)->Unit(benchmark::kMillisecond);

// The whole set a budget is delivered with: measurements, both price tables (each line a
// unit of work), the budget and its summary.
static void BM_WritePdf600Set(benchmark::State &state)
{
    BudgetDAO::Data header;
    header.code = "(PRO600)";
    header.title = "Edificio de 12 viviendas";
    header.createdAt = QDate(2026, 2, 16);
    BudgetReport::Selection selection;
    selection.documents = BudgetReport::allDocuments();
    const BudgetReport report = BudgetReport::fromTree(tree600(true), header, selection);
    QTemporaryDir dir;
    const QString file = dir.filePath("conjunto.pdf");
    for (auto _ : state) {
        QString error;
        if (!BudgetReportDocument::writePdf(report, file, &error))
            state.SkipWithError(qPrintable(error));
    }
    state.counters["bytes"] = double(QFileInfo(file).size());
}
BENCHMARK(BM_WritePdf600Set)->Unit(benchmark::kMillisecond);

// Fonts and images need a GUI application; no screen is needed.
CUADRIX_BENCHMARK_MAIN(OffscreenApplication)
