#pragma once

#include "core/budget/budgetresources.h"
#include "ui/report/resourcesreportdocument.h"

#include <QWidget>

#include <functional>
#include <memory>

class QPushButton;
class QStandardItemModel;
class QTreeView;
class TreeModel;

// The "Recursos" tab of a budget: its basic resources grouped by class (BudgetResources), one
// heading row per group with its total and the execution price at the end, with "Imprimir" and
// "Exportar PDF". It follows the budget's lines, working them out again only while it shows:
// a change made while it is hidden is worked out when it is shown, and one made while it shows
// on the next turn of the event loop (an edit announces its cells in several runs). Its
// catalogue remembers each code's description and parts until an element changes
// (`Changes::elementsChanged`, which also works the tab out again). While the tab is in front
// the ribbon's "Imprimir" and "Exportar PDF" are its own.
class ResourcesView : public QWidget
{
    Q_OBJECT
public:
    enum Column { Code, Title, Unit, Quantity, Price, Amount, ColumnCount };

    explicit ResourcesView(TreeModel *lines, QWidget *parent = nullptr);
    ~ResourcesView() override;

    // The budget's code, title and firm as the printed resources name them, asked for when
    // they are printed.
    void setHeading(std::function<ResourcesReportDocument::Report()> heading)
    {
        m_heading = std::move(heading);
    }

    // Works the resources out and shows them now.
    void refresh();
    // Whether the lines changed since the resources were last worked out.
    bool isStale() const { return m_stale; }
    const BudgetResources &resources() const { return m_resources; }
    QTreeView *tree() const { return m_tree; }
    QStandardItemModel *table() const { return m_table; }

    // The resources as printed, worked out from the lines as they are now.
    ResourcesReportDocument::Report report();
    // The print preview, from which the user prints or cancels.
    void printReport();
    // Asks for a file name and writes the resources there as PDF. False when nothing was written.
    bool exportPdf();

protected:
    void showEvent(QShowEvent *event) override;

private:
    class Catalogue;
    void linesChanged();

    TreeModel *m_lines;
    QTreeView *m_tree;
    QStandardItemModel *m_table;
    BudgetResources m_resources;
    std::unique_ptr<Catalogue> m_catalogue;
    std::function<ResourcesReportDocument::Report()> m_heading;
    bool m_stale = true;
    bool m_scheduled = false;
};
