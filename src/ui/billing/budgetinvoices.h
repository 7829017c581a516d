#pragma once

#include <QString>

class DocumentRegistry;
class FormInvoice;
class QWidget;

// "Facturar presupuesto" and "Anticipo": a draft invoice of a stored budget, in a tab of its
// own. They are the budget kind's commands, run from the "Facturación" tab of the ribbon on the
// budget in front.
namespace BudgetInvoices {
// A draft invoice of the stored budget `code` in a new tab of `documents`: the whole budget
// (100) or an advance of `percent` of its contract price, asked and told over `parent`. What is
// invoiced already, or certified to be invoiced, is not invoiced twice unasked. Null, told why,
// when the budget is not stored or the user declines.
FormInvoice *draft(QWidget *parent, DocumentRegistry &documents, const QString &code,
                   double percent = 100.0);
} // namespace BudgetInvoices
