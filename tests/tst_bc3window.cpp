#include "databaseprobe.h"
#include "dialogs.h"
#include "testmain.h"
#include "ui_formbudget.h"

#include "core/catalogue/elementclass.h"
#include "core/data/connections.h"
#include "core/data/elementdao.h"
#include "core/fiebdc/fiebdc.h"
#include "ui/budget/budgetbc3.h"
#include "ui/budget/budgetlist.h"
#include "ui/budget/formbudget.h"
#include "ui/dialogs/dialogimportsummary.h"
#include "ui/ribbon/saribbonbar.h"
#include "ui/ribbon/saribboncategory.h"
#include "ui/ribbon/saribbonpannel.h"
#include "ui/ribbon/saribbontoolbutton.h"
#include "ui/widgets/formbaselist.h"
#include "ui/workspace/mainwindow.h"

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

using namespace cuadrix::test;

namespace {
// A bathroom refurbishment: two measured chapters, two composed items (one with a
// percentage line), and two faults for the import to report: PINT, which no chapter uses,
// states 4.00 where its parts give 4.20, and record 17 has no code.
//   DEM1 = 0.3 × 17 = 5.10                C01 = 10 × 5.10 = 51.00
//   ALI1 = 10.50 + 12.60 + 3.40 = 26.50, + 2 % = 0.53, = 27.03   C02 = 8 × 27.03 = 216.24
const char bathroom[] = "~V|Reformas Prueba|FIEBDC-3/2020\\01012026|prueba||ANSI||2||||\r\n"
                        "~C|REF##||Reforma de baño|267.24||0|\r\n"
                        "~D|REF##|C01#\\1\\1\\C02#\\1\\1\\|\r\n"
                        "~C|C01#||Demoliciones|51||0|\r\n"
                        "~D|C01#|DEM1\\1\\10\\|\r\n"
                        "~C|C02#||Alicatado|216.24||0|\r\n"
                        "~D|C02#|ALI1\\1\\8\\|\r\n"
                        "~C|DEM1|m2|Demolición de alicatado|5.1||0|\r\n"
                        "~D|DEM1|PEON\\1\\0.3\\|\r\n"
                        "~C|ALI1|m2|Alicatado con azulejo|27.03||0|\r\n"
                        "~D|ALI1|OFI\\1\\0.5\\AZU\\1.05\\1\\PEON\\1\\0.2\\%CI\\1\\0.02\\|\r\n"
                        "~T|ALI1|Alicatado con azulejo cerámico de 20x20 cm.|\r\n"
                        "~C|OFI|h|Oficial alicatador|21||1|\r\n"
                        "~C|PEON|h|Peón|17||1|\r\n"
                        "~C|AZU|m2|Azulejo 20x20|12||3|\r\n"
                        "~C|%CI|%|Costes indirectos|0||0|\r\n"
                        "~C||ud|Sin código|1||0|\r\n"
                        "~C|PINT|m2|Pintura plástica|4||0|\r\n"
                        "~D|PINT|OFI\\1\\0.2\\|\r\n"
                        "~M|C01#\\DEM1|1\\1\\|10||\r\n"
                        "~M|C02#\\ALI1|2\\1\\|8||\r\n";

// Enough records for the reader to report progress before it ends (every 2048 records) and
// enough rows for the import to report it many times: one chapter of 3000 items.
QByteArray largeBudget()
{
    // Five records come before the items: the header, the root with its parts, and the chapter
    // with its parts. With the 3000 items that makes 3005, which is past the 2048 at which the
    // reader first reports progress.
    QByteArray text = "~V|Reformas Prueba|FIEBDC-3/2020\\01012026|prueba||ANSI||2||||\r\n"
                      "~C|OBRA##||Obra grande|0||0|\r\n~D|OBRA##|CAP#\\1\\1\\|\r\n"
                      "~C|CAP#||Capítulo|0||0|\r\n~D|CAP#|";
    // The chapter's single ~D record is left open above so that this loop can append the 3000
    // children to it, each as code, factor 1 and yield 2. Codes are padded to four digits, from
    // E0001 to E3000.
    for (int i = 1; i <= 3000; ++i)
        text += QString("E%1\\1\\2\\").arg(i, 4, 10, QChar('0')).toLatin1();
    // Closes the ~D record. Without this separator the item records that follow would run into the
    // chapter's list of parts.
    text += "|\r\n";
    // The same padding as in the first loop, so that each child named by the chapter has its own
    // concept. The cancelling test relies on E0001 being one of these codes.
    for (int i = 1; i <= 3000; ++i)
        text += QString("~C|E%1|ud|Elemento %2|1.5||3|\r\n")
                    .arg(i, 4, 10, QChar('0'))
                    .arg(i)
                    .toLatin1();
    return text;
}

// Asked of the connection on each call and not kept, because init() opens a different company for
// every test and every data row.
QString companyPath()
{
    return Connections::company().databaseName();
}

// Everything an import writes, to tell whether the company changed.
QList<QVariantList> companyRows()
{
    return importedRows(companyPath());
}

// Gives the first column of each row as text, in the order of the query. Callers that compare
// against a fixed list therefore need an ORDER BY, unless one row at most can come back.
QStringList column(const QString &sql)
{
    QStringList values;
    for (const QVariantList &row : DatabaseProbe(companyPath()).rows(sql))
        values << row.value(0).toString();
    return values;
}

// Puts an element in the catalogue before an import, so that its code collides with one in the
// file. Only code, title and price matter to the callers; the unit is hours and the class manpower
// in every case. A failure aborts the whole program through qFatal, since the test would otherwise
// go on from a wrong starting point.
void addElement(const QString &code, const QString &title, double price)
{
    if (!ElementDAO::create({code, title, QString(), "h", ElementClasses::Manpower, price}))
        qFatal("cannot create %s", qPrintable(code));
}

// Runs `action` on the first visible window `matches` accepts, checking whenever events are
// processed while it lives (the import's progress dialogs process them as they go).
class WindowWatch
{
public:
    using Match = std::function<bool(QWidget *)>;
    // The watch starts as soon as it is built, so it must be created before the call that opens
    // the window. The slot captures `this`, which ties it to this object; the timer is a member,
    // so no callback can arrive once the watch is gone.
    WindowWatch(Match matches, std::function<void(QWidget *)> action)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, matches, action] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->isVisible() && matches(w)) {
                    // Stopped before the action runs: a click in the action may process events,
                    // and a timer still running could then enter this slot again for the same
                    // window.
                    m_timer.stop();
                    // Set before the action, so seen() tells that a matching window was found,
                    // whatever the action then does with it.
                    m_seen = true;
                    action(w);
                    return;
                }
            }
        });
        // An interval of 0 fires on each pass of the event loop, including the nested loop of a
        // modal dialog and calls to processEvents(). That is how the watch gets its turn while the
        // test itself is still inside trigger().
        m_timer.start(0);
    }
    bool seen() const { return m_seen; }

private:
    QTimer m_timer;
    bool m_seen = false;
};

// What the summary dialog showed before the watch closed it.
struct SummaryShown
{
    bool shown = false;
    QString title;
    QString text;
    // One list per table row, with the cells as displayed, so that the number format is checked
    // along with the values.
    QList<QStringList> mismatches;
    QStringList warnings;
    QStringList messages; // the boxes shown besides the summary
};

// Waits for the import summary, copies what it shows into a SummaryShown and presses its close
// button. If no summary appears, shown().shown stays false, which is how tests check that an
// import was refused or cancelled.
class SummaryCloser
{
public:
    SummaryCloser()
        : m_watch([](QWidget *w) { return qobject_cast<DialogImportSummary *>(w) != nullptr; },
                  [this](QWidget *w) {
                      // The matcher has already accepted this widget with the same cast, so the
                      // result cannot be null here.
                      auto *dialog = qobject_cast<DialogImportSummary *>(w);
                      m_shown.shown = true;
                      m_shown.title = dialog->windowTitle();
                      m_shown.text = dialog->summaryText();
                      // Everything is copied as plain text before the button is pressed, because
                      // the dialog may not outlive the import and the tests look at the result
                      // afterwards.
                      QTableWidget *table = dialog->mismatches();
                      for (int r = 0; r < table->rowCount(); ++r) {
                          QStringList cells;
                          for (int c = 0; c < table->columnCount(); ++c)
                              cells << table->item(r, c)->text();
                          m_shown.mismatches << cells;
                      }
                      for (int i = 0; i < dialog->warnings()->count(); ++i)
                          m_shown.warnings << dialog->warnings()->item(i)->text();
                      // Closing the summary lets the import return to the test. This has to be the
                      // last step, after all the contents have been copied.
                      dialog->findChild<QPushButton *>("buttonClose")->click();
                  })
    {}
    const SummaryShown &shown() const { return m_shown; }

private:
    // Declared before the watch because the watch's callback writes into it: members are built in
    // this order and destroyed in reverse, so m_shown exists for as long as the timer can fire.
    SummaryShown m_shown;
    WindowWatch m_watch;
};

// Presses "Cancelar" in the progress dialog of one phase once it is under way.
class CancelPhase
{
public:
    // `dialogName` is the object name of the progress dialog to cancel, so the dialogs of the
    // other phases run on undisturbed.
    explicit CancelPhase(const QString &dialogName)
        : m_watch(
              [dialogName](QWidget *w) {
                  auto *p = qobject_cast<QProgressDialog *>(w);
                  // A QProgressDialog that has not begun reports -1, and 0 means no work done yet.
                  // Asking for more than 0 makes sure the cancellation falls in the middle of the
                  // phase and not before it.
                  return p && p->objectName() == dialogName && p->value() > 0;
              },
              [](QWidget *w) {
                  auto *p = qobject_cast<QProgressDialog *>(w);
                  // Looked up by type alone, hence the check of its text before the click.
                  QPushButton *cancel = p->findChild<QPushButton *>();
                  QCOMPARE(cancel->text(), QString("Cancelar"));
                  cancel->click();
              })
    {}
    bool cancelled() const { return m_watch.seen(); }

private:
    WindowWatch m_watch;
};
} // namespace

class TestBc3Window : public QObject
{
    Q_OBJECT

    MainWindow *m_window = nullptr;
    // Lives as long as the test object and is removed with it. Tests that check whether an export
    // wrote its target delete that target first.
    QTemporaryDir m_files;
    // Counts the companies opened so far, to give each its own code: BCW1, BCW2 and so on.
    int m_companies = 0;

    // Writes the bytes as they are, replacing a file of the same name. The file is closed when the
    // function returns, so its contents are on disk before the caller hands the path to an import.
    // A short or failed write stops the program.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_files.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Finds the action by object name among all descendants of the window. Triggering it runs the
    // same path as the ribbon button, but a disabled QAction ignores trigger(), so a company has
    // to be open for the import and export actions.
    QAction *action(const char *name) const { return m_window->findChild<QAction *>(name); }

    // Imports `file` from the ribbon into a company without its codes, closing the summary.
    SummaryShown importFromRibbon(const QString &file)
    {
        // These three must be alive during the trigger below: one takes the message boxes, one
        // answers the file dialog with `file`, and one closes the summary.
        MessageRecorder messages;
        FileAnswer answer{file};
        SummaryCloser closer;
        action("actionImportBC3")->trigger();
        // Copied, since the closer and its SummaryShown end with this function. The messages are
        // added here because the closer knows nothing of them.
        SummaryShown shown = closer.shown();
        shown.messages = messages.texts();
        return shown;
    }

    // Null when there is no tab or when the tab in front is not a budget; qobject_cast accepts a
    // null widget, so neither case needs a check of its own.
    formBudget *currentBudget() const
    {
        return qobject_cast<formBudget *>(m_window->workArea()->currentWidget());
    }

private slots:
    // Qt Test calls this before every test function and again before each data row. It must leave
    // the BC3 actions enabled, since most tests trigger them without further preparation.
    void init()
    {
        m_window = new MainWindow;
        MApplication::instance()->setMainWindow(m_window);
        openTestCompany(QString("BCW%1").arg(++m_companies));
        m_window->show();
    }
    void cleanup()
    {
        // Unregistered before it is deleted, so that the application does not hold a pointer to a
        // window being destroyed.
        MApplication::instance()->setMainWindow(nullptr);
        delete m_window;
        m_window = nullptr;
    }

    void ribbonCarriesImportAndExportForAnOpenCompany()
    {
        MainWindow window;
        SARibbonCategory *home = nullptr;
        for (SARibbonCategory *c : window.ribbonBar()->categoryPages()) {
            if (c->objectName() == "categoryHome")
                home = c;
        }
        QVERIFY(home);
        SARibbonPannel *pannel = nullptr;
        for (SARibbonPannel *p : home->pannelList()) {
            if (p->objectName() == "categoryHome-pannelBC3")
                pannel = p;
        }
        QVERIFY(pannel);
        QStringList names;
        QStringList texts;
        for (QWidget *item : pannel->items()) {
            auto *button = qobject_cast<SARibbonToolButton *>(item);
            QVERIFY(button);
            QCOMPARE(button->buttonType(), SARibbonToolButton::LargeButton);
            names << button->defaultAction()->objectName();
            texts << button->defaultAction()->text();
            QVERIFY(!button->defaultAction()->icon().isNull());
            QVERIFY(!button->defaultAction()->isEnabled());
        }
        QCOMPARE(names, QStringList({"actionImportBC3", "actionExportBC3"}));
        QCOMPARE(texts, QStringList({"Importar BC3", "Exportar BC3"}));
        window.setCompany("Obras S.L.");
        QVERIFY(window.findChild<QAction *>("actionImportBC3")->isEnabled());
        // The export is the budget in front's: there is none yet.
        QVERIFY(!window.findChild<QAction *>("actionExportBC3")->isEnabled());
        window.createFormBudget();
        QVERIFY(window.findChild<QAction *>("actionExportBC3")->isEnabled());
    }

    void importFillsTheCatalogueAndOpensTheBudget()
    {
        const QString file = writeFile("bano.bc3", bathroom);
        MessageRecorder messages;
        FileAnswer answer{file};
        SummaryCloser closer;
        action("actionImportBC3")->trigger();

        QCOMPARE(answer.requests().size(), 1);
        QCOMPARE(answer.requests().first().save, false);
        QCOMPARE(answer.requests().first().filter, QString("Archivos BC3 (*.bc3 *.BC3)"));
        // A company without those codes: nothing to ask, nothing went wrong.
        QCOMPARE(messages.texts(), QStringList());

        // The seven concepts that are not chapters. PINT is among them although no chapter uses
        // it, while REF, C01 and C02 go to the budget and not to the catalogue, and record 17
        // leaves no trace.
        QCOMPARE(column("SELECT CODE FROM ELEMENT ORDER BY CODE"),
                 QStringList({"%CI", "ALI1", "AZU", "DEM1", "OFI", "PEON", "PINT"}));
        DatabaseProbe probe(companyPath());
        // The title comes from the ~C record and not from the longer description in the ~T record,
        // which ends in \"de 20x20 cm.\".
        QCOMPARE(probe.scalar("SELECT TITLE FROM ELEMENT WHERE CODE = 'ALI1'").toString(),
                 QString("Alicatado con azulejo"));
        QCOMPARE(probe.scalar("SELECT PURCHASE_PRICE FROM ELEMENT WHERE CODE = 'ALI1'").toDouble(),
                 27.03);
        QCOMPARE(column("SELECT ELEMENT_CODE FROM ELEMENTCOMPOSITION WHERE CODE = 'ALI1' "
                        "ORDER BY ELEMENT_CODE"),
                 QStringList({"%CI", "AZU", "OFI", "PEON"}));
        // The unit \"ud\" appears in the file only on the record without a code. As that record is
        // skipped, its unit must not be added either.
        QCOMPARE(column("SELECT ID FROM UNIT ORDER BY ID"), QStringList({"%", "h", "m2"}));
        QCOMPARE(column("SELECT TITLE FROM SALEPROPOSAL WHERE CODE = 'REF'"),
                 QStringList{"Reforma de baño"});
        // Ordered by ID to see the lines in budget order: each chapter is followed directly by its
        // item. The root REF is the document itself and not one of its lines.
        QCOMPARE(column("SELECT ELEMENT_CODE FROM SALEPROPOSALDATA WHERE SALEDOCUMENT_CODE = "
                        "'REF' ORDER BY ID"),
                 QStringList({"C01", "DEM1", "C02", "ALI1"}));

        // The budget is open in the current tab, its chapters at the top.
        formBudget *form = currentBudget();
        QVERIFY(form);
        QCOMPARE(form->documentCode(), QString("REF"));
        // A freshly imported budget is already stored, so the form opens as an existing document
        // and has nothing to save.
        QVERIFY(form->isEditMode());
        QVERIFY(!form->needsave());
        QCOMPARE(m_window->workArea()->tabText(m_window->workArea()->currentIndex()),
                 QString("REF Reforma de baño"));
        QCOMPARE(form->form()->editTitle->text(), QString("Reforma de baño"));
        // The two chapters together: 51.00 + 216.24 = 267.24, the same total the file states for
        // REF.
        QCOMPARE(form->price(), 267.24);

        const SummaryShown &shown = closer.shown();
        QVERIFY(shown.shown);
        QCOMPARE(shown.title, QString("Importación BC3"));
        const QStringList lines = shown.text.split('\n');
        // Each must appear as a whole line, in whatever order. Six composition lines are 1 for
        // DEM1, 4 for ALI1 and 1 for PINT. Four budget lines are two chapters and their two items.
        // The three chapter totals are those of REF, C01 and C02, and the composed price that
        // fails is that of PINT.
        for (const char *line :
             {"Elementos del catálogo: 7 nuevos, 0 actualizados y 0 conservados como estaban.",
              "Líneas de composición escritas: 6.", "Unidades de medida añadidas: 3.",
              "Presupuesto creado: «REF» Reforma de baño, con 4 líneas.",
              "2 de 3 precios compuestos coinciden al céntimo con el archivo.",
              "3 de 3 totales de capítulo coinciden al céntimo con el archivo."})
            QVERIFY2(lines.contains(QString(line)), qPrintable(shown.text));
        // The stated price comes first and the calculated one second: PINT says 4.00, but 0.2
        // hours of OFI at 21 give 4.20.
        QCOMPARE(shown.mismatches, QList<QStringList>({{"PINT", "Pintura plástica",
                                                        "Precio compuesto", "4,00 €", "4,20 €"}}));
        // Records are counted from 1, with the ~V header as the first, which makes the ~C without
        // a code number 17.
        QCOMPARE(shown.warnings, QStringList{"Registro 17: registro C sin código; se omite"});
    }

    // One question for all the codes the catalogue has: Sí takes the file's data, No keeps
    // the catalogue's, Cancelar imports nothing.
    // A file given to the program (a double click on it) is offered for import into the open
    // company: "Sí" imports it, "No" leaves the company as it was; a missing file, or no
    // company, is told.
    void aFileGivenToTheProgramIsOffered_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("imported") << true;
        QTest::newRow("declined") << false;
    }
    void aFileGivenToTheProgramIsOffered()
    {
        QFETCH(bool, yes);
        // Sets the name that the question is expected to quote; the test company itself was opened
        // by init().
        m_window->setCompany("Obras S.L.");
        const QString file = writeFile("bano.bc3", bathroom);
        MessageRecorder messages(yes ? QMessageBox::Yes : QMessageBox::No);
        SummaryCloser closer;
        m_window->offerImport(file);
        // Only the first message is compared. value(0) gives an empty text when there was none, so
        // the test fails here and does not crash.
        QCOMPARE(messages.texts().value(0),
                 QString("¿Importar «bano.bc3» en la empresa «Obras S.L.»?"));
        QCOMPARE(closer.shown().shown, yes);
        QCOMPARE(column("SELECT CODE FROM ELEMENT WHERE CODE = 'ALI1'"),
                 yes ? QStringList{"ALI1"} : QStringList());

        // A new recorder for each step, so that its list holds nothing from the question asked
        // before. The company is still open here, and only the file is missing.
        MessageRecorder missing;
        m_window->offerImport(m_files.filePath("no-existe.bc3"));
        QCOMPARE(missing.texts(), QStringList{"No se encuentra el archivo «" +
                                              m_files.filePath("no-existe.bc3") + "»."});
        // The opposite case: `file` still exists on disk, but there is no company to import it
        // into.
        Companies::close();
        MessageRecorder closed;
        m_window->offerImport(file);
        QCOMPARE(closed.texts(), QStringList{"Abra una empresa para importar «bano.bc3» en ella."});
    }

    void existingCodesAreAskedAboutOnce_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("peon"); // title and price of PEON afterwards
        // In the two rows that import, the counts add up to the file's seven elements: 5 new ones
        // and the 2 already present, which are either updated or kept.
        QTest::addColumn<QString>("elements"); // the summary's line, empty when none shown
        QTest::addColumn<int>("budgets");
        QTest::newRow("Sí") << int(QMessageBox::Yes) << QStringList{"Peón", "17"}
                            << "Elementos del catálogo: 5 nuevos, 2 actualizados y 0 "
                               "conservados como estaban."
                            << 1;
        // Declining the update is not declining the import: the budget is still created, and only
        // the two existing elements keep their old title and price.
        QTest::newRow("No") << int(QMessageBox::No) << QStringList{"Peón antiguo", "15"}
                            << "Elementos del catálogo: 5 nuevos, 0 actualizados y 2 "
                               "conservados como estaban."
                            << 1;
        QTest::newRow("Cancelar") << int(QMessageBox::Cancel) << QStringList{"Peón antiguo", "15"}
                                  << QString() << 0;
    }
    void existingCodesAreAskedAboutOnce()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, peon);
        QFETCH(QString, elements);
        QFETCH(int, budgets);
        // Titles and prices differ from those in the file, where PEON costs 17 and AZU 12, so it
        // can be told afterwards which side was kept.
        addElement("PEON", "Peón antiguo", 15);
        addElement("AZU", "Azulejo antiguo", 9);
        const QString file = writeFile("bano.bc3", bathroom);
        MessageRecorder messages(static_cast<QMessageBox::StandardButton>(answer));
        FileAnswer files{file};
        SummaryCloser closer;
        action("actionImportBC3")->trigger();

        // Two codes collide but one question is expected for both, and no other message in any of
        // the three rows.
        QCOMPARE(messages.messages().size(), 1);
        const Prompts::Message question = messages.messages().first();
        QCOMPARE(question.text, QString("El catálogo ya tiene 2 de los códigos del archivo. "
                                        "¿Actualizarlos con los datos del archivo?"));
        QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // The question names the codes (in whatever order the import gives them).
        QStringList named = question.informativeText.section("Códigos: ", 1).split(", ");
        // Sorted because the order in which the codes are named is not part of what is promised.
        named.sort();
        QCOMPARE(named, QStringList({"AZU", "PEON"}));

        DatabaseProbe probe(companyPath());
        const QVariantList stored =
            probe.rows("SELECT TITLE, PURCHASE_PRICE FROM ELEMENT WHERE CODE = 'PEON'").value(0);
        // The extra parentheses keep the comma inside the braces from being taken as a separator
        // between the macro's arguments.
        QCOMPARE((QStringList{stored.value(0).toString(), stored.value(1).toString()}), peon);
        QCOMPARE(probe.scalar("SELECT COUNT(*) FROM SALEPROPOSAL").toInt(), budgets);
        // An empty `elements` stands for the cancelled row, in which no summary may appear. The
        // catalogue must then hold just the two elements added above.
        QCOMPARE(closer.shown().shown, !elements.isEmpty());
        if (!elements.isEmpty())
            QVERIFY2(closer.shown().text.split('\n').contains(elements),
                     qPrintable(closer.shown().text));
        else
            QCOMPARE(column("SELECT CODE FROM ELEMENT ORDER BY CODE"),
                     QStringList({"AZU", "PEON"}));
    }

    // Cancelling while the file is read or while the company is written leaves the company
    // exactly as it was, even when the import had been told to update its elements.
    void cancellingLeavesTheCompanyUntouched_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QStringList>("texts");
        const QString cancelled = "Importación cancelada: la empresa no ha cambiado.";
        // The first two phases expect the cancellation notice and nothing else. That also fixes
        // the order of the import: the question about existing codes comes after reading and
        // preparing, and so shows up only when the writing phase is the one cancelled.
        QTest::newRow("reading") << "progressReading" << QStringList{cancelled};
        QTest::newRow("preparing") << "progressPreparing" << QStringList{cancelled};
        QTest::newRow("writing")
            << "progressWriting"
            << QStringList{"El catálogo ya tiene 1 de los códigos del archivo. ¿Actualizarlos "
                           "con los datos del archivo?",
                           cancelled};
    }
    void cancellingLeavesTheCompanyUntouched()
    {
        QFETCH(QString, phase);
        QFETCH(QStringList, texts);
        // One of the codes in the large file, so that the import has something to ask about and,
        // once told yes, an existing element to change. Cancelling the writing must bring this
        // element back too.
        addElement("E0001", "Antiguo", 3);
        // Taken after the element is added, so the comparison at the end covers that element along
        // with everything else an import writes.
        const QList<QVariantList> before = companyRows();
        const QString file = writeFile("grande.bc3", largeBudget());
        // Answers yes to the update, which is needed to get as far as the writing phase. In the
        // other two rows the question is not reached.
        MessageRecorder messages(QMessageBox::Yes);
        FileAnswer files{file};
        SummaryCloser closer;
        CancelPhase cancel(phase);
        action("actionImportBC3")->trigger();

        // Confirms that the dialog of this phase did appear and was under way. Otherwise an import
        // that stopped earlier for another reason could pass the checks that follow.
        QVERIFY(cancel.cancelled());
        QCOMPARE(messages.texts(), texts);
        QCOMPARE(companyRows(), before);
        QVERIFY(!closer.shown().shown);
        // The work area starts empty, so a count of 0 means that no budget tab was opened for the
        // abandoned import.
        QCOMPARE(m_window->workArea()->count(), 0);
        // A progress dialog may still exist as an object at this point, but none may remain on
        // screen.
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<QProgressDialog *>(w) || !w->isVisible());
    }

    // A file whose last record does not end is asked about before anything is written; taken,
    // the summary says so too.
    void aCutFileIsAskedAbout_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("imported");
        QTest::newRow("no") << int(QMessageBox::No) << false;
        QTest::newRow("yes") << int(QMessageBox::Yes) << true;
    }
    void aCutFileIsAskedAbout()
    {
        QFETCH(int, answer);
        QFETCH(bool, imported);
        QByteArray bytes = bathroom;
        bytes.chop(4); // "~M|C02#\\ALI1|2\\1\\|8", without its closing separators
        const QString file = writeFile("cortado.bc3", bytes);
        const QList<QVariantList> before = companyRows();
        MessageRecorder messages{QMessageBox::StandardButton(answer)};
        FileAnswer files{file};
        SummaryCloser closer;
        action("actionImportBC3")->trigger();

        const int records = bytes.count('~');
        QCOMPARE(messages.texts(),
                 QStringList{QString("«cortado.bc3» parece cortado: su último registro (el %1) no "
                                     "termina como debe, y puede faltarle el final.")
                                 .arg(records)});
        QCOMPARE(messages.messages().first().icon, QMessageBox::Warning);
        QCOMPARE(closer.shown().shown, imported);
        QCOMPARE(companyRows() != before, imported);
        if (imported)
            QVERIFY2(closer.shown().warnings.contains(
                         QString("Registro %1: el archivo parece cortado en este registro, el "
                                 "último: le puede faltar el final")
                             .arg(records)),
                     qPrintable(closer.shown().warnings.join('\n')));
    }

    void whatCannotBeReadIsTold_data()
    {
        QTest::addColumn<QString>("name"); // empty: the file dialog was cancelled
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("no file chosen") << QString() << QByteArray() << QStringList();
        QTest::newRow("empty") << "vacio.bc3" << QByteArray()
                               << QStringList{"El archivo está vacío."};
        QTest::newRow("not BC3") << "carta.bc3" << QByteArray("Querido cliente:\r\n")
                                 << QStringList{"El archivo no es un archivo FIEBDC-3 (BC3): no "
                                                "tiene registros."};
        // The reader's own refusal, as the command line tells it: not read as a BC3 cut short.
        QTest::newRow("an image") << "plano.bc3"
                                  << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR~C|", 20)
                                  << QStringList{"El archivo no es un archivo FIEBDC-3 (BC3): es "
                                                 "una imagen PNG."};
        QTest::newRow("a CSV with a tilde")
            << "tabla.csv" << QByteArray("codigo;resumen\r\nA~1;Muro\r\n")
            << QStringList{"El archivo no es un archivo FIEBDC-3 (BC3): no empieza por el "
                           "registro ~V, el de la propiedad y la versión del archivo, sino por "
                           "«~1;Muro»."};
        QTest::newRow("no concepts")
            << "cabecera.bc3" << QByteArray("~V|Nadie|FIEBDC-3/2020|||ANSI|\r\n")
            << QStringList{"«cabecera.bc3» no tiene conceptos que "
                           "importar."};
    }
    void whatCannotBeReadIsTold()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, texts);
        const QString file = name.isEmpty() ? QString() : writeFile(name, bytes);
        const QList<QVariantList> before = companyRows();
        MessageRecorder messages;
        FileAnswer files{file};
        SummaryCloser closer;
        action("actionImportBC3")->trigger();
        QCOMPARE(messages.texts(), texts);
        for (const Prompts::Message &m : messages.messages())
            QCOMPARE(m.icon, QMessageBox::Warning);
        QCOMPARE(companyRows(), before);
        QVERIFY(!closer.shown().shown);
    }

    void exportWritesTheOpenBudgetAsTheFileReadsBack()
    {
        const SummaryShown imported = importFromRibbon(writeFile("bano.bc3", bathroom));
        // If the import went wrong there is no budget to export. Failing here shows the import's
        // messages and not a less telling error further on.
        QVERIFY2(imported.shown && imported.messages.isEmpty(),
                 qPrintable(imported.messages.join('\n')));
        QVERIFY(currentBudget());
        const QString target = m_files.filePath("exportado.bc3");
        MessageRecorder messages;
        FileAnswer answer{target};
        action("actionExportBC3")->trigger();

        QCOMPARE(answer.requests().size(), 1);
        const Prompts::FileRequest request = answer.requests().first();
        QVERIFY(request.save);
        // The name proposed to the user is made of the budget's code and title. The prepared
        // answer then chooses another path, and the file must end up there.
        QVERIFY2(request.directory.endsWith("/REF Reforma de baño.bc3"),
                 qPrintable(request.directory));
        QCOMPARE(
            messages.texts(),
            QStringList{
                QString("Presupuesto exportado a «%1».").arg(QDir::toNativeSeparators(target))});

        // Read back with the program's own reader into a fresh Budget, so the checks are on the
        // contents and not on the exact text of the file.
        Budget back;
        FIEBDC reader(target, &back);
        QString error;
        QCOMPARE(reader.read(&error), FIEBDC::Result::Read);
        QCOMPARE(back.root, QString("REF"));
        QStringList codes = back.concepts.keys();
        codes.sort();
        // The root, its two chapters and the six elements they reach. PINT was imported into the
        // catalogue but belongs to no chapter, so it is not exported with the budget.
        QCOMPARE(codes,
                 QStringList({"%CI", "ALI1", "AZU", "C01", "C02", "DEM1", "OFI", "PEON", "REF"}));
        QCOMPARE(back.concepts.value("REF").summary, QString("Reforma de baño"));
        QStringList parts;
        for (const Budget::Decomposition &d : back.concepts.value("ALI1").decomposition)
            parts << d.code;
        // Not sorted on purpose: the parts must keep the order they had in the imported file, with
        // the percentage line at the end.
        QCOMPARE(parts, QStringList({"OFI", "AZU", "PEON", "%CI"}));
        // The product is compared because the format gives the quantity as factor times yield. For
        // the 2 % line that must be 0.02, however it is divided between the two.
        QCOMPARE(back.concepts.value("ALI1").decomposition.last().factor *
                     back.concepts.value("ALI1").decomposition.last().yield,
                 0.02);
        QCOMPARE(back.concepts.value("DEM1").prices.value(0), 5.1);
        QCOMPARE(back.concepts.value("ALI1").prices.value(0), 27.03);
        QStringList measured;
        for (const Budget::Measurement &m : back.measurements)
            measured << QString("%1 %2 %3").arg(m.parent, m.child).arg(m.total);
        // Each entry gives the chapter, the item and the measured total, matching the two ~M
        // records of the sample: 10 for DEM1 and 8 for ALI1.
        QCOMPARE(measured, QStringList({"C01 DEM1 10", "C02 ALI1 8"}));
    }

    // What is exported is what is stored: a budget never saved is saved first or not at all;
    // one with changes is saved first, exported as last saved, or left alone.
    void unsavedBudgetsAreSettledBeforeTheExport_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("exportedTitle"); // empty: nothing exported
        QTest::addColumn<QString>("storedTitle");
        const QString never = "El presupuesto no está guardado y solo se exporta lo guardado.";
        const QString changed = "El presupuesto tiene cambios sin guardar.";
        // The last two columns are the title in the exported file and the title in the database.
        // Both are empty here because a declined new budget must reach neither.
        QTest::newRow("never saved, declined")
            << false << int(QMessageBox::No) << never << QString() << QString();
        QTest::newRow("never saved, saved")
            << false << int(QMessageBox::Yes) << never << "Título cambiado"
            << "Título cambiado";
        QTest::newRow("changed, saved first")
            << true << int(QMessageBox::Yes) << changed << "Título cambiado"
            << "Título cambiado";
        // The form shows the changed title, yet both the file and the database must carry the old
        // one: the export reads what is stored and leaves the changes in the form unsaved.
        QTest::newRow("changed, exported as stored")
            << true << int(QMessageBox::No) << changed << "Reforma de baño"
            << "Reforma de baño";
        QTest::newRow("changed, cancelled")
            << true << int(QMessageBox::Cancel) << changed << QString() << "Reforma de baño";
    }
    void unsavedBudgetsAreSettledBeforeTheExport()
    {
        QFETCH(bool, stored);
        QFETCH(int, answer);
        QFETCH(QString, question);
        QFETCH(QString, exportedTitle);
        QFETCH(QString, storedTitle);
        formBudget *form = nullptr;
        if (stored) {
            const SummaryShown imported = importFromRibbon(writeFile("bano.bc3", bathroom));
            QVERIFY2(imported.shown && imported.messages.isEmpty(),
                     qPrintable(imported.messages.join('\n')));
            form = currentBudget();
        } else {
            form = m_window->createFormBudget();
        }
        QVERIFY(form);
        // One edit serves both cases: it turns the imported budget into one with changes and gives
        // the new one a recognisable title. The check that follows makes sure the form noticed it.
        form->form()->editTitle->setText("Título cambiado");
        QVERIFY(form->needsave());
        // A new budget gets its code from the program, so it is read from the form in order to
        // find the row later.
        const QString code = form->form()->editCode->text();

        const QString target = m_files.filePath("cambios.bc3");
        // Another row may have left this file behind, and the check that nothing was exported
        // would then find it.
        QFile::remove(target);
        MessageRecorder messages(static_cast<QMessageBox::StandardButton>(answer));
        FileAnswer files{target};
        action("actionExportBC3")->trigger();

        QVERIFY(!messages.messages().isEmpty());
        // Only the first message is compared, because a completed export adds its own notice after
        // the question.
        QCOMPARE(messages.messages().first().text, question);
        // The file dialog must come after the question has been settled, and not at all when the
        // answer stops the export.
        QCOMPARE(files.requests().size(), exportedTitle.isEmpty() ? 0 : 1);
        QCOMPARE(QFile::exists(target), !exportedTitle.isEmpty());
        if (!exportedTitle.isEmpty()) {
            Budget back;
            FIEBDC reader(target, &back);
            QCOMPARE(reader.read(), FIEBDC::Result::Read);
            // The budget's title travels as the summary of the root concept, which is looked up by
            // the code the reader reports as root.
            QCOMPARE(back.concepts.value(back.root).summary, exportedTitle);
        }
        // An empty expected title means no row at all for that code, not a row with a blank title.
        QCOMPARE(column(QString("SELECT TITLE FROM SALEPROPOSAL WHERE CODE = '%1'").arg(code)),
                 storedTitle.isEmpty() ? QStringList() : QStringList{storedTitle});
    }

    // Only a budget in front is exported: with none, or another document in front, the button
    // is disabled, and the command (were it run all the same) asks nothing and writes nothing.
    void exportIsOnlyForABudgetTab_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::newRow("no tab") << QString();
        QTest::newRow("element") << "element";
        QTest::newRow("third party") << "third";
        QTest::newRow("invoice") << "invoice";
    }
    void exportIsOnlyForABudgetTab()
    {
        QFETCH(QString, tab);
        if (!tab.isEmpty()) {
            m_window->createFormBudget();
            QVERIFY(action("actionExportBC3")->isEnabled());
        }
        if (tab == "element")
            m_window->createFormProduct();
        else if (tab == "third")
            m_window->createFormThird();
        else if (tab == "invoice")
            m_window->createFormInvoice();
        QVERIFY(!action("actionExportBC3")->isEnabled());
        MessageRecorder messages;
        FileAnswer files{m_files.filePath("nada.bc3")};
        action("actionExportBC3")->trigger();
        QVERIFY(messages.messages().isEmpty());
        QVERIFY(files.requests().isEmpty());
        QVERIFY(!QFile::exists(m_files.filePath("nada.bc3")));
        // The budget's tab in front again: the export is its own.
        if (!tab.isEmpty()) {
            m_window->workArea()->setCurrentIndex(0);
            QVERIFY(action("actionExportBC3")->isEnabled());
        }
    }

    void budgetListExportsTheSelectedBudget_data()
    {
        QTest::addColumn<bool>("select");
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("button") << true << false;
        QTest::newRow("context menu") << true << true;
        QTest::newRow("nothing selected") << false << false;
    }
    void budgetListExportsTheSelectedBudget()
    {
        QFETCH(bool, select);
        QFETCH(bool, fromMenu);
        const SummaryShown imported = importFromRibbon(writeFile("bano.bc3", bathroom));
        QVERIFY2(imported.shown && imported.messages.isEmpty(),
                 qPrintable(imported.messages.join('\n')));
        // The list exports what it lists, whatever tab is in front.
        m_window->createFormThird();
        auto *list = m_window->findChild<FormBudgetList *>();
        QVERIFY(list);
        // Clearing the current index makes the unselected case certain, whatever row the list may
        // have chosen by itself after the import.
        if (select)
            list->selectCode("REF");
        else
            list->findChild<QTableView *>()->setCurrentIndex(QModelIndex());
        const QString target = m_files.filePath("lista.bc3");
        // Removed so that a file left by an earlier row does not pass for one exported now, least
        // of all in the row that expects none.
        QFile::remove(target);
        MessageRecorder messages;
        FileAnswer files{target};
        // Two ways to the same export: the action of the context menu, and a real mouse click on
        // the list's button.
        if (fromMenu)
            list->findChild<QAction *>("actionExportBudget")->trigger();
        else
            QTest::mouseClick(list->exportButton(), Qt::LeftButton);

        // With nothing selected the user is told so and no file is written. The rest of the test
        // needs an exported file, so it ends here.
        if (!select) {
            QCOMPARE(messages.texts(),
                     QStringList{"Elija en la lista el presupuesto que quiere exportar."});
            QVERIFY(!QFile::exists(target));
            return;
        }
        QVERIFY2(files.requests().value(0).directory.endsWith("/REF Reforma de baño.bc3"),
                 qPrintable(files.requests().value(0).directory));
        QCOMPARE(messages.texts().size(), 1);
        Budget back;
        FIEBDC reader(target, &back);
        QCOMPARE(reader.read(), FIEBDC::Result::Read);
        QCOMPARE(back.root, QString("REF"));
        // Looks one level below the root, to see that the chapters went out with their items and
        // not just as headings.
        QCOMPARE(back.concepts.value("C02").decomposition.value(0).code, QString("ALI1"));
    }

    void proposedFileNames_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("code and title") << "REF"
                                        << "Reforma de baño"
                                        << "REF Reforma de baño.bc3";
        QTest::newRow("refused characters") << "P/1"
                                            << "Casa: \"Los*Pinos\" <2>?"
                                            << "P_1 Casa_ _Los_Pinos_ _2__.bc3";
        QTest::newRow("line breaks and runs of blanks") << "P2"
                                                        << "  Nave\nindustrial\t  norte "
                                                        << "P2 Nave_industrial_ norte.bc3";
        QTest::newRow("title only repeats the code") << "(PRO1)"
                                                     << "(PRO1)"
                                                     << "(PRO1).bc3";
        QTest::newRow("no title") << "(PRO2)"
                                  << ""
                                  << "(PRO2).bc3";
        QTest::newRow("leading and trailing dots") << "..A"
                                                   << "fin."
                                                   << "A fin.bc3";
        QTest::newRow("nothing left") << ""
                                      << " .. "
                                      << "presupuesto.bc3";
    }
    void proposedFileNames()
    {
        QFETCH(QString, code);
        QFETCH(QString, title);
        QFETCH(QString, name);
        QCOMPARE(BudgetBC3::proposedName(code, title), name);
    }

    void proposedNamesAreCutToALength()
    {
        const QString name = BudgetBC3::proposedName("P9", QString(300, QChar('x')));
        QCOMPARE(name.size(), 120 + 4);
        QVERIFY(name.startsWith("P9 xxx"));
    }

    void summaryTellsWhenThereIsNoBudgetOrNothingToCompare()
    {
        // No budget code is set and no price was compared, which is the state after importing a
        // plain price list. The counts of 1 also check the singular wording.
        BC3Import::Summary s;
        s.concepts = 1;
        s.elementsKept = 1;
        // Record number 0 stands for a warning tied to no record. The dialog then shows it without
        // the \"Registro N:\" prefix and with its first letter in capitals.
        s.warnings = {{0, "la descomposición de «A» nombra «B», que no es un elemento"}};
        DialogImportSummary dialog(s, "/tmp/precios.bc3");
        const QStringList lines = dialog.summaryText().split('\n');
        QCOMPARE(lines, QStringList({"El archivo tiene 1 concepto.",
                                     "Elementos del catálogo: 0 nuevos, 0 actualizados y 1 "
                                     "conservado como estaban.",
                                     "Líneas de composición escritas: 0.",
                                     "Unidades de medida añadidas: 0.",
                                     "El archivo no es un presupuesto: no se ha creado ninguno.",
                                     "El archivo no da precios de elementos compuestos con los "
                                     "que comparar."}));
        // isHidden() and not isVisible(), because this dialog is not shown: its children would
        // count as not visible even if nobody had hidden them.
        QVERIFY(dialog.mismatches()->isHidden());
        QCOMPARE(dialog.warnings()->item(0)->text(),
                 QString("La descomposición de «A» nombra «B», que no es un elemento"));
    }

    void summaryTellsHowIndirectCostsWereRead_data()
    {
        QTest::addColumn<double>("percent");
        QTest::addColumn<bool>("included");
        QTest::addColumn<int>("checked");
        QTest::addColumn<QString>("line"); // empty: no line on them
        // Without a percentage there is nothing to explain, even though three prices were checked.
        QTest::newRow("none") << 0.0 << false << 3 << QString();
        QTest::newRow("included")
            << 5.0 << true << 74
            << "Costes indirectos del 5,00 %: los precios del archivo ya los incluyen (70 de 74 "
               "unidades de obra descompuestas valen su descomposición más ese %); no se suman "
               "de nuevo.";
        QTest::newRow("added") << 3.5 << false << 388
                               << "Costes indirectos del 3,50 %: los precios del archivo no los "
                                  "incluyen (60 de 388 unidades de obra descompuestas valen su "
                                  "descomposición); se suman a cada precio.";
        // With no prices to judge by, the costs are added as in the row before, but the text gives
        // a different reason for it.
        QTest::newRow("nothing to tell by")
            << 3.0 << false << 0
            << "Costes indirectos del 3,00 %: el archivo no da precios de unidades de obra "
               "descompuestas por los que saber si sus precios ya los incluyen; se suman a cada "
               "precio.";
    }
    void summaryTellsHowIndirectCostsWereRead()
    {
        QFETCH(double, percent);
        QFETCH(bool, included);
        QFETCH(int, checked);
        QFETCH(QString, line);
        BC3Import::Summary s;
        s.indirect.percent = percent;
        s.indirect.included = included;
        s.indirect.checked = checked;
        // The two counts differ so that the text can be seen to quote the right one: 70 when the
        // prices include the costs and 60 when they do not. Both are 0 when nothing was checked.
        s.indirect.agreeIncluded = checked == 0 ? 0 : 70;
        s.indirect.agreeExcluded = checked == 0 ? 0 : 60;
        DialogImportSummary dialog(s, "/tmp/precios.bc3");
        const QStringList lines = dialog.summaryText().split('\n');
        const QStringList about = lines.filter("Costes indirectos");
        QCOMPARE(about, line.isEmpty() ? QStringList() : QStringList{line});
    }

    // The sheets read and how many give the file's totals, at the decimals the file's sheets
    // are worked out with; those that do not, line by line, in a list of their own.
    void summaryTellsTheSheets_data()
    {
        QTest::addColumn<int>("read");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<QStringList>>("differ");
        QTest::newRow("none") << 0 << 2 << QStringList() << QList<QStringList>();
        QTest::newRow("all agree") << 40 << 3
                                   << QStringList{"Hojas de medición leídas: 40; 40 dan el total "
                                                  "del archivo con cada parcial redondeado a 3 "
                                                  "decimales."}
                                   << QList<QStringList>();
        QTest::newRow("one differs")
            << 5 << 2
            << QStringList{"Hojas de medición leídas: 5; 4 dan el total del archivo con cada "
                           "parcial redondeado a 2 decimales."}
            << QList<QStringList>{{"2.1", "U3", "Hormigón", "2,94", "2,44"}};
    }
    void summaryTellsTheSheets()
    {
        QFETCH(int, read);
        QFETCH(int, decimals);
        QFETCH(QStringList, lines);
        QFETCH(QList<QStringList>, differ);
        BC3Import::Summary s;
        s.budgetCode = "OBRA";
        s.sheetsRead = read;
        // Every sheet read either agrees or is listed as different, so with 5 read and 1 listed
        // the text must speak of 4.
        s.sheetsAgree = read - differ.size();
        s.sheetDecimals.decimals = decimals;
        // The two totals are written here as numbers because the dialog formats them itself. They
        // are the ones the single row with a difference expects to see as 2,94 and 2,44.
        for (const QStringList &d : differ)
            s.sheetMismatches.append({d.at(0), d.at(1), d.at(2), 2.94, 2.44});
        DialogImportSummary dialog(s, "/tmp/obra.bc3");
        QCOMPARE(dialog.summaryText().split('\n').filter("Hojas de medición"), lines);
        QTableWidget *table = dialog.sheetMismatches();
        // The table appears only when it has something to list. As the dialog is not shown here,
        // the explicit hidden state is what can be checked.
        QCOMPARE(table->isHidden(), differ.isEmpty());
        QList<QStringList> rows;
        for (int r = 0; r < table->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < table->columnCount(); ++c)
                cells << table->item(r, c)->text();
            rows << cells;
        }
        QCOMPARE(rows, differ);
    }

    void anExportTellsWhatItChanged_data()
    {
        QTest::addColumn<int>("replaced");
        QTest::addColumn<int>("unmatched");
        QTest::addColumn<bool>("sale");
        QTest::addColumn<int>("renamed");
        QTest::addColumn<QStringList>("lines");
        const QString done = "Presupuesto exportado a «/tmp/obra.bc3».";
        QTest::newRow("nothing") << 0 << 0 << false << 0 << QStringList{done};
        QTest::newRow("lines with codes of their own")
            << 0 << 0 << false << 2
            << QStringList{done, "2 líneas van con un código propio (su código y «_2», «_3»…) "
                                 "porque su código ya va en el archivo con otro precio."};
        QTest::newRow("at sale prices")
            << 0 << 0 << true << 0
            << QStringList{done, "Los precios van a precio de venta: con el beneficio y el "
                                 "descuento de cada línea, que el formato no lleva aparte."};
        QTest::newRow("one of each")
            << 1 << 1 << false << 0
            << QStringList{done,
                           "Un carácter que el formato no admite se ha escrito como el más "
                           "parecido (o «?»).",
                           "Un precio con costes indirectos no sale al céntimo de ningún coste "
                           "directo; se ha escrito con el más cercano."};
        QTest::newRow("several") << 12 << 0 << false << 0
                                 << QStringList{done, "12 caracteres que el formato no admite se "
                                                      "han escrito como el más parecido (o «?»)."};
    }
    void anExportTellsWhatItChanged()
    {
        QFETCH(int, replaced);
        QFETCH(int, unmatched);
        QFETCH(bool, sale);
        QFETCH(int, renamed);
        QFETCH(QStringList, lines);
        BC3Export::Summary s;
        s.replacedCharacters = replaced;
        s.unmatchedPrices = unmatched;
        s.salePrices = sale;
        s.renamedLines = renamed;
        QCOMPARE(BudgetBC3::exportedText("/tmp/obra.bc3", s).split('\n'), lines);
    }

    // A summary with nothing to list shows its whole text, every line of it.
    void theSummaryShowsItsWholeText()
    {
        BC3Import::Summary s;
        s.concepts = 16;
        s.elementsCreated = 12;
        s.compositionRows = 11;
        s.budgetCode = "REF";
        // Long enough to wrap, which makes the label need more height than its number of lines
        // would suggest.
        s.budgetTitle = "Reforma de baño y cocina, con un título largo para que ocupe dos líneas";
        s.budgetLines = 9;
        DialogImportSummary dialog(s, "/tmp/reforma.bc3");
        dialog.show();
        // Sizes are only meaningful once the window is on screen and its layout has been applied,
        // so the measurements below have to wait for this.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QLabel *text = nullptr;
        // The label is recognised by its contents, since it has to show exactly the text that
        // summaryText() returns.
        for (QLabel *label : dialog.findChildren<QLabel *>()) {
            if (label->text() == dialog.summaryText())
                text = label;
        }
        QVERIFY(text);
        // heightForWidth() gives the height the wrapped text needs at the label's present width. A
        // smaller actual height would cut off the last lines.
        QVERIFY2(
            text->height() >= text->heightForWidth(text->width()),
            qPrintable(
                QString("%1 < %2").arg(text->height()).arg(text->heightForWidth(text->width()))));
        // The label could be tall enough and still run past the edge of the dialog, where its end
        // would not be seen.
        QVERIFY(dialog.rect().contains(text->geometry()));
    }
};

// The class with Q_OBJECT is defined in this source and not in a header, so its generated moc code
// has to be included here, after the class. Without it the program would not link.
CUADRIX_TEST_MAIN(TestBc3Window)
#include "tst_bc3window.moc"
