/*
 * Tests how Statement and Transaction share one SQLite connection: who opens and closes it, how
 * failures are reported, and when work reaches the disk. initTestCase() creates a file with one
 * table and registers the connection m_db without opening it; init() empties the table before each
 * test and each data row, so no test depends on another's rows. Writes go through m_db while
 * rowsOnDisk() counts through a separate probe on the same path, and the gap between the two views
 * tells uncommitted work from committed work. A test that opens m_db itself also closes it.
 */
#include "coretestmain.h"
#include "databaseprobe.h"

#include "core/data/statement.h"

#include <memory>

using namespace cuadrix::test;

namespace {
// CODE is the primary key of ITEM, so running this twice with the same code is the simple way
// these tests make a statement fail on execution.
const char insertRow[] = "INSERT INTO ITEM (CODE, AMOUNT) VALUES (:CODE, :AMOUNT)";
}

class TestStatement : public QObject
{
    Q_OBJECT

    QString m_path;
    // Holds a reference to the named connection for the whole run, so it has to be released before
    // the connection can be removed.
    QSqlDatabase m_db;

    // Counts what another reader of the file sees. Rows that m_db has written but not yet
    // committed are not included.
    int rowsOnDisk() const
    {
        DatabaseProbe probe(m_path);
        return probe.scalar("SELECT COUNT(*) FROM ITEM").toInt();
    }

private slots:
    void initTestCase()
    {
        m_path = environment().root() + "/statement.db";
        {
            DatabaseProbe probe(m_path);
            QVERIFY(probe.exec("CREATE TABLE ITEM (CODE TEXT PRIMARY KEY, AMOUNT REAL)"));
        }
        // A connection name of its own keeps this connection apart from the default one. Setting
        // the file name does not open it, and the first test relies on that.
        m_db = QSqlDatabase::addDatabase("QSQLITE", "statement-test");
        m_db.setDatabaseName(m_path);
    }

    void init() { DatabaseProbe(m_path).exec("DELETE FROM ITEM"); }

    void aSingleStatementLeavesTheConnectionClosed()
    {
        QVERIFY(!m_db.isOpen());
        {
            // The constructor opens the connection because it found it closed, and the end of the
            // scope closes it again. The inner scopes are therefore part of the test: without them
            // the closing could not be observed.
            Statement s(m_db, insertRow, "Test::insert error:");
            QVERIFY(m_db.isOpen());
            QVERIFY(s.bind(":CODE", "A").bind(":AMOUNT", 1.5).exec());
        }
        QVERIFY(!m_db.isOpen());
        {
            Statement s(m_db, "SELECT CODE, AMOUNT FROM ITEM", QString());
            QVERIFY(s.exec());
            QVERIFY(s.next());
            QCOMPARE(s.value(0).toString(), QString("A"));
            QCOMPARE(s.value(1).toDouble(), 1.5);
            QVERIFY(!s.next());
        }
        QVERIFY(!m_db.isOpen());
    }

    void aConnectionOpenedByTheCallerStaysOpen()
    {
        // A statement closes only what it opened itself. If it closed this connection, a caller
        // running several statements would lose it after the first.
        QVERIFY(m_db.open());
        {
            Statement s(m_db, insertRow, "Test::insert error:");
            QVERIFY(s.bind(":CODE", "B").bind(":AMOUNT", 2).exec());
        }
        QVERIFY(m_db.isOpen());
        m_db.close();
    }

    void failuresAreLoggedWithTheLabelAndTheDriverError_data()
    {
        // One case names a missing table, so the SQL cannot even be prepared. The other is valid
        // SQL that fails only when run, on a duplicate key.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("driverError");
        QTest::newRow("prepare") << "SELECT * FROM MISSING"
                                 << "no such table";
        QTest::newRow("execute") << QString(insertRow) << "UNIQUE constraint failed";
    }
    void failuresAreLoggedWithTheLabelAndTheDriverError()
    {
        QFETCH(QString, sql);
        QFETCH(QString, driverError);
        {
            // Puts the row in place that the "execute" case collides with. It runs before the log
            // capture starts, so that only the failing statement is recorded.
            Statement s(m_db, insertRow, QString());
            QVERIFY(s.bind(":CODE", "DUP").bind(":AMOUNT", 1).exec());
        }
        LogCapture log;
        {
            Statement s(m_db, sql, "Test::operation error:");
            // In the "prepare" case there is nothing to bind to, yet bind() and exec() are still
            // called, as ordinary callers would do. The failure must surface as a false result
            // from exec().
            s.bind(":CODE", "DUP").bind(":AMOUNT", 1);
            QVERIFY(!s.exec());
            QVERIFY(s.errorText().contains(driverError));
        }
        // Exactly one line: a failure to prepare must not be logged a second time by the calls
        // that follow it.
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().first().startsWith("Test::operation error: "));
        QVERIFY(log.lines().first().contains(driverError));
        QVERIFY(!m_db.isOpen());
    }

    void aConnectionThatCannotOpenFailsAndLogs()
    {
        QSqlDatabase broken = QSqlDatabase::addDatabase("QSQLITE", "statement-broken");
        // SQLite creates a missing file but not missing folders, so this path cannot be opened.
        broken.setDatabaseName(environment().root() + "/no/such/folder/x.db");
        LogCapture log;
        {
            Statement s(broken, "SELECT 1", "Test::broken error:");
            QVERIFY(!s.exec());
            // Asking for a row after a failed exec() must simply give false, so a reading loop
            // ends without a check of its own.
            QVERIFY(!s.next());
        }
        QVERIFY(log.contains("Test::broken error:"));
        {
            // A default-constructed QSqlDatabase has no driver at all, which is a different
            // failure from a file that cannot be opened; it must be reported in the same way.
            Statement s(QSqlDatabase(), "SELECT 1", "Test::invalid error:");
            QVERIFY(!s.exec());
        }
        QVERIFY(log.contains("Test::invalid error:"));
        // Qt warns that a connection is still in use if it is removed while a handle refers to it,
        // so the handle is dropped first.
        broken = QSqlDatabase();
        QSqlDatabase::removeDatabase("statement-broken");
    }

    void aTransactionCommitsEverythingOrNothing()
    {
        {
            Transaction t(m_db);
            QVERIFY(t.isActive());
            // Each Statement is a temporary that ends with its line. Since the transaction holds
            // the connection open, that must neither close it nor commit: m_db is still open
            // afterwards and the other reader sees 0 rows until commit() makes it 3.
            for (const char *code : {"T1", "T2", "T3"})
                QVERIFY(Statement(m_db, insertRow, QString())
                            .bind(":CODE", code)
                            .bind(":AMOUNT", 3)
                            .exec());
            QVERIFY(m_db.isOpen());
            QCOMPARE(rowsOnDisk(), 0);
            QVERIFY(t.commit());
        }
        QVERIFY(!m_db.isOpen());
        QCOMPARE(rowsOnDisk(), 3);
    }

    void aTransactionLeftUncommittedRollsBack()
    {
        {
            // The scope ends without commit(), so the destructor has to undo the work. R1 was
            // inserted successfully by the first write, and it must be gone too.
            Transaction t(m_db);
            QVERIFY(Statement(m_db, insertRow, QString())
                        .bind(":CODE", "R1")
                        .bind(":AMOUNT", 1)
                        .exec());
            // The second write fails half-way: the caller gives up without committing.
            QVERIFY(!Statement(m_db, insertRow, QString())
                         .bind(":CODE", "R1")
                         .bind(":AMOUNT", 1)
                         .exec());
        }
        QVERIFY(!m_db.isOpen());
        QCOMPARE(rowsOnDisk(), 0);
    }

    void aTransactionOnAnOpenConnectionLeavesItOpen()
    {
        QVERIFY(m_db.open());
        {
            Transaction t(m_db);
            QVERIFY(Statement(m_db, insertRow, QString())
                        .bind(":CODE", "O1")
                        .bind(":AMOUNT", 1)
                        .exec());
            // After an explicit rollback the transaction is over, so commit() has to return false
            // instead of reporting success for work that was undone. The end of the scope then has
            // nothing left to undo, and it leaves the caller's connection open.
            t.rollback();
            QVERIFY(!t.commit());
        }
        QVERIFY(m_db.isOpen());
        m_db.close();
        QCOMPARE(rowsOnDisk(), 0);
    }

    void aStatementRepeatedInATransactionKeepsWorking()
    {
        {
            Transaction t(m_db);
            // Repeats the same text to exercise a reused query. Each round inserts K0, K1 or K2,
            // fails on purpose with the same key, then reads. The count must be i + 1, so the
            // failed insert neither adds a row nor cancels the earlier ones.
            for (int i = 0; i < 3; ++i) {
                QVERIFY(Statement(m_db, insertRow, QString())
                            .bind(":CODE", QString("K%1").arg(i))
                            .bind(":AMOUNT", i * 1.5)
                            .exec());
                // A failure of the same text leaves it usable.
                QVERIFY(!Statement(m_db, insertRow, QString())
                             .bind(":CODE", QString("K%1").arg(i))
                             .bind(":AMOUNT", 0)
                             .exec());
                Statement read(m_db, "SELECT SUM(AMOUNT), COUNT(*) FROM ITEM", QString());
                QVERIFY(read.exec());
                QVERIFY(read.next());
                QCOMPARE(read.value(1).toInt(), i + 1);
            }
            QVERIFY(t.commit());
        }
        // The commit closed the connection, so this statement opens it again. The amounts are 0,
        // 1.5 and 3, which add up to 4.5; a value left bound from an earlier round would change
        // the sum.
        Statement read(m_db, "SELECT SUM(AMOUNT) FROM ITEM", QString());
        QVERIFY(read.exec() && read.next());
        QCOMPARE(read.value(0).toDouble(), 4.5);
    }

    // Inside a transaction a text's query is kept for the next statement of that text; one
    // that is still being read must not be taken over by another (it would lose its rows).
    void twoLiveStatementsOfOneTextReadTheirOwnRows()
    {
        // The three rows have AMOUNT 1, so :MIN tells the statements apart: 0 selects all three
        // and 100 selects none.
        const char select[] = "SELECT CODE FROM ITEM WHERE AMOUNT >= :MIN ORDER BY CODE";
        Transaction t(m_db);
        for (const char *code : {"A", "B", "C"})
            QVERIFY(Statement(m_db, insertRow, QString())
                        .bind(":CODE", code)
                        .bind(":AMOUNT", 1)
                        .exec());

        // The outer statement reads on while an inner one of the same text runs for each row.
        {
            Statement outer(m_db, select, QString());
            QVERIFY(outer.bind(":MIN", 0).exec());
            QStringList seen;
            while (outer.next()) {
                seen << outer.value(0).toString();
                // If this took over the outer query, its :MIN of 100 would leave the outer loop
                // without rows after "A".
                Statement inner(m_db, select, QString());
                QVERIFY(inner.bind(":MIN", 100).exec());
                QVERIFY(!inner.next());
            }
            QCOMPARE(seen, QStringList({"A", "B", "C"}));
        }

        // The first statement ends while a second one of the same text is still reading, and a
        // third one comes after it.
        {
            // Held by pointer so that it can end before the second statement, which declaration
            // order alone would not allow.
            auto first = std::make_unique<Statement>(m_db, select, QString());
            QVERIFY(first->bind(":MIN", 0).exec());
            QVERIFY(first->next());
            QCOMPARE(first->value(0).toString(), QString("A"));
            Statement second(m_db, select, QString());
            QVERIFY(second.bind(":MIN", 0).exec());
            // Ending the first statement may free its own query for reuse, but not the one the
            // second is reading. The third statement then runs with another :MIN, and the second
            // must still deliver A, B and C from the start.
            first.reset();
            Statement third(m_db, select, QString());
            QVERIFY(third.bind(":MIN", 100).exec());
            QVERIFY(!third.next());
            QStringList seen;
            while (second.next())
                seen << second.value(0).toString();
            QCOMPARE(seen, QStringList({"A", "B", "C"}));
        }
        QVERIFY(t.commit());
    }

    // A transaction inside another is a savepoint: its commit keeps its work for the outer one,
    // its rollback undoes only its own work, and nothing is on disk before the outer commit.
    void transactionsNestAsSavepoints()
    {
        auto insert = [this](const char *code) {
            return Statement(m_db, insertRow, QString())
                .bind(":CODE", code)
                .bind(":AMOUNT", 1)
                .exec();
        };
        // Reads through m_db, so it also sees work that is not committed yet, unlike rowsOnDisk().
        // Outside a transaction the statement opens and closes the connection by itself.
        auto codes = [this] {
            QStringList list;
            Statement s(m_db, "SELECT CODE FROM ITEM ORDER BY CODE", QString());
            s.exec();
            while (s.next())
                list << s.value(0).toString();
            return list;
        };
        LogCapture log;
        {
            Transaction outer(m_db);
            QVERIFY(outer.isActive());
            QVERIFY(!outer.isNested());
            QVERIFY(insert("O1"));
            {
                Transaction inner(m_db);
                QVERIFY(inner.isActive());
                QVERIFY(inner.isNested());
                QVERIFY(insert("I1"));
                {
                    // Three levels deep: undoing D1 must leave I1, inserted one level up, in place
                    // for that level to commit.
                    Transaction deepest(m_db);
                    QVERIFY(deepest.isActive());
                    QVERIFY(insert("D1"));
                } // rolled back
                QVERIFY(inner.commit());
            }
            {
                Transaction inner(m_db);
                QVERIFY(insert("I2"));
                // The duplicate key makes this insert fail, and leaving the scope uncommitted then
                // removes I2 as well. O1 belongs to the outer transaction and stays.
                QVERIFY(!insert("O1")); // fails; the caller gives up on this part only
            }
            // D1 and I2 were undone, so I1 and O1 remain. They are visible on this connection
            // while the file still shows 0 rows; after the outer commit it shows 2.
            QCOMPARE(codes(), QStringList({"I1", "O1"}));
            QCOMPARE(rowsOnDisk(), 0);
            QVERIFY(outer.commit());
        }
        QCOMPARE(rowsOnDisk(), 2);
        QCOMPARE(codes(), QStringList({"I1", "O1"}));
        {
            Transaction outer(m_db);
            {
                Transaction inner(m_db);
                QVERIFY(insert("X1"));
                QVERIFY(inner.commit());
            }
        } // the outer one gives up: the inner one's work goes with it
        QCOMPARE(codes(), QStringList({"I1", "O1"}));
        QVERIFY(!m_db.isOpen());
        // Ending a nested transaction without a commit is normal use and must not be logged as a
        // transaction error.
        QVERIFY(!log.contains("Transaction error:"));
    }

    void actionsWaitForTheOutermostCommit()
    {
        QStringList ran;
        // Builds an action that appends its name to ran. The name is captured by copy because the
        // action may run long after this call has returned, while ran is captured by reference so
        // that the test sees the result.
        auto action = [&ran](const QString &name) { return [&ran, name] { ran << name; }; };
        Transaction::afterCommit(m_db, "a", action("now")); // no transaction: at once
        QCOMPARE(ran, QStringList({"now"}));
        {
            Transaction t(m_db);
            Transaction::afterCommit(m_db, "a", action("a"));
            // The first action registered under a key is the one kept: the final list has "a" and
            // not "a again".
            Transaction::afterCommit(m_db, "a", action("a again")); // the same key waits once
            {
                Transaction inner(m_db);
                Transaction::afterCommit(m_db, "b", action("b"));
                // An inner commit only hands its action to the outer transaction, because the
                // outer one could still roll back; "b" does not run yet.
                QVERIFY(inner.commit());
            }
            {
                Transaction inner(m_db);
                Transaction::afterCommit(m_db, "c", action("c"));
            } // rolled back: its action goes with it
            QCOMPARE(ran, QStringList({"now"}));
            QVERIFY(t.commit());
        }
        // The waiting actions run in the order they were registered, after the "now" that ran at
        // once. The "c" of the rolled-back inner transaction is missing.
        QCOMPARE(ran, QStringList({"now", "a", "b"}));
        {
            // When the outermost transaction itself is abandoned, its action is dropped, so the
            // list stays as it was.
            Transaction t(m_db);
            Transaction::afterCommit(m_db, "d", action("d"));
        }
        QCOMPARE(ran, QStringList({"now", "a", "b"}));
    }

    void cleanupTestCase()
    {
        // The member still refers to the connection, so it is replaced by an empty handle before
        // the name is removed.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase("statement-test");
    }
};

CUADRIX_CORE_TEST_MAIN(TestStatement)
#include "tst_statement.moc"
