/*
 * Shows the measurement sheet of one budget line as an editable table, with the line's name and
 * the sheet's total above it. The table view makes its own model, and the surrounding widget
 * borrows it: setLine points that model at a line of the tree, and the model's sheetChanged signal
 * brings the total up to date after an edit. Keys and the context menu end in the same few
 * methods, which change the sheet through the model. Cell editors write through their column's
 * delegate, and closing one with Enter moves the current cell down.
 */
#include "measuresheet.h"

#include "core/base/money.h"
#include "core/budget/measuremodel.h"
#include "core/budget/treemodel.h"
#include "ui/app/prompts.h"
#include "ui/widgets/itemdelegates.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

#include <set>

namespace {
// The kind of a row: a list of the four kinds.
class KindDelegate : public CellDelegate
{
public:
    using CellDelegate::CellDelegate;

    // The position in the list is the kind's number: setEditorData and setModelData both count on
    // the items staying in the order of Measurement::kindNames(). Only the text of the first one
    // is replaced, for showing.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &) const override
    {
        auto *combo = new QComboBox(parent);
        QStringList names = Measurement::kindNames();
        names[0] = QCoreApplication::translate("MeasureSheet", "Normal");
        combo->addItems(names);
        return watched(combo);
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *combo = static_cast<QComboBox *>(editor);
        combo->setCurrentIndex(Measurement::kindFrom(index.data(Qt::EditRole).toString()));
    }
    // Writes the name looked up from the position, not the combo's text, because the first item
    // reads "Normal" (translated) here and that label need not be the name the model knows.
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        const int kind = static_cast<QComboBox *>(editor)->currentIndex();
        model->setData(index, Measurement::kindName(kind), Qt::EditRole);
    }
};
} // namespace

MeasureTableView::MeasureTableView(QWidget *parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("measureTable"));
    setModel(new MeasureModel(this));
    // AnyKeyPressed is what lets typing start an edit; the keys keyPressEvent handles itself never
    // get that far.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setTabKeyNavigation(true);
    setAlternatingRowColors(true);
    verticalHeader()->setDefaultSectionSize(22);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A view does not take ownership of a column's delegate, so each one gets the view as its
    // parent.
    setItemDelegateForColumn(MeasureModel::Kind, new KindDelegate(this));
    auto *text = new ItemTextDelegate(this);
    setItemDelegateForColumn(MeasureModel::Comment, text);
    // The range goes below zero as well, so a negative figure can be typed. One delegate serves
    // the columns from Units to Height; Partial gets a width below but no number editor.
    auto *number =
        new ItemNumberDelegate(-ItemNumberDelegate::largest, ItemNumberDelegate::largest, this);
    for (int c = MeasureModel::Units; c <= MeasureModel::Height; ++c)
        setItemDelegateForColumn(c, number);
    QHeaderView *h = horizontalHeader();
    const QFontMetrics fm(font());
    setColumnWidth(MeasureModel::Kind,
                   fm.horizontalAdvance(QStringLiteral("Subtotal acumulado")) + 24);
    for (int c = MeasureModel::Units; c <= MeasureModel::Partial; ++c)
        setColumnWidth(c, fm.horizontalAdvance(QStringLiteral("99.999,999")) + 12);
    h->setSectionResizeMode(MeasureModel::Comment, QHeaderView::Stretch);
}

// The cast holds because the constructor sets a MeasureModel; giving this view another kind of
// model would break every method that calls sheet().
MeasureModel *MeasureTableView::sheet() const
{
    return static_cast<MeasureModel *>(model());
}

// The new row takes the current row's place and pushes it down; with no current cell it goes after
// the last row of the sheet. The cursor keeps its column, except that a column before Comment, or
// the -1 of no current cell, becomes Comment.
void MeasureTableView::insertRow()
{
    const QModelIndex current = currentIndex();
    const int at = current.isValid() ? current.row() : sheet()->rows().size();
    if (sheet()->insertRows(at, 1))
        setCurrentIndex(sheet()->index(at, std::max(current.column(), int(MeasureModel::Comment))));
}

// Selected cells are reduced to a sorted set of rows, so several cells of one row count once; the
// current row is used only when nothing is selected. In a sheet of 5 rows with rows 3, 4 and 5
// selected, 5 is the empty row and drops out, the question is about 2 rows, and 4 is removed
// before 3.
void MeasureTableView::removeSelectedRows()
{
    std::set<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedIndexes())
        rows.insert(index.row());
    if (rows.empty() && currentIndex().isValid())
        rows.insert(currentIndex().row());
    // The empty row after the sheet is not one of its rows.
    rows.erase(rows.lower_bound(sheet()->rows().size()), rows.end());
    if (rows.empty())
        return;
    if (rows.size() > 1) {
        const QMessageBox::StandardButton answer = Prompts::ask(
            this, {QMessageBox::Question, tr("Borrar filas de medición"),
                   tr("¿Borrar las %n filas de medición seleccionadas?", "", int(rows.size())),
                   tr("La cantidad de la línea pasa a ser el total de las filas que queden."),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No});
        if (answer != QMessageBox::Yes)
            return;
    }
    // From the last up, so the rows above keep their places.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        sheet()->removeRows(*it, 1);
}

// Copies the smallest rectangle that holds the selection, including cells inside it that are not
// selected: with only (1, 2) and (3, 4) selected, rows 1 to 3 and columns 2 to 4 are copied, nine
// cells. With no selection the clipboard keeps what it had.
void MeasureTableView::copy()
{
    const QModelIndexList cells = selectionModel()->selectedIndexes();
    if (cells.isEmpty())
        return;
    int top = cells.first().row(), bottom = top, left = cells.first().column(), right = left;
    for (const QModelIndex &c : cells) {
        top = std::min(top, c.row());
        bottom = std::max(bottom, c.row());
        left = std::min(left, c.column());
        right = std::max(right, c.column());
    }
    QApplication::clipboard()->setText(sheet()->copyText(top, bottom, left, right));
}

// The text is laid out from the current cell, whatever is selected. The model counts the cells it
// could not read, and the warning comes after the paste, when the others are already written.
void MeasureTableView::paste()
{
    const QModelIndex at = currentIndex();
    const QString text = QApplication::clipboard()->text();
    if (!at.isValid() || text.isEmpty())
        return;
    int refused = 0;
    sheet()->paste(text, at.row(), at.column(), &refused);
    if (refused > 0)
        Prompts::warning(this, tr("Pegar mediciones"),
                         tr("%n celdas no se han podido leer (un número que no lo es, o un tipo "
                            "de fila desconocido) y siguen como estaban.",
                            "", refused));
}

void MeasureTableView::moveDown()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    // On the table's last row the cursor stays: with 6 rows, row 5 gives min(6, 5) = 5. The count
    // is the table's own, which takes in the empty row after the sheet, so Enter can go on from
    // the last written row to a new one.
    const int row = std::min(current.row() + 1, sheet()->rowCount() - 1);
    setCurrentIndex(sheet()->index(row, current.column()));
}

void MeasureTableView::keyPressEvent(QKeyEvent *event)
{
    // Copy has to be taken before the base class sees it, which would put only the current cell's
    // text on the clipboard.
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        paste();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With an editor open, Enter is left to the base class; the step down then comes from
        // closeEditor.
        if (state() != EditingState) {
            moveDown();
            return;
        }
        break;
    case Qt::Key_Insert:
        insertRow();
        return;
    case Qt::Key_Delete:
        removeSelectedRows();
        return;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

void MeasureTableView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Enter in a cell writes it and goes down a row, as in a spreadsheet.
    if (hint == QAbstractItemDelegate::SubmitModelCache) {
        // The delegate has already committed the value when it asks to close. NoHint makes the
        // base class only close the editor, and the current cell moves after that. Tab and Escape
        // come with other hints and pass through below unchanged.
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        moveDown();
        return;
    }
    QTableView::closeEditor(editor, hint);
}

// The menu and its actions live only while it is open, so the key sequences here serve to show the
// shortcuts; the keys themselves are handled in keyPressEvent.
void MeasureTableView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.addAction(tr("Insertar fila"), this, &MeasureTableView::insertRow,
                   QKeySequence(Qt::Key_Insert));
    menu.addAction(tr("Borrar filas"), this, &MeasureTableView::removeSelectedRows,
                   QKeySequence(QKeySequence::Delete));
    menu.addSeparator();
    menu.addAction(tr("Copiar"), this, &MeasureTableView::copy, QKeySequence::Copy);
    menu.addAction(tr("Pegar"), this, &MeasureTableView::paste, QKeySequence::Paste);
    menu.exec(event->globalPos());
}

MeasureSheet::MeasureSheet(QWidget *parent)
    : QWidget(parent)
    , m_view(new MeasureTableView(this))
    , m_title(new QLabel(this))
    , m_total(new QLineEdit(this))
{
    setObjectName(QStringLiteral("measureSheet"));
    // Set in the body because m_model is declared before m_view: in the initialiser list it would
    // be read from a view not made yet.
    m_model = m_view->sheet();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(2);
    auto *top = new QHBoxLayout;
    top->addWidget(m_title, 1);
    top->addWidget(m_total);
    layout->addLayout(top);
    layout->addWidget(m_view);
    QFont bold = m_total->font();
    bold.setBold(true);
    m_total->setFont(bold);
    m_total->setObjectName(QStringLiteral("measureTotal"));
    m_total->setReadOnly(true);
    m_total->setFrame(false);
    m_total->setFocusPolicy(Qt::NoFocus);
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A line edit does not widen with its text, so room is kept for the sentence shown when there
    // is no measurement, measured in the bold font it is painted with.
    m_total->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(
                                 tr("Sin medición: la cantidad es la escrita en la línea")) +
                             12);
    m_total->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    connect(m_model, &MeasureModel::sheetChanged, this, &MeasureSheet::showTotal);
}

// The model decides whether the line can have a sheet, and the name is then read through the index
// the model holds. The total is written here directly, so it is right whether or not the model
// signals a change of line.
bool MeasureSheet::setLine(TreeModel *tree, const QModelIndex &line)
{
    m_model->setLine(tree, line);
    if (!m_model->hasLine()) {
        m_title->clear();
        m_total->clear();
        return false;
    }
    const QModelIndex row = m_model->line();
    const QString number = tree->printedNumber(tree->getItem(row));
    const QString code = row.sibling(row.row(), BudgetColumn::Code).data().toString();
    const QString title = row.sibling(row.row(), BudgetColumn::Title).data().toString();
    QStringList name;
    // Blank parts are skipped so that no separator is left hanging: number "1.2", no code and
    // title "Muro" give "1.2 · Muro".
    for (const QString &part : {number, code, title}) {
        if (!part.trimmed().isEmpty())
            name << part.trimmed();
    }
    m_title->setText(tr("Medición de %1").arg(name.join(QStringLiteral(" · "))));
    showTotal();
    return true;
}

QString MeasureSheet::totalText() const
{
    return m_total->text();
}

void MeasureSheet::showTotal()
{
    if (!m_model->hasLine()) {
        m_total->clear();
        return;
    }
    // No rows is not a total of zero: the line then keeps the quantity typed in it, and the text
    // says so.
    if (m_model->rows().isEmpty()) {
        m_total->setText(tr("Sin medición: la cantidad es la escrita en la línea"));
        return;
    }
    const QModelIndex row = m_model->line();
    const QString unit = row.sibling(row.row(), BudgetColumn::Unit).data().toString();
    QString text = tr("Total: %1").arg(Money::number(m_model->total(), m_model->decimals()));
    if (!unit.isEmpty())
        text += QLatin1Char(' ') + unit;
    // The erroneous rows are in the total as 0, so their number is shown beside it; otherwise a
    // total that is too low would look complete.
    if (m_model->sheet().errors > 0)
        text += tr(" (%n filas con una fórmula errónea cuentan 0)", "", m_model->sheet().errors);
    m_total->setText(text);
}
