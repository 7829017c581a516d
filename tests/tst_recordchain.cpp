// The chain of records as a whole, on a file and on a server: what the check finds when rows are
// changed behind the program (every guard taken away), the look at the end of the chain before
// each record (a break told once, then the chain goes on), every way around an issue refused by
// the database (and on a server, for a team member, by its rights), and the events the program
// logs of its own work: the copy put back, the summary, the start and the end.
// With every trigger taken away the tables are changed as someone with the file could (a field,
// a record in the middle, the last, the last two, all, two swapped, a tail rewritten with its
// fingerprints, the last and its head, the last event, a line's price or text, a line deleted,
// the client's name or NIF, an issued invoice without a record): the check finds each at the
// right place, with its words, and logs it. A break at the end of the chain (the last deleted,
// changed, rewritten, made in the future, the one before it deleted) is refused once, logged,
// then chained after the head. A team member with the README's rights issues, cancels and is
// paid through the program and changes nothing by statements of their own or through the
// server's functions. Each EventData element in a RegistroEvento validates against
// EventosSIF.xsd (xmllint).
#include "agencyschemas.h"
#include "companysql.h"
#include "coretestmain.h"
#include "databaseprobe.h"
#include "invoicefixtures.h"
#include "taxcodes.h"
#include "testserver.h"

#include "core/billing/eventdata.h"
#include "core/billing/invoice.h"
#include "core/billing/invoicedrafts.h"
#include "core/billing/recordchain.h"
#include "core/billing/records.h"
#include "core/data/companies.h"
#include "core/data/connections.h"
#include "core/data/dialect.h"
#include "core/data/invoicedao.h"
#include "core/data/recorddao.h"
#include "core/data/recordsession.h"
#include "core/data/statement.h"

#include <QFile>
#include <QProcess>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace cuadrix::test;

namespace {
int serial = 0;
QString companyTaxCode;

QString newCompany(bool server, QString *why)
{
    const int n = ++serial;
    const EnterpriseDAO::Data d = issuer(
        QStringLiteral("Construcciones Iregua %1, S.L.").arg(n), entityTaxCode('B', 3200000 + n),
        QStringLiteral("Avenida de la Paz 4"), QStringLiteral("26004"), QStringLiteral("Logroño"));
    companyTaxCode = d.cif;
    return makeCompany(server, d, why);
}

InvoiceDocument draft(const QVector<InvoiceLine> &lines)
{
    InvoiceDocument d = InvoiceDrafts::blank(QDate::currentDate());
    d.header.customerCode = QStringLiteral("C7");
    d.header.customerName = QStringLiteral("Bodegas del Najerilla, S.A.");
    d.header.customerTaxCode = cuadrix::test::entityTaxCode('A', 2600000);
    d.header.customerAddress = QStringLiteral("Carretera de Nájera 2, 26300 Nájera");
    d.header.title = QStringLiteral("Nave de crianza");
    d.lines = lines;
    return d;
}

bool onServer()
{
    return Dialect::onServer(Connections::company());
}

// Every row of the tables an issue, a payment or a record writes, to tell that nothing changed.
QList<QVariantList> everything()
{
    QList<QVariantList> all;
    for (const char *table : {"SALEDOCUMENT", "SALEDOCUMENTDATA", "INVOICEPAYMENT", "INVOICERECORD",
                              "RECORDEVENT", "RECORDHEAD"}) {
        QList<QVariantList> of = rows(QStringLiteral("SELECT * FROM %1").arg(table));
        std::sort(of.begin(), of.end(), [](const QVariantList &a, const QVariantList &b) {
            return QVariant(a).toStringList() < QVariant(b).toStringList();
        });
        all += of;
    }
    return all;
}

// Takes every trigger of the company away, as someone with the file (or the tables' owner)
// can.
bool dropEveryGuard()
{
    if (onServer()) {
        for (const QVariantList &t : rows("SELECT t.tgname, c.relname FROM pg_trigger t JOIN "
                                          "pg_class c ON c.oid = t.tgrelid WHERE NOT "
                                          "t.tgisinternal")) {
            if (!exec(QStringLiteral("drop trigger %1 on %2")
                          .arg(t.at(0).toString(), t.at(1).toString())))
                return false;
        }
        return true;
    }
    for (const QVariantList &t : rows("SELECT name FROM sqlite_master WHERE type = 'trigger'")) {
        if (!exec(QStringLiteral("DROP TRIGGER %1").arg(t.at(0).toString())))
            return false;
    }
    return true;
}

// Rewrites the records from `from` on with `total` for the record at `from`, every fingerprint
// worked out again over the rows as changed and chained as they now are: a tail rewritten.
bool rehashFrom(int from, const QString &total)
{
    bool ok = false;
    QVector<Records::Record> all = RecordDAO::records(&ok);
    if (!ok)
        return false;
    QString previous = from > 1 ? all.at(from - 2).hash : QString();
    for (int i = from - 1; i < all.size(); ++i) {
        Records::Record r = all.at(i);
        if (r.position == from)
            r.total = total;
        r.previous = previous;
        r.hash = Records::fingerprintOf(r);
        if (!exec(QStringLiteral("UPDATE INVOICERECORD SET TOTAL = '%1', PREVIOUS_HASH = '%2', "
                                 "HASH = '%3' WHERE POSITION = %4")
                      .arg(r.total, r.previous, r.hash)
                      .arg(r.position)))
            return false;
        previous = r.hash;
    }
    return true;
}

// The folder of the agency's documents.
QString agencyFolder()
{
    return AgencySchemas::folder();
}

// A RegistroEvento around `data` (an event's own, EventData), as the agency's schema has it,
// its signature a stand-in of the right shape: what makes the element valid in its place.
QByteArray eventRecord(const QString &type, const QByteArray &data)
{
    const QByteArray sf = Records::eventsNamespace;
    QByteArray own = data;
    // The element declares its namespace itself: it goes in as it is.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sf:RegistroEvento xmlns:sf=\"" + sf +
           "\" xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><sf:IDVersion>1.0</sf:IDVersion>"
           "<sf:Evento><sf:SistemaInformatico><sf:NombreRazon>Productor</sf:NombreRazon>"
           "<sf:NIF>B99999999</sf:NIF><sf:IdSistemaInformatico>CX</sf:IdSistemaInformatico>"
           "<sf:Version>1</sf:Version><sf:NumeroInstalacion>1</sf:NumeroInstalacion>"
           "</sf:SistemaInformatico><sf:ObligadoEmision><sf:NombreRazon>Empresa</sf:NombreRazon>"
           "<sf:NIF>B32000001</sf:NIF></sf:ObligadoEmision>"
           "<sf:FechaHoraHusoGenEvento>2027-01-02T10:00:00+01:00</sf:FechaHoraHusoGenEvento>"
           "<sf:TipoEvento>" +
           type.toUtf8() + "</sf:TipoEvento>" + own +
           "<sf:Encadenamiento><sf:PrimerEvento>S</sf:PrimerEvento></sf:Encadenamiento>"
           "<sf:TipoHuella>01</sf:TipoHuella><sf:HuellaEvento>X</sf:HuellaEvento>"
           "<ds:Signature><ds:SignedInfo><ds:CanonicalizationMethod "
           "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/><ds:SignatureMethod "
           "Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/><ds:Reference "
           "URI=\"\"><ds:DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>"
           "<ds:DigestValue>AAAA</ds:DigestValue></ds:Reference></ds:SignedInfo>"
           "<ds:SignatureValue>AAAA</ds:SignatureValue></ds:Signature></sf:Evento>"
           "</sf:RegistroEvento>\n";
}
} // namespace

class TestRecordChain : public QObject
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

    // Four invoices issued and two events; then, every guard taken away, one change made
    // straight in the tables: the check finds it each time, and says where.
    void tamperingIsFoundAndSaysWhere_data()
    {
        QTest::addColumn<QString>("tamper");
        QTest::addColumn<QString>("chain");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("unrecorded"); // issued invoices left without a record
        QTest::newRow("un dato cambiado")
            << "UPDATE INVOICERECORD SET INVOICE_DATE = '01-01-2020' WHERE POSITION = 2"
            << "registros" << 2 << "su huella no corresponde a sus datos" << 0;
        QTest::newRow("uno de en medio borrado") << "DELETE FROM INVOICERECORD WHERE POSITION = 2"
                                                 << "registros" << 3 << "falta el registro 2" << 1;
        QTest::newRow("el último borrado")
            << "DELETE FROM INVOICERECORD WHERE POSITION = 4"
            << "registros" << 4 << "falta el registro 4 (la cadena llegaba al 4)" << 1;
        QTest::newRow("los dos últimos borrados")
            << "DELETE FROM INVOICERECORD WHERE POSITION >= 3"
            << "registros" << 3 << "faltan los registros 3 a 4 (la cadena llegaba al 4)" << 2;
        QTest::newRow("todos borrados")
            << "DELETE FROM INVOICERECORD"
            << "registros" << 1 << "faltan los registros 1 a 4 (la cadena llegaba al 4)" << 4;
        QTest::newRow("dos intercambiados")
            << "UPDATE INVOICERECORD SET POSITION = 99 WHERE POSITION = 2;"
               "UPDATE INVOICERECORD SET POSITION = 2 WHERE POSITION = 3;"
               "UPDATE INVOICERECORD SET POSITION = 3 WHERE POSITION = 99"
            << "registros" << 2 << "no enlaza con la huella del anterior" << 0;
        QTest::newRow("la cola rehecha con sus huellas")
            << "rehash 3"
            << "registros" << 4 << "no es el que se escribió" << 0;
        QTest::newRow("el último y el final anotado borrados")
            << "DELETE FROM INVOICERECORD WHERE POSITION = 4;"
               "DELETE FROM RECORDHEAD WHERE CHAIN = 'R'"
            << "registros" << 3 << "no consta dónde termina la cadena" << 1;
        // The events: the two of the test, and the check's run (03, 05).
        QTest::newRow("el último evento borrado")
            << "DELETE FROM RECORDEVENT WHERE POSITION = 4"
            << "eventos" << 4 << "falta el registro 4 (la cadena llegaba al 4)" << 0;
        QTest::newRow("el precio de una línea cambiado")
            << "UPDATE SALEDOCUMENTDATA SET ELEMENT_PRICE = 2 WHERE ID = 1 AND "
               "SALEDOCUMENT_CODE = (SELECT CODE FROM SALEDOCUMENT WHERE NUMBER = 2)"
            << "registros" << 2
            << "sus líneas suman 26,62 € de total (4,62 € de IVA) y su registro dice 266,20 €" << 0;
        QTest::newRow("una línea borrada")
            << "DELETE FROM SALEDOCUMENTDATA WHERE ID = 2 AND SALEDOCUMENT_CODE = "
               "(SELECT CODE FROM SALEDOCUMENT WHERE NUMBER = 3)"
            << "registros" << 3 << "sus líneas suman" << 0;
        QTest::newRow("el texto de una línea cambiado")
            << "UPDATE SALEDOCUMENTDATA SET ELEMENT_DESCRIPTION = 'Otra cosa' WHERE "
               "SALEDOCUMENT_CODE = (SELECT CODE FROM SALEDOCUMENT WHERE NUMBER = 1)"
            << "registros" << 1 << "lo que imprime ya no es lo que se emitió" << 0;
        QTest::newRow("el cliente cambiado")
            << "UPDATE SALEDOCUMENT SET CUSTOMER_NAME = 'Otro cliente' WHERE NUMBER = 4"
            << "registros" << 4 << "el cliente es «Otro cliente»" << 0;
        QTest::newRow("el NIF del cliente cambiado")
            << "UPDATE SALEDOCUMENT SET CUSTOMER_TAXCODE = 'B00000000' WHERE NUMBER = 1"
            << "registros" << 1 << "el NIF del cliente es «B00000000»" << 0;
        QTest::newRow("una factura emitida sin registro")
            << "INSERT INTO SALEDOCUMENT (TYPE, CODE, TITLE, CUSTOMER_CODE, CUSTOMER_NAME, "
               "SERIES, FISCAL_YEAR, NUMBER, ISSUED_ON, ISSUER_TAXCODE) VALUES ('FA', 'X9', "
               "'Colada', 'C7', 'Bodegas', 'A', 2027, 9, '2027-01-02', '%1')"
            << "registros" << 0 << "la factura A-2027-0009 está emitida y no tiene su registro"
            << 1;
    }
    void tamperingIsFoundAndSaysWhere()
    {
        QFETCH(QString, tamper);
        QFETCH(QString, chain);
        QFETCH(int, position);
        QFETCH(QString, fault);
        QFETCH(int, unrecorded);
        QString why;
        for (double price : {100.0, 200.0, 300.0, 400.0})
            QVERIFY2(issuedInvoice(draft({invoiceLine("Hormigón", 1, price),
                                          invoiceLine("Encofrado", 2, 10)}),
                                   &why)
                             .header.id > 0,
                     qPrintable(why));
        for (int i = 0; i < 2; ++i)
            QVERIFY2(RecordDAO::appendEvent(Records::eventOther, QStringLiteral("prueba"), &why),
                     qPrintable(why));
        RecordDAO::Check check = RecordDAO::check();
        QVERIFY2(check.whole, qPrintable(check.text()));

        QVERIFY(dropEveryGuard());
        if (tamper.startsWith("rehash"))
            QVERIFY(rehashFrom(3, QStringLiteral("1.00")));
        else
            for (const QString &sql :
                 (tamper.contains("%1") ? tamper.arg(companyTaxCode) : tamper).split(';'))
                QVERIFY2(exec(sql, &why), qPrintable(why));

        check = RecordDAO::check();
        QVERIFY(check.read);
        QVERIFY(!check.whole);
        QCOMPARE(check.chain, chain);
        QCOMPARE(check.issuer, companyTaxCode);
        QCOMPARE(check.position, position);
        QVERIFY2(check.fault.contains(fault), qPrintable(check.fault));
        // Said where, in words: the record, or the invoices without one.
        if (position > 0)
            QVERIFY2(check.text().contains(
                         QStringLiteral("rotos en el registro %1: ").arg(position) + check.fault),
                     qPrintable(check.text()));
        QCOMPARE(check.unrecorded.size(), unrecorded);
        if (unrecorded > 0)
            QVERIFY2(check.text().contains("Facturas emitidas sin su registro de alta: " +
                                           check.unrecorded.join(", ")),
                     qPrintable(check.text()));
        // Each anomaly is logged with what identifies it and the agency's code of its kind.
        for (const RecordChain::Finding &f : check.findings) {
            QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM RECORDEVENT WHERE FINDING = "
                                           "'%1'")
                                .arg(f.key))
                         .toInt(),
                     1);
            QVERIFY2(!f.anomaly.isEmpty(), qPrintable(f.key));
        }
    }

    // Before a record, the end of the chain is looked at: a break there is refused once, said
    // and logged; issuing again goes on, after what was really written last, and the same break
    // is not told again.
    void aBreakAtTheEndIsToldOnceAndTheChainGoesOn_data()
    {
        QTest::addColumn<QString>("tamper");
        QTest::addColumn<QString>("told");
        QTest::addColumn<int>("nextPosition");
        QTest::newRow("el último borrado") << "DELETE FROM INVOICERECORD WHERE POSITION = 3"
                                           << "falta el registro 3" << 4;
        QTest::newRow("un dato del último cambiado")
            << "UPDATE INVOICERECORD SET TOTAL = '1.00' WHERE POSITION = 3"
            << "su huella no corresponde a sus datos" << 4;
        QTest::newRow("el anterior al último borrado")
            << "DELETE FROM INVOICERECORD WHERE POSITION = 2"
            << "falta el registro 2" << 4;
        QTest::newRow("el último rehecho con su huella") << "rehash 3"
                                                         << "no es el que se escribió" << 4;
        QTest::newRow("el último hecho más tarde que ahora")
            << "future 3"
            << "después de la hora de este equipo" << 4;
    }
    void aBreakAtTheEndIsToldOnceAndTheChainGoesOn()
    {
        QFETCH(QString, tamper);
        QFETCH(QString, told);
        QFETCH(int, nextPosition);
        QString why;
        for (double price : {100.0, 200.0, 300.0})
            QVERIFY2(issuedInvoice(draft({invoiceLine("Obra", 1, price)}), &why).header.id > 0,
                     qPrintable(why));
        bool ok = false;
        const QString lastHash = RecordDAO::records(&ok).last().hash;
        QVERIFY(dropEveryGuard());
        if (tamper == QLatin1String("rehash 3")) {
            QVERIFY(rehashFrom(3, QStringLiteral("9.99")));
        } else if (tamper == QLatin1String("future 3")) {
            // Made two hours from now (a clock ahead), its fingerprint and the end kept whole.
            Records::Record last = RecordDAO::records(&ok).last();
            last.moment = Records::momentText(QDateTime::currentDateTime().addSecs(7200));
            last.hash = Records::fingerprintOf(last);
            QVERIFY(exec(QStringLiteral("UPDATE INVOICERECORD SET GENERATED_AT = '%1', HASH = "
                                        "'%2' WHERE POSITION = 3")
                             .arg(last.moment, last.hash)));
            QVERIFY(exec(QStringLiteral("UPDATE RECORDHEAD SET HASH = '%1' WHERE CHAIN = 'R'")
                             .arg(last.hash)));
        } else {
            QVERIFY(exec(tamper));
        }
        const QString endHash = scalar("SELECT HASH FROM RECORDHEAD WHERE CHAIN = 'R'").toString();

        InvoiceDocument next = draft({invoiceLine("Obra", 1, 400)});
        QVERIFY(InvoiceDAO::save(next, &why));
        const int eventsBefore = scalar("SELECT COUNT(*) FROM RECORDEVENT").toInt();
        bool chainBroken = false;
        QVERIFY(!InvoiceDAO::issue(next.header.id, &why, QDate(), nullptr, &chainBroken));
        QVERIFY(chainBroken);
        QVERIFY2(why.contains(told), qPrintable(why));
        QVERIFY2(why.contains("Queda anotado en el registro de eventos"), qPrintable(why));
        // Nothing issued, nothing recorded; the break logged.
        InvoiceDocument back;
        QVERIFY(InvoiceDAO::load(next.header.id, back));
        QVERIFY(!back.header.isIssued());
        QVERIFY(scalar("SELECT COUNT(*) FROM INVOICERECORD WHERE INVOICE_ID = " +
                       QString::number(next.header.id))
                    .toInt() == 0);
        const QList<QVariantList> logged =
            rows(QStringLiteral("SELECT EVENT_TYPE, FINDING, EVENT_DATA FROM RECORDEVENT ORDER BY "
                                "POSITION"))
                .mid(eventsBefore);
        QVERIFY(!logged.isEmpty());
        for (const QVariantList &event : logged) {
            QCOMPARE(event.at(0).toString(), QString("04"));
            QVERIFY(event.at(1).toString().startsWith("R:" + companyTaxCode + ":"));
            QCOMPARE(elementTexts(event.at(2).toString().toUtf8(), "TipoAnomalia").size(), 1);
        }

        // Told: it goes now, chained after the end as it was written.
        InvoiceDocument done;
        chainBroken = true;
        QVERIFY2(InvoiceDAO::issue(next.header.id, &why, QDate(), &done, &chainBroken),
                 qPrintable(why));
        QVERIFY(!chainBroken);
        QVERIFY(done.header.isIssued());
        const QList<QVariantList> record =
            rows(QStringLiteral("SELECT POSITION, PREVIOUS_HASH FROM INVOICERECORD WHERE "
                                "INVOICE_ID = %1")
                     .arg(next.header.id));
        QCOMPARE(record.size(), 1);
        QCOMPARE(record.first().at(0).toInt(), nextPosition);
        QCOMPARE(record.first().at(1).toString(), endHash);
        if (tamper != QLatin1String("future 3"))
            QCOMPARE(endHash, lastHash);
        // The same break is not told again: the next one goes at once, unless a new one is
        // there (the last record made before the one before it, after a clock ahead).
        InvoiceDocument after = draft({invoiceLine("Obra", 1, 500)});
        QVERIFY(InvoiceDAO::save(after, &why));
        const bool again = InvoiceDAO::issue(after.header.id, &why, QDate(), nullptr, &chainBroken);
        if (tamper == QLatin1String("future 3")) {
            QVERIFY(!again);
            QVERIFY2(why.contains("antes que el anterior"), qPrintable(why));
        } else {
            QVERIFY2(again, qPrintable(why));
        }
    }

    // A cancellation looks at the end of the chain as an issue does.
    void aCancellationIsToldOfABreakToo()
    {
        QString why;
        const InvoiceDocument a = issuedInvoice(draft({invoiceLine("Obra", 1, 100)}), &why);
        QVERIFY2(a.header.id > 0, qPrintable(why));
        QVERIFY(issuedInvoice(draft({invoiceLine("Obra", 1, 200)}), &why).header.id > 0);
        QVERIFY(dropEveryGuard());
        QVERIFY(exec("DELETE FROM INVOICERECORD WHERE POSITION = 2"));
        bool chainBroken = false;
        QVERIFY(!InvoiceDAO::cancel(a.header.id, QStringLiteral("Duplicada"), &why, &chainBroken));
        QVERIFY(chainBroken);
        QVERIFY2(why.contains("falta el registro 2"), qPrintable(why));
        InvoiceDocument back;
        QVERIFY(InvoiceDAO::load(a.header.id, back));
        QVERIFY(!back.cancelled);
        QVERIFY2(InvoiceDAO::cancel(a.header.id, QStringLiteral("Duplicada"), &why),
                 qPrintable(why));
        QVERIFY(InvoiceDAO::load(a.header.id, back));
        QVERIFY(back.cancelled);
        QCOMPARE(scalar("SELECT POSITION FROM INVOICERECORD WHERE KIND = 'N'").toInt(), 3);
    }

    // Every way around an issue, with the guards in place, is refused and changes nothing: a
    // draft's line moved into an issued invoice, a draft numbered without its record, an issued
    // invoice written at once, the end of a chain deleted or moved back, the tables emptied.
    void everyWayAroundAnIssueIsRefused_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("serverOnly");
        QTest::newRow("una línea de un borrador a una emitida")
            << "UPDATE SALEDOCUMENTDATA SET SALEDOCUMENT_CODE = :ISSUED, ID = 99 WHERE "
               "SALEDOCUMENT_CODE = :DRAFT"
            << false;
        QTest::newRow("un número a un borrador")
            << "UPDATE SALEDOCUMENT SET NUMBER = 2, FISCAL_YEAR = 2027, ISSUED_ON = "
               "'2027-01-02' WHERE ID = :DRAFT_ID"
            << false;
        QTest::newRow("una factura emitida A-9999")
            << "INSERT INTO SALEDOCUMENT (TYPE, CODE, TITLE, CUSTOMER_CODE, CUSTOMER_NAME, "
               "SERIES, FISCAL_YEAR, NUMBER, ISSUED_ON) VALUES ('FA', 'X9999', 'Colada', 'C7', "
               "'Bodegas', 'A', 2027, 9999, '2027-01-02')"
            << false;
        QTest::newRow("el final de la cadena borrado") << "DELETE FROM RECORDHEAD" << false;
        QTest::newRow("el final de la cadena hacia atrás")
            << "UPDATE RECORDHEAD SET POSITION = POSITION - 1" << false;
        QTest::newRow("el final en otra huella")
            << "UPDATE RECORDHEAD SET POSITION = POSITION + 1, HASH = 'X'" << false;
        QTest::newRow("vaciar las facturas") << "TRUNCATE SALEDOCUMENT" << true;
        QTest::newRow("vaciar las líneas") << "TRUNCATE SALEDOCUMENTDATA" << true;
        QTest::newRow("vaciar el final de las cadenas") << "TRUNCATE RECORDHEAD" << true;
    }
    void everyWayAroundAnIssueIsRefused()
    {
        QFETCH(QString, sql);
        QFETCH(bool, serverOnly);
        if (serverOnly && !onServer())
            QSKIP("a file has no TRUNCATE: DELETE is its way of emptying a table");
        QString why;
        const InvoiceDocument invoice = issuedInvoice(draft({invoiceLine("Obra", 1, 100)}), &why);
        QVERIFY2(invoice.header.id > 0, qPrintable(why));
        InvoiceDocument open = draft({invoiceLine("Por emitir", 1, 5)});
        QVERIFY(InvoiceDAO::save(open, &why));
        const QList<QVariantList> before = everything();
        Statement s(Connections::company(), sql, QString());
        if (sql.contains(":ISSUED"))
            s.bind(":ISSUED", invoice.header.code);
        if (sql.contains(":DRAFT_ID"))
            s.bind(":DRAFT_ID", open.header.id);
        else if (sql.contains(":DRAFT"))
            s.bind(":DRAFT", open.header.code);
        QVERIFY(!s.exec());
        QVERIFY2(s.errorText().contains(QRegularExpression("emit|cadena|no se pueden")),
                 qPrintable(s.errorText()));
        QCOMPARE(everything(), before);
        // The series goes on from where it was.
        const InvoiceDocument next = issuedInvoice(open, &why);
        QVERIFY2(next.header.isIssued(), qPrintable(why));
        QCOMPARE(next.header.number, 2);
        const RecordDAO::Check check = RecordDAO::check();
        QVERIFY2(check.whole, qPrintable(check.text()));
    }

    // On a server, a team member with the rights the README gives (every table) issues,
    // cancels and is paid through the program, but writes no issued invoice, line, record,
    // event or end of a chain by any statement of their own, nor through the server's functions
    // with what they do not check.
    void aTeamMemberWritesOnlyThroughTheProgram()
    {
        QFETCH_GLOBAL(bool, server);
        if (!server)
            QSKIP("the rights of a server's accounts");
        QString why;
        const InvoiceDocument first = issuedInvoice(draft({invoiceLine("Obra", 1, 100)}), &why);
        QVERIFY2(first.header.id > 0, qPrintable(why));
        CompanyEntry entry;
        QVERIFY(Companies::entryOf(Connections::companyName(), &entry));
        const QString database = entry.server.database;
        const QString member = QStringLiteral("oficial%1").arg(serial);
        QVERIFY(TestServer::makeRole(member, member + QStringLiteral("-clave")));
        QVERIFY(TestServer::exec(database,
                                 QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL "
                                                "TABLES IN SCHEMA public TO %1; GRANT USAGE ON "
                                                "ALL SEQUENCES IN SCHEMA public TO %1")
                                     .arg(member)));
        QVERIFY(Companies::moveInMaster(Connections::companyName(),
                                        TestServer::as(member, database), &why));
        QVERIFY2(Companies::open(Connections::companyName(), &why), qPrintable(why));
        QVERIFY(!Connections::companyReadOnly());

        // Through the program: a draft issued, another cancelled, a payment, an event.
        InvoiceDocument second = draft({invoiceLine("Obra", 2, 50)});
        QVERIFY2(InvoiceDAO::save(second, &why), qPrintable(why));
        InvoiceDocument done;
        QVERIFY2(InvoiceDAO::issue(second.header.id, &why, QDate(), &done), qPrintable(why));
        QCOMPARE(done.header.number, 2);
        QVERIFY2(InvoiceDAO::cancel(first.header.id, QStringLiteral("Duplicada"), &why),
                 qPrintable(why));
        InvoicePayment paid;
        paid.paidOn = QDate::currentDate();
        paid.amount = 10;
        QVERIFY2(InvoiceDAO::addPayment(done.header.id, paid, &why), qPrintable(why));
        QVERIFY2(RecordDAO::appendEvent(Records::eventOther, QStringLiteral("miembro"), &why),
                 qPrintable(why));
        InvoiceDocument open = draft({invoiceLine("Por emitir", 1, 5)});
        QVERIFY2(InvoiceDAO::save(open, &why), qPrintable(why));
        QVERIFY2(RecordDAO::check().whole, qPrintable(RecordDAO::check().text()));

        // By their own statements, nothing.
        const QList<QVariantList> before = everything();
        const QStringList statements = {
            "UPDATE SALEDOCUMENT SET TOTAL = 1 WHERE NUMBER > 0",
            QStringLiteral("UPDATE SALEDOCUMENT SET NUMBER = 3, FISCAL_YEAR = 2027, ISSUED_ON = "
                           "'2027-01-02' WHERE ID = %1")
                .arg(open.header.id),
            "INSERT INTO SALEDOCUMENT (TYPE, CODE, TITLE, CUSTOMER_CODE, CUSTOMER_NAME, SERIES, "
            "FISCAL_YEAR, NUMBER, ISSUED_ON) VALUES ('FA', 'X9999', 'Colada', 'C7', 'Bodegas', "
            "'A', 2027, 9999, '2027-01-02')",
            QStringLiteral("UPDATE SALEDOCUMENTDATA SET SALEDOCUMENT_CODE = '%1', ID = 99 WHERE "
                           "SALEDOCUMENT_CODE = '%2'")
                .arg(done.header.code, open.header.code),
            "DELETE FROM SALEDOCUMENTDATA WHERE SALEDOCUMENT_CODE IN (SELECT CODE FROM "
            "SALEDOCUMENT WHERE NUMBER > 0)",
            "INSERT INTO INVOICERECORD (ISSUER_TAXCODE, POSITION, KIND, INVOICE_ID, "
            "INVOICE_NUMBER, INVOICE_DATE, INVOICE_TYPE, TAX_TOTAL, TOTAL, PREVIOUS_HASH, "
            "GENERATED_AT, HASH) VALUES ('B1', 1, 'A', 1, 'X', '01-01-2027', 'F1', '0.00', "
            "'0.00', '', '2027-01-01T10:00:00+01:00', 'X')",
            "DELETE FROM INVOICERECORD",
            "DELETE FROM RECORDEVENT",
            "UPDATE RECORDHEAD SET POSITION = 1",
            "DELETE FROM RECORDHEAD",
            "DELETE FROM INVOICEPAYMENT",
            "TRUNCATE INVOICERECORD",
            "TRUNCATE SALEDOCUMENT",
            "drop trigger saledocument_issued on saledocument",
            "alter table saledocument disable row level security",
            // The server's functions check what they are given: a fingerprint that is not the
            // record's, a record that does not follow the last, an invoice numbered out of turn.
            QStringLiteral("SELECT cuadrix_append_record('%1', 99, 'A', %2, 'A-2027-0003', "
                           "'02-01-2027', 'F1', '0.00', '1.00', 'X', "
                           "'2027-01-02T10:00:00+01:00', 'X', NULL, NULL, NULL, 'yo')")
                .arg(companyTaxCode)
                .arg(open.header.id),
            QStringLiteral("SELECT cuadrix_issue_invoice(%1, 2027, 9999, '2027-01-02', 'E', "
                           "'B1', 'D', 'C', 'B2', 'D', 1, 0, 1, 1, 1, NULL, 'yo')")
                .arg(open.header.id),
        };
        for (const QString &sql : statements) {
            exec(sql); // refused, or writing nothing
            QCOMPARE(everything(), before);
        }
        const QVariant appended = TestServer::scalar(
            database, QStringLiteral("SELECT COUNT(*) FROM invoicerecord WHERE invoice_id = %1")
                          .arg(open.header.id));
        QCOMPARE(appended.toInt(), 0);
        const RecordDAO::Check check = RecordDAO::check();
        QVERIFY2(check.whole, qPrintable(check.text()));
    }

    // A company file put back from a copy ("Buscar el archivo…") is an event of its log, once,
    // before the start of the work on it.
    void aCopyPutBackIsLogged()
    {
        QFETCH_GLOBAL(bool, server);
        if (server)
            QSKIP("a copy of a company file");
        const QString dbName = Connections::companyName();
        const QString path = Companies::databasePath(dbName);
        Companies::close();
        QTemporaryDir aside;
        const QString copy = aside.filePath(QStringLiteral("copia.db"));
        QVERIFY(QFile::rename(path, copy));
        QString why;
        QVERIFY2(Companies::restoreFile(dbName, copy, &why), qPrintable(why));
        QString from;
        QDateTime at;
        QVERIFY(Companies::restoredFrom(dbName, &from, &at));
        QCOMPARE(from, QFileInfo(copy).absoluteFilePath());
        QVERIFY(qAbs(at.secsTo(QDateTime::currentDateTime())) < 60);

        QVERIFY2(Companies::open(dbName, &why), qPrintable(why));
        RecordSession session;
        QVERIFY2(session.begin(dbName, &why), qPrintable(why));
        const QList<QVariantList> logged =
            rows("SELECT EVENT_TYPE, DETAIL FROM RECORDEVENT ORDER BY POSITION");
        QCOMPARE(logged.size(), 2);
        QCOMPARE(logged.at(0).at(0).toString(), QString("07"));
        QVERIFY2(logged.at(0).at(1).toString().contains(QDir::toNativeSeparators(from)),
                 qPrintable(logged.at(0).at(1).toString()));
        QCOMPARE(logged.at(1).at(0).toString(), RecordSession::startType());
        QVERIFY(!Companies::restoredFrom(dbName, nullptr, nullptr));
        // Once: the next start is only a start; the end, once.
        session.end();
        session.end();
        QVERIFY2(session.begin(dbName, &why), qPrintable(why));
        QCOMPARE(rows("SELECT EVENT_TYPE FROM RECORDEVENT ORDER BY POSITION"),
                 (QList<QVariantList>{{"07"},
                                      {RecordSession::startType()},
                                      {RecordSession::endType()},
                                      {RecordSession::startType()}}));
    }

    // The summary of the events: due once the last one (or, before any, the first event) is six
    // hours old, it counts the events of each type since and the records made since.
    void theSummaryComesEverySixHours()
    {
        QString why;
        QVERIFY(RecordDAO::appendEvent(Records::eventOther, QStringLiteral("a"), &why));
        QVERIFY(issuedInvoice(draft({invoiceLine("Obra", 1, 100)}), &why).header.id > 0);
        QVERIFY(issuedInvoice(draft({invoiceLine("Obra", 2, 100)}), &why).header.id > 0);
        QVERIFY(RecordDAO::appendEvent(Records::eventOther, QStringLiteral("b"), &why));
        const QDateTime now = QDateTime::currentDateTime();
        bool written = true;
        QVERIFY2(
            RecordDAO::summarizeIfDue(now.addSecs(RecordDAO::summaryInterval - 60), &why, &written),
            qPrintable(why));
        QVERIFY(!written);
        QVERIFY2(
            RecordDAO::summarizeIfDue(now.addSecs(RecordDAO::summaryInterval + 60), &why, &written),
            qPrintable(why));
        QVERIFY(written);
        bool ok = false;
        const Records::Event summary = RecordDAO::events(&ok).last();
        QCOMPARE(summary.type, QString("10"));
        QCOMPARE(elementTexts(summary.data, "TipoEvento"), QStringList({"90 2"}));
        QCOMPARE(elementTexts(summary.data, "NumeroDeRegistrosFacturacionAltaGenerados"),
                 QStringList({"2"}));
        QCOMPARE(elementTexts(summary.data, "SumaImporteTotalAlta"), QStringList({"363.00"}));
        QCOMPARE(elementTexts(summary.data, "NumSerieFactura").size(), 2);
        // Just written: not due again until six hours after it.
        QVERIFY(RecordDAO::summarizeIfDue(now.addSecs(60), &why, &written));
        QVERIFY(!written);
        // The next one counts what came after it only.
        QVERIFY(issuedInvoice(draft({invoiceLine("Obra", 3, 100)}), &why).header.id > 0);
        QVERIFY(RecordDAO::summarizeIfDue(now.addSecs(RecordDAO::summaryInterval + 60), &why,
                                          &written));
        QVERIFY(written);
        const Records::Event next = RecordDAO::events(&ok).last();
        QCOMPARE(elementTexts(next.data, "NumeroDeRegistrosFacturacionAltaGenerados"),
                 QStringList({"1"}));
        QCOMPARE(elementTexts(next.data, "SumaImporteTotalAlta"), QStringList({"363.00"}));
    }

    // What the events say of their own stands in the agency's schema of events: a check run, an
    // anomaly of each chain, an export, a summary with and without records.
    void whatEventsSayValidatesAgainstTheSchema()
    {
        QFETCH_GLOBAL(bool, server);
        if (server)
            QSKIP("no database in it");
        const QString schema = agencyFolder() + QStringLiteral("/EventosSIF.xsd");
        if (!QFile::exists(schema))
            QSKIP(qPrintable("the agency's schemas are not at " + agencyFolder() +
                             " (set CUADRIX_AEAT_DIR)"));
        Records::Record a;
        a.issuerTaxCode = QStringLiteral("B32000001");
        a.number = QStringLiteral("A-2027-0001");
        a.date = QStringLiteral("02-01-2027");
        a.taxTotal = QStringLiteral("21.00");
        a.total = QStringLiteral("121.00");
        a.hash = QString(64, QLatin1Char('A'));
        Records::Record n = a;
        n.kind = Records::Kind::Cancel;
        EventData::Period period;
        period.add(a);
        period.add(n);
        RecordChain::Finding record;
        record.chain = RecordChain::Chain::Records;
        record.issuer = a.issuerTaxCode;
        record.anomaly = QStringLiteral("05");
        record.fault = QString(150, QLatin1Char('x')); // longer than the schema takes
        record.hasRow = true;
        record.number = a.number;
        record.date = a.date;
        RecordChain::Finding event = record;
        event.chain = RecordChain::Chain::Events;
        event.eventType = QStringLiteral("01");
        event.moment = QStringLiteral("2027-01-02T10:00:00+01:00");
        event.hash = a.hash;
        RecordChain::Finding none = record;
        none.hasRow = false;
        EventData::Summary summary;
        summary.events = {{"01", 3}, {"04", 12000}};
        summary.records = period;
        const QDateTime from(QDate(2027, 1, 1), QTime(0, 0));
        const QList<QPair<QString, QByteArray>> cases = {
            {"03", EventData::checkRun(RecordChain::Chain::Records, 12)},
            {"05", EventData::checkRun(RecordChain::Chain::Events, 200000)},
            {"04", EventData::anomaly(record)},
            {"04", EventData::anomaly(none)},
            {"06", EventData::anomaly(event)},
            {"08", EventData::exported(from, from.addDays(31), period)},
            {"10", EventData::summary(summary)},
            {"10", EventData::summary(EventData::Summary())},
        };
        QTemporaryDir dir;
        for (int i = 0; i < cases.size(); ++i) {
            QVERIFY2(!cases.at(i).second.isEmpty(), qPrintable(cases.at(i).first));
            const QString file = dir.filePath(QStringLiteral("evento%1.xml").arg(i));
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(eventRecord(cases.at(i).first, cases.at(i).second));
            out.close();
            QProcess lint;
            lint.start(QStringLiteral("xmllint"), {"--noout", "--schema", schema, file});
            QVERIFY(lint.waitForFinished(60000));
            QVERIFY2(lint.exitStatus() == QProcess::NormalExit && lint.exitCode() == 0,
                     qPrintable(cases.at(i).first + ": " +
                                QString::fromUtf8(lint.readAllStandardError())));
        }
        // An export of nothing states nothing: the schema wants its first and last record.
        QVERIFY(EventData::exported(from, from, EventData::Period()).isEmpty());
    }
};

CUADRIX_CORE_TEST_MAIN(TestRecordChain)
#include "tst_recordchain.moc"
