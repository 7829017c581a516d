#pragma once

#include "core/billing/invoice.h"
#include "core/data/enterprisedao.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

namespace cuadrix::test {

// The details of a firm that issues invoices: its name, its tax code (a valid one, as an issue
// asks) and its address.
EnterpriseDAO::Data issuer(const QString &name, const QString &taxCode, const QString &street,
                           const QString &postcode, const QString &city);

// A line of an invoice; an exempt one with the cause and the reason of its exemption.
InvoiceLine invoiceLine(const QString &description, double quantity, double price,
                        double rate = 21.0, VatKind kind = VatKind::Charged,
                        const QString &cause = QStringLiteral("E1"),
                        const QString &reason = QStringLiteral("Artículo 20.Uno.22º de la Ley "
                                                               "37/1992"));

// A draft dated `on` of `lines` for the community of Portales 5 (client C1, NIF H26000000),
// the work a reform of its front.
InvoiceDocument invoiceDraft(const QVector<InvoiceLine> &lines,
                             const QDate &on = QDate::currentDate());

// A draft stored; its id, 0 when the save failed (the reason logged as a warning).
int storedDraft(InvoiceDocument d);

// A draft stored and issued; the invoice as issued, or one of id 0 when either failed (the
// reason in `why`, or logged as a warning when there is none to take it).
InvoiceDocument issuedInvoice(InvoiceDocument d, QString *why = nullptr);

// The texts of the elements named `name` (any namespace) of an XML document, in order; an
// element with elements in it gives their texts between single spaces.
QStringList elementTexts(const QByteArray &xml, const QString &name);

// The statements that write an issued invoice by SQL, as another program with the file could:
// its issue record first (the company's database takes an issued invoice only once one of its
// date is there), then its SALEDOCUMENT row with `id`, dated `issuedOn` (ISO), and the other
// columns and values given (SQL text). The record is no real one: its fingerprint is not
// worked out, for tests that need an issued invoice and not its chain.
inline QStringList issuedBySql(int id, const QString &columns, const QString &values,
                               const QString &issuedOn = QStringLiteral("2026-06-01"))
{
    const QString day = issuedOn.mid(8, 2) + QLatin1Char('-') + issuedOn.mid(5, 2) +
                        QLatin1Char('-') + issuedOn.left(4);
    return {QStringLiteral("INSERT INTO INVOICERECORD (ISSUER_TAXCODE, POSITION, KIND, "
                           "INVOICE_ID, INVOICE_NUMBER, INVOICE_DATE, INVOICE_TYPE, TAX_TOTAL, "
                           "TOTAL, PREVIOUS_HASH, GENERATED_AT, HASH) VALUES ('B00000000', %1, "
                           "'A', %1, 'X-%1', '%2', 'F1', '0.00', '0.00', '', '%3T10:00:00+02:00', "
                           "'X')")
                .arg(id)
                .arg(day, issuedOn),
            QStringLiteral("INSERT INTO SALEDOCUMENT (ID, ISSUED_ON, %1) VALUES (%2, '%3', %4)")
                .arg(columns)
                .arg(id)
                .arg(issuedOn, values)};
}

} // namespace cuadrix::test
