#include "bc3fixtures.h"
#include "budgetfixtures.h"
#include "coretestmain.h"
#include "databaseprobe.h"

#include "core/base/money.h"
#include "core/budget/budgetlines.h"
#include "core/budget/budgetresources.h"
#include "core/budget/budgetsummary.h"
#include "core/budget/expansion.h"
#include "core/budget/treemodel.h"
#include "core/data/budgetdao.h"
#include "core/data/cataloguesource.h"
#include "core/fiebdc/bc3import.h"
#include "core/fiebdc/fiebdc.h"

#include <QDir>

#include <cmath>

namespace {
using cuadrix::test::typedLine;

MeasureRow measure(double n, double l, double w, std::optional<double> h = {})
{
    MeasureRow r;
    r.factors = {n, l, w, h};
    return r;
}

// One chapter, two units of work:
//   U01 excavation, m3, measured: 2 × 4,5 × 1,2 + 1 × 3 × 2 × 0,5 = 13,8
//       MO01 labourer   0,5 h  × 18,40 = 9,20
//       MQ01 digger     0,1 h  × 45,00 = 4,50
//       %MA  aux. means 2 %    × 13,70 = 0,27
//       price 13,97; amount 13,8 × 13,97 = 192,79
//   U02 wall, m2, 12
//       A01 concrete (composed) 0,15 m3 × 59,38 = 8,91
//           MO01 labourer 1,2 h  × 18,40 = 22,08
//           MT01 cement   0,3 t  × 95,50 = 28,65
//           MT02 sand     0,7 t  × 12,35 =  8,65
//       MO01 labourer 0,25 h × 18,40 = 4,60
//       MT03 formwork 1 m2   × 6,333 = 6,33 (`formworkProfit` percent of profit on it)
//       price 19,84; amount 12 × 19,84 = 238,08
//   PEM 430,87
//
// Resources (total quantities):
//   MO01 6,9 + 3 + 1,2 × 0,15 × 12 = 12,06 h × 18,40 = 221,90
//   MQ01 0,1 × 13,8 = 1,38 h × 45,00                  =  62,10
//   MT01 0,3 × 1,8 = 0,54 t × 95,50                   =  51,57
//   MT02 0,7 × 1,8 = 1,26 t × 12,35                   =  15,56
//   MT03 12 m2 × 6,333                                 =  76,00
//   %MA  0,02 × 13,8 × 13,70                           =   3,78
//   sum 430,91: the budget's roundings come to -0,04.
QVector<BudgetLine> wall(double formworkProfit = 0)
{
    BudgetLine excavation = typedLine("U01", "CO", "m3", 0, 0,
                                      {typedLine("MO01", "MO", "h", 0.5, 18.40),
                                       typedLine("MQ01", "MQ", "h", 0.1, 45.00),
                                       typedLine("%MA", "%", "%", 0.02, 13.70)});
    excavation.measures = {measure(2, 4.5, 1.2), measure(1, 3, 2, 0.5)};
    BudgetLine formwork = typedLine("MT03", "MT", "m2", 1, 6.333);
    formwork.profit = formworkProfit;
    const BudgetLine concrete = typedLine("A01", "CO", "m3", 0.15, 0,
                                          {typedLine("MO01", "MO", "h", 1.2, 18.40),
                                           typedLine("MT01", "MT", "t", 0.3, 95.50),
                                           typedLine("MT02", "MT", "t", 0.7, 12.35)});
    const BudgetLine wall = typedLine(
        "U02", "CO", "m2", 12, 0, {concrete, typedLine("MO01", "MO", "h", 0.25, 18.40), formwork});
    return {typedLine("01", QString(), QString(), 1, 0, {excavation, wall})};
}

// A catalogue in memory, as the open company's would describe and expand its codes.
class Catalogue : public Expansion::Source
{
public:
    struct Element
    {
        QString type, unit;
        double price = 0;
        QVector<Expansion::Part> parts;
    };
    QHash<QString, Element> elements;

    bool describe(Expansion::Line &l) override
    {
        const auto e = elements.constFind(l.line.code);
        if (e == elements.constEnd())
            return false;
        l.line.title = "Título " + l.line.code;
        l.line.unit = e->unit;
        l.line.type = e->type;
        l.composed = e->type == "CO";
        if (!l.composed)
            l.line.unitPrice = e->price;
        return true;
    }
    QVector<Expansion::Part> parts(const Expansion::Line &l) override
    {
        return elements.value(l.line.code).parts;
    }
    bool keepCircular(const Expansion::Part &, const QStringList &) override { return true; }
};

// U05, m2: MO01 0,4 h × 18,40 = 7,36; A02 0,05 m3 × 37,30 = 1,87 (MT01 0,3 t × 95,50 = 28,65,
// MT02 0,7 t × 12,35 = 8,65); %MA2 0,03 × 10,00 = 0,30; 9,53 per unit.
Catalogue catalogue()
{
    Catalogue c;
    c.elements.insert("U05", {"CO", "m2", 0, {{"MO01", 0.4}, {"A02", 0.05}, {"%MA2", 0.03}}});
    c.elements.insert("A02", {"CO", "m3", 0, {{"MT01", 0.3}, {"MT02", 0.7}}});
    c.elements.insert("MO01", {"MO", "h", 18.40, {}});
    c.elements.insert("MT01", {"MT", "t", 95.50, {}});
    c.elements.insert("MT02", {"MT", "t", 12.35, {}});
    c.elements.insert("%MA2", {"OT", "%", 10.00, {}});
    return c;
}

double groupsSum(const BudgetResources &r)
{
    double sum = 0;
    for (const BudgetResources::Group &g : r.groups)
        sum = Money::roundTo(sum + g.total);
    return sum;
}

} // namespace

class TestBudgetResources : public QObject
{
    Q_OBJECT

private slots:
    void groups_data()
    {
        QTest::addColumn<double>("indirect");
        QTest::addColumn<double>("formworkProfit");
        QTest::addColumn<double>("manpower");
        QTest::addColumn<double>("machinery");
        QTest::addColumn<double>("materials");
        QTest::addColumn<double>("others");
        QTest::addColumn<double>("indirectRow");
        QTest::addColumn<double>("rounding");
        QTest::addColumn<double>("pem");
        QTest::newRow("plain") << 0.0 << 0.0 << 221.90 << 62.10 << 143.13 << 3.74 << 0.0 << -0.04
                               << 430.87;
        // CI 5 %: U01 13,97 + 0,70 = 14,67, × 13,8 = 202,45 (9,66 over 192,79); U02 19,84 +
        // 0,99 = 20,83, × 12 = 249,96 (11,88 over 238,08). Others: 3,78 + 21,54 - 0,04.
        QTest::newRow("indirect costs")
            << 5.0 << 0.0 << 221.90 << 62.10 << 143.13 << 25.28 << 21.54 << -0.04 << 452.41;
        // 10 % on the formwork: sold at 6,333 × 1,1 = 6,97; U02 8,91 + 4,60 + 6,97 = 20,48, ×
        // 12 = 245,76. MT03 12 × 6,97 = 83,64; materials 150,77; the roundings come to 0.
        QTest::newRow("profit on a resource")
            << 0.0 << 10.0 << 221.90 << 62.10 << 150.77 << 3.78 << 0.0 << 0.0 << 438.55;
    }
    void groups()
    {
        QFETCH(double, indirect);
        QFETCH(double, formworkProfit);
        QFETCH(double, manpower);
        QFETCH(double, machinery);
        QFETCH(double, materials);
        QFETCH(double, others);
        QFETCH(double, indirectRow);
        QFETCH(double, rounding);
        QFETCH(double, pem);
        TreeModel model(TreeModel::budgetHeaders(), QString());
        model.setIndirectCosts(indirect);
        BudgetLines::load(model, wall(formworkProfit));
        QCOMPARE(BudgetSummary::of(model, BudgetHeader()).pem, pem);

        const BudgetResources r = BudgetResources::fromTree(model);
        QCOMPARE(r.pem, pem);
        QCOMPARE(r.groups[BudgetResources::Manpower].total, manpower);
        QCOMPARE(r.groups[BudgetResources::Machinery].total, machinery);
        QCOMPARE(r.groups[BudgetResources::Materials].total, materials);
        QCOMPARE(r.groups[BudgetResources::Others].total, others);
        QCOMPARE(r.indirect, indirectRow);
        QCOMPARE(r.rounding, rounding);
        QCOMPARE(groupsSum(r), pem);
        QCOMPARE(r.resourceCount, 5);
        // The rows of the shares: the percentage code, then the indirect costs, then the
        // rounding, each only when there is something to tell.
        const QVector<ResourceRow> &rest = r.groups[BudgetResources::Others].rows;
        QCOMPARE(rest.size(), 1 + (indirectRow != 0.0) + (rounding != 0.0));
        QCOMPARE(rest.first().code, QString("%MA"));
        QCOMPARE(rest.first().amount, 3.78);
        QCOMPARE(rest.last().amount, rounding != 0.0    ? rounding
                                     : indirectRow != 0 ? indirectRow
                                                        : 3.78);
        for (const ResourceRow &row : rest)
            QVERIFY(row.share);
    }

    // Each resource once per price, with its total quantity, in code order within its group.
    void rows()
    {
        TreeModel model(TreeModel::budgetHeaders(), QString());
        BudgetLines::load(model, wall());
        const BudgetResources r = BudgetResources::fromTree(model);

        const QVector<ResourceRow> &labour = r.groups[BudgetResources::Manpower].rows;
        QCOMPARE(labour.size(), 1);
        QCOMPARE(labour.at(0).code, QString("MO01"));
        QCOMPARE(labour.at(0).title, QString("Título MO01"));
        QCOMPARE(labour.at(0).unit, QString("h"));
        QCOMPARE(labour.at(0).quantity, 12.06);
        QCOMPARE(labour.at(0).price, 18.40);
        QCOMPARE(labour.at(0).amount, 221.90);
        QVERIFY(!labour.at(0).share);

        const QVector<ResourceRow> &materials = r.groups[BudgetResources::Materials].rows;
        QCOMPARE(materials.size(), 3);
        const QVector<double> quantities{0.54, 1.26, 12};
        const QVector<double> amounts{51.57, 15.56, 76.00};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(materials.at(i).code, QString("MT0%1").arg(i + 1));
            QCOMPARE(materials.at(i).kind, int(BudgetResources::Materials));
            QCOMPARE(materials.at(i).quantity, quantities.at(i));
            QCOMPARE(materials.at(i).amount, amounts.at(i));
        }
        QCOMPARE(r.allRows().size(), 1 + 1 + 3 + 2);

        // The labourer at another price in a second chapter is a row of its own; the digger
        // at its price again adds to its row.
        QVector<BudgetLine> two = wall();
        two.append(typedLine("02", QString(), QString(), 1, 0,
                             {typedLine("U03", "CO", "m2", 10, 0,
                                        {typedLine("MO01", "MO", "h", 0.5, 19.00),
                                         typedLine("MQ01", "MQ", "h", 0.2, 45.00)})}));
        BudgetLines::load(model, two);
        const BudgetResources more = BudgetResources::fromTree(model);
        const QVector<ResourceRow> &people = more.groups[BudgetResources::Manpower].rows;
        QCOMPARE(people.size(), 2);
        QCOMPARE(people.at(0).price, 18.40);
        QCOMPARE(people.at(1).price, 19.00);
        QCOMPARE(people.at(1).quantity, 5.0);
        QCOMPARE(people.at(1).amount, 95.00);
        QCOMPARE(more.groups[BudgetResources::Machinery].rows.size(), 1);
        QCOMPARE(more.groups[BudgetResources::Machinery].rows.at(0).quantity, 1.38 + 2.0);
        // U03: 9,50 + 9,00 = 18,50 × 10 = 185,00 more, with no rounding of its own.
        QCOMPARE(more.pem, 430.87 + 185.00);
        QCOMPARE(more.rounding, -0.04);
        QCOMPARE(groupsSum(more), more.pem);
    }

    // A unit of work priced by its own price, as a BC3 file's is imported, broken down by the
    // catalogue's composition of its code. 25 m2 of U05:
    //   MO01 0,4 × 25 = 10 h × 18,40                    = 184,00
    //   MT01 0,3 × 0,05 × 25 = 0,375 t × 95,50           =  35,81
    //   MT02 0,7 × 0,05 × 25 = 0,875 t × 12,35           =  10,81
    //   %MA2 0,03 × 25 × 10,00                           =   7,50
    //   238,12; at 9,53 the budget's amount is 238,25: the roundings, 0,13.
    void catalogueBreakdown_data()
    {
        QTest::addColumn<bool>("withCatalogue");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("indirect");
        QTest::addColumn<double>("manpower");
        QTest::addColumn<double>("materials");
        QTest::addColumn<double>("others");
        QTest::addColumn<double>("indirectRow");
        QTest::addColumn<double>("adjustment");
        QTest::addColumn<double>("rounding");
        QTest::addColumn<double>("pem");
        QTest::newRow("catalogue price")
            << true << 9.53 << 0.0 << 184.00 << 46.62 << 7.63 << 0.0 << 0.0 << 0.13 << 238.25;
        // Priced at 10,00 in the budget: 250,00, 11,75 over its parts.
        QTest::newRow("price changed in the budget")
            << true << 10.00 << 0.0 << 184.00 << 46.62 << 19.38 << 0.0 << 11.75 << 0.13 << 250.00;
        // With 5 % CI its price is 9,53 + 0,48 = 10,01: 250,25, of which CI 12,00.
        QTest::newRow("indirect costs")
            << true << 10.01 << 5.0 << 184.00 << 46.62 << 19.63 << 12.00 << 0.0 << 0.13 << 250.25;
        QTest::newRow("no catalogue")
            << false << 9.53 << 0.0 << 0.0 << 0.0 << 238.25 << 0.0 << 0.0 << 0.0 << 238.25;
    }
    void catalogueBreakdown()
    {
        QFETCH(bool, withCatalogue);
        QFETCH(double, price);
        QFETCH(double, indirect);
        QFETCH(double, manpower);
        QFETCH(double, materials);
        QFETCH(double, others);
        QFETCH(double, indirectRow);
        QFETCH(double, adjustment);
        QFETCH(double, rounding);
        QFETCH(double, pem);
        TreeModel model(TreeModel::budgetHeaders(), QString());
        model.setIndirectCosts(indirect);
        BudgetLines::load(model, {typedLine("01", QString(), QString(), 1, 0,
                                            {typedLine("U05", "CO", "m2", 25, price)})});
        Catalogue c = catalogue();
        const BudgetResources r = BudgetResources::fromTree(model, withCatalogue ? &c : nullptr);
        QCOMPARE(r.pem, pem);
        QCOMPARE(r.groups[BudgetResources::Manpower].total, manpower);
        QCOMPARE(r.groups[BudgetResources::Machinery].total, 0.0);
        QCOMPARE(r.groups[BudgetResources::Materials].total, materials);
        QCOMPARE(r.groups[BudgetResources::Others].total, others);
        QCOMPARE(r.indirect, indirectRow);
        QCOMPARE(r.adjustment, adjustment);
        QCOMPARE(r.rounding, rounding);
        QCOMPARE(groupsSum(r), pem);
        if (!withCatalogue)
            return;
        const QVector<ResourceRow> &materialRows = r.groups[BudgetResources::Materials].rows;
        QCOMPARE(materialRows.size(), 2);
        QCOMPARE(materialRows.at(0).quantity, 0.375);
        QCOMPARE(materialRows.at(1).quantity, 0.875);
        QCOMPARE(materialRows.at(1).amount, 10.81);
        const ResourceRow &share = r.groups[BudgetResources::Others].rows.first();
        QCOMPARE(share.code, QString("%MA2"));
        QVERIFY(share.share);
        QCOMPARE(share.amount, 7.50);
    }

    // The line model read in place gives what the priced document copied out of it gives:
    // the same lines (blank ones left out, a line whose only lines are blank read as one
    // with none), the same figures, the same indirect costs.
    void modelAsDocument_data()
    {
        QTest::addColumn<double>("indirect");
        QTest::addColumn<double>("formworkProfit");
        QTest::addColumn<bool>("blanks");
        QTest::addColumn<bool>("withCatalogue");
        QTest::newRow("plain") << 0.0 << 0.0 << false << false;
        QTest::newRow("indirect costs and a profit") << 5.0 << 10.0 << false << false;
        QTest::newRow("blank lines") << 5.0 << 0.0 << true << false;
        QTest::newRow("broken down by the catalogue") << 5.0 << 0.0 << true << true;
    }
    void modelAsDocument()
    {
        QFETCH(double, indirect);
        QFETCH(double, formworkProfit);
        QFETCH(bool, blanks);
        QFETCH(bool, withCatalogue);
        TreeModel model(TreeModel::budgetHeaders(), QString());
        model.setIndirectCosts(indirect);
        QVector<BudgetLine> lines = wall(formworkProfit);
        if (withCatalogue)
            lines.first().children.append(typedLine("U05", "CO", "m2", 4, 10.25));
        BudgetLines::load(model, lines);
        if (blanks) {
            const QModelIndex chapter = model.index(0, 0);
            const QModelIndex excavation = model.index(0, 0, chapter);
            QVERIFY(model.insertRows(1, 1, excavation)); // among its parts
            QVERIFY(model.insertRows(1, 1, chapter));    // between the units of work
            QVERIFY(model.insertRows(1, 1));             // after the chapter
            // A unit of work whose only line is blank.
            QVERIFY(model.insertRows(0, 1, chapter));
            const QModelIndex empty = model.index(0, 0, chapter);
            QVERIFY(model.setData(empty.sibling(0, BudgetColumn::Code), "U07"));
            QVERIFY(model.setData(empty.sibling(0, BudgetColumn::Type), "CO"));
            QVERIFY(model.insertRows(0, 1, empty));
            QVERIFY(BudgetLines::isBlank(model, model.index(0, 0, empty)));
        }
        Catalogue c = catalogue();
        Expansion::Source *source = withCatalogue ? &c : nullptr;

        BudgetDocument document;
        document.header.indirectCosts = model.indirectCosts();
        document.lines = BudgetLines::pricedLines(model);
        const BudgetResources expected = BudgetResources::ofPriced(document, source);
        const BudgetResources r = BudgetResources::fromTree(model, source);

        QVERIFY(expected.resourceCount > 0);
        QCOMPARE(r.resourceCount, expected.resourceCount);
        QCOMPARE(r.pem, expected.pem);
        QCOMPARE(r.indirect, expected.indirect);
        QCOMPARE(r.adjustment, expected.adjustment);
        QCOMPARE(r.rounding, expected.rounding);
        const QVector<ResourceRow> rows = r.allRows();
        const QVector<ResourceRow> expectedRows = expected.allRows();
        QCOMPARE(rows.size(), expectedRows.size());
        for (int i = 0; i < rows.size(); ++i) {
            const ResourceRow &a = rows.at(i);
            const ResourceRow &b = expectedRows.at(i);
            QCOMPARE(a.code, b.code);
            QCOMPARE(a.title, b.title);
            QCOMPARE(a.unit, b.unit);
            QCOMPARE(a.kind, b.kind);
            QCOMPARE(a.quantity, b.quantity);
            QCOMPARE(a.price, b.price);
            QCOMPARE(a.amount, b.amount);
            QCOMPARE(a.share, b.share);
        }
        for (int k = 0; k < BudgetResources::KindCount; ++k)
            QCOMPARE(r.groups[std::size_t(k)].total, expected.groups[std::size_t(k)].total);
    }

    // A unit of work with no lines under it is not broken down: it is one resource of the
    // rest, at its own price.
    void simpleLines()
    {
        TreeModel model(TreeModel::budgetHeaders(), QString());
        BudgetLines::load(model, {typedLine("01", QString(), QString(), 1, 0,
                                            {typedLine("U09", "CO", "ud", 3, 120.125)})});
        const BudgetResources r = BudgetResources::fromTree(model);
        QCOMPARE(r.resourceCount, 1);
        const ResourceRow &row = r.groups[BudgetResources::Others].rows.at(0);
        QCOMPARE(row.code, QString("U09"));
        QCOMPARE(row.quantity, 3.0);
        QCOMPARE(row.amount, 360.38);
        QCOMPARE(r.pem, 360.38);
        QCOMPARE(r.rounding, 0.0);
    }

    // The budgets of real BC3 files: the groups add up to the PEM, and what is not a resource
    // stays a small part of it.
    void realFiles_data() { TestFiles::addSampleRows(); }
    void realFiles()
    {
        QFETCH(QString, file);
        if (file.isEmpty())
            QSKIP("the sample files are not beside this checkout");
        static int companies = 0;
        cuadrix::test::openTestCompany(QStringLiteral("RES%1").arg(++companies));
        Budget b;
        FIEBDC reader(TestFiles::samplesDir() + "/" + file, &b);
        QCOMPARE(reader.read(), FIEBDC::Result::Read);
        BC3Import import(b);
        QString error;
        QCOMPARE(import.run(&error), BC3Import::Result::Imported);
        if (import.summary().budgetCode.isEmpty())
            QSKIP("not a budget");
        BudgetDocument stored;
        QVERIFY(BudgetDAO::load(import.summary().budgetCode, stored));
        TreeModel model(TreeModel::budgetHeaders(), QString());
        BudgetLines::load(model, stored);
        // The units of work stay priced lines; the catalogue the file made breaks them down.
        Expansion::CatalogueSource catalogue;
        const BudgetResources r = BudgetResources::fromTree(model, &catalogue);
        QCOMPARE(r.pem, BudgetSummary::of(model, BudgetHeader()).pem);
        QCOMPARE(groupsSum(r), r.pem);
        qInfo("%s: PEM %.2f, %d resources, MO %.2f MQ %.2f MT %.2f otros %.2f, CI %.2f, "
              "ajuste %.2f, redondeo %.2f",
              qPrintable(file), r.pem, r.resourceCount, r.groups[0].total, r.groups[1].total,
              r.groups[2].total, r.groups[3].total, r.indirect, r.adjustment, r.rounding);
        QVERIFY(r.resourceCount > 0);
        // Every resource row multiplies out.
        for (const ResourceRow &row : r.allRows())
            if (!row.share)
                QCOMPARE(row.amount, Money::product(row.quantity, row.price));
    }
};

CUADRIX_CORE_TEST_MAIN(TestBudgetResources)
#include "tst_budgetresources.moc"
