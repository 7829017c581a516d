/*
 * Loads a small budget into a form's line model and checks the resources tab that is worked out
 * from it, from the table on screen to the PDF and the print preview. budget() gives the lines,
 * shown() turns the tab's model into text so that a whole table is compared at once, and pdfText()
 * reads the exported file back with the external pdftotext program, which must be installed. Each
 * test makes its own form or window, but they share the company database opened in initTestCase.
 * Elements added by the catalogue test therefore stay there for the test declared after it.
 */
#include "budgetfixtures.h"
#include "databaseprobe.h"
#include "dialogs.h"
#include "testmain.h"
#include "ui_formbudget.h"

#include "core/budget/budgetlines.h"
#include "core/budget/treemodel.h"
#include "core/data/connections.h"
#include "core/data/elementdao.h"
#include "core/data/enterprisedao.h"
#include "ui/budget/formbudget.h"
#include "ui/budget/resourcesview.h"
#include "ui/workspace/mainwindow.h"

#include <QAction>
#include <QDialog>
#include <QProcess>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>

using namespace cuadrix::test;
namespace C = BudgetColumn;

namespace {

// One chapter:
//   U01 m2, 10: MO01 0,5 h × 18,40 = 9,20; MT01 2 × 10,25 = 20,50; %MA 2 % of 29,70 = 0,59;
//       30,29 × 10 = 302,90
//   U02 ud, measured 3 + 2 × 1,5 = 6: MO01 1 h × 18,40; MQ01 0,25 h × 45 = 11,25;
//       29,65 × 6 = 177,90
//   PEM 480,80. Resources: MO01 11 h = 202,40; MQ01 1,5 h = 67,50; MT01 20 = 205,00;
//   %MA 0,2 × 29,70 = 5,94; they come to 480,84: the roundings, -0,04.
QVector<BudgetLine> budget()
{
    // Quantity and price go in as 0 because both are derived: the quantity from the measure rows
    // added below, the price from the children, 18,40 + 11,25 = 29,65.
    BudgetLine measured = typedLine(
        "U02", "CO", "ud", 0, 0,
        {typedLine("MO01", "MO", "h", 1, 18.40), typedLine("MQ01", "MQ", "h", 0.25, 45.00)});
    MeasureRow a;
    // A factor left empty does not multiply, rather than counting as zero: this row is worth 3,
    // the next one 2 × 1,5 = 3, and the line measures 6.
    a.factors = {3.0, {}, {}, {}};
    MeasureRow b;
    b.factors = {2.0, 1.5, {}, {}};
    measured.measures = {a, b};
    // The percentage line holds its rate as a fraction, 0,02, and the base it applies to as its
    // price: 9,20 + 20,50 = 29,70.
    return {typedLine("01", QString(), QString(), 1, 0,
                      {typedLine("U01", "CO", "m2", 10, 0,
                                 {typedLine("MO01", "MO", "h", 0.5, 18.40),
                                  typedLine("MT01", "MT", "t", 2, 10.25),
                                  typedLine("%MA", "%", "%", 0.02, 29.70)}),
                       measured})};
}

// The table as text: one line per row, headings without indent, resources indented.
QStringList shown(const QStandardItemModel *m, const QModelIndex &parent = QModelIndex())
{
    // Goes depth first, so the resources follow their heading. The column count is the top level's
    // for nested rows too, so a child with fewer cells gives blanks. The indent does not grow with
    // depth, which is enough for the two levels compared here.
    QStringList rows;
    for (int r = 0; r < m->rowCount(parent); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(r, c, parent).data().toString();
        rows << (parent.isValid() ? "  " : "") + cells.join(" | ");
        rows += shown(m, m->index(r, 0, parent));
    }
    return rows;
}

QString pdfText(const QString &file)
{
    QProcess p;
    // The final "-" sends the text to standard output. waitForFinished() is also false when the
    // program cannot be started, so a missing pdftotext ends the run here instead of passing empty
    // text to the checks.
    p.start("pdftotext", {"-layout", file, "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qFatal("pdftotext failed on %s", qPrintable(file));
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestResourcesView : public QObject
{
    Q_OBJECT

    QTemporaryDir m_files;

private slots:
    // The company's name is the one the last test gives its window and then looks for in the PDF,
    // so the two must be changed together.
    void initTestCase()
    {
        openTestCompany("B70000007");
        EnterpriseDAO::Data company;
        company.name = "Obras Recursos S.L.";
        company.cif = "B70000007";
        QVERIFY(EnterpriseDAO::insertDetails(Connections::company(), company, "test details:"));
    }

    void theTabShowsTheResourcesByClass()
    {
        formBudget form(QString(), 0);
        form.show();
        ResourcesView *view = form.resourcesView();
        QVERIFY(view);
        QTabWidget *tabs = form.form()->tabWidget;
        // indexOf() gives -1 for a widget that is not a page, and the text of tab -1 is empty, so
        // this also proves that the view is one of the tabs.
        QCOMPARE(tabs->tabText(tabs->indexOf(view)), QString("Recursos"));
        BudgetLines::load(*form.lineModel(), budget());
        // Hidden, it does not work the lines out.
        QVERIFY(view->isStale());
        QCOMPARE(view->table()->rowCount(), 0);

        // Coming to the front works the lines out at once: the view is no longer stale although no
        // event loop has run in between.
        tabs->setCurrentWidget(view);
        QVERIFY(form.resourcesInFront());
        QVERIFY(!view->isStale());
        // The rounding row counts within "Otros", 5,94 - 0,04 = 5,90, so that the headings add up
        // to the total: 202,40 + 67,50 + 205,00 + 5,90 = 480,80.
        QCOMPARE(shown(view->table()),
                 QStringList({"Mano de obra |  |  |  |  | 202,40 €",
                              "  MO01 | Título MO01 | h | 11,00 | 18,40 € | 202,40 €",
                              "Maquinaria |  |  |  |  | 67,50 €",
                              "  MQ01 | Título MQ01 | h | 1,50 | 45,00 € | 67,50 €",
                              "Materiales |  |  |  |  | 205,00 €",
                              "  MT01 | Título MT01 | t | 20,00 | 10,25 € | 205,00 €",
                              "Otros |  |  |  |  | 5,90 €", "  %MA | Título %MA | % |  |  | 5,94 €",
                              "   | Ajuste por redondeo |  |  |  | -0,04 €",
                              "Total | Presupuesto de ejecución material |  |  |  | 480,80 €"}));
        QVERIFY(view->tree()->isExpanded(view->table()->index(0, 0)));
    }

    // Shown, it follows every change of the lines; hidden, it waits to be shown.
    void theTabFollowsTheLines()
    {
        formBudget form(QString(), 0);
        form.show();
        ResourcesView *view = form.resourcesView();
        TreeModel *m = form.lineModel();
        BudgetLines::load(*m, budget());
        QTabWidget *tabs = form.form()->tabWidget;
        tabs->setCurrentWidget(view);
        // Row 4 is the total, after the four classes. A plain QModelIndex is not kept up to date
        // when its model changes, so the checks after each change ask for a new one.
        const QModelIndex total = view->table()->index(4, ResourcesView::Amount);
        QCOMPARE(total.data().toString(), QString("480,80 €"));

        // U01 at 20: MO01 16 h = 294,40; MT01 40 = 410,00; %MA 0,4 × 29,70 = 11,88; PEM
        // 605,80 + 177,90 = 783,70; the roundings -0,08.
        const QModelIndex u01 = m->index(0, C::Quantity, m->index(0, 0));
        QVERIFY(m->setData(u01, 20.0));
        // The view may catch up from the event loop, so the comparison is retried while events
        // run. U01 now gives 30,29 × 20 = 605,80.
        QTRY_COMPARE(view->table()->index(4, ResourcesView::Amount).data().toString(),
                     QString("783,70 €"));
        QCOMPARE(view->table()->index(0, ResourcesView::Amount).data().toString(),
                 QString("294,40 €"));
        // "Otros" takes in the percentage and the roundings: 11,88 - 0,08 = 11,80.
        QCOMPARE(view->table()->index(3, ResourcesView::Amount).data().toString(),
                 QString("11,80 €"));

        // Another tab in front hides the view, so the removal that follows may only mark it stale.
        tabs->setCurrentIndex(0);
        QVERIFY(m->removeRows(1, 1, m->index(0, 0))); // U02 goes
        // Gives an update queued by the removal its chance to run; the old total found afterwards
        // shows that the hidden view really waits.
        QCoreApplication::processEvents();
        QVERIFY(view->isStale());
        QCOMPARE(view->table()->index(4, ResourcesView::Amount).data().toString(),
                 QString("783,70 €"));
        tabs->setCurrentWidget(view);
        // Without U02: no machinery; MO01 10 h = 184,00; PEM 605,80.
        QCOMPARE(view->resources().pem, 605.80);
        QCOMPARE(view->table()->index(0, ResourcesView::Amount).data().toString(),
                 QString("184,00 €"));
        // A class without resources has no heading, so "Materiales" moves up from row 2 to row 1
        // and the total from row 4 to row 3.
        QCOMPARE(view->table()->index(1, 0).data().toString(), QString("Materiales"));
        QCOMPARE(view->table()->rowCount(), 4);
    }

    // A unit of work priced by its own price, its code composed in the catalogue: broken
    // down by the catalogue. C01 = 2 h of MO01 at 18,40 (36,80) + 0,5 t of MT01 at 10,25
    // (5,13) = 41,93. 3 of them at 45,00 = 135,00: 6 h = 110,40 and 1,5 t = 15,38; 3 × 41,93 =
    // 125,79, so the budget's price is 9,21 over its parts and the roundings come to 0,01.
    void theCatalogueBreaksDownPricedUnits()
    {
        QVERIFY(ElementDAO::create({"MO01", "Oficial", "", "h", 2, 18.40}));
        QVERIFY(ElementDAO::create({"MT01", "Cemento", "", "t", 1, 10.25}));
        QVERIFY(ElementDAO::create({"C01", "Muro", "", "m2", 0, 0}));
        QVERIFY(ElementDAO::addCompositionElement("C01", "MO01", 2));
        QVERIFY(ElementDAO::addCompositionElement("C01", "MT01", 0.5));
        formBudget form(QString(), 0);
        form.show();
        BudgetLines::load(*form.lineModel(), {typedLine("01", QString(), QString(), 1, 0,
                                                        {typedLine("C01", "CO", "m2", 3, 45.00)})});
        form.form()->tabWidget->setCurrentWidget(form.resourcesView());
        // "Otros" closes the gap to the budget's price: 9,21 + 0,01 = 9,22, and 110,40 + 15,38 +
        // 9,22 = 135,00.
        QCOMPARE(shown(form.resourcesView()->table()),
                 QStringList({"Mano de obra |  |  |  |  | 110,40 €",
                              "  MO01 | Oficial | h | 6,00 | 18,40 € | 110,40 €",
                              "Materiales |  |  |  |  | 15,38 €",
                              "  MT01 | Cemento | t | 1,50 | 10,25 € | 15,38 €",
                              "Otros |  |  |  |  | 9,22 €",
                              "   | Ajuste al precio del presupuesto |  |  |  | 9,21 €",
                              "   | Ajuste por redondeo |  |  |  | 0,01 €",
                              "Total | Presupuesto de ejecución material |  |  |  | 135,00 €"}));

        // The cement at 12,00 in the catalogue: 1,5 t = 18,00; C01 = 36,80 + 6,00 = 42,80, 3 ×
        // = 128,40, 6,60 under the budget's price, no rounding left.
        QVERIFY(ElementDAO::update({"MT01", "Cemento", "", "t", 1, 12.00}));
        // No budget line has changed, so this passes only if the view in front follows the
        // catalogue as well as the lines.
        QTRY_COMPARE(form.resourcesView()->resources().groups[BudgetResources::Materials].total,
                     18.00);
        QCOMPARE(form.resourcesView()->resources().adjustment, 6.60);
        // QCOMPARE allows doubles a relative error, which against 0.0 is none: the rounding must
        // be exactly zero, with no residue of binary fractions. Here 110,40 + 18,00 is already
        // 128,40.
        QCOMPARE(form.resourcesView()->resources().rounding, 0.0);
    }

    // The ribbon's Imprimir and Exportar PDF deliver the resources while their tab is in front.
    void theRibbonPrintsTheResourcesInFront()
    {
        MainWindow window;
        MApplication::instance()->setMainWindow(&window);
        window.setCompany("Obras Recursos S.L.");
        formBudget *form = window.createFormBudget();
        form->form()->editCode->setText("OBRA-9");
        // The angle brackets must reach the PDF as typed; taken for markup, the word between them
        // would be lost.
        form->form()->editTitle->setText("Nave <industrial>");
        BudgetLines::load(*form->lineModel(), budget());
        form->form()->tabWidget->setCurrentWidget(form->resourcesView());

        QAction *pdf = window.findChild<QAction *>("actionExportPdf");
        QVERIFY(pdf);
        const QString target = m_files.filePath("recursos.pdf");
        {
            // The inner block ends the recorder and the file answer before the print preview,
            // which is handled by onNextModal() instead.
            MessageRecorder messages;
            FileAnswer file{target};
            pdf->trigger();
            QCOMPARE(file.requests().size(), 1);
            QVERIFY(file.requests().first().directory.contains("Recursos OBRA-9"));
            QCOMPARE(messages.texts(), QStringList({"PDF guardado en «" + target + "»."}));
        }
        const QString text = pdfText(target);
        // Looks for fragments, not whole lines, because the spacing between columns is up to
        // pdftotext. A failure prints the whole text.
        for (const QString &expected : QStringList{
                 "Recursos del presupuesto", "Obras Recursos S.L.", "OBRA-9", "Nave <industrial>",
                 "Mano de obra", "Total mano de obra", "202,40 €", "Total maquinaria", "67,50 €",
                 "Total materiales", "205,00 €", "Total otros", "5,90 €", "Ajuste por redondeo",
                 "-0,04 €", "Presupuesto de ejecución material", "480,80 €", "Página 1 de 1"})
            QVERIFY2(text.contains(expected), qPrintable(expected + " in:\n" + text));

        QString seen;
        // Must be set before the trigger, which does not return while the preview is open. The
        // callback notes the dialog's class and closes it; if no dialog came up, `seen` would stay
        // empty and the comparison would fail.
        onNextModal([&](QWidget *modal) {
            seen = modal->metaObject()->className();
            static_cast<QDialog *>(modal)->reject();
        });
        window.findChild<QAction *>("actionPrintBudget")->trigger();
        QCOMPARE(seen, QString("QPrintPreviewDialog"));
        // The window is local to this test, so the application is made to let go of it before it
        // is destroyed.
        MApplication::instance()->setMainWindow(nullptr);
    }
};

CUADRIX_TEST_MAIN(TestResourcesView)
#include "tst_resourcesview.moc"
