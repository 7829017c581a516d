#pragma once

#include "invoice.h"

#include "core/budget/budgetdocument.h"

#include <QDate>
#include <QString>

// Drafts to start an invoice from: a budget invoiced whole or in part (an advance), a
// certification of the work done in a period, or nothing (lines typed by hand). They are worked
// out from the records given and touch no database; the draft is then edited and stored by
// InvoiceDAO. A budget is priced as its form prices it (loaded into a TreeModel, then
// BudgetSummary), so a draft's chapters come to the amounts the budget shows.
namespace InvoiceDrafts {

// What invoicing a certification needs to know of it and of its budget.
struct CertificationFigures
{
    int certificationId = 0;
    int number = 0; // 1, 2, ... within its budget
    QDate periodFrom;
    QDate periodTo;
    QString budgetCode;
    QString budgetTitle;
    QString customerCode;
    QString customerName;
    double periodPem = 0.0;        // the material execution amount certified in the period
    double generalExpenses = 0.0;  // GG, percent of the PEM
    double industrialProfit = 0.0; // BI, percent of the PEM
    double taxRate = 21.0;         // percent
};

// An empty ordinary invoice of `on` for typed lines.
InvoiceDocument blank(const QDate &on);
// A budget invoiced whole: one line per chapter at its amount (as the budget prices it), then
// "Gastos generales (13 %)" and "Beneficio industrial (6 %)" when the budget has them; VAT at
// the budget's rate.
InvoiceDocument fromBudget(const BudgetDocument &budget, const QDate &on);
// An advance of `percent` of the budget's contract price, in one line: "Anticipo del 30 % del
// presupuesto «Reforma»".
InvoiceDocument advance(const BudgetDocument &budget, double percent, const QDate &on);
// A certification: "Certificación nº 3 (01/10/2026 – 31/10/2026) de «Reforma»" at the period's
// PEM, then its GG and BI lines.
InvoiceDocument fromCertification(const CertificationFigures &figures, const QDate &on);
// A percentage as the lines say it: "13", "12,5".
QString rateText(double percent);

} // namespace InvoiceDrafts
