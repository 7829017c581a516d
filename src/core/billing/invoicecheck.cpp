/*
 * Checks an issued invoice against what was recorded of it, and gives each mismatch as a Spanish
 * phrase. The record is first built again from the invoice's header and compared field by field;
 * for a cancellation record the check ends there. For an issue record the totals of the lines, the
 * parties and breakdown read from the record's XML, and finally the fingerprint of the printed
 * content are compared as well. Each step sees changes the earlier ones can miss, and a mismatch
 * in one does not stop the next.
 */
#include "invoicecheck.h"

#include "invoice.h"

#include "core/base/money.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

namespace InvoiceCheck {
namespace {
QString text(const char *sourceText)
{
    return QCoreApplication::translate("InvoiceCheck", sourceText);
}

// Every figure as the double it is, so that the same stored number gives the same text.
QString figure(double value)
{
    // Seventeen significant digits tell any two different doubles apart, so even a change too
    // small to show to the cent alters the fingerprint.
    return QString::number(value, 'g', 17);
}

QString day(const QDate &date)
{
    // A missing date becomes an empty text and so still holds its place in the fingerprint.
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

// A name or a tax code as compared: blanks folded, and a tax code without separators nor case.
QString asName(const QString &name)
{
    return name.simplified();
}

// Whether a name as a record says it is the one stored: the same, or its start when the record
// keeps fewer characters than the name has.
bool sameName(const QString &stored, const QString &said)
{
    // The shortened form is accepted from 100 characters on. A record holding the first 120
    // characters of a 130-character name matches, while "Ana" does not match "Ana López". Blanks
    // are folded on both sides first, so a name cut just after a space still matches.
    const QString s = asName(stored);
    const QString d = asName(said);
    return d == s || (d.size() >= 100 && s.startsWith(d));
}

QString asTaxCode(const QString &code)
{
    // "b-12.345" and "B12345" both become "B12345".
    QString folded;
    for (const QChar c : code) {
        if (c.isLetterOrNumber())
            folded.append(c.toUpper());
    }
    return folded;
}

// What an issue record's XML says of the parties and the breakdown.
struct Recorded
{
    // True once the XML was read to its end without error; otherwise differences leaves out the
    // comparisons that need it.
    bool read = false;
    QString issuerName;
    QString customerName;
    QString customerTaxCode;
    bool hasCustomer = false;
    double base = 0.0; // the breakdown's bases summed
    bool hasBreakdown = false;
};

// Walks the XML once, matching local element names, so namespace prefixes play no part. Two flags
// follow the recipient: a name or tax code counts as the customer's just inside the first
// IDDestinatario, since the same element names may stand elsewhere in the record.
Recorded recorded(const QByteArray &xml)
{
    Recorded r;
    if (xml.isEmpty())
        return r;
    QXmlStreamReader reader(xml);
    bool inRecipient = false;
    bool firstRecipient = true;
    while (!reader.atEnd()) {
        reader.readNext();
        // Leaving a recipient closes it for good: firstRecipient turns false, so the data of a
        // second one cannot overwrite the first.
        if (reader.isEndElement() && reader.name() == QLatin1String("IDDestinatario")) {
            inRecipient = false;
            firstRecipient = false;
            continue;
        }
        if (!reader.isStartElement())
            continue;
        const QStringRef name = reader.name();
        if (name == QLatin1String("IDDestinatario")) {
            inRecipient = firstRecipient;
            r.hasCustomer = true;
        } else if (name == QLatin1String("NombreRazonEmisor")) {
            // readElementText reads on past the element's own end tag, so the loop goes on with
            // what follows it. A child element inside would raise a reader error and leave the
            // result unread.
            r.issuerName = reader.readElementText();
        } else if (inRecipient && name == QLatin1String("NombreRazon")) {
            r.customerName = reader.readElementText();
        } else if (inRecipient && (name == QLatin1String("NIF") || name == QLatin1String("ID"))) {
            r.customerTaxCode = reader.readElementText();
        } else if (name == QLatin1String("BaseImponibleOimporteNoSujeto")) {
            // One record may break its base down by rate or kind, so the parts are summed: 100.00
            // and 50.50 give 150.50, to be set against the base of all the lines.
            r.base = Money::roundTo(r.base + reader.readElementText().toDouble());
            r.hasBreakdown = true;
        }
    }
    // Malformed or cut-off XML ends the loop too, so the error has to be asked for here; values
    // gathered before it are then not used.
    r.read = !reader.hasError();
    return r;
}

QString money(double value)
{
    return Money::format(value);
}

// Records keep amounts as text. A number is shown in the same format as the invoice's figures;
// text that is not a number is shown as it stands.
QString recordedMoney(const QString &amount)
{
    bool ok = false;
    const double value = amount.toDouble(&ok);
    return ok ? Money::format(value) : amount;
}
} // namespace

// The exact form of this JSON is part of the fingerprint: renaming a key, moving an array item or
// changing a number's format makes the hashes already stored differ for unchanged invoices. The
// order of the object's keys here does not matter, as QJsonObject writes them sorted.
QString printedHash(const InvoiceDocument &invoice)
{
    const InvoiceHeader &h = invoice.header;
    QJsonArray lines;
    // The VAT kind goes in as its enum number, so those numbers must stay as they are. A reason
    // left on a line that is not exempt is not printed and so does not count.
    for (const InvoiceLine &l : invoice.lines)
        lines.append(QJsonArray{l.code, l.description, l.unit, figure(l.quantity),
                                figure(l.unitPrice), figure(l.vatRate), int(l.vatKind),
                                l.vatKind == VatKind::Exempt ? l.exemptReason : QString()});
    const QJsonObject printed{
        {QStringLiteral("number"), Invoices::fullNumber(h)},
        {QStringLiteral("type"), h.type},
        {QStringLiteral("issuedOn"), day(h.issuedOn)},
        {QStringLiteral("operationOn"), day(h.operationOn)},
        {QStringLiteral("dueOn"), day(h.dueOn)},
        {QStringLiteral("issuer"), QJsonArray{h.issuerName, h.issuerTaxCode, h.issuerAddress}},
        {QStringLiteral("customer"),
         QJsonArray{h.customerName, h.customerTaxCode, h.customerAddress}},
        {QStringLiteral("title"), h.title},
        {QStringLiteral("notes"), h.description},
        {QStringLiteral("retentions"), QJsonArray{figure(h.guaranteeRate), figure(h.irpfRate)}},
        {QStringLiteral("rectifies"),
         QJsonArray{h.rectifiesId, Invoices::rectifyKindCode(h.rectifyKind), h.rectifyReason}},
        {QStringLiteral("lines"), lines},
    };
    return Records::fingerprint(
        QString::fromUtf8(QJsonDocument(printed).toJson(QJsonDocument::Compact)));
}

QStringList differences(const InvoiceDocument &invoice, const Records::Record &record)
{
    QStringList found;
    const InvoiceHeader &h = invoice.header;
    const bool issue = record.kind == Records::Kind::Issue;
    // A draft has no number to compare, so this is the one finding given for it.
    if (!h.isIssued()) {
        found.append(text("su factura no está emitida"));
        return found;
    }
    // What the record's fingerprint covers, worked out again from the invoice's row.
    const Records::Record now =
        issue ? Records::issueOf(h) : Records::cancellationOf(h, record.reason);
    // The header's changes are gathered first and told in a single phrase that names the record.
    QStringList changed;
    if (now.issuerTaxCode != record.issuerTaxCode)
        changed.append(
            text("NIF del emisor %1 y no %2").arg(now.issuerTaxCode, record.issuerTaxCode));
    if (now.number != record.number)
        changed.append(text("número %1 y no %2").arg(now.number, record.number));
    if (now.date != record.date)
        changed.append(text("fecha %1 y no %2").arg(now.date, record.date));
    // Type, VAT and total are compared for an issue record alone; a cancellation does not state
    // them.
    if (issue && now.type != record.type)
        changed.append(text("tipo %1 y no %2").arg(now.type, record.type));
    // The comparison is between the recorded texts; money formatting serves the message alone.
    if (issue && now.taxTotal != record.taxTotal)
        changed.append(
            text("IVA %1 y no %2").arg(money(h.taxAmount), recordedMoney(record.taxTotal)));
    if (issue && now.total != record.total)
        changed.append(text("total %1 y no %2").arg(money(h.total), recordedMoney(record.total)));
    if (!changed.isEmpty())
        found.append(text("la factura %1 ya no dice lo que dice su registro (%2)")
                         .arg(record.number, changed.join(QStringLiteral(", "))));
    if (!issue)
        return found;

    // What its printed copy states: the figures its lines add up to.
    const InvoiceTotals totals = invoice.totals();
    // The record built above saw just the header's stored totals. If a line's price changes and
    // the header still says 121.00, that step agrees, but the lines now adding up to 133.10 are
    // told here.
    if (Records::amountText(totals.total) != record.total ||
        Records::amountText(totals.vat) != record.taxTotal)
        found.append(text("sus líneas suman %1 de total (%2 de IVA) y su registro dice %3 (%4)")
                         .arg(money(totals.total), money(totals.vat), recordedMoney(record.total),
                              recordedMoney(record.taxTotal)));

    const Recorded xml = recorded(record.xml);
    if (xml.read) {
        if (!sameName(h.issuerName, xml.issuerName))
            found.append(text("el emisor es «%1» y su registro dice «%2»")
                             .arg(h.issuerName, xml.issuerName));
        // An issue record may name no recipient; the customer is then not compared with the XML.
        if (xml.hasCustomer) {
            if (!sameName(h.customerName, xml.customerName))
                found.append(text("el cliente es «%1» y su registro dice «%2»")
                                 .arg(h.customerName, xml.customerName));
            if (asTaxCode(xml.customerTaxCode) != asTaxCode(h.customerTaxCode))
                found.append(text("el NIF del cliente es «%1» y su registro dice «%2»")
                                 .arg(h.customerTaxCode, xml.customerTaxCode));
        }
        if (xml.hasBreakdown && !Money::sameToTheCent(xml.base, totals.base))
            found.append(text("sus líneas suman %1 de base y el desglose de su registro %2")
                             .arg(money(totals.base), money(xml.base)));
    }
    // Reaches what leaves every sum alone: a line of 2 at 50 turned into 1 at 100, or another
    // description. A record stored without a printed hash skips this step.
    if (!record.printedHash.isEmpty() && record.printedHash != printedHash(invoice))
        found.append(text("lo que imprime ya no es lo que se emitió: han cambiado sus líneas, "
                          "sus fechas o los datos del emisor o del cliente"));
    return found;
}

} // namespace InvoiceCheck
