#pragma once

#include "core/budget/budgetresources.h"
#include "core/report/budgetreport.h"

#include <QString>

class QPagedPaintDevice;

// A budget's resources on paper ("Recursos del presupuesto"): the firm, the budget's code and
// title, then one table with each group's heading, its resources (code, summary, unit,
// quantity, price, amount) and its total, and the execution price the groups add up to;
// "Página N de M" at the foot. Laid out as HTML by Qt's text layout (PagedTextDocument).
namespace ResourcesReportDocument {

struct Report
{
    BudgetReport::Party company;
    QString code;
    QString title;
    BudgetResources resources;
};

// The document as HTML; every text of the budget is escaped.
QString html(const Report &report);
// Lays out and paints the document on a device set up with BudgetReportDocument::setupPage.
bool print(const Report &report, QPagedPaintDevice *device);
// The document as a PDF file, replaced only when written whole; `error` in Spanish otherwise.
bool writePdf(const Report &report, const QString &file, QString *error);
// "Recursos <code> <title>.pdf", as the budget's own files are named.
QString fileName(const Report &report, const QString &suffix);

} // namespace ResourcesReportDocument
