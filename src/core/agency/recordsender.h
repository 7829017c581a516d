#pragma once

#include "agencyexchange.h"

#include "core/data/sendingdao.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>

// Sends the open company's waiting registration records to the tax agency's VERI*FACTU
// service, in the background of the thread it lives on (the window's): SOAP over HTTPS with the
// firm's certificate as the client's, batches of up to 1 000 records in their chain's order,
// the waiting time the agency gives kept between sendings. Nothing waits for the network: each
// exchange runs on a thread of its own (AgencyExchange) and its result comes back to this
// one; the database is only touched here. A batch is marked sent before it leaves; a batch found so
// (this program stopped before the answer came, or the answer was lost) is first asked of the
// agency (ConsultaFactuSistemaFacturacion) and only what it does not hold is sent again, so
// each record reaches it once. What cannot go now (no network, the service down, no
// certificate) waits in the queue and is tried again later.
//
// Each step is a timer or an exchange's end. First a batch left unanswered whose sender is gone
// (this one, a process of this host that no longer runs, or anyone's after 10 minutes) is
// claimed and each of its records asked of the agency: what it holds, by Huella, is stored as
// received, the rest waits again; a batch of a live sender makes this one wait, so the chain's
// order holds. Then SendingDAO::takeBatch, the exchange and the answer: a SOAP fault gives the
// batch back, no connection gives it back, a broken connection or an unreadable answer leaves
// it marked for the query; each answer line is matched to its record by number, date and
// operation, a duplicate taken as received. The certificate comes from
// CompanyCertificate::credentials and is opened with QSslCertificate::importPkcs12 first, to
// tell a wrong password or an expired certificate before anything leaves. The test environment
// is the default of a build with CMake's CUADRIX_AGENCY_TEST_DEFAULT, on unless
// scripts/package builds it. The window owns one while a company can be written
// (MainWindow::startSending), calls sendNow on Changes::invoicesChanged and shows statusText.
class RecordSender : public QObject
{
    Q_OBJECT
public:
    // Where the records go: the service's address and, besides the system's certificate
    // authorities, those to trust for it (none for the agency's).
    struct Service
    {
        QUrl url;
        QList<QSslCertificate> trusted;
    };
    // The agency's VERI*FACTU service (SistemaFacturacion.wsdl, port SistemaVerifactu), in its
    // test environment (SistemaVerifactuPruebas) or in production.
    static Service agency(bool test);
    // The environment the settings choose ("envio/entorno": "pruebas" or "produccion"); a
    // development build uses the test one unless told otherwise.
    static bool testEnvironment();
    static QString settingKey();

    explicit RecordSender(Service service, QObject *parent = nullptr);
    ~RecordSender() override;

    // Starts sending what waits, and what is queued later on each `sendNow`.
    void start();
    void stop();
    // Tries at once (a record was just written, the user asked).
    void sendNow();
    // How long after a failure it tries again (60 s unless set); a refused message
    // (a SOAP fault of the client's side) waits ten times that.
    void setRetryDelay(int milliseconds);
    // How long it waits for an answer before taking the batch as unanswered (60 s).
    void setAnswerTimeout(int milliseconds);

    bool isBusy() const { return m_exchange != nullptr; }
    // The last problem met, in Spanish; empty while things go well.
    QString problem() const { return m_problem; }
    // How the queue stands, for the window: how many records wait and why, in Spanish.
    QString statusText() const;
    SendingDAO::Status status() const { return m_status; }

    // Who sends: this host, this process and this sender.
    QString owner() const { return m_owner; }

signals:
    void statusChanged();
    // A batch's answer was stored (or, after a query, what the agency holds of it).
    void answered(int batchId);

private:
    void kick();
    void schedule(int milliseconds);
    void fail(const QString &why, int retryMilliseconds);
    bool ownerIsGone(const SendingDAO::Batch &batch) const;
    bool configure(AgencyExchange::Request *request);
    void exchange(const QByteArray &body, std::function<void(const AgencyExchange::Result &)> done);
    void send(const SendingDAO::Batch &batch);
    void sendingFinished(const AgencyExchange::Result &result);
    void resume(const SendingDAO::Batch &batch);
    void askNext();
    void queryFinished(const AgencyExchange::Result &result);
    void refresh();

    Service m_service;
    QTimer m_timer;
    QPointer<QThread> m_exchange;
    std::shared_ptr<std::atomic_bool> m_cancel;
    QString m_owner;
    bool m_running = false;
    int m_retryDelay = 60000;
    int m_answerTimeout = 60000;
    QString m_problem;
    SendingDAO::Status m_status;
    QDateTime m_next; // when the next sending may go, while waiting for it

    // The batch on its way, or being asked about, and how it goes.
    SendingDAO::Batch m_batch;
    AgencyExchange::Request m_request;
    int m_asking = -1; // the record of m_batch being asked about
    QVector<SendingDAO::Outcome> m_found;
};
