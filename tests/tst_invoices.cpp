// Invoices: their figures to the cent, their numbering, their states, drafts from budgets and
// certifications, and what the data layer lets happen to an issued one.
#include "coretestmain.h"
#include "databaseprobe.h"
#include "invoicefixtures.h"
#include "logcapture.h"
#include "taxcodes.h"
#include "testserver.h"

#include "core/base/money.h"
#include "core/base/program.h"
#include "core/billing/invoice.h"
#include "core/billing/invoicedrafts.h"
#include "core/data/changes.h"
#include "core/data/connections.h"
#include "core/data/dialect.h"
#include "core/data/enterprisedao.h"
#include "core/data/invoicedao.h"
#include "core/data/statement.h"
#include "core/data/thirddao.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

using namespace cuadrix::test;

// These types are columns of the data tables below. QFETCH and QTEST carry them through QVariant,
// which needs each declared as a metatype before the first addColumn that names it.
Q_DECLARE_METATYPE(QVector<InvoiceLine>)
Q_DECLARE_METATYPE(InvoiceState)
Q_DECLARE_METATYPE(RectifyKind)

namespace {
// Lives as long as the process and is never reset, so the rows of one run don't share a company
// name or tax code.
int serial = 0;

// A company of its own for each case, with the details an invoice carries.
QString newCompany(bool server, QString *why)
{
    // Incremented before use, so the first company is number 1: "Construcciones Ebro 1, S.L." with
    // a tax code built from 2600001.
    const int n = ++serial;
    // The id is handed back as makeCompany gives it; an empty string means failure, with the cause
    // in why, and init() stops the case on it.
    return makeCompany(server,
                       issuer(QStringLiteral("Construcciones Ebro %1, S.L.").arg(n),
                              entityTaxCode('B', 2600000 + n), QStringLiteral("Calle Mayor 1"),
                              QStringLiteral("26001"), QStringLiteral("Logroño")),
                       why);
}

// The defaults make the commonest line, VAT charged at 21 %. The tests override only what they are
// about, such as the rate, the kind or the reason for an exemption.
InvoiceLine line(const QString &description, double quantity, double price, double rate = 21.0,
                 VatKind kind = VatKind::Charged, const QString &reason = QString())
{
    // The reason as given, whatever the line's kind.
    InvoiceLine l = invoiceLine(description, quantity, price, rate, kind);
    l.exemptReason = reason;
    return l;
}

// With the default line, 1 × 1000 at 21 %, the total is 1210.00. The payment and party cases below
// rely on that figure, so changing this default breaks their expected amounts.
InvoiceDocument draft(const QDate &on, const QString &series = QStringLiteral("A"),
                      const QVector<InvoiceLine> &lines = {line("Obra", 1, 1000)})
{
    InvoiceDocument d = invoiceDraft(lines, on);
    // The series decides which numbering sequence the draft joins when it is issued, so it is set
    // here rather than left to the fixture.
    d.header.series = series;
    return d;
}

// Runs a query that gives a single number, straight on the company's database and past the
// data-access classes, to see what is really stored.
int count(const QString &sql)
{
    Statement s(Connections::company(), sql, QString());
    // A query that fails or gives no row yields -1, so an expected count of 0 can't be met by a
    // broken statement.
    return s.exec() && s.next() ? s.value(0).toInt() : -1;
}

// Lines that fail to be written when their description is "falla", as on a full disk.
void failLinesNamedFalla()
{
    // The trigger goes into the current company's database only. Since init() makes a new company
    // for each row, nothing has to drop it afterwards.
    QSqlDatabase db = Connections::company();
    // PostgreSQL needs the function first and then a trigger that calls it, so the order of the
    // two statements matters. SQLite holds the body in the trigger itself. There RAISE(ABORT)
    // undoes just the failing statement, so lines written before it stay until the caller rolls
    // its transaction back.
    const QStringList statements =
        Dialect::onServer(db)
            ? QStringList{"create function fail_line() returns trigger language plpgsql as $$ "
                          "begin if new.element_description = 'falla' then "
                          "raise exception 'disco lleno'; end if; return new; end $$;",
                          "create trigger fail_line before insert on saledocumentdata "
                          "for each row execute function fail_line();"}
            : QStringList{"CREATE TRIGGER FAIL_LINE BEFORE INSERT ON SALEDOCUMENTDATA "
                          "WHEN NEW.ELEMENT_DESCRIPTION = 'falla' "
                          "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;"};
    for (const QString &sql : statements) {
        Statement s(db, sql, QStringLiteral("fixture"));
        // QVERIFY2 in a helper returns from the helper alone: the case is marked as failed, but
        // the calling test still runs on.
        QVERIFY2(s.exec(), qPrintable(s.errorText()));
    }
}

// Builds one node of the budget tree. A node with children becomes a "CO" line and a leaf an "MT"
// line, so the type follows from the shape and can't contradict it.
BudgetLine budgetLine(const QString &code, const QString &title, double quantity, double price,
                      const QVector<BudgetLine> &children = {})
{
    BudgetLine l;
    l.code = code;
    l.title = title;
    l.type = children.isEmpty() ? QStringLiteral("MT") : QStringLiteral("CO");
    l.quantity = quantity;
    l.unitPrice = price;
    l.children = children;
    return l;
}

// Two chapters: 2 × 100,50 = 201,00 and 3 × 33,335 = 100,01 (100,005 to the cent): PEM 301,01.
BudgetDocument budget(double generalExpenses, double industrialProfit, int tax)
{
    // One budget serves the whole, advance and no-surcharge rows. Only the three percentages vary,
    // so the chapter amounts of 201.00 and 100.01 are the same in all of them.
    BudgetDocument b;
    b.header.code = QStringLiteral("P-7");
    b.header.title = QStringLiteral("Reforma");
    b.header.customerCode = QStringLiteral("C1");
    b.header.customerName = QStringLiteral("Juana López");
    // Percentages, not fractions: 13.0 means 13 % of the PEM of 301.01, which is 39.13 to the
    // cent.
    b.header.generalExpenses = generalExpenses;
    b.header.industrialProfit = industrialProfit;
    b.header.tax = tax;
    // The chapters carry a price of 0 on purpose: the amounts expected of them, 201.00 and 100.01,
    // can only come from their children.
    b.lines = {budgetLine("C01", "Estructura", 1, 0, {budgetLine("E1", "Hormigón", 2, 100.5)}),
               budgetLine("C02", "Acabados", 1, 0, {budgetLine("E2", "Pintura", 3, 33.335)})};
    return b;
}
} // namespace

// Qt Test runs each private slot as a test, and a slot of the same name ending in _data supplies
// its rows. Those rows are repeated for each engine row of initTestCase_data. No test depends on
// what another left behind.
class TestInvoices : public QObject
{
    Q_OBJECT

private slots:
    // Every case on a company file and on a company on the test server.
    void initTestCase_data() { TestServer::addEngineRows(); }
    // Runs before each row of each test, not once per function, so a row starts in a company with
    // no invoices. That is why the expected numbers begin at 0001 and why some cases can count
    // whole tables.
    void init()
    {
        // The column comes from the rows of initTestCase_data, which is why it is fetched as
        // global data and not with QFETCH.
        QFETCH_GLOBAL(bool, server);
        QString why;
        // The engine is checked before a company is made on it, so an engine that isn't ready is
        // reported with its own reason instead of as a failed company.
        QVERIFY2(TestServer::engineReady(server, &why), qPrintable(why));
        QVERIFY2(!newCompany(server, &why).isEmpty(), qPrintable(why));
    }

    // Base and VAT per group of rate and kind, from the lines' amounts; retentions over the
    // base; what is due.
    void totalsToTheCent_data()
    {
        // The two rates are percentages of the base. The columns after them are the expected
        // results, and each row must stream its values in exactly this order and with these types.
        QTest::addColumn<QVector<InvoiceLine>>("lines");
        QTest::addColumn<double>("guaranteeRate");
        QTest::addColumn<double>("irpfRate");
        QTest::addColumn<int>("groups");
        QTest::addColumn<double>("base");
        QTest::addColumn<double>("vat");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("guarantee");
        QTest::addColumn<double>("irpf");
        QTest::addColumn<double>("due");

        // 3 × 33,335 is 100,005: 100,01; its 21 % 21,0021: 21,00; 10 % of 50: 5,00.
        QTest::newRow("dos tipos")
            << QVector<InvoiceLine>{line("a", 3, 33.335), line("b", 1, 50, 10)} << 0.0 << 0.0 << 2
            << 150.01 << 26.0 << 176.01 << 0.0 << 0.0 << 176.01;
        // Line by line the VAT would be 3 × 0,01; over the group's base of 0,21 it is 0,04.
        QTest::newRow("IVA por grupo, no por línea")
            << QVector<InvoiceLine>{line("a", 1, 0.07), line("b", 1, 0.07), line("c", 1, 0.07)}
            << 0.0 << 0.0 << 1 << 0.21 << 0.04 << 0.25 << 0.0 << 0.0 << 0.25;
        // 5 % of 1.000,10 is 50,005 (50,01), 15 % is 150,015 (150,02); the VAT 210,021.
        QTest::newRow("retenciones")
            << QVector<InvoiceLine>{line("a", 1, 1000.10)} << 5.0 << 15.0 << 1 << 1000.10 << 210.02
            << 1210.12 << 50.01 << 150.02 << 1010.09;
        // The line keeps its rate of 21 but is charged no VAT, so the total equals the base. The 5
        // % guarantee still applies to that base: 10000 − 500 = 9500 due.
        QTest::newRow("inversión del sujeto pasivo")
            << QVector<InvoiceLine>{line("a", 1, 10000, 21, VatKind::ReverseCharge)} << 5.0 << 0.0
            << 1 << 10000.0 << 0.0 << 10000.0 << 500.0 << 0.0 << 9500.0;
        // The exempt line counts in the base but not in the VAT: 2 × 617.28 = 1234.56, plus 100 is
        // 1334.56, and only the 100 bears 21 %, giving 1355.56.
        QTest::newRow("exenta y con IVA")
            << QVector<InvoiceLine>{line("a", 2, 617.28, 0, VatKind::Exempt, "art. 20.Uno.22º"),
                                    line("b", 1, 100, 21)}
            << 0.0 << 0.0 << 2 << 1334.56 << 21.0 << 1355.56 << 0.0 << 0.0 << 1355.56;
        // The same rate, charged and reverse charged: two groups.
        QTest::newRow("mismo tipo, distinta clase")
            << QVector<InvoiceLine>{line("a", 1, 100),
                                    line("b", 1, 200, 21, VatKind::ReverseCharge),
                                    line("c", 1, 0.5)}
            << 0.0 << 2.0 << 2 << 300.5 << 21.11 << 321.61 << 0.0 << 6.01 << 315.6;
        // A rectification by difference lowers what was invoiced.
        QTest::newRow("diferencia negativa")
            << QVector<InvoiceLine>{line("a", -1, 200.05)} << 5.0 << 0.0 << 1 << -200.05 << -42.01
            << -242.06 << -10.0 << 0.0 << -232.06;
        // With no lines there are no groups, and rates other than zero still give zero retentions.
        QTest::newRow("sin líneas")
            << QVector<InvoiceLine>{} << 5.0 << 15.0 << 0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
    }
    // Checks the figures twice: as computed from the lines in memory, and again after the invoice
    // has been through the database. An amount rounded differently on either path shows up as a
    // difference.
    void totalsToTheCent()
    {
        QFETCH(QVector<InvoiceLine>, lines);
        QFETCH(double, guaranteeRate);
        QFETCH(double, irpfRate);
        const InvoiceTotals t = InvoiceTotals::of(lines, guaranteeRate, irpfRate);
        // QTEST needs the same type as the column, and the size of a container is not an int on
        // each Qt version, hence the cast.
        QTEST(int(t.groups.size()), "groups");
        QTEST(t.base, "base");
        QTEST(t.vat, "vat");
        QTEST(t.total, "total");
        QTEST(t.guarantee, "guarantee");
        QTEST(t.irpf, "irpf");
        QTEST(t.due, "due");
        double groupBases = 0;
        for (const InvoiceTotals::Group &g : t.groups) {
            groupBases += g.base;
            // Groups of the other kinds must carry exactly no VAT, even when their lines state a
            // rate, as in the reverse charge rows.
            if (g.kind != VatKind::Charged)
                QCOMPARE(g.vat, 0.0);
        }
        // Adding doubles leaves a binary remainder, so the sum of the groups is rounded to the
        // cent before it is compared with the base.
        QCOMPARE(Money::roundTo(groupBases), t.base);

        // Stored and read back, the invoice keeps its lines and says the same figures.
        InvoiceDocument d = draft(QDate(2025, 3, 1), "A", lines);
        // The retention rates belong to the header, not to the lines. Without them the stored
        // invoice would total the same but be due for more.
        d.header.guaranteeRate = guaranteeRate;
        d.header.irpfRate = irpfRate;
        const int id = storedDraft(d);
        QVERIFY(id > 0);
        InvoiceDocument back;
        QVERIFY(InvoiceDAO::load(id, back));
        QCOMPARE(back.lines.size(), lines.size());
        // These are the figures kept in the header when the draft was saved. They must match the
        // totals worked out from the lines, because a reader may use either.
        QCOMPARE(back.header.base, t.base);
        QCOMPARE(back.header.taxAmount, t.vat);
        QCOMPARE(back.header.total, t.total);
        QCOMPARE(back.header.dueAmount, t.due);
        // Totals worked out anew from the loaded lines and rates, which shows that storage lost no
        // precision that matters to the cent.
        const InvoiceTotals again = back.totals();
        QCOMPARE(again.due, t.due);
        for (int i = 0; i < lines.size(); ++i) {
            // The kind and the reason decide the grouping and the legends, so each line must come
            // back with its own and in its original position.
            QCOMPARE(back.lines.at(i).vatKind, lines.at(i).vatKind);
            QCOMPARE(back.lines.at(i).exemptReason, lines.at(i).exemptReason);
        }
    }

    // What an invoice must say of its VAT and of what it rectifies.
    void legends_data()
    {
        // Each row pairs the lines of a draft with the full list of legends expected for it, so a
        // legend too many fails as surely as one missing.
        QTest::addColumn<QVector<InvoiceLine>>("lines");
        QTest::addColumn<QStringList>("expected");
        // The expected text is built by the function that writes it. The rows therefore check
        // which legends appear and how often, while the wording is looked at in legends() itself.
        const QString exempt = Invoices::exemptLegend("art. 20.Uno.22º de la Ley 37/1992");
        // VAT charged in the ordinary way calls for no legend, so the list is empty.
        QTest::newRow("con IVA") << QVector<InvoiceLine>{line("a", 1, 10)} << QStringList();
        // Two reverse charge lines still give one legend, since it speaks of the invoice and not
        // of a line.
        QTest::newRow("inversión del sujeto pasivo")
            << QVector<InvoiceLine>{line("a", 1, 10, 21, VatKind::ReverseCharge),
                                    line("b", 1, 5, 21, VatKind::ReverseCharge)}
            << QStringList{Invoices::reverseChargeLegend()};
        // Two exempt lines with the same reason share one legend, and the charged line beside them
        // adds none.
        QTest::newRow("exenta, una vez por motivo")
            << QVector<InvoiceLine>{line("a", 1, 10, 0, VatKind::Exempt,
                                         "art. 20.Uno.22º de la Ley 37/1992"),
                                    line("b", 1, 5, 0, VatKind::Exempt,
                                         "art. 20.Uno.22º de la Ley 37/1992"),
                                    line("c", 1, 5)}
            << QStringList{exempt};
    }
    void legends()
    {
        QFETCH(QVector<InvoiceLine>, lines);
        // The draft is never stored: the legends are worked out from the document alone.
        InvoiceDocument d = draft(QDate(2025, 1, 1), "A", lines);
        QTEST(Invoices::legends(d), "expected");
        // These checks pin the wording that the rows can't, namely that the legal references
        // really appear in the texts.
        QVERIFY(Invoices::reverseChargeLegend().contains("84.Uno.2º.f"));
        QVERIFY(Invoices::reverseChargeLegend().contains("37/1992"));
        QVERIFY(Invoices::exemptLegend("art. 20").contains("art. 20"));
    }

    // Each step issues a draft of a series on a date: the number it gets, or "" when refused.
    void numbering_data()
    {
        // The three lists run in parallel: step i issues a draft of series[i] on dates[i] and
        // expects numbers[i]. They must have the same length.
        QTest::addColumn<QStringList>("series");
        QTest::addColumn<QVector<QDate>>("dates");
        QTest::addColumn<QStringList>("numbers");
        // Two invoices of the same date are accepted. Only a date earlier than the last one issued
        // in the series is refused.
        QTest::newRow("correlativa") << QStringList{"A", "A", "A"}
                                     << QVector<QDate>{{2025, 1, 10}, {2025, 1, 10}, {2025, 2, 1}}
                                     << QStringList{"A-2025-0001", "A-2025-0002", "A-2025-0003"};
        // The two refused steps use up no number: after 0001 the next invoice accepted gets 0002,
        // not 0004.
        QTest::newRow("fecha anterior rechazada, sin hueco")
            << QStringList{"A", "A", "A", "A"}
            << QVector<QDate>{{2025, 3, 10}, {2025, 3, 9}, {2025, 1, 1}, {2025, 3, 10}}
            << QStringList{"A-2025-0001", "", "", "A-2025-0002"};
        // Each series has its own counter and its own last date. B accepts 5 January although A
        // has reached the 10th, then refuses the 4th, and the 6th continues as B-2025-0002.
        QTest::newRow("dos series")
            << QStringList{"A", "B", "A", "B", "B"}
            << QVector<QDate>{{2025, 1, 10},
                              {2025, 1, 5},
                              {2025, 1, 12},
                              {2025, 1, 4},
                              {2025, 1, 6}}
            << QStringList{"A-2025-0001", "B-2025-0001", "A-2025-0002", "", "B-2025-0002"};
        // The counter starts again at 1 with the year, but the order of dates runs across years:
        // once 2 January 2026 is issued, 31 December 2025 is refused, although an invoice of that
        // very date exists.
        QTest::newRow("año nuevo")
            << QStringList{"A", "A", "A", "A"}
            << QVector<QDate>{{2025, 12, 30}, {2025, 12, 31}, {2026, 1, 2}, {2025, 12, 31}}
            << QStringList{"A-2025-0001", "A-2025-0002", "A-2026-0001", ""};
        // An empty series is a sequence like the others, and its numbers simply have no prefix or
        // leading dash.
        QTest::newRow("sin serie")
            << QStringList{"", ""} << QVector<QDate>{{2025, 5, 1}, {2025, 5, 2}}
            << QStringList{"2025-0001", "2025-0002"};
    }
    // Issues the steps in order, since each depends on the numbers and dates left by those before
    // it, and then checks that the untouched drafts have stayed as they were.
    void numbering()
    {
        QFETCH(QStringList, series);
        QFETCH(QVector<QDate>, dates);
        QFETCH(QStringList, numbers);
        // A draft of every series, left unissued throughout: drafts take no number.
        QVector<int> waiting;
        // One waiting draft per step, dated 1 January 2025. Lying in the same series, they would
        // disturb the sequence if drafts counted towards it.
        for (const QString &s : series)
            waiting.append(storedDraft(draft(QDate(2025, 1, 1), s)));
        for (int i = 0; i < series.size(); ++i) {
            const int id = storedDraft(draft(dates.at(i), series.at(i)));
            QVERIFY(id > 0);
            QString why;
            InvoiceDocument result;
            // With a null date the draft's own date becomes the date of issue, as the check on
            // issuedOn below confirms. The last argument receives the invoice as issued.
            const bool ok = InvoiceDAO::issue(id, &why, QDate(), &result);
            QCOMPARE(ok, !numbers.at(i).isEmpty());
            InvoiceDocument back;
            QVERIFY(InvoiceDAO::load(id, back));
            // The number is checked both in the document handed back and in the one loaded afresh,
            // so the caller's copy can't differ from what was stored.
            if (ok) {
                QCOMPARE(Invoices::fullNumber(back.header), numbers.at(i));
                QCOMPARE(Invoices::fullNumber(result.header), numbers.at(i));
                QCOMPARE(back.header.issuedOn, dates.at(i));
                QCOMPARE(back.state(dates.at(i)), InvoiceState::Issued);
            } else {
                // The refusal must be about the date, not some other failure, and must leave the
                // draft without a number and still in the Draft state.
                QVERIFY2(why.contains("anterior"), qPrintable(why));
                QCOMPARE(back.header.number, 0);
                QCOMPARE(back.state(dates.at(i)), InvoiceState::Draft);
                // Succeeds only on a draft, so it also confirms that the refused invoice was not
                // half issued.
                QVERIFY(InvoiceDAO::removeDraft(id, &why));
            }
        }
        // None of the waiting drafts has taken a number, whatever was issued around them, and
        // without one the full number is an empty string.
        for (int id : waiting) {
            InvoiceDocument d;
            QVERIFY(InvoiceDAO::load(id, d));
            QCOMPARE(d.header.number, 0);
            QCOMPARE(Invoices::fullNumber(d.header), QString());
        }
        // An issued invoice is not issued again.
        const QVector<InvoiceDAO::Row> all = InvoiceDAO::list();
        for (const InvoiceDAO::Row &row : all) {
            // The list also holds the waiting drafts. They have no number and could still be
            // issued, so they are passed over.
            if (row.number.isEmpty())
                continue;
            QString why;
            QVERIFY(!InvoiceDAO::issue(row.id, &why));
            QVERIFY2(why.contains("ya está emitida"), qPrintable(why));
        }
    }

    // Issuing takes the issuer's and the client's details as they are then.
    void issuingKeepsTheParties()
    {
        // The client's record exists before the invoice is issued, so that issuing can take the
        // details from it.
        ThirdDAO::Data client;
        client.name = QStringLiteral("Comunidad de vecinos Portales 5");
        client.cif = QStringLiteral("H26123455");
        client.clientCode = QStringLiteral("C1");
        client.address = QStringLiteral("Portales 5");
        client.postcode = QStringLiteral("26001");
        client.city = QStringLiteral("Logroño");
        QVERIFY(ThirdDAO::create(client));
        InvoiceDocument d = draft(QDate(2025, 4, 2));
        // The date of the operation, two days before that of the invoice, has to come through
        // issuing unchanged.
        d.header.operationOn = QDate(2025, 3, 31);
        const int id = storedDraft(d);
        InvoiceDocument back;
        QVERIFY(InvoiceDAO::load(id, back));
        // A draft doesn't carry the issuer's details yet. They appear only on issuing, which is
        // what makes the checks after it meaningful.
        QVERIFY(back.header.issuerTaxCode.isEmpty());
        QString why;
        QVERIFY2(InvoiceDAO::issue(id, &why), qPrintable(why));
        QVERIFY(InvoiceDAO::load(id, back));
        EnterpriseDAO::Data own;
        // Compared with the company's own record and not with literals, because the name and tax
        // code change with each company that is made.
        QVERIFY(EnterpriseDAO::readOwn(own));
        QCOMPARE(back.header.issuerName, own.name);
        QCOMPARE(back.header.issuerTaxCode, own.cif);
        QVERIFY(back.header.issuerAddress.contains("Calle Mayor 1"));
        QCOMPARE(back.header.customerTaxCode, client.cif);
        QVERIFY(back.header.customerAddress.contains("Portales 5"));
        QCOMPARE(back.header.operationOn, QDate(2025, 3, 31));
        QCOMPARE(back.header.total, 1210.0);

        // A draft without lines or without a client is not issued.
        QVERIFY(!InvoiceDAO::issue(storedDraft(draft(QDate(2025, 4, 3), "A", {})), &why));
        // The message is checked as well as the refusal, so a draft turned down for some other
        // reason doesn't pass. The same holds for the refusals that follow.
        QVERIFY2(why.contains("líneas"), qPrintable(why));
        InvoiceDocument nobody = draft(QDate(2025, 4, 3));
        // The client's code is left in place; clearing the name alone is enough for the refusal.
        nobody.header.customerName.clear();
        QVERIFY(!InvoiceDAO::issue(storedDraft(nobody), &why));
        QVERIFY2(why.contains("cliente"), qPrintable(why));
        // ... nor one whose client has no tax code or no address, here or in its record.
        for (const bool withoutTaxCode : {true, false}) {
            InvoiceDocument unnamed = draft(QDate(2025, 4, 3));
            // No record with this code is created here, so the detail cleared below can't be
            // filled in from one.
            unnamed.header.customerCode = QStringLiteral("SIN-FICHA");
            (withoutTaxCode ? unnamed.header.customerTaxCode : unnamed.header.customerAddress)
                .clear();
            // This id and the document below hide the outer ones, so the checks in the loop are
            // about the refused draft and not about the invoice issued above.
            const int id = storedDraft(unnamed);
            QVERIFY(!InvoiceDAO::issue(id, &why));
            QVERIFY2(why.contains("NIF o la dirección del cliente"), qPrintable(why));
            InvoiceDocument back;
            QVERIFY(InvoiceDAO::load(id, back));
            QCOMPARE(back.header.number, 0);
        }
    }

    // An issued invoice and its lines are refused by the database itself, whatever statement
    // tries, on a file and on a server.
    void issuedIsGuardedByTheDatabase_data()
    {
        // Plain SQL on purpose: it goes past InvoiceDAO, so only the database can refuse it. The
        // rows cover changing, deleting and adding.
        QTest::addColumn<QString>("sql");
        QTest::newRow("cambiar el total") << "UPDATE SALEDOCUMENT SET TOTAL = 1 WHERE ID = :ID";
        QTest::newRow("quitar el número") << "UPDATE SALEDOCUMENT SET NUMBER = 0 WHERE ID = :ID";
        QTest::newRow("borrar la factura") << "DELETE FROM SALEDOCUMENT WHERE ID = :ID";
        // The lines refer to their invoice by its code and not by its id, hence the two kinds of
        // placeholder.
        QTest::newRow("cambiar una línea")
            << "UPDATE SALEDOCUMENTDATA SET ELEMENT_PRICE = 1 WHERE SALEDOCUMENT_CODE = :CODE";
        QTest::newRow("borrar las líneas")
            << "DELETE FROM SALEDOCUMENTDATA WHERE SALEDOCUMENT_CODE = :CODE";
        QTest::newRow("añadir una línea") << "INSERT INTO SALEDOCUMENTDATA (ID, SALEDOCUMENT_CODE, "
                                             "ELEMENT_PRICE) VALUES (9, :CODE, 5)";
    }
    void issuedIsGuardedByTheDatabase()
    {
        QFETCH(QString, sql);
        // Being the first invoice of the series in a new company, it is number 1, A-2025-0001,
        // which the checks below count on.
        const InvoiceDocument invoice =
            issuedInvoice(draft(QDate(2025, 6, 1), "A", {line("a", 2, 300), line("b", 1, 45.5)}));
        QVERIFY(invoice.header.id > 0);
        const int id = invoice.header.id;
        {
            // The statement lives in a block of its own, so it is gone before the invoice is read
            // again.
            Statement s(Connections::company(), sql, QString());
            // A statement has one placeholder or the other, and only the one it contains is bound.
            if (sql.contains(":ID"))
                s.bind(":ID", id);
            if (sql.contains(":CODE"))
                s.bind(":CODE", invoice.header.code);
            QVERIFY(!s.exec());
            // The text must come from the guard, which says that the invoice is issued. A misspelt
            // column would fail too, but with other words.
            QVERIFY2(s.errorText().contains("emitida"), qPrintable(s.errorText()));
        }
        // Read again after the refusal, since a statement could report an error and still have
        // changed something.
        InvoiceDocument back;
        QVERIFY(InvoiceDAO::load(id, back));
        QCOMPARE(back.header.number, 1);
        QCOMPARE(back.header.total, invoice.header.total);
        QCOMPARE(back.lines.size(), 2);
        QCOMPARE(back.lines.at(0).unitPrice, 300.0);

        // The data-access class says why in words, and changes nothing either.
        QString why;
        // The document now has three lines in memory. The reload at the end must still find two,
        // which proves that the refused saves wrote nothing.
        back.lines.append(line("c", 1, 1));
        QVERIFY(!InvoiceDAO::save(back, &why));
        QVERIFY2(why.contains("A-2025-0001 está emitida"), qPrintable(why));
        back.header.number = 0; // as if someone held it as a draft
        QVERIFY(!InvoiceDAO::save(back, &why));
        QVERIFY2(why.contains("está emitida"), qPrintable(why));
        QVERIFY(!InvoiceDAO::removeDraft(id, &why));
        QVERIFY2(why.contains("está emitida"), qPrintable(why));
        QVERIFY(InvoiceDAO::load(id, back));
        QCOMPARE(back.lines.size(), 2);
        QCOMPARE(back.header.number, 1);
    }

    // A difference adds its lines to the original, which stays issued; a substitution takes
    // its place once issued, and the original shows as rectified.
    void rectifying_data()
    {
        // copiedLines is how many lines the new draft starts with, before the test puts its own in
        // their place: none for a difference, the original's two for a substitution.
        QTest::addColumn<RectifyKind>("kind");
        QTest::addColumn<int>("copiedLines");
        QTest::addColumn<QVector<InvoiceLine>>("lines");
        QTest::addColumn<double>("total");
        QTest::addColumn<InvoiceState>("original");
        // A difference states only the change, −200 plus 21 % = −242, and leaves the original as
        // issued.
        QTest::newRow("por diferencias")
            << RectifyKind::Difference << 0 << QVector<InvoiceLine>{line("Descuento", -1, 200)}
            << -242.0 << InvoiceState::Issued;
        // A substitution states the whole invoice anew: 1000 + 300 = 1300, plus 21 % = 1573.
        QTest::newRow("por sustitución")
            << RectifyKind::Substitution << 2
            << QVector<InvoiceLine>{line("Obra", 1, 1000), line("Andamio", 1, 300)} << 1573.0
            << InvoiceState::Rectified;
    }
    void rectifying()
    {
        QFETCH(RectifyKind, kind);
        QFETCH(QVector<InvoiceLine>, lines);
        const QDate day(2025, 2, 1);
        // 1000 + 500 = 1500, plus 21 % = 1815. The guarantee lowers what is due but not the total.
        InvoiceDocument first = draft(day, "A", {line("Obra", 1, 1000), line("Andamio", 1, 500)});
        first.header.guaranteeRate = 5;
        const InvoiceDocument original = issuedInvoice(first);
        QVERIFY(original.header.id > 0);
        QCOMPARE(original.header.total, 1815.0);

        QString why;
        InvoiceDocument fix;
        // Without a reason no rectification is made. It comes first, so that a draft wrongly made
        // here would not be hidden by the good one.
        QVERIFY(!InvoiceDAO::makeRectifying(original.header.id, kind, QString(), fix, &why));
        QVERIFY2(
            InvoiceDAO::makeRectifying(original.header.id, kind, "Precio del andamio", fix, &why),
            qPrintable(why));
        QVERIFY(fix.header.id > 0);
        // The rectification has its own type and series, so it is numbered apart from ordinary
        // invoices, and rectifiesId ties it to the original.
        QCOMPARE(fix.header.type, QStringLiteral("FR"));
        QCOMPARE(fix.header.series, QStringLiteral("R"));
        QCOMPARE(fix.header.rectifiesId, original.header.id);
        QCOMPARE(fix.header.rectifyKind, kind);
        QCOMPARE(fix.header.customerName, original.header.customerName);
        QCOMPARE(fix.header.guaranteeRate, 5.0);
        // Counted before the lines are replaced below, as this is the only moment when the copied
        // ones can be seen.
        QTEST(int(fix.lines.size()), "copiedLines");
        if (kind == RectifyKind::Substitution)
            QCOMPARE(fix.lines.at(1).unitPrice, 500.0);

        // The draft is already stored, so this save replaces its lines and keeps its id and its
        // tie to the original.
        fix.lines = lines;
        QVERIFY2(InvoiceDAO::save(fix, &why), qPrintable(why));
        // Two substitutions drafted at once: only the first issued takes the original's place.
        InvoiceDocument rival;
        QVERIFY(
            InvoiceDAO::makeRectifying(original.header.id, kind, "Otra corrección", rival, &why));
        // A draft rectifies nothing yet.
        InvoiceDocument back;
        QVERIFY(InvoiceDAO::load(original.header.id, back));
        // With two rectifications waiting as drafts, the original still counts as issued: its
        // state changes on issuing, not on drafting.
        QCOMPARE(back.state(day), InvoiceState::Issued);
        // The date is given and not left to the draft, since the number expected below,
        // R-2025-0001, depends on the year of issue.
        QVERIFY2(InvoiceDAO::issue(fix.header.id, &why, day.addDays(3)), qPrintable(why));

        InvoiceDocument rectifying;
        QVERIFY(InvoiceDAO::load(fix.header.id, rectifying));
        QCOMPARE(Invoices::fullNumber(rectifying.header), QStringLiteral("R-2025-0001"));
        QTEST(rectifying.header.total, "total");
        QCOMPARE(rectifying.header.rectifiesId, original.header.id);
        // The original's header is passed along because the legend quotes its number and date,
        // which the rectification itself holds only as an id.
        const QStringList legends = Invoices::legends(rectifying, &original.header);
        QCOMPARE(legends.size(), 1);
        QVERIFY2(legends.first().contains("A-2025-0001") &&
                     legends.first().contains("01/02/2025") &&
                     legends.first().contains("Precio del andamio"),
                 qPrintable(legends.first()));

        QVERIFY(InvoiceDAO::load(original.header.id, back));
        QTEST(back.state(day.addDays(5)), "original");
        // The list works out the state by itself, so it is compared with the same expectation as
        // the loaded document.
        const QVector<InvoiceDAO::Row> rows = InvoiceDAO::list(InvoiceDAO::Filter::All, day);
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const InvoiceDAO::Row &r) {
            return r.id == original.header.id;
        });
        QVERIFY(row != rows.end());
        QTEST(row->state, "original");
        // A substituted invoice is rectified through the one that replaced it.
        const bool substituted = kind == RectifyKind::Substitution;
        // The link from the original to its replacement exists only for a substitution. A
        // difference leaves it at 0.
        QCOMPARE(back.substitutedById, substituted ? fix.header.id : 0);
        rival.lines = lines;
        QVERIFY(InvoiceDAO::save(rival, &why));
        // Issued a day after the first in the same series, so the order of dates can't be what
        // refuses it. A second difference is accepted, a second substitution is not.
        QCOMPARE(InvoiceDAO::issue(rival.header.id, &why, day.addDays(4)), !substituted);
        if (substituted)
            QVERIFY2(why.contains("ya está sustituida"), qPrintable(why));
        InvoiceDocument again;
        // Once replaced, the original takes no further rectification of either kind; the
        // correction then goes to the invoice that replaced it, as the next check does.
        QCOMPARE(InvoiceDAO::makeRectifying(original.header.id, RectifyKind::Difference, "Otro",
                                            again, &why),
                 !substituted);
        QVERIFY(InvoiceDAO::makeRectifying(fix.header.id, RectifyKind::Difference, "Otro", again,
                                           &why));
        // A draft is corrected by editing it, not rectified.
        const int waiting = storedDraft(draft(day));
        QVERIFY(!InvoiceDAO::makeRectifying(waiting, kind, "Error", again, &why));
    }

    // Payments, as of a day: "Cobrada" only when paid to the cent; "Vencida" past its due date
    // while not paid in full. Due: 1.210,00.
    void paymentsAndStates_data()
    {
        // The states are asked about relative to the due date of 31 May 2025: −1 is the day before
        // and 0 the day itself.
        QTest::addColumn<QVector<double>>("payments");
        QTest::addColumn<int>("daysPastDue"); // the day asked about, after the due date
        QTest::addColumn<InvoiceState>("state");
        QTest::newRow("emitida") << QVector<double>{} << -1 << InvoiceState::Issued;
        // The due date is still in time. The invoice is overdue from the day after.
        QTest::newRow("vence hoy") << QVector<double>{} << 0 << InvoiceState::Issued;
        QTest::newRow("vencida") << QVector<double>{} << 1 << InvoiceState::Overdue;
        QTest::newRow("en parte") << QVector<double>{500} << -10 << InvoiceState::PartlyPaid;
        // Past the due date, being overdue weighs more than being partly paid.
        QTest::newRow("en parte y vencida") << QVector<double>{500} << 3 << InvoiceState::Overdue;
        // 1000 + 209.99 = 1209.99 leaves one cent owing, so no tolerance may round it up to paid.
        QTest::newRow("falta un céntimo")
            << QVector<double>{1000, 209.99} << -1 << InvoiceState::PartlyPaid;
        // Once paid in full, an invoice is never overdue, however late the day asked about.
        QTest::newRow("cobrada en dos veces")
            << QVector<double>{1000, 210} << 30 << InvoiceState::Paid;
        // Paying 0.50 too much counts as paid, so the comparison is "at least the amount due", not
        // equality.
        QTest::newRow("cobrada de más") << QVector<double>{1210.5} << 2 << InvoiceState::Paid;
    }
    void paymentsAndStates()
    {
        QFETCH(QVector<double>, payments);
        QFETCH(int, daysPastDue);
        QFETCH(InvoiceState, state);
        const QDate dueOn(2025, 5, 31);
        InvoiceDocument d = draft(QDate(2025, 5, 1));
        d.header.dueOn = dueOn;
        const int id = storedDraft(d);
        QString why;
        // The leading 0 is the id of a payment not yet stored. It is offered while the invoice is
        // still a draft and must be refused.
        InvoicePayment early{0, QDate(2025, 5, 2), 100, "Transferencia"};
        QVERIFY(!InvoiceDAO::addPayment(id, early, &why));
        QVERIFY2(why.contains("emitidas"), qPrintable(why));
        QVERIFY2(InvoiceDAO::issue(id, &why), qPrintable(why));
        // A payment of zero is refused even on an issued invoice, since it would leave an entry
        // that changes nothing.
        InvoicePayment none{0, QDate(2025, 5, 2), 0, QString()};
        QVERIFY(!InvoiceDAO::addPayment(id, none, &why));

        for (double amount : payments) {
            InvoicePayment p{0, QDate(2025, 5, 20), amount, "Transferencia"};
            QVERIFY2(InvoiceDAO::addPayment(id, p, &why), qPrintable(why));
            // addPayment writes the new id into the caller's object, which is how a payment can be
            // referred to later.
            QVERIFY(p.id > 0);
        }
        const QDate asOf = dueOn.addDays(daysPastDue);
        InvoiceDocument back;
        QVERIFY(InvoiceDAO::load(id, back));
        QCOMPARE(back.payments.size(), payments.size());
        // The state isn't fixed when a payment is stored: it is worked out for the day given, from
        // the payments and the due date.
        QCOMPARE(back.state(asOf), state);

        // The list tells the same, and its filters agree.
        const auto find = [id](const QVector<InvoiceDAO::Row> &rows) {
            return std::find_if(rows.begin(), rows.end(), [id](const InvoiceDAO::Row &r) {
                       return r.id == id;
                   }) != rows.end();
        };
        const QVector<InvoiceDAO::Row> all = InvoiceDAO::list(InvoiceDAO::Filter::All, asOf);
        // The company is new for this row, so the list must hold this invoice and no other.
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().state, state);
        QCOMPARE(all.first().paid, back.paid());
        QCOMPARE(all.first().number, QStringLiteral("A-2025-0001"));
        QCOMPARE(all.first().total, 1210.0);
        // Unpaid means anything short of Paid, so issued, partly paid and overdue invoices all
        // pass this filter.
        QCOMPARE(find(InvoiceDAO::list(InvoiceDAO::Filter::Unpaid, asOf)),
                 state != InvoiceState::Paid);
        // A narrower filter than the one above: an overdue invoice appears in both, a partly paid
        // one still in time only in the first.
        QCOMPARE(find(InvoiceDAO::list(InvoiceDAO::Filter::Overdue, asOf)),
                 state == InvoiceState::Overdue);

        // Taking the payments back leaves it as it was issued.
        for (const InvoicePayment &p : back.payments)
            QVERIFY2(InvoiceDAO::reversePayment(p.id, "Devuelto por el banco", &why),
                     qPrintable(why));
        QVERIFY(InvoiceDAO::load(id, back));
        // With a net of zero the payments no longer matter, and only the day decides: past the due
        // date it is overdue, otherwise issued.
        QCOMPARE(back.state(asOf), daysPastDue > 0 ? InvoiceState::Overdue : InvoiceState::Issued);
    }

    // A payment taken back stays with the invoice: a reversing entry of the opposite amount
    // names it, with the reason, when and who; the state follows the net; a payment is taken
    // back once, an entry not at all; the database refuses to change or delete either.
    void aPaymentTakenBackIsKeptWithItsReversingEntry()
    {
        InvoiceDocument d = draft(QDate(2025, 5, 1));
        d.header.dueOn = QDate(2025, 5, 31);
        const InvoiceDocument invoice = issuedInvoice(d);
        const int id = invoice.header.id;
        QVERIFY(id > 0);
        QString why;
        // 1000 + 210 pays the 1210 due exactly, so taking back the second leaves precisely 210
        // owing.
        InvoicePayment first{0, QDate(2025, 5, 20), 1000, "Transferencia"};
        InvoicePayment second{0, QDate(2025, 5, 25), 210, "Cheque"};
        QVERIFY2(InvoiceDAO::addPayment(id, first, &why), qPrintable(why));
        {
            // Who: the user of this machine (its account's name where the session sets no
            // USER, as a service or a container), on a server the account.
            const QByteArray user = qgetenv("USER");
            // Both variables are saved before they are unset, because the environment belongs to
            // the whole process and later rows read it too.
            const QByteArray userName = qgetenv("USERNAME");
            qunsetenv("USER");
            qunsetenv("USERNAME");
            // The result is kept and checked only after the environment is restored. A failing
            // QVERIFY2 returns at once and would leave USER unset for the cases that follow.
            const bool added = InvoiceDAO::addPayment(id, second, &why);
            qputenv("USER", user);
            if (!userName.isEmpty())
                qputenv("USERNAME", userName);
            QVERIFY2(added, qPrintable(why));
        }
        QVERIFY(second.recordedAt.isValid());
        QSqlDatabase db = Connections::company();
        // Asks the system for the account name by a route that doesn't read USER, so the value
        // expected doesn't depend on the variables just tampered with.
        QProcess id_un;
        id_un.start(QStringLiteral("id"), {QStringLiteral("-un")});
        QVERIFY(id_un.waitForFinished());
        const QString account = QString::fromLocal8Bit(id_un.readAllStandardOutput()).trimmed();
        QVERIFY(!account.isEmpty());
        // On a server the recorded name is the one the connection logged in with; on a file it is
        // the account running the test.
        QCOMPARE(second.recordedBy, Dialect::onServer(db) ? db.userName() : account);
        // After both payments and before the due date, so the state can only be Paid or PartlyPaid
        // and lateness doesn't cloud it.
        const QDate asOf(2025, 5, 28);
        InvoiceDocument back;
        QVERIFY(InvoiceDAO::load(id, back));
        QCOMPARE(back.state(asOf), InvoiceState::Paid);

        // Created after the payments were added, so it counts only the signals sent from here on.
        QSignalSpy told(Changes::instance(), &Changes::invoicesChanged);
        // One second of slack, so that a recorded time cut to whole seconds doesn't seem to come
        // before the call.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        InvoicePayment entry;
        // The blanks around the reason are deliberate: the entry must hold it trimmed, as checked
        // below.
        QVERIFY2(InvoiceDAO::reversePayment(second.id, "  Cheque sin fondos ", &why, &entry),
                 qPrintable(why));
        QCOMPARE(told.count(), 1);
        QVERIFY(entry.id > second.id);
        QCOMPARE(entry.amount, -210.0);
        // The entry points at the payment through reverses, and the loaded payment points back
        // through reversedBy, so the pair can be followed from either end.
        QCOMPARE(entry.reverses, second.id);
        QCOMPARE(entry.reason, QString("Cheque sin fondos"));
        // The entry bears the day it was made and not that of the payment it takes back.
        QCOMPARE(entry.paidOn, QDate::currentDate());
        QVERIFY(entry.recordedAt >= before && entry.recordedAt <= QDateTime::currentDateTime());
        QCOMPARE(entry.recordedBy, second.recordedBy);

        // Both kept, the entry right after what it takes back; the net is what was paid.
        QVERIFY(InvoiceDAO::load(id, back));
        QCOMPARE(back.payments.size(), 3);
        QCOMPARE(back.payments.at(0).id, first.id);
        QVERIFY(!back.payments.at(0).isReversed());
        QCOMPARE(back.payments.at(1).id, second.id);
        QCOMPARE(back.payments.at(1).reversedBy, entry.id);
        QCOMPARE(back.payments.at(1).amount, 210.0);
        QCOMPARE(back.payments.at(2).id, entry.id);
        QCOMPARE(back.payments.at(2).reason, QString("Cheque sin fondos"));
        QCOMPARE(back.payments.at(2).recordedAt, entry.recordedAt);
        // 1000 + 210 − 210: the reversed payment and its entry cancel out without either being
        // removed or altered.
        QCOMPARE(back.paid(), 1000.0);
        QCOMPARE(back.state(asOf), InvoiceState::PartlyPaid);
        // One day after the due date with 210 still owing, so what was partly paid now shows as
        // overdue.
        QCOMPARE(back.state(QDate(2025, 6, 1)), InvoiceState::Overdue);
        const QVector<InvoiceDAO::Row> rows = InvoiceDAO::list(InvoiceDAO::Filter::Unpaid, asOf);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().paid, 1000.0);
        QCOMPARE(rows.first().state, InvoiceState::PartlyPaid);
        const QString where = QString(" FROM INVOICEPAYMENT WHERE INVOICE_ID = %1").arg(id);
        QCOMPARE(count("SELECT COUNT(*)" + where), 3);

        // What cannot be taken back, with nothing written.
        struct Refusal
        {
            // Each refusal names the payment tried, the reason offered and a piece of the message
            // expected, so the four causes can't be mistaken for one another.
            int payment;
            QString reason;
            QString told;
        };
        // In turn: a payment already taken back, a reversing entry itself, a payment that could be
        // taken back but with a reason of blanks only, and an id that doesn't exist. The third
        // uses the first payment so that only the reason can be at fault.
        for (const Refusal &r : {Refusal{second.id, "Otra vez", "ya está anulado"},
                                 Refusal{entry.id, "Error", "ya anula un cobro"},
                                 Refusal{first.id, "   ", "Falta el motivo"},
                                 Refusal{entry.id + 100, "Error", "ya no está guardado"}}) {
            QVERIFY(!InvoiceDAO::reversePayment(r.payment, r.reason, &why));
            QVERIFY2(why.contains(r.told), qPrintable(why));
        }
        // Still the one signal of the successful reversal: a refusal must not tell listeners that
        // something changed.
        QCOMPARE(told.count(), 1);
        QCOMPARE(count("SELECT COUNT(*)" + where), 3);

        // The database itself keeps them: no change, no deletion, no second entry for one
        // payment.
        LogCapture log;
        // The insert gives the second payment another reversing entry. If it were let through, the
        // 210 would be subtracted twice.
        QStringList refused = {
            "DELETE FROM INVOICEPAYMENT WHERE ID = " + QString::number(second.id),
            "UPDATE INVOICEPAYMENT SET AMOUNT = 0 WHERE ID = " + QString::number(entry.id),
            QString("INSERT INTO INVOICEPAYMENT (INVOICE_ID, PAID_ON, AMOUNT, REVERSES_ID) "
                    "VALUES (%1, '2025-06-01', -210, %2)")
                .arg(id)
                .arg(second.id)};
        // In PostgreSQL, TRUNCATE doesn't fire the row triggers of a DELETE, so it needs a guard
        // of its own. SQLite has no such statement.
        if (Dialect::onServer(db))
            refused << "TRUNCATE INVOICEPAYMENT";
        for (const QString &sql : refused) {
            Statement s(db, sql, QStringLiteral("test:"));
            QVERIFY2(!s.exec(), qPrintable(sql));
        }
        QCOMPARE(count("SELECT COUNT(*)" + where), 3);
        // The count alone would miss a changed amount. The sum of 1000 + 210 − 210 = 1000 shows
        // that the figures are intact too.
        QCOMPARE(count("SELECT SUM(AMOUNT)" + where), 1000);

        // Entered again, the invoice is paid again.
        InvoicePayment again{0, QDate(2025, 5, 29), 210, "Transferencia"};
        QVERIFY2(InvoiceDAO::addPayment(id, again, &why), qPrintable(why));
        QVERIFY(InvoiceDAO::load(id, back));
        QCOMPARE(back.payments.size(), 4);
        // The new payment is dated 29 May but counts when asked about the 28th: the day given
        // decides only whether the invoice is overdue, not which payments are added up.
        QCOMPARE(back.state(asOf), InvoiceState::Paid);
    }

    // A save writes the header and every line or nothing at all.
    void saveIsAllOrNothing()
    {
        // Installed before any save, so each line described as "falla" makes the database fail in
        // the middle of writing.
        failLinesNamedFalla();
        LogCapture log;
        QSignalSpy told(Changes::instance(), &Changes::invoicesChanged);
        QString why;
        // The failing line is the second of three, so there is work both already done and still to
        // do when the save breaks off.
        InvoiceDocument fresh =
            draft(QDate(2025, 1, 1), "A",
                  {line("uno", 1, 10), line("falla", 1, 20), line("tres", 1, 30)});
        QVERIFY(!InvoiceDAO::save(fresh, &why));
        QVERIFY2(why.contains("líneas"), qPrintable(why));
        QVERIFY(log.contains(QtWarningMsg, "InvoiceDAO::save error:"));
        // The caller's document must not keep an id for a header that was rolled back, or its next
        // save would look for an invoice that doesn't exist.
        QCOMPARE(fresh.header.id, 0);
        QCOMPARE(count("SELECT COUNT(*) FROM SALEDOCUMENT"), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM SALEDOCUMENTDATA"), 0);
        // Listeners are told only of what has really been stored, so a failed save sends no
        // signal.
        QCOMPARE(told.count(), 0);

        InvoiceDocument kept =
            draft(QDate(2025, 1, 1), "A", {line("uno", 1, 10), line("dos", 2, 5)});
        QVERIFY(InvoiceDAO::save(kept, &why));
        // The first successful save gives revision 1. Later saves compare against it to notice
        // that someone else has written in between.
        QCOMPARE(kept.header.revision, 1);
        QCOMPARE(told.count(), 1);
        QVERIFY(kept.header.code.startsWith("(FAC"));
        InvoiceDocument changed = kept;
        changed.header.title = QStringLiteral("Otro título");
        // This time an existing invoice is edited. A save that removed the old lines and then
        // failed would lose them, so the reload below looks for "dos".
        changed.lines = {line("uno", 1, 10), line("falla", 1, 20)};
        QVERIFY(!InvoiceDAO::save(changed, &why));
        QCOMPARE(told.count(), 1);
        InvoiceDocument back;
        QVERIFY(InvoiceDAO::load(kept.header.id, back));
        QCOMPARE(back.header.title, kept.header.title);
        QCOMPARE(back.header.revision, 1);
        QCOMPARE(back.lines.size(), 2);
        QCOMPARE(back.lines.at(1).description, QStringLiteral("dos"));
        // 10 + 2 × 5 = 20, plus 21 % = 24.20: the header's figures still match the lines that were
        // kept.
        QCOMPARE(back.header.total, 24.2);

        // Saved again, it keeps its code and takes the next revision; a copy read before that
        // is refused rather than written over it.
        InvoiceDocument stale = back;
        // Changed after stale was copied, so stale still holds revision 1 while the save below
        // stores revision 2.
        back.lines.append(line("tres", 1, 30));
        QVERIFY2(InvoiceDAO::save(back, &why), qPrintable(why));
        QCOMPARE(back.header.code, kept.header.code);
        QCOMPARE(back.header.revision, 2);
        // Tells a clash of revisions from other failures, and carries the header stored at present
        // so that the caller can show what it ran into.
        InvoiceDAO::Conflict conflict;
        QVERIFY(!InvoiceDAO::save(stale, &why, &conflict));
        QVERIFY(conflict.found);
        QCOMPARE(conflict.stored.revision, 2);
        QVERIFY(InvoiceDAO::load(kept.header.id, back));
        QCOMPARE(back.lines.size(), 3);
        // Counted in the table as well: saving replaces the earlier lines, so there are three and
        // not the old two plus three.
        QCOMPARE(count("SELECT COUNT(*) FROM SALEDOCUMENTDATA"), 3);

        // Removing the draft must take its lines too, or they would be left behind without an
        // invoice.
        QVERIFY(InvoiceDAO::removeDraft(kept.header.id, &why));
        QCOMPARE(count("SELECT COUNT(*) FROM SALEDOCUMENT"), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM SALEDOCUMENTDATA"), 0);
    }

    // Drafts from a budget, whole or as an advance, and from a certification; stored, each is
    // found among its budget's or its certification's invoices.
    void drafts_data()
    {
        // descriptions and amounts run in parallel, one entry per invoice line in the order
        // expected. vatRate is the one rate that all lines of the row must carry.
        QTest::addColumn<QString>("source");
        QTest::addColumn<double>("generalExpenses");
        QTest::addColumn<double>("industrialProfit");
        QTest::addColumn<QStringList>("descriptions");
        QTest::addColumn<QVector<double>>("amounts");
        QTest::addColumn<double>("vatRate");
        // 13 % of 301,01 is 39,1313; 6 %, 18,0606.
        QTest::newRow("presupuesto entero")
            << "budget" << 13.0 << 6.0
            << QStringList{"Capítulo 1. Estructura", "Capítulo 2. Acabados",
                           "Gastos generales (13 %)", "Beneficio industrial (6 %)"}
            << QVector<double>{201.0, 100.01, 39.13, 18.06} << 10.0;
        // A percentage of zero produces no line at all, rather than a line of 0.00.
        QTest::newRow("presupuesto sin GG ni BI")
            << "budget" << 0.0 << 0.0
            << QStringList{"Capítulo 1. Estructura", "Capítulo 2. Acabados"}
            << QVector<double>{201.0, 100.01} << 10.0;
        // 30 % of the PEC, 358,20: 107,46.
        QTest::newRow("anticipo") << "advance" << 13.0 << 6.0
                                  << QStringList{"Anticipo del 30 % del presupuesto «Reforma»"}
                                  << QVector<double>{107.46} << 10.0;
        // 13 % of 12.345,67 is 1.604,9371; 6,5 %, 802,46855.
        QTest::newRow("certificación")
            << "certification" << 13.0 << 6.5
            << QStringList{"Certificación nº 3 (01/10/2026 – 31/10/2026) de «Reforma»",
                           "Gastos generales (13 %)", "Beneficio industrial (6,5 %)"}
            << QVector<double>{12345.67, 1604.94, 802.47} << 21.0;
    }
    // Builds the draft in one of three ways, checks it in memory, then stores it and looks it up
    // from its source.
    void drafts()
    {
        QFETCH(QString, source);
        QFETCH(double, generalExpenses);
        QFETCH(double, industrialProfit);
        QFETCH(QStringList, descriptions);
        QFETCH(QVector<double>, amounts);
        QFETCH(double, vatRate);
        const QDate on(2026, 11, 5);
        InvoiceDocument d;
        if (source == "certification") {
            InvoiceDrafts::CertificationFigures f;
            // No certification with this id is stored here. The draft only has to carry the number
            // for ofCertification to find it later.
            f.certificationId = 41;
            f.number = 3;
            f.periodFrom = QDate(2026, 10, 1);
            f.periodTo = QDate(2026, 10, 31);
            f.budgetCode = QStringLiteral("P-7");
            f.budgetTitle = QStringLiteral("Reforma");
            f.customerName = QStringLiteral("Juana López");
            // The work of the period before surcharges. The draft adds general expenses and
            // industrial profit as lines of their own, each rounded to the cent.
            f.periodPem = 12345.67;
            f.generalExpenses = generalExpenses;
            f.industrialProfit = industrialProfit;
            f.taxRate = 21;
            d = InvoiceDrafts::fromCertification(f, on);
            QCOMPARE(d.header.certificationId, 41);
        } else {
            const BudgetDocument b = budget(generalExpenses, industrialProfit, 10);
            // The advance is taken on the budget with its surcharges: 301.01 + 39.13 + 18.06 =
            // 358.20, and 30 % of that is 107.46. Its single line stands for the whole.
            d = source == "budget" ? InvoiceDrafts::fromBudget(b, on)
                                   : InvoiceDrafts::advance(b, 30, on);
        }
        // Whatever the source, the result is an ordinary draft: no number yet, and a type other
        // than that of a rectification.
        QCOMPARE(d.header.number, 0);
        QCOMPARE(d.header.issuedOn, on);
        QCOMPARE(d.header.type, QStringLiteral("FA"));
        QCOMPARE(d.header.customerName, QStringLiteral("Juana López"));
        // The budget's code is kept as the project code, and this is the value that the lookup by
        // budget further down is given.
        QCOMPARE(d.header.projectCode, QStringLiteral("P-7"));
        QStringList texts;
        QVector<double> lineAmounts;
        for (const InvoiceLine &l : d.lines) {
            texts.append(l.description);
            lineAmounts.append(l.amount());
            QCOMPARE(l.vatRate, vatRate);
            QCOMPARE(l.vatKind, VatKind::Charged);
        }
        QCOMPARE(texts, descriptions);
        // Elements of a list are compared exactly, without the tolerance QCOMPARE grants a single
        // double, so the amounts must already come rounded to the cent.
        QCOMPARE(lineAmounts, amounts);

        const int id = storedDraft(d);
        QVERIFY(id > 0);
        // Reduces the rows to their ids, so a lookup is compared as a whole and an extra invoice
        // fails as much as a missing one.
        const auto ids = [](const QVector<InvoiceDAO::Row> &rows) {
            QVector<int> all;
            for (const InvoiceDAO::Row &r : rows)
                all.append(r.id);
            return all;
        };
        QCOMPARE(ids(InvoiceDAO::ofBudget("P-7")), QVector<int>{id});
        // Another budget's code finds nothing, so the lookup really filters instead of returning
        // all that is stored.
        QCOMPARE(ids(InvoiceDAO::ofBudget("P-8")), QVector<int>{});
        // Only the certification row carries the id 41. Drafts made from a budget must not turn up
        // here.
        QCOMPARE(ids(InvoiceDAO::ofCertification(41)),
                 source == "certification" ? QVector<int>{id} : QVector<int>{});
    }

    void fullNumber_data()
    {
        // Formatting alone, with no database involved in the result, for the shapes that
        // numbering() doesn't reach.
        QTest::addColumn<QString>("series");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("serie A") << "A" << 2025 << 1 << "A-2025-0001";
        // The number is padded to four digits, and an empty series leaves no dash in front of the
        // year.
        QTest::newRow("sin serie") << "" << 2025 << 12 << "2025-0012";
        // Four digits is a minimum and not a limit: a longer number is written whole, never cut.
        QTest::newRow("más de cuatro cifras") << "R" << 2026 << 12345 << "R-2026-12345";
        // Number 0 marks a draft, which has no full number whatever its series and year, so the
        // text is empty instead of "A-2025-0000".
        QTest::newRow("borrador") << "A" << 2025 << 0 << "";
    }
    void fullNumber()
    {
        QFETCH(QString, series);
        QFETCH(int, year);
        QFETCH(int, number);
        QTEST(Invoices::fullNumber(series, year, number), "text");
    }
};

// The test class is declared in a .cpp file, so the code that moc generates for it has to be
// included below, after the whole class.
CUADRIX_CORE_TEST_MAIN(TestInvoices)
#include "tst_invoices.moc"
