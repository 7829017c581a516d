#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

struct InvoiceHeader;

// The registration records of invoices: one for each invoice issued ("alta") and for each one
// cancelled ("anulación"), chained per issuer by their SHA-256 fingerprints, and the event log
// chained the same way. What is worked out here needs no database: the texts each fingerprint
// is taken over and the fingerprints; and the software that writes them, as the build names it,
// with the installation number the company's database keeps for this computer.
//
// Every value is hashed trimmed, an absent one as its name and "=" alone; amounts to the cent
// with a point ("-0.00" never), moments in Europe/Madrid's time with their offset. An invoice is
// recorded as F1 or as its kind of rectification: F2 is never written, as the program makes no
// simplified invoices.
//
// The build names the producer through CMake's cache variables, written into the generated
// cuadrix/producer.h (producer.h.in): CUADRIX_PRODUCER_NAME ("cuadrix" unless told),
// CUADRIX_PRODUCER_NIF (undeclaredProducer unless told: a valid NIF of no one, so the records
// still pass the agency's schemas; a Release build warns) and CUADRIX_SYSTEM_ID ("CX" unless
// told; two capital letters or digits, which CMake checks).
namespace Records {

enum class Kind { Issue, Cancel };

// One record, its fields as the text hashed.
struct Record
{
    QString issuerTaxCode; // IDEmisorFactura
    int position = 0;      // 1, 2, ... in its issuer's chain
    Kind kind = Kind::Issue;
    int invoiceId = 0;
    QString number;   // NumSerieFactura, as printed: "A-2027-0001"
    QString date;     // FechaExpedicionFactura, "dd-mm-yyyy"
    QString type;     // TipoFactura, "F1" or "R1"; empty for a cancellation
    QString taxTotal; // CuotaTotal, "12.35"; empty for a cancellation
    QString total;    // ImporteTotal, "123.45"; empty for a cancellation
    QString previous; // the previous record's fingerprint; empty for the first
    QString moment;   // FechaHoraHusoGenRegistro, "2024-01-01T19:20:30+01:00"
    QString hash;     // its own fingerprint, as stored
    QString reason;   // why it was cancelled (not hashed)
    // The fingerprint of what the issued invoice's printed copy states (its parties, lines and
    // totals, InvoiceCheck::printedHash), kept beside an issue record; empty for a cancellation
    // and for the records written before the program kept it.
    QString printedHash;
    // The record as the agency's schemas write it, made when it was written (RecordXml); empty
    // for the records written before the program kept it.
    QByteArray xml;
};

// One event of the log, its fields as the text hashed.
struct Event
{
    QString issuerTaxCode;
    int position = 0;
    QString producerTaxCode; // the producer of the software
    QString producerId;      // another identification of the producer, when it has no NIF
    QString systemId;        // IdSistemaInformatico
    QString version;
    QString installation; // NumeroInstalacion
    QString type;         // TipoEvento: see the event codes below
    QString previous;
    QString moment;
    QString hash;
    QString detail; // what else there is to say (not hashed)
    // What the event says of its own, as the agency's schema of events writes it: the
    // sf:DatosPropiosEvento element (EventosSIF.xsd's namespace declared on it, no XML
    // declaration) of a check, an anomaly, an export or a summary; empty for the others.
    QByteArray data;
    // What the event refers to: for an anomaly found (04, 06), what identifies it
    // (RecordChain::Finding::key), so that the same break is told once; for a summary (10), the
    // last record it covers ("R:<issuer>:resumen:<position>").
    QString finding;
    // The event as the agency's schemas write it, when the program makes it; empty otherwise.
    QByteArray xml;
};

// The event types (list L2E of the record design).
inline constexpr char eventStarted[] = "01";        // started working as NO VERI*FACTU
inline constexpr char eventEnded[] = "02";          // stopped working as NO VERI*FACTU
inline constexpr char eventRecordsChecked[] = "03"; // a check of the records was run
inline constexpr char eventRecordsBroken[] = "04";  // an anomaly found in the records
inline constexpr char eventEventsChecked[] = "05";  // a check of the events was run
inline constexpr char eventEventsBroken[] = "06";   // an anomaly found in the events
inline constexpr char eventRestored[] = "07";       // the company put back from a copy
inline constexpr char eventExported[] = "08";       // records exported for a period
inline constexpr char eventEventsExported[] = "09"; // events exported for a period
inline constexpr char eventSummary[] = "10";        // the summary of the events since the last
inline constexpr char eventOther[] = "90";          // any other the program chooses to keep

// The namespace of the event records (EventosSIF.xsd).
inline constexpr char eventsNamespace[] =
    "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/"
    "tike/cont/ws/EventosSIF.xsd";
// The same as it is named where a company leaves NO VERI*FACTU.
inline constexpr const char *eventNoVerifactuEnded = eventEnded;

// The text a record's fingerprint is taken over: for an issue
// "IDEmisorFactura=...&NumSerieFactura=...&FechaExpedicionFactura=...&TipoFactura=...&"
// "CuotaTotal=...&ImporteTotal=...&Huella=...&FechaHoraHusoGenRegistro=...", for a cancellation
// "IDEmisorFacturaAnulada=...&NumSerieFacturaAnulada=...&FechaExpedicionFacturaAnulada=...&"
// "Huella=...&FechaHoraHusoGenRegistro=...", each value trimmed.
QString hashedText(const Record &record);
// "NIF=<producer>&ID=<producer's other id>&IdSistemaInformatico=...&Version=...&"
// "NumeroInstalacion=...&NIF=<issuer>&TipoEvento=...&HuellaEvento=...&FechaHoraHusoGenEvento=..."
QString hashedText(const Event &event);
// SHA-256 over the UTF-8 bytes of `text`, as 64 upper-case hexadecimal digits.
QString fingerprint(const QString &text);
QString fingerprintOf(const Record &record);
QString fingerprintOf(const Event &event);

// An amount as hashed: a point and two decimals, to the cent ("12.35", "-3.00").
QString amountText(double amount);
// A day as hashed: "dd-mm-yyyy".
QString dateText(const QDate &day);
// A moment as hashed: in Spain's peninsular time, with its offset ("2024-01-01T19:20:30+01:00").
QString momentText(const QDateTime &moment);
// The type an invoice is recorded as: "F1", or for a rectifying one the kind chosen ("R1" to
// "R5"; R1 when none was, as rectifications were recorded before the kind was chosen).
QString invoiceType(const InvoiceHeader &header);
// An issue record of an invoice as issued, and its cancellation: the invoice's fields (the
// chain's position, previous fingerprint, moment and hash are the caller's).
Record issueOf(const InvoiceHeader &header);
Record cancellationOf(const InvoiceHeader &header, const QString &reason);

// What the records say of the software that keeps them: its producer and its identity as the
// build gives them (the producer is whoever builds and distributes it, not its user: CMake's
// CUADRIX_PRODUCER_NAME, CUADRIX_PRODUCER_NIF and CUADRIX_SYSTEM_ID), its name and version,
// and the installation number of this computer for the open company (InstallationDAO::software
// finds it).
struct Software
{
    QString producerName;
    QString producerTaxCode; // the producer's NIF
    QString name;            // "cuadrix"
    QString id;              // two characters, capital letters (not Ñ) or digits
    QString version;
    QString installation; // this computer's for the open company; empty with none open
    // Whether the build named its producer (a build that does not carries a placeholder NIF
    // that names no one).
    bool producerDeclared = false;
    // Whether the program keeps, on this computer, the invoicing of more than one taxpayer
    // (more than one NIF among its companies), as the records' IndicadorMultiplesOT says.
    bool severalTaxpayers = false;
};
// The software as the build names it, with this computer's `installation` number and whether
// it keeps the invoicing of several taxpayers, as the caller found them.
Software software(const QString &installation, bool severalTaxpayers);
// The NIF a build names its producer by when it is not told one: of no one.
inline constexpr char undeclaredProducer[] = "00000000T";
// The settings' keys of the records' section ("registros/<name>").
QString settingKey(const char *name);

} // namespace Records
