/*
 * Builds unsaved invoice drafts from a budget, from an advance on it or from a certification. Each
 * begins with the blank ordinary invoice, takes over the client and project, and gets lines of
 * quantity 1 whose price is the amount already worked out. Budgets are priced and summarised
 * before their figures are used, while a certification brings its own. Overheads, where they are
 * listed apart, follow the work as lines of their own.
 */
#include "invoicedrafts.h"

#include "core/base/money.h"
#include "core/budget/budgetsummary.h"

#include <QCoreApplication>
#include <QLocale>

namespace {
QString text(const char *sourceText)
{
    return QCoreApplication::translate("InvoiceDrafts", sourceText);
}

QString dayText(const QDate &day)
{
    // An open end of a period prints as an ellipsis, so the description keeps its shape.
    return day.isValid() ? day.toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("…");
}

// With quantity 1 and the price rounded to the cent, the line's amount is the given figure. The
// VAT kind stays at its default, charged.
InvoiceLine lineOf(const QString &code, const QString &description, double amount, double vatRate)
{
    InvoiceLine l;
    l.code = code;
    l.description = description;
    l.quantity = 1.0;
    l.unitPrice = Money::roundTo(amount);
    l.vatRate = vatRate;
    return l;
}

// GG and BI of `pem` as lines, each when its rate is not 0.
void appendOverheads(QVector<InvoiceLine> &lines, double pem, double generalExpenses,
                     double industrialProfit, double vatRate)
{
    using InvoiceDrafts::rateText;
    // Both percentages are taken over the same PEM, not one on top of the other: for 10000 at 13 %
    // and 6 % the lines are 1300 and 600, not 1300 and 678. A rate of 0 leaves no line.
    if (generalExpenses != 0.0)
        lines.append(lineOf(QString(),
                            text("Gastos generales (%1 %)").arg(rateText(generalExpenses)),
                            BudgetSummary::percentOf(pem, generalExpenses), vatRate));
    if (industrialProfit != 0.0)
        lines.append(lineOf(QString(),
                            text("Beneficio industrial (%1 %)").arg(rateText(industrialProfit)),
                            BudgetSummary::percentOf(pem, industrialProfit), vatRate));
}

// A draft with the budget's client and the budget as its project.
InvoiceDocument forBudget(const BudgetHeader &budget, const QDate &on)
{
    // Of the client just the code and name are copied; tax code and address stay empty in the
    // draft.
    InvoiceDocument d = InvoiceDrafts::blank(on);
    d.header.customerCode = budget.customerCode;
    d.header.customerName = budget.customerName;
    d.header.projectCode = budget.code;
    d.header.projectTitle = budget.title;
    d.header.title = budget.title;
    return d;
}

BudgetSummary summaryOf(const BudgetDocument &budget)
{
    // Pricing changes the document, so it is done on a copy and the caller's budget stays as it
    // was. It must come before the summary, which reads the priced figures.
    BudgetDocument priced = budget;
    priced.price();
    return BudgetSummary::of(priced, budget.header);
}
} // namespace

namespace InvoiceDrafts {

QString rateText(double percent)
{
    QLocale spanish(QLocale::Spanish, QLocale::Spain);
    spanish.setNumberOptions(QLocale::OmitGroupSeparator);
    return spanish.toString(Money::roundTo(percent), 'g', 15);
}

InvoiceDocument blank(const QDate &on)
{
    // The number stays 0, which is what makes it a draft.
    InvoiceDocument d;
    d.header.type = QStringLiteral("FA");
    d.header.series = Invoices::defaultSeries(false);
    d.header.issuedOn = on;
    return d;
}

InvoiceDocument fromBudget(const BudgetDocument &budget, const QDate &on)
{
    InvoiceDocument d = forBudget(budget.header, on);
    const BudgetSummary summary = summaryOf(budget);
    for (const BudgetSummary::Chapter &c : summary.chapters) {
        // Number and title are put in by a single arg call, so a title that itself contains "%1"
        // is left as written.
        const QString what =
            c.number.isEmpty() ? c.title : text("Capítulo %1. %2").arg(c.number, c.title);
        d.lines.append(lineOf(QString(), what, c.amount, summary.taxRate));
    }
    // The overheads are taken over the whole PEM, once, after the chapters, and carry the same VAT
    // rate.
    appendOverheads(d.lines, summary.pem, summary.generalExpensesRate, summary.industrialProfitRate,
                    summary.taxRate);
    return d;
}

InvoiceDocument advance(const BudgetDocument &budget, double percent, const QDate &on)
{
    InvoiceDocument d = forBudget(budget.header, on);
    const BudgetSummary summary = summaryOf(budget);
    // A budget without a title is named by its code, so the quotation marks are never left empty
    // while it has one.
    const QString name = budget.header.title.trimmed().isEmpty() ? budget.header.code
                                                                 : budget.header.title.trimmed();
    // The percentage is of the contract price before this line's VAT: 30 % of 11900 is a line of
    // 3570, to which the invoice adds VAT. No overhead lines are added.
    d.lines.append(lineOf(
        QString(), text("Anticipo del %1 % del presupuesto «%2»").arg(rateText(percent), name),
        BudgetSummary::percentOf(summary.pec, percent), summary.taxRate));
    return d;
}

InvoiceDocument fromCertification(const CertificationFigures &figures, const QDate &on)
{
    InvoiceDocument d = blank(on);
    d.header.customerCode = figures.customerCode;
    d.header.customerName = figures.customerName;
    d.header.projectCode = figures.budgetCode;
    d.header.projectTitle = figures.budgetTitle;
    d.header.certificationId = figures.certificationId;
    d.header.title = text("Certificación nº %1").arg(figures.number);
    // The end of the certified period becomes the operation's date, apart from the invoice's own
    // date.
    d.header.operationOn = figures.periodTo;
    const QString name = figures.budgetTitle.trimmed().isEmpty() ? figures.budgetCode
                                                                 : figures.budgetTitle.trimmed();
    // The number fills the first place by itself; the dates and the name then go in together, so a
    // "%" in the budget's title is not taken for a place to fill.
    d.lines.append(lineOf(QString(),
                          text("Certificación nº %1 (%2 – %3) de «%4»")
                              .arg(figures.number)
                              .arg(dayText(figures.periodFrom), dayText(figures.periodTo), name),
                          figures.periodPem, figures.taxRate));
    // The PEM is rounded first, as the line above rounds it, so the overheads are percentages of
    // the amount the invoice shows.
    appendOverheads(d.lines, Money::roundTo(figures.periodPem), figures.generalExpenses,
                    figures.industrialProfit, figures.taxRate);
    return d;
}

} // namespace InvoiceDrafts
