#include "dialogs.h"
#include "layoutchecks.h"
#include "logcapture.h"
#include "testmain.h"

#include "core/billing/records.h"
#include "core/data/companies.h"
#include "core/data/installationdao.h"
#include "ui/app/prompts.h"
#include "ui/budget/budgetlist.h"
#include "ui/dialogs/dialogabout.h"
#include "ui/ribbon/saribbonapplicationbutton.h"
#include "ui/ribbon/saribbonbar.h"
#include "ui/ribbon/saribbonbuttongroupwidget.h"
#include "ui/ribbon/saribboncategory.h"
#include "ui/ribbon/saribbonpannel.h"
#include "ui/ribbon/saribbontoolbutton.h"
#include "ui/thirds/formthird.h"
#include "ui/widgets/formbaselist.h"
#include "ui/widgets/frameless.h"
#include "ui/workspace/formbase.h"
#include "ui/workspace/mainwindow.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <QTableView>
#include <algorithm>

using namespace cuadrix::test;

namespace {
// A document that records what the window asked of it.
class RecordingForm : public formBase
{
    Q_OBJECT
public:
    // needsSave belongs to the base class, so it is set in the body rather than in the initialiser
    // list. With saveWorks false the form stays dirty however often it is saved.
    explicit RecordingForm(bool dirty, bool saveWorks = true)
        : formBase(QString(), 0, nullptr), m_saveWorks(saveWorks)
    {
        needsSave = dirty;
    }
    QStringList calls;

    void newDocument() override { calls << "newDocument"; }
    void openDocument(QString) override { calls << "openDocument"; }
    // The call is logged before its outcome is decided, so a failed save appears in calls too.
    // Nothing is returned: a failure shows only in needsave() still being true afterwards.
    void save() override
    {
        calls << "save";
        if (m_saveWorks)
            needsSave = false;
    }
    bool needsave() override { return needsSave; }
    void setEditMode(bool mode) override { editMode = mode; }
    void closeDocument() override { calls << "closeDocument"; }

private:
    bool m_saveWorks;
};

// Hands the base a code and leaves setEditMode() empty, so the edit mode a test reads from it was
// set by the base class and not by this form.
class LoadingForm : public formBase
{
    Q_OBJECT
public:
    explicit LoadingForm(const QString &code) : formBase(code, 7, nullptr) {}
    int overridesCalled = 0;
    void newDocument() override { ++overridesCalled; }
    void openDocument(QString) override { ++overridesCalled; }
    void save() override {}
    bool needsave() override { return false; }
    void setEditMode(bool) override {}
};

// Titles come in tab order, so comparing the list checks the order and the number of tabs as well
// as their texts. With no tabs the list is empty.
QStringList tabTitles(QTabWidget *tabs)
{
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles << tabs->tabText(i);
    return titles;
}
} // namespace

// The main window: its ribbon, its tabs and the questions when they close, the docks of each
// company, the layout kept across a restart, the list buttons, the frameless pop-ups, and
// "Acerca de cuadrix…" with the producer's declaration and its PDF (read with pdftotext).
class TestWorkspace : public QObject
{
    Q_OBJECT

private slots:
    void ribbonHasTheCategoriesPanelsAndActions()
    {
        MainWindow window;
        SARibbonBar *bar = window.ribbonBar();
        QVERIFY(bar);
        QCOMPARE(window.menuWidget(), bar);
        QCOMPARE(bar->applicationButton()->text(), QString("  &Archivo  "));
        QVERIFY(qobject_cast<SARibbonApplicationButton *>(bar->applicationButton()));
        // Its menu: companies and the way out.
        auto *application = qobject_cast<QPushButton *>(bar->applicationButton());
        QVERIFY(application->menu());
        QStringList entries;
        // Separators are actions too, with no text worth comparing, so they are left out of the
        // expected entries.
        for (QAction *a : application->menu()->actions()) {
            if (!a->isSeparator())
                entries << a->text();
        }
        QCOMPARE(entries,
                 QStringList({"Abrir empresa…", "Nueva empresa…", "Acerca de cuadrix…", "Salir"}));

        QStringList names;
        QStringList objects;
        for (SARibbonCategory *c : bar->categoryPages()) {
            names << c->categoryName();
            objects << c->objectName();
        }
        QCOMPARE(names, QStringList({"Inicio", "Terceros", "Facturación"}));
        QCOMPARE(objects, QStringList({"categoryHome", "categoryThirdParties", "categoryBilling"}));
        // Tab 1 is compared with the second category because the tab bar and the category list are
        // expected to keep the same order.
        QCOMPARE(bar->ribbonTabBar()->tabText(1), QString("Terceros"));

        SARibbonCategory *thirds = bar->categoryPages().at(1);
        QCOMPARE(thirds->pannelList().size(), 1);
        SARibbonPannel *pannel = thirds->pannelList().first();
        QCOMPARE(pannel->pannelName(), QString("Clientes y proveedores"));
        QCOMPARE(pannel->objectName(), QString("categoryThirdParties-pannel1"));
        QStringList actions;
        for (QWidget *item : pannel->items()) {
            auto *button = qobject_cast<SARibbonToolButton *>(item);
            // QVERIFY returns from the test when the cast gives null, so the lines below can use
            // the button freely. It also means that this panel may hold nothing but ribbon tool
            // buttons.
            QVERIFY(button);
            QCOMPARE(button->buttonType(), SARibbonToolButton::LargeButton);
            QCOMPARE(button->iconSize(), QSize(32, 32));
            QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
            actions << button->defaultAction()->text();
        }
        QCOMPARE(actions, QStringList({"Nuevo tercero", "Lista de terceros"}));

        // Every action of the ribbon says what it does, on the button and in the status bar.
        for (SARibbonToolButton *b : window.findChildren<SARibbonToolButton *>()) {
            QAction *a = b->defaultAction();
            // A QAction with no tooltip of its own answers with its text, so a tooltip that is
            // merely not empty proves nothing. It has to differ from the text to show that one was
            // written.
            QVERIFY2(!a->toolTip().isEmpty() && a->toolTip() != a->text(), qPrintable(a->text()));
            QCOMPARE(a->statusTip(), a->toolTip());
            QVERIFY(!a->icon().isNull());
        }

        QCOMPARE(window.statusBar()->objectName(), QString("QsfStatuBar"));
        QCOMPARE(window.windowTitle(), QString("cuadrix")); // no company open yet
        QCOMPARE(window.dockOptions(), QMainWindow::DockOptions(15));
        // The side areas own the bottom corners, so docks on the left and right run down to the
        // bottom edge and a bottom dock would fit between them.
        QCOMPARE(window.corner(Qt::BottomLeftCorner), Qt::LeftDockWidgetArea);
        QCOMPARE(window.corner(Qt::BottomRightCorner), Qt::RightDockWidgetArea);
        QVERIFY(window.workArea()->tabsClosable());
    }

    // The third-party category opens a new third party and brings up their list.
    // "Acerca de cuadrix" says the version CMake gave the program, what it is built on and
    // where the data lives.
    void theAboutBoxTellsTheVersion()
    {
        // The same static list serves twice: its fixed positions are checked here, and further
        // down the labels of the open box must match it line by line.
        const QStringList lines = DialogAbout::lines();
        QCOMPARE(lines.first(), "cuadrix " + QString(CUADRIX_PROJECT_VERSION));
        QVERIFY(lines.at(2).startsWith("Hecho con Qt " + QString(qVersion()) +
                                       " (LGPL-3.0) y SQLite 3."));
        QCOMPARE(lines.last(),
                 "Carpeta de datos: " + QDir::toNativeSeparators(Companies::dataFolder()));

        MainWindow window;
        auto *application = qobject_cast<QPushButton *>(window.ribbonBar()->applicationButton());
        QAction *about = application->menu()->findChild<QAction *>("actionAbout");
        QVERIFY(about);
        QString title;
        QStringList shown;
        // The handler is set before the action is triggered, because the title and labels are
        // compared straight after trigger() returns. It must also accept the dialog, or the modal
        // loop would keep the test waiting.
        onNextModal([&](QWidget *w) {
            title = w->windowTitle();
            for (QLabel *l : w->findChildren<QLabel *>())
                shown << l->text();
            static_cast<QDialog *>(w)->accept();
        });
        about->trigger();
        QCOMPARE(title, QString("Acerca de cuadrix"));
        QCOMPARE(shown, lines);
    }

    // "Acerca de cuadrix" holds the producer's declaración responsable of this version: the
    // system's name, identifier and version and the producer as this build states them, what it
    // does not state said; saved as a PDF, the version is printed in it.
    void theAboutBoxHoldsTheDeclaration()
    {
        DialogAbout about;
        const QString text = about.declaration()->toPlainText();
        const Records::Software software = InstallationDAO::software();
        // The tests' build names no producer (CUADRIX_PRODUCER_NIF is left as it comes).
        QVERIFY(!software.producerDeclared);
        const QString version = QString(CUADRIX_PROJECT_VERSION);
        for (const QString &said :
             {QStringLiteral("Declaración responsable del sistema informático de facturación"),
              QStringLiteral("Nombre del sistema: cuadrix"),
              QStringLiteral("Código identificador del sistema (IdSistemaInformatico): CX"),
              QStringLiteral("Versión a la que se refiere esta declaración: ") + version,
              QStringLiteral("Nombre o razón social: ") + software.producerName,
              QStringLiteral("Tipo de firma"), QStringLiteral("artículo 29.2.j)"),
              QStringLiteral("Esta versión no indica el NIF del productor")})
            QVERIFY2(text.contains(said), qPrintable(said + " | " + text));
        // Double opening braces in the text would be a placeholder that was never filled in.
        QVERIFY2(!text.contains("{{"), qPrintable(text));

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("declaracion.pdf"));
        MessageRecorder messages;
        // Both helpers have to exist before the click: one answers the file dialog with a path in
        // the temporary folder, which is deleted with the test, and the other takes the message
        // that follows the save.
        FileAnswer answer(file);
        about.findChild<QPushButton *>(QStringLiteral("buttonDeclarationPdf"))->click();
        QCOMPARE(answer.requests().size(), 1);
        // The request's directory carries the proposed file name as well, so its ending is
        // compared. With version 1.2, say, it would end in
        // declaracion-responsable-cuadrix-1.2.pdf.
        QVERIFY(answer.requests().first().directory.endsWith(
            QStringLiteral("declaracion-responsable-cuadrix-%1.pdf").arg(version)));
        QProcess pdf;
        // The dash sends the extracted text to standard output, where it is read below. If
        // pdftotext is not installed the process never starts, waitForFinished() returns false and
        // the test fails here.
        pdf.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
        QVERIFY(pdf.waitForFinished(30000));
        // Ligatures ("ﬁ") read as their letters.
        const QString printed = QString::fromUtf8(pdf.readAllStandardOutput())
                                    .normalized(QString::NormalizationForm_KC)
                                    .simplified();
        QVERIFY2(printed.contains(QStringLiteral("Versión a la que se refiere esta declaración: ") +
                                  version),
                 qPrintable(printed));
        QVERIFY2(printed.contains(QStringLiteral("Fecha y lugar en que se suscribe")),
                 qPrintable(printed));
        QVERIFY2(messages.texts().join('|').contains(QStringLiteral("Declaración responsable "
                                                                    "guardada")),
                 qPrintable(messages.texts().join('|')));
    }

    void theThirdPartyCategoryDoesWhatItSays()
    {
        MainWindow window;
        // The company comes first because the docks looked for below are built for a company, not
        // with the window.
        window.setCompany("Obras S.L.");
        window.show();
        QDockWidget *thirds = nullptr;
        for (QDockWidget *dock : window.findChildren<QDockWidget *>()) {
            if (dock->windowTitle() == "Terceros")
                thirds = dock;
        }
        QVERIFY(thirds);
        // Hiding the dock first makes the next check meaningful: only the action can have made it
        // visible again.
        thirds->hide();
        window.findChild<QAction *>("actionThirdList")->trigger();
        QVERIFY(thirds->isVisible());
        window.findChild<QAction *>("actionNewThirdParty")->trigger();
        QCOMPARE(tabTitles(window.workArea()), QStringList({"Nuevo tercero"}));
        QVERIFY(qobject_cast<formThird *>(window.workArea()->currentWidget()));
    }

    // Every file dialog starts where the user last chose a file, whatever its kind; the first
    // one in the documents folder; a save proposes its name there; a cancel changes nothing.
    void fileDialogsStartWhereTheUserLastWas()
    {
        // The folder is kept in the settings, so it is removed to make the first question start as
        // if nobody had ever chosen a file.
        MApplication::instance()->settings()->remove("dialogs/lastFolder");
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString folder = environment().root() + "/obras";
        QDir().mkpath(folder);
        QStringList started;
        // Each question gets its own FileAnswer, so first() is always the request of this call. An
        // empty answer stands for a cancelled dialog.
        auto ask = [&](bool save, const QString &proposed, const QString &answer) {
            FileAnswer files(answer);
            Prompts::fileName(nullptr, {save, "x", proposed, "*"});
            started << files.requests().first().directory;
        };
        // The four starts follow from the answers. The first has no remembered folder and uses
        // documents; its answer makes obras the folder. The save takes only the name oferta.pdf
        // from its proposal and puts it in obras. As it is cancelled, the third still starts in
        // obras, and its answer in otra is where the fourth starts.
        ask(false, QString(), folder + "/base.bc3");  // a BC3 to import
        ask(true, "/ignorado/oferta.pdf", QString()); // a PDF, cancelled
        ask(false, QString(), environment().root() + "/otra/logo.png");
        // The folder of the last answer is made real before the question that is expected to start
        // in it.
        QDir().mkpath(environment().root() + "/otra");
        ask(false, QString(), QString());
        QCOMPARE(started, QStringList({documents, folder + "/oferta.pdf", folder,
                                       environment().root() + "/otra"}));
    }

    void homeActionsOpenTheirDocumentsOnceACompanyIsOpen()
    {
        MainWindow window;
        // Takes the first stacked widget that findChild() meets. A QTabWidget has one of its own
        // inside, so changing how the window nests its widgets can change which one is found here.
        // Page 0 shows while there are no tabs, page 1 once documents are open.
        auto *welcome = window.findChild<QStackedWidget *>();
        QCOMPARE(welcome->currentIndex(), 0);
        QAction *budget = window.findChild<QAction *>("actionNewBudget");
        QVERIFY(!budget->isEnabled());
        window.setCompany("Obras S.L.");
        QVERIFY(budget->isEnabled());
        budget->trigger();
        window.findChild<QAction *>("actionNewElement")->trigger();
        window.findChild<QAction *>("actionNewThird")->trigger();
        QCOMPARE(tabTitles(window.workArea()),
                 QStringList({"Nuevo presupuesto", "Nuevo elemento", "Nuevo tercero"}));
        QCOMPARE(welcome->currentIndex(), 1);
    }

    // Each row gives the form's state, the user's answer and what must follow. The row without
    // changes also carries an answer, which is never used since no question is expected. Where the
    // save fails, the list ends at save: closeDocument must not follow, and the tab stays.
    void closingATabAsksOnlyWhenThereAreChanges_data()
    {
        QTest::addColumn<bool>("dirty");
        QTest::addColumn<bool>("saveWorks");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("questions");
        QTest::newRow("no changes")
            << false << true << int(QMessageBox::Save) << QStringList{"closeDocument"} << true << 0;
        QTest::newRow("save") << true << true << int(QMessageBox::Save)
                              << QStringList{"save", "closeDocument"} << true << 1;
        QTest::newRow("discard") << true << true << int(QMessageBox::Discard)
                                 << QStringList{"closeDocument"} << true << 1;
        QTest::newRow("cancel") << true << true << int(QMessageBox::Cancel) << QStringList{}
                                << false << 1;
        QTest::newRow("save fails")
            << true << false << int(QMessageBox::Save) << QStringList{"save"} << false << 1;
    }
    void closingATabAsksOnlyWhenThereAreChanges()
    {
        QFETCH(bool, dirty);
        QFETCH(bool, saveWorks);
        QFETCH(int, answer);
        QFETCH(QStringList, calls);
        QFETCH(bool, closed);
        QFETCH(int, questions);
        MainWindow window;
        auto *form = new RecordingForm(dirty, saveWorks);
        // The title given here is the name quoted in the question checked below.
        window.addWorkWidget(form, "Documento");
        MessageRecorder messages(static_cast<QMessageBox::StandardButton>(answer));
        LogCapture log;
        // The slot is called by its name, as the tab's close button would lead to it. Index 0 is
        // the only tab. Both objects live in this thread, so the call has finished when the line
        // returns.
        QMetaObject::invokeMethod(&window, "tabCloseRequested", Q_ARG(int, 0));
        QCOMPARE(form->calls, calls);
        QCOMPARE(window.workArea()->count(), closed ? 0 : 1);
        QCOMPARE(messages.messages().size(), questions);
        // Only rows that expect a question look at its wording; first() on an empty list would not
        // be valid.
        if (questions) {
            const Prompts::Message m = messages.messages().first();
            QCOMPARE(m.text, QString("¿Guardar los cambios de «Documento»?"));
            QCOMPARE(m.informativeText, QString("Si no los guarda, se perderán."));
            QCOMPARE(m.icon, QMessageBox::Warning);
            QCOMPARE(m.buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
            QCOMPARE(m.defaultButton, QMessageBox::Save);
        }
        QVERIFY(!log.lines().isEmpty()); // the tab's widget is logged
        // The form is still needed above, where its calls are read after the tab has gone.
        // Deleting it before the window is destroyed also takes it out of its parent, so it is not
        // deleted a second time when its tab was kept.
        delete form;
    }

    // Three documents are open and one of them is clean, so two questions is the most there can
    // be. Cancel stops at the first: one question, and the second unsaved document is never
    // reached.
    void closingTheWindowAsksForEveryUnsavedDocument_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("questions");
        QTest::newRow("cancel keeps the program open") << int(QMessageBox::Cancel) << false << 1;
        QTest::newRow("discard") << int(QMessageBox::Discard) << true << 2;
        QTest::newRow("save") << int(QMessageBox::Save) << true << 2;
    }
    void closingTheWindowAsksForEveryUnsavedDocument()
    {
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QFETCH(int, questions);
        MainWindow window;
        auto *clean = new RecordingForm(false);
        auto *first = new RecordingForm(true);
        auto *second = new RecordingForm(true);
        window.addWorkWidget(clean, "limpio");
        window.addWorkWidget(first, "uno");
        window.addWorkWidget(second, "dos");
        window.show();
        MessageRecorder messages(static_cast<QMessageBox::StandardButton>(answer));
        QCOMPARE(window.close(), closes);
        QCOMPARE(messages.messages().size(), questions);
        QCOMPARE(window.isVisible(), !closes);
        // Unlike the closing of a single tab, no closeDocument is expected here: an unsaved form
        // gets save when that is the answer, and otherwise no call at all.
        const QStringList saved = answer == QMessageBox::Save ? QStringList{"save"} : QStringList{};
        QCOMPARE(first->calls, saved);
        QCOMPARE(second->calls, closes ? saved : QStringList{});
    }

    // The recorder answers Save, but the form stays dirty, so the window must refuse to close. The
    // single save in the list shows that the window does not insist after the failure.
    void aWindowWhoseSaveFailsStaysOpen()
    {
        MainWindow window;
        auto *stuck = new RecordingForm(true, false);
        window.addWorkWidget(stuck, "uno");
        window.show();
        MessageRecorder messages(QMessageBox::Save);
        QVERIFY(!window.close());
        QCOMPARE(stuck->calls, QStringList{"save"});
    }

    // Each company gets its own lists, docked and named for the window's saved state: on a wide
    // screen the budgets on the right, on a laptop's beside the other two.
    void anotherCompanyReplacesTheDocks()
    {
        // A layout stored by an earlier test would decide where the docks go, so the group is
        // removed. The size is then set before the company, because the placing of the docks
        // depends on the window's width.
        MApplication::instance()->settings()->remove("window");
        MainWindow window;
        window.resize(1920, 1080);
        window.show();
        window.setCompany("Primera S.L.");
        QCOMPARE(window.windowTitle(), QString("Primera S.L."));
        window.setCompany("Segunda S.L.");
        // processEvents() alone does not carry out deleteLater(), so the deferred deletions are
        // sent by hand. Otherwise the first company's docks could still be found as children and
        // the count would be above four.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        const QList<QDockWidget *> docks = window.findChildren<QDockWidget *>();
        QCOMPARE(docks.size(), 4);
        QStringList titles, names;
        for (QDockWidget *d : window.companyDocks()) {
            titles << d->windowTitle();
            names << d->objectName();
            QVERIFY(!d->isFloating());
        }
        QCOMPARE(titles, QStringList({"Elementos", "Terceros", "Presupuestos", "Facturas"}));
        QCOMPARE(names, QStringList({"dock-formElementList", "dock-formThirdList",
                                     "dock-FormBudgetList", "dock-formInvoiceInList"}));
        // The invoices wait behind the budgets until asked for.
        QVERIFY(window.companyDocks().at(3)->isHidden());
        QCOMPARE(window.dockWidgetArea(window.companyDocks().at(3)), Qt::RightDockWidgetArea);
        window.showInvoiceList();
        QVERIFY(!window.companyDocks().at(3)->isHidden());
        // tabifiedDockWidgets() leaves out the dock it is asked about, so a pair of tabs gives a
        // list of one.
        QCOMPARE(window.tabifiedDockWidgets(window.companyDocks().at(2)),
                 QList<QDockWidget *>{window.companyDocks().at(3)});
        QCOMPARE(window.dockWidgetArea(window.companyDocks().at(0)), Qt::LeftDockWidgetArea);
        QCOMPARE(window.dockWidgetArea(window.companyDocks().at(1)), Qt::LeftDockWidgetArea);
        QCOMPARE(window.tabifiedDockWidgets(window.companyDocks().at(0)),
                 QList<QDockWidget *>{window.companyDocks().at(1)});
        QCOMPARE(window.dockWidgetArea(window.companyDocks().at(2)), Qt::RightDockWidgetArea);
        QVERIFY(window.companyDocks().at(2)->findChild<FormBudgetList *>());

        MApplication::instance()->settings()->remove("window");
        MainWindow laptop;
        laptop.resize(1366, 768);
        laptop.show();
        laptop.setCompany("Primera S.L.");
        QCoreApplication::processEvents();
        QCOMPARE(laptop.dockWidgetArea(laptop.companyDocks().at(2)), Qt::LeftDockWidgetArea);
        // Beside the others: the thirds, the budgets and the invoices (hidden yet).
        QCOMPARE(laptop.tabifiedDockWidgets(laptop.companyDocks().at(0)).size(), 3);
        QVERIFY(laptop.companyDocks().at(3)->isHidden());
        // A dock behind another tab does not count as hidden, so isHidden() could not tell which
        // is in front. A visible region that is not empty shows that the first dock is the one on
        // top.
        QVERIFY(!laptop.companyDocks().at(0)->visibleRegion().isEmpty());
        // The dock is wide enough for the three tabs' titles, none cut short.
        const QList<QTabBar *> bars = laptop.findChildren<QTabBar *>();
        // The window has several tab bars, and the ribbon's also has three tabs, so the count is
        // not enough. The third title decides: the ribbon's is Facturación. The invoices are still
        // hidden and add no fourth tab.
        const auto dockTabs = std::find_if(bars.begin(), bars.end(), [](QTabBar *bar) {
            return bar->count() == 3 && bar->tabText(2) == "Presupuestos";
        });
        QVERIFY(dockTabs != bars.end());
        QVERIFY2(
            (*dockTabs)->width() >= (*dockTabs)->sizeHint().width(),
            qPrintable(
                QString("%1 < %2").arg((*dockTabs)->width()).arg((*dockTabs)->sizeHint().width())));
        MApplication::instance()->settings()->remove("window");
    }

    // What the user leaves (the window's size, its docks' sizes and which are shown) is found
    // again by the next window, from a settings file that started empty.
    void theLayoutSurvivesARestart()
    {
        QSettings *settings = MApplication::instance()->settings();
        for (const char *group : {"window", "columns"})
            settings->remove(group);
        {
            MainWindow first;
            // With no stored geometry the window opens maximised. The next window, which does find
            // one, must not.
            first.showAsLeft();
            QVERIFY(first.isMaximized());
            // The window leaves the maximised state before it is given a geometry, so that 1200 ×
            // 720 is its real size when it is stored.
            first.showNormal();
            first.setGeometry(40, 30, 1200, 720);
            first.setCompany("Obras S.L.");
            QCoreApplication::processEvents();
            first.resizeDocks({first.companyDocks().at(0)}, {430}, Qt::Horizontal);
            first.companyDocks().at(2)->close();
            // The new dock width and the closed dock reach the layout through events, so these run
            // before close() and the layout stored is the final one.
            QCoreApplication::processEvents();
            QVERIFY(first.close());
        }
        settings->sync();
        QVERIFY(settings->contains("window/geometry"));

        MainWindow next;
        next.showAsLeft();
        QVERIFY(!next.isMaximized());
        QCOMPARE(next.size(), QSize(1200, 720));
        // The docks do not exist until the company is set, so their width and hidden state can
        // only be checked from here on, while the window's size is already right before it.
        next.setCompany("Obras S.L.");
        QCoreApplication::processEvents();
        // A few pixels of difference are allowed, since the layout may not give exactly the width
        // asked for: from 422 to 438 passes.
        QVERIFY(qAbs(next.companyDocks().at(0)->width() - 430) <= 8);
        QVERIFY(next.companyDocks().at(2)->isHidden());
        for (const char *group : {"window", "columns"})
            settings->remove(group);
    }

    void helpersBuildActionsDocksAndTabs()
    {
        MainWindow window;
        QAction *named = window.createAction("Texto", ":/resources/icons/tick.svg", "nombre");
        // Without a name the action takes its text as object name, so translating or rewording the
        // text also changes what findChild() has to look for.
        QAction *unnamed = window.createAction("Solo texto", ":/resources/icons/tick.svg");
        QCOMPARE(named->objectName(), QString("nombre"));
        QCOMPARE(unnamed->objectName(), QString("Solo texto"));
        QCOMPARE(named->parent(), &window);

        QDockWidget *dock = window.createDockWidget("Lista", "x", Qt::LeftDockWidgetArea);
        QCOMPARE(dock->objectName(), QString("dockWidget"));
        // The dock comes back floating even though an area was given, so a caller that wants it
        // docked has more to do.
        QVERIFY(dock->isFloating());
        QCOMPARE(dock->widget()->objectName(), QString("dockWidgetContents"));

        QWidget *plain = window.createWorkWidget("Hoja", "y");
        QCOMPARE(window.workArea()->tabText(0), QString("Hoja"));
        auto *titled = new QWidget;
        titled->setWindowTitle("Con título");
        window.addWorkWidget(titled);
        // With no title given, the tab takes the widget's window title, which therefore has to be
        // set before the widget is added. The new tab also becomes the current one.
        QCOMPARE(window.workArea()->tabText(1), QString("Con título"));
        QCOMPARE(window.workArea()->currentWidget(), titled);
        // A tab that is not a document closes without questions.
        QMetaObject::invokeMethod(&window, "tabCloseRequested", Q_ARG(int, 0));
        QCOMPARE(window.workArea()->count(), 1);
        Q_UNUSED(plain);
    }

    // Above 400 points, where the five captions fit whole, the buttons show them; the budgets'
    // export button shows its own above 560 when all six fit. At no width is a caption cut.
    void listButtonsShowWholeTextsOrNone()
    {
        FormBaseList list;
        auto *clone = list.findChild<QPushButton *>("buttonClone");
        // Read before the list is shown: the captions are there from the start and are taken away
        // when the width does not allow them.
        QCOMPARE(clone->text(), QString("Duplicar"));
        list.show();
        list.resize(400, 300);
        QCoreApplication::processEvents();
        for (QPushButton *b : list.findChildren<QPushButton *>())
            QVERIFY2(b->text().isEmpty(), qPrintable(b->objectName()));
        list.resize(700, 300);
        QCoreApplication::processEvents();
        QStringList texts;
        for (const char *name :
             {"buttonNew", "buttonEdit", "buttonClone", "buttonDelete", "buttonUpdate"})
            texts << list.findChild<QPushButton *>(name)->text();
        QCOMPARE(texts, QStringList({"Nuevo", "Editar", "Duplicar", "Borrar", "Actualizar"}));
        FormBudgetList wide;
        wide.show();
        wide.resize(900, 300);
        QCoreApplication::processEvents();
        QCOMPARE(wide.findChild<QPushButton *>("buttonExport")->text(), QString("Exportar BC3"));
        // From 300 to 900 in steps of 10 gives 61 widths for each list, on both sides of the
        // points where captions appear. The casts give the two lists one common type for the
        // braces.
        for (int width = 300; width <= 900; width += 10) {
            for (QWidget *w : {static_cast<QWidget *>(&list), static_cast<QWidget *>(&wide)}) {
                w->resize(width, 300);
                QCoreApplication::processEvents();
                const QStringList cut = cutTexts(w);
                QVERIFY2(cut.isEmpty(), qPrintable(QString::number(width) + ": " + cut.join(", ")));
            }
        }
        QCOMPARE(list.objectName(), QString("FormBaseList"));
        QCOMPARE(list.windowTitle(), QString("Lista"));

        // A fresh list is needed for the initial size, since the one above has been resized many
        // times by now.
        FormBudgetList budgets;
        QCOMPARE(budgets.objectName(), QString("FormBudgetList"));
        QCOMPARE(budgets.size(), QSize(400, 300));
        QCOMPARE(budgets.windowTitle(), QString("Presupuestos"));
    }

    void aFormStartsInEditModeOnlyWithACode()
    {
        // Braces are needed: with parentheses this line would declare a function instead of a
        // form.
        LoadingForm fresh{QString()};
        LoadingForm existing{"PRO7"};
        QVERIFY(!fresh.isEditMode());
        QVERIFY(existing.isEditMode());
        QCOMPARE(existing.documentCode(), QString("PRO7"));
        QCOMPARE(fresh.overridesCalled, 0);
        QCOMPARE(existing.overridesCalled, 0);
        QVERIFY(!existing.needsave());
    }

    // The test uses the rectangle at (100, 200) of 200 × 150, whose last pixels are x = 299 and y
    // = 349. The corner at (104, 346) ends where (105, 345) is already plain left. Outside, (300,
    // 350) still counts as a corner, one pixel beyond the last, but x = 301 is none.
    void framelessZones_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("edge");
        QTest::newRow("left, outside") << QPoint(95, 205) << int(FrameLess::Left);
        QTest::newRow("left, near the corner") << QPoint(105, 345) << int(FrameLess::Left);
        QTest::newRow("top-left") << QPoint(100, 200) << int(FrameLess::TopLeft);
        QTest::newRow("bottom-left") << QPoint(104, 346) << int(FrameLess::BottomLeft);
        QTest::newRow("bottom-right") << QPoint(300, 350) << int(FrameLess::BottomRight);
        QTest::newRow("outside on the right") << QPoint(301, 300) << int(FrameLess::None);
        QTest::newRow("top") << QPoint(200, 203) << int(FrameLess::Top);
        QTest::newRow("inside") << QPoint(200, 300) << int(FrameLess::None);
    }
    void framelessZones()
    {
        QFETCH(QPoint, point);
        QFETCH(int, edge);
        QWidget target;
        FrameLess frameless(&target);
        QFlags<FrameLess::Edge> edges;
        // The result comes back through the last argument. The rectangle is passed in, so the
        // target needs neither a geometry nor to be shown.
        frameless.calculateCursorPosition(point, QRect(100, 200, 200, 150), edges);
        QCOMPARE(int(edges), edge);
    }

    void framelessSetsUpTheTarget()
    {
        QWidget target;
        {
            FrameLess frameless(&target);
            QVERIFY(target.testAttribute(Qt::WA_Hover));
            QVERIFY(target.hasMouseTracking());
            QVERIFY(target.windowFlags().testFlag(Qt::FramelessWindowHint));
            QCOMPARE(target.windowType(), Qt::Popup);
        }
        // The flags stay once the helper is gone.
        QVERIFY(target.windowFlags().testFlag(Qt::FramelessWindowHint));
    }

    void framelessMovesOnlyWithTheLeftButton()
    {
        QWidget target;
        target.setGeometry(100, 100, 200, 150);
        FrameLess frameless(&target);
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        // Read once the window is exposed, because the window system may place it elsewhere than
        // setGeometry() asked.
        const QPoint start = target.frameGeometry().topLeft();

        QTest::mousePress(&target, Qt::RightButton, {}, QPoint(50, 50));
        // The event is built by hand to state which buttons are held. A move has no button of its
        // own, so the first is NoButton and the right button appears only among those held down.
        QMouseEvent rightMove(QEvent::MouseMove, QPointF(70, 60),
                              target.mapToGlobal(QPoint(70, 60)), Qt::NoButton, Qt::RightButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &rightMove);
        QCOMPARE(target.frameGeometry().topLeft(), start);

        QTest::mousePress(&target, Qt::LeftButton, {}, QPoint(50, 50));
        // Letting go of the right button while the left one is down must not end the drag, which
        // the next move proves.
        QTest::mouseRelease(&target, Qt::RightButton, {}, QPoint(50, 50));
        QMouseEvent move(QEvent::MouseMove, QPointF(70, 60), target.mapToGlobal(QPoint(70, 60)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &move);
        // The window moves as far as the pointer did: from (50, 50) to (70, 60) is 20 to the right
        // and 10 down.
        QCOMPARE(target.frameGeometry().topLeft(), start + QPoint(20, 10));
        QTest::mouseRelease(&target, Qt::LeftButton, {}, QPoint(70, 60));
    }

    void framelessResizeKeepsTheMinimumWidth()
    {
        QWidget target;
        target.setMinimumWidth(150);
        target.setGeometry(100, 100, 200, 150);
        FrameLess frameless(&target);
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        const QRect frame = target.frameGeometry();
        // One pixel inside the left border and 70 below the top, far enough from both corners to
        // take hold of the left edge alone.
        const QPoint leftEdge(frame.left() + 1, frame.top() + 70);
        // Positions are given on the screen and turned into the widget's own at each call. The
        // widget's origin shifts as its left edge is dragged, so local points worked out
        // beforehand would be wrong after the first move.
        auto send = [&](QEvent::Type type, const QPoint &global, Qt::MouseButtons buttons) {
            QMouseEvent e(
                type, QPointF(target.mapFromGlobal(global)), QPointF(global), QPointF(global),
                type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(&target, &e);
        };
        send(QEvent::MouseButtonPress, leftEdge, Qt::LeftButton);
        send(QEvent::MouseMove, leftEdge + QPoint(-30, 0), Qt::LeftButton);
        // The left edge goes to the pointer, not by the pointer's distance. Pressed at left + 1
        // and moved by −30, the pointer ends at left − 29, so the width grows by 29.
        QCOMPARE(target.geometry().width(), frame.width() + 29);
        // Narrower than the minimum: the left edge stays where it was.
        const int leftBefore = target.frameGeometry().left();
        // A left edge 100 pixels from the right one would leave a width of about 100, below the
        // minimum of 150.
        send(QEvent::MouseMove, QPoint(frame.right() - 100, leftEdge.y()), Qt::LeftButton);
        QCOMPARE(target.frameGeometry().left(), leftBefore);
        send(QEvent::MouseButtonRelease, leftEdge, Qt::NoButton);
    }

    void framelessCursorFollowsTheBorderUnlessMaximised()
    {
        QWidget target;
        target.setGeometry(100, 100, 200, 150);
        FrameLess frameless(&target);
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        const QRect frame = target.frameGeometry();
        frameless.updateCursorShape(QPoint(frame.left() + 1, frame.center().y()));
        QCOMPARE(target.cursor().shape(), Qt::SizeHorCursor);
        frameless.updateCursorShape(QPoint(frame.center().x(), frame.top() + 1));
        QCOMPARE(target.cursor().shape(), Qt::SizeVerCursor);
        frameless.updateCursorShape(frame.topLeft());
        QCOMPARE(target.cursor().shape(), Qt::SizeFDiagCursor);
        frameless.updateCursorShape(frame.center());
        QCOMPARE(target.cursor().shape(), Qt::ArrowCursor);

        target.showMaximized();
        // Maximising is done by the window system in its own time, so the state is polled rather
        // than read once.
        QTRY_VERIFY(target.isMaximized());
        const QRect full = target.frameGeometry();
        // The same place on the left border that gave the horizontal arrow above, taken from the
        // new frame, must now leave the plain cursor.
        frameless.updateCursorShape(QPoint(full.left() + 1, full.center().y()));
        QCOMPARE(target.cursor().shape(), Qt::ArrowCursor);
    }
};

// The moc file is included after this because the classes with Q_OBJECT are defined in this source
// and not in a header, and the generated code needs their full definitions before it.
CUADRIX_TEST_MAIN(TestWorkspace)
#include "tst_workspace.moc"
