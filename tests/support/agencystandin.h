#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>
#include <QVector>

class QSslSocket;

// The tests' stand-in of the tax agency's service, in cuadrix_test_core: its certificates
// (TestCertificates, made by openssl), the HTTPS server (AgencyStandIn, one HTTP request per
// connection) that validates each request's body element and each of its own answers with
// libxml2 (xmlSchemaValidateOneElement) against the agency's XSDs, read where they are and never
// copied into the project; scripted answers per sending (accepted, a waiting time, dropped
// before reading, the answer lost, held, stalled, a server's or a client's fault) and per
// number (rejected, accepted with errors). tst_sending runs against it on both engines.

namespace cuadrix::test {

// Where the tax agency's published schemas are (CUADRIX_AEAT_DIR, or the folder the build was
// told); empty when they are not there.
QString agencyDocuments();

// A throw-away certificate authority, a server certificate for 127.0.0.1 and a client's
// PKCS#12 file with its password, made with openssl in a temporary folder.
class TestCertificates
{
public:
    bool make(QString *why);

    QSslCertificate ca;
    QSslCertificate server;
    QSslKey serverKey;
    QByteArray clientPkcs12;
    QString password;
    QString clientFile; // the PKCS#12 file
    QString clientSubject;
    // Another authority's client certificate, which the stand-in does not trust.
    QByteArray strangerPkcs12;

    // `pkcs12` as the open company's certificate (written to a file of this fixture's folder)
    // and `password` given whenever the program asks for it.
    bool useAsFirmCertificate(const QByteArray &pkcs12, const QString &password);
    // No certificate chosen, nobody to ask a password.
    static void forgetFirmCertificate();

private:
    QTemporaryDir m_dir;
};

// The tests' own stand-in of the tax agency's VERI*FACTU service, on 127.0.0.1: HTTPS, asking
// for a client certificate of its authority; each request checked against the agency's XSDs
// (libxml2) and answered as the service's description says, from a register of what it holds
// (so a record it holds comes back duplicated, and a query tells what it holds). What it is to
// do with the next sendings is scripted; every record that arrives is kept in order.
class AgencyStandIn : public QTcpServer
{
    Q_OBJECT
public:
    enum class Reply {
        Accept,      // each record as the per-number rules below say; accepted otherwise
        Wait,        // as Accept, with a waiting time
        Drop,        // the connection closed without reading the records
        Lose,        // the records taken, the connection closed without an answer
        Hold,        // the records taken, the answer kept until release()
        Stall,       // the connection kept open, the records not taken (they never arrive)
        ServerFault, // a SOAP fault of the server's side, nothing taken
        ClientFault, // a SOAP fault of the client's side, nothing taken
    };
    struct Step
    {
        Reply reply = Reply::Accept;
        int wait = 1; // TiempoEsperaEnvio answered
    };

    explicit AgencyStandIn(QObject *parent = nullptr);
    ~AgencyStandIn() override;

    // Listens on 127.0.0.1 with `certificates`' server certificate; false with `why`.
    bool start(const TestCertificates &certificates, QString *why);
    QUrl url() const;

    // What the next sendings get, one step each, then `normal`.
    void script(const QList<Step> &steps) { m_script = steps; }
    void setNormal(const Step &step) { m_normal = step; }
    // A record of this number (NumSerieFactura) is answered with `state` ("Incorrecto",
    // "AceptadoConErrores"), `code` and `text` each time it comes; "*", any number.
    void answerNumber(const QString &number, const QString &state, int code, const QString &text);
    void forgetNumberAnswers() { m_byNumber.clear(); }
    // A query of this number gets a SOAP fault of the server's side.
    void failQueries(bool fail) { m_failQueries = fail; }

    // One record as it arrived.
    struct Arrival
    {
        int request = 0; // the sending it came in, from 1
        QDateTime at;
        QString operation; // "Alta" or "Anulacion"
        QString number;
        QString date;
        QString hash;
        QString previous;       // the Huella its chaining names; empty for the first
        QString amends;         // Subsanacion
        QString afterRejection; // RechazoPrevio
        QString answered;       // what it was answered: "Correcto", ..., or "" (not taken)
    };
    QVector<Arrival> arrivals() const { return m_arrivals; }
    int sendings() const { return m_sendings; }
    QList<QDateTime> sendingTimes() const { return m_sendingTimes; }
    int queries() const { return m_queries; }
    // The requests and answers that failed the agency's schemas, with why.
    QStringList invalid() const { return m_invalid; }
    // The last sending's body, as it came.
    QByteArray lastSending() const { return m_lastSending; }
    // The client certificates' subjects seen.
    QStringList clients() const { return m_clients; }

    // What it holds of one invoice: its Huella and state ("Correcta", "AceptadaConErrores",
    // "Anulada"), by "NIF|number|date".
    struct Held
    {
        QString hash;
        QString state;
        QString number;
        QString date;
        QString issuer;
    };
    QHash<QString, Held> held() const { return m_held; }

    bool holding() const { return !m_holding.isNull(); }
    void release();

signals:
    void sendingArrived();
    void queryArrived();
    void nowHolding();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Connection;
    void readFrom(QSslSocket *socket);
    void handle(QSslSocket *socket, const QByteArray &body);
    QByteArray answerSending(const QByteArray &body, const Step &step, bool *ok);
    QByteArray answerQuery(const QByteArray &body);
    void respond(QSslSocket *socket, int status, const QByteArray &body);
    bool validate(const QByteArray &document, const char *schema, QString *why);

    TestCertificates const *m_certificates = nullptr;
    QList<Step> m_script;
    Step m_normal;
    struct Rule
    {
        QString state;
        int code = 0;
        QString text;
    };
    QHash<QString, Rule> m_byNumber;
    bool m_failQueries = false;
    QVector<Arrival> m_arrivals;
    int m_sendings = 0;
    QList<QDateTime> m_sendingTimes;
    int m_queries = 0;
    QStringList m_invalid;
    QStringList m_clients;
    QByteArray m_lastSending;
    QHash<QString, Held> m_held;
    QHash<QSslSocket *, QByteArray> m_buffers;
    QPointer<QSslSocket> m_holding;
    QByteArray m_heldAnswer;
    int m_csv = 0;
    struct Schemas;
    Schemas *m_schemas = nullptr;
};

} // namespace cuadrix::test
