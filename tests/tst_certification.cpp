/*
 * Builds one small budget and certifications of it, then checks two things apart: the amounts that
 * CertificationSheet::of works out in memory, and what CertificationDAO and BudgetDAO write to,
 * read from or refuse in the test company's database. A line is known by its place, its position
 * counted through the whole budget, so the numbers used in works(), certified() and the
 * expectations belong together and shift if a line is added in between. The storage tests call
 * store() with an accepted budget before they save a certification, and look into the tables with
 * DatabaseProbe. init() empties those tables before each test and data row, which is why numbering
 * starts at 1.
 */
#include "budgetfixtures.h"
#include "coretestmain.h"
#include "databaseprobe.h"
#include "invoicefixtures.h"

#include "core/billing/certification.h"
#include "core/data/budgetdao.h"
#include "core/data/certificationdao.h"
#include "core/data/connections.h"

#include <QtTest>

using namespace cuadrix::test;

namespace {
// Places: CAP1 1, U1 2, U2 3 (its parts 4 and 5), U4 6, CAP2 7, U3 8.
BudgetDocument works(const QString &code, bool accepted = true)
{
    // At budget quantities U1 comes to 10 × 12,35 = 123,50, U2 to 4 × 21,00 = 84,00, U4 to 100 ×
    // 0,45 = 45,00 and U3 to 3 × 110,00 = 330,00. CAP1 is then 252,50 and the whole 582,50; the
    // expected figures further down are worked out from these, so a change here alters them.
    BudgetDocument d;
    d.header.type = "P";
    d.header.code = code;
    d.header.customerCode = "C1";
    d.header.customerName = "Construcciones Ebro";
    d.header.title = "Reforma de nave";
    d.header.tax = 21;
    d.header.generalExpenses = 13;
    d.header.industrialProfit = 6;
    // Without an accepted day no certification of the budget can be saved; refusals() passes false
    // to get that case. The arithmetic tests do not depend on it.
    if (accepted)
        d.header.acceptedAt = QDate(2026, 11, 2);
    // The parts are quantities per unit of U2: 2 × 5,50 + 0,5 × 20 = 21,00. That is why U2 itself
    // is given price 0 below.
    BudgetLine bricks = line("MT1", "ud", 2, 5.5);
    bricks.type = "MT";
    BudgetLine mason = line("MO1", "h", 0.5, 20);
    mason.type = "MO";
    BudgetLine u3 = line("U3", "ud", 3, 100);
    u3.profit = 10; // sold at 110,00
    d.lines = {line("CAP1", QString(), 1, 0,
                    {line("U1", "m2", 10, 12.35), line("U2", "m3", 4, 0, {bricks, mason}),
                     line("U4", "m", 100, 0.45)}),
               line("CAP2", QString(), 1, 0, {u3})};
    return d;
}

// The quantities of U1, U2, U4 and U3, by place.
Certification certified(const QString &code, double u1, double u2, double u4, double u3)
{
    Certification c;
    c.budgetCode = code;
    c.date = QDate(2026, 12, 21);
    // The places must match the tree of works(): 4 and 5 are missing because they are U2's parts,
    // 1 and 7 because they are chapters.
    const std::pair<int, double> quantities[] = {{2, u1}, {3, u2}, {6, u4}, {8, u3}};
    for (const auto &[place, quantity] : quantities) {
        // A zero leaves the place without a line, so certified("A", 4, 1, 0, 0) has exactly two
        // lines; the line counts checked later rely on it. Code and price are left blank because
        // the sheet takes its prices from the budget.
        if (quantity != 0)
            c.setOrigin(place, QString(), 0, quantity);
    }
    return c;
}

// Returns a reference into the sheet, so the sheet has to be a named variable that outlives it. A
// place with no row gives an empty row, and the comparison that follows works on that instead of
// indexing at -1.
const CertificationSheet::Row &rowAt(const CertificationSheet &sheet, int place)
{
    // Static because a reference to it is handed out: a plain local would be gone by the time the
    // caller reads it.
    static const CertificationSheet::Row none;
    const int at = sheet.rowOf(place);
    return at < 0 ? none : sheet.rows.at(at);
}

QString companyPath()
{
    return Connections::company().databaseName();
}

// A budget stored from scratch.
void store(BudgetDocument document)
{
    // A failed QVERIFY2 returns from this helper only: the calling test is marked as failed but
    // runs on, so later failures in it may just follow from this one.
    QString problem;
    QVERIFY2(BudgetDAO::save(document, QString(), &problem), qPrintable(problem));
}
} // namespace

// Certifications in core: their arithmetic as tables of cases, the numbering per budget,
// all-or-nothing saves, the refusals (a budget not accepted or not stored, a newer revision, an
// invoiced certification: its issued SALEDOCUMENT row inserted by SQL, invoicefixtures.h) and
// the lines of a certified budget.
class TestCertification : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, so the tests share one company database and depend on init() to start from empty
    // tables.
    void initTestCase() { openTestCompany("B20000002"); }
    // QtTest calls it before every test function and again before each row of a data table, so no
    // row sees the budgets or certifications of the one before.
    void init()
    {
        DatabaseProbe probe(companyPath());
        for (const char *table : {"SALEPROPOSAL", "SALEPROPOSALDATA", "SALEPROPOSALMEASURE",
                                  "CERTIFICATION", "CERTIFICATIONLINE", "CERTIFICATIONMEASURE"})
            QVERIFY(probe.exec(QStringLiteral("DELETE FROM %1").arg(table)));
        // Only drafts, which have number 0, are deleted here. The issued row that refusals()
        // inserts stays in SALEDOCUMENT.
        QVERIFY(probe.exec("DELETE FROM SALEDOCUMENT WHERE NUMBER = 0"));
    }

    // Only the units of work carry quantities: not the chapters, not the parts of U2.
    void theUnitsOfWorkAreCertified()
    {
        const CertificationSheet sheet =
            CertificationSheet::of(works("P1"), certified("P1", 1, 1, 1, 1), nullptr);
        QVector<int> places, units;
        // Two lists are gathered because a row can exist without being certifiable: the chapters 1
        // and 7 have rows but take no quantity, while the parts 4 and 5 have no row at all.
        for (const CertificationSheet::Row &r : sheet.rows) {
            places << r.lineId;
            if (r.certified)
                units << r.lineId;
        }
        QCOMPARE(places, (QVector<int>{1, 2, 3, 6, 7, 8}));
        QCOMPARE(units, (QVector<int>{2, 3, 6, 8}));
        // U2's price is what its parts come to per unit: 2 × 5,50 + 0,5 × 20.
        QCOMPARE(rowAt(sheet, 3).price, 21.0);
        QCOMPARE(rowAt(sheet, 3).budgeted, 4.0);
        // U1, U2 and U4 at their budgeted quantities: 10 × 12,35, 4 × 21,00 and 100 × 0,45, which
        // makes 252,50.
        QCOMPARE(rowAt(sheet, 1).budgetAmount, 123.5 + 84.0 + 45.0);
        // A line's price is its sale price, profit included.
        QCOMPARE(rowAt(sheet, 8).price, 110.0);
        // Both chapters: CAP1's 252,50 and U3's 3 × 110,00, in all 582,50.
        QCOMPARE(sheet.budget.pem, 252.5 + 330.0);
    }

    // The expected amount of the period is the difference of the two rounded amounts to origin,
    // not the period's quantity times the price, so that successive periods add up to the amount
    // to origin.
    void quantitiesAndAmounts_data()
    {
        QTest::addColumn<double>("before"); // U1 to origin in the previous certification
        QTest::addColumn<double>("now");    // and in this one
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("originAmount");
        QTest::addColumn<double>("previousAmount");
        QTest::addColumn<double>("currentAmount");
        QTest::addColumn<double>("percent");
        QTest::addColumn<double>("excess");
        // 12,35 € a m2 of 10 budgeted; U2 stays at 1 (21,00 €) in both.
        QTest::newRow("first") << 0.0 << 4.0 << 4.0 << 49.4 << 0.0 << 49.4 << 40.0 << 0.0;
        // 7,5 × 12,35 is 92,625, which rounds up to 92,63; less the 49,40 already certified, 43,23
        // remain.
        QTest::newRow("half a cent up")
            << 4.0 << 7.5 << 3.5 << 92.63 << 49.4 << 43.23 << 75.0 << 0.0;
        // This row tells the two ways of reckoning apart: 123,50 - 92,63 is 30,87, while 2,5 ×
        // 12,35 = 30,875 would round to 30,88.
        QTest::newRow("all of it") << 7.5 << 10.0 << 2.5 << 123.5 << 92.63 << 30.87 << 100.0 << 0.0;
        // Going over the budget is worked out, not cut off: 12 of 10 m2 gives 120 % and an excess
        // of 2, with the full 148,20 to origin.
        QTest::newRow("more than budgeted")
            << 10.0 << 12.0 << 2.0 << 148.2 << 123.5 << 24.7 << 120.0 << 2.0;
        // A quantity to origin below the previous one gives a negative period: 74,10 - 92,63 =
        // -18,53.
        QTest::newRow("a correction")
            << 7.5 << 6.0 << -1.5 << 74.1 << 92.63 << -18.53 << 60.0 << 0.0;
    }
    void quantitiesAndAmounts()
    {
        QFETCH(double, before);
        QFETCH(double, now);
        const BudgetDocument budget = works("P1");
        // In the row "first" the quantity before is 0, so the previous certification exists but
        // has no line for U1; the sheet must then read it as 0.
        const Certification previous = certified("P1", before, 1, 0, 0);
        const CertificationSheet sheet =
            CertificationSheet::of(budget, certified("P1", now, 1, 0, 0), &previous);
        const CertificationSheet::Row &u1 = rowAt(sheet, 2);
        QCOMPARE(u1.origin, now);
        QCOMPARE(u1.previous, before);
        QTEST(u1.current, "current");
        QTEST(u1.originAmount, "originAmount");
        QTEST(u1.previousAmount, "previousAmount");
        QTEST(u1.currentAmount, "currentAmount");
        QTEST(u1.percent, "percent");
        QTEST(u1.excess, "excess");
        QFETCH(double, excess);
        // Exactly the budgeted quantity does not exceed: with 10 of 10 m2 the excess is 0 and
        // exceeds() is false.
        QCOMPARE(u1.exceeds(), excess > 0);
        // The chapter adds U2's 21,00 € to origin and before, none of it in this period.
        QFETCH(double, originAmount);
        QFETCH(double, previousAmount);
        QFETCH(double, currentAmount);
        const CertificationSheet::Row &chapter = rowAt(sheet, 1);
        QVERIFY(chapter.chapter);
        QCOMPARE(chapter.originAmount, originAmount + 21.0);
        QCOMPARE(chapter.previousAmount, previousAmount + 21.0);
        QCOMPARE(chapter.currentAmount, currentAmount);
        // U3 has no quantity here, so CAP2 adds nothing and the totals equal those of CAP1.
        QCOMPARE(sheet.period.pem, currentAmount);
        QCOMPARE(sheet.origin.pem, originAmount + 21.0);
    }

    // A chapter adds its lines' amounts as they are shown, each to the cent: 0,1 × 12,35 is
    // 1,24 and 0,3 × 0,45 is 0,14, so 1,38 (not the 1,37 of 1,235 + 0,135).
    void chaptersAddTheirLinesToTheCent_data()
    {
        QTest::addColumn<double>("u1");
        QTest::addColumn<double>("u4");
        QTest::addColumn<double>("u3");
        QTest::addColumn<double>("chapter1");
        QTest::addColumn<double>("pem");
        QTest::addColumn<double>("chapterPercent");
        // The chapter's percentage is taken from amounts, since its lines have different units:
        // 1,38 of 252,50 is 0,5465 %, shown as 0,55.
        QTest::newRow("half cents") << 0.1 << 0.3 << 0.0 << 1.38 << 1.38 << 0.55;
        // U3 adds 1,5 × 110,00 = 165,00 to the 1,38 of CAP1, while CAP1's own amount and
        // percentage stay the same.
        QTest::newRow("both chapters") << 0.1 << 0.3 << 1.5 << 1.38 << 166.38 << 0.55;
        QTest::newRow("nothing yet") << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
    }
    void chaptersAddTheirLinesToTheCent()
    {
        QFETCH(double, u1);
        QFETCH(double, u4);
        QFETCH(double, u3);
        const CertificationSheet sheet =
            CertificationSheet::of(works("P1"), certified("P1", u1, 0, u4, u3), nullptr);
        QTEST(rowAt(sheet, 1).originAmount, "chapter1");
        QTEST(sheet.origin.pem, "pem");
        QTEST(rowAt(sheet, 1).percent, "chapterPercent");
        // U3 is the only line of CAP2, so the chapter and the line must come to the same amount.
        QCOMPARE(rowAt(sheet, 7).originAmount, rowAt(sheet, 8).originAmount);
    }

    // The PEM carried on with the budget's 13 % and 6 % and its 21 % tax, each to the cent.
    void theTotalsCarryOnToTheContractPriceAndTax()
    {
        // U1 gives 4 × 12,35 = 49,40 and U2 one unit at 21,00, so the PEM is 70,40.
        const CertificationSheet sheet =
            CertificationSheet::of(works("P1"), certified("P1", 4, 1, 0, 0), nullptr);
        QCOMPARE(sheet.origin.pem, 70.4);
        // Both percentages are taken from the PEM, not one on top of the other: 13 % of 70,40 is
        // 9,152 and 6 % is 4,224. The rounded 9,15 and 4,22 are what is added to reach 83,77, and
        // the tax is 21 % of that, 17,5917, rounded to 17,59.
        QCOMPARE(sheet.origin.generalExpenses, 9.15);
        QCOMPARE(sheet.origin.industrialProfit, 4.22);
        QCOMPARE(sheet.origin.pec, 83.77);
        QCOMPARE(sheet.origin.tax, 17.59);
        QCOMPARE(sheet.origin.total, 101.36);
    }

    void aMeasuredLineTakesItsSheetsTotal()
    {
        Certification c;
        MeasureRow a;
        a.factors = {2.0, 1.25, std::nullopt, std::nullopt};
        MeasureRow b;
        b.factors = {1.0, 0.333, std::nullopt, std::nullopt};
        // The 99 is ignored because there is a sheet: its rows give 2 × 1,25 = 2,50 and 1 × 0,333,
        // counted as 0,33, with the empty factors left out of the product.
        c.setOrigin(2, "U1", 12.35, 99, {a, b});
        QCOMPARE(c.originOf(2), 2.5 + 0.33);
        // Setting the same place again without rows drops the sheet and takes the quantity given.
        // It replaces the line instead of adding another, hence the single line expected below.
        c.setOrigin(2, "U1", 12.35, 3);
        QCOMPARE(c.originOf(2), 3.0);
        QCOMPARE(c.lines.size(), 1);
    }

    // A new certification starts where the previous one left the lines (their sheets too: they
    // measure to origin), its period the day after the previous one's end.
    void aNewOneStartsWhereThePreviousLeft_data()
    {
        QTest::addColumn<bool>("first");
        QTest::addColumn<QDate>("periodTo"); // the previous one's; null: it gave only its date
        QTest::addColumn<QDate>("from");
        // With nothing before it, a certification dated 21 December is expected to start on the
        // 1st of that month.
        QTest::newRow("the first") << true << QDate() << QDate(2026, 12, 1);
        QTest::newRow("after a period") << false << QDate(2026, 11, 30) << QDate(2026, 12, 1);
        // Without an end of period the previous one's date, 15 November, stands in for it, so the
        // new period starts on the 16th.
        QTest::newRow("after a date") << false << QDate() << QDate(2026, 11, 16);
    }
    void aNewOneStartsWhereThePreviousLeft()
    {
        QFETCH(bool, first);
        QFETCH(QDate, periodTo);
        Certification previous = certified("P1", 4, 1, 0, 0);
        previous.id = 7;
        previous.number = 3;
        previous.date = QDate(2026, 11, 15);
        previous.periodTo = periodTo;
        MeasureRow m;
        m.factors = {2.0, 3.0, std::nullopt, std::nullopt};
        // certified() was given 0 for U4, so this adds a third line; its quantity comes from the
        // sheet, 2 × 3 = 6, not from the 0 passed.
        previous.setOrigin(6, "U4", 0.45, 0, {m});
        const Certification next =
            Certification::after("P1", first ? nullptr : &previous, QDate(2026, 12, 21));
        // Id and number stay 0 although the previous one has 7 and 3: the new certification has
        // not been saved, and save() is what fills them in.
        QCOMPARE(next.id, 0);
        QCOMPARE(next.number, 0);
        QCOMPARE(next.date, QDate(2026, 12, 21));
        QCOMPARE(next.periodTo, QDate(2026, 12, 21));
        QTEST(next.periodFrom, "from");
        QCOMPARE(next.lines.size(), first ? 0 : previous.lines.size());
        // The first certification starts with no lines, so line(6) is followed only when there is
        // a previous one to have brought it.
        if (!first) {
            QCOMPARE(next.originOf(6), 6.0);
            QCOMPARE(next.line(6)->measures.size(), 1);
        }
    }

    void eachBudgetNumbersItsOwn()
    {
        store(works("A"));
        store(works("B"));
        // The two budgets are interleaved on purpose: with one counter for both, the first
        // certification of B would get number 3.
        const struct
        {
            const char *budget;
            int number;
        } expected[] = {{"A", 1}, {"A", 2}, {"B", 1}, {"A", 3}, {"B", 2}};
        for (const auto &e : expected) {
            Certification c = certified(e.budget, 1, 0, 0, 0);
            QString problem;
            QVERIFY2(CertificationDAO::save(c, &problem), qPrintable(problem));
            QCOMPARE(c.number, e.number);
            QVERIFY(c.id > 0);
            QCOMPARE(c.revision, 1);
        }
        QCOMPARE(CertificationDAO::list("A").size(), 3);
        QCOMPARE(CertificationDAO::list("B").size(), 2);
        // Also checks the order: the list ends with the highest number.
        QCOMPARE(CertificationDAO::list("A").last().number, 3);
    }

    // The list's amounts are those of the sheet, and a later certification's follow an earlier
    // one that changes.
    void theStoredAmountsFollowTheSheets()
    {
        store(works("A"));
        Certification first = certified("A", 4, 1, 0, 0);
        QString problem;
        QVERIFY2(CertificationDAO::save(first, &problem), qPrintable(problem));
        Certification second = certified("A", 7.5, 1, 0, 0);
        QVERIFY2(CertificationDAO::save(second, &problem), qPrintable(problem));
        QVector<CertificationDAO::Entry> list = CertificationDAO::list("A");
        QCOMPARE(list.size(), 2);
        // The first one's 49,40 + 21,00. The second has 92,63 + 21,00 = 113,63 to origin, of which
        // 43,23 fall in its own period.
        QCOMPARE(list.at(0).periodAmount, 70.4);
        QCOMPARE(list.at(1).periodAmount, 43.23);
        QCOMPARE(list.at(1).originAmount, 113.63);
        // Clearing the lines drops U2 as well, so the first certification is left with 5 × 12,35 =
        // 61,75. It keeps the id from its first save, so this save changes the stored one.
        first.lines.clear();
        first.setOrigin(2, QString(), 0, 5);
        QVERIFY2(CertificationDAO::save(first, &problem), qPrintable(problem));
        list = CertificationDAO::list("A");
        QCOMPARE(list.at(0).periodAmount, 61.75);
        // The second certification is not saved again: its period must grow to 51,88 only because
        // the one before it went down.
        QCOMPARE(list.at(1).periodAmount, 113.63 - 61.75);
    }

    void aCertificationReadsBackAsSaved()
    {
        store(works("A"));
        Certification c = certified("A", 4, 1, 0, 2);
        c.periodFrom = QDate(2026, 12, 1);
        c.periodTo = QDate(2026, 12, 20);
        c.notes = "Obra de «fachada»";
        MeasureRow m;
        m.comment = "Planta baja";
        // The empty third factor has to come back as empty, not as 0, which would turn the product
        // 3 × 1,5 × 2 = 9 into nothing.
        m.factors = {3.0, 1.5, std::nullopt, 2.0};
        c.setOrigin(6, "U4", 0.45, 0, {m});
        QString problem;
        QVERIFY2(CertificationDAO::save(c, &problem), qPrintable(problem));
        Certification back;
        QVERIFY(CertificationDAO::load(c.id, back));
        QCOMPARE(back.budgetCode, QString("A"));
        QCOMPARE(back.number, 1);
        QCOMPARE(back.date, c.date);
        QCOMPARE(back.periodFrom, c.periodFrom);
        QCOMPARE(back.periodTo, c.periodTo);
        QCOMPARE(back.notes, c.notes);
        QCOMPARE(back.revision, 1);
        QCOMPARE(back.lines.size(), c.lines.size());
        // Compared position by position, so the order of the lines must survive the round trip as
        // well as their contents.
        for (int i = 0; i < c.lines.size(); ++i)
            QVERIFY2(back.lines.at(i) == c.lines.at(i), qPrintable(QString::number(i)));
        QCOMPARE(back.originOf(6), 9.0);
    }

    void aFailedSaveWritesNothing()
    {
        store(works("A"));
        Certification c = certified("A", 4, 1, 0, 0);
        QString problem;
        QVERIFY2(CertificationDAO::save(c, &problem), qPrintable(problem));
        const QVector<CertificationLine> stored = c.lines;
        // Two lines at one place: the second cannot be written.
        Certification broken = c;
        // The copy keeps the stored id and revision, so the failure comes while an existing
        // certification is being rewritten, with new notes and lines already under way. The stored
        // notes, lines and revision must all be the old ones afterwards.
        broken.lines.append(broken.lines.first());
        broken.notes = "no debe quedar";
        QVERIFY(!CertificationDAO::save(broken, &problem));
        QVERIFY(!problem.isEmpty());
        Certification back;
        QVERIFY(CertificationDAO::load(c.id, back));
        QCOMPARE(back.lines.size(), stored.size());
        QCOMPARE(back.notes, QString());
        QCOMPARE(back.revision, 1);
        // Neither does a new one.
        Certification another = certified("A", 5, 1, 0, 0);
        another.lines.append(another.lines.first());
        QVERIFY(!CertificationDAO::save(another, &problem));
        QCOMPARE(CertificationDAO::count("A"), 1);
        DatabaseProbe probe(companyPath());
        // The two lines of the first save, U1 and U2. The failed new certification must leave
        // neither a header, as count() shows, nor loose lines, which only a look at the table can
        // show.
        QCOMPARE(probe.scalar("SELECT COUNT(*) FROM CERTIFICATIONLINE").toInt(), 2);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("told");
        QTest::newRow("not accepted") << "notAccepted"
                                      << "no está aceptado";
        QTest::newRow("no budget") << "noBudget"
                                   << "no está guardado";
        QTest::newRow("newer revision") << "stale"
                                        << "Otro usuario";
        QTest::newRow("invoiced") << "invoiced"
                                  << "La certificación nº 1 está facturada";
    }
    void refusals()
    {
        QFETCH(QString, kind);
        store(works("A", kind != "notAccepted"));
        Certification c = certified(kind == "noBudget" ? "Z" : "A", 4, 1, 0, 0);
        QString problem;
        // These two kinds need a certification already stored; for the other two the save that is
        // refused is the first one.
        if (kind == "stale" || kind == "invoiced") {
            QVERIFY2(CertificationDAO::save(c, &problem), qPrintable(problem));
            if (kind == "stale") {
                // The copy has the same revision as c. Saving it moves the stored revision on, so
                // c is left holding an old one and its next save must be turned down.
                Certification other = c;
                QVERIFY(CertificationDAO::save(other, &problem));
            } else {
                DatabaseProbe probe(companyPath());
                // Several statements, run in the order given. The document refers to the
                // certification through CERTIFICATION_ID, and its number 1 makes it an issued one,
                // where a draft has 0.
                for (const QString &sql :
                     issuedBySql(900 + c.id,
                                 "TYPE, CODE, TITLE, CUSTOMER_CODE, CUSTOMER_NAME, SERIES, "
                                 "FISCAL_YEAR, NUMBER, CERTIFICATION_ID",
                                 QStringLiteral("'FA', 'F-CERT-%1', 'Certificación 1', 'C1', "
                                                "'Cliente', 'A', 2026, 1, %1")
                                     .arg(c.id)))
                    QVERIFY(probe.exec(sql));
            }
        }
        Conflict conflict;
        c.notes = "cambiada";
        QVERIFY(!CertificationDAO::save(c, &problem, &conflict));
        QFETCH(QString, told);
        QVERIFY2(problem.contains(told), qPrintable(problem));
        // Only a newer revision counts as a conflict; the other refusals are told through the
        // message alone.
        QCOMPARE(conflict.found, kind == "stale");
        DatabaseProbe probe(companyPath());
        QCOMPARE(
            probe.scalar("SELECT COUNT(*) FROM CERTIFICATION WHERE NOTES = 'cambiada'").toInt(), 0);
        if (kind == "invoiced") {
            QVERIFY(CertificationDAO::isInvoiced(c.id));
            QVERIFY(!CertificationDAO::remove(c.id, &problem));
            QVERIFY2(problem.contains(told), qPrintable(problem));
            QCOMPARE(CertificationDAO::count("A"), 1);
            // A later one corrects it.
            Certification correction = certified("A", 3, 1, 0, 0);
            // An issued invoice freezes its certification but not the budget: a quantity to origin
            // lowered from 4 to 3 is accepted in the next certification, as number 2.
            QVERIFY2(CertificationDAO::save(correction, &problem), qPrintable(problem));
            QCOMPARE(correction.number, 2);
        }
    }

    // A draft invoice (number 0) bills nothing yet.
    void aDraftInvoiceLeavesItOpen()
    {
        store(works("A"));
        Certification c = certified("A", 4, 1, 0, 0);
        QString problem;
        QVERIFY(CertificationDAO::save(c, &problem));
        DatabaseProbe probe(companyPath());
        QVERIFY(probe.exec(QStringLiteral("INSERT INTO SALEDOCUMENT (TYPE, CODE, TITLE, "
                                          "CUSTOMER_CODE, CUSTOMER_NAME, NUMBER, "
                                          "CERTIFICATION_ID) VALUES ('FA', 'F-DRAFT', 'Borrador', "
                                          "'C1', 'Cliente', 0, %1)")
                               .arg(c.id)));
        // The draft refers to this certification just as an issued invoice would; only its number
        // 0 makes the difference. Saving and removing must both work while the draft row is still
        // there.
        QVERIFY(!CertificationDAO::isInvoiced(c.id));
        QVERIFY2(CertificationDAO::save(c, &problem), qPrintable(problem));
        QVERIFY2(CertificationDAO::remove(c.id, &problem), qPrintable(problem));
        QCOMPARE(CertificationDAO::count("A"), 0);
    }

    void onlyTheLastIsRemoved()
    {
        store(works("A"));
        Certification first = certified("A", 4, 1, 0, 0);
        Certification second = certified("A", 5, 1, 0, 0);
        QString problem;
        QVERIFY(CertificationDAO::save(first, &problem));
        QVERIFY(CertificationDAO::save(second, &problem));
        // Later certifications are reckoned from the earlier ones, so they can only be taken away
        // from the end. Once the second is gone the first is the last, and the same call succeeds.
        QVERIFY(!CertificationDAO::remove(first.id, &problem));
        QVERIFY2(problem.contains("última"), qPrintable(problem));
        QCOMPARE(CertificationDAO::count("A"), 2);
        QVERIFY2(CertificationDAO::remove(second.id, &problem), qPrintable(problem));
        QVERIFY2(CertificationDAO::remove(first.id, &problem), qPrintable(problem));
        DatabaseProbe probe(companyPath());
        // Removing a certification must take its lines along.
        QCOMPARE(probe.scalar("SELECT COUNT(*) FROM CERTIFICATIONLINE").toInt(), 0);
    }

    void theLinesOfACertifiedBudgetStay_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("saved");
        QTest::newRow("title of the budget") << "header" << true;
        QTest::newRow("nothing") << "none" << true;
        QTest::newRow("a quantity") << "quantity" << false;
        QTest::newRow("a price") << "price" << false;
        QTest::newRow("a code") << "code" << false;
        QTest::newRow("a line more") << "add" << false;
        QTest::newRow("a line less") << "remove" << false;
        QTest::newRow("a part's quantity") << "part" << false;
        QTest::newRow("a sheet") << "sheet" << false;
        QTest::newRow("no longer accepted") << "unaccept" << false;
    }
    void theLinesOfACertifiedBudgetStay()
    {
        QFETCH(QString, change);
        QFETCH(bool, saved);
        store(works("A"));
        Certification c = certified("A", 4, 1, 0, 0);
        QString problem;
        QVERIFY(CertificationDAO::save(c, &problem));
        BudgetDocument d;
        QVERIFY(BudgetDAO::load("A", d));
        // A reference into d, so the changes below are made in the document that is saved. Here
        // chapter[0] is U1, chapter[1] is U2 and its first child is the part MT1.
        QVector<BudgetLine> &chapter = d.lines[0].children;
        // The title changes in every row of the table, even in "nothing". In the allowed rows it
        // shows that the heading can still be edited; in the refused ones, that a refusal keeps
        // back the heading too.
        d.header.title = "Reforma de nave y patio";
        if (change == "quantity")
            chapter[0].quantity = 11;
        else if (change == "price")
            chapter[0].unitPrice = 12.4;
        else if (change == "code")
            chapter[0].code = "U9";
        else if (change == "add")
            chapter.append(line("U5", "m", 1, 1));
        else if (change == "remove")
            chapter.removeLast();
        else if (change == "part")
            chapter[1].children[0].quantity = 3;
        else if (change == "sheet")
            chapter[0].measures = {MeasureRow{}};
        else if (change == "unaccept")
            d.header.acceptedAt = QDate();
        const QVector<BudgetDAO::LineData> before = BudgetDAO::getLines("A");
        const bool whole = BudgetDAO::save(d, "A", &problem);
        QCOMPARE(whole, saved);
        if (!saved) {
            QVERIFY2(problem.contains("certificaciones"), qPrintable(problem));
            BudgetDAO::Data stored;
            QVERIFY(BudgetDAO::readByCode("A", stored));
            QCOMPARE(stored.title, QString("Reforma de nave"));
            QCOMPARE(BudgetDAO::getLines("A").size(), before.size());
        }
        // Saving only the changed lines is refused the same way.
        BudgetDocument again;
        // Read again because an accepted save has changed what is stored: the second attempt needs
        // the current header and lines, or it could be refused for another reason than the one
        // tested.
        QVERIFY(BudgetDAO::load("A", again));
        QVector<BudgetDAO::LineData> rows = BudgetRows::of("A", 1, d.lines);
        QVector<BudgetDAO::LineData> changed;
        const QVector<BudgetDAO::LineData> stored = BudgetRows::of("A", 1, again.lines);
        // Rows are paired by position, which holds only while no line is added or removed; qMin
        // keeps the loop inside both lists in those cases, and the test ends before using the
        // result.
        for (int i = 0; i < qMin(rows.size(), stored.size()); ++i) {
            if (rows.at(i).elementCode != stored.at(i).elementCode ||
                rows.at(i).unitAmount != stored.at(i).unitAmount ||
                rows.at(i).price != stored.at(i).price ||
                rows.at(i).measures != stored.at(i).measures)
                changed.append(rows.at(i));
        }
        if (change == "add" || change == "remove")
            return; // places that move are saved whole
        BudgetDAO::Data header = again.header;
        header.title = "Otro título";
        // For "no longer accepted" the list of changed lines is empty, and this cleared day is the
        // only thing that can cause the refusal.
        header.acceptedAt = d.header.acceptedAt;
        QCOMPARE(BudgetDAO::saveChanges(header, changed, &problem), saved);
    }

    void theAcceptedDayReadsBack()
    {
        BudgetDocument d = works("A");
        store(d);
        BudgetDAO::Data h;
        QVERIFY(BudgetDAO::readByCode("A", h));
        QCOMPARE(h.acceptedAt, QDate(2026, 11, 2));
        // A cleared day must be stored as no date and read back as null, since a budget counts as
        // accepted by having one.
        h.acceptedAt = QDate();
        QVERIFY(BudgetDAO::update(h));
        QVERIFY(BudgetDAO::read(h.id, h));
        QVERIFY(h.acceptedAt.isNull());
    }

private:
    using Conflict = CertificationDAO::Conflict;
};

// The test class is declared in this source file, so the moc output has to be included after it
// for its slots to be found.
CUADRIX_CORE_TEST_MAIN(TestCertification)
#include "tst_certification.moc"
