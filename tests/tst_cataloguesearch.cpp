/*
 * Checks catalogue search against real companies, once on SQLite and once on PostgreSQL. Each data
 * row starts with a newly made company holding the same seven elements; the test may then change
 * them through ElementDAO, an import or plain SQL, and compares what CatalogueSearch finds with a
 * list of "CODE/field" strings. Those lists pin three things at once: which elements match, which
 * field the match is credited to, and the order of the hits. The last test takes the schema back
 * to before the search index and lets the upgrade steps build it again.
 */
#include "coretestmain.h"
#include "testserver.h"

#include "core/data/cataloguesearch.h"
#include "core/data/companies.h"
#include "core/data/companyschema.h"
#include "core/data/connections.h"
#include "core/data/dialect.h"
#include "core/data/elementdao.h"
#include "core/data/schema.h"
#include "core/data/statement.h"

#include <QtTest>

using namespace cuadrix::test;

namespace {
// Counts the companies made in this process, across both databases, so that no two share a name or
// a CIF.
int serial = 0;

// Returns an empty string on failure, with the reason in why; init() relies on both.
QString newCompany(bool server, QString *why)
{
    EnterpriseDAO::Data d;
    // The increment here must come before the next line reads serial: the first company is number
    // 1 with CIF B50000001, the second number 2 with B50000002.
    d.name = QStringLiteral("Excavaciones Jalón %1, S.L.").arg(++serial);
    d.cif = QStringLiteral("B%1").arg(50000000 + serial);
    return makeCompany(server, d, why);
}

// Unit and type are the same for each element, so two elements differ only in what the search
// looks at: code, title and long text.
ElementData element(const QString &code, const QString &title, const QString &text = {})
{
    ElementData e;
    e.code = code;
    e.title = title;
    e.description = text;
    e.unitId = QStringLiteral("m3");
    e.type = 1;
    return e;
}

// The catalogue every case searches.
const QVector<ElementData> &catalogue()
{
    // Built on the first call and shared from then on. Expected lists throughout the tests depend
    // on these exact words, so a new element containing, say, "hormigón" or a title word starting
    // with "horm" changes several of them.
    static const QVector<ElementData> all = {
        element("HORM01", "Hormigón HA-25 en zapatas", "Vertido con bomba y vibrado"),
        element("E04CM040", "Hormigón de limpieza HL-150", "Capa de 10 cm bajo la cimentación"),
        element("CIM", "Cimentación de muros", "Con HORMIGÓN armado y encofrado a dos caras"),
        element("ZAP", "Zapata corrida", "Excavación, relleno y compactación"),
        element("MO001", "Oficial de primera", "Mano de obra"),
        element("MO002", "Peón ordinario"),
        element("TUB.PVC-110", "Tubería de saneamiento", "Caño de PVC de 110 mm"),
    };
    return all;
}

// A hit as "CODE/field" (0 code, 1 title, 2 long text), in the order found.
QStringList shown(const QVector<CatalogueSearch::Hit> &hits)
{
    QStringList s;
    for (const CatalogueSearch::Hit &h : hits)
        s << QStringLiteral("%1/%2").arg(h.code).arg(static_cast<int>(h.field));
    return s;
}

// Turns a failed search into the single entry "(failed)", which has no slash and so can't be
// mistaken for a hit. Without it, a test expecting no hits would also pass when the query itself
// broke.
QStringList search(const QString &typed, int limit = CatalogueSearch::defaultLimit)
{
    bool ok = false;
    const QStringList found = shown(CatalogueSearch::find(typed, limit, &ok));
    if (!ok)
        return {QStringLiteral("(failed)")};
    return found;
}

// Stops at the first statement that fails, leaving the ones before it executed; an empty list
// counts as success.
bool run(const QStringList &statements)
{
    for (const QString &sql : statements) {
        Statement s(Connections::company(), sql, QStringLiteral("test:"));
        if (!s.exec())
            return false;
    }
    return true;
}
} // namespace

// Qt Test runs each private slot as a test, taking its rows from the slot of the same name ending
// in _data. init() and cleanup() surround each row, so what one row writes is never seen by the
// next.
class TestCatalogueSearch : public QObject
{
    Q_OBJECT

private slots:
    // Rows added here are global: the whole set of tests is repeated for each, and init() reads
    // the value with QFETCH_GLOBAL.
    void initTestCase_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("SQLite") << false;
        QTest::newRow("PostgreSQL") << true;
    }
    void init()
    {
        // The choice of database is needed only here. The tests themselves reach the company
        // through Connections::company() and the DAOs, and so are written once for both.
        QFETCH_GLOBAL(bool, server);
        QString why;
        // Asked before making the company, so an unreachable server is reported with its own
        // reason. A check failing in init() keeps the test function of that row from running.
        if (server)
            QVERIFY2(TestServer::available(&why), qPrintable(why));
        QVERIFY2(!newCompany(server, &why).isEmpty(), qPrintable(why));
        // The elements go in through ElementDAO rather than by SQL, since it is the DAO's writes
        // that put them in the index.
        for (const ElementData &e : catalogue())
            QVERIFY(ElementDAO::create(e));
    }
    // Closes the company after each row, before init() makes the next one.
    void cleanup() { Companies::close(); }

    // The words come out in the order typed, without accents or capitals, and each one once.
    // Anything that is neither letter nor digit only separates: "tub.pvc-110" gives tub, pvc and
    // 110.
    void wordsAreFoldedRunsOfLettersAndDigits_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("accents and case") << "HORMIGÓN Ñu" << QStringList{"hormigon", "nu"};
        QTest::newRow("punctuation splits") << "tub.pvc-110" << QStringList{"tub", "pvc", "110"};
        // Quotes, star, colon, braces and brackets vanish, while OR stays as the ordinary word
        // "or". Nothing typed can therefore act as an operator in a full-text query.
        QTest::newRow("query syntax is no word")
            << "\"a* OR b\" : {code} (x" << QStringList{"a", "or", "b", "code", "x"};
        QTest::newRow("repeated once") << "muro muro" << QStringList{"muro"};
        QTest::newRow("nothing") << " -*- " << QStringList{};
    }
    void wordsAreFoldedRunsOfLettersAndDigits()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, words);
        QCOMPARE(CatalogueSearch::words(typed), words);
    }

    // The order of the lists follows from the field: a match on the code comes first, then titles,
    // then long texts, and equal fields go by code. "hormig" finds two titles, E04CM040 before
    // HORM01, and then the long text of CIM.
    void findsAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("prefix with accent")
            << "hormig" << QStringList{"E04CM040/1", "HORM01/1", "CIM/2"};
        QTest::newRow("without accent")
            << "hormigon" << QStringList{"E04CM040/1", "HORM01/1", "CIM/2"};
        QTest::newRow("upper case, accent")
            << "HORMIGÓN" << QStringList{"E04CM040/1", "HORM01/1", "CIM/2"};
        // HORM01 matches by both code and title but is listed once, under the better field. With
        // "hormig" the code no longer matches, as it goes on with "01", and the element drops to
        // its title.
        QTest::newRow("code first") << "horm" << QStringList{"HORM01/0", "E04CM040/1", "CIM/2"};
        QTest::newRow("words in any order") << "primera oficial" << QStringList{"MO001/1"};
        // Longer words match as prefixes, but two-character ones must match a whole word. "de" is
        // a word of "Oficial de primera"; "of" in the next row merely begins "Oficial", so nothing
        // is found.
        QTest::newRow("a short word is a whole word") << "de primera" << QStringList{"MO001/1"};
        QTest::newRow("... not the start of one") << "of primera" << QStringList{};
        // Being short, "10" matches the "10" of "Capa de 10 cm" but not the start of some longer
        // number.
        QTest::newRow("... in the long text") << "10" << QStringList{"E04CM040/2"};
        QTest::newRow("every word must be there") << "oficial segunda" << QStringList{};
        QTest::newRow("a word only in the long text") << "vibr" << QStringList{"HORM01/2"};
        // The words may be spread over title and long text. The hit is then credited to the long
        // text, because the title alone doesn't hold them all: "zapata" is in the title of ZAP,
        // "compact" only begins "compactación".
        QTest::newRow("long text with title word") << "zapata compact" << QStringList{"ZAP/2"};
        // A code is matched from its start, as typed, so "pvc 110" can't match TUB.PVC-110 by
        // code. It is found because its long text says "PVC de 110 mm".
        QTest::newRow("words of a code are in its text")
            << "pvc 110" << QStringList{"TUB.PVC-110/2"};
        QTest::newRow("a code's start") << "tub" << QStringList{"TUB.PVC-110/0"};
        QTest::newRow("a code as typed") << "tub.pvc" << QStringList{"TUB.PVC-110/0"};
        QTest::newRow("a code in small letters") << "e04cm" << QStringList{"E04CM040/0"};
        // MO001 has "primera" in its title, but "mo" occurs only at the start of its code, and
        // code and text are not combined to satisfy one search.
        QTest::newRow("a code is no word of a title") << "mo primera" << QStringList{};
        QTest::newRow("ñ folded") << "cano" << QStringList{"TUB.PVC-110/2"};
        QTest::newRow("not the middle of a word") << "migon" << QStringList{};
        // Read as the words "horm" and "or". The first alone would find three elements, but no
        // element has "or" as a whole word, so the result is empty.
        QTest::newRow("syntax typed is plain text") << "\"horm\" OR" << QStringList{};
        QTest::newRow("no words") << " . " << QStringList{};
    }
    void findsAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        QCOMPARE(search(typed), found);
    }

    void theLimitKeepsTheBest()
    {
        // Without a limit this search gives three hits; the cut falls on CIM/2, the weakest, so
        // ranking has to happen before limiting.
        QCOMPARE(search("horm", 2), (QStringList{"HORM01/0", "E04CM040/1"}));
        // Four titles contain "de" as a whole word, so a limit of 1 really has something to cut.
        // Just the count is checked here, not which element is kept.
        QCOMPARE(search("de", 1).size(), 1);
    }

    // Every way the program writes an element keeps the index whole.
    void writesKeepTheIndex_data()
    {
        // The write column names the branch of the test that changes the catalogue. Most kinds of
        // write have one row for words that must now be found and another for words that must be
        // gone, since an index can fail either way.
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("created") << "create"
                                 << "bovedilla" << QStringList{"NUEVO/1"};
        QTest::newRow("updated: new words") << "update"
                                            << "losa" << QStringList{"ZAP/1"};
        QTest::newRow("updated: old words gone") << "update"
                                                 << "corrida" << QStringList{};
        // The new text is "Vertido con autobomba". "bomba" is still inside that word, but not at
        // its start, so finding HORM01 here would mean the old text was left in the index.
        QTest::newRow("saved: old text gone") << "save"
                                              << "bomba" << QStringList{};
        QTest::newRow("saved: text") << "save"
                                     << "autobomba" << QStringList{"HORM01/2"};
        QTest::newRow("removed") << "remove"
                                 << "horm" << QStringList{"HORM01/0", "E04CM040/1"};
        QTest::newRow("removed with parts") << "removeWithParts"
                                            << "peon" << QStringList{};
        QTest::newRow("changed by another program, then saved")
            << "outside"
            << "forjado" << QStringList{"ZAP/2"};
        // "compactación" was in the text the index was given, not in the row as it stood before
        // the update. Removing words worked out from the row's current text would leave it behind.
        QTest::newRow("... its old words gone") << "outside"
                                                << "compact" << QStringList{};
        QTest::newRow("imported new") << "import"
                                      << "forjado" << QStringList{"IMP1/1", "IMP2/1"};
        // The field matters as much as the code: "muros" was in the old title of CIM and is now in
        // its long text, so CIM/1 would betray a stale entry.
        QTest::newRow("imported over a stored one") << "import"
                                                    << "muros" << QStringList{"CIM/2"};
        // CIM lost this word along with its title, which leaves E04CM040, whose long text ends in
        // "cimentación".
        QTest::newRow("imported: old title gone") << "import"
                                                  << "cimentacion" << QStringList{"E04CM040/2"};
    }
    void writesKeepTheIndex()
    {
        QFETCH(QString, write);
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        if (write == "create") {
            QVERIFY(ElementDAO::create(element("NUEVO", "Bovedilla cerámica")));
        } else if (write == "update") {
            ElementData e;
            QVERIFY(ElementDAO::read("ZAP", e));
            e.title = "Losa maciza";
            QVERIFY(ElementDAO::update(e));
        } else if (write == "save") {
            ElementData e;
            QVERIFY(ElementDAO::load("HORM01", e));
            e.description = "Vertido con autobomba";
            QString problem;
            QVERIFY2(ElementDAO::save(e, false, &problem), qPrintable(problem));
        } else if (write == "outside") {
            // The row no longer holds the text the index was given for it.
            QVERIFY(run({"UPDATE ELEMENT SET DESCRIPTION = 'Bajo muro' WHERE CODE = 'ZAP'"}));
            // Read after the SQL change, so the element carries "Bajo muro" as its old
            // description, a text the index has never seen.
            ElementData e;
            QVERIFY(ElementDAO::read("ZAP", e));
            e.description = "Bajo forjado";
            QVERIFY(ElementDAO::update(e));
        } else if (write == "remove") {
            QVERIFY(ElementDAO::remove("CIM"));
        } else if (write == "removeWithParts") {
            QVERIFY(ElementDAO::removeWithParts("MO002"));
        } else if (write == "import") {
            // The import writes inside one transaction, which must be active before the writer
            // starts. The writer is declared second and so is destroyed first, and the search
            // below runs once both are gone.
            Transaction t(Connections::company());
            QVERIFY(t.isActive());
            ElementDAO::ExchangeWriter writer;
            QVERIFY(writer.create(element("IMP1", "Forjado unidireccional")));
            QVERIFY(writer.create(element("IMP2", "Forjado reticular")));
            QVERIFY(writer.flush());
            // Replaces title and long text of a stored element in the same import that created two
            // new ones, so both kinds of write go through one writer.
            QVERIFY(writer.update(element("CIM", "Zócalo", "Muros de hormigón")));
            QVERIFY(t.commit());
        }
        QCOMPARE(search(typed), found);
    }

    // A company written before the index had it: the step indexes the elements it has.
    void anOlderCompanyIsIndexedByTheUpgrade()
    {
        // The upgrade is tested by going backwards: undo strips the company down to version 8 and
        // applySteps() then repeats the later steps. A new step that adds something to the schema
        // needs its counterpart in both lists of undo. Order counts there: triggers and tables go
        // before the functions they use, and indexes before their columns. The SQLite list drops
        // one column per statement, as its ALTER TABLE requires.
        QSqlDatabase db = Connections::company();
        const int version = 8; // before the index's step
        // Steps are counted from zero, so at(8) is the step that starts from version 8. This stops
        // the test at once if the index's step moves, before undo takes the wrong things away.
        QCOMPARE(CompanySchema::steps().at(version).fileStatements, Schema::tSearchIndexFile);
        // The index taken away, and what the steps after it add (the payments' history, the
        // records' XML, the invoicing mode, the records' inputs and installations, the sending
        // queue, the ends of the chains and their guards).
        const QStringList undo =
            Dialect::onServer(db)
                ? QStringList{"drop table elementsearch",
                              "drop function cuadrix_search_document(text, text)",
                              "drop function cuadrix_search_words(text)",
                              "drop function cuadrix_fold(text)",
                              "drop function cuadrix_search_folds()",
                              "drop trigger invoicepayment_kept on invoicepayment",
                              "drop trigger invoicepayment_kept_truncate on invoicepayment",
                              "drop function cuadrix_kept_payment()",
                              "drop index invoicepayment_reverses",
                              "alter table invoicepayment drop column reverses_id, "
                              "drop column reason, drop column recorded_at",
                              "alter table invoicerecord drop column record_xml",
                              "alter table recordevent drop column event_xml",
                              // Step 15: the ends of the chains, the guards and rights.
                              "drop table recordhead", "drop function cuadrix_record_head()",
                              "drop trigger saledocument_issued_with_record on saledocument",
                              "drop function cuadrix_issued_with_record()",
                              "drop trigger saledocument_issued_truncate on saledocument",
                              "drop trigger saledocumentdata_issued_truncate on "
                              "saledocumentdata",
                              "drop function cuadrix_issued_truncate()",
                              "drop function cuadrix_issue_invoice",
                              "drop function cuadrix_append_record",
                              "drop function cuadrix_append_event",
                              "drop function cuadrix_chain_next",
                              "drop function cuadrix_fingerprint", "drop function cuadrix_hashed",
                              "drop policy cuadrix_read on saledocument",
                              "drop policy cuadrix_drafts_insert on saledocument",
                              "drop policy cuadrix_drafts_update on saledocument",
                              "drop policy cuadrix_drafts_delete on saledocument",
                              "drop policy cuadrix_read on saledocumentdata",
                              "drop policy cuadrix_drafts_insert on saledocumentdata",
                              "drop policy cuadrix_drafts_update on saledocumentdata",
                              "drop policy cuadrix_drafts_delete on saledocumentdata",
                              "drop policy cuadrix_read on invoicerecord",
                              "drop policy cuadrix_read on recordevent",
                              "alter table saledocument disable row level security",
                              "alter table saledocumentdata disable row level security",
                              "alter table invoicerecord disable row level security",
                              "alter table recordevent disable row level security",
                              "drop index recordevent_finding",
                              "drop index saledocumentdata_document",
                              "drop index saledocument_rectifies",
                              "alter table recordevent drop column event_data, "
                              "drop column finding",
                              "alter table invoicerecord drop column printed_hash",
                              "drop table invoicingmode", "drop function cuadrix_kept_mode()",
                              "alter table third drop column id_type, drop column public_body",
                              "alter table saledocument drop column customer_id_type, "
                              "drop column customer_country, drop column rectify_type, "
                              "drop column regime",
                              "alter table saledocumentdata drop column exempt_cause",
                              "drop table installation", "drop table recordqueue",
                              "drop table recordbatch"}
                : QStringList{
                      "DROP TABLE ELEMENTSEARCH", "DROP TABLE ELEMENTSEARCHROW",
                      "DROP TRIGGER INVOICEPAYMENT_KEPT_UPDATE",
                      "DROP TRIGGER INVOICEPAYMENT_KEPT_DELETE",
                      "DROP INDEX INVOICEPAYMENT_REVERSES",
                      "ALTER TABLE INVOICEPAYMENT DROP COLUMN REVERSES_ID",
                      "ALTER TABLE INVOICEPAYMENT DROP COLUMN REASON",
                      "ALTER TABLE INVOICEPAYMENT DROP COLUMN RECORDED_AT",
                      "ALTER TABLE INVOICERECORD DROP COLUMN RECORD_XML",
                      "ALTER TABLE RECORDEVENT DROP COLUMN EVENT_XML",
                      // Step 15: the ends of the chains, the guards.
                      "DROP TABLE RECORDHEAD", "DROP TRIGGER SALEDOCUMENTDATA_ISSUED_MOVE",
                      "DROP TRIGGER SALEDOCUMENT_ISSUED_INSERT",
                      "DROP TRIGGER SALEDOCUMENT_ISSUED_NUMBER", "DROP INDEX RECORDEVENT_FINDING",
                      "DROP INDEX SALEDOCUMENTDATA_DOCUMENT", "DROP INDEX SALEDOCUMENT_RECTIFIES",
                      "ALTER TABLE RECORDEVENT DROP COLUMN EVENT_DATA",
                      "ALTER TABLE RECORDEVENT DROP COLUMN FINDING",
                      "ALTER TABLE INVOICERECORD DROP COLUMN PRINTED_HASH",
                      "DROP TABLE INVOICINGMODE", "ALTER TABLE THIRD DROP COLUMN ID_TYPE",
                      "ALTER TABLE THIRD DROP COLUMN PUBLIC_BODY",
                      "ALTER TABLE SALEDOCUMENT DROP COLUMN CUSTOMER_ID_TYPE",
                      "ALTER TABLE SALEDOCUMENT DROP COLUMN CUSTOMER_COUNTRY",
                      "ALTER TABLE SALEDOCUMENT DROP COLUMN RECTIFY_TYPE",
                      "ALTER TABLE SALEDOCUMENT DROP COLUMN REGIME",
                      "ALTER TABLE SALEDOCUMENTDATA DROP COLUMN EXEMPT_CAUSE",
                      "DROP TABLE INSTALLATION", "DROP TABLE RECORDQUEUE",
                      "DROP TABLE RECORDBATCH"};
        // An element the earlier version wrote, without an index to keep.
        QVERIFY(run(undo + Dialect::versionStatements(db, version) +
                    QStringList{"INSERT INTO ELEMENT (CODE, TYPE1, TYPE2, TITLE, DESCRIPTION, "
                                "UNIT_ID) VALUES ('VIEJO', '1', '0', 'Enfoscado maestreado', "
                                "'Mortero de cal', 'm2')"}));
        // Must be set up before the search that causes the warning. It also works as a check: Qt
        // Test fails the test if the message never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("CatalogueSearch::find error"));
        // VIEJO is in the element table, but the index tables are gone, so the search has to
        // report failure and not an empty result.
        QCOMPARE(search("enfosc"), QStringList{"(failed)"});

        QString why;
        // Starts from the same version that undo went back to, so the index's step is the first
        // one applied.
        QVERIFY2(CompanySchema::applySteps(db, version, &why), qPrintable(why));
        QCOMPARE(CompanySchema::fileVersion(db), CompanySchema::currentVersion());
        // VIEJO was inserted by plain SQL while there was no index, so only the upgrade can have
        // indexed it.
        QCOMPARE(search("enfosc"), QStringList{"VIEJO/1"});
        QCOMPARE(search("mortero cal"), QStringList{"VIEJO/2"});
        // The elements from init() lost their entries with the dropped index; getting the same
        // list as in findsAsTyped shows that they were indexed again with the same ranking.
        QCOMPARE(search("horm"), (QStringList{"HORM01/0", "E04CM040/1", "CIM/2"}));
        QVERIFY(CatalogueSearch::limitation().isEmpty());
        // ... and kept up to date from then on.
        QVERIFY(ElementDAO::remove("VIEJO"));
        // An empty list, not "(failed)": the search works and the removal has reached the rebuilt
        // index.
        QCOMPARE(search("enfosc"), QStringList{});
    }
};

// The class with Q_OBJECT is defined in a .cpp, so the code moc generates for it has to be
// included below, after the class.
CUADRIX_CORE_TEST_MAIN(TestCatalogueSearch)
#include "tst_cataloguesearch.moc"
