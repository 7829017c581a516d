// The registration records of invoices: their fingerprints, their chain as stored, what the
// database refuses, the check that finds a broken chain, the event log, the XML export and the
// command line's answers. On both engines: the two fingerprints the tax agency publishes,
// character for character; the hashed values as tables of cases; a chain of three invoices and
// a cancellation against fingerprints worked out here from the stored rows; an issue whose
// record fails leaving a draft; UPDATE and DELETE (and on a server TRUNCATE) refused; tampered
// chains (an amount changed, a fingerprint made again, a record deleted, an invoice changed
// after its record, an event changed, with the triggers dropped) found at the right position;
// the XML export read back with QXmlStreamReader; the sub-commands' exit codes, run as
// processes.
#include "companysql.h"
#include "coretestmain.h"
#include "databaseprobe.h"
#include "invoicefixtures.h"
#include "taxcodes.h"
#include "testserver.h"

#include "core/agency/recordexport.h"
#include "core/base/program.h"
#include "core/billing/invoice.h"
#include "core/billing/invoicedrafts.h"
#include "core/billing/records.h"
#include "core/data/companies.h"
#include "core/data/companycopy.h"
#include "core/data/companyfactory.h"
#include "core/data/connections.h"
#include "core/data/dialect.h"
#include "core/data/installationdao.h"
#include "core/data/invoicedao.h"
#include "core/data/recorddao.h"
#include "core/data/statement.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace cuadrix::test;

// QTest::addColumn and QFETCH carry their values in a QVariant, so the RectifyKind column of
// aRectifyingInvoiceSaysWhatItRectifies needs the type registered. The macro has to stand outside
// every namespace, hence its place above the anonymous one.
Q_DECLARE_METATYPE(RectifyKind)

namespace {
// Counts the companies made in this process. init() makes one before each run of a test, so names
// and tax codes never repeat; the export test reads the counter again to work out the name of the
// company it is in.
int serial = 0;
// Tax code of the company made last. The tests put it in the texts they hash and compare it with
// the stored issuer, so it has to follow every new company.
QString companyTaxCode;

// Makes a company with its own name and tax code and hands back what makeCompany returns; init()
// takes an empty string for failure, with the reason in why. The first call gives "Obras Najerilla
// 1, S.L." and a code built from 3100001.
QString newCompany(bool server, QString *why)
{
    const int n = ++serial;
    const EnterpriseDAO::Data d =
        issuer(QStringLiteral("Obras Najerilla %1, S.L.").arg(n), entityTaxCode('B', 3100000 + n),
               QStringLiteral("Calle Mayor 1"), QStringLiteral("26300"), QStringLiteral("Nájera"));
    companyTaxCode = d.cif;
    return makeCompany(server, d, why);
}

// Works out a fingerprint apart from Records::fingerprintOf, so the tests do not check that
// function against itself. The text is hashed as UTF-8 and written as 64 upper-case hexadecimal
// digits, the form of the published examples; lower-case digits would never compare equal to a
// stored hash.
QString sha256(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().toUpper());
}

// Asks the connection of the company now open, not the row of the test, so it still answers
// rightly after theChainsTravelWithTheCompany has moved a company from one engine to the other. A
// company has to be open when it is called.
bool onServer()
{
    return Dialect::onServer(Connections::company());
}

// Takes away the guards of one table, as someone with the file in their hands can.
bool dropGuards(const QString &table)
{
    // Only the guard against UPDATE goes here, which is all the "factura cambiada tras su
    // registro" case needs: it changes a total and deletes nothing.
    if (table == QLatin1String("SALEDOCUMENT"))
        return exec(onServer() ? QStringLiteral("drop trigger saledocument_issued on saledocument")
                               : QStringLiteral("DROP TRIGGER SALEDOCUMENT_ISSUED_UPDATE"));
    // On a server DROP TRIGGER has to name the table too; arg() fills both places of %1 with the
    // same lower-case name.
    if (onServer())
        return exec(QStringLiteral("drop trigger %1_kept on %1").arg(table.toLower()));
    // In a file the guards against UPDATE and DELETE are two triggers, and both have to go because
    // the cases use either statement. The second is not tried if the first cannot be dropped.
    return exec(QStringLiteral("DROP TRIGGER %1_KEPT_UPDATE").arg(table)) &&
           exec(QStringLiteral("DROP TRIGGER %1_KEPT_DELETE").arg(table));
}

} // namespace

// The engine rows of initTestCase_data() repeat every test, and init() gives each run an empty
// company. The tests then work through the program's own data classes and read the result back
// with plain SQL, so a mistake in the code that reads records cannot hide one in the code that
// writes them.
class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    // These are global rows: Qt Test runs every test once for each of them, multiplied by the
    // test's own rows. The column is read with QFETCH_GLOBAL(bool, server).
    void initTestCase_data() { TestServer::addEngineRows(); }
    // Runs before each data row, not only before each test. A failure here keeps the test itself
    // from running. The new company is why the tests can expect positions from 1 and exact counts
    // of records and events.
    void init()
    {
        QFETCH_GLOBAL(bool, server);
        QString why;
        QVERIFY2(TestServer::engineReady(server, &why), qPrintable(why));
        QVERIFY2(!newCompany(server, &why).isEmpty(), qPrintable(why));
        // Settings are kept outside the company, so a new company does not clear them. Removing
        // the group takes its keys with it, and nothing one test left there reaches the next.
        programSettings().remove(QStringLiteral("registros"));
    }

    // The tax agency's published examples, character for character.
    void fingerprintsOfThePublishedExamples_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("moment");
        QTest::addColumn<QString>("hashed");
        QTest::addColumn<QString>("fingerprint");
        // The first record of a chain has no previous fingerprint, yet "Huella=" stays in the
        // hashed text with nothing after it. Leaving the name out would give another fingerprint.
        QTest::newRow("primer registro")
            << "12345678/G33"
            << ""
            << "2024-01-01T19:20:30+01:00"
            << "IDEmisorFactura=89890001K&NumSerieFactura=12345678/G33&FechaExpedicionFactura="
               "01-01-2024&TipoFactura=F1&CuotaTotal=12.35&ImporteTotal=123.45&Huella=&"
               "FechaHoraHusoGenRegistro=2024-01-01T19:20:30+01:00"
            << "3C464DAF61ACB827C65FDA19F352A4E3BDC2C640E9E9FC4CC058073F38F12F60";
        // The second example holds the fingerprint of the first as its previous one, so the pair
        // also shows how a link enters the hash.
        QTest::newRow("encadenado")
            << "12345679/G34"
            << "3C464DAF61ACB827C65FDA19F352A4E3BDC2C640E9E9FC4CC058073F38F12F60"
            << "2024-01-01T19:20:35+01:00"
            << "IDEmisorFactura=89890001K&NumSerieFactura=12345679/G34&FechaExpedicionFactura="
               "01-01-2024&TipoFactura=F1&CuotaTotal=12.35&ImporteTotal=123.45&Huella="
               "3C464DAF61ACB827C65FDA19F352A4E3BDC2C640E9E9FC4CC058073F38F12F60&"
               "FechaHoraHusoGenRegistro=2024-01-01T19:20:35+01:00"
            << "F7B94CFD8924EDFF273501B01EE5153E4CE8F259766F88CF6ACB8935802A2B97";
    }
    void fingerprintsOfThePublishedExamples()
    {
        QFETCH(QString, number);
        QFETCH(QString, previous);
        QFETCH(QString, moment);
        QFETCH(QString, hashed);
        QFETCH(QString, fingerprint);
        // Only the values that appear in the hashed text are filled in. The position is not one of
        // them: a fingerprint says nothing of where its record stands, which is why the tests look
        // at positions separately.
        Records::Record r;
        r.issuerTaxCode = QStringLiteral(" 89890001K"); // values are trimmed
        r.number = number;
        r.date = Records::dateText(QDate(2024, 1, 1));
        r.type = QStringLiteral("F1");
        r.taxTotal = Records::amountText(12.35);
        r.total = Records::amountText(123.45);
        r.previous = previous;
        r.moment = moment;
        // The text is compared before its hash, because a difference in the text can be read in
        // the failure message, while two unequal hashes only say that something differs.
        QCOMPARE(Records::hashedText(r), hashed);
        QCOMPARE(Records::fingerprintOf(r), fingerprint);
    }

    // The values as they are hashed: amounts with a point, days, moments in Spain's time.
    void hashedValues_data()
    {
        // The functions under test are called while this table is built; the test function only
        // compares two strings.
        QTest::addColumn<QString>("got");
        QTest::addColumn<QString>("expected");
        QTest::newRow("importe a céntimos") << Records::amountText(12.345) << "12.35";
        QTest::newRow("importe negativo") << Records::amountText(-242.0) << "-242.00";
        // Rounded to cents, -0.001 is zero, but plain formatting of a negative number would keep
        // the sign and give "-0.00", a different text and so a different fingerprint.
        QTest::newRow("casi cero, sin signo") << Records::amountText(-0.001) << "0.00";
        QTest::newRow("sin agrupar miles") << Records::amountText(1234567.5) << "1234567.50";
        QTest::newRow("día") << Records::dateText(QDate(2027, 3, 9)) << "09-03-2027";
        // In January Spain is one hour ahead of UTC: 18:20:30 becomes 19:20:30, and the offset is
        // part of the text.
        QTest::newRow("invierno") << Records::momentText(
                                         QDateTime(QDate(2024, 1, 1), QTime(18, 20, 30), Qt::UTC))
                                  << "2024-01-01T19:20:30+01:00";
        // In July the difference is two hours, and here it also moves the day: 23:30 UTC on the
        // 1st is 01:30 on the 2nd.
        QTest::newRow("verano") << Records::momentText(
                                       QDateTime(QDate(2027, 7, 1), QTime(23, 30, 0), Qt::UTC))
                                << "2027-07-02T01:30:00+02:00";
    }
    void hashedValues()
    {
        QFETCH(QString, got);
        QFETCH(QString, expected);
        QCOMPARE(got, expected);
    }

    // Three invoices and a cancellation make one chain, as stored: positions, links and each
    // fingerprint over the invoice's own figures; the cancelled invoice stays as issued.
    void aChainOfIssuesAndACancellation()
    {
        QString why;
        // No rate is given for this line, and the figures expected below show that 21 % applies:
        // 1000 of base, 210.00 of tax, 1210.00 in total.
        const InvoiceDocument a = issuedInvoice(invoiceDraft({invoiceLine("Obra", 1, 1000)}), &why);
        QVERIFY2(a.header.id > 0, qPrintable(why));
        const InvoiceDocument b =
            issuedInvoice(invoiceDraft({invoiceLine("Andamio", 2, 30.255, 10)}), &why);
        QVERIFY2(b.header.id > 0, qPrintable(why));
        InvoiceDocument r;
        // makeRectifying fills r with a draft that refers to invoice a. Its lines are then
        // replaced by a single one of -200, which at 21 % gives -42.00 of tax and a total of
        // -242.00. It has to be saved before it is issued, since issue() takes the id of a stored
        // draft.
        QVERIFY2(InvoiceDAO::makeRectifying(a.header.id, RectifyKind::Difference,
                                            QStringLiteral("Precio mal aplicado"), r, &why),
                 qPrintable(why));
        r.lines = {invoiceLine("Rebaja", 1, -200)};
        QVERIFY2(InvoiceDAO::save(r, &why), qPrintable(why));
        InvoiceDocument c;
        // The issued invoice comes back in c. The checks below need it because r is still the
        // draft as saved, without the number that goes into the fingerprint. The date passed is a
        // null one, and the record is expected to carry today's.
        QVERIFY2(InvoiceDAO::issue(r.header.id, &why, QDate(), &c), qPrintable(why));
        QVERIFY2(InvoiceDAO::cancel(b.header.id, QStringLiteral("Emitida por error"), &why),
                 qPrintable(why));

        const QString day = QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy"));
        // The loop below reads these columns by index, so their order in the SELECT matters. ORDER
        // BY POSITION puts the rows in the order of the chain.
        const QList<QVariantList> stored =
            rows("SELECT ISSUER_TAXCODE, POSITION, KIND, INVOICE_ID, PREVIOUS_HASH, GENERATED_AT, "
                 "HASH, REASON FROM INVOICERECORD ORDER BY POSITION");
        QCOMPARE(stored.size(), 4);
        // What each fingerprint is over, from the invoices as issued (2 × 30,255 = 60,51; its
        // 10 % 6,05).
        const QStringList over = {
            "IDEmisorFactura=" + companyTaxCode + "&NumSerieFactura=" +
                Invoices::fullNumber(a.header) + "&FechaExpedicionFactura=" + day +
                "&TipoFactura=F1&CuotaTotal=210.00&ImporteTotal=1210.00&Huella=",
            "IDEmisorFactura=" + companyTaxCode + "&NumSerieFactura=" +
                Invoices::fullNumber(b.header) + "&FechaExpedicionFactura=" + day +
                "&TipoFactura=F1&CuotaTotal=6.05&ImporteTotal=66.56&Huella=",
            "IDEmisorFactura=" + companyTaxCode + "&NumSerieFactura=" +
                Invoices::fullNumber(c.header) + "&FechaExpedicionFactura=" + day +
                "&TipoFactura=R1&CuotaTotal=-42.00&ImporteTotal=-242.00&Huella=",
            "IDEmisorFacturaAnulada=" + companyTaxCode +
                "&NumSerieFacturaAnulada=" + Invoices::fullNumber(b.header) +
                "&FechaExpedicionFacturaAnulada=" + day + "&Huella="};
        const QStringList kinds = {"A", "A", "A", "N"};
        // The fourth record names invoice b again: a cancellation is one more record about an
        // existing invoice and does not make a new one.
        const QList<int> invoices = {a.header.id, b.header.id, c.header.id, b.header.id};
        // Empty at the start, because the first record must have no previous fingerprint. At the
        // end of each turn it takes the stored hash, which the next row must then repeat.
        QString previous;
        for (int i = 0; i < stored.size(); ++i) {
            const QVariantList &row = stored.at(i);
            QCOMPARE(row.at(0).toString(), companyTaxCode);
            QCOMPARE(row.at(1).toInt(), i + 1);
            QCOMPARE(row.at(2).toString(), kinds.at(i));
            QCOMPARE(row.at(3).toInt(), invoices.at(i));
            QCOMPARE(row.at(4).toString(), previous);
            const QString moment = row.at(5).toString();
            QVERIFY2(QDateTime::fromString(moment, Qt::ISODate).isValid(), qPrintable(moment));
            // The last six characters are the offset, such as "+01:00". The check fails for a
            // moment stored in UTC with a "Z" or with no offset at all, both of which are valid
            // ISO dates and would pass the line above.
            QCOMPARE(moment.right(6).left(1), QString("+"));
            // Recomputes the fingerprint from the expected figures plus the moment as stored,
            // since the test cannot know at which second the record was made.
            QCOMPARE(row.at(6).toString(),
                     sha256(over.at(i) + previous + "&FechaHoraHusoGenRegistro=" + moment));
            previous = row.at(6).toString();
        }
        QCOMPARE(stored.at(3).at(7).toString(), QString("Emitida por error"));

        const RecordDAO::Check check = RecordDAO::check();
        QVERIFY2(check.read && check.whole, qPrintable(check.text()));
        QCOMPARE(check.records, 4);

        // The cancelled invoice: as issued, its state "Anulada" on the form and on the list.
        InvoiceDocument back;
        QVERIFY(InvoiceDAO::load(b.header.id, back));
        QVERIFY(back.cancelled);
        QCOMPARE(back.header.number, b.header.number);
        QCOMPARE(back.header.total, b.header.total);
        QCOMPARE(back.state(QDate::currentDate()), InvoiceState::Cancelled);
        QCOMPARE(Invoices::stateText(InvoiceState::Cancelled), QString("Anulada"));
        // Counts how often the cancelled invoice is listed. Without the count, a list that left
        // the invoice out altogether would pass the loop.
        int listed = 0;
        for (const InvoiceDAO::Row &row : InvoiceDAO::list()) {
            if (row.id == b.header.id) {
                ++listed;
                QCOMPARE(row.state, InvoiceState::Cancelled);
            } else {
                QVERIFY(row.state != InvoiceState::Cancelled);
            }
        }
        QCOMPARE(listed, 1);
        for (const InvoiceDAO::Row &row : InvoiceDAO::list(InvoiceDAO::Filter::Unpaid))
            QVERIFY(row.id != b.header.id);

        // Once only, issued invoices only, with a reason; nothing written by a refusal.
        QVERIFY(!InvoiceDAO::cancel(b.header.id, QStringLiteral("Otra vez"), &why));
        QVERIFY2(why.contains("ya está anulada"), qPrintable(why));
        InvoiceDocument open = invoiceDraft({invoiceLine("Borrador", 1, 5)});
        QVERIFY(InvoiceDAO::save(open, &why));
        QVERIFY(!InvoiceDAO::cancel(open.header.id, QStringLiteral("No"), &why));
        QVERIFY2(why.contains("Solo se anulan facturas emitidas"), qPrintable(why));
        // A reason made only of blanks counts as no reason.
        QVERIFY(!InvoiceDAO::cancel(a.header.id, QStringLiteral("  "), &why));
        QVERIFY2(why.contains("Falta el motivo"), qPrintable(why));
        // Still the three issues and the one cancellation: none of the three refused calls has
        // added a record.
        QCOMPARE(rows("SELECT COUNT(*) FROM INVOICERECORD").value(0).value(0).toInt(), 4);
        InvoiceDocument again;
        // A cancelled invoice cannot be rectified either, although it keeps its number and its
        // total.
        QVERIFY(!InvoiceDAO::makeRectifying(b.header.id, RectifyKind::Substitution,
                                            QStringLiteral("Cambio"), again, &why));
        QVERIFY2(why.contains("anulada"), qPrintable(why));
    }

    // A record that cannot be written leaves the invoice a draft: no number, no record.
    void anIssueWithoutItsRecordIsNoIssue()
    {
        // A trigger makes every insert into the records fail, so the issue breaks at the point
        // where its record is written. The server needs a function and a trigger that calls it,
        // two statements; in a file one trigger with RAISE(ABORT) is enough. Nothing has to remove
        // it afterwards, because the next init() makes another company.
        const QStringList failing =
            onServer()
                ? QStringList{"create function fail_record() returns trigger language plpgsql as "
                              "$$ begin raise exception 'disco lleno'; end $$;",
                              "create trigger fail_record before insert on invoicerecord "
                              "for each row execute function fail_record();"}
                : QStringList{"CREATE TRIGGER FAIL_RECORD BEFORE INSERT ON INVOICERECORD "
                              "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;"};
        for (const QString &sql : failing)
            QVERIFY(exec(sql));
        InvoiceDocument d = invoiceDraft({invoiceLine("Obra", 1, 100)});
        QString why;
        QVERIFY(InvoiceDAO::save(d, &why));
        QVERIFY(!InvoiceDAO::issue(d.header.id, &why));
        QVERIFY2(why.contains("registro de facturación"), qPrintable(why));
        InvoiceDocument back;
        // The invoice is loaded again from the database, because what matters is what was kept
        // there. Number 0 is that of a draft, so any number given during the issue has to have
        // been undone along with the rest.
        QVERIFY(InvoiceDAO::load(d.header.id, back));
        QCOMPARE(back.header.number, 0);
        QVERIFY(!back.header.isIssued());
        QCOMPARE(rows("SELECT COUNT(*) FROM INVOICERECORD").value(0).value(0).toInt(), 0);
    }

    // Two programs issuing at once on the same company: each issue waits for the other's
    // write lock, so the chain has every position once, each linked to the one before.
    void twoWritersAtOnceMakeOneChain()
    {
        // Each writer gets 20 drafts, 40 in all. They are dealt out in turn, the even turns to the
        // first writer and the odd ones to the second, and all are stored before either process
        // starts, so the writers do nothing but issue.
        const int each = 20;
        QStringList ids[2];
        for (int i = 0; i < 2 * each; ++i) {
            InvoiceDocument d = invoiceDraft({invoiceLine("Obra", 1, 10 + i)});
            QString why;
            QVERIFY2(InvoiceDAO::save(d, &why), qPrintable(why));
            ids[i % 2].append(QString::number(d.header.id));
        }
        const QString company = Connections::companyName();
        QProcess writers[2];
        for (int w = 0; w < 2; ++w) {
            // The writers are this same test program, started without arguments. The variable
            // CUADRIX_RECORDS_ISSUE is what makes it run issueAsAnotherWriter instead of the
            // tests, and it also carries the ids, joined by commas.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("CUADRIX_RECORDS_COMPANY", company);
            env.insert("CUADRIX_RECORDS_ISSUE", ids[w].join(','));
            writers[w].setProcessEnvironment(env);
            // Sends what a writer prints as an error straight to the output of this test;
            // otherwise the reason for an invoice not issued would stay unread in the QProcess.
            writers[w].setProcessChannelMode(QProcess::ForwardedErrorChannel);
            writers[w].start(QCoreApplication::applicationFilePath(), QStringList());
        }
        // Waiting starts only once both processes have been started; waiting inside the loop above
        // would run them one after the other and nothing would compete. The exit code is the
        // number of drafts that could not be issued, so it has to be 0.
        for (QProcess &p : writers) {
            QVERIFY(p.waitForFinished(120000));
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QCOMPARE(p.exitCode(), 0);
        }
        const QList<QVariantList> stored = rows("SELECT POSITION, PREVIOUS_HASH, HASH, INVOICE_ID "
                                                "FROM INVOICERECORD ORDER BY POSITION");
        QCOMPARE(stored.size(), 2 * each);
        // Gathers the invoice ids of the records. As a set drops duplicates, 40 ids out of 40
        // records mean that no invoice was recorded twice.
        QSet<int> invoices;
        for (int i = 0; i < stored.size(); ++i) {
            QCOMPARE(stored.at(i).at(0).toInt(), i + 1);
            QCOMPARE(stored.at(i).at(1).toString(),
                     i == 0 ? QString() : stored.at(i - 1).at(2).toString());
            invoices.insert(stored.at(i).at(3).toInt());
        }
        QCOMPARE(invoices.size(), 2 * each);
        // The numbers follow the chain's order.
        QCOMPARE(rows("SELECT COUNT(DISTINCT NUMBER), MIN(NUMBER), MAX(NUMBER) FROM SALEDOCUMENT "
                      "WHERE NUMBER > 0"),
                 QList<QVariantList>({{2 * each, 1, 2 * each}}));
        const RecordDAO::Check check = RecordDAO::check();
        QVERIFY2(check.whole, qPrintable(check.text()));
    }

    // A company copied to a server and back keeps its chains whole, and guarded there.
    void theChainsTravelWithTheCompany()
    {
        QFETCH_GLOBAL(bool, server);
        // The test goes from file to server and back by itself, so the run that begins on a server
        // would have nothing to add.
        if (server)
            QSKIP("the copy starts from a company file");
        QString why;
        QVERIFY2(TestServer::available(&why), qPrintable(why));
        const InvoiceDocument a = issuedInvoice(invoiceDraft({invoiceLine("Obra", 1, 100)}), &why);
        QVERIFY2(a.header.id > 0, qPrintable(why));
        QVERIFY(issuedInvoice(invoiceDraft({invoiceLine("Obra", 1, 200)}), &why).header.id > 0);
        QVERIFY(InvoiceDAO::cancel(a.header.id, QStringLiteral("Duplicada"), &why));
        QVERIFY(RecordDAO::appendEvent(Records::eventStarted, QString(), &why));
        // Kept for comparison after the copy. The hashes must arrive unchanged, character for
        // character: made again on the other side, they would no longer be the ones recorded at
        // the time.
        const QList<QVariantList> before =
            rows("SELECT POSITION, KIND, HASH FROM INVOICERECORD ORDER BY POSITION");
        // The name is taken while the company is still open. It is the same before and after each
        // copy, and onServer() below tells which of the two engines it now leads to.
        const QString dbName = Connections::companyName();
        Companies::close();

        TestServer::answerPasswords();
        const CompanyCopy::Result up = CompanyCopy::toServer(
            dbName, TestServer::admin(TestServer::newDatabase()), TestServer::adminPassword());
        QVERIFY2(up.ok, qPrintable(up.message));
        QVERIFY2(Companies::open(dbName, &why), qPrintable(why));
        QVERIFY(onServer());
        QCOMPARE(rows("SELECT POSITION, KIND, HASH FROM INVOICERECORD ORDER BY POSITION"), before);
        // This check also writes to the event log of the company on the server, and those events
        // come back with the copy to a file, where they are counted.
        RecordDAO::Check check = RecordDAO::check();
        QVERIFY2(check.whole, qPrintable(check.text()));
        QCOMPARE(check.records, 3);
        // The guards are part of what has to arrive: records copied into a table without its
        // triggers could be deleted from then on.
        QVERIFY(!exec("DELETE FROM INVOICERECORD"));
        InvoiceDocument back;
        QVERIFY(InvoiceDAO::load(a.header.id, back));
        QVERIFY(back.cancelled);
        Companies::close();

        const CompanyCopy::Result down = CompanyCopy::toFile(dbName);
        QVERIFY2(down.ok, qPrintable(down.message));
        QVERIFY2(Companies::open(dbName, &why), qPrintable(why));
        QVERIFY(!onServer());
        check = RecordDAO::check();
        QVERIFY2(check.whole, qPrintable(check.text()));
        // The start, and the run of the check on the server (03 and 05).
        QCOMPARE(check.events, 3);
        QVERIFY(!exec("UPDATE RECORDEVENT SET EVENT_TYPE = '90'"));
    }

    // Whatever statement tries, a record or an event is neither changed nor deleted.
    void recordsAreRefusedChangeAndDeletion_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("cambiar el importe") << "UPDATE INVOICERECORD SET TOTAL = '1.00'";
        QTest::newRow("cambiar la huella") << "UPDATE INVOICERECORD SET HASH = 'X'";
        QTest::newRow("borrar un registro") << "DELETE FROM INVOICERECORD WHERE POSITION = 1";
        QTest::newRow("cambiar un evento") << "UPDATE RECORDEVENT SET EVENT_TYPE = '90'";
        QTest::newRow("borrar los eventos") << "DELETE FROM RECORDEVENT";
        QTest::newRow("vaciar los registros") << "TRUNCATE INVOICERECORD";
    }
    void recordsAreRefusedChangeAndDeletion()
    {
        QFETCH(QString, sql);
        if (sql.startsWith("TRUNCATE") && !onServer())
            QSKIP("a file has no TRUNCATE: DELETE is its way of emptying a table");
        QString why;
        // There has to be a row in each table. Guards that act on each row are not reached by an
        // UPDATE or DELETE that finds none, and the statement would then succeed.
        QVERIFY2(issuedInvoice(invoiceDraft({invoiceLine("Obra", 1, 100)}), &why).header.id > 0,
                 qPrintable(why));
        QVERIFY2(RecordDAO::appendEvent(Records::eventStarted, QString(), &why), qPrintable(why));
        const QList<QVariantList> before =
            rows("SELECT POSITION, TOTAL, HASH FROM INVOICERECORD") +
            rows("SELECT POSITION, EVENT_TYPE, HASH FROM RECORDEVENT");
        QCOMPARE(before.size(), 2);
        // The statement is run directly, without the exec helper, to get at its error text.
        // Finding "no se pueden" in it shows that a guard refused the statement and that it did
        // not fail over, say, a wrong column name.
        Statement s(Connections::company(), sql, QString());
        QVERIFY(!s.exec());
        QVERIFY2(s.errorText().contains("no se pueden"), qPrintable(s.errorText()));
        QCOMPARE(rows("SELECT POSITION, TOTAL, HASH FROM INVOICERECORD") +
                     rows("SELECT POSITION, EVENT_TYPE, HASH FROM RECORDEVENT"),
                 before);
    }

    // A chain changed behind the program's back is found, at the first row that does not
    // match, and the finding is logged as an event.
    void aTamperedChainIsFoundWhereItBreaks_data()
    {
        // Table says whose guards are dropped first and tamper is the SQL to run; chain, position
        // and fault are what the check has to answer.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("tamper");
        QTest::addColumn<QString>("chain");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("fault");
        QTest::newRow("importe cambiado")
            << "INVOICERECORD"
            << "UPDATE INVOICERECORD SET TOTAL = '1.00' WHERE POSITION = 2"
            << "registros" << 2 << "su huella no corresponde";
        // "rehash 2" is not SQL but a mark that the test function recognises. Record 2 then agrees
        // with its own fingerprint, so the break shows only at record 3, which still holds the old
        // one.
        QTest::newRow("huella rehecha")
            << "INVOICERECORD"
            << "rehash 2"
            << "registros" << 3 << "no enlaza con la huella del anterior";
        // A missing record has no row to point at. The check names the next one, 3, as the place
        // of the break and says in the text that 2 is missing.
        QTest::newRow("registro borrado") << "INVOICERECORD"
                                          << "DELETE FROM INVOICERECORD WHERE POSITION = 2"
                                          << "registros" << 3 << "falta el registro 2";
        // The chain itself is untouched here; it is the invoice that no longer agrees with it.
        // Number 2 belongs to record 2 because the three invoices are issued in order.
        QTest::newRow("factura cambiada tras su registro")
            << "SALEDOCUMENT"
            << "UPDATE SALEDOCUMENT SET TOTAL = 1 WHERE NUMBER = 2"
            << "registros" << 2 << "ya no dice lo que dice su registro";
        QTest::newRow("evento cambiado")
            << "RECORDEVENT"
            << "UPDATE RECORDEVENT SET EVENT_TYPE = '08' WHERE POSITION = 1"
            << "eventos" << 1 << "su huella no corresponde";
    }
    void aTamperedChainIsFoundWhereItBreaks()
    {
        QFETCH(QString, table);
        QFETCH(QString, tamper);
        QFETCH(QString, chain);
        QFETCH(int, position);
        QFETCH(QString, fault);
        QString why;
        // Three invoices, so that the second record, the one tampered with, has a neighbour on
        // each side.
        for (double price : {100.0, 200.0, 300.0})
            QVERIFY2(issuedInvoice(invoiceDraft({invoiceLine("Obra", 1, price)}), &why).header.id >
                         0,
                     qPrintable(why));
        QVERIFY(RecordDAO::appendEvent(Records::eventStarted, QString(), &why));
        QVERIFY(RecordDAO::appendEvent(Records::eventStarted, QString(), &why));
        // The chain must be whole before it is touched, or the break found later would prove
        // nothing. This check logs a 03 and a 05 after the two events above, so the log holds four
        // events when the tampering starts.
        RecordDAO::Check check = RecordDAO::check();
        QVERIFY2(check.whole, qPrintable(check.text()));

        QVERIFY(dropGuards(table));
        if (tamper.startsWith("rehash")) {
            // The total changed and the fingerprint worked out again over it: the next record
            // still holds the old one.
            bool ok = false;
            // The list counts from 0, so at(1) is the record at position 2.
            Records::Record second = RecordDAO::records(&ok).at(1);
            QVERIFY(ok);
            // The total has to change before fingerprintOf is called below, so that the new hash
            // is over the new amount.
            second.total = QStringLiteral("1.00");
            QVERIFY(exec(QStringLiteral("UPDATE INVOICERECORD SET TOTAL = '1.00', HASH = '%1' "
                                        "WHERE POSITION = 2")
                             .arg(Records::fingerprintOf(second))));
        } else {
            QVERIFY(exec(tamper));
        }
        const int eventsBefore = RecordDAO::events(nullptr).size();
        check = RecordDAO::check();
        QVERIFY(check.read);
        QVERIFY(!check.whole);
        QCOMPARE(check.chain, chain);
        QCOMPARE(check.issuer, companyTaxCode);
        QCOMPARE(check.position, position);
        QVERIFY2(check.fault.contains(fault), qPrintable(check.fault));
        QVERIFY2(check.text().contains(QStringLiteral("en el registro %1").arg(position)),
                 qPrintable(check.text()));

        // The run is logged (03, 05) and then each anomaly found, the first one among them,
        // each chained to the one before.
        const QVector<Records::Event> events = RecordDAO::events(nullptr);
        // With four events before and a single finding the log ends with 4 + 2 + 1 = 7. One change
        // can give several findings, which is why their number is taken from the check and not
        // fixed for each case.
        QCOMPARE(events.size(), eventsBefore + 2 + check.findings.size());
        QCOMPARE(events.at(eventsBefore).type, QString("03"));
        QCOMPARE(events.at(eventsBefore + 1).type, QString("05"));
        const Records::Event &found = events.at(eventsBefore + 2);
        // A fault in the event log is logged under another type than one in the invoice records:
        // 06 and 04.
        QCOMPARE(found.type, QString(chain == "eventos" ? "06" : "04"));
        QCOMPARE(found.detail, check.findings.first().text());
        QCOMPARE(found.finding, check.findings.first().key);
        // Starts at the first event this check added, which must link to the last one before it.
        // In the "evento cambiado" case the new events chain on all the same, since the changed
        // event lies further back.
        for (int i = eventsBefore; i < events.size(); ++i) {
            QCOMPARE(events.at(i).previous, events.at(i - 1).hash);
            QCOMPARE(events.at(i).hash, Records::fingerprintOf(events.at(i)));
        }
    }

    // The event log: each event over the software (its producer and identity as the build
    // names them, this computer's installation number for the company), the company and the
    // one before.
    void theEventLogIsAChainToo()
    {
        const Records::Software software = InstallationDAO::software();
        QCOMPARE(software.producerTaxCode.size(), 9);
        QVERIFY(!software.installation.isEmpty());
        QString why;
        // appendEvent fills these with the events as written, installation number included, so
        // they can be compared with the stored rows.
        Records::Event first;
        Records::Event second;
        QVERIFY2(RecordDAO::appendEvent(Records::eventStarted, QString(), &why, &first),
                 qPrintable(why));
        QVERIFY2(RecordDAO::appendEvent(Records::eventStarted, QString(), &why, &second),
                 qPrintable(why));
        const QList<QVariantList> stored = rows("SELECT POSITION, PREVIOUS_HASH, GENERATED_AT, "
                                                "HASH FROM RECORDEVENT ORDER BY POSITION");
        QCOMPARE(stored.size(), 2);
        // One computer, one company: one installation number.
        QCOMPARE(first.installation, software.installation);
        QCOMPARE(second.installation, software.installation);
        QString previous;
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(stored.at(i).at(0).toInt(), i + 1);
            QCOMPARE(stored.at(i).at(1).toString(), previous);
            // "NIF" comes twice: first the producer of the software, then the company. "ID" is
            // there with no value, and as with the invoices the previous fingerprint is empty in
            // the first event.
            const QString over = "NIF=" + software.producerTaxCode +
                                 "&ID=&IdSistemaInformatico=CX&Version=" + Program::version() +
                                 "&NumeroInstalacion=" + software.installation +
                                 "&NIF=" + companyTaxCode +
                                 "&TipoEvento=01&HuellaEvento=" + previous +
                                 "&FechaHoraHusoGenEvento=" + stored.at(i).at(2).toString();
            QCOMPARE(stored.at(i).at(3).toString(), sha256(over));
            previous = stored.at(i).at(3).toString();
        }
        QCOMPARE(second.hash, previous);
        QVERIFY(RecordDAO::check().whole);
    }

    // A company whose details were taken away still keeps one chain of events, from 1 on.
    void eventsOfACompanyWithoutTaxCodeStillChain()
    {
        // Leaves the company without a tax code, which is what its events are otherwise filed
        // under.
        QVERIFY(exec("DELETE FROM ENTERPRISESINFO"));
        QString why;
        for (int i = 0; i < 2; ++i)
            QVERIFY2(RecordDAO::appendEvent(Records::eventStarted, QString(), &why),
                     qPrintable(why));
        // The second event has to find the first even so; had it not, both would stand at position
        // 1.
        QCOMPARE(rows("SELECT POSITION FROM RECORDEVENT ORDER BY POSITION"),
                 (QList<QVariantList>{{1}, {2}}));
        QVERIFY(RecordDAO::check().whole);
    }

    // The records of a period as XML, read back: the envelope, each record's values, the
    // chaining, the VAT breakdown; the export is an event.
    void theExportIsTheRecordsOfThePeriod()
    {
        QString why;
        // One line of each VAT treatment: 1000 at 21 % gives 210, the exempt 50 gives none, and
        // the 300 under reverse charge carries a rate but charges no tax. Hence 1000 + 50 + 300 +
        // 210 = 1560.00.
        const InvoiceDocument a = issuedInvoice(
            invoiceDraft({invoiceLine("Obra", 1, 1000),
                          invoiceLine("Formación", 1, 50, 0, VatKind::Exempt),
                          invoiceLine("Subcontrata", 1, 300, 21, VatKind::ReverseCharge)}),
            &why);
        QVERIFY2(a.header.id > 0, qPrintable(why));
        const InvoiceDocument b =
            issuedInvoice(invoiceDraft({invoiceLine("Andamio", 1, 80)}), &why);
        QVERIFY(InvoiceDAO::cancel(b.header.id, QStringLiteral("Duplicada"), &why));
        bool ok = false;
        const QVector<Records::Record> stored = RecordDAO::records(&ok);
        QVERIFY(ok);
        QCOMPARE(stored.size(), 3);

        QTemporaryDir dir;
        const QString file = dir.filePath("registros.xml");
        const QDate today = QDate::currentDate();
        int written = 0;
        // The same day as start and end still covers all three records of today, so both ends of
        // the period are included.
        QVERIFY2(RecordExport::write(file, today, today, &why, &written), qPrintable(why));
        QCOMPARE(written, 3);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray xml = f.readAll();

        // Well formed, in the agency's namespaces; the build names the producer, so no comment
        // says its NIF is missing.
        QXmlStreamReader reader(xml);
        QStringList roots;
        int comments = 0;
        // Reading also stops at the first error, so only hasError() after the loop tells a
        // complete document from a broken one. The root is the first start element; once roots is
        // filled, later elements are passed over.
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isStartElement() && roots.isEmpty())
                roots << reader.name().toString() << reader.namespaceUri().toString();
            if (reader.isComment())
                comments += reader.text().contains("Falta el NIF del productor") ? 1 : 0;
        }
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        QCOMPARE(roots, QStringList({"RegFactuSistemaFacturacion",
                                     QString::fromLatin1(RecordExport::sumNamespace)}));
        QCOMPARE(comments, 0);
        QCOMPARE(elementTexts(xml, "RegistroFactura").size(), 3);

        QCOMPARE(elementTexts(xml, "NumSerieFactura").mid(0, 2),
                 QStringList({Invoices::fullNumber(a.header), Invoices::fullNumber(b.header)}));
        QCOMPARE(elementTexts(xml, "NumSerieFacturaAnulada"),
                 QStringList({Invoices::fullNumber(b.header)}));
        // 1.000 at 21 %, 50 exempt, 300 reverse charged: 1.350 of base, 210 of tax.
        QCOMPARE(elementTexts(xml, "ImporteTotal"), QStringList({"1560.00", "96.80"}));
        QCOMPARE(elementTexts(xml, "CuotaTotal"), QStringList({"210.00", "16.80"}));
        // The order is 1000 and 300 from the first invoice, then 80 from the second. The exempt
        // line is missing here because it says OperacionExenta in place of a qualification.
        QCOMPARE(elementTexts(xml, "CalificacionOperacion"), QStringList({"S1", "S2", "S1"}));
        QCOMPARE(elementTexts(xml, "OperacionExenta"), QStringList({"E1"}));
        QCOMPARE(elementTexts(xml, "BaseImponibleOimporteNoSujeto"),
                 QStringList({"1000.00", "50.00", "300.00", "80.00"}));
        // Three amounts of tax against four bases: the exempt line has none at all, while the
        // reverse charge states 0.00.
        QCOMPARE(elementTexts(xml, "CuotaRepercutida"), QStringList({"210.00", "0.00", "16.80"}));
        // Two, not three: the cancellation carries no type of invoice.
        QCOMPARE(elementTexts(xml, "TipoFactura"), QStringList({"F1", "F1"}));
        // Only the first record of the chain marks itself as such; the other two give the
        // fingerprint of the one before.
        QCOMPARE(elementTexts(xml, "PrimerRegistro"), QStringList({"S"}));
        // Each record's own fingerprint, and the previous one's in the chaining of the next:
        // "Huella" comes in order previous (for the second and third) and own.
        QCOMPARE(elementTexts(xml, "Huella"),
                 QStringList({stored.at(0).hash, stored.at(0).hash, stored.at(1).hash,
                              stored.at(1).hash, stored.at(2).hash}));
        QCOMPARE(elementTexts(xml, "FechaHoraHusoGenRegistro"),
                 QStringList({stored.at(0).moment, stored.at(1).moment, stored.at(2).moment}));
        QCOMPARE(elementTexts(xml, "NombreRazonEmisor").size(), 2);
        QCOMPARE(elementTexts(xml, "NIF").first(), companyTaxCode); // the header's
        QCOMPARE(elementTexts(xml, "NombreSistemaInformatico"),
                 QStringList({"cuadrix", "cuadrix", "cuadrix"}));
        QCOMPARE(elementTexts(xml, "Version"),
                 QStringList({Program::version(), Program::version(), Program::version()}));

        // Written into the event log; a period without records gives an envelope without any.
        const QVector<Records::Event> events = RecordDAO::events(nullptr);
        // Issuing, cancelling and reading the records log nothing here, so the export is the only
        // event. Its detail carries the number of records written, "(3)".
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().type, QString("08"));
        QVERIFY2(events.first().detail.contains("(3)"), qPrintable(events.first().detail));
        // Writes over the same file with a period that ended yesterday, before any record existed.
        // The call succeeds with 0 written, and what remains is a header naming the company.
        QVERIFY(RecordExport::write(file, today.addDays(-10), today.addDays(-1), &why, &written));
        QCOMPARE(written, 0);
        QFile again(file);
        QVERIFY(again.open(QIODevice::ReadOnly));
        const QByteArray empty = again.readAll();
        QVERIFY(elementTexts(empty, "RegistroFactura").isEmpty());
        QCOMPARE(elementTexts(empty, "NombreRazon"),
                 QStringList({"Obras Najerilla " + QString::number(serial) + ", S.L."}));
        QVERIFY(!empty.contains("Falta el NIF"));
        // A period that ends before it starts is refused, with a message that speaks of the
        // period.
        QVERIFY(!RecordExport::write(file, today, today.addDays(-1), &why));
        QVERIFY2(why.contains("periodo"), qPrintable(why));
    }

    // A rectifying invoice is exported as R1 with what it rectifies: by differences "I", by
    // substitution "S" with the base and tax it replaces.
    void aRectifyingInvoiceSaysWhatItRectifies_data()
    {
        QTest::addColumn<RectifyKind>("kind");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QStringList>("replaced");
        QTest::newRow("por diferencias") << RectifyKind::Difference << "I" << QStringList();
        // What is replaced is the original invoice: 500.00 of base and its 21 %, 105.00.
        QTest::newRow("por sustitución")
            << RectifyKind::Substitution << "S" << QStringList({"500.00", "105.00"});
    }
    void aRectifyingInvoiceSaysWhatItRectifies()
    {
        QFETCH(RectifyKind, kind);
        QFETCH(QString, letter);
        QFETCH(QStringList, replaced);
        QString why;
        const InvoiceDocument original =
            issuedInvoice(invoiceDraft({invoiceLine("Obra", 1, 500)}), &why);
        QVERIFY2(original.header.id > 0, qPrintable(why));
        InvoiceDocument r;
        QVERIFY(InvoiceDAO::makeRectifying(original.header.id, kind, QStringLiteral("Precio"), r,
                                           &why));
        // Both rows make the same correction, from 500 down to 450. A substitution states the new
        // amount in full, a difference only the -50 to be added.
        r.lines = {invoiceLine("Obra", 1, kind == RectifyKind::Substitution ? 450 : -50)};
        QVERIFY(InvoiceDAO::save(r, &why));
        QVERIFY2(InvoiceDAO::issue(r.header.id, &why), qPrintable(why));

        QTemporaryDir dir;
        const QString file = dir.filePath("r.xml");
        QVERIFY2(RecordExport::write(file, QDate::currentDate(), QDate::currentDate(), &why),
                 qPrintable(why));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray xml = f.readAll();
        QCOMPARE(elementTexts(xml, "TipoFactura"), QStringList({"F1", "R1"}));
        QCOMPARE(elementTexts(xml, "TipoRectificativa"), QStringList({letter}));
        // The rectified invoice is identified by issuer, number and day of issue; the expected
        // text has the three joined by blanks.
        QCOMPARE(elementTexts(xml, "IDFacturaRectificada"),
                 QStringList({companyTaxCode + " " + Invoices::fullNumber(original.header) + " " +
                              Records::dateText(original.header.issuedOn)}));
        // The two lists are put one after the other, base and then tax. For a rectification by
        // differences the result must be empty, so neither element may appear at all.
        QCOMPARE(elementTexts(xml, "BaseRectificada") + elementTexts(xml, "CuotaRectificada"),
                 replaced);
    }

    // The command line: 0 for whole chains, 1 for a broken one or a company it cannot open,
    // 2 for wrong arguments; the export writes its file.
    void theCommandLineAnswersWithItsExitCode()
    {
        QFETCH_GLOBAL(bool, server);
        if (server)
            QSKIP("the program run as a process opens the companies of its own data folder");
        const QString name = QCoreApplication::applicationName();
        // The application name is part of the path of the data folder. With the program's own
        // name, the company made here lands where the process started below looks for it. The
        // master database has to be closed and opened again for the change to take effect.
        QCoreApplication::setApplicationName("cuadrix"); // the program's data folder
        Companies::close();
        Companies::closeMaster();
        QVERIFY(Companies::openMaster());
        EnterpriseDAO::Data details;
        details.name = "Reformas Tirón";
        details.cif = "B26262626";
        const CompanyFactory::Result made =
            CompanyFactory::create(Companies::dataFolder(), details);
        QVERIFY2(made.ok, qPrintable(made.message));
        QString why;
        QVERIFY2(Companies::open(made.dbName, &why), qPrintable(why));
        QVERIFY2(issuedInvoice(invoiceDraft({invoiceLine("Obra", 1, 10)}), &why).header.id > 0,
                 qPrintable(why));
        QVERIFY2(issuedInvoice(invoiceDraft({invoiceLine("Obra", 1, 20)}), &why).header.id > 0,
                 qPrintable(why));
        // Closed before any process starts: from here on the program opens the company by itself,
        // and the test looks at it only through DatabaseProbe.
        Companies::close();
        Companies::closeMaster();

        struct Run
        {
            int exit;
            QString out;
            QString err;
        };
        // Runs the built program and waits up to a minute for it. A crash gives -1, which none of
        // the expected codes can match. It uses qFatal because QVERIFY returns without a value,
        // which a lambda that returns a Run does not allow.
        auto run = [](const QStringList &arguments) {
            QProcess p;
            p.start(QStringLiteral(CUADRIX_BINARY), arguments);
            if (!p.waitForFinished(60000))
                qFatal("cuadrix %s did not finish", qPrintable(arguments.join(' ')));
            return Run{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                       QString::fromUtf8(p.readAllStandardOutput()),
                       QString::fromUtf8(p.readAllStandardError())};
        };
        // The tax code is written in lower case on purpose: the company has to be found all the
        // same.
        Run r = run({"comprobar-registros", "--empresa", "b26262626"});
        QCOMPARE(r.exit, 0);
        QVERIFY2(r.out.contains("Los registros están completos: 2 registros de facturación"),
                 qPrintable(r.out + r.err));
        // Without --empresa the answer starts with the name of the company it is about.
        r = run({"comprobar-registros"});
        QCOMPARE(r.exit, 0);
        QVERIFY2(r.out.startsWith("Reformas Tirón: Los registros están completos"),
                 qPrintable(r.out + r.err));
        // An unknown company is a 1, like a broken chain, and its message goes to the error
        // output; the 2 further down is kept for arguments that cannot be understood.
        r = run({"comprobar-registros", "--empresa", "X00000000"});
        QCOMPARE(r.exit, 1);
        QVERIFY2(r.err.contains("No hay ninguna empresa con el C.I.F. «X00000000»"),
                 qPrintable(r.err));
        r = run({"comprobar-registros", "sobra"});
        QCOMPARE(r.exit, 2);

        QTemporaryDir dir;
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        const QString file = dir.filePath("periodo.xml");
        r = run({"exportar-registros", "--empresa", "B26262626", "--desde", today, "--hasta", today,
                 "-o", file});
        QCOMPARE(r.exit, 0);
        QVERIFY2(r.out.contains("2 registros de facturación exportados"),
                 qPrintable(r.out + r.err));
        QVERIFY(QFile::exists(file));
        // "ayer" is not a date the program accepts, so this ends with 2 and, as the list of events
        // at the end shows, logs no second export.
        r = run({"exportar-registros", "--empresa", "B26262626", "--desde", "ayer", "-o", file});
        QCOMPARE(r.exit, 2);

        {
            // Changes the total straight in the database file, with the program not running. The
            // inner block closes this connection before the next process opens the same file.
            DatabaseProbe probe(Companies::databasePath(made.dbName));
            QVERIFY(probe.exec("DROP TRIGGER INVOICERECORD_KEPT_UPDATE"));
            QVERIFY(probe.exec("UPDATE INVOICERECORD SET TOTAL = '99.00' WHERE POSITION = 1"));
        }
        r = run({"comprobar-registros", "--empresa", "B26262626"});
        QCOMPARE(r.exit, 1);
        QVERIFY2(r.err.contains("rotos en el registro 1: su huella no corresponde a sus datos"),
                 qPrintable(r.err));
        // Each check is logged in the company (03 and 05, the records' and the events'), and so
        // is the export; the failed one adds what it found: the record's fingerprint, and its
        // invoice that says another total.
        DatabaseProbe probe(Companies::databasePath(made.dbName));
        // The two good checks give events 1 to 4 and the export number 5; the check of the changed
        // record gives 6 and 7 and its two findings 8 and 9. The runs with an unknown company or
        // wrong arguments have left nothing.
        QCOMPARE(probe.rows("SELECT POSITION, EVENT_TYPE FROM RECORDEVENT ORDER BY POSITION"),
                 QList<QVariantList>({{1, "03"},
                                      {2, "05"},
                                      {3, "03"},
                                      {4, "05"},
                                      {5, "08"},
                                      {6, "03"},
                                      {7, "05"},
                                      {8, "04"},
                                      {9, "04"}}));

        // Gives the test its own name back and opens the master database under it, as the tests
        // that follow expect.
        QCoreApplication::setApplicationName(name);
        QVERIFY(Companies::openMaster());
    }
};

// Run as a second writer (the test starts two of it): opens the company named by
// CUADRIX_RECORDS_COMPANY and issues the drafts whose ids CUADRIX_RECORDS_ISSUE lists; its exit
// code is how many it could not issue.
int issueAsAnotherWriter(int argc, char **argv)
{
    // This process never reaches the test runner, so it makes its own application object and
    // repeats the set-up: the program first, then the master database, then the company.
    QCoreApplication app(argc, argv);
    Program::setUp();
    Companies::openMaster();
    TestServer::answerPasswords();
    QString why;
    if (!Companies::open(qEnvironmentVariable("CUADRIX_RECORDS_COMPANY"), &why)) {
        qWarning().noquote() << why;
        // Well above the 20 drafts a writer is given, so it cannot be mistaken for a count of
        // failed issues.
        return 100;
    }
    int failed = 0;
    for (const QString &id : qEnvironmentVariable("CUADRIX_RECORDS_ISSUE").split(',')) {
        // A failure is printed and counted but does not stop the loop, so one refused draft does
        // not hide how the rest would fare.
        if (!InvoiceDAO::issue(id.toInt(), &why)) {
            qWarning().noquote() << why;
            ++failed;
        }
    }
    Companies::close();
    Companies::closeMaster();
    return failed;
}

// Takes the place of the usual test main: with CUADRIX_RECORDS_ISSUE set the process becomes a
// writer, otherwise it runs the tests.
CUADRIX_CORE_TEST_MAIN_OR(TestRecords, "CUADRIX_RECORDS_ISSUE", issueAsAnotherWriter)

#include "tst_records.moc"
