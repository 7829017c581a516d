/*
 * Reads the whole catalogue into m_model and shows it through m_filter, whose source is either
 * that model or m_found, the rows a search picked out. Typing in the search box swaps the source,
 * and the column filters work on top of either one. Search hits arrive as codes, so a code-to-row
 * table ties them to the loaded rows and has to be dropped at each reload. Opening, creating and
 * duplicating go through the DocumentRegistry found from this widget. A drag takes two steps: the
 * press remembers a cell, and the first move with the button held starts it.
 */
#include "formelementlist.h"
#include "ui_formelementlist.h"

#include "core/catalogue/listfilter.h"
#include "core/data/cataloguesearch.h"
#include "core/data/changes.h"
#include "core/data/connections.h"
#include "core/data/dberrors.h"
#include "core/data/elementdao.h"
#include "core/models/msqlquerymodel.h"
#include "formproduct.h"
#include "ui/app/layoutmemory.h"
#include "ui/app/prompts.h"
#include "ui/catalogue/cataloguetreepane.h"
#include "ui/widgets/filtertableheader.h"
#include "ui/widgets/formbaselist.h"
#include "ui/workspace/documentregistry.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

namespace {
// The tables of widths and titles below have seven entries each and are read up to this count, so
// a column added to the DAO's list needs an entry in both.
constexpr int columnCount = ElementDAO::ListColumns;
} // namespace

formElementList::formElementList(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::formElementList)
    , m_model(new MSqlQueryModel(this))
    , m_filter(new ListFilterModel(this))
    , m_found(new ChosenRowsModel(this))
    , m_search(new QLineEdit(this))
{
    ui->setupUi(this);
    m_search->setObjectName(QStringLiteral("searchBox"));
    m_search->setPlaceholderText(tr("Buscar en el catálogo: código, título o texto"));
    m_search->setClearButtonEnabled(true);
    ui->verticalLayout->insertWidget(0, m_search);
    connect(m_search, &QLineEdit::textChanged, this, &formElementList::search);
    letListButtonsShrink(
        {ui->buttonNew, ui->buttonEdit, ui->buttonClone, ui->buttonDelete, ui->buttonUpdate});
    // Every element is read once; the filter boxes choose among them as the user types.
    m_filter->setSourceModel(m_model);
    // The row numbers given to m_found are rows of m_model, never of m_filter, whose rows move
    // with sorting and filtering.
    m_found->setSourceModel(m_model);
    ui->tableView->setModel(m_filter);
    // One line per element, as a list of thousands is read.
    ui->tableView->setWordWrap(false);
    // The filter still stands on m_model here, so this first load runs no search.
    updateList();

    auto *header = new FilterTableHeader(ui->tableView);
    ui->tableView->setHorizontalHeader(header);
    header->generateFilters(columnCount, 0);
    header->setFilter(0, QString());
    header->setFocusColumn(0);
    connect(header, &FilterTableHeader::filterChanged, this,
            [this](size_t column, const QString &value) { setColumnFilter(int(column), value); });

    // The kind is an icon; the title takes what is left.
    const int widths[] = {44, 90, 90, 320, 80, 80, 50};
    for (int column = 0; column < columnCount; ++column)
        ui->tableView->setColumnWidth(column, widths[column]);
    header->fitHeadings();
    LayoutMemory::keepColumns(header, QStringLiteral("elements"));

    // The list as a spreadsheet, from its context menu.
    ui->tableView->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The format is captured by value, since the loop variable is gone by the time an action is
    // triggered.
    for (SheetExport::Format format : {SheetExport::Format::Xlsx, SheetExport::Format::Csv}) {
        auto *action = new QAction(SheetExport::title(format) + QStringLiteral("…"), this);
        action->setObjectName(format == SheetExport::Format::Xlsx ? "actionElementsToXlsx"
                                                                  : "actionElementsToCsv");
        connect(action, &QAction::triggered, this, [this, format] { exportSpreadsheet(format); });
        ui->tableView->addAction(action);
    }

    ui->tableView->setDragEnabled(true);
    connect(ui->tableView, &QTableView::pressed, this, &formElementList::startDrag);
    // An item view gets its mouse events on the viewport, so a filter on the view itself would not
    // see the moves that start a drag.
    ui->tableView->viewport()->installEventFilter(this);
    connect(Changes::instance(), &Changes::elementsChanged, this, &formElementList::updateList);

    // The same catalogue by the chapters of its price databases.
    m_tree = CatalogueTreePane::attach(ui->tableView, ui->verticalLayout);
    connect(m_tree, &CatalogueTreePane::elementActivated, this, [this](const QString &code) {
        if (DocumentRegistry *documents = DocumentRegistry::of(this))
            documents->open(DocumentKinds::element, code);
    });
    connect(Changes::instance(), &Changes::elementsChanged, m_tree, &CatalogueTreePane::reload);
}

void formElementList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    setListButtonCaptions(
        {ui->buttonNew, ui->buttonEdit, ui->buttonClone, ui->buttonDelete, ui->buttonUpdate},
        event->size().width(), 390);
}

formElementList::~formElementList()
{
    delete ui;
}

QAbstractItemModel *formElementList::listModel() const
{
    return m_filter;
}

// Built from m_filter, so a running search and the column filters both narrow what is written, and
// the rows keep the order on screen.
bool formElementList::exportSpreadsheet(SheetExport::Format format)
{
    return SheetExport::save(this, format, SheetTable::fromElementList(*m_filter),
                             QStringLiteral("elementos"));
}

// Loads the rows again, names the columns and throws away the code-to-row table, because the same
// code may now sit in another row. A search on display is then repeated against the new rows.
void formElementList::updateList()
{
    ElementDAO::fillList(m_model);
    const char *titles[] = {"Tipo", "Clase", "Código", "Resumen", "Coste", "Venta", "Activo"};
    for (int column = 0; column < columnCount; ++column)
        m_model->setHeaderData(column, Qt::Horizontal, tr(titles[column]), Qt::EditRole);
    // The elements found again, among the rows as they are now.
    m_rowOfCode.clear();
    if (m_filter->sourceModel() == m_found)
        search(m_search->text());
    const QString limitation = CatalogueSearch::limitation();
    m_search->setToolTip(limitation.isEmpty()
                             ? tr("Cada palabra, en cualquier orden, es el principio de una del "
                                  "título o del texto (una de una o dos letras, una palabra "
                                  "entera); sin distinguir mayúsculas ni acentos. Primero los "
                                  "códigos que empiezan por lo escrito, después los títulos.")
                             : limitation);
}

// Turns the typed text into row numbers in the order of the hits and puts m_found under the
// filter. Text without any word ends the search and brings m_model back.
void formElementList::search(const QString &typed)
{
    const bool searching = m_filter->sourceModel() == m_found;
    if (CatalogueSearch::words(typed).isEmpty()) {
        // The whole list again, in the order it had.
        if (searching) {
            m_filter->setSourceModel(m_model);
            // A list that was unsorted before the search remembered column -1, which leaves it in
            // the order it was loaded.
            m_filter->sort(m_sortColumn, m_sortOrder);
        }
        return;
    }
    // Empty means not made since the last load. It is built at the first search rather than in
    // updateList, so a reload without a search does not pay for it. Should two rows share a code,
    // the later one stays.
    if (m_rowOfCode.isEmpty()) {
        m_rowOfCode.reserve(m_model->rowCount());
        for (int row = 0; row < m_model->rowCount(); ++row)
            m_rowOfCode.insert(
                m_model->index(row, ElementDAO::ListCode).data(Qt::EditRole).toString(), row);
    }
    QVector<int> rows;
    // Hits whose code is not among the loaded rows are passed over. With A1 in row 0 and B2 in row
    // 5, the hits B2, Z9, A1 give the rows 5, 0.
    for (const CatalogueSearch::Hit &hit : CatalogueSearch::find(typed)) {
        const auto it = m_rowOfCode.constFind(hit.code);
        if (it != m_rowOfCode.constEnd())
            rows << it.value();
    }
    if (searching && rows == m_found->rows())
        return;
    // Only the rows found, best first (the column filters still choose among them): the
    // list of every element is not filtered again at each key.
    m_found->setRows(rows);
    // Only the step from the full list into a search remembers the sorting. Doing it at later keys
    // would overwrite it with the -1 set just below.
    if (!searching) {
        m_sortColumn = m_filter->sortColumn();
        m_sortOrder = m_filter->sortOrder();
        // Column -1 turns sorting off; otherwise the remembered column would reorder the hits and
        // lose their ranking.
        m_filter->sort(-1);
        m_filter->setSourceModel(m_found);
    }
}

void formElementList::setColumnFilter(int column, const QString &text)
{
    if (column < 0 || column >= columnCount)
        return;
    m_filter->setFilter(column, text);
}

// The index must belong to m_filter: only its row is used, and the code is read from that row
// whichever cell was chosen.
void formElementList::openDocument(QModelIndex index)
{
    DocumentRegistry *documents = DocumentRegistry::of(this);
    if (!documents)
        return;
    documents->open(
        DocumentKinds::element,
        m_filter->index(index.row(), ElementDAO::ListCode).data(Qt::DisplayRole).toString());
}

void formElementList::on_buttonNew_clicked()
{
    if (DocumentRegistry *documents = DocumentRegistry::of(this))
        documents->create(DocumentKinds::element)->show();
}

void formElementList::on_buttonEdit_clicked()
{
    const QModelIndex current = ui->tableView->currentIndex();
    if (current.isValid())
        openDocument(current);
}

// Creates a blank document and lets openCopy load the selected element into it under a new code.
// Nothing is written to the catalogue until that form is saved.
void formElementList::on_buttonClone_clicked()
{
    const QModelIndex current = ui->tableView->currentIndex();
    DocumentRegistry *documents = DocumentRegistry::of(this);
    if (!current.isValid() || !documents)
        return;
    auto *form = qobject_cast<formProduct *>(documents->create(DocumentKinds::element));
    if (!form)
        return;
    form->openCopy(m_filter->index(current.row(), ElementDAO::ListCode).data().toString());
    form->show();
}

// Looks up where the element is used before asking, so that the question can name the compositions
// that lose it and the budgets that keep their lines. The preselected answer is No.
void formElementList::on_buttonDelete_clicked()
{
    const QModelIndex current = ui->tableView->currentIndex();
    if (!current.isValid())
        return;
    const QString code =
        m_filter->index(current.row(), ElementDAO::ListCode).data(Qt::EditRole).toString();
    const ElementDAO::Usage usage = ElementDAO::usage(code);
    QString question = tr("¿Borrar el elemento «%1»?").arg(code);
    if (!usage.composed.isEmpty()) {
        QStringList names;
        // Trimming drops the space left by an empty title: code A1 without one reads «A1».
        for (const auto &composed : usage.composed)
            names << QStringLiteral("«%1» %2").arg(composed.first, composed.second).trimmed();
        // tr() fills %n with the count and picks the plural by it; arg() then puts the names into
        // %1.
        question += QLatin1Char(' ') +
                    tr("Forma parte de %n elemento(s) compuesto(s), que lo perderán y cambiarán "
                       "de precio: %1.",
                       "", usage.composed.size())
                        .arg(names.join(QStringLiteral(", ")));
    }
    if (!usage.budgets.isEmpty())
        question +=
            QLatin1Char(' ') +
            tr("Está en %n presupuesto(s), que conservan sus líneas: %1.", "", usage.budgets.size())
                .arg(usage.budgets.join(QStringLiteral(", ")));
    if (Prompts::ask(this, {QMessageBox::Question, tr("Borrar elemento"), question,
                            tr("No se puede deshacer."), QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::No}) != QMessageBox::Yes)
        return;

    // A deletion announces itself and the list refreshes; a failed one refreshes it here.
    DatabaseErrors::forget(Connections::company());
    // The connection's earlier error was forgotten just above, so a cause added to the warning
    // comes from this deletion and not from something older.
    if (!ElementDAO::removeWithParts(code)) {
        Prompts::warning(
            this, tr("Borrar elemento"),
            DatabaseErrors::withCause(tr("No se ha podido borrar el elemento «%1».").arg(code),
                                      Connections::company()));
        updateList();
    }
}

void formElementList::on_buttonUpdate_clicked()
{
    updateList();
}

void formElementList::on_tableView_doubleClicked(const QModelIndex &index)
{
    openDocument(index);
}

// Works on the index's own model through sibling(), so it needs no instance. An invalid index
// gives an empty text.
QString formElementList::dragText(const QModelIndex &index)
{
    // The element's code, whichever of its cells was pressed: a drop fills a line from it.
    return index.sibling(index.row(), ElementDAO::ListCode).data(Qt::DisplayRole).toString();
}

// Row and column wait as dynamic properties of the view. The row also serves as the flag that a
// press has not yet turned into a drag.
void formElementList::startDrag(QModelIndex index)
{
    if (!index.isValid())
        return;
    // The drag starts once the pressed mouse moves (event filter), not on the press itself,
    // so a click still selects and a double-click still opens.
    ui->tableView->setProperty("dragRow", index.row());
    ui->tableView->setProperty("dragColumn", index.column());
}

// Acts only on a move over the viewport with the left button down and a pressed cell remembered;
// other events go on to the base class. The move that starts a drag is consumed.
bool formElementList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != ui->tableView->viewport() || event->type() != QEvent::MouseMove)
        return QWidget::eventFilter(watched, event);
    auto *move = static_cast<QMouseEvent *>(event);
    if (!(move->buttons() & Qt::LeftButton) || !ui->tableView->property("dragRow").isValid())
        return QWidget::eventFilter(watched, event);
    const QModelIndex index = m_filter->index(ui->tableView->property("dragRow").toInt(),
                                              ui->tableView->property("dragColumn").toInt());
    // An invalid value removes the property, so one press gives one drag. It goes before exec(),
    // which does not return until the drop and may let further moves in meanwhile.
    ui->tableView->setProperty("dragRow", QVariant());
    auto *mime = new QMimeData;
    mime->setText(dragText(index));
    auto *drag = new QDrag(ui->tableView);
    // The drag takes ownership of the mime data, so it is not deleted here.
    drag->setMimeData(mime);
    drag->setPixmap(dragPixmap(mime->text()));
    drag->exec(Qt::MoveAction);
    return true;
}

// The image is a fixed 100 by 30 pixels, and text too long for it is cut. The transparent fill
// keeps the corners outside the rounded label clear.
QPixmap formElementList::dragPixmap(const QString &text)
{
    QPixmap image(100, 30);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setBrush(Qt::yellow);
    painter.drawRoundedRect(image.rect(), 5, 5, Qt::AbsoluteSize);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}
