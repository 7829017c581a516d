// "Excel" and "CSV" in the window: the budget in front (with what the form shows, unsaved
// changes included) or the element list, to the file the user chooses, told in Spanish.
#include "dialogs.h"
#include "testmain.h"
#include "ui_formbudget.h"

#include "core/budget/budgetdocument.h"
#include "core/budget/treemodel.h"
#include "core/catalogue/elementclass.h"
#include "core/data/budgetdao.h"
#include "core/data/elementdao.h"
#include "core/export/spreadsheets.h"
#include "ui/app/mapplication.h"
#include "ui/budget/formbudget.h"
#include "ui/budget/resourcesview.h"
#include "ui/catalogue/formelementlist.h"
#include "ui/ribbon/saribbonbar.h"
#include "ui/ribbon/saribboncategory.h"
#include "ui/ribbon/saribbonpannel.h"
#include "ui/ribbon/saribbontoolbutton.h"
#include "ui/workspace/mainwindow.h"

#include <QAction>
#include <QFile>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>

using namespace cuadrix::test;

// Lets the enum travel as a test data column and through QFETCH. The macro has to stand outside
// any namespace and before its first use in addColumn().
Q_DECLARE_METATYPE(SheetExport::Format)

namespace {

// Given to the window in each test that exports. theRibbonStillFits leaves it out and finds the
// export buttons disabled.
const char companyName[] = "Reformas Hoja S.L.";

// Stores the budget P-21 that the tests open: one chapter with one line, 24,5 × 31,125 = 762,5625,
// shown as 762,56.
void storeBudget()
{
    BudgetLine tiles;
    tiles.code = "E10";
    // The semicolon and the quotes are there for the CSV: the first is its separator, the second
    // its quoting character, so this title comes out right only if it is quoted and its quotes are
    // doubled.
    tiles.title = "Alicatado; azulejo \"blanco\"";
    tiles.unit = "m2";
    tiles.quantity = 24.5;
    tiles.unitPrice = 31.125;
    BudgetLine chapter;
    chapter.title = "Revestimientos";
    // The line is copied into the chapter, and the chapter into the document below, so each must
    // be filled in before it is handed on.
    chapter.children = {tiles};
    BudgetDocument document;
    document.header.type = "PR";
    document.header.code = "P-21";
    document.header.title = "Reforma de cocina";
    document.header.customerCode = "";
    document.header.customerName = "Ana Ruiz";
    document.lines = {chapter};
    QString problem;
    // QVERIFY in a helper would only return from the helper and let the tests go on without their
    // budget, so a failure ends the program.
    if (!BudgetDAO::save(document, QString(), &problem))
        qFatal("cannot store the budget: %s", qPrintable(problem));
}

// The texts of an xlsx file's cells (its shared strings), as unzip finds them.
QByteArray xlsxStrings(const QString &file)
{
    QProcess unzip;
    // An xlsx file is a zip archive, and -p writes the named part to standard output. Numbers are
    // not among the shared strings, so amounts cannot be looked for in this text. A failed unzip
    // gives an empty result.
    unzip.start("unzip", {"-p", file, "xl/sharedStrings.xml"});
    unzip.waitForFinished(30000);
    return unzip.exitCode() == 0 ? unzip.readAllStandardOutput() : QByteArray();
}

QString actionName(SheetExport::Format format)
{
    // These are the object names of the window's actions, by which findChild() looks them up.
    // Anything other than Xlsx gets the CSV action, so a third format would need a case of its
    // own.
    return format == SheetExport::Format::Xlsx ? "actionExportXlsx" : "actionExportCsv";
}

} // namespace

// The tests share the stored P-21 and none saves it. The 30 typed in the first export therefore
// stays in that form, and the resources test still counts 24,5.
class TestSheetExport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_files;

private slots:
    void initTestCase()
    {
        openTestCompany("B70000007");
        // The codes start differently so that the filter "MO" of the element list test keeps the
        // second element and hides this one.
        QVERIFY(ElementDAO::create(
            {"MT10", "Azulejo blanco 20×20", "", "m2", ElementClasses::Material, 12.4}));
        QVERIFY(ElementDAO::create(
            {"MO10", "Oficial alicatador", "", "h", ElementClasses::Manpower, 19.75}));
        storeBudget();
    }

    // Shared by the tests that run once for each format. Qt Test takes a slot whose name ends in
    // _data as a source of rows, not as a test, so this can stand among the slots.
    void formats_data()
    {
        QTest::addColumn<SheetExport::Format>("format");
        QTest::newRow("xlsx") << SheetExport::Format::Xlsx;
        QTest::newRow("csv") << SheetExport::Format::Csv;
    }

    // The ribbon's button writes the budget in front as the form shows it: a quantity typed
    // and not yet saved is in the file.
    void theRibbonExportsTheBudgetInFront_data() { formats_data(); }
    void theRibbonExportsTheBudgetInFront()
    {
        QFETCH(SheetExport::Format, format);
        MainWindow window;
        MApplication::instance()->setMainWindow(&window);
        window.setCompany(companyName);
        formBudget *form = window.openBudget("P-21");
        QVERIFY(form);
        TreeModel *model = form->lineModel();
        // The inner index is the chapter, the first top-level row; the line E10 is the first row
        // under it.
        const QModelIndex tiles = model->index(0, BudgetColumn::Quantity, model->index(0, 0));
        QVERIFY(model->setData(tiles, 30.0, Qt::EditRole));

        const QString target = m_files.filePath(QString("cocina") + SheetExport::suffix(format));
        // Both must be in place before the trigger: the export asks for its file and reports the
        // result while trigger() is still running, as the checks right after it show.
        MessageRecorder messages;
        FileAnswer file{target};
        QAction *action = window.findChild<QAction *>(actionName(format));
        QVERIFY(action && action->isEnabled());
        action->trigger();
        QCOMPARE(file.requests().size(), 1);
        // The dialog is offered a full path whose file name is made of the budget's code, its
        // title and the format's suffix.
        QVERIFY2(file.requests().first().directory.endsWith("/P-21 Reforma de cocina" +
                                                            SheetExport::suffix(format)),
                 qPrintable(file.requests().first().directory));
        QCOMPARE(messages.texts(), QStringList({"Hoja de cálculo guardada en «" + target + "»."}));

        // 30 × 31,125 is 933,75 (24,5 as stored would be 762,56).
        if (format == SheetExport::Format::Csv) {
            const QString text = QString::fromUtf8(fileBytes(target));
            // "1.1" is the first line of the first chapter. Fields are parted by semicolons, as
            // the comma marks the decimals, and rows end in CR LF. The quantity has two decimals
            // and the price three, so 31,125 is not cut.
            QVERIFY2(text.contains("1.1;E10;m2;\"Alicatado; azulejo \"\"blanco\"\"\";30,00;"
                                   "31,125;933,75\r\n"),
                     qPrintable(text));
            QVERIFY(text.contains(";Presupuesto de ejecución material;;;933,75\r\n"));
        } else {
            const QByteArray strings = xlsxStrings(target);
            QVERIFY(strings.contains("P-21 · Reforma de cocina"));
            QVERIFY(strings.contains("Ana Ruiz"));
            // Quotes need no escaping in XML text, so here the title is found as typed, without
            // the doubled quotes of the CSV.
            QVERIFY(strings.contains("Alicatado; azulejo \"blanco\""));
        }
    }

    // With the "Recursos" tab in front, the ribbon's button writes the budget's resources.
    void theResourcesTabInFrontIsExported()
    {
        MainWindow window;
        MApplication::instance()->setMainWindow(&window);
        window.setCompany(companyName);
        formBudget *form = window.openBudget("P-21");
        QVERIFY(form);
        // The same button as in the test above; the tab in front alone decides that the resources
        // are written and not the budget's lines.
        form->form()->tabWidget->setCurrentWidget(form->resourcesView());
        const QString target = m_files.filePath("recursos.csv");
        MessageRecorder messages;
        FileAnswer file{target};
        window.findChild<QAction *>(actionName(SheetExport::Format::Csv))->trigger();
        QCOMPARE(file.requests().size(), 1);
        QVERIFY2(file.requests().first().directory.endsWith("/Recursos P-21 Reforma de cocina.csv"),
                 qPrintable(file.requests().first().directory));
        // The columns are not those of the budget's file: there is no numbering, the unit follows
        // the title, and the quantity has three decimals, 24,500. The class heading carries its
        // amount alone.
        const QString text = QString::fromUtf8(fileBytes(target));
        // The one line, of no class of its own: "Otros", 24,5 × 31,125.
        QVERIFY2(text.startsWith(
                     QString::fromUtf8("\xEF\xBB\xBF") +
                     "Código;Resumen;Ud;Cantidad;Precio;Importe\r\n;Otros;;;;762,56\r\n"
                     "E10;\"Alicatado; azulejo \"\"blanco\"\"\";m2;24,500;31,125;762,56\r\n"),
                 qPrintable(text));
        QVERIFY(text.contains(";Presupuesto de ejecución material;;;;762,56\r\n"));
    }

    // Nothing in front but the docks: the element list, as the dock shows it, filters applied.
    void withoutABudgetTheElementListIsExported_data() { formats_data(); }
    void withoutABudgetTheElementListIsExported()
    {
        QFETCH(SheetExport::Format, format);
        MainWindow window;
        MApplication::instance()->setMainWindow(&window);
        window.setCompany(companyName);
        auto *elements = window.findChild<formElementList *>();
        QVERIFY(elements);
        // The filter goes on the code column, so MO10 stays and MT10 is hidden; the file has to
        // follow what the list shows and not the whole catalogue.
        elements->setColumnFilter(ElementDAO::ListCode, "MO");
        const QString target = m_files.filePath(QString("lista") + SheetExport::suffix(format));
        MessageRecorder messages;
        FileAnswer file{target};
        window.findChild<QAction *>(actionName(format))->trigger();
        QCOMPARE(file.requests().size(), 1);
        QVERIFY(
            file.requests().first().directory.endsWith("/elementos" + SheetExport::suffix(format)));
        const QByteArray bytes =
            format == SheetExport::Format::Csv ? fileBytes(target) : xlsxStrings(target);
        // Checked before the absence of the other element: an empty result, as from a failed
        // unzip, would satisfy that second check by itself.
        QVERIFY2(bytes.contains("Oficial alicatador"), bytes.constData());
        QVERIFY(!bytes.contains("Azulejo blanco"));

        // The same from the list's own context menu.
        QStringList menu;
        // Reads the table view's own actions, in order, without opening the menu. An entry added
        // there must be added to the expected list too.
        for (QAction *a : elements->findChild<QTableView *>("tableView")->actions())
            menu << a->text();
        QCOMPARE(menu, QStringList({"Exportar a Excel…", "Exportar a CSV…"}));
    }

    // A file that cannot be written is told, and nothing is left where it was to go.
    void aFailedExportIsToldAndLeavesNothing()
    {
        MainWindow window;
        MApplication::instance()->setMainWindow(&window);
        window.setCompany(companyName);
        formBudget *form = window.openBudget("P-21");
        QVERIFY(form);
        // The folders "no/existe" are never created, so the file cannot be opened for writing.
        const QString target = m_files.filePath("no/existe/p.xlsx");
        MessageRecorder messages;
        FileAnswer file{target};
        // Must come before the export. It keeps the expected warning out of the log and also
        // requires it: the test fails if no such message is written. The pattern stops at the
        // prefix, as the reason after it depends on the system.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Spreadsheets::save error:"));
        // Called on the form instead of through the ribbon, so that the returned value can be
        // checked as well.
        QVERIFY(!form->exportSpreadsheet(SheetExport::Format::Xlsx));
        QCOMPARE(messages.messages().size(), 1);
        QCOMPARE(messages.messages().first().icon, QMessageBox::Warning);
        QCOMPARE(messages.messages().first().title, QString("Exportar a Excel"));
        // The text goes on with the reason for the failure, which may vary, so the comparison ends
        // at the colon.
        QVERIFY2(messages.texts().first().startsWith("No se pudo guardar «" + target + "»: "),
                 qPrintable(messages.texts().first()));
        QVERIFY(!QFile::exists(target));
    }

    // A window 1095 points wide holds the whole ribbon: the window need not grow, every
    // button of the home category is inside it at no less than its least width, and the
    // spreadsheet buttons beside "Exportar PDF" show their captions whole.
    void theRibbonStillFits()
    {
        MainWindow window;
        MApplication::instance()->setMainWindow(&window);
        window.resize(1095, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Lets pending layout work finish, so that the widths measured below are the final ones.
        QCoreApplication::processEvents();
        // A layout that needs more room can push the window past the size asked for, so both the
        // least width it wants and the width it got are checked.
        QVERIFY2(window.minimumSizeHint().width() <= 1095,
                 qPrintable(QString::number(window.minimumSizeHint().width())));
        QCOMPARE(window.width(), 1095);
        SARibbonCategory *home = window.ribbonBar()->categoryPages().first();
        QStringList names;
        for (SARibbonToolButton *b : home->findChildren<SARibbonToolButton *>()) {
            names << b->defaultAction()->objectName();
            const QString where = names.last() + " " + QString::number(b->width());
            QVERIFY2(b->isVisible(), qPrintable(where));
            // Either measure will do as the least width: the hint of the button or a minimum set
            // on it.
            QVERIFY2(b->width() >= b->minimumSizeHint().width() || b->width() >= b->minimumWidth(),
                     qPrintable(where));
            // Takes the button's right edge into the window's coordinates: one 60 wide at x 1035
            // ends at 1095 and just passes.
            QVERIFY2(b->mapTo(&window, QPoint(b->width(), 0)).x() <= window.width(),
                     qPrintable(where));
        }
        for (const char *name : {"actionExportXlsx", "actionExportCsv"}) {
            // The button bears the object name of its action; the type asked for keeps findChild()
            // from considering the action itself.
            auto *button = home->findChild<SARibbonToolButton *>(name);
            QVERIFY(button);
            QCOMPARE(button->buttonType(), SARibbonToolButton::SmallButton);
            // Stricter than the check in the loop above: the full size hint, not the least width,
            // is what leaves room for the whole caption.
            QVERIFY2(button->width() >= button->sizeHint().width(), name);
            QVERIFY(!button->defaultAction()->isEnabled()); // no company yet
            QVERIFY(!button->icon().isNull());
        }
        // Beside the PDF's.
        QCOMPARE(names.indexOf("actionExportXlsx"), names.indexOf("actionExportPdf") + 1);
    }
};

CUADRIX_TEST_MAIN(TestSheetExport)
#include "tst_sheetexport.moc"
