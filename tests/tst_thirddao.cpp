/*
 * Checks ThirdDAO against the real SQLite database of a test company. Records go in through the
 * DAO and come back through it, while a separate probe on the same database empties the table,
 * changes a value the DAO would not, or takes the table away. The tests fix what callers rely on:
 * which fields come back, what is left alone on failure, what is logged, and that the company
 * connection is closed afterwards. The table is emptied before each test, so the tests do not
 * depend on one another.
 */
#include "coretestmain.h"
#include "databaseprobe.h"

#include "core/data/connections.h"
#include "core/data/thirddao.h"

using namespace cuadrix::test;

namespace {
// Asked on each call and not kept, because the connection has its database name only once
// initTestCase() has opened the company.
QString companyPath()
{
    return Connections::company().databaseName();
}

// A record with nearly every field filled, several of them built from the arguments:
// client("Otra", "B2") has the nickname "Apodo Otra", the code "CL-B2" and the intra-community
// number "ESB2". The states 0, 2 and 0 differ from the 1 that getAll() gives, so a value that was
// stored can be told from one that was not read. The id and the creation date are left unset.
ThirdDAO::Data client(const QString &name, const QString &cif)
{
    ThirdDAO::Data d;
    d.form = "S.L.";
    d.cif = cif;
    d.name = name;
    d.nickname = "Apodo " + name;
    d.family = "Reformas";
    d.intraFc = "ES" + cif;
    d.state = 0;
    d.clientState = 2;
    d.clientCode = "CL-" + cif;
    d.clientAccount = "430000001";
    d.supplierState = 0;
    d.supplierCode = "";
    d.supplierAccount = "400000001";
    d.address = "Avda. del Puerto, 12";
    d.postcode = "46024";
    d.city = "Valencia";
    d.province = "Valencia";
    d.countryId = "ES";
    d.phone = "960000000";
    d.mobile = "611111111";
    d.fax = "960000001";
    d.email = "compras@ejemplo.es";
    d.webside = "ejemplo.es";
    d.paymentMethod = "Transferencia";
    d.paymentType = "30 días";
    // The length is given so that exactly these six bytes are taken. A byte above 127 and a line
    // end would show up any handling of the logo as text.
    d.logo = QByteArray("\x89PNG\r\n", 6);
    d.notePublic = "Nota pública";
    d.notePrivate = "Nota privada";
    d.updatedAt = QDate(2026, 12, 1);
    d.createdBy = "ana";
    return d;
}
} // namespace

class TestThirdDAO : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { openTestCompany("B30000003"); }
    // QTest runs this before each test function and each data row.
    void init() { DatabaseProbe(companyPath()).exec("DELETE FROM THIRD"); }

    void aThirdPartyRoundTrips()
    {
        // Set up before the first call, so that a successful create, exists and read are shown to
        // log nothing.
        LogCapture log;
        int id = 0;
        const ThirdDAO::Data w = client("Construcciones Ruiz", "B46000001");
        QVERIFY(ThirdDAO::create(w, &id));
        QVERIFY(id > 0);
        QVERIFY(ThirdDAO::exists(id));
        ThirdDAO::Data r;
        QVERIFY(ThirdDAO::read(id, r));
        QCOMPARE(r.id, id);
        QCOMPARE(r.form, w.form);
        QCOMPARE(r.cif, w.cif);
        QCOMPARE(r.name, w.name);
        QCOMPARE(r.nickname, w.nickname);
        QCOMPARE(r.family, w.family);
        QCOMPARE(r.intraFc, w.intraFc);
        QCOMPARE(r.state, 0);
        QCOMPARE(r.clientState, 2);
        QCOMPARE(r.clientCode, w.clientCode);
        QCOMPARE(r.clientAccount, w.clientAccount);
        QCOMPARE(r.supplierState, 0);
        QCOMPARE(r.supplierAccount, w.supplierAccount);
        QCOMPARE(r.address, w.address);
        QCOMPARE(r.postcode, w.postcode);
        QCOMPARE(r.city, w.city);
        QCOMPARE(r.province, w.province);
        QCOMPARE(r.countryId, w.countryId);
        QCOMPARE(r.phone, w.phone);
        QCOMPARE(r.mobile, w.mobile);
        QCOMPARE(r.fax, w.fax);
        QCOMPARE(r.email, w.email);
        QCOMPARE(r.webside, w.webside);
        QCOMPARE(r.paymentMethod, w.paymentMethod);
        QCOMPARE(r.paymentType, w.paymentType);
        QCOMPARE(r.logo, w.logo);
        QCOMPARE(r.notePublic, w.notePublic);
        QCOMPARE(r.notePrivate, w.notePrivate);
        QCOMPARE(r.updatedAt, QDate(2026, 12, 1));
        // client() gives no creation date, and create() stores today's.
        QCOMPARE(r.createdAt, QDate::currentDate());
        QCOMPARE(r.createdBy, QString("ana"));
        QVERIFY(log.lines().isEmpty());
        // The DAO closes the connection when it has finished, also after a call that succeeded.
        QVERIFY(!Connections::company().isOpen());

        int second = 0;
        QVERIFY(ThirdDAO::create(client("Otra", "B2"), &second));
        // The id handed back is that of the new row, not a count: the next row takes the next
        // number.
        QCOMPARE(second, id + 1);
        QVERIFY(ThirdDAO::create(client("Sin id", "B3"))); // callers that ignore the id
    }

    void updateKeepsCreationAndCreator()
    {
        int id = 0;
        QVERIFY(ThirdDAO::create(client("Construcciones Ruiz", "B1"), &id));
        // Sets the creation date back by SQL. Were it still today's, an update that wrote today's
        // date over it would pass unnoticed.
        DatabaseProbe(companyPath()).exec("UPDATE THIRD SET CREATEDAT = '2020-02-02'");
        ThirdDAO::Data d = client("Construcciones Ruiz e Hijos", "B1");
        d.id = id;
        // Another creator is offered on purpose; the row must still say "ana" afterwards.
        d.createdBy = "luis";
        d.clientState = 0;
        QVERIFY(ThirdDAO::update(d));
        ThirdDAO::Data r;
        QVERIFY(ThirdDAO::read(id, r));
        QCOMPARE(r.name, QString("Construcciones Ruiz e Hijos"));
        QCOMPARE(r.clientState, 0);
        QCOMPARE(r.createdAt, QDate(2020, 2, 2));
        QCOMPARE(r.createdBy, QString("ana"));
        QVERIFY(ThirdDAO::update(client("Nadie", "X"))); // id 0: no row, still true
        // As with update, true means that the statement ran, not that a row was there. A caller
        // that needs to know asks exists().
        QVERIFY(ThirdDAO::remove(9999));
        QVERIFY(ThirdDAO::remove(id));
        QVERIFY(!ThirdDAO::exists(id));
        QVERIFY(!ThirdDAO::exists(0));
    }

    // A read that finds nothing returns false and leaves the caller's record as it was. The caller
    // must look at the result, since the old values still look like a valid third party.
    void readingAMissingIdLeavesTheRecord()
    {
        ThirdDAO::Data d = client("Previo", "P1");
        LogCapture log;
        QVERIFY(!ThirdDAO::read(777, d));
        // Nothing follows the label because the query itself succeeded: there was no row, and so
        // no database error to quote.
        QCOMPARE(log.lines(), QStringList{"ThirdDAO::read error: "});
        QCOMPARE(d.name, QString("Previo"));
        QCOMPARE(d.clientState, 2);
        QVERIFY(!ThirdDAO::readByCif("NOESTA", d));
        QCOMPARE(d.name, QString("Previo"));
    }

    void aNameIsRequiredButMayBeEmpty()
    {
        ThirdDAO::Data d = client("x", "N1");
        // A null QString is bound as SQL NULL, which the NOT NULL column refuses. The empty but
        // non-null string further down is an ordinary value and is accepted.
        d.name = QString();
        LogCapture log;
        QVERIFY(!ThirdDAO::create(d));
        QVERIFY(log.contains("ThirdDAO::create error: "));
        QVERIFY(log.lines().first().contains("NOT NULL"));
        d.name = QString("");
        QVERIFY(ThirdDAO::create(d));
    }

    // Two third parties may share a tax number. The lookup then gives the one created first, and
    // gives it whole: the city is filled, unlike in the records of getAll().
    void readByCifTakesTheFirstRow()
    {
        int first = 0;
        QVERIFY(ThirdDAO::create(client("Primera", "B77"), &first));
        QVERIFY(ThirdDAO::create(client("Segunda", "B77")));
        ThirdDAO::Data d;
        QVERIFY(ThirdDAO::readByCif("B77", d));
        QCOMPARE(d.id, first);
        QCOMPARE(d.name, QString("Primera"));
        QCOMPARE(d.city, QString("Valencia"));
    }

    void listsAreInNameOrderWithFreshValues()
    {
        QVERIFY(ThirdDAO::getAll().isEmpty());
        QVERIFY(ThirdDAO::getAllIds().isEmpty());
        int idZ = 0, idA = 0;
        // Created in the order Z, Á, B, so that neither the order of creation nor the reverse
        // gives the expected list.
        QVERIFY(ThirdDAO::create(client("Zapata", "Z1"), &idZ));
        QVERIFY(ThirdDAO::create(client("Álvarez", "A1"), &idA));
        QVERIFY(ThirdDAO::create(client("Benítez", "B1")));
        const QVector<ThirdDAO::Data> all = ThirdDAO::getAll();
        QStringList names;
        for (const ThirdDAO::Data &d : all) {
            names << d.name;
            // client() stored 0, 2 and 0 and a city, yet the list has 1, 1, 1 and none. Its
            // records carry a few columns and fresh values for the rest; whoever needs the full
            // third party must read() it by id.
            QCOMPARE(d.state, 1);
            QCOMPARE(d.clientState, 1);
            QCOMPARE(d.supplierState, 1);
            QVERIFY(d.city.isEmpty());
            QVERIFY(d.createdAt.isNull());
        }
        // SQLite orders by bytes: the accented capital comes after Z.
        QCOMPARE(names, QStringList({"Benítez", "Zapata", "Álvarez"}));
        QCOMPARE(all.at(1).cif, QString("Z1"));
        QCOMPARE(all.at(1).nickname, QString("Apodo Zapata"));
        // The ids come in the same order as the records, so a position in one list serves for the
        // other.
        QCOMPARE(ThirdDAO::getAllIds().at(1), idZ);
        QCOMPARE(ThirdDAO::getAllIds().at(2), idA);
    }

    // An empty label stands for an operation that fails without a word in the log.
    void failuresLogTheirLabels_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("label");
        QTest::newRow("create") << "create"
                                << "ThirdDAO::create error:";
        QTest::newRow("read") << "read"
                              << "ThirdDAO::read error:";
        QTest::newRow("update") << "update"
                                << "ThirdDAO::update error:";
        QTest::newRow("remove") << "remove"
                                << "ThirdDAO::remove error:";
        QTest::newRow("exists") << "exists"
                                << "";
        QTest::newRow("readByCif") << "readByCif"
                                   << "";
        QTest::newRow("getAll") << "getAll"
                                << "";
    }
    void failuresLogTheirLabels()
    {
        QFETCH(QString, operation);
        QFETCH(QString, label);
        // The table is out of reach while this object is in scope, so each operation meets a
        // database error and not just a missing row.
        TableMovedAway broken(companyPath(), "THIRD");
        ThirdDAO::Data d = client("x", "y");
        LogCapture log;
        // Starts as true, so that a branch that set nothing would fail the check below.
        bool ok = true;
        if (operation == "create")
            ok = ThirdDAO::create(d);
        else if (operation == "read")
            ok = ThirdDAO::read(1, d);
        else if (operation == "update")
            ok = ThirdDAO::update(d);
        else if (operation == "remove")
            ok = ThirdDAO::remove(1);
        else if (operation == "exists")
            ok = ThirdDAO::exists(1);
        else if (operation == "readByCif")
            ok = ThirdDAO::readByCif("y", d);
        else
            ok = !ThirdDAO::getAll().isEmpty() || !ThirdDAO::getAllIds().isEmpty();
        // The two list calls have no result to report a failure with. They count as failed when
        // both lists come back empty.
        QVERIFY(!ok);
        if (label.isEmpty()) {
            QVERIFY(log.lines().isEmpty());
        } else {
            QCOMPARE(log.lines().size(), 1);
            // Only the beginning is compared, as the rest of the line is the database's own
            // wording.
            QVERIFY(log.lines().first().startsWith(label + " "));
        }
        // The connection must be closed after a failure too, or the next user would find it open.
        QVERIFY(!Connections::company().isOpen());
    }
};

CUADRIX_CORE_TEST_MAIN(TestThirdDAO)
#include "tst_thirddao.moc"
