// A company whose write lock another program holds (a file's BEGIN IMMEDIATE, a server's advisory
// lock): it opens at once, only to read, and becomes writable once the lock is free. The lock
// is held from a second connection (a second session on a server); a write is refused at once,
// not after the wait, and goes through once the lock is let go. tst_startup does the same
// through the window (its title, the status bar, the start event).
#include "coretestmain.h"
#include "databaseprobe.h"
#include "testserver.h"

#include "core/data/companies.h"
#include "core/data/companyfactory.h"
#include "core/data/companylock.h"
#include "core/data/companyschema.h"
#include "core/data/connections.h"
#include "core/data/dberrors.h"
#include "core/data/dialect.h"
#include "core/data/statement.h"

#include <QSignalSpy>
#include <QtTest>

using namespace cuadrix::test;

namespace {
int serial = 0;

EnterpriseDAO::Data details()
{
    EnterpriseDAO::Data d;
    d.name = QStringLiteral("Reformas Tajo %1, S.L.").arg(++serial);
    d.cif = QStringLiteral("B%1").arg(45000000 + serial);
    return d;
}

// A unit written on the open company; false (the cause recorded) when it was refused.
bool writeUnit(const QString &id)
{
    QSqlDatabase db = Connections::company();
    DatabaseErrors::forget(db);
    Statement s(db, "INSERT INTO UNIT (ID, DESCRIPTION) VALUES (:ID, 'Prueba')", "test:");
    return s.bind(":ID", id).exec();
}

int units(const QString &id)
{
    Statement s(Connections::company(), "SELECT COUNT(*) FROM UNIT WHERE ID = :ID", "test:");
    return s.bind(":ID", id).exec() && s.next() ? s.value(0).toInt() : -1;
}
} // namespace

class TestCompanyLock : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Whatever waited for the lock would wait a minute: nothing here may.
        Companies::setBusyTimeout(60000);
        Companies::setOpensBusyToRead(true); // as the window opens companies
    }
    void cleanup() { Companies::close(); }

    // Another program writing in a company file when it is opened: the company opens at once,
    // only to read; a write is refused at once (read-only, not busy: it did not wait for the
    // lock), saying why; once the lock is let go, the watch makes it writable and runs what
    // waited, once.
    void aBusyFileOpensToReadAndIsWrittenOnceFree()
    {
        const CompanyFactory::Result made =
            CompanyFactory::create(Companies::dataFolder(), details());
        QVERIFY2(made.ok, qPrintable(made.message));
        const QString path = Companies::databasePath(made.dbName);
        DatabaseProbe other(path);
        QVERIFY(other.exec("BEGIN IMMEDIATE"));
        QVERIFY(other.exec("INSERT INTO UNIT (ID, DESCRIPTION) VALUES ('ajena', 'Del otro')"));

        QString why;
        QVERIFY2(Companies::open(made.dbName, &why), qPrintable(why));
        QVERIFY(Connections::companyBusy());
        QVERIFY(!Connections::companyReadOnly()); // not the account's rights: only for now
        QVERIFY(CompanyLock::heldByOther(Connections::company()));
        // It reads (what was committed), and a write is refused at once.
        QCOMPARE(units("m2"), 1);
        QCOMPARE(units("ajena"), 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^test: .*readonly"));
        QVERIFY(!writeUnit("mia"));
        QCOMPARE(DatabaseErrors::last(Connections::company()), DatabaseErrors::Cause::ReadOnly);
        const QString told =
            DatabaseErrors::withCause("No se ha guardado.", Connections::company());
        QVERIFY2(told.contains("ocupada por otro programa") && told.contains("solo para leer"),
                 qPrintable(told));

        int ran = 0;
        CompanyLockWatch watch([&ran] { ran += writeUnit("mia") ? 1 : 100; }, 20);
        QSignalSpy freed(&watch, &CompanyLockWatch::freed);
        QVERIFY(watch.isWaiting());
        QVERIFY(!watch.check());
        QCOMPARE(ran, 0);
        QVERIFY(Connections::companyBusy());

        QVERIFY(other.exec("COMMIT"));
        QTRY_COMPARE(freed.count(), 1);
        QCOMPARE(ran, 1);
        QVERIFY(!watch.isWaiting());
        QVERIFY(!Connections::companyBusy());
        QVERIFY(!CompanyLock::heldByOther(Connections::company()));
        QCOMPARE(units("mia"), 1);
        QCOMPARE(units("ajena"), 1);
        QVERIFY(writeUnit("otra"));
        QVERIFY(!watch.check());
        QCOMPARE(freed.count(), 1);
    }

    // A file that needs its upgrade is refused at once while another program writes in it
    // (the upgrade would wait for the lock), untouched; it opens and upgrades once it is free.
    void aBusyFileThatNeedsItsUpgradeIsRefusedAtOnce()
    {
        const QString path = makeCompanyDatabase("V0OCUPADA");
        DatabaseProbe other(path);
        QVERIFY(other.exec("BEGIN IMMEDIATE"));
        QString why;
        QVERIFY(!Companies::open("V0OCUPADA", &why));
        QVERIFY2(why.contains("ocupada por otro programa") && why.contains("actualizar"),
                 qPrintable(why));
        QVERIFY(Connections::companyName().isEmpty());
        QVERIFY(!QFile::exists(path + ".bak-v0"));
        QVERIFY(!QFile::exists(CompanySchema::partialBackupName(path, 0)));
        QVERIFY(other.exec("COMMIT"));
        QCOMPARE(other.scalar("PRAGMA user_version").toInt(), 0);
        QVERIFY2(Companies::open("V0OCUPADA", &why), qPrintable(why));
        QVERIFY(!Connections::companyBusy());
        QCOMPARE(CompanySchema::fileVersion(Connections::company()),
                 CompanySchema::currentVersion());
    }

    // Without the window (the command line), a company opens as it always did while another
    // program writes in it: writable, its writes waiting for the lock in turn.
    void withoutTheWindowABusyFileOpensWritable()
    {
        Companies::setOpensBusyToRead(false);
        Companies::setBusyTimeout(10000);
        const CompanyFactory::Result made =
            CompanyFactory::create(Companies::dataFolder(), details());
        QVERIFY2(made.ok, qPrintable(made.message));
        DatabaseProbe other(Companies::databasePath(made.dbName));
        QVERIFY(other.exec("BEGIN IMMEDIATE"));
        QString why;
        QVERIFY2(Companies::open(made.dbName, &why), qPrintable(why));
        QVERIFY(!Connections::companyBusy());
        QVERIFY(CompanyLock::heldByOther(Connections::company()));
        QVERIFY(other.exec("COMMIT"));
        QVERIFY(writeUnit("cli"));
    }

    // The watch lets go of a company that is no longer open: what waited is not run on another.
    void theWatchStopsWhenTheCompanyCloses()
    {
        const CompanyFactory::Result made =
            CompanyFactory::create(Companies::dataFolder(), details());
        QVERIFY2(made.ok, qPrintable(made.message));
        DatabaseProbe other(Companies::databasePath(made.dbName));
        QVERIFY(other.exec("BEGIN IMMEDIATE"));
        QString why;
        QVERIFY2(Companies::open(made.dbName, &why), qPrintable(why));
        bool ran = false;
        CompanyLockWatch watch([&ran] { ran = true; }, 20);
        QSignalSpy freed(&watch, &CompanyLockWatch::freed);
        Companies::close();
        QVERIFY(other.exec("COMMIT"));
        QVERIFY(!watch.check());
        QVERIFY(!watch.isWaiting());
        QVERIFY(!ran);
        QCOMPARE(freed.count(), 0);
    }

    // On a server the lock is another session's advisory lock: asked without waiting, and the
    // watch runs what waited once it is let go.
    void onAServerTheLockIsAskedWithoutWaiting()
    {
        QString why;
        QVERIFY2(TestServer::available(&why), qPrintable(why));
        const QString name = makeCompany(true, details(), &why);
        QVERIFY2(!name.isEmpty(), qPrintable(why));
        QSqlDatabase db = Connections::company();
        QVERIFY(!CompanyLock::heldByOther(db));
        QVERIFY(Companies::connectToServer("holder", TestServer::admin(db.databaseName()),
                                           TestServer::adminPassword(), &why));
        {
            QSqlDatabase holder = QSqlDatabase::database("holder");
            QSqlQuery take(holder);
            QVERIFY(take.exec(Dialect::tryWriteLock(holder)) && take.next());
            QVERIFY(take.value(0).toBool());
            QVERIFY(CompanyLock::heldByOther(db));
            // Asking took nothing: it is still the other session's.
            QVERIFY(CompanyLock::heldByOther(db));
            QVERIFY(!Connections::companyBusy()); // a server company is not opened to read

            int ran = 0;
            CompanyLockWatch watch([&ran] { ran += writeUnit("servidor") ? 1 : 100; }, 20);
            QSignalSpy freed(&watch, &CompanyLockWatch::freed);
            QVERIFY(!watch.check());
            QSqlQuery release(holder);
            QVERIFY(release.exec(Dialect::releaseWriteLock(holder)));
            QTRY_COMPARE(freed.count(), 1);
            QCOMPARE(ran, 1);
            QCOMPARE(units("servidor"), 1);
        }
        QSqlDatabase::database("holder").close();
        QSqlDatabase::removeDatabase("holder");
    }
};

CUADRIX_CORE_TEST_MAIN(TestCompanyLock)
#include "tst_companylock.moc"
