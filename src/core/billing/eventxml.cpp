/*
 * Writes a whole event as XML from the stored event and its Context. Fields go out in a fixed
 * sequence: software, firm, moment, type, the event's own data, free detail, chaining and
 * fingerprint. The fingerprints are copied from the events given, not worked out here, so they
 * must be set before the call.
 */
#include "eventxml.h"

#include <QBuffer>
#include <QXmlStreamWriter>

namespace EventXml {
namespace {
const QString sf = QString::fromLatin1(sfNamespace);

void element(QXmlStreamWriter &xml, const char *name, const QString &value)
{
    // The writer escapes the value, and blanks around it are dropped, including one left at the
    // end by a cut to length.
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

} // namespace

QByteArray of(const Records::Event &e, const Context &c)
{
    // Through a buffer, so that the event's own data goes in as its bytes.
    QBuffer buffer;
    // The writer and the raw writes below share this buffer, which must be open before either can
    // write to it.
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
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
    if (!c.ownData.isEmpty()) {
        // The writer closes what it has open before the bytes go in.
        xml.writeCharacters(QString());
        buffer.write("\n");
        // These bytes bypass the writer and its escaping, so they must already be one well-formed
        // UTF-8 element.
        buffer.write(c.ownData.trimmed());
        buffer.write("\n");
    }
    // A detail of blanks alone gets no element. Trimming before the cut keeps leading blanks from
    // taking up the 100 characters.
    if (!e.detail.trimmed().isEmpty())
        element(xml, "OtrosDatosEvento", e.detail.trimmed().left(100));
    start(xml, "Encadenamiento");
    // A null `previous` declares this the first event of the chain, so callers must pass the
    // earlier event whenever there is one.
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
    return buffer.data();
}

} // namespace EventXml
