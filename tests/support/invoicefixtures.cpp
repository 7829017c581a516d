/*
 * Builds invoice data in memory, then takes it through InvoiceDAO as far as a test needs. Lines
 * from invoiceLine go into invoiceDraft, whose document storedDraft saves and issuedInvoice saves
 * and issues. elementTexts stands apart: it only reads XML.
 */
#include "invoicefixtures.h"

#include "core/billing/invoicedrafts.h"
#include "core/data/invoicedao.h"

#include <QDebug>
#include <QXmlStreamReader>

namespace cuadrix::test {

EnterpriseDAO::Data issuer(const QString &name, const QString &taxCode, const QString &street,
                           const QString &postcode, const QString &city)
{
    EnterpriseDAO::Data d;
    d.name = name;
    d.cif = taxCode;
    d.address = street;
    d.postcode = postcode;
    d.city = city;
    return d;
}

InvoiceLine invoiceLine(const QString &description, double quantity, double price, double rate,
                        VatKind kind, const QString &cause, const QString &reason)
{
    InvoiceLine l;
    l.description = description;
    l.quantity = quantity;
    l.unitPrice = price;
    l.vatRate = rate;
    l.vatKind = kind;
    // Cause and reason have defaults in the declaration, so a line of another kind must drop them
    // here or it would carry an exemption.
    if (kind == VatKind::Exempt) {
        l.exemptReason = reason;
        l.exemptCause = cause;
    }
    return l;
}

InvoiceDocument invoiceDraft(const QVector<InvoiceLine> &lines, const QDate &on)
{
    InvoiceDocument d = InvoiceDrafts::blank(on);
    d.header.customerCode = QStringLiteral("C1");
    d.header.customerName = QStringLiteral("Comunidad de vecinos Portales 5");
    d.header.customerTaxCode = QStringLiteral("H26000000");
    d.header.customerAddress = QStringLiteral("Portales 5, 26001 Logroño");
    d.header.title = QStringLiteral("Reforma de fachada");
    d.lines = lines;
    return d;
}

// The document is taken by value: the id is read from this copy after the save, and the caller's
// own stays unchanged.
int storedDraft(InvoiceDocument d)
{
    QString why;
    if (!InvoiceDAO::save(d, &why)) {
        qWarning().noquote() << why;
        return 0;
    }
    return d.header.id;
}

InvoiceDocument issuedInvoice(InvoiceDocument d, QString *why)
{
    QString problem;
    InvoiceDocument result;
    // Issuing goes by the id in the header, so the save comes first; if it fails, || skips the
    // issue and `problem` keeps the save's reason.
    if (!InvoiceDAO::save(d, &problem) ||
        !InvoiceDAO::issue(d.header.id, &problem, QDate(), &result)) {
        if (why)
            *why = problem;
        else
            qWarning().noquote() << problem;
        return InvoiceDocument();
    }
    return result;
}

QStringList elementTexts(const QByteArray &xml, const QString &name)
{
    QStringList found;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == name)
            found.append(r.readElementText(QXmlStreamReader::IncludeChildElements).simplified());
    }
    return found;
}

} // namespace cuadrix::test
