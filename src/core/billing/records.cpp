/*
 * Builds the exact texts that fingerprints are taken over, and the values that go into them. An
 * invoice passes through issueOf or cancellationOf, the caller adds its place in the chain and its
 * moment, and fingerprintOf then hashes what hashedText joins. Because that hash feeds the next
 * row's text, a change to a field's name, order or format here makes stored fingerprints stop
 * matching.
 */
#include "records.h"

#include "invoice.h"

#include "core/base/money.h"
#include "core/base/program.h"

#include <cuadrix/producer.h>

#include <QCryptographicHash>
#include <QTimeZone>

namespace Records {
namespace {
// "name=value" with the value trimmed; an absent value leaves "name=".
QString field(const char *name, const QString &value)
{
    return QLatin1String(name) + QLatin1Char('=') + value.trimmed();
}
} // namespace

// A cancellation has field names of its own and leaves out the type and both totals. The reason is
// in neither text, so editing it does not disturb the fingerprint.
QString hashedText(const Record &r)
{
    if (r.kind == Kind::Cancel)
        return QStringList{field("IDEmisorFacturaAnulada", r.issuerTaxCode),
                           field("NumSerieFacturaAnulada", r.number),
                           field("FechaExpedicionFacturaAnulada", r.date),
                           field("Huella", r.previous), field("FechaHoraHusoGenRegistro", r.moment)}
            .join(QLatin1Char('&'));
    return QStringList{field("IDEmisorFactura", r.issuerTaxCode),
                       field("NumSerieFactura", r.number),
                       field("FechaExpedicionFactura", r.date),
                       field("TipoFactura", r.type),
                       field("CuotaTotal", r.taxTotal),
                       field("ImporteTotal", r.total),
                       field("Huella", r.previous),
                       field("FechaHoraHusoGenRegistro", r.moment)}
        .join(QLatin1Char('&'));
}

QString hashedText(const Event &e)
{
    // NIF appears twice, first the producer's and then the issuer's. Only their place tells them
    // apart, so the two must not be swapped.
    return QStringList{field("NIF", e.producerTaxCode),
                       field("ID", e.producerId),
                       field("IdSistemaInformatico", e.systemId),
                       field("Version", e.version),
                       field("NumeroInstalacion", e.installation),
                       field("NIF", e.issuerTaxCode),
                       field("TipoEvento", e.type),
                       field("HuellaEvento", e.previous),
                       field("FechaHoraHusoGenEvento", e.moment)}
        .join(QLatin1Char('&'));
}

QString fingerprint(const QString &text)
{
    // toHex gives lower-case digits, so toUpper is needed to reach the form the records hold.
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().toUpper());
}

QString fingerprintOf(const Record &record)
{
    return fingerprint(hashedText(record));
}

QString fingerprintOf(const Event &event)
{
    return fingerprint(hashedText(event));
}

// QString::number ignores the user's locale, so 1234.5 becomes "1234.50" on a Spanish system too.
// Negative zero compares equal to 0.0, which is how the test below replaces it.
QString amountText(double amount)
{
    const double cents = Money::roundTo(amount);
    // No "-0.00": a credit of nothing is nothing.
    return QString::number(cents == 0.0 ? 0.0 : cents, 'f', 2);
}

QString dateText(const QDate &day)
{
    // An invalid day becomes empty text, hashed as the field's name and "=".
    return day.isValid() ? day.toString(QStringLiteral("dd-MM-yyyy")) : QString();
}

QString momentText(const QDateTime &moment)
{
    // The zone is looked up once. On a system without that zone's data, the moment keeps the
    // offset it came with.
    static const QTimeZone spain(QByteArrayLiteral("Europe/Madrid"));
    const QDateTime there =
        spain.isValid() ? moment.toTimeZone(spain) : moment.toOffsetFromUtc(moment.offsetFromUtc());
    // ISO 8601 to the second, with the offset always written ("+00:00", never "Z").
    const int offset = there.offsetFromUtc();
    // The sign is written apart, so the division works on a positive number: 7200 seconds are 120
    // minutes, which gives "+02:00".
    const int minutes = qAbs(offset) / 60;
    return there.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// isRectifying is asked first, so a rectifyType left on an ordinary invoice is ignored.
QString invoiceType(const InvoiceHeader &header)
{
    if (!header.isRectifying())
        return QStringLiteral("F1");
    return header.rectifyType.isEmpty() ? QStringLiteral("R1") : header.rectifyType;
}

Record issueOf(const InvoiceHeader &h)
{
    Record r;
    r.kind = Kind::Issue;
    r.issuerTaxCode = h.issuerTaxCode.trimmed();
    r.invoiceId = h.id;
    r.number = Invoices::fullNumber(h);
    r.date = dateText(h.issuedOn);
    r.type = invoiceType(h);
    r.taxTotal = amountText(h.taxAmount);
    r.total = amountText(h.total);
    return r;
}

// The number and date are the invoice's own, not those of the cancellation, so the record points
// at the same invoice as its issue did. Type and totals stay empty.
Record cancellationOf(const InvoiceHeader &h, const QString &reason)
{
    Record r;
    r.kind = Kind::Cancel;
    r.issuerTaxCode = h.issuerTaxCode.trimmed();
    r.invoiceId = h.id;
    r.number = Invoices::fullNumber(h);
    r.date = dateText(h.issuedOn);
    r.reason = reason.trimmed();
    return r;
}

QString settingKey(const char *name)
{
    return QStringLiteral("registros/") + QLatin1String(name);
}

Software software(const QString &installation, bool severalTaxpayers)
{
    Software s;
    s.producerName = QStringLiteral(CUADRIX_PRODUCER_NAME).trimmed();
    s.producerTaxCode = QStringLiteral(CUADRIX_PRODUCER_NIF).trimmed();
    // Compared after trimming, so spaces around the configured NIF do not make the placeholder
    // look like a declared producer.
    s.producerDeclared = s.producerTaxCode != QLatin1String(undeclaredProducer);
    s.name = QStringLiteral("cuadrix");
    s.id = QStringLiteral(CUADRIX_SYSTEM_ID);
    s.version = Program::version();
    s.installation = installation;
    s.severalTaxpayers = severalTaxpayers;
    return s;
}

} // namespace Records
