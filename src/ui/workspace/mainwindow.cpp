/*
 * Runs the program's main window: the tabbed work area, the docked lists of the open company, the
 * BC3 import and the copy of a company between this machine and a server. Documents live in the
 * registry, which creates, finds and saves them, while autosave is told when one is placed or let
 * go. m_company, empty when no company is open, and the number of tabs decide what the window
 * shows and enables; updateWorkArea works that out after changes to them. Changing or leaving a
 * company stores the layout before its docks go.
 */
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "autosave.h"
#include "core/agency/recordexport.h"
#include "core/base/log.h"
#include "core/billing/invoicingmode.h"
#include "core/data/changes.h"
#include "core/data/companies.h"
#include "core/data/connections.h"
#include "core/data/invoicingmodedao.h"
#include "core/data/recorddao.h"
#include "core/fiebdc/bc3import.h"
#include "core/fiebdc/fiebdc.h"
#include "documentkinds.h"
#include "documentregistry.h"
#include "formbase.h"
#include "ui/app/layoutmemory.h"
#include "ui/app/mapplication.h"
#include "ui/app/prompts.h"
#include "ui/app/serverpasswords.h"
#include "ui/billing/budgetinvoices.h"
#include "ui/billing/forminvoice.h"
#include "ui/billing/forminvoiceinlist.h"
#include "ui/budget/budgetbc3.h"
#include "ui/budget/budgetlist.h"
#include "ui/budget/formbudget.h"
#include "ui/catalogue/formelementlist.h"
#include "ui/catalogue/formproduct.h"
#include "ui/dialogs/dialogabout.h"
#include "ui/dialogs/dialogcreateenterprise.h"
#include "ui/dialogs/dialogimportsummary.h"
#include "ui/dialogs/dialogserver.h"
#include "ui/ribbon/saribbonapplicationbutton.h"
#include "ui/ribbon/saribbonbar.h"
#include "ui/thirds/formthird.h"
#include "ui/thirds/formthirdlist.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <limits>
#include <memory>

// Members are initialised in the order the class declares them, so m_tabs has to be declared
// before m_documents, which is given it.
MainWindow::MainWindow(QWidget *parent)
    : SARibbonMainWindow(parent, true, Qt::WindowFlags())
    , ui(new Ui::MainWindow)
    , m_tabs(new QTabWidget)
    , m_center(new QStackedWidget)
    , m_welcome(new QLabel)
    , m_chooseCompany(new QPushButton(tr("Elegir empresa…")))
    , m_documents(new DocumentRegistry(m_tabs, this))
    , m_autosave(new Autosave(this))
{
    registerDocumentKinds(*m_documents);
    // Placing the first document takes the tab count from 0 to 1, so updateWorkArea has to run to
    // swap the welcome page for the tabs; after that autosave is told to watch the form.
    connect(m_documents, &DocumentRegistry::placed, this, [this](QWidget *w) {
        updateWorkArea();
        m_autosave->watch(qobject_cast<formBase *>(w));
    });
    connect(m_documents, &DocumentRegistry::frontChanged, this, &MainWindow::updateDocumentActions);
    ui->setupUi(this);
    setDockNestingEnabled(true);
    // Gives both bottom corners to the side areas, so the left and right docks reach down to the
    // status bar and a bottom dock would fit between them.
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);

    m_tabs->setObjectName("workArea");
    m_tabs->setTabsClosable(true);
    m_tabs->setDocumentMode(true);
    m_tabs->setMovable(true);
    // QTabWidget only reports the click on a tab's cross; the tab goes when tabCloseRequested
    // removes it, which lets the user be asked first.
    connect(m_tabs, &QTabWidget::tabCloseRequested, this, &MainWindow::tabCloseRequested);

    // Shown in place of the work area while no document is open.
    auto *welcomePage = new QWidget;
    welcomePage->setObjectName("welcomePage");
    auto *welcomeLayout = new QVBoxLayout(welcomePage);
    welcomeLayout->addStretch(1);
    m_welcome->setAlignment(Qt::AlignCenter);
    m_welcome->setWordWrap(true);
    m_welcome->setObjectName("welcomeText");
    welcomeLayout->setContentsMargins(40, 20, 40, 20);
    welcomeLayout->addWidget(m_welcome);
    m_chooseCompany->setObjectName("buttonChooseCompany");
    m_chooseCompany->setToolTip(tr("Abre una de sus empresas o crea una nueva"));
    welcomeLayout->addWidget(m_chooseCompany, 0, Qt::AlignHCenter);
    welcomeLayout->addStretch(2);
    connect(m_chooseCompany, &QPushButton::clicked, this,
            [] { MApplication::instance()->listCompanies(); });
    // The order counts: the welcome page becomes index 0 and the tabs index 1, the numbers
    // updateWorkArea switches between.
    m_center->addWidget(welcomePage);
    m_center->addWidget(m_tabs);
    setCentralWidget(m_center);

    auto *status = new QStatusBar;
    status->setObjectName("QsfStatuBar");
    setStatusBar(status);

    setRibbonTheme(static_cast<SARibbonTheme>(2));
    ribbonBar()->setContentsMargins(2, 0, 2, 0);
    if (!ribbonBar()->applicationButton())
        ribbonBar()->setApplicationButton(new SARibbonApplicationButton(this));
    // The program's own menu: companies and the way out.
    auto *application = qobject_cast<QPushButton *>(ribbonBar()->applicationButton());
    application->setText(tr("  &Archivo  "));
    application->setToolTip(
        tr("Abrir otra empresa, crear una nueva, ver la versión de cuadrix o salir"));
    auto *menu = new QMenu(application);
    menu->setObjectName("applicationMenu");
    QAction *openCompany = menu->addAction(tr("Abrir empresa…"));
    openCompany->setObjectName("actionOpenCompany");
    connect(openCompany, &QAction::triggered, this,
            [] { MApplication::instance()->listCompanies(); });
    QAction *newCompany = menu->addAction(tr("Nueva empresa…"));
    newCompany->setObjectName("actionNewCompany");
    connect(newCompany, &QAction::triggered, this, [] {
        auto *dialog = new dialogCreateEnterprise(nullptr);
        dialog->exec();
    });
    menu->addSeparator();
    QAction *about = menu->addAction(tr("Acerca de cuadrix…"));
    about->setObjectName("actionAbout");
    connect(about, &QAction::triggered, this, [this] {
        DialogAbout dialog(this);
        dialog.exec();
    });
    menu->addSeparator();
    QAction *quit = menu->addAction(tr("Salir"));
    quit->setObjectName("actionQuit");
    quit->setShortcut(QKeySequence::Quit);
    // Goes through close() and not straight to quit(), so closeEvent still asks about unsaved
    // documents.
    connect(quit, &QAction::triggered, this, &QWidget::close);
    application->setMenu(menu);
    buildRibbon();

    resize(1100, 720);
    updateWorkArea();
}

MainWindow::~MainWindow()
{
    // `ui` is not a QObject, so it has to be deleted by hand. The registry, autosave and the
    // actions have the window as parent, and Qt deletes them with it.
    delete ui;
}

void MainWindow::checkRecords()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const RecordDAO::Check check = RecordDAO::check();
    // Taken back before the message appears, so the user does not answer it under a waiting
    // cursor. Override cursors stack up, and each one set needs its own restore.
    QApplication::restoreOverrideCursor();
    if (check.read && check.whole)
        Prompts::information(this, tr("Comprobar registros"), check.text());
    else
        Prompts::warning(this, tr("Comprobar registros"), check.text());
}

void MainWindow::exportRecords()
{
    const QString title = tr("Exportar registros");
    QDate to = QDate::currentDate();
    // The period offered runs from the first of the current month to today: on the 17th, from the
    // 1st to the 17th. Prompts::period takes both by pointer, so the dates used below are the ones
    // the user settled on.
    QDate from(to.year(), to.month(), 1);
    if (!Prompts::period(this, title, &from, &to))
        return;
    // As NO VERI*FACTU the records go to the agency when it asks, naming its request.
    QString requirement;
    // The question is reached only in the NoVerifactu mode, because && stops at a false left side.
    // Cancelling it abandons the export, while a blank answer goes on with an empty `requirement`.
    if (InvoicingModeDAO::current() == InvoicingMode::Mode::NoVerifactu &&
        !Prompts::text(this, title,
                       tr("Referencia del requerimiento de la Agencia Tributaria (déjela en "
                          "blanco si no responde a uno):"),
                       &requirement))
        return;
    const QString name = QStringLiteral("registros-%1-%2.xml")
                             .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate));
    Prompts::saveToFile(
        this, title, name, tr("Registros de facturación (*.xml)"), QStringLiteral(".xml"),
        [from, to, requirement](const QString &file, QString *error) {
            return RecordExport::write(file, from, to, error, nullptr, requirement);
        },
        tr("Registros de facturación guardados en «%1»."));
}

QAction *MainWindow::documentAction(QAction *action, DocumentCommand command)
{
    connect(action, &QAction::triggered, this, [this, command] { m_documents->run(command); });
    m_documentActions.append({action, command});
    return action;
}

void MainWindow::updateDocumentActions()
{
    // Both conditions have to hold: with no company open these actions are all off, and the
    // registry is not even asked.
    for (const auto &action : qAsConst(m_documentActions))
        action.first->setEnabled(!m_company.isEmpty() && m_documents->answers(action.second));
}

QAction *MainWindow::createAction(const QString &text, const QString &iconPath,
                                  const QString &objectName, const QString &tip)
{
    auto *action = new QAction(QIcon(iconPath), text, this);
    action->setObjectName(objectName.isEmpty() ? text : objectName);
    // What it does, on the button and in the status bar.
    action->setToolTip(tip);
    action->setStatusTip(tip);
    return action;
}

void MainWindow::showThirdList()
{
    // The dock is found by the type of list it holds, not by name. It may be hidden or lie behind
    // other tabs, so it needs both show() and raise(). With no company open m_docks is empty and
    // nothing happens.
    for (QDockWidget *dock : qAsConst(m_docks)) {
        if (dock->findChild<formThirdList *>()) {
            dock->show();
            dock->raise();
        }
    }
}

QDockWidget *MainWindow::createDockWidget(QString title, QString, Qt::DockWidgetArea)
{
    auto *dock = new QDockWidget(title, this);
    dock->setObjectName("dockWidget");
    dock->setFloating(true);
    auto *contents = new QWidget;
    contents->setObjectName("dockWidgetContents");
    auto *layout = new QVBoxLayout(contents);
    layout->setContentsMargins(0, 0, 0, 0);
    dock->setWidget(contents);
    return dock;
}

// Wraps a list in a dock, puts it in `area` and, when `tabifyWith` is given, joins it to that
// dock's tabs. The list needs its window title and object name set by then, as both are read from
// it. Docks are appended in the order of the calls, and setCompany counts on the first being the
// element list.
QDockWidget *MainWindow::addCompanyDock(QWidget *list, Qt::DockWidgetArea area,
                                        QDockWidget *tabifyWith)
{
    QDockWidget *dock = createDockWidget(list->windowTitle(), QString(), area);
    // Named after its list, so the window's saved state finds it again.
    dock->setObjectName(QStringLiteral("dock-") + list->objectName());
    dock->widget()->layout()->addWidget(list);
    addDockWidget(area, dock);
    // Docked, not floating: the lists belong to the window.
    dock->setFloating(false);
    if (tabifyWith)
        tabifyDockWidget(tabifyWith, dock);
    m_docks.append(dock);
    return dock;
}

void MainWindow::setCompanyBusy(bool busy)
{
    if (busy) {
        setWindowTitle(m_company + tr(" (ocupada por otro programa: solo lectura)"));
        statusBar()->showMessage(tr("La empresa está ocupada por otro programa, que está "
                                    "escribiendo en ella: se abre solo para leer. Podrá guardar "
                                    "cambios en cuanto quede libre."));
    } else {
        setWindowTitle(m_company);
        statusBar()->showMessage(tr("La empresa ha quedado libre: ya se pueden guardar cambios."),
                                 15000);
    }
}

void MainWindow::setCompany(const QString &name, bool readOnly)
{
    // Saved while the docks of the company being left are still in place: saveLayout stores the
    // dock state only when m_docks is not empty.
    saveLayout();
    setWindowTitle(readOnly ? name + tr(" (solo lectura)") : name);
    m_company = name;
    for (QDockWidget *dock : qAsConst(m_docks)) {
        // Taken out of the layout at once, because deleteLater() lets the dock live until control
        // returns to the event loop.
        removeDockWidget(dock);
        dock->deleteLater();
    }
    m_docks.clear();

    // The first time: on a screen narrower than 1600 points the three lists share the left
    // dock, so a budget's columns fit beside them; on a wider one the budgets have their own
    // on the right. Then as the user left them.
    const bool wide = width() >= 1600;
    // This one has to go first: m_docks.first() below is the dock the others are tabbed with, and
    // the one raised and resized.
    addCompanyDock(new formElementList, Qt::LeftDockWidgetArea, nullptr);
    addCompanyDock(new formThirdList, Qt::LeftDockWidgetArea, m_docks.first());
    QDockWidget *budgets = addCompanyDock(new FormBudgetList(nullptr),
                                          wide ? Qt::RightDockWidgetArea : Qt::LeftDockWidgetArea,
                                          wide ? nullptr : m_docks.first());
    // The invoices share the budgets' dock, hidden until "Lista de facturas" asks for them.
    QDockWidget *invoices =
        addCompanyDock(new formInvoiceInList(nullptr),
                       wide ? Qt::RightDockWidgetArea : Qt::LeftDockWidgetArea, budgets);
    // An explicit hide() also marks the widget as put away by request, which sharedDockWidth looks
    // for when it adds up the tabs. A saved layout restored below may show the dock again.
    invoices->hide();
    m_docks.first()->raise();
    QSettings *settings = LayoutMemory::settings();
    const QByteArray state =
        settings ? settings->value("window/state").toByteArray() : QByteArray();
    // Default sizes apply when nothing was saved or Qt rejects the saved state. At a width of 1600
    // the docks ask for 1600 * 22 / 100 = 352 and 1600 * 15 / 100 = 240 pixels; at 1100 the share
    // is 242, so sharedDockWidth, which is at least 280, wins.
    if (state.isEmpty() || !restoreState(state)) {
        const int screen = qMax(width(), 1024);
        if (wide)
            resizeDocks({m_docks.first(), budgets}, {screen * 22 / 100, screen * 15 / 100},
                        Qt::Horizontal);
        else
            resizeDocks({m_docks.first()}, {qMax(screen * 22 / 100, sharedDockWidth())},
                        Qt::Horizontal);
    }
    updateWorkArea();
}

int MainWindow::sharedDockWidth() const
{
    // Wide enough for the tab of each list to show its whole title.
    int tabs = 0;
    // A shown dock carries the explicit show/hide attribute too, so both tests are needed to pick
    // out one hidden by request; a dock merely not shown yet still counts. Titles of 60, 50 and 90
    // pixels give 200 + 3 * 32 = 296, which beats the minimum of 280.
    for (const QDockWidget *dock : m_docks) {
        // Leaving out one put away on purpose (the invoices, until asked for).
        if (!(dock->isHidden() && dock->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            tabs += fontMetrics().horizontalAdvance(dock->windowTitle()) + 32;
    }
    return qMax(280, tabs);
}

void MainWindow::showAsLeft()
{
    QSettings *settings = LayoutMemory::settings();
    const QByteArray geometry =
        settings ? settings->value("window/geometry").toByteArray() : QByteArray();
    // Maximised the first time, then as the user left it.
    if (!geometry.isEmpty() && restoreGeometry(geometry))
        show();
    else
        showMaximized();
}

void MainWindow::saveLayout()
{
    QSettings *settings = LayoutMemory::settings();
    // A window that is not on screen has no arrangement worth keeping, so what was saved earlier
    // stays.
    if (!settings || !isVisible())
        return;
    settings->setValue("window/geometry", saveGeometry());
    // Without docks, as after leaveCompany, only the geometry is written; storing the state then
    // would replace the arrangement of the lists with one that has none.
    if (!m_docks.isEmpty())
        settings->setValue("window/state", saveState());
}

QWidget *MainWindow::createWorkWidget(QString title, QString)
{
    auto *w = new QWidget;
    w->setWindowTitle(title);
    addWorkWidget(w, title);
    return w;
}

void MainWindow::addWorkWidget(QWidget *w, QString title)
{
    m_documents->place(w, title);
}

// This and the similar methods below turn the registry's general document into their own class;
// the cast gives null when the registry returns nothing or something of another class.
formBudget *MainWindow::createFormBudget()
{
    return qobject_cast<formBudget *>(m_documents->create(DocumentKinds::budget));
}

formBudget *MainWindow::findBudget(const QString &code) const
{
    return qobject_cast<formBudget *>(m_documents->find(DocumentKinds::budget, code));
}

formBudget *MainWindow::openBudget(const QString &code)
{
    return qobject_cast<formBudget *>(m_documents->open(DocumentKinds::budget, code));
}

formProduct *MainWindow::createFormProduct()
{
    return qobject_cast<formProduct *>(m_documents->create(DocumentKinds::element));
}

void MainWindow::openInTab(formBase *form, const QString &code)
{
    m_documents->readInto(form, code);
}

FormInvoice *MainWindow::createFormInvoice()
{
    return qobject_cast<FormInvoice *>(m_documents->create(DocumentKinds::invoice));
}

FormInvoice *MainWindow::findInvoice(int id) const
{
    return qobject_cast<FormInvoice *>(
        m_documents->find(DocumentKinds::invoice, QString::number(id)));
}

FormInvoice *MainWindow::openInvoice(int id)
{
    return qobject_cast<FormInvoice *>(
        m_documents->open(DocumentKinds::invoice, QString::number(id)));
}

FormInvoice *MainWindow::invoiceBudget(const QString &code, double percent)
{
    return BudgetInvoices::draft(this, *m_documents, code, percent);
}

void MainWindow::showInvoiceList()
{
    for (QDockWidget *dock : qAsConst(m_docks)) {
        if (dock->findChild<formInvoiceInList *>()) {
            dock->show();
            dock->raise();
        }
    }
}

formThird *MainWindow::createFormThird()
{
    return qobject_cast<formThird *>(m_documents->create(DocumentKinds::third));
}

// Answers whether the form may be closed: true when there was nothing to save, when the user let
// the changes go or when the save worked; false on cancel or a failed save. Discarding only
// returns true and changes nothing in the form.
bool MainWindow::settleUnsavedChanges(formBase *form)
{
    if (!form->needsave())
        return true;
    // The document as its tab names it.
    const int at = m_tabs->indexOf(form);
    const QString name = at >= 0 ? m_tabs->tabText(at) : form->windowTitle();
    const QMessageBox::StandardButton answer = Prompts::ask(
        nullptr,
        {QMessageBox::Warning, windowTitle(), tr("¿Guardar los cambios de «%1»?").arg(name),
         tr("Si no los guarda, se perderán."),
         QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save});
    if (answer == QMessageBox::Cancel)
        return false;
    // A save that did not happen keeps the document open.
    if (answer == QMessageBox::Save)
        return m_documents->save(form);
    return true;
}

void MainWindow::tabCloseRequested(int index)
{
    // An index out of range gives a null widget, which ends up in the branch for plain widgets;
    // that is why `w` is tested there before it is deleted.
    QWidget *w = m_tabs->widget(index);
    qCDebug(lcUi) << "Cerrar pestaña" << index << w;
    auto *form = qobject_cast<formBase *>(w);
    if (!form) {
        m_tabs->removeTab(index);
        if (w)
            w->deleteLater();
        updateWorkArea();
        return;
    }
    if (!settleUnsavedChanges(form))
        return;
    // Saved or let go on purpose: nothing of it is left to recover.
    m_autosave->forget(form);
    // QPointer turns null by itself if closeDocument destroys the form, so the code below never
    // touches a dead one.
    QPointer<formBase> guard(form);
    form->closeDocument();
    // closeDocument may already have taken the form away.
    if (guard) {
        // Looked up again and not taken from `index`: closeDocument may have removed the tab,
        // which gives -1, or changed the positions.
        const int current = m_tabs->indexOf(guard);
        if (current >= 0)
            m_tabs->removeTab(current);
    }
    updateWorkArea();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Goes through all the unsaved documents before any tab is closed, so a Cancel at the third
    // one leaves every tab open. Those already saved on the way stay saved.
    for (int i = 0; i < m_tabs->count(); ++i) {
        auto *form = qobject_cast<formBase *>(m_tabs->widget(i));
        if (!form || !form->needsave())
            continue;
        m_tabs->setCurrentIndex(i);
        if (!settleUnsavedChanges(form)) {
            event->ignore();
            return;
        }
    }
    // Has to run while the window is still visible, or saveLayout would write nothing.
    saveLayout();
    // Every document saved or let go: nothing is left to recover.
    m_autosave->end();
    event->accept();
    QCoreApplication::quit();
}

namespace {
// Shows at once, stays up when a phase reaches its maximum (the import's total may still
// grow) and blocks the window while the work goes on.
void prepareProgress(QProgressDialog &progress)
{
    progress.setWindowTitle(MainWindow::tr("Importar BC3"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumWidth(420);
    progress.setValue(0);
    progress.show();
    // Lets the dialog be painted before the work takes over this thread.
    QCoreApplication::processEvents();
}

QString dataSize(qint64 bytes)
{
    // Traditional units step by 1024: 1536 bytes give 1.5 kB, with the decimal sign of the default
    // locale.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

int clampedInt(qint64 value)
{
    // QProgressDialog counts in int while the work reports 64-bit figures: 3,000,000,000 becomes
    // 2,147,483,647, and a negative number becomes 0.
    return int(qBound<qint64>(0, value, std::numeric_limits<int>::max()));
}
} // namespace

void MainWindow::importFIEBDCFile()
{
    const QString title = tr("Importar BC3");
    if (!Connections::company().isValid()) {
        Prompts::information(this, title, tr("Abra una empresa para importar un BC3."));
        return;
    }
    const QString file =
        Prompts::fileName(this, {false, title, QString(), BudgetBC3::fileFilter()});
    if (!file.isEmpty())
        importFIEBDC(file);
}

void MainWindow::offerImport(const QString &file)
{
    const QString title = tr("Importar BC3");
    const QString name = QFileInfo(file).fileName();
    if (!QFileInfo(file).isFile()) {
        Prompts::warning(this, title, tr("No se encuentra el archivo «%1».").arg(file));
        return;
    }
    if (!Connections::company().isValid()) {
        Prompts::information(this, title,
                             tr("Abra una empresa para importar «%1» en ella.").arg(name));
        return;
    }
    const QMessageBox::StandardButton answer = Prompts::ask(
        this, {QMessageBox::Question, title,
               tr("¿Importar «%1» en la empresa «%2»?").arg(name, m_company),
               tr("Sus conceptos pasan al catálogo y, si es un presupuesto, se crea el "
                  "presupuesto."),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes});
    if (answer == QMessageBox::Yes)
        importFIEBDC(file);
}

// Works in stages, each with its own progress dialog or question: read the file into `budget`, ask
// about a file cut short, prepare the import, ask about codes already in the catalogue, write, and
// show the summary. A refusal or failure returns at that stage, and the writing is left to
// import.run() near the end.
void MainWindow::importFIEBDC(const QString &file)
{
    const QString title = tr("Importar BC3");
    const QString name = QFileInfo(file).fileName();
    const QString cancelled = tr("Importación cancelada: la empresa no ha cambiado.");

    Budget budget;
    {
        // `reader` is declared before the dialog, so it is destroyed after it and the connection
        // below cannot call a reader that is gone.
        FIEBDC reader(file, &budget);
        const QString reading = tr("Leyendo «%1»…").arg(name);
        QProgressDialog progress(
            reading + "\n" + tr("%1 de %2").arg(dataSize(0), dataSize(QFileInfo(file).size())),
            tr("Cancelar"), 0, 1000, this);
        progress.setObjectName("progressReading");
        connect(&progress, &QProgressDialog::canceled, this, [&reader] { reader.cancel(); });
        prepareProgress(progress);
        reader.setProgress([&](qint64 done, qint64 total) {
            progress.setLabelText(reading + "\n" +
                                  tr("%1 de %2").arg(dataSize(done), dataSize(total)));
            // The bar counts in thousandths: 512 of 2048 bytes gives 250. A total of 0 goes
            // straight to 1000, which also avoids dividing by zero.
            progress.setValue(total > 0 ? clampedInt(done * 1000 / total) : 1000);
            // The reading holds this same thread, so a click on "Cancelar" arrives only when
            // events are processed here.
            QCoreApplication::processEvents();
            if (progress.wasCanceled())
                reader.cancel();
        });
        QString error;
        const FIEBDC::Result read = reader.read(&error);
        if (read == FIEBDC::Result::Failed) {
            // Auto-close is off, so the dialog has to be hidden by hand or it would stay up beside
            // the message.
            progress.hide();
            Prompts::warning(this, title, error);
            return;
        }
        if (read == FIEBDC::Result::Cancelled || progress.wasCanceled()) {
            progress.hide();
            Prompts::information(this, title, cancelled);
            return;
        }
    }
    if (budget.concepts.isEmpty()) {
        Prompts::warning(this, title, tr("«%1» no tiene conceptos que importar.").arg(name));
        return;
    }

    if (budget.cutAtRecord > 0) {
        const QMessageBox::StandardButton answer = Prompts::ask(
            this,
            {QMessageBox::Warning, title,
             tr("«%1» parece cortado: su último registro (el %2) no termina como debe, y "
                "puede faltarle el final.")
                 .arg(name)
                 .arg(budget.cutAtRecord),
             tr("¿Importar lo que tiene?"), QMessageBox::Yes | QMessageBox::No, QMessageBox::No});
        if (answer != QMessageBox::Yes)
            return;
    }

    // Working out the file's chapters and prices takes a moment on large or deeply nested files.
    std::unique_ptr<BC3Import> prepared;
    {
        const QString preparing = tr("Preparando «%1»…").arg(name);
        QProgressDialog progress(preparing, tr("Cancelar"), 0, 1000, this);
        progress.setObjectName("progressPreparing");
        prepareProgress(progress);
        // Here the work is told to stop by the callback returning false, unlike the reader, which
        // is told through cancel(). The object goes into a pointer declared outside the block
        // because it has to outlive the progress dialog.
        prepared = std::make_unique<BC3Import>(budget, [&](qint64 done, qint64 total) {
            progress.setValue(total > 0 ? clampedInt(done * 1000 / total) : 1000);
            QCoreApplication::processEvents();
            return !progress.wasCanceled();
        });
        if (prepared->isCancelled() || progress.wasCanceled()) {
            progress.hide();
            Prompts::information(this, title, cancelled);
            return;
        }
    }
    BC3Import &import = *prepared;
    const QStringList existing = import.existingCodes();
    if (!existing.isEmpty()) {
        // Up to five codes are named, and an ellipsis is added when there are more: 8 codes show
        // the first five and the mark, 5 show just themselves. The count in the question is the
        // full one.
        QStringList some = existing.mid(0, 5);
        if (existing.size() > some.size())
            some << QStringLiteral("…");
        const QMessageBox::StandardButton answer = Prompts::ask(
            this, {QMessageBox::Question, title,
                   tr("El catálogo ya tiene %1 de los códigos del archivo. ¿Actualizarlos con los "
                      "datos del archivo?")
                       .arg(existing.size()),
                   tr("Sí: toman el título, el texto, la unidad, el precio y la composición del "
                      "archivo. No: se quedan como están y solo se añaden los códigos nuevos.\n"
                      "Códigos: %1")
                       .arg(some.join(QStringLiteral(", "))),
                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No});
        // Whatever is neither Yes nor No counts as Cancel and ends the import before run() is
        // reached.
        if (answer == QMessageBox::Yes)
            import.setExisting(BC3Import::Existing::Update);
        else if (answer == QMessageBox::No)
            import.setExisting(BC3Import::Existing::Keep);
        else
            return;
    }

    QString error;
    BC3Import::Result written;
    {
        const QString writing = tr("Escribiendo en la empresa…");
        // A range of 0 to 0 shows a busy bar until the first report brings a total.
        QProgressDialog progress(writing, tr("Cancelar"), 0, 0, this);
        progress.setObjectName("progressWriting");
        connect(&progress, &QProgressDialog::canceled, this, [&import] { import.cancel(); });
        prepareProgress(progress);
        const QLocale locale;
        import.setProgress([&](qint64 done, qint64 total) {
            progress.setLabelText(writing + "\n"
                                  + tr("%1 de %2 filas")
                                        .arg(locale.toString(done), locale.toString(total)));
        // The maximum goes before the value and is set on each report: a value above the old
        // maximum would be ignored by the progress bar.
        progress.setMaximum(clampedInt(total));
        progress.setValue(clampedInt(qMin(done, total)));
        QCoreApplication::processEvents();
        if (progress.wasCanceled())
            import.cancel();
    });
    QApplication::setOverrideCursor(Qt::BusyCursor);
    written = import.run(&error);
    QApplication::restoreOverrideCursor();
}
if (written == BC3Import::Result::Cancelled) {
    Prompts::information(this, title, cancelled);
    return;
}
if (written == BC3Import::Result::Failed) {
    Prompts::warning(
        this, title,
        tr("No se ha importado «%1» y la empresa no ha cambiado.\n%2").arg(name, error));
    return;
}

// An empty code means there is no budget to open, and then only the summary appears. Otherwise the
// budget is opened first, so it is already there behind the dialog.
const BC3Import::Summary &summary = import.summary();
if (!summary.budgetCode.isEmpty())
    openBudget(summary.budgetCode);
DialogImportSummary dialog(summary, file, this);
dialog.exec();
}

bool MainWindow::exportSpreadsheet(SheetExport::Format format)
{
    const DocumentCommand command = format == SheetExport::Format::Xlsx
                                        ? DocumentCommand::ExportXlsx
                                        : DocumentCommand::ExportCsv;
    // Three choices in order: the front document if it answers the command, else the element list
    // of the open company, else a message and false. So the same Excel button exports a budget or
    // the list of elements.
    if (m_documents->answers(command))
        return m_documents->run(command);
    if (auto *elements = findChild<formElementList *>())
        return elements->exportSpreadsheet(format);
    Prompts::information(this, SheetExport::title(format),
                         tr("Abra un presupuesto para exportarlo a una hoja de cálculo."));
    return false;
}

void MainWindow::updateWorkArea()
{
    // Everything here is worked out again from the current state and nothing is remembered between
    // calls, so the method can be run after any change. It needs buildRibbon to have run, for the
    // two copy actions.
    for (QAction *action : qAsConst(m_companyActions))
        action->setEnabled(!m_company.isEmpty());
    updateDocumentActions();
    // Each copy from where the open company is.
    CompanyEntry entry;
    // m_company is the name shown, while the entry is looked up by Connections::companyName(). The
    // && skips the lookup with no company open, and a company not in the list leaves both copy
    // actions off.
    const bool listed =
        !m_company.isEmpty() && Companies::entryOf(Connections::companyName(), &entry);
    m_copyToServer->setEnabled(listed && !entry.onServer());
    m_copyToFile->setEnabled(listed && entry.onServer());
    m_chooseCompany->setVisible(m_company.isEmpty());
    if (m_company.isEmpty()) {
        m_welcome->setText(tr("<h1>cuadrix</h1><p>No hay ninguna empresa abierta.</p>"
                              "<p>Elija una de sus empresas o cree una nueva para empezar a "
                              "hacer presupuestos.</p>"));
    } else {
        m_welcome->setText(
            tr("<h1>%1</h1><p>Cree un presupuesto con «Nuevo presupuesto», o abra uno de la "
               "lista de presupuestos. Los elementos del catálogo y los clientes y proveedores "
               "están en los paneles de la izquierda.</p>")
                .arg(m_company.toHtmlEscaped()));
    }
    m_center->setCurrentIndex(m_tabs->count() > 0 ? 1 : 0);
}

bool MainWindow::closeDocuments()
{
    // Closes from the last tab backwards. A count that has not gone down means the user cancelled
    // or a save failed, and the loop has to stop there or it would ask without end. Documents
    // closed before that stay closed.
    while (m_tabs->count() > 0) {
        const int count = m_tabs->count();
        tabCloseRequested(count - 1);
        if (m_tabs->count() == count)
            return false;
    }
    return true;
}

void MainWindow::startSending(const RecordSender::Service &given)
{
    // Deleting the old sender drops its connections as well, so a second call does not leave two
    // senders answering the same signal. Deleting a null pointer does nothing, which covers the
    // first call.
    delete m_sender;
    m_sender = nullptr;
    if (InvoicingModeDAO::current() != InvoicingMode::Mode::Verifactu ||
        Connections::companyReadOnly())
        return;
    // A service with a valid address wins; otherwise the agency's own is used, for the environment
    // testEnvironment() selects.
    const RecordSender::Service service =
        given.url.isValid() ? given : RecordSender::agency(RecordSender::testEnvironment());
    m_sender = new RecordSender(service, this);
    if (!m_sending) {
        m_sending = new QLabel(this);
        m_sending->setObjectName(QStringLiteral("labelSending"));
        statusBar()->addPermanentWidget(m_sending);
    }
    auto show = [this] {
        if (!m_sender)
            return;
        m_sending->setText(m_sender->statusText());
        m_sending->setToolTip(m_sender->problem());
        m_sending->show();
    };
    connect(m_sender, &RecordSender::statusChanged, m_sending, show);
    // A record written (an invoice issued or cancelled, a correction) goes at once, when the
    // agency's waiting time allows.
    connect(Changes::instance(), &Changes::invoicesChanged, m_sender, &RecordSender::sendNow);
    // Started after the connections are made, so the first change of status already reaches the
    // label.
    m_sender->start();
}

QString MainWindow::sendingText() const
{
    // isHidden() and not isVisible(): a label shown in a window that is itself not on screen still
    // gives its text.
    return m_sending && !m_sending->isHidden() ? m_sending->text() : QString();
}

void MainWindow::beginAutosave(const QString &dbName)
{
    // begin() is given the company's database name and offerLeftOvers() is not, so the latter has
    // to come second.
    m_autosave->begin(dbName);
    m_autosave->offerLeftOvers();
}

// The order matters: the layout is saved while the docks are there, and m_company is emptied
// before updateWorkArea, which reads it to switch the welcome text and disable the actions. Open
// tabs are left alone, so documents have to be closed beforehand, as runCopy does.
void MainWindow::leaveCompany()
{
    delete m_sender;
    m_sender = nullptr;
    if (m_sending)
        m_sending->hide();
    m_autosave->end();
    saveLayout();
    for (QDockWidget *dock : qAsConst(m_docks)) {
        removeDockWidget(dock);
        dock->deleteLater();
    }
    m_docks.clear();
    m_company.clear();
    setWindowTitle(QStringLiteral("cuadrix"));
    updateWorkArea();
}

void MainWindow::copyCompanyToServer()
{
    const QString title = tr("Copiar la empresa a un servidor");
    CompanyEntry entry;
    if (!Companies::entryOf(Connections::companyName(), &entry) || entry.onServer())
        return;
    DialogServer dialog(
        title,
        tr("«%1» se copia a una base de datos vacía (o que se crea) de un servidor PostgreSQL, se "
           "comprueba la copia y la empresa pasa a abrirse desde allí. Su archivo de este equipo "
           "se queda como está.")
            .arg(entry.name),
        tr("Copiar"), tr("Copia la empresa a esa base de datos del servidor"), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The choices are copied out of the dialog, and the lambdas below hold references to them.
    // That works because runCopy calls both before it returns.
    const ServerDetails server = dialog.server();
    const QString password = dialog.password();
    const bool remember = dialog.rememberPassword();
    const QString dbName = entry.dbName;
    runCopy(
        title,
        [&](const CompanyCopy::Progress &progress) {
            return CompanyCopy::toServer(dbName, server, password, progress);
        },
        [&](bool ok) {
            // The company opens from the server next, with the password just typed.
            if (ok)
                MApplication::instance()->passwords()->offer(server, password, remember);
        });
}

void MainWindow::copyCompanyToFile()
{
    const QString title = tr("Copiar la empresa a este equipo");
    CompanyEntry entry;
    if (!Companies::entryOf(Connections::companyName(), &entry) || !entry.onServer())
        return;
    if (Prompts::ask(this, {QMessageBox::Question, title,
                            tr("¿Copiar «%1» del servidor a este equipo?").arg(entry.name),
                            tr("Se copia a un archivo de la carpeta de datos, se comprueba la "
                               "copia y la empresa pasa a abrirse desde allí. La base de datos "
                               "del servidor %1 se queda como está.")
                                .arg(entry.server.text()),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes}) !=
        QMessageBox::Yes)
        return;
    const QString dbName = entry.dbName;
    runCopy(
        title,
        [&](const CompanyCopy::Progress &progress) {
            return CompanyCopy::toFile(dbName, progress);
        },
        // The copy asked for the server's password.
        [](bool ok) { MApplication::instance()->passwords()->settle(ok); });
}

// Shared by both directions: `copy` does the transfer and `settle` is told how it went. The
// company is closed before the copy, and opening it again is tried whatever the result, so a
// failed or cancelled copy also leads back to it.
void MainWindow::runCopy(
    const QString &title,
    const std::function<CompanyCopy::Result(const CompanyCopy::Progress &)> &copy,
    const std::function<void(bool ok)> &settle)
{
    // A document the user will not close stops the copy here, with the company still open.
    if (!closeDocuments())
        return;
    MApplication *app = MApplication::instance();
    // Both names are read before the company closes: leaveCompany empties m_company, while the
    // progress label, the reopening and the last message still need them.
    const QString dbName = Connections::companyName();
    const QString name = m_company;
    app->closeCompany();

    CompanyCopy::Result result;
    {
        QProgressDialog progress(this);
        progress.setWindowTitle(title);
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(0);
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        progress.setMinimumWidth(420);
        progress.setLabelText(tr("Copiando «%1»…").arg(name));
        progress.setValue(0);
        progress.show();
        QCoreApplication::processEvents();
        // Returning false asks the copy to stop. `what` is the text to show and may come with a
        // new total, so label and maximum are set each time before the value.
        result = copy([&progress](const QString &what, qint64 done, qint64 total) {
            progress.setLabelText(what);
            progress.setMaximum(clampedInt(total));
            progress.setValue(clampedInt(done));
            QCoreApplication::processEvents();
            return !progress.wasCanceled();
        });
    }
    // Has to come before openCompany: after a copy to a server the password is handed over here,
    // ready for the reopening.
    settle(result.ok);

    // From where it is now: the master list points at the copy only when it succeeded.
    QString why;
    const bool reopened = app->openCompany(dbName, &why);
    if (result.ok)
        Prompts::information(this, title, result.message);
    else
        Prompts::warning(this, title, result.message);
    // A failed reopening gets its own message after the one about the copy, so the user may see
    // two.
    if (!reopened)
        Prompts::warning(this, title,
                         tr("No se ha podido volver a abrir la empresa «%1». %2").arg(name, why));
}
