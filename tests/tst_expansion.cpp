/*
 * Expands codes into trees of lines and checks them as text, first against a source backed by a
 * table in memory and then against the element catalogue. Expansion::expand asks the source to
 * describe a line, takes its parts, goes down into them and reports the line as expanded. The
 * table source notes these calls in one list, so a test can compare their order as well as the
 * tree. Each test builds its own source, because the list is never emptied.
 */
#include "coretestmain.h"
#include "databaseprobe.h"

#include "core/budget/expansion.h"
#include "core/data/cataloguesource.h"
#include "core/data/elementdao.h"

using namespace cuadrix::test;

namespace {
// Parts from a table: "A" -> {{"B", 2}, {"C", 3}}; codes without parts are simple, priced 1.
class TableSource : public Expansion::Source
{
public:
    QHash<QString, QVector<Expansion::Part>> table;
    QSet<QString> unknown;
    // The answer given for a part met again on its own path: true leaves it as a bare line, false
    // drops it.
    bool keep = true;
    QStringList events; // what was asked, in order

    bool describe(Expansion::Line &l) override
    {
        // Noted before the check for unknown codes, so a refused code leaves its event too.
        events << "describe " + l.line.code;
        if (unknown.contains(l.line.code))
            return false;
        l.line.title = "Título " + l.line.code;
        // A key is enough to make a line composed, even when its list of parts is empty.
        l.composed = table.contains(l.line.code);
        if (!l.composed)
            l.line.unitPrice = 1;
        return true;
    }
    QVector<Expansion::Part> parts(const Expansion::Line &l) override
    {
        // value() gives an empty list for an absent code and adds no key, which would turn a
        // simple code into a composed one.
        return table.value(l.line.code);
    }
    void expanded(Expansion::Line &l) override { events << "expanded " + l.line.code; }
    bool keepCircular(const Expansion::Part &part, const QStringList &path) override
    {
        events << "circular " + part.code + " in " + path.join('>');
        return keep;
    }
};

// The tree as text: code(quantity)[children], "?" for a line the source does not know.
QString shape(const Expansion::Line &l)
{
    // The quantity prints in its shortest form, so a part B taken 0.5 times reads "B(0.5)" and one
    // taken twice "B(2)".
    QString text = l.line.code + (l.known ? "" : "?") + QString("(%1)").arg(l.line.quantity);
    if (!l.parts.isEmpty()) {
        QStringList parts;
        for (const Expansion::Line &p : l.parts)
            parts << shape(p);
        text += "[" + parts.join(' ') + "]";
    }
    return text;
}
} // namespace

class TestExpansion : public QObject
{
    Q_OBJECT

private slots:
    void partsAreDescribedAndExpandedInOrder()
    {
        TableSource s;
        // The third value of a part is its tag; C carries 1, which must reach the expanded line.
        s.table["A"] = {{"B", 2, 0}, {"C", 3, 1}};
        s.table["B"] = {{"D", 0.5, 0}};
        s.unknown = {"C"};
        const Expansion::Line a = Expansion::expand("A", 1, s);
        QCOMPARE(shape(a), QString("A(1)[B(2)[D(0.5)] C?(3)]"));
        // Depth first: B is closed only after D, and C starts after that. C is unknown, yet it is
        // reported as expanded too.
        QCOMPARE(s.events, QStringList({"describe A", "describe B", "describe D", "expanded D",
                                        "expanded B", "describe C", "expanded C", "expanded A"}));
        QCOMPARE(a.parts.at(1).tag, 1);
        QCOMPARE(a.parts.at(0).parts.at(0).line.unitPrice, 1.0);
        QVERIFY(a.composed);
        QVERIFY(!a.parts.at(1).known);

        // As budget lines: the parts are the children.
        const BudgetLine line = a.toBudgetLine();
        QCOMPARE(line.children.size(), 2);
        QCOMPARE(line.children.at(0).children.at(0).code, QString("D"));
        QCOMPARE(line.children.at(0).title, QString("Título B"));
    }

    // A part that contains itself is not expanded again: the source keeps it bare or drops it.
    void aCircularPartStops_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QString>("tree");
        // The table does know X, so its "?" shows that the repeated line was kept without being
        // described.
        QTest::newRow("kept bare") << true << "X(1)[Y(1)[X?(4) Z(1)]]";
        QTest::newRow("left out") << false << "X(1)[Y(1)[Z(1)]]";
    }
    void aCircularPartStops()
    {
        QFETCH(bool, keep);
        QFETCH(QString, tree);
        TableSource s;
        s.keep = keep;
        s.table["X"] = {{"Y", 1, 0}};
        s.table["Y"] = {{"X", 4, 0}, {"Z", 1, 1}};
        QCOMPARE(shape(Expansion::expand("X", 1, s)), tree);
        QVERIFY(s.events.contains("circular X in X>Y"));
        QVERIFY(s.events.contains("describe Z")); // the parts after it go on
    }

    void aTooDeepChainStops()
    {
        TableSource s;
        // No code repeats in N0 to N1000, so the one "circular" event can only come from the limit
        // on depth.
        for (int i = 0; i < 1000; ++i)
            s.table[QString("N%1").arg(i)] = {{QString("N%1").arg(i + 1), 1, 0}};
        // Dropping the part past the limit keeps it out of the depth counted below.
        s.keep = false;
        Expansion::Line l = Expansion::expand("N0", 1, s);
        int depth = 1;
        for (const Expansion::Line *p = &l; !p->parts.isEmpty(); p = &p->parts.first())
            ++depth;
        QCOMPARE(depth, Expansion::deepest + 1);
        QCOMPARE(s.events.filter("circular").size(), 1);
    }

    // The catalogue: a composed element of a composed element, as the budget form takes it.
    void theCatalogueGivesItsParts()
    {
        openTestCompany("B80000008");
        QVERIFY(ElementDAO::create({"MO1", "Oficial", "Oficial de primera", "h", 2, 19.5}));
        QVERIFY(ElementDAO::create({"MT1", "Ladrillo", "", "ud", 1, 0.35}));
        QVERIFY(ElementDAO::create({"MORT", "Mortero", "", "m3", 0, 0}));
        QVERIFY(ElementDAO::create({"MURO", "Muro", "", "m2", 0, 0}));
        QVERIFY(ElementDAO::addCompositionElement("MORT", "MO1", 0.2));
        QVERIFY(ElementDAO::addCompositionElement("MURO", "MT1", 50));
        QVERIFY(ElementDAO::addCompositionElement("MURO", "MORT", 0.03));
        // NADA has no element: the composition takes the code all the same, and the expansion
        // gives it as an unknown line and logs the failed read.
        QVERIFY(ElementDAO::addCompositionElement("MURO", "NADA", 1));
        Expansion::CatalogueSource catalogue;
        LogCapture log;
        const Expansion::Line muro = Expansion::expand("MURO", 1, catalogue);
        QCOMPARE(shape(muro), QString("MURO(1)[MT1(50) MORT(0.03)[MO1(0.2)] NADA?(1)]"));
        QVERIFY(log.contains("Failed to read element:"));
        QCOMPARE(muro.line.type, QString("CO"));
        QCOMPARE(muro.line.unit, QString("m2"));
        const Expansion::Line &mo = muro.parts.at(1).parts.at(0);
        QCOMPARE(mo.line.type, QString("MO"));
        QCOMPARE(mo.line.title, QString("Oficial"));
        QCOMPARE(mo.line.description, QString("Oficial de primera"));
        QCOMPARE(mo.line.unitPrice, 19.5);
        QVERIFY(!mo.composed);
        QCOMPARE(muro.parts.at(1).line.unitPrice, 0.0); // a composed one is priced by its parts
    }
};

CUADRIX_CORE_TEST_MAIN(TestExpansion)
#include "tst_expansion.moc"
