/*
 * Checks how ElementDAO stores catalogue elements and the parts of composed ones, against a
 * company database opened once for the whole class. Qt Test calls init before each test slot and
 * each data row, and init empties the two element tables, so codes and counts start from nothing.
 * Tests write through ElementDAO, read back through it or with SQL through DatabaseProbe, and
 * capture the log to see which failures are reported. Beyond plain reads and writes they cover
 * revisions, repricing, change signals, transactions and the list's filters.
 */
#include "coretestmain.h"
#include "databaseprobe.h"

#include "core/base/program.h"
#include "core/catalogue/elementclass.h"
#include "core/catalogue/listfilter.h"
#include "core/data/changes.h"
#include "core/data/connections.h"
#include "core/data/elementdao.h"
#include "core/data/statement.h"
#include "core/models/msqlquerymodel.h"

#include <QSignalSpy>

using namespace cuadrix::test;

namespace {
// Taken from the connection ElementDAO uses, so that the probes and TableMovedAway work on the
// same database as the calls being tested.
QString companyPath()
{
    return Connections::company().databaseName();
}

// An element with every column set to something of its own.
ElementDAO::ElementData fullElement(const QString &code, int type1 = 1, double purchase = 10.5)
{
    // The numeric fields from realPrice on all differ from one another, so a value read back from
    // the wrong column shows.
    ElementDAO::ElementData e;
    e.code = code;
    e.type = type1;
    e.kind = 1;
    e.title = "Título " + code;
    e.description = "<p>Texto</p>";
    e.familyId = "FAM";
    e.unitId = "m2";
    e.dateUpdate = QDate(2026, 5, 4);
    e.realPrice = 20.0;
    e.discount = 5.0;
    e.purchasePrice = purchase;
    e.benefit = 30.0;
    e.tax = 21.0;
    // Not the cost plus its benefit, which would be 10.5 × 1.30 = 13.65: create stores the price
    // it is given and works out none.
    e.salePrice = 25.5;
    e.barcode = "8412345678901";
    // The length of 6 is needed because of the zero byte: without it the array would end after the
    // G.
    e.image = QByteArray("\x89PNG\0\1", 6);
    e.state = true;
    e.manufacturer = "Fabricante";
    e.gamma = "Gama";
    e.weight = 1.5;
    e.height = 2.5;
    e.width = 3.5;
    e.length = 4.5;
    return e;
}

bool createProduct(const QString &code, int type1 = 1, double purchase = 10.5)
{
    return ElementDAO::create(fullElement(code, type1, purchase));
}

// Loads the whole catalogue with fillList, puts each filter on the column of the same position and
// returns the codes that pass. An empty filter lets everything through, and columns beyond the end
// of the list stay unfiltered.
QStringList listed(const QStringList &filters)
{
    // Declared before the filter model, and so destroyed after it: the filter model never outlives
    // its source.
    MSqlQueryModel model;
    ElementDAO::fillList(&model);
    ListFilterModel list;
    list.setSourceModel(&model);
    for (int column = 0; column < filters.size(); ++column)
        list.setFilter(column, filters.at(column));
    QStringList codes;
    for (int row = 0; row < list.rowCount(); ++row)
        codes << list.index(row, ElementDAO::ListCode).data().toString();
    // Sorted, so that the comparison does not depend on the order of the rows in the list.
    codes.sort();
    return codes;
}
} // namespace

class TestCatalogueDAO : public QObject
{
    Q_OBJECT

private slots:
    // The database stays in use for the whole run. init clears only ELEMENT and
    // ELEMENTCOMPOSITION, so a test that fills another table has to empty it itself.
    void initTestCase() { openTestCompany("B20000002"); }
    void init()
    {
        // Emptied with plain SQL, so that the clean start does not rely on the class being tested.
        DatabaseProbe probe(companyPath());
        probe.exec("DELETE FROM ELEMENT");
        probe.exec("DELETE FROM ELEMENTCOMPOSITION");
    }

    // One row for each class from 0 to 5, plus one number on either side of that range.
    void theClassTable_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("icon");
        QTest::addColumn<QString>("listIcon");
        QTest::newRow("0") << 0 << "CO"
                           << "Elemento compuesto" << true << ":/resources/icons/box.svg";
        QTest::newRow("1") << 1 << "MT"
                           << "Material" << true << ":/resources/icons/blocks.svg";
        QTest::newRow("2") << 2 << "MO"
                           << "Mano de obra" << true << ":/resources/icons/helmet.svg";
        QTest::newRow("3") << 3 << "MQ"
                           << "Maquinaria" << true << ":/resources/icons/gear.svg";
        // The icon and the list icon are separate answers: class 4 has no icon of its own but does
        // have one for the list.
        QTest::newRow("4") << 4 << "SC"
                           << "Subcontratados" << false << ":/resources/icons/percentage.svg";
        QTest::newRow("5") << 5 << "OT"
                           << "Otro" << false << "";
        // A number outside the range gives empty texts, not a default class.
        QTest::newRow("outside") << 6 << ""
                                 << "" << false << "";
        QTest::newRow("negative") << -1 << ""
                                  << "" << false << "";
    }
    void theClassTable()
    {
        QFETCH(int, type);
        QFETCH(QString, code);
        QFETCH(QString, label);
        QFETCH(bool, icon);
        QFETCH(QString, listIcon);
        QCOMPARE(ElementClasses::code(type), code);
        QCOMPARE(ElementClasses::label(type), label);
        QCOMPARE(!ElementClasses::icon(type).isEmpty(), icon);
        QCOMPARE(ElementClasses::listIcon(type), listIcon);
        // Numbers outside the range have no code, so there is nothing to look up in the other
        // direction.
        if (!code.isEmpty())
            QCOMPARE(ElementClasses::fromCode(code), type);
        QCOMPARE(ElementClasses::kindLabel(0), QString("Servicio"));
        QCOMPARE(ElementClasses::kindLabel(1), QString("Producto"));
    }

    // The short form of an element goes through its whole life: created, read, updated and
    // removed, with nothing logged on the way.
    void anElementRoundTrips()
    {
        LogCapture log;
        // The order of the short form is code, title, description, unit, class and cost. Fields
        // after these keep their defaults.
        ElementDAO::ElementData e{"E1", "Ladrillo", "<b>macizo</b>", "ud", 3, 0.35};
        QVERIFY(ElementDAO::create(e));
        QVERIFY(ElementDAO::exists("E1"));
        QVERIFY(ElementDAO::create({"E2", "Peón", "", "h", 2, 18.0}));
        DatabaseProbe probe(companyPath());
        // No kind was given, so it comes from the class: machinery (3) is stored as a product, 1,
        // and manpower (2) as a service, 0.
        QCOMPARE(probe.scalar("SELECT TYPE2 FROM ELEMENT WHERE CODE = 'E1'").toInt(), 1);
        QCOMPARE(probe.scalar("SELECT TYPE2 FROM ELEMENT WHERE CODE = 'E2'").toInt(), 0);
        ElementDAO::ElementData read;
        QVERIFY(ElementDAO::read("E1", read));
        QCOMPARE(read.code, QString("E1"));
        QCOMPARE(read.title, QString("Ladrillo"));
        QCOMPARE(read.description, QString("<b>macizo</b>"));
        QCOMPARE(read.unitId, QString("ud"));
        QCOMPARE(read.type, 3);
        QCOMPARE(ElementClasses::code(read.type), QString("MQ"));
        QCOMPARE(read.purchasePrice, 0.35);

        e.title = "Ladrillo hueco";
        e.purchasePrice = 0.2;
        QVERIFY(ElementDAO::update(e));
        QVERIFY(ElementDAO::read("E1", read));
        QCOMPARE(read.title, QString("Ladrillo hueco"));
        QCOMPARE(read.purchasePrice, 0.2);
        QVERIFY(ElementDAO::update({"NADIE", "x", "", "", 1, 0})); // no row: still true
        // An update that meets no row is not a failure, so it leaves no line in the log either.
        QVERIFY(log.lines().isEmpty());
        QVERIFY(ElementDAO::remove("E1"));
        QVERIFY(!ElementDAO::exists("E1"));
        // Outside a transaction ElementDAO must not leave the connection open after its work.
        QVERIFY(!Connections::company().isOpen());
    }

    // The three ways of reading differ on a missing code only in the log: read reports it, find
    // and load stay silent. All return false and leave the caller's element as it was, which is
    // why it is filled with values beforehand.
    void readingAMissingElement()
    {
        ElementDAO::ElementData e{"PREVIO", "t", "d", "u", 2, 1.0};
        LogCapture log;
        QVERIFY(!ElementDAO::read("NADA", e));
        // The label stands alone because a missing row is no SQL error, so there is no error text
        // to follow it.
        QCOMPARE(log.lines(), QStringList{"ElementDAO::read error: "});
        QCOMPARE(e.code, QString("PREVIO"));
        QCOMPARE(e.type, 2);

        // find is for codes that may not be there: no failure to log.
        log.clear();
        QVERIFY(!ElementDAO::find("NADA", e));
        QCOMPARE(e.code, QString("PREVIO"));
        QCOMPARE(e.type, 2);
        QVERIFY(!ElementDAO::load("NADA", e));
        QCOMPARE(e.title, QString("t"));
        QVERIFY(!ElementDAO::exists("NADA"));
        QVERIFY(log.lines().isEmpty());
    }

    // create has no problem text to hand back: a taken code shows as false and one log line per
    // attempt, for a full element and a short one alike.
    void aCodeIsStoredOnce()
    {
        QVERIFY(createProduct("P1"));
        LogCapture log;
        QVERIFY(!createProduct("P1"));
        QVERIFY(!ElementDAO::create({"P1", "x", "", "", 1, 0}));
        QCOMPARE(log.lines().size(), 2);
        QVERIFY(log.lines().at(0).startsWith("ElementDAO::create error: "));
        QVERIFY(log.lines().at(1).startsWith("ElementDAO::create error: "));
    }

    // Writes and reads back every column that fullElement fills, then replaces the element to see
    // what update does with fields left unset.
    void anElementRoundTripsWithEveryColumn()
    {
        QVERIFY(createProduct("P1"));
        ElementDAO::ElementData p;
        QVERIFY(ElementDAO::read("P1", p));
        QCOMPARE(p.type, 1);
        QCOMPARE(p.kind, 1);
        QCOMPARE(p.title, QString("Título P1"));
        QCOMPARE(p.description, QString("<p>Texto</p>"));
        QCOMPARE(p.familyId, QString("FAM"));
        QCOMPARE(p.unitId, QString("m2"));
        QCOMPARE(p.dateUpdate, QDate(2026, 5, 4));
        QCOMPARE(p.realPrice, 20.0);
        QCOMPARE(p.discount, 5.0);
        QCOMPARE(p.purchasePrice, 10.5);
        QCOMPARE(p.benefit, 30.0);
        QCOMPARE(p.tax, 21.0);
        QCOMPARE(p.salePrice, 25.5);
        QCOMPARE(p.barcode, QString("8412345678901"));
        QCOMPARE(p.image, QByteArray("\x89PNG\0\1", 6));
        QVERIFY(p.state);
        QCOMPARE(p.manufacturer, QString("Fabricante"));
        QCOMPARE(p.gamma, QString("Gama"));
        QCOMPARE(p.weight, 1.5);
        QCOMPARE(p.height, 2.5);
        QCOMPARE(p.width, 3.5);
        QCOMPARE(p.length, 4.5);
        // fullElement sets no creation date, so this one was filled in when the element was
        // stored.
        QCOMPARE(p.createdAt, QDate::currentDate());

        // update writes the whole element, not just what differs: the image is not set here, so
        // the stored one is lost. A caller who wants to keep a column has to read the element
        // first.
        ElementDAO::ElementData changed{"P1", "Nuevo", "", "ud", 0, 3};
        changed.kind = 0;
        changed.dateUpdate = QDate(2026, 6, 1);
        changed.realPrice = 1;
        changed.discount = 2;
        changed.benefit = 4;
        changed.tax = 10;
        changed.salePrice = 5;
        changed.state = false;
        QVERIFY(ElementDAO::update(changed));
        QVERIFY(ElementDAO::read("P1", p));
        QCOMPARE(p.type, 0);
        QCOMPARE(p.title, QString("Nuevo"));
        QVERIFY(!p.state);
        QVERIFY(p.image.isEmpty());
        QCOMPARE(p.unitId, QString("ud"));
        QVERIFY(ElementDAO::find("P1", p));
        QCOMPARE(p.title, QString("Nuevo"));
        QVERIFY(ElementDAO::exists("P1"));
        QVERIFY(ElementDAO::remove("P1"));
        QVERIFY(!ElementDAO::exists("P1"));
    }

    // What an exchange file brings (title, text, unit, class, price) changes only that.
    void anExchangedUpdateKeepsTheFirmsColumns()
    {
        QVERIFY(createProduct("P1"));
        // Unlike update, this leaves the remaining columns alone. The sale price stays at 25.5
        // although the cost goes from 10.5 to 7.25, so nothing is repriced here.
        QVERIFY(ElementDAO::updateExchanged({"P1", "Del archivo", "Texto", "ud", 3, 7.25}));
        ElementDAO::ElementData p;
        QVERIFY(ElementDAO::read("P1", p));
        QCOMPARE(p.title, QString("Del archivo"));
        QCOMPARE(p.description, QString("Texto"));
        QCOMPARE(p.unitId, QString("ud"));
        QCOMPARE(p.type, 3);
        QCOMPARE(p.purchasePrice, 7.25);
        QCOMPARE(p.salePrice, 25.5);
        QCOMPARE(p.barcode, QString("8412345678901"));
        QCOMPARE(p.image, QByteArray("\x89PNG\0\1", 6));
        QCOMPARE(p.familyId, QString("FAM"));
    }

    // The kind is the class's unless one is given: services are manpower and subcontracted work.
    void theKindFollowsTheClassUnlessGiven_data()
    {
        // A given kind of -1 means none was given. In the stored column 1 is a product and 0 a
        // service.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("stored");
        QTest::newRow("composed") << 0 << -1 << 1;
        QTest::newRow("material") << 1 << -1 << 1;
        QTest::newRow("manpower") << 2 << -1 << 0;
        QTest::newRow("machinery") << 3 << -1 << 1;
        QTest::newRow("subcontracted") << 4 << -1 << 0;
        QTest::newRow("other") << 5 << -1 << 1;
        // The given kind wins: by its class alone a material would be stored as 1.
        QTest::newRow("a material given as a service") << 1 << 0 << 0;
    }
    void theKindFollowsTheClassUnlessGiven()
    {
        QFETCH(int, type);
        QFETCH(int, given);
        QFETCH(int, stored);
        ElementDAO::ElementData e{"K", "k", "", "", type, 1};
        e.kind = given;
        QVERIFY(ElementDAO::create(e));
        // Read with SQL, to see the stored column itself and not what ElementDAO makes of it.
        QCOMPARE(DatabaseProbe(companyPath())
                     .scalar("SELECT TYPE2 FROM ELEMENT WHERE CODE = 'K'")
                     .toInt(),
                 stored);
    }

    // An element and its parts travel together: one load, one save in one transaction.
    // An element read before someone saved it, or before an import or a price update wrote it,
    // is not saved over what they wrote; read again, it is.
    void anElementSavedMeanwhileIsRefused()
    {
        // The revision rises with each write: 1 when created, 2 after the first save, 3 after the
        // import and 4 after the last save. A save must carry the revision that is stored; an
        // older one is refused.
        ElementDAO::ElementData brick{"LADR", "Ladrillo", "", "ud", 1, 0.25};
        QString problem;
        int revision = 0;
        QVERIFY2(ElementDAO::save(brick, true, &problem, nullptr, &revision), qPrintable(problem));
        QCOMPARE(revision, 1);
        ElementDAO::ElementData first, second;
        // Two copies of revision 1, as two users would hold them. The first to save wins.
        QVERIFY(ElementDAO::load("LADR", first));
        QVERIFY(ElementDAO::load("LADR", second));
        QCOMPARE(first.revision, 1);
        QCOMPARE(first.revisedBy, Program::userName());
        first.title = "Ladrillo perforado";
        QVERIFY(ElementDAO::save(first, false, &problem, nullptr, &revision));
        QCOMPARE(revision, 2);

        second.title = "Ladrillo macizo";
        Revisions::Conflict conflict;
        QVERIFY(!ElementDAO::save(second, false, &problem, &conflict));
        // The conflict brings back what is stored now, revision 2, while the refused copy still
        // comes from revision 1.
        QVERIFY(conflict.found);
        QCOMPARE(conflict.stored.revision, 2);
        QVERIFY2(problem.startsWith("Otro usuario") && problem.contains("este elemento"),
                 qPrintable(problem));
        ElementDAO::ElementData stored;
        QVERIFY(ElementDAO::load("LADR", stored));
        QCOMPARE(stored.title, QString("Ladrillo perforado"));

        // An import writes it: one more revision, no one's in particular.
        stored.purchasePrice = 0.31;
        // The import has to raise the revision as well; otherwise the older copy in first could be
        // saved over the new cost.
        QVERIFY(ElementDAO::updateExchanged(stored));
        // Emptied, so that what is checked next comes from this save and not from the one before.
        conflict = {};
        QVERIFY(!ElementDAO::save(first, false, &problem, &conflict));
        QCOMPARE(conflict.stored.revision, 3);
        // The earlier refusal spoke of another user. This write has no user to name, so the text
        // says that the element has changed since it was opened.
        QVERIFY2(problem.contains("ha cambiado desde que se abrió"), qPrintable(problem));
        // Loading again brings revision 3 into the copy, and with it the same save goes through.
        QVERIFY(ElementDAO::load("LADR", first));
        QVERIFY(ElementDAO::save(first, false, &problem, nullptr, &revision));
        QCOMPARE(revision, 4);
    }

    void anElementIsLoadedAndSavedWithItsParts()
    {
        // Counts the announcements: a save with its parts makes one, however many rows it writes,
        // and a refused save makes none.
        QSignalSpy changed(Changes::instance(), &Changes::elementsChanged);
        ElementDAO::ElementData wall{"MURO", "Muro", "", "m2", 0, 12};
        wall.parts = {{"LAD", 50}, {"MO1", 0.5}, {QString(), 3}}; // an empty line is no part
        QString problem;
        QVERIFY2(ElementDAO::save(wall, true, &problem), qPrintable(problem));
        QCOMPARE(changed.count(), 1); // once, after the commit
        ElementDAO::ElementData back;
        QVERIFY(ElementDAO::load("MURO", back));
        QCOMPARE(back.title, QString("Muro"));
        QCOMPARE(back.parts.size(), 2);
        QCOMPARE(back.parts.at(0).elementCode, QString("LAD"));
        QCOMPARE(back.parts.at(1).amount, 0.5);

        // A stored one keeps exactly the parts it is saved with.
        back.parts = {{"MO1", 2}};
        // The parts given replace the stored ones and are not merged with them: LAD disappears,
        // and MO1 goes from 0.5 to 2.
        QVERIFY(ElementDAO::save(back, false, &problem));
        QVERIFY(ElementDAO::load("MURO", back));
        QCOMPARE(back.parts.size(), 1);
        QCOMPARE(back.parts.first().amount, 2.0);

        // A taken code is refused before anything is written.
        ElementDAO::ElementData copy{"MURO", "Otro", "", "m2", 0, 1};
        copy.parts = {{"LAD", 9}};
        // Drops the signals of the two saves above, so that the count at the end belongs to the
        // refused one alone.
        changed.clear();
        // The true says that the element is new, which is what makes an existing code an error.
        // With false, as above, save expects a stored element.
        QVERIFY(!ElementDAO::save(copy, true, &problem));
        QVERIFY(problem.contains("Ya hay un elemento con el código «MURO»"));
        QVERIFY(ElementDAO::load("MURO", back));
        QCOMPARE(back.title, QString("Muro"));
        QCOMPARE(back.parts.size(), 1);
        QCOMPARE(changed.count(), 0);

        // A simple element keeps no parts.
        ElementDAO::ElementData brick{"LAD", "Ladrillo", "", "ud", 1, 0.3};
        brick.parts = {{"MO1", 1}};
        // Only class 0 is composed. For a material the parts are dropped without complaint, and
        // the save still succeeds.
        QVERIFY(ElementDAO::save(brick, true, &problem));
        QVERIFY(ElementDAO::getComposition("LAD").isEmpty());
        QVERIFY(!ElementDAO::save({"", "Sin código", "", "", 1, 0}, true, &problem));
        QCOMPARE(problem, QString("Escriba el código del elemento."));
    }

    // A failing part takes the element with it.
    void aSaveThatFailsHalfWayWritesNothing()
    {
        ElementDAO::ElementData wall{"MURO", "Muro", "", "m2", 0, 12};
        wall.parts = {{"LAD", 50}};
        QString problem;
        {
            // With this table away the element can be written but its parts cannot, so the failure
            // comes in the middle of the save. The inner block limits how long the table is
            // missing: it must be back before init and later tests need it.
            TableMovedAway broken(companyPath(), "ELEMENTCOMPOSITION");
            QVERIFY(!ElementDAO::save(wall, true, &problem));
        }
        QCOMPARE(problem, QString("No se ha podido escribir la composición."));
        // The element was written before its parts failed, so it is absent only because the
        // transaction was undone.
        QVERIFY(!ElementDAO::exists("MURO"));
    }

    void theCatalogueListsItsCodesAndUsers()
    {
        // In an empty catalogue the numbering starts at 1.
        QCOMPARE(ElementDAO::nextFreeCode(), QString("EL0000000001"));
        for (const char *code : {"EL0000000004", "EL00000000X9", "OTRO"})
            QVERIFY(ElementDAO::create({code, "x", "", "", 1, 0}));
        // The next code follows the highest number, not the first gap: 1 to 3 are free, yet 4
        // leads to 5. The code with an X among its digits and the one without the prefix do not
        // affect the count.
        QCOMPARE(ElementDAO::nextFreeCode(), QString("EL0000000005"));

        QVERIFY(ElementDAO::create({"C1", "c1", "", "", 0, 0}));
        QVERIFY(ElementDAO::create({"C2", "c2", "", "", 0, 0}));
        QVERIFY(ElementDAO::addCompositionElement("C1", "OTRO", 1));
        QVERIFY(ElementDAO::addCompositionElement("C1", "OTRO", 2)); // twice in one: one user
        QVERIFY(ElementDAO::addCompositionElement("C2", "OTRO", 1));
        QVERIFY(ElementDAO::addCompositionElement("C2", "C1", 1));
        // Counts composed elements, not rows: OTRO stands in three rows that belong to two
        // elements.
        QCOMPARE(ElementDAO::usersOf("OTRO"), 2);
        QCOMPARE(ElementDAO::usersOf("C1"), 1);
        QCOMPARE(ElementDAO::usersOf("C2"), 0);

        // Removing C2 takes its own part rows with it, so OTRO loses one user. The parts
        // themselves and the two rows of C1 stay.
        QVERIFY(ElementDAO::removeWithParts("C2"));
        QVERIFY(!ElementDAO::exists("C2"));
        QVERIFY(ElementDAO::getComposition("C2").isEmpty());
        QCOMPARE(ElementDAO::usersOf("OTRO"), 1);
        QCOMPARE(ElementDAO::getComposition("C1").size(), 2);
    }

    // Deleting a part takes it out of every composition, in the same transaction: the composed
    // elements that used it are priced again from what they keep, and so are those made of them.
    // Budgets keep their lines.
    void deletingAPartRepricesWhatUsedIt()
    {
        QVERIFY(ElementDAO::create({"LAD", "Ladrillo", "", "ud", 1, 0.35}));
        QVERIFY(ElementDAO::create({"MO1", "Oficial", "", "h", 2, 19.5}));
        // The starting prices agree with the parts added below: 50 × 0.35 + 0.6 × 19.50 = 29.20,
        // and with 10 % benefit 32.12. FACH, made of two of these, costs 58.40.
        ElementDAO::ElementData wall{"MURO", "Muro", "", "m2", 0, 29.2};
        wall.benefit = 10;
        wall.salePrice = 32.12;
        QVERIFY(ElementDAO::create(wall));
        QVERIFY(ElementDAO::addCompositionElement("MURO", "LAD", 50));
        QVERIFY(ElementDAO::addCompositionElement("MURO", "MO1", 0.6));
        QVERIFY(ElementDAO::create({"FACH", "Fachada", "", "m2", 0, 58.4}));
        QVERIFY(ElementDAO::addCompositionElement("FACH", "MURO", 2));
        DatabaseProbe probe(companyPath());
        // Three lines in two budgets: LAD appears twice in the first, which usage has to list only
        // once.
        QVERIFY(
            probe.exec("INSERT INTO SALEPROPOSALDATA (ID, SALEDOCUMENT_CODE, ELEMENT_CODE) "
                       "VALUES (1, '(PRO1)', 'LAD'), (2, '(PRO1)', 'LAD'), (1, '(PRO2)', 'LAD')"));

        // Only direct users are named: FACH contains LAD through MURO and is not in the list,
        // although its price will change too.
        const ElementDAO::Usage used = ElementDAO::usage("LAD");
        QCOMPARE(used.composed.size(), 1);
        QCOMPARE(used.composed.first(), qMakePair(QString("MURO"), QString("Muro")));
        QCOMPARE(used.budgets, QStringList({"(PRO1)", "(PRO2)"}));

        // The spy starts after the setup, so the one signal counted is that of the removal, even
        // though it changes three elements.
        QSignalSpy changed(Changes::instance(), &Changes::elementsChanged);
        QVERIFY(ElementDAO::removeWithParts("LAD"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(!ElementDAO::exists("LAD"));
        // Asked by part code with SQL, because getComposition looks rows up by the composed
        // element.
        QCOMPARE(probe.scalar("SELECT COUNT(*) FROM ELEMENTCOMPOSITION WHERE ELEMENT_CODE = 'LAD'")
                     .toInt(),
                 0);
        ElementDAO::ElementData e;
        QVERIFY(ElementDAO::read("MURO", e));
        QCOMPARE(e.purchasePrice, 11.7); // 0,6 × 19,50
        QCOMPARE(e.salePrice, 12.87);    // with its 10 %
        QVERIFY(ElementDAO::read("FACH", e));
        // 2 × 11.70, the new cost of MURO. Repricing has to go upwards from the parts: with FACH
        // done before MURO, the old 29.20 would still be counted.
        QCOMPARE(e.purchasePrice, 23.4);
        QCOMPARE(probe.scalar("SELECT COUNT(*) FROM SALEPROPOSALDATA WHERE ELEMENT_CODE = 'LAD'")
                     .toInt(),
                 3);
        // init does not empty this table, so its rows would stay for the tests that follow.
        QVERIFY(probe.exec("DELETE FROM SALEPROPOSALDATA"));
    }

    // The list's filters match what it shows, ignoring case and accents, and their operators
    // do what they say.
    void theListFiltersAsItShows_data()
    {
        // Filters go by column position: class, kind, code, title and cost come first, and the
        // seventh is whether the element is active.
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QStringList>("codes");
        // Everything the test creates, in the sorted order that listed returns.
        const QStringList all = {"A_1", "B%2", "GRU", "MO1", "MQ1", "OFF"};
        QTest::newRow("none") << QStringList{} << all;
        QTest::newRow("class by label") << QStringList{"Maquinaria"} << QStringList{"GRU", "MQ1"};
        QTest::newRow("class by code") << QStringList{"MO "} << QStringList{"MO1"};
        QTest::newRow("kind") << QStringList{"", "Servicio"} << QStringList{"MO1"};
        // In SQL LIKE the underscore and the percent sign are wildcards. Here they are plain text,
        // so each finds only the code that contains it.
        QTest::newRow("an underscore is itself") << QStringList{"", "", "_"} << QStringList{"A_1"};
        QTest::newRow("a percent sign is itself") << QStringList{"", "", "%"} << QStringList{"B%2"};
        // No code contains one, so the right answer is an empty list, not an error or the full
        // list.
        QTest::newRow("a backslash is itself") << QStringList{"", "", "\\"} << QStringList{};
        QTest::newRow("title, any case")
            << QStringList{"", "", "", "LADRILLO"} << QStringList{"A_1", "B%2"};
        QTest::newRow("without its accent")
            << QStringList{"", "", "", "grua"} << QStringList{"GRU"};
        QTest::newRow("accented, in capitals")
            << QStringList{"", "", "", "GRÚA"} << QStringList{"GRU"};
        // The comma is the decimal sign, as in the list. A dot groups thousands in 1.234,5 but is
        // taken as the decimal sign in 12.5, so both ways of typing find the same element.
        QTest::newRow("cost as shown") << QStringList{"", "", "", "", "12,5"} << QStringList{"MQ1"};
        QTest::newRow("cost in thousands")
            << QStringList{"", "", "", "", "1.234,5"} << QStringList{"GRU"};
        QTest::newRow("cost with the keypad's dot")
            << QStringList{"", "", "", "", "12.5"} << QStringList{"MQ1"};
        // Compared as numbers: 1234.5, 19 and 12.5 pass, while 1, 0.3 and 0.2 do not.
        QTest::newRow("greater than")
            << QStringList{"", "", "", "", ">12"} << QStringList{"GRU", "MO1", "MQ1"};
        // The limit itself is included: A_1 costs exactly 0.3.
        QTest::newRow("less or equal")
            << QStringList{"", "", "", "", "<=0,3"} << QStringList{"A_1", "B%2"};
        // Two dots between numbers make a range; 12.5 and 19 fall inside it.
        QTest::newRow("a range") << QStringList{"", "", "", "", "10..20"}
                                 << QStringList{"MO1", "MQ1"};
        QTest::newRow("equal to") << QStringList{"", "", "", "", "=19"} << QStringList{"MO1"};
        // Leaves out only the title Oficial, typed here in small letters: operators ignore case as
        // well.
        QTest::newRow("not equal to") << QStringList{"", "", "", "<>oficial"}
                                      << QStringList{"A_1", "B%2", "GRU", "MQ1", "OFF"};
        // An operator with nothing after it asks about empty cells: = finds titles left blank and
        // <> those filled in. All the elements here have a title, so the first finds none and the
        // second all.
        QTest::newRow("empty") << QStringList{"", "", "", "="} << QStringList{};
        QTest::newRow("not empty") << QStringList{"", "", "", "<>"} << all;
        QTest::newRow("inactive") << QStringList{"", "", "", "", "", "", "No"}
                                  << QStringList{"OFF"};
        QTest::newRow("two columns")
            << QStringList{"Material", "", "", "ladrillo"} << QStringList{"A_1", "B%2"};
    }
    void theListFiltersAsItShows()
    {
        QFETCH(QStringList, filters);
        QFETCH(QStringList, codes);
        // Created again for each data row, since init empties the tables before every one.
        QVERIFY(ElementDAO::create({"A_1", "Ladrillo macizo", "", "ud", 1, 0.3}));
        QVERIFY(ElementDAO::create({"B%2", "Ladrillo hueco", "", "ud", 1, 0.2}));
        QVERIFY(ElementDAO::create({"MO1", "Oficial", "", "h", 2, 19}));
        QVERIFY(ElementDAO::create({"MQ1", "Hormigonera", "", "h", 3, 12.5}));
        QVERIFY(ElementDAO::create({"GRU", "Grúa torre", "", "h", 3, 1234.5}));
        ElementDAO::ElementData off{"OFF", "Retirado", "", "ud", 5, 1};
        // The short form leaves an element active, so this is the only one that the filter for
        // inactive elements can find.
        off.state = false;
        QVERIFY(ElementDAO::create(off));
        QCOMPARE(listed(filters), codes);
    }

    void codesComeInTextOrder()
    {
        QVERIFY(ElementDAO::allCodes().isEmpty());
        for (const char *code : {"MAT2", "MAT10", "MAT1", "ALB"})
            QVERIFY(createProduct(code));
        // Text is compared character by character, so MAT10 comes before MAT2: 1 sorts before 2,
        // whatever digits follow.
        QCOMPARE(ElementDAO::allCodes(), QStringList({"ALB", "MAT1", "MAT10", "MAT2"}));
    }

    // Works on the part rows alone. None of these codes exists in ELEMENT, so adding a part does
    // not check that either element is there.
    void compositions()
    {
        QVERIFY(ElementDAO::getComposition("C1").isEmpty());
        QVERIFY(ElementDAO::addCompositionElement("C1", "P1", 2.5));
        QVERIFY(ElementDAO::addCompositionElement("C1", "P2", 0.75));
        QVERIFY(ElementDAO::addCompositionElement("C1", "P1", 1.0)); // a part twice: two rows
        QCOMPARE(ElementDAO::getComposition("C1").size(), 3);

        QVERIFY(ElementDAO::updateCompositionElement("C1", "P2", 4.0));
        // Reaches every row of the part: the two rows of P1, with 2.5 and 1.0, both become 3.0.
        // Rows have no identity of their own beyond the two codes.
        QVERIFY(ElementDAO::updateCompositionElement("C1", "P1", 3.0));
        QVERIFY(ElementDAO::updateCompositionElement("C1", "NO", 9.0)); // nothing, still true
        const QVector<ElementDAO::CompositionItem> items = ElementDAO::getComposition("C1");
        QCOMPARE(items.size(), 3);
        // Grouped by part, so that the check does not depend on the order in which the rows come
        // back.
        QMap<QString, QList<double>> amounts;
        for (const auto &item : items)
            amounts[item.elementCode] << item.amount;
        QCOMPARE(amounts.value("P1"), QList<double>({3.0, 3.0}));
        QCOMPARE(amounts.value("P2"), QList<double>({4.0}));
        QCOMPARE(ElementDAO::getAllCompositions().value("C1").size(), 3);

        QVERIFY(ElementDAO::removeCompositionElement("C1", "P2"));
        QCOMPARE(ElementDAO::getComposition("C1").size(), 2);
        // One call removes both rows of P1, just as one update changed both.
        QVERIFY(ElementDAO::removeCompositionElement("C1", "P1"));
        QVERIFY(ElementDAO::getComposition("C1").isEmpty());
        QVERIFY(ElementDAO::addCompositionElement("C2", "P1", 1));
        QVERIFY(ElementDAO::removeAllComposition("C2"));
        QVERIFY(ElementDAO::getComposition("C2").isEmpty());
    }

    // Each row names the table to move away, the call to make and how its log line must begin. An
    // empty label means that the call fails without logging.
    void failuresLogTheirLabels_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("label");
        const char *element = "ELEMENT";
        const char *parts = "ELEMENTCOMPOSITION";
        QTest::newRow("create") << element << "create"
                                << "ElementDAO::create error:";
        QTest::newRow("read") << element << "read"
                              << "ElementDAO::read error:";
        QTest::newRow("find") << element << "find"
                              << "ElementDAO::find error:";
        QTest::newRow("update") << element << "update"
                                << "ElementDAO::update error:";
        // Shares the label of update, so the log does not tell the two apart.
        QTest::newRow("update exchanged") << element << "update exchanged"
                                          << "ElementDAO::update error:";
        QTest::newRow("remove") << element << "remove"
                                << "ElementDAO::remove error:";
        QTest::newRow("exists") << element << "exists"
                                << "";
        QTest::newRow("codes") << element << "codes"
                               << "ElementDAO::allCodes error:";
        QTest::newRow("add") << parts << "add"
                             << "ElementDAO::addCompositionElement error:";
        QTest::newRow("remove part") << parts << "remove part"
                                     << "ElementDAO::removeCompositionElement error:";
        QTest::newRow("update part") << parts << "update part"
                                     << "ElementDAO::updateCompositionElement error:";
        QTest::newRow("remove all") << parts << "remove all"
                                    << "ElementDAO::removeAllComposition error:";
        QTest::newRow("parts") << parts << "parts"
                               << "";
        // usersOf reports under a general query label that does not name the method.
        QTest::newRow("users") << parts << "users"
                               << "Error ejecutando el query:";
    }
    void failuresLogTheirLabels()
    {
        QFETCH(QString, table);
        QFETCH(QString, operation);
        QFETCH(QString, label);
        // Without its table the statement fails with a real SQL error, unlike a code that is just
        // not there.
        TableMovedAway broken(companyPath(), table);
        ElementDAO::ElementData e{"E1", "t", "", "", 1, 0};
        // Every entry gives true only when the call worked, so one check serves them all. Calls
        // that return a list or a number are turned round: an empty list or a count of 0 reads as
        // false.
        const QMap<QString, std::function<bool()>> run = {
            {"create", [&] { return ElementDAO::create(e); }},
            {"read", [&] { return ElementDAO::read("E1", e); }},
            {"find", [&] { return ElementDAO::find("E1", e); }},
            {"update", [&] { return ElementDAO::update(e); }},
            {"update exchanged", [&] { return ElementDAO::updateExchanged(e); }},
            {"remove", [&] { return ElementDAO::remove("E1"); }},
            {"exists", [&] { return ElementDAO::exists("E1"); }},
            {"codes", [&] { return !ElementDAO::allCodes().isEmpty(); }},
            {"add", [&] { return ElementDAO::addCompositionElement("C", "E", 1); }},
            {"remove part", [&] { return ElementDAO::removeCompositionElement("C", "E"); }},
            {"update part", [&] { return ElementDAO::updateCompositionElement("C", "E", 1); }},
            {"remove all", [&] { return ElementDAO::removeAllComposition("C"); }},
            {"parts", [&] { return !ElementDAO::getComposition("C").isEmpty(); }},
            {"users", [&] { return ElementDAO::usersOf("C") > 0; }},
        };
        LogCapture log;
        QVERIFY(!run.value(operation)());
        if (label.isEmpty()) {
            QVERIFY(log.lines().isEmpty());
        } else {
            QCOMPARE(log.lines().size(), 1);
            // Only the beginning is compared, since the error text follows the label.
            QVERIFY2(log.lines().first().startsWith(label + " "), qPrintable(log.lines().first()));
        }
        // A failed statement has to close the connection just as a successful one does.
        QVERIFY(!Connections::company().isOpen());
    }

    void manyElementsInOneTransactionOrNone()
    {
        {
            // The calls to ElementDAO join the transaction open on this connection. If each
            // committed its own work, the fifty elements would still be there after the block.
            Transaction t(Connections::company());
            for (int i = 0; i < 50; ++i)
                QVERIFY(createProduct(QString("T%1").arg(i)));
            QVERIFY(ElementDAO::addCompositionElement("T0", "T1", 2));
        } // given up
        // Leaving the block without commit undoes everything, in both tables.
        QVERIFY(ElementDAO::allCodes().isEmpty());
        QVERIFY(ElementDAO::getComposition("T0").isEmpty());
        {
            Transaction t(Connections::company());
            // The same codes can be used again because the first attempt left none behind; a
            // single leftover would make create fail.
            for (int i = 0; i < 50; ++i)
                QVERIFY(createProduct(QString("T%1").arg(i)));
            // The commit is what makes the difference from the block above, and its result is
            // checked because it can fail too.
            QVERIFY(t.commit());
        }
        QCOMPARE(ElementDAO::allCodes().size(), 50);
    }
};

CUADRIX_CORE_TEST_MAIN(TestCatalogueDAO)
#include "tst_cataloguedao.moc"
