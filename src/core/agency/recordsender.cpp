/*
 * Works through the sending queue in short turns of a single-shot timer, with at most one exchange
 * awaited at a time. `kick` chooses the work of a turn: a batch left unanswered goes through
 * `resume`, `askNext` and `queryFinished`, a new one through `send` and `sendingFinished`. Both
 * paths store what they learn through SendingDAO and then schedule the next turn, while `fail`
 * keeps the reason and schedules a retry. Between steps the state lives in m_batch, m_asking,
 * m_found and m_exchange, used on the sender's own thread; the exchange's thread works on copies
 * and shared pointers.
 */
#include "recordsender.h"

#include "agencymessages.h"

#include "core/base/log.h"
#include "core/billing/firmcertificate.h"
#include "core/data/companycertificate.h"
#include "core/data/enterprisedao.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHostInfo>
#include <QSet>
#include <QSettings>
#include <QSslKey>
#include <QXmlStreamReader>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {
QString text(const char *sourceText)
{
    return QCoreApplication::translate("RecordSender", sourceText);
}

// The senders alive in this process, by the serial in their owner's name.
QSet<int> &liveSenders()
{
    // No lock guards this set or `nextSerial`, so senders have to be created, consulted and
    // destroyed on one thread.
    static QSet<int> live;
    return live;
}
int nextSerial = 0;

// A sender that has not answered for this long is taken as gone, wherever it runs.
constexpr qint64 leaseSeconds = 10 * 60;

// The period a record is imputed to: the month of the operation's date when it has one, else
// of the invoice's date ("dd-mm-yyyy").
QDate periodDay(const Records::Record &r)
{
    // Takes the first valid FechaOperacion; empty or malformed XML ends the loop and leaves the
    // invoice's date. An invoice of 02-05-2024 for an operation of 30-04-2024 is thus asked for in
    // April.
    QXmlStreamReader xml(r.xml);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement &&
            xml.name() == QLatin1String("FechaOperacion")) {
            const QDate day =
                QDate::fromString(xml.readElementText().trimmed(), QStringLiteral("dd-MM-yyyy"));
            if (day.isValid())
                return day;
        }
    }
    return QDate::fromString(r.date, QStringLiteral("dd-MM-yyyy"));
}

AgencyMessages::Holder holderOf(const QString &issuer)
{
    // The name is the company's present one, while the tax code is the issuer the batch was stored
    // with.
    const Party company = EnterpriseDAO::ownParty();
    return {company.name, issuer};
}

// Uses the words of an answer line's `operation`, so that sendingFinished can compare the two.
QString operationOf(const Records::Record &r)
{
    return r.kind == Records::Kind::Cancel ? QStringLiteral("Anulacion") : QStringLiteral("Alta");
}

} // namespace

RecordSender::Service RecordSender::agency(bool test)
{
    // SistemaFacturacion.wsdl, service sfVerifactu: ports SistemaVerifactuPruebas and
    // SistemaVerifactu (access with a personal or representative's certificate).
    Service s;
    s.url = QUrl(test ? QStringLiteral("https://prewww1.aeat.es/wlpl/TIKE-CONT/ws/"
                                       "SistemaFacturacion/VerifactuSOAP")
                      : QStringLiteral("https://www1.agenciatributaria.gob.es/wlpl/TIKE-CONT/ws/"
                                       "SistemaFacturacion/VerifactuSOAP"));
    return s;
}

QString RecordSender::settingKey()
{
    return QStringLiteral("envio/entorno");
}

bool RecordSender::testEnvironment()
{
#ifdef CUADRIX_AGENCY_TEST_DEFAULT
    const QString fallback = QStringLiteral("pruebas");
#else
    const QString fallback = QStringLiteral("produccion");
#endif
    const QSettings settings(QCoreApplication::applicationName(), QStringLiteral("settings"));
    // Only "produccion", in any case and with spaces around it, chooses production. Any other
    // value, a mistyped "prod" included, means the test service; the build's fallback counts only
    // when nothing is set.
    return settings.value(settingKey(), fallback).toString().trimmed().toLower() !=
           QLatin1String("produccion");
}

RecordSender::RecordSender(Service service, QObject *parent)
    : QObject(parent), m_service(std::move(service))
{
    // Done here, on the owner's thread, before this sender can start an exchange.
    AgencyExchange::initialise();
    const int serial = ++nextSerial;
    liveSenders().insert(serial);
    // Host, process and serial, as in "pc1/4321/2". ownerIsGone splits it into these three parts,
    // and the serial tells apart two senders of one process.
    m_owner = QStringLiteral("%1/%2/%3")
                  .arg(QHostInfo::localHostName())
                  .arg(QCoreApplication::applicationPid())
                  .arg(serial);
    // Each step arms the next one itself. Starting the timer again replaces the pending turn, so
    // several calls of sendNow in a row end in one `kick`.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RecordSender::kick);
}

RecordSender::~RecordSender()
{
    // Kept before stop(), which clears m_exchange. A running QThread must not be destroyed, so it
    // is deleted here only if it ends within five seconds; otherwise the connection made in stop()
    // deletes it when it finishes.
    QThread *thread = m_exchange;
    stop();
    // An exchange still on its way has been told to stop; it holds nothing of this sender's.
    if (thread && thread->wait(5000))
        delete thread;
    else if (thread)
        qCWarning(lcBilling) << "Envío a la AEAT: la conexión sigue abierta al cerrar";
    // The part after the second slash is the serial: "2" in "pc1/4321/2". Once it is out of the
    // set, another sender of this process sees a batch left by this one as abandoned.
    liveSenders().remove(m_owner.section(QLatin1Char('/'), 2).toInt());
}

void RecordSender::start()
{
    m_running = true;
    sendNow();
}

void RecordSender::stop()
{
    m_running = false;
    m_timer.stop();
    if (QThread *thread = m_exchange) {
        // What was on its way stays marked sent: the next sender asks the agency about it.
        m_cancel->store(true);
        // Drops the connection that would call `done`, so an answer arriving after stop() is not
        // handled. From here on the thread has to see to its own deletion.
        thread->disconnect(this);
        m_exchange = nullptr;
        connect(thread, &QThread::finished, thread, [thread] {
            thread->wait();
            thread->deleteLater();
        });
        // A thread that ended before the connection above was made will not announce it again, so
        // its deletion is asked for here; asking twice does no harm.
        if (thread->isFinished())
            thread->deleteLater();
    }
}

void RecordSender::sendNow()
{
    // With an exchange under way nothing needs arming: its end schedules the next turn, which
    // finds the records queued meanwhile.
    if (!m_running || m_exchange)
        return;
    // On the next turn of the event loop: whoever asked goes on first.
    m_timer.start(0);
}

void RecordSender::setRetryDelay(int milliseconds)
{
    m_retryDelay = qMax(0, milliseconds);
}

void RecordSender::setAnswerTimeout(int milliseconds)
{
    m_answerTimeout = qMax(1, milliseconds);
}

void RecordSender::schedule(int milliseconds)
{
    // A stopped sender arms nothing, so a failure reported late cannot set it going again.
    if (m_running)
        m_timer.start(qMax(0, milliseconds));
}

void RecordSender::fail(const QString &why, int retryMilliseconds)
{
    // The same problem met on each retry is logged once, until the reason changes or is cleared.
    if (why != m_problem)
        qCInfo(lcBilling).noquote() << "Envío a la AEAT:" << why;
    // Set before refresh(), because whoever listens to statusChanged may read statusText, which
    // shows it first.
    m_problem = why;
    refresh();
    schedule(retryMilliseconds);
}

void RecordSender::refresh()
{
    // statusText works from this copy and does not read the database, so a change in the queue
    // shows only after a refresh.
    m_status = SendingDAO::status();
    emit statusChanged();
}

bool RecordSender::ownerIsGone(const SendingDAO::Batch &batch) const
{
    if (batch.owner == m_owner)
        return true; // this sender's own batch, whose answer it no longer waits for
    // Holds for any host and process: a batch sent 601 seconds ago is free to claim, one sent 600
    // seconds ago is not yet.
    if (batch.sentAt.isValid() &&
        batch.sentAt.secsTo(QDateTime::currentDateTimeUtc()) > leaseSeconds)
        return true;
    const QStringList parts = batch.owner.split(QLatin1Char('/'));
    // An owner that does not have three parts is treated like another computer's: only the lease
    // frees its batch.
    if (parts.size() != 3 || parts.at(0) != QHostInfo::localHostName())
        return false; // another computer's, within its lease
    const qint64 pid = parts.at(1).toLongLong();
    // The process is this one, so it is surely running; what counts is whether that sender still
    // exists in it.
    if (pid == QCoreApplication::applicationPid())
        return !liveSenders().contains(parts.at(2).toInt());
    // Signal 0 delivers nothing and only tests that the process exists. ESRCH means there is none;
    // another error, such as lacking permission, means it runs and its batch is left alone. The
    // test for `pid <= 0` comes first because text that is no number converts to 0, which kill()
    // takes as the caller's own process group.
    return pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
}

// Fills the request from the certificate and the service. On false, `fail` has already kept the
// reason and scheduled the retry, so callers simply return.
bool RecordSender::configure(AgencyExchange::Request *request)
{
    FirmCertificate::Credentials c;
    QString why;
    if (!CompanyCertificate::credentials(&c, &why)) {
        fail(text("no se puede usar el certificado electrónico: %1").arg(why), m_retryDelay);
        return false;
    }
    QBuffer file(&c.pkcs12);
    file.open(QIODevice::ReadOnly);
    QSslKey key;
    QSslCertificate certificate;
    QList<QSslCertificate> chain;
    // The key and the chain are read only because the import asks for them: the exchange gets the
    // original PKCS#12 bytes and the password.
    if (!QSslCertificate::importPkcs12(&file, &key, &certificate, &chain, c.password.toUtf8())) {
        fail(text("el certificado electrónico «%1» no se puede abrir: la contraseña no es la "
                  "suya o el archivo no es un certificado PKCS#12")
                 .arg(c.file),
             m_retryDelay);
        return false;
    }
    if (certificate.expiryDate().isValid() &&
        certificate.expiryDate() < QDateTime::currentDateTimeUtc()) {
        fail(text("el certificado electrónico «%1» caducó el %2")
                 .arg(c.file, certificate.expiryDate().toLocalTime().toString(
                                  QStringLiteral("dd/MM/yyyy"))),
             m_retryDelay);
        return false;
    }
    request->url = m_service.url.toEncoded();
    request->pkcs12 = c.pkcs12;
    request->password = c.password.toUtf8();
    // m_request is reused from turn to turn; without clearing, the authorities would pile up in
    // it.
    request->trustedPem.clear();
    for (const QSslCertificate &ca : m_service.trusted)
        request->trustedPem += ca.toPem();
    request->timeoutMs = m_answerTimeout;
    return true;
}

void RecordSender::exchange(const QByteArray &body,
                            std::function<void(const AgencyExchange::Result &)> done)
{
    // The thread gets its own copy of the request, and shares the flag and the result by
    // shared_ptr, so it can outlive this sender without touching it.
    AgencyExchange::Request request = m_request;
    request.body = body;
    auto cancel = std::make_shared<std::atomic_bool>(false);
    auto result = std::make_shared<AgencyExchange::Result>();
    QThread *thread = QThread::create(
        [request, cancel, result] { *result = AgencyExchange::post(request, cancel.get()); });
    m_cancel = cancel;
    m_exchange = thread;
    // Told on this thread, once the exchange's has finished its work; it is deleted once it
    // has ended.
    connect(thread, &QThread::finished, this, [this, thread, result, done] {
        // `finished` is emitted just before the thread really ends; waiting closes that gap before
        // the result is read and the thread deleted.
        thread->wait();
        thread->deleteLater();
        // Cleared before `done` runs, because `done` may start the next exchange, as askNext does,
        // and would otherwise have its m_exchange overwritten.
        m_exchange = nullptr;
        done(*result);
    });
    thread->start();
}

void RecordSender::kick()
{
    // The timer may have been armed before an exchange began; a second one must not start beside
    // it.
    if (!m_running || m_exchange)
        return;
    // The time announced for the next sending is stale once a turn begins; only Take::Wait sets it
    // again.
    m_next = QDateTime();
    // A batch sent and not answered goes first: the agency is asked what it holds of it.
    bool ok = false;
    const QVector<SendingDAO::Batch> unanswered = SendingDAO::unanswered(&ok);
    if (!ok) {
        fail(text("no se puede leer la cola de envío de la empresa"), m_retryDelay);
        return;
    }
    // Every path through the body returns, so a turn deals with the first unanswered batch only,
    // and no new batch is taken while one is left.
    for (const SendingDAO::Batch &b : unanswered) {
        if (!ownerIsGone(b)) {
            // Another program is waiting for its answer; the records after it go after it.
            m_problem.clear();
            refresh();
            // At least a second, even with a retry delay of 0, so that waiting for another sender
            // does not become a busy loop.
            schedule(qMax(m_retryDelay, 1000));
            return;
        }
        // Comes before the claim: without a usable certificate the batch stays with its former
        // owner.
        if (!configure(&m_request))
            return;
        // The owner just read is handed over with the claim, which fails if the batch has changed
        // hands since. This sender's own batch needs no claim.
        if (b.owner != m_owner && !SendingDAO::claim(b.id, b.owner, m_owner)) {
            schedule(0); // someone else took it: look again
            return;
        }
        resume(b);
        return;
    }

    SendingDAO::Status st = SendingDAO::status();
    // A status that could not be read does not count as an empty queue: the turn goes on to
    // takeBatch.
    if (st.read && st.waiting == 0) {
        m_problem.clear();
        refresh();
        return; // nothing to send until the next record
    }
    // The certificate is checked before takeBatch, since a batch taken is already marked sent and
    // would have to be asked about if it could not leave.
    if (!configure(&m_request))
        return;
    SendingDAO::Batch batch;
    QDateTime earliest;
    QString why;
    switch (SendingDAO::takeBatch(m_owner, &batch, &earliest, &why)) {
    case SendingDAO::Take::Nothing:
        m_problem.clear();
        refresh();
        return;
    case SendingDAO::Take::Wait:
        m_next = earliest;
        refresh();
        // The extra millisecond keeps the timer from firing just short of the time: 59 500 ms left
        // gives 59 501. A time already past gives 0, and the upper bound of a day keeps the value
        // within an int; the next turn asks takeBatch again.
        schedule(static_cast<int>(
            qBound<qint64>(0, QDateTime::currentDateTimeUtc().msecsTo(earliest) + 1, 86400000)));
        return;
    case SendingDAO::Take::Failed:
        fail(why, m_retryDelay);
        return;
    case SendingDAO::Take::Taken:
        send(batch);
        return;
    }
}

void RecordSender::send(const SendingDAO::Batch &batch)
{
    QVector<QByteArray> records;
    for (const Records::Record &r : batch.records)
        records.append(r.xml);
    // Kept until the answer is stored, since sendingFinished matches the answer's lines against
    // these records.
    m_batch = batch;
    refresh();
    exchange(AgencyMessages::sending(holderOf(batch.issuer), records),
             [this](const AgencyExchange::Result &result) { sendingFinished(result); });
}

void RecordSender::sendingFinished(const AgencyExchange::Result &result)
{
    // The body is read before the outcome is looked at: a fault or an answer that can be read
    // counts as such, and the outcome only decides when there is neither.
    const AgencyMessages::SendingAnswer a = AgencyMessages::readSending(result.body);
    QString why;
    if (a.kind == AgencyMessages::Kind::Fault) {
        // Not processed: a fault of the server's side is sent again; one of the client's says
        // what is wrong with the message, and waits longer.
        const bool client = a.faultCode.compare(QLatin1String("Client"), Qt::CaseInsensitive) == 0;
        const QString problem =
            client ? text("la AEAT no admite el envío: %1").arg(a.faultText)
                   : text("el servicio de la AEAT ha fallado: %1").arg(a.faultText);
        if (!SendingDAO::giveBack(m_batch.id, problem, &why)) {
            fail(why, m_retryDelay);
            return;
        }
        // With the default delay a fault of the server's side is retried after 60 s, one of the
        // client's after 600 s.
        fail(problem, client ? 10 * m_retryDelay : m_retryDelay);
        return;
    }
    if (a.kind != AgencyMessages::Kind::Answer) {
        // Nothing left this computer, so the batch can go back to the queue without asking the
        // agency.
        if (result.outcome == AgencyExchange::Outcome::NotSent) {
            if (!SendingDAO::giveBack(m_batch.id, result.problem, &why)) {
                fail(why, m_retryDelay);
                return;
            }
            fail(result.problem, m_retryDelay);
            return;
        }
        // It may have arrived: the batch stays marked sent, and the agency is asked about it
        // before anything of it goes again.
        const QString problem = result.outcome == AgencyExchange::Outcome::MaybeSent
                                    ? result.problem
                                    : text("la respuesta de la AEAT no se puede leer (HTTP %1): %2")
                                          .arg(result.status)
                                          .arg(a.faultText);
        SendingDAO::noteProblem(m_batch.id, problem);
        fail(problem, m_retryDelay);
        return;
    }

    QVector<SendingDAO::Outcome> outcomes;
    for (const Records::Record &r : m_batch.records) {
        // The operation is compared as well because an issue and its cancellation can share number
        // and date. The first matching line decides, and a record without one gets no outcome.
        for (const AgencyMessages::Line &l : a.lines) {
            if (l.number.trimmed() != r.number.trimmed() || l.date != r.date ||
                l.operation.compare(operationOf(r), Qt::CaseInsensitive) != 0)
                continue;
            SendingDAO::Outcome o;
            o.position = r.position;
            o.code = l.code;
            o.text = l.text;
            // The line's own state is looked at before the duplicate mark, so only a line not
            // accepted in this sending is judged by what the agency already held.
            if (l.state == QLatin1String("Correcto")) {
                o.state = SendingDAO::State::Accepted;
            } else if (l.state == QLatin1String("AceptadoConErrores")) {
                o.state = SendingDAO::State::AcceptedWithErrors;
            } else if (l.duplicate) {
                // The agency already holds it (an earlier sending that arrived): received.
                o.state = l.duplicateState == QLatin1String("AceptadaConErrores")
                              ? SendingDAO::State::AcceptedWithErrors
                              : SendingDAO::State::Accepted;
                o.text = text("ya estaba en la AEAT (%1)").arg(l.text);
            } else {
                o.state = SendingDAO::State::Rejected;
            }
            // The code belongs to this sending: a duplicate came in with an earlier one and a
            // rejected record was not taken, so neither gets it.
            if (o.state != SendingDAO::State::Rejected && !l.duplicate)
                o.csv = a.csv;
            outcomes.append(o);
            break;
        }
    }
    if (!SendingDAO::storeAnswer(m_batch.id, outcomes, a.wait, a.outcome, a.csv, &why)) {
        // The answer could not be kept: the batch stays sent and is asked about again.
        fail(why, m_retryDelay);
        return;
    }
    qCInfo(lcBilling).noquote() << "Envío a la AEAT:" << m_batch.records.size() << "registros,"
                                << a.outcome << a.csv;
    m_problem.clear();
    // The id is copied because m_batch is emptied before the signal; listeners then find the
    // answer stored and the sender ready for the next batch.
    const int batchId = m_batch.id;
    m_batch = SendingDAO::Batch();
    refresh();
    emit answered(batchId);
    // Looks for more at once; if the agency's waiting time has not passed, takeBatch answers Wait
    // and sets the time.
    schedule(0);
}

void RecordSender::resume(const SendingDAO::Batch &batch)
{
    m_batch = batch;
    // askNext increments before it reads, so the first record asked about is number 0.
    m_asking = -1;
    m_found.clear();
    askNext();
}

void RecordSender::askNext()
{
    // Goes round with queryFinished, one query for each record: a batch of three asks with
    // m_asking at 0, 1 and 2, and stores what was found when it reaches 3.
    ++m_asking;
    if (m_asking >= m_batch.records.size()) {
        // What the agency holds is taken as received; the rest waits to go again.
        QString why;
        // A query brings neither a waiting time nor a verification code, hence -1 and the empty
        // string.
        if (!SendingDAO::storeAnswer(m_batch.id, m_found, -1, QStringLiteral("Consultado"),
                                     QString(), &why)) {
            fail(why, m_retryDelay);
            return;
        }
        qCInfo(lcBilling).noquote()
            << "Envío a la AEAT sin respuesta, consultado:" << m_found.size() << "de"
            << m_batch.records.size() << "registros estaban en la AEAT";
        const int batchId = m_batch.id;
        m_batch = SendingDAO::Batch();
        m_problem.clear();
        refresh();
        emit answered(batchId);
        schedule(0);
        return;
    }
    const Records::Record &r = m_batch.records.at(m_asking);
    QDate day = periodDay(r);
    if (r.kind == Records::Kind::Cancel) {
        // A cancellation is of the period of the invoice it cancels.
        bool ok = false;
        // The last issue record with stored XML gives the period; with none, the day read from the
        // cancellation itself stands.
        for (const SendingDAO::Entry &e : SendingDAO::ofInvoice(r.invoiceId, &ok))
            if (e.record.kind == Records::Kind::Issue && !e.record.xml.isEmpty())
                day = periodDay(e.record);
    }
    exchange(AgencyMessages::query(holderOf(m_batch.issuer), day.year(), day.month(), r.number),
             [this](const AgencyExchange::Result &result) { queryFinished(result); });
}

void RecordSender::queryFinished(const AgencyExchange::Result &result)
{
    const AgencyMessages::QueryAnswer a = AgencyMessages::readQuery(result.body);
    if (a.kind != AgencyMessages::Kind::Answer) {
        // Nothing of the batch goes again until the agency has said what it holds.
        const QString problem =
            a.kind == AgencyMessages::Kind::Fault
                ? text("la AEAT no responde a la consulta de un envío sin respuesta: %1")
                      .arg(a.faultText)
                : (result.outcome != AgencyExchange::Outcome::Answered
                       ? result.problem
                       : text("la respuesta de la AEAT a una consulta no se puede leer: %1")
                             .arg(a.faultText));
        SendingDAO::noteProblem(m_batch.id, problem);
        // The batch stays marked sent, so a later turn finds it unanswered and `resume` asks about
        // all its records afresh, dropping what m_found had gathered.
        m_batch = SendingDAO::Batch();
        fail(problem, m_retryDelay);
        return;
    }
    const Records::Record &r = m_batch.records.at(m_asking);
    for (const AgencyMessages::Held &h : a.held) {
        // Number and month can match another record of the same invoice, so only the fingerprint
        // shows that this very record arrived. Without a match no outcome is added, and the record
        // is left to be sent again.
        if (h.hash.compare(r.hash, Qt::CaseInsensitive) != 0)
            continue;
        SendingDAO::Outcome o;
        o.position = r.position;
        // Any other state, "Anulada" included, counts as accepted: the agency could only hold the
        // record by having received it.
        o.state = h.state == QLatin1String("AceptadaConErrores")
                      ? SendingDAO::State::AcceptedWithErrors
                      : SendingDAO::State::Accepted;
        o.code = h.code;
        o.text =
            h.text.isEmpty() ? text("recibido por la AEAT (comprobado con una consulta)") : h.text;
        m_found.append(o);
        break;
    }
    askNext();
}

QString RecordSender::statusText() const
{
    const SendingDAO::Status &st = m_status;
    QStringList parts;
    // Records sent but not answered still count as waiting for the user: 2 waiting and 1 sent are
    // shown as 3.
    const int pending = st.waiting + st.sent;
    if (pending > 0) {
        QString why;
        // The first reason that applies is shown: a problem of this sender outranks an exchange
        // under way, then the time of the next sending, then the problem stored with the queue.
        if (!m_problem.isEmpty())
            why = m_problem;
        else if (m_exchange)
            why = text("enviando ahora");
        else if (m_next.isValid())
            why = text("el próximo envío sale a las %1 (la AEAT pide %2 s entre envíos)")
                      .arg(m_next.toLocalTime().toString(QStringLiteral("HH:mm:ss")))
                      .arg(st.wait);
        else if (!st.problem.isEmpty())
            why = st.problem;
        else
            why = text("se envían en segundo plano");
        parts << (pending == 1 ? text("1 registro espera para enviarse a la AEAT: %1").arg(why)
                               : text("%1 registros esperan para enviarse a la AEAT: %2")
                                     .arg(pending)
                                     .arg(why));
    }
    if (st.rejected > 0)
        parts << text("%1 rechazado(s) por la AEAT: subsánelos desde su factura").arg(st.rejected);
    if (st.withErrors > 0)
        parts << text("%1 aceptado(s) con errores").arg(st.withErrors);
    if (parts.isEmpty() && st.read)
        return text("Registros de facturación enviados a la AEAT: ninguno pendiente.");
    QString said = parts.join(QStringLiteral("; "));
    // A reason taken from elsewhere may already end in a full stop; this avoids a second one.
    if (!said.endsWith(QLatin1Char('.')))
        said += QLatin1Char('.');
    return said;
}
