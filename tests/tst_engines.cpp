// The company's data on both engines: a file in the data folder (SQLite) and a database on a
// PostgreSQL server (the suite's throw-away one). What the program writes and reads must be
// the same on both, row for row.
#include "bc3fixtures.h"
#include "coretestmain.h"
#include "invoicefixtures.h"
#include "testserver.h"

#include "core/app/program.h"
#include "core/billing/certification.h"
#include "core/budget/budgetdocument.h"
#include "core/data/budgetdao.h"
#include "core/data/cataloguesearch.h"
#include "core/data/certificationdao.h"
#include "core/data/changes.h"
#include "core/data/companies.h"
#include "core/data/companycopy.h"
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
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(QSqlDriver::NotificationSource)

using namespace cuadrix::test;

namespace {
int serial = 0;

EnterpriseDAO::Data company(const QString &name)
{
    EnterpriseDAO::Data d;
    d.name = QStringLiteral("%1 %2").arg(name).arg(++serial);
    d.cif = QStringLiteral("B%1").arg(70000000 + serial);
    d.city = QStringLiteral("Logroño");
    return d;
}

// Every row of the company's tables, each value as text (an engine's integer, boolean and
// real read back as the same words), leaving out the moments the database stamps itself.
QList<QStringList> dump(const QStringList &tables)
{
    static const QStringList stamped = {QStringLiteral("CREATEDAT"), QStringLiteral("REVISED_AT"),
                                        QStringLiteral("REVISED_BY")};
    QList<QStringList> rows;
    const QSqlDatabase db = Connections::company();
    for (const QString &table : tables) {
        // A composition's rows in the order they were written (the ID a server numbers them
        // with is that order, not data).
        const bool composition = table == QLatin1String("ELEMENTCOMPOSITION");
        const QString order = composition ? QStringLiteral("CODE, ") + Dialect::insertionOrder(db)
                                          : QStringLiteral("1");
        Statement s(db, QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, order),
                    QString());
        if (!s.exec()) {
            QTest::qFail(qPrintable(QStringLiteral("no se puede leer %1").arg(table)), __FILE__,
                         __LINE__);
            continue;
        }
        const int first = rows.size();
        QSqlQuery &q = s.query();
        while (q.next()) {
            QStringList row{table};
            const QSqlRecord r = q.record();
            for (int i = 0; i < r.count(); ++i) {
                if (stamped.contains(r.fieldName(i).toUpper()) ||
                    (composition && r.fieldName(i).toUpper() == QLatin1String("ID")))
                    continue;
                const QVariant v = q.value(i);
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
    return QStringLiteral(CUADRIX_SOURCE_DIR "/../shared/bc3-samples");
}

// The tests' own budgets, in the test's temporary folder: a small one, another, and one of
// 1 200 units for the imports that overlap.
QString ownBudget()
{
    return TestFiles::budget(cuadrix::test::environment().root(),
                             QStringLiteral("cuadrix-obra.bc3"), 4, 6);
}
QString otherBudget()
{
    return TestFiles::budget(cuadrix::test::environment().root(),
                             QStringLiteral("cuadrix-obra-2.bc3"), 3, 5);
}
QString largeBudget()
{
    return TestFiles::budget(cuadrix::test::environment().root(),
                             QStringLiteral("cuadrix-obra-grande.bc3"), 20, 60);
}

const QStringList companyTables = {"ELEMENT",      "ELEMENTCOMPOSITION", "UNIT",
                                   "SALEPROPOSAL", "SALEPROPOSALDATA",   "SALEPROPOSALMEASURE",
                                   "THIRD",        "ENTERPRISESINFO",    "DBINFO"};

BC3Import::Result importFile(const QString &file, QString *error)
{
    Budget budget;
    FIEBDC reader(file, &budget);
    if (reader.read(error) == FIEBDC::Result::Failed)
        return BC3Import::Result::Failed;
    BC3Import import(budget);
    import.setExisting(BC3Import::Existing::Update);
    return import.run(error);
}
// The company's only budget, loaded; its code empty when there is none.
BudgetDocument firstBudget()
{
    BudgetDocument document;
    const QVector<BudgetDAO::Data> all = BudgetDAO::getAll();
    if (!all.isEmpty())
        BudgetDAO::load(all.first().code, document);
    return document;
}

// The server process behind the open company's connection.
int backendOfCompany()
{
    Statement s(Connections::company(), QStringLiteral("SELECT pg_backend_pid()"), QString());
    return s.exec() && s.next() ? s.value(0).toInt() : 0;
}

// The program run as a script (its own process, as a second workstation would).
QProcess *startProgram(const QStringList &arguments, bool withPassword = true)
{
    auto *p = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program keeps its data in a folder of its own name: there, the test's.
    const QString home = environment().root() + QStringLiteral("/program-data");
    if (!QFileInfo::exists(home + QStringLiteral("/cuadrix"))) {
        QDir().mkpath(home);
        QString folder = Companies::dataFolder();
        folder.chop(1);
        QFile::link(folder, home + QStringLiteral("/cuadrix"));
    }
    env.insert(QStringLiteral("XDG_DATA_HOME"), home);
    if (withPassword)
        env.insert(QStringLiteral("PGPASSWORD"), TestServer::adminPassword());
    else
        env.remove(QStringLiteral("PGPASSWORD"));
    env.remove(QStringLiteral("DISPLAY"));
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(QStringLiteral(CUADRIX_BINARY), arguments);
    return p;
}
} // namespace

class TestEngines : public QObject
{
    Q_OBJECT

    void engines() { TestServer::addEngineRows(); }

private slots:
    void initTestCase()
    {
        QString why;
        QVERIFY2(TestServer::available(&why), qPrintable(why));
        QVERIFY(Dialect::available(Dialect::Engine::PostgreSQL));
    }

    void aNewCompanyIsBuiltWhole_data() { engines(); }
    void aNewCompanyIsBuiltWhole()
    {
        QFETCH(bool, server);
        QString why;
        const EnterpriseDAO::Data details = company(QStringLiteral("Obras"));
        const QString dbName = makeCompany(server, details, &why);
        QVERIFY2(!dbName.isEmpty(), qPrintable(why));
        const QSqlDatabase db = Connections::company();
        QCOMPARE(Dialect::onServer(db), server);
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
        MeasureRow row;
        row.comment = QStringLiteral("Planta baja");
        row.factors[0] = 2.0;
        row.factors[1] = 7.5;
        c.setOrigin(2, QStringLiteral("E01"), 12.35, 0, {row});
        QVERIFY2(CertificationDAO::save(c, &why), qPrintable(why));
        QCOMPARE(c.number, 1);
        Certification back;
        QVERIFY(CertificationDAO::load(c.id, back));
        QCOMPARE(back.notes, c.notes);
        QCOMPARE(back.date, c.date);
        QCOMPARE(back.periodTo, c.periodTo);
        QCOMPARE(back.lines.size(), 1);
        QVERIFY(back.lines.first() == c.lines.first());
        QVERIFY(!back.lines.first().measures.first().factors[2]);
        const QVector<CertificationDAO::Entry> list = CertificationDAO::list(QStringLiteral("P-7"));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().originAmount, 185.25); // 15 × 12,35
        QCOMPARE(list.first().periodFrom, c.periodFrom);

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
        QVERIFY(!CertificationDAO::save(back, &why));
        QVERIFY2(why.contains(QStringLiteral("facturada")), qPrintable(why));
        Certification next = Certification::after(QStringLiteral("P-7"), &back, c.date);
        QVERIFY2(CertificationDAO::save(next, &why), qPrintable(why));
        QCOMPARE(next.number, 2);
        QCOMPARE(CertificationDAO::list(QStringLiteral("P-7")).last().periodAmount, 0.0);
    }

    void recordsReadBackAsWritten_data() { engines(); }
    void recordsReadBackAsWritten()
    {
        QFETCH(bool, server);
        QString why;
        QVERIFY2(!makeCompany(server, company(QStringLiteral("Registros")), &why).isEmpty(),
                 qPrintable(why));
        ThirdDAO::Data third;
        third.name = QStringLiteral("Ferralla Ñandú, S.L.");
        third.cif = QStringLiteral("B26000001");
        third.logo = QByteArray("\x00\x01\\x\xff'\"", 8);
        int first = 0;
        int second = 0;
        QVERIFY(ThirdDAO::create(third, &first));
        QVERIFY(ThirdDAO::create(third, &second));
        QVERIFY(first > 0);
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
        element.purchasePrice = 12.345678901234;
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
        line.quantity = 6.5;
        chapter.children = {line};
        budget.lines = {chapter};
        QVERIFY2(BudgetDAO::save(budget, QString(), &why), qPrintable(why));
        QCOMPARE(budget.header.revision, 1);
        BudgetDocument loaded;
        QVERIFY(BudgetDAO::load(QStringLiteral("P-1"), loaded));
        QCOMPARE(loaded.lineCount(), 2);
        const BudgetLine &back = loaded.lines.first().children.first();
        QCOMPARE(back.title, line.title);
        QCOMPARE(back.print, false);
        QCOMPARE(back.quantity, 6.5);
        QCOMPARE(back.measures.size(), 1);
        QCOMPARE(back.measures.first().comment, row.comment);
        QCOMPARE(back.measures.first().factors[1], 3.25);
        QVERIFY(!back.measures.first().factors[2]);
        QCOMPARE(loaded.header.revisedBy,
                 server ? QStringLiteral("postgres") : Program::userName());
        QVERIFY(BudgetDAO::duplicate(QStringLiteral("P-1"), QStringLiteral("P-2")));
        QVERIFY(BudgetDAO::removeWithLines(QStringLiteral("P-1")));
        QVERIFY(BudgetDAO::load(QStringLiteral("P-2"), loaded));
        QCOMPARE(loaded.lineCount(), 2);
        QCOMPARE(BudgetDAO::getAll().size(), 1);

        // The lists read the same rows.
        QSqlQueryModel thirds;
        QVERIFY(ThirdDAO::fillList(&thirds));
        QCOMPARE(thirds.rowCount(), 2);
        QSqlQueryModel elements;
        QVERIFY(ElementDAO::fillList(&elements));
        QCOMPARE(elements.rowCount(), 1);
        QCOMPARE(elements.record(0).value(QStringLiteral("CODE")).toString(),
                 QStringLiteral("E01"));
    }

    void importsTheSamplesRowForRow()
    {
        QString why;
        QStringList files = {ownBudget(), largeBudget()};
        for (const QString &sample :
             QDir(samples()).entryList({QStringLiteral("*.bc3")}, QDir::Files, QDir::Name))
            files << samples() + QLatin1Char('/') + sample;
        const QStringList tables = {"ELEMENT",      "ELEMENTCOMPOSITION", "UNIT",
                                    "SALEPROPOSAL", "SALEPROPOSALDATA",   "SALEPROPOSALMEASURE"};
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
        QVERIFY(rows[0].size() > 1000);
        QVERIFY(sameRows(rows[1], rows[0]));
    }

    // Rows are written many to a statement; one the database refuses still fails the import
    // naming it, and leaves nothing written: an element of the file, and a part of a composed
    // one.
    void aRefusedRowIsNamed_data()
    {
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
            QVERIFY(TestServer::exec(
                entry.server.database,
                QStringLiteral("create function refuse_u46() returns trigger language plpgsql as "
                               "$$ begin if new.%1 = 'U4.6' then raise exception 'no'; end if; "
                               "return new; end $$; create trigger refuse_u46 before insert on "
                               "%2 for each row execute function refuse_u46()")
                    .arg(column.toLower(), table.toLower())));
        } else {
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
        QVERIFY(ElementDAO::allCodes().isEmpty());
        // The company goes on working.
        QCOMPARE(importFile(otherBudget(), &why), BC3Import::Result::Imported);
        QVERIFY(!ElementDAO::allCodes().isEmpty());
    }

    // Two people, each with their own account and connection, save the budget both opened:
    // the second is refused and told who saved it, and nothing of the first is overwritten.
    void twoUsersSaveOneBudget()
    {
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
        auto openAs = [&](const QString &role) {
            QVERIFY(Companies::moveInMaster(dbName, TestServer::as(role, database), &why));
            QVERIFY2(Companies::open(dbName, &why), qPrintable(why));
        };
        const QString code = ElementDAO::allCodes().first();
        openAs(QStringLiteral("ana"));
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
        QVERIFY(!BudgetDAO::save(ana, ana.header.code, &why, {}, BudgetDAO::TakenCode::Refuse,
                                 &conflict));
        QVERIFY(conflict.found);
        QCOMPARE(conflict.stored.by, QStringLiteral("luis"));
        QVERIFY2(why.contains(QStringLiteral("Otro usuario (luis) ha guardado este presupuesto")),
                 qPrintable(why));
        QCOMPARE(firstBudget().header.title, QStringLiteral("Cambiado por Luis"));

        anaElement.title = QStringLiteral("Título de Ana");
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
        QVERIFY(budget.lineCount() > 0);
        budget.header.title = QStringLiteral("No se guarda");
        QVERIFY(!BudgetDAO::save(budget, budget.header.code, &why));
        QVERIFY2(why.contains(QStringLiteral("no tiene permiso")), qPrintable(why));
        QVERIFY(firstBudget().header.title != budget.header.title);
    }

    // The server ends the program's session: the next statement opens a new one; a save that
    // was under way when it ended fails as a whole, says so, and the next save goes through.
    void aDroppedConnectionIsOpenedAgain()
    {
        QString why;
        QVERIFY2(!makeCompany(true, company(QStringLiteral("Caida")), &why).isEmpty(),
                 qPrintable(why));
        QCOMPARE(importFile(ownBudget(), &why), BC3Import::Result::Imported);
        const int elements = ElementDAO::allCodes().size();
        QVERIFY(elements > 0);
        auto endSession = [] {
            const int backend = backendOfCompany();
            QVERIFY(backend > 0);
            QVERIFY(TestServer::exec(
                QStringLiteral("postgres"),
                QStringLiteral("SELECT pg_terminate_backend(%1, 10000)").arg(backend)));
        };
        endSession();
        QCOMPARE(ElementDAO::allCodes().size(), elements);

        BudgetDocument budget = firstBudget();
        budget.header.title = QStringLiteral("Guardado tras la caída");
        bool ended = false;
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
        QVERIFY(firstBudget().header.title != budget.header.title);
        BudgetDocument again = firstBudget();
        again.header.title = budget.header.title;
        QVERIFY2(BudgetDAO::save(again, again.header.code, &why), qPrintable(why));
        QCOMPARE(firstBudget().header.title, budget.header.title);
    }

    // Two workstations import into one company at once: the second waits for the first, and
    // both land whole (the second updates what the first wrote).
    void concurrentImportsBothLandWhole_data() { engines(); }
    void concurrentImportsBothLandWhole()
    {
        QFETCH(bool, server);
        QString why;
        const EnterpriseDAO::Data details = company(QStringLiteral("Juntas"));
        const QString dbName = makeCompany(server, details, &why);
        QVERIFY2(!dbName.isEmpty(), qPrintable(why));
        const QString file = largeBudget();
        Companies::close();
        QList<QProcess *> imports;
        for (int i = 0; i < 2; ++i)
            imports.append(startProgram(
                {QStringLiteral("importar"), file, QStringLiteral("--empresa"), details.cif,
                 QStringLiteral("--existentes"), QStringLiteral("actualizar")}));
        for (QProcess *p : imports) {
            QVERIFY(p->waitForFinished(120000));
            QVERIFY2(p->exitCode() == 0, p->readAll().constData());
            delete p;
        }
        QVERIFY2(Companies::open(dbName, &why), qPrintable(why));
        const QVector<BudgetDAO::Data> budgets = BudgetDAO::getAll();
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
        QCOMPARE(importFile(file, &why), BC3Import::Result::Imported);
        QCOMPARE(dump({"ELEMENT", "ELEMENTCOMPOSITION"}).size(), both.size());
    }

    // The command line lists a server company by where it is, and reaches it with the
    // password PostgreSQL's own programs take (PGPASSWORD); without one it says where it looks.
    void theCommandLineReachesAServerCompany()
    {
        QString why;
        const EnterpriseDAO::Data details = company(QStringLiteral("Consola"));
        QVERIFY2(!makeCompany(true, details, &why).isEmpty(), qPrintable(why));
        CompanyEntry entry;
        QVERIFY(Companies::entryOf(Connections::companyName(), &entry));
        Companies::close();
        std::unique_ptr<QProcess> list(startProgram({QStringLiteral("empresas")}));
        QVERIFY(list->waitForFinished(60000));
        QVERIFY(QString::fromUtf8(list->readAll())
                    .contains(QStringLiteral("%1\t%2\tpostgresql://%3")
                                  .arg(details.name, details.cif, entry.server.text())));
        const QStringList importArgs = {QStringLiteral("importar"), ownBudget(),
                                        QStringLiteral("--empresa"), details.cif};
        std::unique_ptr<QProcess> refused(startProgram(importArgs, false));
        QVERIFY(refused->waitForFinished(60000));
        QCOMPARE(refused->exitCode(), 1);
        QVERIFY(QString::fromUtf8(refused->readAll()).contains(QStringLiteral("PGPASSWORD")));
        std::unique_ptr<QProcess> imported(startProgram(importArgs));
        QVERIFY(imported->waitForFinished(60000));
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
        qRegisterMetaType<QSqlDriver::NotificationSource>();
        QSignalSpy heard(Changes::instance(), &Changes::budgetsChanged);
        QVERIFY(TestServer::exec(entry.server.database, QStringLiteral("NOTIFY cuadrix_budgets")));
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
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other-user"));
    }

    // A company moves from its file to a server and back, every row with it; the server goes
    // on numbering after the rows it received.
    void aCompanyMovesToAServerAndBack()
    {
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
        QVERIFY(foundBefore.size() >= 3);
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
        QCOMPARE(nextId, lastId + 1);
        const QList<QStringList> onServer = dump(companyTables);
        Companies::close();

        // Back, with the file it left still in its folder: that one is kept aside.
        const CompanyCopy::Result down = CompanyCopy::toFile(dbName);
        QVERIFY2(down.ok, qPrintable(down.message));
        QVERIFY(down.message.contains(QStringLiteral(".antes-")));
        QVERIFY(Companies::entryOf(dbName, &entry));
        QVERIFY(!entry.onServer());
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
        QCOMPARE(TestServer::scalar(busy, QStringLiteral("SELECT COUNT(*) FROM pg_tables WHERE "
                                                         "schemaname = 'public'"))
                     .toInt(),
                 1);
        CompanyEntry entry;
        QVERIFY(Companies::entryOf(dbName, &entry));
        QVERIFY(!entry.onServer());
        QVERIFY2(Companies::open(dbName, &why), qPrintable(why));
    }
};

CUADRIX_CORE_TEST_MAIN(TestEngines)
#include "tst_engines.moc"
