/*
 * Keeps sale invoices in the company database: a header in SALEDOCUMENT, its lines in
 * SALEDOCUMENTDATA and its payments in INVOICEPAYMENT. A header whose NUMBER is 0 is a draft,
 * which can be saved again or deleted; issuing gives it the next number of its series and year,
 * and later corrections are added as new rows (reversing payments, a cancellation record, a
 * rectifying invoice). Writers check the stored row inside a WriteOperation and hand results to
 * the caller after the commit. Issuing and cancelling write their registration record in that same
 * transaction; a break in the chain of records is logged once it has ended.
 */
#include "invoicedao.h"

#include "changes.h"
#include "connections.h"
#include "dberrors.h"
#include "dialect.h"
#include "enterprisedao.h"
#include "invoicingmodedao.h"
#include "recorddao.h"
#include "statement.h"
#include "thirddao.h"

#include "core/base/money.h"
#include "core/base/program.h"
#include "core/billing/invoicerules.h"
#include "core/billing/recordsigner.h"
#include "core/company/taxid.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include <algorithm>

namespace {
QString text(const char *sourceText)
{
    return QCoreApplication::translate("InvoiceDAO", sourceText);
}

// Dates are stored as ISO text on both engines, so that they compare as dates.
QVariant dateValue(const QDate &day)
{
    // An invalid date is bound as a null of text type, which readDate turns back into an invalid
    // QDate, so "no date" survives the round trip.
    return day.isValid() ? QVariant(day.toString(Qt::ISODate)) : QVariant(QVariant::String);
}

// A driver may return a date or text. Of a text only the first ten characters count, so
// "2024-03-05T00:00:00" is read as 5 March 2024.
QDate readDate(const QVariant &stored)
{
    if (stored.isNull())
        return QDate();
    if (stored.type() == QVariant::Date)
        return stored.toDate();
    return QDate::fromString(stored.toString().left(10), Qt::ISODate);
}

QString issuedRefusal(const InvoiceHeader &h)
{
    return text("La factura %1 está emitida: no se puede cambiar ni borrar. Para corregirla, haga "
                "una factura rectificativa.")
        .arg(Invoices::fullNumber(h));
}

// The columns of SALEDOCUMENT an invoice's save writes, each bound by its own name by
// bindHeader.
const Columns headerColumns{
    "TYPE",
    "CODE",
    "TITLE",
    "VERSION",
    "CUSTOMER_CODE",
    "CUSTOMER_NAME",
    "PROJECT_CODE",
    "PROJECT_TITLE",
    "PRICE",
    "DESCRIPTION",
    "SERIES",
    "FISCAL_YEAR",
    "NUMBER",
    "ISSUED_ON",
    "OPERATION_ON",
    "DUE_ON",
    "ISSUER_NAME",
    "ISSUER_TAXCODE",
    "ISSUER_ADDRESS",
    "CUSTOMER_TAXCODE",
    "CUSTOMER_ADDRESS",
    "GUARANTEE_RATE",
    "IRPF_RATE",
    "BASE",
    "TAX_AMOUNT",
    "TOTAL",
    "DUE_AMOUNT",
    "RECTIFIES_ID",
    "RECTIFY_KIND",
    "RECTIFY_REASON",
    "CERTIFICATION_ID",
    "REVISION",
    "REVISED_AT",
    "REVISED_BY",
    "CUSTOMER_ID_TYPE",
    "CUSTOMER_COUNTRY",
    "RECTIFY_TYPE",
    "REGIME",
};

// Binds every header column by its own name.
void bindHeader(Statement &s, const InvoiceHeader &h)
{
    // PRICE and TOTAL both take the invoice's total, and VERSION is fixed at 1, as it is in the
    // lines. ID and CREATEDBY are left to the callers, because the update needs the first and only
    // the insert has the second. An empty regime is stored as "01", the same default readHeader
    // applies.
    s.bind(":TYPE", h.type)
        .bind(":CODE", h.code)
        .bind(":TITLE", notNull(h.title))
        .bind(":VERSION", 1)
        .bind(":CUSTOMER_CODE", notNull(h.customerCode))
        .bind(":CUSTOMER_NAME", notNull(h.customerName))
        .bind(":PROJECT_CODE", h.projectCode)
        .bind(":PROJECT_TITLE", h.projectTitle)
        .bind(":PRICE", h.total)
        .bind(":DESCRIPTION", h.description)
        .bind(":SERIES", notNull(h.series))
        .bind(":FISCAL_YEAR", h.fiscalYear)
        .bind(":NUMBER", h.number)
        .bind(":ISSUED_ON", dateValue(h.issuedOn))
        .bind(":OPERATION_ON", dateValue(h.operationOn))
        .bind(":DUE_ON", dateValue(h.dueOn))
        .bind(":ISSUER_NAME", h.issuerName)
        .bind(":ISSUER_TAXCODE", h.issuerTaxCode)
        .bind(":ISSUER_ADDRESS", h.issuerAddress)
        .bind(":CUSTOMER_TAXCODE", h.customerTaxCode)
        .bind(":CUSTOMER_ADDRESS", h.customerAddress)
        .bind(":GUARANTEE_RATE", h.guaranteeRate)
        .bind(":IRPF_RATE", h.irpfRate)
        .bind(":BASE", h.base)
        .bind(":TAX_AMOUNT", h.taxAmount)
        .bind(":TOTAL", h.total)
        .bind(":DUE_AMOUNT", h.dueAmount)
        .bind(":RECTIFIES_ID", h.rectifiesId)
        .bind(":RECTIFY_KIND", notNull(Invoices::rectifyKindCode(h.rectifyKind)))
        .bind(":RECTIFY_REASON", h.rectifyReason)
        .bind(":CERTIFICATION_ID", h.certificationId)
        .bind(":REVISION", h.revision)
        .bind(":REVISED_AT", Revisions::storedTime(h.revisedAt))
        .bind(":REVISED_BY", h.revisedBy)
        .bind(":CUSTOMER_ID_TYPE", notNull(h.customerIdType))
        .bind(":CUSTOMER_COUNTRY", notNull(h.customerCountry))
        .bind(":RECTIFY_TYPE", notNull(h.rectifyType))
        .bind(":REGIME", h.regime.isEmpty() ? QStringLiteral("01") : h.regime);
}

// Reads by column name because the query is a SELECT *, so the order of the table's columns does
// not matter. PRICE is not read back: it repeats TOTAL.
void readHeader(const QSqlQuery &q, InvoiceHeader &h)
{
    h.id = q.value("ID").toInt();
    h.type = q.value("TYPE").toString();
    h.code = q.value("CODE").toString();
    h.title = q.value("TITLE").toString();
    h.customerCode = q.value("CUSTOMER_CODE").toString();
    h.customerName = q.value("CUSTOMER_NAME").toString();
    h.projectCode = q.value("PROJECT_CODE").toString();
    h.projectTitle = q.value("PROJECT_TITLE").toString();
    h.description = q.value("DESCRIPTION").toString();
    h.series = q.value("SERIES").toString();
    h.fiscalYear = q.value("FISCAL_YEAR").toInt();
    h.number = q.value("NUMBER").toInt();
    h.issuedOn = readDate(q.value("ISSUED_ON"));
    h.operationOn = readDate(q.value("OPERATION_ON"));
    h.dueOn = readDate(q.value("DUE_ON"));
    h.issuerName = q.value("ISSUER_NAME").toString();
    h.issuerTaxCode = q.value("ISSUER_TAXCODE").toString();
    h.issuerAddress = q.value("ISSUER_ADDRESS").toString();
    h.customerTaxCode = q.value("CUSTOMER_TAXCODE").toString();
    h.customerAddress = q.value("CUSTOMER_ADDRESS").toString();
    h.guaranteeRate = q.value("GUARANTEE_RATE").toDouble();
    h.irpfRate = q.value("IRPF_RATE").toDouble();
    h.base = q.value("BASE").toDouble();
    h.taxAmount = q.value("TAX_AMOUNT").toDouble();
    h.total = q.value("TOTAL").toDouble();
    h.dueAmount = q.value("DUE_AMOUNT").toDouble();
    h.rectifiesId = q.value("RECTIFIES_ID").toInt();
    h.rectifyKind = Invoices::rectifyKindOf(q.value("RECTIFY_KIND").toString());
    h.rectifyReason = q.value("RECTIFY_REASON").toString();
    h.certificationId = q.value("CERTIFICATION_ID").toInt();
    h.revision = q.value("REVISION").toInt();
    h.revisedAt = Revisions::readTime(q.value("REVISED_AT"));
    h.revisedBy = q.value("REVISED_BY").toString();
    h.customerIdType = q.value("CUSTOMER_ID_TYPE").toString();
    h.customerCountry = q.value("CUSTOMER_COUNTRY").toString();
    h.rectifyType = q.value("RECTIFY_TYPE").toString();
    // Rows with no regime stored read as "01", so the rest of the program does not meet an empty
    // one.
    const QString regime = q.value("REGIME").toString();
    h.regime = regime.isEmpty() ? QStringLiteral("01") : regime;
}

// False covers three cases: the query failed, no row has the id, or the row is a sale document of
// another type than FA and FR. In the last case `h` has already been filled, so callers must not
// use it after a false.
bool readHeader(int id, InvoiceHeader &h)
{
    Statement s(Connections::company(), "SELECT * FROM SALEDOCUMENT WHERE ID = :ID",
                "InvoiceDAO::load error:");
    if (!s.bind(":ID", id).exec() || !s.next())
        return false;
    readHeader(s.query(), h);
    return h.type == QLatin1String("FA") || h.type == QLatin1String("FR");
}

// The stored totals of the header from its lines.
void putTotals(InvoiceDocument &invoice)
{
    // Called by both the save and the issue, so the stored amounts always follow from the lines
    // and whatever the caller had left in the header is overwritten.
    const InvoiceTotals t = invoice.totals();
    invoice.header.base = t.base;
    invoice.header.taxAmount = t.vat;
    invoice.header.total = t.total;
    invoice.header.dueAmount = t.due;
}

bool writeLines(const InvoiceDocument &invoice)
{
    RowBatch insert(Connections::company(), QStringLiteral("SALEDOCUMENTDATA"),
                    {"ID", "SALEDOCUMENT_CODE", "VERSION", "NODEINDEX", "ELEMENT_CODE",
                     "ELEMENT_TITLE", "ELEMENT_DESCRIPTION", "ELEMENT_UNIT_AMOUNT",
                     "ELEMENT_TOTAL_AMOUNT", "ELEMENT_UNIT", "ELEMENT_PRICE", "VAT_RATE",
                     "VAT_KIND", "EXEMPT_REASON", "EXEMPT_CAUSE", "CREATEDBY"},
                    QStringLiteral("InvoiceDAO::save error:"));
    // The position starts at 1 in each invoice and is written as both ID and NODEINDEX, so the
    // third line gets 3 and "3". The ID is therefore unique only together with the invoice's code,
    // and it is what readLines sorts by to give the lines back in order.
    int position = 0;
    for (const InvoiceLine &l : invoice.lines) {
        ++position;
        // The title is a shortened copy, the first line of the description cut to 100 characters:
        // "Pintura\nDos manos" gives "Pintura". readLines takes the full description, so nothing
        // is lost by the cut.
        const QString title = l.description.section(QLatin1Char('\n'), 0, 0).left(100);
        // The quantity fills both amount columns; readLines uses the total one. The exemption's
        // reason and cause are written only for an exempt line and are null for the others, so a
        // line changed from exempt to charged drops them at the next save. A cause of blanks is
        // stored as null.
        if (!insert.add({position, invoice.header.code, 1, QString::number(position), l.code, title,
                         l.description, l.quantity, l.quantity, l.unit, l.unitPrice, l.vatRate,
                         int(l.vatKind),
                         l.vatKind == VatKind::Exempt ? QVariant(l.exemptReason)
                                                      : QVariant(QVariant::String),
                         l.vatKind == VatKind::Exempt && !l.exemptCause.trimmed().isEmpty()
                             ? QVariant(l.exemptCause.trimmed())
                             : QVariant(QVariant::String),
                         Program::userName()}))
            return false;
    }
    // The result of the flush decides: lines accepted by add are not counted as written until it
    // succeeds.
    return insert.flush();
}

bool readLines(const QString &code, QVector<InvoiceLine> &lines)
{
    Statement s(Connections::company(),
                "SELECT ELEMENT_CODE, ELEMENT_DESCRIPTION, ELEMENT_UNIT, ELEMENT_TOTAL_AMOUNT, "
                "ELEMENT_PRICE, VAT_RATE, VAT_KIND, EXEMPT_REASON, EXEMPT_CAUSE FROM "
                "SALEDOCUMENTDATA "
                "WHERE SALEDOCUMENT_CODE = :CODE ORDER BY ID",
                "InvoiceDAO::load error:");
    if (!s.bind(":CODE", code).exec())
        return false;
    // Cleared only once the query has run, so a failed read leaves the caller's lines alone.
    lines.clear();
    while (s.next()) {
        InvoiceLine l;
        l.code = s.value(0).toString();
        l.description = s.value(1).toString();
        l.unit = s.value(2).toString();
        l.quantity = s.value(3).toDouble();
        l.unitPrice = s.value(4).toDouble();
        l.vatRate = s.value(5).toDouble();
        const int kind = s.value(6).toInt();
        // The counterpart of the int(l.vatKind) that writeLines stores: Exempt has to stay 1 and
        // ReverseCharge 2 in the enum, or stored lines change meaning. Anything else, a null
        // included (it converts to 0), is read as charged.
        l.vatKind =
            kind == 1 ? VatKind::Exempt : (kind == 2 ? VatKind::ReverseCharge : VatKind::Charged);
        l.exemptReason = s.value(7).toString();
        l.exemptCause = s.value(8).toString();
        lines.append(l);
    }
    return true;
}

// Reads by position, so the statement must begin with paymentColumns in its exact order.
InvoicePayment readPayment(const Statement &s)
{
    InvoicePayment p;
    p.id = s.value(0).toInt();
    p.paidOn = readDate(s.value(1));
    p.amount = s.value(2).toDouble();
    p.note = s.value(3).toString();
    p.reverses = s.value(4).toInt();
    p.reason = s.value(5).toString();
    p.recordedAt = Revisions::readTime(s.value(6));
    p.recordedBy = s.value(7).toString();
    return p;
}

// Both queries put these eight columns first, at 0 to 7. reversePayment reads its two extra
// columns at 8 and 9, so adding one here means moving those and extending readPayment.
const char paymentColumns[] =
    "ID, PAID_ON, AMOUNT, NOTE, REVERSES_ID, REASON, RECORDED_AT, CREATEDBY";

// The payments of an invoice by date, each reversing entry right after the payment it takes
// back, which knows it.
bool readPayments(int id, QVector<InvoicePayment> &payments)
{
    Statement s(Connections::company(),
                QStringLiteral("SELECT %1 FROM INVOICEPAYMENT WHERE INVOICE_ID = :ID "
                               "ORDER BY PAID_ON, ID")
                    .arg(paymentColumns),
                "InvoiceDAO::load error:");
    if (!s.bind(":ID", id).exec())
        return false;
    // All rows are read before they are arranged, because a reversing entry sorts by its own date
    // and may come long after its payment. With payment 1 of 3 March, payment 2 of 5 March and
    // entry 3 reversing 1 on 9 March, the query gives 1, 2, 3 and the result is 1, 3, 2.
    QVector<InvoicePayment> read;
    while (s.next())
        read.append(readPayment(s));
    payments.clear();
    for (const InvoicePayment &p : read) {
        // Reversing entries are placed by the inner loop, next to their payment; adding them here
        // too would show them twice.
        if (p.isReversal())
            continue;
        payments.append(p);
        for (const InvoicePayment &entry : read) {
            if (entry.reverses == p.id) {
                // Marked before the entry is appended, while last() is still the payment.
                payments.last().reversedBy = entry.id;
                payments.append(entry);
            }
        }
    }
    // An entry whose payment is not there (a file changed by hand) is still shown.
    for (const InvoicePayment &entry : read) {
        if (entry.isReversal() &&
            std::none_of(read.begin(), read.end(),
                         [&entry](const InvoicePayment &p) { return p.id == entry.reverses; }))
            payments.append(entry);
    }
    return true;
}

// Writes a payment or a reversing entry of the invoice `invoiceId` with who and when; its id,
// time and author are set on it.
bool insertPayment(int invoiceId, InvoicePayment &payment, const QString &label)
{
    // Used only for its time and author: a payment has no revision column, as its row is not
    // edited afterwards.
    const Revisions::Stamp stamp = Revisions::next(0);
    Statement s(Connections::company(),
                "INSERT INTO INVOICEPAYMENT (INVOICE_ID, PAID_ON, AMOUNT, NOTE, REVERSES_ID, "
                "REASON, RECORDED_AT, CREATEDBY) VALUES (:INVOICE_ID, :PAID_ON, :AMOUNT, :NOTE, "
                ":REVERSES_ID, :REASON, :RECORDED_AT, :CREATEDBY) RETURNING ID",
                label);
    s.bind(":INVOICE_ID", invoiceId)
        .bind(":PAID_ON", dateValue(payment.paidOn))
        .bind(":AMOUNT", payment.amount)
        .bind(":NOTE", payment.note)
        .bind(":REVERSES_ID", payment.reverses)
        .bind(":REASON",
              payment.reason.isEmpty() ? QVariant(QVariant::String) : QVariant(payment.reason))
        .bind(":RECORDED_AT", Revisions::storedTime(stamp.at))
        .bind(":CREATEDBY", stamp.by);
    // RETURNING gives the new id as a result row, so the insert counts as done only when that row
    // can be fetched. The id is set before the transaction commits, which is why callers pass a
    // copy and hand it on after the commit.
    if (!s.exec() || !s.next())
        return false;
    payment.id = s.value(0).toInt();
    payment.recordedAt = stamp.at;
    payment.recordedBy = stamp.by;
    return true;
}

// The issued invoice that substitutes `id`; 0 when none does.
int substituteOf(int id, bool *ok)
{
    // NUMBER > 0 leaves out drafts: a substitution being prepared does not yet replace the
    // original, and several such drafts may exist side by side.
    Statement s(Connections::company(),
                "SELECT ID FROM SALEDOCUMENT WHERE RECTIFIES_ID = :ID AND RECTIFY_KIND = 'S' "
                "AND NUMBER > 0 ORDER BY ID",
                "InvoiceDAO::load error:");
    *ok = s.bind(":ID", id).exec();
    // A failed read also gives 0, so callers must look at `ok` before taking 0 to mean that there
    // is no substitute.
    return *ok && s.next() ? s.value(0).toInt() : 0;
}

bool codeTaken(const QString &code)
{
    Statement s(Connections::company(), "SELECT 1 FROM SALEDOCUMENT WHERE CODE = :CODE",
                "InvoiceDAO::proposeCode error:");
    return !s.bind(":CODE", code).exec() || s.next();
}

QString oneLine(const QStringList &address)
{
    return address.join(QStringLiteral(", "));
}

// Overdue invoices belong to Unpaid as well, so that filter contains the Overdue one. A state not
// named here appears under All alone.
bool listed(InvoiceDAO::Filter filter, InvoiceState state)
{
    switch (filter) {
    case InvoiceDAO::Filter::All:
        return true;
    case InvoiceDAO::Filter::Unpaid:
        return state == InvoiceState::Issued || state == InvoiceState::PartlyPaid ||
               state == InvoiceState::Overdue;
    case InvoiceDAO::Filter::Overdue:
        return state == InvoiceState::Overdue;
    }
    return false;
}

// The rows of the invoices `where` selects (a condition on d, with its bound values).
QVector<InvoiceDAO::Row> rowsWhere(const QString &where,
                                   const QVector<QPair<QString, QVariant>> &values,
                                   InvoiceDAO::Filter filter, const QDate &asOf, bool *ok)
{
    // `where` is pasted right after the type condition, so it must be empty or start with " AND",
    // and it names columns through the alias d. Values travel apart in `values` and are bound, not
    // written into the text. Drafts sort first, having NUMBER 0, then the issued ones from the
    // latest date back.
    Statement s(
        Connections::company(),
        QStringLiteral(
            "SELECT d.ID, d.CODE, d.TYPE, d.SERIES, d.FISCAL_YEAR, d.NUMBER, d.ISSUED_ON, "
            "d.DUE_ON, d.CUSTOMER_NAME, d.BASE, d.TOTAL, d.DUE_AMOUNT, "
            "(SELECT COALESCE(SUM(p.AMOUNT), 0) FROM INVOICEPAYMENT p "
            "WHERE p.INVOICE_ID = d.ID), "
            "(SELECT COUNT(*) FROM SALEDOCUMENT r WHERE r.RECTIFIES_ID = d.ID "
            "AND r.RECTIFY_KIND = 'S' AND r.NUMBER > 0), "
            "(SELECT COUNT(*) FROM INVOICERECORD c WHERE c.INVOICE_ID = d.ID AND c.KIND = 'N') "
            "FROM SALEDOCUMENT d WHERE d.TYPE IN ('FA', 'FR')%1 "
            "ORDER BY CASE WHEN d.NUMBER = 0 THEN 0 ELSE 1 END, d.ISSUED_ON DESC, d.ID DESC")
            .arg(where),
        "InvoiceDAO::list error:");
    for (const auto &v : values)
        s.bind(v.first, v.second);
    QVector<InvoiceDAO::Row> rows;
    const bool read = s.exec();
    // Set before the rows are read, so a caller who passes `ok` can tell an empty list from a
    // query that failed; both return no rows.
    if (ok)
        *ok = read;
    while (read && s.next()) {
        InvoiceDAO::Row r;
        r.id = s.value(0).toInt();
        r.code = s.value(1).toString();
        r.type = s.value(2).toString();
        r.number =
            Invoices::fullNumber(s.value(3).toString(), s.value(4).toInt(), s.value(5).toInt());
        r.date = readDate(s.value(6));
        r.dueOn = readDate(s.value(7));
        r.customer = s.value(8).toString();
        r.base = s.value(9).toDouble();
        r.total = s.value(10).toDouble();
        r.due = s.value(11).toDouble();
        // Reversing entries are negative and take part in the sum: a payment of 500 and its
        // reversal of -500 leave 0 paid. Rounding removes the residue of adding doubles, which
        // could otherwise keep a settled invoice from comparing as paid.
        r.paid = Money::roundTo(s.value(12).toDouble());
        // The state is not stored. It is worked out for the day `asOf` from the number, the issued
        // substitutes, the amounts, the due date and the records of kind 'N', which is why the
        // filter is applied here in memory and not in the query.
        r.state = Invoices::stateOf(s.value(5).toInt() > 0, s.value(13).toInt() > 0, r.due, r.paid,
                                    r.dueOn, asOf, s.value(14).toInt() > 0);
        if (listed(filter, r.state))
            rows.append(r);
    }
    return rows;
}
} // namespace

// The internal key that ties lines to their header, not the invoice's number, which only issuing
// gives. Empty when the table cannot be read, and save then gives up.
QString InvoiceDAO::proposeCode()
{
    int last = 0;
    {
        Statement s(Connections::company(), "SELECT ID FROM SALEDOCUMENT ORDER BY ID DESC LIMIT 1",
                    "InvoiceDAO::proposeCode error:");
        if (!s.exec())
            return QString();
        if (s.next())
            last = s.value(0).toInt();
    }
    QString code;
    // The search starts after the highest ID, whatever the type of that document, and skips codes
    // in use: with 41 as the last ID it tries (FAC42), and if that is taken, (FAC43).
    do
        code = QStringLiteral("(FAC%1)").arg(++last);
    while (codeTaken(code));
    return code;
}

bool InvoiceDAO::load(int id, InvoiceDocument &invoice)
{
    // One read transaction for all the queries, so the header, lines, payments and cancellation
    // belong to the same moment even if someone saves in between.
    Transaction t(Connections::company(), Transaction::Kind::Read);
    // Everything is gathered apart and copied at the end, so a failure halfway leaves the caller's
    // `invoice` untouched.
    InvoiceDocument read;
    if (!t.isActive() || !readHeader(id, read.header) || !readLines(read.header.code, read.lines) ||
        !readPayments(id, read.payments))
        return false;
    bool ok = false;
    read.substitutedById = substituteOf(id, &ok);
    if (!ok)
        return false;
    // A draft has no record to look for, so the lookup is skipped and `ok` keeps the true it had
    // from the previous check.
    read.cancelled = read.header.isIssued() && RecordDAO::isCancelled(id, &ok);
    if (!ok)
        return false;
    t.commit();
    invoice = read;
    return true;
}

bool InvoiceDAO::save(InvoiceDocument &invoice, QString *problem, Conflict *conflict)
{
    WriteOperation write(Connections::company(), problem);
    // A first refusal from the caller's own copy, before any lock is taken. It does not replace
    // the check of the stored row below, which catches an invoice issued by someone else since it
    // was read.
    if (invoice.header.isIssued())
        return write.fail(issuedRefusal(invoice.header));
    if (!write.begin())
        return false;
    // All changes go to a copy. The caller's invoice keeps its old revision, code and totals
    // unless the commit succeeds, so a refused save can be tried again as it stands.
    InvoiceDocument next = invoice;
    putTotals(next);
    InvoiceHeader &h = next.header;
    // Any type other than FR becomes FA, so no other kind of sale document can be written through
    // here.
    if (h.type != QLatin1String("FR"))
        h.type = QStringLiteral("FA");
    // "A " and "A" are one series.
    h.series = InvoiceRules::seriesOf(h.series);
    int stored = 0;
    if (h.id > 0) {
        InvoiceHeader old;
        if (!readHeader(h.id, old))
            return write.fail(text("La factura ya no está guardada."));
        if (old.isIssued())
            return write.fail(issuedRefusal(old));
        QString why;
        // Compares the revision the caller read with the stored one. If another save came in
        // between, this one is refused rather than overwriting it, and `conflict` tells whose it
        // was.
        if (!Revisions::same(h.revision, {old.revision, old.revisedAt, old.revisedBy}, conflict,
                             text("esta factura"), &why))
            return write.fail(why);
        h.code = old.code; // the key never changes
        stored = old.revision;
    }
    // `stored` is the revision found in the database, or 0 for a new invoice, so the next one
    // follows from what is really stored.
    const Revisions::Stamp stamp = Revisions::next(stored);
    h.revision = stamp.revision;
    h.revisedAt = stamp.at;
    h.revisedBy = stamp.by;
    // Whatever the caller brought, a save leaves a draft: the number and the year are given only
    // by issueOnce, under its checks.
    h.number = 0;
    h.fiscalYear = 0;
    if (h.id > 0) {
        // NUMBER = 0 repeats in the statement the rule that an issued invoice is not rewritten. If
        // the row no longer qualifies, no row is affected and the save fails instead of going on
        // to the lines.
        Statement update(Connections::company(),
                         QStringLiteral("UPDATE SALEDOCUMENT SET %1 WHERE ID = :ID AND NUMBER = 0")
                             .arg(headerColumns.assignments()),
                         "InvoiceDAO::save error:");
        bindHeader(update, h);
        update.bind(":ID", h.id);
        if (!update.exec() || update.query().numRowsAffected() != 1)
            return write.fail(text("No se han podido escribir los datos de la factura."));
        // Lines are not compared one by one: the stored ones are deleted and the whole set is
        // written again from position 1, so removed and reordered lines need no handling of their
        // own.
        Statement remove(Connections::company(),
                         "DELETE FROM SALEDOCUMENTDATA WHERE SALEDOCUMENT_CODE = :CODE",
                         "InvoiceDAO::save error:");
        if (!remove.bind(":CODE", h.code).exec())
            return write.fail(text("No se han podido escribir las líneas de la factura."));
    } else {
        // Proposed inside the write transaction, so the code found free is still free when the row
        // is inserted.
        h.code = proposeCode();
        if (h.code.isEmpty())
            return write.fail(text("No se han podido leer las facturas guardadas."));
        Statement insert(Connections::company(),
                         QStringLiteral("INSERT INTO SALEDOCUMENT (%1, CREATEDBY) VALUES (%2, "
                                        ":CREATEDBY) RETURNING ID")
                             .arg(headerColumns.list(), headerColumns.placeholders()),
                         "InvoiceDAO::save error:");
        bindHeader(insert, h);
        insert.bind(":CREATEDBY", Program::userName());
        if (!insert.exec() || !insert.next())
            return write.fail(text("No se han podido escribir los datos de la factura."));
        h.id = insert.value(0).toInt();
    }
    if (!writeLines(next))
        return write.fail(text("No se han podido escribir las líneas de la factura."));
    if (!write.commit(Changes::Invoices))
        return false;
    // Only the header has changed for the caller: it now carries the id, the code, the totals and
    // the revision the next save will be compared with.
    invoice.header = h;
    return true;
}

bool InvoiceDAO::removeDraft(int id, QString *problem)
{
    WriteOperation write(Connections::company(), problem);
    if (!write.begin())
        return false;
    InvoiceHeader h;
    // The header is needed for more than the check: lines are found by the invoice's code, not by
    // its id.
    if (!readHeader(id, h))
        return write.fail(text("La factura ya no está guardada."));
    if (h.isIssued())
        return write.fail(issuedRefusal(h));
    Statement lines(Connections::company(),
                    "DELETE FROM SALEDOCUMENTDATA WHERE SALEDOCUMENT_CODE = :CODE",
                    "InvoiceDAO::removeDraft error:");
    // As in save, the condition on NUMBER keeps an issued header out of reach of the statement
    // itself.
    Statement header(Connections::company(),
                     "DELETE FROM SALEDOCUMENT WHERE ID = :ID AND NUMBER = 0",
                     "InvoiceDAO::removeDraft error:");
    if (!lines.bind(":CODE", h.code).exec() || !header.bind(":ID", id).exec())
        return write.fail(text("No se ha podido borrar la factura."));
    return write.commit(Changes::Invoices);
}

namespace {
// A break found at the end of the chain of records before an issue or a cancellation: logged
// (once the refused transaction is gone) and told.
bool refusedForABreak(const QVector<RecordChain::Finding> &untold, QString *problem,
                      bool *chainBroken)
{
    // Lets the caller tell a broken chain from an ordinary refusal, since the function returns
    // false in either case and its callers return that directly.
    if (chainBroken)
        *chainBroken = true;
    QString why;
    QString told = RecordDAO::breakText(untold);
    // When the event cannot be logged, the user gets both texts: the break, and the reason why the
    // log could not be written.
    if (!RecordDAO::tell(untold, &why))
        told += QLatin1Char('\n') +
                text("No se ha podido anotar en el registro de eventos (%1): hasta que se pueda, "
                     "no se emite.")
                    .arg(why);
    if (problem)
        *problem = told;
    return false;
}

// One attempt at issuing, in a single transaction: check the draft, choose the day and number, fix
// the parties and totals, apply the rules, write the record, then number the row. Two kinds of
// false come out: with `untold` empty, `problem` already has the reason; with findings in it, the
// message is still to be made by refusedForABreak once this transaction is gone.
bool issueOnce(int id, QString *problem, const QDate &on, InvoiceDocument *issued,
               QVector<RecordChain::Finding> *untold)
{
    WriteOperation write(Connections::company(), problem);
    // As NO VERI*FACTU the record is signed: the certificate is opened before the write lock.
    if (QString why; !InvoicingModeDAO::prepareSigning(&why))
        return write.fail(text("%1 La factura no se ha emitido.").arg(why));
    // A write transaction: the company's write lock is held from here to the commit, so no one
    // else takes a number meanwhile.
    if (!write.begin())
        return false;
    InvoiceDocument invoice;
    // The invoice is taken from the database under the lock and not from the caller, who gives
    // only an id: changes not yet saved on a screen are not issued.
    if (!readHeader(id, invoice.header) || !readLines(invoice.header.code, invoice.lines))
        return write.fail(text("La factura ya no está guardada."));
    InvoiceHeader &h = invoice.header;
    if (h.isIssued())
        return write.fail(text("La factura %1 ya está emitida.").arg(Invoices::fullNumber(h)));
    if (invoice.lines.isEmpty())
        return write.fail(text("La factura no tiene líneas: no se puede emitir."));
    if (h.customerName.trimmed().isEmpty())
        return write.fail(text("La factura no tiene cliente: no se puede emitir."));
    if (h.isRectifying()) {
        InvoiceHeader original;
        // The original must still be stored and issued at this moment; the check made when the
        // rectifying draft was created may be long past.
        if (h.rectifiesId <= 0 || !readHeader(h.rectifiesId, original) || !original.isIssued())
            return write.fail(text("La factura rectificada no está emitida."));
        bool read = false;
        // An invoice can be substituted once only. Two substitution drafts of the same original
        // may exist, and the first to be issued wins. Other kinds of rectification do not run this
        // query and leave `read` false, hence the second test of the kind below.
        if (h.rectifyKind == RectifyKind::Substitution && substituteOf(original.id, &read) > 0)
            return write.fail(text("La factura %1 ya está sustituida por otra.")
                                  .arg(Invoices::fullNumber(original)));
        if (!read && h.rectifyKind == RectifyKind::Substitution)
            return write.fail(text("No se han podido leer las facturas emitidas."));
    }
    // The day asked for comes first, then the draft's own date, and today if neither is valid.
    const QDate day =
        on.isValid() ? on : (h.issuedOn.isValid() ? h.issuedOn : QDate::currentDate());
    // "A " and "A" are one series, in drafts stored before it was trimmed too.
    h.series = InvoiceRules::seriesOf(h.series);

    QDate lastDay;
    int highest = 0;
    {
        // The latest day is looked for in the whole series, across years, while the number below
        // is per year. ISO text sorts by date, so MAX works on it. In a series with nothing issued
        // it gives null, lastDay stays invalid and any day is accepted.
        Statement last(Connections::company(),
                       "SELECT MAX(ISSUED_ON) FROM SALEDOCUMENT WHERE TRIM(SERIES) = :SERIES AND "
                       "NUMBER > 0",
                       "InvoiceDAO::issue error:");
        if (!last.bind(":SERIES", notNull(h.series)).exec() || !last.next())
            return write.fail(text("No se han podido leer las facturas emitidas."));
        lastDay = readDate(last.value(0));
    }
    // The same day is allowed, an earlier one is not: after an invoice of 10 March, one of 10
    // March passes and one of 9 March is refused.
    if (lastDay.isValid() && day < lastDay)
        return write.fail(text("La fecha %1 es anterior a la de la última factura emitida de la "
                               "serie (%2): las facturas se numeran por orden de fecha.")
                              .arg(day.toString(QStringLiteral("dd/MM/yyyy")),
                                   lastDay.toString(QStringLiteral("dd/MM/yyyy"))));
    {
        // Numbers start again each year. If the highest of the series in 2024 is 57, the next one
        // of 2024 is 58; the first of 2025 finds no row, COALESCE gives 0 and it becomes 1.
        // Reading the highest is sound only because the write lock is held until the commit.
        Statement numbers(
            Connections::company(),
            "SELECT COALESCE(MAX(NUMBER), 0) FROM SALEDOCUMENT WHERE TRIM(SERIES) = :SERIES "
            "AND FISCAL_YEAR = :YEAR",
            "InvoiceDAO::issue error:");
        if (!numbers.bind(":SERIES", notNull(h.series)).bind(":YEAR", day.year()).exec() ||
            !numbers.next())
            return write.fail(text("No se han podido leer las facturas emitidas."));
        highest = numbers.value(0).toInt();
    }

    // The issuer's details are copied into the invoice at this moment, so a later change in the
    // company's details does not alter what was issued.
    const Party issuer = EnterpriseDAO::ownParty();
    if (issuer.name.isEmpty() || issuer.taxCode.isEmpty())
        return write.fail(text("Faltan el nombre o el NIF de la empresa: no se puede "
                               "emitir la factura."));
    // The client's stored details take precedence over the draft's, but only where they are filled
    // in: an empty name, tax code or address leaves what was written on the invoice.
    const Party client = ThirdDAO::clientParty(h.customerCode, h.customerName);
    h.issuerName = issuer.name;
    // Tax codes as the agency writes them, the same in the record, its XML and the QR code.
    h.issuerTaxCode = TaxId::normalized(issuer.taxCode);
    h.issuerAddress = oneLine(issuer.address);
    h.customerName = client.name.isEmpty() ? h.customerName : client.name;
    // Code, kind of identifier and country are replaced together, because each is read in the
    // light of the others; mixing the client's code with the draft's country would name someone
    // else.
    if (!client.taxCode.isEmpty()) {
        h.customerTaxCode = client.taxCode;
        h.customerIdType = client.idType;
        h.customerCountry = client.country;
    }
    // Normalised after the choice above, so the codes typed in a draft and those of the client's
    // details end up in the same form.
    const TaxId::Party identified =
        TaxId::normalized({h.customerCountry, h.customerIdType, h.customerTaxCode});
    h.customerTaxCode = identified.id;
    h.customerIdType = identified.idType;
    h.customerCountry = identified.country;
    if (!client.address.isEmpty())
        h.customerAddress = oneLine(client.address);
    // A complete invoice names its client by tax code and address.
    if (h.customerTaxCode.trimmed().isEmpty() || h.customerAddress.trimmed().isEmpty())
        return write.fail(text("Faltan el NIF o la dirección del cliente: una factura "
                               "completa los lleva. Escríbalos en la factura o en la "
                               "ficha del cliente."));
    h.issuedOn = day;
    h.fiscalYear = day.year();
    h.number = highest + 1;
    // Recalculated from the lines just read, before the rules and the record use the amounts, so
    // that the record and the invoice's row state the same figures.
    putTotals(invoice);
    // What the tax agency requires of it, before anything is written.
    InvoiceRules::IssueContext rules;
    rules.today = QDate::currentDate();
    rules.clientIsPublicBody = client.publicBody;
    {
        // Whether the series already has issued invoices of the other type: for an FR it counts FA
        // ones, and the reverse. The IN keeps other sale documents of that series out of the
        // count. What follows from it is decided by issueProblem.
        Statement other(Connections::company(),
                        "SELECT COUNT(*) FROM SALEDOCUMENT WHERE TRIM(SERIES) = :SERIES AND "
                        "NUMBER > 0 AND TYPE <> :TYPE AND TYPE IN ('FA', 'FR')",
                        "InvoiceDAO::issue error:");
        if (!other.bind(":SERIES", notNull(h.series)).bind(":TYPE", h.type).exec() || !other.next())
            return write.fail(text("No se han podido leer las facturas emitidas."));
        rules.seriesHoldsOtherKind = other.value(0).toInt() > 0;
    }
    const QString refused = InvoiceRules::issueProblem(invoice, rules);
    if (!refused.isEmpty())
        return write.fail(refused);
    // Issuing counts as a change like a save: a copy of the draft read before this moment no
    // longer has the current revision.
    const Revisions::Stamp stamp = Revisions::next(h.revision);
    h.revision = stamp.revision;
    h.revisedAt = stamp.at;
    h.revisedBy = stamp.by;

    // Its registration record first, chained to the last one: the database numbers no invoice
    // without it, and without it nothing is issued.
    QString recordProblem;
    // Comes after the number, parties and totals are final, since the record is made from them. If
    // it fails, the function returns without a commit and the invoice remains a draft with its
    // number unused.
    if (!RecordDAO::appendIssue(invoice, nullptr, untold, &recordProblem)) {
        // A break in the chain leaves `problem` unset on purpose: logging the findings in here
        // would tie them to the transaction being abandoned.
        if (!untold->isEmpty())
            return false;
        return write.fail(recordProblem.isEmpty()
                              ? text("No se ha podido escribir el registro de facturación: la "
                                     "factura no se ha emitido.")
                              : text("%1 La factura no se ha emitido.").arg(recordProblem));
    }
    // On a server, through the function that checks the numbering (the issued rows are the
    // owner's to write).
    const bool server = Dialect::writesThroughFunctions(Connections::company());
    Statement issue(Connections::company(), Dialect::issueInvoice(Connections::company()),
                    "InvoiceDAO::issue error:");
    // Only what issuing decides is written: series, number, date, parties, amounts and revision.
    // The title, description, due date and lines stay as the draft stored them.
    issue.bind(":SERIES", notNull(h.series))
        .bind(":FISCAL_YEAR", h.fiscalYear)
        .bind(":NUMBER", h.number)
        .bind(":ISSUED_ON", dateValue(h.issuedOn))
        .bind(":ISSUER_NAME", h.issuerName)
        .bind(":ISSUER_TAXCODE", h.issuerTaxCode)
        .bind(":ISSUER_ADDRESS", h.issuerAddress)
        .bind(":CUSTOMER_NAME", notNull(h.customerName))
        .bind(":CUSTOMER_TAXCODE", h.customerTaxCode)
        .bind(":CUSTOMER_ADDRESS", h.customerAddress)
        .bind(":CUSTOMER_ID_TYPE", notNull(h.customerIdType))
        .bind(":CUSTOMER_COUNTRY", notNull(h.customerCountry))
        .bind(":BASE", h.base)
        .bind(":TAX_AMOUNT", h.taxAmount)
        .bind(":TOTAL", h.total)
        .bind(":DUE_AMOUNT", h.dueAmount)
        .bind(":REVISION", h.revision)
        .bind(":REVISED_AT", Revisions::storedTime(h.revisedAt))
        .bind(":REVISED_BY", h.revisedBy)
        .bind(":ID", id);
    // The count of affected rows is asked for only where the row is updated directly. Through the
    // server's function, success means that the call did not fail.
    if (!issue.exec() || (!server && issue.query().numRowsAffected() != 1))
        return write.fail(text("No se ha podido emitir la factura."));
    if (!write.commit(Changes::Invoices))
        return false;
    // Given only after the commit, with the header as issued and its lines; payments are not read
    // here.
    if (issued)
        *issued = invoice;
    return true;
}

// One attempt at cancelling, built like issueOnce and with the same use of `untold`. No column of
// the invoice is touched: it keeps its number and amounts, and that it is cancelled is known from
// the appended record alone.
bool cancelOnce(int id, const QString &reason, QString *problem,
                QVector<RecordChain::Finding> *untold)
{
    WriteOperation write(Connections::company(), problem);
    if (reason.trimmed().isEmpty())
        return write.fail(text("Falta el motivo de la anulación."));
    if (QString why; !InvoicingModeDAO::prepareSigning(&why))
        return write.fail(text("%1 La factura sigue emitida.").arg(why));
    if (!write.begin())
        return false;
    InvoiceHeader h;
    if (!readHeader(id, h))
        return write.fail(text("La factura ya no está guardada."));
    if (!h.isIssued())
        return write.fail(text("Solo se anulan facturas emitidas; un borrador se borra."));
    // A false from isCancelled may also mean that the records could not be read. `read` separates
    // the two, so that an unreadable table does not lead to a second cancellation.
    bool read = false;
    const bool cancelled = RecordDAO::isCancelled(id, &read);
    if (!read)
        return write.fail(text("No se pueden leer los registros de facturación."));
    if (cancelled)
        return write.fail(text("La factura %1 ya está anulada.").arg(Invoices::fullNumber(h)));
    QString recordProblem;
    if (!RecordDAO::appendCancellation(h, reason, nullptr, untold, &recordProblem)) {
        if (!untold->isEmpty())
            return false;
        return write.fail(recordProblem.isEmpty()
                              ? text("No se ha podido escribir el registro de anulación: la "
                                     "factura sigue emitida.")
                              : text("%1 La factura sigue emitida.").arg(recordProblem));
    }
    return write.commit(Changes::Invoices);
}
} // namespace

bool InvoiceDAO::issue(int id, QString *problem, const QDate &on, InvoiceDocument *issued,
                       bool *chainBroken)
{
    DatabaseErrors::forget(Connections::company());
    if (chainBroken)
        *chainBroken = false;
    // Filled only when the attempt stopped at a break in the chain. It lives out here so that the
    // findings outlast the attempt's transaction, which has ended when issueOnce returns.
    QVector<RecordChain::Finding> untold;
    if (issueOnce(id, problem, on, issued, &untold))
        return true;
    // An ordinary refusal has already put its reason in `problem`; only a break still needs its
    // text and its entry in the log.
    return untold.isEmpty() ? false : refusedForABreak(untold, problem, chainBroken);
}

bool InvoiceDAO::cancel(int id, const QString &reason, QString *problem, bool *chainBroken)
{
    DatabaseErrors::forget(Connections::company());
    if (chainBroken)
        *chainBroken = false;
    // The same two steps as in issue: the attempt first, and a break logged only when its
    // transaction is over.
    QVector<RecordChain::Finding> untold;
    if (cancelOnce(id, reason, problem, &untold))
        return true;
    return untold.isEmpty() ? false : refusedForABreak(untold, problem, chainBroken);
}

bool InvoiceDAO::addPayment(int invoiceId, InvoicePayment &payment, QString *problem)
{
    WriteOperation write(Connections::company(), problem);
    if (!payment.paidOn.isValid())
        return write.fail(text("El cobro no tiene fecha."));
    // Rounded before the test, so an amount too small to survive the rounding is refused as zero,
    // and the stored amount is the rounded one.
    const double amount = Money::roundTo(payment.amount);
    if (amount == 0.0)
        return write.fail(text("El cobro no tiene importe."));
    if (!write.begin())
        return false;
    InvoiceHeader h;
    if (!readHeader(invoiceId, h))
        return write.fail(text("La factura ya no está guardada."));
    if (!h.isIssued())
        return write.fail(text("Solo se anotan cobros de facturas emitidas."));
    // The link and the reason of a reversal are cleared, so that a payment entered here cannot
    // pass for a reversing entry; those are made by reversePayment alone. The caller's object is
    // replaced only after the commit, then with its id, time and author.
    InvoicePayment stored = payment;
    stored.amount = amount;
    stored.reverses = 0;
    stored.reason.clear();
    if (!insertPayment(invoiceId, stored, "InvoiceDAO::addPayment error:"))
        return write.fail(text("No se ha podido anotar el cobro."));
    if (!write.commit(Changes::Invoices))
        return false;
    payment = stored;
    return true;
}

// Takes a payment back by adding an opposite entry; the original row is neither changed nor
// deleted, so both remain visible in the invoice's payments.
bool InvoiceDAO::reversePayment(int paymentId, const QString &reason, QString *problem,
                                InvoicePayment *entry)
{
    WriteOperation write(Connections::company(), problem);
    if (reason.trimmed().isEmpty())
        return write.fail(text("Falta el motivo de la anulación del cobro."));
    if (!write.begin())
        return false;
    InvoicePayment original;
    int invoiceId = 0;
    int reversedBy = 0;
    {
        // The inner SELECT looks for an entry that already reverses this payment. MAX gives null
        // when there is none, which reads as 0 below.
        Statement s(Connections::company(),
                    QStringLiteral("SELECT %1, INVOICE_ID, (SELECT MAX(r.ID) FROM INVOICEPAYMENT "
                                   "r WHERE r.REVERSES_ID = INVOICEPAYMENT.ID) FROM "
                                   "INVOICEPAYMENT WHERE ID = :ID")
                        .arg(paymentColumns),
                    "InvoiceDAO::reversePayment error:");
        if (!s.bind(":ID", paymentId).exec())
            return write.fail(text("No se puede leer el cobro."));
        if (!s.next())
            return write.fail(text("El cobro ya no está guardado."));
        original = readPayment(s);
        // Positions 8 and 9 follow the eight of paymentColumns.
        invoiceId = s.value(8).toInt();
        reversedBy = s.value(9).toInt();
    }
    // Only true payments can be taken back, which keeps the structure one level deep: readPayments
    // relies on each entry pointing to a payment and not to another entry.
    if (original.isReversal())
        return write.fail(text("Ese apunte ya anula un cobro: no se anula a su vez. Si el "
                               "cobro sí se hizo, anótelo otra vez."));
    if (reversedBy > 0)
        return write.fail(text("Ese cobro ya está anulado."));
    InvoiceHeader h;
    if (!readHeader(invoiceId, h))
        return write.fail(text("La factura del cobro ya no está guardada."));
    // The entry is dated today, the day of the correction, and its note names the day of the
    // payment. Its amount is the opposite: for a payment of 250.00 it is -250.00, so the sum paid
    // returns to what it was before.
    InvoicePayment reversal;
    reversal.paidOn = QDate::currentDate();
    reversal.amount = -Money::roundTo(original.amount);
    reversal.note = text("Anula el cobro del %1").arg(original.paidOn.toString("dd/MM/yyyy"));
    reversal.reverses = original.id;
    reversal.reason = reason.trimmed();
    if (!insertPayment(invoiceId, reversal, "InvoiceDAO::reversePayment error:"))
        return write.fail(text("No se ha podido anular el cobro."));
    if (!write.commit(Changes::Invoices))
        return false;
    if (entry)
        *entry = reversal;
    return true;
}

// Creates and stores the draft that corrects an issued invoice. The load and the save run inside
// the transaction opened here, so the original cannot be cancelled or substituted between the
// checks and the writing of the draft.
bool InvoiceDAO::makeRectifying(int originalId, RectifyKind kind, const QString &reason,
                                InvoiceDocument &draft, QString *problem,
                                const QString &rectifyType)
{
    WriteOperation write(Connections::company(), problem);
    if (kind == RectifyKind::None)
        return write.fail(text("Falta el tipo de rectificación."));
    if (reason.trimmed().isEmpty())
        return write.fail(text("Falta el motivo de la rectificación."));
    if (!write.begin())
        return false;
    InvoiceDocument original;
    if (!load(originalId, original))
        return write.fail(text("La factura ya no está guardada."));
    if (!original.header.isIssued())
        return write.fail(text("Solo se rectifican facturas emitidas; un borrador se "
                               "corrige sin más."));
    if (original.cancelled)
        return write.fail(text("La factura %1 está anulada: no se rectifica.")
                              .arg(Invoices::fullNumber(original.header)));
    // Corrections go to the invoice now in force: if B substitutes A, a further correction has to
    // start from B.
    if (original.substitutedById > 0)
        return write.fail(text("La factura %1 ya está sustituida por otra: rectifique "
                               "la que la sustituye.")
                              .arg(Invoices::fullNumber(original.header)));
    InvoiceDocument d;
    InvoiceHeader &h = d.header;
    const InvoiceHeader &o = original.header;
    h.type = QStringLiteral("FR");
    h.series = Invoices::defaultSeries(true);
    h.issuedOn = QDate::currentDate();
    // The day of the operation is the original's, and where it had none, the day it was issued;
    // otherwise the new draft's date, which is today, would be taken for it.
    h.operationOn = o.operationOn.isValid() ? o.operationOn : o.issuedOn;
    h.dueOn = o.dueOn;
    h.title = o.title;
    h.description = o.description;
    h.customerCode = o.customerCode;
    h.customerName = o.customerName;
    h.customerTaxCode = o.customerTaxCode;
    h.customerAddress = o.customerAddress;
    h.customerIdType = o.customerIdType;
    h.customerCountry = o.customerCountry;
    h.regime = o.regime;
    h.rectifyType = rectifyType.trimmed().isEmpty() ? InvoiceRules::defaultRectifyType()
                                                    : rectifyType.trimmed();
    h.projectCode = o.projectCode;
    h.projectTitle = o.projectTitle;
    h.certificationId = o.certificationId;
    h.guaranteeRate = o.guaranteeRate;
    h.irpfRate = o.irpfRate;
    // The link that issueOnce checks again and substituteOf searches by. It has effect on the
    // original only when this draft is issued.
    h.rectifiesId = o.id;
    h.rectifyKind = kind;
    h.rectifyReason = reason.trimmed();
    // A substitution replaces the whole invoice, so it starts from the original's lines. Any other
    // kind starts empty; the draft can be saved like that, but issueOnce refuses it until it has
    // lines.
    if (kind == RectifyKind::Substitution)
        d.lines = original.lines;
    // The save gives the draft its code and id and fills `problem` itself when it refuses.
    if (!save(d, problem))
        return false;
    // Names no change, unlike the other writers: the save inside has already committed with
    // Changes::Invoices.
    if (!write.commit())
        return false;
    draft = d;
    return true;
}

QVector<InvoiceDAO::Row> InvoiceDAO::list(Filter filter, const QDate &asOf, bool *ok)
{
    return rowsWhere(QString(), {}, filter, asOf, ok);
}

// Passes no `ok`, so here, as in ofBudget, a query that fails looks the same as no invoices.
QVector<InvoiceDAO::Row> InvoiceDAO::ofCertification(int certificationId, const QDate &asOf)
{
    return rowsWhere(QStringLiteral(" AND d.CERTIFICATION_ID = :CERTIFICATION"),
                     {{QStringLiteral(":CERTIFICATION"), certificationId}}, Filter::All, asOf,
                     nullptr);
}

QVector<InvoiceDAO::Row> InvoiceDAO::ofBudget(const QString &budgetCode, const QDate &asOf)
{
    // A budget's invoices are those that have its code as their PROJECT_CODE, drafts included.
    return rowsWhere(QStringLiteral(" AND d.PROJECT_CODE = :PROJECT"),
                     {{QStringLiteral(":PROJECT"), budgetCode}}, Filter::All, asOf, nullptr);
}
