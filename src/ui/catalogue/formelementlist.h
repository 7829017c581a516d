#pragma once

#include "ui/report/sheetexport.h"

#include <QHash>
#include <QModelIndex>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

class CatalogueTreePane;
class ChosenRowsModel;
class ListFilterModel;
class MSqlQueryModel;
class FilterTableHeader;
class QAbstractItemModel;
class QLineEdit;

namespace Ui {
class formElementList;
}

// The catalogue in a dock: every element with its class, kind, code, title, prices and state;
// filtered per column, opened, created, duplicated and deleted here, and dragged by code onto
// budgets and compositions. The list is read with `ElementDAO::fillList`; its context menu also
// exports it as a spreadsheet (`exportSpreadsheet`). The search box above it (made in code)
// shows only the rows of the codes CatalogueSearch finds, in its order, matched to the rows by
// a code-to-row table made once per load; its tooltip tells the search's limitation, if any.
class formElementList : public QWidget
{
    Q_OBJECT
public:
    explicit formElementList(QWidget *parent = nullptr);
    ~formElementList() override;

    void updateList();
    void openDocument(QModelIndex index);

    // The list as it is shown: every element the filters let through.
    QAbstractItemModel *listModel() const;
    Ui::formElementList *form() const { return ui; }
    // The catalogue by chapters, shown instead of the list when "Árbol" is chosen.
    CatalogueTreePane *treePane() const { return m_tree; }
    // The filter text of each column, as the filter boxes announced it.
    void setColumnFilter(int column, const QString &text);
    // The search box above the list: as the user types, the list shows the elements found
    // (CatalogueSearch), best first; an empty box shows them all again.
    QLineEdit *searchBox() const { return m_search; }
    void search(const QString &typed);
    // "Exportar a Excel" / "Exportar a CSV" (the list's context menu and the ribbon): the list
    // as it is shown, filters applied, to a file the user chooses. False when nothing was
    // written.
    bool exportSpreadsheet(SheetExport::Format format);
    // The drag payload for a pressed cell: the code of its element.
    static QString dragText(const QModelIndex &index);
    // The picture under the cursor while dragging: the text on a yellow rounded label.
    static QPixmap dragPixmap(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Narrow, the list's buttons show only their icons.
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void on_buttonNew_clicked();
    void on_buttonEdit_clicked();
    void on_buttonClone_clicked();
    void on_buttonDelete_clicked();
    void on_buttonUpdate_clicked();
    void on_tableView_doubleClicked(const QModelIndex &index);
    void startDrag(QModelIndex index);

private:
    Ui::formElementList *ui;
    MSqlQueryModel *m_model;
    ListFilterModel *m_filter;
    ChosenRowsModel *m_found; // the rows the search found, the list's rows while it shows them
    QHash<QString, int> m_rowOfCode; // each element's row in m_model, once per load
    int m_sortColumn = -1;           // the list's order before the search
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QLineEdit *m_search;
    CatalogueTreePane *m_tree = nullptr;
};
