#include "mlineeditbutton.h"
#include "ui_widgetcomboboxpopuptable.h"

#include "core/models/msqlquerymodel.h"
#include "ui/workspace/documentregistry.h"
#include "ui/workspace/formbase.h"
#include "widgetcomboboxpopuptable.h"

#include <QAction>
#include <QHeaderView>

MLineEditButton::MLineEditButton(QWidget *parent) : QLineEdit(parent)
{
    QAction *open =
        addAction(QIcon(":/resources/icons/down-arrow.svg"), QLineEdit::TrailingPosition);
    open->setObjectName("actionPopup");
    open->setToolTip(tr("Elegir del catálogo"));
    connect(open, &QAction::triggered, this, &MLineEditButton::onPopupShow);
}

widgetComboboxPopupTable *MLineEditButton::popup() const
{
    return m_popup;
}

void MLineEditButton::onPopupShow()
{
    auto *popup = new widgetComboboxPopupTable(this);
    popup->setModel(new MSqlQueryModel(nullptr));
    connect(popup->form()->buttonNew, &QPushButton::clicked, this,
            &MLineEditButton::onPopupNewButton_release);
    connect(popup->form()->buttonEdit, &QPushButton::clicked, this,
            &MLineEditButton::onPopupEditButton_release);
    connect(popup, &widgetComboboxPopupTable::onSelect, this, &MLineEditButton::getValuesFromPopup);
    popup->showCatalogue();

    QTableView *table = popup->form()->tableView;
    const int widths[] = {40, 70, 120, 250, 50, 70, 70};
    for (int column = 0; column < 7; ++column)
        table->setColumnWidth(column, widths[column]);
    const char *titles[] = {"Tipo", "Clase", "Código", "Resumen", "Coste", "Venta", "Activo"};
    for (int column = 0; column < 7; ++column)
        table->model()->setHeaderData(column, Qt::Horizontal, tr(titles[column]), Qt::EditRole);
    popup->move(mapToGlobal(QPoint(0, height() - 1)));
    popup->show();
    m_popup = popup;
}

void MLineEditButton::getValuesFromPopup(QStringList values)
{
    // Nothing chosen: the text stays as it was.
    if (!values.isEmpty())
        setText(values.first());
}

void MLineEditButton::onPopupNewButton_release()
{
    DocumentRegistry *documents = DocumentRegistry::of(this);
    if (!documents)
        return;
    if (formBase *form = documents->create(DocumentKinds::element))
        form->show();
}

void MLineEditButton::onPopupEditButton_release() {}
