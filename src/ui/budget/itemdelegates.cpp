/*
 * Editors for table cells, and the two-column lists shown by combo boxes. For an edit the view
 * calls createEditor, then setEditorData, then setModelData; each delegate casts the editor back
 * to the type its createEditor made, so the three must change together. Number cells pass the
 * typed text through changed(), Money::parse and the range before the model is written, and the
 * quantity delegate puts a question in front of that same path. Text and unit cells write what the
 * editor holds, while code cells first compare it with the text they started from.
 */
#include "itemdelegates.h"

#include "core/budget/treemodel.h"
#include "core/catalogue/money.h"
#include "core/data/units.h"
#include "mlineeditbutton.h"
#include "numberedit.h"
#include "ui/app/prompts.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>

void setTwoColumnList(QComboBox *combo, const QVector<QPair<QString, QString>> &rows,
                      int firstWidth, int secondWidth, const QStringList &data)
{
    // Read before setModel(), which may select a row and so replace what the user had typed.
    const QString typed = combo->currentText();
    auto *model = new QStandardItemModel(combo);
    for (int i = 0; i < rows.size(); ++i) {
        auto *code = new QStandardItem(rows.at(i).first);
        // `data` may be shorter than `rows`: with 3 rows and 2 entries, the third row carries no
        // user data.
        if (i < data.size())
            code->setData(data.at(i), Qt::UserRole);
        model->appendRow({code, new QStandardItem(rows.at(i).second)});
    }
    combo->setModel(model);
    auto *list = new QTableView(combo);
    // setView() gives the table the combo's model, so the columns exist when their widths are set
    // below.
    combo->setView(list);
    list->verticalHeader()->setDefaultSectionSize(20);
    list->verticalHeader()->hide();
    list->horizontalHeader()->hide();
    list->setColumnWidth(0, firstWidth);
    list->setColumnWidth(1, secondWidth);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAutoScroll(false);
    // The pop-up fits both columns even when the combo is as narrow as its cell: 60 + 160 makes
    // 220 pixels for the units.
    list->setMinimumWidth(firstWidth + secondWidth);
    if (combo->isEditable()) {
        // Clearing the index also clears the edit text, so the typed text goes back after it. A
        // combo that is not editable keeps the row it has.
        combo->setCurrentIndex(-1);
        combo->setEditText(typed);
    }
}

void setUnitList(QComboBox *combo)
{
    QVector<QPair<QString, QString>> rows;
    // The units are read again on each call, so each new unit editor lists them as they are then.
    for (const UnitOfMeasure &unit : readUnits())
        rows.append({unit.id, unit.description});
    setTwoColumnList(combo, rows, 60, 160);
}

void CellDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                        const QModelIndex &) const
{
    // The base class would place the editor over the text area only, beside any icon or check
    // mark.
    editor->setGeometry(option.rect);
}

ItemNumberDelegate::ItemNumberDelegate(double minimum, double maximum, QObject *parent)
    : CellDelegate(parent), minimum(minimum), maximum(maximum)
{}

QWidget *ItemNumberDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                          const QModelIndex &) const
{
    // The editor is not told the range; setModelData() checks it when the edit is committed.
    return watched(new NumberEdit(parent));
}

void ItemNumberDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    static_cast<NumberEdit *>(editor)->start(index.data(Qt::EditRole));
}

void ItemNumberDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                      const QModelIndex &index) const
{
    auto *edit = static_cast<NumberEdit *>(editor);
    // Opening and closing a cell writes nothing, so the stored value keeps its precision and the
    // model reports no change.
    if (!edit->changed())
        return;
    const QString text = edit->text().trimmed();
    // An emptied cell is written as an empty string, not as 0, and skips both the parsing and the
    // range check.
    if (text.isEmpty()) {
        model->setData(index, QString(), Qt::EditRole);
        return;
    }
    bool ok = false;
    const double value = Money::parse(text, &ok);
    const QString title = tr("Número");
    if (!ok) {
        Prompts::warning(editor->window(), title,
                         tr("«%1» no es un número. La celda sigue como estaba.").arg(text));
        return;
    }
    // Both limits are allowed: with a maximum of 1e12, 1000000000000 is written and 1000000000001
    // is refused.
    if (value < minimum || value > maximum) {
        Prompts::warning(editor->window(), title,
                         tr("%1 está fuera de lo que admite esta celda (de %2 a %3). La celda "
                            "sigue como estaba.")
                             .arg(text, Money::number(minimum, 2), Money::number(maximum, 2)));
        return;
    }
    model->setData(index, value, Qt::EditRole);
}

void ItemQuantityDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                        const QModelIndex &index) const
{
    const auto *tree = qobject_cast<const TreeModel *>(model);
    // With a model that is not a TreeModel the cast gives null and nothing is asked. Testing
    // changed() here keeps an untouched cell from raising the question.
    if (tree && tree->hasMeasures(index) && static_cast<NumberEdit *>(editor)->changed()) {
        const int rows = tree->measures(index).size();
        const QMessageBox::StandardButton answer = Prompts::ask(
            editor->window(),
            {QMessageBox::Question, tr("Medición"),
             tr("¿Quitar la medición de esta línea y dejar la cantidad escrita?"),
             tr("La cantidad de la línea es el total de su medición (%n filas). Si escribe "
                "una cantidad, la medición se quita; si no, la línea sigue como estaba.",
                "", rows),
             QMessageBox::Yes | QMessageBox::No, QMessageBox::No});
        // Returning here skips the base class, so neither the quantity nor the measurement
        // changes.
        if (answer != QMessageBox::Yes)
            return;
    }
    // Nothing here removes measurement rows; the typed value just goes to the model through the
    // usual number path.
    ItemNumberDelegate::setModelData(editor, model, index);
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
    // There is no comparison with the starting text: a commit writes the cell even when nothing
    // was typed.
    model->setData(index, QVariant(static_cast<QLineEdit *>(editor)->text()), Qt::EditRole);
}

ItemRichTextDelegate::ItemRichTextDelegate(QObject *parent) : ItemTextDelegate(parent) {}

ItemComboboxDelegate::ItemComboboxDelegate(QObject *parent) : CellDelegate(parent) {}

QWidget *ItemComboboxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                            const QModelIndex &) const
{
    auto *editor = new QComboBox(parent);
    setUnitList(editor);
    return watched(editor);
}

void ItemComboboxDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // The combo is not editable, so this selects the row with that code instead of showing free
    // text.
    static_cast<QComboBox *>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
}

void ItemComboboxDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                        const QModelIndex &index) const
{
    // The combo's text is its first column, the unit's id; the description is never written.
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
    // Kept for the comparison in setModelData(), and mutable because Qt declares this method
    // const. There is one per delegate, not per editor, so it stands for the last editor filled.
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
