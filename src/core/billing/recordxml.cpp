#include "recordxml.h"

#include "invoice.h"
#include "invoicerules.h"

#include <cmath>

#include <QXmlStreamWriter>

// The elements of a record in the order the agency's schema gives them. An issue:
// NombreRazonEmisor (at most 120 characters), TipoFactura (Records::invoiceType), for a
// rectifying invoice TipoRectificativa and what it rectifies, FechaOperacion only when the
// operation's day is not the invoice's, DescripcionOperacion (at most 500), Macrodato "S" at
// 100 000 000 € or more, the recipient by NIF or by IDOtro (CodigoPais when known, IDType, ID),
// one DetalleDesglose per group of InvoiceTotals (rate, kind and an exempt line's cause) with
// Impuesto 01 and ClaveRegimen InvoiceRules::regimeOf: S1 charged, S2 reverse charged at 0, or
// OperacionExenta with its cause. Both kinds end with the chaining, SistemaInformatico (the
// build's producer; TipoUsoPosibleSoloVerifactu N, TipoUsoPosibleMultiOT S, IndicadorMultiplesOT
// from Software::severalTaxpayers) and the fingerprint.

namespace RecordXml {
namespace {
const QString sum1 = QString::fromLatin1(sum1Namespace);

// An element of the records' namespace with only text in it.
void element(QXmlStreamWriter &xml, const char *name, const QString &value)
{
    xml.writeTextElement(sum1, QLatin1String(name), value.trimmed());
}

void start(QXmlStreamWriter &xml, const char *name)
{
    xml.writeStartElement(sum1, QLatin1String(name));
}

// The invoice a record names: under the names of an issue or, with "Anulada", a cancellation.
void invoiceId(QXmlStreamWriter &xml, const Records::Record &r)
{
    const bool cancel = r.kind == Records::Kind::Cancel;
    start(xml, "IDFactura");
    element(xml, cancel ? "IDEmisorFacturaAnulada" : "IDEmisorFactura", r.issuerTaxCode);
    element(xml, cancel ? "NumSerieFacturaAnulada" : "NumSerieFactura", r.number);
    element(xml, cancel ? "FechaExpedicionFacturaAnulada" : "FechaExpedicionFactura", r.date);
    xml.writeEndElement();
}

void chaining(QXmlStreamWriter &xml, const Records::Record *previous)
{
    start(xml, "Encadenamiento");
    if (!previous) {
        element(xml, "PrimerRegistro", QStringLiteral("S"));
    } else {
        start(xml, "RegistroAnterior");
        element(xml, "IDEmisorFactura", previous->issuerTaxCode);
        element(xml, "NumSerieFactura", previous->number);
        element(xml, "FechaExpedicionFactura", previous->date);
        element(xml, "Huella", previous->hash);
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

void system(QXmlStreamWriter &xml, const Records::Software &s)
{
    start(xml, "SistemaInformatico");
    element(xml, "NombreRazon", s.producerName.left(120));
    if (s.producerTaxCode.isEmpty())
        xml.writeComment(QStringLiteral(" Falta el NIF del productor del programa: la "
                                        "compilación no lo ha dado (CUADRIX_PRODUCER_NIF). "));
    element(xml, "NIF", s.producerTaxCode);
    element(xml, "NombreSistemaInformatico", s.name);
    element(xml, "IdSistemaInformatico", s.id);
    element(xml, "Version", s.version);
    element(xml, "NumeroInstalacion", s.installation);
    // It works as VERI*FACTU or not, and keeps the invoicing of as many companies as are made
    // in it, each on its own.
    element(xml, "TipoUsoPosibleSoloVerifactu", QStringLiteral("N"));
    element(xml, "TipoUsoPosibleMultiOT", QStringLiteral("S"));
    element(xml, "IndicadorMultiplesOT",
            s.severalTaxpayers ? QStringLiteral("S") : QStringLiteral("N"));
    xml.writeEndElement();
}

// What says a record corrects an earlier one, where the schema puts it.
void correction(QXmlStreamWriter &xml, const Context &c, bool issue)
{
    if (issue && !c.amends.isEmpty())
        element(xml, "Subsanacion", c.amends);
    if (!c.afterRejection.isEmpty())
        element(xml, "RechazoPrevio", c.afterRejection);
}

void closing(QXmlStreamWriter &xml, const Records::Record &r)
{
    element(xml, "FechaHoraHusoGenRegistro", r.moment);
    element(xml, "TipoHuella", QStringLiteral("01"));
    element(xml, "Huella", r.hash);
}

// The VAT breakdown: one detail per group of rate and kind (and, exempt, of cause), each under
// the regime it is recorded in.
void breakdown(QXmlStreamWriter &xml, const InvoiceDocument &invoice)
{
    start(xml, "Desglose");
    for (const InvoiceTotals::Group &g : invoice.totals().groups) {
        start(xml, "DetalleDesglose");
        element(xml, "Impuesto", QStringLiteral("01"));
        element(xml, "ClaveRegimen", InvoiceRules::regimeOf(invoice.header, g));
        switch (g.kind) {
        case VatKind::Exempt:
            element(xml, "OperacionExenta", g.cause);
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
            element(xml, "TipoImpositivo", Records::amountText(g.rate));
            element(xml, "BaseImponibleOimporteNoSujeto", Records::amountText(g.base));
            element(xml, "CuotaRepercutida", Records::amountText(g.vat));
            break;
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

// The client: by its Spanish NIF, or by another identification (country, kind and number).
void recipient(QXmlStreamWriter &xml, const InvoiceHeader &h)
{
    start(xml, "Destinatarios");
    start(xml, "IDDestinatario");
    element(xml, "NombreRazon", h.customerName.trimmed().left(120));
    if (h.customerIdType.trimmed().isEmpty()) {
        element(xml, "NIF", h.customerTaxCode);
    } else {
        start(xml, "IDOtro");
        if (!h.customerCountry.trimmed().isEmpty())
            element(xml, "CodigoPais", h.customerCountry);
        element(xml, "IDType", h.customerIdType);
        element(xml, "ID", h.customerTaxCode);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
}

void issue(QXmlStreamWriter &xml, const Records::Record &r, const Context &c)
{
    const InvoiceHeader &h = c.invoice->header;
    start(xml, "RegistroAlta");
    element(xml, "IDVersion", QStringLiteral("1.0"));
    invoiceId(xml, r);
    element(xml, "NombreRazonEmisor", h.issuerName.trimmed().left(120));
    correction(xml, c, true);
    element(xml, "TipoFactura", r.type);
    if (h.isRectifying()) {
        // The differences, or the whole invoice in the place of the one it rectifies.
        element(xml, "TipoRectificativa",
                h.rectifyKind == RectifyKind::Substitution ? QStringLiteral("S")
                                                           : QStringLiteral("I"));
        if (const InvoiceHeader *original = c.rectified) {
            start(xml, "FacturasRectificadas");
            start(xml, "IDFacturaRectificada");
            element(xml, "IDEmisorFactura", original->issuerTaxCode);
            element(xml, "NumSerieFactura", Invoices::fullNumber(*original));
            element(xml, "FechaExpedicionFactura", Records::dateText(original->issuedOn));
            xml.writeEndElement();
            xml.writeEndElement();
            if (h.rectifyKind == RectifyKind::Substitution) {
                start(xml, "ImporteRectificacion");
                element(xml, "BaseRectificada", Records::amountText(original->base));
                element(xml, "CuotaRectificada", Records::amountText(original->taxAmount));
                xml.writeEndElement();
            }
        }
    }
    // The operation's day when it is not the invoice's (a certification's period, the day the
    // VAT of a public work falls due).
    if (h.operationOn.isValid() && h.operationOn != h.issuedOn)
        element(xml, "FechaOperacion", Records::dateText(h.operationOn));
    const QString description =
        h.title.trimmed().isEmpty() ? QStringLiteral("Factura %1").arg(r.number) : h.title;
    element(xml, "DescripcionOperacion", description.trimmed().left(500));
    // An invoice of a hundred million euros or more says so.
    if (std::fabs(h.total) >= 100000000.0)
        element(xml, "Macrodato", QStringLiteral("S"));
    recipient(xml, h);
    breakdown(xml, *c.invoice);
    element(xml, "CuotaTotal", r.taxTotal);
    element(xml, "ImporteTotal", r.total);
    chaining(xml, c.previous);
    system(xml, c.software);
    closing(xml, r);
    xml.writeEndElement();
}

void cancellation(QXmlStreamWriter &xml, const Records::Record &r, const Context &c)
{
    start(xml, "RegistroAnulacion");
    element(xml, "IDVersion", QStringLiteral("1.0"));
    invoiceId(xml, r);
    correction(xml, c, false);
    chaining(xml, c.previous);
    system(xml, c.software);
    closing(xml, r);
    xml.writeEndElement();
}
} // namespace

QByteArray of(const Records::Record &record, const Context &context)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    // The prefix the agency's own examples use; the element declares it, so it stands alone.
    xml.writeNamespace(sum1, QStringLiteral("sum1"));
    if (record.kind == Records::Kind::Cancel)
        cancellation(xml, record, context);
    else if (context.invoice)
        issue(xml, record, context);
    else
        return QByteArray(); // an issue is nothing without its invoice
    return bytes;
}

} // namespace RecordXml
