#pragma once

#include "core/billing/recordchain.h"
#include "core/billing/records.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

struct InvoiceDocument;
struct InvoiceHeader;
class Statement;

// The registration records of invoices (INVOICERECORD) and the event log (RECORDEVENT), one
// chain of each per issuer, and where each chain ends (RECORDHEAD). Rows are only ever added:
// the company file (or the server) refuses to change or delete one, and on a server only its
// own functions add them. Each append reads the chain's end under the company's write lock (a
// write transaction of its own, or the caller's around it), so two writers never take the same
// position nor the same previous fingerprint; and it looks at that end first: a break there (the
// last record changed, deleted, out of order in time) not told yet stops a record, so that the
// user is told before the next invoice goes out (an event says what was found), and goes on
// once told, chained after what was really written last.
//
// An append is a Transaction: a savepoint of the caller's write transaction, or one of its own.
// It reads the chain's last two rows and its head under the write lock (the primary key refuses
// a shared position besides) and looks at them with RecordChain::tail: an anomaly whose key no
// event holds yet refuses the record and comes back as `untold`; tell logs it as an event "04"
// or "06" with its finding's key (EventData::anomaly) once the refused transaction is gone, and
// the next attempt finds it told and goes on at RecordChain::next. The record's XML names its
// previous from that row, or from the head when the row is gone. In a file the head moves with
// the row (an upsert into RECORDHEAD); on a server both go through the owner's functions
// (Dialect::appendRecord, appendEvent). As NO VERI*FACTU a record's or an event's XML is signed
// before the INSERT (InvoicingModeDAO::signForMode); under VERI*FACTU a record is queued for
// sending in the same transaction (SendingDAO). Events are never refused for a break: one at
// the end of the event chain is logged first, once. The issuer of an event is the open
// company's tax code (EnterpriseDAO::ownParty).
//
// A summary covers the events of each type after the previous summary and the records after
// the last one it covered, kept in its finding ("R:<NIF>:resumen:<position>"). The check reads
// the records, events, heads and issued invoices in one read transaction, walks every chain
// against its head (RecordChain::walk) and compares each record with its invoice
// (InvoiceCheck::differences); Check::text says up to ten findings and the invoices without a
// record. Its run is logged as "03" and "05" (EventData::checkRun), then each finding, at most
// 20 per chain, as "04" or "06".
class RecordDAO
{
public:
    RecordDAO() = delete;
    using Finding = RecordChain::Finding;

    // The issue record of an invoice being issued (its number, date, parties, lines and totals
    // as they are being stored: the invoice is numbered after its record, in the same
    // transaction), and the cancellation record of an issued one, each with its XML; inside the
    // caller's transaction, which fails whole when they do. `written`, when given, is the record
    // as stored. A break at the end of the chain that was not told yet refuses the record and
    // comes back in `untold` (tell() writes it, once the caller's transaction is gone). As NO
    // VERI*FACTU each is signed before it is written: one that cannot be signed is not written,
    // and `problem` says why in Spanish.
    static bool appendIssue(const InvoiceDocument &issued, Records::Record *written = nullptr,
                            QVector<Finding> *untold = nullptr, QString *problem = nullptr);
    static bool appendCancellation(const InvoiceHeader &invoice, const QString &reason,
                                   Records::Record *written = nullptr,
                                   QVector<Finding> *untold = nullptr, QString *problem = nullptr);
    // A record correcting an earlier one of the same invoice (subsanación, see
    // RecordXml::Context): for an issue, the invoice as stored now; for a cancellation, the
    // same cancellation again. Inside the caller's transaction.
    static bool appendCorrection(const Records::Record &corrected, const QString &amends,
                                 const QString &afterRejection, Records::Record *written = nullptr,
                                 QString *problem = nullptr);
    // An event of the open company's chain (its issuer is the company's tax code), with the
    // software as the settings name it now and what it says of its own (`data`, an
    // EventData element); `problem` says why it failed, in Spanish. A break found at the end
    // of the event chain is logged first, as an event of its own, once. As NO VERI*FACTU it
    // keeps its XML (EventXml), signed: one that cannot be signed is not written.
    static bool appendEvent(const QString &type, const QString &detail, QString *problem,
                            Records::Event *written = nullptr,
                            const QByteArray &data = QByteArray());
    // Logs each of `findings` not logged yet as an anomaly event (04 of the records, 06 of the
    // events); false, with `problem`, when it cannot.
    static bool tell(const QVector<Finding> &findings, QString *problem);
    // What the user is told of a break found before a record: what it is, that it is logged,
    // and that the next attempt goes on with the chain.
    static QString breakText(const QVector<Finding> &findings);

    // Whether an invoice has a cancellation record.
    static bool isCancelled(int invoiceId, bool *ok = nullptr);
    // The records, by issuer and position; with a period, only those generated on its days.
    static QVector<Records::Record> records(bool *ok, const QDate &from = QDate(),
                                            const QDate &to = QDate());
    // The record before `record` in its chain; false when it is the first or cannot be read.
    static bool previousOf(const Records::Record &record, Records::Record *previous);

    // The columns of INVOICERECORD a record is read from, in the order readRecord takes them,
    // each after `alias` ("r." in a join); the printed hash last, when `printed`.
    static QString recordColumns(const QString &alias = QString(), bool printed = true);
    // The record a row read through recordColumns(alias, printed) holds in its first columns.
    static Records::Record readRecord(const Statement &s, bool printed = true);
    static QVector<Records::Event> events(bool *ok);

    // The summary of the events (event 10) is written every `summaryInterval` seconds while
    // the program works on the company: when the last one (or, before any, the first event) is
    // that old, summarizeIfDue writes one for what happened since. `written` says whether it
    // did; false, with `problem`, when it could not.
    static constexpr int summaryInterval = 6 * 60 * 60;
    static bool summarizeIfDue(const QDateTime &now, QString *problem, bool *written = nullptr);

    // What a walk over every chain found.
    struct Check
    {
        bool read = false;  // false when the tables could not be read
        bool whole = false; // every fingerprint, link, end and invoice as stored
        int records = 0;    // records walked
        int events = 0;     // events walked
        // The first row that does not match: its chain ("registros" or "eventos"), its issuer
        // and position (0 for an issued invoice without a record), and what is wrong with it.
        QString chain;
        QString issuer;
        int position = 0;
        QString fault;
        // Everything found, the first one above first.
        QVector<Finding> findings;
        // The issued invoices without an issue record, by number.
        QStringList unrecorded;
        // In Spanish, for the user.
        QString text() const;
    };
    // Walks every chain of records and of events from what is stored, working each fingerprint
    // out again, following each link and each moment, and comparing its end with its head;
    // compares each record with its invoice as stored and as printed (parties, lines, totals)
    // and finds the issued invoices without a record. The run is logged (events 03 and 05), and
    // each anomaly found (04, 06).
    static Check check();
};
