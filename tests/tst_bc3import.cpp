#include "bc3fixtures.h"
#include "coretestmain.h"
#include "databaseprobe.h"

#include "core/base/money.h"
#include "core/budget/budgetcalc.h"
#include "core/budget/budgetlines.h"
#include "core/budget/treemodel.h"
#include "core/catalogue/elementclass.h"
#include "core/data/budgetdao.h"
#include "core/data/connections.h"
#include "core/data/elementdao.h"
#include "core/data/units.h"
#include "core/fiebdc/bc3export.h"
#include "core/fiebdc/bc3import.h"
#include "core/fiebdc/fiebdc.h"

#include <QDir>
#include <QTextCodec>

using namespace cuadrix::test;
namespace C = BudgetColumn;

namespace {
// A small budget: two chapters, a sub-chapter, measured items, a composed element with a
// percentage line, and one composed price the file states wrongly (PINT1: 4.00 for 4.10).
const char ownBudget[] = "~V|Obras Díaz|FIEBDC-3/2020\\01012026|prueba||ANSI||2||||\r\n"
                         "~K|\\2\\3\\3\\2\\2\\2\\2\\EUR\\|0\\0\\0\\0\\10|"
                         "3\\2\\\\3\\3\\\\2\\2\\2\\2\\2\\2\\2\\2\\EUR\\|\r\n"
                         "~C|OBRA##||Reforma de cocina|190.85||0|\r\n"
                         "~D|OBRA##|CAP1#\\1\\1\\CAP2#\\1\\1\\|\r\n"
                         "~C|CAP1#||Demoliciones|152.14||0|\r\n"
                         "~D|CAP1#|DEM01\\1\\12.5\\SUB1#\\1\\1\\|\r\n"
                         "~C|SUB1#||Subcapítulo|48.39||0|\r\n"
                         "~D|SUB1#|ALB01\\1\\3\\|\r\n"
                         "~C|CAP2#||Albañilería|38.71||0|\r\n"
                         "~D|CAP2#|ALB01\\1\\2\\|\r\n"
                         "~C|DEM01|m2|Demolición de tabique|8.3||0|\r\n"
                         "~C|ALB01|m2|Fábrica de ladrillo|16.13||0|\r\n"
                         "~D|ALB01|MO01\\1\\0.5\\MT01\\1.05\\20\\MQ01\\1\\0.1\\%MA\\1\\0.02\\|\r\n"
                         "~T|ALB01|Fábrica de ladrillo cerámico,\r\nrecibida con mortero.|\r\n"
                         "~C|PINT1|m2|Pintura|4||0|\r\n"
                         "~D|PINT1|MO01\\1\\0.2\\|\r\n"
                         "~C|MO01|h|Oficial de primera|20.5||1|\r\n"
                         "~C|MT01|ud|Ladrillo|0.25||3|\r\n"
                         "~C|MQ01|h|Hormigonera|3.1||2|\r\n"
                         "~C|%MA|%|Medios auxiliares|2||0|\r\n"
                         "~C|VAR1|ud|Varios|1.5||M|\r\n"
                         "~M|CAP1#\\DEM01|1\\1\\|12.5|\\Muro\\2\\2.5\\2.5\\\\|\r\n"
                         "~M|SUB1#\\ALB01|1\\2\\1\\|3||\r\n"
                         "~M|CAP2#\\ALB01|2\\1\\|2.4||\r\n";

// A budget measured line by line: a sheet placed by its full path (given before the one
// of the same code in the same chapter that comes first), one by its place in its chapter
// alone, one by its codes alone, one with a subtotal, one with a formula, a total without
// lines, a factor that is no number (the file's total counts it: the sheets disagree) and a
// measurement no line is left for.
const char measuredBudget[] =
    "~V|Obras Díaz|FIEBDC-3/2020\\01012026|prueba||ANSI||2||||\r\n"
    "~K|\\2\\2\\3\\2\\2\\2\\2\\EUR\\|0\\0\\0\\0\\21|3\\2\\\\3\\3\\\\2\\2\\2\\2\\2\\2\\2\\2\\EUR\\|"
    "\r\n"
    "~C|OBRA##||Obra medida|0||0|\r\n"
    "~D|OBRA##|C1#\\1\\1\\C2#\\1\\1\\|\r\n"
    "~C|C1#||Estructura|0||0|\r\n"
    "~D|C1#|U1\\1\\1\\U2\\1\\1\\U1\\1\\1\\SUB#\\1\\1\\|\r\n"
    "~C|SUB#||Pilares|0||0|\r\n"
    "~D|SUB#|U3\\1\\1\\U3\\1\\1\\|\r\n"
    "~C|C2#||Cimentación|0||0|\r\n"
    "~D|C2#|U3\\1\\1\\U1\\1\\1\\|\r\n"
    "~C|U1|m2|Muro|10||0|\r\n"
    "~C|U2|m|Zanja|5||0|\r\n"
    "~C|U3|m3|Hormigón|20||0|\r\n"
    "~M|C1#\\U1|1\\3\\|7|\\Muro este\\1\\3.5\\2\\\\|\r\n"
    "~M|C1#\\U1|1\\1\\|9|\\Muro norte\\2\\3\\2\\\\\\Hueco\\-1\\1.5\\2\\\\1\\Subtotal\\\\\\\\\\|\r\n"
    "~M|SUB#\\U3|2\\|1.08|\\Pilar P1\\4\\0.3\\0.3\\3\\|\r\n"
    "~M|C2#\\U3||2.94|\\Zapata\\2\\1.2\\1.2\\0.5\\\\Zapata B\\1\\1,5\\\\\\|\r\n"
    "~M|C2#\\U1|2\\2\\|0.52|3\\p*a^2/4*b\\0.3\\2\\\\\\\\\\0.4\\3\\\\\\|\r\n"
    "~M|C1#\\U2|1\\2\\|7.5||A-2|\r\n"
    "~M|C1#\\U2|1\\9\\|3|\\Sobrante\\3\\\\\\\\|\r\n";

// The number of the record of a fixture that holds `text`.
int recordOf(const char *fixture, const char *text)
{
    const QByteArray bytes(fixture);
    return bytes.left(bytes.indexOf(text)).count('~');
}

Budget read(const QByteArray &bytes)
{
    Budget b;
    FIEBDC reader(QStringLiteral("presupuesto.bc3"), &b);
    reader.readBytes(bytes);
    return b;
}

int companies = 0;
QString freshCompany()
{
    return openTestCompany(QStringLiteral("IMP%1").arg(++companies));
}

// A budget's lines as "index code quantity price type parent-index".
QStringList lineTexts(const QString &code)
{
    const QVector<BudgetDAO::LineData> lines = BudgetDAO::getLines(code);
    QHash<int, QString> indexOf;
    QStringList texts;
    for (const BudgetDAO::LineData &l : lines) {
        indexOf.insert(l.id, l.nodeIndex);
        texts << QStringLiteral("%1 %2 %3 %4 %5 <%6>")
                     .arg(l.nodeIndex, l.elementCode, QString::number(l.unitAmount, 'f', 4),
                          QString::number(l.price, 'f', 4), l.elementType,
                          indexOf.value(l.elementIndex));
    }
    return texts;
}

// A measurement sheet as text: "type|comment|units|length|width|height" a row (the type's
// code, empty for a plain row; an empty factor as nothing), the rows joined by " / ".
QString sheetText(const QVector<MeasureRow> &rows)
{
    QStringList texts;
    for (const MeasureRow &r : rows) {
        QStringList cells{r.kind == MeasureRow::Normal ? QString() : QString::number(r.kind),
                          r.comment};
        for (const auto &f : r.factors)
            cells << (f ? QString::number(*f, 'g', QLocale::FloatingPointShortest) : QString());
        texts << cells.join('|');
    }
    return texts.join(" / ");
}

// Every line of a tree, in order.
QVector<const BudgetLine *> allLines(const QVector<BudgetLine> &lines)
{
    QVector<const BudgetLine *> all;
    for (const BudgetLine &l : lines) {
        all << &l;
        all += allLines(l.children);
    }
    return all;
}

// A line of a budget made here, titled after its code.
BudgetLine madeLine(const QString &code, const QString &type, const QString &unit, double quantity,
                    double price, double profit = 0, double discount = 0)
{
    BudgetLine l;
    l.code = code;
    l.type = type;
    l.unit = unit;
    l.title = "Partida " + code;
    l.quantity = quantity;
    l.unitPrice = price;
    l.profit = profit;
    l.discount = discount;
    return l;
}

// A catalogue of a brick, an hour of a mason and a wall of both (2 × 10,25 + 0,5 × 18,5).
bool storeWallCatalogue()
{
    return ElementDAO::create({"MAT1", "Ladrillo", "", "ud", ElementClasses::Material, 10.25}) &&
           ElementDAO::create({"MO1", "Oficial", "", "h", ElementClasses::Manpower, 18.5}) &&
           ElementDAO::create({"COMP", "Muro", "", "m2", ElementClasses::Composed, 29.75}) &&
           ElementDAO::addCompositionElement("COMP", "MAT1", 2) &&
           ElementDAO::addCompositionElement("COMP", "MO1", 0.5);
}

// Stores a budget "OBRA" of the lines given, as the budget form would.
bool storeMadeBudget(const QString &title, const QVector<BudgetLine> &lines, double indirect = 0,
                     int measureDecimals = Measurement::defaultDecimals)
{
    BudgetDocument d;
    d.header.indirectCosts = indirect;
    d.header.measureDecimals = measureDecimals;
    d.header.type = "PR";
    d.header.code = "OBRA";
    d.header.title = title;
    d.header.customerCode = "";
    d.header.customerName = "";
    d.lines = lines;
    QString problem;
    if (!BudgetDAO::save(d, QString(), &problem))
        qWarning("the budget cannot be stored: %s", qPrintable(problem));
    return problem.isEmpty();
}
} // namespace

class TestBc3Import : public QObject
{
    Q_OBJECT

private slots:
    void decimalsOfTheFile_data()
    {
        QTest::addColumn<QByteArray>("k");
        QTest::addColumn<QVector<int>>("expected"); // factors, amounts, composed, simple, chapters
        QTest::newRow("none") << QByteArray() << QVector<int>{3, 2, 2, 2, 2};
        QTest::newRow("field 1 only")
            << QByteArray("~K|\\2\\3\\4\\1\\5\\6\\2\\EUR\\|0|\r\n") << QVector<int>{4, 1, 5, 2, 6};
        QTest::newRow("field 3") << QByteArray("~K|\\2\\2\\3\\2\\2\\2\\2\\EUR\\|0|"
                                               "3\\1\\\\3\\4\\\\0\\3\\1\\2\\2\\2\\2\\2\\EUR\\|\r\n")
                                 << QVector<int>{4, 3, 0, 1, 1};
        QTest::newRow("empty") << QByteArray("~K|\\\\\\\\\\\\\\| 0|\r\n")
                               << QVector<int>{3, 2, 2, 2, 2};
    }
    void decimalsOfTheFile()
    {
        QFETCH(QByteArray, k);
        QFETCH(QVector<int>, expected);
        const BC3Decimals d = BC3Decimals::from(
            read("~V|a|FIEBDC-3/2020|b||ANSI|\r\n" + k + "~C|X|u|x|1||0|").settings);
        QCOMPARE((QVector<int>{d.factors, d.amounts, d.composed, d.simple, d.chapters}), expected);
    }

    void rounding_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("rounded");
        QTest::newRow("half up") << 0.125 << 2 << 0.13;
        QTest::newRow("2.675 is 2.68") << 2.675 << 2 << 2.68;
        QTest::newRow("below half") << 0.3162 << 2 << 0.32;
        QTest::newRow("negative half") << -1.005 << 2 << -1.01;
        QTest::newRow("three") << 21.0004 << 3 << 21.0;
        QTest::newRow("none") << 2.5 << 0 << 3.0;
    }
    void rounding()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(double, rounded);
        QCOMPARE(Money::roundTo(value, decimals), rounded);
    }

    // Percentages apply to the previous lines their prefix selects, or to the lines that
    // name them.
    void composedPrices_data()
    {
        QTest::addColumn<QByteArray>("decomposition");
        QTest::addColumn<double>("price");
        // A 10, B 20 (codes MA, MB, OC), C 5
        QTest::newRow("plain") << QByteArray("~D|P|MA\\1\\2\\OC\\1\\1\\|") << 25.0;
        QTest::newRow("factor times yield") << QByteArray("~D|P|MA\\1.5\\2\\|") << 30.0;
        QTest::newRow("percentage of all before")
            << QByteArray("~D|P|MA\\1\\1\\OC\\1\\1\\%X\\1\\0.1\\|") << 16.5;
        QTest::newRow("prefix selects")
            << QByteArray("~D|P|MA\\1\\1\\OC\\1\\1\\M%X\\1\\0.1\\|") << 16.0;
        QTest::newRow("percentages count for later ones")
            << QByteArray("~D|P|MA\\1\\1\\%X\\1\\0.1\\%Y\\1\\0.1\\|") << 12.1;
        QTest::newRow("named lines")
            << QByteArray("~D|P||MA\\1\\1\\\\OC\\1\\1\\%X\\%X\\1\\0.5\\\\|") << 17.5;
        QTest::newRow("each line rounded")
            << QByteArray("~D|P|MC\\1\\0.333\\MC\\1\\0.333\\|") << 3.34;
        QTest::newRow("chapter lines keep 1") << QByteArray("~D|P|CH#\\3\\3\\|") << 7.0;
    }
    void composedPrices()
    {
        QFETCH(QByteArray, decomposition);
        QFETCH(double, price);
        const Budget b =
            read("~V|a|FIEBDC-3/2020|b||ANSI|\r\n~C|P|u|p|0||0|\r\n~C|MA|u|a|10||3|\r\n"
                 "~C|OC|u|c|5||3|\r\n~C|MC|u|c|5.01||3|\r\n~C|%X|%|x|0||0|\r\n~C|%Y|%|y|0||0|\r\n"
                 "~C|M%X|%|x|0||0|\r\n~C|CH#||ch|7||0|\r\n" +
                 decomposition + "\r\n");
        BC3Prices prices(b);
        QCOMPARE(prices.price("P"), price);
    }

    // Decompositions that lead back to themselves or go thousands of levels deep neither
    // hang nor overflow: the concepts involved keep their stated prices.
    void brokenStructures_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<double>("price");
        QTest::newRow("a cycle")
            << QByteArray("~C|R##||r|0||0|~D|R##|A#\\1\\|~C|A#||a|0||0|~D|A#|P\\2\\|"
                          "~C|P|u|p|9||0|~D|P|Q\\1\\|~C|Q|u|q|4||0|~D|Q|P\\1\\|~M|A#\\P|1\\|2||")
            << 9.0;
        QByteArray deep(
            "~C|R##||r|0||0|~D|R##|A#\\1\\|~C|A#||a|0||0|~D|A#|P\\2\\|~C|P|u|p|9||0|~D|P|X0\\1\\|");
        for (int i = 0; i < 5000; ++i)
            deep += QStringLiteral("~C|X%1|u|x|1||0|~D|X%1|X%2\\1\\|").arg(i).arg(i + 1).toLatin1();
        QTest::newRow("five thousand levels") << deep << 9.0;
    }
    void brokenStructures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(double, price);
        const Budget b = read("~V|a|FIEBDC-3/2020|b||ANSI||2||||\r\n" + bytes);
        BC3Prices prices(b);
        QVERIFY(prices.price("P") > 0.0);
        QVERIFY(!prices.cycles().isEmpty());
        BC3Import import(b);
        const QVector<BudgetDAO::LineData> lines = import.budgetLines();
        QCOMPARE(lines.size(), 2); // A and P below it
        QCOMPARE(lines.at(1).price, price);
    }

    // A chapter the file gives no lines for still counts, as one line at its stated amount.
    void aChapterWithoutLines()
    {
        const Budget b = read("~V|a|FIEBDC-3/2020|b||ANSI||2||||\r\n~C|R##||Obra|130||0|\r\n"
                              "~D|R##|C1#\\1\\1\\C2#\\1\\1\\|\r\n~C|C1#||Uno|30||0|\r\n"
                              "~D|C1#|P\\1\\3\\|\r\n~C|P|u|p|10||0|\r\n~C|C2#||Dos|100||0|\r\n");
        BC3Import import(b);
        double total = 0.0;
        const QVector<BudgetDAO::LineData> lines = import.budgetLines(&total);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(2).elementCode, QString("C2"));
        QCOMPARE(lines.at(2).price, 100.0);
        QCOMPARE(lines.at(2).elementIndex, 0);
        QCOMPARE(total, 130.0);
    }

    void conceptsBecomeElements_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("type1");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("unit");
        QTest::newRow("manpower") << "MO01" << 2 << 20.5 << "h";
        QTest::newRow("machinery") << "MQ01" << 3 << 3.1 << "h";
        QTest::newRow("material") << "MT01" << 1 << 0.25 << "ud";
        QTest::newRow("unclassified") << "DEM01" << 5 << 8.3 << "m2";
        QTest::newRow("letter type") << "VAR1" << 5 << 1.5 << "ud";
        QTest::newRow("composed") << "ALB01" << 0 << 16.13 << "m2";
        QTest::newRow("composed, stated wrongly") << "PINT1" << 0 << 4.1 << "m2";
        QTest::newRow("percentage") << "%MA" << 5 << 2.0 << "%";
    }
    void conceptsBecomeElements()
    {
        QFETCH(QString, code);
        QFETCH(int, type1);
        QFETCH(double, price);
        QFETCH(QString, unit);
        const QString path = freshCompany();
        DatabaseProbe(path).exec(
            "INSERT INTO UNIT (ID, DESCRIPTION) VALUES ('m2', 'Metro cuadrado')");
        const Budget b = read(ownBudget);
        BC3Import import(b);
        QString error;
        QCOMPARE(import.run(&error), BC3Import::Result::Imported);
        ElementDAO::ElementData e;
        QVERIFY(ElementDAO::read(code, e));
        QCOMPARE(e.type, type1);
        QCOMPARE(e.purchasePrice, price);
        QCOMPARE(e.unitId, unit);
        QCOMPARE(e.title, b.concepts.value(code).summary);
        // Sold at its cost with no margin of its own yet, and the general VAT, as the element
        // form shows it.
        QCOMPARE(e.benefit, 0.0);
        QCOMPARE(e.salePrice, price);
        QCOMPARE(e.tax, 21.0);
        // Chapters are the budget's structure, not elements.
        QVERIFY(!ElementDAO::exists("CAP1"));
        QVERIFY(!ElementDAO::exists("OBRA"));
        // Units the company lacked were added once; its own stayed as they were.
        DatabaseProbe probe(path);
        QCOMPARE(probe.scalar("SELECT COUNT(*) FROM UNIT").toInt(), 4);
        QCOMPARE(probe.scalar("SELECT DESCRIPTION FROM UNIT WHERE ID = 'm2'").toString(),
                 QString("Metro cuadrado"));
        QCOMPARE(import.summary().unitsAdded, 3);
        QCOMPARE(import.summary().elementsCreated, 8);
    }

    // "M2" and "m2" are one unit: an element of the file takes the company's spelling, units
    // new to the company are added once in the first spelling the file uses, and a company
    // that already has both lists one.
    void unitsDifferingInCaseAreOne()
    {
        const QString path = freshCompany();
        DatabaseProbe probe(path);
        probe.exec("INSERT INTO UNIT (ID, DESCRIPTION) VALUES ('m2', 'Metro cuadrado')");
        const Budget b = read("~V||FIEBDC-3/2020|prueba||ANSI||3||||\r\n"
                              "~C|A|M2|Alicatado|10||0|\r\n"
                              "~C|B|m2|Solado|12||0|\r\n"
                              "~C|C|Ud|Grifo|30||3|\r\n"
                              "~C|D|UD|Plato de ducha|200||3|\r\n");
        BC3Import import(b);
        QCOMPARE(import.run(), BC3Import::Result::Imported);
        QStringList units;
        for (const char *code : {"A", "B", "C", "D"}) {
            ElementDAO::ElementData e;
            QVERIFY(ElementDAO::read(code, e));
            units << e.unitId;
        }
        QCOMPARE(units, QStringList({"m2", "m2", "Ud", "Ud"}));
        QCOMPARE(import.summary().unitsAdded, 1);
        QCOMPARE(probe.scalar("SELECT COUNT(*) FROM UNIT").toInt(), 2);
        QCOMPARE(probe.scalar("SELECT DESCRIPTION FROM UNIT WHERE ID = 'Ud'").toString(),
                 QString("Unidad"));

        probe.exec("INSERT INTO UNIT (ID, DESCRIPTION) VALUES ('M2', 'Metro cuadrado (M2)')");
        QStringList listed;
        for (const UnitOfMeasure &u : readUnits())
            listed << u.id;
        QCOMPARE(listed, QStringList({"m2", "Ud"}));
    }

    void compositionsAddUpToTheFilePrice()
    {
        freshCompany();
        const Budget b = read(ownBudget);
        BC3Import import(b);
        QCOMPARE(import.run(), BC3Import::Result::Imported);
        QHash<QString, double> amounts;
        double sum = 0.0;
        for (const ElementDAO::CompositionItem &part : ElementDAO::getComposition("ALB01")) {
            amounts.insert(part.elementCode, part.amount);
            ElementDAO::ElementData e;
            QVERIFY(ElementDAO::read(part.elementCode, e));
            sum += part.amount * e.purchasePrice;
        }
        QCOMPARE(amounts.size(), 4);
        QCOMPARE(amounts.value("MO01"), 0.5);
        QCOMPARE(amounts.value("MT01"), 21.0); // factor × yield
        QCOMPARE(amounts.value("MQ01"), 0.1);
        // 2 % of 15.81 in units of the percentage element's price (2).
        QVERIFY(qAbs(amounts.value("%MA") - 0.1581) < 1e-9);
        QCOMPARE(Money::roundTo(sum, 2), 16.13);
        QCOMPARE(import.summary().compositionRows, 5);
    }

    // A file whose budget code the company has already takes the next free code, and says so.
    void aTakenBudgetCodeMovesOnAndIsTold()
    {
        freshCompany();
        const Budget b = read(ownBudget);
        BC3Import first(b);
        QCOMPARE(first.run(), BC3Import::Result::Imported);
        BC3Import second(b);
        second.setExisting(BC3Import::Existing::Keep);
        QCOMPARE(second.run(), BC3Import::Result::Imported);
        const QString code = second.summary().budgetCode;
        QVERIFY(code != "OBRA");
        QVERIFY(BudgetDAO::exists(code));
        QVERIFY(
            std::any_of(second.summary().warnings.begin(), second.summary().warnings.end(),
                        [&](const Budget::Warning &w) {
                            return w.message.contains(
                                QString("«OBRA»; este se ha creado con el código «%1»").arg(code));
                        }));
    }

    void theBudgetTree()
    {
        freshCompany();
        const Budget b = read(ownBudget);
        BC3Import import(b);
        QVERIFY(import.isBudget());
        QCOMPARE(import.run(), BC3Import::Result::Imported);
        const BC3Import::Summary &s = import.summary();
        QCOMPARE(s.budgetCode, QString("OBRA"));
        QCOMPARE(s.budgetLines, 6);
        BudgetDAO::Data d;
        QVERIFY(BudgetDAO::readByCode("OBRA", d));
        QCOMPARE(d.title, QString("Reforma de cocina"));
        QCOMPARE(d.tax, 10);
        QVERIFY(qAbs(d.price - 190.85) < 1e-9);
        // Measured quantities win over the yields (2.4, not 2); chapters count once.
        QCOMPARE(lineTexts("OBRA"), (QStringList{
                                        "1 CAP1 1.0000 152.1400  <>",
                                        "1.1 DEM01 12.5000 8.3000 OT <1>",
                                        "1.2 SUB1 1.0000 48.3900  <1>",
                                        "1.2.1 ALB01 3.0000 16.1300 CO <1.2>",
                                        "2 CAP2 1.0000 38.7120  <>",
                                        "2.1 ALB01 2.4000 16.1300 CO <2>",
                                    }));
        const QVector<BudgetDAO::LineData> lines = BudgetDAO::getLines("OBRA");
        QCOMPARE(lines.at(3).elementDescription,
                 QString("Fábrica de ladrillo cerámico,\r\nrecibida con mortero."));
        QCOMPARE(lines.at(1).unit, QString("m2"));
        // The stated totals agree; PINT1's stated price does not and is listed.
        QCOMPARE(s.chaptersChecked, 4);
        QCOMPARE(s.chaptersAgree, 4);
        QCOMPARE(s.composedChecked, 2);
        QCOMPARE(s.composedAgree, 1);
        QCOMPARE(s.mismatches.size(), 1);
        QCOMPARE(s.mismatches.first().code, QString("PINT1"));
        QCOMPARE(s.mismatches.first().stated, 4.0);
        QCOMPARE(s.mismatches.first().ours, 4.1);
    }

    // Each sheet lands on the line it measures: by the path its position gives from the root,
    // by its place in its parent's lines, or by its codes in the file's order, once each. The
    // line's quantity is the sheet's total at the decimals the file's sheets are worked out
    // with (two here), whatever total the file states.
    void sheetsLandOnTheirLines_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("code");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("a full path, after the sheet of the same codes")
            << "1.1"
            << "U1" << 9.0 << "|Muro norte|2|3|2| / |Hueco|-1|1.5|2| / 1|Subtotal||||";
        QTest::newRow("a total without lines") << "1.2"
                                               << "U2" << 7.5 << "";
        QTest::newRow("a full path, given first") << "1.3"
                                                  << "U1" << 7.0 << "|Muro este|1|3.5|2|";
        QTest::newRow("no measurement: the yield") << "1.4.1"
                                                   << "U3" << 1.0 << "";
        QTest::newRow("its place in its chapter") << "1.4.2"
                                                  << "U3" << 1.08 << "|Pilar P1|4|0.3|0.3|3";
        QTest::newRow("its codes; a factor that is no number is left empty")
            << "2.1"
            << "U3" << 2.44 << "|Zapata|2|1.2|1.2|0.5 / |Zapata B|1|||";
        QTest::newRow("a formula over the factors")
            << "2.2"
            << "U1" << 0.52 << "3|p*a^2/4*b|0.3|2|| / ||0.4|3||";
    }
    void sheetsLandOnTheirLines()
    {
        QFETCH(QString, index);
        QFETCH(QString, code);
        QFETCH(double, quantity);
        QFETCH(QString, sheet);
        freshCompany();
        const Budget b = read(measuredBudget);
        BC3Import import(b);
        QCOMPARE(import.run(), BC3Import::Result::Imported);
        BudgetDocument d;
        QVERIFY(BudgetDAO::load("OBRA", d));
        QCOMPARE(d.header.measureDecimals, 2);
        const QVector<const BudgetLine *> lines = allLines(d.lines);
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [&](const BudgetLine *l) { return l->index == index; });
        QVERIFY(line != lines.end());
        QCOMPARE((*line)->code, code);
        QCOMPARE((*line)->quantity, quantity);
        QCOMPARE(sheetText((*line)->measures), sheet);
    }

    // The summary tells the sheets read and those whose totals are not the file's; a factor
    // that is no number and a measurement no line is left for are told with their records.
    void theSheetsAreTold()
    {
        freshCompany();
        const Budget b = read(measuredBudget);
        BC3Import import(b);
        QCOMPARE(import.run(), BC3Import::Result::Imported);
        const BC3Import::Summary &s = import.summary();
        QCOMPARE(s.sheetsRead, 5);
        QCOMPARE(s.sheetsAgree, 4);
        // Six sheets in the file, the one no line takes too; at three decimals the formula's
        // would be 0.518, at none the pillar's 1.
        QCOMPARE(s.sheetDecimals.checked, 6);
        QCOMPARE(s.sheetDecimals.agreeing, 5);
        QCOMPARE(s.sheetDecimals.decimals, 2);
        QCOMPARE(s.sheetDecimals.declared, 2);
        QCOMPARE(s.sheetMismatches.size(), 1);
        const BC3Import::SheetMismatch &m = s.sheetMismatches.first();
        QCOMPARE(m.index, QString("2.1"));
        QCOMPARE(m.code, QString("U3"));
        QCOMPARE(m.summary, QString("Hormigón"));
        QCOMPARE(m.stated, 2.94);
        QCOMPARE(m.ours, 2.44);
        QStringList told;
        for (const Budget::Warning &w : s.warnings)
            told << QString("%1: %2").arg(w.record).arg(w.message);
        QCOMPARE(told,
                 (QStringList{QString("%1: la longitud «1,5» de una línea de medición de «U3» no "
                                      "es un número; se deja en blanco")
                                  .arg(recordOf(measuredBudget, "Zapata B")),
                              QString("%1: la medición de «U2» en «C1» no corresponde a ninguna "
                                      "línea del presupuesto; se omite")
                                  .arg(recordOf(measuredBudget, "Sobrante"))}));
    }

    // The decimals a file's sheets are worked out with are those at which most of them come
    // to the totals the file states; of as many, the K record's DS (the standard's two when it
    // gives none), else the fewest. Sheets whose formulas cannot be worked out do not count.
    void theDecimalsOfTheSheets_data()
    {
        QTest::addColumn<QByteArray>("k");
        QTest::addColumn<QByteArray>("first");  // a sheet's lines and the total stated, "|"
        QTest::addColumn<QByteArray>("second"); // between them
        QTest::addColumn<int>("decimals");
        QTest::addColumn<int>("checked");
        QTest::addColumn<int>("agreeing");
        QTest::addColumn<double>("firstQuantity");
        QTest::addColumn<double>("secondQuantity");
        auto ds = [](const char *value) {
            return QByteArray("~K|\\2\\2\\3\\2\\2\\2\\2\\EUR\\|0|3\\2\\\\3\\3\\\\2\\2\\2\\2\\2\\") +
                   value + "\\2\\2\\EUR\\|\r\n";
        };
        // 2 × 1.333 is 2.67 to two decimals, 2.666 to three; 0.125 is 0.13 to two.
        const QByteArray wall = "2.67|\\\\2\\1.333\\\\\\";
        const QByteArray wall3 = "2.666|\\\\2\\1.333\\\\\\";
        const QByteArray beam = "0.13|\\\\1\\0.125\\\\\\";
        const QByteArray beam3 = "0.125|\\\\1\\0.125\\\\\\";
        QTest::newRow("partials to two")
            << QByteArray() << wall << beam << 2 << 2 << 2 << 2.67 << 0.13;
        QTest::newRow("partials to three")
            << QByteArray() << wall3 << beam3 << 3 << 2 << 2 << 2.666 << 0.125;
        QTest::newRow("as many at four: the K record's")
            << ds("4") << wall3 << beam3 << 4 << 2 << 2 << 2.666 << 0.125;
        QTest::newRow("at most four, as the K record may say")
            << ds("-4") << wall3 << beam3 << 4 << 2 << 2 << 2.666 << 0.125;
        QTest::newRow("the DS of field 1 when field 3 has none")
            << QByteArray("~K|2\\2\\5\\3\\2\\2\\2\\2\\EUR\\|0|\r\n") << wall3 << beam3 << 5 << 2
            << 2 << 2.666 << 0.125;
        QTest::newRow("the sheets before the K record")
            << ds("3") << wall << beam << 2 << 2 << 2 << 2.67 << 0.13;
        QTest::newRow("whole numbers: the standard's two")
            << QByteArray() << QByteArray("3|\\\\3\\\\\\\\") << QByteArray("4|\\\\2\\2\\\\\\") << 2
            << 2 << 2 << 3.0 << 4.0;
        QTest::newRow("whole numbers: the K record's")
            << ds("0") << QByteArray("3|\\\\3\\\\\\\\") << QByteArray("4|\\\\2\\2\\\\\\") << 0 << 2
            << 2 << 3.0 << 4.0;
        QTest::newRow("none agrees: the K record's")
            << ds("3") << QByteArray("5|\\\\2\\1.333\\\\\\") << QByteArray("1|\\\\1\\0.125\\\\\\")
            << 3 << 2 << 0 << 2.666 << 0.125;
        QTest::newRow("a formula that cannot be worked out")
            << QByteArray() << QByteArray("1|3\\a+\\1\\\\\\\\") << beam3 << 3 << 1 << 1 << 0.0
            << 0.125;
        QTest::newRow("a total with binary noise")
            << QByteArray() << QByteArray("2.670000000001|\\\\2\\1.333\\\\\\") << beam << 2 << 2
            << 2 << 2.67 << 0.13;
    }
    void theDecimalsOfTheSheets()
    {
        QFETCH(QByteArray, k);
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(int, decimals);
        QFETCH(int, checked);
        QFETCH(int, agreeing);
        QFETCH(double, firstQuantity);
        QFETCH(double, secondQuantity);
        const Budget b = read("~V|a|FIEBDC-3/2020|b||ANSI||2||||\r\n" + k +
                              "~C|R##||Obra|0||0|\r\n~D|R##|C#\\1\\1\\|\r\n~C|C#||Capítulo|0||0|"
                              "\r\n~D|C#|A\\1\\1\\B\\1\\1\\|\r\n~C|A|m2|Muro|1||0|\r\n"
                              "~C|B|m|Viga|1||0|\r\n~M|C#\\A|1\\1\\|" +
                              first + "|\r\n~M|C#\\B|1\\2\\|" + second + "|\r\n");
        const BC3Sheets sheets(b);
        QCOMPARE(sheets.decimals().decimals, decimals);
        QCOMPARE(sheets.decimals().checked, checked);
        QCOMPARE(sheets.decimals().agreeing, agreeing);
        BC3Import import(b);
        const QVector<BudgetDAO::LineData> lines = import.budgetLines();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(1).unitAmount, firstQuantity);
        QCOMPARE(lines.at(2).unitAmount, secondQuantity);
        QCOMPARE(import.summary().sheetsRead, 2);
    }

    void aPriceDatabaseMakesNoBudget()
    {
        freshCompany();
        QByteArray bytes(ownBudget);
        bytes.replace("ANSI||2|", "ANSI||1|");
        bytes.replace(bytes.indexOf("~M|"), bytes.size() - bytes.indexOf("~M|"), "");
        const Budget b = read(bytes);
        BC3Import import(b);
        QVERIFY(!import.isBudget());
        QCOMPARE(import.run(), BC3Import::Result::Imported);
        QVERIFY(import.summary().budgetCode.isEmpty());
        QVERIFY(BudgetDAO::getAll().isEmpty());
        QCOMPARE(import.summary().elementsCreated, 8);
    }

    void existingCodes_data()
    {
        QTest::addColumn<bool>("update");
        QTest::newRow("update them") << true;
        QTest::newRow("keep the company's") << false;
    }
    void existingCodes()
    {
        QFETCH(bool, update);
        freshCompany();
        QVERIFY(ElementDAO::create({"MO01", "Mi oficial", "", "h", 2, 19.0}));
        QVERIFY(ElementDAO::create({"ALB01", "Mi fábrica", "", "m2", 0, 30.0}));
        QVERIFY(ElementDAO::addCompositionElement("ALB01", "MO01", 1.5));
        // One with a margin of its own and no sale price, one with its own price and VAT.
        DatabaseProbe probe(Connections::company().databaseName());
        probe.exec("UPDATE ELEMENT SET BENEFIT = 10, SALE_PRICE = NULL, TAX = NULL "
                   "WHERE CODE = 'MO01'");
        probe.exec("UPDATE ELEMENT SET BENEFIT = 10, SALE_PRICE = 40, TAX = 10 "
                   "WHERE CODE = 'ALB01'");
        const Budget b = read(ownBudget);
        BC3Import import(b);
        QCOMPARE(import.existingCodes(), (QStringList{"ALB01", "MO01"}));
        import.setExisting(update ? BC3Import::Existing::Update : BC3Import::Existing::Keep);
        QCOMPARE(import.run(), BC3Import::Result::Imported);
        ElementDAO::ElementData mo, alb;
        QVERIFY(ElementDAO::read("MO01", mo));
        QVERIFY(ElementDAO::read("ALB01", alb));
        QCOMPARE(mo.title, update ? QString("Oficial de primera") : QString("Mi oficial"));
        QCOMPARE(mo.purchasePrice, update ? 20.5 : 19.0);
        QCOMPARE(alb.purchasePrice, update ? 16.13 : 30.0);
        // Updated, the firm's margin, price and VAT stay; what an element lacked is given.
        QCOMPARE(mo.benefit, 10.0);
        QCOMPARE(mo.salePrice, update ? 22.55 : 0.0);
        QCOMPARE(mo.tax, update ? 21.0 : 0.0);
        QCOMPARE(alb.benefit, 10.0);
        QCOMPARE(alb.salePrice, 40.0);
        QCOMPARE(alb.tax, 10.0);
        QCOMPARE(ElementDAO::getComposition("ALB01").size(), update ? 4 : 1);
        QCOMPARE(import.summary().elementsUpdated, update ? 2 : 0);
        QCOMPARE(import.summary().elementsKept, update ? 0 : 2);
        QCOMPARE(import.summary().elementsCreated, 6);
        // The budget follows the file either way.
        QCOMPARE(BudgetDAO::getLines("OBRA").at(3).price, 16.13);
    }

    // Importing a new edition of a file over the company that has the old one writes the
    // elements and compositions that differ, and only those; the catalogue then holds what
    // the new file says, as an import into an empty company would.
    void aReimportWritesWhatChanged_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QStringList>("updated");
        QTest::addColumn<QStringList>("rewritten");
        QTest::newRow("the same file")
            << QByteArray() << QByteArray() << QStringList() << QStringList();
        // The price reaches the composed elements made of it, and the percentage line of
        // ALB01, whose base it is part of.
        QTest::newRow("a price") << QByteArray("|Oficial de primera|20.5|")
                                 << QByteArray("|Oficial de primera|21|")
                                 << QStringList{"ALB01", "MO01", "PINT1"} << QStringList{"ALB01"};
        QTest::newRow("a yield") << QByteArray("~D|PINT1|MO01\\1\\0.2\\|")
                                 << QByteArray("~D|PINT1|MO01\\1\\0.25\\|") << QStringList{"PINT1"}
                                 << QStringList{"PINT1"};
        QTest::newRow("a part more") << QByteArray("~D|PINT1|MO01\\1\\0.2\\|")
                                     << QByteArray("~D|PINT1|MO01\\1\\0.2\\MT01\\1\\1\\|")
                                     << QStringList{"PINT1"} << QStringList{"PINT1"};
        QTest::newRow("a text") << QByteArray("recibida con mortero.")
                                << QByteArray("recibida con mortero M-5.") << QStringList{"ALB01"}
                                << QStringList();
        QTest::newRow("a composed element made simple")
            << QByteArray("~D|PINT1|MO01\\1\\0.2\\|\r\n") << QByteArray() << QStringList{"PINT1"}
            << QStringList{"PINT1"};
    }
    void aReimportWritesWhatChanged()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QStringList, updated);
        QFETCH(QStringList, rewritten);
        QByteArray edition = ownBudget;
        if (!from.isEmpty()) {
            QVERIFY(edition.contains(from));
            edition.replace(from, to);
        }
        auto fileRows = [](const QString &path) {
            DatabaseProbe probe(path);
            return probe.rows("SELECT CODE, TITLE, DESCRIPTION, UNIT_ID, TYPE1, PURCHASE_PRICE "
                              "FROM ELEMENT ORDER BY CODE") +
                   probe.rows("SELECT CODE, ELEMENT_CODE, ELEMENT_AMOUNT FROM ELEMENTCOMPOSITION "
                              "ORDER BY CODE, rowid");
        };
        const QString fresh = freshCompany();
        {
            const Budget b = read(edition);
            BC3Import import(b);
            QCOMPARE(import.run(), BC3Import::Result::Imported);
        }
        const QString path = freshCompany();
        {
            const Budget b = read(ownBudget);
            BC3Import import(b);
            QCOMPARE(import.run(), BC3Import::Result::Imported);
        }
        {
            DatabaseProbe probe(path);
            QVERIFY(probe.exec("CREATE TABLE WRITTEN (WHAT TEXT, CODE TEXT)"));
            QVERIFY(probe.exec("CREATE TRIGGER UPDATED AFTER UPDATE ON ELEMENT BEGIN "
                               "INSERT INTO WRITTEN VALUES ('E', OLD.CODE); END"));
            QVERIFY(probe.exec("CREATE TRIGGER REMOVED AFTER DELETE ON ELEMENTCOMPOSITION BEGIN "
                               "INSERT INTO WRITTEN VALUES ('C', OLD.CODE); END"));
            QVERIFY(probe.exec("CREATE TRIGGER ADDED AFTER INSERT ON ELEMENTCOMPOSITION BEGIN "
                               "INSERT INTO WRITTEN VALUES ('C', NEW.CODE); END"));
        }
        const Budget b = read(edition);
        BC3Import import(b);
        import.setExisting(BC3Import::Existing::Update);
        QCOMPARE(import.run(), BC3Import::Result::Imported);
        QCOMPARE(import.summary().elementsUpdated, 8);
        QCOMPARE(import.summary().elementsCreated, 0);
        DatabaseProbe probe(path);
        auto written = [&probe](const char *what) {
            QStringList codes;
            for (const QVariantList &row :
                 probe.rows(QString("SELECT DISTINCT CODE FROM WRITTEN WHERE WHAT = '%1' "
                                    "ORDER BY CODE")
                                .arg(what)))
                codes << row.at(0).toString();
            return codes;
        };
        QCOMPARE(written("E"), updated);
        QCOMPARE(written("C"), rewritten);
        QCOMPARE(fileRows(path), fileRows(fresh));
    }

    // Writers disagree on whether the prices they state for units of work include the
    // indirect costs (CI) of the K record; the file tells which, and the budget's lines come
    // at their direct cost plus CI once either way.
    void indirectCostsCountOnce_data()
    {
        QTest::addColumn<QByteArray>("k");
        QTest::addColumn<QByteArray>("wall");   // stated price of U1
        QTest::addColumn<QByteArray>("trench"); // stated price of U2
        QTest::addColumn<bool>("auxiliary");    // U1 has a 2 % line of auxiliary means
        QTest::addColumn<bool>("included");
        QTest::addColumn<int>("agreeing");
        QTest::addColumn<double>("wallPrice");
        QTest::addColumn<double>("trenchPrice");
        const QByteArray ci5 = "~K|\\2\\3\\3\\2\\2\\2\\2\\EUR\\|5\\0\\0\\0\\21|\r\n";
        // U1: 0.5 h × 20 + 20 ud × 0.25 = 15; U2: 2 h × 20 = 40.
        QTest::newRow("CI included") << ci5 << QByteArray("15.75") << QByteArray("42") << false
                                     << true << 2 << 15.75 << 42.0;
        QTest::newRow("CI excluded")
            << ci5 << QByteArray("15") << QByteArray("40") << false << false << 2 << 15.75 << 42.0;
        QTest::newRow("no K record") << QByteArray() << QByteArray("15") << QByteArray("40")
                                     << false << false << 2 << 15.0 << 40.0;
        // 15 + 2 % = 15.30; + 5 % of it (0.765, to the cent 0.77) = 16.07.
        QTest::newRow("CI included, percentage line")
            << ci5 << QByteArray("16.07") << QByteArray("42") << true << true << 2 << 16.07 << 42.0;
        QTest::newRow("CI excluded, percentage line")
            << ci5 << QByteArray("15.3") << QByteArray("40") << true << false << 2 << 16.07 << 42.0;
        // One unit agrees with each reading, and the file says nothing more: CI is added to
        // what it states.
        QTest::newRow("undecided") << ci5 << QByteArray("15.75") << QByteArray("40") << false
                                   << false << 1 << 16.54 << 42.0;
    }
    void indirectCostsCountOnce()
    {
        QFETCH(QByteArray, k);
        QFETCH(QByteArray, wall);
        QFETCH(QByteArray, trench);
        QFETCH(bool, auxiliary);
        QFETCH(bool, included);
        QFETCH(int, agreeing);
        QFETCH(double, wallPrice);
        QFETCH(double, trenchPrice);
        const double total = Money::roundTo(10 * wallPrice + 4 * trenchPrice);
        const QByteArray amount = QByteArray::number(total, 'f', 2);
        const QByteArray file =
            "~V|Prueba|FIEBDC-3/2020|prueba||ANSI||2||||\r\n" + k + "~C|OBRA##||Obra|" + amount +
            "||0|\r\n~D|OBRA##|CAP#\\1\\1\\|\r\n~C|CAP#||Capítulo|" + amount +
            "||0|\r\n~D|CAP#|U1\\1\\10\\U2\\1\\4\\|\r\n~C|U1|m2|Muro|" + wall +
            "||0|\r\n~D|U1|MO\\1\\0.5\\MT\\1\\20\\" + (auxiliary ? "%MA\\1\\0.02\\" : "") +
            "|\r\n~C|U2|m3|Zanja|" + trench +
            "||0|\r\n~D|U2|MO\\1\\2\\|\r\n~C|MO|h|Oficial|20||1|\r\n~C|MT|ud|Ladrillo|0.25||3|"
            "\r\n~C|%MA|%|Medios auxiliares|0||0|\r\n";
        freshCompany();
        const Budget b = read(file);
        BC3Import import(b);
        QCOMPARE(import.run(), BC3Import::Result::Imported);
        const BC3Import::Summary &s = import.summary();
        QCOMPARE(s.indirect.percent, k.isEmpty() ? 0.0 : 5.0);
        QCOMPARE(s.indirect.included, included);
        QCOMPARE(s.indirect.checked, 2);
        QCOMPARE(s.indirect.agreeing(), agreeing);
        const QVector<BudgetDAO::LineData> lines = BudgetDAO::getLines("OBRA");
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(1).price, wallPrice);
        QCOMPARE(lines.at(2).price, trenchPrice);
        BudgetDAO::Data d;
        QVERIFY(BudgetDAO::readByCode("OBRA", d));
        QVERIFY2(Money::sameToTheCent(d.price, total), qPrintable(QString::number(d.price)));
        // The catalogue holds direct costs; the file's stated prices agree with ours as read.
        ElementDAO::ElementData u1;
        QVERIFY(ElementDAO::read("U1", u1));
        QCOMPARE(u1.purchasePrice, auxiliary ? 15.3 : 15.0);
        QCOMPARE(s.composedAgree, agreeing == 2 ? 2 : 1);
        QCOMPARE(s.chaptersAgree, s.chaptersChecked);
    }

    // Cancelling, or a write that fails, leaves the company exactly as it was.
    void nothingHalfDone_data()
    {
        QTest::addColumn<QString>("brokenTable");
        QTest::addColumn<int>("cancelAt"); // progress call to cancel at; 0 none, -1 the last
        QTest::addColumn<int>("result");
        QTest::newRow("cancel at once") << "" << 1 << int(BC3Import::Result::Cancelled);
        QTest::newRow("cancel at the last line") << "" << -1 << int(BC3Import::Result::Cancelled);
        QTest::newRow("compositions fail")
            << "ELEMENTCOMPOSITION" << 0 << int(BC3Import::Result::Failed);
        QTest::newRow("budget lines fail")
            << "SALEPROPOSALDATA" << 0 << int(BC3Import::Result::Failed);
        QTest::newRow("elements fail") << "ELEMENT" << 0 << int(BC3Import::Result::Failed);
    }
    void nothingHalfDone()
    {
        QFETCH(QString, brokenTable);
        QFETCH(int, cancelAt);
        QFETCH(int, result);
        const QString path = freshCompany();
        QVERIFY(ElementDAO::create({"MO01", "Mi oficial", "", "h", 2, 19.0}));
        const QList<QVariantList> before = importedRows(path);
        const Budget b = read(ownBudget);
        BC3Import import(b);
        import.setExisting(BC3Import::Existing::Update);
        int calls = 0;
        bool sawLines = false;
        import.setProgress([&](qint64 done, qint64 total) {
            ++calls;
        sawLines = sawLines || done > 8 + 5;
        if (calls == cancelAt || (cancelAt == -1 && done == total && sawLines))
            import.cancel();
    });
    QString error;
    {
        std::unique_ptr<TableMovedAway> broken;
        if (!brokenTable.isEmpty())
            broken = std::make_unique<TableMovedAway>(path, brokenTable);
        QCOMPARE(int(import.run(&error)), result);
    }
    if (result == int(BC3Import::Result::Failed))
        QVERIFY(!error.isEmpty());
    QCOMPARE(importedRows(path), before);
}

    // An element the database refuses fails the import, which names it and leaves the
    // company as it was.
    void aRefusedElementIsNamed()
{
    const QString path = freshCompany();
    DatabaseProbe probe(path);
    QVERIFY(probe.exec("CREATE TRIGGER boom BEFORE INSERT ON ELEMENT WHEN NEW.CODE = 'MT01' "
                       "BEGIN SELECT RAISE(ABORT, 'no'); END"));
    const QList<QVariantList> before = importedRows(path);
    const Budget b = read(ownBudget);
    BC3Import import(b);
    QString error;
    QCOMPARE(import.run(&error), BC3Import::Result::Failed);
    QVERIFY2(error.startsWith("No se ha podido escribir el elemento «MT01»."), qPrintable(error));
    QCOMPARE(importedRows(path), before);
}

void theExportedFile()
{
    freshCompany();
    const Budget b = read(ownBudget);
    BC3Import import(b);
    QCOMPARE(import.run(), BC3Import::Result::Imported);
    // A description stored as rich text travels as its text.
    const QString rich = "<p>Fábrica de ladrillo cerámico,</p><p>recibida con mortero.</p>";
    DatabaseProbe probe(Connections::company().databaseName());
    QVERIFY(probe.exec("UPDATE ELEMENT SET DESCRIPTION = '" + rich + "' WHERE CODE = 'ALB01'"));
    QVERIFY(probe.exec("UPDATE SALEPROPOSALDATA SET ELEMENT_DESCRIPTION = '" + rich +
                       "' WHERE ELEMENT_CODE = 'ALB01'"));
    QString error;
    const QByteArray bytes = BC3Export::bytes("OBRA", &error);
    QVERIFY2(!bytes.isEmpty(), qPrintable(error));
    // Windows-1252 and CR-LF throughout.
    QVERIFY(bytes.contains("Alba\xf1"
                           "iler\xed"
                           "a"));
    QVERIFY(!bytes.contains("\xc3"));
    QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
    const QString text = QTextCodec::codecForName("windows-1252")->toUnicode(bytes);
    const QStringList records = text.split("\r\n", Qt::SkipEmptyParts);
    QVERIFY(records.first().startsWith("~V|"));
    QCOMPARE(records.first().split('|').value(5), QString("ANSI"));
    QVERIFY(records.at(1).startsWith("~K|"));
    QCOMPARE(records.at(1).split('|').value(2).split('\\').value(4), QString("10"));
    for (const char *expected : {
             "~C|OBRA##||Reforma de cocina|190.85|",
             "~D|OBRA##|CAP1#\\1\\1\\CAP2#\\1\\1\\|",
             "~C|CAP1#||Demoliciones|152.14|",
             "~D|CAP1#|DEM01\\1\\12.5\\SUB1#\\1\\1\\|",
             "~C|CAP2#||Albañilería|38.71|",
             "~D|CAP2#|ALB01\\1\\2.4\\|",
             "~C|ALB01|m2|Fábrica de ladrillo|16.13|",
             "~D|ALB01|MO01\\1\\0.5\\MT01\\1\\21\\MQ01\\1\\0.1\\%MA\\1\\0.02\\|",
             "~C|MO01|h|Oficial de primera|20.5|",
             "~M|CAP1#\\DEM01|1\\1\\|12.5|\\Muro\\2\\2.5\\2.5\\\\|",
             "~M|SUB1#\\ALB01|1\\2\\1\\|3||",
             "~M|CAP2#\\ALB01|2\\1\\|2.4||",
         }) {
        QVERIFY2(std::any_of(
                     records.begin(), records.end(),
                     [&](const QString &r) { return r.startsWith(QString::fromUtf8(expected)); }),
                 expected);
    }
    QVERIFY(text.contains("~T|ALB01|Fábrica de ladrillo cerámico,\r\nrecibida con mortero.|"));
    // Each concept once.
    QCOMPARE(records.filter(QRegularExpression("^~C\\|ALB01\\|")).size(), 1);
    // The file reads back without a warning.
    const Budget back = read(bytes);
    QVERIFY(back.warnings.isEmpty());
}

void textsInWindows1252_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("replaced");
    QTest::newRow("as it is") << QString::fromUtf8("Fábrica de ½ pie, 3 € / m²")
                              << QByteArray("F\xe1"
                                            "brica de \xbd pie, 3 \x80 / m\xb2")
                              << 0;
    QTest::newRow("misread quotation marks") << QString::fromUtf8("\u0093Muro\u0094 \u0091a\u0092")
                                             << QByteArray("\x93Muro\x94 \x91"
                                                           "a\x92")
                                             << 0;
    QTest::newRow("the nearest ASCII") << QString::fromUtf8("h ≤ 3 m, −5 °C, Ω")
                                       << QByteArray("h <= 3 m, -5 \xb0"
                                                     "C, Ohm")
                                       << 3;
    QTest::newRow("letters without their marks") << QString::fromUtf8("Łódź, Čapek")
                                                 << QByteArray("?\xf3"
                                                               "dz, Capek")
                                                 << 3;
}
void textsInWindows1252()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(int, replaced);
    int count = 0;
    QCOMPARE(BC3Export::windows1252(text, &count), bytes);
    QCOMPARE(count, replaced);
}

void codesForTheFile_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("element");
    QTest::newRow("proposed budget code") << "(PRO12)"
                                          << "PRO12"
                                          << "(PRO12)";
    QTest::newRow("separators") << "A|B~C\\D#"
                                << "A_B_C_D"
                                << "A_B_C_D_";
    QTest::newRow("blanks and accents") << "Obra ñ 2"
                                        << "Obra_ñ_2"
                                        << "Obra_ñ_2";
    QTest::newRow("nothing usable") << "(())"
                                    << "PRESUPUESTO"
                                    << "(())";
}
void codesForTheFile()
{
    QFETCH(QString, code);
    QFETCH(QString, root);
    QFETCH(QString, element);
    QCOMPARE(BC3Export::rootCode(code), root);
    QCOMPARE(BC3Export::fileCode(code), element);
}

// Every line's sheet goes out with its ~M record, row by row, at the path of its line, with
// the total it comes to; a line without one as its quantity alone. Read back, the same lines
// have the same sheets and quantities, and the file's totals all agree.
void sheetsTravelBothWays()
{
    freshCompany();
    const Budget b = read(measuredBudget);
    BC3Import first(b);
    QCOMPARE(first.run(), BC3Import::Result::Imported);
    BudgetDocument made;
    QVERIFY(BudgetDAO::load("OBRA", made));
    const QByteArray exported = BC3Export::bytes("OBRA");
    const QStringList records =
        QTextCodec::codecForName("windows-1252")->toUnicode(exported).split("\r\n");
    for (const char *expected : {
             "~M|C1#\\U1|1\\1\\|9|\\Muro "
             "norte\\2\\3\\2\\\\\\Hueco\\-1\\1.5\\2\\\\1\\Subtotal\\\\\\\\\\|",
             "~M|C1#\\U2|1\\2\\|7.5||",
             "~M|C1#\\U1|1\\3\\|7|\\Muro este\\1\\3.5\\2\\\\|",
             "~M|SUB#\\U3|1\\4\\1\\|1||",
             "~M|SUB#\\U3|1\\4\\2\\|1.08|\\Pilar P1\\4\\0.3\\0.3\\3\\|",
             "~M|C2#\\U3|2\\1\\|2.44|\\Zapata\\2\\1.2\\1.2\\0.5\\\\Zapata B\\1\\\\\\\\|",
             "~M|C2#\\U1|2\\2\\|0.52|3\\p*a^2/4*b\\0.3\\2\\\\\\\\\\0.4\\3\\\\\\|",
         })
        QVERIFY2(records.contains(QString::fromUtf8(expected)), expected);
    // DN, DD and DS in field 1, and DN, DD, DS and DSP in field 3: the budget's two.
    const QStringList k = records.at(1).split('|');
    QCOMPARE(k.value(1).split('\\').mid(0, 3), QStringList({"2", "2", "2"}));
    QCOMPARE(k.value(3).split('\\').mid(9, 4), QStringList({"2", "2", "2", "2"}));

    freshCompany();
    const Budget file = read(exported);
    BC3Import second(file);
    QCOMPARE(second.run(), BC3Import::Result::Imported);
    QCOMPARE(second.summary().sheetsRead, 5);
    QCOMPARE(second.summary().sheetsAgree, 5);
    QVERIFY(second.summary().warnings.isEmpty());
    BudgetDocument again;
    QVERIFY(BudgetDAO::load("OBRA", again));
    QCOMPARE(again.header.measureDecimals, made.header.measureDecimals);
    const QVector<const BudgetLine *> before = allLines(made.lines);
    const QVector<const BudgetLine *> after = allLines(again.lines);
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
        QCOMPARE(after.at(i)->index, before.at(i)->index);
        QCOMPARE(sheetText(after.at(i)->measures), sheetText(before.at(i)->measures));
        QVERIFY(after.at(i)->measures == before.at(i)->measures);
        QCOMPARE(after.at(i)->quantity, before.at(i)->quantity);
    }
}

// The K record declares the decimals the sheets' factors and the measurements' totals have,
// and at least the budget's own for the sheets: read back, a sheet comes to the same total.
void theFileDeclaresTheSheetsDecimals_data()
{
    QTest::addColumn<int>("decimals"); // the budget's
    QTest::addColumn<double>("units");
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("other");         // the quantity of a line without a sheet
    QTest::addColumn<QString>("total");        // the sheet's, as the file gives it
    QTest::addColumn<QStringList>("declared"); // DN, DD, DS, DSP
    QTest::newRow("the budget's") << 3 << 2.0 << 1.5 << 4.0 << "3"
                                  << QStringList{"3", "3", "3", "3"};
    QTest::newRow("factors with more")
        << 2 << 1.125 << 2.0625 << 4.0 << "2.32" << QStringList{"3", "4", "2", "2"};
    QTest::newRow("a quantity with more")
        << 2 << 2.0 << 1.5 << 1.0055 << "3" << QStringList{"2", "2", "4", "2"};
    QTest::newRow("none") << 0 << 3.0 << 1.25 << 4.0 << "4" << QStringList{"2", "2", "0", "0"};
}
void theFileDeclaresTheSheetsDecimals()
{
    QFETCH(int, decimals);
    QFETCH(double, units);
    QFETCH(double, length);
    QFETCH(double, other);
    QFETCH(QString, total);
    QFETCH(QStringList, declared);
    freshCompany();
    BudgetLine trench = madeLine("ZAN", "OT", "m3", 0, 12.5);
    MeasureRow row;
    row.comment = "Zanja";
    row.factors[MeasureRow::Units] = units;
    row.factors[MeasureRow::Length] = length;
    trench.measures = {row};
    trench.quantity = Measurement::total(trench.measures, decimals);
    BudgetLine chapter = madeLine("CAP", QString(), QString(), 1, 0);
    chapter.children = {trench, madeLine("EXC", "OT", "m3", other, 3)};
    QVERIFY(storeMadeBudget("Zanjas", {chapter}, 0, decimals));

    const QByteArray exported = BC3Export::bytes("OBRA");
    const QStringList records = QString::fromLatin1(exported).split("\r\n");
    const QStringList k = records.at(1).split('|');
    QCOMPARE(k.value(1).split('\\').mid(0, 3), declared.mid(0, 3));
    QCOMPARE(k.value(3).split('\\').mid(9, 4), declared);
    auto shortest = [](double n) {
        return QString::number(n, 'g', QLocale::FloatingPointShortest);
    };
    const QString measurement = QString("~M|CAP#\\ZAN|1\\1\\|%1|\\Zanja\\%2\\%3\\\\\\|")
                                    .arg(total, shortest(units), shortest(length));
    QVERIFY2(records.contains(measurement), qPrintable(measurement));

    freshCompany();
    const Budget file = read(exported);
    BC3Import back(file);
    QCOMPARE(back.run(), BC3Import::Result::Imported);
    BudgetDocument again;
    QVERIFY(BudgetDAO::load("OBRA", again));
    const BudgetLine &line = again.lines.first().children.first();
    QVERIFY(line.measures == trench.measures);
    QCOMPARE(line.quantity, trench.quantity);
    QCOMPARE(Measurement::total(line.measures, again.header.measureDecimals), trench.quantity);
}

void roundTrip()
{
    freshCompany();
    const Budget b = read(ownBudget);
    BC3Import first(b);
    QCOMPARE(first.run(), BC3Import::Result::Imported);
    const QStringList lines = lineTexts("OBRA");
    const QByteArray exported = BC3Export::bytes("OBRA");
    BudgetDAO::Data original;
    QVERIFY(BudgetDAO::readByCode("OBRA", original));

    freshCompany();
    const Budget back = read(exported);
    BC3Import second(back);
    QCOMPARE(second.run(), BC3Import::Result::Imported);
    QCOMPARE(second.summary().budgetCode, QString("OBRA"));
    QCOMPARE(lineTexts("OBRA"), lines);
    BudgetDAO::Data again;
    QVERIFY(BudgetDAO::readByCode("OBRA", again));
    QCOMPARE(again.title, original.title);
    QCOMPARE(again.tax, original.tax);
    QVERIFY(qAbs(again.price - original.price) < 1e-9);
    for (const char *code : {"ALB01", "MO01", "MT01", "MQ01", "%MA", "DEM01"}) {
        ElementDAO::ElementData e;
        QVERIFY2(ElementDAO::read(code, e), code);
        QCOMPARE(e.purchasePrice, QString(code) != QString("%MA") ? BC3Prices(b).price(code) : 2.0);
    }
    QCOMPARE(second.summary().composedAgree, second.summary().composedChecked);
    QCOMPARE(second.summary().chaptersAgree, second.summary().chaptersChecked);
}

// A budget made in the program travels with its figures: a composed element as a unit of
// work at the price its lines make, prices and quantities with all their decimals (the file
// declares them), each amount its quantity times its price.
void aBudgetTravelsWithItsFigures()
{
    freshCompany();
    BudgetLine wall = madeLine("MURO", "CO", "m2", 45.5, 17.96);
    wall.children = {madeLine("LAD", "MT", "ud", 1.2, 9.9635), madeLine("OFI", "MO", "h", 0.5, 12)};
    BudgetLine chapter = madeLine("CAP", QString(), QString(), 1, 0);
    chapter.children = {wall, madeLine("TOR", "MT", "ud", 100, 0.125),
                        madeLine("ARE", "MT", "t", 1.0055, 20)};
    QVERIFY(storeMadeBudget("Obra", {chapter}));

    const QByteArray exported = BC3Export::bytes("OBRA");
    const QStringList records = QString::fromLatin1(exported).split("\r\n");
    const QStringList decimals = records.at(1).split('|').value(3).split('\\');
    QCOMPARE(decimals.value(4), QString("4")); // DRS: the yield 1,0055
    QCOMPARE(decimals.value(8), QString("4")); // DES: the price 9,9635
    auto has = [&records](const QString &start) {
        return std::any_of(records.begin(), records.end(),
                           [&](const QString &r) { return r.startsWith(start); });
    };
    QVERIFY(has("~C|MURO|m2|Partida MURO|17.96|"));
    QVERIFY(has("~D|MURO|LAD\\1\\1.2\\OFI\\1\\0.5\\|"));
    // 45,50 × 17,96 + 100 × 0,125 + 1,0055 × 20 = 817,18 + 12,50 + 20,11.
    QVERIFY(has("~C|CAP#||Partida CAP|849.79|"));

    freshCompany();
    const Budget file = read(exported);
    BC3Import back(file);
    QCOMPARE(back.run(), BC3Import::Result::Imported);
    QCOMPARE(back.summary().chaptersAgree, back.summary().chaptersChecked);
    QCOMPARE(back.summary().composedAgree, back.summary().composedChecked);
    BudgetDocument again;
    QVERIFY(BudgetDAO::load("OBRA", again));
    QCOMPARE(again.header.price, 849.79);
    const QVector<BudgetLine> &lines = again.lines.first().children;
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0).unitPrice, 17.96);
    QCOMPARE(lines.at(0).quantity, 45.5);
    QCOMPARE(lines.at(1).unitPrice, 0.125);
    QCOMPARE(lines.at(2).quantity, 1.0055);
}

// A budget made here, with what a user does (chapters in chapters, a composed element from
// the catalogue, a composed line with its own lines, profit and a discount, a typed price, a
// long text in rich text), goes out at the prices its client is quoted and comes back as the
// same tree at those prices and the same total; the catalogue's breakdown travels with it.
void aBudgetMadeHereTravels()
{
    freshCompany();
    QVERIFY(storeWallCatalogue());
    BudgetLine comp = madeLine("COMP", "CO", "m2", 45.5, 29.75, 15);
    comp.description = "<p>Muro de <b>carga</b> de ladrillo,</p><p>recibido con mortero.</p>";
    BudgetLine own = madeLine("MURO", "CO", "m2", 12, 17.96, 10);
    own.children = {madeLine("LAD", "MT", "ud", 1.2, 9.9635), madeLine("OFI", "MO", "h", 0.5, 12)};
    BudgetLine walls = madeLine("MUROS", QString(), QString(), 1, 0);
    walls.children = {comp, own};
    BudgetLine chapter = madeLine("ALB", QString(), QString(), 1, 0);
    chapter.title = "Albañilería";
    // A price typed on a line, above the catalogue's 10,25.
    chapter.children = {walls, madeLine("MO1", "MO", "h", 8, 18.5, 15, 5),
                        madeLine("MAT1", "MT", "ud", 30, 11)};
    QVERIFY(storeMadeBudget("Reforma", {chapter}));
    TreeModel made(TreeModel::budgetHeaders(), QString());
    BudgetLines::load(made, {chapter});
    const TreeModel::Totals quoted = made.totals();
    QVERIFY(quoted.sale > quoted.cost);

    BC3Export::Summary told;
    const QByteArray exported = BC3Export::bytes("OBRA", nullptr, &told);
    QVERIFY(told.salePrices);
    QVERIFY(exported.contains("~T|COMP|Muro de carga de ladrillo,\r\nrecibido con mortero.|"));

    freshCompany();
    const Budget file = read(exported);
    BC3Import back(file);
    QCOMPARE(back.run(), BC3Import::Result::Imported);
    BudgetDocument again;
    QVERIFY(BudgetDAO::load("OBRA", again));
    TreeModel read(TreeModel::budgetHeaders(), QString());
    BudgetLines::load(read, again.lines);
    QVERIFY2(Money::sameToTheCent(read.totals().sale, quoted.sale),
             qPrintable(QString("%1 / %2").arg(read.totals().sale).arg(quoted.sale)));
    // The same tree, each line at the price it was quoted at.
    QCOMPARE(again.lines.size(), 1);
    const BudgetLine &alb = again.lines.first();
    QCOMPARE(alb.title, QString("Albañilería"));
    QCOMPARE(alb.children.size(), 3);
    const BudgetLine &muros = alb.children.at(0);
    QCOMPARE(muros.children.size(), 2);
    QCOMPARE(muros.children.at(0).code, QString("COMP"));
    QCOMPARE(muros.children.at(0).quantity, 45.5);
    QCOMPARE(muros.children.at(0).unitPrice, BudgetCalc::saleUnitPrice(29.75, 15, 0));
    QCOMPARE(muros.children.at(1).code, QString("MURO"));
    QCOMPARE(muros.children.at(1).quantity, 12.0);
    // MO1 goes at cost in the breakdown of COMP: quoted with profit, its line has a code of
    // its own.
    QCOMPARE(told.renamedLines, 2);
    QCOMPARE(alb.children.at(1).code, QString("MO1_2"));
    QCOMPARE(alb.children.at(2).code, QString("MAT1_2"));
    QCOMPARE(alb.children.at(2).quantity, 30.0);
    QCOMPARE(alb.children.at(2).unitPrice, 11.0);
    QCOMPARE(alb.children.at(1).quantity, 8.0);
    QCOMPARE(alb.children.at(1).unitPrice, BudgetCalc::saleUnitPrice(18.5, 15, 5));
    // The catalogue's breakdown came along, at its cost; the file's price for it differs
    // (it is quoted with profit), and the summary names it.
    QCOMPARE(ElementDAO::getComposition("COMP").size(), 2);
    ElementDAO::ElementData e;
    QVERIFY(ElementDAO::read("COMP", e));
    QCOMPARE(e.purchasePrice, 29.75);
    const auto named =
        std::any_of(back.summary().mismatches.begin(), back.summary().mismatches.end(),
                    [](const BC3Import::Mismatch &m) { return m.code == "COMP"; });
    QVERIFY(named);
}

// A budget made here with indirect costs goes out with its CI in K and every unit of work at
// its direct cost, and comes back at the same prices and total, with the same CI.
void aBudgetWithIndirectCostsTravels()
{
    freshCompany();
    QVERIFY(storeWallCatalogue());
    const double ci = 5;
    // Simple units of work hold their price with CI; the composed one its lines at cost.
    BudgetLine own = madeLine("MURO", "CO", "m2", 12, 0);
    own.children = {madeLine("LAD", "MT", "ud", 1.2, 9.9635), madeLine("OFI", "MO", "h", 0.5, 12)};
    BudgetLine chapter = madeLine("ALB", QString(), QString(), 1, 0);
    chapter.children = {madeLine("COMP", "CO", "m2", 45.5, BudgetCalc::withIndirect(29.75, ci)),
                        own, madeLine("MO2", "MO", "h", 8, BudgetCalc::withIndirect(18.5, ci)),
                        madeLine("VAR", "OT", "ud", 3, 12.34)};
    QVERIFY(storeMadeBudget("Con CI", {chapter}, ci));
    TreeModel made(TreeModel::budgetHeaders(), QString());
    made.setIndirectCosts(ci);
    BudgetLines::load(made, {chapter});
    const QModelIndex alb = made.index(0, 0);
    QCOMPARE(made.data(made.index(1, C::UnitPrice, alb), Qt::EditRole).toDouble(),
             BudgetCalc::withIndirect(17.96, ci));

    BC3Export::Summary told;
    const QByteArray exported = BC3Export::bytes("OBRA", nullptr, &told);
    QCOMPARE(told.unmatchedPrices, 0);
    // CI, GG and BI (a new budget's 13 and 6), no rebate, VAT.
    QVERIFY(exported.contains("|5\\13\\6\\0\\21\\|"));
    QVERIFY(exported.contains("~C|COMP|m2|Partida COMP|29.75|"));
    QVERIFY(exported.contains("~C|MURO|m2|Partida MURO|17.96|"));

    freshCompany();
    const Budget file = read(exported);
    BC3Import back(file);
    QCOMPARE(back.run(), BC3Import::Result::Imported);
    QVERIFY(!back.summary().indirect.included);
    QCOMPARE(back.summary().chaptersAgree, back.summary().chaptersChecked);
    QCOMPARE(back.summary().composedAgree, back.summary().composedChecked);
    BudgetDocument again;
    QVERIFY(BudgetDAO::load("OBRA", again));
    QCOMPARE(again.header.indirectCosts, ci);
    QCOMPARE(again.header.generalExpenses, 13.0);
    QCOMPARE(again.header.industrialProfit, 6.0);
    TreeModel read(TreeModel::budgetHeaders(), QString());
    BudgetLines::load(read, again);
    QVERIFY2(Money::sameToTheCent(read.totals().cost, made.totals().cost),
             qPrintable(QString("%1 / %2").arg(read.totals().cost).arg(made.totals().cost)));
    const QVector<BudgetLine> &lines = again.lines.first().children;
    QCOMPARE(lines.size(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(lines.at(i).unitPrice,
                 made.data(made.index(i, C::UnitPrice, alb), Qt::EditRole).toDouble());
    ElementDAO::ElementData e;
    QVERIFY(ElementDAO::read("COMP", e));
    QCOMPARE(e.purchasePrice, 29.75);
}

// Every real file imports into an empty company; the figures are printed for the record.
// A file nested far deeper than any budget is read in one go: every level is a chapter
// (the measurement at the bottom says so, the file marks none), the budget keeps the levels
// a budget can have and says where it stopped; stopped while the file's structure is worked
// out, the import writes nothing.
void aDeeplyNestedFile()
{
    const int levels = 20000;
    QByteArray bytes = "~V|a|FIEBDC-3/2020|b||ANSI||2||||\r\n~C|R##||Obra|0||0|\r\n"
                       "~D|R##|N1\\1\\1\\|\r\n";
    for (int i = 1; i <= levels; ++i) {
        const QByteArray below = i < levels ? "N" + QByteArray::number(i + 1) : "P";
        bytes += "~C|N" + QByteArray::number(i) + "||Nivel|0||0|\r\n~D|N" + QByteArray::number(i) +
                 "|" + below + "\\1\\1\\|\r\n";
    }
    bytes += "~C|P|m2|Partida|10||0|\r\n~M|N" + QByteArray::number(levels) + "\\P|1\\|2||\r\n";
    const Budget b = read(bytes);
    QCOMPARE(b.concepts.size(), levels + 2);

    freshCompany();
    const QList<QVariantList> before = importedRows(Connections::company().databaseName());
    {
        qint64 told = 0;
        BC3Import stopped(b, [&](qint64 done, qint64) {
            told = done;
            return done < 2 * levels;
        });
        QVERIFY(stopped.isCancelled());
        QVERIFY(told >= 2 * levels);
        QCOMPARE(stopped.run(), BC3Import::Result::Cancelled);
        QCOMPARE(importedRows(Connections::company().databaseName()), before);
    }

    BC3Prices prices(b);
    QVERIFY(prices.isChapter("N1"));
    QVERIFY(prices.isChapter("N10000"));
    QVERIFY(prices.isChapter(QByteArray("N" + QByteArray::number(levels))));
    QVERIFY(!prices.isChapter("P"));

    BC3Import import(b);
    QString error;
    QCOMPARE(import.run(&error), BC3Import::Result::Imported);
    QCOMPARE(import.summary().elementsCreated, 1); // P; the levels are chapters
    QVERIFY(import.summary().budgetLines > 100);
    QVERIFY(import.summary().budgetLines < levels);
    bool told = false;
    for (const Budget::Warning &w : import.summary().warnings)
        told = told || w.message.contains("anidado a demasiada profundidad");
    QVERIFY(told);
}

// Every sample that makes a budget travels out and back: imported, exported, and the export
// imported into an empty company give the same budget tree line by line, the same
// compositions in number and amount, the catalogue's prices of what travelled, and the same
// total to the cent. Codes travel as the format allows them (fileCode: no blanks).
void samplesTravelBothWays_data()
{
    realFiles_data();
}
void samplesTravelBothWays()
{
    QFETCH(QString, file);
    if (file.isEmpty())
        QSKIP("the sample files are not beside this checkout");
    auto catalogue = [](const QString &path) {
        DatabaseProbe probe(path);
        QHash<QString, double> prices;
        for (const QVariantList &row : probe.rows("SELECT CODE, PURCHASE_PRICE FROM ELEMENT"))
            prices.insert(BC3Export::fileCode(row.at(0).toString()), row.at(1).toDouble());
        return prices;
    };
    auto compositions = [](const QString &path) {
        DatabaseProbe probe(path);
        QStringList rows;
        for (const QVariantList &row :
             probe.rows("SELECT CODE, ELEMENT_CODE, ELEMENT_AMOUNT FROM ELEMENTCOMPOSITION "
                        "ORDER BY CODE, rowid"))
            rows << BC3Export::fileCode(row.at(0).toString()) + ' ' +
                        BC3Export::fileCode(row.at(1).toString()) + ' ' +
                        QString::number(row.at(2).toDouble(), 'g', 15);
        rows.sort();
        return rows;
    };
    // The lines with their codes as the file carries them.
    auto tree = [](const QString &code) {
        QStringList lines;
        for (const QString &line : lineTexts(code)) {
            QStringList words = line.split(' ');
            // index, code (which may hold blanks), quantity, price, type, <parent>
            const int tail = words.last().startsWith('<') && words.size() >= 5 ? 4 : 3;
            const QString lineCode = words.mid(1, words.size() - 1 - tail).join(' ');
            lines << words.first() + ' ' + BC3Export::fileCode(lineCode) + ' ' +
                         words.mid(words.size() - tail).join(' ');
        }
        return lines;
    };
    const QString firstPath = freshCompany();
    Budget b;
    FIEBDC reader(TestFiles::samplesDir() + "/" + file, &b);
    QCOMPARE(reader.read(), FIEBDC::Result::Read);
    BC3Import first(b);
    QCOMPARE(first.run(), BC3Import::Result::Imported);
    if (first.summary().budgetCode.isEmpty())
        QSKIP("not a budget");
    const QString code = first.summary().budgetCode;
    const QStringList lines = tree(code);
    BudgetDAO::Data original;
    QVERIFY(BudgetDAO::readByCode(code, original));
    const QByteArray exported = BC3Export::bytes(code);
    // Every number has at most the decimals the file declares for it (field 3 of K: DRS
    // for yields, DUO, DES and DEC for prices), and none carries binary noise.
    {
        const Budget out = read(exported);
        const QStringList k = out.settings.decimals2;
        QVERIFY(k.size() >= 14);
        const int yields = k.at(4).toInt();
        const int prices = std::max({k.at(6).toInt(), k.at(8).toInt(), k.at(13).toInt()});
        auto decimals = [](const QString &n) {
            const int point = n.indexOf('.');
            return point < 0 ? 0 : n.size() - point - 1;
        };
        const QString text = QString::fromLatin1(exported);
        for (const QString &record : text.split('~')) {
            const QStringList fields = record.split('|');
            if (record.startsWith("C|") && fields.size() > 4)
                QVERIFY2(decimals(fields.at(4)) <= prices, qPrintable(record.left(120)));
            if (record.startsWith("D|") && fields.size() > 2) {
                const QStringList parts = fields.at(2).split('\\');
                for (int i = 2; i < parts.size(); i += 3)
                    QVERIFY2(decimals(parts.at(i)) <= yields, qPrintable(record.left(120)));
            }
        }
        QVERIFY(prices <= 6);
    }
    const QHash<QString, double> cat1 = catalogue(firstPath);
    const QStringList comp1 = compositions(firstPath);
    BudgetDocument made;
    QVERIFY(BudgetDAO::load(code, made));

    const QString secondPath = freshCompany();
    const Budget back = read(exported);
    BC3Import second(back);
    QCOMPARE(second.run(), BC3Import::Result::Imported);
    BudgetDAO::Data again;
    QVERIFY(BudgetDAO::readByCode(second.summary().budgetCode, again));
    const QHash<QString, double> cat2 = catalogue(secondPath);
    qInfo("%s: total %.2f -> %.2f; %d lines; composition rows %d -> %d; elements %d -> %d",
          qPrintable(file), original.price, again.price, int(lines.size()), int(comp1.size()),
          int(compositions(secondPath).size()), int(cat1.size()), int(cat2.size()));
    QCOMPARE(tree(second.summary().budgetCode), lines);
    QVERIFY2(Money::sameToTheCent(again.price, original.price),
             qPrintable(QString("%1 / %2").arg(again.price).arg(original.price)));
    QCOMPARE(compositions(secondPath), comp1);
    // Every measurement sheet comes back on its line, row by row, and every line at the same
    // quantity; the sheets come to the same totals.
    BudgetDocument returned;
    QVERIFY(BudgetDAO::load(second.summary().budgetCode, returned));
    const QVector<const BudgetLine *> before = allLines(made.lines);
    const QVector<const BudgetLine *> after = allLines(returned.lines);
    QCOMPARE(after.size(), before.size());
    int sheets = 0;
    for (int i = 0; i < before.size(); ++i) {
        const BudgetLine &sent = *before.at(i);
        const BudgetLine &came = *after.at(i);
        QVERIFY2(came.measures == sent.measures,
                 qPrintable(sent.index + ": " + sheetText(sent.measures) + "\n -> " +
                            sheetText(came.measures)));
        QVERIFY2(
            came.quantity == sent.quantity,
            qPrintable(
                QString("%1: %2 -> %3").arg(sent.index).arg(sent.quantity).arg(came.quantity)));
        if (sent.measures.isEmpty())
            continue;
        ++sheets;
        QCOMPARE(Measurement::total(came.measures, returned.header.measureDecimals),
                 Measurement::total(sent.measures, made.header.measureDecimals));
    }
    QCOMPARE(sheets, first.summary().sheetsRead);
    QCOMPARE(second.summary().sheetsRead, sheets);
    QCOMPARE(second.summary().sheetsAgree, sheets);
    qInfo("%s: %d sheets, decimals %d -> %d", qPrintable(file), sheets, made.header.measureDecimals,
          returned.header.measureDecimals);
    for (auto it = cat2.constBegin(); it != cat2.constEnd(); ++it) {
        QVERIFY2(cat1.contains(it.key()), qPrintable(it.key()));
        QVERIFY2(
            cat1.value(it.key()) == it.value(),
            qPrintable(QString("%1: %2 -> %3").arg(it.key()).arg(cat1.value(it.key())).arg(*it)));
    }
}

void realFiles_data()
{
    TestFiles::addSampleRows();
}
void realFiles()
{
    QFETCH(QString, file);
    if (file.isEmpty())
        QSKIP("the sample files are not beside this checkout");
    const QString path = freshCompany();
    Budget b;
    FIEBDC reader(TestFiles::samplesDir() + "/" + file, &b);
    QCOMPARE(reader.read(), FIEBDC::Result::Read);
    BC3Import import(b);
    QString error;
    QCOMPARE(import.run(&error), BC3Import::Result::Imported);
    const BC3Import::Summary &s = import.summary();
    int defined = 0;
    int parts = 0;
    const BC3Prices prices(b);
    for (const Budget::Concept &c : qAsConst(b.concepts)) {
        if (c.defined && !prices.isChapter(c.code)) {
            ++defined;
            parts += c.decomposition.size();
        }
    }
    DatabaseProbe probe(path);
    QCOMPARE(probe.scalar("SELECT COUNT(*) FROM ELEMENT").toInt(), defined);
    QCOMPARE(s.elementsCreated, defined);
    QCOMPARE(probe.scalar("SELECT COUNT(*) FROM ELEMENTCOMPOSITION").toInt(), s.compositionRows);
    QVERIFY(s.compositionRows <= parts);
    QCOMPARE(import.isBudget(), !s.budgetCode.isEmpty());
    if (import.isBudget())
        QCOMPARE(probe.scalar("SELECT COUNT(*) FROM SALEPROPOSALDATA").toInt(), s.budgetLines);
    qInfo("%s: %d concepts, %d elements, %d composition rows (of %d), %d budget lines, "
          "composed %d/%d, chapters %d/%d agree, CI %g %s (%d/%d), %d warnings",
          qPrintable(file), s.concepts, s.elementsCreated, s.compositionRows, parts, s.budgetLines,
          s.composedAgree, s.composedChecked, s.chaptersAgree, s.chaptersChecked,
          s.indirect.percent, s.indirect.included ? "included" : "added", s.indirect.agreeing(),
          s.indirect.checked, int(s.warnings.size()));
    for (const BC3Import::Mismatch &m : s.mismatches)
        qInfo("   %s %s: stated %.4f ours %.4f", m.chapter ? "chapter" : "composed",
              qPrintable(m.code), m.stated, m.ours);
    if (!import.isBudget())
        return;
    // Every sheet the file gives for a line of a chapter lands on a line of the code it
    // measures, once; the line's quantity is what its sheet comes to at the budget's
    // decimals. Any other sheet (of a chapter, of a part of a unit of work) is told.
    const BC3Sheets sheets(b);
    QStringList inFile;
    int rows = 0;
    int others = 0;
    for (int i = 0; i < b.measurements.size(); ++i) {
        const Budget::Measurement &m = b.measurements.at(i);
        if (sheets.rows(i).isEmpty())
            continue;
        if (!prices.isChapter(m.parent) || prices.isChapter(m.child)) {
            ++others;
            continue;
        }
        inFile << m.child + ' ' + sheetText(sheets.rows(i));
        rows += sheets.rows(i).size();
    }
    const auto told =
        std::count_if(s.warnings.begin(), s.warnings.end(), [](const Budget::Warning &w) {
            return w.message.startsWith("la medición de ");
        });
    QCOMPARE(int(told), others);
    BudgetDocument d;
    QVERIFY(BudgetDAO::load(s.budgetCode, d));
    QCOMPARE(d.header.measureDecimals, s.sheetDecimals.decimals);
    QStringList onLines;
    for (const BudgetLine *l : allLines(d.lines)) {
        if (l->measures.isEmpty())
            continue;
        onLines << l->code + ' ' + sheetText(l->measures);
        QCOMPARE(l->quantity, Measurement::total(l->measures, d.header.measureDecimals));
    }
    inFile.sort();
    onLines.sort();
    QCOMPARE(onLines, inFile);
    QCOMPARE(s.sheetsRead, int(inFile.size()));
    QCOMPARE(probe.scalar("SELECT COUNT(*) FROM SALEPROPOSALMEASURE").toInt(), rows);
    qInfo("   sheets: %d read, %d agree with the file at %d decimals (%d of %d checked; DS %d)",
          s.sheetsRead, s.sheetsAgree, s.sheetDecimals.decimals, s.sheetDecimals.agreeing,
          s.sheetDecimals.checked, s.sheetDecimals.declared);
    for (const BC3Import::SheetMismatch &m : s.sheetMismatches)
        qInfo("   sheet %s %s: stated %.6f ours %.6f", qPrintable(m.index), qPrintable(m.code),
              m.stated, m.ours);
}
}
;

CUADRIX_CORE_TEST_MAIN(TestBc3Import)
#include "tst_bc3import.moc"
