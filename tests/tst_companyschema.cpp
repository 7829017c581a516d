#include "coretestmain.h"
#include "databaseprobe.h"

#include "core/base/program.h"
#include "core/data/companies.h"
#include "core/data/companyfactory.h"
#include "core/data/companyschema.h"
#include "core/data/connections.h"
#include "core/data/invoicedao.h"
#include "core/data/schema.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

using namespace cuadrix::test;

namespace {
// A company file as the program wrote it before files had versions: the version-0 tables,
// a budget of three levels (chapter, sub-chapter, lines) and a composed element with parts.
QString makeVersionZeroCompany(const QString &name)
{
    const QString path = makeCompanyDatabase(name);
    DatabaseProbe probe(path);
    const char *rows[] = {
        "INSERT INTO ENTERPRISESINFO (NAME, CIF) VALUES ('Reformas Díaz', 'B1')",
        "INSERT INTO DBINFO (VERSION, SUBVERSION) VALUES ('0', '0')",
        "INSERT INTO UNIT VALUES ('m2', 'Metro cuadrado')",
        "INSERT INTO ELEMENT (CODE, TYPE1, TYPE2, TITLE, UNIT_ID, PURCHASE_PRICE) VALUES "
        "('MO1', 2, 0, 'Oficial', 'h', 19.5), ('MT1', 1, 1, 'Ladrillo', 'ud', 0.35), "
        "('ALB', 0, 1, 'Fábrica de ladrillo', 'm2', 32.35)",
        "INSERT INTO ELEMENTCOMPOSITION (CODE, ELEMENT_CODE, ELEMENT_AMOUNT) VALUES "
        "('ALB', 'MO1', 1.5), ('ALB', 'MT1', 8.9)",
        "INSERT INTO SALEPROPOSAL (TYPE, CODE, TITLE, CUSTOMER_CODE, CUSTOMER_NAME, PRICE, TAX) "
        "VALUES ('PR', '(PRO1)', 'Reforma de baño', 'C1', 'Juana', 1234.56, 21)",
        "INSERT INTO SALEPROPOSALDATA (ID, SALEDOCUMENT_CODE, NODEINDEX, ELEMENT_CODE, "
        "ELEMENT_INDEX, ELEMENT_TITLE, ELEMENT_UNIT_AMOUNT, ELEMENT_PRICE) VALUES "
        "(1, '(PRO1)', '1', 'CAP1', 0, 'Albañilería', 1, 0), "
        "(2, '(PRO1)', '1.1', 'SUB1', 1, 'Tabiques', 1, 0), "
        "(3, '(PRO1)', '1.1.1', 'ALB', 2, 'Fábrica', 12.5, 32.35), "
        "(4, '(PRO1)', '1.1.2', 'MO1', 2, 'Ayudas', 3, 19.5), "
        "(5, '(PRO1)', '2', 'MT1', 0, 'Ladrillo suelto', 100, 0.35)",
    };
    for (const char *sql : rows) {
        if (!probe.exec(sql))
            qFatal("cannot fill the version-0 company: %s", sql);
    }
    return path;
}

// The columns a table had in a version-0 file.
QStringList versionZeroColumns(const QString &table)
{
    static QHash<QString, QStringList> columns;
    if (columns.isEmpty()) {
        const QString path = makeCompanyDatabase("COLUMNAS-V0");
        DatabaseProbe probe(path);
        for (const QString &t : Schema::dbTableNames)
            columns.insert(t, probe.columns(t));
    }
    return columns.value(table);
}

// Every row of every company table, in the columns of a version-0 file, to tell whether
// anything the file held changed.
QList<QVariantList> everyRow(const QString &path)
{
    DatabaseProbe probe(path);
    QList<QVariantList> all;
    for (const QString &table : Schema::dbTableNames)
        all += probe.rows(QStringLiteral("SELECT %1 FROM %2 ORDER BY 1, 2, 3")
                              .arg(versionZeroColumns(table).join(", "), table));
    return all;
}

// A small database of a few dozen pages, as a copy would be.
void makeWholeDatabase(const QString &path)
{
    DatabaseProbe probe(path);
    if (!probe.exec("CREATE TABLE T (N INTEGER, X TEXT)") ||
        !probe.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                    "2000) INSERT INTO T SELECT i, printf('%060d', i) FROM n"))
        qFatal("cannot write the database %s", qPrintable(path));
}

int versionOf(const QString &path)
{
    return DatabaseProbe(path).scalar("PRAGMA user_version").toInt();
}

QStringList indexes(const QString &path)
{
    QStringList names;
    for (const QVariantList &row :
         DatabaseProbe(path).rows("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS "
                                  "NOT NULL ORDER BY name"))
        names << row.first().toString();
    return names;
}

// Those of step 1 (a budget's lines, a composition's parts and users), step 6 (an invoice's
// payments, the invoices of a certification, one number per series and year), step 7 (the
// records of an invoice), step 8 (a chapter's children, a root's chapters, an element's
// chapters), step 10 (the one entry that takes a payment back), step 14 (the records waiting
// to be sent) and step 15 (the anomalies told, an invoice's lines, the invoice rectifying one).
const QStringList stepIndexes = {"CATALOGUECHAPTERELEMENT_ELEMENT",
                                 "CATALOGUECHAPTER_PARENT",
                                 "CATALOGUECHAPTER_ROOT",
                                 "ELEMENTCOMPOSITION_COMPOSED",
                                 "ELEMENTCOMPOSITION_PART",
                                 "INVOICEPAYMENT_INVOICE",
                                 "INVOICEPAYMENT_REVERSES",
                                 "INVOICERECORD_INVOICE",
                                 "RECORDEVENT_FINDING",
                                 "RECORDQUEUE_STATE",
                                 "SALEDOCUMENTDATA_DOCUMENT",
                                 "SALEDOCUMENT_CERTIFICATION",
                                 "SALEDOCUMENT_NUMBER",
                                 "SALEDOCUMENT_RECTIFIES",
                                 "SALEPROPOSALDATA_DOCUMENT"};
} // namespace

// The company file's version and its upgrade: an old file upgraded with its data and a copy,
// payments and the ends of the chains of an older file, a failing step or a newer file leaving
// the file as it was, what is not a company refused, and the copy taken before an upgrade:
// never written over another, given up when not whole, and none cut short left under the
// copy's name when the program (`cuadrix comprobar-registros`, run as a process) is killed
// while it copies a company of some 170 MB.
class TestCompanySchema : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Companies::close(); }

    void theProgramKnowsItsVersion()
    {
        QCOMPARE(Program::version(), QString(CUADRIX_PROJECT_VERSION));
        QCOMPARE(QCoreApplication::applicationVersion(), Program::version());
        QCOMPARE(CompanySchema::currentVersion(), CompanySchema::steps().size());
        for (int i = 0; i < CompanySchema::steps().size(); ++i)
            QCOMPARE(CompanySchema::steps().at(i).version, i + 1);
    }

    void anOldFileIsUpgradedWithItsDataAndACopy()
    {
        const QString path = makeVersionZeroCompany("V0A");
        const QList<QVariantList> before = everyRow(path);
        QCOMPARE(versionOf(path), 0);
        QVERIFY(indexes(path).isEmpty());

        QString why;
        QVERIFY2(Companies::open("V0A", &why), qPrintable(why));
        QCOMPARE(Connections::companyName(), QString("V0A"));
        QCOMPARE(versionOf(path), CompanySchema::currentVersion());
        QCOMPARE(indexes(path), stepIndexes);
        QCOMPARE(everyRow(path), before);
        // Step 2: the rate of percentage lines, unknown for the lines the file had.
        DatabaseProbe probe(path);
        QVERIFY(probe.columns("ELEMENTCOMPOSITION").contains("RATE"));
        QCOMPARE(probe.scalar("SELECT COUNT(*) FROM ELEMENTCOMPOSITION WHERE RATE IS NOT NULL"),
                 QVariant(0));
        // ... and a budget's indirect costs, none for the budgets the file had.
        QVERIFY(probe.columns("SALEPROPOSAL").contains("FILE_DECIMALS"));
        QCOMPARE(probe.scalar("SELECT INDIRECT_COSTS FROM SALEPROPOSAL").toDouble(), 0.0);
        // Step 3: measurement sheets, none yet, and budgets rounding them to 2 decimals.
        QCOMPARE(probe.columns("SALEPROPOSALMEASURE"),
                 QStringList({"SALEDOCUMENT_CODE", "LINE_ID", "POSITION", "TYPE", "COMMENT",
                              "UNITS", "LENGTH", "WIDTH", "HEIGHT"}));
        QCOMPARE(probe.scalar("SELECT COUNT(*) FROM SALEPROPOSALMEASURE"), QVariant(0));
        QCOMPARE(probe.scalar("SELECT MEASURE_DECIMALS FROM SALEPROPOSAL").toInt(), 2);
        // Step 4: general expenses and industrial profit; the budgets the file had were made
        // without them.
        QCOMPARE(probe.rows("SELECT GENERAL_EXPENSES, INDUSTRIAL_PROFIT FROM SALEPROPOSAL"),
                 QList<QVariantList>({{0.0, 0.0}}));
        // Step 5: the budgets the file had are at revision 0, saved by no one known.
        QCOMPARE(probe.rows("SELECT REVISION, REVISED_AT IS NULL FROM SALEPROPOSAL"),
                 QList<QVariantList>({{0, 1}}));
        QCOMPARE(probe.scalar("SELECT COUNT(*) FROM ELEMENT WHERE REVISION <> 0 OR REVISED_AT IS "
                              "NOT NULL"),
                 QVariant(0));
        // Step 6: no budget the file had is accepted; certifications and payments start empty;
        // the invoice columns and the guards of issued invoices are there.
        QCOMPARE(probe.scalar("SELECT COUNT(*) FROM SALEPROPOSAL WHERE ACCEPTED_AT IS NOT NULL"),
                 QVariant(0));
        for (const char *table :
             {"CERTIFICATION", "CERTIFICATIONLINE", "CERTIFICATIONMEASURE", "INVOICEPAYMENT"})
            QCOMPARE(probe.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)),
                     QVariant(0));
        QVERIFY(probe.columns("SALEDOCUMENTDATA").contains("VAT_KIND"));
        // Step 7: the records and the event log start empty, guarded against change.
        for (const char *table : {"INVOICERECORD", "RECORDEVENT"})
            QCOMPARE(probe.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)),
                     QVariant(0));
        QCOMPARE(probe.columns("INVOICERECORD"),
                 QStringList({"ISSUER_TAXCODE", "POSITION", "KIND", "INVOICE_ID", "INVOICE_NUMBER",
                              "INVOICE_DATE", "INVOICE_TYPE", "TAX_TOTAL", "TOTAL", "PREVIOUS_HASH",
                              "GENERATED_AT", "HASH", "REASON", "CREATEDBY", "RECORD_XML",
                              "PRINTED_HASH"}));
        // Step 8: the catalogue's chapter tree starts empty.
        for (const char *table : {"CATALOGUECHAPTER", "CATALOGUECHAPTERELEMENT"})
            QCOMPARE(probe.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)),
                     QVariant(0));
        QCOMPARE(probe.columns("CATALOGUECHAPTER"),
                 QStringList({"ID", "ROOT_ID", "CODE", "TITLE", "PARENT_ID", "POSITION"}));
        QCOMPARE(probe.columns("CATALOGUECHAPTERELEMENT"),
                 QStringList({"CHAPTER_ID", "ELEMENT_CODE", "POSITION"}));
        // Step 9: the search index holds the elements the file had, each once, with the words
        // of their titles and texts.
        QCOMPARE(probe.rows("SELECT CODE FROM ELEMENTSEARCHROW ORDER BY CODE"),
                 probe.rows("SELECT CODE FROM ELEMENT ORDER BY CODE"));
        QCOMPARE(probe.scalar("SELECT COUNT(*) FROM ELEMENTSEARCHROW"), QVariant(3));
        QCOMPARE(probe.rows("SELECT r.CODE FROM ELEMENTSEARCH s JOIN ELEMENTSEARCHROW r ON "
                            "r.ID = s.rowid WHERE ELEMENTSEARCH MATCH 'ladrillo' ORDER BY 1"),
                 probe.rows("SELECT CODE FROM ELEMENT WHERE TITLE LIKE '%ladrillo%' OR "
                            "CAST(DESCRIPTION AS TEXT) LIKE '%ladrillo%' ORDER BY 1"));
        // Step 10: a payment's reversing entry, who wrote it, when and why.
        QVERIFY(probe.columns("INVOICEPAYMENT").contains("REVERSES_ID"));
        QVERIFY(probe.columns("INVOICEPAYMENT").contains("RECORDED_AT"));
        QVERIFY(probe.columns("INVOICEPAYMENT").contains("REASON"));
        // Step 11: the records and events keep their XML.
        QVERIFY(probe.columns("RECORDEVENT").contains("EVENT_XML"));
        // Step 12: the invoicing mode's history, none chosen yet (VERI*FACTU), kept as written.
        QVERIFY(probe.columns("INVOICINGMODE").contains("EFFECTIVE_FROM"));
        QCOMPARE(probe.scalar("SELECT COUNT(*) FROM INVOICINGMODE"), QVariant(0));
        // Step 13: third parties and invoices say how a client without a Spanish NIF is
        // identified, the invoices the file had keep the general regime, no exempt line of
        // theirs has a cause yet, and no computer has an installation number.
        for (const char *column : {"ID_TYPE", "PUBLIC_BODY"})
            QVERIFY2(probe.columns("THIRD").contains(column), column);
        for (const char *column : {"CUSTOMER_ID_TYPE", "CUSTOMER_COUNTRY", "RECTIFY_TYPE"})
            QVERIFY2(probe.columns("SALEDOCUMENT").contains(column), column);
        QCOMPARE(probe.scalar("SELECT COUNT(*) FROM SALEDOCUMENT WHERE REGIME <> '01'"),
                 QVariant(0));
        QCOMPARE(probe.scalar("SELECT COUNT(*) FROM SALEDOCUMENTDATA WHERE EXEMPT_CAUSE IS NOT "
                              "NULL"),
                 QVariant(0));
        QCOMPARE(probe.columns("INSTALLATION"),
                 QStringList({"ID", "MACHINE", "NUMBER", "CREATEDAT", "CREATEDBY"}));
        QCOMPARE(probe.scalar("SELECT COUNT(*) FROM INSTALLATION"), QVariant(0));
        // Step 14: the sending queue of the records and the batches sent, empty.
        QVERIFY(probe.columns("RECORDQUEUE").contains("CORRECTED_BY"));
        QVERIFY(probe.columns("RECORDBATCH").contains("WAIT_SECONDS"));
        QCOMPARE(probe.scalar("SELECT COUNT(*) FROM RECORDQUEUE"), QVariant(0));
        // Step 15: the ends of the chains start empty, as the chains; the events say what they
        // found, the records keep the fingerprint of the printed invoice.
        QCOMPARE(probe.scalar("SELECT COUNT(*) FROM RECORDHEAD"), QVariant(0));
        QVERIFY(probe.columns("RECORDEVENT").contains("EVENT_DATA"));
        QVERIFY(probe.columns("RECORDEVENT").contains("FINDING"));
        QVERIFY(probe.columns("INVOICERECORD").contains("PRINTED_HASH"));
        // Five guards of issued invoices, four of the records and events, two of the payments,
        // two of the modes; and of step 15, three more of issued invoices and three of the ends
        // of the chains.
        QCOMPARE(probe.scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"),
                 QVariant(19));

        // The copy is the file as it was: version 0, the same rows, no new index.
        const QString copy = path + ".bak-v0";
        QVERIFY(QFile::exists(copy));
        QCOMPARE(versionOf(copy), 0);
        QCOMPARE(everyRow(copy), before);
        QVERIFY(indexes(copy).isEmpty());

        // Opening it again finds nothing to do: no second copy.
        Companies::close();
        QVERIFY(Companies::open("V0A"));
        QVERIFY(!QFile::exists(copy + "-2"));
        QCOMPARE(everyRow(path), before);
    }

    // A file of the version before payments were kept, with an issued invoice and its
    // payments: they come through the upgrade as payments (taking back none), the invoice's
    // state as it was, and from then on a payment is taken back by an entry, never deleted.
    void paymentsOfAnOlderFileAreKeptFromTheUpgradeOn()
    {
        const QString path = makeVersionZeroCompany("V9P");
        const int before = 9;
        QCOMPARE(CompanySchema::steps().at(before).fileStatements, Schema::tPaymentFileGuards);
        {
            DatabaseProbe probe(path);
            for (const CompanySchema::Step &step : CompanySchema::steps()) {
                if (step.version > before)
                    break;
                for (const QString &sql : step.statements + step.fileStatements)
                    QVERIFY2(probe.exec(sql), qPrintable(sql));
            }
            QVERIFY(probe.exec(QString("PRAGMA user_version = %1").arg(before)));
            // Its line first: an issued invoice takes none.
            QVERIFY(
                probe.exec("INSERT INTO SALEDOCUMENTDATA (SALEDOCUMENT_CODE, ID, "
                           "ELEMENT_DESCRIPTION, ELEMENT_TOTAL_AMOUNT, ELEMENT_PRICE, VAT_RATE) "
                           "VALUES ('(FAC7)', 1, 'Obra', 1, 1000, 21)"));
            QVERIFY(probe.exec("INSERT INTO SALEDOCUMENT (ID, TYPE, CODE, TITLE, CUSTOMER_CODE, "
                               "CUSTOMER_NAME, SERIES, FISCAL_YEAR, NUMBER, ISSUED_ON, TOTAL, "
                               "DUE_AMOUNT) VALUES (7, 'FA', '(FAC7)', 'Obra', 'C1', 'Juana', "
                               "'A', 2026, 1, '2026-11-02', 1210, 1210)"));
            QVERIFY(probe.exec("INSERT INTO INVOICEPAYMENT (INVOICE_ID, PAID_ON, AMOUNT, NOTE, "
                               "CREATEDBY) VALUES (7, '2026-11-20', 1000, 'Transferencia', 'ana'), "
                               "(7, '2026-12-01', 210, 'Cheque', 'luis')"));
            // Before the step a payment could still be deleted.
            QVERIFY(probe.exec("INSERT INTO INVOICEPAYMENT (INVOICE_ID, PAID_ON, AMOUNT) VALUES "
                               "(7, '2026-12-02', 5)"));
            QVERIFY(probe.exec("DELETE FROM INVOICEPAYMENT WHERE AMOUNT = 5"));
        }
        QString why;
        QVERIFY2(Companies::open("V9P", &why), qPrintable(why));
        QCOMPARE(versionOf(path), CompanySchema::currentVersion());
        QVERIFY(CompanySchema::isWholeDatabase(path + ".bak-v9"));

        InvoiceDocument invoice;
        QVERIFY(InvoiceDAO::load(7, invoice));
        QCOMPARE(invoice.payments.size(), 2);
        for (const InvoicePayment &p : invoice.payments) {
            QVERIFY(!p.isReversal());
            QVERIFY(!p.isReversed());
            QVERIFY(!p.recordedAt.isValid()); // not known for them
        }
        QCOMPARE(invoice.payments.at(1).recordedBy, QString("luis"));
        QCOMPARE(invoice.paid(), 1210.0);
        QCOMPARE(invoice.state(QDate(2027, 1, 2)), InvoiceState::Paid);

        QVERIFY2(InvoiceDAO::reversePayment(invoice.payments.at(1).id, "Cheque devuelto", &why),
                 qPrintable(why));
        QVERIFY(InvoiceDAO::load(7, invoice));
        QCOMPARE(invoice.payments.size(), 3);
        QCOMPARE(invoice.state(QDate(2027, 1, 2)), InvoiceState::PartlyPaid);
        DatabaseProbe probe(path);
        QVERIFY(!probe.exec("DELETE FROM INVOICEPAYMENT WHERE ID = 1"));
        QVERIFY(!probe.exec("UPDATE INVOICEPAYMENT SET AMOUNT = 0"));
        QCOMPARE(probe.scalar("SELECT COUNT(*) FROM INVOICEPAYMENT"), QVariant(3));
        QCOMPARE(probe.rows("SELECT AMOUNT, REVERSES_ID, COALESCE(REASON, '-') FROM "
                            "INVOICEPAYMENT ORDER BY ID"),
                 QList<QVariantList>({{1000.0, 0, "-"},
                                      {210.0, 0, "-"},
                                      {-210.0, invoice.payments.at(1).id, "Cheque devuelto"}}));
    }

    // A file of the version before step 15, with the chains of two issuers (the company's tax
    // code was once another) and its events: the step starts each chain's end at its last row,
    // and from then on that end is kept.
    void theEndsOfAnOlderFilesChainsAreItsLastRows()
    {
        const QString path = makeVersionZeroCompany("V14");
        const int before = 14;
        QCOMPARE(CompanySchema::steps().at(before).fileStatements, Schema::tChainFileGuards);
        QList<QVariantList> ends;
        {
            DatabaseProbe probe(path);
            for (const CompanySchema::Step &step : CompanySchema::steps()) {
                if (step.version > before)
                    break;
                for (const QString &sql : step.statements + step.fileStatements)
                    QVERIFY2(probe.exec(sql), qPrintable(sql));
            }
            QVERIFY(probe.exec(QString("PRAGMA user_version = %1").arg(before)));
            for (const auto &[issuer, count] :
                 QList<QPair<QString, int>>{{"B10000001", 3}, {"B20000002", 2}}) {
                for (int position = 1; position <= count; ++position) {
                    const QString hash = QString::number(position).repeated(64).left(64);
                    QVERIFY(probe.exec(
                        QString("INSERT INTO INVOICERECORD (ISSUER_TAXCODE, POSITION, KIND, "
                                "INVOICE_ID, INVOICE_NUMBER, INVOICE_DATE, INVOICE_TYPE, "
                                "TAX_TOTAL, TOTAL, PREVIOUS_HASH, GENERATED_AT, HASH) VALUES "
                                "('%1', %2, 'A', %2, 'A-2026-000%2', '0%2-12-2026', 'F1', "
                                "'21.00', '121.00', '', '2026-12-0%2T10:00:00+01:00', '%3')")
                            .arg(issuer)
                            .arg(position)
                            .arg(hash)));
                    if (position == count)
                        ends.append({"R", issuer, position, hash,
                                     QString("A-2026-000%1").arg(position),
                                     QString("0%1-12-2026").arg(position)});
                }
            }
            for (int position = 1; position <= 2; ++position)
                QVERIFY(probe.exec(
                    QString("INSERT INTO RECORDEVENT (ISSUER_TAXCODE, POSITION, PRODUCER_TAXCODE, "
                            "PRODUCER_ID, SYSTEM_ID, SYSTEM_VERSION, INSTALLATION, EVENT_TYPE, "
                            "PREVIOUS_HASH, GENERATED_AT, HASH) VALUES ('B10000001', %1, '', '', "
                            "'CX', '0.1', '1', '01', '', '2026-12-0%1T09:00:00+01:00', 'E%1')")
                        .arg(position)));
            ends.append({"E", "B10000001", 2, "E2", QVariant(QVariant::String),
                         QVariant(QVariant::String)});
        }
        QString why;
        QVERIFY2(Companies::open("V14", &why), qPrintable(why));
        QCOMPARE(versionOf(path), CompanySchema::currentVersion());
        // Step 15: each chain's end, as its last row says.
        DatabaseProbe probe(path);
        QCOMPARE(probe.rows("SELECT CHAIN, ISSUER_TAXCODE, POSITION, HASH, INVOICE_NUMBER, "
                            "INVOICE_DATE FROM RECORDHEAD ORDER BY CHAIN DESC, ISSUER_TAXCODE"),
                 ends);
        QCOMPARE(probe.scalar("SELECT GENERATED_AT FROM RECORDHEAD WHERE CHAIN = 'E'"),
                 QVariant("2026-12-02T09:00:00+01:00"));
        // Kept: not deleted, not moved back, nor onto a row that is not there.
        QVERIFY(!probe.exec("DELETE FROM RECORDHEAD"));
        QVERIFY(
            !probe.exec("UPDATE RECORDHEAD SET POSITION = 1 WHERE ISSUER_TAXCODE = 'B10000001'"));
        QVERIFY(!probe.exec("UPDATE RECORDHEAD SET POSITION = 9 WHERE CHAIN = 'E'"));
        QCOMPARE(probe.scalar("SELECT COUNT(*) FROM RECORDHEAD"), QVariant(3));
    }

    void aFailingStepLeavesTheFileAsItWas()
    {
        const QString path = makeVersionZeroCompany("V0B");
        // A table where the step wants to put its last index.
        QVERIFY(DatabaseProbe(path).exec("CREATE TABLE ELEMENTCOMPOSITION_PART (X INTEGER)"));
        const QList<QVariantList> before = everyRow(path);
        makeCompanyDatabase("V0C");
        QVERIFY(Companies::open("V0C"));

        LogCapture log;
        QString why;
        QVERIFY(!Companies::open("V0B", &why));
        QVERIFY2(why.contains("No se ha podido actualizar la base de datos"), qPrintable(why));
        QVERIFY2(why.contains("sigue en el formato 0"), qPrintable(why));
        QVERIFY2(why.contains("ELEMENTCOMPOSITION_PART"), qPrintable(why));
        QVERIFY(log.contains(QtWarningMsg, "No se ha podido actualizar"));
        QCOMPARE(versionOf(path), 0);
        QVERIFY(indexes(path).isEmpty()); // the step's first indexes went with the rollback
        QCOMPARE(everyRow(path), before);
        QVERIFY(QFile::exists(path + ".bak-v0"));
        // The company in use stays in use.
        QCOMPARE(Connections::companyName(), QString("V0C"));
        QVERIFY(!QSqlDatabase::contains("V0B"));

        // Once the table is out of the way the upgrade goes through, with a copy of its own.
        QVERIFY(DatabaseProbe(path).exec("DROP TABLE ELEMENTCOMPOSITION_PART"));
        QVERIFY2(Companies::open("V0B", &why), qPrintable(why));
        QCOMPARE(versionOf(path), CompanySchema::currentVersion());
        QVERIFY(QFile::exists(path + ".bak-v0-2"));
    }

    void aNewerFileIsRefusedUntouched()
    {
        const QString path = makeVersionZeroCompany("V9");
        QVERIFY(DatabaseProbe(path).exec(
            QString("PRAGMA user_version = %1").arg(CompanySchema::currentVersion() + 1)));
        const QByteArray bytes = fileBytes(path);
        QString why;
        QVERIFY(!Companies::open("V9", &why));
        QVERIFY2(why.contains("creada con una versión más nueva"), qPrintable(why));
        QCOMPARE(fileBytes(path), bytes);
        QVERIFY(
            !QFile::exists(path + ".bak-v" + QString::number(CompanySchema::currentVersion() + 1)));
        QVERIFY(Connections::companyName().isEmpty());
    }

    void whatIsNotACompanyIsRefused()
    {
        QString why;
        QVERIFY(!Companies::open("NADIE", &why));
        QVERIFY(why.startsWith("No existe la base de datos de la empresa"));
        const QString path = Companies::databasePath("BASURA");
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile junk(path);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        QVERIFY(!Companies::open("BASURA", &why));
        QVERIFY2(why.contains("no es una base de datos"), qPrintable(why));
        QVERIFY(!QFile::exists(path + ".bak-v0"));
    }

    void aNewCompanyStartsAtTheCurrentVersion()
    {
        EnterpriseDAO::Data details;
        details.name = "Nueva S.L.";
        details.cif = "B77777777";
        const CompanyFactory::Result created =
            CompanyFactory::create(Companies::dataFolder(), details);
        QVERIFY2(created.ok, qPrintable(created.message));
        const QString path = Companies::databasePath(created.dbName);
        QCOMPARE(versionOf(path), CompanySchema::currentVersion());
        QCOMPARE(indexes(path), stepIndexes);
        QVERIFY(Companies::open(created.dbName));
        QVERIFY(!QFile::exists(path + ".bak-v0"));
    }

    void copiesAreNeverWrittenOverAnother()
    {
        const QString file = environment().root() + "/copias.db";
        QCOMPARE(CompanySchema::backupName(file, 3), file + ".bak-v3");
        makeWholeDatabase(file + ".bak-v3");
        QCOMPARE(CompanySchema::backupName(file, 3), file + ".bak-v3-2");
        makeWholeDatabase(file + ".bak-v3-2");
        QCOMPARE(CompanySchema::backupName(file, 3), file + ".bak-v3-3");
    }

    // A file where a copy would go that is not a whole database is what a copy stopped
    // half-way left (by a version of the program that wrote copies under their own name): it
    // is no copy, so the next one takes its name instead of hiding behind "-2".
    void whatIsNoWholeCopyGivesUpItsName_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("empty") << "empty";
        QTest::newRow("not a database") << "junk";
        QTest::newRow("its header only") << "header";
        QTest::newRow("cut short") << "cut";
        QTest::newRow("a page lost") << "zeroed";
    }
    void whatIsNoWholeCopyGivesUpItsName()
    {
        QFETCH(QString, kind);
        const QString file = environment().root() + "/cortada-" + kind + ".db";
        const QString copy = file + ".bak-v0";
        makeWholeDatabase(copy);
        QVERIFY(CompanySchema::isWholeDatabase(copy));
        QByteArray bytes = fileBytes(copy);
        QVERIFY(bytes.size() > 16 * 4096);
        if (kind == "empty")
            bytes.clear();
        else if (kind == "junk")
            bytes = QByteArray(bytes.size(), 'x');
        else if (kind == "header")
            bytes.truncate(100);
        else if (kind == "cut")
            bytes.truncate(bytes.size() / 2);
        else
            bytes.replace(bytes.size() / 2 / 4096 * 4096, 4096, QByteArray(4096, '\0'));
        QFile out(copy);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(out.write(bytes), qint64(bytes.size()));
        out.close();
        QVERIFY(!CompanySchema::isWholeDatabase(copy));
        QCOMPARE(CompanySchema::backupName(file, 0), copy);
        // Looking at it changed nothing.
        QCOMPARE(fileBytes(copy), bytes);
    }

    // What an upgrade stopped during its copy left: the partial copy, and an empty copy under
    // the copy's name (as an earlier version of the program left them). The next upgrade takes
    // both away and writes its copy under that name.
    void anUpgradeStoppedDuringItsCopyLeavesNothingInTheWay()
    {
        const QString path = makeVersionZeroCompany("V0K");
        const QList<QVariantList> before = everyRow(path);
        const QString partial = CompanySchema::partialBackupName(path, 0);
        QCOMPARE(partial, path + ".bak-v0.part");
        {
            QFile stale(partial);
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.write(QByteArray(8192, 'x'));
        }
        QFile(path + ".bak-v0").open(QIODevice::WriteOnly);
        QCOMPARE(QFileInfo(path + ".bak-v0").size(), qint64(0));

        QString why;
        QVERIFY2(Companies::open("V0K", &why), qPrintable(why));
        QCOMPARE(versionOf(path), CompanySchema::currentVersion());
        const QString copy = path + ".bak-v0";
        QVERIFY(CompanySchema::isWholeDatabase(copy));
        QCOMPARE(versionOf(copy), 0);
        QCOMPARE(everyRow(copy), before);
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList({"*.bak*"}, QDir::Files),
                 QStringList({"V0K.db.bak-v0"}));
    }

    // The program killed while it copies a large company before upgrading it: the copy's
    // name never holds less than a whole copy, and the next opening goes through with one.
    void anUpgradeKilledDuringItsCopyLeavesNoHalfCopy()
    {
        // The program's own data folder and master list, which the process finds too.
        struct ProgramFolder
        {
            const QString name = QCoreApplication::applicationName();
            ProgramFolder() { use(QStringLiteral("cuadrix")); }
            ~ProgramFolder() { use(name); }
            static void use(const QString &application)
            {
                Companies::close();
                Companies::closeMaster();
                QCoreApplication::setApplicationName(application);
                Companies::openMaster();
            }
        } programFolder;
        const QString path = makeVersionZeroCompany("V0M");
        {
            // Some 170 MB, so the copy takes a while.
            DatabaseProbe probe(path);
            QVERIFY(probe.exec("CREATE TABLE RELLENO (N INTEGER, T TEXT)"));
            QVERIFY(probe.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                               "WHERE i < 800000) INSERT INTO RELLENO SELECT i, "
                               "printf('%0200d', i) FROM n"));
        }
        const QList<QVariantList> before = everyRow(path);
        QString why;
        QVERIFY2(
            Companies::addToMaster({{"Reformas Díaz", "B1", "V0M", "", ServerDetails()}}, &why),
            qPrintable(why));

        const QString copy = path + ".bak-v0";
        const QString partial = CompanySchema::partialBackupName(path, 0);
        QProcess program;
        program.start(QStringLiteral(CUADRIX_BINARY), {"comprobar-registros", "--empresa", "B1"});
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(partial) || QFileInfo::exists(copy) ||
                                     program.state() == QProcess::NotRunning,
                                 60000);
        program.kill();
        QVERIFY(program.waitForFinished());
        QVERIFY2(!QFileInfo::exists(copy) || CompanySchema::isWholeDatabase(copy),
                 "a copy cut short under the copy's name");

        QVERIFY2(Companies::open("V0M", &why), qPrintable(why));
        QCOMPARE(versionOf(path), CompanySchema::currentVersion());
        QVERIFY(!QFileInfo::exists(partial));
        const QStringList copies =
            QDir(QFileInfo(path).absolutePath()).entryList({"*.bak*"}, QDir::Files);
        QVERIFY(copies.contains("V0M.db.bak-v0"));
        // Each copy whole and at the version its name gives (killed after its copy, the
        // program may have taken the file through some steps: the next copy is of that one).
        const QRegularExpression named("\\.bak-v(\\d+)(-\\d+)?$");
        for (const QString &name : copies) {
            const QString file = QFileInfo(path).absolutePath() + "/" + name;
            QVERIFY2(CompanySchema::isWholeDatabase(file), qPrintable(name));
            const QRegularExpressionMatch match = named.match(name);
            QVERIFY2(match.hasMatch(), qPrintable(name));
            QCOMPARE(versionOf(file), match.captured(1).toInt());
        }
        QCOMPARE(everyRow(copy), before);
    }
};

CUADRIX_CORE_TEST_MAIN(TestCompanySchema)
#include "tst_companyschema.moc"
