#pragma once

#include "records.h"

#include <QString>
#include <QStringList>

struct InvoiceDocument;

// Whether an issued invoice, as its rows hold it now, is still what its issue record and its
// printed copy said when it was issued: the parties, the lines and the totals. An invoice
// changed behind the file's guards (a line's price, the client's name) prints something else
// than what was recorded; this is how the check finds it. The printed fingerprint is kept with
// the issue record (INVOICERECORD.PRINTED_HASH); differences compares, in this order, the
// hashed fields, the totals the lines add up to, the issuer's and the client's names and the
// client's tax code and the breakdown's base as the record's XML names them, and the printed
// fingerprint.
namespace InvoiceCheck {

// The fingerprint of what an issued invoice's printed copy states: its number and dates, the
// issuer and the client (name, tax code, address), its title, notes and retentions, what it
// rectifies, and every line (code, text, unit, quantity, price, VAT rate, kind and reason);
// SHA-256 over them, 64 upper-case hexadecimal digits. Payments are not in it: they follow.
QString printedHash(const InvoiceDocument &invoice);

// What does not match between `invoice` as stored and `record`, its issue record (or its
// cancellation record, which names only the issuer, the number and the date): each a phrase in
// Spanish, the record's position left to the caller. Empty when they agree.
QStringList differences(const InvoiceDocument &invoice, const Records::Record &record);

} // namespace InvoiceCheck
