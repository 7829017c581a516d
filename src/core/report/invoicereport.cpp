/*
 * Gathers what an invoice prints into plain fields and ready-made labels. of() does the work: it
 * picks the parties according to whether the invoice is issued, copies the lines, and takes
 * totals, state, legends and check address from the billing code. vatText() and taxRows() word the
 * same three VAT kinds, briefly for a line's column and in full for the tax table, and share
 * rateText() for the figure. fileName() relies on the number and client that of() has set.
 */
#include "invoicereport.h"

#include "core/base/money.h"
#include "core/data/enterprisedao.h"
#include "core/data/invoicingmodedao.h"
#include "core/data/thirddao.h"

namespace {
// Blank lines are dropped and the rest trimmed, so an empty stored address gives an empty list,
// which of() can test with isEmpty().
QStringList addressLines(const QString &stored)
{
    QStringList lines;
    for (const QString &part : stored.split(QLatin1Char('\n'))) {
        if (!part.trimmed().isEmpty())
            lines << part.trimmed();
    }
    return lines;
}

QString rateText(double rate)
{
    QString text = Money::number(rate, 2);
    const QString point = QStringLiteral(",");
    // Zeros are cut only while there is a comma, so that a whole number such as "10" keeps its
    // own. "21,00" becomes "21," here and then "21" below; "5,20" becomes "5,2".
    while (text.contains(point) && text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(point))
        text.chop(1);
    return text;
}
} // namespace

QString InvoiceReport::vatText(const InvoiceLine &line)
{
    // Exempt and reverse-charged lines return their word whatever rate they carry; only a charged
    // line goes on to print it.
    switch (line.vatKind) {
    case VatKind::Exempt:
        return QStringLiteral("Exento");
    case VatKind::ReverseCharge:
        return QStringLiteral("ISP");
    case VatKind::Charged:
        break;
    }
    return rateText(line.vatRate) + QStringLiteral(" %");
}

QVector<InvoiceReport::TaxRow> InvoiceReport::taxRows(const InvoiceTotals &totals)
{
    QVector<TaxRow> rows;
    for (const InvoiceTotals::Group &g : totals.groups) {
        TaxRow row;
        row.base = g.base;
        row.rate = g.rate;
        row.vat = g.vat;
        row.charged = g.kind == VatKind::Charged;
        // An exempt group names its cause in brackets when it has one. Rows keep the order of the
        // groups.
        row.label = g.kind == VatKind::Exempt
                        ? (g.cause.isEmpty() ? QStringLiteral("Exento")
                                             : QStringLiteral("Exento (%1)").arg(g.cause))
                    : g.kind == VatKind::ReverseCharge
                        ? QStringLiteral("Inversión del sujeto pasivo")
                        : QStringLiteral("IVA %1 %").arg(rateText(g.rate));
        rows.append(row);
    }
    return rows;
}

InvoiceReport InvoiceReport::of(const InvoiceDocument &invoice, const QDate &asOf,
                                const InvoiceHeader *rectified, InvoiceQr::Service service)
{
    const InvoiceHeader &h = invoice.header;
    InvoiceReport r;
    r.number = Invoices::fullNumber(h);
    // Being a draft is tested first, so a rectifying invoice that is not yet issued is still
    // titled as a draft.
    r.title = !h.isIssued()      ? QStringLiteral("Borrador de factura")
              : h.isRectifying() ? QStringLiteral("Factura rectificativa")
                                 : QStringLiteral("Factura");
    r.issuedOn = h.issuedOn;
    if (h.operationOn.isValid() && h.operationOn != h.issuedOn)
        r.operationOn = h.operationOn;
    r.dueOn = h.dueOn;
    const BudgetReport::Party company = EnterpriseDAO::ownParty();
    // An issued invoice prints the names, tax codes and addresses stored in its header, so later
    // changes to the company or client do not alter them. Phone, email and, below, the logo come
    // from the company's current details.
    if (h.isIssued()) {
        r.issuer.name = h.issuerName;
        r.issuer.taxCode = h.issuerTaxCode;
        r.issuer.address = addressLines(h.issuerAddress);
        r.issuer.phone = company.phone;
        r.issuer.email = company.email;
        r.client.name = h.customerName;
        r.client.taxCode = h.customerTaxCode;
        r.client.address = addressLines(h.customerAddress);
    } else {
        r.issuer = company;
        r.client = ThirdDAO::clientParty(h.customerCode, h.customerName);
        // For a draft, the header fills in a tax code or address that the client's record lacks,
        // each on its own.
        if (r.client.taxCode.isEmpty())
            r.client.taxCode = h.customerTaxCode;
        if (r.client.address.isEmpty())
            r.client.address = addressLines(h.customerAddress);
    }
    r.issuer.logo = company.logo;
    if (!h.projectCode.isEmpty())
        r.work = h.projectTitle.isEmpty()
                     ? QStringLiteral("Presupuesto %1").arg(h.projectCode)
                     : QStringLiteral("Presupuesto %1 «%2»").arg(h.projectCode, h.projectTitle);
    for (const InvoiceLine &l : invoice.lines)
        r.lines.append({l.description, l.unit, l.quantity, l.unitPrice, l.amount(), vatText(l)});
    // Worked out once, so the tax rows and the amounts below come from the same figures.
    const InvoiceTotals totals = invoice.totals();
    r.taxes = taxRows(totals);
    r.base = totals.base;
    r.vat = totals.vat;
    r.total = totals.total;
    r.guaranteeRate = h.guaranteeRate;
    r.guarantee = totals.guarantee;
    r.irpfRate = h.irpfRate;
    r.irpf = totals.irpf;
    r.due = totals.due;
    // What was received: a payment taken back and the entry that takes it back cancel out, and
    // stay in the form's history only.
    for (const InvoicePayment &p : invoice.payments) {
        if (!p.isReversal() && !p.isReversed())
            r.payments.append({p.paidOn, p.amount, p.note});
    }
    r.paid = invoice.paid();
    r.outstanding = invoice.outstanding();
    r.state = Invoices::stateText(invoice.state(asOf));
    r.legends = Invoices::legends(invoice, rectified);
    r.notes = h.description;
    // Only an issued invoice has its mode looked up; a draft takes Verifactu as a placeholder, and
    // `verifiable` also requires a check address.
    const InvoicingMode::Mode mode =
        h.isIssued() ? InvoicingModeDAO::ofInvoice(h.id) : InvoicingMode::Mode::Verifactu;
    r.checkUrl = InvoiceQr::url(invoice, service, mode);
    r.verifiable = !r.checkUrl.isEmpty() && mode == InvoicingMode::Mode::Verifactu;
    return r;
}

QString InvoiceReport::fileName(const QString &suffix) const
{
    // A draft has no number, so its file name starts with "Factura Borrador", followed by the
    // client's name.
    const QString name = number.isEmpty() ? QStringLiteral("Borrador") : number;
    return BudgetReport::fileName(QStringLiteral("Factura ") + name, client.name, suffix);
}
