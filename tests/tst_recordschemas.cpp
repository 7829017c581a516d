// Every kind of record the program writes, as it stores it and as it exports it, validated by
// libxml2 against the tax agency's own schemas (SuministroInformacion.xsd for each record,
// SuministroLR.xsd for the export that frames them), with the program as it comes: no setting
// changed. On a file and on the server. A record outside them is told too. The fixtures' NIFs
// are valid ones made by taxcodes.h, worked out on its own.
#include "agencyschemas.h"
#include "coretestmain.h"
#include "invoicefixtures.h"
#include "taxcodes.h"
#include "testserver.h"

#include "core/agency/recordexport.h"
#include "core/billing/invoice.h"
#include "core/billing/invoicedrafts.h"
#include "core/billing/records.h"
#include "core/data/enterprisedao.h"
#include "core/data/installationdao.h"
#include "core/data/invoicedao.h"
#include "core/data/recorddao.h"
#include "core/data/thirddao.h"

#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace cuadrix::test;

namespace {
// Counts up over the whole run and is never reset, so the company made before each test gets its
// own name and tax code, on the file and on the server alike.
int serial = 0;

// Defaults to a charged line at 21 %, so a case spells out only what sets it apart. The cause is
// passed only for exempt lines and stays a null string otherwise.
InvoiceLine line(double quantity, double price, double rate = 21.0, VatKind kind = VatKind::Charged,
                 const QString &cause = QString())
{
    return invoiceLine(QStringLiteral("Partida de obra"), quantity, price, rate, kind, cause,
                       QStringLiteral("Ley 37/1992"));
}

// The customer code must be that of a client already stored: C1 is the one init() adds. A case
// that bills somebody else stores that client first and then overwrites the code.
InvoiceDocument draft(const QVector<InvoiceLine> &lines)
{
    InvoiceDocument d = InvoiceDrafts::blank(QDate::currentDate());
    d.header.customerCode = QStringLiteral("C1");
    d.header.customerName = QStringLiteral("Comunidad de regantes del Tirón");
    d.header.title = QStringLiteral("Rehabilitación de la casa consistorial");
    d.lines = lines;
    return d;
}

// An empty idType is what the clients known by a plain Spanish NIF pass; the others give a
// two-digit code together with the matching country and id. Returns what the store returns, with
// the reason for a failure in why.
bool addClient(const QString &code, const QString &country, const QString &idType,
               const QString &id, bool publicBody, QString *why)
{
    ThirdDAO::Data t;
    t.name = QStringLiteral("Cliente %1").arg(code);
    t.clientCode = code;
    t.clientState = 2;
    t.countryId = country;
    t.idType = idType;
    t.cif = id;
    t.publicBody = publicBody;
    t.address = QStringLiteral("Plaza de España 1");
    t.city = QStringLiteral("Haro");
    t.createdAt = QDate::currentDate();
    return ThirdDAO::store(t, why);
}

// Success is read from the id of the document that comes back: above zero means it was issued. The
// result is copied to done before that check, so done is overwritten on failure too.
bool issue(const InvoiceDocument &d, InvoiceDocument *done, QString *why)
{
    *done = issuedInvoice(d, why);
    return done->header.id > 0;
}

} // namespace

// Qt Test runs the functions below once for each engine row, and init() runs before each data row,
// so a case always starts with a new company and its one client C1. The main case goes from draft
// to issued invoice, then to a corrective or a cancellation where the kind asks for it, and last
// reads back the stored records and exports them. A kind is a string shared by the data table and
// the branches of the test, so a new row needs the same text in both.
class TestRecordSchemas : public QObject
{
    Q_OBJECT

private slots:
    // These are global rows: they multiply every test function by the engines, and init() reads
    // the column back with QFETCH_GLOBAL.
    void initTestCase_data() { TestServer::addEngineRows(); }
    void initTestCase()
    {
        // A skip in initTestCase() leaves out all the tests of the class, so a machine without the
        // schemas reports a skip and not a failure.
        if (AgencySchemas::folder().isEmpty())
            QSKIP("No están los esquemas de la Agencia Tributaria (SuministroLR.xsd): póngalos "
                  "en CUADRIX_AEAT_DIR, o en ../shared/reference/aeat junto al proyecto.");
    }
    void init()
    {
        QFETCH_GLOBAL(bool, server);
        QString why;
        QVERIFY2(TestServer::engineReady(server, &why), qPrintable(why));
        const int n = ++serial;
        // The tax code is worked out from the serial: the first company uses the number 2620001,
        // the second 2620002, and so on.
        const EnterpriseDAO::Data d = issuer(
            QStringLiteral("Restauraciones Tirón %1, S.L.").arg(n), entityTaxCode('B', 2620000 + n),
            QStringLiteral("Calle de la Vega 4"), QStringLiteral("26200"), QStringLiteral("Haro"));
        QVERIFY2(!makeCompany(server, d, &why).isEmpty(), qPrintable(why));
        QVERIFY2(addClient(QStringLiteral("C1"), QStringLiteral("ES"), QString(),
                           QStringLiteral("H26000000"), false, &why),
                 qPrintable(why));
    }

    // One case per kind of record; each record the case writes, and the export of all of
    // them, must validate; `element` is one the kind must write, with its text.
    void everyRecordKindValidates_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("text");
        QTest::newRow("con IVA a dos tipos") << "charged"
                                             << "TipoImpositivo"
                                             << "10.00";
        // The cause goes in twice: inside the kind, as in "exempt E3", where the test cuts it out
        // again, and as the text expected in the record.
        for (const char *cause : {"E1", "E2", "E3", "E4", "E5", "E6"})
            QTest::newRow(qPrintable(QStringLiteral("exenta %1").arg(cause)))
                << QStringLiteral("exempt %1").arg(cause) << "OperacionExenta" << cause;
        QTest::newRow("inversión del sujeto pasivo") << "reverse"
                                                     << "CalificacionOperacion"
                                                     << "S2";
        QTest::newRow("cliente con NIF-IVA") << "vat number"
                                             << "IDType"
                                             << "02";
        QTest::newRow("cliente con pasaporte") << "passport"
                                               << "CodigoPais"
                                               << "US";
        QTest::newRow("cliente no censado") << "not registered"
                                            << "IDType"
                                            << "07";
        // The expected date is reckoned apart from the one put in the draft, so the 20 days here
        // and in the "operation" branch must change together.
        QTest::newRow("fecha de la operación")
            << "operation"
            << "FechaOperacion" << Records::dateText(QDate::currentDate().addDays(-20));
        QTest::newRow("certificación a una administración, régimen 14") << "public work"
                                                                        << "ClaveRegimen"
                                                                        << "14";
        QTest::newRow("cien millones") << "macro"
                                       << "Macrodato"
                                       << "S";
        QTest::newRow("rectificativa por diferencias, R4") << "difference"
                                                           << "TipoFactura"
                                                           << "R4";
        QTest::newRow("rectificativa por sustitución") << "substitution"
                                                       << "TipoRectificativa"
                                                       << "S";
        // The text is left empty because the invoice number isn't known when the table is built;
        // the test then asks only that the element be there.
        QTest::newRow("anulación") << "cancellation"
                                   << "NumSerieFacturaAnulada"
                                   << "";
    }
    void everyRecordKindValidates()
    {
        QFETCH(QString, kind);
        QFETCH(QString, element);
        QFETCH(QString, text);
        QString why;
        // The draft for each kind that doesn't replace its lines: 12.5 × 23.40 = 292.50 at 21 %
        // and 1250.00 at 10 %. The second line is what gives the "charged" row its 10.00.
        InvoiceDocument d = draft({line(12.5, 23.4), line(1, 1250, 10)});
        if (kind.startsWith("exempt ")) {
            // "exempt " is seven characters long, so mid(7) of "exempt E3" leaves "E3". A line of
            // 800 at 21 % goes beside the exempt one, so the record has to carry both sorts in one
            // breakdown.
            d.lines = {line(1, 800), line(1, 300, 0, VatKind::Exempt, kind.mid(7))};
        } else if (kind == "reverse") {
            d.lines = {line(1, 300, 21, VatKind::ReverseCharge)};
        } else if (kind == "vat number" || kind == "passport" || kind == "not registered") {
            const bool vat = kind == "vat number";
            const bool passport = kind == "passport";
            // The last arm of each choice is the unregistered client: Spain, 07 and a personal
            // NIF. The number given as passport has a space in it, so the schema is tried with
            // that too.
            QVERIFY2(addClient(QStringLiteral("EXT"),
                               vat        ? QStringLiteral("PT")
                               : passport ? QStringLiteral("US")
                                          : QStringLiteral("ES"),
                               QString::fromLatin1(vat        ? "02"
                                                   : passport ? "03"
                                                              : "07"),
                               vat        ? QStringLiteral("PT123456789")
                               : passport ? QStringLiteral("X9 87654")
                                          : QStringLiteral("12345678Z"),
                               false, &why),
                     qPrintable(why));
            // Without this the invoice would still go to C1, and the client just stored would play
            // no part in the record.
            d.header.customerCode = QStringLiteral("EXT");
        } else if (kind == "operation") {
            d.header.operationOn = QDate::currentDate().addDays(-20);
        } else if (kind == "public work") {
            QVERIFY2(addClient(QStringLiteral("AYTO"), QStringLiteral("ES"), QString(),
                               QStringLiteral("P2600100H"), true, &why),
                     qPrintable(why));
            d.header.customerCode = QStringLiteral("AYTO");
            d.header.regime = QStringLiteral("14");
            d.header.certificationId = 1;
            // The one case with an operation date ahead of the day of issue, by 60 days; the
            // "operation" case covers a date already past.
            d.header.operationOn = QDate::currentDate().addDays(60);
        } else if (kind == "macro") {
            d.lines = {line(1, 100000000)};
        }
        InvoiceDocument done;
        QVERIFY2(issue(d, &done, &why), qPrintable(why));
        if (kind == "difference" || kind == "substitution") {
            const bool substitution = kind == "substitution";
            InvoiceDocument r;
            // The first invoice has to be issued by now, since the corrective is built from its
            // id. The R4 code goes only with the corrective by differences; the one by
            // substitution passes a null string.
            QVERIFY2(InvoiceDAO::makeRectifying(done.header.id,
                                                substitution ? RectifyKind::Substitution
                                                             : RectifyKind::Difference,
                                                QStringLiteral("Medición corregida"), r, &why,
                                                substitution ? QString() : QStringLiteral("R4")),
                     qPrintable(why));
            // A corrective by differences carries just the change: -2 × 23.40 = -46.80, which also
            // puts negative amounts before the schema. By substitution, the lines makeRectifying()
            // left in the draft are kept.
            if (!substitution)
                r.lines = {line(-2, 23.4)};
            // Overwrites done with the corrective, once the original's id has been used. Both
            // invoices have their records by then, and the loop below checks them all.
            QVERIFY2(issue(r, &done, &why), qPrintable(why));
        } else if (kind == "cancellation") {
            QVERIFY2(InvoiceDAO::cancel(done.header.id, QStringLiteral("Duplicada"), &why),
                     qPrintable(why));
        }

        bool ok = false;
        const QVector<Records::Record> stored = RecordDAO::records(&ok);
        QVERIFY(ok);
        // With no records the loop below would pass without having validated anything.
        QVERIFY(!stored.isEmpty());
        QStringList found;
        for (const Records::Record &r : stored) {
            QVERIFY2(!r.xml.isEmpty(), qPrintable(r.number));
            QString errors;
            // The last arg() takes three strings at once, so a percent sign followed by a digit
            // inside the errors or the XML isn't taken for a placeholder.
            QVERIFY2(AgencySchemas::validate(r.xml, "SuministroInformacion.xsd", &errors),
                     qPrintable(QStringLiteral("registro %1 (%2):\n%3\n%4")
                                    .arg(r.position)
                                    .arg(r.number, errors, QString::fromUtf8(r.xml))));
            // Texts are gathered over all the records of the case, so a corrective's element is
            // found although the original's record comes along with it.
            found += elementTexts(r.xml, element);
        }
        if (text.isEmpty())
            QVERIFY2(!found.isEmpty(), qPrintable(element));
        else
            QVERIFY2(found.contains(text), qPrintable(found.join('|')));

        // The records framed as the agency receives them.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("registros.xml"));
        int written = 0;
        // Today alone is range enough, as the company and its records were made in this same run.
        // The cases with an operation date in the past or the future must be exported as well.
        QVERIFY2(
            RecordExport::write(file, QDate::currentDate(), QDate::currentDate(), &why, &written),
            qPrintable(why));
        // Ties the export to the store: a record left out would otherwise go unnoticed, since a
        // shorter file can still be valid.
        QCOMPARE(written, stored.size());
        QFile exported(file);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        const QByteArray bytes = exported.readAll();
        QString errors;
        QVERIFY2(AgencySchemas::validate(bytes, "SuministroLR.xsd", &errors),
                 qPrintable(errors + QStringLiteral("\n") + QString::fromUtf8(bytes)));
    }

    // The check itself: a record that breaks the schema is told, so the case above can fail.
    void aRecordOutsideTheSchemaIsTold()
    {
        QString why;
        InvoiceDocument done;
        QVERIFY2(issue(draft({line(1, 100)}), &done, &why), qPrintable(why));
        bool ok = false;
        QByteArray xml = RecordDAO::records(&ok).last().xml;
        QString errors;
        // The untouched record must pass first; then the refusal further down can come only from
        // the replaced NIF.
        QVERIFY2(AgencySchemas::validate(xml, "SuministroInformacion.xsd", &errors),
                 qPrintable(errors));
        // A producer's NIF of eight characters, as an empty setting once gave.
        const QString nif = InstallationDAO::software().producerTaxCode;
        // The text searched for includes the sum1 prefix as the record writes it. If it weren't
        // found, the XML would stay valid and the next check would fail. Only this copy of the
        // bytes changes, not the stored record.
        xml.replace(("<sum1:NIF>" + nif + "</sum1:NIF>").toUtf8(), "<sum1:NIF>B1234567</sum1:NIF>");
        QVERIFY(!AgencySchemas::validate(xml, "SuministroInformacion.xsd", &errors));
        // The error has to name the NIF, so a refusal for some other reason doesn't count.
        QVERIFY2(errors.contains("NIF"), qPrintable(errors));
    }
};

// The .moc include after this is needed because the Q_OBJECT class is declared in a source file
// and not in a header.
CUADRIX_CORE_TEST_MAIN(TestRecordSchemas)
#include "tst_recordschemas.moc"
