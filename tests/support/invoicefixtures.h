#pragma once

#include <QString>
#include <QStringList>

namespace cuadrix::test {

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
