// The printed budget of 600 lines (20 chapters of 29 lines, a description on every third
// line, some in HTML): working out the report from the budget's tree, laying it out on A4,
// and writing the whole PDF file.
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

#include "benchmain.h"
#include "offscreenapplication.h"

namespace {
QVector<BudgetDAO::LineData> lines600()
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
            lines << l;
        }
    }
    return lines;
}

// The 600 lines in a budget's tree, priced as the budget form prices them.
const TreeModel &tree600()
{
    static TreeModel *model = [] {
        auto *m = new TreeModel(TreeModel::budgetHeaders(), QString());
        BudgetLines::load(*m, lines600());
        return m;
    }();
    return *model;
}

BudgetReport report600()
{
    BudgetDAO::Data header;
    header.code = "(PRO600)";
    header.title = "Edificio de 12 viviendas";
    header.createdAt = QDate(2026, 2, 16);
    header.validUntil = QDate(2026, 3, 18);
    BudgetReport report = BudgetReport::fromTree(tree600(), header);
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

static void BM_ReportFromTree600(benchmark::State &state)
{
    tree600();
    for (auto _ : state) {
        BudgetReport report = report600();
        benchmark::DoNotOptimize(report.total);
    }
}
BENCHMARK(BM_ReportFromTree600)->Unit(benchmark::kMillisecond);

static void BM_Layout600(benchmark::State &state)
{
    const BudgetReport report = report600();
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
BENCHMARK(BM_Layout600)->Unit(benchmark::kMillisecond);

// Everything the "Exportar PDF" button does after the file name: report, layout, paint, file.
static void BM_WritePdf600(benchmark::State &state)
{
    tree600();
    QTemporaryDir dir;
    const QString file = dir.filePath("presupuesto.pdf");
    for (auto _ : state) {
        QString error;
        if (!BudgetReportDocument::writePdf(report600(), file, &error))
            state.SkipWithError(qPrintable(error));
    }
    state.counters["bytes"] = double(QFileInfo(file).size());
}
BENCHMARK(BM_WritePdf600)->Unit(benchmark::kMillisecond);

// Fonts and images need a GUI application; no screen is needed.
CUADRIX_BENCHMARK_MAIN(OffscreenApplication)
