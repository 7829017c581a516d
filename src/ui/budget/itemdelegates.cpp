#include "itemdelegates.h"

#include "core/data/units.h"
#include "mlineeditbutton.h"

#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>

ItemNumberDelegate::ItemNumberDelegate(double minimum, double maximum, double step, int decimals,
                                       QObject *parent)
    : QItemDelegate(parent)
    , minimum(minimum)
    , maximum(maximum)
    , step(step)
    , decimals(decimals)
{
}

QWidget *ItemNumberDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                          const QModelIndex &) const
{
    auto *editor = new QDoubleSpinBox(parent);
    editor->setMinimum(minimum);
    editor->setMaximum(maximum);
    editor->setDecimals(decimals);
    editor->setSingleStep(step);
    editor->setButtonSymbols(QAbstractSpinBox::NoButtons);
    editor->setAlignment(Qt::AlignRight);
    editor->installEventFilter(const_cast<ItemNumberDelegate *>(this));
    return editor;
}

void ItemNumberDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    static_cast<QDoubleSpinBox *>(editor)->setValue(index.data(Qt::EditRole).toDouble());
}

void ItemNumberDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                      const QModelIndex &index) const
{
    auto *spin = static_cast<QDoubleSpinBox *>(editor);
    spin->interpretText();
    model->setData(index, QVariant(spin->value()), Qt::EditRole);
}

void ItemNumberDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                              const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

ItemTextDelegate::ItemTextDelegate(QObject *parent)
    : QItemDelegate(parent)
{
}

QWidget *ItemTextDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                        const QModelIndex &) const
{
    auto *editor = new QLineEdit(parent);
    editor->installEventFilter(const_cast<ItemTextDelegate *>(this));
    return editor;
}

void ItemTextDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    static_cast<QLineEdit *>(editor)->setText(index.data(Qt::EditRole).toString());
}

void ItemTextDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                    const QModelIndex &index) const
{
    model->setData(index, QVariant(static_cast<QLineEdit *>(editor)->text()), Qt::EditRole);
}

void ItemTextDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                            const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

ItemRichTextDelegate::ItemRichTextDelegate(QObject *parent)
    : ItemTextDelegate(parent)
{
}

ItemComboboxDelegate::ItemComboboxDelegate(QObject *parent)
    : QItemDelegate(parent)
{
}

QWidget *ItemComboboxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                            const QModelIndex &) const
{
    auto *editor = new QComboBox(parent);
    auto *units = new QStandardItemModel(editor);
    for (const UnitOfMeasure &unit : readUnits())
        units->appendRow({new QStandardItem(unit.id), new QStandardItem(unit.description)});
    editor->setModel(units);

    auto *list = new QTableView(editor);
    editor->setView(list);
    list->verticalHeader()->setDefaultSectionSize(20);
    list->verticalHeader()->hide();
    list->horizontalHeader()->hide();
    list->setColumnWidth(0, 60);
    list->setColumnWidth(1, 160);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAutoScroll(false);
    list->setMinimumWidth(220);
    editor->installEventFilter(const_cast<ItemComboboxDelegate *>(this));
    return editor;
}

void ItemComboboxDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    static_cast<QComboBox *>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
}

void ItemComboboxDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                        const QModelIndex &index) const
{
    model->setData(index, QVariant(static_cast<QComboBox *>(editor)->currentText()),
                   Qt::EditRole);
}

void ItemComboboxDelegate::updateEditorGeometry(QWidget *editor,
                                                const QStyleOptionViewItem &option,
                                                const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

ItemTextPopupDelegate::ItemTextPopupDelegate(QObject *parent)
    : QItemDelegate(parent)
{
}

QWidget *ItemTextPopupDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                             const QModelIndex &) const
{
    auto *editor = new MLineEditButton(parent);
    editor->installEventFilter(const_cast<ItemTextPopupDelegate *>(this));
    return editor;
}

void ItemTextPopupDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    startText = index.data(Qt::DisplayRole).toString();
    static_cast<MLineEditButton *>(editor)->setText(startText);
}

void ItemTextPopupDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                         const QModelIndex &index) const
{
    const QString text = static_cast<MLineEditButton *>(editor)->text();
    qDebug() << text;
    if (text != startText)
        model->setData(index, QVariant(text), Qt::EditRole);
}

void ItemTextPopupDelegate::updateEditorGeometry(QWidget *editor,
                                                 const QStyleOptionViewItem &option,
                                                 const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}
