/*
 * Shows third parties in a filterable table and opens, copies or deletes the current one. ThirdDAO
 * fills a query model, a proxy filters its rows and the view shows the proxy, so the indexes
 * handled here belong to the proxy. Rows are read by position: column 0, which is hidden, holds
 * the id and column 2 the name. Forms come from the DocumentRegistry, and the thirdsChanged signal
 * reloads the list.
 */
#include "formthirdlist.h"
#include "ui_formthirdlist.h"

#include "core/catalogue/listfilter.h"
#include "core/data/changes.h"
#include "core/data/connections.h"
#include "core/data/dberrors.h"
#include "core/data/thirddao.h"
#include "formthird.h"
#include "ui/app/layoutmemory.h"
#include "ui/app/prompts.h"
#include "ui/widgets/filtertableheader.h"
#include "ui/widgets/formbaselist.h"
#include "ui/workspace/documentregistry.h"

#include <QResizeEvent>
#include <QSortFilterProxyModel>
#include <QSqlQueryModel>

formThirdList::formThirdList(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::formThirdList)
    , model(new QSqlQueryModel(this))
    , m_proxy(new ListFilterModel(this))
{
    ui->setupUi(this);
    letListButtonsShrink(
        {ui->buttonNew, ui->buttonEdit, ui->buttonClone, ui->buttonDelete, ui->buttonUpdate});
    m_proxy->setSourceModel(model);
    ui->tableView->setModel(m_proxy);
    filterHeader = new FilterTableHeader(ui->tableView);
    ui->tableView->setHorizontalHeader(filterHeader);
    connect(filterHeader, &FilterTableHeader::filterChanged, this, &formThirdList::applyFilter);
    // The model needs its columns before column 0 can be hidden and before the filter boxes, one
    // per column, can be counted.
    updateList();
    ui->tableView->setColumnHidden(0, true);
    // No box is hidden here: the box of column 0 takes the width of its hidden section, which is
    // zero.
    filterHeader->generateFilters(size_t(model->columnCount()), 0);
    filterHeader->fitHeadings();
    LayoutMemory::keepColumns(filterHeader, QStringLiteral("thirds"));
    connect(Changes::instance(), &Changes::thirdsChanged, this, &formThirdList::updateList);
}

formThirdList::~formThirdList()
{
    delete ui;
}

void formThirdList::updateList()
{
    ThirdDAO::fillList(model);
    // The columns of ThirdDAO::listColumns, as a user calls them.
    static const char *const headings[] = {
        "Id",       "C.I.F.", "Nombre", "Nombre comercial",  "Dirección", "Población",
        "Teléfono", "Móvil",  "Fax",    "Correo electrónico"};
    // The limit of 10 is the length of headings; a further column would keep the name the query
    // gave it.
    for (int column = 0; column < model->columnCount() && column < 10; ++column)
        model->setHeaderData(column, Qt::Horizontal, tr(headings[column]));
}

// Ignores which box changed and hands the proxy the text of each box from column 1 on, leaving out
// the hidden id.
void formThirdList::applyFilter()
{
    // Every third party is read once; the boxes choose among them.
    for (int column = 1; column < model->columnCount(); ++column)
        m_proxy->setFilter(column, filterHeader->filterValue(size_t(column)));
}

void formThirdList::openDocument(QModelIndex index)
{
    DocumentRegistry *documents = DocumentRegistry::of(this);
    if (!documents || !index.isValid())
        return;
    // sibling() reaches the id in the same row whichever cell was chosen, even though its column
    // is hidden.
    documents->open(DocumentKinds::third, index.sibling(index.row(), 0).data().toString());
}

void formThirdList::on_buttonNew_clicked()
{
    if (DocumentRegistry *documents = DocumentRegistry::of(this))
        documents->create(DocumentKinds::third)->show();
}

void formThirdList::on_buttonEdit_clicked()
{
    const QModelIndex current = ui->tableView->currentIndex();
    if (current.isValid())
        openDocument(current);
}

void formThirdList::on_buttonClone_clicked()
{
    const QModelIndex current = ui->tableView->currentIndex();
    DocumentRegistry *documents = DocumentRegistry::of(this);
    if (!current.isValid() || !documents)
        return;
    auto *form = qobject_cast<formThird *>(documents->create(DocumentKinds::third));
    if (!form)
        return;
    form->openCopy(current.sibling(current.row(), 0).data().toInt());
    // Comes after openCopy has filled the form, since a fresh one is titled as a new third party.
    documents->retitle(form);
}

void formThirdList::on_buttonDelete_clicked()
{
    const QModelIndex current = ui->tableView->currentIndex();
    if (!current.isValid())
        return;
    // Both values are taken before the question and the removal, because a refresh in between
    // could leave the index stale.
    const int id = current.sibling(current.row(), 0).data().toInt();
    const QString name = current.sibling(current.row(), 2).data().toString();
    // No is the default button, so pressing Enter at once does not delete; any answer but Yes
    // leaves the record alone.
    if (Prompts::ask(this, {QMessageBox::Question, tr("Borrar tercero"),
                            tr("¿Borrar a «%1»?").arg(name), tr("No se puede deshacer."),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No}) !=
        QMessageBox::Yes)
        return;
    // A deletion announces itself and the list refreshes; a failed one refreshes it here.
    DatabaseErrors::forget(Connections::company());
    if (!ThirdDAO::remove(id)) {
        Prompts::warning(this, tr("Borrar tercero"),
                         DatabaseErrors::withCause(tr("No se ha podido borrar a «%1».").arg(name),
                                                   Connections::company()));
        updateList();
    }
}

void formThirdList::on_buttonUpdate_clicked()
{
    updateList();
}

void formThirdList::on_tableView_doubleClicked(const QModelIndex &index)
{
    openDocument(index);
}

void formThirdList::resizeEvent(QResizeEvent *event)
{
    setListButtonCaptions(
        {ui->buttonNew, ui->buttonEdit, ui->buttonClone, ui->buttonDelete, ui->buttonUpdate},
        event->size().width(), 390);
}
