// The registration records sent to the tax agency (VERI*FACTU): against the tests' own stand-in
// of its service (HTTPS on 127.0.0.1 with a throw-away authority and client certificate, every
// request checked against the agency's XSDs), the queue under each answer the service gives,
// the corrections of rejected records, a certificate that cannot be used, and a sender killed
// while it waits for the answer, on a company file and on the test server. That sender is a
// copy of this executable (the company it opens named by CUADRIX_SENDING_COMPANY), killed while
// the stand-in holds its answer.
#include "agencystandin.h"
#include "companysql.h"
#include "coretestmain.h"
#include "invoicefixtures.h"
#include "taxcodes.h"
#include "testserver.h"

#include "core/agency/agencymessages.h"
#include "core/agency/recordsender.h"
#include "core/base/program.h"
#include "core/billing/firmcertificate.h"
#include "core/billing/invoice.h"
#include "core/billing/invoicedrafts.h"
#include "core/billing/records.h"
#include "core/data/companies.h"
#include "core/data/companycertificate.h"
#include "core/data/connections.h"
#include "core/data/invoicedao.h"
#include "core/data/recorddao.h"
#include "core/data/sendingdao.h"
#include "core/data/statement.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace cuadrix::test;

// Sends what waits, and waits until nothing does (the stand-in serves in this process, so the
// event loop must turn meanwhile).
#define SEND_ALL()                                                                                 \
    do {                                                                                           \
        sender()->start();                                                                         \
        sender()->sendNow();                                                                       \
        QTRY_VERIFY_WITH_TIMEOUT(!sender()->isBusy() && settled(), 30000);                         \
    } while (false)

Q_DECLARE_METATYPE(AgencyStandIn::Reply)

namespace {
int serial = 0;
QString companyTaxCode;

// A valid-looking NIF of nine characters, different for each company.
QString newCompany(bool server, QString *why)
{
    const int n = ++serial;
    const EnterpriseDAO::Data d = issuer(
        QStringLiteral("Construcciones Tirón %1, S.L.").arg(n), entityTaxCode('B', 3200000 + n),
        QStringLiteral("Calle Mayor 1"), QStringLiteral("26200"), QStringLiteral("Haro"));
    companyTaxCode = d.cif;
    return makeCompany(server, d, why);
}

InvoiceDocument draft(double price)
{
    return invoiceDraft({invoiceLine(QStringLiteral("Obra"), 1, price)});
}

// `count` invoices issued in one transaction; their ids (empty when one failed, `why` says).
QVector<int> issue(int count, QString *why)
{
    QVector<int> ids;
    Transaction t(Connections::company());
    for (int i = 0; i < count; ++i) {
        InvoiceDocument d = draft(100 + i);
        if (!InvoiceDAO::save(d, why) || !InvoiceDAO::issue(d.header.id, why))
            return {};
        ids.append(d.header.id);
    }
    if (!t.commit()) {
        *why = QStringLiteral("no se ha podido guardar");
        return {};
    }
    return ids;
}

// The chain's fingerprints, in order.
QStringList chain()
{
    bool ok = false;
    QStringList hashes;
    for (const Records::Record &r : RecordDAO::records(&ok))
        hashes << r.hash;
    return hashes;
}

// What the agency took, in the order it came.
QStringList arrivedHashes(const AgencyStandIn &agency)
{
    QStringList hashes;
    for (const AgencyStandIn::Arrival &a : agency.arrivals())
        hashes << a.hash;
    return hashes;
}

// Every record's sending, in the chain's order.
QVector<SendingDAO::Entry> entries()
{
    QVector<SendingDAO::Entry> all;
    bool ok = false;
    for (const Records::Record &r : RecordDAO::records(&ok)) {
        SendingDAO::Entry e;
        if (SendingDAO::entry(r.issuerTaxCode, r.position, &e))
            all.append(e);
    }
    return all;
}

bool settled()
{
    const SendingDAO::Status st = SendingDAO::status();
    return st.read && st.waiting == 0 && st.sent == 0;
}

} // namespace

class TestSending : public QObject
{
    Q_OBJECT

    TestCertificates m_certificates;
    std::unique_ptr<AgencyStandIn> m_agency;
    std::unique_ptr<RecordSender> m_sender;

    // A sender of this process to the stand-in, retrying quickly.
    RecordSender *sender()
    {
        if (!m_sender) {
            RecordSender::Service s;
            s.url = m_agency->url();
            s.trusted = {m_certificates.ca};
            m_sender = std::make_unique<RecordSender>(s);
            m_sender->setRetryDelay(100);
            m_sender->setAnswerTimeout(20000);
        }
        return m_sender.get();
    }

private slots:
    void initTestCase_data() { TestServer::addEngineRows(); }
    void initTestCase()
    {
        if (agencyDocuments().isEmpty())
            QSKIP("The tax agency's schemas are not here: set CUADRIX_AEAT_DIR to the folder "
                  "with SuministroLR.xsd");
        QString why;
        QVERIFY2(m_certificates.make(&why), qPrintable(why));
    }
    void init()
    {
        QFETCH_GLOBAL(bool, server);
        QString why;
        QVERIFY2(TestServer::engineReady(server, &why), qPrintable(why));
        QVERIFY2(!newCompany(server, &why).isEmpty(), qPrintable(why));
        programSettings().remove(QStringLiteral("registros"));
        m_agency = std::make_unique<AgencyStandIn>();
        AgencyStandIn::Step normal;
        normal.wait = 0;
        m_agency->setNormal(normal);
        QVERIFY2(m_agency->start(m_certificates, &why), qPrintable(why));
        QVERIFY(m_certificates.useAsFirmCertificate(m_certificates.clientPkcs12,
                                                    m_certificates.password));
    }
    void cleanup()
    {
        m_sender.reset();
        // Whatever was sent and answered kept to the agency's schemas.
        if (m_agency)
            QVERIFY2(m_agency->invalid().isEmpty(), qPrintable(m_agency->invalid().join('\n')));
        m_agency.reset();
        TestCertificates::forgetFirmCertificate();
    }

    // Two issues and a cancellation go in one sending with the firm's certificate, in the
    // chain's order; each record keeps the agency's answer and its CSV.
    void theRecordsGoInOrderAndKeepTheirAnswer()
    {
        QString why;
        const QVector<int> ids = issue(2, &why);
        QVERIFY2(!ids.isEmpty(), qPrintable(why));
        QVERIFY2(InvoiceDAO::cancel(ids.at(1), QStringLiteral("Duplicada"), &why), qPrintable(why));
        QCOMPARE(SendingDAO::status().waiting, 3);

        SEND_ALL();
        QCOMPARE(m_agency->sendings(), 1);
        QCOMPARE(arrivedHashes(*m_agency), chain());
        QCOMPARE(m_agency->clients(), QStringList{m_certificates.clientSubject});
        const QVector<AgencyStandIn::Arrival> arrived = m_agency->arrivals();
        QCOMPARE(arrived.at(2).operation, QString("Anulacion"));
        // Each chained to the one before, as it arrived.
        QCOMPARE(arrived.at(1).previous, arrived.at(0).hash);
        QCOMPARE(arrived.at(2).previous, arrived.at(1).hash);
        QVERIFY(m_agency->lastSending().contains(companyTaxCode.toUtf8()));

        const QVector<SendingDAO::Entry> sent = entries();
        QCOMPARE(sent.size(), 3);
        for (const SendingDAO::Entry &e : sent) {
            QCOMPARE(e.state, SendingDAO::State::Accepted);
            QCOMPARE(e.csv, QString("A-PRUEBA00000001"));
            QVERIFY(e.answeredAt.isValid());
            QVERIFY2(SendingDAO::describe(e).startsWith("Aceptado por la AEAT (CSV A-PRUEBA"),
                     qPrintable(SendingDAO::describe(e)));
        }
        // What the invoice shows: its issue and its cancellation, both accepted.
        bool ok = false;
        QCOMPARE(SendingDAO::ofInvoice(ids.at(1), &ok).size(), 2);
        QVERIFY(ok);
        QCOMPARE(sender()->statusText(),
                 QString("Registros de facturación enviados a la AEAT: ninguno pendiente."));
        // Nothing more to send: no other sending.
        sender()->sendNow();
        QTRY_VERIFY(!sender()->isBusy());
        QCOMPARE(m_agency->sendings(), 1);
    }

    // Under each answer of the service: nothing lost (every record ends answered), nothing
    // taken twice by the agency, the chain's order kept, and the time between sendings kept.
    void theQueueUnderEachAnswer_data()
    {
        QTest::addColumn<AgencyStandIn::Reply>("reply");
        QTest::addColumn<int>("sendings"); // in all, the first normal one included
        QTest::addColumn<int>("queries");
        QTest::addColumn<QString>("problem"); // what the status said meanwhile
        using R = AgencyStandIn::Reply;
        QTest::newRow("aceptado") << R::Accept << 3 << 0 << "";
        QTest::newRow("tiempo de espera") << R::Wait << 3 << 0 << "";
        QTest::newRow("conexión cortada antes de leer")
            << R::Drop << 4 << 2 << "ha cortado la conexión";
        QTest::newRow("respuesta perdida") << R::Lose << 3 << 2 << "ha cortado la conexión";
        QTest::newRow("error del servidor")
            << R::ServerFault << 4 << 0 << "el servicio de la AEAT ha fallado";
        QTest::newRow("error del cliente")
            << R::ClientFault << 4 << 0 << "la AEAT no admite el envío: Codigo[4104]";
    }
    void theQueueUnderEachAnswer()
    {
        QFETCH(AgencyStandIn::Reply, reply);
        QFETCH(int, sendings);
        QFETCH(int, queries);
        QFETCH(QString, problem);
        QString why;
        // A first sending as usual, answered without a wait.
        QVERIFY2(!issue(1, &why).isEmpty(), qPrintable(why));
        SEND_ALL();
        // The second gets the row's answer (a wait of 2 s for that row), the third is as usual.
        AgencyStandIn::Step step;
        step.reply = reply;
        step.wait = 2;
        m_agency->script({step});
        QStringList problems;
        connect(sender(), &RecordSender::statusChanged, this, [&] {
            if (!sender()->problem().isEmpty())
                problems << sender()->problem();
        });
        QVERIFY2(!issue(2, &why).isEmpty(), qPrintable(why));
        SEND_ALL();
        QVERIFY(!issue(1, &why).isEmpty());
        SEND_ALL();

        QCOMPARE(m_agency->sendings(), sendings);
        QCOMPARE(m_agency->queries(), queries);
        // The agency took each record once, in the chain's order.
        QCOMPARE(arrivedHashes(*m_agency), chain());
        for (const SendingDAO::Entry &e : entries())
            QCOMPARE(e.state, SendingDAO::State::Accepted);
        if (problem.isEmpty())
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        else
            QVERIFY2(problems.join('\n').contains(problem), qPrintable(problems.join('\n')));
        if (reply == AgencyStandIn::Reply::Wait) {
            // The third sending waited the two seconds the second's answer asked for.
            const QList<QDateTime> at = m_agency->sendingTimes();
            QVERIFY2(at.at(1).msecsTo(at.at(2)) >= 2000,
                     qPrintable(QString::number(at.at(1).msecsTo(at.at(2)))));
        }
    }

    // The agency's answer for each record is kept as it came: accepted with errors, rejected
    // with its code; a rejected record does not hold back the ones after it.
    void eachRecordKeepsItsOwnAnswer()
    {
        QString why;
        const QVector<int> ids = issue(3, &why);
        QVERIFY2(!ids.isEmpty(), qPrintable(why));
        InvoiceDocument second;
        InvoiceDocument third;
        QVERIFY(InvoiceDAO::load(ids.at(1), second));
        QVERIFY(InvoiceDAO::load(ids.at(2), third));
        m_agency->answerNumber(Invoices::fullNumber(second.header), "AceptadoConErrores", 2005,
                               "La CuotaRepercutida no se corresponde con la base");
        m_agency->answerNumber(Invoices::fullNumber(third.header), "Incorrecto", 1104,
                               "El NIF del destinatario no está identificado");
        SEND_ALL();
        const QVector<SendingDAO::Entry> sent = entries();
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent.at(0).state, SendingDAO::State::Accepted);
        QCOMPARE(sent.at(1).state, SendingDAO::State::AcceptedWithErrors);
        QCOMPARE(sent.at(1).code, QString("2005"));
        QCOMPARE(sent.at(1).csv, QString("A-PRUEBA00000001"));
        QCOMPARE(sent.at(2).state, SendingDAO::State::Rejected);
        QCOMPARE(sent.at(2).code, QString("1104"));
        QVERIFY(sent.at(2).csv.isEmpty());
        QCOMPARE(SendingDAO::describe(sent.at(2)),
                 QString("Rechazado por la AEAT: 1104 El NIF del destinatario no está "
                         "identificado"));
        const SendingDAO::Status st = SendingDAO::status();
        QCOMPARE(st.rejected, 1);
        QCOMPARE(st.withErrors, 1);
        QVERIFY2(sender()->statusText().contains("1 rechazado(s) por la AEAT"),
                 qPrintable(sender()->statusText()));
        // A later record goes all the same.
        QVERIFY(!issue(1, &why).isEmpty());
        SEND_ALL();
        QCOMPARE(entries().last().state, SendingDAO::State::Accepted);
    }

    // A rejected record, and one accepted with errors, are corrected by the next record of the
    // chain (subsanación) as the agency's operations say; the record corrected stays as it was.
    void aRecordIsCorrectedByTheNextOne_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("afterRejection");
        QTest::newRow("rechazado") << "Incorrecto"
                                   << "X";
        QTest::newRow("aceptado con errores") << "AceptadoConErrores"
                                              << "";
    }
    void aRecordIsCorrectedByTheNextOne()
    {
        QFETCH(QString, answer);
        QFETCH(QString, afterRejection);
        QString why;
        const QVector<int> ids = issue(1, &why);
        QVERIFY2(!ids.isEmpty(), qPrintable(why));
        InvoiceDocument invoice;
        QVERIFY(InvoiceDAO::load(ids.first(), invoice));
        m_agency->answerNumber(Invoices::fullNumber(invoice.header), answer, 1104,
                               "El NIF del destinatario no está identificado");
        SEND_ALL();
        const QList<QVariantList> before =
            rows("SELECT POSITION, HASH, RECORD_XML FROM INVOICERECORD ORDER BY POSITION");

        // An accepted record is not corrected; this one is, once.
        Records::Record correction;
        QVERIFY2(SendingDAO::correct(companyTaxCode, 1, &why, &correction), qPrintable(why));
        QCOMPARE(correction.position, 2);
        QVERIFY(!SendingDAO::correct(companyTaxCode, 1, &why));
        QVERIFY2(why.contains("ya está subsanado por el registro 2"), qPrintable(why));
        QCOMPARE(rows("SELECT POSITION, HASH, RECORD_XML FROM INVOICERECORD WHERE POSITION = 1"),
                 before);
        QVERIFY(correction.xml.contains("<sum1:Subsanacion>S</sum1:Subsanacion>"));
        QCOMPARE(correction.xml.contains("RechazoPrevio"), !afterRejection.isEmpty());
        QVERIFY(RecordDAO::check().whole);

        m_agency->forgetNumberAnswers();
        SEND_ALL();
        const QVector<AgencyStandIn::Arrival> arrived = m_agency->arrivals();
        QCOMPARE(arrived.size(), 2);
        QCOMPARE(arrived.at(1).hash, correction.hash);
        QCOMPARE(arrived.at(1).amends, QString("S"));
        QCOMPARE(arrived.at(1).afterRejection, afterRejection);
        QCOMPARE(arrived.at(1).answered, QString("Correcto"));
        const QVector<SendingDAO::Entry> sent = entries();
        QCOMPARE(sent.at(0).correctedBy, 2);
        QCOMPARE(sent.at(1).state, SendingDAO::State::Accepted);
        QVERIFY(SendingDAO::describe(sent.at(0)).endsWith("subsanado por el registro 2"));
        QCOMPARE(SendingDAO::status().rejected + SendingDAO::status().withErrors, 0);
        QVERIFY(!SendingDAO::correct(companyTaxCode, 2, &why));
        QVERIFY2(why.contains("Solo se subsana"), qPrintable(why));
    }

    // A certificate that cannot be used keeps the records waiting, and the window says why;
    // once it can, they go, once each.
    void aCertificateProblemKeepsTheRecordsWaiting_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("ninguno") << "none"
                                 << "no tiene su certificado electrónico en este ordenador";
        QTest::newRow("contraseña equivocada") << "password"
                                               << "La contraseña no abre el certificado";
        // The service refuses it after the handshake (TLS 1.3): the connection is cut, and the
        // batch is asked about before it goes again.
        QTest::newRow("de otra autoridad") << "stranger"
                                           << "ha cortado la conexión";
    }
    void aCertificateProblemKeepsTheRecordsWaiting()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        // A first sending as usual, answered without a wait.
        QString why;
        QVERIFY2(!issue(1, &why).isEmpty(), qPrintable(why));
        SEND_ALL();
        if (kind == "none")
            TestCertificates::forgetFirmCertificate();
        else if (kind == "password") {
            QVERIFY(m_certificates.useAsFirmCertificate(m_certificates.clientPkcs12,
                                                        QStringLiteral("otra")));
        } else
            QVERIFY(m_certificates.useAsFirmCertificate(m_certificates.strangerPkcs12,
                                                        m_certificates.password));
        QVERIFY2(!issue(2, &why).isEmpty(), qPrintable(why));
        sender()->sendNow();
        QTRY_VERIFY(!sender()->problem().isEmpty());
        QVERIFY2(sender()->problem().contains(said), qPrintable(sender()->problem()));
        QVERIFY2(sender()->statusText().startsWith("2 registros esperan para enviarse a la AEAT: "),
                 qPrintable(sender()->statusText()));
        QVERIFY2(sender()->statusText().contains(said), qPrintable(sender()->statusText()));
        // Waiting, or (refused after the handshake) sent and to be asked about first.
        QCOMPARE(SendingDAO::status().waiting + SendingDAO::status().sent, 2);
        QCOMPARE(m_agency->arrivals().size(), 1);

        QVERIFY(m_certificates.useAsFirmCertificate(m_certificates.clientPkcs12,
                                                    m_certificates.password));
        SEND_ALL();
        QCOMPARE(arrivedHashes(*m_agency), chain());
        QVERIFY(sender()->problem().isEmpty());
    }

    // The agency's flow control: with its waiting time in force, a whole batch of 1 000 goes
    // at once, the rest waits for the time; batches are of 1 000 at most.
    void aWholeBatchDoesNotWait()
    {
        QString why;
        QVERIFY2(!issue(1, &why).isEmpty(), qPrintable(why));
        AgencyStandIn::Step wait;
        wait.reply = AgencyStandIn::Reply::Wait;
        wait.wait = 60;
        m_agency->script({wait, wait});
        SEND_ALL();
        QVERIFY2(!issue(SendingDAO::maxBatch + 1, &why).isEmpty(), qPrintable(why));
        sender()->sendNow();
        // The last one waits for the time the agency gave, and the window says until when.
        QTRY_VERIFY_WITH_TIMEOUT(sender()->statusText().contains("el próximo envío sale a las"),
                                 60000);
        QCOMPARE(SendingDAO::status().waiting, 1);
        QCOMPARE(m_agency->arrivals().size(), 1 + SendingDAO::maxBatch);
        QVERIFY2(sender()->statusText().contains("60 s entre envíos"),
                 qPrintable(sender()->statusText()));
        QCOMPARE(m_agency->sendings(), 2);
        QCOMPARE(arrivedHashes(*m_agency), chain().mid(0, 1 + SendingDAO::maxBatch));
    }

    // A program killed while the agency holds its answer (or before its records arrived):
    // the next sender asks the agency about the batch and sends only what it does not hold,
    // so the agency takes each record once.
    void aSenderKilledMidSendSendsEachRecordOnce_data()
    {
        QTest::addColumn<AgencyStandIn::Reply>("reply");
        QTest::addColumn<int>("resent");
        QTest::newRow("la AEAT los tenía") << AgencyStandIn::Reply::Hold << 0;
        QTest::newRow("no llegaron") << AgencyStandIn::Reply::Stall << 3;
    }
    void aSenderKilledMidSendSendsEachRecordOnce()
    {
        QFETCH(AgencyStandIn::Reply, reply);
        QFETCH(int, resent);
        QString why;
        // A first sending, answered without a wait, then three for the child.
        QVERIFY2(!issue(1, &why).isEmpty(), qPrintable(why));
        SEND_ALL();
        m_sender.reset();
        QVERIFY2(!issue(3, &why).isEmpty(), qPrintable(why));
        AgencyStandIn::Step step;
        step.reply = reply;
        m_agency->script({step});

        QTemporaryDir dir;
        const QString ca = dir.filePath("ca.pem");
        {
            QFile f(ca);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(m_certificates.ca.toPem());
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CUADRIX_SENDING_COMPANY", Connections::companyName());
        env.insert("CUADRIX_SENDING_URL", m_agency->url().toString());
        env.insert("CUADRIX_SENDING_CA", ca);
        env.insert("CUADRIX_SENDING_P12", m_certificates.clientFile);
        env.insert("CUADRIX_SENDING_PASSWORD", m_certificates.password);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForStarted());
        QSignalSpy holding(m_agency.get(), &AgencyStandIn::nowHolding);
        QVERIFY(holding.wait(60000));
        // The batch is marked sent, by the child, before its answer came.
        QCOMPARE(rows("SELECT STATE, RECORDS FROM RECORDBATCH ORDER BY ID"),
                 (QList<QVariantList>{{"D", 1}, {"S", 3}}));
        child.kill();
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        m_agency->release();
        // Two more meanwhile.
        QVERIFY2(!issue(2, &why).isEmpty(), qPrintable(why));

        SEND_ALL();
        QCOMPARE(m_agency->queries(), 3);
        // The agency took each of the six once, in order; what it held was not sent again.
        QCOMPARE(arrivedHashes(*m_agency), chain());
        QCOMPARE(m_agency->arrivals().size(), 6);
        QCOMPARE(m_agency->sendings(), 3);
        QCOMPARE(m_agency->arrivals().at(4).request, 3);
        int again = 0;
        for (const AgencyStandIn::Arrival &a : m_agency->arrivals())
            again += a.request == 3 ? 1 : 0;
        QCOMPARE(again, 2 + resent);
        for (const SendingDAO::Entry &e : entries())
            QCOMPARE(e.state, SendingDAO::State::Accepted);
    }

    // The messages as the agency writes them: the fault of its description's example.
    void theAgencysFaultIsRead()
    {
        const QByteArray fault =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
            "  <env:Body>\n    <env:Fault>\n      <faultcode>env:Client</faultcode>\n"
            "      <faultstring>Codigo[4104].El NIF del titular en la cabecera no está "
            "identificado.\n                   NIF:iii. NOMBRE_RAZON:xxx\n     </faultstring>\n"
            "      <detail>\n        <callstack>WSExcepcion [faultcode=null, detailMap=null, "
            "version=0,........</callstack>\n      </detail>\n    </env:Fault>\n  </env:Body>\n"
            "</env:Envelope>";
        const AgencyMessages::SendingAnswer a = AgencyMessages::readSending(fault);
        QCOMPARE(a.kind, AgencyMessages::Kind::Fault);
        QCOMPARE(a.faultCode, QString("Client"));
        QVERIFY(a.faultText.startsWith("Codigo[4104].El NIF del titular"));
        QCOMPARE(AgencyMessages::readSending("<html>502 Bad Gateway</html>").kind,
                 AgencyMessages::Kind::Unreadable);
        QCOMPARE(AgencyMessages::readSending("no es XML").kind, AgencyMessages::Kind::Unreadable);
    }

    // The service's addresses are those of its description.
    void theEndpointsAreTheAgencys()
    {
        QCOMPARE(RecordSender::agency(true).url.toString(),
                 QString("https://prewww1.aeat.es/wlpl/TIKE-CONT/ws/SistemaFacturacion/"
                         "VerifactuSOAP"));
        QCOMPARE(RecordSender::agency(false).url.toString(),
                 QString("https://www1.agenciatributaria.gob.es/wlpl/TIKE-CONT/ws/"
                         "SistemaFacturacion/VerifactuSOAP"));
        const QString wsdl = agencyDocuments() + "/SistemaFacturacion.wsdl";
        QFile f(wsdl);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        for (bool test : {true, false})
            QVERIFY(text.contains(RecordSender::agency(test).url.toString().toUtf8()));
        // A development build goes to the test service unless told; the setting chooses.
        QVERIFY(RecordSender::testEnvironment());
        programSettings().setValue(RecordSender::settingKey(), "produccion");
        QVERIFY(!RecordSender::testEnvironment());
        programSettings().remove(RecordSender::settingKey());
    }
};

// Run as the sender the test kills: opens the company CUADRIX_SENDING_COMPANY names and sends
// its records to CUADRIX_SENDING_URL with the certificate it is given, until it is killed.
int sendAsAnotherProgram(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Program::setUp();
    Companies::openMaster();
    TestServer::answerPasswords();
    QString why;
    if (!Companies::open(qEnvironmentVariable("CUADRIX_SENDING_COMPANY"), &why)) {
        qWarning().noquote() << why;
        return 100;
    }
    QFile p12(qEnvironmentVariable("CUADRIX_SENDING_P12"));
    QFile ca(qEnvironmentVariable("CUADRIX_SENDING_CA"));
    if (!p12.open(QIODevice::ReadOnly) || !ca.open(QIODevice::ReadOnly))
        return 101;
    CompanyCertificate::setFile(p12.fileName());
    const QString password = qEnvironmentVariable("CUADRIX_SENDING_PASSWORD");
    FirmCertificate::setPasswordSource(
        [password](const QString &, const QString &, QString *answer) {
            *answer = password;
            return true;
        });
    RecordSender::Service service;
    service.url = QUrl(qEnvironmentVariable("CUADRIX_SENDING_URL"));
    service.trusted = QSslCertificate::fromData(ca.readAll());
    RecordSender sender(service);
    sender.setAnswerTimeout(120000);
    sender.start();
    return app.exec();
}

CUADRIX_CORE_TEST_MAIN_OR(TestSending, "CUADRIX_SENDING_COMPANY", sendAsAnotherProgram)

#include "tst_sending.moc"
