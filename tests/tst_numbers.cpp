/*
 * Checks the money side of a budget: amounts spelled out in Spanish, the summary from chapter
 * amounts to the total with tax, rounding and products to the cent, and numbers read from and
 * written as text. All but the last test are table driven: a _data slot fills a table and its
 * namesake runs once per row, so a new case is a new row with its values in column order. The last
 * one builds its own list of fixed and random values and compares with Qt's output. No test leaves
 * state for another.
 */
#include "coretestmain.h"

#include "core/base/money.h"
#include "core/base/numberwords.h"
#include "core/budget/budgetsummary.h"

#include <QRandomGenerator>

#include <cmath>
#include <cstring>
#include <limits>

class TestNumbers : public QObject
{
    Q_OBJECT

private slots:
    // Amounts in words, as a budget's total and its price tables give them.
    void eurosInWords_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("words");
        // UN and VEINTIÚN are the short forms used before a noun. A thousand goes without UN, a
        // million with it, and round millions take DE before EUROS (2000000), which drops out when
        // a smaller group follows (1000100). Cents are named only when there are some, and zero
        // euros are still spelled out before them.
        const QList<QPair<double, const char *>> cases = {
            {0, "CERO EUROS"},
            {1, "UN EURO"},
            {15, "QUINCE EUROS"},
            {16, "DIECISÉIS EUROS"},
            {21, "VEINTIÚN EUROS"},
            {22, "VEINTIDÓS EUROS"},
            {31, "TREINTA Y UN EUROS"},
            {100, "CIEN EUROS"},
            {101, "CIENTO UN EUROS"},
            {500, "QUINIENTOS EUROS"},
            {1000, "MIL EUROS"},
            {1001, "MIL UN EUROS"},
            {21000, "VEINTIÚN MIL EUROS"},
            {101000, "CIENTO UN MIL EUROS"},
            {1000000, "UN MILLÓN DE EUROS"},
            {2000000, "DOS MILLONES DE EUROS"},
            {1000100, "UN MILLÓN CIEN EUROS"},
            {21000000, "VEINTIÚN MILLONES DE EUROS"},
            {1000000000, "MIL MILLONES DE EUROS"},
            {0.01, "CERO EUROS CON UN CÉNTIMO"},
            {0.21, "CERO EUROS CON VEINTIÚN CÉNTIMOS"},
            {2.675, "DOS EUROS CON SESENTA Y OCHO CÉNTIMOS"}, // to the cent first
            {-5.5, "MENOS CINCO EUROS CON CINCUENTA CÉNTIMOS"},
            {123456.78, "CIENTO VEINTITRÉS MIL CUATROCIENTOS CINCUENTA Y SEIS EUROS CON SETENTA "
                        "Y OCHO CÉNTIMOS"},
            {999999999.99, "NOVECIENTOS NOVENTA Y NUEVE MILLONES NOVECIENTOS NOVENTA Y NUEVE MIL "
                           "NOVECIENTOS NOVENTA Y NUEVE EUROS CON NOVENTA Y NUEVE CÉNTIMOS"},
        };
        for (const auto &c : cases)
            QTest::newRow(qPrintable(QString::number(c.first, 'f', 3)))
                << c.first << QString::fromUtf8(c.second);
    }
    void eurosInWords()
    {
        QFETCH(double, amount);
        QFETCH(QString, words);
        QCOMPARE(NumberWords::euros(amount), words);
    }

    // From the chapters to the total, each figure to the cent from the figures shown above it.
    void contractSummary_data()
    {
        // GG and BI are percentages of the PEM, VAT is one of the PEC, and the total adds PEC and
        // VAT.
        QTest::addColumn<QVector<double>>("chapters");
        QTest::addColumn<double>("gg");
        QTest::addColumn<double>("bi");
        QTest::addColumn<double>("vat");
        // PEM, GG, BI, PEC, VAT, total, then each chapter's share.
        QTest::addColumn<QVector<double>>("figures");
        // 13 % is 160.485, rounded to 160.49, and 6 % is 74.07, so the PEC is 1469.06; 21 % of
        // that, 308.5026, gives 308.50.
        QTest::newRow("13 and 6 on 1.234,50")
            << QVector<double>{1234.5} << 13.0 << 6.0 << 21.0
            << QVector<double>{1234.5, 160.49, 74.07, 1469.06, 308.5, 1777.56, 100};
        // 50.255 becomes 50.26 before adding, hence 150.26. The shares come from the rounded
        // amounts: 50.26 / 150.26 is 33.45 %.
        QTest::newRow("chapters to the cent first, no GG nor BI")
            << QVector<double>{100, 50.255} << 0.0 << 0.0 << 21.0
            << QVector<double>{150.26, 0, 0, 150.26, 31.55, 181.81, 66.55, 33.45};
        // 13 % is 0.0065, shown as 0.01, and 6 % is 0.003, shown as 0; the PEC adds those shown
        // figures: 0.06.
        QTest::newRow("rounded at each step")
            << QVector<double>{0.05} << 13.0 << 6.0 << 21.0
            << QVector<double>{0.05, 0.01, 0, 0.06, 0.01, 0.07, 100};
        QTest::newRow("thirds") << QVector<double>{1, 2} << 13.0 << 6.0 << 10.0
                                << QVector<double>{3, 0.39, 0.18, 3.57, 0.36, 3.93, 33.33, 66.67};
        // A PEM of 0 has to give shares of 0, not a division by zero.
        QTest::newRow("nothing") << QVector<double>{0, 0} << 13.0 << 6.0 << 21.0
                                 << QVector<double>{0, 0, 0, 0, 0, 0, 0, 0};
        // Shares are taken of the net 800, so one goes over 100 and the deduction's is negative;
        // together they still make 100.
        QTest::newRow("a deduction chapter")
            << QVector<double>{1000, -200} << 13.0 << 6.0 << 21.0
            << QVector<double>{800, 104, 48, 952, 199.92, 1151.92, 125, -25};
    }
    void contractSummary()
    {
        QFETCH(QVector<double>, chapters);
        QFETCH(double, gg);
        QFETCH(double, bi);
        QFETCH(double, vat);
        QFETCH(QVector<double>, figures);
        QVector<BudgetSummary::Chapter> in;
        for (double amount : chapters)
            in.append({QString(), QString(), amount, 0});
        const BudgetSummary s = BudgetSummary::of(in, gg, bi, vat);
        // Same order as the figures column, with the shares appended below; comparing whole
        // vectors also checks how many shares there are.
        QVector<double> got{s.pem, s.generalExpenses, s.industrialProfit, s.pec, s.tax, s.total};
        for (const BudgetSummary::Chapter &c : s.chapters)
            got << c.share;
        QCOMPARE(got, figures);
    }

    // "Un", "uno" and "una": before a masculine noun, on its own, before a feminine one.
    void theFormsOfOne_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("words");
        using F = NumberWords::Form;
        QTest::newRow("1 alone") << qint64(1) << int(F::Alone) << "UNO";
        QTest::newRow("1 before a noun") << qint64(1) << int(F::BeforeNoun) << "UN";
        QTest::newRow("1 feminine") << qint64(1) << int(F::Feminine) << "UNA";
        QTest::newRow("21 alone") << qint64(21) << int(F::Alone) << "VEINTIUNO";
        QTest::newRow("21 feminine") << qint64(21) << int(F::Feminine) << "VEINTIUNA";
        QTest::newRow("41 alone") << qint64(41) << int(F::Alone) << "CUARENTA Y UNO";
        QTest::newRow("101 alone") << qint64(101) << int(F::Alone) << "CIENTO UNO";
        QTest::newRow("201 feminine") << qint64(201) << int(F::Feminine) << "DOSCIENTAS UNA";
        // The count of thousands stands before MIL, so it takes the short form even when the
        // number is alone; the final one is UNO.
        QTest::newRow("21 001 alone") << qint64(21001) << int(F::Alone) << "VEINTIÚN MIL UNO";
        QTest::newRow("21 001 feminine")
            << qint64(21001) << int(F::Feminine) << "VEINTIUNA MIL UNA";
        // MILLÓN is itself a masculine noun, so its count ignores the feminine form asked for.
        QTest::newRow("a million, feminine") << qint64(1000000) << int(F::Feminine) << "UN MILLÓN";
        QTest::newRow("out of range") << qint64(-1) << int(F::Alone) << "";
    }
    void theFormsOfOne()
    {
        QFETCH(qint64, n);
        QFETCH(int, form);
        QFETCH(QString, words);
        QCOMPARE(NumberWords::cardinal(n, NumberWords::Form(form)), words);
    }

    // Half away from zero on the decimal value, exactly, however large the amount.
    void roundingIsExactAtEverySize_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("rounded");
        // The doubles nearest 1.005 and 2.675 lie just below them, so rounding the binary value
        // would lose a cent: 1.00 and 2.67.
        QTest::newRow("1,005") << 1.005 << 2 << 1.01;
        QTest::newRow("2,675") << 2.675 << 2 << 2.68;
        QTest::newRow("-2,675") << -2.675 << 2 << -2.68;
        QTest::newRow("5 000 000 000,004") << 5000000000.004 << 2 << 5000000000.0;
        QTest::newRow("123 456 789 012,345") << 123456789012.345 << 2 << 123456789012.35;
        QTest::newRow("123 456 789 012,34 stays") << 123456789012.34 << 2 << 123456789012.34;
        QTest::newRow("999,995 carries") << 999.995 << 2 << 1000.0;
        QTest::newRow("0,004 is nothing") << 0.004 << 2 << 0.0;
        QTest::newRow("0,005 is a cent") << 0.005 << 2 << 0.01;
        QTest::newRow("far below a cent") << 1e-9 << 2 << 0.0;
        QTest::newRow("three decimals") << 0.0125 << 3 << 0.013;
        // A half goes up to 3; rounding halves to even would give 2.
        QTest::newRow("no decimals") << 2.5 << 0 << 3.0;
        QTest::newRow("a whole number") << 42.0 << 2 << 42.0;
    }
    void roundingIsExactAtEverySize()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(double, rounded);
        QCOMPARE(Money::roundTo(value, decimals), rounded);
    }

    // A product of two decimals on their decimal values, rounded exactly.
    void productsAreExact_data()
    {
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<double>("product");
        // 939.575 in decimals, exactly half a cent, so a binary product slightly below it would
        // lose the cent. Several cases below end in such a half: 3.015, -3.075, 293.125.
        QTest::newRow("45,50 × 20,65") << 45.5 << 20.65 << 939.58;
        QTest::newRow("1,005 × 3") << 1.005 << 3.0 << 3.02;
        QTest::newRow("a negative quantity") << -2.5 << 1.23 << -3.08;
        QTest::newRow("12,5 × 23,45") << 12.5 << 23.45 << 293.13;
        QTest::newRow("a hundred thousand million") << 1.0 << 123456789012.34 << 123456789012.34;
        QTest::newRow("tiny") << 0.001 << 0.004 << 0.0;
        QTest::newRow("zero") << 0.0 << 5.0 << 0.0;
    }
    void productsAreExact()
    {
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(double, product);
        QCOMPARE(Money::product(a, b), product);
        // The order of the factors must not change the result.
        QCOMPARE(Money::product(b, a), product);
    }

    // What people type in Spain, and the dot the numeric keypad types.
    void typedNumbers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        // A lone dot is a decimal point unless three digits follow it, as in 1.234, which is read
        // as 1234. After a leading 0 it stays decimal even then: 0.025.
        QTest::newRow("1.5 is one and a half") << "1.5" << true << 1.5;
        QTest::newRow("12.50") << "12.50" << true << 12.5;
        QTest::newRow("0.025") << "0.025" << true << 0.025;
        QTest::newRow("1.2345") << "1.2345" << true << 1.2345;
        QTest::newRow("1.234 groups thousands") << "1.234" << true << 1234.0;
        QTest::newRow("1.234.567") << "1.234.567" << true << 1234567.0;
        // With a comma present, the comma is the decimal sign and dots before it can only group
        // thousands. That is why 1,125 below is 1.125 although three digits follow.
        QTest::newRow("1.234,5") << "1.234,5" << true << 1234.5;
        QTest::newRow("1234,5") << "1234,5" << true << 1234.5;
        QTest::newRow("1,125") << "1,125" << true << 1.125;
        QTest::newRow("negative") << "-0,015" << true << -0.015;
        QTest::newRow("with the euro sign") << "1.234,50 €" << true << 1234.5;
        // The sign is dropped without scaling: 12.5, not 0.125.
        QTest::newRow("a percentage") << "12,5 %" << true << 12.5;
        QTest::newRow("blanks") << "  7 " << true << 7.0;
        QTest::newRow("two commas") << "1,2,3" << false << 0.0;
        QTest::newRow("dots that group nothing") << "1.23.4" << false << 0.0;
        QTest::newRow("bad grouping before a comma") << "12.34,5" << false << 0.0;
        QTest::newRow("letters") << "doce" << false << 0.0;
        // Refused rather than read as 0; the value is 0 either way, so the flag is what tells the
        // two apart.
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("an exponent") << "1e400" << false << 0.0;
    }
    void typedNumbers()
    {
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        QFETCH(double, value);
        // Starts as the opposite of what is expected, so a parse that left the flag untouched
        // would fail the test.
        bool read = !ok;
        QCOMPARE(Money::parse(typed, &read), value);
        QCOMPARE(read, ok);
    }

    // Quantities and prices show what they hold; an editor starts from all of it.
    void shownNumbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("editable");
        // The shown text has at least two decimals, at most six, and grouped thousands; the
        // editable one has neither padding nor grouping.
        QTest::newRow("whole") << 10.0 << "10,00"
                               << "10";
        QTest::newRow("one decimal") << 1.5 << "1,50"
                                     << "1,5";
        QTest::newRow("three decimals") << 1.125 << "1,125"
                                        << "1,125";
        QTest::newRow("a small yield") << 0.0055 << "0,0055"
                                       << "0,0055";
        // 0.1 * 3 is 0.30000000000000004 as a double. Six decimals hide the noise, but the
        // editor's text keeps it so that reading it back gives the same number.
        QTest::newRow("binary noise") << 0.1 * 3 << "0,30"
                                      << "0,30000000000000004";
        QTest::newRow("grouped") << 2000000.0 << "2.000.000,00"
                                 << "2000000";
        QTest::newRow("negative") << -5.25 << "-5,25"
                                  << "-5,25";
        QTest::newRow("beyond six decimals") << 1.23456789 << "1,234568"
                                             << "1,23456789";
        QTest::newRow("large") << 123456789012.34 << "123.456.789.012,34"
                               << "123456789012,34";
    }
    void shownNumbers()
    {
        QFETCH(double, value);
        QFETCH(QString, shown);
        QFETCH(QString, editable);
        QCOMPARE(Money::number(value, Money::maxDecimals), shown);
        QCOMPARE(Money::editable(value), editable);
        bool ok = false;
        // What an editor starts from must parse back to the value, or accepting it unchanged would
        // alter the number.
        QCOMPARE(Money::parse(Money::editable(value), &ok), value);
        QVERIFY(ok);
    }

    // The text an entered number is kept as is Qt's 15-significant-digit text, character for
    // character: edge values, then many random ones of every size and sign.
    void exactTextsAreQtsFifteenDigits()
    {
        // With 15 digits, the 'g' format turns to exponents below 1e-4 and from 1e15 up, so 1e-5,
        // 1e-4, 1e15 and 123456789012345.6 sit around those borders.
        QVector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  0.1,
                                  0.125,
                                  2.675,
                                  1e15,
                                  1e16,
                                  1.5e-7,
                                  1e-5,
                                  1e-4,
                                  123456789012345.6,
                                  1e300,
                                  -2.5e-300,
                                  99.995,
                                  1e21,
                                  0.1 + 0.2,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::max()};
        // A fixed seed gives the same values on each run, so a failure can be repeated.
        QRandomGenerator random(99);
        for (int i = 0; i < 20000; ++i) {
            const double mantissa = random.generateDouble() * (random.bounded(2) ? 1 : -1);
            // A fraction below 1 times a power of two from -80 to 79, as the upper bound is left
            // out: sizes up to about 6e23.
            values << std::ldexp(mantissa, random.bounded(-80, 80));
            values << random.bounded(100000000) / 1000.0;
            // Short digits at every scale: laid out by the quick path.
            values << QByteArray::number(random.bounded(1, 1000000))
                              .append('e')
                              .append(QByteArray::number(random.bounded(-30, 30)))
                              .toDouble() *
                          (random.bounded(2) ? 1 : -1);
        }
        for (double v : values) {
            QCOMPARE(Money::exact(v), QString::number(v, 'g', 15));
            // The number handed back is the one a cell holding the text reads.
            double readBack = 0;
            // readBack may differ from v: 0.1 + 0.2 is written 0.3 and has to come back as the
            // double 0.3.
            const QString text = Money::exact(v, &readBack);
            const double read = QVariant(text).toDouble();
            // Compares bits, so -0.0 and 0.0 differ and no tolerance applies. NaN is checked
            // apart, since its bits may vary.
            QVERIFY2(std::isnan(read) ? std::isnan(readBack)
                                      : std::memcmp(&read, &readBack, sizeof read) == 0,
                     qPrintable(text));
        }
    }
};

CUADRIX_CORE_TEST_MAIN(TestNumbers)
#include "tst_numbers.moc"
