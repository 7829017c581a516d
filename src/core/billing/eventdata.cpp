/*
 * Builds the XML fragment that states what is particular to an event, one builder for each kind. A
 * builder hands own a lambda; own declares the namespace, opens and closes the outer element and
 * returns the bytes, so the lambda writes just the inside. Period is filled first, one add per
 * record in the order they should count, and is then read by exported or summary. Element order
 * follows the order of the calls, so moving a line changes the document.
 */
#include "eventdata.h"

#include "core/base/money.h"

#include <QXmlStreamWriter>

namespace EventData {
namespace {
// Elements written with this URI take the sf prefix that own declares; with an undeclared URI the
// writer would make up a prefix of its own.
const QString sf = QString::fromLatin1(Records::eventsNamespace);

// Writes the DatosPropiosEvento element with what `body` puts in it.
template<typename Body> QByteArray own(Body body)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    // Declared before the element is started, so that the declaration lands on DatosPropiosEvento
    // and the fragment can be read by itself.
    xml.writeNamespace(sf, QStringLiteral("sf"));
    xml.writeStartElement(sf, QStringLiteral("DatosPropiosEvento"));
    // The body must close each element it starts: the writeEndElement below closes whichever is
    // innermost, which has to be DatosPropiosEvento.
    body(xml);
    xml.writeEndElement();
    return bytes;
}

void element(QXmlStreamWriter &xml, const char *name, const QString &value)
{
    xml.writeTextElement(sf, QLatin1String(name), value);
}

void start(QXmlStreamWriter &xml, const char *name)
{
    xml.writeStartElement(sf, QLatin1String(name));
}

// A count as the schema takes it: at most `digits` digits (a larger one is written as the
// largest it can hold).
QString count(int value, int digits)
{
    // Ends as 10 to the power of `digits`: with 4 digits it is 10000, so 12345 is written as 9999,
    // and a negative value as 0. An int of 32 bits holds this for up to 9 digits.
    int largest = 1;
    for (int i = 0; i < digits; ++i)
        largest *= 10;
    return QString::number(qBound(0, value, largest - 1));
}

// What the schema calls text of at most `size` characters.
QString upTo(const QString &value, int size)
{
    // Line breaks and runs of blanks are collapsed before the cut, so they don't use up the
    // characters allowed.
    return value.simplified().left(size);
}

// A record named by its issuer, invoice and date, with its fingerprint when `withHash`.
void record(QXmlStreamWriter &xml, const char *name, const Records::Record &r, bool withHash)
{
    start(xml, name);
    element(xml, "IDEmisorFactura", r.issuerTaxCode);
    element(xml, "NumSerieFactura", upTo(r.number, 60));
    element(xml, "FechaExpedicionFactura", r.date);
    if (withHash)
        element(xml, "Huella", r.hash);
    xml.writeEndElement();
}

// The names of the two counts come from the caller, while the names of the two sums are fixed. The
// sums cover issues alone, as Period::add leaves cancellations out of them.
void sums(QXmlStreamWriter &xml, const char *issues, const Period &p, const char *cancellations)
{
    element(xml, issues, QString::number(p.issues));
    element(xml, "SumaCuotaTotalAlta", Records::amountText(p.taxTotal));
    element(xml, "SumaImporteTotalAlta", Records::amountText(p.total));
    element(xml, cancellations, QString::number(p.cancellations));
}
} // namespace

QByteArray checkRun(RecordChain::Chain chain, int rows)
{
    const bool records = chain == RecordChain::Chain::Records;
    // Records are counted up to 7 digits, events up to 5.
    const QString n = count(rows, records ? 7 : 5);
    const QString of = records ? QStringLiteral("RegFacturacion") : QStringLiteral("RegEvento");
    const QString counted =
        records ? QStringLiteral("RegistrosFacturacion") : QStringLiteral("RegistrosEvento");
    return own([&](QXmlStreamWriter &xml) {
        xml.writeStartElement(sf, QStringLiteral("LanzamientoProcesoDeteccionAnomalias") + of);
        // Names are put together from the check and the chain. For IntegridadHuellas over 12
        // records it writes RealizadoProcesoSobreIntegridadHuellasRegFacturacion with S, then
        // NumeroDeRegistrosFacturacionProcesadosSobreIntegridadHuellas with 12.
        auto process = [&](const char *what, bool done) {
            xml.writeTextElement(sf,
                                 QStringLiteral("RealizadoProcesoSobre") + QLatin1String(what) + of,
                                 done ? QStringLiteral("S") : QStringLiteral("N"));
            if (done)
                xml.writeTextElement(sf,
                                     QStringLiteral("NumeroDe") + counted +
                                         QStringLiteral("ProcesadosSobre") + QLatin1String(what),
                                     n);
        };
        process("IntegridadHuellas", true);
        // A check that was not run is still stated, with N, and carries no count.
        process("IntegridadFirmas", false);
        process("TrazabilidadCadena", true);
        process("TrazabilidadFechas", true);
        xml.writeEndElement();
    });
}

QByteArray anomaly(const RecordChain::Finding &f)
{
    const bool records = f.chain == RecordChain::Chain::Records;
    return own([&](QXmlStreamWriter &xml) {
        start(xml, records ? "DeteccionAnomaliasRegFacturacion" : "DeteccionAnomaliasRegEvento");
        element(xml, "TipoAnomalia", f.anomaly);
        element(xml, "OtrosDatosAnomalia", upTo(f.fault, 100));
        // The row is named in the way of its chain: a record by issuer, number and date, an event
        // by type, moment and fingerprint. A finding without a row ends after its type and text.
        if (f.hasRow && records) {
            start(xml, "RegistroFacturacionAnomalo");
            element(xml, "IDEmisorFactura", f.issuer);
            element(xml, "NumSerieFactura", upTo(f.number, 60));
            element(xml, "FechaExpedicionFactura", f.date);
            xml.writeEndElement();
        } else if (f.hasRow) {
            start(xml, "RegEventoAnomalo");
            element(xml, "TipoEvento", f.eventType);
            element(xml, "FechaHoraHusoEvento", f.moment);
            element(xml, "HuellaEvento", f.hash);
            xml.writeEndElement();
        }
        xml.writeEndElement();
    });
}

void Period::add(const Records::Record &r)
{
    // First and last follow the order of the calls, not the dates, so records must be added from
    // oldest to newest. This test has to come before `any` is set.
    if (!any)
        first = r;
    any = true;
    last = r;
    if (r.kind == Records::Kind::Cancel) {
        // A cancellation can be the first or last record of the period, but it adds nothing to the
        // issues or the sums.
        ++cancellations;
        return;
    }
    ++issues;
    // Rounded after each addition, so that binary remainders don't build up over a long period.
    // Text that is not a number adds 0.
    taxTotal = Money::roundTo(taxTotal + r.taxTotal.toDouble());
    total = Money::roundTo(total + r.total.toDouble());
}

QByteArray exported(const QDateTime &from, const QDateTime &to, const Period &p)
{
    if (!p.any)
        return QByteArray();
    return own([&](QXmlStreamWriter &xml) {
        start(xml, "ExportacionRegFacturacionPeriodo");
        element(xml, "FechaHoraHusoInicioPeriodoExport", Records::momentText(from));
        element(xml, "FechaHoraHusoFinPeriodoExport", Records::momentText(to));
        record(xml, "RegistroFacturacionInicialPeriodo", p.first, true);
        // With a single record in the period, the first and the last are the same one, written
        // twice.
        record(xml, "RegistroFacturacionFinalPeriodo", p.last, true);
        sums(xml, "NumeroDeRegistrosFacturacionAltaExportados", p,
             "NumeroDeRegistrosFacturacionAnulacionExportados");
        // The program keeps every record it exports.
        element(xml, "RegistrosFacturacionExportadosDejanDeConservarse", QStringLiteral("N"));
        xml.writeEndElement();
    });
}

QByteArray summary(const Summary &s)
{
    return own([&](QXmlStreamWriter &xml) {
        start(xml, "ResumenEventos");
        // The schema wants one type at least: with no event since the last summary, the
        // summaries' own, none of them.
        const QVector<QPair<QString, int>> events =
            s.events.isEmpty()
                ? QVector<QPair<QString, int>>{{QLatin1String(Records::eventSummary), 0}}
                : s.events;
        int types = 0;
        for (const auto &type : events) {
            // The count goes up before the test, so the 20th type is written and the 21st ends the
            // loop; the types kept are the first in the list's order.
            if (++types > 20)
                break;
            // The outer TipoEvento groups a type with its count; the inner one, of the same name,
            // holds the type's code.
            start(xml, "TipoEvento");
            element(xml, "TipoEvento", type.first);
            element(xml, "NumeroDeEventos", count(type.second, 4));
            xml.writeEndElement();
        }
        // With no records there is no first or last to name, but the counts and sums below are
        // still written, as zeros.
        if (s.records.any) {
            record(xml, "RegistroFacturacionInicialPeriodo", s.records.first, true);
            record(xml, "RegistroFacturacionFinalPeriodo", s.records.last, true);
        }
        element(xml, "NumeroDeRegistrosFacturacionAltaGenerados", count(s.records.issues, 6));
        element(xml, "SumaCuotaTotalAlta", Records::amountText(s.records.taxTotal));
        element(xml, "SumaImporteTotalAlta", Records::amountText(s.records.total));
        element(xml, "NumeroDeRegistrosFacturacionAnulacionGenerados",
                count(s.records.cancellations, 6));
        xml.writeEndElement();
    });
}

} // namespace EventData
