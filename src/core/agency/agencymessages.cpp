#include "agencymessages.h"

#include "core/billing/recordxml.h"

#include <QBuffer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <functional>

namespace AgencyMessages {
namespace {
const QString soap = QString::fromLatin1(soapNamespace);
const QString sum = QString::fromLatin1(RecordXml::sumNamespace);
const QString sum1 = QString::fromLatin1(RecordXml::sum1Namespace);
const QString con = QString::fromLatin1(queryNamespace);

void holderElement(QXmlStreamWriter &xml, const Holder &holder)
{
    xml.writeStartElement(sum1, QStringLiteral("ObligadoEmision"));
    xml.writeTextElement(sum1, QStringLiteral("NombreRazon"), holder.name.trimmed().left(120));
    xml.writeTextElement(sum1, QStringLiteral("NIF"), holder.taxCode.trimmed());
    xml.writeEndElement();
}

// Walks a document by elements, telling each element's start with its path of local names
// ("Envelope/Body/..."), and each element without elements in it at its end with its text.
struct Walk
{
    std::function<void(const QString &path)> started;
    std::function<void(const QString &path, const QString &text)> leaf;
};
// False with `problem` when the bytes are not a well formed document.
bool walk(const QByteArray &bytes, const Walk &w, QString *problem)
{
    QXmlStreamReader r(bytes);
    QStringList path;
    QString text;
    bool childless = false;
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement:
            path.append(r.name().toString());
            text.clear();
            childless = true;
            if (w.started)
                w.started(path.join(QLatin1Char('/')));
            break;
        case QXmlStreamReader::Characters:
            text += r.text();
            break;
        case QXmlStreamReader::EndElement:
            if (childless && w.leaf)
                w.leaf(path.join(QLatin1Char('/')), text.trimmed());
            childless = false;
            text.clear();
            if (!path.isEmpty())
                path.removeLast();
            break;
        default:
            break;
        }
    }
    if (r.hasError()) {
        *problem = QStringLiteral("%1 (línea %2)").arg(r.errorString()).arg(r.lineNumber());
        return false;
    }
    return true;
}

// The part of a path after `element`'s first occurrence; empty when it is not in the path.
QString after(const QString &path, const QString &element)
{
    const QString mark = element + QLatin1Char('/');
    const int at = path.indexOf(mark);
    if (at < 0 || (at > 0 && path.at(at - 1) != QLatin1Char('/')))
        return QString();
    return path.mid(at + mark.size());
}

bool ends(const QString &path, const char *tail)
{
    return path == QLatin1String(tail) || path.endsWith(QLatin1Char('/') + QLatin1String(tail));
}

// A fault's code without its prefix ("env:Client" is "Client").
QString localCode(const QString &code)
{
    const int colon = code.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? code : code.mid(colon + 1);
}
} // namespace

namespace {
// Starts a SOAP envelope: the document, the namespaces (URI and prefix) declared on the
// envelope beside its own, its empty header and its body.
void startEnvelope(QXmlStreamWriter &xml, std::initializer_list<std::pair<QString, QString>> spaces)
{
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeNamespace(soap, QStringLiteral("soapenv"));
    for (const auto &space : spaces)
        xml.writeNamespace(space.first, space.second);
    xml.writeStartElement(soap, QStringLiteral("Envelope"));
    xml.writeEmptyElement(soap, QStringLiteral("Header"));
    xml.writeStartElement(soap, QStringLiteral("Body"));
}

// Ends the body, the envelope and the document.
void endEnvelope(QXmlStreamWriter &xml)
{
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
}

// How an answer is read: the element of the body that holds it; what the caller keeps of the
// elements that start under it and of the texts under it (paths after the element); whether
// what it kept makes an answer; and what an answer of another kind is told as.
struct AnswerReading
{
    QString element;
    std::function<void(const QString &in)> started;
    std::function<void(const QString &in, const QString &text)> leaf;
    std::function<bool()> complete;
    QString otherwise;
};

// Reads `body` into `a` as `how` says; a fault's code and text, and the answer's kind, the
// same way for every answer: Unreadable with the reason when the bytes are not well formed,
// Fault, Answer when complete, else Unreadable as `how.otherwise` tells.
template<typename Answer>
void readAnswer(const QByteArray &body, const AnswerReading &how, Answer &a)
{
    bool answer = false;
    bool fault = false;
    const QString bodyElement = QStringLiteral("Body/") + how.element;
    Walk w;
    w.started = [&](const QString &path) {
        if (ends(path, "Body/Fault"))
            fault = true;
        else if (path == bodyElement || path.endsWith(QLatin1Char('/') + bodyElement))
            answer = true;
        else if (answer)
            how.started(after(path, how.element));
    };
    w.leaf = [&](const QString &path, const QString &text) {
        if (fault) {
            if (ends(path, "Fault/faultcode"))
                a.faultCode = localCode(text);
            else if (ends(path, "Fault/faultstring"))
                a.faultText = text;
            return;
        }
        how.leaf(after(path, how.element), text);
    };
    QString problem;
    if (!walk(body, w, &problem)) {
        a.kind = Kind::Unreadable;
        a.faultText = problem;
    } else if (fault) {
        a.kind = Kind::Fault;
    } else if (answer && how.complete()) {
        a.kind = Kind::Answer;
    } else {
        a.kind = Kind::Unreadable;
        a.faultText = how.otherwise;
    }
}

// An invoice's identification (IDFactura) in an answer's line; false for another field.
template<typename Of> bool invoiceId(const QString &field, const QString &text, Of &of)
{
    if (field == QLatin1String("IDFactura/IDEmisorFactura"))
        of.issuer = text;
    else if (field == QLatin1String("IDFactura/NumSerieFactura"))
        of.number = text;
    else if (field == QLatin1String("IDFactura/FechaExpedicionFactura"))
        of.date = text;
    else
        return false;
    return true;
}
} // namespace

void writeRegistration(QXmlStreamWriter &xml, const Holder &holder,
                       const QVector<QByteArray> &records, const QString &requirement)
{
    xml.writeStartElement(sum, QStringLiteral("RegFactuSistemaFacturacion"));
    xml.writeStartElement(sum, QStringLiteral("Cabecera"));
    holderElement(xml, holder);
    if (!requirement.isEmpty()) {
        // The answer to the agency's request, whole in this file.
        xml.writeStartElement(sum1, QStringLiteral("RemisionRequerimiento"));
        xml.writeTextElement(sum1, QStringLiteral("RefRequerimiento"), requirement);
        xml.writeTextElement(sum1, QStringLiteral("FinRequerimiento"), QStringLiteral("S"));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    // Each record's own bytes, between elements of the writer: it is told to close a start
    // tag before they go in.
    for (const QByteArray &record : records) {
        xml.writeStartElement(sum, QStringLiteral("RegistroFactura"));
        xml.writeCharacters(QString());
        xml.device()->write("\n");
        xml.device()->write(record);
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

QByteArray sending(const Holder &holder, const QVector<QByteArray> &records)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    startEnvelope(xml, {{sum, QStringLiteral("sum")}, {sum1, QStringLiteral("sum1")}});
    writeRegistration(xml, holder, records);
    endEnvelope(xml);
    return buffer.data();
}

QByteArray query(const Holder &holder, int year, int month, const QString &number)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    startEnvelope(xml, {{con, QStringLiteral("con")}, {sum1, QStringLiteral("sum")}});
    xml.writeStartElement(con, QStringLiteral("ConsultaFactuSistemaFacturacion"));
    xml.writeStartElement(con, QStringLiteral("Cabecera"));
    xml.writeTextElement(sum1, QStringLiteral("IDVersion"), QStringLiteral("1.0"));
    holderElement(xml, holder);
    xml.writeEndElement();
    xml.writeStartElement(con, QStringLiteral("FiltroConsulta"));
    xml.writeStartElement(con, QStringLiteral("PeriodoImputacion"));
    xml.writeTextElement(sum1, QStringLiteral("Ejercicio"), QString::number(year));
    xml.writeTextElement(sum1, QStringLiteral("Periodo"),
                         QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0')));
    xml.writeEndElement();
    xml.writeTextElement(con, QStringLiteral("NumSerieFactura"), number.trimmed());
    xml.writeEndElement();
    xml.writeEndElement();
    endEnvelope(xml);
    return bytes;
}

SendingAnswer readSending(const QByteArray &body)
{
    SendingAnswer a;
    AnswerReading how;
    how.element = QStringLiteral("RespuestaRegFactuSistemaFacturacion");
    how.started = [&](const QString &in) {
        if (in == QLatin1String("RespuestaLinea"))
            a.lines.append(Line());
    };
    how.leaf = [&](const QString &in, const QString &text) {
        if (in == QLatin1String("CSV"))
            a.csv = text;
        else if (in == QLatin1String("TiempoEsperaEnvio"))
            a.wait = text.isEmpty() ? -1 : text.toInt();
        else if (in == QLatin1String("EstadoEnvio"))
            a.outcome = text;
        if (a.lines.isEmpty())
            return;
        const QString field = after(in, QStringLiteral("RespuestaLinea"));
        Line &l = a.lines.last();
        if (invoiceId(field, text, l))
            return;
        if (field == QLatin1String("Operacion/TipoOperacion"))
            l.operation = text;
        else if (field == QLatin1String("EstadoRegistro"))
            l.state = text;
        else if (field == QLatin1String("CodigoErrorRegistro"))
            l.code = text;
        else if (field == QLatin1String("DescripcionErrorRegistro"))
            l.text = text;
        else if (field == QLatin1String("RegistroDuplicado/EstadoRegistroDuplicado")) {
            l.duplicate = true;
            l.duplicateState = text;
        } else if (field.startsWith(QLatin1String("RegistroDuplicado/")))
            l.duplicate = true;
    };
    how.complete = [&] { return !a.outcome.isEmpty(); };
    how.otherwise = QStringLiteral("no es una respuesta a un envío de registros");
    readAnswer(body, how, a);
    return a;
}

QueryAnswer readQuery(const QByteArray &body)
{
    QueryAnswer a;
    bool result = false;
    AnswerReading how;
    how.element = QStringLiteral("RespuestaConsultaFactuSistemaFacturacion");
    how.started = [&](const QString &in) {
        if (in == QLatin1String("RegistroRespuestaConsultaFactuSistemaFacturacion"))
            a.held.append(Held());
    };
    how.leaf = [&](const QString &in, const QString &text) {
        if (in == QLatin1String("IndicadorPaginacion"))
            a.more = text == QLatin1String("S");
        else if (in == QLatin1String("ResultadoConsulta"))
            result = true;
        if (a.held.isEmpty())
            return;
        const QString field =
            after(in, QStringLiteral("RegistroRespuestaConsultaFactuSistemaFacturacion"));
        Held &h = a.held.last();
        if (invoiceId(field, text, h))
            return;
        if (field == QLatin1String("DatosRegistroFacturacion/Huella"))
            h.hash = text;
        else if (field == QLatin1String("EstadoRegistro/EstadoRegistro"))
            h.state = text;
        else if (field == QLatin1String("EstadoRegistro/CodigoErrorRegistro"))
            h.code = text;
        else if (field == QLatin1String("EstadoRegistro/DescripcionErrorRegistro"))
            h.text = text;
    };
    how.complete = [&] { return result; };
    how.otherwise = QStringLiteral("no es una respuesta a una consulta de registros");
    readAnswer(body, how, a);
    return a;
}

} // namespace AgencyMessages
