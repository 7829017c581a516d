// What an invoice must be before it is issued, as the tax agency's validations ask, on a file
// and on the server: each invalid input refused with its reason and nothing written; tax codes
// written in capitals everywhere the record goes; one series whatever blanks surround it; a
// client without a Spanish NIF told by its document; the kind of a rectification and the
// regime recorded; the installation number of each computer, and the producer the build names.
// Each invalid invoice of the table is compared row for row with what was stored before (no
// number given, no line changed, no record); the codes are checked in capitals in the record,
// its fingerprint, its XML and the QR code; a client's other identification is taken from the
// list at issue (IDOtro); regime 14 is recorded; the taxpayers are counted from the master list.
#include "companysql.h"
#include "coretestmain.h"
#include "invoicefixtures.h"
#include "taxcodes.h"
#include "testserver.h"

#include "core/billing/invoice.h"
#include "core/billing/invoicedrafts.h"
#include "core/billing/invoiceqr.h"
#include "core/billing/invoicerules.h"
#include "core/billing/records.h"
#include "core/company/taxid.h"
#include "core/data/companies.h"
#include "core/data/connections.h"
#include "core/data/enterprisedao.h"
#include "core/data/installationdao.h"
#include "core/data/invoicedao.h"
#include "core/data/recorddao.h"
#include "core/data/statement.h"
#include "core/data/thirddao.h"

#include <QRegularExpression>
#include <QSqlRecord>
#include <QSysInfo>
#include <QXmlStreamReader>
#include <QtTest>

using namespace cuadrix::test;

namespace {
int serial = 0;
QString companyTaxCode;
QString companyDb;

QString newCompany(bool server, QString *why)
{
    const int n = ++serial;
    const EnterpriseDAO::Data d = issuer(
        QStringLiteral("Obras Cidacos %1, S.L.").arg(n), entityTaxCode('B', 2700000 + n),
        QStringLiteral("Calle Mayor 9"), QStringLiteral("26500"), QStringLiteral("Calahorra"));
    companyTaxCode = d.cif;
    companyDb = makeCompany(server, d, why);
    return companyDb;
}

// One unit of work at `price`; an exempt one with `cause`, none unless given.
InvoiceLine line(double price, double rate = 21.0, VatKind kind = VatKind::Charged,
                 const QString &cause = QString())
{
    return invoiceLine(QStringLiteral("Obra"), 1, price, rate, kind, cause,
                       QStringLiteral("Artículo 20 de la Ley 37/1992"));
}

// A draft dated today for a client told only by the draft (no third party of that code).
InvoiceDocument draft(const QVector<InvoiceLine> &lines = {line(1000)})
{
    InvoiceDocument d = invoiceDraft(lines);
    d.header.customerCode = QStringLiteral("SIN-FICHA");
    return d;
}

// A client in the list of third parties, stored as the form stores it; its code.
QString client(const QString &code, const QString &name, const QString &country,
               const QString &idType, const QString &id, bool publicBody = false)
{
    ThirdDAO::Data t;
    t.name = name;
    t.clientCode = code;
    t.clientState = 2;
    t.countryId = country;
    t.idType = idType;
    t.cif = id;
    t.publicBody = publicBody;
    t.address = QStringLiteral("Plaza Mayor 1");
    t.city = QStringLiteral("Logroño");
    t.createdAt = QDate::currentDate();
    QString why;
    if (!ThirdDAO::store(t, &why))
        qWarning().noquote() << why;
    return code;
}

// The stored XML of the last record.
QByteArray lastRecordXml()
{
    bool ok = false;
    const QVector<Records::Record> all = RecordDAO::records(&ok);
    return ok && !all.isEmpty() ? all.last().xml : QByteArray();
}
} // namespace

class TestInvoiceInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data() { TestServer::addEngineRows(); }
    void init()
    {
        QFETCH_GLOBAL(bool, server);
        QString why;
        QVERIFY2(TestServer::engineReady(server, &why), qPrintable(why));
        QVERIFY2(!newCompany(server, &why).isEmpty(), qPrintable(why));
    }

    // Each input the agency would refuse is refused when the invoice is issued, saying why,
    // and nothing is written: the draft stays as it was, no record, no number.
    void anInvalidInvoiceIsRefusedBeforeAnythingIsWritten_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("reason");
        QTest::newRow("NIF del cliente erróneo") << "client nif"
                                                 << "identificación del cliente no es válida";
        QTest::newRow("NIF de la empresa erróneo") << "company nif"
                                                   << "NIF de la empresa no es válido";
        QTest::newRow("serie con eñe") << "series Ñ"
                                       << "caracteres que el número de una factura no admite";
        QTest::newRow("serie con tilde") << "series á"
                                         << "caracteres que el número";
        QTest::newRow("serie de 80 caracteres") << "series 80"
                                                << "tiene 80 caracteres";
        QTest::newRow("fecha dentro de 30 días") << "date ahead"
                                                 << "posterior a hoy";
        QTest::newRow("fecha anterior a los registros") << "date 2024"
                                                        << "anterior al 28/10/2024";
        QTest::newRow("rectificativa en la serie A") << "rectifying in A"
                                                     << "una rectificativa va en una serie propia";
        QTest::newRow("ordinaria en la serie R") << "ordinary in R"
                                                 << "una factura ordinaria va en otra serie";
        QTest::newRow("rectificativa R5") << "R5"
                                          << "facturas simplificadas";
        QTest::newRow("tipo de rectificativa inexistente") << "R9"
                                                           << "no existe";
        QTest::newRow("exenta sin causa") << "exempt without cause"
                                          << "exenta de IVA sin su causa";
        QTest::newRow("causa de exención inexistente") << "exempt E9"
                                                       << "«E9» de la línea 1 no existe";
        QTest::newRow("IVA del 16 %") << "rate 16"
                                      << "que la ley no tiene";
        QTest::newRow("IVA del 5 % en 2027") << "rate 5"
                                             << "que la ley no tiene";
        QTest::newRow("operación posterior fuera del régimen 14") << "operation later"
                                                                  << "solo cabe en el régimen 14";
        QTest::newRow("régimen 14 sin certificación") << "14 without certification"
                                                      << "no factura ninguna";
        QTest::newRow("régimen 14 a quien no es administración")
            << "14 to a company"
            << "marque al cliente como «Administración pública»";
        QTest::newRow("régimen 14 con NIF de sociedad") << "14 with a company's nif"
                                                        << "empieza por P, Q, S o V";
        QTest::newRow("régimen 14 sin devengo posterior") << "14 without accrual"
                                                          << "posterior a la de la factura";
        QTest::newRow("régimen inexistente") << "regime 02"
                                             << "no lo ofrece cuadrix";
        QTest::newRow("NIF-IVA mal formado") << "vat number"
                                             << "forma de un NIF-IVA";
        QTest::newRow("cliente de España con otro documento")
            << "spanish document"
            << "pasaporte (03) o como no censado (07)";
        QTest::newRow("13 combinaciones de IVA") << "13 groups"
                                                 << "12 como mucho";
    }
    void anInvalidInvoiceIsRefusedBeforeAnythingIsWritten()
    {
        QFETCH(QString, change);
        QFETCH(QString, reason);
        QString why;
        InvoiceDocument d = draft();
        InvoiceHeader &h = d.header;
        int id = 0;
        if (change == "client nif") {
            h.customerTaxCode = QStringLiteral("H26000005");
        } else if (change == "company nif") {
            // As a file made before the check keeps it.
            QVERIFY(exec("UPDATE ENTERPRISESINFO SET CIF = 'B12345678'"));
        } else if (change == "series Ñ") {
            h.series = QStringLiteral("Ñ");
        } else if (change == "series á") {
            h.series = QStringLiteral("Obra-á");
        } else if (change == "series 80") {
            h.series = QString(80, QLatin1Char('A'));
        } else if (change == "date ahead") {
            h.issuedOn = QDate::currentDate().addDays(30);
        } else if (change == "date 2024") {
            h.issuedOn = QDate(2024, 10, 1);
        } else if (change == "rectifying in A" || change == "R5" || change == "R9") {
            const InvoiceDocument original = issuedInvoice(draft(), &why);
            QVERIFY2(original.header.id > 0, qPrintable(why));
            InvoiceDocument r;
            QVERIFY2(InvoiceDAO::makeRectifying(original.header.id, RectifyKind::Difference,
                                                QStringLiteral("Precio"), r, &why),
                     qPrintable(why));
            r.lines = {line(-100)};
            if (change == "rectifying in A")
                r.header.series = QStringLiteral("A");
            else
                r.header.rectifyType = change;
            d = r;
        } else if (change == "ordinary in R") {
            const InvoiceDocument original = issuedInvoice(draft(), &why);
            QVERIFY2(original.header.id > 0, qPrintable(why));
            InvoiceDocument r;
            QVERIFY(InvoiceDAO::makeRectifying(original.header.id, RectifyKind::Difference,
                                               QStringLiteral("Precio"), r, &why));
            r.lines = {line(-100)};
            QVERIFY2(issuedInvoice(r, &why).header.isIssued(), qPrintable(why));
            h.series = QStringLiteral("R");
        } else if (change == "exempt without cause") {
            d.lines = {line(100, 0, VatKind::Exempt)};
        } else if (change == "exempt E9") {
            d.lines = {line(100, 0, VatKind::Exempt, QStringLiteral("E9"))};
        } else if (change == "rate 16") {
            d.lines = {line(100, 16)};
        } else if (change == "rate 5") {
            d.lines = {line(100, 5)};
        } else if (change == "operation later") {
            h.issuedOn = QDate::currentDate().addDays(-1);
            h.operationOn = QDate::currentDate();
        } else if (change.startsWith("14")) {
            h.regime = QStringLiteral("14");
            h.certificationId = change == "14 without certification" ? 0 : 7;
            h.operationOn = QDate::currentDate().addDays(60);
            h.customerCode =
                client(QStringLiteral("AYTO"), QStringLiteral("Ayuntamiento"), QStringLiteral("ES"),
                       QString(), change == "14 with a company's nif" ? "B12345674" : "P2600100H",
                       change != "14 to a company");
            if (change == "14 without accrual")
                h.operationOn = QDate();
        } else if (change == "regime 02") {
            h.regime = QStringLiteral("02");
        } else if (change == "vat number") {
            h.customerIdType = QStringLiteral("02");
            h.customerCountry = QStringLiteral("FR");
            h.customerTaxCode = QStringLiteral("FR123");
        } else if (change == "spanish document") {
            h.customerIdType = QStringLiteral("04");
            h.customerCountry = QStringLiteral("ES");
            h.customerTaxCode = QStringLiteral("123456");
        } else if (change == "13 groups") {
            // Four rates charged, six causes of exemption, three rates reverse charged.
            d.lines.clear();
            for (double rate : {21.0, 10.0, 4.0, 0.0})
                d.lines.append(line(100, rate));
            for (const char *cause : {"E1", "E2", "E3", "E4", "E5", "E6"})
                d.lines.append(line(100, 0, VatKind::Exempt, QString::fromLatin1(cause)));
            for (double rate : {21.0, 10.0, 4.0})
                d.lines.append(line(100, rate, VatKind::ReverseCharge));
        }
        id = storedDraft(d);
        QVERIFY(id > 0);

        const QString invoiceRow =
            QStringLiteral("SELECT * FROM SALEDOCUMENT WHERE ID = %1").arg(id);
        const QList<QVariantList> before = rows(invoiceRow);
        const QList<QVariantList> linesBefore = rows("SELECT * FROM SALEDOCUMENTDATA");
        const QList<QVariantList> recordsBefore = rows("SELECT * FROM INVOICERECORD");
        QVERIFY(!InvoiceDAO::issue(id, &why));
        QVERIFY2(why.contains(reason), qPrintable(why));
        QCOMPARE(rows(invoiceRow), before);
        QCOMPARE(rows("SELECT * FROM SALEDOCUMENTDATA"), linesBefore);
        QCOMPARE(rows("SELECT * FROM INVOICERECORD"), recordsBefore);
        InvoiceDocument back;
        QVERIFY(InvoiceDAO::load(id, back));
        QVERIFY(!back.header.isIssued());
    }

    // A tax code typed in small letters, with blanks or hyphens, goes into the invoice, its
    // record (and so the fingerprint), its XML and its QR code as the agency writes it.
    void taxCodesAreWrittenInCapitals()
    {
        const QString lower = companyTaxCode.toLower();
        QVERIFY(exec(QStringLiteral("UPDATE ENTERPRISESINFO SET CIF = ' %1 '").arg(lower)));
        InvoiceDocument d = draft();
        d.header.customerTaxCode = QStringLiteral("h-2600000 0");
        QString why;
        const InvoiceDocument done = issuedInvoice(d, &why);
        QVERIFY2(done.header.isIssued(), qPrintable(why));
        QCOMPARE(done.header.issuerTaxCode, companyTaxCode);
        QCOMPARE(done.header.customerTaxCode, QStringLiteral("H26000000"));
        InvoiceDocument back;
        QVERIFY(InvoiceDAO::load(done.header.id, back));
        QCOMPARE(back.header.issuerTaxCode, companyTaxCode);

        bool ok = false;
        const Records::Record record = RecordDAO::records(&ok).last();
        QCOMPARE(record.issuerTaxCode, companyTaxCode);
        QVERIFY(Records::hashedText(record).startsWith("IDEmisorFactura=" + companyTaxCode + "&"));
        QCOMPARE(record.hash, Records::fingerprintOf(record));
        QCOMPARE(elementTexts(record.xml, "IDEmisorFactura"), QStringList{companyTaxCode});
        QCOMPARE(elementTexts(record.xml, "IDDestinatario"),
                 QStringList{"Comunidad de vecinos Portales 5 H26000000"});
        const QString url = InvoiceQr::url(back, InvoiceQr::Service::Production);
        QVERIFY2(url.contains("nif=" + companyTaxCode + "&"), qPrintable(url));
        QVERIFY(RecordDAO::check().whole);
    }

    // "A " and "A" are one series, in a draft saved now or in one stored before with blanks.
    void aSeriesIsOneWhateverBlanksSurroundIt()
    {
        const QString year = QString::number(QDate::currentDate().year());
        QString why;
        InvoiceDocument spaced = draft();
        spaced.header.series = QStringLiteral("A ");
        const InvoiceDocument first = issuedInvoice(spaced, &why);
        QVERIFY2(first.header.isIssued(), qPrintable(why));
        QCOMPARE(Invoices::fullNumber(first.header), "A-" + year + "-0001");
        InvoiceDocument plain = draft();
        plain.header.series = QStringLiteral(" A");
        const InvoiceDocument second = issuedInvoice(plain, &why);
        QCOMPARE(Invoices::fullNumber(second.header), "A-" + year + "-0002");
        // A draft whose series was stored with blanks by an earlier version.
        const int old = storedDraft(draft());
        QVERIFY(
            exec(QStringLiteral("UPDATE SALEDOCUMENT SET SERIES = 'A  ' WHERE ID = %1").arg(old)));
        InvoiceDocument third;
        QVERIFY2(InvoiceDAO::issue(old, &why, QDate(), &third), qPrintable(why));
        QCOMPARE(Invoices::fullNumber(third.header), "A-" + year + "-0003");
        QCOMPARE(rows("SELECT DISTINCT SERIES FROM SALEDOCUMENT WHERE NUMBER > 0"),
                 QList<QVariantList>{{"A"}});
    }

    // A client without a Spanish NIF is stored with its document, and the invoice carries it
    // from the list at issue: in its record as IDOtro (country, kind, number), not as a NIF.
    void aClientWithoutSpanishNifIsToldByItsDocument_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("id");
        QTest::newRow("NIF-IVA francés") << "FR"
                                         << "02"
                                         << "fr 123 456 789 01"
                                         << "FR12345678901";
        QTest::newRow("pasaporte de EE. UU.") << "US"
                                              << "03"
                                              << " 5123-45 "
                                              << "5123-45";
        QTest::newRow("no censado") << "ES"
                                    << "07"
                                    << "12345678-z"
                                    << "12345678Z";
    }
    void aClientWithoutSpanishNifIsToldByItsDocument()
    {
        QFETCH(QString, country);
        QFETCH(QString, type);
        QFETCH(QString, typed);
        QFETCH(QString, id);
        InvoiceDocument d = draft();
        d.header.customerCode =
            client(QStringLiteral("EXT"), QStringLiteral("Cliente de fuera"), country, type, typed);
        // What the draft said of it is replaced by the list's at issue.
        d.header.customerTaxCode = QStringLiteral("H26000000");
        QString why;
        const InvoiceDocument done = issuedInvoice(d, &why);
        QVERIFY2(done.header.isIssued(), qPrintable(why));
        QCOMPARE(done.header.customerCountry, country);
        QCOMPARE(done.header.customerIdType, type);
        QCOMPARE(done.header.customerTaxCode, id);
        const QByteArray xml = lastRecordXml();
        QCOMPARE(elementTexts(xml, "IDOtro"), QStringList{country + " " + type + " " + id});
        QCOMPARE(elementTexts(xml, "IDDestinatario"),
                 QStringList{"Comunidad de vecinos Portales 5 " + country + " " + type + " " + id});
        // The only NIF element is the producer's: none for the client.
        QCOMPARE(elementTexts(xml, "NIF").size(), 1);
    }

    // The list of third parties refuses a tax code the agency would refuse, saying why, and
    // stores the others as the agency writes them.
    void aThirdPartyIsStoredWithACodeTheAgencyTakes()
    {
        ThirdDAO::Data t;
        t.name = QStringLiteral("Reformas");
        t.cif = QStringLiteral("B12345678");
        QString why;
        QVERIFY(!ThirdDAO::store(t, &why));
        QVERIFY2(why.contains("El NIF no es válido") && why.contains("tipo de identificación"),
                 qPrintable(why));
        t.countryId = QStringLiteral("FR");
        t.idType = QStringLiteral("02");
        t.cif = QStringLiteral("FR123");
        QVERIFY(!ThirdDAO::store(t, &why));
        QVERIFY2(why.contains("NIF-IVA"), qPrintable(why));
        QCOMPARE(rows("SELECT COUNT(*) FROM THIRD"), QList<QVariantList>{{0}});
        t.countryId = QStringLiteral("es");
        t.idType.clear();
        t.cif = QStringLiteral("b 1234567-4");
        QVERIFY2(ThirdDAO::store(t, &why), qPrintable(why));
        QCOMPARE(t.cif, QStringLiteral("B12345674"));
        ThirdDAO::Data back;
        QVERIFY(ThirdDAO::read(t.id, back));
        QCOMPARE(back.cif, QStringLiteral("B12345674"));
        QCOMPARE(back.countryId, QStringLiteral("ES"));
        // One without a tax code yet is stored: it is asked for when an invoice is issued.
        ThirdDAO::Data none;
        none.name = QStringLiteral("Sin NIF todavía");
        QVERIFY2(ThirdDAO::store(none, &why), qPrintable(why));
    }

    // A rectifying invoice is recorded as the kind chosen for it; R1 unless chosen.
    void theKindOfRectificationIsRecorded_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("recorded");
        QTest::newRow("sin elegir") << ""
                                    << "R1";
        QTest::newRow("R2") << "R2"
                            << "R2";
        QTest::newRow("R3") << "R3"
                            << "R3";
        QTest::newRow("R4") << "R4"
                            << "R4";
    }
    void theKindOfRectificationIsRecorded()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, recorded);
        QString why;
        const InvoiceDocument original = issuedInvoice(draft(), &why);
        QVERIFY2(original.header.isIssued(), qPrintable(why));
        InvoiceDocument r;
        QVERIFY2(InvoiceDAO::makeRectifying(original.header.id, RectifyKind::Difference,
                                            QStringLiteral("Precio"), r, &why, chosen),
                 qPrintable(why));
        QCOMPARE(r.header.series, QStringLiteral("R"));
        QCOMPARE(r.header.rectifyType, recorded);
        r.lines = {line(-100)};
        const InvoiceDocument done = issuedInvoice(r, &why);
        QVERIFY2(done.header.isIssued(), qPrintable(why));
        QCOMPARE(Records::invoiceType(done.header), recorded);
        bool ok = false;
        const Records::Record record = RecordDAO::records(&ok).last();
        QCOMPARE(record.type, recorded);
        QVERIFY(Records::hashedText(record).contains("&TipoFactura=" + recorded + "&"));
        QCOMPARE(elementTexts(record.xml, "TipoFactura"), QStringList{recorded});
        QVERIFY(RecordDAO::check().whole);
    }

    // A certification for a public administration goes under regime 14, with the day its VAT
    // falls due as the operation's date; another line's exemption for an export under 02.
    void aPublicWorkIsRecordedUnderRegime14()
    {
        InvoiceDocument d = draft({line(1000), line(300, 0, VatKind::Exempt, "E2")});
        d.header.customerCode =
            client(QStringLiteral("AYTO"), QStringLiteral("Ayuntamiento"), QStringLiteral("ES"),
                   QString(), QStringLiteral("p2600100h"), true);
        d.header.regime = QStringLiteral("14");
        d.header.certificationId = 3;
        const QDate due = QDate::currentDate().addDays(90);
        d.header.operationOn = due;
        QString why;
        const InvoiceDocument done = issuedInvoice(d, &why);
        QVERIFY2(done.header.isIssued(), qPrintable(why));
        QCOMPARE(done.header.regime, QStringLiteral("14"));
        const QByteArray xml = lastRecordXml();
        QCOMPARE(elementTexts(xml, "ClaveRegimen"), (QStringList{"14", "02"}));
        QCOMPARE(elementTexts(xml, "FechaOperacion"), QStringList{Records::dateText(due)});
        QCOMPARE(elementTexts(xml, "OperacionExenta"), QStringList{"E2"});
        QCOMPARE(elementTexts(xml, "NIF").mid(0, 1), QStringList{"P2600100H"});
    }

    // Each computer has its own installation number for a company, the same each time; the
    // records it writes carry it. The computer is named by a fingerprint, not its own id.
    void eachComputerHasItsOwnInstallationNumber()
    {
        const QString here = InstallationDAO::thisMachine();
        QCOMPARE(here.size(), 64);
        const QByteArray machineId = QSysInfo::machineUniqueId();
        if (!machineId.isEmpty())
            QVERIFY(!here.contains(QString::fromLatin1(machineId), Qt::CaseInsensitive));
        QString why;
        const QString number = InstallationDAO::number(&why);
        QVERIFY2(!number.isEmpty(), qPrintable(why));
        QVERIFY2(QRegularExpression("^1-\\d{14}$").match(number).hasMatch(), qPrintable(number));
        QCOMPARE(InstallationDAO::number(), number);
        const QString other = InstallationDAO::numberFor(QStringLiteral("otro equipo"), &why);
        QVERIFY2(QRegularExpression("^2-\\d{14}$").match(other).hasMatch(), qPrintable(other));
        QCOMPARE(InstallationDAO::numberFor(QStringLiteral("otro equipo")), other);
        QCOMPARE(rows("SELECT COUNT(*) FROM INSTALLATION"), QList<QVariantList>{{2}});

        const InvoiceDocument done = issuedInvoice(draft(), &why);
        QVERIFY2(done.header.isIssued(), qPrintable(why));
        QCOMPARE(elementTexts(lastRecordXml(), "NumeroInstalacion"), QStringList{number});
        Records::Event event;
        QVERIFY2(RecordDAO::appendEvent(Records::eventStarted, QString(), &why, &event),
                 qPrintable(why));
        QCOMPARE(event.installation, number);
        QCOMPARE(rows("SELECT COUNT(*) FROM INSTALLATION"), QList<QVariantList>{{2}});
    }

    // What the records say of the software: the producer the build names (a valid NIF), the
    // system's two characters, and whether this computer keeps more than one taxpayer's
    // invoicing, worked out from the companies it lists.
    void theSoftwareIsTheBuildsAndTheTaxpayersAreCounted()
    {
        const Records::Software software = InstallationDAO::software();
        QVERIFY2(TaxId::isValid(software.producerTaxCode), qPrintable(software.producerTaxCode));
        QVERIFY(!software.producerName.isEmpty());
        QVERIFY(QRegularExpression("^[A-Z0-9]{2}$").match(software.id).hasMatch());
        QCOMPARE(software.installation, InstallationDAO::number());

        // This company alone in the list: one taxpayer.
        QString why;
        for (const CompanyEntry &c : Companies::registered()) {
            if (c.dbName != companyDb)
                QVERIFY2(Companies::removeFromMaster(c.dbName, &why), qPrintable(why));
        }
        QVERIFY(!InstallationDAO::software().severalTaxpayers);
        QString issuedWhy;
        InvoiceDocument done = issuedInvoice(draft(), &issuedWhy);
        QVERIFY2(done.header.isIssued(), qPrintable(issuedWhy));
        QCOMPARE(elementTexts(lastRecordXml(), "IndicadorMultiplesOT"), QStringList{"N"});
        QCOMPARE(elementTexts(lastRecordXml(), "TipoUsoPosibleMultiOT"), QStringList{"S"});
        // Another company listed, another NIF: several.
        Statement listed(Connections::master(),
                         "INSERT INTO ENTERPRISES (NAME, CIF, DBNAME, PATH) VALUES ('Otra "
                         "empresa, S.L.', :CIF, 'OTRA', '')",
                         QStringLiteral("fixture"));
        QVERIFY(listed.bind(":CIF", entityTaxCode('B', 2799999)).exec());
        QVERIFY(InstallationDAO::software().severalTaxpayers);
        done = issuedInvoice(draft(), &issuedWhy);
        QVERIFY2(done.header.isIssued(), qPrintable(issuedWhy));
        QCOMPARE(elementTexts(lastRecordXml(), "IndicadorMultiplesOT"), QStringList{"S"});
    }
};

CUADRIX_CORE_TEST_MAIN(TestInvoiceInput)
#include "tst_invoiceinput.moc"
