/*
 * Checks how Companies keeps its master list of companies in step with the company databases in
 * the data folder. Each test builds a folder with the helpers, asks checkMaster for a state and
 * the companies it found, and where the list is empty or damaged passes those on to addToMaster or
 * rebuildMaster. Companies is used through static calls, so its connections and the folder are
 * shared by the tests; init closes the first and empties the second before each one. The list must
 * be closed before its file is overwritten and opened again afterwards.
 */
#include "coretestmain.h"
#include "databaseprobe.h"

#include "core/data/companies.h"
#include "core/data/connections.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSqlQuery>

using namespace cuadrix::test;

namespace {
// Relies on dataFolder ending in a slash, as the other paths built here do.
QString masterPath()
{
    return Companies::dataFolder() + "ENTERPRISES.db";
}

// A company database as the program makes one, with the details it gives for itself.
void makeCompany(const QString &dbName, const QString &name, const QString &cif)
{
    const QString path = makeCompanyDatabase(dbName);
    DatabaseProbe probe(path);
    // A failure here ends the whole run through qFatal: a company without its details would make
    // the later checks fail for a reason that has nothing to do with them.
    if (!probe.exec(QStringLiteral("INSERT INTO ENTERPRISESINFO (NAME, CIF) VALUES ('%1', '%2')")
                        .arg(name, cif)))
        qFatal("cannot write the details of %s", qPrintable(dbName));
}

// One string per company, "name cif dbName", so that a single comparison covers the three fields
// and the order of the list.
QStringList names(const QVector<CompanyEntry> &companies)
{
    QStringList result;
    for (const CompanyEntry &c : companies)
        result << c.name + " " + c.cif + " " + c.dbName;
    return result;
}

void overwrite(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Truncating leaves nothing of the earlier file behind, and comparing the count written
    // catches a short write.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}
} // namespace

class TestMasterList : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and again before each data row, so no row sees
    // the folder left by another.
    void init()
    {
        // Both connections are closed before anything is deleted, because some systems, Windows
        // among them, do not delete a file that is still open.
        Companies::close();
        Companies::closeMaster();
        QDir folder(Companies::dataFolder());
        for (const QString &entry : folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (QFileInfo(folder.filePath(entry)).isDir())
                QDir(folder.filePath(entry)).removeRecursively();
            else
                QFile::remove(folder.filePath(entry));
        }
        // The folder is empty by now, so every test starts from a new list without companies.
        QVERIFY(Companies::openMaster());
    }

    // The companies of the data folder are those whose database gives its own name; other
    // folders and files are no company's, and nothing found is written to.
    void theCompaniesOfTheDataFolder()
    {
        // Made in the opposite order to the one expected below, so the result cannot just follow
        // creation. The CIF "a1" is in lower case to show that it is reported as written, apart
        // from the database name A1.
        makeCompany("B2", "Reformas Sur S.L.", "B2");
        makeCompany("A1", "Obras Pérez", "a1");
        makeCompanyDatabase("SINDATOS"); // no details: not a company yet
        QDir().mkpath(Companies::dataFolder() + "VACIA");
        QDir().mkpath(Companies::dataFolder() + "BASURA");
        // The file is where a company's database would be, but its content is not one; it has to
        // be passed over without spoiling the search for the others.
        overwrite(Companies::databasePath("BASURA"), QByteArray(4096, 'x'));
        const QByteArray before = fileBytes(Companies::databasePath("A1"));

        const QVector<CompanyEntry> found = Companies::foundCompanies();
        QCOMPARE(names(found), QStringList({"Obras Pérez a1 A1", "Reformas Sur S.L. B2 B2"}));
        QCOMPARE(found.first().path, Companies::dataFolder() + "A1/");
        QCOMPARE(fileBytes(Companies::databasePath("A1")), before);
        // SQLite creates a missing file when a connection is opened for writing, so looking into
        // an empty folder could easily leave a database there.
        QVERIFY(!QFile::exists(Companies::databasePath("VACIA")));
    }

    // An empty list while the data folder holds companies is told, and they can be listed.
    void anEmptyListWithCompaniesAround()
    {
        QCOMPARE(Companies::checkMaster().state, MasterCheck::Fine); // nothing to list
        makeCompany("A1", "Obras Pérez", "A1");
        makeCompany("B2", "Reformas Sur S.L.", "B2");
        // The check only reports: the list is still empty after it, and the caller decides whether
        // to pass check.found to addToMaster.
        const MasterCheck check = Companies::checkMaster();
        QCOMPARE(check.state, MasterCheck::Unlisted);
        QCOMPARE(check.problem,
                 QString("La lista de empresas está vacía, pero la carpeta de datos tiene 2 "
                         "empresas."));
        QString why;
        QVERIFY2(Companies::addToMaster(check.found, &why), qPrintable(why));
        QCOMPARE(names(Companies::registered()),
                 QStringList({"Obras Pérez A1 A1", "Reformas Sur S.L. B2 B2"}));
        QCOMPARE(Companies::checkMaster().state, MasterCheck::Fine);
        // Being listed is not enough: the company must also open by its database name.
        QVERIFY2(Companies::open("B2", &why), qPrintable(why));
        QCOMPARE(Companies::registeredName("B2"), QString("Reformas Sur S.L."));
    }

    // A damaged list is put aside, whatever it held, and a new one lists the companies found.
    void aDamagedListIsMadeAgain_data()
    {
        QTest::addColumn<QByteArray>("damage");
        QTest::newRow("not a database") << QByteArray(8192, 'z');
        // The length is given so that the zero byte ending SQLite's 16-byte signature is kept.
        // With the 4080 bytes after it the file has 4096, and it passes for a database until
        // something beyond the signature is read.
        QByteArray header("SQLite format 3\0", 16);
        QTest::newRow("damaged database") << header + QByteArray(4080, '\xff');
    }
    void aDamagedListIsMadeAgain()
    {
        QFETCH(QByteArray, damage);
        makeCompany("A1", "Obras Pérez", "A1");
        Companies::closeMaster();
        overwrite(masterPath(), damage);
        // The result is not checked, since opening a damaged list may or may not succeed;
        // checkMaster is what has to tell the state.
        Companies::openMaster();

        const MasterCheck check = Companies::checkMaster();
        QCOMPARE(check.state, MasterCheck::Damaged);
        QVERIFY2(check.problem.contains("está dañada"), qPrintable(check.problem));
        QCOMPARE(names(check.found), QStringList({"Obras Pérez A1 A1"}));

        QString aside;
        QString why;
        QVERIFY2(Companies::rebuildMaster(check.found, &aside, &why), qPrintable(why));
        QCOMPARE(aside, masterPath() + ".damaged-" + QDate::currentDate().toString(Qt::ISODate));
        // The file put aside must hold the damaged bytes unchanged, so that something may still be
        // recovered from it.
        QCOMPARE(fileBytes(aside), damage);
        QCOMPARE(names(Companies::registered()), QStringList({"Obras Pérez A1 A1"}));
        QCOMPARE(Companies::checkMaster().state, MasterCheck::Fine);
        QVERIFY2(Companies::open("A1", &why), qPrintable(why));

        // A second one the same day does not take the place of the first.
        Companies::close();
        Companies::closeMaster();
        overwrite(masterPath(), damage);
        Companies::openMaster();
        QString second;
        // Nothing is passed as found, so the new list must be empty even though A1 is still in the
        // folder: rebuildMaster lists what it is given and does not search by itself.
        QVERIFY(Companies::rebuildMaster({}, &second, &why));
        QCOMPARE(second, aside + "-2");
        // Checked again after the second rebuild, because the first file is what a reused name
        // would have replaced.
        QCOMPARE(fileBytes(aside), damage);
        QVERIFY(Companies::registered().isEmpty());
    }

    // A list another program is writing is in use, not damaged: it is left as it is.
    void aListInUseIsNotDamaged()
    {
        // Kept so that the usual wait can be put back at the end; the setting belongs to Companies
        // and would otherwise carry over to later tests.
        const int wait = Companies::busyTimeout();
        Companies::setBusyTimeout(200);
        Companies::openMaster(); // takes the shorter wait
        {
            // The other program is played by a second connection to the same file, with a name of
            // its own so as not to replace the one Companies uses.
            QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
            other.setDatabaseName(masterPath());
            QVERIFY(other.open());
            // The exclusive transaction holds the lock while checkMaster runs, so its wait has to
            // run out.
            QVERIFY(QSqlQuery(other).exec("BEGIN EXCLUSIVE"));
            const MasterCheck check = Companies::checkMaster();
            QCOMPARE(check.state, MasterCheck::Failed);
            QVERIFY2(check.problem.contains("en uso"), qPrintable(check.problem));
            QSqlQuery(other).exec("ROLLBACK");
            other.close();
        }
        // Qt wants no QSqlDatabase or query left on a connection when it is removed, which is why
        // the block above ends first and takes "other" with it.
        QSqlDatabase::removeDatabase("other");
        Companies::setBusyTimeout(wait);
        // Opened again so that the connection takes the restored wait.
        Companies::openMaster();
        QCOMPARE(Companies::checkMaster().state, MasterCheck::Fine);
        // No file put aside means that nothing treated the locked list as damaged.
        QVERIFY(!QFile::exists(masterPath() + ".damaged-" +
                               QDate::currentDate().toString(Qt::ISODate)));
    }
};

CUADRIX_CORE_TEST_MAIN(TestMasterList)
#include "tst_masterlist.moc"
