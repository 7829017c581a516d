// The chapter tree of imported price databases: kept by the import, read a level at a time.

#include "bc3fixtures.h"
#include "coretestmain.h"
#include "testserver.h"

#include "core/data/cataloguetree.h"
#include "core/data/connections.h"
#include "core/data/elementdao.h"
#include "core/data/enterprisedao.h"
#include "core/data/statement.h"
#include "core/fiebdc/bc3import.h"
#include "core/fiebdc/fiebdc.h"
#include "core/models/cataloguetreemodel.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace cuadrix::test;

namespace {
int serial = 0;
QString newCompany(bool server, QString *why)
{
    EnterpriseDAO::Data d;
    d.name = QStringLiteral("Obras Duero %1, S.L.").arg(++serial);
    d.cif = QStringLiteral("B%1").arg(47000000 + serial);
    return makeCompany(server, d, why);
}

bool importFile(const QString &file, QString *error)
{
    Budget budget;
    FIEBDC reader(file, &budget);
    if (reader.read(error) == FIEBDC::Result::Failed)
        return false;
    BC3Import import(budget);
    import.setExisting(BC3Import::Existing::Update);
    return import.run(error) == BC3Import::Result::Imported;
}

// The tree under a chapter as "code" lines, indented two spaces a level; chapters end in "#".
void describe(int chapterId, int depth, QStringList *out)
{
    for (const CatalogueTree::Item &item : CatalogueTree::children(chapterId)) {
        *out << QString(2 * depth, QLatin1Char(' ')) + item.code +
                    (item.isChapter() ? QStringLiteral("#") : QString());
        if (item.isChapter())
            describe(item.chapterId, depth + 1, out);
    }
}

QStringList describeRoots()
{
    QStringList out;
    for (const CatalogueTree::Chapter &root : CatalogueTree::roots()) {
        out << root.code + QStringLiteral("##");
        describe(root.id, 1, &out);
    }
    return out;
}

// The same lines as a model shows them, every chapter opened and every page read; the
// elements without a chapter last, under "##".
QStringList describeModel(CatalogueTreeModel &model, const QModelIndex &parent = {}, int depth = 0)
{
    while (model.canFetchMore(parent))
        model.fetchMore(parent);
    QStringList out;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        const QString mark = !model.isChapter(index) ? QString() : depth == 0 ? "##" : "#";
        out << QString(2 * depth, QLatin1Char(' ')) + model.code(index) + mark;
        out << describeModel(model, index, depth + 1);
    }
    return out;
}

// What the model should show: describeRoots(), then the elements without a chapter.
QStringList describeCatalogue()
{
    QStringList out = describeRoots();
    const QVector<CatalogueTree::Item> loose = CatalogueTree::withoutChapter();
    if (!loose.isEmpty())
        out << QStringLiteral("##");
    for (const CatalogueTree::Item &item : loose)
        out << QStringLiteral("  ") + item.code;
    return out;
}

// `count` elements in no chapter, L00001 on, written last to first (a page is in code order
// whatever the order written); false when they cannot be written.
bool addLooseElements(int count)
{
    Transaction t(Connections::company());
    if (!t.isActive())
        return false;
    ElementDAO::ExchangeWriter writer;
    for (int i = count; i >= 1; --i) {
        ElementData e;
        e.code = QStringLiteral("L%1").arg(i, 5, 10, QChar('0'));
        e.title = QStringLiteral("Suelto %1").arg(i);
        e.unitId = QStringLiteral("ud");
        e.type = 1;
        if (!writer.create(e))
            return false;
    }
    return writer.flush() && t.commit();
}

int count(const QString &sql)
{
    Statement s(Connections::company(), sql, QString());
    return s.exec() && s.next() ? s.value(0).toInt() : -1;
}

} // namespace

class TestCatalogueTree : public QObject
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

    // Every unit of work under the chapter the file puts it in, in the file's order; each
    // chapter holds as many as the file gives it.
    void theFilesChaptersHoldTheirUnits_data()
    {
        QTest::addColumn<int>("chapters");
        QTest::addColumn<int>("perChapter");
        QTest::newRow("uno de uno") << 1 << 1;
        QTest::newRow("tres de cinco") << 3 << 5;
        QTest::newRow("doce de cuarenta") << 12 << 40;
    }
    void theFilesChaptersHoldTheirUnits()
    {
        QFETCH(int, chapters);
        QFETCH(int, perChapter);
        QTemporaryDir folder;
        const QString file = TestFiles::budget(folder.path(), "obra.bc3", chapters, perChapter);
        QString why;
        QVERIFY2(importFile(file, &why), qPrintable(why));

        QStringList expected{QStringLiteral("OBRA##")};
        for (int c = 1; c <= chapters; ++c) {
            expected << QStringLiteral("  CAP%1#").arg(c);
            for (int l = 1; l <= perChapter; ++l)
                expected << QStringLiteral("    U%1.%2").arg(c).arg(l);
        }
        QCOMPARE(describeRoots(), expected);

        const QVector<CatalogueTree::Chapter> roots = CatalogueTree::roots();
        QCOMPARE(roots.size(), 1);
        QCOMPARE(roots.first().title, QStringLiteral("Obra de pruebas obra.bc3"));
        const QVector<CatalogueTree::Item> top = CatalogueTree::children(roots.first().id);
        QCOMPARE(top.first().title, QStringLiteral("Capitulo 1"));
        const QVector<CatalogueTree::Item> units = CatalogueTree::children(top.first().chapterId);
        QCOMPARE(units.size(), perChapter);
        QCOMPARE(units.first().unit, QStringLiteral("m2"));
        QCOMPARE(units.first().title, QStringLiteral("Partida 1.1"));
        QVERIFY(units.first().price > 0.0);
        // The parts no chapter names are the elements without one.
        QStringList loose;
        for (const CatalogueTree::Item &item : CatalogueTree::withoutChapter())
            loose << item.code;
        QCOMPARE(loose.size(), 3 + perChapter + 3);
        QVERIFY(loose.contains("MO1") && loose.contains("MQ3") && !loose.contains("U1.1"));
    }

    // Elements without a chapter are read a page at a time, in code order, none missed or
    // read twice, the next page when the view asks for more.
    void looseElementsComeInPages()
    {
        const int count = 2 * CatalogueTreeModel::looseBatch + 500;
        QVERIFY(addLooseElements(count));
        CatalogueTreeModel model;
        const QModelIndex loose = model.index(model.rowCount() - 1, 0);
        QVERIFY(model.hasChildren(loose));
        QStringList read;
        for (const int expected :
             {CatalogueTreeModel::looseBatch, 2 * CatalogueTreeModel::looseBatch, count}) {
            QVERIFY(model.canFetchMore(loose));
            model.fetchMore(loose);
            QCOMPARE(model.rowCount(loose), expected);
        }
        // The last page was short: nothing more to read.
        QVERIFY(!model.canFetchMore(loose));
        for (int row = 0; row < model.rowCount(loose); ++row)
            read << model.code(model.index(row, 0, loose));
        QStringList codes;
        for (int i = 1; i <= count; ++i)
            codes << QStringLiteral("L%1").arg(i, 5, 10, QChar('0'));
        QCOMPARE(read, codes);
    }

    // The tree is a sound item model (QAbstractItemModelTester, which opens every chapter and
    // reads every page as a view would) while the catalogue changes under it and is read
    // again: empty, a price database, elements without a chapter past a page, a budget's
    // chapters beside it, and the budget imported again with fewer chapters. Each time it
    // shows what the catalogue holds.
    void theTreeModelStaysConsistent()
    {
        CatalogueTreeModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        QTemporaryDir folder;
        QString why;
        QVERIFY2(importFile(TestFiles::priceDatabase(folder.path()), &why), qPrintable(why));
        model.reload();
        QCOMPARE(describeModel(model), describeCatalogue());
        QVERIFY(addLooseElements(CatalogueTreeModel::looseBatch + 10));
        model.reload();
        const QStringList withLoose = describeModel(model);
        QCOMPARE(withLoose, describeCatalogue());
        QCOMPARE(withLoose.filter(QRegularExpression("^  L\\d{5}$")).size(),
                 CatalogueTreeModel::looseBatch + 10);
        QVERIFY2(importFile(TestFiles::budget(folder.path(), "a.bc3", 3, 4), &why),
                 qPrintable(why));
        model.reload();
        QCOMPARE(describeModel(model), describeCatalogue());
        QVERIFY2(importFile(TestFiles::budget(folder.path(), "a2.bc3", 2, 4), &why),
                 qPrintable(why));
        model.reload();
        const QStringList smaller = describeModel(model);
        QCOMPARE(smaller, describeCatalogue());
        QVERIFY(smaller.contains("  CAP2#") && !smaller.contains("  CAP3#"));
    }

    // Sub-chapters under their chapter, a unit in each chapter that holds it, a chapter no
    // other holds under the root, a part only a decomposition names under none.
    void nestedChaptersAndSharedUnits()
    {
        QTemporaryDir folder;
        QString why;
        QVERIFY2(importFile(TestFiles::priceDatabase(folder.path()), &why), qPrintable(why));
        QCOMPARE(describeRoots(),
                 QStringList({"BASE##", "  A#", "    A1#", "      U1", "      U2", "    A2#",
                              "      U3", "      U2", "  B#", "    U4", "  S#", "    U5"}));
        QStringList holders;
        for (const CatalogueTree::Chapter &c : CatalogueTree::chaptersOf("U2"))
            holders << c.code + ":" + c.title;
        QCOMPARE(holders, QStringList({"A1:Fabricas", "A2:Tabiques"}));
        QVERIFY(CatalogueTree::chaptersOf("P1").isEmpty());
        QCOMPARE(CatalogueTree::withoutChapter().size(), 1);
        QCOMPARE(CatalogueTree::withoutChapter().first().code, QStringLiteral("P1"));
        QCOMPARE(CatalogueTree::roots().first().title,
                 QStringLiteral("Base de precios de pruebas"));
    }

    // A second import of the same database replaces its tree; another database keeps its own
    // root beside it.
    void reimportReplacesAndDatabasesKeepTheirRoots()
    {
        QTemporaryDir folder;
        const QString first = TestFiles::budget(folder.path(), "a.bc3", 3, 4);
        QString why;
        QVERIFY2(importFile(first, &why), qPrintable(why));
        const QStringList once = describeRoots();
        const int chapterRows = count("SELECT COUNT(*) FROM CATALOGUECHAPTER");
        const int placeRows = count("SELECT COUNT(*) FROM CATALOGUECHAPTERELEMENT");
        QCOMPARE(chapterRows, 1 + 3);
        QCOMPARE(placeRows, 3 * 4);

        QVERIFY2(importFile(first, &why), qPrintable(why));
        QCOMPARE(describeRoots(), once);
        QCOMPARE(count("SELECT COUNT(*) FROM CATALOGUECHAPTER"), chapterRows);
        QCOMPARE(count("SELECT COUNT(*) FROM CATALOGUECHAPTERELEMENT"), placeRows);

        // The same root with fewer chapters now: the old ones go.
        const QString smaller = TestFiles::budget(folder.path(), "a2.bc3", 2, 4);
        QVERIFY2(importFile(smaller, &why), qPrintable(why));
        QCOMPARE(count("SELECT COUNT(*) FROM CATALOGUECHAPTER"), 1 + 2);
        QCOMPARE(count("SELECT COUNT(*) FROM CATALOGUECHAPTERELEMENT"), 2 * 4);

        QVERIFY2(importFile(TestFiles::priceDatabase(folder.path()), &why), qPrintable(why));
        const QVector<CatalogueTree::Chapter> roots = CatalogueTree::roots();
        QCOMPARE(roots.size(), 2);
        QCOMPARE(roots.at(0).code, QStringLiteral("OBRA"));
        QCOMPARE(roots.at(1).code, QStringLiteral("BASE"));
        QCOMPARE(CatalogueTree::children(roots.at(0).id).size(), 2);
        QCOMPARE(CatalogueTree::children(roots.at(1).id).size(), 3);
    }

    // A real file: every unit of work its chapters decompose into is under them, as many as
    // each chapter names.
    void aRealSampleIsReachable()
    {
        const QDir samples(QStringLiteral(CUADRIX_SOURCE_DIR "/../shared/bc3-samples"));
        const QString file = samples.filePath("xcfem_pyCost_PUEBLA-EE.bc3");
        if (!QFile::exists(file))
            QSKIP("no hay archivos BC3 de muestra");
        Budget budget;
        FIEBDC reader(file, &budget);
        QString why;
        QVERIFY(reader.read(&why) != FIEBDC::Result::Failed);
        QVERIFY2(importFile(file, &why), qPrintable(why));

        // What the file says, chapter by chapter: the concepts the catalogue did not take as
        // elements (marked chapters, and those that hold measurements) hold the elements they
        // decompose into.
        QSet<QString> elements;
        {
            Statement s(Connections::company(), QStringLiteral("SELECT CODE FROM ELEMENT"),
                        QString());
            QVERIFY(s.exec());
            while (s.next())
                elements.insert(s.value(0).toString());
        }
        QHash<QString, QStringList> expected;
        for (const Budget::Concept &c : qAsConst(budget.concepts)) {
            if (c.root || elements.contains(c.code))
                continue;
            for (const Budget::Decomposition &d : c.decomposition) {
                if (elements.contains(d.code))
                    expected[c.code] << d.code;
            }
        }
        QVERIFY(!expected.isEmpty());
        QHash<QString, QStringList> stored;
        const QVector<CatalogueTree::Chapter> roots = CatalogueTree::roots();
        QCOMPARE(roots.size(), 1);
        QCOMPARE(roots.first().code, budget.root);
        std::function<void(int, const QString &)> collect = [&](int id, const QString &code) {
            for (const CatalogueTree::Item &item : CatalogueTree::children(id)) {
                if (item.isChapter())
                    collect(item.chapterId, item.code);
                else
                    stored[code] << item.code;
            }
        };
        collect(roots.first().id, roots.first().code);
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
            QCOMPARE(stored.value(it.key()), it.value());
        int units = 0;
        for (const QStringList &codes : qAsConst(expected))
            units += codes.size();
        QCOMPARE(count("SELECT COUNT(*) FROM CATALOGUECHAPTERELEMENT"), units);
    }
};

CUADRIX_CORE_TEST_MAIN(TestCatalogueTree)
#include "tst_cataloguetree.moc"
