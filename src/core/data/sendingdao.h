#pragma once

#include "core/billing/records.h"

#include <QDateTime>
#include <QString>
#include <QVector>

// The sending of the registration records to the tax agency (VERI*FACTU): the queue of the
// records still to go (RECORDQUEUE, one row per record, written in the same transaction as
// the record), the batches sent (RECORDBATCH) and the agency's answer for each record. A batch
// is marked as sent, and committed, before it leaves the program; so a program stopped
// while the agency answers leaves the batch marked, and the next sender asks the agency what
// it holds before it sends any of those records again. Records go in their chain's order.
//
// takeBatch is one write transaction. The agency's flow control comes first: the next sending
// waits the last WAIT_SECONDS the agency gave (defaultWait until it gives one) after the last
// batch that may have reached it, counted from its answer when that came later, unless
// maxBatch records wait. Then the waiting records of the first issuer in position order, cut
// before a second record of the same invoice and kind, so that each line of the answer names
// one record; the batch row is inserted and the records marked sent before the commit, and
// only then does the caller send. storeAnswer announces Changes::Invoices. A correction
// (correct) is the next record of the chain for the same invoice (RecordDAO::appendCorrection),
// its two marks reaching the XML through RecordXml::Context::amends and afterRejection: an
// issue with Subsanacion "S", and RechazoPrevio "X" when the agency keeps no earlier record of
// it, "S" when it does, none for one accepted with errors; a rejected cancellation is sent
// again with RechazoPrevio "S". The corrected row gets CORRECTED_BY; the record it names never
// changes.
class SendingDAO
{
public:
    SendingDAO() = delete;

    // The most records the agency takes in one sending, and how long it asks to wait between
    // two sendings until it says otherwise (seconds).
    static constexpr int maxBatch = 1000;
    static constexpr int defaultWait = 60;

    enum class State { Waiting, Sent, Accepted, AcceptedWithErrors, Rejected };

    // One record, its sending's state and the agency's answer.
    struct Entry
    {
        Records::Record record;
        State state = State::Waiting;
        int batchId = 0;
        QString csv;
        QString code;
        QString text;
        QDateTime answeredAt;
        int correctedBy = 0; // the position of the record that corrects it
    };

    // Puts a record just written in the queue, inside the caller's transaction.
    static bool enqueue(const Records::Record &record);

    // A batch marked as sent: its id, its records (one issuer's, in order) and who sent it.
    struct Batch
    {
        int id = 0;
        QString issuer;
        QString owner;
        QDateTime sentAt;
        QVector<Records::Record> records;
    };
    enum class Take { Taken, Nothing, Wait, Failed };
    // Under the company's write lock: when the agency's waiting time since the last sending has
    // passed (or a whole batch waits), takes the next waiting records of the first issuer that
    // has any (at most maxBatch, no two of the same invoice and kind) and marks them sent in a
    // new batch of `owner`, committed before it returns. Wait: `earliest` says when the next
    // sending may go. Failed: `problem` says why, in Spanish.
    static Take takeBatch(const QString &owner, Batch *batch, QDateTime *earliest,
                          QString *problem);

    // What the agency said of one record of a batch.
    struct Outcome
    {
        int position = 0;
        State state = State::Accepted;
        QString csv;
        QString code;
        QString text;
    };
    // The agency's answer to batch `batchId`: each record's state, the waiting time it gives
    // (-1 when none), its overall state and CSV. The batch's records without an outcome wait
    // again.
    static bool storeAnswer(int batchId, const QVector<Outcome> &outcomes, int wait,
                            const QString &overall, const QString &csv, QString *problem);
    // A batch that did not reach the agency: its records wait again, `why` kept with it.
    static bool giveBack(int batchId, const QString &why, QString *problem);
    // A batch that may have reached the agency but was not answered: it stays sent, `why` kept.
    static bool noteProblem(int batchId, const QString &why);

    // The batches sent and not answered, with their records, oldest first.
    static QVector<Batch> unanswered(bool *ok);
    // Takes over an unanswered batch from `from` (a sender that is gone); false when another
    // took it meanwhile or it was answered.
    static bool claim(int batchId, const QString &from, const QString &to);

    // How the queue stands.
    struct Status
    {
        bool read = false;
        int waiting = 0;
        int sent = 0;           // in batches not answered yet
        int rejected = 0;       // rejected and not corrected
        int withErrors = 0;     // accepted with errors and not corrected
        QDateTime lastSent;     // the last sending that may have reached the agency
        int wait = defaultWait; // the waiting time in force
        QString problem;        // what went wrong with the last batch, if it did
    };
    static Status status();

    // The records of an invoice with their sending, in their chain's order.
    static QVector<Entry> ofInvoice(int invoiceId, bool *ok);
    // One record's.
    static bool entry(const QString &issuer, int position, Entry *out);

    // The record that corrects a record the agency rejected or accepted with errors
    // (subsanación): an issue record of the same invoice as it stands, marked as a correction
    // (and, for a record the agency did not keep, after a rejection), or a cancellation again
    // after a rejected one; it is chained and queued like any other, and the corrected one is
    // kept as it was, marked corrected. False with `problem` in Spanish.
    static bool correct(const QString &issuer, int position, QString *problem,
                        Records::Record *written = nullptr);

    // The state's words, for the user.
    static QString stateText(State state);
    // "Aceptado por la AEAT (CSV …)", "Rechazado por la AEAT: 1100 …", ...
    static QString describe(const Entry &entry);
};
