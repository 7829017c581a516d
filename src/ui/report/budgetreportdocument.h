#pragma once

#include "core/report/budgetreport.h"

#include <QString>
#include <QVector>

#include <memory>
#include <vector>

class QPagedPaintDevice;
class QPainter;

// A budget report drawn on paper, as the set of documents its selection names, each from a
// new page with the firm's and the client's details, and the pages numbered across the set.
// The budget document: the firm's and the client's details on the first page, the
// lines as a table whose heading repeats on every page, the chapters' summary and the totals,
// and "Página N de M" with the budget's code at the foot of every page. In the form with
// measurements, a line with a sheet has it under its title and description, in smaller type,
// and its quantity, price and amount beside the sheet's total.
//
// A row is never split across pages: one that does not fit goes whole to the next page; only
// a row taller than a whole page is cut, between lines of its text. A measurement sheet is
// the exception: it runs on to the next page between two of its rows, under the table's
// heading and its own again. The layout is worked out for the device's page size and
// resolution before anything is painted, so the page count is known on the first page.
class BudgetReportDocument
{
public:
    explicit BudgetReportDocument(BudgetReport report);
    ~BudgetReportDocument();
    BudgetReportDocument(const BudgetReportDocument &) = delete;
    BudgetReportDocument &operator=(const BudgetReportDocument &) = delete;

    const BudgetReport &report() const;
    // The documents printed, in order: the report's selection (the budget when it has none).
    QVector<BudgetReport::Document> documents() const;

    // A4 portrait with the report's margins, for a printer or a PDF writer.
    static void setupPage(QPagedPaintDevice *device);

    // Lays the report out for the device's page (as it is set up) and returns the page count.
    int layout(QPagedPaintDevice *device);
    int pageCount() const;
    // Where the last layout put a document of the set: its first page (-1 when it is not
    // printed) and how many pages it takes.
    int firstPageOf(BudgetReport::Document document) const;
    int pageCountOf(BudgetReport::Document document) const;
    // Where the last layout put things: the pages a table row of the budget (or, without it,
    // of the measurements) is printed on (more than one only for a row cut as a last resort),
    // and whether a page carries a table's heading.
    QVector<int> pagesOfRow(int row) const;
    bool pageHasTableHead(int page) const;
    // Lays the report out and paints every page on the device. False when the device cannot
    // be painted on.
    bool print(QPagedPaintDevice *device);

    // The report as a PDF file, A4 portrait. The file is replaced only when the whole
    // document was written; otherwise `error` says why, in Spanish.
    static bool writePdf(const BudgetReport &report, const QString &file, QString *error);
    // The same PDF in memory: its bytes, or empty with `error` in Spanish.
    static QByteArray pdf(const BudgetReport &report, QString *error);

private:
    class Layout;
    const Layout *lineLayout(int *first) const;
    std::vector<std::unique_ptr<Layout>> m_layouts; // one per document, in print order
    BudgetReport m_report;
};
