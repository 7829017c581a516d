/*
 * Declares a widget that keeps the query model, the filter proxy over it and the filtering table
 * header together, so that a refresh, a filter change and a row action work on the same rows.
 */
#pragma once

#include <QModelIndex>
#include <QWidget>

class FilterTableHeader;
class QSqlQueryModel;
class ListFilterModel;

namespace Ui {
class formThirdList;
}

// The company's clients and suppliers in a dock, filtered per column; opened, created and
// deleted here.
class formThirdList : public QWidget
{
    Q_OBJECT
public:
    explicit formThirdList(QWidget *parent = nullptr);
    ~formThirdList() override;

    void updateList();
    void applyFilter();
    // Accepts an index of any column, since the ID is read from column 0 of its row; an invalid
    // index is ignored.
    void openDocument(QModelIndex index);

    QSqlQueryModel *listModel() const { return model; }
    ListFilterModel *proxy() const { return m_proxy; }
    FilterTableHeader *header() const { return filterHeader; }
    Ui::formThirdList *form() const { return ui; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void on_buttonNew_clicked();
    void on_buttonEdit_clicked();
    void on_buttonClone_clicked();
    void on_buttonDelete_clicked();
    void on_buttonUpdate_clicked();
    void on_tableView_doubleClicked(const QModelIndex &index);

private:
    Ui::formThirdList *ui;
    QSqlQueryModel *model;
    ListFilterModel *m_proxy;
    FilterTableHeader *filterHeader;
};
