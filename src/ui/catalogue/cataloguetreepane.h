#pragma once

#include <QWidget>

class CatalogueTreeModel;
class QBoxLayout;
class QTableWidget;
class QTextBrowser;
class QTreeView;

// The catalogue as the price databases arrange it: their chapter trees, opened a level at a
// time, with the long text and the breakdown of the element chosen below. Elements and whole
// chapters are dragged from it onto budgets. It lives in the "Elementos" dock
// (`formElementList::treePane`); when the catalogue changes it reads the tree again with the
// chapters that were open still open and the element chosen still chosen, as far as they are
// still there.
class CatalogueTreePane : public QWidget
{
    Q_OBJECT
public:
    explicit CatalogueTreePane(QWidget *parent = nullptr);

    // Puts a pane into `layout` after `list`, hidden, with the "Lista" / "Árbol" toggle
    // above: the list and the tree take turns in the same place.
    static CatalogueTreePane *attach(QWidget *list, QBoxLayout *layout);

    CatalogueTreeModel *model() const { return m_model; }
    QTreeView *view() const { return m_view; }
    // Reads the tree again (the catalogue changed).
    void reload();

signals:
    // An element was double-clicked: to be opened.
    void elementActivated(const QString &code);

private:
    void showDetails(const QModelIndex &index);

    CatalogueTreeModel *m_model;
    QTreeView *m_view;
    QTextBrowser *m_text;
    QTableWidget *m_breakdown;
};
