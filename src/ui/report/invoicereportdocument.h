#pragma once

#include "core/report/invoicereport.h"

#include <QString>

class QPagedPaintDevice;

// An invoice on paper: the firm (logo, name, tax code, address) and the invoice's title,
// number and dates at the top, the client's box, the lines, the bases and VAT per rate, the
// total, the retentions and what is due, the legends, the payments and the notes; "Página N de
// M" at the foot. Laid out as HTML by Qt's text layout (PagedTextDocument).
// An issued invoice's QR block comes first on the invoice, centred: "QR tributario:" above the
// code, at the invoice's own text size (8.5 pt); for a VERI*FACTU invoice the agency's phrase
// and "VERI*FACTU" under it; then the host the invoice is checked on. The code's modules are
// 35 mm wide on paper, its quiet zone around them: a PagedTextDocument::Drawing, so it keeps
// its size and edges on a printer, a PDF or the preview.
namespace InvoiceReportDocument {

// The invoice as HTML; every text of the invoice is escaped.
QString html(const InvoiceReport &report);
// Lays out and paints the invoice on a device set up with BudgetReportDocument::setupPage.
bool print(const InvoiceReport &report, QPagedPaintDevice *device);
// The invoice as a PDF file, replaced only when written whole; `error` in Spanish otherwise.
bool writePdf(const InvoiceReport &report, const QString &file, QString *error);

} // namespace InvoiceReportDocument
