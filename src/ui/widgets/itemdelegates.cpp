/*
 * Cell editors for tables and trees, each going through the same steps: createEditor builds the
 * widget, setEditorData fills it from the model and setModelData writes the result back. Number
 * cells check the text before writing and leave the cell alone when it is refused. Messages and
 * questions are queued with afterCommit, so by the time they run the editor, the model or the row
 * may be gone; what they need is copied or held through guarded pointers and persistent indexes.
 * The combo box helpers at the top also supply the unit editor's list.
 */
#include "itemdelegates.h"

#include "core/base/money.h"
#include "core/budget/treemodel.h"
#include "core/data/units.h"
#include "mlineeditbutton.h"
#include "numberedit.h"
#include "ui/app/prompts.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QStandardItemModel>
#include <QTableView>

// Can be called again on the same combo box: the model is its child, and the box deletes such a
// model when it gets another. `data` may be shorter than `rows`, and the rows beyond its end then
// carry no user data.
void setTwoColumnList(QComboBox *combo, const QVector<QPair<QString, QString>> &rows,
                      int firstWidth, int secondWidth, const QStringList &data)
{
    // Kept because setting a model selects its first row, which would overwrite what an editable
    // box holds.
    const QString typed = combo->currentText();
    auto *model = new QStandardItemModel(combo);
    for (int i = 0; i < rows.size(); ++i) {
        auto *code = new QStandardItem(rows.at(i).first);
        if (i < data.size())
            code->setData(data.at(i), Qt::UserRole);
        model->appendRow({code, new QStandardItem(rows.at(i).second)});
    }
    combo->setModel(model);
    auto *list = new QTableView(combo);
    // The view gets its model here, and column widths can only be set once the columns exist, so
    // this comes before them.
    combo->setView(list);
    list->verticalHeader()->setDefaultSectionSize(20);
    list->verticalHeader()->hide();
    list->horizontalHeader()->hide();
    list->setColumnWidth(0, firstWidth);
    list->setColumnWidth(1, secondWidth);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAutoScroll(false);
    // Lets the list open wider than a narrow cell: for the units it takes at least 60 + 160 = 220.
    list->setMinimumWidth(firstWidth + secondWidth);
    if (combo->isEditable()) {
        // Deselecting the row also empties the text, so the typed text has to be put back after
        // it, not before.
        combo->setCurrentIndex(-1);
        combo->setEditText(typed);
    }
}

void setUnitList(QComboBox *combo)
{
    QVector<QPair<QString, QString>> rows;
    for (const UnitOfMeasure &unit : readUnits())
        rows.append({unit.id, unit.description});
    setTwoColumnList(combo, rows, 60, 160);
}

void CellDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                        const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

void CellDelegate::afterCommit(std::function<void()> then) const
{
    // The delegate is the context object of the queued call, which is how Qt knows to drop it if
    // the delegate is destroyed. The cast is needed because the editing methods are const and
    // invokeMethod takes a non-const object.
    QMetaObject::invokeMethod(const_cast<CellDelegate *>(this), std::move(then),
                              Qt::QueuedConnection);
}

ItemNumberDelegate::ItemNumberDelegate(double minimum, double maximum, QObject *parent)
    : CellDelegate(parent), minimum(minimum), maximum(maximum)
{}

QWidget *ItemNumberDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                          const QModelIndex &) const
{
    return watched(new NumberEdit(parent));
}

void ItemNumberDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    static_cast<NumberEdit *>(editor)->start(index.data(Qt::EditRole));
}

QString ItemNumberDelegate::messageTitle()
{
    return tr("Número");
}

std::optional<QVariant> ItemNumberDelegate::read(const QString &text, QString *refusal) const
{
    // An empty text is a valid answer and differs from a refusal: the caller writes the empty
    // value to the cell, but writes nothing on nullopt.
    if (text.isEmpty())
        return QVariant(QString());
    bool ok = false;
    const double value = Money::parse(text, &ok);
    if (!ok) {
        *refusal = tr("«%1» no es un número. La celda sigue como estaba.").arg(text);
        return std::nullopt;
    }
    // Both limits are allowed: with a range of 0 to 100, the value 100 is taken and 100.5 is
    // refused.
    if (value < minimum || value > maximum) {
        *refusal = tr("%1 está fuera de lo que admite esta celda (de %2 a %3). La celda sigue "
                      "como estaba.")
                       .arg(text, Money::number(minimum, 2), Money::number(maximum, 2));
        return std::nullopt;
    }
    return QVariant(value);
}

void ItemNumberDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                      const QModelIndex &index) const
{
    auto *edit = static_cast<NumberEdit *>(editor);
    // Opening and leaving a cell without typing writes nothing, so the model sees no edit.
    if (!edit->changed())
        return;
    QString refusal;
    // Trimming comes first, so a text of spaces alone counts as empty and clears the cell.
    const std::optional<QVariant> value = read(edit->text().trimmed(), &refusal);
    if (value) {
        model->setData(index, *value, Qt::EditRole);
        return;
    }
    // The window outlasts the cell editor but may itself close before the message runs; the
    // guarded pointer then turns null instead of dangling.
    const QPointer<QWidget> window = editor->window();
    afterCommit([window, refusal] { Prompts::warning(window, messageTitle(), refusal); });
}

void ItemQuantityDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                        const QModelIndex &index) const
{
    auto *tree = qobject_cast<TreeModel *>(model);
    auto *edit = static_cast<NumberEdit *>(editor);
    // With no sheet to replace there is nothing to ask, and the plain number rules apply at once.
    // An unchanged text goes the same way and is dropped there.
    if (!tree || !tree->hasMeasures(index) || !edit->changed()) {
        ItemNumberDelegate::setModelData(editor, model, index);
        return;
    }
    // Asked once the editor is gone, with what it holds copied out of it.
    const QString text = edit->text().trimmed();
    const QPointer<QWidget> window = editor->window();
    const QPointer<TreeModel> target = tree;
    // A plain index is good only until the model changes; the persistent one follows its row if it
    // moves and turns invalid if it is removed.
    const QPersistentModelIndex cell(index);
    afterCommit([this, text, window, target, cell] {
        if (!target || !cell.isValid())
            return;
        // The sheet may have gone meanwhile (an undo): then there is nothing to ask.
        if (target->hasMeasures(cell)) {
            // The rows are counted when the question is asked, not when the edit was committed, so
            // the number shown is current.
            const int rows = target->measures(cell).size();
            const QMessageBox::StandardButton answer = Prompts::ask(
                window,
                {QMessageBox::Question, tr("Medición"),
                 tr("¿Quitar la medición de esta línea y dejar la cantidad escrita?"),
                 tr("La cantidad de la línea es el total de su medición (%n filas). Si escribe "
                    "una cantidad, la medición se quita; si no, la línea sigue como estaba.",
                    "", rows),
                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No});
            // The question runs an event loop, during which the model or the row can disappear, so
            // both are checked again before writing.
            if (answer != QMessageBox::Yes || !target || !cell.isValid())
                return;
        }
        QString refusal;
        // The text is checked only after the answer, so a wrong number on a measured line brings
        // first the question and, after a yes, the refusal.
        const std::optional<QVariant> value = read(text, &refusal);
        if (value)
            target->setData(cell, *value, Qt::EditRole);
        else
            Prompts::warning(window, messageTitle(), refusal);
    });
}

ItemTextDelegate::ItemTextDelegate(QObject *parent) : CellDelegate(parent) {}

QWidget *ItemTextDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                        const QModelIndex &) const
{
    auto *editor = new QLineEdit(parent);
    return watched(editor);
}

void ItemTextDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    static_cast<QLineEdit *>(editor)->setText(index.data(Qt::EditRole).toString());
}

void ItemTextDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                    const QModelIndex &index) const
{
    // Written on each commit, even when the text is the same as before, unlike number and code
    // cells.
    model->setData(index, QVariant(static_cast<QLineEdit *>(editor)->text()), Qt::EditRole);
}

ItemRichTextDelegate::ItemRichTextDelegate(QObject *parent) : ItemTextDelegate(parent) {}

ItemComboboxDelegate::ItemComboboxDelegate(QObject *parent) : CellDelegate(parent) {}

QWidget *ItemComboboxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                            const QModelIndex &) const
{
    auto *editor = new QComboBox(parent);
    // The list is filled before setEditorData runs; this box is not editable, so a unit can only
    // be selected if its row is already there.
    setUnitList(editor);
    return watched(editor);
}

void ItemComboboxDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    static_cast<QComboBox *>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
}

void ItemComboboxDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                        const QModelIndex &index) const
{
    // The box's text comes from the first column, so the cell receives the unit's code and not its
    // description.
    model->setData(index, QVariant(static_cast<QComboBox *>(editor)->currentText()), Qt::EditRole);
}

ItemTextPopupDelegate::ItemTextPopupDelegate(QObject *parent) : CellDelegate(parent) {}

QWidget *ItemTextPopupDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                             const QModelIndex &) const
{
    auto *editor = new MLineEditButton(parent);
    return watched(editor);
}

void ItemTextPopupDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // Remembered for the comparison in setModelData. There is one string for the whole delegate,
    // replaced each time an editor is filled, and it is mutable because this method is const.
    startText = index.data(Qt::DisplayRole).toString();
    static_cast<MLineEditButton *>(editor)->setText(startText);
}

void ItemTextPopupDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                         const QModelIndex &index) const
{
    const QString text = static_cast<MLineEditButton *>(editor)->text();
    if (text != startText)
        model->setData(index, QVariant(text), Qt::EditRole);
}
