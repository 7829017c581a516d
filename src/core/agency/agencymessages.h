#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

class QXmlStreamWriter;

// The messages of the tax agency's web service for invoicing systems (SistemaFacturacion.wsdl,
// SOAP 1.1, document/literal, UTF-8): what is sent (the records, a query of what the agency
// holds) and what it answers, read without a database or a network. Answers are read with a
// QXmlStreamReader by the elements' local names, whatever prefixes the service gives them.
namespace AgencyMessages {

inline constexpr char soapNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr char queryNamespace[] =
    "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/"
    "tike/cont/ws/ConsultaLR.xsd";

// Who the records are of: the header's ObligadoEmision.
struct Holder
{
    QString name;
    QString taxCode;
};

// The element RegFactuSistemaFacturacion, of a sending and of an export alike: its header
// (the holder, and the agency's request the records answer when `requirement` is given), then
// each record's own bytes (`xml` writes to a device) in a RegistroFactura. The namespaces of
// the records' frame (RecordXml::sumNamespace, sum1Namespace) are declared by the caller.
void writeRegistration(QXmlStreamWriter &xml, const Holder &holder,
                       const QVector<QByteArray> &records, const QString &requirement = QString());

// A RegFactuSistemaFacturacion request: its header, then each record's element as stored
// (RegistroAlta or RegistroAnulacion, with its namespace declared on it), each in a
// RegistroFactura, at most 1 000 of them.
QByteArray sending(const Holder &holder, const QVector<QByteArray> &records);

// A ConsultaFactuSistemaFacturacion of what the agency holds of one invoice of the holder:
// the period it is imputed to (the year and month of the operation's date, or else of the
// issue's) and its number.
QByteArray query(const Holder &holder, int year, int month, const QString &number);

// What the agency said of one record of a sending (RespuestaLinea).
struct Line
{
    QString issuer; // IDFactura
    QString number;
    QString date;
    QString operation; // TipoOperacion: "Alta" or "Anulacion"
    QString state;     // EstadoRegistro: "Correcto", "AceptadoConErrores" or "Incorrecto"
    QString code;      // CodigoErrorRegistro
    QString text;      // DescripcionErrorRegistro
    // Refused because the agency already holds a record of that invoice: what it holds
    // (RegistroDuplicado, EstadoRegistroDuplicado: "Correcta", "AceptadaConErrores", "Anulada").
    bool duplicate = false;
    QString duplicateState;
};

// The answer to a sending or to a query: the agency's answer, a SOAP fault, or something else.
enum class Kind { Answer, Fault, Unreadable };

struct SendingAnswer
{
    Kind kind = Kind::Unreadable;
    QString csv;     // the sending's secure verification code, unless all was refused
    int wait = -1;   // TiempoEsperaEnvio, seconds; -1 when it did not say
    QString outcome; // EstadoEnvio: "Correcto", "ParcialmenteCorrecto", "Incorrecto"
    QVector<Line> lines;
    QString faultCode; // a fault's "Client" or "Server"
    QString faultText; // a fault's faultstring, or why the answer could not be read
};
SendingAnswer readSending(const QByteArray &body);

// A record the agency holds, as a query answers it.
struct Held
{
    QString issuer;
    QString number;
    QString date;
    QString hash;  // its Huella
    QString state; // "Correcta", "AceptadaConErrores", "Anulada"
    QString code;
    QString text;
};

struct QueryAnswer
{
    Kind kind = Kind::Unreadable;
    QVector<Held> held;
    bool more = false; // IndicadorPaginacion "S"
    QString faultCode;
    QString faultText;
};
QueryAnswer readQuery(const QByteArray &body);

} // namespace AgencyMessages
