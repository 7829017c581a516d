/*
 * Runs the SQL statements of Schema against real SQLite databases and checks the tables they
 * leave, then checks how DbUtils reads the last document id. The schema tests each open a database
 * of their own through DatabaseProbe, in a scratch file or in memory, and do not depend on each
 * other. The three lastDocumentId tests do: they share one named connection, which goes from
 * registered to opened to holding a SALEPROPOSAL table, so their order of declaration matters.
 */
#include "coretestmain.h"
#include "databaseprobe.h"

#include "core/data/dbutils.h"
#include "core/data/schema.h"

#include <QSqlQuery>

using namespace cuadrix::test;

class TestSchema : public QObject
{
    Q_OBJECT

    QString scratchPath(const QString &name) const
    {
        // The files live under the test environment's root. Each test passes a different name, so
        // none finds the tables another has left.
        return environment().root() + "/" + name + ".db";
    }

private slots:
    void companyDatabaseHasThirteenTablesInOrder()
    {
        DatabaseProbe probe(scratchPath("fresh"));
        Schema::buildCompany(probe.database());
        // Lists are compared with their order, so the tables must come out in the sequence of
        // dbTableNames, not merely be present.
        QCOMPARE(probe.tables(), Schema::dbTableNames);
        // A table added to the company database changes this number. The rows of
        // everyStatementCreatesItsTable are more, 23, because they include statements that
        // buildCompany() does not run.
        QCOMPARE(Schema::dbTables.size(), 13);
    }

    void buildingIntoAFileWithSomeTablesKeepsThem()
    {
        DatabaseProbe probe(scratchPath("partial"));
        // Prepares a half-built file: ELEMENT as Schema defines it, with one row, and a UNIT of
        // another shape. buildCompany() has to add what is missing and leave both as they are.
        QVERIFY(probe.exec(Schema::tElemento));
        QVERIFY(probe.exec("INSERT INTO ELEMENT (CODE, TYPE1, TYPE2, TITLE) "
                           "VALUES ('E1', '1', '1', 'Ladrillo')"));
        QVERIFY(probe.exec("CREATE TABLE UNIT (ID TEXT)")); // an older, different UNIT
        QVERIFY(probe.exec("INSERT INTO UNIT VALUES ('m2')"));

        Schema::buildCompany(probe.database());

        // Tables are listed in the order they were created, and these two came before the rest.
        // Prepending UNIT first and ELEMENT second puts them at the head as ELEMENT, UNIT.
        QStringList expected = Schema::dbTableNames;
        expected.removeAll("ELEMENT");
        expected.removeAll("UNIT");
        expected.prepend("UNIT");
        expected.prepend("ELEMENT");
        QCOMPARE(probe.tables(), expected);
        QCOMPARE(probe.scalar("SELECT TITLE FROM ELEMENT WHERE CODE = 'E1'").toString(),
                 QString("Ladrillo"));
        // Schema's own UNIT also has a DESCRIPTION column. Its absence here shows that a table
        // already present is neither replaced nor extended, whatever its shape.
        QCOMPARE(probe.columns("UNIT"), QStringList({"ID"}));
        QCOMPARE(probe.scalar("SELECT COUNT(*) FROM UNIT").toInt(), 1);
    }

    // Every statement, including those no database is built with, is valid SQL and makes
    // the table it is named for, with its columns spelled as stored.
    void everyStatementCreatesItsTable_data()
    {
        // The names and types given here must match those fetched by the test. That is why the
        // statements below are turned into QString before they go into a row.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("someColumns");
        using namespace Schema;
        QTest::newRow("ENTERPRISES")
            << QString(tEmpresas) << "ENTERPRISES" << QStringList{"NAME", "CIF", "DBNAME", "PATH"};
        QTest::newRow("DBINFO") << QString(tDBInfo) << "DBINFO"
                                << QStringList{"ID", "VERSION", "SUBVERSION", "CREATEDAT"};
        QTest::newRow("ENTERPRISESINFO") << QString(tEmpresaInfo) << "ENTERPRISESINFO"
                                         << QStringList{"CIF_COMMUNITY", "DCNAE", "LOGO2"};
        // WEBSIDE, like LENGHT and VALIDUNTILL further down, is spelled as the database stores it.
        // The names are compared letter by letter, so another spelling in this list fails.
        QTest::newRow("THIRD") << QString(tThird) << "THIRD"
                               << QStringList{"INTRA_FC", "WEBSIDE", "NOTE_PRIVATE"};
        QTest::newRow("ELEMENT") << QString(tElemento) << "ELEMENT"
                                 << QStringList{"LENGHT", "SUPPLIER_DEFAULT", "GAMMA"};
        QTest::newRow("ELEMENTCOMPOSITION") << QString(tElemComp) << "ELEMENTCOMPOSITION"
                                            << QStringList{"ELEMENT_CODE", "ELEMENT_AMOUNT"};
        QTest::newRow("UNIT") << QString(tUnidad) << "UNIT" << QStringList{"ID", "DESCRIPTION"};
        QTest::newRow("SALEPROPOSAL") << QString(tPropuestaVenta) << "SALEPROPOSAL"
                                      << QStringList{"VALIDUNTILL", "DELIVERY_DATE"};
        QTest::newRow("SALEPROPOSALDATA") << QString(tDataPropuestaVenta) << "SALEPROPOSALDATA"
                                          << QStringList{"NODEINDEX", "TAX", "PRINT"};
        QTest::newRow("SALEDOCUMENT")
            << QString(tDocVenta) << "SALEDOCUMENT" << QStringList{"STATE_NUMBER"};
        QTest::newRow("SALEDOCUMENTDATA") << QString(tDataDocVenta) << "SALEDOCUMENTDATA"
                                          << QStringList{"ELEMENT_INDEX", "DISCOUNT"};
        QTest::newRow("BUYDOCUMENT")
            << QString(tDocCompra) << "BUYDOCUMENT" << QStringList{"SUPPLIER_NAME", "REFERENCE"};
        QTest::newRow("BUYDOCUMENTDATA")
            << QString(tDataDocCompra) << "BUYDOCUMENTDATA" << QStringList{"ELEMENT_SUPPLIER_CODE"};
        QTest::newRow("CONTACT") << QString(tContact) << "CONTACT"
                                 << QStringList{"coID", "coclNom", "coEMail"};
        QTest::newRow("USERS") << QString(tDBUsers) << "USERS"
                               << QStringList{"USERNAME", "PERMITS"};
        // The one table name here in mixed case. SQLite would accept it in any case, but the
        // comparison with probe.tables() does not.
        QTest::newRow("Supplier") << QString(tSupplier) << "Supplier"
                                  << QStringList{"THIRD_CODE", "MINIMUM_AMOUNT"};
        QTest::newRow("FORM") << QString(tForma) << "FORM" << QStringList{"ID", "DESCRIPTION"};
        QTest::newRow("SUPPLIERFAMILIES")
            << QString(tFamProv) << "SUPPLIERFAMILIES" << QStringList{"ID", "DESCRIPTION"};
        QTest::newRow("CUSTOMERFAMILIES")
            << QString(tFamCli) << "CUSTOMERFAMILIES" << QStringList{"ID", "DESCRIPTION"};
        QTest::newRow("ELEMENTFAMILIES")
            << QString(tFamEle) << "ELEMENTFAMILIES" << QStringList{"ID", "DESCRIPTION"};
        QTest::newRow("PROJECT") << QString(tProyecto) << "PROJECT"
                                 << QStringList{"ADDRESS2", "pyGantt", "CREATEDBY"};
        QTest::newRow("PROJECTCONTROL") << QString(tProjectControl) << "PROJECTCONTROL"
                                        << QStringList{"pcPYCODE", "pcCREATEDBY", "CREATEDAT"};
        QTest::newRow("EMPLOYEE") << QString(tTrabajador) << "EMPLOYEE"
                                  << QStringList{"PRICEPERHOUR", "NOTES"};
    }
    void everyStatementCreatesItsTable()
    {
        QFETCH(QString, sql);
        QFETCH(QString, table);
        QFETCH(QStringList, someColumns);
        // A new in-memory database for each row, so the list of tables must hold exactly the one
        // the statement makes.
        DatabaseProbe probe(":memory:");
        QVERIFY(probe.exec(sql));
        QCOMPARE(probe.tables(), QStringList{table});
        const QStringList columns = probe.columns(table);
        // The columns listed are a sample: a missing one fails by name, while further columns in
        // the table are accepted.
        for (const QString &column : someColumns)
            QVERIFY2(columns.contains(column), qPrintable(column));
    }

    void projectTableHasOneMergedPictureColumn()
    {
        DatabaseProbe probe(":memory:");
        QVERIFY(probe.exec(Schema::tProyecto));
        QVERIFY(!probe.columns("PROJECT").contains("CREATEDAT"));
        // SQLite takes the words after a column's name as its declared type, up to the comma or a
        // constraint. The type of pyGantt therefore reads as below, and PROJECT has no CREATEDAT
        // column for a query to name.
        QCOMPARE(probe
                     .scalar("SELECT type FROM pragma_table_info('PROJECT') "
                             "WHERE name = 'pyGantt'")
                     .toString(),
                 QString("BLOBCREATEDAT DATE"));
    }

    void compositionRowsWithoutIdDoNotConflict()
    {
        DatabaseProbe probe(":memory:");
        QVERIFY(probe.exec(Schema::tElemComp));
        const QString insert = "INSERT INTO ELEMENTCOMPOSITION (CODE, ELEMENT_CODE, "
                               "ELEMENT_AMOUNT) VALUES ('C1', 'P1', 2)";
        QVERIFY(probe.exec(insert));
        // The same row again, with no ID given in either: both are kept, so one component may
        // appear twice in a composition. The count of 2 shows that the second neither fails nor
        // replaces the first.
        QVERIFY(probe.exec(insert));
        QCOMPARE(probe.scalar("SELECT COUNT(*) FROM ELEMENTCOMPOSITION").toInt(), 2);
    }

    void versionRowIsZeroZero()
    {
        DatabaseProbe probe(":memory:");
        QVERIFY(probe.exec(Schema::tDBInfo));
        QVERIFY(Schema::writeVersionRow(probe.database()));
        // Compares the whole result, so a second version row would fail as well as a different
        // number.
        QCOMPARE(probe.rows("SELECT VERSION, SUBVERSION FROM DBINFO"),
                 QList<QVariantList>({{"0", "0"}}));
    }

    // Runs in this order: the utility connection is registered by the first instance and
    // opened by the next.
    void lastDocumentIdOnAConnectionNeverOpened()
    {
        LogCapture log;
        DbUtils first;
        QVERIFY(!first.isConnected());
        QCOMPARE(first.getLastDocumentId("SALEPROPOSAL"), QString("0"));
        // The silent log tells this case from the next one: both give "0", but with the connection
        // closed no warning is written, while a missing table leaves one.
        QVERIFY(log.lines().isEmpty());
    }

    void lastDocumentIdOfAMissingTable()
    {
        LogCapture log;
        // The second instance finds the connection already registered and opens it, so "0" now
        // comes from a query that fails.
        DbUtils utils;
        QVERIFY(utils.isConnected());
        QCOMPARE(utils.getLastDocumentId("SALEPROPOSAL"), QString("0"));
        QVERIFY(log.contains(QtWarningMsg, "Failed to get last document id:"));
    }

    void lastDocumentIdOfAnEmptyAndAFilledTable()
    {
        DbUtils utils;
        // Takes the connection by the name DbUtils uses, so the table is created in the very
        // database that `utils` reads.
        QSqlQuery query(QSqlDatabase::database(DbUtils::connectionName));
        QVERIFY(query.exec(Schema::tPropuestaVenta));
        // A table without rows gives an empty string, not the "0" of a reading that could not be
        // made; callers can tell the two apart.
        QCOMPARE(utils.getLastDocumentId("SALEPROPOSAL"), QString(""));
        for (const char *code : {"(PRO1)", "(PRO2)", "(PRO3)"})
            QVERIFY(query.exec(QString("INSERT INTO SALEPROPOSAL (TYPE, CODE, TITLE, "
                                       "CUSTOMER_CODE, CUSTOMER_NAME) VALUES "
                                       "('P', '%1', 't', 'c', 'n')")
                                   .arg(code)));
        // Removing the middle row leaves two, yet the answer must be "3": it is not a count of
        // rows, which would give 2.
        QVERIFY(query.exec("DELETE FROM SALEPROPOSAL WHERE CODE = '(PRO2)'"));
        QCOMPARE(utils.getLastDocumentId("SALEPROPOSAL"), QString("3"));
    }
};

CUADRIX_CORE_TEST_MAIN(TestSchema)
#include "tst_schema.moc"
