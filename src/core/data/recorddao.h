#pragma once

#include "core/billing/eventxml.h"
#include "core/billing/records.h"

#include <QDate>
#include <QString>
#include <QVector>

struct InvoiceDocument;
struct InvoiceHeader;

// The registration records of invoices (INVOICERECORD) and the event log (RECORDEVENT), one
// chain of each per issuer. Rows are only ever added: the company file (or the server) refuses
// to change or delete one. Each append reads the chain's last row under the company's write
// lock (a write transaction of its own, or the caller's around it), so two writers never take
// the same position nor the same previous fingerprint.
class RecordDAO
{
public:
    RecordDAO() = delete;

    // The issue record of an invoice just issued (its number, date, lines and totals as
    // stored), and the cancellation record of an issued one, each with its XML; inside the
    // caller's transaction, which fails whole when they do. `written`, when given, is the
    // record as stored. As NO VERI*FACTU each is signed before it is written: one that cannot
    // be signed is not written, and `problem` says why in Spanish.
    static bool appendIssue(const InvoiceDocument &issued, Records::Record *written = nullptr,
                            QString *problem = nullptr);
    static bool appendCancellation(const InvoiceHeader &invoice, const QString &reason,
                                   Records::Record *written = nullptr, QString *problem = nullptr);
    // A record correcting an earlier one of the same invoice (subsanación, see
    // RecordXml::Context): for an issue, the invoice as stored now; for a cancellation, the
    // same cancellation again. Inside the caller's transaction.
    static bool appendCorrection(const Records::Record &corrected, const QString &amends,
                                 const QString &afterRejection, Records::Record *written = nullptr,
                                 QString *problem = nullptr);
    // An event of the open company's chain (its issuer is the company's tax code), with the
    // software as the settings name it now; `problem` says why it failed, in Spanish. As NO
    // VERI*FACTU it keeps its XML (EventXml, with `own` as its DatosPropiosEvento), signed: one
    // that cannot be signed is not written.
    static bool appendEvent(const QString &type, const QString &detail, QString *problem,
                            Records::Event *written = nullptr, const EventXml::OwnData &own = {});

    // Whether an invoice has a cancellation record.
    static bool isCancelled(int invoiceId, bool *ok = nullptr);
    // The records, by issuer and position; with a period, only those generated on its days.
    static QVector<Records::Record> records(bool *ok, const QDate &from = QDate(),
                                            const QDate &to = QDate());
    // The record before `record` in its chain; false when it is the first or cannot be read.
    static bool previousOf(const Records::Record &record, Records::Record *previous);
    static QVector<Records::Event> events(bool *ok);

    // What a walk over every chain found.
    struct Check
    {
        bool read = false;  // false when the tables could not be read
        bool whole = false; // every fingerprint and link as stored
        int records = 0;    // records walked
        int events = 0;     // events walked
        // The first row that does not match: its chain ("registros" or "eventos"), its issuer
        // and position, and what is wrong with it.
        QString chain;
        QString issuer;
        int position = 0;
        QString fault;
        // In Spanish, for the user.
        QString text() const;
    };
    // Walks every chain of records and of events from what is stored, working each fingerprint
    // out again and following each link, and compares each record with its invoice as stored;
    // a broken chain writes an event saying where.
    static Check check();
};
