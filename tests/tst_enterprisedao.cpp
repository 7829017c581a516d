/*
 * Exercises EnterpriseDAO against real databases: a master one holding the ENTERPRISES list and a
 * company one holding ENTERPRISESINFO. A test writes through the DAO, then checks the outcome
 * either by reading back through the DAO or by querying the tables with DatabaseProbe, which
 * bypasses it. The company opened once at the start is shared by the tests, while both tables are
 * emptied before each one. Many tests also check the captured log and that the DAO left both of
 * its connections closed.
 */
#include "coretestmain.h"
#include "databaseprobe.h"

#include "core/data/connections.h"
#include "core/data/enterprisedao.h"

using namespace cuadrix::test;

namespace {
const char companyDb[] = "B12345678";

// Only the name and tax code vary, so a test can tell records apart by these two and compare the
// other fields with fixed values.
EnterpriseDAO::Data sample(const QString &name, const QString &cif)
{
    EnterpriseDAO::Data d;
    d.name = name;
    d.cif = cif;
    d.address = "Calle Mayor, 1";
    d.postcode = "28013";
    d.city = "Madrid";
    d.province = "Madrid";
    d.country = "España";
    d.phone = "910000000";
    d.mobile = "600000000";
    d.fax = "910000001";
    d.email = "obras@ejemplo.es";
    d.web = "ejemplo.es";
    d.cifCommunity = "ESB12345678";
    d.iae = "501";
    d.cnae = "4121";
    d.dcnae = "Construcción de edificios";
    // The explicit length of 10 keeps the embedded zero byte and the one after it; without it the
    // array would end after 8 bytes.
    d.logo1 = QByteArray("\x89PNG\r\n\x1a\n\0\x01", 10);
    // 300 bytes of 0xff are not valid UTF-8, so this logo survives a round trip only if it is
    // stored as binary and not as text.
    d.logo2 = QByteArray(300, '\xff');
    d.createdBy = "ana";
    return d;
}
} // namespace

// The helpers stay outside the private slots section because Qt Test runs the slots there as
// tests. A slot ending in _data fills the table for the test of the same name, which then runs
// once per row.
class TestEnterpriseDAO : public QObject
{
    Q_OBJECT

    QString masterPath() const { return Companies::dataFolder() + "ENTERPRISES.db"; }
    QString companyPath() const { return Companies::databasePath(companyDb); }
    int count(const QString &path, const QString &table) const
    {
        return DatabaseProbe(path).scalar("SELECT COUNT(*) FROM " + table).toInt();
    }
    // A failing QVERIFY returns only from this helper: the test is marked as failed, but the
    // calling slot carries on.
    void verifyClosed() const
    {
        QVERIFY(!Connections::master().isOpen());
        QVERIFY(!Connections::company().isOpen());
    }

private slots:
    void initTestCase()
    {
        makeCompanyDatabase(companyDb);
        QVERIFY(Companies::open(companyDb));
    }

    // Runs before each test and also before each data row, so expected row counts start from zero.
    void init()
    {
        DatabaseProbe(masterPath()).exec("DELETE FROM ENTERPRISES");
        DatabaseProbe(companyPath()).exec("DELETE FROM ENTERPRISESINFO");
    }

    void createWritesTheListRowAndTheDetails()
    {
        LogCapture log;
        QVERIFY(EnterpriseDAO::create(sample("Obras Norte S.L.", "b12345678")));
        verifyClosed();
        QVERIFY(log.lines().isEmpty());
        DatabaseProbe master(masterPath());
        // DBNAME takes the enterprise name and PATH is an empty string. The lower-case tax code
        // must come back exactly as given.
        QCOMPARE(master.rows("SELECT NAME, CIF, DBNAME, PATH FROM ENTERPRISES"),
                 QList<QVariantList>({{"Obras Norte S.L.", "b12345678", "Obras Norte S.L.", ""}}));
        DatabaseProbe company(companyPath());
        QCOMPARE(company.rows("SELECT NAME, CIF, CITY, DCNAE, CREATEDBY FROM ENTERPRISESINFO"),
                 QList<QVariantList>({{"Obras Norte S.L.", "b12345678", "Madrid",
                                       "Construcción de edificios", "ana"}}));
        // sample() sets no creation time, so the write has to supply one; its value varies from
        // run to run, hence the check for presence only.
        QVERIFY(!company.scalar("SELECT CREATEDAT FROM ENTERPRISESINFO").isNull());
    }

    void createOfARegisteredPairFailsBeforeTheDetails()
    {
        QVERIFY(EnterpriseDAO::create(sample("Obras Norte S.L.", "B1")));
        // Capturing starts after the first create, so the log holds only messages from the
        // duplicate attempt.
        LogCapture log;
        QVERIFY(!EnterpriseDAO::create(sample("Obras Norte S.L.", "B1")));
        QVERIFY(log.contains("EnterpriseDAO::create error: "));
        // The two labels separate the stages of create: without the info label, the failure came
        // from the list insert, and the details count below stays at 1.
        QVERIFY(!log.contains("EnterpriseDAO::create info error:"));
        QCOMPARE(count(companyPath(), "ENTERPRISESINFO"), 1);
        verifyClosed();
    }

    // The list row is written first and is not rolled back when the details cannot be stored, so
    // create returns false yet leaves one row in ENTERPRISES.
    void createWithoutACompanyKeepsTheListRow()
    {
        Companies::close();
        LogCapture log;
        QVERIFY(!EnterpriseDAO::create(sample("Sin Empresa", "C1")));
        QVERIFY(log.contains("EnterpriseDAO::create info error:"));
        QCOMPARE(count(masterPath(), "ENTERPRISES"), 1);
        // initTestCase opens the company only once, so the tests that follow depend on it being
        // reopened here.
        QVERIFY(Companies::open(companyDb));
    }

    void readReturnsWhatWasCreated()
    {
        const EnterpriseDAO::Data written = sample("Obras Norte S.L.", "B1");
        QVERIFY(EnterpriseDAO::create(written));
        EnterpriseDAO::Data read;
        QVERIFY(EnterpriseDAO::read("Obras Norte S.L.", read));
        verifyClosed();
        QCOMPARE(read.name, written.name);
        QCOMPARE(read.cif, written.cif);
        QCOMPARE(read.address, written.address);
        QCOMPARE(read.postcode, written.postcode);
        QCOMPARE(read.country, written.country);
        QCOMPARE(read.fax, written.fax);
        QCOMPARE(read.web, written.web);
        QCOMPARE(read.cifCommunity, written.cifCommunity);
        QCOMPARE(read.iae, written.iae);
        QCOMPARE(read.cnae, written.cnae);
        QCOMPARE(read.dcnae, written.dcnae);
        QCOMPARE(read.logo1, written.logo1);
        QCOMPARE(read.logo2, written.logo2);
        QCOMPARE(read.createdBy, written.createdBy);
    }

    void readOfAMissingNameLeavesTheRecord()
    {
        // The record is filled beforehand so that a failed read which cleared or overwrote it
        // would show up.
        EnterpriseDAO::Data d = sample("Previo", "P1");
        LogCapture log;
        QVERIFY(!EnterpriseDAO::read("Nadie", d));
        QVERIFY(log.contains("EnterpriseDAO::read error:"));
        QCOMPARE(d.name, QString("Previo"));
        QCOMPARE(d.city, QString("Madrid"));
        verifyClosed();
    }

    void updateChangesDetailsButNotNameTaxCodeOrCreator()
    {
        QVERIFY(EnterpriseDAO::create(sample("Obras Norte S.L.", "B1")));
        // The record is matched by name. The changed tax code OTRO and creator luis must be
        // ignored, leaving B1 and ana, while the city and the emptied logo are stored.
        EnterpriseDAO::Data d = sample("Obras Norte S.L.", "OTRO");
        d.city = "Sevilla";
        d.logo1.clear();
        d.createdBy = "luis";
        QVERIFY(EnterpriseDAO::update(d));
        verifyClosed();
        EnterpriseDAO::Data read;
        QVERIFY(EnterpriseDAO::read("Obras Norte S.L.", read));
        QCOMPARE(read.city, QString("Sevilla"));
        QCOMPARE(read.cif, QString("B1"));
        QCOMPARE(read.createdBy, QString("ana"));
        QVERIFY(read.logo1.isEmpty());

        // Updating an unknown name counts as success although it changes nothing; the count
        // staying at 1 shows that no row is inserted.
        QVERIFY(EnterpriseDAO::update(sample("Nadie", "X")));
        QCOMPARE(count(companyPath(), "ENTERPRISESINFO"), 1);
    }

    void removeDeletesBothRows()
    {
        QVERIFY(EnterpriseDAO::create(sample("Obras Norte S.L.", "B1")));
        QVERIFY(EnterpriseDAO::create(sample("Obras Sur S.L.", "B2")));
        QVERIFY(EnterpriseDAO::remove("Obras Norte S.L."));
        verifyClosed();
        QCOMPARE(EnterpriseDAO::getAllNames(), QVector<QString>{"Obras Sur S.L."});
        QCOMPARE(count(companyPath(), "ENTERPRISESINFO"), 1);
    }

    void failuresLogTheirLabels_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("breakMaster");
        QTest::addColumn<QString>("label");
        // For remove, breakMaster selects the stage that fails: true breaks the list delete, false
        // lets it pass so that the details delete fails under the info label.
        QTest::newRow("update") << "update" << false << "EnterpriseDAO::update error:";
        QTest::newRow("remove") << "remove" << true << "EnterpriseDAO::remove error:";
        QTest::newRow("remove info") << "remove" << false << "EnterpriseDAO::remove info error:";
    }
    void failuresLogTheirLabels()
    {
        QFETCH(QString, operation);
        QFETCH(bool, breakMaster);
        QFETCH(QString, label);
        QVERIFY(EnterpriseDAO::create(sample("Obras Norte S.L.", "B1")));
        // A missing table stands for a database the statement cannot run on.
        const QString path = breakMaster ? masterPath() : companyPath();
        const QString table = breakMaster ? "ENTERPRISES" : "ENTERPRISESINFO";
        QVERIFY(DatabaseProbe(path).exec("ALTER TABLE " + table + " RENAME TO MOVED"));
        LogCapture log;
        // The result is kept rather than checked at once, because a failing QVERIFY would leave
        // the slot before the table gets its name back.
        const bool ok = operation == "update"
                            ? EnterpriseDAO::update(sample("Obras Norte S.L.", "B1"))
                            : EnterpriseDAO::remove("Obras Norte S.L.");
        // init() deletes from both tables by their usual names before the next row, so the rename
        // has to be undone first.
        QVERIFY(DatabaseProbe(path).exec("ALTER TABLE MOVED RENAME TO " + table));
        QVERIFY(!ok);
        QVERIFY2(log.contains(label), qPrintable(log.lines().join('|')));
        verifyClosed();
    }

    void existsMatchesNameOrTaxCode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cif");
        QTest::addColumn<bool>("expected");
        QTest::newRow("both") << "Obras Norte S.L."
                              << "B1" << true;
        QTest::newRow("name only") << "Obras Norte S.L."
                                   << "ZZZ" << true;
        QTest::newRow("tax code only") << "Otra"
                                       << "B1" << true;
        QTest::newRow("neither") << "Otra"
                                 << "ZZZ" << false;
        // Tax codes are compared case-sensitively: with B1 stored, b1 does not match.
        QTest::newRow("tax code differs in case") << "Otra"
                                                  << "b1" << false;
    }
    void existsMatchesNameOrTaxCode()
    {
        QFETCH(QString, name);
        QFETCH(QString, cif);
        QFETCH(bool, expected);
        QVERIFY(EnterpriseDAO::create(sample("Obras Norte S.L.", "B1")));
        LogCapture log;
        QCOMPARE(EnterpriseDAO::exists(name, cif), expected);
        QVERIFY(log.lines().isEmpty());
        verifyClosed();
    }

    void getAllNamesIsSortedAndEmptyWhenNone()
    {
        // Relies on init() having emptied the list, and shows that no enterprises gives an empty
        // vector.
        QCOMPARE(EnterpriseDAO::getAllNames(), QVector<QString>());
        // Inserted out of order so that sorting is visible; the first two letters give the
        // distinct tax codes Zu, Al and Ma.
        for (const char *name : {"Zurbano", "Alcalá", "Mateo"})
            QVERIFY(EnterpriseDAO::create(sample(name, QString(name).left(2))));
        QCOMPARE(EnterpriseDAO::getAllNames(), QVector<QString>({"Alcalá", "Mateo", "Zurbano"}));
        verifyClosed();
    }
};

// The moc include below is needed because a Q_OBJECT class is defined in a .cpp file, and it must
// come after that class.
CUADRIX_CORE_TEST_MAIN(TestEnterpriseDAO)
#include "tst_enterprisedao.moc"
