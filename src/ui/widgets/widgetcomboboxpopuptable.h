#pragma once

#include <QModelIndex>
#include <QStringList>
#include <QWidget>

class QSqlQueryModel;

namespace Ui {
class widgetComboboxPopupTable;
}

// A frameless pop-up table of catalogue elements to pick codes from.
class widgetComboboxPopupTable : public QWidget
{
    Q_OBJECT
public:
    explicit widgetComboboxPopupTable(QWidget *parent = nullptr);
    ~widgetComboboxPopupTable() override;

    // Takes the model over and shows it.
    void setModel(QSqlQueryModel *model);
    // Fills the table with the open company's element list; every row stays reachable.
    void showCatalogue();
    void SelectValues();

    Ui::widgetComboboxPopupTable *form() const { return ui; }

signals:
    void onSelect(QStringList aList);

private slots:
    void on_tableView_doubleClicked(const QModelIndex &index);
    void on_buttonSelect_clicked();
    void on_focusChanged(QWidget *old, QWidget *now);

private:
    Ui::widgetComboboxPopupTable *ui;
    QSqlQueryModel *m_model = nullptr;
};
