/*
 * Keeps two chains of rows for each issuer, invoicing records and events, where each row carries
 * the hash of the one before and RECORDHEAD remembers where the chain ends. A new row takes its
 * place from the last row and the head, then gets its moment, fingerprint, XML and, under NO
 * VERI*FACTU, its signature, and is inserted with the head moved in the same transaction. A record
 * is refused while a break at the end of its chain is not logged: the caller logs it with tell and
 * tries again. An event logs such a break itself and goes on. check reads everything in one view,
 * compares rows, heads, invoices and signatures, and then logs its run and what it found.
 */
#include "recorddao.h"

#include "connections.h"
#include "dberrors.h"
#include "dialect.h"
#include "enterprisedao.h"
#include "installationdao.h"
#include "invoicedao.h"
#include "invoicingmodedao.h"
#include "sendingdao.h"
#include "statement.h"

#include "core/base/program.h"
#include "core/billing/eventdata.h"
#include "core/billing/eventxml.h"
#include "core/billing/invoice.h"
#include "core/billing/invoicecheck.h"
#include "core/billing/invoicingmode.h"
#include "core/billing/recordsigner.h"
#include "core/billing/recordxml.h"
#include "core/company/taxid.h"

#include <QCoreApplication>
#include <QMap>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <type_traits>

using RecordChain::Chain;
using RecordChain::Finding;

namespace {
QString text(const char *sourceText)
{
    return QCoreApplication::translate("RecordDAO", sourceText);
}

// A record's columns, the printed hash last.
const QString recordColumnList = RecordDAO::recordColumns();
// The order is the one readEvent reads by number. A column added anywhere but at the end shifts
// the indexes after it.
const char eventColumns[] = "ISSUER_TAXCODE, POSITION, PRODUCER_TAXCODE, PRODUCER_ID, SYSTEM_ID, "
                            "SYSTEM_VERSION, INSTALLATION, EVENT_TYPE, PREVIOUS_HASH, "
                            "GENERATED_AT, HASH, DETAIL, EVENT_XML, EVENT_DATA, FINDING";
// Shared by the reads of the chain's end, the head and the logged anomalies, so this label in an
// error does not mean that the insert itself failed.
const char label[] = "RecordDAO::append error:";

// How many anomalies a check logs as events of each chain; the last one logged says how many
// more there were.
constexpr int loggedFindings = 20;

// The records and events are written through the server's functions, which move the chain's
// head themselves.
bool throughFunctions()
{
    return Dialect::writesThroughFunctions(Connections::company());
}

// An empty text is stored as NULL, typed as a string. Reading it back with toString gives an empty
// text again, so the row looks the same to the code that reads it.
QVariant orNull(const QString &value)
{
    return value.isEmpty() ? QVariant(QVariant::String) : QVariant(value);
}

QVariant orNull(const QByteArray &value)
{
    return value.isEmpty() ? QVariant(QVariant::String) : QVariant(QString::fromUtf8(value));
}

// The indexes follow eventColumns, so the query must select exactly that list.
Records::Event readEvent(const Statement &s)
{
    Records::Event e;
    e.issuerTaxCode = s.value(0).toString();
    e.position = s.value(1).toInt();
    e.producerTaxCode = s.value(2).toString();
    e.producerId = s.value(3).toString();
    e.systemId = s.value(4).toString();
    e.version = s.value(5).toString();
    e.installation = s.value(6).toString();
    e.type = s.value(7).toString();
    e.previous = s.value(8).toString();
    e.moment = s.value(9).toString();
    e.hash = s.value(10).toString();
    e.detail = s.value(11).toString();
    e.xml = s.value(12).toString().toUtf8();
    e.data = s.value(13).toString().toUtf8();
    e.finding = s.value(14).toString();
    return e;
}

// Where a chain ends as RECORDHEAD keeps it, with how its last row is named.
struct End
{
    RecordChain::Head head;
    QString number; // a record's invoice
    QString date;
    QString type; // an event's
    QString moment;
};

const char *chainCode(Chain chain)
{
    // The value of RECORDHEAD.CHAIN. The keys of the anomalies built here start with the same
    // letters.
    return chain == Chain::Records ? "R" : "E";
}

bool readEnd(Chain chain, const QString &issuer, End *end)
{
    Statement s(Connections::company(),
                "SELECT POSITION, HASH, INVOICE_NUMBER, INVOICE_DATE, EVENT_TYPE, GENERATED_AT "
                "FROM RECORDHEAD WHERE CHAIN = :CHAIN AND ISSUER_TAXCODE = :ISSUER",
                label);
    if (!s.bind(":CHAIN", QLatin1String(chainCode(chain))).bind(":ISSUER", notNull(issuer)).exec())
        return false;
    *end = End();
    // No head row is not a failure: the function still returns true and `known` stays as a new End
    // has it.
    if (s.next()) {
        end->head.known = true;
        end->head.position = s.value(0).toInt();
        end->head.hash = s.value(1).toString();
        end->number = s.value(2).toString();
        end->date = s.value(3).toString();
        end->type = s.value(4).toString();
        end->moment = s.value(5).toString();
    }
    return true;
}

// The last row of `issuer`'s chain and the one under it (the highest position below), each
// with whether there is one. False when they cannot be read.
template<typename Row>
bool lastTwo(Chain chain, const QString &issuer, Row *last, bool *anyLast, Row *before,
             bool *anyBefore)
{
    const bool records = chain == Chain::Records;
    const QString columns = records ? recordColumnList : QString::fromLatin1(eventColumns);
    const QString table = records ? QStringLiteral("INVOICERECORD") : QStringLiteral("RECORDEVENT");
    // With `under` it looks for the highest position below that row, not for the position just
    // before it. With rows 1, 2 and 5 the last is 5 and the one under it 2, so the gap shows when
    // the two are compared.
    auto read = [&](const Row *under, Row *row, bool *any) {
        Statement s(
            Connections::company(),
            QStringLiteral("SELECT %1 FROM %2 WHERE ISSUER_TAXCODE = :ISSUER%3 "
                           "ORDER BY POSITION DESC LIMIT 1")
                .arg(columns, table, under ? QStringLiteral(" AND POSITION < :UNDER") : QString()),
            label);
        s.bind(":ISSUER", notNull(issuer));
        if (under)
            s.bind(":UNDER", under->position);
        if (!s.exec())
            return false;
        *any = s.next();
        if (*any) {
            // The row type decides the reader at compile time, since a record and an event are
            // read into different structures.
            if constexpr (std::is_same_v<Row, Records::Record>)
                *row = RecordDAO::readRecord(s);
            else
                *row = readEvent(s);
        }
        return true;
    };
    *anyBefore = false;
    if (!read(nullptr, last, anyLast))
        return false;
    // An empty chain has no row under the last one, so the second read is skipped and `anyBefore`
    // stays false.
    return !*anyLast || read(last, before, anyBefore);
}

// Whether an anomaly with `key` was logged already.
bool told(const QString &key, bool *ok)
{
    // The FINDING column holds the anomaly's key, so the same break met again is recognised
    // whatever its wording.
    Statement s(Connections::company(), "SELECT COUNT(*) FROM RECORDEVENT WHERE FINDING = :FINDING",
                label);
    *ok = s.bind(":FINDING", key).exec() && s.next();
    // False also when the query failed; the caller must look at `ok` before taking it as not
    // logged.
    return *ok && s.value(0).toInt() > 0;
}

QVector<Finding> untoldOf(const QVector<Finding> &findings, bool *ok)
{
    QVector<Finding> untold;
    // Two findings with one key count as one here, since neither is in the table yet and the query
    // alone would let both through.
    QSet<QString> seen;
    *ok = true;
    for (const Finding &f : findings) {
        if (seen.contains(f.key))
            continue;
        seen.insert(f.key);
        if (!told(f.key, ok)) {
            // A failed read gives an empty list with `ok` false. Taken without `ok` it would look
            // as if there were nothing to log.
            if (!*ok)
                return {};
            untold.append(f);
        }
    }
    return untold;
}

// What is wrong at the end of a chain before its next row, and where that row goes.
template<typename Row>
QVector<Finding> endOf(Chain chain, const QString &issuer, const QDateTime &now, bool *ok,
                       RecordChain::Next *next, Row *last, bool *anyLast, End *end)
{
    // Order matters: the rows and the head are read first, as both the next place and the findings
    // are worked out from them.
    Row before;
    bool anyBefore = false;
    *ok = lastTwo(chain, issuer, last, anyLast, &before, &anyBefore) && readEnd(chain, issuer, end);
    if (!*ok)
        return {};
    const RecordChain::Link lastLink = *anyLast ? RecordChain::linkOf(*last) : RecordChain::Link();
    const RecordChain::Link beforeLink =
        anyBefore ? RecordChain::linkOf(before) : RecordChain::Link();
    *next = RecordChain::next(*anyLast ? &lastLink : nullptr, end->head);
    // `next` is filled even when something is found, so an event can still be chained after a
    // broken end.
    return RecordChain::tail(chain, issuer, *anyLast ? &lastLink : nullptr,
                             anyBefore ? &beforeLink : nullptr, end->head, now);
}

// Moves a file's head of a chain onto the row just written (a server's functions do it).
bool moveHead(Chain chain, const QString &issuer, int position, const QString &hash,
              const QString &number, const QString &date, const QString &type,
              const QString &moment)
{
    // One head per chain and issuer: the first row of a chain inserts it, later ones overwrite it.
    // It must be moved in the transaction that writes the row, or the next append would find head
    // and row disagreeing.
    Statement s(Connections::company(),
                "INSERT INTO RECORDHEAD (CHAIN, ISSUER_TAXCODE, POSITION, HASH, INVOICE_NUMBER, "
                "INVOICE_DATE, EVENT_TYPE, GENERATED_AT) VALUES (:CHAIN, :ISSUER, :POSITION, "
                ":HASH, :NUMBER, :DATE, :TYPE, :MOMENT) ON CONFLICT (CHAIN, ISSUER_TAXCODE) DO "
                "UPDATE SET POSITION = excluded.POSITION, HASH = excluded.HASH, INVOICE_NUMBER "
                "= excluded.INVOICE_NUMBER, INVOICE_DATE = excluded.INVOICE_DATE, EVENT_TYPE = "
                "excluded.EVENT_TYPE, GENERATED_AT = excluded.GENERATED_AT",
                label);
    return s.bind(":CHAIN", QLatin1String(chainCode(chain)))
        .bind(":ISSUER", notNull(issuer))
        .bind(":POSITION", position)
        .bind(":HASH", hash)
        .bind(":NUMBER", orNull(number))
        .bind(":DATE", orNull(date))
        .bind(":TYPE", orNull(type))
        .bind(":MOMENT", orNull(moment))
        .exec();
}

bool insertRecord(const Records::Record &r)
{
    // "N" is a cancellation and "A" an issue. isCancelled and the search for an issue record
    // select by these letters.
    const QString kind =
        r.kind == Records::Kind::Cancel ? QStringLiteral("N") : QStringLiteral("A");
    // On a server, through the function that checks it and moves the head (the rows are the
    // owner's to write).
    Statement s(Connections::company(),
                Dialect::appendRecord(Connections::company(), recordColumnList), label);
    s.bind(":ISSUER", notNull(r.issuerTaxCode))
        .bind(":POSITION", r.position)
        .bind(":KIND", kind)
        .bind(":INVOICE", r.invoiceId)
        .bind(":NUMBER", notNull(r.number))
        .bind(":DATE", notNull(r.date))
        .bind(":TYPE", notNull(r.type))
        .bind(":TAX", notNull(r.taxTotal))
        .bind(":TOTAL", notNull(r.total))
        .bind(":PREVIOUS", notNull(r.previous))
        .bind(":MOMENT", r.moment)
        .bind(":HASH", r.hash)
        .bind(":REASON", orNull(r.reason))
        .bind(":XML", orNull(r.xml))
        .bind(":PRINTED", orNull(r.printedHash))
        .bind(":CREATEDBY", Program::userName());
    if (!s.exec())
        return false;
    // In a file the head is moved here, straight after the row. On a server the function already
    // did it. A record has no event type, so that column is left NULL.
    return throughFunctions() || moveHead(Chain::Records, r.issuerTaxCode, r.position, r.hash,
                                          r.number, r.date, QString(), r.moment);
}

bool insertEvent(const Records::Event &e)
{
    Statement s(Connections::company(),
                Dialect::appendEvent(Connections::company(), QLatin1String(eventColumns)),
                "RecordDAO::appendEvent error:");
    s.bind(":ISSUER", notNull(e.issuerTaxCode))
        .bind(":POSITION", e.position)
        .bind(":PRODUCER", notNull(e.producerTaxCode))
        .bind(":PRODUCER_ID", notNull(e.producerId))
        .bind(":SYSTEM", notNull(e.systemId))
        .bind(":VERSION", notNull(e.version))
        .bind(":INSTALLATION", notNull(e.installation))
        .bind(":TYPE", e.type)
        .bind(":PREVIOUS", notNull(e.previous))
        .bind(":MOMENT", e.moment)
        .bind(":HASH", e.hash)
        .bind(":DETAIL", orNull(e.detail))
        .bind(":XML", orNull(e.xml))
        .bind(":DATA", orNull(e.data))
        .bind(":FINDING", orNull(e.finding))
        .bind(":CREATEDBY", Program::userName());
    if (!s.exec())
        return false;
    // An event's head keeps its type and moment instead of an invoice number and date: writeEvent
    // needs them to name the previous event if its row is gone.
    return throughFunctions() || moveHead(Chain::Events, e.issuerTaxCode, e.position, e.hash,
                                          QString(), QString(), e.type, e.moment);
}

// An event of the open company, with the software as the settings name it now.
Records::Event eventOf(const QString &type, const QString &detail, const QByteArray &data)
{
    const Records::Software software = InstallationDAO::software();
    Records::Event e;
    // Normalized because the tax code is the key of the chain. The same code written in another
    // way would start a second chain at its first position.
    e.issuerTaxCode = TaxId::normalized(EnterpriseDAO::ownParty().taxCode);
    e.producerTaxCode = software.producerTaxCode;
    e.systemId = software.id;
    e.version = software.version;
    e.installation = software.installation;
    e.type = type;
    // The detail is cut to 300 characters, so a long anomaly text may lose its end. Its key goes
    // whole in `finding`.
    e.detail = detail.left(300);
    e.data = data;
    return e;
}

// The event that logs an anomaly.
Records::Event anomalyEvent(const Finding &f, const QString &more = QString())
{
    Records::Event e = eventOf(
        f.chain == Chain::Records ? Records::eventRecordsBroken : Records::eventEventsBroken,
        more.isEmpty() ? f.text() : f.text() + QLatin1Char(' ') + more, EventData::anomaly(f));
    // This key is what told() searches for. Without it the same break would be taken as new each
    // time.
    e.finding = f.key;
    return e;
}

// Writes `e` at the end of its chain, inside the caller's transaction. With `verify`, a break
// at the end of the chain not logged yet is logged first, each anomaly an event of its own. As
// NO VERI*FACTU each event keeps its XML (EventXml, with `e.data` as what it states of its
// own), signed: one that cannot be signed is not written, and `problem` says why.
bool writeEvent(Records::Event e, bool verify, Records::Event *written, QString *problem = nullptr)
{
    // The same instant is used to judge the chain's end and to date the event.
    const QDateTime now = QDateTime::currentDateTime();
    bool ok = false;
    RecordChain::Next next;
    Records::Event last;
    bool anyLast = false;
    End end;
    const QVector<Finding> found =
        endOf(Chain::Events, e.issuerTaxCode, now, &ok, &next, &last, &anyLast, &end);
    if (!ok)
        return false;
    if (verify) {
        const QVector<Finding> untold = untoldOf(found, &ok);
        if (!ok)
            return false;
        // The anomalies go first, each through a call without `verify`, which keeps the recursion
        // one level deep. With the chain at 7 and one new break, the anomaly takes 8 and the event
        // asked for takes 9.
        for (const Finding &f : untold) {
            if (!writeEvent(anomalyEvent(f), false, nullptr, problem))
                return false;
        }
        // The event starts again from the top, because `next` was worked out before the anomalies
        // took their places.
        if (!untold.isEmpty())
            return writeEvent(e, false, written, problem);
    }
    // The place, the previous hash and the moment are set before the fingerprint is taken. The XML
    // is then made from the finished event and signed last, so a field changed after its step
    // would no longer agree with what follows it.
    e.position = next.position;
    e.previous = next.previous;
    e.moment = Records::momentText(now);
    e.hash = Records::fingerprintOf(e);
    if (InvoicingModeDAO::current() == InvoicingMode::Mode::NoVerifactu) {
        // The event before it as the XML names it: the row there, or what the head says of the
        // one written there when that row is gone.
        Records::Event previous;
        bool hasPrevious = false;
        if (e.position > 1 && anyLast && last.position == e.position - 1) {
            previous = last;
            hasPrevious = true;
        } else if (e.position > 1 && end.head.known && end.head.position == e.position - 1) {
            // The head keeps just these three things about an event, so the other fields of
            // `previous` stay empty.
            previous.type = end.type;
            previous.moment = end.moment;
            previous.hash = end.head.hash;
            hasPrevious = true;
        }
        EventXml::Context context;
        context.issuerName = EnterpriseDAO::ownParty().name.trimmed();
        context.previous = hasPrevious ? &previous : nullptr;
        context.software = InstallationDAO::software();
        context.ownData = e.data;
        e.xml = EventXml::of(e, context);
        // Returning false here may leave anomalies already written in the transaction, so the
        // caller must not commit it.
        if (!InvoicingModeDAO::signForMode(&e.xml, problem))
            return false;
    }
    if (!insertEvent(e))
        return false;
    if (written)
        *written = e;
    return true;
}

// A record sent to the tax agency as it is made goes into the sending queue with it.
bool queueForSending(const Records::Record &r)
{
    // Under NO VERI*FACTU there is nothing to queue and the answer is true, so append goes on.
    return InvoicingModeDAO::current() != InvoicingMode::Mode::Verifactu || SendingDAO::enqueue(r);
}

// Writes `r` at the end of its issuer's chain, with its XML made from `context` (its previous
// record and software are filled in here), once the chain's end was looked at.
bool append(Records::Record r, RecordXml::Context context, Records::Record *written,
            QVector<Finding> *untold, QString *problem)
{
    // The write lock: the caller's transaction, or this one.
    Transaction t(Connections::company());
    if (!t.isActive())
        return false;
    const QDateTime now = QDateTime::currentDateTime();
    bool ok = false;
    RecordChain::Next next;
    Records::Record last;
    bool anyLast = false;
    End end;
    const QVector<Finding> found =
        endOf(Chain::Records, r.issuerTaxCode, now, &ok, &next, &last, &anyLast, &end);
    if (!ok)
        return false;
    // Only breaks not logged yet stop the record. Once they are in the event log the same findings
    // no longer hold it back, and a second try goes through.
    const QVector<Finding> notTold = untoldOf(found, &ok);
    if (!ok)
        return false;
    if (!notTold.isEmpty()) {
        // This is how a caller tells a broken chain from a plain failure: both return false, but
        // only this one fills `untold`. Nothing has been written at this point.
        if (untold)
            *untold = notTold;
        return false;
    }
    // The fingerprint comes after the place, the previous hash and the moment, and the XML after
    // the fingerprint. Changing this order would write a hash or a document that does not match
    // the row.
    r.position = next.position;
    r.previous = next.previous;
    r.moment = Records::momentText(now);
    r.hash = Records::fingerprintOf(r);
    // The previous record as the XML names it: the row there, or what the head says of the
    // one written there when that row is gone.
    Records::Record previous;
    bool hasPrevious = false;
    if (r.position > 1 && anyLast && last.position == r.position - 1) {
        previous = last;
        hasPrevious = true;
    } else if (r.position > 1 && end.head.known && end.head.position == r.position - 1) {
        // Number and date come from the head, which keeps them for this case; the issuer is the
        // same because the chain is.
        previous.issuerTaxCode = r.issuerTaxCode;
        previous.position = end.head.position;
        previous.number = end.number;
        previous.date = end.date;
        hasPrevious = true;
    }
    // Whichever source named the previous record, the hash is the one this record is chained to,
    // so the XML and the PREVIOUS_HASH column agree.
    previous.hash = r.previous;
    context.previous = hasPrevious ? &previous : nullptr;
    context.software = InstallationDAO::software();
    r.xml = RecordXml::of(r, context);
    // Issue records, corrections included, keep a hash of the invoice as it was given here.
    // Cancellations leave the column NULL.
    if (r.kind == Records::Kind::Issue && context.invoice)
        r.printedHash = InvoiceCheck::printedHash(*context.invoice);
    // As NO VERI*FACTU the record is signed; as VERI*FACTU it waits with it to be sent.
    if (!InvoicingModeDAO::signForMode(&r.xml, problem))
        return false;
    // Row, queue entry and commit stand or fall together: if the record cannot be queued it is not
    // kept either.
    if (!insertRecord(r) || !queueForSending(r) || !t.commit())
        return false;
    if (written)
        *written = r;
    return true;
}

// The issued invoices, by id: their number and issuer.
struct Issued
{
    int id = 0;
    QString number;
    QString issuer;
};

QVector<Issued> issuedInvoices(bool *ok)
{
    // NUMBER > 0 leaves the drafts out, since an invoice gets its number on being issued.
    Statement s(Connections::company(),
                "SELECT ID, SERIES, FISCAL_YEAR, NUMBER, ISSUER_TAXCODE FROM SALEDOCUMENT "
                "WHERE NUMBER > 0 AND TYPE IN ('FA', 'FR') ORDER BY ISSUED_ON, ID",
                "RecordDAO::check error:");
    QVector<Issued> all;
    *ok = s.exec();
    while (*ok && s.next())
        all.append(
            {s.value(0).toInt(),
             Invoices::fullNumber(s.value(1).toString(), s.value(2).toInt(), s.value(3).toInt()),
             s.value(4).toString().trimmed()});
    return all;
}

QMap<QString, End> readEnds(Chain chain, bool *ok)
{
    // Just position and hash are read, which is what the walk compares. The rest of each End stays
    // empty.
    Statement s(Connections::company(),
                "SELECT ISSUER_TAXCODE, POSITION, HASH FROM RECORDHEAD WHERE CHAIN = :CHAIN",
                "RecordDAO::check error:");
    QMap<QString, End> ends;
    *ok = s.bind(":CHAIN", QLatin1String(chainCode(chain))).exec();
    while (*ok && s.next()) {
        End e;
        e.head.known = true;
        e.head.position = s.value(1).toInt();
        e.head.hash = s.value(2).toString();
        ends.insert(s.value(0).toString(), e);
    }
    return ends;
}

// Every chain of rows of one kind (they come by issuer and position) walked against its head,
// and the heads of chains that have no row left.
template<typename Row>
QVector<Finding> walkAll(Chain chain, const QVector<Row> &rows, const QMap<QString, End> &ends,
                         const QDateTime &now)
{
    // The links keep the order of the rows, so these must come sorted by position within each
    // issuer, as records() and events() give them.
    QMap<QString, QVector<RecordChain::Link>> byIssuer;
    for (const Row &row : rows)
        byIssuer[row.issuerTaxCode].append(RecordChain::linkOf(row));
    // An issuer whose rows have all gone still has its head. It gets an empty chain here, as
    // otherwise the loss of a whole chain would pass unnoticed.
    for (auto end = ends.cbegin(); end != ends.cend(); ++end) {
        if (!byIssuer.contains(end.key()))
            byIssuer.insert(end.key(), {});
    }
    QVector<Finding> found;
    // An issuer with rows but no head gets a default End from value(), so that case reaches the
    // walk too.
    for (auto chainRows = byIssuer.cbegin(); chainRows != byIssuer.cend(); ++chainRows)
        found += RecordChain::walk(chain, chainRows.key(), chainRows.value(),
                                   ends.value(chainRows.key()).head, now);
    return found;
}

// Each record against its invoice as stored, and each issued invoice against its records.
QVector<Finding> matchInvoices(const QVector<Records::Record> &rows, const QVector<Issued> &issued,
                               QStringList *unrecorded)
{
    QVector<Finding> found;
    QSet<int> recorded;
    for (const Records::Record &row : rows) {
        // Noted before the invoice is loaded, and for issue records only: an invoice that has
        // nothing but a cancellation still counts as unrecorded.
        if (row.kind == Records::Kind::Issue)
            recorded.insert(row.invoiceId);
        InvoiceDocument invoice;
        QStringList faults;
        // A missing invoice is reported as a fault of the record; there is nothing to compare it
        // with.
        if (!InvoiceDAO::load(row.invoiceId, invoice))
            faults.append(text("su factura ya no está guardada"));
        else
            faults = InvoiceCheck::differences(invoice, row);
        if (faults.isEmpty())
            continue;
        Finding f;
        f.chain = Chain::Records;
        f.issuer = row.issuerTaxCode;
        f.position = row.position;
        f.anomaly = QStringLiteral("03"); // integrity, other than the fingerprint
        // The key is built from the issuer and the position, so every difference of one record
        // falls under a single anomaly. The record at position 7 ends in ":invoice:7".
        f.key = QStringLiteral("R:%1:invoice:%2").arg(row.issuerTaxCode).arg(row.position);
        f.fault = faults.join(QStringLiteral("; "));
        f.hasRow = true;
        f.number = row.number;
        f.date = row.date;
        f.moment = row.moment;
        f.hash = row.hash;
        f.invoiceId = row.invoiceId;
        found.append(f);
    }
    for (const Issued &invoice : issued) {
        if (recorded.contains(invoice.id))
            continue;
        // The invoice is told twice on purpose: its number goes in the list that Check::text
        // prints, and the finding goes to the event log.
        unrecorded->append(invoice.number);
        Finding f;
        f.chain = Chain::Records;
        f.issuer = invoice.issuer;
        f.anomaly = QStringLiteral("15"); // traceability, other
        // There is no row and so no position; the invoice's id makes the key unique. Check::text
        // looks for ":unrecorded:" in it, so the two must change together.
        f.key = QStringLiteral("R:%1:unrecorded:%2").arg(invoice.issuer).arg(invoice.id);
        f.fault =
            text("la factura %1 está emitida y no tiene su registro de alta").arg(invoice.number);
        f.invoiceId = invoice.id;
        found.append(f);
    }
    return found;
}

// Every record and event made as NO VERI*FACTU still carries a signature that checks out over
// its XML as stored: a change where no fingerprint reaches (a client's name, a line of the
// breakdown) breaks it.
template<typename Row>
QVector<Finding> matchSignatures(Chain chain, const QVector<Row> &rows,
                                 const QVector<InvoicingMode::Choice> &history)
{
    QVector<Finding> found;
    for (const Row &row : rows) {
        // A signed row is verified whatever the mode was. An unsigned one is a fault only when the
        // choices leave no doubt that NO VERI*FACTU held at its moment.
        const bool signedOne = RecordSigner::isSigned(row.xml);
        if (!signedOne && !InvoicingMode::surelyNoVerifactu(history, row.moment))
            continue;
        const QString fault = signedOne ? RecordSigner::verify(row.xml).problem
                                        : text("se hizo como NO VERI*FACTU y no está firmado");
        if (fault.isEmpty())
            continue;
        Finding f;
        f.chain = chain;
        f.issuer = row.issuerTaxCode;
        f.position = row.position;
        f.anomaly = QStringLiteral("03"); // integrity, other than the fingerprint
        // A key of its own, apart from ":invoice:", so a record with both faults gives two
        // anomalies.
        f.key = QStringLiteral("%1:%2:signature:%3")
                    .arg(chain == Chain::Records ? QStringLiteral("R") : QStringLiteral("E"),
                         row.issuerTaxCode)
                    .arg(row.position);
        f.fault = fault;
        f.hasRow = true;
        f.moment = row.moment;
        f.hash = row.hash;
        // Records and events have different fields to be named by, so each branch compiles for its
        // own row type.
        if constexpr (std::is_same_v<Row, Records::Record>) {
            f.number = row.number;
            f.date = row.date;
            f.invoiceId = row.invoiceId;
        } else {
            f.eventType = row.type;
        }
        found.append(f);
    }
    return found;
}

// The check's run and what it found, as events: 03 and 05, then each anomaly (04, 06), at most
// `loggedFindings` of each chain.
bool logCheck(const RecordDAO::Check &c, QString *why)
{
    WriteOperation write(Connections::company(), why);
    // As NO VERI*FACTU the events are signed: the certificate is opened before the write lock.
    if (!InvoicingModeDAO::prepareSigning(why))
        return false;
    if (!write.begin())
        return false;
    // Written without `verify`: the check has already looked at the whole of both chains, and what
    // it found is logged below.
    const bool written =
        writeEvent(eventOf(Records::eventRecordsChecked,
                           text("Comprobados %1 registros de facturación.").arg(c.records),
                           EventData::checkRun(Chain::Records, c.records)),
                   false, nullptr) &&
        writeEvent(eventOf(Records::eventEventsChecked,
                           text("Comprobados %1 registros de eventos.").arg(c.events),
                           EventData::checkRun(Chain::Events, c.events)),
                   false, nullptr);
    if (!written)
        return write.fail(text("No se ha podido escribir el registro de eventos."));
    for (const Chain chain : {Chain::Records, Chain::Events}) {
        QVector<Finding> of;
        for (const Finding &f : c.findings) {
            if (f.chain == chain)
                of.append(f);
        }
        // Findings are taken in the order check() joined them, so past the limit it is the later
        // kinds of fault that go without an event.
        for (int i = 0; i < of.size() && i < loggedFindings; ++i) {
            // With 25 findings `more` is 5 and the event at index 19 adds "(y 5 anomalías más)".
            // With exactly 20 it is 0 and nothing is added.
            const int more = of.size() - loggedFindings;
            const QString rest = i == loggedFindings - 1 && more > 0
                                     ? text("(y %1 anomalías más)").arg(more)
                                     : QString();
            // told() is not asked here, so an anomaly that is still there is logged again by each
            // check.
            if (!writeEvent(anomalyEvent(of.at(i), rest), false, nullptr))
                return write.fail(text("No se ha podido escribir el registro de eventos."));
        }
    }
    return write.commit();
}
} // namespace

QString RecordDAO::recordColumns(const QString &alias, bool printed)
{
    // readRecord reads these by number, so the order is part of the contract. recordColumnList
    // calls this function while globals are being built, so it should not lean on globals of other
    // source files.
    static const char *const names[] = {
        "ISSUER_TAXCODE", "POSITION",     "KIND",      "INVOICE_ID", "INVOICE_NUMBER",
        "INVOICE_DATE",   "INVOICE_TYPE", "TAX_TOTAL", "TOTAL",      "PREVIOUS_HASH",
        "GENERATED_AT",   "HASH",         "REASON",    "RECORD_XML", "PRINTED_HASH"};
    QStringList columns;
    // The alias is put before each name as it is, so it has to bring its own dot: "R." gives
    // "R.POSITION".
    for (const char *name : names)
        columns << alias + QLatin1String(name);
    // PRINTED_HASH must stay last for this to remove the right column. A query made without it has
    // to be read with `printed` false too.
    if (!printed)
        columns.removeLast();
    return columns.join(QStringLiteral(", "));
}

Records::Record RecordDAO::readRecord(const Statement &s, bool printed)
{
    Records::Record r;
    r.issuerTaxCode = s.value(0).toString();
    r.position = s.value(1).toInt();
    // Anything but "N" is read as an issue record.
    r.kind =
        s.value(2).toString() == QLatin1String("N") ? Records::Kind::Cancel : Records::Kind::Issue;
    r.invoiceId = s.value(3).toInt();
    r.number = s.value(4).toString();
    r.date = s.value(5).toString();
    r.type = s.value(6).toString();
    r.taxTotal = s.value(7).toString();
    r.total = s.value(8).toString();
    r.previous = s.value(9).toString();
    r.moment = s.value(10).toString();
    r.hash = s.value(11).toString();
    r.reason = s.value(12).toString();
    r.xml = s.value(13).toString().toUtf8();
    if (printed)
        r.printedHash = s.value(14).toString();
    return r;
}

bool RecordDAO::appendIssue(const InvoiceDocument &issued, Records::Record *written,
                            QVector<Finding> *untold, QString *problem)
{
    RecordXml::Context context;
    context.invoice = &issued;
    // Declared out here because `context` keeps a pointer to its header until append returns.
    InvoiceDocument rectified;
    if (issued.header.isRectifying() && issued.header.rectifiesId > 0) {
        // If the rectified invoice cannot be read the record is not written, as its XML would lack
        // the invoice it refers to. `problem` is not filled in this case.
        if (!InvoiceDAO::load(issued.header.rectifiesId, rectified))
            return false;
        context.rectified = &rectified.header;
    }
    return append(Records::issueOf(issued.header), context, written, untold, problem);
}

bool RecordDAO::appendCorrection(const Records::Record &corrected, const QString &amends,
                                 const QString &afterRejection, Records::Record *written,
                                 QString *problem)
{
    RecordXml::Context context;
    context.amends = amends;
    context.afterRejection = afterRejection;
    InvoiceDocument invoice;
    // The correction is made from the invoice as stored, not from the old record, which gives only
    // the invoice's id, the kind and the reason.
    if (!InvoiceDAO::load(corrected.invoiceId, invoice))
        return false;
    // A break at the end of the chain is told by the issue or cancellation that meets it.
    QVector<Finding> untold;
    // A cancellation is corrected with another cancellation, and its context has no invoice, so no
    // printed hash is taken.
    if (corrected.kind == Records::Kind::Cancel)
        return append(Records::cancellationOf(invoice.header, corrected.reason), context, written,
                      &untold, problem);
    context.invoice = &invoice;
    InvoiceDocument rectified;
    if (invoice.header.isRectifying() && invoice.header.rectifiesId > 0) {
        if (!InvoiceDAO::load(invoice.header.rectifiesId, rectified))
            return false;
        context.rectified = &rectified.header;
    }
    return append(Records::issueOf(invoice.header), context, written, &untold, problem);
}

bool RecordDAO::appendCancellation(const InvoiceHeader &invoice, const QString &reason,
                                   Records::Record *written, QVector<Finding> *untold,
                                   QString *problem)
{
    return append(Records::cancellationOf(invoice, reason), RecordXml::Context(), written, untold,
                  problem);
}

bool RecordDAO::appendEvent(const QString &type, const QString &detail, QString *problem,
                            Records::Event *written, const QByteArray &data)
{
    WriteOperation write(Connections::company(), problem);
    // As NO VERI*FACTU the event is signed: the certificate is opened before the write lock.
    if (QString why; !InvoicingModeDAO::prepareSigning(&why))
        return write.failAsIs(why);
    if (!write.begin())
        return false;
    // Stays empty unless signing was refused, which is how the two failures are told apart just
    // below.
    QString unsigned_;
    if (!writeEvent(eventOf(type, detail, data), true, written, &unsigned_)) {
        if (unsigned_.isEmpty())
            return write.fail(text("No se ha podido escribir el registro de eventos."));
        // The certificate's refusal, as it is.
        return write.failAsIs(unsigned_);
    }
    return write.commit();
}

bool RecordDAO::tell(const QVector<Finding> &findings, QString *problem)
{
    WriteOperation write(Connections::company(), problem);
    if (!write.begin())
        return false;
    bool ok = false;
    // Filtered again under the write lock: another session may have logged the same break since it
    // was found.
    const QVector<Finding> untold = untoldOf(findings, &ok);
    if (!ok)
        return write.fail(text("No se pueden leer los registros de eventos."));
    for (const Finding &f : untold) {
        // With `verify`, so a break at the end of the event chain itself is logged too before the
        // anomaly is chained there.
        if (!writeEvent(anomalyEvent(f), true, nullptr))
            return write.fail(text("No se ha podido escribir el registro de eventos."));
    }
    return write.commit();
}

QString RecordDAO::breakText(const QVector<Finding> &findings)
{
    QStringList lines;
    lines.append(text("Antes de escribir el registro de facturación se ha comprobado el final de "
                      "la cadena, y no está como se dejó:"));
    for (const Finding &f : findings)
        lines.append(QStringLiteral("• ") + f.text());
    lines.append(text("Queda anotado en el registro de eventos. La facturación no se detiene por "
                      "ello: vuelva a hacerlo y el registro se encadenará tras el último que se "
                      "escribió. Compruebe los registros («Comprobar registros») y, si no sabe "
                      "por qué ha pasado, consulte a quien le lleva las cuentas."));
    return lines.join(QLatin1Char('\n'));
}

// Counts rather than looks for a single row, because a corrected cancellation leaves more than
// one. False also when it cannot be read, which `ok` tells.
bool RecordDAO::isCancelled(int invoiceId, bool *ok)
{
    Statement s(Connections::company(),
                "SELECT COUNT(*) FROM INVOICERECORD WHERE INVOICE_ID = :ID AND KIND = 'N'",
                "RecordDAO::isCancelled error:");
    const bool read = s.bind(":ID", invoiceId).exec() && s.next();
    if (ok)
        *ok = read;
    return read && s.value(0).toInt() > 0;
}

QVector<Records::Record> RecordDAO::records(bool *ok, const QDate &from, const QDate &to)
{
    Statement s(Connections::company(),
                QStringLiteral("SELECT %1 FROM INVOICERECORD ORDER BY ISSUER_TAXCODE, POSITION")
                    .arg(recordColumnList),
                "RecordDAO::records error:");
    QVector<Records::Record> rows;
    const bool read = s.exec();
    if (ok)
        *ok = read;
    while (read && s.next()) {
        const Records::Record r = RecordDAO::readRecord(s);
        // The day the moment gives, as written ("2024-01-01T...").
        const QDate day = QDate::fromString(r.moment.left(10), Qt::ISODate);
        // Both days are included, and an invalid date sets no limit on its side. The day is the
        // one written in the moment, so "2024-01-31T23:30..." belongs to 31 January in any time
        // zone.
        if ((from.isValid() && day < from) || (to.isValid() && day > to))
            continue;
        rows.append(r);
    }
    return rows;
}

bool RecordDAO::previousOf(const Records::Record &record, Records::Record *previous)
{
    if (record.position <= 1)
        return false;
    Statement s(Connections::company(),
                QStringLiteral("SELECT %1 FROM INVOICERECORD WHERE ISSUER_TAXCODE = :ISSUER AND "
                               "POSITION = :POSITION")
                    .arg(recordColumnList),
                "RecordDAO::records error:");
    // Looks for exactly the position before. A gap, a failed query and the first record of a chain
    // all give false.
    if (!s.bind(":ISSUER", record.issuerTaxCode).bind(":POSITION", record.position - 1).exec() ||
        !s.next())
        return false;
    *previous = RecordDAO::readRecord(s);
    return true;
}

QVector<Records::Event> RecordDAO::events(bool *ok)
{
    // Sorted by issuer and position, the order walkAll needs.
    Statement s(Connections::company(),
                QStringLiteral("SELECT %1 FROM RECORDEVENT ORDER BY ISSUER_TAXCODE, POSITION")
                    .arg(QLatin1String(eventColumns)),
                "RecordDAO::events error:");
    QVector<Records::Event> rows;
    const bool read = s.exec();
    if (ok)
        *ok = read;
    while (read && s.next())
        rows.append(readEvent(s));
    return rows;
}

bool RecordDAO::summarizeIfDue(const QDateTime &now, QString *problem, bool *written)
{
    WriteOperation write(Connections::company(), problem);
    if (written)
        *written = false;
    // The lock is taken before looking whether a summary is due, so two sessions cannot both find
    // it due and write it twice.
    if (!write.begin())
        return false;
    const QString issuer = TaxId::normalized(EnterpriseDAO::ownParty().taxCode);
    // The company's last summary, and the last record it covered; before any, its first event.
    int after = 0;
    int covered = 0;
    QDateTime since;
    bool summarized = false;
    {
        Statement last(Connections::company(),
                       "SELECT POSITION, GENERATED_AT, FINDING FROM RECORDEVENT WHERE "
                       "ISSUER_TAXCODE = :ISSUER AND EVENT_TYPE = :TYPE ORDER BY POSITION DESC "
                       "LIMIT 1",
                       "RecordDAO::summarizeIfDue error:");
        if (!last.bind(":ISSUER", notNull(issuer))
                 .bind(":TYPE", QLatin1String(Records::eventSummary))
                 .exec())
            return write.fail(text("No se pueden leer los registros de eventos."));
        summarized = last.next();
        if (summarized) {
            after = last.value(0).toInt();
            since = QDateTime::fromString(last.value(1).toString(), Qt::ISODate);
            // The summary's FINDING ends in the last record position it covered:
            // "R:...:resumen:42" gives 42. An ending that is not a number gives 0, and then every
            // record counts as new.
            covered = last.value(2).toString().section(QLatin1Char(':'), -1).toInt();
        }
    }
    if (!summarized) {
        Statement first(Connections::company(),
                        "SELECT GENERATED_AT FROM RECORDEVENT WHERE ISSUER_TAXCODE = :ISSUER "
                        "ORDER BY POSITION LIMIT 1",
                        "RecordDAO::summarizeIfDue error:");
        if (!first.bind(":ISSUER", notNull(issuer)).exec())
            return write.fail(text("No se pueden leer los registros de eventos."));
        // With no event at all `since` stays invalid and no summary is due.
        if (first.next())
            since = QDateTime::fromString(first.value(0).toString(), Qt::ISODate);
    }
    // Not being due is a success: it returns what the commit returns, and `written` stays false.
    if (!since.isValid() || since.secsTo(now) < summaryInterval)
        return write.commit();

    EventData::Summary summary;
    int events = 0;
    {
        Statement types(Connections::company(),
                        "SELECT EVENT_TYPE, COUNT(*) FROM RECORDEVENT WHERE ISSUER_TAXCODE = "
                        ":ISSUER AND POSITION > :AFTER GROUP BY EVENT_TYPE ORDER BY EVENT_TYPE",
                        "RecordDAO::summarizeIfDue error:");
        // Counts from the event after the last summary, so that one is not counted again. With no
        // summary before, `after` is 0 and all the events count.
        if (!types.bind(":ISSUER", notNull(issuer)).bind(":AFTER", after).exec())
            return write.fail(text("No se pueden leer los registros de eventos."));
        while (types.next()) {
            summary.events.append({types.value(0).toString(), types.value(1).toInt()});
            events += types.value(1).toInt();
        }
    }
    // The records of the company's chain made since (after the last one it covered; every one,
    // before the first summary).
    int lastRecord = covered;
    {
        Statement made(Connections::company(),
                       QStringLiteral("SELECT %1 FROM INVOICERECORD WHERE ISSUER_TAXCODE = "
                                      ":ISSUER ORDER BY POSITION")
                           .arg(recordColumnList),
                       "RecordDAO::summarizeIfDue error:");
        if (!made.bind(":ISSUER", notNull(issuer)).exec())
            return write.fail(text("No se pueden leer los registros de facturación."));
        while (made.next()) {
            const Records::Record r = RecordDAO::readRecord(made);
            // Records already in the last summary are left out. With `covered` at 42, the first
            // one added is 43.
            if (r.position > covered)
                summary.records.add(r);
            // Starts from `covered`, so with no new records the mark stays where it was and does
            // not go back.
            lastRecord = qMax(lastRecord, r.position);
        }
    }
    const QString detail = text("Resumen de %1 eventos y %2 registros de facturación desde el %3.")
                               .arg(events)
                               .arg(summary.records.issues + summary.records.cancellations)
                               .arg(since.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    Records::Event e = eventOf(Records::eventSummary, detail, EventData::summary(summary));
    // Leaves the mark that the next summary reads. Its last part must remain the position, after a
    // colon.
    e.finding = QStringLiteral("R:%1:resumen:%2").arg(issuer).arg(lastRecord);
    if (!writeEvent(e, true, nullptr))
        return write.fail(text("No se ha podido escribir el registro de eventos."));
    if (!write.commit())
        return false;
    if (written)
        *written = true;
    return true;
}

QString RecordDAO::Check::text() const
{
    // The leading :: is needed because inside this method `text` names the member and hides the
    // helper of the same name.
    if (!read)
        return ::text("No se pueden leer los registros de facturación.");
    if (whole)
        return ::text("Los registros están completos: %1 registros de facturación y %2 de "
                      "eventos, cada uno con su huella y encadenado al anterior.")
            .arg(records)
            .arg(events);
    QStringList lines;
    int others = 0;
    for (const Finding &f : findings) {
        // Left out of the anomaly lines because those invoices are listed together by number
        // further down.
        if (f.key.contains(QLatin1String(":unrecorded:")))
            continue;
        // Ten anomalies are shown and the rest counted: 13 give ten lines and a closing one that
        // says 3 more.
        if (lines.size() < 10)
            lines.append(f.text());
        else
            ++others;
    }
    if (!unrecorded.isEmpty()) {
        // At most 50 numbers are listed. With 60, the line ends in "y 10 más".
        const QStringList shown = unrecorded.mid(0, 50);
        QString line = ::text("Facturas emitidas sin su registro de alta: %1")
                           .arg(shown.join(QStringLiteral(", ")));
        if (unrecorded.size() > shown.size())
            line += ::text(" y %1 más").arg(unrecorded.size() - shown.size());
        lines.append(line + QLatin1Char('.'));
    }
    if (others > 0)
        lines.append(::text("Y %1 anomalías más: el registro de eventos las anota.").arg(others));
    return lines.join(QLatin1Char('\n'));
}

RecordDAO::Check RecordDAO::check()
{
    Check c;
    QVector<Records::Record> recordRows;
    QVector<Records::Event> eventRows;
    QMap<QString, End> recordEnds;
    QMap<QString, End> eventEnds;
    QVector<Issued> issued;
    {
        // One consistent view of every table.
        Transaction t(Connections::company(), Transaction::Kind::Read);
        // One flag for each read. All five are tried, and a single failure makes the whole check
        // unreadable instead of reporting rows as missing.
        bool read[5] = {};
        recordRows = records(&read[0]);
        eventRows = events(&read[1]);
        recordEnds = readEnds(Chain::Records, &read[2]);
        eventEnds = readEnds(Chain::Events, &read[3]);
        issued = issuedInvoices(&read[4]);
        c.read = t.isActive() &&
                 std::all_of(std::begin(read), std::end(read), [](bool ok) { return ok; });
        // Each invoice read in the same view (and, in a file, on the connection already open).
        if (c.read)
            c.findings = matchInvoices(recordRows, issued, &c.unrecorded);
        t.commit();
    }
    // Nothing is logged for a check that could not read, as it has no counts to state.
    if (!c.read)
        return c;
    c.records = recordRows.size();
    c.events = eventRows.size();
    const QDateTime now = QDateTime::currentDateTime();
    bool modesRead = false;
    const QVector<InvoicingMode::Choice> modes = InvoicingModeDAO::history(&modesRead);
    // The order decides which finding comes first: the record chain, then the invoices, the
    // signatures, and the events after them. The first one fills the summary fields below.
    c.findings = walkAll(Chain::Records, recordRows, recordEnds, now) + c.findings +
                 matchSignatures(Chain::Records, recordRows, modes) +
                 walkAll(Chain::Events, eventRows, eventEnds, now) +
                 matchSignatures(Chain::Events, eventRows, modes);
    c.whole = c.findings.isEmpty();
    if (!c.whole) {
        const Finding &first = c.findings.first();
        c.chain = first.chainName();
        c.issuer = first.issuer;
        c.position = first.position;
        c.fault = first.fault;
    }
    QString why;
    // Runs after the read transaction has ended, since it needs the write lock. If it fails the
    // result still stands, and the failure goes to the program's log.
    if (!logCheck(c, &why))
        logFailure(QStringLiteral("RecordDAO::check error:"), why);
    return c;
}
