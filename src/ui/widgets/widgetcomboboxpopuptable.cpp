#include "widgetcomboboxpopuptable.h"
#include "ui_widgetcomboboxpopuptable.h"

#include "core/data/elementdao.h"
#include "ui/widgets/frameless.h"

#include <QApplication>
#include <QSqlQueryModel>

widgetComboboxPopupTable::widgetComboboxPopupTable(QWidget *parent)
    : QWidget(parent), ui(new Ui::widgetComboboxPopupTable)
{
    ui->setupUi(this);
    connect(qApp, &QApplication::focusChanged, this, &widgetComboboxPopupTable::on_focusChanged);
    FrameLess frameless(this);
}

widgetComboboxPopupTable::~widgetComboboxPopupTable()
{
    delete ui;
    delete m_model;
}

void widgetComboboxPopupTable::setModel(QSqlQueryModel *model)
{
    if (m_model != model)
        delete m_model;
    m_model = model;
    ui->tableView->setModel(model);
}

void widgetComboboxPopupTable::showCatalogue()
{
    if (m_model)
        ElementDAO::fillList(m_model);
}

void widgetComboboxPopupTable::SelectValues()
{
    QStringList values;
    if (ui->tableView->selectionModel()) {
        const QModelIndexList rows = ui->tableView->selectionModel()->selectedRows(2);
        for (const QModelIndex &index : rows)
            values << index.data(Qt::DisplayRole).toString();
    }
    emit onSelect(values);
    hide();
}

void widgetComboboxPopupTable::on_tableView_doubleClicked(const QModelIndex &)
{
    SelectValues();
}

void widgetComboboxPopupTable::on_buttonSelect_clicked()
{
    SelectValues();
}

void widgetComboboxPopupTable::on_focusChanged(QWidget *, QWidget *now)
{
    if (now != this && !isAncestorOf(now))
        hide();
}
