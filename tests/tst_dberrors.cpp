/*
 * Checks that a storage failure met while working in a company ends as a cause, a Spanish message
 * and unchanged data. The server rows feed hand-made QSqlError values to the classifier and touch
 * no database. The other tests work on real SQLite files: a Condition built in an inner scope
 * spoils the company's file or connection, a write is tried and must fail, and the destructor puts
 * things back before the write is tried again. They share one company file, which init() empties
 * before each run, and the 300 ms busy wait set in initTestCase(), so a test must leave that
 * company open and its file in place.
 */
#include "coretestmain.h"
#include "databaseprobe.h"

#include "core/data/budgetdao.h"
#include "core/data/companies.h"
#include "core/data/connections.h"
#include "core/data/dberrors.h"
#include "core/data/dialect.h"
#include "core/data/elementdao.h"
#include "core/data/statement.h"
#include "core/data/thirddao.h"
#include "core/fiebdc/bc3import.h"
#include "core/fiebdc/fiebdc.h"

#include <QFile>

#include <functional>
#include <memory>

using namespace cuadrix::test;

namespace {
const char companyCode[] = "B20000002";

QString companyPath()
{
    return Companies::databasePath(companyCode);
}

// The lines get the codes E0, E1 and so on up to `lines` - 1. The header differs between calls
// only in its code, so two budgets with the same code clash when both are saved as new.
BudgetDocument budget(const QString &code, int lines)
{
    BudgetDocument d;
    d.header.type = "P";
    d.header.code = code;
    d.header.title = "Reforma";
    d.header.customerCode = "C001";
    d.header.customerName = "Juana López";
    d.header.projectCode = "OB-7";
    d.header.projectTitle = "Calle Mayor 3";
    d.header.state = "Abierto";
    d.header.description = "";
    d.header.validUntil = QDate(2027, 1, 31);
    d.header.deliveryDate = QDate(2027, 3, 1);
    d.header.createdBy = "ana";
    for (int i = 0; i < lines; ++i) {
        BudgetLine l;
        l.code = QStringLiteral("E%1").arg(i);
        // The long title is what gives a budget its size: 400 lines carry 400 x 200 = 80,000
        // characters of titles, so saving them needs new pages in the file.
        l.title = QString(200, QLatin1Char('x'));
        l.quantity = 1;
        l.unitPrice = 10;
        d.lines.append(l);
    }
    return d;
}

// A snapshot to compare before and after a failed write. Each query is ordered because SQL
// promises no row order otherwise, and the joined lists are compared position by position. Call it
// while the file is in place and readable, outside the scope of a Condition.
QList<QVariantList> everyRow()
{
    DatabaseProbe probe(companyPath());
    return probe.rows("SELECT CODE, TITLE FROM SALEPROPOSAL ORDER BY CODE") +
           probe.rows("SELECT SALEDOCUMENT_CODE, ID FROM SALEPROPOSALDATA ORDER BY 1, 2") +
           probe.rows("SELECT CODE FROM ELEMENT ORDER BY CODE") +
           probe.rows("SELECT NAME FROM THIRD ORDER BY NAME");
}

// What a company can have against it while the program works in it. Each sets itself up
// when built and undoes itself when destroyed.
class Condition
{
public:
    // The tests hold a condition through a unique_ptr to this base, so the destructors that undo
    // it run only because this one is virtual.
    virtual ~Condition() = default;
};

// Another program holds the write lock for as long as it lives.
class OtherWriter : public Condition
{
public:
    OtherWriter()
    {
        m_db = QSqlDatabase::addDatabase("QSQLITE", "other-writer");
        m_db.setDatabaseName(companyPath());
        // EXCLUSIVE takes the lock at once, while a plain BEGIN would wait for the first statement
        // that needs it and leave the file free. Without the lock the test would prove nothing, so
        // a failure here ends the program.
        if (!m_db.open() || !QSqlQuery(m_db).exec("BEGIN EXCLUSIVE"))
            qFatal("the other writer cannot take the lock");
    }
    ~OtherWriter() override
    {
        QSqlQuery(m_db).exec("ROLLBACK");
        m_db.close();
        // removeDatabase() expects no handle to the connection to be left, so the member is
        // replaced by an empty one first. The query above is a temporary and is already gone.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase("other-writer");
    }

private:
    QSqlDatabase m_db;
};

// The company's own connection, held open, with a setting that only lives on it.
class ConnectionSetting : public Condition
{
public:
    explicit ConnectionSetting(const QString &pragma)
    {
        QSqlDatabase db = Connections::company();
        if (!db.open() || !QSqlQuery(db).exec(pragma))
            qFatal("cannot set %s", qPrintable(pragma));
    }
    ~ConnectionSetting() override { Connections::company().close(); }
};

// The disk fills up: the file may not grow past the pages it has.
class FullDisk : public ConnectionSetting
{
public:
    FullDisk() : ConnectionSetting(pagesNow()) {}

private:
    // Static because it runs to give the base constructor its argument, before the object has any
    // constructed part to use.
    static QString pagesNow()
    {
        // The limit is the present size: with 30 pages in the file the maximum becomes 30, and
        // SQLite reports a full database when a write needs page 31. Free pages inside the file
        // would still be usable, which is why init() vacuums it.
        const int pages = DatabaseProbe(companyPath()).scalar("PRAGMA page_count").toInt();
        return QStringLiteral("PRAGMA max_page_count = %1").arg(pages);
    }
};

// The file is taken away (deleted or moved) and comes back when this goes.
class FileTakenAway : public Condition
{
public:
    FileTakenAway()
    {
        if (!QFile::rename(companyPath(), companyPath() + ".away"))
            qFatal("cannot take the company file away");
    }
    ~FileTakenAway() override
    {
        // QFile::rename() does not replace an existing file, so anything created under the
        // company's name meanwhile has to go before the real one can return.
        QFile::remove(companyPath());
        QFile::rename(companyPath() + ".away", companyPath());
    }
};

// Something else is written over the file.
class FileOverwritten : public Condition
{
public:
    FileOverwritten()
    {
        // The contents are read before the file is opened with Truncate, which empties it. They
        // live only in this object until the destructor writes them back.
        m_bytes = fileBytes(companyPath());
        QFile f(companyPath());
        // The filler matters: SQLite takes an empty file for a new, empty database, so truncating
        // alone would not do. 8192 letters lack the header that SQLite looks for.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(QByteArray(8192, 'z')) != 8192)
            qFatal("cannot overwrite the company file");
    }
    ~FileOverwritten() override
    {
        QFile f(companyPath());
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(m_bytes);
    }

private:
    QByteArray m_bytes;
};

using MakeCondition = std::function<std::unique_ptr<Condition>()>;
} // namespace

using Write = std::function<bool(QString *)>;
// Test columns keep their values through Qt's meta-type system, which has to know these types. The
// macro specialises a Qt template, so it stands at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(MakeCondition)
Q_DECLARE_METATYPE(Write)
Q_DECLARE_METATYPE(DatabaseErrors::Cause)

class TestDatabaseErrors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Set before the company is opened, as its connection is later checked for this value
        // among its options. It is also about how long a test that meets a lock has to wait.
        Companies::setBusyTimeout(300);
        openTestCompany(companyCode);
    }
    // QTest calls this before each data row as well as before each plain test, so every row can
    // save "(PRO1)" again without finding the code taken.
    void init()
    {
        DatabaseProbe probe(companyPath());
        probe.exec("DELETE FROM SALEPROPOSAL");
        probe.exec("DELETE FROM SALEPROPOSALDATA");
        probe.exec("DELETE FROM ELEMENT");
        probe.exec("DELETE FROM THIRD");
        probe.exec("VACUUM"); // no free pages left inside the file: a full disk is full
    }

    // A server's errors come as SQLSTATEs (not SQLite's numbers): the ones a user can act on
    // have their cause; a server's 42501 is no SQLite code 5 ("busy").
    void serverErrorsAreToldByTheirState_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cause");
        const int statement = QSqlError::StatementError;
        QTest::newRow("sin permiso") << "42501" << statement << "permission denied for table x"
                                     << int(DatabaseErrors::Cause::NoRights);
        QTest::newRow("solo lectura") << "25006" << statement << "read-only transaction"
                                      << int(DatabaseErrors::Cause::ReadOnly);
        QTest::newRow("bloqueo") << "55P03" << statement << "canceling statement due to lock"
                                 << int(DatabaseErrors::Cause::Busy);
        QTest::newRow("sesión terminada")
            << "57P01" << statement << "terminating connection due to administrator command"
            << int(DatabaseErrors::Cause::Lost);
        // With no state to go by, the error type alone has to give the cause here. In the rows
        // below that have an empty state the type is a plain statement error, so the text is all
        // there is to tell them by.
        QTest::newRow("conexión") << "" << int(QSqlError::ConnectionError) << "could not connect"
                                  << int(DatabaseErrors::Cause::Lost);
        QTest::newRow("sin código")
            << "" << statement << "server closed the connection unexpectedly"
            << int(DatabaseErrors::Cause::Lost);
        // libpq's own words when the server is gone (no SQLSTATE), also as its Spanish
        // translation says them on a Spanish desktop.
        QTest::newRow("sin datos") << "" << statement
                                   << "could not receive data from server: Connection reset by "
                                      "peer"
                                   << int(DatabaseErrors::Cause::Lost);
        QTest::newRow("sin envío")
            << "" << statement << "could not send data to server: Broken pipe"
            << int(DatabaseErrors::Cause::Lost);
        QTest::newRow("TLS cortado") << "" << statement << "SSL SYSCALL error: EOF detected"
                                     << int(DatabaseErrors::Cause::Lost);
        QTest::newRow("cerrada, en español")
            << "" << statement
            << "el servidor ha cerrado la conexión inesperadamente\n\tProbablemente se debe a "
               "que el servidor terminó de manera anormal"
            << int(DatabaseErrors::Cause::Lost);
        QTest::newRow("sin conexión, en español")
            << "" << statement << "no hay conexión con el servidor"
            << int(DatabaseErrors::Cause::Lost);
        QTest::newRow("sin datos, en español")
            << "" << statement << "no se pudo recibir datos del servidor: Conexión reiniciada"
            << int(DatabaseErrors::Cause::Lost);
        QTest::newRow("TLS cortado, en español")
            << "" << statement << "ERROR en llamada SSL: detectado fin de archivo"
            << int(DatabaseErrors::Cause::Lost);
        // A repeated key is a fault of the data, not of the server or the link to it, so the
        // expected cause is None and the test asks for no explanation.
        QTest::newRow("clave repetida")
            << "23505" << statement << "duplicate key value" << int(DatabaseErrors::Cause::None);
        QTest::newRow("disco lleno")
            << "53100" << statement << "could not extend file" << int(DatabaseErrors::Cause::Full);
    }
    void serverErrorsAreToldByTheirState()
    {
        QFETCH(QString, state);
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(int, cause);
        // The state goes in as the native error code and the text as the database's own text, the
        // places where a driver puts them. The engine is passed by hand below, so no server is
        // needed.
        const QSqlError error(QStringLiteral("QPSQL"), text, QSqlError::ErrorType(type), state);
        QCOMPARE(int(Dialect::causeOf(error, QString(), Dialect::Engine::PostgreSQL)), cause);
        if (cause != int(DatabaseErrors::Cause::None))
            QVERIFY(!DatabaseErrors::explain(DatabaseErrors::Cause(cause)).isEmpty());
    }

    // The cause the driver reports is told in words a user can act on, and nothing of what
    // was asked is written.
    void aWriteThatFailsSaysWhy_data()
    {
        QTest::addColumn<MakeCondition>("condition");
        QTest::addColumn<DatabaseErrors::Cause>("cause");
        QTest::addColumn<QString>("told");
        // Rows hold factories, not conditions, because all rows are filled in before the first one
        // runs. Built here, the lock, the missing file and the rest would all be in force
        // together.
        QTest::newRow("in use") << MakeCondition([] { return std::make_unique<OtherWriter>(); })
                                << DatabaseErrors::Cause::Busy << "La empresa está en uso";
        QTest::newRow("disk full") << MakeCondition([] { return std::make_unique<FullDisk>(); })
                                   << DatabaseErrors::Cause::Full << "El disco está lleno.";
        QTest::newRow("read-only") << MakeCondition([] {
            // query_only makes SQLite refuse changes on this connection, while the file itself
            // stays writable for others.
            return std::make_unique<ConnectionSetting>("PRAGMA query_only = 1");
        }) << DatabaseErrors::Cause::ReadOnly
                                   << "es de solo lectura";
        QTest::newRow("file gone")
            << MakeCondition([] { return std::make_unique<FileTakenAway>(); })
            << DatabaseErrors::Cause::Missing << "ya no está en";
        QTest::newRow("not a database")
            << MakeCondition([] { return std::make_unique<FileOverwritten>(); })
            << DatabaseErrors::Cause::NotADatabase << "no es una base de datos o está dañado";
    }
    void aWriteThatFailsSaysWhy()
    {
        QFETCH(MakeCondition, condition);
        QFETCH(DatabaseErrors::Cause, cause);
        QFETCH(QString, told);
        BudgetDocument kept = budget("(PRO1)", 3);
        QString problem;
        QVERIFY(BudgetDAO::save(kept, QString(), &problem));
        // Rows and raw bytes are both taken after the first budget is stored, so there is
        // something to lose if the failing save writes part of its work.
        const QList<QVariantList> before = everyRow();
        const QByteArray bytesBefore = fileBytes(companyPath());

        {
            // Built after the snapshots and destroyed at the closing brace, so the comparisons
            // further down read the file once it is back in place and unlocked.
            const std::unique_ptr<Condition> against = condition();
            BudgetDocument d = budget("(PRO2)", 400); // more than the pages left
            QVERIFY(!BudgetDAO::save(d, QString(), &problem));
            QVERIFY2(problem.contains(told), qPrintable(problem));
            QCOMPARE(DatabaseErrors::last(Connections::company()), cause);
            // SQLite creates a missing file when it opens one for writing, so this has to be
            // checked before the destructor removes whatever stands there and restores the
            // original.
            if (cause == DatabaseErrors::Cause::Missing)
                QVERIFY2(!QFile::exists(companyPath()), "the missing file was made again");
        }
        // A busy company is waited for as long as set (300 ms here), not forever: the company's
        // connection carries that wait.
        QVERIFY2(Connections::company().connectOptions().contains("QSQLITE_BUSY_TIMEOUT=300"),
                 qPrintable(Connections::company().connectOptions()));
        // Equal bytes are a stricter test than equal rows: they also rule out pages added or
        // changed by a save that was then rolled back.
        QCOMPARE(fileBytes(companyPath()), bytesBefore);
        QCOMPARE(everyRow(), before);
        QVERIFY(!Connections::company().isOpen());

        // Once the cause is gone the same save goes through.
        BudgetDocument again = budget("(PRO2)", 400);
        // The code is the one that failed before. Had that attempt left its header behind, this
        // save would be refused as a duplicate.
        QVERIFY2(BudgetDAO::save(again, QString(), &problem), qPrintable(problem));
    }

    // Every writer of the company says the file is gone and leaves no new file in its place.
    void noWriterMakesAGoneFileAgain_data()
    {
        QTest::addColumn<Write>("write");
        // Each write is run twice, first with the file away and then with it back, so the
        // functions build their data afresh on each call.
        QTest::newRow("element") << Write([](QString *problem) {
            ElementDAO::ElementData e{"E1", "Ladrillo", "", "ud", 3, 0.35};
            return ElementDAO::save(e, true, problem);
        });
        QTest::newRow("third party") << Write([](QString *problem) {
            ThirdDAO::Data d;
            d.name = "Construcciones Ruiz";
            d.cif = "B46000006";
            return ThirdDAO::store(d, problem);
        });
        QTest::newRow("BC3 import") << Write([](QString *problem) {
            Budget b;
            FIEBDC reader(QStringLiteral("precios.bc3"), &b);
            reader.readBytes(
                "~V|a|FIEBDC-3/2020|b||ANSI||2||||\r\n~C|P01|ud|Ladrillo|0.35||3|\r\n");
            BC3Import import(b);
            // The importer answers with a result value; comparing it with Imported gives the plain
            // yes or no that the shared test expects.
            return import.run(problem) == BC3Import::Result::Imported;
        });
    }
    void noWriterMakesAGoneFileAgain()
    {
        QFETCH(Write, write);
        QString problem;
        {
            FileTakenAway away;
            QVERIFY(!write(&problem));
            QVERIFY2(!QFile::exists(companyPath()), "the missing file was made again");
        }
        QVERIFY2(problem.contains(QStringLiteral("ya no está en «%1»").arg(companyPath())),
                 qPrintable(problem));
        // The same write succeeds once the file has returned, which shows that its data was valid
        // and the missing file was what stopped it.
        QVERIFY2(write(&problem), qPrintable(problem));
    }

    // Opening a company another program is writing in waits, then says so; the company that
    // was open stays open.
    void openingACompanyInUseSaysSo()
    {
        const QString other = "B20000003";
        makeCompanyDatabase(other);
        QString why;
        QVERIFY2(Companies::open(other, &why), qPrintable(why)); // brought up to date
        // Going back to the first company makes it the open one when the next attempt fails, which
        // is what the companyName() check below relies on.
        QVERIFY(Companies::open(companyCode, &why));
        {
            // The inner scope ends the life of this handle before removeDatabase() is called for
            // its connection.
            QSqlDatabase held = QSqlDatabase::addDatabase("QSQLITE", "holder");
            held.setDatabaseName(Companies::databasePath(other));
            QVERIFY(held.open());
            QVERIFY(QSqlQuery(held).exec("BEGIN EXCLUSIVE"));
            QVERIFY(!Companies::open(other, &why));
            QVERIFY2(why.contains("en uso"), qPrintable(why));
            QSqlQuery(held).exec("ROLLBACK");
            held.close();
        }
        QSqlDatabase::removeDatabase("holder");
        QCOMPARE(Connections::companyName(), QString(companyCode));
        QVERIFY2(Companies::open(other, &why), qPrintable(why));
        // The tests share the connection to the open company, so the usual one has to be open
        // again before the next test starts.
        QVERIFY(Companies::open(companyCode, &why));
    }

    // A failure is remembered until the next operation starts.
    void theNextOperationStartsClean()
    {
        QString problem;
        {
            FileTakenAway away;
            BudgetDocument d = budget("(PRO1)", 1);
            QVERIFY(!BudgetDAO::save(d, QString(), &problem));
        }
        // The file is already back at this point, so Missing can only be the remembered cause of
        // the failed save, not a fresh look at the disk.
        QCOMPARE(DatabaseErrors::last(Connections::company()), DatabaseErrors::Cause::Missing);
        BudgetDocument d = budget("(PRO1)", 1);
        QVERIFY(BudgetDAO::save(d, QString(), &problem));
        // The second save fails for an ordinary reason. Its message must name the taken code and
        // not repeat the earlier one about the missing file.
        QVERIFY(!BudgetDAO::save(d, QString(), &problem)); // the code is taken: no file cause
        QCOMPARE(problem, QString("Ya hay un presupuesto con el código «(PRO1)»."));
    }
};

CUADRIX_CORE_TEST_MAIN(TestDatabaseErrors)
#include "tst_dberrors.moc"
