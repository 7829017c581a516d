#include "eventxml.h"

#include <QXmlStreamWriter>

namespace EventXml {
namespace {
const QString sf = QString::fromLatin1(sfNamespace);

void element(QXmlStreamWriter &xml, const char *name, const QString &value)
{
    xml.writeTextElement(sf, QLatin1String(name), value.trimmed());
}

void start(QXmlStreamWriter &xml, const char *name)
{
    xml.writeStartElement(sf, QLatin1String(name));
}

void system(QXmlStreamWriter &xml, const Records::Software &s)
{
    start(xml, "SistemaInformatico");
    element(xml, "NombreRazon", s.producerName.left(120));
    element(xml, "NIF", s.producerTaxCode);
    element(xml, "NombreSistemaInformatico", s.name.left(30));
    element(xml, "IdSistemaInformatico", s.id);
    element(xml, "Version", s.version.left(50));
    element(xml, "NumeroInstalacion", s.installation.left(100));
    element(xml, "TipoUsoPosibleMultiOT", QStringLiteral("N"));
    element(xml, "IndicadorMultiplesOT", QStringLiteral("N"));
    xml.writeEndElement();
}

void invoiceOf(QXmlStreamWriter &xml, const char *name, const Records::Record &r)
{
    start(xml, name);
    element(xml, "IDEmisorFactura", r.issuerTaxCode);
    element(xml, "NumSerieFactura", r.number);
    element(xml, "FechaExpedicionFactura", r.date);
    element(xml, "Huella", r.hash);
    xml.writeEndElement();
}
} // namespace

QByteArray of(const Records::Event &e, const Context &c)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeNamespace(sf, QStringLiteral("sf"));
    start(xml, "RegistroEvento");
    element(xml, "IDVersion", QStringLiteral("1.0"));
    start(xml, "Evento");
    system(xml, c.software);
    start(xml, "ObligadoEmision");
    element(xml, "NombreRazon", c.issuerName.left(120));
    element(xml, "NIF", e.issuerTaxCode);
    xml.writeEndElement();
    element(xml, "FechaHoraHusoGenEvento", e.moment);
    element(xml, "TipoEvento", e.type);
    if (c.own) {
        start(xml, "DatosPropiosEvento");
        c.own(xml);
        xml.writeEndElement();
    }
    if (!e.detail.trimmed().isEmpty())
        element(xml, "OtrosDatosEvento", e.detail.trimmed().left(100));
    start(xml, "Encadenamiento");
    if (!c.previous) {
        element(xml, "PrimerEvento", QStringLiteral("S"));
    } else {
        start(xml, "EventoAnterior");
        element(xml, "TipoEvento", c.previous->type);
        element(xml, "FechaHoraHusoGenEvento", c.previous->moment);
        element(xml, "HuellaEvento", c.previous->hash);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    element(xml, "TipoHuella", QStringLiteral("01"));
    element(xml, "HuellaEvento", e.hash);
    xml.writeEndElement(); // Evento
    xml.writeEndElement(); // RegistroEvento
    return bytes;
}

OwnData exportOf(const QString &from, const QString &to, const QVector<Records::Record> &records)
{
    if (records.isEmpty())
        return {};
    return [from, to, records](QXmlStreamWriter &xml) {
        int issues = 0;
        int cancellations = 0;
        double tax = 0;
        double total = 0;
        for (const Records::Record &r : records) {
            if (r.kind == Records::Kind::Cancel) {
                ++cancellations;
            } else {
                ++issues;
                tax += r.taxTotal.toDouble();
                total += r.total.toDouble();
            }
        }
        start(xml, "ExportacionRegFacturacionPeriodo");
        element(xml, "FechaHoraHusoInicioPeriodoExport", from);
        element(xml, "FechaHoraHusoFinPeriodoExport", to);
        invoiceOf(xml, "RegistroFacturacionInicialPeriodo", records.first());
        invoiceOf(xml, "RegistroFacturacionFinalPeriodo", records.last());
        element(xml, "NumeroDeRegistrosFacturacionAltaExportados", QString::number(issues));
        element(xml, "SumaCuotaTotalAlta", Records::amountText(tax));
        element(xml, "SumaImporteTotalAlta", Records::amountText(total));
        element(xml, "NumeroDeRegistrosFacturacionAnulacionExportados",
                QString::number(cancellations));
        element(xml, "RegistrosFacturacionExportadosDejanDeConservarse", QStringLiteral("N"));
        xml.writeEndElement();
    };
}

} // namespace EventXml
