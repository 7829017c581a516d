// The company's data on both engines: a file in the data folder (SQLite) and a database on a
// PostgreSQL server (the suite's throw-away one). What the program writes and reads must be
// the same on both, row for row.
#include "coretestmain.h"
#include "testserver.h"

#include "core/budget/budgetdocument.h"
#include "core/data/budgetdao.h"
#include "core/data/companies.h"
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
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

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
    static const QStringList stamped = {QStringLiteral("CREATEDAT"), QStringLiteral("REVISED_AT")};
    QList<QStringList> rows;
    const QSqlDatabase db = Connections::company();
    for (const QString &table : tables) {
        // A composition's rows in the order they were written (the ID a server numbers them
        // with is that order, not data).
        const bool composition = table == QLatin1String("ELEMENTCOMPOSITION");
        const QString order = composition ? QStringLiteral("CODE, ") + Dialect::insertionOrder(db)
                                          : QStringLiteral("1, 2, 3");
        Statement s(db, QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, order),
                    QString());
        if (!s.exec()) {
            rows.append({table, QStringLiteral("no se puede leer")});
            continue;
        }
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
    }
    return rows;
}

QString samples()
{
    return QStringLiteral(CUADRIX_SOURCE_DIR "/../shared/bc3-samples");
}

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
} // namespace

class TestEngines : public QObject
{
    Q_OBJECT

    void engines()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("SQLite") << false;
        QTest::newRow("PostgreSQL") << true;
    }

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

    void importsTheSamplesRowForRow()
    {
        QString why;
        const QStringList files =
            QDir(samples()).entryList({QStringLiteral("*.bc3")}, QDir::Files, QDir::Name);
        QVERIFY(files.size() >= 5);
        const QStringList tables = {"ELEMENT",      "ELEMENTCOMPOSITION", "UNIT",
                                    "SALEPROPOSAL", "SALEPROPOSALDATA",   "SALEPROPOSALMEASURE"};
        QList<QStringList> rows[2];
        for (int engine = 0; engine < 2; ++engine) {
            QVERIFY2(!makeCompany(engine == 1, company(QStringLiteral("Bases")), &why).isEmpty(),
                     qPrintable(why));
            for (const QString &file : files) {
                QString error;
                QCOMPARE(importFile(samples() + QLatin1Char('/') + file, &error),
                         BC3Import::Result::Imported);
            }
            rows[engine] = dump(tables);
        }
        QVERIFY(rows[0].size() > 1000);
        QCOMPARE(rows[1].size(), rows[0].size());
        for (int i = 0; i < rows[0].size(); ++i)
            QCOMPARE(rows[1].at(i).join(QLatin1Char('|')), rows[0].at(i).join(QLatin1Char('|')));
    }
};

CUADRIX_CORE_TEST_MAIN(TestEngines)
#include "tst_engines.moc"
