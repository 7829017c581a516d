/*
 * Works out the basic resources of a budget and shows them as a tree of groups, which can also be
 * printed or written as PDF. A change in the lines' model marks the result stale; linesChanged
 * then queues one refresh if the tab is visible, and otherwise showEvent does it later. refresh
 * replaces both the kept resources and the table's rows, so the two agree. Printing and exporting
 * start from report(), which refreshes a stale result first, even in a hidden tab. The catalogue
 * cache outlives the refreshes and is dropped when an element changes.
 */
#include "resourcesview.h"

#include "core/base/money.h"
#include "core/budget/expansion.h"
#include "core/budget/treemodel.h"
#include "core/data/cataloguesource.h"
#include "core/data/changes.h"
#include "core/data/connections.h"
#include "ui/app/prompts.h"
#include "ui/report/budgetreportdocument.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

// The open company's catalogue, each code described and its parts read once: the tab works
// the resources out again at every change of the lines, the catalogue changes seldom.
class ResourcesView::Catalogue : public Expansion::Source
{
public:
    // On a code's first use the source is asked with a probe that holds only the code, so the
    // stored answer owes nothing to the caller's line. A code the catalogue does not know is
    // stored too, and is not looked up again.
    bool describe(Expansion::Line &line) override
    {
        auto found = m_described.constFind(line.line.code);
        if (found == m_described.constEnd()) {
            Expansion::Line probe;
            probe.line.code = line.line.code;
            probe.known = m_source.describe(probe);
            found = m_described.insert(line.line.code, probe);
        }
        if (!found->known)
            return false;
        line.line.title = found->line.title;
        line.line.description = found->line.description;
        line.line.unit = found->line.unit;
        line.line.type = found->line.type;
        line.composed = found->composed;
        // A composed line keeps the price it came with; only a line without parts takes the
        // catalogue's.
        if (!line.composed)
            line.line.unitPrice = found->line.unitPrice;
        return true;
    }
    // Kept by code alone, so the answer to the first line asked about serves all later lines with
    // that code. An empty list is remembered as well.
    QVector<Expansion::Part> parts(const Expansion::Line &line) override
    {
        auto found = m_parts.constFind(line.line.code);
        if (found == m_parts.constEnd())
            found = m_parts.insert(line.line.code, m_source.parts(line));
        return *found;
    }
    // Not remembered: the answer depends on the path taken to the part, not just on a code.
    bool keepCircular(const Expansion::Part &part, const QStringList &path) override
    {
        return m_source.keepCircular(part, path);
    }

private:
    Expansion::CatalogueSource m_source;
    // Entries are never removed one by one; the whole Catalogue is thrown away when an element
    // changes.
    QHash<QString, Expansion::Line> m_described;
    QHash<QString, QVector<Expansion::Part>> m_parts;
};

namespace {
// The position of a text is its column, so callers give the texts in the order of the Column enum.
// Right alignment from Quantity on relies on the figures being the last columns there. The model
// owns the items once the row is appended.
QList<QStandardItem *> rowItems(const QStringList &texts, bool bold)
{
    QList<QStandardItem *> items;
    for (int c = 0; c < texts.size(); ++c) {
        auto *item = new QStandardItem(texts.at(c));
        item->setEditable(false);
        if (c >= ResourcesView::Quantity)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (bold) {
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
        }
        items.append(item);
    }
    return items;
}
} // namespace

ResourcesView::ResourcesView(TreeModel *lines, QWidget *parent)
    : QWidget(parent)
    , m_lines(lines)
    , m_tree(new QTreeView(this))
    , m_table(new QStandardItemModel(0, ColumnCount, this))
{
    m_table->setHorizontalHeaderLabels(
        {tr("Código"), tr("Resumen"), tr("Ud"), tr("Cantidad"), tr("Precio"), tr("Importe")});
    m_tree->setObjectName(QStringLiteral("treeResources"));
    m_tree->setModel(m_table);
    m_tree->setUniformRowHeights(true);
    m_tree->setAlternatingRowColors(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The last section would otherwise take the spare width too, which is meant for Title alone.
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(Title, QHeaderView::Stretch);
    for (const int c : {Unit, Quantity, Price, Amount})
        m_tree->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);

    auto *print = new QPushButton(tr("Imprimir"), this);
    print->setObjectName(QStringLiteral("buttonPrintResources"));
    print->setToolTip(tr("Muestra los recursos del presupuesto para imprimirlos"));
    auto *pdf = new QPushButton(tr("Exportar PDF"), this);
    pdf->setObjectName(QStringLiteral("buttonPdfResources"));
    pdf->setToolTip(tr("Guarda los recursos del presupuesto en un archivo PDF"));
    connect(print, &QPushButton::clicked, this, &ResourcesView::printReport);
    connect(pdf, &QPushButton::clicked, this, [this] { exportPdf(); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(print);
    buttons->addWidget(pdf);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tree);
    layout->addLayout(buttons);

    // Each of these signals can change the result, and since everything is worked out again, their
    // arguments are not needed.
    connect(lines, &QAbstractItemModel::rowsInserted, this, &ResourcesView::linesChanged);
    connect(lines, &QAbstractItemModel::rowsRemoved, this, &ResourcesView::linesChanged);
    connect(lines, &QAbstractItemModel::rowsMoved, this, &ResourcesView::linesChanged);
    connect(lines, &QAbstractItemModel::dataChanged, this, &ResourcesView::linesChanged);
    connect(lines, &QAbstractItemModel::modelReset, this, &ResourcesView::linesChanged);
    connect(lines, &QAbstractItemModel::layoutChanged, this, &ResourcesView::linesChanged);
    // An element changed: its parts and prices are read again.
    connect(Changes::instance(), &Changes::elementsChanged, this, [this] {
        m_catalogue.reset();
        linesChanged();
    });
}

// Defined here because destroying the unique_ptr needs the complete Catalogue, which the header
// only declares.
ResourcesView::~ResourcesView() = default;

// The flag is set at once, so isStale() and report() are right even before the queued refresh
// runs. Three dataChanged signals in one edit set it three times but start one timer.
void ResourcesView::linesChanged()
{
    m_stale = true;
    // An edit announces its cells in several runs: worked out once, after them all.
    if (isVisible() && !m_scheduled) {
        m_scheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_scheduled = false;
            // Checked again because report() may have refreshed in the meantime, or the tab may
            // have been hidden; in that case it stays stale for showEvent.
            if (m_stale && isVisible())
                refresh();
        });
    }
}

void ResourcesView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_stale)
        refresh();
}

void ResourcesView::refresh()
{
    m_stale = false;
    // The lines priced by their own price are broken down by the open company's catalogue.
    if (Connections::company().isValid()) {
        // Made on first need and kept for later refreshes. With no valid company connection the
        // resources come from the lines alone.
        if (!m_catalogue)
            m_catalogue = std::make_unique<Catalogue>();
        m_resources = BudgetResources::fromTree(*m_lines, m_catalogue.get());
    } else {
        m_resources = BudgetResources::fromTree(*m_lines);
    }
    // Removing the rows keeps the column headings, which clear() would take away with them.
    m_table->removeRows(0, m_table->rowCount());
    for (const BudgetResources::Group &g : m_resources.groups) {
        if (g.rows.isEmpty())
            continue;
        QList<QStandardItem *> heading =
            rowItems({BudgetResources::kindLabel(g.kind), QString(), QString(), QString(),
                      QString(), Money::format(g.total)},
                     true);
        for (const ResourceRow &r : g.rows) {
            // The rows hang from the heading's first item, since a tree view shows the children of
            // the first column only. A share has no quantity or price to show, just its amount.
            heading.first()->appendRow(
                rowItems({r.code, r.title, r.unit,
                          r.share ? QString() : Money::number(r.quantity, Money::maxDecimals),
                          r.share ? QString() : Money::unitPrice(r.price), Money::format(r.amount)},
                         false));
        }
        m_table->appendRow(heading);
    }
    m_table->appendRow(rowItems({tr("Total"), tr("Presupuesto de ejecución material"), QString(),
                                 QString(), QString(), Money::format(m_resources.pem)},
                                true));
    // The rows are new at each refresh and would start closed. They are opened before the Code
    // column is measured, so that the codes inside the groups count for its width.
    m_tree->expandAll();
    // Room for the groups' names and the longest code.
    m_tree->resizeColumnToContents(Code);
}

// The heading function fills in the budget's details and the resources are set after it, so
// whatever it left there is replaced. The report holds its own copy and does not follow later
// changes.
ResourcesReportDocument::Report ResourcesView::report()
{
    ResourcesReportDocument::Report r;
    if (m_heading)
        r = m_heading();
    if (m_stale)
        refresh();
    r.resources = m_resources;
    return r;
}

void ResourcesView::printReport()
{
    const ResourcesReportDocument::Report r = report();
    QPrinter printer(QPrinter::HighResolution);
    BudgetReportDocument::setupPage(&printer);
    printer.setDocName(ResourcesReportDocument::fileName(r, QString()));
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("resourcesPrintPreview"));
    preview.setWindowTitle(tr("Imprimir recursos de %1").arg(r.code));
    // The preview can ask for the pages more than once, for instance after a change of paper, and
    // each time prints the same report. Capturing it by reference works because exec() returns
    // before r goes away.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [&r](QPrinter *target) { ResourcesReportDocument::print(r, target); });
    preview.exec();
}

// The report is made before the file name is asked for, as the proposed name comes from it.
bool ResourcesView::exportPdf()
{
    const ResourcesReportDocument::Report r = report();
    return Prompts::saveToFile(
        this, tr("Exportar PDF"), ResourcesReportDocument::fileName(r, QStringLiteral(".pdf")),
        tr("Documentos PDF (*.pdf)"), QStringLiteral(".pdf"),
        [&r](const QString &file, QString *error) {
            return ResourcesReportDocument::writePdf(r, file, error);
        },
        tr("PDF guardado en «%1»."));
}
