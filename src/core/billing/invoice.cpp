/*
 * Works out what an invoice comes to, where it stands and which words it must carry. Lines are
 * gathered into VAT groups, the groups give base, VAT and total, and the retentions taken off the
 * base leave the amount due. That amount, set against the sum of the payments, goes through one
 * ordered rule that yields the state on a given day. Nothing is cached: the document's methods
 * work the totals out again from its lines at each call, so they follow an edit at once. The rest
 * turns numbers, states and kinds into text or codes.
 */
#include "invoice.h"

#include "core/base/money.h"
#include "core/budget/budgetcalc.h"
#include "core/budget/budgetsummary.h"

#include <QCoreApplication>

#include <algorithm>

namespace {
// Looks the words up at each call, so a change of translator takes effect at once; without a
// translation the Spanish source text itself comes back.
QString text(const char *sourceText)
{
    return QCoreApplication::translate("Invoices", sourceText);
}

// Rates of one group agree to the hundredth of a point.
bool sameRate(double a, double b)
{
    return Money::roundTo(a) == Money::roundTo(b);
}
} // namespace

double InvoiceLine::amount() const
{
    return BudgetCalc::amount(quantity, unitPrice);
}

// Two passes: the first adds line amounts into groups, the second takes VAT once over each charged
// group's base. VAT per line would round differently: two lines of 0.12 at 21 % give 0.03 each,
// 0.06 in all, while their group of 0.24 gives 0.05.
InvoiceTotals InvoiceTotals::of(const QVector<InvoiceLine> &lines, double guaranteeRate,
                                double irpfRate)
{
    InvoiceTotals t;
    for (const InvoiceLine &line : lines) {
        // Exempt lines are told apart by their cause too: each cause is recorded on its own.
        const QString cause =
            line.vatKind == VatKind::Exempt ? line.exemptCause.trimmed() : QString();
        auto group = std::find_if(t.groups.begin(), t.groups.end(), [&](const Group &g) {
            return g.kind == line.vatKind && sameRate(g.rate, line.vatRate) && g.cause == cause;
        });
        if (group == t.groups.end()) {
            // The rate is kept rounded, so a group shows the rate it is matched by. Appending may
            // move the vector's storage, which is why the iterator is taken again afterwards.
            t.groups.append({Money::roundTo(line.vatRate), line.vatKind, 0.0, 0.0, cause});
            group = t.groups.end() - 1;
        }
        // Rounding after each addition keeps binary fractions from building up over many lines.
        group->base = Money::roundTo(group->base + line.amount());
    }
    for (Group &g : t.groups) {
        // Exempt and reverse-charged groups keep a VAT of 0 whatever rate their lines hold, but
        // their base still counts in the invoice's base.
        if (g.kind == VatKind::Charged)
            g.vat = BudgetSummary::percentOf(g.base, g.rate);
        t.base = Money::roundTo(t.base + g.base);
        t.vat = Money::roundTo(t.vat + g.vat);
    }
    t.total = Money::roundTo(t.base + t.vat);
    // Both retentions are taken over the base, not over the total with VAT. With a base of 1000 at
    // 21 %, a guarantee of 5 % and IRPF of 15 %: total 1210, less 50 and 150, leaves 1010 due.
    t.guarantee = BudgetSummary::percentOf(t.base, guaranteeRate);
    t.irpf = BudgetSummary::percentOf(t.base, irpfRate);
    t.due = Money::roundTo(t.total - t.guarantee - t.irpf);
    return t;
}

InvoiceTotals InvoiceDocument::totals() const
{
    return InvoiceTotals::of(lines, header.guaranteeRate, header.irpfRate);
}

// A reversing entry holds the opposite amount, so a plain sum nets it: 100 and then -100 leave 0.
double InvoiceDocument::paid() const
{
    double sum = 0.0;
    for (const InvoicePayment &p : payments)
        sum = Money::roundTo(sum + Money::roundTo(p.amount));
    return sum;
}

// Goes below zero when more was paid than is due, and for a credit not yet paid back.
double InvoiceDocument::outstanding() const
{
    return Money::roundTo(totals().due - paid());
}

InvoiceState InvoiceDocument::state(const QDate &asOf) const
{
    // The amount due comes from the lines, not from the header's stored dueAmount.
    return Invoices::stateOf(header.isIssued(), substitutedById > 0, totals().due, paid(),
                             header.dueOn, asOf, cancelled);
}

namespace Invoices {

QString defaultSeries(bool rectifying)
{
    return rectifying ? QStringLiteral("R") : QStringLiteral("A");
}

QString fullNumber(const QString &series, int fiscalYear, int number)
{
    if (number <= 0)
        return QString();
    // The number is padded to four digits but never cut: 7 gives "2027-0007" and 12345 gives
    // "2027-12345".
    const QString tail =
        QStringLiteral("%1-%2").arg(fiscalYear).arg(number, 4, 10, QLatin1Char('0'));
    return series.trimmed().isEmpty() ? tail : series.trimmed() + QLatin1Char('-') + tail;
}

QString fullNumber(const InvoiceHeader &header)
{
    return fullNumber(header.series, header.fiscalYear, header.number);
}

// The order of the tests is the rule. Draft, cancelled and rectified come before any look at the
// money; paid comes before overdue, so a late but full payment is not overdue; overdue comes
// before partly paid, so part payment does not hide a missed date.
InvoiceState stateOf(bool issued, bool substituted, double due, double paid, const QDate &dueOn,
                     const QDate &asOf, bool cancelled)
{
    if (!issued)
        return InvoiceState::Draft;
    if (cancelled)
        return InvoiceState::Cancelled;
    if (substituted)
        return InvoiceState::Rectified;
    // A credit (a rectifying invoice that lowers what was invoiced) is settled by paying back.
    const double left = Money::roundTo(Money::roundTo(due) - Money::roundTo(paid));
    // The sign of the amount due picks the direction. With -50 due and -20 paid back, -30 is left
    // and it is not settled; at -50 it is. An issued invoice with 0 due and nothing paid counts as
    // paid at once.
    const bool settled = due >= 0 ? left <= 0.0 : left >= 0.0;
    if (settled)
        return InvoiceState::Paid;
    // The due date itself is still in time. Without a valid due date an invoice is never overdue.
    if (dueOn.isValid() && asOf.isValid() && asOf > dueOn)
        return InvoiceState::Overdue;
    // Tested against zero rather than for a positive sum, so a credit paid back in part counts
    // too.
    if (Money::roundTo(paid) != 0.0)
        return InvoiceState::PartlyPaid;
    return InvoiceState::Issued;
}

QString stateText(InvoiceState state)
{
    switch (state) {
    case InvoiceState::Draft:
        return text("Borrador");
    case InvoiceState::Issued:
        return text("Emitida");
    case InvoiceState::PartlyPaid:
        return text("Cobrada en parte");
    case InvoiceState::Paid:
        return text("Cobrada");
    case InvoiceState::Overdue:
        return text("Vencida");
    case InvoiceState::Rectified:
        return text("Rectificada");
    case InvoiceState::Cancelled:
        return text("Anulada");
    }
    // Reached just for a value outside the enum, as the switch has no default.
    return QString();
}

QString reverseChargeLegend()
{
    return text("Inversión del sujeto pasivo (art. 84.Uno.2º.f de la Ley 37/1992, de 28 de "
                "diciembre, del Impuesto sobre el Valor Añadido): el IVA lo declara el "
                "destinatario.");
}

QString exemptLegend(const QString &reason)
{
    const QString why = reason.trimmed();
    return why.isEmpty() ? text("Operación exenta de IVA.")
                         : text("Operación exenta de IVA: %1.").arg(why);
}

QStringList legends(const InvoiceDocument &invoice, const InvoiceHeader *rectified)
{
    QStringList all;
    bool reverse = false;
    // Exempt legends come in line order, and equal texts are printed once. The reverse charge is
    // merely noted here, so its legend appears once, after them.
    for (const InvoiceLine &line : invoice.lines) {
        if (line.vatKind == VatKind::ReverseCharge)
            reverse = true;
        if (line.vatKind == VatKind::Exempt) {
            const QString legend = exemptLegend(line.exemptReason);
            if (!all.contains(legend))
                all.append(legend);
        }
    }
    if (reverse)
        all.append(reverseChargeLegend());
    const InvoiceHeader &h = invoice.header;
    if (h.isRectifying()) {
        // A rectified invoice that is unknown or still a draft has no number to quote, so the
        // general wording is used.
        QString what = rectified && rectified->isIssued()
                           ? text("Factura rectificativa de la factura %1 de %2")
                                 .arg(fullNumber(*rectified),
                                      rectified->issuedOn.toString(QStringLiteral("dd/MM/yyyy")))
                           : text("Factura rectificativa");
        what += h.rectifyKind == RectifyKind::Substitution ? text(", por sustitución.")
                                                           : text(", por diferencias.");
        if (!h.rectifyReason.trimmed().isEmpty())
            what += text(" Motivo: %1.").arg(h.rectifyReason.trimmed());
        all.append(what);
    }
    return all;
}

QString rectifyKindCode(RectifyKind kind)
{
    switch (kind) {
    case RectifyKind::Difference:
        return QStringLiteral("D");
    case RectifyKind::Substitution:
        return QStringLiteral("S");
    case RectifyKind::None:
        break;
    }
    return QString();
}

// Undoes rectifyKindCode. The match is exact: an empty, lower-case or unknown code gives None.
RectifyKind rectifyKindOf(const QString &code)
{
    if (code == QLatin1String("D"))
        return RectifyKind::Difference;
    if (code == QLatin1String("S"))
        return RectifyKind::Substitution;
    return RectifyKind::None;
}

} // namespace Invoices
