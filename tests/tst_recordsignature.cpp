// NO VERI*FACTU: the invoicing mode a company works in, the firm's certificate, the XAdES
// signature of every registration record and event (checked by xmlsec1 --verify from Debian's
// xmlsec1, not by our own reader), a signature broken by one changed byte, the records and
// events against the tax agency's schemas (libxml2), and what is refused when the record
// cannot be signed; on a file and on the test server.
#include "agencyschemas.h"
#include "companysql.h"
#include "coretestmain.h"
#include "invoicefixtures.h"
#include "taxcodes.h"
#include "testserver.h"

#include "core/agency/recordexport.h"
#include "core/billing/firmcertificate.h"
#include "core/billing/invoice.h"
#include "core/billing/invoicedrafts.h"
#include "core/billing/invoicingmode.h"
#include "core/billing/records.h"
#include "core/billing/recordsigner.h"
#include "core/data/companycertificate.h"
#include "core/data/connections.h"
#include "core/data/dialect.h"
#include "core/data/invoicedao.h"
#include "core/data/invoicingmodedao.h"
#include "core/data/recorddao.h"
#include "core/data/statement.h"
#include "core/report/invoicereport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace cuadrix::test;

namespace {
const QString password = QStringLiteral("Clave de la firma 2027");
int serial = 0;

// What libxml2 says of `xml` against the schema `xsd` of the agency's folder: empty when valid.
QString schemaErrors(const QByteArray &xml, const QString &xsd)
{
    QString errors;
    return AgencySchemas::validate(xml, xsd, &errors) ? QString() : errors;
}

bool run(const QString &program, const QStringList &arguments, QString *output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(60000))
        return false;
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

InvoiceDocument draft(double price)
{
    return invoiceDraft({invoiceLine(QStringLiteral("Fachada"), 1, price)});
}

int count(const QString &table)
{
    Statement s(Connections::company(), QStringLiteral("SELECT COUNT(*) FROM %1").arg(table),
                QStringLiteral("fixture"));
    return s.exec() && s.next() ? s.value(0).toInt() : -1;
}

} // namespace

class TestRecordSignature : public QObject
{
    Q_OBJECT

    QTemporaryDir m_keys;
    QString m_ca;           // the throw-away CA's certificate
    QString m_p12;          // the firm's certificate, signed by it, with its key
    QString m_answer;       // what the password source answers
    bool m_gives = true;    // whether it answers at all
    int m_asked = 0;        // how many times it was asked
    QStringList m_problems; // the problems it was told

    bool openssl(const QStringList &arguments)
    {
        QString output;
        const bool ok = run(QStringLiteral("openssl"), arguments, &output);
        if (!ok)
            qWarning().noquote() << "openssl" << arguments.join(QLatin1Char(' ')) << output;
        return ok;
    }

    // Issues a draft; the invoice as issued (id 0 and `why` when it was refused).
    InvoiceDocument issue(double price, QString *why) { return issuedInvoice(draft(price), why); }

    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_keys.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return QString();
        return path;
    }

    // What xmlsec1 says of a signed document: true when it verifies against the throw-away CA.
    bool xmlsecVerifies(const QByteArray &xml, QString *output = nullptr)
    {
        const QString path = file(QStringLiteral("comprobar.xml"), xml);
        return run(QStringLiteral("xmlsec1"),
                   {QStringLiteral("--verify"), QStringLiteral("--trusted-pem"), m_ca, path},
                   output);
    }

    void workAsNoVerifactu()
    {
        QString why;
        InvoicingMode::Plan done;
        QVERIFY2(InvoicingModeDAO::choose(InvoicingMode::Mode::NoVerifactu, &why, &done),
                 qPrintable(why));
        QVERIFY(done.change);
        QVERIFY(!done.deferred);
        QCOMPARE(InvoicingModeDAO::current(), InvoicingMode::Mode::NoVerifactu);
    }

private slots:
    void initTestCase_data() { TestServer::addEngineRows(); }

    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xmlsec1")).isEmpty())
            QSKIP("xmlsec1 (Debian's xmlsec1, in scripts/deps) is not installed");
        if (AgencySchemas::folder().isEmpty())
            QSKIP("The tax agency's schemas are not beside the project (set "
                  "CUADRIX_AEAT_DIR to their folder)");
        QVERIFY(m_keys.isValid());
        const QString dir = m_keys.path() + QLatin1Char('/');
        m_ca = dir + QStringLiteral("ca.pem");
        m_p12 = dir + QStringLiteral("firma.p12");
        // A CA of its own and the firm's certificate from it, as an FNMT one is from FNMT's.
        QVERIFY(openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir + "ca.key",
                         "-out", m_ca, "-days", "3", "-subj", "/C=ES/O=Pruebas/CN=AC de pruebas"}));
        QVERIFY(
            openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", dir + "firma.key", "-out",
                     dir + "firma.csr", "-subj",
                     "/C=ES/O=Obras Najerilla/serialNumber=VATES-B31000001/CN=Obras Najerilla"}));
        QVERIFY(
            openssl({"x509", "-req", "-in", dir + "firma.csr", "-CA", m_ca, "-CAkey",
                     dir + "ca.key", "-CAcreateserial", "-out", dir + "firma.pem", "-days", "3"}));
        QVERIFY(openssl({"pkcs12", "-export", "-in", dir + "firma.pem", "-inkey", dir + "firma.key",
                         "-out", m_p12, "-passout", "pass:" + password}));
        FirmCertificate::setPasswordSource(
            [this](const QString &, const QString &problem, QString *answer) {
                ++m_asked;
                if (!problem.isEmpty())
                    m_problems.append(problem);
                *answer = m_answer;
                return m_gives;
            });
    }

    void cleanupTestCase() { FirmCertificate::setPasswordSource({}); }

    void init()
    {
        QFETCH_GLOBAL(bool, server);
        QString why;
        QVERIFY2(TestServer::engineReady(server, &why), qPrintable(why));
        const int n = ++serial;
        const EnterpriseDAO::Data d = issuer(
            QStringLiteral("Obras Najerilla %1, S.L.").arg(n), entityTaxCode('B', 3100000 + n),
            QStringLiteral("Calle Mayor 1"), QStringLiteral("26300"), QStringLiteral("Nájera"));
        QVERIFY2(!makeCompany(server, d, &why).isEmpty(), qPrintable(why));
        CompanyCertificate::setFile(m_p12);
        m_answer = password;
        m_gives = true;
        m_asked = 0;
        m_problems.clear();
    }

    void cleanup()
    {
        CompanyCertificate::setFile(QString());
        programSettings().remove(QStringLiteral("registros"));
    }

    // A new company works as VERI*FACTU: its records are not signed, its QR is the one of the
    // invoices the agency can check, and nobody is asked for a password.
    void aNewCompanyIsVerifactu()
    {
        QCOMPARE(InvoicingModeDAO::current(), InvoicingMode::Mode::Verifactu);
        QString why;
        const InvoiceDocument a = issue(100, &why);
        QVERIFY2(a.header.id > 0, qPrintable(why));
        bool ok = false;
        const QVector<Records::Record> records = RecordDAO::records(&ok);
        QVERIFY(ok);
        QCOMPARE(records.size(), 1);
        QVERIFY(!RecordSigner::isSigned(records.first().xml));
        QCOMPARE(m_asked, 0);
        const InvoiceReport report = InvoiceReport::of(a, QDate::currentDate());
        QVERIFY2(report.checkUrl.contains(QLatin1String("/ValidarQR?")),
                 qPrintable(report.checkUrl));
        QVERIFY(report.verifiable);
    }

    // Every kind of record NO VERI*FACTU writes is signed when written, and xmlsec1 takes each
    // signature; one byte changed in what was signed and it refuses it, as does our check.
    void eachKindIsSignedAndAChangedByteBreaksIt_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("changeFrom");
        QTest::addColumn<QString>("changeTo");
        QTest::newRow("alta: importe") << "alta"
                                       << "<sum1:ImporteTotal>121.00<"
                                       << "<sum1:ImporteTotal>121.01<";
        QTest::newRow("alta: cliente") << "alta"
                                       << "Comunidad de vecinos Portales 5"
                                       << "Comunidad de vecinos Portales 6";
        QTest::newRow("alta: hora de la firma") << "alta"
                                                << "<xades:SigningTime>2"
                                                << "<xades:SigningTime>1";
        QTest::newRow("alta: certificado nombrado") << "alta"
                                                    << "<ds:X509SerialNumber>"
                                                    << "<ds:X509SerialNumber>1";
        QTest::newRow("anulación: factura anulada") << "anulación"
                                                    << "-0001<"
                                                    << "-0002<";
        QTest::newRow("evento: tipo") << "evento"
                                      << "<sf:TipoEvento>01<"
                                      << "<sf:TipoEvento>02<";
    }
    void eachKindIsSignedAndAChangedByteBreaksIt()
    {
        QFETCH(QString, kind);
        QFETCH(QString, changeFrom);
        QFETCH(QString, changeTo);
        workAsNoVerifactu();
        QString why;
        const InvoiceDocument a = issue(100, &why);
        QVERIFY2(a.header.id > 0, qPrintable(why));
        QVERIFY2(InvoiceDAO::cancel(a.header.id, QStringLiteral("Cliente equivocado"), &why),
                 qPrintable(why));
        // The password was asked once and kept by the source, not by the program.
        QVERIFY(m_asked >= 1);
        bool ok = false;
        const QVector<Records::Record> records = RecordDAO::records(&ok);
        QVERIFY(ok);
        QCOMPARE(records.size(), 2);
        const QVector<Records::Event> events = RecordDAO::events(&ok);
        QVERIFY(ok);
        QByteArray xml;
        if (kind == QStringLiteral("alta"))
            xml = records.at(0).xml;
        else if (kind == QStringLiteral("anulación"))
            xml = records.at(1).xml;
        else
            for (const Records::Event &e : events)
                if (e.type == QLatin1String(Records::eventStarted) && !e.xml.isEmpty())
                    xml = e.xml;
        QVERIFY2(RecordSigner::isSigned(xml), xml.constData());
        QString output;
        QVERIFY2(xmlsecVerifies(xml, &output), qPrintable(output));
        const RecordSigner::Verdict good = RecordSigner::verify(xml);
        QVERIFY2(good.valid, qPrintable(good.problem));
        QVERIFY2(good.signer.contains(QLatin1String("Obras Najerilla")), qPrintable(good.signer));

        QByteArray changed = xml;
        QVERIFY2(changed.contains(changeFrom.toUtf8()), xml.constData());
        changed.replace(changeFrom.toUtf8(), changeTo.toUtf8());
        QVERIFY(!xmlsecVerifies(changed, &output));
        const RecordSigner::Verdict bad = RecordSigner::verify(changed);
        QVERIFY(!bad.valid);
        QVERIFY(!bad.problem.isEmpty());
    }

    // The stored records, in the file the agency asks for (with its reference), validate
    // against SuministroLR.xsd with their signatures, and a record's signature checks out
    // inside that file as well as alone; every event validates against EventosSIF.xsd.
    void theSignedRecordsAndEventsFollowTheSchemas()
    {
        workAsNoVerifactu();
        QString why;
        const InvoiceDocument a = issue(100, &why);
        QVERIFY2(a.header.id > 0, qPrintable(why));
        QVERIFY2(issue(250.5, &why).header.id > 0, qPrintable(why));
        QVERIFY2(InvoiceDAO::cancel(a.header.id, QStringLiteral("Duplicada"), &why),
                 qPrintable(why));
        const QString exported = m_keys.filePath(QStringLiteral("requerimiento.xml"));
        int written = 0;
        QVERIFY2(RecordExport::write(exported, QDate::currentDate().addDays(-1),
                                     QDate::currentDate(), &why, &written,
                                     QStringLiteral("REQ2027000123")),
                 qPrintable(why));
        QCOMPARE(written, 3);
        QFile f(exported);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.contains("<sum1:RefRequerimiento>REQ2027000123</sum1:RefRequerimiento>"));
        QCOMPARE(bytes.count("<ds:Signature "), 3);
        const QString errors = schemaErrors(bytes, QStringLiteral("SuministroLR.xsd"));
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
        // xmlsec1 checks the first signature it finds: the first record's, in place.
        QString output;
        QVERIFY2(xmlsecVerifies(bytes, &output), qPrintable(output));

        bool ok = false;
        const QVector<Records::Event> events = RecordDAO::events(&ok);
        QVERIFY(ok);
        QStringList types;
        for (const Records::Event &e : events) {
            types.append(e.type);
            QVERIFY2(!e.xml.isEmpty(), qPrintable(e.type));
            const QString eventErrors = schemaErrors(e.xml, QStringLiteral("EventosSIF.xsd"));
            QVERIFY2(eventErrors.isEmpty(), qPrintable(e.type + QLatin1Char(' ') + eventErrors));
            QVERIFY2(xmlsecVerifies(e.xml, &output), qPrintable(output));
        }
        // The start of NO VERI*FACTU, then the export with what it exported.
        QCOMPARE(types, (QStringList{QStringLiteral("01"), QStringLiteral("08")}));
        QVERIFY(events.last().xml.contains("<sf:NumeroDeRegistrosFacturacionAltaExportados>2<"));
        QVERIFY(
            events.last().xml.contains("<sf:NumeroDeRegistrosFacturacionAnulacionExportados>1<"));
    }

    // Without a certificate that opens, as NO VERI*FACTU nothing is issued nor cancelled: the
    // invoice stays as it was, no record is written, and the user reads why.
    void unsignedRecordsAreNotWritten_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("gives");
        QTest::addColumn<QString>("reason");
        QTest::newRow("ninguno elegido") << "" << password << true << "no tiene su certificado";
        QTest::newRow("contraseña equivocada")
            << "firma"
            << "otra" << true << "La contraseña no abre el certificado";
        QTest::newRow("no la da") << "firma" << password << false << "Sin la contraseña";
        QTest::newRow("no es un certificado")
            << "basura" << password << true << "no es un certificado PKCS#12";
        QTest::newRow("archivo que no está")
            << "falta" << password << true << "No se puede leer el certificado";
    }
    void unsignedRecordsAreNotWritten()
    {
        QFETCH(QString, certificate);
        QFETCH(QString, answer);
        QFETCH(bool, gives);
        QFETCH(QString, reason);
        workAsNoVerifactu();
        QString why;
        const InvoiceDocument a = issue(100, &why);
        QVERIFY2(a.header.id > 0, qPrintable(why));
        const int records = count(QStringLiteral("INVOICERECORD"));
        const int events = count(QStringLiteral("RECORDEVENT"));
        if (certificate.isEmpty())
            CompanyCertificate::setFile(QString());
        else if (certificate == QLatin1String("basura"))
            CompanyCertificate::setFile(file(QStringLiteral("basura.p12"), "no es un certificado"));
        else if (certificate == QLatin1String("falta"))
            CompanyCertificate::setFile(m_keys.filePath(QStringLiteral("no-esta.p12")));
        m_answer = answer;
        m_gives = gives;

        InvoiceDocument d = draft(300);
        QVERIFY2(InvoiceDAO::save(d, &why), qPrintable(why));
        why.clear();
        QVERIFY(!InvoiceDAO::issue(d.header.id, &why));
        QVERIFY2(why.contains(reason), qPrintable(why));
        QVERIFY2(why.contains(QLatin1String("no se ha emitido")), qPrintable(why));
        InvoiceDocument stored;
        QVERIFY(InvoiceDAO::load(d.header.id, stored));
        QVERIFY(!stored.header.isIssued());
        why.clear();
        QVERIFY(!InvoiceDAO::cancel(a.header.id, QStringLiteral("Duplicada"), &why));
        QVERIFY2(why.contains(reason), qPrintable(why));
        bool read = false;
        QVERIFY(!RecordDAO::isCancelled(a.header.id, &read));
        QVERIFY(read);
        QCOMPARE(count(QStringLiteral("INVOICERECORD")), records);
        QCOMPARE(count(QStringLiteral("RECORDEVENT")), events);
        if (answer != password)
            QVERIFY(!m_problems.isEmpty()); // a refused password is asked again, saying so
    }

    // What a change of mode does, by the rules that keep VERI*FACTU for the calendar year.
    void aChangeOfMode_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("used");
        QTest::addColumn<bool>("change");
        QTest::addColumn<bool>("deferred");
        const int v = int(InvoicingMode::Mode::Verifactu);
        const int n = int(InvoicingMode::Mode::NoVerifactu);
        QTest::newRow("sin usar VERI*FACTU este año, a NO VERI*FACTU")
            << v << n << false << true << false;
        QTest::newRow("usado VERI*FACTU este año, a NO VERI*FACTU")
            << v << n << true << true << true;
        QTest::newRow("a VERI*FACTU, siempre al momento") << n << v << true << true << false;
        QTest::newRow("la misma") << v << v << true << false << false;
    }
    void aChangeOfMode()
    {
        QFETCH(int, current);
        QFETCH(int, to);
        QFETCH(bool, used);
        QFETCH(bool, change);
        QFETCH(bool, deferred);
        const QDateTime now(QDate(2027, 6, 15), QTime(10, 0), Qt::UTC);
        const InvoicingMode::Plan p =
            InvoicingMode::plan(InvoicingMode::Mode(current), InvoicingMode::Mode(to), now, used);
        QCOMPARE(p.change, change);
        QCOMPARE(p.deferred, deferred);
        if (deferred) {
            QCOMPARE(Records::momentText(p.from), QStringLiteral("2028-01-01T00:00:00+01:00"));
            QVERIFY2(p.text.contains(QLatin1String("31 de diciembre de 2027")), qPrintable(p.text));
        } else {
            QCOMPARE(p.from, now);
        }
        if (change)
            QVERIFY(!p.text.isEmpty());
    }

    // A company that has sent records this year as VERI*FACTU stays so until 1 January; the
    // choice waits, written, and can be taken back; the history cannot be rewritten.
    void leavingVerifactuWaitsForTheYearsEnd()
    {
        QString why;
        const InvoiceDocument a = issue(100, &why);
        QVERIFY2(a.header.id > 0, qPrintable(why));
        InvoicingMode::Plan done;
        QVERIFY2(InvoicingModeDAO::choose(InvoicingMode::Mode::NoVerifactu, &why, &done),
                 qPrintable(why));
        QVERIFY(done.deferred);
        QCOMPARE(InvoicingModeDAO::current(), InvoicingMode::Mode::Verifactu);
        bool ok = false;
        QVector<InvoicingMode::Choice> history = InvoicingModeDAO::history(&ok);
        QVERIFY(ok);
        const QString newYear =
            QStringLiteral("%1-01-01T00:00:01+01:00").arg(QDate::currentDate().year() + 1);
        QCOMPARE(InvoicingMode::at(history, newYear), InvoicingMode::Mode::NoVerifactu);
        // Still VERI*FACTU: its invoices are issued unsigned and nobody is asked.
        QVERIFY2(issue(50, &why).header.id > 0, qPrintable(why));
        QCOMPARE(m_asked, 0);
        QCOMPARE(InvoiceReport::of(a, QDate::currentDate()).verifiable, true);
        // Taken back.
        InvoicingMode::Plan back;
        QVERIFY2(InvoicingModeDAO::plan(InvoicingMode::Mode::Verifactu, &back, &why),
                 qPrintable(why));
        QVERIFY(back.change);
        QVERIFY2(InvoicingModeDAO::choose(InvoicingMode::Mode::Verifactu, &why), qPrintable(why));
        history = InvoicingModeDAO::history(&ok);
        QCOMPARE(history.size(), 2);
        QCOMPARE(InvoicingMode::at(history, newYear), InvoicingMode::Mode::Verifactu);
        // The choices as written stay.
        QVERIFY(!exec(QStringLiteral("UPDATE INVOICINGMODE SET MODE = 'NOVERIFACTU'")));
        QVERIFY(!exec(QStringLiteral("DELETE FROM INVOICINGMODE")));
        QCOMPARE(InvoicingModeDAO::history(&ok).size(), 2);
    }

    // An invoice's QR is the one of the mode its record was made in, whatever the mode later;
    // coming back to VERI*FACTU ends the NO VERI*FACTU log with its signed event.
    void theQrFollowsTheInvoicesMode()
    {
        workAsNoVerifactu();
        QString why;
        const InvoiceDocument signedOne = issue(100, &why);
        QVERIFY2(signedOne.header.id > 0, qPrintable(why));
        QVERIFY2(InvoicingModeDAO::choose(InvoicingMode::Mode::Verifactu, &why), qPrintable(why));
        QCOMPARE(InvoicingModeDAO::current(), InvoicingMode::Mode::Verifactu);
        const InvoiceDocument sentOne = issue(200, &why);
        QVERIFY2(sentOne.header.id > 0, qPrintable(why));
        const InvoiceReport first = InvoiceReport::of(signedOne, QDate::currentDate());
        const InvoiceReport second = InvoiceReport::of(sentOne, QDate::currentDate());
        QVERIFY2(first.checkUrl.contains(QLatin1String("/ValidarQRNoVerifactu?")),
                 qPrintable(first.checkUrl));
        QVERIFY(!first.verifiable);
        QVERIFY2(second.checkUrl.contains(QLatin1String("/ValidarQR?")),
                 qPrintable(second.checkUrl));
        QVERIFY(second.verifiable);
        bool ok = false;
        const QVector<Records::Event> events = RecordDAO::events(&ok);
        QVERIFY(ok);
        QCOMPARE(events.last().type, QStringLiteral("02"));
        QVERIFY(RecordSigner::verify(events.last().xml).valid);
    }

    // A signed record changed in the file (its guards dropped) where no fingerprint reaches,
    // the client's name, is found by the check through its signature.
    void theCheckFindsASignatureBroken()
    {
        workAsNoVerifactu();
        QString why;
        QVERIFY2(issue(100, &why).header.id > 0, qPrintable(why));
        QVERIFY2(issue(200, &why).header.id > 0, qPrintable(why));
        QVERIFY(RecordDAO::check().whole);
        const bool server = Dialect::onServer(Connections::company());
        QVERIFY(server ? exec(QStringLiteral("drop trigger invoicerecord_kept on invoicerecord"))
                       : exec(QStringLiteral("DROP TRIGGER INVOICERECORD_KEPT_UPDATE")));
        QVERIFY(exec(QStringLiteral("UPDATE INVOICERECORD SET RECORD_XML = REPLACE(RECORD_XML, "
                                    "'Portales 5', 'Portales 7') WHERE POSITION = 2")));
        const RecordDAO::Check check = RecordDAO::check();
        QVERIFY(check.read);
        QVERIFY(!check.whole);
        QCOMPARE(check.position, 2);
        QVERIFY2(check.text().contains(QLatin1String("firma")), qPrintable(check.text()));
    }
};

CUADRIX_CORE_TEST_MAIN(TestRecordSignature)
#include "tst_recordsignature.moc"
