#pragma once

#include "core/budget/budgetdocument.h"
#include "core/budget/expansion.h"
#include "core/data/dbutils.h"
#include "core/report/budgetreport.h"
#include "ui/report/sheetexport.h"
#include "ui/workspace/formbase.h"

#include <QModelIndex>
#include <QStringList>

class BudgetSummaryView;
class CertificationList;
class LineHistory;
class QAction;
class QMimeData;
class QLabel;
class QLineEdit;
class MeasureSheet;
class ResourcesView;
class TreeModel;
class TreeItem;

namespace Ui {
class formBudget;
}

// One budget: its header, its tree of lines priced from the catalogue, its totals, and saving
// and loading it with every line at every depth.
//
// The form (ui/forms/formbudget.ui) has the header, the "Presupuesto" tab with the line tree, its
// toolbar and the current line's measurement sheet, the totals, and the "Resumen", "Recursos" and,
// once the budget is stored as accepted, "Certificaciones" tabs. A code typed into a line is looked
// up in the catalogue with its composed elements expanded (Expansion::CatalogueSource, written into
// the model by BudgetLines::writeExpansion; a composition that contains itself stops there, with a
// log line). document() is what the form shows, stored by BudgetDAO::save and opened by
// BudgetDAO::load. A stored budget whose lines kept their places saves only the lines that changed
// (BudgetLines::changedRows, BudgetDAO::saveChanges); the lines the model prices otherwise than the
// record read, such as a chapter's sum, count as changed after opening, so that save stores what a
// whole one would. The totals come from the model's top-level lines; the "Resumen" split is worked
// out when its tab shows.
//
// The undo history's clean mark is the stored budget (set at open and at save); a change to
// the header keeps the budget unsaved whatever the history says. "Deshacer" and "Rehacer" sit
// at the head of the line toolbar and in the tree's menu, with "Copiar", "Cortar" and "Pegar";
// a paste is TreeModel::insertLines, as one step.
//
// The state "Aceptado" dates the acceptance today when the budget has no date yet; leaving it
// is refused, with the reason, while the budget has certifications. A budget with
// certifications shows its lines read-only (TreeModel::setReadOnly) under a notice, and its
// toolbar, sheet, indirect costs, adjustment, undo, cut and paste are disabled: it can only be
// copied from. "Exportar a Excel" / "Exportar a CSV" export the resources instead of the lines
// while the "Recursos" tab is in front, as printing does.
class formBudget : public formBase
{
    Q_OBJECT
public:
    formBudget(QString code, int mode, QWidget *parent = nullptr);
    ~formBudget() override;

    void newDocument() override;
    void openDocument(QString code) override;
    void save() override;
    bool needsave() override;
    void setEditMode(bool mode) override;
    void closeDocument() override;
    QString recoveryKind() const override;
    QByteArray recoveryState() override;
    bool restoreRecoveryState(const QByteArray &state) override;

    TreeModel *lineModel() const { return model; }
    // "Buscar en el presupuesto" (Ctrl+F): the lines whose code, title or text hold the words
    // typed; typing goes to the first from the current line on, F3 to the next (Shift+F3 the
    // previous), each selected and scrolled to. False when no line matches.
    QLineEdit *findBox() const { return m_find; }
    bool findNext(bool backwards = false);
    // The budget as its tab and the messages name it: code and title.
    QString recordName() const;
    Ui::formBudget *form() const { return ui; }
    // The "Resumen" tab's way to the contract price.
    BudgetSummaryView *contractSummary() const { return m_contract; }
    // The measurement sheet of the current line, under the tree (hidden for a chapter).
    MeasureSheet *measureSheet() const { return m_sheet; }
    // Whether the last save stored the budget.
    bool lastSaveSucceeded() const { return m_lastSaveOk; }
    double cost() const { return m_cost; }
    double price() const { return m_price; }

    // The state that accepts a budget, and the one a stored "Aprobado" reads as.
    static QString acceptedState();
    // The day the client accepted the budget, as the form holds it; null while not accepted.
    QDate acceptedAt() const { return m_acceptedAt; }
    // The "Certificaciones" tab (shown once the budget is stored as accepted) and its list.
    CertificationList *certificationList() const { return m_certifications; }
    bool certificationsShown() const;
    // The "Recursos" tab, and whether it is in front (the ribbon's Imprimir and Exportar PDF
    // then deliver the resources).
    ResourcesView *resourcesView() const { return m_resources; }
    bool resourcesInFront() const;
    // Whether the budget has certifications, and so its lines are shown read-only.
    bool linesLocked() const { return m_locked; }

    // The budget as the form shows it: header and lines, unsaved changes included.
    BudgetDocument document() const;
    // The header as the form shows it.
    BudgetDAO::Data header() const;
    // The printed budget as the form shows it, unsaved changes included: the documents of
    // `selection()`.
    BudgetReport report() const;
    const BudgetReport::Selection &selection() const { return m_selection; }
    void setSelection(const BudgetReport::Selection &selection) { m_selection = selection; }
    // "Imprimir" and "Exportar PDF": the documents to deliver chosen in a dialog (which starts
    // at the company's last choice and remembers this one), then previewed or written as PDF.
    void chooseDocuments();
    // Opens the print preview of the report (the selection's documents), from which the user
    // prints or cancels.
    void printReport();
    // Asks for a file name and writes the report there as PDF. False when nothing was written.
    bool exportPdf();
    // "Exportar a Excel" / "Exportar a CSV": the budget as the form shows it, its chapters and
    // lines as printed, to a file the user chooses. False when nothing was written.
    bool exportSpreadsheet(SheetExport::Format format);

    // The undo history of the lines: "Deshacer" (Ctrl+Z) and "Rehacer" (Ctrl+Y, Ctrl+Shift+Z).
    LineHistory *history() const { return m_history; }
    void undo();
    void redo();
    QAction *undoAction() const { return m_undoAction; }
    QAction *redoAction() const { return m_redoAction; }

    // "Copiar" (Ctrl+C): the selected lines, with the lines under them, their measurement
    // sheets and all they hold, to the clipboard in the program's format and as tab-separated
    // text of the visible columns. Allowed on a budget with certifications too.
    void copyLines();
    // "Cortar" (Ctrl+X): copies the selected lines and removes them, as one step.
    void cutLines();
    // "Pegar" (Ctrl+V): the lines on the clipboard (the program's, or a spreadsheet's rows in
    // the order of the visible columns) as one step: inside the current line when it is a
    // chapter (after its lines), else after it; at the end with no current line. False when
    // nothing was pasted (nothing to paste, or the lines may not change).
    bool pasteLines();
    bool pasteLines(const QMimeData *mime);
    // The selected lines in tree order, each only once: a line under another selected one goes
    // with it. The current line when nothing is selected.
    QModelIndexList selectedLines() const;
    // The visible columns, in the order they are shown.
    QVector<int> visibleColumns() const;

    void InsertElement(QString code, QModelIndex index);
    void setCellText(QString text, QModelIndex index, int column);
    void setLineType(QString type, QModelIndex index);

private slots:
    void on_buttonInsertRow_clicked();
    void on_buttonInsertChild_clicked();
    void on_buttonPercent_clicked();
    void on_buttonRemoveRow_clicked();
    void on_buttonMaterials_clicked();
    void insertMachinery();
    void on_buttonManpower_clicked();
    void on_buttonSave_clicked();
    void on_buttonPrint_clicked();
    void on_buttonExportPdf_clicked();
    void on_tabWidget_currentChanged(int index);
    void onAnyChange();
    void updateMargin();

private:
    void setupTreeView();
    void setupDelegates();
    void setupContractSummary();
    // "Ajustar presupuesto": the prices of the lines the user chooses brought to a target.
    void adjustBudget();
    void setupMeasureSheet();
    void setupFind();
    void goToLine(const QModelIndex &line);
    void setupHistory();
    void showTreeMenu(const QPoint &at);
    // After a step was undone or redone: the figures, the sheet and the saved mark follow.
    void onLinesRestored();
    void showSheetOf(const QModelIndex &line);
    void setupConnections();
    void initializeDocument();
    // Shows `document` (header and lines), read as `read` (what the form does not show is
    // saved as it was read).
    void showDocument(const BudgetHeader &read, const BudgetDocument &document);
    void insertRow();
    void insertChild();
    void removeRow();
    void insertRowWithType(const QString &type);
    void onModelDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    // Whether writing the expansion of a code into the line `index` is in asks first: a
    // composed element replacing the lines the line has.
    bool asksBeforeExpanding(const QModelIndex &index, const Expansion::Line &expanded) const;
    // Writes the expansion of `code` into the line `index`, once the user says so when it
    // replaces lines.
    void expandInto(const QString &code, const QModelIndex &index, const Expansion::Line &expanded);
    void onLinesChanged();
    // The budget's indirect costs changed in the "Ficha": every unit of work is priced at its
    // direct cost plus the new percentage.
    void onIndirectCostsChanged(double percent);
    void updateTotals();
    // Writes only the changed lines of a stored budget whose lines kept their places; false
    // (nothing written) when the whole budget must be saved.
    bool saveChangedLines();
    // After a save of `saved` (this budget, or the copy it became): the form is that stored
    // budget at its new revision, and the tab and status bar say so.
    void storedAs(const BudgetDAO::Data &saved);
    // Someone saved the budget since it was read: see theirs, keep these as a copy, or not.
    void resolveConflict(const BudgetDAO::Conflict &conflict);
    // After a save: the lines are as stored, the tab and status bar say so.
    void showStored();
    // The "Resumen" tab's products, services and total.
    void updateSummary();
    void loadClients();
    // The state chosen: "Aceptado" dates the acceptance; leaving it is refused while the
    // budget has certifications.
    void onStateChanged();
    void showAcceptance();
    // The certifications tab and the lines' lock, after the budget was read or saved.
    void updateCertifications();
    void newCertification(const QString &budgetCode);
    void openCertification(int id);

    TreeModel *model;
    Ui::formBudget *ui;
    DbUtils utils;
    bool m_loading = false;
    bool m_lastSaveOk = false;
    double m_cost = 0;
    double m_price = 0;
    bool m_summaryStale = true;
    int m_tax = 0; // the stored tax rate (TAX), which the form does not show but keeps
    // The header as it was read: what the form does not show (the description, the indirect
    // costs, the file's decimals) is saved as it was.
    BudgetDAO::Data m_record;
    bool m_writingExpansion = false; // an element's lines are being written into the model
    MeasureSheet *m_sheet = nullptr;
    QLineEdit *m_find = nullptr;
    BudgetReport::Selection m_selection;
    BudgetSummaryView *m_contract = nullptr;
    QDate m_acceptedAt;
    QLabel *m_acceptedLabel = nullptr;
    QLabel *m_lockedNotice = nullptr;
    ResourcesView *m_resources = nullptr;
    QWidget *m_certificationsTab = nullptr;
    CertificationList *m_certifications = nullptr;
    int m_certificationCount = 0;
    bool m_locked = false;
    LineHistory *m_history = nullptr;
    QAction *m_undoAction = nullptr;
    QAction *m_redoAction = nullptr;
    QAction *m_copyAction = nullptr;
    QAction *m_cutAction = nullptr;
    QAction *m_pasteAction = nullptr;
    // The header changed since the budget was read or saved (the lines' changes are the
    // history's).
    bool m_headerChanged = false;
};
