#pragma once

#include "core/agency/recordsender.h"
#include "core/data/companycopy.h"
#include "documentkind.h"
#include "ui/app/companywindow.h"
#include "ui/report/sheetexport.h"
#include "ui/ribbon/saribbonmainwindow.h"

#include <QList>
#include <QPair>
#include <QVector>

#include <functional>

class Autosave;
class DocumentRegistry;
class QDockWidget;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class formBase;
class formBudget;
class formProduct;
class formThird;
class FormInvoice;

namespace Ui {
class MainWindow;
}

// The program's window: the ribbon, a work area in which documents open as tabs, and the
// docks with the open company's lists.
//
// The ribbon is the "Archivo" application button with its menu and the tabs "Inicio",
// "Terceros" and "Facturación", written down as data in mainribbon.cpp. A button does one of
// the window's own things, makes a new document of a kind, or is a DocumentCommand ("Imprimir",
// "Exportar PDF", "Exportar BC3", "Facturar presupuesto", "Anticipo"): asked of the document in
// front through the registry, enabled only while a company is open and the kind in front
// answers it. "Excel" and "CSV" fall back to the element list, so they stay enabled with the
// company. A welcome page stands in while no tab is open; closing a tab or the window asks
// about unsaved changes.
//
// "Importar BC3" reads the file, asks about a file that seems cut, works out its structure and
// writes it into the company behind three modal progress dialogs that can cancel (reading,
// preparing, writing), asks once about the codes the catalogue already has, then opens the
// budget created and shows the summary.
//
// The company docks are named `dock-<list>` for the saved state. The first time, on a window
// narrower than 1600 points the three lists share the left dock (`sharedDockWidth`), so a
// budget's columns fit beside them; on a wider one the budgets have their own on the right.
class MainWindow : public SARibbonMainWindow, public CompanyWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // CompanyWindow: the window itself.
    QWidget *widget() override { return this; }
    // The kinds of document the window opens (`registerDocumentKinds`) and its open documents.
    DocumentRegistry *documents() override { return m_documents; }
    // Titles the window with the company (" (solo lectura)" after it when it may only be
    // read) and gives it that company's docks.
    void setCompany(const QString &name, bool readOnly = false) override;
    // Titles the open company busy (another program is writing in it: it is open only to read)
    // or, once it is free, by its name again, and says so in the status bar.
    void setCompanyBusy(bool busy) override;
    // startSending() to the tax agency's service.
    void sendRecords() override { startSending(); }
    // The autosave begins on the company and offers what a crash left (`Autosave`).
    void beginAutosave(const QString &dbName) override;
    // The window without a company (it has been closed): no docks, the welcome page.
    void leaveCompany() override;

    // An action of the window; `tip` is both its tooltip and its status text.
    QAction *createAction(const QString &text, const QString &iconPath,
                          const QString &objectName = QString(), const QString &tip = QString());
    // Shows and raises the dock of third parties.
    void showThirdList();
    // Shows the window as the user left it (size, place, docks), maximised the first time.
    void showAsLeft();
    // Keeps the window's size, place and docks in the settings file.
    void saveLayout();
    // The width of a dock that the lists share as tabs.
    int sharedDockWidth() const;
    QDockWidget *createDockWidget(QString title, QString name, Qt::DockWidgetArea area);
    QWidget *createWorkWidget(QString title, QString name);
    void addWorkWidget(QWidget *w, QString title = QString());

    // The documents of each kind, as the registry makes, opens and finds them (for the callers
    // that hold the window and want the form: the tests, the screenshots).
    // Brings the budget's tab to the front, opening it when it is not open yet.
    formBudget *openBudget(const QString &code);
    formBudget *findBudget(const QString &code) const;
    formProduct *createFormProduct();
    formThird *createFormThird();
    // A new invoice, in a draft, in a tab of its own.
    FormInvoice *createFormInvoice();
    // Brings the invoice's tab to the front, opening it when it is not open yet.
    FormInvoice *openInvoice(int id);
    FormInvoice *findInvoice(int id) const;
    // Loads a stored record into a form of the work area and titles its tab after it.
    void openInTab(formBase *form, const QString &code);
    // Shows and raises the dock of invoices.
    void showInvoiceList();
    // A draft invoice of the stored budget `code` in a new tab (`BudgetInvoices::draft`).
    FormInvoice *invoiceBudget(const QString &code, double percent = 100.0);
    // Walks the company's registration records and tells whether they are whole or where the
    // chain breaks.
    void checkRecords();
    // Asks a period and a file, and writes the records generated in it as XML.
    void exportRecords();

    // A file given to the program (on the command line, or by the desktop on a double click):
    // asks whether to import it into the open company, and does.
    void offerImport(const QString &file);
    // Imports `file` into the open company: reading and writing with their progress, the
    // questions the file raises, the summary.
    void importFIEBDC(const QString &file);

    // "Excel" and "CSV" of the ribbon: the budget in front as a spreadsheet or, with none in
    // front, the element list as the "Elementos" dock shows it. False when nothing was written.
    bool exportSpreadsheet(SheetExport::Format format);

    QTabWidget *workArea() const { return m_tabs; }
    QList<QDockWidget *> companyDocks() const { return m_docks; }
    // The autosave of the documents with unsaved changes, and the offer of what a crash left.
    Autosave *autosave() const { return m_autosave; }
    // Closes every tab, asking about unsaved changes; false when the user kept one open.
    bool closeDocuments() override;
    // Sends the open company's registration records to the tax agency in the background
    // (VERI*FACTU), with the status bar saying how many wait and why; `service` the agency's
    // unless given. Stops on leaving the company.
    void startSending(const RecordSender::Service &service = RecordSender::Service());
    RecordSender *sender() const { return m_sender; }
    // What the status bar says of the sending.
    QString sendingText() const;

public slots:
    formBudget *createFormBudget();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void tabCloseRequested(int index);
    void importFIEBDCFile();
    // Moves the open company between its file in this machine and a PostgreSQL server: asks
    // where (or whether), closes the company, copies it with its progress, opens it again
    // from where it is now (from where it was when the copy did not succeed) and tells how
    // it went.
    void copyCompanyToServer();
    void copyCompanyToFile();

private:
    // Asks what to do with a form's unsaved changes; false when the user cancelled or the
    // save did not succeed.
    bool settleUnsavedChanges(formBase *form);
    // The ribbon as data (mainribbon.cpp): its tabs, their groups and their buttons, which
    // buildRibbon makes in that order.
    struct RibbonButton;
    struct RibbonGroup;
    struct RibbonTab;
    static const QVector<RibbonTab> &ribbonTabs();
    void buildRibbon();
    QAction *ribbonAction(const RibbonButton &button);
    // A ribbon action that asks the document in front to do `command`: enabled while a company
    // is open and the document in front answers it.
    QAction *documentAction(QAction *action, DocumentCommand command);
    // The document actions follow the document in front.
    void updateDocumentActions();
    QDockWidget *addCompanyDock(QWidget *list, Qt::DockWidgetArea area, QDockWidget *tabifyWith);
    void updateWorkArea();
    // Runs a copy of the open company (see copyCompanyToServer) under a progress dialog;
    // `copy` is given what to tell the progress. The result is told and the company opened
    // again; `settle` is told whether it succeeded before that.
    void runCopy(const QString &title,
                 const std::function<CompanyCopy::Result(const CompanyCopy::Progress &)> &copy,
                 const std::function<void(bool ok)> &settle);

    Ui::MainWindow *ui;
    QTabWidget *m_tabs;
    QStackedWidget *m_center;
    QLabel *m_welcome;
    QPushButton *m_chooseCompany;
    QList<QDockWidget *> m_docks;
    QList<QAction *> m_companyActions;
    QList<QPair<QAction *, DocumentCommand>> m_documentActions;
    QAction *m_copyToServer = nullptr;
    QAction *m_copyToFile = nullptr;
    QString m_company;
    DocumentRegistry *m_documents;
    Autosave *m_autosave;
    RecordSender *m_sender = nullptr;
    QLabel *m_sending = nullptr;
};
