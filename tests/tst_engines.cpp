// The company's data on both engines: a file in the data folder (SQLite) and a database on a
// PostgreSQL server (the suite's throw-away one). What the program writes and reads must be
// the same on both, row for row: a new company, a certification with its sheets, the rows the
// data-access classes write, an import of the sample files, and what happens between users,
// accounts, connections and certificates on a server.
#include "bc3fixtures.h"
#include "budgetfixtures.h"
#include "coretestmain.h"
#include "invoicefixtures.h"
#include "testserver.h"

#include "core/base/program.h"
#include "core/billing/certification.h"
#include "core/budget/budgetdocument.h"
#include "core/data/budgetdao.h"
#include "core/data/cataloguesearch.h"
#include "core/data/certificationdao.h"
#include "core/data/changes.h"
#include "core/data/companies.h"
#include "core/data/companycopy.h"
#include "core/data/companyfactory.h"
#include "core/data/companyschema.h"
#include "core/data/connections.h"
#include "core/data/dialect.h"
#include "core/data/elementdao.h"
#include "core/data/schema.h"
#include "core/data/statement.h"
#include "core/data/thirddao.h"
#include "core/fiebdc/bc3import.h"
#include "core/fiebdc/fiebdc.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// QSignalSpy keeps a signal's arguments as QVariants, so the enum has to be known to the meta-type
// system. The declaration must stand at global scope and before its first use;
// savesAreHeardByTheOtherUsers registers the type at run time as well.
Q_DECLARE_METATYPE(QSqlDriver::NotificationSource)

using namespace cuadrix::test;

namespace {
// Shared by every test and data row of the run and not reset between them, so no two companies get
// the same name or tax code.
int serial = 0;

// Gives each call a company of its own: the first is "Obras 1" with tax code B70000001, the next
// one ends in 2 in both. The tax code has to be unique because the tests that start the program
// choose the company by it with --empresa.
EnterpriseDAO::Data company(const QString &name)
{
    EnterpriseDAO::Data d;
    // The counter goes up here, and the tax code below reads the new value. With the two lines
    // swapped, name and tax code would carry different numbers.
    d.name = QStringLiteral("%1 %2").arg(name).arg(++serial);
    d.cif = QStringLiteral("B%1").arg(70000000 + serial);
    d.city = QStringLiteral("Logroño");
    return d;
}

// Every row of the company's tables, each value as text (an engine's integer, boolean and
// real read back as the same words), leaving out the moments the database stamps itself.
QList<QStringList> dump(const QStringList &tables)
{
    // Compared in upper case, because PostgreSQL gives back unquoted column names in lower case.
    // REVISED_BY is a user and not a moment, but it differs by engine too: the account on a
    // server, the program's user on a file.
    static const QStringList stamped = {QStringLiteral("CREATEDAT"), QStringLiteral("REVISED_AT"),
                                        QStringLiteral("REVISED_BY")};
    QList<QStringList> rows;
    // Reads whatever company is open at the moment, so the caller must have opened the one it
    // means to compare.
    const QSqlDatabase db = Connections::company();
    for (const QString &table : tables) {
        // A composition's rows in the order they were written (the ID a server numbers them
        // with is that order, not data).
        const bool composition = table == QLatin1String("ELEMENTCOMPOSITION");
        // The other tables are ordered by their first column only, which leaves ties open; the
        // sort at the end of the loop settles those.
        const QString order = composition ? QStringLiteral("CODE, ") + Dialect::insertionOrder(db)
                                          : QStringLiteral("1");
        Statement s(db, QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, order),
                    QString());
        // A table that cannot be read marks the test as failed and is skipped. qFail is called
        // directly because the QFAIL macro ends in a bare return, which a function returning a
        // list cannot have.
        if (!s.exec()) {
            QTest::qFail(qPrintable(QStringLiteral("no se puede leer %1").arg(table)), __FILE__,
                         __LINE__);
            continue;
        }
        // Where this table's rows begin in the common list. The sort below starts here, so the
        // tables read before it keep their place.
        const int first = rows.size();
        QSqlQuery &q = s.query();
        while (q.next()) {
            // The table's name leads each row, so rows of two tables can never compare equal and a
            // difference shown by sameRows tells where it is.
            QStringList row{table};
            const QSqlRecord r = q.record();
            for (int i = 0; i < r.count(); ++i) {
                if (stamped.contains(r.fieldName(i).toUpper()) ||
                    (composition && r.fieldName(i).toUpper() == QLatin1String("ID")))
                    continue;
                const QVariant v = q.value(i);
                // Null is asked first, since a null value still has a type and would otherwise
                // come out as 0 or as empty text. A real is written with up to 15 significant
                // digits and no trailing zeros: 2.0 gives "2", the same word as an integer 2, and
                // 12.35 gives "12.35". Bytes are written in hexadecimal so that zeros and
                // unprintable ones are compared too.
                if (v.isNull())
                    row.append(QStringLiteral("NULL"));
                else if (v.type() == QVariant::Bool)
                    row.append(QString::number(v.toBool() ? 1 : 0));
                else if (v.type() == QVariant::Double)
                    row.append(QString::number(v.toDouble(), 'g', 15));
                else if (v.type() == QVariant::ByteArray)
                    row.append(QString::fromLatin1(v.toByteArray().toHex()));
                else
                    row.append(v.toString());
            }
            rows.append(row);
        }
        // Rows in the same order on both engines (ties in the first column, and text an engine
        // orders its own way); a composition's stay as they were written.
        if (!composition)
            std::sort(rows.begin() + first, rows.end());
    }
    return rows;
}

// The same rows: the first that differs is shown whole.
bool sameRows(const QList<QStringList> &actual, const QList<QStringList> &expected)
{
    // Goes over the common part first, so a lost row shows up as the first place where the lists
    // part, not as a bare difference in length. With the third of six rows missing, "fila 2" is
    // shown, because the index counts from 0. The sizes are compared only when all the common rows
    // agree.
    for (int i = 0; i < qMin(actual.size(), expected.size()); ++i) {
        if (actual.at(i) != expected.at(i)) {
            qWarning().noquote() << "fila" << i << ":" << actual.at(i).join(QLatin1Char('|'))
                                 << "\n  en lugar de" << expected.at(i).join(QLatin1Char('|'));
            return false;
        }
    }
    if (actual.size() != expected.size())
        qWarning() << actual.size() << "filas en lugar de" << expected.size();
    return actual.size() == expected.size();
}

// Other programs' files, when they are beside the checkout.
QString samples()
{
    // The path is fixed when the test is compiled. Where the folder does not exist the listing is
    // empty, and the import test runs on the suite's own budgets alone.
    return QStringLiteral(CUADRIX_SOURCE_DIR "/../shared/bc3-samples");
}

// The tests' own budgets, in the test's temporary folder: a small one, another, and one of
// 1 200 units for the imports that overlap.
QString ownBudget()
{
    // The numbers matter to aRefusedRowIsNamed, whose triggers refuse the code U4.6: this budget
    // has to contain it.
    return TestFiles::budget(cuadrix::test::environment().root(),
                             QStringLiteral("cuadrix-obra.bc3"), 4, 6);
}
QString otherBudget()
{
    // Has to stay below the 4 and 6 of ownBudget: aRefusedRowIsNamed imports this file while the
    // trigger against U4.6 is still in place, and expects it to go in.
    return TestFiles::budget(cuadrix::test::environment().root(),
                             QStringLiteral("cuadrix-obra-2.bc3"), 3, 5);
}
QString largeBudget()
{
    // 20 by 60 gives the 1 200 units. They also keep importsTheSamplesRowForRow above its minimum
    // of 1 000 rows when there are no sample files.
    return TestFiles::budget(cuadrix::test::environment().root(),
                             QStringLiteral("cuadrix-obra-grande.bc3"), 20, 60);
}

// The tables compared whole around a cut save and around a move between engines. A table left out
// of this list is not looked at by those tests, whatever happens to its rows.
const QStringList companyTables = {"ELEMENT",      "ELEMENTCOMPOSITION", "UNIT",
                                   "SALEPROPOSAL", "SALEPROPOSALDATA",   "SALEPROPOSALMEASURE",
                                   "THIRD",        "ENTERPRISESINFO",    "DBINFO"};

// Reads the file into memory first and writes to the open company only when the reading has not
// failed. Both steps put their reason in the same `error`, so the caller sees one message
// whichever of them refused.
BC3Import::Result importFile(const QString &file, QString *error)
{
    Budget budget;
    FIEBDC reader(file, &budget);
    if (reader.read(error) == FIEBDC::Result::Failed)
        return BC3Import::Result::Failed;
    // Existing elements are updated, which lets a test import several files that share codes into
    // one company without being stopped at the second.
    BC3Import import(budget);
    import.setExisting(BC3Import::Existing::Update);
    return import.run(error);
}
// The company's only budget, loaded; its code empty when there is none.
BudgetDocument firstBudget()
{
    // The document's code is the sign of success here: the result of the load is not passed on.
    // Callers use it after a single import, when the first budget is also the only one, and check
    // the code or the line count before relying on it.
    BudgetDocument document;
    const QVector<BudgetDAO::Data> all = BudgetDAO::getAll();
    if (!all.isEmpty())
        BudgetDAO::load(all.first().code, document);
    return document;
}

// The server process behind the open company's connection.
int backendOfCompany()
{
    // Must be asked on the company's own connection, since the server answers with the process of
    // the session that asks. Gives 0 when the question fails; it has a meaning only for a company
    // on a server.
    Statement s(Connections::company(), QStringLiteral("SELECT pg_backend_pid()"), QString());
    return s.exec() && s.next() ? s.value(0).toInt() : 0;
}

// The program run as a script (its own process, as a second workstation would), with the
// server's password in PGPASSWORD (`password` instead when given).
QProcess *startProgram(const QStringList &arguments, bool withPassword = true,
                       const QString &password = QString())
{
    // Has no parent, so it belongs to the caller, who deletes it or holds it in a unique_ptr. The
    // function returns without waiting for the program to end: that is what lets two imports
    // overlap.
    auto *p = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program keeps its data in a folder of its own name: there, the test's.
    const QString home = environment().root() + QStringLiteral("/program-data");
    // Done on the first call only; later ones find the link. Through it the started program sees
    // the same master list and the same company files as this process, so a company made here can
    // be found there by its tax code.
    if (!QFileInfo::exists(home + QStringLiteral("/cuadrix"))) {
        QDir().mkpath(home);
        QString folder = Companies::dataFolder();
        // The data folder's path ends in a slash; the link points to the folder without it.
        folder.chop(1);
        QFile::link(folder, home + QStringLiteral("/cuadrix"));
    }
    env.insert(QStringLiteral("XDG_DATA_HOME"), home);
    // A null `password` stands for the administrator's; an empty one that is not null would be
    // handed on as it is. Without a password the variable is removed, not just left unset, because
    // the suite itself may have been started with one and the program would inherit it.
    if (withPassword)
        env.insert(QStringLiteral("PGPASSWORD"),
                   password.isNull() ? TestServer::adminPassword() : password);
    else
        env.remove(QStringLiteral("PGPASSWORD"));
    // Without an X display, as from a scheduled script.
    env.remove(QStringLiteral("DISPLAY"));
    p->setProcessEnvironment(env);
    // Messages and errors arrive in one stream, so the tests can look for a text with readAll
    // without asking which channel it came by.
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(QStringLiteral(CUADRIX_BINARY), arguments);
    return p;
}
} // namespace

// Qt Test runs the private slots in the order they are declared, and calls the one ending in _data
// first to get the rows. engines() is not a slot because it would then be run as a test. Each test
// makes its own company, which becomes the open one that the data-access classes use. The server,
// the master list and the environment variables are shared by all, so a test that changes them
// puts them back or names things of its own.
class TestEngines : public QObject
{
    Q_OBJECT

    void engines() { TestServer::addEngineRows(); }

private slots:
    // A check that fails here stops the whole run before the first test, so a missing server or
    // PostgreSQL driver is told once and not by each test in its own way.
    void initTestCase()
    {
        QString why;
        QVERIFY2(TestServer::available(&why), qPrintable(why));
        QVERIFY(Dialect::available(Dialect::Engine::PostgreSQL));
    }
    void cleanupTestCase()
    {
        // The server as the other tests expect it: without TLS.
        QString why;
        // Two empty paths turn TLS off. theServerCertificateIsCheckedAsAsked turns it on in its
        // first row and leaves it on for the rest, and this runs even after a failed test.
        QVERIFY2(TestServer::serveTls(QString(), QString(), &why), qPrintable(why));
    }

    void aNewCompanyIsBuiltWhole_data() { engines(); }
    // Checks the new company from three sides: its tables and version in the database, its details
    // read back through EnterpriseDAO, and its entry in the master list. makeCompany leaves the
    // company open, or returns an empty name with the reason in `why`.
    void aNewCompanyIsBuiltWhole()
    {
        QFETCH(bool, server);
        QString why;
        const EnterpriseDAO::Data details = company(QStringLiteral("Obras"));
        const QString dbName = makeCompany(server, details, &why);
        QVERIFY2(!dbName.isEmpty(), qPrintable(why));
        const QSqlDatabase db = Connections::company();
        QCOMPARE(Dialect::onServer(db), server);
        // A new company must come out at the current version straight away. One left behind would
        // be upgraded at its next opening, which on a server only the owner of the tables can do.
        QCOMPARE(CompanySchema::fileVersion(db), CompanySchema::currentVersion());
        for (const QString &table : Schema::dbTableNames)
            QVERIFY2(Dialect::tables(db).contains(table), qPrintable(table));
        EnterpriseDAO::Data stored;
        QVERIFY(EnterpriseDAO::readOwn(stored));
        QCOMPARE(stored.name, details.name);
        QCOMPARE(stored.city, details.city);
        QVERIFY(!Connections::companyReadOnly());
        CompanyEntry listed;
        QVERIFY(Companies::entryOf(dbName, &listed));
        QCOMPARE(listed.onServer(), server);
        if (server) {
            QCOMPARE(listed.server.user, QStringLiteral("postgres"));
            QCOMPARE(listed.server.port, TestServer::admin().port);
            // The master list keeps where the company is, never the password.
            Companies::closeMaster();
            // The file is searched as raw bytes, so the password would be found in whatever table
            // or column it had been written. The list is closed before reading it from outside and
            // opened again afterwards, since the tests that follow need it.
            QFile master(Companies::dataFolder() + QStringLiteral("ENTERPRISES.db"));
            QVERIFY(master.open(QIODevice::ReadOnly));
            QVERIFY(!master.readAll().contains(TestServer::adminPassword().toLatin1()));
            QVERIFY(Companies::openMaster());
        }
    }

    // What the data-access classes write, read back on each engine: a third's number from the
    // database, an element's picture bytes and its active flag, a budget with its sheets.
    // A certification of an accepted budget, with a measured line, read back as it was saved;
    // the next one of the budget numbered after it, an invoiced one refused.
    void certificationsReadBackAsWritten_data() { engines(); }
    // A certification hangs from a stored budget, so the budget is saved first and its date of
    // acceptance read back before anything is certified.
    void certificationsReadBackAsWritten()
    {
        QFETCH(bool, server);
        QString why;
        QVERIFY2(!makeCompany(server, company(QStringLiteral("Certificaciones")), &why).isEmpty(),
                 qPrintable(why));
        BudgetDocument budget;
        budget.header.type = QStringLiteral("P");
        budget.header.code = QStringLiteral("P-7");
        budget.header.customerCode = QStringLiteral("C1");
        budget.header.customerName = QStringLiteral("Comunidad de vecinos");
        budget.header.title = QStringLiteral("Fachadas");
        budget.header.acceptedAt = QDate(2026, 12, 1);
        BudgetLine chapter;
        chapter.code = QStringLiteral("C01");
        BudgetLine line;
        line.code = QStringLiteral("E01");
        line.unit = QStringLiteral("m2");
        line.quantity = 40;
        line.unitPrice = 12.35;
        chapter.children = {line};
        budget.lines = {chapter};
        QVERIFY2(BudgetDAO::save(budget, QString(), &why), qPrintable(why));
        BudgetDocument stored;
        QVERIFY(BudgetDAO::load(QStringLiteral("P-7"), stored));
        QCOMPARE(stored.header.acceptedAt, QDate(2026, 12, 1));

        Certification c;
        c.budgetCode = QStringLiteral("P-7");
        c.date = QDate(2026, 12, 21);
        c.periodFrom = QDate(2026, 12, 1);
        c.periodTo = QDate(2026, 12, 20);
        c.notes = QStringLiteral("Fachada «norte»; l'obra");
        // Two units of 7.5 give 15, which at 12.35 is the 185.25 expected further down. The third
        // factor is left unset on purpose for the check after loading.
        MeasureRow row;
        row.comment = QStringLiteral("Planta baja");
        row.factors[0] = 2.0;
        row.factors[1] = 7.5;
        c.setOrigin(2, QStringLiteral("E01"), 12.35, 0, {row});
        // The save completes the object passed to it: the number is checked on the next line, and
        // its id is what the load, the invoice and isInvoiced go by.
        QVERIFY2(CertificationDAO::save(c, &why), qPrintable(why));
        QCOMPARE(c.number, 1);
        Certification back;
        QVERIFY(CertificationDAO::load(c.id, back));
        QCOMPARE(back.notes, c.notes);
        QCOMPARE(back.date, c.date);
        QCOMPARE(back.periodTo, c.periodTo);
        QCOMPARE(back.lines.size(), 1);
        QVERIFY(back.lines.first() == c.lines.first());
        // A factor not filled in must come back as not filled in. Read back as 0 it would turn the
        // product 2 × 7.5 into nothing.
        QVERIFY(!back.lines.first().measures.first().factors[2]);
        const QVector<CertificationDAO::Entry> list = CertificationDAO::list(QStringLiteral("P-7"));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().originAmount, 185.25); // 15 × 12,35
        QCOMPARE(list.first().periodFrom, c.periodFrom);

        // Stands for an issued invoice of the certification, written straight to the tables with
        // the certification's id in CERTIFICATION_ID. The helper gives several statements, which
        // are run in the order given on the company's connection.
        for (const QString &sql :
             issuedBySql(900,
                         "TYPE, CODE, TITLE, CUSTOMER_CODE, CUSTOMER_NAME, NUMBER, "
                         "CERTIFICATION_ID",
                         QStringLiteral("'FA', 'F-1', 'Certificación 1', 'C1', 'Cliente', 1, %1")
                             .arg(c.id))) {
            Statement invoice(Connections::company(), sql, QString());
            QVERIFY(invoice.exec());
        }
        QVERIFY(CertificationDAO::isInvoiced(c.id));
        // `back` is the same certification as it was loaded, unchanged, so the refusal can only
        // come from its having been invoiced.
        QVERIFY(!CertificationDAO::save(back, &why));
        QVERIFY2(why.contains(QStringLiteral("facturada")), qPrintable(why));
        // The following certification is still allowed, since only the invoiced one is closed. It
        // takes over from `back` and nothing more is measured, so what is new in its period
        // amounts to 0.
        Certification next = Certification::after(QStringLiteral("P-7"), &back, c.date);
        QVERIFY2(CertificationDAO::save(next, &why), qPrintable(why));
        QCOMPARE(next.number, 2);
        QCOMPARE(CertificationDAO::list(QStringLiteral("P-7")).last().periodAmount, 0.0);
    }

    void recordsReadBackAsWritten_data() { engines(); }
    // Goes through thirds, elements and budgets with values that tend to change on the way to a
    // database: accents, quotes, backslashes, a percent sign, a space at the end, bytes that are
    // not text, and a real with many decimals.
    void recordsReadBackAsWritten()
    {
        QFETCH(bool, server);
        QString why;
        QVERIFY2(!makeCompany(server, company(QStringLiteral("Registros")), &why).isEmpty(),
                 qPrintable(why));
        ThirdDAO::Data third;
        third.name = QStringLiteral("Ferralla Ñandú, S.L.");
        third.cif = QStringLiteral("B26000001");
        // The length is given because the first byte is zero, and a constructor that looks for the
        // end of the text would make an empty array of it. Seven bytes are written out and the
        // eighth is the literal's own closing zero. The backslash and the quotes are there because
        // SQL text and PostgreSQL's notation for bytes give them a meaning.
        third.logo = QByteArray("\x00\x01\\x\xff'\"", 8);
        int first = 0;
        int second = 0;
        QVERIFY(ThirdDAO::create(third, &first));
        QVERIFY(ThirdDAO::create(third, &second));
        QVERIFY(first > 0);
        // Two thirds with equal data are two records, and the database numbers them one after the
        // other.
        QCOMPARE(second, first + 1);
        ThirdDAO::Data read;
        QVERIFY(ThirdDAO::read(second, read));
        QCOMPARE(read.name, third.name);
        QCOMPARE(read.logo, third.logo);

        ElementData element;
        element.code = QStringLiteral("E01");
        element.title = QStringLiteral("Hormigón HA-25, «vertido» con grúa; 100% \\ ");
        element.description = QStringLiteral("Texto largo\ncon dos líneas y un apóstrofo: l'obra");
        element.state = false;
        // QCOMPARE allows two reals a relative difference of about one in 10^12, so this notices a
        // price rounded to cents or kept in single precision, but not a change in the last bits.
        element.purchasePrice = 12.345678901234;
        // True because the element is new; twoUsersSaveOneBudget passes false when it saves one
        // that is already stored.
        QVERIFY(ElementDAO::save(element, true, &why));
        ElementData stored;
        QVERIFY(ElementDAO::load(QStringLiteral("E01"), stored));
        QCOMPARE(stored.title, element.title);
        QCOMPARE(stored.description, element.description);
        QCOMPARE(stored.state, false);
        QCOMPARE(stored.purchasePrice, element.purchasePrice);

        BudgetDocument budget;
        budget.header.code = QStringLiteral("P-1");
        budget.header.type = QStringLiteral("PR");
        budget.header.customerCode = QStringLiteral("C1");
        budget.header.customerName = QStringLiteral("Comunidad de vecinos");
        budget.header.title = QStringLiteral("Reforma");
        BudgetLine chapter;
        chapter.code = QStringLiteral("C01");
        chapter.type = QStringLiteral("CO");
        chapter.title = QStringLiteral("Estructura");
        BudgetLine line;
        line.code = QStringLiteral("E01");
        line.title = element.title;
        line.unitPrice = 80.5;
        line.print = false;
        MeasureRow row;
        row.comment = QStringLiteral("Forjado");
        row.factors[0] = 2.0;
        row.factors[1] = 3.25;
        line.measures = {row};
        // Agrees with the sheet above: 2 × 3.25 = 6.5. Quantity and sheet are both checked after
        // loading.
        line.quantity = 6.5;
        chapter.children = {line};
        budget.lines = {chapter};
        QVERIFY2(BudgetDAO::save(budget, QString(), &why), qPrintable(why));
        // Set by the save in the caller's own document, which started without one.
        QCOMPARE(budget.header.revision, 1);
        BudgetDocument loaded;
        QVERIFY(BudgetDAO::load(QStringLiteral("P-1"), loaded));
        // Chapters count as lines: C01 and the E01 inside it make 2.
        QCOMPARE(loaded.lineCount(), 2);
        const BudgetLine &back = loaded.lines.first().children.first();
        QCOMPARE(back.title, line.title);
        QCOMPARE(back.print, false);
        QCOMPARE(back.quantity, 6.5);
        QCOMPARE(back.measures.size(), 1);
        QCOMPARE(back.measures.first().comment, row.comment);
        QCOMPARE(back.measures.first().factors[1], 3.25);
        QVERIFY(!back.measures.first().factors[2]);
        // On a server the name comes from the account connected, on a file from the program. This
        // is the difference that makes dump leave REVISED_BY out.
        QCOMPARE(loaded.header.revisedBy,
                 server ? QStringLiteral("postgres") : Program::userName());
        // The original is removed before the copy is read. If the copy shared lines with it, or
        // the removal reached beyond its own code, P-2 would come back with fewer than 2 lines.
        QVERIFY(BudgetDAO::duplicate(QStringLiteral("P-1"), QStringLiteral("P-2")));
        QVERIFY(BudgetDAO::removeWithLines(QStringLiteral("P-1")));
        QVERIFY(BudgetDAO::load(QStringLiteral("P-2"), loaded));
        QCOMPARE(loaded.lineCount(), 2);
        QCOMPARE(BudgetDAO::getAll().size(), 1);

        // The lists read the same rows.
        QSqlQueryModel thirds;
        // The lists are filled by queries of their own, not by the load functions used above, so
        // they are checked apart: two thirds, and the one element saved.
        QVERIFY(ThirdDAO::fillList(&thirds));
        QCOMPARE(thirds.rowCount(), 2);
        QSqlQueryModel elements;
        QVERIFY(ElementDAO::fillList(&elements));
        QCOMPARE(elements.rowCount(), 1);
        QCOMPARE(elements.record(0).value(QStringLiteral("CODE")).toString(),
                 QStringLiteral("E01"));
    }

    // Runs the same files in the same order into a new company on each engine and compares the two
    // dumps. As all the files go into one company, a later file also updates what an earlier one
    // wrote, and that has to give the same rows too.
    void importsTheSamplesRowForRow()
    {
        QString why;
        QStringList files = {ownBudget(), largeBudget()};
        for (const QString &sample :
             QDir(samples()).entryList({QStringLiteral("*.bc3")}, QDir::Files, QDir::Name))
            files << samples() + QLatin1Char('/') + sample;
        const QStringList tables = {"ELEMENT",      "ELEMENTCOMPOSITION", "UNIT",
                                    "SALEPROPOSAL", "SALEPROPOSALDATA",   "SALEPROPOSALMEASURE"};
        // Position 0 is the file and 1 the server. Each dump is taken while its company is open,
        // before the next one is made.
        QList<QStringList> rows[2];
        for (int engine = 0; engine < 2; ++engine) {
            QVERIFY2(!makeCompany(engine == 1, company(QStringLiteral("Bases")), &why).isEmpty(),
                     qPrintable(why));
            for (const QString &file : files) {
                QString error;
                QCOMPARE(importFile(file, &error), BC3Import::Result::Imported);
            }
            rows[engine] = dump(tables);
        }
        // Two empty dumps would be equal, so the number of rows is checked first. The file's rows
        // are then the expected ones, and a difference is shown as what the server has in place of
        // them.
        QVERIFY(rows[0].size() > 1000);
        QVERIFY(sameRows(rows[1], rows[0]));
    }

    // Rows are written many to a statement; one the database refuses still fails the import
    // naming it, and leaves nothing written: an element of the file, and a part of a composed
    // one.
    void aRefusedRowIsNamed_data()
    {
        // Each row gives the table and column a trigger watches for U4.6, and the words that must
        // follow "No se ha podido escribir" in the message. Element and composition are told apart
        // because their messages name the row differently.
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("named");
        for (const bool server : {false, true}) {
            const char *engine = server ? "PostgreSQL" : "SQLite";
            QTest::addRow("%s: un elemento", engine) << server << "ELEMENT"
                                                     << "CODE"
                                                     << "el elemento «U4.6»";
            QTest::addRow("%s: una composición", engine) << server << "ELEMENTCOMPOSITION"
                                                         << "CODE"
                                                         << "la composición de «U4.6»";
        }
    }
    // The refusal comes from a trigger in the database, so the import meets it only when it
    // writes. The row refused travels with others in one statement, and the message must still say
    // which one it was.
    void aRefusedRowIsNamed()
    {
        QFETCH(bool, server);
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, named);
        QString why;
        const QString dbName = makeCompany(server, company(QStringLiteral("Rechazo")), &why);
        QVERIFY2(!dbName.isEmpty(), qPrintable(why));
        if (server) {
            CompanyEntry entry;
            QVERIFY(Companies::entryOf(dbName, &entry));
            // A row that is not U4.6 goes on with "return new"; returning null from a BEFORE
            // trigger would drop it without an error. The exception fails the whole statement, the
            // other rows in it included.
            QVERIFY(TestServer::exec(
                entry.server.database,
                QStringLiteral("create function refuse_u46() returns trigger language plpgsql as "
                               "$$ begin if new.%1 = 'U4.6' then raise exception 'no'; end if; "
                               "return new; end $$; create trigger refuse_u46 before insert on "
                               "%2 for each row execute function refuse_u46()")
                    .arg(column.toLower(), table.toLower())));
        } else {
            // SQLite needs no function: the WHEN picks out the row, and RAISE(ABORT) undoes the
            // statement and makes it fail with an error. It goes through the company's own
            // connection, the file being open there.
            Statement trigger(Connections::company(),
                              QStringLiteral("CREATE TRIGGER refuse_u46 BEFORE INSERT ON %1 WHEN "
                                             "NEW.%2 = 'U4.6' BEGIN SELECT RAISE(ABORT, 'no'); END")
                                  .arg(table, column),
                              QStringLiteral("test:"));
            QVERIFY(trigger.exec());
        }
        QCOMPARE(importFile(ownBudget(), &why), BC3Import::Result::Failed);
        QVERIFY2(why.contains(QStringLiteral("No se ha podido escribir ") + named),
                 qPrintable(why));
        // Not one element may remain, though the file has many others that the trigger lets
        // through: the import is undone as a whole.
        QVERIFY(ElementDAO::allCodes().isEmpty());
        // The company goes on working.
        QCOMPARE(importFile(otherBudget(), &why), BC3Import::Result::Imported);
        QVERIFY(!ElementDAO::allCodes().isEmpty());
    }

    // Two people, each with their own account and connection, save the budget both opened:
    // the second is refused and told who saved it, and nothing of the first is overwritten.
    void twoUsersSaveOneBudget()
    {
        // There is a single company connection in this process, so the two people take turns at
        // it. What makes them two is the documents each one loaded, kept in memory while the other
        // is connected.
        QString why;
        const QString dbName = makeCompany(true, company(QStringLiteral("Dos")), &why);
        QVERIFY2(!dbName.isEmpty(), qPrintable(why));
        QCOMPARE(importFile(ownBudget(), &why), BC3Import::Result::Imported);
        CompanyEntry entry;
        QVERIFY(Companies::entryOf(dbName, &entry));
        const QString database = entry.server.database;
        for (const QString &role : {QStringLiteral("ana"), QStringLiteral("luis")}) {
            QVERIFY(TestServer::makeRole(role, role + QStringLiteral("-clave")));
            // The rights the README gives a colleague, no more.
            QVERIFY(TestServer::exec(database,
                                     QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL "
                                                    "TABLES IN SCHEMA public TO %1; GRANT USAGE "
                                                    "ON ALL SEQUENCES IN SCHEMA public TO %1")
                                         .arg(role)));
        }
        // Changes the account in the master list's entry and opens the company again with it. A
        // QVERIFY that fails inside a lambda leaves only the lambda: the test is marked as failed,
        // but goes on with the next line.
        auto openAs = [&](const QString &role) {
            QVERIFY(Companies::moveInMaster(dbName, TestServer::as(role, database), &why));
            QVERIFY2(Companies::open(dbName, &why), qPrintable(why));
        };
        const QString code = ElementDAO::allCodes().first();
        openAs(QStringLiteral("ana"));
        // Ana has to load the budget and the element before Luis saves them. Her copies are then
        // the old ones, which is the whole case.
        BudgetDocument ana = firstBudget();
        QVERIFY(!ana.header.code.isEmpty());
        ElementData anaElement;
        QVERIFY(ElementDAO::load(code, anaElement));
        openAs(QStringLiteral("luis"));
        BudgetDocument luis = firstBudget();
        luis.header.title = QStringLiteral("Cambiado por Luis");
        QVERIFY2(BudgetDAO::save(luis, luis.header.code, &why), qPrintable(why));
        QCOMPARE(luis.header.revisedBy, QStringLiteral("luis"));
        QVERIFY(!Connections::companyReadOnly());
        // A new record, besides the changes to stored ones, shows that the rights given are enough
        // to insert and to take a number from the server.
        ThirdDAO::Data client;
        client.name = QStringLiteral("Cliente de Luis");
        QVERIFY(ThirdDAO::create(client));
        ElementData luisElement;
        QVERIFY(ElementDAO::load(code, luisElement));
        luisElement.title = QStringLiteral("Título de Luis");
        QVERIFY2(ElementDAO::save(luisElement, false, &why), qPrintable(why));

        openAs(QStringLiteral("ana"));
        ana.header.title = QStringLiteral("Cambiado por Ana");
        BudgetDAO::Conflict conflict;
        // Ana saves the copy she loaded before Luis's save. Besides the message, the refusal fills
        // in the conflict with who saved the stored one, so a caller can use the name without
        // searching the text for it.
        QVERIFY(!BudgetDAO::save(ana, ana.header.code, &why, {}, BudgetDAO::TakenCode::Refuse,
                                 &conflict));
        QVERIFY(conflict.found);
        QCOMPARE(conflict.stored.by, QStringLiteral("luis"));
        QVERIFY2(why.contains(QStringLiteral("Otro usuario (luis) ha guardado este presupuesto")),
                 qPrintable(why));
        // Read again from the database, and not from a document in memory: Luis's title must still
        // be there.
        QCOMPARE(firstBudget().header.title, QStringLiteral("Cambiado por Luis"));

        anaElement.title = QStringLiteral("Título de Ana");
        // The same rule for an element, which has its own save and its own conflict type: Ana's
        // older copy is refused, the message says it is about an element, and Luis's title
        // remains.
        Revisions::Conflict elementConflict;
        QVERIFY(!ElementDAO::save(anaElement, false, &why, &elementConflict));
        QCOMPARE(elementConflict.stored.by, QStringLiteral("luis"));
        QVERIFY2(why.contains(QStringLiteral("este elemento")), qPrintable(why));
        ElementData stored;
        QVERIFY(ElementDAO::load(code, stored));
        QCOMPARE(stored.title, QStringLiteral("Título de Luis"));
    }

    // A user whose account may only read opens the company read-only, and a save is refused
    // saying why.
    void aReadOnlyAccountOnlyReads()
    {
        // The read-only state comes from the account's rights in the database and not from a
        // setting: the entry is only moved to another user, and the opening finds out.
        QString why;
        const QString dbName = makeCompany(true, company(QStringLiteral("Lectura")), &why);
        QVERIFY2(!dbName.isEmpty(), qPrintable(why));
        QCOMPARE(importFile(ownBudget(), &why), BC3Import::Result::Imported);
        CompanyEntry entry;
        QVERIFY(Companies::entryOf(dbName, &entry));
        QVERIFY(TestServer::makeRole(QStringLiteral("lectora"), QStringLiteral("solo-leer")));
        QVERIFY(TestServer::exec(entry.server.database,
                                 QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO "
                                                "lectora")));
        QVERIFY(Companies::moveInMaster(
            dbName, TestServer::as(QStringLiteral("lectora"), entry.server.database), &why));
        QVERIFY2(Companies::open(dbName, &why), qPrintable(why));
        QVERIFY(Connections::companyReadOnly());
        BudgetDocument budget = firstBudget();
        // Reading must work in full before the refusal is tried, or a company that could not be
        // read at all would pass for a read-only one.
        QVERIFY(budget.lineCount() > 0);
        budget.header.title = QStringLiteral("No se guarda");
        QVERIFY(!BudgetDAO::save(budget, budget.header.code, &why));
        QVERIFY2(why.contains(QStringLiteral("no tiene permiso")), qPrintable(why));
        // The title is compared with what the database has, to show that the refused save left no
        // part of itself.
        QVERIFY(firstBudget().header.title != budget.header.title);
    }

    // The server ends the program's session: the next statement opens a new one; a save that
    // was under way when it ended fails as a whole, says so, and the next save goes through.
    void aDroppedConnectionIsOpenedAgain()
    {
        // Covers the two moments a session can be lost: between statements, where opening another
        // one is enough and nobody needs to be told, and inside a save, where the earlier part of
        // the transaction is gone and carrying on would write half a budget.
        QString why;
        QVERIFY2(!makeCompany(true, company(QStringLiteral("Caida")), &why).isEmpty(),
                 qPrintable(why));
        QCOMPARE(importFile(ownBudget(), &why), BC3Import::Result::Imported);
        const int elements = ElementDAO::allCodes().size();
        QVERIFY(elements > 0);
        // The process number is asked on the company's connection, and the ending is ordered from
        // another session. The 10000 makes the server wait up to 10 seconds for that process to be
        // gone; without it the next statement could still reach the old session and prove nothing.
        auto endSession = [] {
            const int backend = backendOfCompany();
            QVERIFY(backend > 0);
            QVERIFY(TestServer::exec(
                QStringLiteral("postgres"),
                QStringLiteral("SELECT pg_terminate_backend(%1, 10000)").arg(backend)));
        };
        endSession();
        // This is the first statement after the cut. It must give the same count as before, with
        // no call here to open the company again.
        QCOMPARE(ElementDAO::allCodes().size(), elements);

        BudgetDocument budget = firstBudget();
        budget.header.title = QStringLiteral("Guardado tras la caída");
        bool ended = false;
        // The save calls this function as it goes along. `ended` limits the cut to the first call,
        // so a connection opened afterwards would not be cut as well and a save that wrongly
        // carried on would be noticed.
        const bool saved = BudgetDAO::save(budget, budget.header.code, &why, [&] {
            if (!ended) {
                ended = true;
                endSession();
            }
            return true;
        });
        QVERIFY(!saved);
        QVERIFY2(why.contains(QStringLiteral("Se ha perdido la conexión con el servidor")),
                 qPrintable(why));
        // Asking for the stored title needs a new connection, so this checks both that the company
        // can be reached again and that nothing of the save was written.
        QVERIFY(firstBudget().header.title != budget.header.title);
        BudgetDocument again = firstBudget();
        again.header.title = budget.header.title;
        QVERIFY2(BudgetDAO::save(again, again.header.code, &why), qPrintable(why));
        QCOMPARE(firstBudget().header.title, budget.header.title);
    }

    // The server stops in the middle of a save, wherever the save is (the session ends as a
    // server's shutdown or an administrator ends it): the save fails as a whole and says that
    // the connection was lost, nothing of it is written (not on a new connection either), and
    // the next save goes through.
    void aSaveCutByTheServerSaysTheConnectionWasLost_data()
    {
        // Two ways of cutting, one for each row: `atLine` ends the session from outside when the
        // save has reached that line, and `trigger` makes the server end it at a given statement.
        // A row uses one and leaves the other at 0 or empty. The count starts at 1, so 0 never
        // matches.
        QTest::addColumn<bool>("stored");     // the save replaces a stored budget, or is new
        QTest::addColumn<int>("atLine");      // the session ends once the save has this line
        QTest::addColumn<QString>("trigger"); // or when the server runs this trigger
        for (const bool stored : {true, false}) {
            const QString kind = stored ? QStringLiteral("stored, ") : QStringLiteral("new, ");
            // Gives back the row with `stored` already filled in; each call adds the two columns
            // left, in the order they were declared.
            auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(kind + QLatin1String(name))) << stored;
            };
            row("first line") << 1 << QString();
            // The rows fall on both sides of a batch's edge: 128 is the last line of the first
            // batch and 129 the first of the second. The budget has 300 lines, so the final batch
            // is a short one of 300 − 256 = 44, and the last row cuts there.
            row("a batch's last line") << 128 << QString();
            row("the next batch's first line") << 129 << QString();
            row("last line") << 300 << QString();
            row("lines") << 0 << "BEFORE INSERT ON SALEPROPOSALDATA FOR EACH STATEMENT";
            row("sheets") << 0 << "BEFORE INSERT ON SALEPROPOSALMEASURE FOR EACH STATEMENT";
            // A deferred trigger waits until the transaction commits, so the session is lost when
            // all the rows have been sent and only the confirmation is missing. PostgreSQL allows
            // this only for an AFTER trigger on each row, unlike the others here, which run once
            // for a statement.
            row("commit") << 0
                          << "AFTER INSERT ON SALEPROPOSALDATA DEFERRABLE INITIALLY DEFERRED "
                             "FOR EACH ROW";
        }
        // For the steps that only one of the two kinds of save has: replacing a budget updates its
        // header and deletes its old lines and sheets, while a new one inserts its header. It
        // shadows the lambda of the loop above, and sets `atLine` to 0 as well.
        auto row = [](const char *name, bool stored) -> QTestData & {
            return QTest::newRow(name) << stored << 0;
        };
        row("stored, header", true) << "BEFORE UPDATE ON SALEPROPOSAL FOR EACH STATEMENT";
        row("stored, old lines", true) << "BEFORE DELETE ON SALEPROPOSALDATA FOR EACH STATEMENT";
        row("stored, old sheets", true)
            << "BEFORE DELETE ON SALEPROPOSALMEASURE FOR EACH STATEMENT";
        row("new, header", false) << "BEFORE INSERT ON SALEPROPOSAL FOR EACH STATEMENT";
    }
    void aSaveCutByTheServerSaysTheConnectionWasLost()
    {
        // Saves a budget, photographs the tables, cuts a second save at the chosen point, and
        // compares. With `stored` the second save replaces the first budget; otherwise it adds
        // another beside it, and the first must be left as it was.
        QFETCH(bool, stored);
        QFETCH(int, atLine);
        QFETCH(QString, trigger);
        QString why;
        QVERIFY2(!makeCompany(true, company(QStringLiteral("Corte")), &why).isEmpty(),
                 qPrintable(why));
        CompanyEntry entry;
        QVERIFY(Companies::entryOf(Connections::companyName(), &entry));
        const QString database = entry.server.database;
        BudgetDocument budget;
        budget.header.code = QStringLiteral("(PRO1)");
        budget.header.type = QStringLiteral("P");
        budget.header.title = QStringLiteral("Como estaba");
        budget.header.customerCode = QStringLiteral("C001");
        budget.header.customerName = QStringLiteral("Juana López");
        budget.header.projectCode = QStringLiteral("OB-7");
        budget.header.projectTitle = QStringLiteral("Calle Mayor 3");
        budget.header.state = QStringLiteral("Abierto");
        budget.header.description = QStringLiteral("");
        budget.header.validUntil = QDate(2027, 1, 31);
        budget.header.deliveryDate = QDate(2027, 3, 1);
        budget.header.createdBy = QStringLiteral("ana");
        // 300 lines with a sheet each, to fill more than one batch both of lines and of sheets.
        for (int i = 0; i < 300; ++i) {
            BudgetLine l = line(QStringLiteral("L%1").arg(i), QStringLiteral("m2"), 2, 3.5);
            MeasureRow row;
            row.comment = QStringLiteral("Planta %1").arg(i);
            row.factors[MeasureRow::Units] = 2;
            l.measures = {row};
            budget.lines.append(l);
        }
        QVERIFY2(BudgetDAO::save(budget, QString(), &why), qPrintable(why));
        // Taken after the first save and before the trigger exists, as the state the cut save must
        // leave behind.
        const QList<QStringList> before = dump(companyTables);

        // The trigger is made only now; made any earlier it would have cut the first save.
        if (!trigger.isEmpty()) {
            // Matches the "commit" row alone. PostgreSQL accepts DEFERRABLE only in CREATE
            // CONSTRAINT TRIGGER, so the word is added for that one.
            const bool constraint = trigger.contains(QStringLiteral("DEFERRED"));
            // The function ends the very session that fires it, which is the one saving. What it
            // returns does not matter, because the server ignores the result of statement triggers
            // and of AFTER triggers.
            QVERIFY(
                TestServer::exec(database, QStringLiteral("CREATE FUNCTION cut() RETURNS trigger "
                                                          "LANGUAGE plpgsql AS $$ BEGIN PERFORM "
                                                          "pg_terminate_backend(pg_backend_pid()); "
                                                          "RETURN NULL; END $$")));
            QVERIFY(TestServer::exec(
                database,
                QStringLiteral("CREATE %1TRIGGER cut %2 EXECUTE FUNCTION cut()")
                    .arg(constraint ? QStringLiteral("CONSTRAINT ") : QString(), trigger)));
        }
        // A copy of the budget as the first save left it. For a new one the code changes to (PRO2)
        // and the save gets an empty previous code; for a stored one the previous code is passed,
        // which makes it a replacement.
        BudgetDocument changed = budget;
        if (!stored)
            changed.header.code = QStringLiteral("(PRO2)");
        changed.header.title = QStringLiteral("Cortado");
        // The change is in the last line's sheet, among the last rows to be written, so finding it
        // after the final save shows that the whole budget arrived.
        changed.lines.last().measures.first().comment = QStringLiteral("Cambiada");
        int lines = 0;
        const bool saved =
            BudgetDAO::save(changed, stored ? budget.header.code : QString(), &why, [&] {
                if (++lines == atLine) {
                    TestServer::exec(QStringLiteral("postgres"),
                                     QStringLiteral("SELECT "
                                                    "pg_terminate_backend(%1, "
                                                    "10000)")
                                         .arg(backendOfCompany()));
                }
                return true;
            });
        QVERIFY(!saved);
        QVERIFY2(why.contains(QStringLiteral("Se ha perdido la conexión con el servidor")),
                 qPrintable(why));
        // CASCADE takes the trigger away with its function. It has to go before the next save,
        // which would otherwise be cut in the same place.
        if (!trigger.isEmpty())
            QVERIFY(TestServer::exec(database, QStringLiteral("DROP FUNCTION cut() CASCADE")));
        // This dump is read over a new connection, the old session being gone. Rows kept from the
        // cut save would show here, and so would old lines that were deleted and did not come
        // back.
        QVERIFY(sameRows(dump(companyTables), before));
        // The same object is saved again, not a freshly loaded one. The failed save must therefore
        // have left nothing in it that makes the next one look like a conflict.
        QVERIFY2(BudgetDAO::save(changed, stored ? budget.header.code : QString(), &why),
                 qPrintable(why));
        BudgetDocument read;
        QVERIFY(BudgetDAO::load(changed.header.code, read));
        QCOMPARE(read.header.title, changed.header.title);
        QCOMPARE(read.lines.last().measures.first().comment, QStringLiteral("Cambiada"));
    }

    // Two workstations import into one company at once: the second waits for the first, and
    // both land whole (the second updates what the first wrote).
    void concurrentImportsBothLandWhole_data() { engines(); }
    // Uses two processes of the program, each with its own connection, because one process has
    // only one company open. Both engines must make the second wait instead of failing it.
    void concurrentImportsBothLandWhole()
    {
        QFETCH(bool, server);
        QString why;
        const EnterpriseDAO::Data details = company(QStringLiteral("Juntas"));
        const QString dbName = makeCompany(server, details, &why);
        QVERIFY2(!dbName.isEmpty(), qPrintable(why));
        const QString file = largeBudget();
        // This process lets go of the company first, so the two imports have only each other to
        // wait for.
        Companies::close();
        QList<QProcess *> imports;
        for (int i = 0; i < 2; ++i)
            imports.append(startProgram(
                {QStringLiteral("importar"), file, QStringLiteral("--empresa"), details.cif,
                 QStringLiteral("--existentes"), QStringLiteral("actualizar")}));
        // Both are running by now: the waiting starts only after the second has been started. Each
        // may take up to two minutes, and a program that fails shows its own output as the reason.
        for (QProcess *p : imports) {
            QVERIFY(p->waitForFinished(120000));
            QVERIFY2(p->exitCode() == 0, p->readAll().constData());
            delete p;
        }
        QVERIFY2(Companies::open(dbName, &why), qPrintable(why));
        const QVector<BudgetDAO::Data> budgets = BudgetDAO::getAll();
        // Each import leaves a budget of its own, and the two must have the same number of lines.
        // One cut short by the other would have fewer.
        QCOMPARE(budgets.size(), 2);
        BudgetDocument one;
        BudgetDocument other;
        QVERIFY(BudgetDAO::load(budgets.at(0).code, one));
        QVERIFY(BudgetDAO::load(budgets.at(1).code, other));
        QVERIFY(one.lineCount() > 10);
        QCOMPARE(other.lineCount(), one.lineCount());
        // The catalogue holds the file once: what one import into a new company writes.
        const QList<QStringList> both = dump({"ELEMENT", "ELEMENTCOMPOSITION"});
        QVERIFY2(!makeCompany(server, company(QStringLiteral("Sola")), &why).isEmpty(),
                 qPrintable(why));
        // The measure for the catalogue: one import of the same file into another new company.
        // Only the number of rows is compared, which is enough to notice elements or parts written
        // twice.
        QCOMPARE(importFile(file, &why), BC3Import::Result::Imported);
        QCOMPARE(dump({"ELEMENT", "ELEMENTCOMPOSITION"}).size(), both.size());
    }

    // A second workstation finds the companies of a server: in the database typed, or in every
    // database its account may connect to, each with its name and tax code, or why it cannot
    // be added (no right to read it, already listed); a database without a company is none.
    void theCompaniesOfAServerAreFound()
    {
        // Prepares one database for each answer: a company that can be added, one the account may
        // not read, one already in this computer's list, and an empty database that must not
        // appear.
        QString why;
        QVERIFY(TestServer::makeRole(QStringLiteral("socia"), QStringLiteral("Clave.Socia")));
        // Makes the company as administrator, gives the account the right to read it only if
        // asked, and closes it. The entry is returned because it still has the server's details
        // after the company is taken off the list.
        auto made = [&](const QString &name, bool readable) {
            const EnterpriseDAO::Data details = company(name);
            const QString dbName = makeCompany(true, details, &why);
            CompanyEntry entry;
            Companies::entryOf(dbName, &entry);
            Companies::close();
            if (readable)
                TestServer::exec(entry.server.database,
                                 QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO "
                                                "socia"));
            return entry;
        };
        const CompanyEntry shared = made(QStringLiteral("Compartida"), true);
        const CompanyEntry closed = made(QStringLiteral("Cerrada"), false);
        const CompanyEntry listed = made(QStringLiteral("Ya listada"), true);
        QVERIFY(shared.onServer() && closed.onServer() && listed.onServer());
        // Taken off this computer's list but left on the server: to this computer they are now
        // somebody else's companies. The third stays listed to give the "already listed" answer.
        QVERIFY(Companies::removeFromMaster(shared.dbName, &why));
        QVERIFY(Companies::removeFromMaster(closed.dbName, &why));
        const QString empty = TestServer::newDatabase();
        // Creating a company over one there is refused, pointing at joining it.
        const CompanyFactory::Result over =
            CompanyFactory::createOnServer(TestServer::admin(shared.server.database),
                                           TestServer::adminPassword(), company("Encima"));
        QVERIFY(!over.ok);
        QVERIFY2(over.message.contains(QStringLiteral("ya tiene una empresa de cuadrix; para "
                                                      "trabajar en ella desde este equipo, "
                                                      "añádala con «Abrir empresa», «En un "
                                                      "servidor…»")),
                 qPrintable(over.message));

        // The empty database name is what asks for a search in all of them.
        ServerDetails server = TestServer::as(QStringLiteral("socia"), QString());
        QVector<ServerCompany> found;
        QVERIFY2(Companies::serverCompanies(server, QStringLiteral("Clave.Socia"), &found, &why),
                 qPrintable(why));
        // Looked up by database and not by position or number, because the server may also hold
        // databases of other tests. Each value joins name, tax code, state and note, so one
        // comparison checks the four.
        QHash<QString, QString> byDatabase; // what each database of the test's is found as
        for (const ServerCompany &c : found)
            byDatabase.insert(
                c.database, QStringList{c.name, c.cif, QString::number(c.state), c.note}.join('|'));
        QCOMPARE(byDatabase.value(shared.server.database),
                 QStringList({shared.name, shared.cif, QString::number(ServerCompany::Ready), ""})
                     .join('|'));
        // Without the right to read the company's details there is no name or tax code to show, so
        // the database's name stands in and the tax code is empty.
        QCOMPARE(byDatabase.value(closed.server.database),
                 QStringList({closed.server.database, "", QString::number(ServerCompany::NoRights),
                              "Su usuario no tiene permiso para leerla: pida a su administrador "
                              "que le dé acceso."})
                     .join('|'));
        QCOMPARE(byDatabase.value(listed.server.database),
                 QStringList({listed.name, listed.cif, QString::number(ServerCompany::Listed),
                              "Ya está en la lista de este equipo."})
                     .join('|'));
        QVERIFY(!byDatabase.contains(empty));
        QVERIFY(!byDatabase.contains(QStringLiteral("postgres")));

        // One database typed: only that one, and what it cannot give is told.
        server.database = shared.server.database;
        QVERIFY2(Companies::serverCompanies(server, QStringLiteral("Clave.Socia"), &found, &why),
                 qPrintable(why));
        // The list still held the earlier search's companies, so a size of 1 also shows that a
        // search replaces what was there and does not add to it.
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().name, shared.name);
        server.database = empty;
        QVERIFY(!Companies::serverCompanies(server, QStringLiteral("Clave.Socia"), &found, &why));
        QCOMPARE(why, QStringLiteral("La base de datos «%1» del servidor 127.0.0.1 no tiene "
                                     "ninguna empresa de cuadrix.")
                          .arg(empty));
        // A wrong password has its own message, and must not be told as a database without
        // companies.
        QVERIFY(!Companies::serverCompanies(server, QStringLiteral("otra"), &found, &why));
        QCOMPARE(why,
                 QStringLiteral("El servidor no acepta el usuario «socia» con esa contraseña."));

        // The one chosen is added and opens; one not readable is refused saying why.
        server.database = closed.server.database;
        // First the one that cannot be read, then the one that can. Both are already known to the
        // search above, but the adding checks again for itself and gives its own reason.
        CompanyEntry added;
        QVERIFY(!Companies::addServerCompany(server, QStringLiteral("Clave.Socia"), &added, &why));
        QVERIFY2(why.contains(QStringLiteral("no tiene permiso para leerla")), qPrintable(why));
        server.database = shared.server.database;
        QVERIFY2(Companies::addServerCompany(server, QStringLiteral("Clave.Socia"), &added, &why),
                 qPrintable(why));
        // The company gets back the same name in the list that it had when it was created, even
        // though its entry had been removed.
        QCOMPARE(added.dbName, shared.dbName);
        QCOMPARE(added.name, shared.name);
        TestServer::answerPasswords();
        QVERIFY2(Companies::open(added.dbName, &why), qPrintable(why));
        QVERIFY(Connections::companyReadOnly()); // reading was all it was given
        Companies::close();
    }

    // A company made by an earlier cuadrix (version 0) and shared with the other users, then
    // upgraded by its owner's newer cuadrix: the tables the upgrade adds reach them too, as
    // the README gives the rights (groups with default privileges) and as it gave them before
    // (per account, on the tables there were). Another account's newer cuadrix cannot upgrade
    // it first, and says so.
    void anUpgradeReachesTheOtherUsers_data()
    {
        // The two ways of giving rights differ in what happens to tables made later: default
        // privileges reach them by themselves, while a grant on all tables covers only those there
        // were. The upgrade has to make up for the second case.
        QTest::addColumn<QString>("grants"); // empty: the README's
        QTest::newRow("as the README says") << QString();
        QTest::newRow("per account, on the tables there were")
            << "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO luis;\n"
               "GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO luis;\n"
               "GRANT SELECT ON ALL TABLES IN SCHEMA public TO oficina;";
    }
    void anUpgradeReachesTheOtherUsers()
    {
        QFETCH(QString, grants);
        // The administrator's SQL, as the README has it.
        QFile readme(QStringLiteral(CUADRIX_SOURCE_DIR "/README.md"));
        // The SQL is taken from the README as the test runs, so what users are told to type is
        // what is tested. Changing the wording of those command lines there means changing the
        // texts searched for here.
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(readme.readAll());
        auto block = [&](const QString &start) {
            const int from = text.indexOf(start);
            const int to = text.indexOf(QStringLiteral("\nSQL\n"), from);
            // The text between the command line and the closing SQL mark, or nothing when either
            // of them is not found.
            return from < 0 || to < 0 ? QString()
                                      : text.mid(from + start.size(), to - from - start.size());
        };
        const QString roles = block(QStringLiteral("sudo -u postgres psql <<'SQL'\n"));
        if (grants.isEmpty())
            grants = block(QStringLiteral("sudo -u postgres psql obras <<'SQL'\n"));
        // An empty block would run as a script of no statements and succeed, so it is checked that
        // both really came out of the README.
        QVERIFY(roles.contains(QStringLiteral("CREATE DATABASE obras OWNER ana")));
        QVERIFY(grants.contains(QStringLiteral("GRANT")));
        // The README's accounts and database under names of this test's own (the server is
        // shared with the other tests): "ana" is "ana_readme", and so on.
        static const QRegularExpression names(QStringLiteral("\\b(ana|luis|oficina|obras)\\b"));
        // Only whole words change, and an underscore counts as part of a word: "ana" becomes
        // "ana_readme", but "obras_equipo" stays. A hyphen does end a word, so the password
        // "clave-de-ana" becomes "clave-de-ana_readme"; this is why passwords go through here as
        // well. Text already changed is not changed twice.
        auto own = [](QString text) { return text.replace(names, QStringLiteral("\\1_readme")); };
        // Clears what an earlier row or run left. The database goes first, because PostgreSQL does
        // not drop a role that still owns one.
        for (const QString &sql :
             {QStringLiteral("DROP DATABASE IF EXISTS obras"),
              QStringLiteral("DROP ROLE IF EXISTS obras_equipo, obras_consulta, ana, luis, "
                             "oficina")})
            QVERIFY(TestServer::exec(QStringLiteral("postgres"), own(sql)));
        // Statement by statement, as psql sends them (CREATE DATABASE runs in no transaction).
        auto run = [](const QString &database, const QString &script) {
            // Comments are cut off before splitting, since a semicolon inside one would break a
            // statement in two. The splitting knows nothing of quotes, so these scripts must not
            // have "--" or ";" inside a text or a function body. The first statement that fails
            // ends the run.
            QString plain;
            for (const QString &line : script.split(QLatin1Char('\n')))
                plain += line.section(QStringLiteral("--"), 0, 0) + QLatin1Char('\n');
            for (const QString &sql : plain.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                if (!sql.trimmed().isEmpty() && !TestServer::exec(database, sql.trimmed()))
                    return false;
            }
            return true;
        };
        QVERIFY(run(QStringLiteral("postgres"), own(roles)));

        // Ana's company as an earlier cuadrix left it: the first tables, version 0.
        ServerDetails ana =
            TestServer::as(own(QStringLiteral("ana")), own(QStringLiteral("obras")));
        QString why;
        // A plain connection under its own name, instead of the usual opening of a company, which
        // would upgrade the database at once.
        QVERIFY2(Companies::connectToServer(QStringLiteral("earlier"), ana,
                                            own(QStringLiteral("clave-de-ana")), &why),
                 qPrintable(why));
        {
            // Everything that uses the connection lives inside this block, so it is gone before
            // removeDatabase; Qt warns of a connection still in use otherwise.
            QSqlDatabase db = QSqlDatabase::database(QStringLiteral("earlier"));
            Transaction t(db);
            QVERIFY(t.isActive());
            for (const QString &sql : Schema::dbTables) {
                Statement s(db, Dialect::schemaText(db, sql), QStringLiteral("test:"));
                QVERIFY(s.exec());
            }
            EnterpriseDAO::Data details = company(QStringLiteral("Compartida"));
            QVERIFY(EnterpriseDAO::insertDetails(db, details, QStringLiteral("test:")));
            QVERIFY(Schema::writeVersionRow(db));
            // Puts the version back to 0 after the version row has been written, so the next
            // opening sees a company in need of every upgrade.
            for (const QString &sql : Dialect::versionStatements(db, 0)) {
                Statement s(db, sql, QStringLiteral("test:"));
                QVERIFY(s.exec());
            }
            QVERIFY(t.commit());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("earlier"));
        // Only now that the tables exist: the grants per account cover nothing that is made after
        // them.
        QVERIFY(run(own(QStringLiteral("obras")), own(grants)));
        CompanyEntry entry;
        QVERIFY2(
            Companies::addServerCompany(ana, own(QStringLiteral("clave-de-ana")), &entry, &why),
            qPrintable(why));
        // The password is given apart from the account, since the entry in the list does not hold
        // it. The company is closed first, so the opening really connects as the new user.
        auto openAs = [&](const QString &user, const QString &password) {
            Companies::close();
            QVERIFY(Companies::moveInMaster(
                entry.dbName, TestServer::as(user, own(QStringLiteral("obras"))), &why));
            TestServer::answerPasswords();
            TestServer::answerWith(password);
            QVERIFY2(Companies::open(entry.dbName, &why), qPrintable(why));
        };

        // Luis's newer cuadrix first: the tables are Ana's.
        Companies::close();
        // Written out in place of using openAs, because here the opening is expected to fail.
        // Having rights on the rows is not enough: in PostgreSQL only a table's owner may alter
        // it.
        QVERIFY(Companies::moveInMaster(
            entry.dbName, TestServer::as(own(QStringLiteral("luis")), own(QStringLiteral("obras"))),
            &why));
        TestServer::answerPasswords();
        TestServer::answerWith(own(QStringLiteral("clave-de-luis")));
        QVERIFY(!Companies::open(entry.dbName, &why));
        QVERIFY2(why.contains(QStringLiteral("No se ha podido actualizar la base de datos")),
                 qPrintable(why));
        // Asked through the administrator's connection, as no company is open. Still at 0, the
        // failed attempt has left the upgrade whole for Ana to do.
        QCOMPARE(TestServer::scalar(own(QStringLiteral("obras")),
                                    QStringLiteral("SELECT MAX(VERSION) FROM SCHEMA_VERSION"))
                     .toInt(),
                 0);

        // Ana's upgrades it; then Luis writes in what the upgrade made (measurement sheets,
        // the search index, revisions) and the office reads it.
        openAs(own(QStringLiteral("ana")), own(QStringLiteral("clave-de-ana")));
        QCOMPARE(CompanySchema::fileVersion(Connections::company()),
                 CompanySchema::currentVersion());
        openAs(own(QStringLiteral("luis")), own(QStringLiteral("clave-de-luis")));
        QVERIFY(!Connections::companyReadOnly());
        // The import writes in tables that did not exist when the rights were given, with Luis's
        // account. This is where an upgrade that forgot the other users would fail.
        QCOMPARE(importFile(ownBudget(), &why), BC3Import::Result::Imported);
        BudgetDocument budget = firstBudget();
        QVERIFY(budget.lineCount() > 0);
        MeasureRow row;
        row.comment = QStringLiteral("Planta baja");
        row.factors[MeasureRow::Units] = 3;
        budget.lines.first().measures = {row};
        budget.header.title = QStringLiteral("Medida por Luis");
        QVERIFY2(BudgetDAO::save(budget, budget.header.code, &why), qPrintable(why));
        // The import wrote the search index; it reads too.
        bool searched = false;
        // What counts is `searched`, which tells whether the search could be made; the hits
        // themselves are not looked at here.
        CatalogueSearch::find(QStringLiteral("partida"), 10, &searched);
        QVERIFY(searched);
        openAs(own(QStringLiteral("oficina")), own(QStringLiteral("clave-de-oficina")));
        QVERIFY(Connections::companyReadOnly());
        BudgetDocument read = firstBudget();
        QCOMPARE(read.header.title, budget.header.title);
        QCOMPARE(read.lines.first().measures, budget.lines.first().measures);
        QVERIFY(!ElementDAO::allCodes().isEmpty());
        // Back to false, or the true left by Luis's search would hide that the office's was not
        // made.
        searched = false;
        CatalogueSearch::find(QStringLiteral("partida"), 10, &searched);
        QVERIFY(searched);
        // No session may stay open, because the next row begins by dropping this database and
        // PostgreSQL refuses that while somebody is connected. The entry leaves the list for the
        // same reason: it would point at a database that is gone.
        Companies::close();
        QVERIFY(Companies::removeFromMaster(entry.dbName, &why));
    }

    // A company that requires TLS, on a server that does not offer it, is not opened and is
    // told why.
    void aServerWithoutTlsIsToldSo()
    {
        QString why;
        QVERIFY2(TestServer::serveTls(QString(), QString(), &why), qPrintable(why));
        const QString dbName = makeCompany(true, company(QStringLiteral("Sin cifrar")), &why);
        QVERIFY2(!dbName.isEmpty(), qPrintable(why));
        Companies::close();
        CompanyEntry entry;
        QVERIFY(Companies::entryOf(dbName, &entry));
        // Changed in the list's entry after the company has been made, since creating it with this
        // requirement on a server without TLS would fail before the case begins.
        entry.server.requireTls = true;
        QVERIFY(Companies::moveInMaster(dbName, entry.server, &why));
        // Tried again for some seconds, because the server may not yet have taken the change that
        // turned TLS off. Until then the company would open, and that is not the answer waited
        // for.
        QTRY_VERIFY(!Companies::open(dbName, &why) &&
                    why.contains(QStringLiteral("no ofrece conexiones cifradas (TLS), y esta "
                                                "conexión las exige")));
        // A refused opening must not leave a connection behind that the data-access classes would
        // take for an open company.
        QVERIFY(!Connections::company().isValid());
    }

    // The server's certificate (signed by a throw-away authority of the test's own, for
    // "localhost") is checked as the company asks: verified against the authority chosen and
    // the host name typed, and refused naming the cause; or only encrypted; or as libpq's
    // environment says (PGSSLMODE, PGSSLROOTCERT), which may check more than the company asks
    // but never less.
    void theServerCertificateIsCheckedAsAsked_data()
    {
        // Level 2 checks authority and host name, 1 only asks for encryption, and 0 leaves it to
        // the environment. An empty `told` means the company must open, and `encrypted` is then
        // compared with what the server says; in the other rows `encrypted` is not used.
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("level");        // ServerDetails::tlsLevel
        QTest::addColumn<QString>("ca");       // "autoridad", "otra", "ninguna" (a missing file)
        QTest::addColumn<QString>("sslmode");  // PGSSLMODE while it opens
        QTest::addColumn<QString>("rootcert"); // PGSSLROOTCERT: "autoridad" or "otra"
        QTest::addColumn<bool>("encrypted");   // once opened
        QTest::addColumn<QString>("told");     // not opened: why
        const QString untrusted = "no es de confianza";
        QTest::newRow("verified") << "localhost" << 2 << "autoridad"
                                  << ""
                                  << "" << true << "";
        QTest::newRow("another authority")
            << "localhost" << 2 << "otra"
            << ""
            << "" << false << untrusted + ": no lo firma la autoridad (CA) del certificado";
        // It is the same server by its number and not by its name. The certificate is only for
        // "localhost", so the authority is right and the name still is not.
        QTest::newRow("another host name")
            << "127.0.0.1" << 2 << "autoridad"
            << ""
            << "" << false
            << "no es para el nombre «127.0.0.1» con el que se conecta, sino para «localhost»";
        QTest::newRow("authority missing")
            << "localhost" << 2 << "ninguna"
            << ""
            << "" << false << "No se puede leer el certificado de la autoridad (CA)";
        QTest::newRow("required, not verified") << "127.0.0.1" << 1 << ""
                                                << ""
                                                << "" << true << "";
        // With nothing asked and nothing in the environment, libpq tries encryption first and the
        // server offers it, so the session comes out encrypted without any check of the
        // certificate.
        QTest::newRow("as the environment says: nothing") << "127.0.0.1" << 0 << ""
                                                          << ""
                                                          << "" << true << "";
        QTest::newRow("as the environment says: disable") << "127.0.0.1" << 0 << ""
                                                          << "disable"
                                                          << "" << false << "";
        QTest::newRow("as the environment says: verify-full") << "localhost" << 0 << ""
                                                              << "verify-full"
                                                              << "autoridad" << true << "";
        QTest::newRow("as the environment says: verify-full, another authority")
            << "localhost" << 0 << ""
            << "verify-full"
            << "otra" << false << untrusted;
        // The two rows with level 1 show both sides of the rule: "disable" in the environment does
        // not lower what the company asks, and "verify-full" raises it, so an authority that did
        // not sign the certificate is refused although level 1 alone would have connected.
        QTest::newRow("required over the environment's disable") << "127.0.0.1" << 1 << ""
                                                                 << "disable"
                                                                 << "" << true << "";
        QTest::newRow("the environment checks more than required") << "localhost" << 1 << ""
                                                                   << "verify-full"
                                                                   << "otra" << false << untrusted;
        QTest::newRow("verified over the environment's disable") << "localhost" << 2 << "autoridad"
                                                                 << "disable"
                                                                 << "" << true << "";
    }
    void theServerCertificateIsCheckedAsAsked()
    {
        QFETCH(QString, host);
        QFETCH(int, level);
        QFETCH(QString, ca);
        QFETCH(QString, sslmode);
        QFETCH(QString, rootcert);
        QFETCH(bool, encrypted);
        QFETCH(QString, told);
        QString why;
        // Kept from one row to the next, so the certificates and the company are made once. The
        // folder must last as long as they do, since the server's settings and the list's entry
        // point to files in it.
        static QTemporaryDir folder;
        static TestServer::Certificates certificates;
        static QString dbName;
        // The name is set at the very end of the preparation. If any step fails it stays empty,
        // and the next row prepares everything again instead of going on with half of it.
        if (dbName.isEmpty()) {
            QVERIFY2(TestServer::makeCertificates(folder.path(), {QStringLiteral("localhost")},
                                                  &certificates, &why),
                     qPrintable(why));
            QVERIFY2(TestServer::serveTls(certificates.server, certificates.serverKey, &why),
                     qPrintable(why));
            // Made on a verified connection (once the server has taken the reload), and listed
            // as such.
            ServerDetails verified = TestServer::admin(TestServer::newDatabase());
            verified.host = QStringLiteral("localhost");
            verified.setTlsLevel(2);
            verified.caFile = certificates.authority;
            // The server is ready when a fully verified connection succeeds, so that is what is
            // tried, for up to 20 seconds. The company is made only afterwards, because creating
            // it is a single attempt.
            QTRY_VERIFY2_WITH_TIMEOUT(Companies::connectToServer(QStringLiteral("tls-ready"),
                                                                 verified,
                                                                 TestServer::adminPassword(), &why),
                                      qPrintable(why), 20000);
            QSqlDatabase::removeDatabase(QStringLiteral("tls-ready"));
            const CompanyFactory::Result made = CompanyFactory::createOnServer(
                verified, TestServer::adminPassword(), company(QStringLiteral("Cifrada")));
            QVERIFY2(made.ok, qPrintable(made.message));
            CompanyEntry listed;
            QVERIFY(Companies::entryOf(made.dbName, &listed));
            QCOMPARE(listed.server.tlsLevel(), 2);
            QCOMPARE(listed.server.caFile, certificates.authority);
            dbName = made.dbName;
        }
        Companies::close();
        // The rows name the files by these words, since the real paths are not known until the
        // folder exists. An empty word is not among them and gives an empty path, which means no
        // authority file.
        const QHash<QString, QString> files = {
            {QStringLiteral("autoridad"), certificates.authority},
            {QStringLiteral("otra"), certificates.otherAuthority},
            {QStringLiteral("ninguna"), folder.path() + QStringLiteral("/no-esta.crt")}};
        CompanyEntry entry;
        QVERIFY(Companies::entryOf(dbName, &entry));
        entry.server.host = host;
        entry.server.setTlsLevel(level);
        entry.server.caFile = files.value(ca);
        QVERIFY(Companies::moveInMaster(dbName, entry.server, &why));
        CompanyEntry listed;
        QVERIFY(Companies::entryOf(dbName, &listed));
        // The list must keep the level and the file as they were set; otherwise the opening below
        // would be testing other settings than the row's.
        QCOMPARE(listed.server.tlsLevel(), level);
        QCOMPARE(listed.server.caFile, files.value(ca));

        // The server takes the reload that turned TLS on in its own time.
        auto opens = [&] {
            // libpq reads these variables when it connects, so they are set just before the
            // opening and removed right after it, whatever its result. Left in place they would
            // change the connections of the attempts and tests that follow.
            if (!sslmode.isEmpty())
                qputenv("PGSSLMODE", sslmode.toUtf8());
            if (!rootcert.isEmpty())
                qputenv("PGSSLROOTCERT", files.value(rootcert).toUtf8());
            const bool opened = Companies::open(dbName, &why);
            qunsetenv("PGSSLMODE");
            qunsetenv("PGSSLROOTCERT");
            return opened;
        };
        TestServer::answerPasswords();
        if (told.isEmpty()) {
            // The macro calls opens() again on each attempt, variables included, until it succeeds
            // or 20 seconds have passed.
            QTRY_VERIFY2_WITH_TIMEOUT(opens(), qPrintable(why), 20000);
            // The server is asked about this very session, so the answer is how the connection
            // really is and not how it was requested.
            Statement s(Connections::company(),
                        QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()"),
                        QString());
            QVERIFY(s.exec() && s.next());
            QCOMPARE(s.value(0).toBool(), encrypted);
        } else {
            // Waits for the refusal with the expected reason and not for any failure: another
            // message keeps it trying, and is the one shown if time runs out.
            QTRY_VERIFY2_WITH_TIMEOUT(!opens() && why.contains(told), qPrintable(why), 20000);
            QVERIFY(!Connections::company().isValid());
        }
        Companies::close();
    }

    // The command line lists a server company by where it is, and reaches it with the
    // password PostgreSQL's own programs take (PGPASSWORD); without one it says where it looks.
    void theCommandLineReachesAServerCompany()
    {
        // The company is made here and then reached only by the program's own processes. Its tax
        // code is unique, so the arguments can name it without mistake.
        QString why;
        const EnterpriseDAO::Data details = company(QStringLiteral("Consola"));
        QVERIFY2(!makeCompany(true, details, &why).isEmpty(), qPrintable(why));
        CompanyEntry entry;
        QVERIFY(Companies::entryOf(Connections::companyName(), &entry));
        Companies::close();
        std::unique_ptr<QProcess> list(startProgram({QStringLiteral("empresas")}));
        QVERIFY(list->waitForFinished(60000));
        // One line for a company: name, tax code and place, separated by tabs. It is looked for
        // inside the whole output, because the list holds the companies of the earlier tests too.
        QVERIFY(QString::fromUtf8(list->readAll())
                    .contains(QStringLiteral("%1\t%2\tpostgresql://%3")
                                  .arg(details.name, details.cif, entry.server.text())));
        const QStringList importArgs = {QStringLiteral("importar"), ownBudget(),
                                        QStringLiteral("--empresa"), details.cif};
        // PGPASSWORD is taken out of the environment, and nobody is there to be asked. The program
        // must end by itself with code 1 and name the variable to fill in.
        std::unique_ptr<QProcess> refused(startProgram(importArgs, false));
        QVERIFY(refused->waitForFinished(60000));
        QCOMPARE(refused->exitCode(), 1);
        const QString missing = QString::fromUtf8(refused->readAll());
        QVERIFY2(missing.contains(QStringLiteral("falta la contraseña")), qPrintable(missing));
        QVERIFY(missing.contains(QStringLiteral("PGPASSWORD")));
        // A wrong one is told as wrong, not as missing.
        std::unique_ptr<QProcess> wrong(
            startProgram(importArgs, true, QStringLiteral("no-es-esta")));
        // These are the same arguments as in the other two runs; only the password changes, so the
        // difference in the messages comes from it alone.
        QVERIFY(wrong->waitForFinished(60000));
        QCOMPARE(wrong->exitCode(), 1);
        const QString told = QString::fromUtf8(wrong->readAll());
        QVERIFY2(told.contains(QStringLiteral("la contraseña no es correcta")), qPrintable(told));
        QVERIFY2(!told.contains(QStringLiteral("falta la contraseña")), qPrintable(told));
        std::unique_ptr<QProcess> imported(startProgram(importArgs));
        QVERIFY(imported->waitForFinished(60000));
        // The import that works comes last, and proves that the earlier refusals were not due to
        // the file or the arguments.
        QVERIFY2(imported->exitCode() == 0, imported->readAll().constData());
    }

    // What another user's program saves is heard here, and what this one saves is told to
    // the others.
    void savesAreHeardByTheOtherUsers()
    {
        QString why;
        const QString dbName = makeCompany(true, company(QStringLiteral("Avisos")), &why);
        QVERIFY2(!dbName.isEmpty(), qPrintable(why));
        CompanyEntry entry;
        QVERIFY(Companies::entryOf(dbName, &entry));
        // The run-time half of the declaration at the top of the file, needed before a spy is put
        // on the driver's signal.
        qRegisterMetaType<QSqlDriver::NotificationSource>();
        QSignalSpy heard(Changes::instance(), &Changes::budgetsChanged);
        QVERIFY(TestServer::exec(entry.server.database, QStringLiteral("NOTIFY cuadrix_budgets")));
        // The notice comes from another session and reaches the program through its event loop, so
        // it is waited for and not read at once. It must count once: a connection listening twice
        // would give 2.
        QTRY_COMPARE(heard.count(), 1);

        // Another program listening, as a second workstation does.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), "other-user");
        other.setHostName(entry.server.host);
        other.setPort(entry.server.port);
        other.setDatabaseName(entry.server.database);
        other.setUserName(QStringLiteral("postgres"));
        other.setPassword(TestServer::adminPassword());
        QVERIFY(other.open());
        QVERIFY(other.driver()->subscribeToNotification(QStringLiteral("cuadrix_thirds")));
        // The driver's signal has more than one form, so the one with the three arguments has to
        // be picked out by its types.
        QSignalSpy told(
            other.driver(),
            QOverload<const QString &, QSqlDriver::NotificationSource, const QVariant &>::of(
                &QSqlDriver::notification));
        ThirdDAO::Data third;
        third.name = QStringLiteral("Cliente nuevo");
        QVERIFY(ThirdDAO::create(third));
        QTRY_COMPARE(told.count(), 1);
        QCOMPARE(told.first().first().toString(), QStringLiteral("cuadrix_thirds"));
        other.close();
        // The variable has to let go of the connection before it can be removed by name.
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other-user"));
    }

    // A company moves from its file to a server and back, every row with it; the server goes
    // on numbering after the rows it received.
    void aCompanyMovesToAServerAndBack()
    {
        // Goes file, server, file, comparing after each move with the rows just before it, and
        // writes a new record on the server in between so that the way back has something the old
        // file does not.
        QString why;
        const QString dbName = makeCompany(false, company(QStringLiteral("Mudanza")), &why);
        QVERIFY2(!dbName.isEmpty(), qPrintable(why));
        for (const QString &file : {ownBudget(), otherBudget()})
            QCOMPARE(importFile(file, &why), BC3Import::Result::Imported);
        ThirdDAO::Data third;
        third.name = QStringLiteral("Cliente con logotipo");
        third.logo = QByteArray::fromHex("89504e470d0a1a0a00ff5c27");
        int lastId = 0;
        QVERIFY(ThirdDAO::create(third, &lastId));
        const QList<QStringList> before = dump(companyTables);
        QVERIFY(before.size() > 100);
        // The search index is the target's own, built from the elements copied: the words of
        // the first elements' titles find the same elements.
        auto found = [] {
            QStringList codes;
            for (const QString &code : ElementDAO::allCodes().mid(0, 3)) {
                ElementData e;
                if (!ElementDAO::read(code, e))
                    return QStringList{"(unread)"};
                for (const QString &word : CatalogueSearch::words(e.title)) {
                    if (word.size() < CatalogueSearch::prefixLength)
                        continue;
                    for (const CatalogueSearch::Hit &hit : CatalogueSearch::find(word))
                        codes << QStringLiteral("%1/%2").arg(hit.code).arg(int(hit.field));
                    break;
                }
            }
            return codes;
        };
        const QStringList foundBefore = found();
        // Each element's own title has the word, so three elements must give three hits at least.
        // Without this, two empty lists would count as equal.
        QVERIFY(foundBefore.size() >= 3);
        // A company has to be closed to be copied; aRefusedCopyChangesNothing checks the refusal.
        Companies::close();

        const QString database = TestServer::newDatabase();
        TestServer::answerPasswords();
        int told = 0;
        const CompanyCopy::Result up =
            CompanyCopy::toServer(dbName, TestServer::admin(database), TestServer::adminPassword(),
                                  [&](const QString &, qint64, qint64) {
                                      ++told;
                                      return true;
                                  });
        QVERIFY2(up.ok, qPrintable(up.message));
        QVERIFY(told > 0);
        // At least as many, because the dump covers only the tables listed in companyTables.
        QVERIFY(up.rows >= before.size());
        CompanyEntry entry;
        QVERIFY(Companies::entryOf(dbName, &entry));
        QVERIFY(entry.onServer());
        QVERIFY2(Companies::open(dbName, &why), qPrintable(why));
        QVERIFY(Dialect::onServer(Connections::company()));
        QVERIFY(sameRows(dump(companyTables), before));
        QCOMPARE(found(), foundBefore);
        int nextId = 0;
        QVERIFY(ThirdDAO::create(third, &nextId));
        // The rows arrive with their numbers already on them, which by itself does not move a
        // PostgreSQL sequence. If the copy did not set it, the server would begin again at a
        // number already used.
        QCOMPARE(nextId, lastId + 1);
        // Taken again because of the third just added: the way back is compared with this and not
        // with `before`, which would also show whether the old file had been taken for the copy.
        const QList<QStringList> onServer = dump(companyTables);
        Companies::close();

        // Back, with the file it left still in its folder: that one is kept aside.
        const CompanyCopy::Result down = CompanyCopy::toFile(dbName);
        QVERIFY2(down.ok, qPrintable(down.message));
        QVERIFY(down.message.contains(QStringLiteral(".antes-")));
        QVERIFY(Companies::entryOf(dbName, &entry));
        QVERIFY(!entry.onServer());
        // The company returns to its place in the data folder under the same name, with the new
        // file and not the one put aside.
        QCOMPARE(entry.path, Companies::dataFolder() + dbName + QLatin1Char('/'));
        QVERIFY2(Companies::open(dbName, &why), qPrintable(why));
        QVERIFY(!Dialect::onServer(Connections::company()));
        QVERIFY(sameRows(dump(companyTables), onServer));
        QCOMPARE(found(), foundBefore);
    }

    // A copy refused leaves everything where it was: an open company, a server database with
    // tables of its own.
    void aRefusedCopyChangesNothing()
    {
        QString why;
        const QString dbName = makeCompany(false, company(QStringLiteral("Quieta")), &why);
        QVERIFY2(!dbName.isEmpty(), qPrintable(why));
        // The target is a new, empty database and the password is right, so the only thing wrong
        // is that the company is still open.
        CompanyCopy::Result r = CompanyCopy::toServer(
            dbName, TestServer::admin(TestServer::newDatabase()), TestServer::adminPassword());
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains(QStringLiteral("Cierre la empresa")), qPrintable(r.message));
        Companies::close();
        const QString busy = TestServer::newDatabase();
        QVERIFY(TestServer::exec(busy, QStringLiteral("CREATE TABLE ajena (x integer)")));
        r = CompanyCopy::toServer(dbName, TestServer::admin(busy), TestServer::adminPassword());
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains(QStringLiteral("no está vacía")), qPrintable(r.message));
        // The database must have its one table and no more: the refusal comes before the copy
        // creates anything.
        QCOMPARE(TestServer::scalar(busy, QStringLiteral("SELECT COUNT(*) FROM pg_tables WHERE "
                                                         "schemaname = 'public'"))
                     .toInt(),
                 1);
        CompanyEntry entry;
        QVERIFY(Companies::entryOf(dbName, &entry));
        // The list still points at the file and the company opens from it, so a refused copy can
        // be tried again with another database.
        QVERIFY(!entry.onServer());
        QVERIFY2(Companies::open(dbName, &why), qPrintable(why));
    }
};

// The class is declared in this source file and not in a header, so the code Qt's moc makes for
// its slots has to be included here, after the class; without it the test does not link.
CUADRIX_CORE_TEST_MAIN(TestEngines)
#include "tst_engines.moc"
