#pragma once

#include "core/billing/certification.h"
#include "core/billing/invoicedrafts.h"
#include "core/report/certificationreport.h"
#include "ui/workspace/formbase.h"

#include <QVector>

class FormInvoice;
class MeasureSheet;
class TreeModel;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// One certification of an accepted budget, as a work-area tab: its number, date, period and notes,
// the budget's tree with the quantity executed to origin of each unit of work (typed in "A
// origen"), what earlier certifications took and what this one adds, with their amounts, and the
// totals of the period and to origin. "Guardar" stores it whole; beside it are "Imprimir",
// "Exportar a PDF" and "Facturar" (the draft invoice of the period, or the invoice it has). A
// quantity to origin above the budgeted one shows in orange, its excess in the tooltip. A
// certification an issued invoice bills is shown read-only, with a notice.
class formCertification : public formBase
{
    Q_OBJECT
public:
    // The columns of the tree.
    enum Column {
        Code,
        Unit,
        Title,
        Budgeted,
        Price,
        Origin,
        Previous,
        Current,
        OriginAmount,
        PreviousAmount,
        CurrentAmount,
        Percent,
        ColumnCount
    };

    explicit formCertification(QWidget *parent = nullptr);
    ~formCertification() override;

    // A new certification of the stored budget `budgetCode`, after its last one; false (told
    // to the user) when the budget cannot be read.
    bool newCertification(const QString &budgetCode);
    // A stored certification by its id as text.
    void openDocument(QString id) override;
    void newDocument() override {}
    void save() override;
    bool needsave() override { return needsSave; }
    void setEditMode(bool mode) override { editMode = mode; }
    QString recoveryKind() const override;
    QByteArray recoveryState() override;
    bool restoreRecoveryState(const QByteArray &state) override;

    const Certification &certification() const { return m_certification; }
    const CertificationSheet &sheet() const { return m_sheet; }
    QTreeWidget *tree() const { return m_tree; }
    // The measurement of the executed work of the current unit of work, under the tree.
    MeasureSheet *measureSheet() const { return m_measure; }
    // Whether the last save stored it.
    bool lastSaveSucceeded() const { return m_lastSaveOk; }
    // Whether an issued invoice bills it: it is then shown read-only.
    bool isInvoiced() const { return m_invoiced; }
    // The printed certification as the form shows it, unsaved changes included.
    CertificationReport report() const;
    void printReport();
    bool exportPdf();
    // What invoicing it takes: the period's execution amount, the budget's rates and client.
    InvoiceDrafts::CertificationFigures invoiceFigures() const;
    // The draft invoice of the saved certification in a tab of its own, or the invoice it
    // already has; null (told) while it has unsaved changes.
    FormInvoice *invoice();
    // The tab's name: "Certificación nº 2 · P-7".
    QString recordName() const;

private:
    void build();
    bool loadBudget(const QString &budgetCode);
    void showHeader();
    void fillTree();
    void refresh();
    void onItemChanged(QTreeWidgetItem *item, int column);
    void readHeader();
    // Shows the sheet of the current line (a unit of work) under the tree.
    void showSheetOf(QTreeWidgetItem *item);
    // The sheet of the line shown was edited: its total is the line's quantity to origin.
    void onSheetChanged();

    Certification m_certification;
    Certification m_previous;
    bool m_hasPrevious = false;
    BudgetDocument m_budget;
    CertificationSheet m_sheet;
    QVector<QTreeWidgetItem *> m_items; // one per sheet row
    bool m_filling = false;
    bool m_lastSaveOk = false;
    bool m_invoiced = false; // billed: shown, not changed

    QLabel *m_number = nullptr;
    QDateEdit *m_date = nullptr;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QLineEdit *m_notes = nullptr;
    QTreeWidget *m_tree = nullptr;
    QLabel *m_totals = nullptr;
    QLabel *m_notice = nullptr;
    MeasureSheet *m_measure = nullptr;
    TreeModel *m_sheetLine = nullptr; // the one line the sheet edits
    int m_sheetRow = -1;              // its row of the sheet
    QPushButton *m_save = nullptr;
};
