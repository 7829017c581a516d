/*
 * Edits one certification of a budget: the quantities executed to origin, line by line, typed in
 * the tree or worked out in a measurement sheet. m_budget, m_certification and m_previous are the
 * sources, and CertificationSheet::of() derives from them the rows and totals in m_sheet. An edit
 * goes into m_certification, the whole sheet is derived again, and refresh() rewrites the texts.
 * m_items runs parallel to m_sheet.rows, and m_filling marks changes made by the code so that they
 * are not taken for the user's. The dates and notes stay in their widgets until readHeader()
 * collects them.
 */
#include "formcertification.h"

#include "core/base/money.h"
#include "core/billing/invoicedrafts.h"
#include "core/budget/budgetlines.h"
#include "core/budget/treemodel.h"
#include "core/data/budgetdao.h"
#include "core/data/certificationdao.h"
#include "core/data/enterprisedao.h"
#include "core/data/invoicedao.h"
#include "core/data/thirddao.h"
#include "core/recovery/recoverystates.h"
#include "ui/app/prompts.h"
#include "ui/billing/forminvoice.h"
#include "ui/budget/measuresheet.h"
#include "ui/report/certificationreportdocument.h"
#include "ui/workspace/documentregistry.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The same colour as the #b04000 of the invoiced notice.
const QColor warningColour(176, 64, 0);

QString quantity(double value)
{
    return Money::number(value, Money::maxDecimals);
}
} // namespace

// The form starts blank: newCertification() or openDocument() has to give it a budget before it
// shows anything.
formCertification::formCertification(QWidget *parent) : formBase(QString(), 0, parent)
{
    build();
}

formCertification::~formCertification() = default;

void formCertification::build()
{
    auto *layout = new QVBoxLayout(this);
    auto *header = new QHBoxLayout;
    auto *left = new QFormLayout;
    m_number = new QLabel(this);
    m_number->setObjectName(QStringLiteral("labelNumber"));
    left->addRow(tr("Nº"), m_number);
    m_date = new QDateEdit(this);
    m_date->setObjectName(QStringLiteral("editDate"));
    m_date->setCalendarPopup(true);
    m_date->setToolTip(tr("Fecha de la certificación"));
    left->addRow(tr("Fecha"), m_date);
    header->addLayout(left);
    auto *period = new QFormLayout;
    auto *dates = new QHBoxLayout;
    m_from = new QDateEdit(this);
    m_from->setObjectName(QStringLiteral("editPeriodFrom"));
    m_from->setCalendarPopup(true);
    m_from->setToolTip(tr("Primer día de la obra que certifica"));
    m_to = new QDateEdit(this);
    m_to->setObjectName(QStringLiteral("editPeriodTo"));
    m_to->setCalendarPopup(true);
    m_to->setToolTip(tr("Último día de la obra que certifica"));
    dates->addWidget(m_from);
    dates->addWidget(new QLabel(tr("a"), this));
    dates->addWidget(m_to);
    dates->addStretch(1);
    period->addRow(tr("Periodo"), dates);
    m_notes = new QLineEdit(this);
    m_notes->setObjectName(QStringLiteral("editNotes"));
    m_notes->setToolTip(tr("Observaciones que se imprimen con la certificación"));
    period->addRow(tr("Notas"), m_notes);
    header->addLayout(period, 1);
    auto *buttons = new QVBoxLayout;
    m_save = new QPushButton(tr("Guardar"), this);
    m_save->setObjectName(QStringLiteral("buttonSave"));
    m_save->setToolTip(tr("Guardar la certificación"));
    auto *print = new QPushButton(tr("Imprimir"), this);
    print->setObjectName(QStringLiteral("buttonPrint"));
    print->setToolTip(tr("Vista previa e impresión de la certificación"));
    auto *pdf = new QPushButton(tr("Exportar a PDF"), this);
    pdf->setObjectName(QStringLiteral("buttonExportPdf"));
    pdf->setToolTip(tr("Guardar la certificación como documento PDF"));
    buttons->addWidget(m_save);
    buttons->addWidget(print);
    buttons->addWidget(pdf);
    auto *bill = new QPushButton(QIcon(":/resources/icons/invoice.svg"), tr("Facturar"), this);
    bill->setObjectName(QStringLiteral("buttonInvoice"));
    bill->setToolTip(tr("Hace el borrador de la factura de lo certificado en el periodo, o abre "
                        "la factura que ya tiene"));
    buttons->addWidget(bill);
    header->addLayout(buttons);
    layout->addLayout(header);
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("labelInvoiced"));
    m_notice->setStyleSheet(QStringLiteral("color: #b04000; font-weight: bold;"));
    m_notice->hide();
    layout->addWidget(m_notice);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("treeCertification"));
    m_tree->setColumnCount(ColumnCount);
    m_tree->setHeaderLabels({tr("Código"), tr("Ud"), tr("Resumen"), tr("Presupuestado"),
                             tr("Precio"), tr("A origen"), tr("Anterior"), tr("Actual"),
                             tr("Importe a origen"), tr("Importe anterior"), tr("Importe actual"),
                             tr("% ejecutado")});
    m_tree->setAlternatingRowColors(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setIndentation(12);
    // The triggers hold for the whole tree; which rows can be edited is decided by the flags that
    // fillTree() sets, and onItemChanged() takes in only the Origin column.
    m_tree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::SelectedClicked);
    m_tree->header()->setSectionResizeMode(Title, QHeaderView::Stretch);
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setMinimumSectionSize(30);
    // Wide enough for what the columns usually hold (quantities of 9.999,99, amounts of
    // 99.999,99 €); the heads' whole names are in their tips.
    const int widths[ColumnCount] = {100, 34, 0, 70, 78, 66, 66, 66, 104, 104, 104, 86};
    for (int c = 0; c < ColumnCount; ++c) {
        // A width of 0 leaves the column to its resize mode, as for the one that stretches.
        if (widths[c] > 0)
            m_tree->setColumnWidth(c, widths[c]);
    }
    for (int c = 0; c < ColumnCount; ++c)
        m_tree->headerItem()->setToolTip(c, m_tree->headerItem()->text(c));
    auto *split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("splitterCertification"));
    split->addWidget(m_tree);
    m_measure = new MeasureSheet(split);
    split->addWidget(m_measure);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);
    // Shown only while a line that can be measured is current.
    m_measure->hide();
    layout->addWidget(split, 1);
    m_sheetLine = new TreeModel(TreeModel::budgetHeaders(), QString(), this);
    // One edit may raise both signals; onSheetChanged() compares with what is stored, so a repeat
    // does nothing.
    connect(m_sheetLine, &TreeModel::measuresChanged, this, &formCertification::onSheetChanged);
    connect(m_sheetLine, &QAbstractItemModel::dataChanged, this,
            &formCertification::onSheetChanged);
    // The current item can be null, when nothing is current; showSheetOf() then finds no row and
    // hides the sheet.
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { showSheetOf(current); });
    m_totals = new QLabel(this);
    m_totals->setObjectName(QStringLiteral("labelTotals"));
    m_totals->setTextFormat(Qt::RichText);
    layout->addWidget(m_totals);

    connect(m_tree, &QTreeWidget::itemChanged, this, &formCertification::onItemChanged);
    connect(m_save, &QPushButton::clicked, this, &formCertification::save);
    connect(print, &QPushButton::clicked, this, &formCertification::printReport);
    connect(pdf, &QPushButton::clicked, this, &formCertification::exportPdf);
    connect(bill, &QPushButton::clicked, this, [this] { invoice(); });
    for (QDateEdit *edit : {m_date, m_from, m_to})
        connect(edit, &QDateEdit::dateChanged, this, [this] {
            // Without this test, filling the header on opening would mark the certification as
            // changed.
            if (!m_filling)
                needsSave = true;
        });
    connect(m_notes, &QLineEdit::textChanged, this, [this] {
        if (!m_filling)
            needsSave = true;
    });
}

// Needed by both ways of opening, since the lines, prices and rates come from the budget and not
// from the certification.
bool formCertification::loadBudget(const QString &budgetCode)
{
    if (!BudgetDAO::load(budgetCode, m_budget)) {
        Prompts::warning(this, tr("Certificación"),
                         tr("No se encuentra el presupuesto «%1».").arg(budgetCode));
        return false;
    }
    return true;
}

bool formCertification::newCertification(const QString &budgetCode)
{
    if (!loadBudget(budgetCode))
        return false;
    // A new certification has no number yet, so 0 is passed where openDocument() passes the stored
    // number.
    m_hasPrevious = CertificationDAO::loadBefore(budgetCode, 0, m_previous);
    // Without a previous one a null pointer is given, so m_previous is not read as if it held a
    // certification.
    m_certification = Certification::after(budgetCode, m_hasPrevious ? &m_previous : nullptr,
                                           QDate::currentDate());
    editMode = false;
    showHeader();
    fillTree();
    // Nothing is stored until the user saves, so a new certification counts as changed from the
    // start.
    needsSave = true;
    setWindowTitle(recordName());
    return true;
}

void formCertification::openDocument(QString id)
{
    Certification c;
    // Loaded into a local, so an id that is not found leaves the certification on screen as it
    // was.
    if (!CertificationDAO::load(id.toInt(), c)) {
        Prompts::warning(this, tr("Abrir certificación"), tr("No se encuentra la certificación."));
        return;
    }
    if (!loadBudget(c.budgetCode))
        return;
    // The base class and `code` are updated only once both loads have succeeded.
    // restoreRecoveryState() relies on this, as an unchanged `code` is how it learns of a failure.
    formBase::openDocument(id);
    code = id;
    m_certification = c;
    // The one before this number, not the latest: opening number 2 of 5 compares it with number 1.
    m_hasPrevious = CertificationDAO::loadBefore(c.budgetCode, c.number, m_previous);
    // Must be known before fillTree(), which makes rows editable only if the certification is not
    // invoiced.
    m_invoiced = CertificationDAO::isInvoiced(c.id);
    m_notice->setText(CertificationDAO::invoicedText(c.number));
    m_notice->setVisible(m_invoiced);
    m_save->setEnabled(!m_invoiced);
    for (QWidget *edit : std::initializer_list<QWidget *>{m_date, m_from, m_to, m_notes})
        edit->setEnabled(!m_invoiced);
    showHeader();
    fillTree();
    // Last, after the header and the tree are filled, so the form starts as unchanged.
    needsSave = false;
    setWindowTitle(recordName());
}

QString formCertification::recoveryKind() const
{
    return QStringLiteral("certificacion");
}

QByteArray formCertification::recoveryState()
{
    // The state is encoded from m_certification, which lacks the dates and notes typed since the
    // last read.
    readHeader();
    return Recovery::encode(Recovery::CertificationState{m_certification});
}

bool formCertification::restoreRecoveryState(const QByteArray &state)
{
    Recovery::CertificationState s;
    if (!Recovery::decode(state, &s))
        return false;
    const Certification &c = s.shown;
    // An id above 0 was stored once, so it is opened first to bring in its budget, its previous
    // certification and whether it is invoiced. Without an id, newCertification() prepares the
    // same from the budget code.
    if (c.id > 0) {
        openDocument(QString::number(c.id));
        // Gone, or invoiced since (then it is not changed any more).
        if (code != QString::number(c.id) || m_invoiced)
            return false;
    } else if (!newCertification(c.budgetCode)) {
        return false;
    }
    // The recovered content replaces what was just loaded, so the header and the tree are filled a
    // second time.
    m_certification = c;
    showHeader();
    fillTree();
    // What was recovered is not what is stored, so it must be offered for saving.
    needsSave = true;
    setWindowTitle(recordName());
    setTabTitle(recordName());
    return true;
}

QString formCertification::recordName() const
{
    const QString number =
        m_certification.number > 0 ? QString::number(m_certification.number) : tr("(nueva)");
    return tr("Certificación nº %1 · %2").arg(number, m_certification.budgetCode);
}

void formCertification::showHeader()
{
    // Setting the dates and notes emits the same signals as typing them.
    m_filling = true;
    m_number->setText(m_certification.number > 0 ? QString::number(m_certification.number)
                                                 : tr("(al guardar)"));
    m_date->setDate(m_certification.date.isValid() ? m_certification.date : QDate::currentDate());
    // The period falls back on the date shown, so m_date has to be set before these two.
    m_from->setDate(m_certification.periodFrom.isValid() ? m_certification.periodFrom
                                                         : m_date->date());
    m_to->setDate(m_certification.periodTo.isValid() ? m_certification.periodTo : m_date->date());
    m_notes->setText(m_certification.notes);
    m_filling = false;
}

// Only the header needs collecting: quantities go into m_certification as they are edited. Call it
// before saving or encoding.
void formCertification::readHeader()
{
    m_certification.date = m_date->date();
    m_certification.periodFrom = m_from->date();
    m_certification.periodTo = m_to->date();
    m_certification.notes = m_notes->text();
}

void formCertification::fillTree()
{
    m_filling = true;
    // clear() deletes the items, so the pointers in m_items must go with it.
    m_tree->clear();
    m_items.clear();
    m_sheet =
        CertificationSheet::of(m_budget, m_certification, m_hasPrevious ? &m_previous : nullptr);
    // The chain of items open above the current row, one for each level.
    QVector<QTreeWidgetItem *> parents;
    for (const CertificationSheet::Row &row : m_sheet.rows) {
        // Cutting the chain to the row's level leaves its parent last. For levels 0, 1, 2, 1 the
        // chain is cut to 0, 1, 2 and 1 items, so the fourth row hangs from the first, beside the
        // second. A row may go only one level deeper than the one before it; a bigger jump would
        // pad the chain with null parents.
        parents.resize(row.level);
        auto *item =
            parents.isEmpty() ? new QTreeWidgetItem(m_tree) : new QTreeWidgetItem(parents.last());
        // A row without a code shows its index in its place.
        item->setText(Code, row.code.isEmpty() ? row.index : row.code);
        item->setText(Unit, row.unit);
        item->setText(Title, row.title);
        if (row.certified && !m_invoiced)
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        if (row.chapter) {
            QFont bold = item->font(Title);
            bold.setBold(true);
            for (int c = 0; c < ColumnCount; ++c)
                item->setFont(c, bold);
        }
        for (int c = Budgeted; c < ColumnCount; ++c)
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        // Added exactly once per row, so position i here is row i of the sheet.
        m_items.append(item);
        parents.append(item);
    }
    m_tree->expandAll();
    // Lowered before refresh(), which raises and lowers the guard for its own writes.
    m_filling = false;
    refresh();
}

// Rewrites texts in the existing items without creating any, so the selection, the expanded
// chapters and item pointers held by callers survive an edit.
void formCertification::refresh()
{
    m_filling = true;
    for (int i = 0; i < m_sheet.rows.size() && i < m_items.size(); ++i) {
        const CertificationSheet::Row &row = m_sheet.rows.at(i);
        QTreeWidgetItem *item = m_items.at(i);
        // Other rows, such as chapters, get amounts and a percentage but no quantities or price.
        if (row.certified) {
            item->setText(Budgeted, quantity(row.budgeted));
            item->setText(Price, Money::unitPrice(row.price));
            item->setText(Origin, quantity(row.origin));
            item->setText(Previous, quantity(row.previous));
            item->setText(Current, quantity(row.current));
            const QString tip =
                row.exceeds()
                    ? tr("Supera lo presupuestado en %1 %2").arg(quantity(row.excess), row.unit)
                    : tr("Cantidad ejecutada desde el inicio de la obra");
            for (int c : {Origin, Current}) {
                // The empty brush gives back the normal colour once the quantity is within the
                // budget again.
                item->setForeground(c, row.exceeds() ? QBrush(warningColour) : QBrush());
                item->setToolTip(c, tip);
            }
        }
        item->setText(OriginAmount, Money::format(row.originAmount));
        item->setText(PreviousAmount, Money::format(row.previousAmount));
        item->setText(CurrentAmount, Money::format(row.currentAmount));
        item->setText(Percent, Money::percent(row.percent));
    }
    const BudgetSummary &p = m_sheet.period;
    const BudgetSummary &o = m_sheet.origin;
    // The period and origin figures come from the same sheet as the rows, so the totals cannot lag
    // behind them.
    m_totals->setText(
        tr("<b>Esta certificación:</b> ejecución material %1 · base %2 · IVA %3 · total <b>%4</b>"
           "<br><b>A origen:</b> ejecución material %5 · base %6 · IVA %7 · total %8")
            .arg(Money::format(p.pem), Money::format(p.pec), Money::format(p.tax),
                 Money::format(p.total), Money::format(o.pem), Money::format(o.pec),
                 Money::format(o.tax), Money::format(o.total)));
    m_filling = false;
}

void formCertification::onItemChanged(QTreeWidgetItem *item, int column)
{
    // refresh() sets texts too, and each one would come back here as an edit without the guard.
    if (m_filling || column != Origin)
        return;
    const int at = m_items.indexOf(item);
    if (at < 0 || !m_sheet.rows.at(at).certified)
        return;
    // A reference into m_sheet: it must not be used after the sheet is replaced below.
    const CertificationSheet::Row &row = m_sheet.rows.at(at);
    bool ok = false;
    const double typed = Money::parse(item->text(Origin), &ok);
    // Text that is not a number changes nothing in the certification, and refresh() then puts the
    // earlier quantity back in the cell.
    if (ok) {
        m_certification.setOrigin(row.lineId, row.code, row.price,
                                  Money::roundTo(typed, Money::maxDecimals));
        needsSave = true;
    }
    // Worked out again as a whole, because one quantity also moves its chapters, the percentages
    // and both totals.
    m_sheet =
        CertificationSheet::of(m_budget, m_certification, m_hasPrevious ? &m_previous : nullptr);
    refresh();
    // A quantity typed over a measured line has dropped its sheet.
    if (item == m_tree->currentItem())
        showSheetOf(item);
}

void formCertification::showSheetOf(QTreeWidgetItem *item)
{
    const int at = m_items.indexOf(item);
    // A chapter, no item at all or an invoiced certification has nothing to measure.
    if (at < 0 || !m_sheet.rows.at(at).certified || m_invoiced) {
        m_sheetRow = -1;
        m_measure->hide();
        return;
    }
    const CertificationSheet::Row &row = m_sheet.rows.at(at);
    BudgetLine line;
    line.code = row.code;
    line.title = row.title;
    line.unit = row.unit;
    line.quantity = row.origin;
    // line() gives null while the certification holds nothing for this line; the sheet then opens
    // without measurements.
    if (const CertificationLine *certified = m_certification.line(row.lineId))
        line.measures = certified->measures;
    // With no row set, onSheetChanged() ignores the signals raised while the line loads. Otherwise
    // they would be stored as edits, perhaps on the line shown before. The row is set once the
    // sheet holds its line.
    m_sheetRow = -1;
    m_sheetLine->setMeasureDecimals(m_budget.header.measureDecimals);
    BudgetLines::load(*m_sheetLine, QVector<BudgetLine>{line});
    m_measure->setLine(m_sheetLine, m_sheetLine->index(0, 0));
    m_sheetRow = at;
    m_measure->show();
}

void formCertification::onSheetChanged()
{
    // Passes over signals from a line still being loaded or when no line is being measured.
    if (m_sheetRow < 0 || m_filling)
        return;
    const CertificationSheet::Row &row = m_sheet.rows.at(m_sheetRow);
    const QVector<MeasureRow> measures = m_sheetLine->measures(m_sheetLine->index(0, 0));
    const double quantity =
        m_sheetLine->index(0, BudgetColumn::Quantity).data(Qt::EditRole).toDouble();
    // A line already certified is unchanged if both its measurements and its quantity match. One
    // not yet certified has nothing to record while it has no measurements, so merely looking at
    // its empty sheet does not add it to the certification.
    const CertificationLine *before = m_certification.line(row.lineId);
    if (before ? before->measures == measures && before->originQuantity == quantity
               : measures.isEmpty())
        return;
    // Measurements and quantity are stored together, unlike a quantity typed in the tree, which
    // goes in without any.
    m_certification.setOrigin(row.lineId, row.code, row.price, quantity, measures,
                              m_budget.header.measureDecimals);
    needsSave = true;
    emit structureChanged();
    m_sheet =
        CertificationSheet::of(m_budget, m_certification, m_hasPrevious ? &m_previous : nullptr);
    // Only the tree is refreshed: loading the sheet again would disturb the user in the middle of
    // measuring.
    refresh();
}

void formCertification::save()
{
    readHeader();
    // A copy is saved, so a failed save leaves m_certification, its id included, as it was, and
    // the user can correct and try again.
    Certification c = m_certification;
    QString problem;
    CertificationDAO::Conflict conflict;
    m_lastSaveOk = CertificationDAO::save(c, &problem, &conflict);
    if (!m_lastSaveOk) {
        Prompts::warning(this, tr("Guardar certificación"),
                         tr("No se ha guardado la certificación. %1 Lo guardado antes no ha "
                            "cambiado.")
                             .arg(problem));
        return;
    }
    // The saved copy brings back the id given to it; from here on the form edits a stored record.
    m_certification = c;
    code = QString::number(c.id);
    editMode = true;
    needsSave = false;
    // Replaces "(al guardar)" with the number the certification now has.
    showHeader();
    showSaved(recordName(), tr("%1 guardada.").arg(recordName()));
}

CertificationReport formCertification::report() const
{
    // Being const, it cannot call readHeader(), so it lays the header widgets over a copy. What is
    // printed thus includes changes not yet saved.
    Certification c = m_certification;
    c.date = m_date->date();
    c.periodFrom = m_from->date();
    c.periodTo = m_to->date();
    c.notes = m_notes->text();
    CertificationReport r =
        CertificationReport::of(m_budget, c, m_hasPrevious ? &m_previous : nullptr);
    // The parties are looked up each time, so the report carries their data as they are now.
    r.company = EnterpriseDAO::ownParty();
    r.client = ThirdDAO::clientParty(m_budget.header.customerCode, m_budget.header.customerName);
    return r;
}

void formCertification::printReport()
{
    const CertificationReportDocument document(report());
    QPrinter printer(QPrinter::HighResolution);
    CertificationReportDocument::setupPage(&printer);
    printer.setDocName(document.report().fileName(QString()));
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("certificationPrintPreview"));
    preview.setWindowTitle(tr("Imprimir %1").arg(document.report().title()));
    // Painting can be asked for more than once, for the preview and again for the printer.
    // Capturing `document` by reference holds because exec() returns before it goes out of scope.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [&document](QPrinter *target) { document.print(target); });
    preview.exec();
}

bool formCertification::exportPdf()
{
    // One report serves the proposed name and the contents, so both describe the same state. The
    // writer may capture it by reference since saveToFile() calls it before returning.
    const CertificationReport r = report();
    return Prompts::saveToFile(
        this, tr("Exportar a PDF"), r.fileName(QStringLiteral(".pdf")),
        tr("Documentos PDF (*.pdf)"), QStringLiteral(".pdf"),
        [&r](const QString &file, QString *error) {
            return CertificationReportDocument::writePdf(r, file, error);
        },
        tr("PDF guardado en «%1»."));
}

InvoiceDrafts::CertificationFigures formCertification::invoiceFigures() const
{
    InvoiceDrafts::CertificationFigures f;
    f.certificationId = m_certification.id;
    f.number = m_certification.number;
    f.periodFrom = m_certification.periodFrom;
    f.periodTo = m_certification.periodTo;
    f.budgetCode = m_budget.header.code;
    f.budgetTitle = m_budget.header.title;
    f.customerCode = m_budget.header.customerCode;
    f.customerName = m_budget.header.customerName;
    // The period's execution, not the amount to origin, which would bill again what earlier
    // certifications cover. Expenses, profit and tax go along as the budget's rates.
    f.periodPem = m_sheet.period.pem;
    f.generalExpenses = m_budget.header.generalExpenses;
    f.industrialProfit = m_budget.header.industrialProfit;
    f.taxRate = BudgetSummary::taxRateOf(m_budget.header);
    return f;
}

FormInvoice *formCertification::invoice()
{
    DocumentRegistry *documents = DocumentRegistry::of(this);
    // Null when the form does not stand in a workspace, where there is nowhere to open an invoice.
    if (!documents)
        return nullptr;
    // An id of 0 was never saved, and needsSave means that the screen and the stored record may
    // differ.
    if (m_certification.id == 0 || needsSave) {
        Prompts::information(this, tr("Facturar"),
                             tr("Guarde la certificación antes de facturarla: la factura toma "
                                "sus importes guardados."));
        return nullptr;
    }
    // Made even when an invoice exists already, to have current amounts to compare it with.
    const InvoiceDocument fresh =
        InvoiceDrafts::fromCertification(invoiceFigures(), QDate::currentDate());
    // One invoice per certification: the one it has is opened; a draft made before the
    // certification last changed takes its lines as they are now.
    const QVector<InvoiceDAO::Row> invoices = InvoiceDAO::ofCertification(m_certification.id);
    if (!invoices.isEmpty()) {
        auto *form = qobject_cast<FormInvoice *>(
            documents->open(DocumentKinds::invoice, QString::number(invoices.first().id)));
        // Only a draft whose base differs is brought up to date. With a base of 1000 against a
        // current 1200 its lines are replaced; with equal bases, or once issued, the invoice is
        // opened as it is.
        if (form && !form->isIssued() && form->document().totals().base != fresh.totals().base) {
            form->setLines(fresh.lines);
            Prompts::information(
                this, tr("Facturar"),
                tr("El borrador de la factura de esta certificación se ha puesto "
                   "al día con sus importes de ahora. Guárdelo para conservarlo."));
        }
        return form;
    }
    // Reached only if the certification has no invoice yet. Null if the tab is not created as a
    // FormInvoice.
    auto *form = qobject_cast<FormInvoice *>(documents->create(DocumentKinds::invoice));
    if (form)
        form->startFrom(fresh);
    return form;
}
