/*
 * Shows one invoice in a work-area tab, from blank draft to issued document, with its payments and
 * the tax agency's answers. The stored invoice sits in m_invoice, and display() pours it into the
 * widgets. While it is a draft, edits pass through changed(), which marks the form unsaved and
 * refreshes totals and title, and document() gathers the widgets back into an invoice for saving,
 * printing and recovery. Once it is issued, document() returns m_invoice untouched and
 * lockIfIssued() disables the fields. The m_loading flag tells the form's own writes to the
 * widgets from the user's edits.
 */
#include "forminvoice.h"

#include "core/base/money.h"
#include "core/billing/invoicerules.h"
#include "core/company/taxid.h"
#include "core/data/changes.h"
#include "core/data/connections.h"
#include "core/data/invoicedao.h"
#include "core/data/sendingdao.h"
#include "core/data/thirddao.h"
#include "core/recovery/recoverystates.h"
#include "core/report/budgetreport.h"
#include "core/report/invoicereport.h"
#include "ui/app/mapplication.h"
#include "ui/app/prompts.h"
#include "ui/report/budgetreportdocument.h"
#include "ui/report/invoicereportdocument.h"
#include "ui/workspace/documentregistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Column order of the lines table. The header labels in buildLines() must follow it, and
// LineColumns, being last, gives the column count of 8.
enum LineColumn { Description, Quantity, Price, VatRate, Kind, Reason, Cause, Amount, LineColumns };
// The code and the unit of a line have no column of their own. They travel on the description item
// under these two roles, written by addLine() and read back by linesShown(), so replacing that
// item without them would lose both on the next save.
constexpr int codeRole = Qt::UserRole + 1;
constexpr int unitRole = Qt::UserRole + 2;

// Charged leaves the switch for the final return, so a value outside the enum also reads as "Con
// IVA".
QString kindName(VatKind kind)
{
    switch (kind) {
    case VatKind::Exempt:
        return FormInvoice::tr("Exento");
    case VatKind::ReverseCharge:
        return FormInvoice::tr("Inversión del sujeto pasivo");
    case VatKind::Charged:
        break;
    }
    return FormInvoice::tr("Con IVA");
}

// A combo of one of the agency's lists: each code with its meaning, the meaning also as the
// item's tooltip; a code not for this program shown but not chosen.
void fillChoices(QComboBox *combo, const QVector<InvoiceRules::Choice> &choices)
{
    // The cast gives null if the combo's model is of another class; the entries are then added
    // without disabling those not offered.
    auto *model = qobject_cast<QStandardItemModel *>(combo->model());
    for (const InvoiceRules::Choice &c : choices) {
        // The code goes in as item data, which is what findData() and currentData() work with in
        // this form. The visible text becomes the longer label three lines below, so texts can
        // change without touching stored codes.
        combo->addItem(c.code, c.code);
        const int row = combo->count() - 1;
        combo->setItemData(row, InvoiceRules::label(c), Qt::ToolTipRole);
        combo->setItemText(row, InvoiceRules::label(c));
        // A disabled entry can't be picked by the user, but setCurrentIndex() still reaches it, so
        // an invoice stored with such a code is shown with its own meaning.
        if (!c.offered && model)
            model->item(row)->setEnabled(false);
    }
    // The meanings are long: the box shows what fits, its list all of them.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(24);
    combo->view()->setTextElideMode(Qt::ElideNone);
    // The popup is made as wide as its longest entry plus 24 pixels, because the box itself is
    // sized for 24 characters and would otherwise cut the labels in the list.
    combo->view()->setMinimumWidth(combo->view()->sizeHintForColumn(0) + 24);
}

// Shows the chosen code's meaning as the combo's tooltip too.
void showMeaning(QComboBox *combo, const QString &what)
{
    // Reads the tooltip that fillChoices() gave the chosen item. With a meaning the combo says
    // "what: meaning"; with none, or with nothing chosen, just "what".
    const QString meaning = combo->currentData(Qt::ToolTipRole).toString();
    combo->setToolTip(meaning.isEmpty() ? what : what + QStringLiteral(": ") + meaning);
}

// Starts at today's date. The payment dialog keeps that as its proposal, while the invoice's own
// dates are overwritten by display().
QDateEdit *dateEdit(QWidget *parent)
{
    auto *edit = new QDateEdit(parent);
    edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    edit->setCalendarPopup(true);
    edit->setDate(QDate::currentDate());
    return edit;
}

// The spin box clamps to 0–100 and rounds to two decimals, so a rate set from code is bound by the
// same limits as a typed one. The fixed Spanish locale gives a decimal comma whatever the system
// uses: 5.25 shows as "5,25 %".
QDoubleSpinBox *percentBox(QWidget *parent, const QString &tip)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setRange(0, 100);
    box->setDecimals(2);
    box->setSuffix(QStringLiteral(" %"));
    box->setToolTip(tip);
    box->setLocale(QLocale(QLocale::Spanish, QLocale::Spain));
    return box;
}
} // namespace

// The widgets must exist before newDocument(), which writes the blank invoice into them.
FormInvoice::FormInvoice(QWidget *parent) : formBase(QString(), 0, parent)
{
    setObjectName("FormInvoice");
    build();
    newDocument();
}

// Each part's builder creates its widgets and returns a box or layout to place here. The totals
// label is added to the row that buildLines() returns, so it stands beside the table.
void FormInvoice::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    buildHeading(outer);
    // The invoice and its client.
    auto *header = new QHBoxLayout;
    QGroupBox *invoiceBox = buildInvoiceBox();
    QGroupBox *clientBox = buildClientBox();
    header->addWidget(invoiceBox, 3);
    header->addWidget(clientBox, 2);
    outer->addLayout(header);
    // The lines, the totals beside them; payments and notes under them.
    QHBoxLayout *middle = buildLines();
    outer->addLayout(middle, 1);
    QTabWidget *bottom = buildPaymentsAndNotes();
    middle->addWidget(buildTotals(), 0);
    outer->addWidget(bottom, 0);
    outer->addLayout(buildActions());
    // Last on purpose: it connects widgets made by the builders above, whose pointers must be set
    // by now, and no signal fired during the building can reach changed().
    watchEdits();
}

// Builds the title row and, under it, the agency row. showAgencyAnswer() decides later whether the
// answer and its button are visible at all.
void FormInvoice::buildHeading(QVBoxLayout *outer)
{
    auto *top = new QHBoxLayout;
    m_heading = new QLabel(this);
    m_heading->setObjectName("labelInvoiceHeading");
    QFont big = m_heading->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    m_heading->setFont(big);
    m_state = new QLabel(this);
    m_state->setObjectName("labelInvoiceState");
    top->addWidget(m_heading);
    top->addStretch();
    top->addWidget(m_state);
    outer->addLayout(top);
    // What the tax agency answered for its records, and the correction of a refused one.
    auto *agency = new QHBoxLayout;
    m_agency = new QLabel(this);
    m_agency->setObjectName("labelAgencyAnswer");
    m_agency->setWordWrap(true);
    // Selectable, so that the agency's answer can be copied out of the form.
    m_agency->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_correct = new QPushButton(tr("Subsanar registro"), this);
    m_correct->setObjectName("buttonCorrectRecord");
    m_correct->setToolTip(tr("Escribe el registro siguiente, que subsana el que la AEAT ha "
                             "rechazado o aceptado con errores; el registro subsanado queda "
                             "como está"));
    agency->addWidget(m_agency, 1);
    agency->addWidget(m_correct);
    outer->addLayout(agency);
    connect(m_correct, &QPushButton::clicked, this, &FormInvoice::correctRecord);
    // The agency's answers come in the background.
    connect(Changes::instance(), &Changes::invoicesChanged, this, &FormInvoice::showAgencyAnswer);
}

// Creates the header fields without connecting them; watchEdits() does that once the form is
// complete. The checkboxes before the operation and due dates say whether the date counts, since a
// date edit can't be empty.
QGroupBox *FormInvoice::buildInvoiceBox()
{
    auto *invoiceBox = new QGroupBox(tr("Factura"), this);
    auto *invoiceForm = new QGridLayout(invoiceBox);
    m_series = new QLineEdit(invoiceBox);
    m_series->setObjectName("editSeries");
    m_series->setMaxLength(50);
    m_series->setToolTip(tr("La serie de la factura: cada serie se numera por sí sola, año a año. "
                            "Letras sin tilde ni eñe, cifras y signos del teclado inglés; las "
                            "rectificativas van en una serie propia (R)"));
    m_date = dateEdit(invoiceBox);
    m_date->setObjectName("editDate");
    m_date->setToolTip(tr("La fecha de expedición: nunca anterior a la de la última factura "
                          "emitida de la serie, ni posterior a hoy"));
    m_hasOperation = new QCheckBox(tr("Fecha de la operación"), invoiceBox);
    m_hasOperation->setToolTip(tr("Cuando la obra o el servicio se hizo en otra fecha que la de "
                                  "la factura (antes de ella). En el régimen 14, la fecha en que "
                                  "se devenga el IVA, al cobrar la certificación (después de "
                                  "ella)"));
    m_hasOperation->setObjectName("checkOperationDate");
    m_operation = dateEdit(invoiceBox);
    m_operation->setObjectName("editOperationDate");
    m_hasDue = new QCheckBox(tr("Vencimiento"), invoiceBox);
    m_hasDue->setObjectName("checkDueDate");
    m_due = dateEdit(invoiceBox);
    m_due->setObjectName("editDueDate");
    // Thirty days from today is a starting value; display() works it out again from the invoice's
    // own date when there is no due date.
    m_due->setDate(QDate::currentDate().addDays(30));
    m_guarantee =
        percentBox(invoiceBox, tr("Retención de garantía: un porcentaje de la base "
                                  "que el cliente retiene hasta la recepción de la obra"));
    m_guarantee->setObjectName("editGuarantee");
    m_irpf = percentBox(invoiceBox, tr("Retención del IRPF: un porcentaje de la base que el "
                                       "cliente ingresa a Hacienda por cuenta de la empresa"));
    m_irpf->setObjectName("editIrpf");
    m_project = new QLabel(invoiceBox);
    m_regime = new QComboBox(invoiceBox);
    m_regime->setObjectName("comboRegime");
    // The list includes the public works regime; offerRegimes() then enables or disables that
    // entry according to the invoice and its client.
    fillChoices(m_regime, InvoiceRules::regimes());
    // The label is a member like its combo because display() shows or hides the two together: they
    // concern rectifying invoices alone.
    m_rectifyTypeLabel = new QLabel(tr("Tipo de rectificativa"), invoiceBox);
    m_rectifyType = new QComboBox(invoiceBox);
    m_rectifyType->setObjectName("comboRectifyType");
    fillChoices(m_rectifyType, InvoiceRules::rectifyTypes());
    invoiceForm->addWidget(new QLabel(tr("Serie"), invoiceBox), 0, 0);
    invoiceForm->addWidget(m_series, 0, 1);
    invoiceForm->addWidget(new QLabel(tr("Fecha"), invoiceBox), 0, 2);
    invoiceForm->addWidget(m_date, 0, 3);
    invoiceForm->addWidget(m_hasOperation, 1, 0);
    invoiceForm->addWidget(m_operation, 1, 1);
    invoiceForm->addWidget(m_hasDue, 1, 2);
    invoiceForm->addWidget(m_due, 1, 3);
    invoiceForm->addWidget(new QLabel(tr("Retención de garantía"), invoiceBox), 2, 0);
    invoiceForm->addWidget(m_guarantee, 2, 1);
    invoiceForm->addWidget(new QLabel(tr("Retención IRPF"), invoiceBox), 2, 2);
    invoiceForm->addWidget(m_irpf, 2, 3);
    invoiceForm->addWidget(new QLabel(tr("Obra"), invoiceBox), 3, 0);
    invoiceForm->addWidget(m_project, 3, 1, 1, 3);
    invoiceForm->addWidget(new QLabel(tr("Régimen de IVA"), invoiceBox), 4, 0);
    invoiceForm->addWidget(m_regime, 4, 1, 1, 3);
    invoiceForm->addWidget(m_rectifyTypeLabel, 5, 0);
    invoiceForm->addWidget(m_rectifyType, 5, 1, 1, 3);
    return invoiceBox;
}

// Builds the client's fields. They hold a copy for this invoice: choosing a client fills them
// through showClient(), and they can then be edited without writing to the client's own record.
QGroupBox *FormInvoice::buildClientBox()
{
    auto *clientBox = new QGroupBox(tr("Cliente"), this);
    auto *clientForm = new QFormLayout(clientBox);
    m_client = new QComboBox(clientBox);
    m_client->setObjectName("comboClient");
    // Editable, so that a client who isn't in the list can be typed; document() then stores the
    // name with an empty customer code.
    m_client->setEditable(true);
    m_client->setToolTip(tr("El cliente: uno de la lista de terceros, o un nombre escrito"));
    m_clientTaxCode = new QLineEdit(clientBox);
    m_clientTaxCode->setObjectName("editClientTaxCode");
    m_clientTaxCode->setToolTip(tr("El NIF del cliente, o el número de la identificación que "
                                   "tenga si no tiene NIF español"));
    m_clientIdType = new QComboBox(clientBox);
    m_clientIdType->setObjectName("comboClientIdType");
    // The Spanish NIF carries an empty code. The rest of the form relies on this: an empty id type
    // means no country is stored, and index 0 is the fallback for a code that isn't found.
    m_clientIdType->addItem(tr("N.I.F. español"), QString());
    for (const TaxId::IdType &t : TaxId::idTypes())
        m_clientIdType->addItem(QStringLiteral("%1 — %2").arg(t.code, t.name), t.code);
    m_clientIdType->setToolTip(tr("Cómo se identifica el cliente: por su NIF español o, si no "
                                  "lo tiene, por otro documento"));
    m_clientCountry = new QLineEdit(clientBox);
    m_clientCountry->setObjectName("editClientCountry");
    // Limits the length alone; document() trims the text and turns it to upper case, so "fr" is
    // stored as "FR".
    m_clientCountry->setMaxLength(2);
    m_clientCountry->setToolTip(tr("El país que expidió la identificación del cliente, en dos "
                                   "letras (FR, PT, DE...); no hace falta para un NIF español"));
    m_clientAddress = new QLineEdit(clientBox);
    m_clientAddress->setObjectName("editClientAddress");
    auto *identification = new QHBoxLayout;
    identification->addWidget(m_clientIdType, 1);
    identification->addWidget(new QLabel(tr("País"), clientBox));
    identification->addWidget(m_clientCountry);
    m_clientCountry->setMaximumWidth(50);
    clientForm->addRow(tr("Nombre"), m_client);
    clientForm->addRow(tr("Identificación"), identification);
    clientForm->addRow(tr("NIF"), m_clientTaxCode);
    clientForm->addRow(tr("Dirección"), m_clientAddress);
    return clientBox;
}

// Builds the lines table with its two buttons and returns the row they stand in, leaving room at
// the right for the totals that build() adds.
QHBoxLayout *FormInvoice::buildLines()
{
    m_lines = new QTableWidget(0, LineColumns, this);
    m_lines->setObjectName("tableInvoiceLines");
    // These labels are matched to columns by position, so they must keep the order of LineColumn.
    m_lines->setHorizontalHeaderLabels({tr("Descripción"), tr("Cantidad"), tr("Precio"),
                                        tr("IVA %"), tr("IVA"), tr("Exención"), tr("Causa"),
                                        tr("Importe")});
    m_lines->horizontalHeader()->setSectionResizeMode(Description, QHeaderView::Stretch);
    for (const auto &[column, width] : {std::pair{Quantity, 80},
                                        {Price, 90},
                                        {VatRate, 60},
                                        {Kind, 130},
                                        {Reason, 150},
                                        {Cause, 70},
                                        {Amount, 100}})
        m_lines->setColumnWidth(column, width);
    m_lines->verticalHeader()->hide();
    m_lines->horizontalHeaderItem(Reason)->setToolTip(
        tr("Para una línea exenta de IVA: el artículo de la ley que la exime, como se imprime"));
    m_lines->horizontalHeaderItem(Cause)->setToolTip(
        tr("Para una línea exenta de IVA: la causa de la exención que dice su registro, de E1 "
           "a E6"));
    m_lines->setMinimumHeight(140);
    auto *middle = new QHBoxLayout;
    auto *linesColumn = new QVBoxLayout;
    linesColumn->addWidget(m_lines, 1);
    auto *lineButtons = new QHBoxLayout;
    m_addLine = new QPushButton(QIcon(":/resources/icons/add-file.svg"), tr("Añadir línea"), this);
    m_addLine->setObjectName("buttonAddLine");
    m_removeLine = new QPushButton(QIcon(":/resources/icons/delete.svg"), tr("Quitar línea"), this);
    m_removeLine->setObjectName("buttonRemoveLine");
    lineButtons->addWidget(m_addLine);
    lineButtons->addWidget(m_removeLine);
    lineButtons->addStretch();
    linesColumn->addLayout(lineButtons);
    middle->addLayout(linesColumn, 1);
    connect(m_addLine, &QPushButton::clicked, this, [this] {
        InvoiceLine line;
        // A new line takes the VAT rate in the last row's cell, as the lines of one invoice tend
        // to share it: after a row at 10 the new one starts at 10. An empty table gives 21.
        line.vatRate = m_lines->rowCount() > 0
                           ? Money::parse(m_lines->item(m_lines->rowCount() - 1, VatRate)->text())
                           : 21.0;
        addLine(line);
        // addLine() works with m_loading set, so filling the row marks nothing; the change has to
        // be told here.
        changed();
        emit structureChanged();
    });
    connect(m_removeLine, &QPushButton::clicked, this, &FormInvoice::removeLine);
    return middle;
}

// Builds the two lower tabs. The payments table is a read-only picture of m_invoice.payments: it
// changes through the two buttons, which write to the database at once, and not through the form's
// save.
QTabWidget *FormInvoice::buildPaymentsAndNotes()
{
    auto *bottom = new QTabWidget(this);
    bottom->setObjectName("tabsInvoiceBottom");
    bottom->setMaximumHeight(150);
    auto *paymentsPage = new QWidget(bottom);
    auto *paymentsLayout = new QHBoxLayout(paymentsPage);
    paymentsLayout->setContentsMargins(2, 2, 2, 2);
    m_payments = new QTableWidget(0, 4, paymentsPage);
    m_payments->setObjectName("tablePayments");
    m_payments->setHorizontalHeaderLabels({tr("Fecha"), tr("Importe"), tr("Anotado"), tr("Nota")});
    m_payments->horizontalHeader()->setStretchLastSection(true);
    for (int column = 0; column < 3; ++column)
        m_payments->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    m_payments->setToolTip(tr("Los cobros de la factura y sus anulaciones: un cobro anulado "
                              "sigue aquí, tachado, con el apunte que lo anula debajo"));
    m_payments->verticalHeader()->hide();
    m_payments->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Whole rows are selected because the current row is used as the index of the payment to
    // reverse.
    m_payments->setSelectionBehavior(QAbstractItemView::SelectRows);
    paymentsLayout->addWidget(m_payments, 1);
    auto *paymentButtons = new QVBoxLayout;
    m_addPayment = new QPushButton(tr("Añadir cobro…"), paymentsPage);
    m_addPayment->setObjectName("buttonAddPayment");
    m_reversePayment = new QPushButton(tr("Anular cobro…"), paymentsPage);
    m_reversePayment->setObjectName("buttonReversePayment");
    m_reversePayment->setToolTip(tr("Anula el cobro elegido con un apunte de signo contrario, "
                                    "con su motivo: los dos quedan en el historial"));
    paymentButtons->addWidget(m_addPayment);
    paymentButtons->addWidget(m_reversePayment);
    paymentButtons->addStretch();
    paymentsLayout->addLayout(paymentButtons);
    bottom->addTab(paymentsPage, tr("Cobros"));
    m_notes = new QPlainTextEdit(bottom);
    m_notes->setObjectName("editNotes");
    m_notes->setPlaceholderText(tr("Lo que la factura dice además de sus líneas: forma de pago, "
                                   "cuenta bancaria, observaciones"));
    bottom->addTab(m_notes, tr("Notas"));
    connect(m_addPayment, &QPushButton::clicked, this, &FormInvoice::askPayment);
    connect(m_reversePayment, &QPushButton::clicked, this, &FormInvoice::askReversePayment);
    // Whether a payment can be reversed depends on the one selected, so the button is worked out
    // again at each change of selection.
    connect(m_payments, &QTableWidget::itemSelectionChanged, this,
            &FormInvoice::enablePaymentButtons);
    return bottom;
}

// The label takes rich text because refreshTotals() fills it with an HTML table; what goes into
// that table has to be escaped there.
QLabel *FormInvoice::buildTotals()
{
    m_totals = new QLabel(this);
    m_totals->setObjectName("labelInvoiceTotals");
    m_totals->setTextFormat(Qt::RichText);
    m_totals->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_totals->setWordWrap(true);
    m_totals->setMinimumWidth(300);
    m_totals->setMaximumWidth(380);
    return m_totals;
}

// Builds the bottom row of buttons. Preview and PDF are local variables because nothing changes
// their state later: they stay usable for drafts and issued invoices alike.
QHBoxLayout *FormInvoice::buildActions()
{
    auto *actions = new QHBoxLayout;
    m_save = new QPushButton(QIcon(":/resources/icons/save.svg"), tr("Guardar"), this);
    m_save->setObjectName("buttonSave");
    m_save->setToolTip(tr("Guarda el borrador de la factura"));
    m_issue = new QPushButton(tr("Emitir"), this);
    m_issue->setObjectName("buttonIssue");
    m_issue->setToolTip(tr("Da a la factura el número siguiente de su serie; desde entonces no "
                           "se puede cambiar ni borrar"));
    m_rectify = new QPushButton(tr("Rectificar…"), this);
    m_rectify->setObjectName("buttonRectify");
    m_rectify->setToolTip(tr("Hace una factura rectificativa de esta factura emitida"));
    m_cancel = new QPushButton(tr("Anular…"), this);
    m_cancel->setObjectName("buttonCancelInvoice");
    m_cancel->setToolTip(tr("Anula esta factura emitida: queda como está, con un registro de "
                            "anulación encadenado a los demás"));
    auto *preview = new QPushButton(QIcon(":/resources/icons/print.svg"), tr("Vista previa"), this);
    preview->setObjectName("buttonPreview");
    auto *pdf = new QPushButton(QIcon(":/resources/icons/pdf.svg"), tr("Exportar PDF"), this);
    pdf->setObjectName("buttonExportPdf");
    for (QPushButton *b : {m_save, m_issue, m_rectify, m_cancel})
        actions->addWidget(b);
    actions->addStretch();
    actions->addWidget(preview);
    actions->addWidget(pdf);
    connect(m_save, &QPushButton::clicked, this, &FormInvoice::save);
    // The lambda keeps the signal's argument out. clicked() carries a checked flag, which in a
    // direct connection would arrive as issue()'s `ask`, and with the false of a plain button the
    // confirmation would be skipped.
    connect(m_issue, &QPushButton::clicked, this, [this] { issue(); });
    connect(m_rectify, &QPushButton::clicked, this, &FormInvoice::askRectify);
    connect(m_cancel, &QPushButton::clicked, this, &FormInvoice::askCancel);
    connect(preview, &QPushButton::clicked, this, &FormInvoice::preview);
    connect(pdf, &QPushButton::clicked, this, [this] { exportPdf(); });
    return actions;
}

// Routes the edits of the draft's fields to changed(). Signals that also fire when code sets a
// value depend on m_loading to tell the two cases apart, so a new field connected here must be
// filled by display() while that flag is set.
void FormInvoice::watchEdits()
{
    connect(m_lines, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (m_loading)
            return;
        if (item->column() == Quantity || item->column() == Price || item->column() == VatRate) {
            bool ok = false;
            Money::parse(item->text(), &ok);
            // A figure that can't be parsed is painted dark red while typing goes on; saveDraft()
            // is what refuses it. Setting the colour fires itemChanged again, but the second pass
            // sets the same brush, which alters nothing, and the repetition ends there.
            item->setForeground(ok ? palette().text() : QBrush(QColor(0x9b, 0x1c, 0x1c)));
        }
        changed();
    });
    // textEdited fires for the user's typing and not for setText(), so filling these fields from a
    // client's record doesn't come through here.
    for (QLineEdit *edit : {m_series, m_clientTaxCode, m_clientAddress, m_clientCountry})
        connect(edit, &QLineEdit::textEdited, this, &FormInvoice::changed);
    for (QComboBox *combo : {m_regime, m_rectifyType, m_clientIdType})
        connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
            // One handler serves the three combos, so both tooltips are refreshed whichever of
            // them changed.
            showMeaning(m_regime, tr("El régimen de IVA de la factura"));
            showMeaning(m_rectifyType, tr("Por qué se rectifica, como lo dice su registro"));
            changed();
        });
    for (QDateEdit *edit : {m_date, m_operation, m_due})
        connect(edit, &QDateEdit::dateChanged, this, &FormInvoice::changed);
    for (QCheckBox *box : {m_hasOperation, m_hasDue})
        connect(box, &QCheckBox::toggled, this, [this] {
            // The date follows its checkbox, but stays disabled on an issued invoice even when the
            // box is ticked.
            m_operation->setEnabled(m_hasOperation->isChecked() && !isIssued());
            m_due->setEnabled(m_hasDue->isChecked() && !isIssued());
            changed();
        });
    for (QDoubleSpinBox *box : {m_guarantee, m_irpf})
        connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &FormInvoice::changed);
    connect(m_notes, &QPlainTextEdit::textChanged, this, &FormInvoice::changed);
    connect(m_client, &QComboBox::editTextChanged, this, &FormInvoice::changed);
    // activated() comes from a choice by the user, not from display() refilling the list. The
    // item's data is the key kept there, the client code or else the tax number, and the record it
    // leads to replaces the identification and address shown.
    connect(m_client, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        const QString key = m_client->itemData(index).toString();
        const BudgetReport::Party p = ThirdDAO::clientParty(key, m_client->itemText(index));
        showClient(p);
        // showClient() writes with setText(), which doesn't raise textEdited, so the change is
        // announced explicitly.
        changed();
    });
}

void FormInvoice::newDocument()
{
    InvoiceDocument blank;
    blank.header.issuedOn = QDate::currentDate();
    startFrom(blank);
    // startFrom() marks its draft as unsaved; a blank invoice holds nothing worth a question on
    // closing, so the mark is taken off.
    needsSave = false;
}

// Shows a draft that isn't stored under this form yet. Clearing `code` breaks the tie with
// whatever document the tab held, and needsSave is set after display() and before the title, which
// shows it as an asterisk.
void FormInvoice::startFrom(const InvoiceDocument &draft)
{
    display(draft);
    code.clear();
    needsSave = true;
    updateTitle();
}

// Makes a new draft from an existing invoice by copying chosen fields one by one. The id, the
// payments, the certification and the link to a rectified invoice are left out, so the copy stands
// on its own; a header field added later isn't carried over unless it is added here.
InvoiceDocument FormInvoice::draftLike(const InvoiceDocument &invoice)
{
    InvoiceDocument draft;
    InvoiceHeader &h = draft.header;
    const InvoiceHeader &from = invoice.header;
    // The copy is an ordinary invoice even when its model rectifies another, and rectifying
    // invoices have their own series, so that series isn't passed on.
    h.series = from.isRectifying() ? Invoices::defaultSeries(false) : from.series;
    h.issuedOn = QDate::currentDate();
    h.title = from.title;
    h.description = from.description;
    h.customerCode = from.customerCode;
    h.customerName = from.customerName;
    h.customerTaxCode = from.customerTaxCode;
    h.customerAddress = from.customerAddress;
    h.customerIdType = from.customerIdType;
    h.customerCountry = from.customerCountry;
    h.projectCode = from.projectCode;
    h.projectTitle = from.projectTitle;
    h.guaranteeRate = from.guaranteeRate;
    h.irpfRate = from.irpfRate;
    draft.lines = invoice.lines;
    return draft;
}

// Loads into a local document first: if the invoice is gone the user is told and the form keeps
// what it was showing.
void FormInvoice::openDocument(QString id)
{
    InvoiceDocument stored;
    if (!InvoiceDAO::load(id.toInt(), stored)) {
        Prompts::warning(this, tr("Abrir factura"), tr("La factura ya no está guardada."));
        return;
    }
    display(stored);
    // Taken from the loaded header and not from the text received, so `code` is the stored id in
    // plain form.
    code = QString::number(stored.header.id);
    editMode = true;
    needsSave = false;
    updateTitle();
}

// The one way a whole invoice reaches the widgets: new, opened, recovered or just issued. It
// doesn't touch needsSave, code or the title; callers set those afterwards, according to where the
// invoice comes from.
void FormInvoice::display(const InvoiceDocument &invoice)
{
    // Held until the widgets are filled. Otherwise the first signal would run changed(), marking
    // the form unsaved and reading a half-filled invoice.
    m_loading = true;
    // Set before the rest, since showPayments() and offerRegimes(), called further down, read
    // m_invoice and not the parameter.
    m_invoice = invoice;
    const InvoiceHeader &h = invoice.header;
    m_series->setText(h.series);
    m_date->setDate(h.issuedOn.isValid() ? h.issuedOn : QDate::currentDate());
    m_hasOperation->setChecked(h.operationOn.isValid());
    // Without an operation date the edit shows the invoice's date just to have something sensible;
    // the unticked box makes document() return an empty date.
    m_operation->setDate(h.operationOn.isValid() ? h.operationOn : m_date->date());
    m_hasDue->setChecked(h.dueOn.isValid());
    // With no due date stored, thirty days after the invoice date are proposed: an invoice of 10
    // March shows 9 April, which counts once the box is ticked.
    m_due->setDate(h.dueOn.isValid() ? h.dueOn : m_date->date().addDays(30));
    m_guarantee->setValue(h.guaranteeRate);
    m_irpf->setValue(h.irpfRate);
    m_project->setText(h.projectCode.isEmpty()
                           ? tr("—")
                           : QStringLiteral("%1 %2").arg(h.projectCode, h.projectTitle));
    m_client->clear();
    // The key behind each name is the client code, or the tax number when the code is blank. It is
    // what clientParty() receives when a client is chosen and what document() stores as customer
    // code.
    for (const ThirdDAO::Data &c : ThirdDAO::getClients())
        m_client->addItem(c.name, c.clientCode.trimmed().isEmpty() ? c.cif : c.clientCode);
    // After filling the list, because the first item added to an empty combo becomes current and
    // puts its own name in the edit.
    m_client->setEditText(h.customerName);
    m_clientTaxCode->setText(h.customerTaxCode);
    m_clientAddress->setText(h.customerAddress);
    // findData() gives -1 for an unknown code, which would leave the combo with nothing chosen;
    // the maximum with 0 falls back to the first entry. The regime and the rectifying type do the
    // same below.
    m_clientIdType->setCurrentIndex(std::max(0, m_clientIdType->findData(h.customerIdType)));
    m_clientCountry->setText(h.customerCountry);
    // The client's record is read even when its data isn't going to be shown, because whether the
    // client is a public body decides if the public works regime is offered.
    const BudgetReport::Party stored = ThirdDAO::clientParty(h.customerCode, h.customerName);
    m_clientPublicBody = stored.publicBody;
    // A draft with neither tax number nor address takes them from the client's record. If either
    // is there, nothing is replaced, so what was typed for this invoice stands; an issued invoice
    // keeps what it was issued with.
    if (!h.isIssued() && h.customerTaxCode.isEmpty() && h.customerAddress.isEmpty())
        showClient(stored);
    const int regime = m_regime->findData(h.regime.isEmpty() ? QStringLiteral("01") : h.regime);
    m_regime->setCurrentIndex(std::max(0, regime));
    const QString type =
        h.rectifyType.isEmpty() ? InvoiceRules::defaultRectifyType() : h.rectifyType;
    m_rectifyType->setCurrentIndex(std::max(0, m_rectifyType->findData(type)));
    m_rectifyType->setVisible(h.isRectifying());
    m_rectifyTypeLabel->setVisible(h.isRectifying());
    showMeaning(m_regime, tr("El régimen de IVA de la factura"));
    showMeaning(m_rectifyType, tr("Por qué se rectifica, como lo dice su registro"));
    m_notes->setPlainText(h.description);
    showLines(invoice.lines);
    showPayments();
    // Released once the widgets are complete. The two calls that follow don't need it: locking
    // changes no values, and refreshTotals() sets the flag itself.
    m_loading = false;
    // After the lines, whose combos are locked row by row, and after the regime is chosen, because
    // offerRegimes(), called from there, looks at the current one.
    lockIfIssued();
    refreshTotals();
}

// Copies a client's record into the fields. Its text changes don't raise the form's edit signals,
// so a caller acting for the user must call changed() afterwards.
void FormInvoice::showClient(const BudgetReport::Party &p)
{
    m_clientTaxCode->setText(p.taxCode);
    m_clientAddress->setText(p.address.join(QStringLiteral(", ")));
    m_clientIdType->setCurrentIndex(std::max(0, m_clientIdType->findData(p.idType)));
    // A country belongs to a foreign identification; for a Spanish NIF, whose id type is empty,
    // the field is cleared even if the record has one.
    m_clientCountry->setText(p.idType.isEmpty() ? QString() : p.country);
    m_clientPublicBody = p.publicBody;
    offerRegimes();
}

// Enables the public works regime when the invoice comes from a certification and its client is a
// public body. It must run again whenever the client or the chosen regime is replaced, as
// showClient() and lockIfIssued() do.
void FormInvoice::offerRegimes()
{
    // Regime 14 is for certifications of work to a public administration.
    const bool publicWorks = m_invoice.header.certificationId > 0 && m_clientPublicBody;
    if (auto *model = qobject_cast<QStandardItemModel *>(m_regime->model())) {
        const int row = m_regime->findData(QString::fromLatin1(InvoiceRules::publicWorksRegime));
        // The entry stays enabled while it is the chosen one, even if the conditions no longer
        // hold, so the combo doesn't show a disabled entry as its value.
        if (row >= 0)
            model->item(row)->setEnabled(publicWorks || m_regime->currentIndex() == row);
    }
    // The explanation is set when the entry isn't on offer and cleared when it is.
    m_regime->setWhatsThis(
        publicWorks ? QString()
                    : tr("El régimen 14 se ofrece al facturar una certificación a un cliente "
                         "marcado como «Administración pública» en su ficha."));
}

// Replaces the lines of a draft from outside the form; on an issued invoice it does nothing. Since
// showLines() fills the table silently, changed() has to follow.
void FormInvoice::setLines(const QVector<InvoiceLine> &lines)
{
    if (isIssued())
        return;
    showLines(lines);
    lockIfIssued();
    changed();
}

void FormInvoice::showLines(const QVector<InvoiceLine> &lines)
{
    // The earlier value is restored, not simply false: display() calls this with m_loading already
    // set and still has widgets to fill. addLine() and refreshTotals() follow the same pattern.
    const bool was = m_loading;
    m_loading = true;
    m_lines->setRowCount(0);
    for (const InvoiceLine &l : lines)
        addLine(l);
    m_loading = was;
}

// Appends one row: items for texts and figures, combos for the VAT kind and the cause of
// exemption. It makes no announcement of its own, so callers do that when the row is the user's
// doing.
void FormInvoice::addLine(const InvoiceLine &line)
{
    const bool was = m_loading;
    m_loading = true;
    const int row = m_lines->rowCount();
    m_lines->insertRow(row);
    auto *description = new QTableWidgetItem(line.description);
    description->setData(codeRole, line.code);
    description->setData(unitRole, line.unit);
    m_lines->setItem(row, Description, description);
    auto number = [](double value) {
        auto *item = new QTableWidgetItem(Money::editable(value));
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return item;
    };
    m_lines->setItem(row, Quantity, number(line.quantity));
    m_lines->setItem(row, Price, number(line.unitPrice));
    m_lines->setItem(row, VatRate, number(line.vatRate));
    auto *kind = new QComboBox(m_lines);
    for (VatKind k : {VatKind::Charged, VatKind::Exempt, VatKind::ReverseCharge})
        kind->addItem(kindName(k), int(k));
    // Chosen before the connection is made, so the initial value raises no edit.
    kind->setCurrentIndex(kind->findData(int(line.vatKind)));
    connect(kind, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        if (!m_loading)
            changed();
    });
    m_lines->setCellWidget(row, Kind, kind);
    m_lines->setItem(row, Reason, new QTableWidgetItem(line.exemptReason));
    // The cause of an exemption, chosen: none until it is.
    auto *cause = new QComboBox(m_lines);
    cause->addItem(QString(), QString());
    cause->setItemData(0, tr("Elija la causa de la exención"), Qt::ToolTipRole);
    for (const InvoiceRules::Choice &c : InvoiceRules::exemptCauses()) {
        cause->addItem(c.code, c.code);
        cause->setItemData(cause->count() - 1, InvoiceRules::label(c), Qt::ToolTipRole);
    }
    // A line without a cause, or with one not in the list, shows the empty first entry.
    cause->setCurrentIndex(std::max(0, cause->findData(line.exemptCause)));
    // Keeps the cause combo in step with its row: open to choice just for an exempt line of a
    // draft, with the chosen cause's meaning as its tooltip. The pointers are captured by value
    // because the lambda outlives this call.
    auto showCause = [this, kind, cause] {
        cause->setEnabled(!isIssued() && VatKind(kind->currentData().toInt()) == VatKind::Exempt);
        const QString meaning = cause->currentData(Qt::ToolTipRole).toString();
        cause->setToolTip(meaning);
    };
    showCause();
    connect(cause, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, showCause] {
        showCause();
        if (!m_loading)
            changed();
    });
    // A change of kind disables the cause without clearing it. If the line turns exempt again the
    // earlier choice is still there, and linesShown() ignores it meanwhile.
    connect(kind, qOverload<int>(&QComboBox::currentIndexChanged), this, showCause);
    m_lines->setCellWidget(row, Cause, cause);
    auto *amount = new QTableWidgetItem;
    // The amount is worked out, so it can't be typed. refreshTotals() writes into this item
    // without checking that it exists, so the row needs it from the start.
    amount->setFlags(amount->flags() & ~Qt::ItemIsEditable);
    amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_lines->setItem(row, Amount, amount);
    m_loading = was;
}

// Removes the current row; with none selected currentRow() is -1 and nothing happens.
void FormInvoice::removeLine()
{
    const int row = m_lines->currentRow();
    if (row < 0 || isIssued())
        return;
    m_lines->removeRow(row);
    changed();
    emit structureChanged();
}

// Reads the table back into lines, one per row and in the same order, which refreshTotals() needs
// to pair them with rows. With a `problem` it also reports the first thing wrong, counting lines
// from 1. Lines are returned even so, which lets the totals be refreshed while a figure is half
// typed.
QVector<InvoiceLine> FormInvoice::linesShown(QString *problem) const
{
    QVector<InvoiceLine> lines;
    for (int row = 0; row < m_lines->rowCount(); ++row) {
        InvoiceLine l;
        const QTableWidgetItem *description = m_lines->item(row, Description);
        l.description = description ? description->text().trimmed() : QString();
        l.code = description ? description->data(codeRole).toString() : QString();
        l.unit = description ? description->data(unitRole).toString() : QString();
        // Reads one figure. Its message is written only while `problem` is still empty, so a later
        // error doesn't hide the first one the user has to mend.
        auto read = [&](int column, double *value) {
            bool ok = false;
            const QTableWidgetItem *item = m_lines->item(row, column);
            *value = Money::parse(item ? item->text() : QString(), &ok);
            if (!ok && problem && problem->isEmpty())
                *problem = tr("La línea %1 tiene una cifra que no se entiende: «%2».")
                               .arg(row + 1)
                               .arg(item ? item->text() : QString());
        };
        read(Quantity, &l.quantity);
        read(Price, &l.unitPrice);
        read(VatRate, &l.vatRate);
        if (auto *kind = qobject_cast<QComboBox *>(m_lines->cellWidget(row, Kind)))
            l.vatKind = VatKind(kind->currentData().toInt());
        const QTableWidgetItem *reason = m_lines->item(row, Reason);
        l.exemptReason = reason ? reason->text().trimmed() : QString();
        // The cause is taken for exempt lines alone, as a combo disabled by a change of kind may
        // still hold an old choice.
        if (auto *cause = qobject_cast<QComboBox *>(m_lines->cellWidget(row, Cause));
            cause && l.vatKind == VatKind::Exempt)
            l.exemptCause = cause->currentData().toString();
        if (l.vatKind == VatKind::Exempt && l.exemptReason.isEmpty() && problem &&
            problem->isEmpty())
            *problem = tr("La línea %1 está exenta de IVA: escriba el motivo de la exención "
                          "(el artículo de la ley que la exime).")
                           .arg(row + 1);
        // An exempt or reverse-charge line bears no VAT, whatever its cell says: a row reading 21
        // with the kind "Exento" gives a rate of 0. The cell keeps its 21, which counts again if
        // the kind goes back to "Con IVA".
        if (l.vatKind != VatKind::Charged)
            l.vatRate = 0;
        lines.append(l);
    }
    return lines;
}

// The invoice as the form shows it now, unsaved edits included. m_invoice itself isn't modified;
// it takes the new values when a save succeeds.
InvoiceDocument FormInvoice::document() const
{
    // Starting from the stored invoice keeps what has no widget to be read from, such as its id,
    // its project and the certification it bills.
    InvoiceDocument d = m_invoice;
    // An issued invoice is returned exactly as stored, without a trip through the widgets, which
    // could round a rate or trim a text.
    if (d.header.isIssued())
        return d;
    InvoiceHeader &h = d.header;
    h.series = m_series->text().trimmed();
    h.issuedOn = m_date->date();
    h.operationOn = m_hasOperation->isChecked() ? m_operation->date() : QDate();
    h.dueOn = m_hasDue->isChecked() ? m_due->date() : QDate();
    h.guaranteeRate = m_guarantee->value();
    h.irpfRate = m_irpf->value();
    const QString name = m_client->currentText().trimmed();
    // While the name is unchanged the stored code stays. For another name the code is looked up in
    // the list by that name, and left empty if it isn't there, so a typed client doesn't keep the
    // previous one's code.
    if (name != h.customerName) {
        const int index = m_client->findText(name);
        h.customerCode = index >= 0 ? m_client->itemData(index).toString() : QString();
    }
    h.customerName = name;
    h.customerTaxCode = m_clientTaxCode->text().trimmed();
    h.customerAddress = m_clientAddress->text().trimmed();
    h.customerIdType = m_clientIdType->currentData().toString();
    h.customerCountry =
        h.customerIdType.isEmpty() ? QString() : m_clientCountry->text().trimmed().toUpper();
    h.regime = m_regime->currentData().toString();
    // The combo holds a choice even while hidden, so the type is stored for rectifying invoices
    // alone.
    h.rectifyType = h.isRectifying() ? m_rectifyType->currentData().toString() : QString();
    h.description = m_notes->toPlainText();
    // No problem is asked for, so an unreadable figure passes silently here; saveDraft() makes
    // that check beforehand.
    d.lines = linesShown();
    return d;
}

// Works out the amounts, the totals box and the state from document(), so they follow the unsaved
// edits.
void FormInvoice::refreshTotals()
{
    const InvoiceDocument d = document();
    const bool was = m_loading;
    // Writing an amount raises itemChanged, whose handler would call changed() and come back here
    // without end; the flag stops that.
    m_loading = true;
    for (int row = 0; row < m_lines->rowCount() && row < d.lines.size(); ++row)
        m_lines->item(row, Amount)->setText(Money::format(d.lines.at(row).amount()));
    m_loading = was;
    // Worked out from the invoice alone: nothing is read while the user types.
    const InvoiceTotals totals = d.totals();
    QString text = QStringLiteral("<table cellspacing='2' align='right'>");
    // Adds one row to the HTML table. Label and value are escaped here, so callers pass plain text
    // and markup characters in it can't upset the table.
    auto row = [&text](const QString &label, const QString &value, bool strong = false) {
        const QString open = strong ? QStringLiteral("<b>") : QString();
        const QString close = strong ? QStringLiteral("</b>") : QString();
        text += QStringLiteral("<tr><td align='right'>") + open + label.toHtmlEscaped() + close +
                QStringLiteral("</td><td align='right'>") + open + value.toHtmlEscaped() + close +
                QStringLiteral("</td></tr>");
    };
    for (const InvoiceReport::TaxRow &t : InvoiceReport::taxRows(totals)) {
        // Each tax row has its base, but a line for the tax itself appears just when VAT is
        // charged: exempt or reverse-charge amounts show a base alone.
        row(tr("Base %1").arg(t.label), Money::format(t.base));
        if (t.charged)
            row(tr("Cuota %1").arg(t.label), Money::format(t.vat));
    }
    row(tr("Total factura"), Money::format(totals.total), true);
    if (d.header.guaranteeRate != 0)
        row(tr("Retención de garantía (%1)").arg(Money::percent(d.header.guaranteeRate)),
            Money::format(-totals.guarantee));
    if (d.header.irpfRate != 0)
        row(tr("Retención IRPF (%1)").arg(Money::percent(d.header.irpfRate)),
            Money::format(-totals.irpf));
    row(tr("A pagar"), Money::format(totals.due), true);
    if (isIssued()) {
        row(tr("Cobrado"), Money::format(d.paid()));
        row(tr("Pendiente"), Money::format(d.outstanding()), true);
    }
    text += QStringLiteral("</table>");
    for (const QString &legend : Invoices::legends(d))
        text += QStringLiteral("<p>%1</p>").arg(legend.toHtmlEscaped());
    m_totals->setText(text);
    m_state->setText(Invoices::stateText(d.state(QDate::currentDate())));
    showAgencyAnswer();
}

// Lists the agency's answer for each record of the invoice and finds the one that can be
// corrected. It runs from refreshTotals() and whenever invoices change in the background; for a
// draft it reads nothing from the database and hides the row.
void FormInvoice::showAgencyAnswer()
{
    // Cleared first: if no record qualifies, position 0 is what hides the button and makes
    // correctRecord() refuse.
    m_correctIssuer.clear();
    m_correctPosition = 0;
    QStringList lines;
    bool ok = false;
    const QVector<SendingDAO::Entry> entries =
        isIssued() ? SendingDAO::ofInvoice(m_invoice.header.id, &ok) : QVector<SendingDAO::Entry>();
    for (const SendingDAO::Entry &e : entries) {
        const QString what = e.record.kind == Records::Kind::Cancel ? tr("Registro %1 (anulación)")
                                                                    : tr("Registro %1 (alta)");
        lines << what.arg(e.record.position) + QStringLiteral(": ") + SendingDAO::describe(e);
        // A record qualifies if no other has corrected it and it was rejected, or was accepted
        // with errors and isn't a cancellation.
        const bool correctable =
            e.correctedBy == 0 && (e.state == SendingDAO::State::Rejected ||
                                   (e.state == SendingDAO::State::AcceptedWithErrors &&
                                    e.record.kind == Records::Kind::Issue));
        if (correctable) {
            // The last one that qualifies wins. If record 7 was rejected and corrected by 9, and 9
            // was rejected too, 7 is passed over and the button acts on 9.
            m_correctIssuer = e.record.issuerTaxCode;
            m_correctPosition = e.record.position;
        }
    }
    m_agency->setText(lines.join(QLatin1Char('\n')));
    m_agency->setVisible(!lines.isEmpty());
    m_correct->setVisible(m_correctPosition > 0);
}

// Corrects the record that showAgencyAnswer() left marked. On success the answers are read again,
// so the text and the button reflect the new record.
bool FormInvoice::correctRecord()
{
    if (m_correctPosition <= 0)
        return false;
    QString problem;
    Records::Record written;
    if (!SendingDAO::correct(m_correctIssuer, m_correctPosition, &problem, &written)) {
        Prompts::warning(this, tr("Subsanar registro"), problem);
        return false;
    }
    showAgencyAnswer();
    return true;
}

// The common end of the user's edits. It ignores signals raised while the form fills itself and
// those on an issued invoice. needsSave is set before updateTitle() because the title shows it.
void FormInvoice::changed()
{
    if (m_loading || isIssued())
        return;
    needsSave = true;
    refreshTotals();
    updateTitle();
}

// Sets the heading and the tab's name. The kind and number come from the stored invoice, but the
// client from the field, so the tab follows the typing: an unsaved draft reads "*Borrador de
// factura · " and the client's name.
void FormInvoice::updateTitle()
{
    const InvoiceHeader &h = m_invoice.header;
    QString title;
    if (h.isIssued())
        title = (h.isRectifying() ? tr("Factura rectificativa %1") : tr("Factura %1"))
                    .arg(Invoices::fullNumber(h));
    else
        title =
            h.isRectifying() ? tr("Borrador de factura rectificativa") : tr("Borrador de factura");
    m_heading->setText(title);
    const QString client = m_client->currentText().trimmed();
    setTabTitle((needsSave ? QStringLiteral("*") : QString()) + title +
                (client.isEmpty() ? QString() : QStringLiteral(" · ") + client));
}

// Sets what can be used according to the state of m_invoice. It works both ways, enabling for a
// draft as well as disabling for an issued invoice, because the same form may show one after the
// other.
void FormInvoice::lockIfIssued()
{
    const bool issued = isIssued();
    // The list's type is spelled out because the pointers are of different classes and no common
    // one could be deduced.
    for (QWidget *w : std::initializer_list<QWidget *>{
             m_series, m_date, m_hasOperation, m_hasDue, m_client, m_clientTaxCode, m_clientAddress,
             m_clientIdType, m_clientCountry, m_regime, m_rectifyType, m_guarantee, m_irpf,
             m_addLine, m_removeLine, m_save, m_issue})
        w->setEnabled(!issued);
    offerRegimes();
    // After the loop, which has just set the checkboxes: a date is usable when the invoice is a
    // draft and its box is ticked.
    m_operation->setEnabled(!issued && m_hasOperation->isChecked());
    m_due->setEnabled(!issued && m_hasDue->isChecked());
    m_notes->setReadOnly(issued);
    m_lines->setEditTriggers(issued ? QAbstractItemView::NoEditTriggers
                                    : QAbstractItemView::AllEditTriggers);
    // The edit triggers govern the table's items, not the widgets placed in its cells, so the
    // combos of each row are locked one by one. New rows need this too, which is why setLines()
    // calls this method.
    for (int row = 0; row < m_lines->rowCount(); ++row) {
        if (QWidget *kind = m_lines->cellWidget(row, Kind))
            kind->setEnabled(!issued);
        if (auto *cause = qobject_cast<QComboBox *>(m_lines->cellWidget(row, Cause))) {
            auto *kind = qobject_cast<QComboBox *>(m_lines->cellWidget(row, Kind));
            cause->setEnabled(!issued && kind &&
                              VatKind(kind->currentData().toInt()) == VatKind::Exempt);
        }
    }
    // Rectifying and cancelling work on an issued invoice that stands; once it is cancelled both
    // are closed.
    m_rectify->setEnabled(issued && !m_invoice.cancelled);
    m_cancel->setEnabled(issued && !m_invoice.cancelled);
    m_addPayment->setEnabled(issued);
    enablePaymentButtons();
}

// A payment can be reversed once, and a reversal can't be reversed. The row is checked against the
// size of the list because the table and m_invoice.payments may differ for a moment while
// showPayments() rebuilds the rows.
void FormInvoice::enablePaymentButtons()
{
    const int row = m_payments->currentRow();
    const bool standing = row >= 0 && row < m_invoice.payments.size() &&
                          !m_invoice.payments.at(row).isReversal() &&
                          !m_invoice.payments.at(row).isReversed();
    m_reversePayment->setEnabled(isIssued() && standing);
}

// Rebuilds the table with one row per payment in the order of m_invoice.payments. That match must
// be kept: the row number is used elsewhere as an index into the list.
void FormInvoice::showPayments()
{
    m_payments->setRowCount(0);
    for (const InvoicePayment &p : m_invoice.payments) {
        const int row = m_payments->rowCount();
        m_payments->insertRow(row);
        // When and by whom it was recorded, joined by " · " if both are known; either one alone
        // stands without the separator.
        QString recorded = p.recordedAt.isValid()
                               ? p.recordedAt.toString(QStringLiteral("dd/MM/yyyy HH:mm"))
                               : QString();
        if (!p.recordedBy.isEmpty())
            recorded += (recorded.isEmpty() ? QString() : QStringLiteral(" · ")) + p.recordedBy;
        QString note = p.note;
        // A reversal shows its reason after its note, as "note: reason", or the reason alone if
        // there is no note.
        if (p.isReversal() && !p.reason.isEmpty())
            note += (note.isEmpty() ? QString() : QStringLiteral(": ")) + p.reason;
        const QStringList cells = {p.paidOn.toString(QStringLiteral("dd/MM/yyyy")),
                                   Money::format(p.amount), recorded, note};
        QString tip;
        if (p.isReversed()) {
            // The reason for a reversal lives in the entry that reverses, so it is found by its id
            // to give the struck-out payment its tooltip. If that entry has no recording time its
            // payment date is used.
            for (const InvoicePayment &entry : m_invoice.payments) {
                if (entry.id == p.reversedBy)
                    tip = tr("Anulado el %1: %2")
                              .arg(entry.recordedAt.isValid()
                                       ? entry.recordedAt.toString(QStringLiteral("dd/MM/yyyy"))
                                       : entry.paidOn.toString(QStringLiteral("dd/MM/yyyy")),
                                   entry.reason);
            }
        }
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells.at(column));
            if (column == 1)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (p.isReversed()) {
                QFont font = item->font();
                font.setStrikeOut(true);
                item->setFont(font);
                item->setToolTip(tip);
            }
            m_payments->setItem(row, column, item);
        }
    }
    enablePaymentButtons();
}

// Reverses the payment in a row of the table and tells the user, mentioning the invoice's state if
// it has changed. On refusal the message is shown and the form stays as it was.
bool FormInvoice::reversePayment(int row, const QString &reason)
{
    if (row < 0 || row >= m_invoice.payments.size())
        return false;
    // A copy and not a reference: loading the invoice again below replaces the list, and the
    // amount and date are still needed for the message.
    const InvoicePayment payment = m_invoice.payments.at(row);
    // Taken before the reversal, to be compared with the state after it.
    const QString before = Invoices::stateText(m_invoice.state(QDate::currentDate()));
    QString problem;
    if (!InvoiceDAO::reversePayment(payment.id, reason, &problem)) {
        Prompts::warning(this, tr("Anular cobro"), problem);
        return false;
    }
    InvoiceDAO::load(m_invoice.header.id, m_invoice);
    showPayments();
    refreshTotals();
    const QString after = Invoices::stateText(m_invoice.state(QDate::currentDate()));
    QString told = tr("Cobro de %1 del %2 anulado.")
                       .arg(Money::format(payment.amount),
                            payment.paidOn.toString(QStringLiteral("dd/MM/yyyy")));
    if (after != before)
        told += QLatin1Char(' ') + tr("La factura pasa de «%1» a «%2».").arg(before, after);
    showSaved(windowTitle(), told);
    updateTitle();
    return true;
}

void FormInvoice::askReversePayment()
{
    const int row = m_payments->currentRow();
    if (row < 0 || row >= m_invoice.payments.size())
        return;
    const InvoicePayment &p = m_invoice.payments.at(row);
    bool ok = false;
    const QString reason = QInputDialog::getText(
        this, tr("Anular cobro"),
        tr("Motivo de la anulación del cobro de %1 del %2 (queda en el historial, con un apunte "
           "de signo contrario):")
            .arg(Money::format(p.amount), p.paidOn.toString(QStringLiteral("dd/MM/yyyy"))),
        QLineEdit::Normal, QString(), &ok);
    // `ok` tells a cancelled dialog from an accepted one with no text; an accepted empty reason is
    // passed on like any other.
    if (ok)
        reversePayment(row, reason.trimmed());
}

QString FormInvoice::recoveryKind() const
{
    return QStringLiteral("factura");
}

// Encodes the invoice as shown, so the recovery copy holds the edits not saved yet.
QByteArray FormInvoice::recoveryState()
{
    return Recovery::encode(Recovery::InvoiceDraftState{document()});
}

// Brings back a draft from its recovery copy. If the copy can't be decoded or is of an issued
// invoice, the form is left untouched.
bool FormInvoice::restoreRecoveryState(const QByteArray &state)
{
    Recovery::InvoiceDraftState s;
    // An issued invoice is not edited: there is nothing of it to recover.
    if (!Recovery::decode(state, &s) || s.shown.header.isIssued())
        return false;
    display(s.shown);
    const int id = s.shown.header.id;
    // A draft that had been saved keeps its id and goes on as an edit of the stored one; one that
    // had no id starts as new. Both count as unsaved, since the recovered edits aren't in the
    // database.
    code = id > 0 ? QString::number(id) : QString();
    editMode = id > 0;
    needsSave = true;
    updateTitle();
    return true;
}

bool FormInvoice::needsave()
{
    return needsSave && !isIssued();
}

void FormInvoice::setEditMode(bool mode)
{
    editMode = mode;
}

void FormInvoice::save()
{
    saveDraft();
}

// Checks and stores the draft, and says whether it did, which issue() needs to know. A failure
// leaves needsSave and m_invoice as they were, so nothing typed is lost.
bool FormInvoice::saveDraft()
{
    if (isIssued())
        return false;
    QString problem;
    // Called for its check alone and the lines are dropped: document() reads them again without
    // reporting problems.
    linesShown(&problem);
    if (!problem.isEmpty()) {
        Prompts::warning(this, tr("Guardar factura"), problem);
        return false;
    }
    InvoiceDocument d = document();
    InvoiceDAO::Conflict conflict;
    if (!InvoiceDAO::save(d, &problem, &conflict)) {
        Prompts::warning(this, tr("Guardar factura"), problem);
        return false;
    }
    // From here the saved document is the reference: it carries the id that the next save and
    // issue() use, and the client's name that document() compares with.
    m_invoice = d;
    code = QString::number(d.header.id);
    editMode = true;
    needsSave = false;
    updateTitle();
    showSaved(windowTitle(), tr("Borrador de factura guardado."));
    updateTitle();
    return true;
}

// Gives the draft its number, after which it can't be edited. With `ask` false the confirmation is
// skipped, but the saving and the warning about a broken chain remain.
bool FormInvoice::issue(bool ask)
{
    if (isIssued())
        return false;
    if (ask &&
        Prompts::ask(
            this,
            {QMessageBox::Question, tr("Emitir factura"),
             tr("¿Emitir la factura con fecha %1?").arg(m_date->date().toString("dd/MM/yyyy")),
             tr("Recibirá el número siguiente de la serie «%1» y ya no se podrá "
                "cambiar ni borrar: un error se corrige con una factura "
                "rectificativa.")
                 .arg(m_series->text().trimmed()),
             QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel}) != QMessageBox::Yes)
        return false;
    // The invoice is issued by its id from what is stored, so pending edits, or a draft not saved
    // yet, go to the database first. If that fails nothing is issued.
    if ((needsSave || m_invoice.header.id == 0) && !saveDraft())
        return false;
    QString problem;
    InvoiceDocument issued;
    const QString title = tr("Emitir factura");
    bool chainBroken = false;
    // chainBroken tells a refusal due to a break in the records from others. In that case alone
    // the user may go on, and the second call leaves the flag out; other refusals end in the
    // warning below.
    bool done =
        InvoiceDAO::issue(m_invoice.header.id, &problem, m_date->date(), &issued, &chainBroken);
    // A break at the end of the records is told (and logged) first; once told, the invoice
    // goes out, chained after the last record written.
    if (!done && chainBroken) {
        if (!toldOfABreak(title, problem, tr("¿Emitir la factura ahora?")))
            return false;
        done = InvoiceDAO::issue(m_invoice.header.id, &problem, m_date->date(), &issued);
    }
    if (!done) {
        Prompts::warning(this, title, problem);
        return false;
    }
    InvoiceDAO::load(issued.header.id, issued);
    // Showing it again locks the fields, as the invoice now counts as issued, and fills in the
    // number and the agency row.
    display(issued);
    needsSave = false;
    updateTitle();
    showSaved(windowTitle(), tr("Factura %1 emitida.").arg(Invoices::fullNumber(issued.header)));
    updateTitle();
    return true;
}

// Tells what was found and asks whether to go on. Cancel is the default button, so pressing Enter
// without reading doesn't continue; anything but Yes counts as no.
bool FormInvoice::toldOfABreak(const QString &title, const QString &found, const QString &question)
{
    return Prompts::ask(this, {QMessageBox::Warning, title, found, question,
                               QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel}) ==
           QMessageBox::Yes;
}

bool FormInvoice::addPayment(const InvoicePayment &payment)
{
    InvoicePayment p = payment;
    QString problem;
    if (!InvoiceDAO::addPayment(m_invoice.header.id, p, &problem)) {
        Prompts::warning(this, tr("Añadir cobro"), problem);
        return false;
    }
    // Loaded again so that the list holds the entry as stored, with the id that reversePayment()
    // will need, and the totals show what is still outstanding.
    InvoiceDAO::load(m_invoice.header.id, m_invoice);
    showPayments();
    refreshTotals();
    return true;
}

void FormInvoice::askPayment()
{
    QDialog dialog(this);
    dialog.setObjectName("dialogPayment");
    dialog.setWindowTitle(tr("Añadir cobro"));
    auto *form = new QFormLayout(&dialog);
    QDateEdit *date = dateEdit(&dialog);
    // Proposes the whole outstanding amount, so a full payment needs just an OK and a partial one
    // an edit.
    auto *amount = new QLineEdit(Money::editable(m_invoice.outstanding()), &dialog);
    amount->setObjectName("editPaymentAmount");
    auto *note = new QLineEdit(&dialog);
    form->addRow(tr("Fecha"), date);
    form->addRow(tr("Importe"), amount);
    form->addRow(tr("Nota"), note);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return;
    bool ok = false;
    InvoicePayment p;
    p.paidOn = date->date();
    p.amount = Money::parse(amount->text(), &ok);
    p.note = note->text().trimmed();
    // The amount is checked after the dialog has closed: if it can't be read the user is told and
    // no payment is recorded.
    if (!ok) {
        Prompts::warning(this, tr("Añadir cobro"),
                         tr("El importe «%1» no se entiende.").arg(amount->text()));
        return;
    }
    addPayment(p);
}

// Has a rectifying draft made and opens it in its own tab by its id; this form goes on showing the
// original. If the form has no document registry the draft isn't opened, but the result is still
// true, as it was made.
bool FormInvoice::rectify(RectifyKind kind, const QString &reason, const QString &type)
{
    InvoiceDocument draft;
    QString problem;
    if (!InvoiceDAO::makeRectifying(m_invoice.header.id, kind, reason, draft, &problem, type)) {
        Prompts::warning(this, tr("Rectificar factura"), problem);
        return false;
    }
    if (DocumentRegistry *documents = DocumentRegistry::of(this))
        documents->open(DocumentKinds::invoice, QString::number(draft.header.id));
    return true;
}

// Cancels the issued invoice, with the same two attempts as issue() when the chain of records is
// broken.
bool FormInvoice::cancelIssued(const QString &reason)
{
    QString problem;
    const QString title = tr("Anular factura");
    bool chainBroken = false;
    bool done = InvoiceDAO::cancel(m_invoice.header.id, reason, &problem, &chainBroken);
    if (!done && chainBroken) {
        if (!toldOfABreak(title, problem, tr("¿Anular la factura ahora?")))
            return false;
        done = InvoiceDAO::cancel(m_invoice.header.id, reason, &problem);
    }
    if (!done) {
        Prompts::warning(this, title, problem);
        return false;
    }
    // The invoice's content doesn't change, so it is loaded without display(). Locking again
    // closes the rectify and cancel buttons, and the totals bring the new state and the agency's
    // row.
    InvoiceDAO::load(m_invoice.header.id, m_invoice);
    lockIfIssued();
    refreshTotals();
    return true;
}

void FormInvoice::askCancel()
{
    bool ok = false;
    const QString reason = QInputDialog::getText(
        this, tr("Anular factura %1").arg(Invoices::fullNumber(m_invoice.header)),
        tr("Motivo de la anulación (la factura queda como está, anulada):"), QLineEdit::Normal,
        QString(), &ok);
    if (ok)
        cancelIssued(reason.trimmed());
}

// Asks for the kind, the cause and the reason, and hands them to rectify(). The kind travels as an
// int in the item's data, and is turned back into a RectifyKind on accepting.
void FormInvoice::askRectify()
{
    QDialog dialog(this);
    dialog.setObjectName("dialogRectify");
    dialog.setWindowTitle(tr("Rectificar factura %1").arg(Invoices::fullNumber(m_invoice.header)));
    auto *form = new QFormLayout(&dialog);
    auto *kind = new QComboBox(&dialog);
    kind->addItem(tr("Por diferencias: sus líneas son lo que cambia"),
                  int(RectifyKind::Difference));
    kind->addItem(tr("Por sustitución: la factura entera como debió ser"),
                  int(RectifyKind::Substitution));
    auto *type = new QComboBox(&dialog);
    type->setObjectName("comboRectifyType");
    fillChoices(type, InvoiceRules::rectifyTypes());
    type->setCurrentIndex(type->findData(InvoiceRules::defaultRectifyType()));
    showMeaning(type, tr("Por qué se rectifica"));
    connect(type, qOverload<int>(&QComboBox::currentIndexChanged), &dialog,
            [type] { showMeaning(type, tr("Por qué se rectifica")); });
    auto *reason = new QLineEdit(&dialog);
    reason->setPlaceholderText(tr("Por ejemplo: error en el precio de la línea 2"));
    form->addRow(tr("Tipo"), kind);
    form->addRow(tr("Causa"), type);
    form->addRow(tr("Motivo"), reason);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() == QDialog::Accepted)
        rectify(RectifyKind(kind->currentData().toInt()), reason->text().trimmed(),
                type->currentData().toString());
}

// The test service is used when the setting says so. Without settings, or without that key, the
// answer is Production.
InvoiceQr::Service FormInvoice::taxService()
{
    const QSettings *settings = MApplication::instance()->settings();
    return settings && settings->value(QLatin1String(testServiceSetting), false).toBool()
               ? InvoiceQr::Service::Test
               : InvoiceQr::Service::Production;
}

// Builds the printable invoice from document(), so a draft prints with its unsaved edits. For a
// rectifying invoice it adds the header of the original; if that can't be loaded a null goes in
// its place.
InvoiceReport FormInvoice::report() const
{
    InvoiceDocument original;
    const bool rectifies = m_invoice.header.rectifiesId > 0 &&
                           InvoiceDAO::load(m_invoice.header.rectifiesId, original);
    return InvoiceReport::of(document(), QDate::currentDate(),
                             rectifies ? &original.header : nullptr, taxService());
}

void FormInvoice::preview()
{
    const InvoiceReport r = report();
    QPrinter printer(QPrinter::HighResolution);
    BudgetReportDocument::setupPage(&printer);
    printer.setDocName(r.fileName(QString()));
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setObjectName("invoicePrintPreview");
    dialog.setWindowTitle(tr("Imprimir %1").arg(r.title));
    // The preview asks for the pages again whenever it needs to redraw them. Capturing the report
    // by reference is valid because exec() doesn't return until the dialog closes, and the report
    // lives until after that.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [&r](QPrinter *target) { InvoiceReportDocument::print(r, target); });
    dialog.exec();
}

void FormInvoice::print()
{
    preview();
}

// With a file name it writes there directly, with no dialog; with an empty one it asks where to
// save, proposing the report's own name. Both ways go through the same writePdf().
bool FormInvoice::exportPdf(const QString &file)
{
    const InvoiceReport r = report();
    if (!file.isEmpty()) {
        QString error;
        if (InvoiceReportDocument::writePdf(r, file, &error))
            return true;
        Prompts::warning(this, tr("Exportar PDF"), error);
        return false;
    }
    return Prompts::saveToFile(
        this, tr("Exportar PDF"), r.fileName(QStringLiteral(".pdf")), tr("Documentos PDF (*.pdf)"),
        QStringLiteral(".pdf"),
        [&r](const QString &path, QString *error) {
            return InvoiceReportDocument::writePdf(r, path, error);
        },
        tr("PDF guardado en «%1»."));
}
