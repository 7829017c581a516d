#pragma once

#include "core/billing/invoice.h"
#include "core/report/budgetreport.h"
#include "core/report/invoicereport.h"
#include "ui/workspace/formbase.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QVBoxLayout;

// One invoice in a work-area tab. A draft is edited freely: its series and dates, the client
// (by NIF or another identification), the VAT regime, a rectifying one's kind (R1-R5, each
// with its meaning), the lines (description, quantity, price, VAT rate and kind, an
// exemption's reason and cause E1-E6), the retentions and the notes;
// "Guardar" stores it, "Emitir" stores it and gives it the next number of its series, after
// which nothing of it can change: the form shows it read-only, takes payments ("Añadir cobro")
// and takes them back ("Anular cobro", with a reason: a reversing entry, both kept),
// makes a rectifying invoice of it ("Rectificar") or cancels it ("Anular", once: a cancellation
// record, the invoice itself unchanged). The totals follow every edit. Preview,
// print and PDF show it as the client receives it. Its document code is the invoice's id.
//
// The tax agency's lists are combos whose items carry their meanings (`InvoiceRules::label`,
// the meaning also the tooltip; a code not offered is disabled): "Régimen de IVA" (14 enabled
// only for a certification to a client marked as a public administration, which its What's
// This says), "Tipo de rectificativa" (shown for a rectifying invoice), the lines' "Causa"
// (E1-E6, none until chosen, for exempt lines) and the client's "Identificación" (a Spanish NIF
// or the list L7) with its "País", filled from the client's details. A payment taken back is
// struck out, its entry's reason in the tooltip; "Anular cobro…" asks for the reason. A break
// at the end of the records, found when issuing or cancelling, is told first, asking whether
// to go on ("¿Emitir la factura ahora?", "¿Anular la factura ahora?"); on yes it is done,
// chained after the last record written.
class FormInvoice : public formBase
{
    Q_OBJECT
public:
    explicit FormInvoice(QWidget *parent = nullptr);

    // formBase: a blank draft; a stored invoice by its id (as text).
    void newDocument() override;
    void openDocument(QString code) override;
    void save() override;
    bool needsave() override;
    void setEditMode(bool mode) override;
    QString recoveryKind() const override;
    QByteArray recoveryState() override;
    bool restoreRecoveryState(const QByteArray &state) override;

    // Puts these lines in place of the draft's (unsaved until it is saved).
    void setLines(const QVector<InvoiceLine> &lines);
    // Starts the form on an unsaved draft (from a budget, a certification, another invoice).
    void startFrom(const InvoiceDocument &draft);
    // A draft with the client, project, retentions and lines of `invoice`, dated today.
    static InvoiceDocument draftLike(const InvoiceDocument &invoice);

    // What the form holds now, as it would be stored.
    InvoiceDocument document() const;
    int invoiceId() const { return m_invoice.header.id; }
    bool isIssued() const { return m_invoice.header.isIssued(); }

    // Stores the draft; false (told) when it was not stored.
    bool saveDraft();
    // Stores the draft and issues it, after asking; false when it was not issued.
    bool issue(bool ask = true);
    // Adds a payment of an issued invoice; false when it was refused (told).
    bool addPayment(const InvoicePayment &payment);
    // Takes back the payment on `row` of the payments' table for `reason`: a reversing entry
    // is added under it and the state follows (told in the status bar); false when it was
    // refused (told).
    bool reversePayment(int row, const QString &reason);
    // A rectifying draft of this issued invoice, stored and opened in a tab of its own; `type`
    // is the kind recorded ("R1" to "R4"; R1 when empty).
    bool rectify(RectifyKind kind, const QString &reason, const QString &type = QString());
    // Cancels this issued invoice for `reason` (its cancellation record is written); false when
    // it was refused (told).
    bool cancelIssued(const QString &reason);
    // Writes the record that corrects this invoice's record the tax agency rejected or
    // accepted with errors (subsanación); false when there is none or it was refused (told).
    bool correctRecord();

    // The setting that points an issued invoice's QR code at the tax agency's test service
    // (false, its own service, unless set).
    static constexpr const char *testServiceSetting = "facturas/qrPruebas";
    // The tax agency's service the printed QR codes point to, as the settings say.
    static InvoiceQr::Service taxService();
    // The invoice as it prints now, unsaved changes included; an issued one with its QR code.
    InvoiceReport report() const;
    void preview();
    void print();
    bool exportPdf(const QString &file = QString());

    QTableWidget *linesTable() const { return m_lines; }
    QTableWidget *paymentsTable() const { return m_payments; }
    QLabel *totalsLabel() const { return m_totals; }
    QLabel *stateLabel() const { return m_state; }
    // What the tax agency answered for the invoice's records.
    QLabel *agencyLabel() const { return m_agency; }
    QPushButton *correctButton() const { return m_correct; }

private:
    // The form, in the order its parts are made (the order the keyboard walks them).
    void build();
    // The heading with the invoice's state, and what the tax agency answered for its records
    // with the correction of a refused one.
    void buildHeading(QVBoxLayout *outer);
    // Series, dates, retentions, the work, the VAT regime and a rectifying one's kind.
    QGroupBox *buildInvoiceBox();
    // The client: chosen or typed, its identification and address.
    QGroupBox *buildClientBox();
    // The lines' table with its buttons, in a row the totals are put beside.
    QHBoxLayout *buildLines();
    // The payments with their buttons, and the notes, as tabs under the lines.
    QTabWidget *buildPaymentsAndNotes();
    QLabel *buildTotals();
    // Save, issue, rectify, cancel, preview and PDF.
    QHBoxLayout *buildActions();
    // Every edit of a field, a line or the client marks the invoice changed.
    void watchEdits();
    // Tells a break found at the end of the records (`found`) and asks `question`: whether to
    // go on now that it is told.
    bool toldOfABreak(const QString &title, const QString &found, const QString &question);
    void display(const InvoiceDocument &invoice);
    void showLines(const QVector<InvoiceLine> &lines);
    void showPayments();
    void addLine(const InvoiceLine &line);
    // The client's identification and address as its details in the list give them.
    void showClient(const BudgetReport::Party &party);
    // Regime 14 only for a certification to a public administration.
    void offerRegimes();
    void removeLine();
    void refreshTotals();
    void changed();
    void updateTitle();
    void lockIfIssued();
    void showAgencyAnswer();
    QVector<InvoiceLine> linesShown(QString *problem = nullptr) const;
    void askPayment();
    void askReversePayment();
    void enablePaymentButtons();
    void askRectify();
    void askCancel();

    InvoiceDocument m_invoice; // as stored, or the draft it started from
    bool m_loading = false;

    QLabel *m_heading;
    QLabel *m_state;
    QLabel *m_agency;
    QPushButton *m_correct;
    // The record to correct, when there is one.
    QString m_correctIssuer;
    int m_correctPosition = 0;
    QLineEdit *m_series;
    QDateEdit *m_date;
    QCheckBox *m_hasOperation;
    QDateEdit *m_operation;
    QCheckBox *m_hasDue;
    QDateEdit *m_due;
    QComboBox *m_client;
    QLineEdit *m_clientTaxCode;
    QLineEdit *m_clientAddress;
    QComboBox *m_clientIdType;
    QLineEdit *m_clientCountry;
    bool m_clientPublicBody = false;
    QComboBox *m_regime;
    QLabel *m_rectifyTypeLabel;
    QComboBox *m_rectifyType;
    QLabel *m_project;
    QDoubleSpinBox *m_guarantee;
    QDoubleSpinBox *m_irpf;
    QTableWidget *m_lines;
    QPushButton *m_addLine;
    QPushButton *m_removeLine;
    QLabel *m_totals;
    QPlainTextEdit *m_notes;
    QTableWidget *m_payments;
    QPushButton *m_addPayment;
    QPushButton *m_reversePayment;
    QPushButton *m_save;
    QPushButton *m_issue;
    QPushButton *m_rectify;
    QPushButton *m_cancel;
};
