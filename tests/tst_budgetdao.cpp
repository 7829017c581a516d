#include "databaseprobe.h"
#include "coretestmain.h"

#include "core/data/budgetdao.h"
#include "core/data/connections.h"
#include "core/data/statement.h"

using namespace cuadrix::test;

namespace {
BudgetDAO::Data header(const QString &code)
{
    BudgetDAO::Data d;
    d.type = "P";
    d.code = code;
    d.title = "Reforma de baño";
    d.version = 2;
    d.customerCode = "C001";
    d.customerName = "Juana López";
    d.projectCode = "OB-7";
    d.projectTitle = "Calle Mayor 3";
    d.cost = 1200.5;
    d.price = 1890.25;
    d.tax = 21;
    d.state = "Abierto";
    d.stateNumber = 1;
    d.description = "<p>Con <b>azulejo</b></p>";
    d.validUntil = QDate(2027, 1, 31);
    d.deliveryDate = QDate(2027, 3, 1);
    d.createdBy = "ana";
    return d;
}

BudgetDAO::LineData line(const QString &code, int id, int parent, const QString &element)
{
    BudgetDAO::LineData l;
    l.id = id;
    l.documentCode = code;
    l.nodeIndex = QString::number(id);
    l.elementCode = element;
    l.elementType = "MT";
    l.elementIndex = parent;
    l.elementTitle = "Ladrillo " + element;
    l.elementDescription = "Descripción de " + element;
    l.unitAmount = 2.5;
    l.totalAmount = 7.5;
    l.unit = "m2";
    l.price = 12.34;
    l.benefit = 10;
    l.discount = 5;
    l.tax = 21;
    l.print = true;
    return l;
}

QString companyPath()
{
    return Connections::company().databaseName();
}
} // namespace

class TestBudgetDAO : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { openTestCompany("B10000001"); }
    void init()
    {
        DatabaseProbe probe(companyPath());
        probe.exec("DELETE FROM SALEPROPOSAL");
        probe.exec("DELETE FROM SALEPROPOSALDATA");
    }

    void aHeaderRoundTrips()
    {
        LogCapture log;
        QVERIFY(BudgetDAO::create(header("(PRO1)")));
        QVERIFY(!Connections::company().isOpen());
        BudgetDAO::Data d;
        QVERIFY(BudgetDAO::readByCode("(PRO1)", d));
        const BudgetDAO::Data w = header("(PRO1)");
        QVERIFY(d.id > 0);
        QCOMPARE(d.type, w.type);
        QCOMPARE(d.title, w.title);
        QCOMPARE(d.version, 2);
        QCOMPARE(d.customerCode, w.customerCode);
        QCOMPARE(d.customerName, w.customerName);
        QCOMPARE(d.projectCode, w.projectCode);
        QCOMPARE(d.projectTitle, w.projectTitle);
        QCOMPARE(d.cost, 1200.5);
        QCOMPARE(d.price, 1890.25);
        QCOMPARE(d.tax, 21);
        QCOMPARE(d.state, w.state);
        QCOMPARE(d.stateNumber, 1);
        QCOMPARE(d.description, w.description);
        QCOMPARE(d.createdAt, QDate::currentDate());
        QCOMPARE(d.validUntil, QDate(2027, 1, 31));
        QCOMPARE(d.deliveryDate, QDate(2027, 3, 1));
        QCOMPARE(d.createdBy, QString("ana"));
        QVERIFY(log.lines().isEmpty());
        QVERIFY(!Connections::company().isOpen());
    }

    void updateKeepsTheCreationButChangesTheRest()
    {
        QVERIFY(BudgetDAO::create(header("(PRO1)")));
        BudgetDAO::Data d;
        QVERIFY(BudgetDAO::readByCode("(PRO1)", d));
        d.title = "Reforma de cocina";
        d.code = "(PRO9)";
        d.price = 99.99;
        d.createdBy = "luis";
        d.validUntil = QDate();
        QVERIFY(BudgetDAO::update(d));
        BudgetDAO::Data back;
        QVERIFY(BudgetDAO::read(d.id, back));
        QCOMPARE(back.code, QString("(PRO9)"));
        QCOMPARE(back.title, QString("Reforma de cocina"));
        QCOMPARE(back.price, 99.99);
        QCOMPARE(back.createdBy, QString("ana"));
        QVERIFY(back.validUntil.isNull()); // a NULL date reads as a null date
        QVERIFY(!BudgetDAO::exists("(PRO1)"));
        QVERIFY(BudgetDAO::exists("(PRO9)"));
    }

    void missingRowsLeaveTheRecordUntouched()
    {
        BudgetDAO::Data d = header("(PRE)");
        LogCapture log;
        QVERIFY(!BudgetDAO::readByCode("(NADA)", d));
        QVERIFY(log.lines().isEmpty());
        QVERIFY(!BudgetDAO::read(4242, d));
        QCOMPARE(log.lines(), QStringList{"BudgetDAO::read error: "});
        QCOMPARE(d.code, QString("(PRE)"));
        QCOMPARE(d.title, QString("Reforma de baño"));
        QVERIFY(!BudgetDAO::exists("(NADA)"));
    }

    void aCodeIsStoredOnce()
    {
        QVERIFY(BudgetDAO::create(header("(PRO1)")));
        LogCapture log;
        QVERIFY(!BudgetDAO::create(header("(PRO1)")));
        QVERIFY(log.contains("BudgetDAO::create error: "));
        QVERIFY(log.lines().first().contains("UNIQUE"));
    }

    void failuresLogTheirLabels_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("label");
        QTest::newRow("update") << "SALEPROPOSAL" << "update" << "BudgetDAO::update error:";
        QTest::newRow("remove") << "SALEPROPOSAL" << "remove" << "BudgetDAO::remove error:";
        QTest::newRow("read") << "SALEPROPOSAL" << "read" << "BudgetDAO::read error:";
        QTest::newRow("createLine") << "SALEPROPOSALDATA" << "createLine" << "BudgetDAO::createLine error:";
        QTest::newRow("removeLines") << "SALEPROPOSALDATA" << "removeLines" << "BudgetDAO::removeLines error:";
    }
    void failuresLogTheirLabels()
    {
        QFETCH(QString, table);
        QFETCH(QString, operation);
        QFETCH(QString, label);
        TableMovedAway broken(companyPath(), table);
        LogCapture log;
        BudgetDAO::Data d;
        bool ok = true;
        if (operation == "update")
            ok = BudgetDAO::update(header("(X)"));
        else if (operation == "remove")
            ok = BudgetDAO::remove(1);
        else if (operation == "read")
            ok = BudgetDAO::read(1, d);
        else if (operation == "createLine")
            ok = BudgetDAO::createLine(line("(X)", 1, 0, "E1"));
        else
            ok = BudgetDAO::removeLines("(X)");
        QVERIFY(!ok);
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().first().startsWith(label + " "));
        QVERIFY(log.lines().first().size() > label.size() + 1); // with the driver's text
        QVERIFY(BudgetDAO::getLines("(X)").isEmpty());
        QVERIFY(BudgetDAO::getAll().isEmpty());
        QVERIFY(!Connections::company().isOpen());
    }

    void listsComeNewestFirstWithDefaults()
    {
        QVERIFY(BudgetDAO::create(header("(PRO1)")));
        QVERIFY(BudgetDAO::create(header("(PRO2)")));
        DatabaseProbe(companyPath()).exec("UPDATE SALEPROPOSAL SET CREATEDAT = '2026-01-01' WHERE CODE = '(PRO1)'");
        const QVector<BudgetDAO::Data> all = BudgetDAO::getAll();
        QCOMPARE(all.size(), 2);
        QCOMPARE(all.at(0).code, QString("(PRO2)"));
        QCOMPARE(all.at(1).code, QString("(PRO1)"));
        QCOMPARE(all.at(0).title, QString("Reforma de baño"));
        QCOMPARE(all.at(0).customerName, QString("Juana López"));
        QCOMPARE(all.at(0).price, 1890.25);
        QCOMPARE(all.at(0).state, QString("Abierto"));
        QCOMPARE(all.at(0).version, 1); // not read: the default
        QVERIFY(all.at(0).validUntil.isNull());
        QVERIFY(all.at(0).customerCode.isEmpty());
        QCOMPARE(BudgetDAO::getAllIds(), QVector<int>({all.at(0).id, all.at(1).id}));

        QVERIFY(BudgetDAO::remove(all.at(0).id));
        QCOMPARE(BudgetDAO::getAll().size(), 1);
    }

    void linesComeBackInTheOrderWrittenWithTheirParents()
    {
        // 1 chapter, 2 under it, 3 under 2, then a second chapter 4.
        QVERIFY(BudgetDAO::createLine(line("(PRO1)", 1, 0, "CAP1")));
        QVERIFY(BudgetDAO::createLine(line("(PRO1)", 2, 1, "E2")));
        QVERIFY(BudgetDAO::createLine(line("(PRO1)", 3, 2, "E3")));
        BudgetDAO::LineData unnumbered = line("(PRO1)", 0, 0, "CAP2");
        unnumbered.print = false;
        QVERIFY(BudgetDAO::createLine(unnumbered)); // takes the next position
        QVERIFY(BudgetDAO::createLine(line("(PRO2)", 0, 0, "OTRO")));

        const QVector<BudgetDAO::LineData> lines = BudgetDAO::getLines("(PRO1)");
        QCOMPARE(lines.size(), 4);
        QStringList codes;
        QList<int> ids, parents;
        for (const BudgetDAO::LineData &l : lines) {
            codes << l.elementCode;
            ids << l.id;
            parents << l.elementIndex;
        }
        QCOMPARE(codes, QStringList({"CAP1", "E2", "E3", "CAP2"}));
        QCOMPARE(ids, QList<int>({1, 2, 3, 4}));
        QCOMPARE(parents, QList<int>({0, 1, 2, 0}));
        const BudgetDAO::LineData &e3 = lines.at(2);
        QCOMPARE(e3.documentCode, QString("(PRO1)"));
        QCOMPARE(e3.version, 1);
        QCOMPARE(e3.nodeIndex, QString("3"));
        QCOMPARE(e3.elementType, QString("MT"));
        QCOMPARE(e3.elementTitle, QString("Ladrillo E3"));
        QCOMPARE(e3.elementDescription, QString("Descripción de E3"));
        QCOMPARE(e3.unitAmount, 2.5);
        QCOMPARE(e3.totalAmount, 7.5);
        QCOMPARE(e3.unit, QString("m2"));
        QCOMPARE(e3.price, 12.34);
        QCOMPARE(e3.benefit, 10.0);
        QCOMPARE(e3.discount, 5.0);
        QCOMPARE(e3.tax, 21.0);
        QVERIFY(e3.print);
        QVERIFY(!lines.at(3).print);
        QCOMPARE(e3.createdAt, QDate::currentDate());

        QVERIFY(BudgetDAO::removeLines("(PRO1)"));
        QVERIFY(BudgetDAO::getLines("(PRO1)").isEmpty());
        QCOMPARE(BudgetDAO::getLines("(PRO2)").size(), 1);
    }

    void removingAHeaderLeavesItsLines()
    {
        QVERIFY(BudgetDAO::create(header("(PRO1)")));
        QVERIFY(BudgetDAO::createLine(line("(PRO1)", 1, 0, "E1")));
        BudgetDAO::Data d;
        QVERIFY(BudgetDAO::readByCode("(PRO1)", d));
        QVERIFY(BudgetDAO::remove(d.id));
        QCOMPARE(BudgetDAO::getLines("(PRO1)").size(), 1);
    }

    void aSaveThatFailsHalfWayLeavesNothingBehind()
    {
        QVERIFY(BudgetDAO::create(header("(PRO1)")));
        QVERIFY(BudgetDAO::createLine(line("(PRO1)", 1, 0, "VIEJA")));
        {
            Transaction t(Connections::company());
            QVERIFY(BudgetDAO::removeLines("(PRO1)"));
            QVERIFY(BudgetDAO::createLine(line("(PRO1)", 1, 0, "NUEVA")));
            QVERIFY(Connections::company().isOpen()); // held by the transaction
            QVERIFY(!BudgetDAO::createLine(line("(PRO1)", 1, 0, "REPETIDA"))); // same position
            QVERIFY(!BudgetDAO::create(header("(PRO1)")));
        } // not committed
        QVERIFY(!Connections::company().isOpen());
        const QVector<BudgetDAO::LineData> lines = BudgetDAO::getLines("(PRO1)");
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().elementCode, QString("VIEJA"));
    }
};

CUADRIX_CORE_TEST_MAIN(TestBudgetDAO)
#include "tst_budgetdao.moc"
