/*
 * Exports the registration records of a period as one XML document. The entry point checks the
 * period, reads the records, builds the whole document in memory, and only then saves it and logs
 * the export as an event. Issues and cancellations share the helpers for the invoice's identity,
 * the link to the previous record, the software block and the closing fingerprint. The helpers
 * write to one QXmlStreamWriter, so the order of calls is the order of the elements, and each
 * element started must be ended before its parent goes on.
 */
#include "recordexport.h"

#include "invoice.h"
#include "records.h"

#include "core/data/invoicedao.h"
#include "core/data/recorddao.h"
#include "core/report/budgetreport.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QXmlStreamWriter>

namespace RecordExport {
namespace {
QString text(const char *sourceText)
{
    return QCoreApplication::translate("RecordExport", sourceText);
}

// The two namespaces split the document: sum covers the envelope elements, sum1 the issuer's
// details and everything inside a record.
const QString sum = QString::fromLatin1(sumNamespace);
const QString sum1 = QString::fromLatin1(sum1Namespace);

// An element of the records' namespace with only text in it.
void element(QXmlStreamWriter &xml, const char *name, const QString &value)
{
    xml.writeTextElement(sum1, QLatin1String(name), value.trimmed());
}

// Leaves the element open: the caller adds the children and then calls xml.writeEndElement.
void start(QXmlStreamWriter &xml, const char *name)
{
    xml.writeStartElement(sum1, QLatin1String(name));
}

// The invoice a record names: under the names of an issue or, with "Anulada", a cancellation.
void invoiceId(QXmlStreamWriter &xml, const Records::Record &r)
{
    // The three values come from the record and not from the invoice, as they are part of the text
    // its fingerprint was taken over. Just the element names change with the kind.
    const bool cancel = r.kind == Records::Kind::Cancel;
    start(xml, "IDFactura");
    element(xml, cancel ? "IDEmisorFacturaAnulada" : "IDEmisorFactura", r.issuerTaxCode);
    element(xml, cancel ? "NumSerieFacturaAnulada" : "NumSerieFactura", r.number);
    element(xml, cancel ? "FechaExpedicionFacturaAnulada" : "FechaExpedicionFactura", r.date);
    xml.writeEndElement();
}

// Links a record to the one before it in its issuer's chain. The previous record is asked of
// RecordDAO and not looked for among those exported, because the first one of a period may follow
// a record generated before it.
void chaining(QXmlStreamWriter &xml, const Records::Record &r)
{
    start(xml, "Encadenamiento");
    Records::Record previous;
    // Positions count from 1, so the first record has no predecessor and the lookup is not tried
    // for it.
    if (r.position <= 1 || !RecordDAO::previousOf(r, &previous)) {
        element(xml, "PrimerRegistro", QStringLiteral("S"));
    } else {
        start(xml, "RegistroAnterior");
        element(xml, "IDEmisorFactura", previous.issuerTaxCode);
        element(xml, "NumSerieFactura", previous.number);
        element(xml, "FechaExpedicionFactura", previous.date);
        element(xml, "Huella", previous.hash);
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

void system(QXmlStreamWriter &xml, const Records::Software &s)
{
    start(xml, "SistemaInformatico");
    element(xml, "NombreRazon", s.producerName);
    // The note lands just before the empty NIF element, where whoever opens the file can see what
    // to fill in. The export itself goes on.
    if (s.producerTaxCode.isEmpty())
        xml.writeComment(QStringLiteral(" Falta el NIF del productor del programa: póngalo en "
                                        "los ajustes de los registros. "));
    element(xml, "NIF", s.producerTaxCode);
    element(xml, "NombreSistemaInformatico", s.name);
    element(xml, "IdSistemaInformatico", s.id);
    element(xml, "Version", s.version);
    element(xml, "NumeroInstalacion", s.installation);
    element(xml, "TipoUsoPosibleSoloVerifactu", QStringLiteral("N"));
    element(xml, "TipoUsoPosibleMultiOT", QStringLiteral("N"));
    element(xml, "IndicadorMultiplesOT", QStringLiteral("N"));
    xml.writeEndElement();
}

// Copies the stored moment and fingerprint without working them out again, so the file shows the
// chain as it was recorded.
void closing(QXmlStreamWriter &xml, const Records::Record &r)
{
    element(xml, "FechaHoraHusoGenRegistro", r.moment);
    element(xml, "TipoHuella", QStringLiteral("01"));
    element(xml, "Huella", r.hash);
}

// The VAT breakdown: one detail per group of rate and kind.
void breakdown(QXmlStreamWriter &xml, const InvoiceDocument &invoice)
{
    start(xml, "Desglose");
    for (const InvoiceTotals::Group &g : invoice.totals().groups) {
        start(xml, "DetalleDesglose");
        element(xml, "Impuesto", QStringLiteral("01"));
        element(xml, "ClaveRegimen", QStringLiteral("01"));
        // Each kind fills its own set of elements: an exempt group has neither rate nor tax, while
        // a reverse charge group writes both as "0.00".
        switch (g.kind) {
        case VatKind::Exempt:
            element(xml, "OperacionExenta", QStringLiteral("E1"));
            element(xml, "BaseImponibleOimporteNoSujeto", Records::amountText(g.base));
            break;
        case VatKind::ReverseCharge:
            // The client declares the tax: nothing is charged on the invoice.
            element(xml, "CalificacionOperacion", QStringLiteral("S2"));
            element(xml, "TipoImpositivo", Records::amountText(0.0));
            element(xml, "BaseImponibleOimporteNoSujeto", Records::amountText(g.base));
            element(xml, "CuotaRepercutida", Records::amountText(0.0));
            break;
        case VatKind::Charged:
            element(xml, "CalificacionOperacion", QStringLiteral("S1"));
            // amountText serves for the rate as well as for money, so 21 is written as "21.00".
            element(xml, "TipoImpositivo", Records::amountText(g.rate));
            element(xml, "BaseImponibleOimporteNoSujeto", Records::amountText(g.base));
            element(xml, "CuotaRepercutida", Records::amountText(g.vat));
            break;
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

// Writes a RegistroAlta from two sources. Number, date, type, totals and fingerprint come from the
// record, in the form that was hashed; the names, the description and the VAT breakdown come from
// the invoice, since the record does not hold them.
void issue(QXmlStreamWriter &xml, const Records::Record &r, const InvoiceDocument &invoice,
           const Records::Software &software)
{
    const InvoiceHeader &h = invoice.header;
    start(xml, "RegistroAlta");
    element(xml, "IDVersion", QStringLiteral("1.0"));
    invoiceId(xml, r);
    element(xml, "NombreRazonEmisor", h.issuerName);
    element(xml, "TipoFactura", r.type);
    if (h.isRectifying()) {
        // The differences, or the whole invoice in the place of the one it rectifies.
        element(xml, "TipoRectificativa",
                h.rectifyKind == RectifyKind::Substitution ? QStringLiteral("S")
                                                           : QStringLiteral("I"));
        InvoiceDocument original;
        // A rectifying invoice with no linked original (rectifiesId 0) gets its TipoRectificativa
        // but no FacturasRectificadas.
        if (h.rectifiesId > 0 && InvoiceDAO::load(h.rectifiesId, original)) {
            start(xml, "FacturasRectificadas");
            start(xml, "IDFacturaRectificada");
            element(xml, "IDEmisorFactura", original.header.issuerTaxCode);
            element(xml, "NumSerieFactura", Invoices::fullNumber(original.header));
            element(xml, "FechaExpedicionFactura", Records::dateText(original.header.issuedOn));
            xml.writeEndElement();
            xml.writeEndElement();
            // A substitution replaces the whole invoice, so it also states the base and tax being
            // replaced. With differences, the invoice's own amounts are already the change.
            if (h.rectifyKind == RectifyKind::Substitution) {
                start(xml, "ImporteRectificacion");
                element(xml, "BaseRectificada", Records::amountText(original.header.base));
                element(xml, "CuotaRectificada", Records::amountText(original.header.taxAmount));
                xml.writeEndElement();
            }
        }
    }
    // A blank title falls back to the number, as in "Factura A-2027-0001". The text is cut to 500
    // characters when written, and the client's name to 120.
    const QString description =
        h.title.trimmed().isEmpty() ? QStringLiteral("Factura %1").arg(r.number) : h.title;
    element(xml, "DescripcionOperacion", description.left(500));
    start(xml, "Destinatarios");
    start(xml, "IDDestinatario");
    element(xml, "NombreRazon", h.customerName.left(120));
    element(xml, "NIF", h.customerTaxCode);
    xml.writeEndElement();
    xml.writeEndElement();
    breakdown(xml, invoice);
    // Both totals are the record's stored texts, not a new sum of the invoice, so they match what
    // was hashed character by character.
    element(xml, "CuotaTotal", r.taxTotal);
    element(xml, "ImporteTotal", r.total);
    chaining(xml, r);
    system(xml, software);
    closing(xml, r);
    xml.writeEndElement();
}

// A cancellation only identifies the invoice and carries no client, breakdown or totals, so its
// invoice does not need to be loaded.
void cancellation(QXmlStreamWriter &xml, const Records::Record &r,
                  const Records::Software &software)
{
    start(xml, "RegistroAnulacion");
    element(xml, "IDVersion", QStringLiteral("1.0"));
    invoiceId(xml, r);
    chaining(xml, r);
    system(xml, software);
    closing(xml, r);
    xml.writeEndElement();
}
} // namespace

bool write(const QString &fileName, const QDate &from, const QDate &to, QString *problem,
           int *written)
{
    // Stores the message when the caller asked for one and gives back false, so a failed step can
    // return it directly.
    auto fail = [&](const QString &why) {
        if (problem)
            *problem = why;
        return false;
    };
    // Equal dates pass and give a period of one day.
    if (!from.isValid() || !to.isValid() || to < from)
        return fail(text("El periodo no es válido: la fecha final va antes de la inicial."));
    bool ok = false;
    const QVector<Records::Record> records = RecordDAO::records(&ok, from, to);
    if (!ok)
        return fail(text("No se pueden leer los registros de facturación."));
    const BudgetReport::Party company = BudgetReport::companyParty();
    const Records::Software software = Records::software();

    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    // Both declarations must come before the root element is started: the writer attaches them to
    // the next start tag, so the prefixes are declared once for the whole document.
    xml.writeNamespace(sum, QStringLiteral("sum"));
    xml.writeNamespace(sum1, QStringLiteral("sum1"));
    xml.writeStartElement(sum, QStringLiteral("RegFactuSistemaFacturacion"));
    xml.writeStartElement(sum, QStringLiteral("Cabecera"));
    start(xml, "ObligadoEmision");
    element(xml, "NombreRazon", company.name);
    element(xml, "NIF", company.taxCode);
    xml.writeEndElement();
    xml.writeEndElement();
    for (const Records::Record &r : records) {
        xml.writeStartElement(sum, QStringLiteral("RegistroFactura"));
        if (r.kind == Records::Kind::Cancel) {
            cancellation(xml, r, software);
        } else {
            InvoiceDocument invoice;
            // A failed load ends the export before the file is opened, so an earlier export under
            // the same name stays as it was.
            if (!InvoiceDAO::load(r.invoiceId, invoice))
                return fail(text("No se puede leer la factura %1 del registro %2.")
                                .arg(r.number)
                                .arg(r.position));
            issue(xml, r, invoice, software);
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();

    QSaveFile file(fileName);
    // The data goes to a temporary file until commit puts it in place. A failed open, a short
    // write or a failed commit therefore leaves the target unreplaced.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return fail(text("No se puede escribir «%1»: %2").arg(fileName, file.errorString()));
    QString why;
    const QString detail = text("Registros de facturación del %1 al %2 (%3) en «%4»")
                               .arg(from.toString(QStringLiteral("dd/MM/yyyy")),
                                    to.toString(QStringLiteral("dd/MM/yyyy")))
                               .arg(records.size())
                               .arg(fileName);
    // The file is already in place here, so a failure to log returns false without removing it,
    // and the message says so. The count in written is set only after this step succeeds.
    if (!RecordDAO::appendEvent(Records::eventExported, detail, &why))
        return fail(text("Se ha escrito «%1», pero no el registro de eventos de la exportación: "
                         "%2")
                        .arg(fileName, why));
    if (written)
        *written = records.size();
    return true;
}

} // namespace RecordExport
