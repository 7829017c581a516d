/*
 * Tests how a line's quantity is worked out from its measurement sheet: a single formula, a list
 * of rows, and the table model the user types into. The formula and sheet tests are table driven:
 * a slot ending in _data fills a table, and its namesake runs once per table row, fetching columns
 * by name. The model tests build a small budget and bind a sheet model to its line with setLine,
 * which has to come before typing. They then edit through the sheet or the tree and check that the
 * other side follows.
 */
#include "coretestmain.h"

#include "core/budget/formula.h"
#include "core/budget/measurement.h"
#include "core/budget/measuremodel.h"
#include "core/budget/treemodel.h"

#include <QAbstractItemModelTester>

#include <cmath>

using Rows = QVector<MeasureRow>;
Q_DECLARE_METATYPE(Rows)

namespace C = BudgetColumn;
using M = MeasureModel;

namespace {
// Factors go in the order units, length, width, height. One not given stays an empty optional,
// which differs from 0: row(2, 4.5, {}, 2.7) counts 2 × 4.5 × 2.7 = 24.3.
MeasureRow row(std::optional<double> n, std::optional<double> l = {}, std::optional<double> w = {},
               std::optional<double> h = {}, const QString &comment = QString())
{
    MeasureRow r;
    r.comment = comment;
    r.factors = {n, l, w, h};
    return r;
}

MeasureRow comment(const QString &text)
{
    return row({}, {}, {}, {}, text);
}

MeasureRow subtotal(int kind)
{
    MeasureRow r;
    r.kind = kind;
    return r;
}

// The expression travels in the comment field; a and b are the first two factors, and c and d stay
// empty.
MeasureRow formula(const QString &text, std::optional<double> a = {}, std::optional<double> b = {})
{
    MeasureRow r = row(a, b, {}, {}, text);
    r.kind = MeasureRow::Expression;
    return r;
}

// What each row shows: its figure, "S<figure>" for a subtotal, "E" for a formula error,
// nothing for a comment.
QStringList shown(const Measurement::Sheet &sheet)
{
    QStringList result;
    for (const Measurement::RowResult &r : sheet.rows) {
        // The error is looked at first, so a failing row reads E whatever else its result holds.
        if (!r.error.isEmpty())
            result << "E";
        else if (!r.shown)
            result << "";
        else
            result << (r.subtotal ? "S" : "") + QString::number(r.value);
    }
    return result;
}

// A budget of one chapter with one line (price 10, quantity 5) in it.
struct Budget
{
    TreeModel tree{TreeModel::budgetHeaders(), QString()};
    QModelIndex chapter;
    QModelIndex line;

    Budget()
    {
        tree.insertRows(0, 1);
        chapter = tree.index(0, 0);
        tree.setData(chapter.sibling(0, C::Title), "Tabiquería");
        tree.insertRows(0, 1, chapter);
        line = tree.index(0, 0, chapter);
        tree.setData(line.sibling(0, C::UnitPrice), 10.0);
        tree.setData(line.sibling(0, C::Quantity), 5.0);
    }
    // Read from the tree and not from the sheet model, so a right figure proves that the sheet has
    // passed its total on.
    double quantity() const
    {
        return line.sibling(line.row(), C::Quantity).data(Qt::EditRole).toDouble();
    }
    // The total one level above the line, so it checks the roll-up too: 24.3 at price 10 has to
    // arrive here as 243.
    double amount() const
    {
        return chapter.sibling(chapter.row(), C::TotalPrice).data(Qt::EditRole).toDouble();
    }
};
} // namespace

class TestMeasurement : public QObject
{
    Q_OBJECT

private slots:
    // A row with an empty error column must evaluate to its value; any other must fail with a
    // reason containing that text. The abcd column needs four numbers, since the test reads
    // positions 0 to 3.
    void formulas_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVector<double>>("abcd");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("error"); // part of the reason; empty when worked out
        const QVector<double> none{0, 0, 0, 0};
        QTest::newRow("precedence") << "2+3*4-6/2" << none << 11.0 << "";
        QTest::newRow("parentheses") << "(2+3)*4" << none << 20.0 << "";
        // 2^(3^2) = 2^9 = 512; read from the left it would be 8^2 = 64.
        QTest::newRow("power right to left") << "2^3^2" << none << 512.0 << "";
        QTest::newRow("minus looser than power") << "-2^2" << none << -4.0 << "";
        QTest::newRow("negative exponent") << "2^-1" << none << 0.5 << "";
        QTest::newRow("unary minus of a group")
            << "-(a-b)" << QVector<double>{3, 5, 0, 0} << 2.0 << "";
        QTest::newRow("the four factors")
            << "a*b*c*d" << QVector<double>{2, 3, 4, 5} << 120.0 << "";
        QTest::newRow("circle with p")
            << "p*a^2/4*b" << QVector<double>{0.3, 2, 0, 0} << M_PI * 0.09 / 4 * 2 << "";
        QTest::newRow("PI in capitals") << "2*PI" << none << 2 * M_PI << "";
        QTest::newRow("variables in capitals") << "A+D" << QVector<double>{1, 0, 0, 4} << 5.0 << "";
        // INT goes down and not towards zero: 3.5 + 2 - 3 = 2.5. Cutting the decimals off -2.5
        // would give 3.5.
        QTest::newRow("ABS and INT") << "ABS(-3.5)+INT(2.7)+INT(-2.5)" << none << 2.5 << "";
        // The double nearest 2.675 lies slightly below it, so rounding the binary value would give
        // 2.67.
        QTest::newRow("ROUND half away from zero") << "round(2.675, 2)" << none << 2.68 << "";
        // 4 + 0.5 + 0.5 + 45: angles go in and come out in degrees.
        QTest::newRow("degrees") << "SQRT(16)+SIN(30)+COS(60)+ATAN2(1,1)" << none << 50.0 << "";
        QTest::newRow("typed signs") << "2 × 3 − 1" << none << 5.0 << "";
        QTest::newRow("blanks") << "  a *  2 " << QVector<double>{1.5, 0, 0, 0} << 3.0 << "";

        QTest::newRow("division by zero") << "1/0" << none << 0.0 << "división por cero";
        QTest::newRow("division by an empty factor")
            << "a/b" << QVector<double>{2, 0, 0, 0} << 0.0 << "división por cero";
        QTest::newRow("unknown variable") << "x*2" << none << 0.0 << "variable desconocida «x»";
        QTest::newRow("e is not a constant") << "2*e" << none << 0.0 << "variable desconocida";
        QTest::newRow("unknown function") << "FOO(2)" << none << 0.0 << "función desconocida";
        QTest::newRow("nothing is run")
            << "system(\"rm -rf /\")" << none << 0.0 << "función desconocida «SYSTEM»";
        QTest::newRow("unclosed") << "(2+3" << none << 0.0 << "falta «)»";
        QTest::newRow("empty") << "  " << none << 0.0 << "fórmula vacía";
        // The comma separates arguments, as in ROUND(2.675, 2), so it can't be a decimal sign too.
        QTest::newRow("decimal comma") << "2,5*a" << none << 0.0 << "punto";
        QTest::newRow("cut short") << "2+" << none << 0.0 << "termina";
        QTest::newRow("root of a negative") << "SQRT(-1)" << none << 0.0 << "negativo";
        QTest::newRow("arguments") << "ROUND(2)" << none << 0.0 << "dos argumentos";
        QTest::newRow("left over") << "2 3" << none << 0.0 << "sobra «3»";
        QTest::newRow("not finite") << "10^400" << none << 0.0 << "finito";
        QTest::newRow("nested too deep")
            << QString(150, '(') + "1" + QString(150, ')') << none << 0.0 << "niveles";
        QTest::newRow("signs too many") << QString(500, '-') + "1" << none << 0.0 << "signos";
    }

    void formulas()
    {
        QFETCH(QString, text);
        QFETCH(QVector<double>, abcd);
        QFETCH(double, value);
        QFETCH(QString, error);
        const Formula::Result r =
            Formula::evaluate(text, {abcd.at(0), abcd.at(1), abcd.at(2), abcd.at(3)});
        if (error.isEmpty()) {
            QVERIFY2(r.ok(), qPrintable(r.error));
            // Formula results are not rounded to decimals, so a small absolute difference is
            // allowed.
            QVERIFY2(std::fabs(r.value - value) < 1e-9,
                     qPrintable(QString("%1 != %2").arg(r.value, 0, 'g', 17).arg(value)));
        } else {
            QVERIFY(!r.ok());
            QVERIFY2(r.error.contains(error), qPrintable(r.error));
            QCOMPARE(r.value, 0.0);
        }
    }

    // Figures holds one text per row in the form shown() writes. Total adds the rounded partials
    // and leaves the subtotals out.
    void sheets_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QStringList>("figures");
        QTest::addColumn<double>("total");
        QTest::newRow("empty factors left out")
            << Rows{row(2, 4.5, {}, 2.7), row({}, 3)} << 2 << QStringList{"24.3", "3"} << 27.3;
        QTest::newRow("a row without factors counts nothing")
            << Rows{comment("Planta baja"), row(1, 1)} << 2 << QStringList{"", "1"} << 1.0;
        QTest::newRow("negatives deduct")
            << Rows{row(2, 4.5, {}, 2.7, "Tabique"), row(-1, 0.8, {}, 2.1, "Hueco puerta")} << 2
            << QStringList{"24.3", "-1.68"} << 22.62;
        // The first subtotal adds 1 + 2, the second starts afresh and shows 4. The total stays 1 +
        // 2 + 4 = 7.
        QTest::newRow("partial subtotals since the last one")
            << Rows{row(1), row(2), subtotal(MeasureRow::PartialSubtotal), row(4),
                    subtotal(MeasureRow::PartialSubtotal)}
            << 2 << QStringList{"1", "2", "S3", "4", "S4"} << 7.0;
        // A cumulative subtotal also closes the block: the partial one after it shows 4 and not 7,
        // while the last cumulative one adds from the top.
        QTest::newRow("a partial subtotal after a cumulative one")
            << Rows{row(1),
                    row(2),
                    subtotal(MeasureRow::CumulativeSubtotal),
                    row(4),
                    subtotal(MeasureRow::PartialSubtotal),
                    subtotal(MeasureRow::CumulativeSubtotal)}
            << 2 << QStringList{"1", "2", "S3", "4", "S4", "S7"} << 7.0;
        // a*b gives 6 on its own row and 4 × 5 = 20 on the next. The comment has no factors and
        // shows nothing. Then a+b takes over: 1 + 1 and 2 + 2.
        QTest::newRow("a formula holds until the next one")
            << Rows{formula("a*b", 2, 3), row(4, 5), comment("sin medidas"), formula("a+b", 1, 1),
                    row(2, 2)}
            << 2 << QStringList{"6", "20", "", "2", "4"} << 32.0;
        QTest::newRow("a formula is not multiplied by the units")
            << Rows{formula("b", 3, 2)} << 2 << QStringList{"2"} << 2.0;
        // A formula without variables counts on its own row: 6. One that uses them waits for
        // factors: p*a^2 shows nothing by itself, then gives 12.57 for a = 2.
        QTest::newRow("a formula without factors")
            << Rows{formula("2*3"), formula("p*a^2"), row(2), formula("b+1")} << 2
            << QStringList{"6", "", "12.57", ""} << 18.57;
        QTest::newRow("a formula stated with an error")
            << Rows{formula("a*(b"), row(1, 1)} << 2 << QStringList{"E", "E"} << 0.0;
        // 0.9999 becomes 1, and halves go away from zero on both sides, so 0.13 and -0.13 cancel
        // out.
        QTest::newRow("each partial rounded to 2")
            << Rows{row(3, 0.3333), row(1, 0.125), row(-1, 0.125)} << 2
            << QStringList{"1", "0.13", "-0.13"} << 1.0;
        QTest::newRow("each partial rounded to 3")
            << Rows{row(3, 0.3333), row(1, 0.125), row(35, 4.9, 0.15)} << 3
            << QStringList{"1", "0.125", "25.725"} << 26.85;
        // 35 × 4.9 × 0.15 is 25.725, exactly half a cent in decimals, which a binary product need
        // not hit.
        QTest::newRow("exact halves")
            << Rows{row(35, 4.9, 0.15)} << 2 << QStringList{"25.73"} << 25.73;
        QTest::newRow("a formula that fails counts 0 on every row it holds for")
            << Rows{formula("a*x", 2, 3), row(1, 1), row(5)} << 2 << QStringList{"E", "E", "E"}
            << 0.0;
    }

    void sheets()
    {
        QFETCH(Rows, rows);
        QFETCH(int, decimals);
        QFETCH(QStringList, figures);
        QFETCH(double, total);
        const Measurement::Sheet sheet = Measurement::evaluate(rows, decimals);
        QCOMPARE(shown(sheet), figures);
        QCOMPARE(sheet.total, total);
        // Rows are counted, not formulas: one bad formula holding for three rows makes three
        // errors.
        QCOMPARE(sheet.errors, figures.count("E"));
    }

    // The line's quantity is its sheet's total as the user types, the chapter follows; a sheet
    // of empty rows is no sheet; a quantity typed over the sheet drops it.
    void theLineFollowsItsSheet()
    {
        Budget b;
        MeasureModel sheet;
        sheet.setLine(&b.tree, b.line);
        QVERIFY(sheet.hasLine());
        QCOMPARE(sheet.rowCount(), 1); // the row to type into
        // Sets the baseline, so changesSinceStored below reports the edits made from here on.
        b.tree.markStored();

        QVERIFY(sheet.insertRows(0, 2));
        QCOMPARE(b.quantity(), 5.0);
        QVERIFY(!b.tree.hasMeasures(b.line));

        // The first factor turns the blank rows into a sheet, and its total replaces the 5 typed
        // before.
        QVERIFY(sheet.setData(sheet.index(0, M::Units), 2.0));
        QCOMPARE(b.quantity(), 2.0);
        // Text is read with a decimal comma: 2 × 4.5 × 2.7 = 24.3, and at price 10 the chapter
        // gets 243.
        QVERIFY(sheet.setData(sheet.index(0, M::Length), "4,5"));
        QVERIFY(sheet.setData(sheet.index(0, M::Height), "2,70"));
        QCOMPARE(b.quantity(), 24.3);
        QCOMPARE(b.amount(), 243.0);
        QVERIFY(!sheet.setData(sheet.index(1, M::Units), "dos"));
        // The row after the sheet becomes one of it when typed into.
        QVERIFY(sheet.setData(sheet.index(2, M::Units), -1.0));
        QVERIFY(sheet.setData(sheet.index(2, M::Length), 0.8));
        QVERIFY(sheet.setData(sheet.index(2, M::Height), 2.1));
        QCOMPARE(sheet.rowCount(), 4);
        QCOMPARE(sheet.index(2, M::Partial).data().toString(), QString("-1,68"));
        QCOMPARE(b.quantity(), 22.62);
        QCOMPARE(b.tree.measures(b.line).size(), 3);
        QVERIFY(b.tree.changesSinceStored().lines.count(b.tree.getItem(b.line)));

        // A comment changes no figure but is a change of the line.
        b.tree.markStored();
        QVERIFY(sheet.setData(sheet.index(0, M::Comment), "Tabique planta 1"));
        QVERIFY(b.tree.changesSinceStored().lines.count(b.tree.getItem(b.line)));
        // An expression row shows its error and counts 0.
        QVERIFY(sheet.setData(sheet.index(1, M::Kind), "Expresión"));
        QVERIFY(sheet.setData(sheet.index(1, M::Comment), "a*y"));
        QVERIFY(sheet.index(1, M::Partial).data().toString().contains("desconocida"));
        QCOMPARE(b.quantity(), 24.3); // the deduction is under the failing formula too
        // With the formula a, row 1 gives its units, 1, and row 2 under it gives -1 in place of
        // -1.68.
        QVERIFY(sheet.setData(sheet.index(1, M::Comment), "a"));
        QVERIFY(sheet.setData(sheet.index(1, M::Units), 1.0));
        QCOMPARE(b.quantity(), 24.3 + 1 - 1); // the deduction now counts its units only

        // Typed over, the sheet goes and the sheet's view empties.
        b.tree.setData(b.line.sibling(0, C::Quantity), 7.0);
        QVERIFY(!b.tree.hasMeasures(b.line));
        QCOMPARE(sheet.rowCount(), 1);
        QCOMPARE(b.amount(), 70.0);

        // A chapter has no sheet; a removed line takes its sheet with it.
        sheet.setLine(&b.tree, b.chapter);
        QVERIFY(!sheet.hasLine());
        QCOMPARE(sheet.rowCount(), 0);
        sheet.setLine(&b.tree, b.line);
        QVERIFY(sheet.setData(sheet.index(0, M::Units), 3.0));
        // The model is still bound to the line when its row goes, so it must let go by itself;
        // without a line even the row to type into disappears.
        b.tree.removeRows(0, 1, b.chapter);
        QVERIFY(!sheet.hasLine());
        QCOMPARE(sheet.rowCount(), 0);
    }

    // The sheet is a sound table model (QAbstractItemModelTester) through every edit a user
    // makes: typing into the row after the sheet, changing a row's kind, inserting, removing
    // and pasting rows, and the line's own changes (a quantity typed over the sheet, another
    // line shown, the line removed).
    void sheetModelStaysConsistentUnderRealEdits()
    {
        Budget b;
        b.tree.insertRows(1, 1, b.chapter);
        const QModelIndex other = b.tree.index(1, 0, b.chapter);
        MeasureModel sheet;
        // Attached while the model is still empty, so it also watches the line being set. It
        // checks the model as it changes and turns a breach into a failure of this test.
        QAbstractItemModelTester tester(&sheet,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        sheet.setLine(&b.tree, b.line);
        QVERIFY(sheet.setData(sheet.index(0, M::Comment), "Tabique"));
        QVERIFY(sheet.setData(sheet.index(0, M::Units), 2.0));
        QVERIFY(sheet.setData(sheet.index(0, M::Length), "4,5"));
        QVERIFY(sheet.setData(sheet.index(1, M::Units), 3.0));
        QVERIFY(sheet.setData(sheet.index(2, M::Kind), "Subtotal parcial"));
        QCOMPARE(sheet.rowCount(), 4);
        QVERIFY(sheet.setData(sheet.index(1, M::Kind), "Expresión"));
        QVERIFY(sheet.setData(sheet.index(1, M::Comment), "a*2"));
        // 3 rows + 2 inserted - 1 removed leaves 4.
        QVERIFY(sheet.insertRows(1, 2));
        QVERIFY(sheet.removeRows(0, 1));
        QVERIFY(!sheet.removeRows(sheet.rowCount() - 1, 1)); // the row to type into stays
        // Pasted at the row to type into, both lines are appended, which makes 6. Pasted at row 0
        // below, the text overwrites that row and the count stays.
        QCOMPARE(sheet.paste("Hueco\t-1\t0,8\t\t2,1\nMuro\t1\t3", sheet.rowCount() - 1, M::Comment),
                 2);
        QCOMPARE(sheet.paste("Pilar\t4", 0, M::Comment), 1);
        QCOMPARE(sheet.rows().size(), 6);
        // Asks for more rows than there are: the four from row 2 on go and two stay.
        QVERIFY(sheet.removeRows(2, 10));
        QCOMPARE(sheet.rows().size(), 2);

        b.tree.setData(b.line.sibling(b.line.row(), C::Quantity), 7.0);
        QCOMPARE(sheet.rowCount(), 1);
        // Rows belong to the line, not to the model: after a switch to the other line and back,
        // this one row is there again.
        QVERIFY(sheet.setData(sheet.index(0, M::Units), 3.0));
        sheet.setLine(&b.tree, other);
        QVERIFY(sheet.setData(sheet.index(0, M::Length), 1.5));
        sheet.setLine(&b.tree, b.line);
        QCOMPARE(sheet.rows().size(), 1);
        b.tree.removeRows(0, 1, b.chapter);
        QCOMPARE(sheet.rowCount(), 0);
        sheet.setLine(&b.tree, other);
        // The row typed on this line earlier, plus the one to type into.
        QCOMPARE(sheet.rowCount(), 2);
        sheet.setLine(nullptr, QModelIndex());
        QCOMPARE(sheet.rowCount(), 0);
    }

    // Rows go to and from a spreadsheet as tab-separated text, from the cell they start at.
    void rowsTravelAsTabSeparatedText()
    {
        Budget b;
        MeasureModel sheet;
        sheet.setLine(&b.tree, b.line);
        // Starts at -1 so that the 0 checked below shows paste has written it.
        int refused = -1;
        // Both 4,50 and 0.8 are read as decimals, the blank cell leaves the width empty, and the
        // final line break adds no third row.
        QCOMPARE(sheet.paste("Tabique\t2\t4,50\t\t2,70\r\nHueco\t-1\t0.8\t\t2,1\r\n", 0, M::Comment,
                             &refused),
                 2);
        QCOMPARE(refused, 0);
        QCOMPARE(b.quantity(), 22.62);
        // First and last row, then first and last column, ends included. Numbers come out in one
        // form whatever was typed: 4,50 as 4,5 and 0.8 as 0,8.
        QCOMPARE(sheet.copyText(0, 1, M::Comment, M::Partial),
                 QString("Tabique\t2\t4,5\t\t2,7\t24,3\nHueco\t-1\t0,8\t\t2,1\t-1,68"));
        // A copy with the kind column pastes back whole, after the rows there are; the
        // partial column is never written; a cell that is not a number is left as it was.
        const QString all = sheet.copyText(0, 1, M::Kind, M::Partial);
        // The last line has a blank kind, the comment mal and x for units: x is the one refused
        // cell, and the row is added all the same.
        QCOMPARE(sheet.paste(all + "\nSubtotal parcial\n\tmal\tx", 2, M::Kind, &refused), 4);
        QCOMPARE(refused, 1);
        QCOMPARE(sheet.rows().size(), 6);
        QCOMPARE(sheet.rows().at(2), sheet.rows().at(0));
        QCOMPARE(sheet.rows().at(3), sheet.rows().at(1));
        QCOMPARE(sheet.rows().at(4).kind, int(MeasureRow::PartialSubtotal));
        // No subtotal comes before it, so it adds the four rows above: 24.3 - 1.68 + 24.3 - 1.68 =
        // 45.24.
        QCOMPARE(sheet.index(4, M::Partial).data().toString(), QString("45,24"));
        QCOMPARE(sheet.rows().at(5).comment, QString("mal"));
        QVERIFY(!sheet.rows().at(5).hasFactors());
        QCOMPARE(b.quantity(), 45.24);
    }
};

CUADRIX_CORE_TEST_MAIN(TestMeasurement)
#include "tst_measurement.moc"
