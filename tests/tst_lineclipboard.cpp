/*
 * Checks that budget lines survive a trip through LineClipboard in its two forms: its own binary
 * format, written by encode and read by decode, and tab-separated spreadsheet text, read by
 * fromText. Each test function takes its cases from the _data function of the same name. The
 * binary tests send a tree of lines out and back and compare it field by field, then feed decode
 * spoiled input and expect an empty result. The text test gives fromText the order of the columns
 * along with the text, since the rows carry no headers.
 */
#include "coretestmain.h"

#include "core/budget/lineclipboard.h"
#include "core/budget/treemodel.h"

#include <QDataStream>
#include <QIODevice>

namespace C = BudgetColumn;
using Lines = QVector<BudgetLine>;
// addColumn and QFETCH store a value by its metatype, so the alias has to be declared before the
// tests can have a column of lines.
Q_DECLARE_METATYPE(Lines)

namespace {
// Fields that are not set here keep the defaults of BudgetLine. A test that cares about them, such
// as the one with texts and flags, sets them afterwards.
BudgetLine line(const QString &code, double quantity, double price, const Lines &children = {})
{
    BudgetLine l;
    l.code = code;
    l.title = QStringLiteral("Partida ") + code;
    l.unit = QStringLiteral("m2");
    l.quantity = quantity;
    l.unitPrice = price;
    l.children = children;
    return l;
}

// Every field of two trees of lines, at every depth; the first difference, or empty.
QString difference(const Lines &a, const Lines &b, const QString &at = QString())
{
    // The sizes are compared first, because the loop below indexes both lists with the same i and
    // would run past the end of a shorter b.
    if (a.size() != b.size())
        return QString("%1: %2 lines, not %3").arg(at).arg(a.size()).arg(b.size());
    for (int i = 0; i < a.size(); ++i) {
        const BudgetLine &x = a.at(i);
        const BudgetLine &y = b.at(i);
        // The path grows by one number per level, so "/0/1" means the second child of the first
        // line.
        const QString here = at + QLatin1Char('/') + QString::number(i);
        // Numbers are compared exactly, without tolerance, because a binary round trip has no
        // reason to change a single bit. A field added to BudgetLine must be added here too, or
        // its loss would go unnoticed.
        if (x.index != y.index || x.code != y.code || x.type != y.type || x.title != y.title ||
            x.description != y.description || x.unit != y.unit || x.quantity != y.quantity ||
            x.unitPrice != y.unitPrice || x.profit != y.profit || x.discount != y.discount ||
            x.tax != y.tax || x.print != y.print || x.measures != y.measures)
            return here + QStringLiteral(": the fields differ");
        // Children are compared only once the parent's own fields agree, so the path reported is
        // that of the first difference going down the tree in order.
        const QString below = difference(x.children, y.children, here);
        if (!below.isEmpty())
            return below;
    }
    return QString();
}
} // namespace

class TestLineClipboard : public QObject
{
    Q_OBJECT

private slots:
    void linesComeBackWhole_data()
    {
        QTest::addColumn<Lines>("lines");
        BudgetLine texts = line("T1", -2.5, 0.015);
        // A tab and a line break inside a title are what would split it if the format were plain
        // rows of text; here they have to come back as part of the title.
        texts.title = QStringLiteral("Tabique\tde «ladrillo»\nhueco");
        texts.description = QString(3000, QChar(0x00F1));
        texts.index = QStringLiteral("7.2");
        texts.type = QStringLiteral("MO");
        // Profit, discount and tax get three different values, so that two of them swapped on the
        // way would show.
        texts.profit = 12.5;
        texts.discount = -3;
        texts.tax = 21;
        texts.print = false;
        BudgetLine measured = line("M1", 0, 10.25);
        MeasureRow partial;
        partial.comment = QStringLiteral("Muro norte");
        // The third factor is left empty between filled ones, so the position of a gap has to be
        // written as well as the values.
        partial.factors = {2.0, 4.5, {}, 2.7};
        MeasureRow subtotal;
        subtotal.kind = MeasureRow::PartialSubtotal;
        MeasureRow formula;
        formula.kind = MeasureRow::Expression;
        formula.comment = QStringLiteral("p*a^2/4*b");
        formula.factors = {0.3, {}, {}, {}};
        measured.measures = {partial, subtotal, formula};
        QTest::newRow("none") << Lines();
        QTest::newRow("texts, numbers and flags") << Lines{texts};
        QTest::newRow("a sheet") << Lines{measured};
        // The measured line sits two levels below CAP1 and has a sibling after it, and CAP2
        // follows the whole branch. A reader that lost its place after the sheet or after the
        // children would get P2 or CAP2 wrong.
        QTest::newRow("three levels")
            << Lines{line("CAP1", 1, 0, {line("UO1", 2, 0, {measured, line("P2", 0.25, 40)})}),
                     line("CAP2", 1, 0)};
    }

    void linesComeBackWhole()
    {
        QFETCH(Lines, lines);
        Lines back;
        QVERIFY(LineClipboard::decode(LineClipboard::encode(lines), &back));
        // An empty list is a valid thing to copy: for the row "none" decode must still return
        // true, and the difference is then empty as well.
        QCOMPARE(difference(back, lines), QString());
    }

    // Data that is not whole lines of this format is refused, and nothing is taken from it.
    void otherDataIsRefused_data()
    {
        QTest::addColumn<QByteArray>("data");
        // Lines with children and a line after them, so that a cut can fall inside a nested list
        // as well as in the last line.
        const QByteArray good = LineClipboard::encode(
            {line("CAP1", 1, 0, {line("L1", 2, 3), line("L2", 4, 5)}), line("L3", 1, 1)});
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("L1\tPartida\t2\tm2\t3,5\n");
        // By the header written further down (4 + 2 + 4 bytes), a cut at 4 leaves only the first
        // number and a cut at 10 ends just where the lines would start. The half falls among the
        // lines, and the last cut drops a single byte.
        for (int cut : {4, 10, good.size() / 2, good.size() - 1})
            QTest::newRow(qPrintable(QString("cut at %1 of %2").arg(cut).arg(good.size())))
                << good.left(cut);
        QByteArray layout = good;
        // QDataStream writes big-endian by default, so the 16-bit layout number takes bytes 4 and
        // 5, and byte 5 is its low half: 1 becomes 99.
        layout[5] = char(99); // a later layout of the format
        QTest::newRow("another layout") << layout;
        QByteArray claims;
        {
            QDataStream out(&claims, QIODevice::WriteOnly);
            out.setVersion(QDataStream::Qt_5_15);
            // The header is well formed and its count fits in a qint32, but no line follows. The
            // count alone must not be believed: decode has to fail when the data runs out.
            out << quint32(0x43584c4e) << quint16(1) << qint32(2000000000);
        }
        QTest::newRow("claims more lines than it has") << claims;
    }

    void otherDataIsRefused()
    {
        QFETCH(QByteArray, data);
        // The target starts with a line in it, so the test also shows that a refusal empties what
        // the caller passed instead of leaving the old lines there.
        Lines back{line("OLD", 1, 1)};
        QVERIFY(!LineClipboard::decode(data, &back));
        QVERIFY(back.isEmpty());
    }

    void spreadsheetRows_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVector<int>>("columns");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QVector<double>>("quantities");
        QTest::addColumn<QVector<double>>("prices");
        QTest::addColumn<int>("refused");
        // The n-th cell of a row belongs to the n-th column of this list.
        const QVector<int> shown{C::Code, C::Title,     C::Quantity,
                                 C::Unit, C::UnitPrice, C::TotalPrice};
        QTest::newRow("decimal commas, blank rows skipped")
            << "A1\tPintura\t12,5\tm2\t3,20\n\nB2\tYeso\t2\tm2\t0,75\n"
            << shown << QStringList{"A1", "B2"} << QVector<double>{12.5, 2}
            << QVector<double>{3.2, 0.75} << 0;
        QTest::newRow("decimal points, Windows ends of line")
            << "A1\tPintura\t12.5\tm2\t3.20\r\nB2\tYeso\t0.025\tm2\t1.5\r\n"
            << shown << QStringList{"A1", "B2"} << QVector<double>{12.5, 0.025}
            << QVector<double>{3.2, 1.5} << 0;
        // With both signs in a number the point groups thousands and the comma marks decimals, so
        // "1.234,5" reads as 1234.5. The last cell falls under TotalPrice and is dropped without
        // counting as refused.
        QTest::newRow("thousands, euros and the computed column ignored")
            << "A1\tPintura\t1.234,5\tm2\t1.003,25 €\t999 €\n"
            << shown << QStringList{"A1"} << QVector<double>{1234.5} << QVector<double>{1003.25}
            << 0;
        // The refused cell costs only itself: the line is kept with a quantity of 1, and its other
        // cells are read.
        QTest::newRow("a number that does not read")
            << "A1\tPintura\tmucho\tm2\t3\n"
            << shown << QStringList{"A1"} << QVector<double>{1.0} << QVector<double>{3} << 1;
        // The second row has one cell, which falls under Quantity. "B2" is not a number, so it
        // counts as refused and the quantity stays at 1, while the missing code is simply empty
        // and not counted.
        QTest::newRow("short rows and other columns")
            << "3\tA1\nB2" << QVector<int>{C::Quantity, C::Code} << QStringList{"A1", ""}
            << QVector<double>{3, 1} << QVector<double>{0, 0} << 1;
    }

    void spreadsheetRows()
    {
        QFETCH(QString, text);
        QFETCH(QVector<int>, columns);
        QFETCH(QStringList, codes);
        QFETCH(QVector<double>, quantities);
        QFETCH(QVector<double>, prices);
        QFETCH(int, refused);
        // Starts at a value no count can have, so a fromText that never wrote it would fail even
        // where 0 is expected.
        int bad = -1;
        const Lines lines = LineClipboard::fromText(text, columns, &bad);
        QStringList gotCodes;
        QVector<double> gotQuantities, gotPrices;
        for (const BudgetLine &l : lines) {
            gotCodes << l.code;
            gotQuantities << l.quantity;
            gotPrices << l.unitPrice;
        }
        QCOMPARE(gotCodes, codes);
        QCOMPARE(gotQuantities, quantities);
        QCOMPARE(gotPrices, prices);
        QCOMPARE(bad, refused);
    }
};

CUADRIX_CORE_TEST_MAIN(TestLineClipboard)
#include "tst_lineclipboard.moc"
