/*
 * Moves records through the queue by one-letter states held in the database, with nothing kept in
 * memory between calls. A queue row starts at P, takeBatch turns it to S under a new batch, and
 * storeAnswer turns it to A, E or R, or back to P when the answer does not name it. The batch row
 * goes from S to D when answered, or to F through giveBack. unanswered and claim let another
 * sender pick up a batch left at S. status reads both tables and sets the pace for takeBatch;
 * correct adds a new record and links the old row to it.
 */
#include "sendingdao.h"

#include "changes.h"
#include "connections.h"
#include "dberrors.h"
#include "recorddao.h"
#include "statement.h"

#include <QCoreApplication>
#include <QSet>

namespace {
// The free functions here have no tr() of their own, so the context is named by hand. With no
// translation installed, Qt gives back the Spanish source text.
QString text(const char *sourceText)
{
    return QCoreApplication::translate("SendingDAO", sourceText);
}

// A moment as the queue keeps it: UTC, ISO 8601 to the millisecond.
QString stamp(const QDateTime &at)
{
    // toUTC makes the text end in Z. A local time would be written without an offset and read back
    // as the local time of whoever reads it.
    return at.toUTC().toString(Qt::ISODateWithMs);
}

// Tries the form with milliseconds, then the plain ISO one. A NULL column arrives as an empty
// string and gives an invalid QDateTime, which status relies on to tell an unanswered batch.
QDateTime readStamp(const QVariant &stored)
{
    QDateTime at = QDateTime::fromString(stored.toString(), Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(stored.toString(), Qt::ISODate);
    return at;
}

// The letters written to RECORDQUEUE.STATE. They must agree with stateOf and with the letters
// spelled out in the SQL below; the return after the switch is for a value outside the enum.
char stateCode(SendingDAO::State state)
{
    switch (state) {
    case SendingDAO::State::Waiting:
        return 'P';
    case SendingDAO::State::Sent:
        return 'S';
    case SendingDAO::State::Accepted:
        return 'A';
    case SendingDAO::State::AcceptedWithErrors:
        return 'E';
    case SendingDAO::State::Rejected:
        return 'R';
    }
    return 'P';
}

// The reverse of stateCode. P has no test of its own: it falls to the last line together with NULL
// and any unknown letter, so a state added to stateCode but not here would read as waiting.
SendingDAO::State stateOf(const QString &code)
{
    if (code == QLatin1String("S"))
        return SendingDAO::State::Sent;
    if (code == QLatin1String("A"))
        return SendingDAO::State::Accepted;
    if (code == QLatin1String("E"))
        return SendingDAO::State::AcceptedWithErrors;
    if (code == QLatin1String("R"))
        return SendingDAO::State::Rejected;
    return SendingDAO::State::Waiting;
}

// Stores an empty text as a typed NULL. Reading it back with toString gives an empty string again,
// so describe can go on testing isEmpty.
QVariant orNull(const QString &value)
{
    return value.isEmpty() ? QVariant(QVariant::String) : QVariant(value);
}

// The record's columns the sending needs, then the queue's, under the aliases r and q.
const QString entryColumns = RecordDAO::recordColumns(QStringLiteral("r."), false) +
                             QStringLiteral(", q.STATE, q.BATCH_ID, q.CSV, q.ERROR_CODE, "
                                            "q.ERROR_TEXT, q.ANSWERED_AT, q.CORRECTED_BY");
// Issuer and position together tie a queue row to its record. The join is an inner one: a queue
// row without its record is counted by the plain COUNT queries but does not come out of the
// queries that use this text.
const char entryJoin[] = "FROM RECORDQUEUE q JOIN INVOICERECORD r ON r.ISSUER_TAXCODE = "
                         "q.ISSUER_TAXCODE AND r.POSITION = q.POSITION";

// Reads by column number, so the order here must follow entryColumns: the record's columns fill 0
// to 13 and the queue's begin at 14. The false given to readRecord has to match the one given to
// recordColumns, or these numbers shift.
SendingDAO::Entry readEntry(const Statement &s)
{
    SendingDAO::Entry e;
    e.record = RecordDAO::readRecord(s, false);
    e.state = stateOf(s.value(14).toString());
    e.batchId = s.value(15).toInt();
    e.csv = s.value(16).toString();
    e.code = s.value(17).toString();
    e.text = s.value(18).toString();
    e.answeredAt = readStamp(s.value(19));
    e.correctedBy = s.value(20).toInt();
    return e;
}

// The records of batch `id`, in order.
bool batchRecords(int id, QVector<Records::Record> *records)
{
    Statement s(Connections::company(),
                QStringLiteral("SELECT %1 %2 WHERE q.BATCH_ID = :BATCH AND q.STATE = 'S' "
                               "ORDER BY q.ISSUER_TAXCODE, q.POSITION")
                    .arg(entryColumns, QLatin1String(entryJoin)),
                "SendingDAO::batch error:");
    if (!s.bind(":BATCH", id).exec())
        return false;
    records->clear();
    while (s.next())
        records->append(readEntry(s).record);
    return true;
}

// The records of batch `id` still marked sent wait again.
bool backToWaiting(int id)
{
    Statement s(Connections::company(),
                "UPDATE RECORDQUEUE SET STATE = 'P' WHERE BATCH_ID = :BATCH AND STATE = 'S'",
                "SendingDAO::answer error:");
    return s.bind(":BATCH", id).exec();
}
} // namespace

// Opens no transaction itself, so a false result must make the caller drop its own, or the record
// would stay without a queue row. CORRECTED_BY is not given a value here, and status looks for 0
// in it, so the column's default matters.
bool SendingDAO::enqueue(const Records::Record &record)
{
    Statement s(Connections::company(),
                "INSERT INTO RECORDQUEUE (ISSUER_TAXCODE, POSITION, STATE, QUEUED_AT) VALUES "
                "(:ISSUER, :POSITION, 'P', :AT)",
                "SendingDAO::enqueue error:");
    return s.bind(":ISSUER", notNull(record.issuerTaxCode))
        .bind(":POSITION", record.position)
        .bind(":AT", stamp(QDateTime::currentDateTimeUtc()))
        .exec();
}

SendingDAO::Take SendingDAO::takeBatch(const QString &owner, Batch *batch, QDateTime *earliest,
                                       QString *problem)
{
    // The write lock from here to the commit: two senders never take the same records, and
    // the second one sees the first one's sending when it works out the wait.
    WriteOperation write(Connections::company(), problem);
    // Each return before the commit undoes everything, because the WriteOperation's transaction
    // rolls back when it is destroyed. write.fail just fills in the problem text.
    if (!write.begin())
        return Take::Failed;
    int waiting = 0;
    {
        Statement count(Connections::company(),
                        "SELECT COUNT(*) FROM RECORDQUEUE WHERE STATE = 'P'",
                        "SendingDAO::takeBatch error:");
        if (!count.exec() || !count.next()) {
            write.fail(text("No se puede leer la cola de envío."));
            return Take::Failed;
        }
        waiting = count.value(0).toInt();
    }
    if (waiting == 0)
        return Take::Nothing;
    // The agency's flow control: the next sending waits the time it gave since the last one
    // that may have reached it, unless a whole batch is waiting (Orden HAC/1177/2024, art.
    // 16.2; "Mecanismo de control de flujo" of the service's description).
    const Status now = status();
    // status opens its own transaction, which becomes a savepoint inside this one. Without this
    // test a failed read would leave lastSent invalid, and that means no wait at all.
    if (!now.read) {
        write.fail(text("No se puede leer la cola de envío."));
        return Take::Failed;
    }
    // With the last sending at 10:00:00, a wait of 60 and 999 records waiting, a call at 10:00:45
    // returns Wait with 10:01:00 as the earliest time. With 1000 waiting it goes on at once. An
    // invalid lastSent, when no batch is at S or D, also skips the wait.
    if (now.lastSent.isValid() && waiting < maxBatch) {
        const QDateTime next = now.lastSent.addSecs(now.wait);
        if (QDateTime::currentDateTimeUtc() < next) {
            if (earliest)
                *earliest = next;
            return Take::Wait;
        }
    }

    // The order by issuer and then position puts one issuer's records together in chain order, so
    // the loop below can stop at the first row that does not fit.
    Statement pick(Connections::company(),
                   QStringLiteral("SELECT %1 %2 WHERE q.STATE = 'P' ORDER BY q.ISSUER_TAXCODE, "
                                  "q.POSITION LIMIT %3")
                       .arg(entryColumns, QLatin1String(entryJoin))
                       .arg(maxBatch),
                   "SendingDAO::takeBatch error:");
    if (!pick.exec()) {
        write.fail(text("No se puede leer la cola de envío."));
        return Take::Failed;
    }
    // Filled in locally and copied to the caller after the commit, so with any other result the
    // caller's batch is left as it was.
    Batch b;
    b.owner = owner;
    b.sentAt = QDateTime::currentDateTimeUtc();
    // One answer line per invoice and kind: a record of an invoice already in the batch ends it
    // (the next batch takes it), so the batch is every waiting record between its first and
    // its last.
    QSet<QString> keys;
    while (pick.next()) {
        const Records::Record r = readEntry(pick).record;
        if (b.issuer.isEmpty())
            b.issuer = r.issuerTaxCode;
        // Kind is part of the key, so an invoice's issue and its cancellation can travel together.
        // With A-1 issued at 5, A-2 issued at 6, A-1 cancelled at 7 and A-1 issued again at 8, all
        // of one date, the batch is 5 to 7 and 8 waits.
        const QString key =
            r.number + QLatin1Char('|') + r.date +
            (r.kind == Records::Kind::Cancel ? QLatin1String("|N") : QLatin1String("|A"));
        // Stops instead of skipping. A skipped record would lie between the first and last
        // positions and be marked as sent by the BETWEEN below, and later records would overtake
        // it.
        if (r.issuerTaxCode != b.issuer || keys.contains(key))
            break;
        keys.insert(key);
        b.records.append(r);
    }
    // Reached when the count found waiting rows but the join gave no record for them. No batch row
    // has been inserted yet.
    if (b.records.isEmpty())
        return Take::Nothing;
    {
        // The batch row comes first because its new ID goes into the queue rows. RETURNING hands
        // the ID back as a result row, hence the call to next.
        Statement insert(Connections::company(),
                         "INSERT INTO RECORDBATCH (ISSUER_TAXCODE, STATE, RECORDS, OWNER, "
                         "SENT_AT) VALUES (:ISSUER, 'S', :RECORDS, :OWNER, :AT) RETURNING ID",
                         "SendingDAO::takeBatch error:");
        if (!insert.bind(":ISSUER", notNull(b.issuer))
                 .bind(":RECORDS", b.records.size())
                 .bind(":OWNER", owner)
                 .bind(":AT", stamp(b.sentAt))
                 .exec() ||
            !insert.next()) {
            write.fail(text("No se ha podido anotar el envío."));
            return Take::Failed;
        }
        b.id = insert.value(0).toInt();
    }
    Statement mark(Connections::company(),
                   "UPDATE RECORDQUEUE SET STATE = 'S', BATCH_ID = :BATCH WHERE ISSUER_TAXCODE = "
                   ":ISSUER AND POSITION BETWEEN :FIRST AND :LAST AND STATE = 'P'",
                   "SendingDAO::takeBatch error:");
    // Positions 5 to 7 with three records must change exactly three rows. Any other number means
    // the range covers a waiting row that was not read, or misses one that was, and the whole
    // sending is undone, batch row included.
    if (!mark.bind(":BATCH", b.id)
             .bind(":ISSUER", notNull(b.issuer))
             .bind(":FIRST", b.records.first().position)
             .bind(":LAST", b.records.last().position)
             .exec() ||
        mark.query().numRowsAffected() != b.records.size()) {
        write.fail(text("No se ha podido anotar el envío."));
        return Take::Failed;
    }
    if (!write.commit())
        return Take::Failed;
    *batch = b;
    return Take::Taken;
}

// One transaction covers three steps in a fixed order: write the outcomes, return the unnamed
// records to the queue, close the batch. A failure in any of them leaves the batch at S, still
// listed by unanswered.
bool SendingDAO::storeAnswer(int batchId, const QVector<Outcome> &outcomes, int wait,
                             const QString &overall, const QString &csv, QString *problem)
{
    WriteOperation write(Connections::company(), problem);
    if (!write.begin())
        return false;
    const QString at = stamp(QDateTime::currentDateTimeUtc());
    for (const Outcome &o : outcomes) {
        // The position is enough beside the batch because a batch has one issuer. The test on
        // state S makes the first outcome for a position count: once the row is at A, E or R, a
        // repeated one changes nothing and is not an error.
        Statement s(Connections::company(),
                    "UPDATE RECORDQUEUE SET STATE = :STATE, CSV = :CSV, ERROR_CODE = :CODE, "
                    "ERROR_TEXT = :TEXT, ANSWERED_AT = :AT WHERE BATCH_ID = :BATCH AND "
                    "POSITION = :POSITION AND STATE = 'S'",
                    "SendingDAO::storeAnswer error:");
        if (!s.bind(":STATE", QString(QLatin1Char(stateCode(o.state))))
                 .bind(":CSV", orNull(o.csv))
                 .bind(":CODE", orNull(o.code))
                 .bind(":TEXT", orNull(o.text.left(1500)))
                 .bind(":AT", at)
                 .bind(":BATCH", batchId)
                 .bind(":POSITION", o.position)
                 .exec())
            return write.fail(text("No se ha podido guardar la respuesta de la AEAT."));
    }
    // Takes what the loop left at S. If a batch of three gets outcomes for two, the third returns
    // to P and goes out in a later batch.
    if (!backToWaiting(batchId))
        return write.fail(text("No se ha podido guardar la respuesta de la AEAT."));
    Statement s(Connections::company(),
                "UPDATE RECORDBATCH SET STATE = 'D', ANSWERED_AT = :AT, WAIT_SECONDS = :WAIT, "
                "OUTCOME = :OUTCOME, CSV = :CSV, PROBLEM = NULL WHERE ID = :ID",
                "SendingDAO::storeAnswer error:");
    // A negative wait is stored as NULL, so status goes on using the last one given by an earlier
    // batch. Zero is stored as it is and means no wait. PROBLEM is cleared because noteProblem may
    // have written there before the answer came.
    if (!s.bind(":AT", at)
             .bind(":WAIT", wait >= 0 ? QVariant(wait) : QVariant(QVariant::Int))
             .bind(":OUTCOME", orNull(overall))
             .bind(":CSV", orNull(csv))
             .bind(":ID", batchId)
             .exec())
        return write.fail(text("No se ha podido guardar la respuesta de la AEAT."));
    // The invoices show their records' answers.
    return write.commit(Changes::Invoices);
}

// State F keeps the batch out of the query for the last sending in status, so a sending that never
// arrived does not delay the next one. Queue rows and batch row change together or not at all.
bool SendingDAO::giveBack(int batchId, const QString &why, QString *problem)
{
    WriteOperation write(Connections::company(), problem);
    if (!write.begin())
        return false;
    Statement s(Connections::company(),
                "UPDATE RECORDBATCH SET STATE = 'F', PROBLEM = :PROBLEM, ANSWERED_AT = :AT "
                "WHERE ID = :ID",
                "SendingDAO::giveBack error:");
    if (!backToWaiting(batchId) || !s.bind(":PROBLEM", orNull(why.left(1500)))
                                        .bind(":AT", stamp(QDateTime::currentDateTimeUtc()))
                                        .bind(":ID", batchId)
                                        .exec())
        return write.fail(text("No se ha podido devolver el envío a la cola."));
    return write.commit();
}

// A single statement with no transaction of its own. STATE is not changed, so unanswered still
// lists the batch and status still counts its time. A later note replaces this one.
bool SendingDAO::noteProblem(int batchId, const QString &why)
{
    Statement s(Connections::company(), "UPDATE RECORDBATCH SET PROBLEM = :PROBLEM WHERE ID = :ID",
                "SendingDAO::noteProblem error:");
    return s.bind(":PROBLEM", orNull(why.left(1500))).bind(":ID", batchId).exec();
}

QVector<SendingDAO::Batch> SendingDAO::unanswered(bool *ok)
{
    QVector<Batch> batches;
    // The read transaction makes the batches and their records come from the same moment;
    // otherwise an answer stored between two queries could leave a batch listed here without its
    // records.
    Transaction t(Connections::company(), Transaction::Kind::Read);
    Statement s(Connections::company(),
                "SELECT ID, ISSUER_TAXCODE, OWNER, SENT_AT FROM RECORDBATCH WHERE STATE = 'S' "
                "ORDER BY ID",
                "SendingDAO::unanswered error:");
    bool read = t.isActive() && s.exec();
    while (read && s.next()) {
        Batch b;
        b.id = s.value(0).toInt();
        b.issuer = s.value(1).toString();
        b.owner = s.value(2).toString();
        b.sentAt = readStamp(s.value(3));
        batches.append(b);
    }
    // After the first failure no further batch is read, and the return below then gives an empty
    // list instead of a partial one. ok tells that apart from having no unanswered batches.
    for (Batch &b : batches)
        read = read && batchRecords(b.id, &b.records);
    t.commit();
    if (ok)
        *ok = read;
    return read ? batches : QVector<Batch>();
}

// The owner is tested and changed in one statement. If two senders claim from the same old owner,
// the first changes it and the second matches no row, so it gets false. A failed statement gives
// false too.
bool SendingDAO::claim(int batchId, const QString &from, const QString &to)
{
    Statement s(Connections::company(),
                "UPDATE RECORDBATCH SET OWNER = :TO WHERE ID = :ID AND OWNER = :FROM AND STATE = "
                "'S'",
                "SendingDAO::claim error:");
    return s.bind(":TO", to).bind(":ID", batchId).bind(":FROM", from).exec() &&
           s.query().numRowsAffected() == 1;
}

// Each early return leaves read at false with the rest partly filled, so callers must look at read
// before they use the numbers. The shared transaction keeps all five queries on one view of the
// data.
SendingDAO::Status SendingDAO::status()
{
    Status st;
    Transaction t(Connections::company(), Transaction::Kind::Read);
    if (!t.isActive())
        return st;
    // A rejected record, or one accepted with errors, leaves these counts once it is corrected,
    // since CORRECTED_BY is then above 0.
    Statement counts(Connections::company(),
                     "SELECT STATE, COUNT(*) FROM RECORDQUEUE WHERE CORRECTED_BY = 0 GROUP BY "
                     "STATE",
                     "SendingDAO::status error:");
    if (!counts.exec())
        return st;
    while (counts.next()) {
        const int n = counts.value(1).toInt();
        switch (stateOf(counts.value(0).toString())) {
        case State::Waiting:
            st.waiting = n;
            break;
        case State::Sent:
            st.sent = n;
            break;
        case State::Rejected:
            st.rejected = n;
            break;
        case State::AcceptedWithErrors:
            st.withErrors = n;
            break;
        // Accepted records need nothing more and have no counter.
        case State::Accepted:
            break;
        }
    }
    // A record corrected by another is still to go when it waits.
    {
        Statement corrected(Connections::company(),
                            "SELECT STATE, COUNT(*) FROM RECORDQUEUE WHERE CORRECTED_BY > 0 AND "
                            "STATE IN ('P', 'S') GROUP BY STATE",
                            "SendingDAO::status error:");
        if (!corrected.exec())
            return st;
        // The conditional gives the counter itself, so the number is added to sent or to waiting
        // on top of the first query's count.
        while (corrected.next())
            (stateOf(corrected.value(0).toString()) == State::Sent ? st.sent : st.waiting) +=
                corrected.value(1).toInt();
    }
    // The last sending that may have reached the agency, from when its answer came (the agency
    // counts from when it got it, which is later than when it left).
    Statement last(Connections::company(),
                   "SELECT SENT_AT, ANSWERED_AT FROM RECORDBATCH WHERE STATE IN ('S', 'D') ORDER "
                   "BY ID DESC LIMIT 1",
                   "SendingDAO::status error:");
    if (!last.exec())
        return st;
    // Keeps the later of the two times. Sent at 10:00:00 and answered at 10:00:20 with a wait of
    // 60, the next sending may go at 10:01:20. With no answer yet, the time it was sent stands.
    if (last.next()) {
        st.lastSent = readStamp(last.value(0));
        const QDateTime answered = readStamp(last.value(1));
        if (answered.isValid() && answered > st.lastSent)
            st.lastSent = answered;
    }
    // Looks for the newest batch that has a waiting time, which may be older than the last one
    // sent. When there is none, st.wait keeps defaultWait.
    Statement wait(Connections::company(),
                   "SELECT WAIT_SECONDS FROM RECORDBATCH WHERE WAIT_SECONDS IS NOT NULL ORDER BY "
                   "ID DESC LIMIT 1",
                   "SendingDAO::status error:");
    if (!wait.exec())
        return st;
    if (wait.next())
        st.wait = qMax(0, wait.value(0).toInt());
    // Looks at the newest batch alone, whatever its state. takeBatch inserts its row without a
    // PROBLEM, so an older text stops showing as soon as another batch is taken.
    Statement problem(Connections::company(),
                      "SELECT PROBLEM FROM RECORDBATCH ORDER BY ID DESC LIMIT 1",
                      "SendingDAO::status error:");
    if (!problem.exec())
        return st;
    if (problem.next())
        st.problem = problem.value(0).toString();
    // Set last, so it is true when every query has run and the transaction has closed well.
    st.read = t.commit();
    return st;
}

// A failed query and an invoice with no queued records both give an empty list; ok tells them
// apart, and correct depends on it before it decides how to mark a correction.
QVector<SendingDAO::Entry> SendingDAO::ofInvoice(int invoiceId, bool *ok)
{
    Statement s(Connections::company(),
                QStringLiteral("SELECT %1 %2 WHERE r.INVOICE_ID = :INVOICE ORDER BY "
                               "r.ISSUER_TAXCODE, r.POSITION")
                    .arg(entryColumns, QLatin1String(entryJoin)),
                "SendingDAO::ofInvoice error:");
    QVector<Entry> entries;
    const bool read = s.bind(":INVOICE", invoiceId).exec();
    if (ok)
        *ok = read;
    while (read && s.next())
        entries.append(readEntry(s));
    return entries;
}

// False stands both for a record that is not queued and for a failed query; in either case out is
// not written.
bool SendingDAO::entry(const QString &issuer, int position, Entry *out)
{
    Statement s(Connections::company(),
                QStringLiteral("SELECT %1 %2 WHERE q.ISSUER_TAXCODE = :ISSUER AND q.POSITION = "
                               ":POSITION")
                    .arg(entryColumns, QLatin1String(entryJoin)),
                "SendingDAO::entry error:");
    if (!s.bind(":ISSUER", notNull(issuer)).bind(":POSITION", position).exec() || !s.next())
        return false;
    *out = readEntry(s);
    return true;
}

bool SendingDAO::correct(const QString &issuer, int position, QString *problem,
                         Records::Record *written)
{
    // The checks are made under the write lock. A second caller correcting the same record waits
    // for it, then finds CORRECTED_BY set and is refused, so a record does not get two
    // corrections.
    WriteOperation write(Connections::company(), problem);
    if (!write.begin())
        return false;
    Entry e;
    if (!entry(issuer, position, &e))
        return write.fail(text("El registro %1 no está en la cola de envío.").arg(position));
    if (e.correctedBy > 0)
        return write.fail(text("El registro %1 ya está subsanado por el registro %2.")
                              .arg(position)
                              .arg(e.correctedBy));
    const bool cancel = e.record.kind == Records::Kind::Cancel;
    // A rejected record of either kind passes. One accepted with errors passes if it is an issue,
    // but not if it is a cancellation.
    if (e.state != State::Rejected && (cancel || e.state != State::AcceptedWithErrors))
        return write.fail(text("Solo se subsana un registro que la AEAT ha rechazado, o un "
                               "alta que ha aceptado con errores."));
    bool read = false;
    const QVector<Entry> all = ofInvoice(e.record.invoiceId, &read);
    if (!read)
        return write.fail(text("No se pueden leer los registros de la factura."));
    // Whether the agency keeps an earlier record of this invoice: a rejected issue is then
    // corrected as a rejected correction ("S"), otherwise as an issue the agency never kept
    // ("X"). A rejected cancellation is sent again as one after a rejection ("S").
    bool kept = false;
    // Looks at lower positions alone, so the record being corrected does not count as its own
    // predecessor. Earlier cancellations do not change the result.
    for (const Entry &other : all)
        if (other.record.position < position && other.record.kind == Records::Kind::Issue &&
            (other.state == State::Accepted || other.state == State::AcceptedWithErrors))
            kept = true;
    // Take an issue at position 9. If it was rejected and the one at 4 was accepted, both marks
    // are S; if 4 was rejected too, afterRejection is X. If 9 was accepted with errors,
    // afterRejection stays empty. A cancellation leaves amends empty.
    QString amends;
    QString afterRejection;
    if (cancel) {
        afterRejection = QStringLiteral("S");
    } else {
        amends = QStringLiteral("S");
        if (e.state == State::Rejected)
            afterRejection = kept ? QStringLiteral("S") : QStringLiteral("X");
    }
    Records::Record correction;
    // Runs inside this transaction, so if marking the old row fails below, the new record is
    // undone with it. Its position is what CORRECTED_BY will hold.
    if (!RecordDAO::appendCorrection(e.record, amends, afterRejection, &correction))
        return write.fail(
            text("No se ha podido escribir el registro que subsana el %1.").arg(position));
    // The old row keeps its state and answer; the link alone takes it out of the counts in status
    // and makes another call to correct refuse it.
    Statement mark(Connections::company(),
                   "UPDATE RECORDQUEUE SET CORRECTED_BY = :BY WHERE ISSUER_TAXCODE = :ISSUER AND "
                   "POSITION = :POSITION",
                   "SendingDAO::correct error:");
    if (!mark.bind(":BY", correction.position)
             .bind(":ISSUER", notNull(issuer))
             .bind(":POSITION", position)
             .exec())
        return write.fail(text("No se ha podido anotar la subsanación."));
    // commit fills in problem itself when it fails. The new record is handed to the caller after
    // this point, so written never holds one that was rolled back.
    if (!write.commit(Changes::Invoices))
        return false;
    if (written)
        *written = correction;
    return true;
}

QString SendingDAO::stateText(State state)
{
    switch (state) {
    case State::Waiting:
        return text("Pendiente de envío a la AEAT");
    case State::Sent:
        return text("Enviado a la AEAT, sin respuesta todavía");
    case State::Accepted:
        return text("Aceptado por la AEAT");
    case State::AcceptedWithErrors:
        return text("Aceptado por la AEAT con errores");
    case State::Rejected:
        return text("Rechazado por la AEAT");
    }
    // Reached for a value outside the enum; describe would then start with an empty text.
    return QString();
}

QString SendingDAO::describe(const Entry &e)
{
    QString s = stateText(e.state);
    if (!e.csv.isEmpty())
        s += text(" (CSV %1)").arg(e.csv);
    // A code with no text would end in a space, which trimmed removes. Giving both values to a
    // single arg call keeps a percent mark inside the code from being taken for the second
    // placeholder.
    if (!e.code.isEmpty() || !e.text.isEmpty())
        s += QStringLiteral(": ") +
             (e.code.isEmpty() ? e.text : QStringLiteral("%1 %2").arg(e.code, e.text)).trimmed();
    if (e.correctedBy > 0)
        s += text("; subsanado por el registro %1").arg(e.correctedBy);
    return s;
}
