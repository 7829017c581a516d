#include "databaseprobe.h"
#include "coretestmain.h"

#include "core/catalogue/elementclass.h"
#include "core/data/connections.h"
#include "core/data/elementdao.h"
#include "core/data/productdao.h"
#include "core/data/statement.h"

using namespace cuadrix::test;

namespace {
QString companyPath()
{
    return Connections::company().databaseName();
}

bool createProduct(const QString &code, int type1 = 1, double purchase = 10.5)
{
    return ProductDAO::create(code, type1, 1, "Título " + code, "<p>Texto</p>", "FAM", "m2",
                              QDate(2026, 5, 4), 20.0, 5.0, purchase, 30.0, 21.0, 25.5,
                              "8412345678901", QByteArray("\x89PNG\0\1", 6), true, "Fabricante",
                              "Gama", 1.5, 2.5, 3.5, 4.5);
}

struct Product
{
    int type1 = -1, type2 = -1;
    QString title, description, familyId, unitId, barcode, manufacturer, gamma;
    QDate dateUpdate;
    double realPrice = -1, discount = -1, purchasePrice = -1, benefit = -1, tax = -1,
           salePrice = -1, weight = -1, height = -1, width = -1, length = -1;
    QByteArray image;
    bool state = false;

    bool read(const QString &code)
    {
        return ProductDAO::read(code, type1, type2, title, description, familyId, unitId,
                                dateUpdate, realPrice, discount, purchasePrice, benefit, tax,
                                salePrice, barcode, image, state, manufacturer, gamma, weight,
                                height, width, length);
    }
};
} // namespace

class TestCatalogueDAO : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { openTestCompany("B20000002"); }
    void init()
    {
        DatabaseProbe probe(companyPath());
        probe.exec("DELETE FROM ELEMENT");
        probe.exec("DELETE FROM ELEMENTCOMPOSITION");
    }

    void theClassTable_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("icon");
        QTest::addColumn<QString>("listIcon");
        QTest::newRow("0") << 0 << "CO" << "Elemento compuesto" << true << ":/resources/icons/box.svg";
        QTest::newRow("1") << 1 << "MT" << "Material" << true << ":/resources/icons/blocks.svg";
        QTest::newRow("2") << 2 << "MO" << "Mano de obra" << true << ":/resources/icons/helmet.svg";
        QTest::newRow("3") << 3 << "MQ" << "Maquinaria" << true << ":/resources/icons/gear.svg";
        QTest::newRow("4") << 4 << "SC" << "Subcontratados" << false << ":/resources/icons/percentage.svg";
        QTest::newRow("5") << 5 << "OT" << "Otro" << false << "";
        QTest::newRow("outside") << 6 << "" << "" << false << "";
        QTest::newRow("negative") << -1 << "" << "" << false << "";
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
        if (!code.isEmpty())
            QCOMPARE(ElementClasses::fromCode(code), type);
        QCOMPARE(ElementClasses::kindLabel(0), QString("Servicio"));
        QCOMPARE(ElementClasses::kindLabel(1), QString("Producto"));
    }

    void anElementRoundTrips()
    {
        LogCapture log;
        ElementDAO::ElementData e{"E1", "Ladrillo", "<b>macizo</b>", "ud", 3, 0.35};
        QVERIFY(ElementDAO::create(e));
        QVERIFY(ElementDAO::exists("E1"));
        QVERIFY(ElementDAO::create({"E2", "Peón", "", "h", 2, 18.0}));
        DatabaseProbe probe(companyPath());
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
        QVERIFY(log.lines().isEmpty());
        QVERIFY(ElementDAO::remove("E1"));
        QVERIFY(!ElementDAO::exists("E1"));
        QVERIFY(!Connections::company().isOpen());
    }

    void readingAMissingElement()
    {
        ElementDAO::ElementData e{"PREVIO", "t", "d", "u", 2, 1.0};
        LogCapture log;
        QVERIFY(!ElementDAO::read("NADA", e));
        QCOMPARE(log.lines(), QStringList{"ElementDAO::read error: "});
        QCOMPARE(e.code, QString("PREVIO"));
        QCOMPARE(e.type, 2);

        log.clear();
        Product p;
        QVERIFY(!p.read("NADA"));
        QCOMPARE(p.type1, -1);
        QString title = "antes", unit = "antes";
        QVERIFY(!ProductDAO::getElementBasicInfo("NADA", title, unit));
        QCOMPARE(title, QString("antes"));
        QVERIFY(!ProductDAO::exists("NADA"));
        QVERIFY(!ElementDAO::exists("NADA"));
        QVERIFY(log.lines().isEmpty());
    }

    void aCodeIsStoredOnce()
    {
        QVERIFY(createProduct("P1"));
        LogCapture log;
        QVERIFY(!createProduct("P1"));
        QVERIFY(!ElementDAO::create({"P1", "x", "", "", 1, 0}));
        QVERIFY(log.contains("Error creating product: "));
        QVERIFY(log.contains("ElementDAO::create error: "));
    }

    void aProductRoundTripsWithEveryColumn()
    {
        QVERIFY(createProduct("P1"));
        Product p;
        QVERIFY(p.read("P1"));
        QCOMPARE(p.type1, 1);
        QCOMPARE(p.type2, 1);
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

        QVERIFY(ProductDAO::update("P1", 0, 0, "Nuevo", "", "", "ud", QDate(2026, 6, 1), 1, 2, 3,
                                   4, 10, 5, "", QByteArray(), false, "", "", 0, 0, 0, 0));
        QVERIFY(p.read("P1"));
        QCOMPARE(p.type1, 0);
        QCOMPARE(p.title, QString("Nuevo"));
        QVERIFY(!p.state);
        QVERIFY(p.image.isEmpty());
        QString title, unit;
        QVERIFY(ProductDAO::getElementBasicInfo("P1", title, unit));
        QCOMPARE(title, QString("Nuevo"));
        QCOMPARE(unit, QString("ud"));
        QVERIFY(ProductDAO::exists("P1"));
        QVERIFY(ProductDAO::remove("P1"));
        QVERIFY(!ProductDAO::exists("P1"));
    }

    void codesComeInTextOrder()
    {
        QVERIFY(ProductDAO::getAllCodes().isEmpty());
        for (const char *code : {"MAT2", "MAT10", "MAT1", "ALB"})
            QVERIFY(createProduct(code));
        QCOMPARE(ProductDAO::getAllCodes(), QVector<QString>({"ALB", "MAT1", "MAT10", "MAT2"}));
    }

    void compositionsOfBothClasses()
    {
        QVERIFY(ElementDAO::getComposition("C1").isEmpty());
        QVERIFY(ElementDAO::addCompositionElement("C1", "P1", 2.5));
        QVERIFY(ProductDAO::addCompositionElement("C1", "P2", 0.75));
        QVERIFY(ElementDAO::addCompositionElement("C1", "P1", 1.0)); // a part twice: two rows
        QCOMPARE(ElementDAO::getComposition("C1").size(), 3);

        QVERIFY(ElementDAO::updateCompositionElement("C1", "P2", 4.0));
        QVERIFY(ProductDAO::updateCompositionElement("C1", "P1", 3.0));
        QVERIFY(ElementDAO::updateCompositionElement("C1", "NO", 9.0)); // nothing, still true
        const QVector<ElementDAO::CompositionItem> items = ElementDAO::getComposition("C1");
        QCOMPARE(items.size(), 3);
        QMap<QString, QList<double>> amounts;
        for (const auto &item : items)
            amounts[item.elementCode] << item.amount;
        QCOMPARE(amounts.value("P1"), QList<double>({3.0, 3.0}));
        QCOMPARE(amounts.value("P2"), QList<double>({4.0}));
        const auto pairs = ProductDAO::getComposition("C1");
        QCOMPARE(pairs.size(), 3);

        QVERIFY(ElementDAO::removeCompositionElement("C1", "P2"));
        QCOMPARE(ProductDAO::getComposition("C1").size(), 2);
        QVERIFY(ProductDAO::removeCompositionElement("C1", "P1"));
        QVERIFY(ProductDAO::getComposition("C1").isEmpty());
        QVERIFY(ProductDAO::addCompositionElement("C2", "P1", 1));
        QVERIFY(ElementDAO::removeAllComposition("C2"));
        QVERIFY(ProductDAO::addCompositionElement("C3", "P1", 1));
        QVERIFY(ProductDAO::removeAllComposition("C3"));
        QVERIFY(ElementDAO::getComposition("C2").isEmpty());
        QVERIFY(ElementDAO::getComposition("C3").isEmpty());
    }

    void failuresLogTheirLabels_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("label");
        const char *element = "ELEMENT";
        const char *parts = "ELEMENTCOMPOSITION";
        QTest::newRow("e create") << element << "e create" << "ElementDAO::create error:";
        QTest::newRow("e read") << element << "e read" << "ElementDAO::read error:";
        QTest::newRow("e update") << element << "e update" << "ElementDAO::update error:";
        QTest::newRow("e remove") << element << "e remove" << "ElementDAO::remove error:";
        QTest::newRow("e exists") << element << "e exists" << "";
        QTest::newRow("e add") << parts << "e add" << "ElementDAO::addCompositionElement error:";
        QTest::newRow("e remove part") << parts << "e remove part" << "ElementDAO::removeCompositionElement error:";
        QTest::newRow("e update part") << parts << "e update part" << "ElementDAO::updateCompositionElement error:";
        QTest::newRow("e remove all") << parts << "e remove all" << "ElementDAO::removeAllComposition error:";
        QTest::newRow("e parts") << parts << "e parts" << "";
        QTest::newRow("p create") << element << "p create" << "Error creating product:";
        QTest::newRow("p read") << element << "p read" << "Error reading product:";
        QTest::newRow("p update") << element << "p update" << "Error updating product:";
        QTest::newRow("p remove") << element << "p remove" << "Error deleting product:";
        QTest::newRow("p exists") << element << "p exists" << "Error checking product existence:";
        QTest::newRow("p basic") << element << "p basic" << "Error getting element basic info:";
        QTest::newRow("p codes") << element << "p codes" << "Error getting product codes:";
        QTest::newRow("p add") << parts << "p add" << "Error adding composition element:";
        QTest::newRow("p remove part") << parts << "p remove part" << "Error removing composition element:";
        QTest::newRow("p update part") << parts << "p update part" << "Error updating composition element:";
        QTest::newRow("p remove all") << parts << "p remove all" << "Error removing all composition elements:";
        QTest::newRow("p parts") << parts << "p parts" << "Error getting product composition:";
    }
    void failuresLogTheirLabels()
    {
        QFETCH(QString, table);
        QFETCH(QString, operation);
        QFETCH(QString, label);
        TableMovedAway broken(companyPath(), table);
        ElementDAO::ElementData e{"E1", "t", "", "", 1, 0};
        Product p;
        QString a, b;
        const QMap<QString, std::function<bool()>> run = {
            {"e create", [&] { return ElementDAO::create(e); }},
            {"e read", [&] { return ElementDAO::read("E1", e); }},
            {"e update", [&] { return ElementDAO::update(e); }},
            {"e remove", [&] { return ElementDAO::remove("E1"); }},
            {"e exists", [&] { return ElementDAO::exists("E1"); }},
            {"e add", [&] { return ElementDAO::addCompositionElement("C", "E", 1); }},
            {"e remove part", [&] { return ElementDAO::removeCompositionElement("C", "E"); }},
            {"e update part", [&] { return ElementDAO::updateCompositionElement("C", "E", 1); }},
            {"e remove all", [&] { return ElementDAO::removeAllComposition("C"); }},
            {"e parts", [&] { return !ElementDAO::getComposition("C").isEmpty(); }},
            {"p create", [&] { return createProduct("P1"); }},
            {"p read", [&] { return p.read("P1"); }},
            {"p update", [&] { return ProductDAO::update("P1", 0, 0, "", "", "", "", QDate(), 0, 0, 0, 0, 0, 0, "", QByteArray(), true, "", "", 0, 0, 0, 0); }},
            {"p remove", [&] { return ProductDAO::remove("P1"); }},
            {"p exists", [&] { return ProductDAO::exists("P1"); }},
            {"p basic", [&] { return ProductDAO::getElementBasicInfo("P1", a, b); }},
            {"p codes", [&] { return !ProductDAO::getAllCodes().isEmpty(); }},
            {"p add", [&] { return ProductDAO::addCompositionElement("C", "E", 1); }},
            {"p remove part", [&] { return ProductDAO::removeCompositionElement("C", "E"); }},
            {"p update part", [&] { return ProductDAO::updateCompositionElement("C", "E", 1); }},
            {"p remove all", [&] { return ProductDAO::removeAllComposition("C"); }},
            {"p parts", [&] { return !ProductDAO::getComposition("C").isEmpty(); }},
        };
        LogCapture log;
        QVERIFY(!run.value(operation)());
        if (label.isEmpty()) {
            QVERIFY(log.lines().isEmpty());
        } else {
            QCOMPARE(log.lines().size(), 1);
            QVERIFY2(log.lines().first().startsWith(label + " "), qPrintable(log.lines().first()));
        }
        QVERIFY(!Connections::company().isOpen());
    }

    void manyElementsInOneTransactionOrNone()
    {
        {
            Transaction t(Connections::company());
            for (int i = 0; i < 50; ++i)
                QVERIFY(createProduct(QString("T%1").arg(i)));
            QVERIFY(ElementDAO::addCompositionElement("T0", "T1", 2));
        } // given up
        QVERIFY(ProductDAO::getAllCodes().isEmpty());
        QVERIFY(ElementDAO::getComposition("T0").isEmpty());
        {
            Transaction t(Connections::company());
            for (int i = 0; i < 50; ++i)
                QVERIFY(createProduct(QString("T%1").arg(i)));
            QVERIFY(t.commit());
        }
        QCOMPARE(ProductDAO::getAllCodes().size(), 50);
    }
};

CUADRIX_CORE_TEST_MAIN(TestCatalogueDAO)
#include "tst_cataloguedao.moc"
