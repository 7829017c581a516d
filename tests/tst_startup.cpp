#include "databaseprobe.h"
#include "dialogs.h"
#include "testmain.h"

#include "core/base/log.h"
#include "core/base/program.h"
#include "core/data/companies.h"
#include "core/data/companyfactory.h"
#include "core/data/connections.h"
#include "core/data/recordsession.h"
#include "ui/app/stylesheet.h"
#include "ui/workspace/mainwindow.h"

#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryFile>

using namespace cuadrix::test;

// The program's start through the application object and the window: the data folder, the
// settings and the master list made once (an older list gains its columns), Spanish buttons,
// the style sheet and icons, opening a company (or refusing what is not there) with the
// window's title, and a busy company opening at once, only to read, titled and told in the
// status bar, writing its start event once the lock is free.
class TestStartup : public QObject
{
    Q_OBJECT

    MApplication *app() const { return MApplication::instance(); }
    // Joined without a slash because dataFolder() already ends with one.
    QString masterPath() const { return app()->dataFolder() + "ENTERPRISES.db"; }

private slots:
    // Runs first: the fixture built the application object on a folder that did not exist.
    void firstStartCreatesDataFolderSettingsAndMasterDatabase()
    {
        const QString expected = environment().dataHome() + "/" + applicationName() + "/";
        QCOMPARE(app()->dataFolder(), expected);
        QVERIFY(QDir(expected).exists());
        QVERIFY(QFile::exists(app()->settings()->fileName()));
        QVERIFY(app()->settings()->fileName().startsWith(environment().configHome()));
        QCOMPARE(app()->configFolder(), environment().configHome());

        QVERIFY(QFile::exists(masterPath()));
        QVERIFY(!app()->EnterpriseList().isOpen());
        DatabaseProbe probe(masterPath());
        QCOMPARE(probe.tables(), QStringList({"ENTERPRISES", "DBINFO"}));
        QCOMPARE(probe.columns("ENTERPRISES"),
                 QStringList({"NAME", "CIF", "DBNAME", "PATH", "CREATEDAT", "CREATEDBY",
                              "SERVER_HOST", "SERVER_PORT", "SERVER_DATABASE", "SERVER_USER",
                              "SERVER_TLS", "SERVER_CA"}));
        const QList<QVariantList> rows = probe.rows("SELECT VERSION, SUBVERSION FROM DBINFO");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first(), QVariantList({"0", "0"}));
    }

    void secondStartWritesNothing()
    {
        // Calling initDB() again stands in for a second start. Comparing the whole file catches
        // changes that a row count would miss, such as an altered schema.
        const QByteArray before = fileBytes(masterPath());
        app()->initDB();
        QCOMPARE(fileBytes(masterPath()), before);
        QVERIFY(!app()->EnterpriseList().isOpen());
        DatabaseProbe probe(masterPath());
        QCOMPARE(probe.scalar("SELECT COUNT(*) FROM DBINFO").toInt(), 1);
    }

    void masterWithoutDbInfoGetsItWithOneVersionRow()
    {
        {
            // The inner scope ends the probe before initDB() runs, so the two do not work on the
            // file at the same time. The inserted company shows whether the repair touches the
            // other table.
            DatabaseProbe probe(masterPath());
            QVERIFY(probe.exec("DROP TABLE DBINFO"));
            QVERIFY(probe.exec("INSERT INTO ENTERPRISES (NAME, CIF, DBNAME, PATH) "
                               "VALUES ('Keep', 'K1', 'K1', '')"));
        }
        app()->initDB();
        DatabaseProbe probe(masterPath());
        QCOMPARE(probe.rows("SELECT VERSION, SUBVERSION FROM DBINFO"),
                 QList<QVariantList>({{"0", "0"}}));
        QCOMPARE(probe.scalar("SELECT NAME FROM ENTERPRISES").toString(), QString("Keep"));
        // Leaves the list empty, because later tests compare its exact size.
        QVERIFY(probe.exec("DELETE FROM ENTERPRISES"));
    }

    // A list written before companies could be on a server gains the server's columns, and one
    // written before a server's certificate could be checked its certificate authority's; its
    // companies stay where they were, a server's as encrypted as it was (1 required, 0 as
    // libpq's environment says), none of them checking a certificate.
    void anOlderListGainsTheServerColumns_data()
    {
        QTest::addColumn<QString>("columns"); // the server's columns the list had
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QStringList>("read"); // name, where, TLS level, CA of each
        QTest::newRow("before servers") << QString() << "('Antigua', 'A1', 'A1', '/datos/A1/')"
                                        << QStringList{"Antigua|/datos/A1/|1|"};
        QTest::newRow("before certificates")
            << ", SERVER_HOST VARCHAR(200), SERVER_PORT INTEGER, SERVER_DATABASE VARCHAR(100), "
               "SERVER_USER VARCHAR(100), SERVER_TLS INTEGER"
            << "('Antigua', 'A1', 'A1', '/datos/A1/', NULL, NULL, NULL, NULL, NULL), "
               "('Cifrada', 'B2', 'B2', '', 'bd.obras.es', 5432, 'obras', 'ana', 1), "
               "('Local', 'C3', 'C3', '', 'localhost', 5433, 'local', 'luis', 0)"
            << QStringList{"Antigua|/datos/A1/|1|", "Cifrada|ana@bd.obras.es:5432/obras|1|",
                           "Local|luis@localhost:5433/local|0|"};
    }
    void anOlderListGainsTheServerColumns()
    {
        QFETCH(QString, columns);
        QFETCH(QString, rows);
        QFETCH(QStringList, read);
        {
            DatabaseProbe probe(masterPath());
            QVERIFY(probe.exec("DROP TABLE ENTERPRISES"));
            QVERIFY(probe.exec("CREATE TABLE ENTERPRISES (NAME VARCHAR(100) NOT NULL, CIF "
                               "VARCHAR(20) NOT NULL, DBNAME VARCHAR(100) NOT NULL, PATH "
                               "VARCHAR(100) NOT NULL, CREATEDAT DATETIME DEFAULT "
                               "(CURRENT_TIMESTAMP), CREATEDBY VARCHAR(100)" +
                               columns + ", PRIMARY KEY(NAME,CIF))"));
            const QString named = columns.isEmpty() ? QString()
                                                    : ", SERVER_HOST, SERVER_PORT, "
                                                      "SERVER_DATABASE, SERVER_USER, SERVER_TLS";
            QVERIFY(probe.exec("INSERT INTO ENTERPRISES (NAME, CIF, DBNAME, PATH" + named +
                               ") VALUES " + rows));
        }
        app()->initDB();
        DatabaseProbe probe(masterPath());
        QCOMPARE(probe.columns("ENTERPRISES").size(), 12);
        QStringList listed;
        for (const CompanyEntry &c : Companies::registered()) {
            listed << QStringList{c.name, c.onServer() ? c.server.text() : c.path,
                                  QString::number(c.server.tlsLevel()), c.server.caFile}
                          .join('|');
            QVERIFY(!c.server.verifyCertificate);
        }
        QCOMPARE(listed, read);
        QVERIFY(probe.exec("DELETE FROM ENTERPRISES"));
    }

    // The cases cover a missing separator, one already there, and two that shrink to one. The root
    // is the edge case: it must stay "/" and become neither empty nor "//".
    void dataFolderEndsWithOneSeparator_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("folder");
        QTest::newRow("without") << "/home/u/.local/share/cuadrix"
                                 << "/home/u/.local/share/cuadrix/";
        QTest::newRow("with one") << "/home/u/.local/share/cuadrix/"
                                  << "/home/u/.local/share/cuadrix/";
        QTest::newRow("with two") << "/home/u/share//"
                                  << "/home/u/share/";
        QTest::newRow("root") << "/"
                              << "/";
    }
    void dataFolderEndsWithOneSeparator()
    {
        QFETCH(QString, location);
        QFETCH(QString, folder);
        QCOMPARE(withTrailingSeparator(location), folder);
    }

    // Qt's own dialogs speak Spanish too: the standard buttons of a question.
    void standardButtonsAreSpanish()
    {
        // The box is never shown; setting the standard buttons is enough to create them with their
        // translated texts. The ampersand in the expected text marks the keyboard mnemonic.
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Yes)->text(), QString("&Sí"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QString("Cancelar"));
    }

    void styleSheetIsReadUpToTheFirstZeroByte()
    {
        QTemporaryFile file;
        QVERIFY(file.open());
        // The explicit length of 45 is needed because a plain C string would stop at the zero
        // byte: 36 bytes of style sheet, the zero, and 8 bytes of "trailing". The two bytes
        // \xc3\xb1 are one UTF-8 letter, so the test also fails if the file is decoded as Latin-1.
        file.write(QByteArray("QPushButton { color: red; } /* \xc3\xb1 */\0trailing", 45));
        file.close();
        QCOMPARE(readStyleSheet(file.fileName()),
                 QString::fromUtf8("QPushButton { color: red; } /* \xc3\xb1 */"));
        // A missing sheet gives an empty text instead of an error. That is why the sheets below
        // are tested for content: a wrong resource path would otherwise go unnoticed.
        QCOMPARE(readStyleSheet(":/resources/styles/missing.qss"), QString());

        const QString blue = readStyleSheet(defaultStyleSheet);
        QVERIFY(blue.contains("rgba(60,136,193,255)"));
        QVERIFY(blue.contains("rgba(200,240,255,200)"));
        for (const char *other : {"ribbon_red", "ribbon_green", "RibbonStyle"})
            QVERIFY(!readStyleSheet(QString(":/resources/styles/%1.qss").arg(other)).isEmpty());
    }

    void embeddedIconsLoad_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *icon : {"save.svg", "brush.png", "add-file.svg", "tag.svg", "recycle.svg",
                                 "pencil.svg", "pencil(1).svg", "copy.svg", "delete.svg",
                                 "tick.svg", "box.svg", "insert.svg", "blocks.svg", "gear.svg",
                                 "helmet.svg", "percentage.svg", "duplicate.svg", "down-arrow.svg"})
            QTest::newRow(icon) << QString(icon);
    }
    void embeddedIconsLoad()
    {
        QFETCH(QString, name);
        const QIcon icon(":/resources/icons/" + name);
        const QImage image = icon.pixmap(32, 32).toImage();
        QVERIFY(!image.isNull());
        // Counts the pixels that are not fully transparent, adding 1 for each. A non-null image is
        // not proof enough, since an icon that failed to render can still yield a blank one. The
        // loops use the image's own size because a pixmap may come out smaller than the 32 by 32
        // requested.
        int painted = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                painted += qAlpha(image.pixel(x, y)) > 0;
        QVERIFY2(painted > 20, qPrintable(name));
    }

    void registeredCompaniesComeInQueryOrder()
    {
        {
            // The names are deliberately out of alphabetical order, so a list sorted by name would
            // put Alfa first and fail. The CIF 'a2' and DBNAME 'A2' differ only in case, which
            // shows that the two fields are neither swapped nor normalised.
            DatabaseProbe probe(masterPath());
            QVERIFY(probe.exec("INSERT INTO ENTERPRISES (NAME, CIF, DBNAME, PATH) VALUES "
                               "('Zeta', 'Z1', 'Z1', '/z/'), ('Alfa', 'a2', 'A2', '/a/'), "
                               "('Media', 'M3', 'M3', '/m/')"));
        }
        const QVector<CompanyEntry> companies = app()->registeredCompanies();
        QCOMPARE(companies.size(), 3);
        QCOMPARE(companies.at(0).name, QString("Zeta"));
        QCOMPARE(companies.at(1).name, QString("Alfa"));
        QCOMPARE(companies.at(1).cif, QString("a2"));
        QCOMPARE(companies.at(1).dbName, QString("A2"));
        QCOMPARE(companies.at(1).path, QString("/a/"));
        QCOMPARE(companies.at(2).name, QString("Media"));
        QVERIFY(!app()->EnterpriseList().isOpen());
        DatabaseProbe(masterPath()).exec("DELETE FROM ENTERPRISES");
    }

    // Runs before any test has opened a company, so after both failures there must still be no
    // valid current company.
    void openCompanyRefusesWhatIsNotThere()
    {
        MainWindow window;
        app()->setMainWindow(&window);
        const QString title = window.windowTitle();

        QVERIFY(!app()->openCompany("B00000000"));
        // SQLite creates a missing file when it opens one, so a failed attempt could easily leave
        // an empty database or folder behind. Neither may exist afterwards.
        QVERIFY(!QFile::exists(app()->companyDatabasePath("B00000000")));
        QVERIFY(!QDir(app()->dataFolder() + "B00000000").exists());

        // A folder with a file that is not a database.
        QDir().mkpath(app()->dataFolder() + "B11111111");
        QFile junk(app()->companyDatabasePath("B11111111"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // Here the file exists but has no SQLite header, so the refusal has to come from looking
        // at its content and not from a check that it is there.
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        QVERIFY(!app()->openCompany("B11111111"));

        QCOMPARE(window.windowTitle(), title);
        QVERIFY(!app()->Enterprise().isValid());
        // A refused company must not leave its named connection registered with Qt either.
        QVERIFY(!QSqlDatabase::contains("B00000000"));
        QVERIFY(!QSqlDatabase::contains("B11111111"));
        // The window is local to this test, so the application has to let go of it before it is
        // destroyed.
        app()->setMainWindow(nullptr);
    }

    void openCompanyOpensItsDatabaseAndTitlesTheWindow()
    {
        MainWindow window;
        app()->setMainWindow(&window);
        const QString first = makeCompanyDatabase("B12345678");
        const QString second = makeCompanyDatabase("X9876543L");

        QVERIFY(app()->openCompany("B12345678"));
        QCOMPARE(window.windowTitle(), QString("B12345678"));
        // The company's code serves as connection name and as window title, which lets the checks
        // below tell by name which company is in use.
        QCOMPARE(app()->Enterprise().connectionName(), QString("B12345678"));
        QCOMPARE(app()->Enterprise().databaseName(), first);
        // Opening a company selects and checks its database, but the connection is left closed
        // until something needs it.
        QVERIFY(!app()->Enterprise().isOpen());

        // Another company replaces the first; a failed attempt keeps the one in use.
        QVERIFY(app()->openCompany("X9876543L"));
        QCOMPARE(app()->Enterprise().databaseName(), second);
        QVERIFY(!QSqlDatabase::contains("B12345678"));
        QVERIFY(!app()->openCompany("NOPE"));
        QCOMPARE(app()->Enterprise().connectionName(), QString("X9876543L"));
        QCOMPARE(window.windowTitle(), QString("X9876543L"));

        // Closing also removes the named connection, so neither of the two companies stays
        // registered.
        app()->closeCompany();
        QVERIFY(!app()->Enterprise().isValid());
        QVERIFY(!QSqlDatabase::contains("X9876543L"));
        app()->setMainWindow(nullptr);
    }

    // A company another program is writing in opens at once, titled busy and only to read; its
    // start is written in the event log as soon as the lock is free, and the window says so.
    void aBusyCompanyOpensAtOnceAndWritesItsStartWhenFree()
    {
        MainWindow window;
        app()->setMainWindow(&window);
        app()->setLockPoll(20);
        auto make = [](const QString &name, const QString &cif) {
            EnterpriseDAO::Data d;
            d.name = name;
            d.cif = cif;
            return CompanyFactory::create(Companies::dataFolder(), d);
        };
        // The start event of the company's way of keeping its records (01 as NO VERI*FACTU).
        auto starts = [](const QString &path) {
            return DatabaseProbe(path)
                .scalar(QStringLiteral("SELECT COUNT(*) FROM RECORDEVENT WHERE EVENT_TYPE = '%1' "
                                       "AND COALESCE(DETAIL, '') = '%2'")
                            .arg(RecordSession::startType(), RecordSession::startDetail()))
                .toInt();
        };
        // Free: its start is written when it opens.
        const CompanyFactory::Result free = make("Obras Libres S.L.", "B40000001");
        QVERIFY2(free.ok, qPrintable(free.message));
        QVERIFY(app()->openCompany(free.dbName));
        QCOMPARE(starts(Companies::databasePath(free.dbName)), 1);
        QCOMPARE(window.windowTitle(), QString("Obras Libres S.L."));
        QVERIFY(!app()->lockWatch());

        const CompanyFactory::Result busy = make("Obras Ocupadas S.L.", "B40000002");
        QVERIFY2(busy.ok, qPrintable(busy.message));
        const QString path = Companies::databasePath(busy.dbName);
        DatabaseProbe other(path);
        QVERIFY(other.exec("BEGIN IMMEDIATE"));
        MessageRecorder messages;
        QVERIFY(app()->openCompany(busy.dbName));
        QVERIFY(messages.messages().isEmpty()); // no box to answer: the title and status say it
        QCOMPARE(window.windowTitle(),
                 QString("Obras Ocupadas S.L. (ocupada por otro programa: solo lectura)"));
        QVERIFY2(window.statusBar()->currentMessage().contains("se abre solo para leer"),
                 qPrintable(window.statusBar()->currentMessage()));
        QVERIFY(Connections::companyBusy());
        QVERIFY(app()->lockWatch() && app()->lockWatch()->isWaiting());
        QCOMPARE(starts(path), 0);

        QVERIFY(other.exec("COMMIT"));
        QTRY_COMPARE(window.windowTitle(), QString("Obras Ocupadas S.L."));
        QCOMPARE(starts(path), 1);
        QVERIFY(!Connections::companyBusy());
        QVERIFY2(window.statusBar()->currentMessage().contains("ha quedado libre"),
                 qPrintable(window.statusBar()->currentMessage()));

        // Opened again while busy and then left for another company: nothing is written there.
        QVERIFY(other.exec("BEGIN IMMEDIATE"));
        QVERIFY(app()->openCompany(busy.dbName));
        QVERIFY(app()->openCompany(free.dbName));
        QVERIFY(!app()->lockWatch());
        QVERIFY(other.exec("COMMIT"));
        QCOMPARE(starts(path), 1);
        QCOMPARE(starts(Companies::databasePath(free.dbName)), 2);
        QCOMPARE(window.windowTitle(), QString("Obras Libres S.L."));
        app()->closeCompany();
        app()->setMainWindow(nullptr);
    }

    // The program prints no traces of its own in a normal run; warnings still reach the log.
    void aNormalRunPrintsNoTraces()
    {
        LogCapture log;
        Program::quietTraces();
        // Two debug messages and one warning go to three different categories; only the warning
        // may come through.
        qCDebug(lcBc3) << "traza de lectura";
        qCDebug(lcUi) << "traza de la ventana";
        qCWarning(lcSql) << "aviso de la base de datos";
        // Restored before the comparison, because a failing QCOMPARE returns at once and would
        // leave the filter active for whatever runs next.
        QLoggingCategory::setFilterRules(QString()); // the tests' own rules again
        QCOMPARE(log.lines(), QStringList({"aviso de la base de datos"}));
    }

private:
    static QString applicationName() { return QCoreApplication::applicationName(); }
};

CUADRIX_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
