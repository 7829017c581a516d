/*
 * Shows the stored invoices as a table and turns actions on the current row into documents opened,
 * copied or deleted. Rows go from InvoiceDAO into m_model in reload(), through m_proxy, which
 * applies the heading filters, and on to the view. The combo decides what is read from the store,
 * while the heading filters work on rows already read. The id kept on each row's first item links
 * what is shown to what is stored, so the row actions start from currentId() and do nothing when
 * it is 0. A reload also follows Changes::invoicesChanged.
 */
#include "forminvoiceinlist.h"
#include "ui_formbaselist.h"

#include "core/base/money.h"
#include "core/catalogue/listfilter.h"
#include "core/data/changes.h"
#include "core/data/connections.h"
#include "core/data/dberrors.h"
#include "forminvoice.h"
#include "ui/app/layoutmemory.h"
#include "ui/app/prompts.h"
#include "ui/widgets/filtertableheader.h"
#include "ui/workspace/documentregistry.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {
// The order must match the heading labels in the constructor and the items appended in reload().
// ColumnCount stays last, so it comes out as 7 and sizes both the filters and the loop in
// applyFilters().
enum Column { Number, Date, Customer, Base, Total, Paid, State, ColumnCount };
// Held on the Number item alone, beside its text: drafts share the text "(borrador)", so the
// number shown could not tell them apart.
constexpr int idRole = Qt::UserRole + 1;

QStandardItem *amountItem(double amount)
{
    auto *item = new QStandardItem(Money::format(amount));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}
} // namespace

formInvoiceInList::formInvoiceInList(QWidget *parent)
    : FormBaseList(parent)
    , m_model(new QStandardItemModel(this))
    , m_proxy(new ListFilterModel(this))
    , m_header(nullptr)
    , m_filter(new QComboBox(this))
{
    setObjectName("formInvoiceInList");
    setWindowTitle(tr("Facturas"));
    const struct
    {
        QPushButton *button;
        const char *tip;
    } tips[] = {
        {ui->buttonNew, "Abre una factura nueva, en borrador, para escribir sus líneas"},
        {ui->buttonEdit, "Abre la factura elegida"},
        {ui->buttonClone, "Empieza un borrador nuevo con el cliente y las líneas de la factura "
                          "elegida"},
        {ui->buttonDelete, "Borra el borrador elegido (una factura emitida no se borra: se "
                           "rectifica)"},
        {ui->buttonUpdate, "Vuelve a leer la lista de facturas"},
    };
    for (const auto &t : tips)
        t.button->setToolTip(tr(t.tip));
    m_filter->setObjectName("comboInvoiceFilter");
    // The order is tied to InvoiceDAO::Filter, because reload() casts the index straight to it:
    // the second entry is filter value 1.
    m_filter->addItems({tr("Todas las facturas"), tr("Pendientes de cobro"), tr("Vencidas")});
    m_filter->setToolTip(tr("Qué facturas muestra la lista: todas, las emitidas que no están "
                            "cobradas del todo, o las que además han pasado su vencimiento"));
    if (auto *column = qobject_cast<QVBoxLayout *>(layout()))
        column->insertWidget(0, m_filter);
    m_model->setHorizontalHeaderLabels({tr("Número"), tr("Fecha"), tr("Cliente"), tr("Base"),
                                        tr("Total"), tr("Cobrado"), tr("Estado")});
    m_proxy->setSourceModel(m_model);
    ui->tableView->setModel(m_proxy);
    // Rows stay in the order InvoiceDAO::list returns them.
    ui->tableView->setSortingEnabled(false);
    m_header = new FilterTableHeader(ui->tableView);
    ui->tableView->setHorizontalHeader(m_header);
    ui->tableView->verticalHeader()->hide();
    m_header->setStretchLastSection(true);
    m_header->generateFilters(size_t(ColumnCount), 0);
    m_header->fitHeadings();
    LayoutMemory::keepColumns(m_header, QStringLiteral("invoices"));
    connect(m_header, &FilterTableHeader::filterChanged, this, &formInvoiceInList::applyFilters);
    // Connected after the entries are added: filling an empty combo moves its index from -1 to 0,
    // which would already start a reload before the model has its headings.
    connect(m_filter, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &formInvoiceInList::reload);
    connect(ui->tableView, &QTableView::doubleClicked, this, &formInvoiceInList::openCurrent);
    connect(ui->buttonEdit, &QPushButton::clicked, this, &formInvoiceInList::openCurrent);
    connect(ui->buttonNew, &QPushButton::clicked, this, [this] {
        if (DocumentRegistry *documents = DocumentRegistry::of(this))
            documents->create(DocumentKinds::invoice);
    });
    connect(ui->buttonClone, &QPushButton::clicked, this, &formInvoiceInList::duplicateCurrent);
    connect(ui->buttonDelete, &QPushButton::clicked, this, &formInvoiceInList::deleteCurrent);
    connect(ui->buttonUpdate, &QPushButton::clicked, this, &formInvoiceInList::reload);
    connect(Changes::instance(), &Changes::invoicesChanged, this, &formInvoiceInList::reload);
    reload();
}

// Rebuilds every row. The current invoice is remembered by id, not by position, since removing the
// rows drops the view's index and the invoice may come back on another row or not at all.
void formInvoiceInList::reload()
{
    const int current = currentId();
    // A combo with no current entry gives -1, which the bounds turn into 0, all invoices.
    const auto filter = InvoiceDAO::Filter(qBound(0, m_filter->currentIndex(), 2));
    m_rows = InvoiceDAO::list(filter);
    // Removing the rows, rather than clearing the model, keeps the heading labels.
    m_model->removeRows(0, m_model->rowCount());
    for (const InvoiceDAO::Row &row : qAsConst(m_rows)) {
        auto *number = new QStandardItem(row.number.isEmpty() ? tr("(borrador)") : row.number);
        number->setData(row.id, idRole);
        auto *state = new QStandardItem(Invoices::stateText(row.state));
        if (row.state == InvoiceState::Overdue)
            state->setForeground(QColor(0x9b, 0x1c, 0x1c));
        // The items follow the order of Column, and the model takes ownership of them.
        m_model->appendRow({number, new QStandardItem(row.date.toString("dd/MM/yyyy")),
                            new QStandardItem(row.customer), amountItem(row.base),
                            amountItem(row.total), amountItem(row.paid), state});
    }
    ui->tableView->resizeColumnToContents(Number);
    ui->tableView->resizeColumnToContents(Date);
    selectId(current);
}

// Passes the text of all the boxes again, whichever one changed.
void formInvoiceInList::applyFilters()
{
    for (int column = 0; column < ColumnCount; ++column)
        m_proxy->setFilter(column, m_header->filterValue(size_t(column)));
}

// The view's index belongs to the proxy, so it is mapped back before the id is read. If the
// filters hide source rows 0 and 1, the first row shown is proxy row 0 but source row 2; using 0
// directly would act on the wrong invoice.
int formInvoiceInList::currentId() const
{
    const QModelIndex current = ui->tableView->currentIndex();
    if (!current.isValid())
        return 0;
    const QModelIndex source = m_proxy->mapToSource(current);
    return m_model->item(source.row(), Number)->data(idRole).toInt();
}

// An id of 0 or one not in the model leaves the selection alone. The search runs over the source
// model, so the index found has to be mapped to the proxy before the view can use it.
void formInvoiceInList::selectId(int id)
{
    for (int row = 0; id != 0 && row < m_model->rowCount(); ++row) {
        if (m_model->item(row, Number)->data(idRole).toInt() == id) {
            ui->tableView->setCurrentIndex(m_proxy->mapFromSource(m_model->index(row, Number)));
            return;
        }
    }
}

void formInvoiceInList::openCurrent()
{
    const int id = currentId();
    DocumentRegistry *documents = DocumentRegistry::of(this);
    if (id != 0 && documents)
        documents->open(DocumentKinds::invoice, QString::number(id));
}

void formInvoiceInList::duplicateCurrent()
{
    const int id = currentId();
    DocumentRegistry *documents = DocumentRegistry::of(this);
    InvoiceDocument invoice;
    // The invoice is loaded before a form is created, so a failed load leaves no blank tab behind.
    if (id == 0 || !documents || !InvoiceDAO::load(id, invoice))
        return;
    if (auto *form = qobject_cast<FormInvoice *>(documents->create(DocumentKinds::invoice)))
        form->startFrom(FormInvoice::draftLike(invoice));
}

// Refuses an issued invoice first, then a draft open in a tab, and only then asks, so the question
// appears only when neither refusal applies.
void formInvoiceInList::deleteCurrent()
{
    const int id = currentId();
    if (id == 0)
        return;
    InvoiceDocument invoice;
    // Read again from the store, so whether it is issued is judged on the stored invoice and not
    // on a row listed earlier.
    if (!InvoiceDAO::load(id, invoice))
        return;
    if (invoice.header.isIssued()) {
        Prompts::warning(this, tr("Borrar factura"),
                         tr("La factura %1 está emitida: no se puede borrar. Para corregirla, "
                            "ábrala y haga una factura rectificativa.")
                             .arg(Invoices::fullNumber(invoice.header)));
        return;
    }
    DocumentRegistry *documents = DocumentRegistry::of(this);
    if (documents && documents->find(DocumentKinds::invoice, QString::number(id))) {
        Prompts::warning(this, tr("Borrar factura"),
                         tr("El borrador está abierto. Ciérrelo antes de borrarlo."));
        return;
    }
    // "No" is the default button, so pressing Enter at once does not delete.
    if (Prompts::ask(
            this, {QMessageBox::Question, tr("Borrar factura"),
                   tr("¿Borrar el borrador de factura de «%1»?").arg(invoice.header.customerName),
                   tr("No se puede deshacer."), QMessageBox::Yes | QMessageBox::No,
                   QMessageBox::No}) != QMessageBox::Yes)
        return;
    QString problem;
    if (!InvoiceDAO::removeDraft(id, &problem))
        Prompts::warning(this, tr("Borrar factura"), problem);
    // Runs after a refusal too, so the list shows what is stored either way.
    reload();
}
