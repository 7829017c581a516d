/*
 * Checks BudgetDAO against a test company database, from single rows up to whole budgets with
 * nested lines and measurement sheets. The helpers build records with known values, the DAO stores
 * them, and the result is read back through the DAO or by plain SQL through DatabaseProbe, so a
 * write and a read that are wrong in the same way can still be told apart. All tests share one
 * database opened at the start, and the tables are emptied before each of them. Several tests also
 * check that the company connection is closed again after the DAO's work, that log lines carry the
 * right label, and that a refused save leaves the stored rows as they were.
 */
#include "coretestmain.h"
#include "databaseprobe.h"

#include "core/base/program.h"
#include "core/data/budgetdao.h"
#include "core/data/changes.h"
#include "core/data/connections.h"
#include "core/data/statement.h"

#include <QSignalSpy>

#include <memory>

using namespace cuadrix::test;

namespace {
// Fills the fields that the tests later compare one by one. The version is 2 so that a stored
// value can be told from the default of 1, and the id, creation date and revision are left for the
// DAO to supply.
BudgetDAO::Data header(const QString &code)
{
    BudgetDAO::Data d;
    d.type = "P";
    d.code = code;
    d.title = "Reforma de baño";
    d.version = 2;
    d.customerCode = "C001";
    d.customerName = "Juana López";
    d.projectCode = "OB-7";
    d.projectTitle = "Calle Mayor 3";
    d.cost = 1200.5;
    d.price = 1890.25;
    d.tax = 21;
    d.state = "Abierto";
    d.stateNumber = 1;
    d.description = "<p>Con <b>azulejo</b></p>";
    d.validUntil = QDate(2027, 1, 31);
    d.deliveryDate = QDate(2027, 3, 1);
    d.createdBy = "ana";
    return d;
}

// Builds a stored row, not a tree node: parent is the position of the parent line, with 0 for the
// top level. An id of 0 leaves the position to createLine. The total of 7.5 is fixed and has no
// relation to the parents, which shows whether a function keeps the total it is given or works it
// out anew.
BudgetDAO::LineData line(const QString &code, int id, int parent, const QString &element)
{
    BudgetDAO::LineData l;
    l.id = id;
    l.documentCode = code;
    l.nodeIndex = QString::number(id);
    l.elementCode = element;
    l.elementType = "MT";
    l.elementIndex = parent;
    l.elementTitle = "Ladrillo " + element;
    l.elementDescription = "Descripción de " + element;
    l.unitAmount = 2.5;
    l.totalAmount = 7.5;
    l.unit = "m2";
    l.price = 12.34;
    l.benefit = 10;
    l.discount = 5;
    l.tax = 21;
    l.print = true;
    return l;
}

// The name is read from the connection without opening it, so a probe can reach the same database
// while the DAO keeps its connection closed.
QString companyPath()
{
    return Connections::company().databaseName();
}

BudgetLine budgetLine(const QString &code, double quantity, double price,
                      const QVector<BudgetLine> &children = {})
{
    BudgetLine l;
    l.code = code;
    l.quantity = quantity;
    l.unitPrice = price;
    l.children = children;
    return l;
}

// A chapter, a sub-chapter with two lines in it, and a line at the top.
BudgetDocument threeLevels(const QString &code)
{
    // In depth-first order the five lines are CAP1, SUB1, E1, E2 and E3, and saving numbers them 1
    // to 5. Several tests rely on these positions, so a line added or moved here changes their
    // expected numbers.
    BudgetDocument d;
    d.header = header(code);
    // E2 gets a value in its text, price and percentage fields, and print is off, so a column lost
    // between saving and loading shows up in this one line.
    BudgetLine e2 = budgetLine("E2", 0.5, 19.25);
    e2.index = "1.1.2";
    e2.type = "MO";
    e2.title = "Oficial";
    e2.description = "Ayudas";
    e2.unit = "h";
    e2.profit = 10;
    e2.discount = 5;
    e2.tax = 21;
    e2.print = false;
    d.lines = {
        budgetLine("CAP1", 2, 0, {budgetLine("SUB1", 3, 0, {budgetLine("E1", 1.5, 32.35), e2})}),
        budgetLine("E3", 4, 0.35)};
    return d;
}

// Walks depth-first, a parent before its children: A holding A1, followed by B, gives A, A1, B.
// The depth is lost in the flat list, so tests that care about nesting also look at the children.
QStringList codes(const QVector<BudgetLine> &lines)
{
    QStringList result;
    for (const BudgetLine &l : lines)
        result << l.code << codes(l.children);
    return result;
}

// Takes a snapshot of headers and lines to compare before and after a save that must write
// nothing. The fixed order makes two snapshots of the same rows equal. Measurement rows are not
// part of it.
QList<QVariantList> everyRow()
{
    DatabaseProbe probe(companyPath());
    return probe.rows("SELECT * FROM SALEPROPOSAL ORDER BY ID") +
           probe.rows("SELECT * FROM SALEPROPOSALDATA ORDER BY SALEDOCUMENT_CODE, ID");
}
} // namespace

class TestBudgetDAO : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test, so the database outlives each test and only
    // its rows are cleared.
    void initTestCase() { openTestCompany("B10000001"); }
    // Qt Test runs this before each test function, and again for each row of a data-driven one.
    // The lines and measures need their own DELETE, as removing a header does not take its lines
    // along.
    void init()
    {
        DatabaseProbe probe(companyPath());
        probe.exec("DELETE FROM SALEPROPOSAL");
        probe.exec("DELETE FROM SALEPROPOSALDATA");
        probe.exec("DELETE FROM SALEPROPOSALMEASURE");
    }

    void aHeaderRoundTrips()
    {
        LogCapture log;
        QVERIFY(BudgetDAO::create(header("(PRO1)")));
        // The connection is open only for the length of the call. The same is checked after the
        // read at the end.
        QVERIFY(!Connections::company().isOpen());
        BudgetDAO::Data d;
        QVERIFY(BudgetDAO::readByCode("(PRO1)", d));
        const BudgetDAO::Data w = header("(PRO1)");
        // header() sets no id, so a positive one shows that the record was filled from the stored
        // row.
        QVERIFY(d.id > 0);
        QCOMPARE(d.type, w.type);
        QCOMPARE(d.title, w.title);
        QCOMPARE(d.version, 2);
        QCOMPARE(d.customerCode, w.customerCode);
        QCOMPARE(d.customerName, w.customerName);
        QCOMPARE(d.projectCode, w.projectCode);
        QCOMPARE(d.projectTitle, w.projectTitle);
        QCOMPARE(d.cost, 1200.5);
        QCOMPARE(d.price, 1890.25);
        QCOMPARE(d.tax, 21);
        QCOMPARE(d.state, w.state);
        QCOMPARE(d.stateNumber, 1);
        QCOMPARE(d.description, w.description);
        // header() leaves this date unset; the day of creation is supplied on writing.
        QCOMPARE(d.createdAt, QDate::currentDate());
        QCOMPARE(d.validUntil, QDate(2027, 1, 31));
        QCOMPARE(d.deliveryDate, QDate(2027, 3, 1));
        QCOMPARE(d.createdBy, QString("ana"));
        QVERIFY(log.lines().isEmpty());
        QVERIFY(!Connections::company().isOpen());
    }

    // The row is found by its id, which is what lets the code itself change from (PRO1) to (PRO9).
    // The new createdBy is passed in but not written, so the first author stays.
    void updateKeepsTheCreationButChangesTheRest()
    {
        QVERIFY(BudgetDAO::create(header("(PRO1)")));
        BudgetDAO::Data d;
        QVERIFY(BudgetDAO::readByCode("(PRO1)", d));
        d.title = "Reforma de cocina";
        d.code = "(PRO9)";
        d.price = 99.99;
        d.createdBy = "luis";
        d.validUntil = QDate();
        QVERIFY(BudgetDAO::update(d));
        BudgetDAO::Data back;
        QVERIFY(BudgetDAO::read(d.id, back));
        QCOMPARE(back.code, QString("(PRO9)"));
        QCOMPARE(back.title, QString("Reforma de cocina"));
        QCOMPARE(back.price, 99.99);
        QCOMPARE(back.createdBy, QString("ana"));
        QVERIFY(back.validUntil.isNull()); // a NULL date reads as a null date
        QVERIFY(!BudgetDAO::exists("(PRO1)"));
        QVERIFY(BudgetDAO::exists("(PRO9)"));
    }

    // The two reads differ on a missing row: by code it is an ordinary answer and nothing is
    // logged, by id it is logged as an error. In both cases the record passed in keeps its earlier
    // values, so a caller must look at the result and not at the record.
    void missingRowsLeaveTheRecordUntouched()
    {
        BudgetDAO::Data d = header("(PRE)");
        LogCapture log;
        QVERIFY(!BudgetDAO::readByCode("(NADA)", d));
        QVERIFY(log.lines().isEmpty());
        QVERIFY(!BudgetDAO::read(4242, d));
        // Nothing follows the label because the query itself worked and merely found no row, so
        // the driver has no error text to add.
        QCOMPARE(log.lines(), QStringList{"BudgetDAO::read error: "});
        QCOMPARE(d.code, QString("(PRE)"));
        QCOMPARE(d.title, QString("Reforma de baño"));
        QVERIFY(!BudgetDAO::exists("(NADA)"));
    }

    void aCodeIsStoredOnce()
    {
        QVERIFY(BudgetDAO::create(header("(PRO1)")));
        LogCapture log;
        QVERIFY(!BudgetDAO::create(header("(PRO1)")));
        QVERIFY(log.contains("BudgetDAO::create error: "));
        // The refusal comes from the table's own constraint, so its wording is the driver's.
        // BudgetDAO::save words the same case for the user.
        QVERIFY(log.lines().first().contains("UNIQUE"));
    }

    // Each row names the table to take away, the call to make without it and the label its log
    // line must start with.
    void failuresLogTheirLabels_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("label");
        QTest::newRow("update") << "SALEPROPOSAL"
                                << "update"
                                << "BudgetDAO::update error:";
        QTest::newRow("remove") << "SALEPROPOSAL"
                                << "remove"
                                << "BudgetDAO::remove error:";
        QTest::newRow("read") << "SALEPROPOSAL"
                              << "read"
                              << "BudgetDAO::read error:";
        QTest::newRow("createLine") << "SALEPROPOSALDATA"
                                    << "createLine"
                                    << "BudgetDAO::createLine error:";
        QTest::newRow("removeLines") << "SALEPROPOSALDATA"
                                     << "removeLines"
                                     << "BudgetDAO::removeLines error:";
    }
    void failuresLogTheirLabels()
    {
        QFETCH(QString, table);
        QFETCH(QString, operation);
        QFETCH(QString, label);
        // The table is out of reach for as long as this object lives, so it must outlast the calls
        // below.
        TableMovedAway broken(companyPath(), table);
        LogCapture log;
        BudgetDAO::Data d;
        bool ok = true;
        if (operation == "update")
            ok = BudgetDAO::update(header("(X)"));
        else if (operation == "remove")
            ok = BudgetDAO::remove(1);
        else if (operation == "read")
            ok = BudgetDAO::read(1, d);
        else if (operation == "createLine")
            ok = BudgetDAO::createLine(line("(X)", 1, 0, "E1"));
        else
            ok = BudgetDAO::removeLines("(X)");
        QVERIFY(!ok);
        // Counted before the two list calls below, which may add log lines of their own.
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().first().startsWith(label + " "));
        QVERIFY(log.lines().first().size() > label.size() + 1); // with the driver's text
        // Only one of the two tables is away in each row. One list is empty because its query
        // fails, the other because init() emptied its table; either way the caller gets an empty
        // list.
        QVERIFY(BudgetDAO::getLines("(X)").isEmpty());
        QVERIFY(BudgetDAO::getAll().isEmpty());
        QVERIFY(!Connections::company().isOpen());
    }

    void listsComeNewestFirstWithDefaults()
    {
        QVERIFY(BudgetDAO::create(header("(PRO1)")));
        QVERIFY(BudgetDAO::create(header("(PRO2)")));
        // Both headers were created today, so one is moved back by SQL to give the two different
        // dates.
        DatabaseProbe(companyPath())
            .exec("UPDATE SALEPROPOSAL SET CREATEDAT = '2026-01-01' WHERE CODE = '(PRO1)'");
        const QVector<BudgetDAO::Data> all = BudgetDAO::getAll();
        QCOMPARE(all.size(), 2);
        QCOMPARE(all.at(0).code, QString("(PRO2)"));
        QCOMPARE(all.at(1).code, QString("(PRO1)"));
        QCOMPARE(all.at(0).title, QString("Reforma de baño"));
        QCOMPARE(all.at(0).customerName, QString("Juana López"));
        QCOMPARE(all.at(0).price, 1890.25);
        QCOMPARE(all.at(0).state, QString("Abierto"));
        QCOMPARE(all.at(0).version, 1); // not read: the default
        QVERIFY(all.at(0).validUntil.isNull());
        // The list reads only some of the columns. The stored customer code is C001, yet it comes
        // back empty, so a record from getAll must not be taken for a complete one; read or
        // readByCode gives the rest.
        QVERIFY(all.at(0).customerCode.isEmpty());
        QCOMPARE(BudgetDAO::getAllIds(), QVector<int>({all.at(0).id, all.at(1).id}));

        QVERIFY(BudgetDAO::remove(all.at(0).id));
        QCOMPARE(BudgetDAO::getAll().size(), 1);
    }

    void linesComeBackInTheOrderWrittenWithTheirParents()
    {
        // 1 chapter, 2 under it, 3 under 2, then a second chapter 4.
        QVERIFY(BudgetDAO::createLine(line("(PRO1)", 1, 0, "CAP1")));
        QVERIFY(BudgetDAO::createLine(line("(PRO1)", 2, 1, "E2")));
        QVERIFY(BudgetDAO::createLine(line("(PRO1)", 3, 2, "E3")));
        // With id 0 the line goes after the last position of its own document: 1, 2 and 3 are
        // taken, so it becomes 4.
        BudgetDAO::LineData unnumbered = line("(PRO1)", 0, 0, "CAP2");
        unnumbered.print = false;
        QVERIFY(BudgetDAO::createLine(unnumbered)); // takes the next position
        QVERIFY(BudgetDAO::createLine(line("(PRO2)", 0, 0, "OTRO")));

        const QVector<BudgetDAO::LineData> lines = BudgetDAO::getLines("(PRO1)");
        QCOMPARE(lines.size(), 4);
        QStringList codes;
        QList<int> ids, parents;
        for (const BudgetDAO::LineData &l : lines) {
            codes << l.elementCode;
            ids << l.id;
            parents << l.elementIndex;
        }
        QCOMPARE(codes, QStringList({"CAP1", "E2", "E3", "CAP2"}));
        QCOMPARE(ids, QList<int>({1, 2, 3, 4}));
        QCOMPARE(parents, QList<int>({0, 1, 2, 0}));
        const BudgetDAO::LineData &e3 = lines.at(2);
        QCOMPARE(e3.documentCode, QString("(PRO1)"));
        QCOMPARE(e3.version, 1);
        QCOMPARE(e3.nodeIndex, QString("3"));
        QCOMPARE(e3.elementType, QString("MT"));
        QCOMPARE(e3.elementTitle, QString("Ladrillo E3"));
        QCOMPARE(e3.elementDescription, QString("Descripción de E3"));
        QCOMPARE(e3.unitAmount, 2.5);
        // createLine stores the total as given. Worked out from the quantities it would be 2.5 *
        // 2.5 * 2.5 = 15.625 for a line at the third level.
        QCOMPARE(e3.totalAmount, 7.5);
        QCOMPARE(e3.unit, QString("m2"));
        QCOMPARE(e3.price, 12.34);
        QCOMPARE(e3.benefit, 10.0);
        QCOMPARE(e3.discount, 5.0);
        QCOMPARE(e3.tax, 21.0);
        QVERIFY(e3.print);
        QVERIFY(!lines.at(3).print);
        QCOMPARE(e3.createdAt, QDate::currentDate());

        QVERIFY(BudgetDAO::removeLines("(PRO1)"));
        QVERIFY(BudgetDAO::getLines("(PRO1)").isEmpty());
        QCOMPARE(BudgetDAO::getLines("(PRO2)").size(), 1);
    }

    // remove deletes the header row alone. The lines are tied to it by code, not by id, and stay
    // until removeLines or removeWithLines takes them.
    void removingAHeaderLeavesItsLines()
    {
        QVERIFY(BudgetDAO::create(header("(PRO1)")));
        QVERIFY(BudgetDAO::createLine(line("(PRO1)", 1, 0, "E1")));
        BudgetDAO::Data d;
        QVERIFY(BudgetDAO::readByCode("(PRO1)", d));
        QVERIFY(BudgetDAO::remove(d.id));
        QCOMPARE(BudgetDAO::getLines("(PRO1)").size(), 1);
    }

    void aSaveThatFailsHalfWayLeavesNothingBehind()
    {
        QVERIFY(BudgetDAO::create(header("(PRO1)")));
        QVERIFY(BudgetDAO::createLine(line("(PRO1)", 1, 0, "VIEJA")));
        {
            // The DAO calls inside this block join the transaction on the same connection. Leaving
            // the block without a commit rolls back the delete and the insert together, which is
            // why VIEJA is there again afterwards.
            Transaction t(Connections::company());
            QVERIFY(BudgetDAO::removeLines("(PRO1)"));
            QVERIFY(BudgetDAO::createLine(line("(PRO1)", 1, 0, "NUEVA")));
            QVERIFY(Connections::company().isOpen()); // held by the transaction
            QVERIFY(!BudgetDAO::createLine(line("(PRO1)", 1, 0, "REPETIDA"))); // same position
            // Fails on the code already stored. Neither failure ends the transaction or commits
            // what came before it.
            QVERIFY(!BudgetDAO::create(header("(PRO1)")));
        } // not committed
        QVERIFY(!Connections::company().isOpen());
        const QVector<BudgetDAO::LineData> lines = BudgetDAO::getLines("(PRO1)");
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().elementCode, QString("VIEJA"));
    }

    // A budget is written and read as one record: header and lines at every depth.
    void aWholeBudgetIsSavedAndLoadedAsATree()
    {
        // The spy must exist before the save, since it counts only signals sent after its
        // creation.
        QSignalSpy changed(Changes::instance(), &Changes::budgetsChanged);
        BudgetDocument d = threeLevels("(PRO1)");
        QString problem;
        QVERIFY2(BudgetDAO::save(d, QString(), &problem), qPrintable(problem));
        QCOMPARE(changed.count(), 1); // once, after the commit
        // The ids are the positions now.
        QCOMPARE(d.lines.at(0).id, 1);
        QCOMPARE(d.lines.at(0).children.at(0).children.at(1).id, 4);
        QCOMPARE(d.lines.at(1).id, 5);

        // Stored in tree order, each with its parent's position and its total quantity.
        QCOMPARE(DatabaseProbe(companyPath())
                     .rows("SELECT ID, ELEMENT_INDEX, ELEMENT_CODE, ELEMENT_UNIT_AMOUNT, "
                           "ELEMENT_TOTAL_AMOUNT FROM SALEPROPOSALDATA ORDER BY ID"),
                 QList<QVariantList>({{1, 0, "CAP1", 2.0, 2.0},
                                      {2, 1, "SUB1", 3.0, 6.0},
                                      {3, 2, "E1", 1.5, 9.0},
                                      {4, 2, "E2", 0.5, 3.0},
                                      {5, 0, "E3", 4.0, 4.0}}));

        BudgetDocument back;
        QVERIFY(BudgetDAO::load("(PRO1)", back));
        QCOMPARE(back.header.title, QString("Reforma de baño"));
        QCOMPARE(back.header.customerName, QString("Juana López"));
        QCOMPARE(back.lineCount(), 5);
        QCOMPARE(codes(back.lines), QStringList({"CAP1", "SUB1", "E1", "E2", "E3"}));
        // The path goes through CAP1 and SUB1 to the second line of SUB1, the one threeLevels
        // fills in.
        const BudgetLine &e2 = back.lines.at(0).children.at(0).children.at(1);
        QCOMPARE(e2.id, 4);
        QCOMPARE(e2.index, QString("1.1.2"));
        QCOMPARE(e2.type, QString("MO"));
        QCOMPARE(e2.title, QString("Oficial"));
        QCOMPARE(e2.description, QString("Ayudas"));
        QCOMPARE(e2.unit, QString("h"));
        QCOMPARE(e2.quantity, 0.5);
        QCOMPARE(e2.unitPrice, 19.25);
        QCOMPARE(e2.profit, 10.0);
        QCOMPARE(e2.discount, 5.0);
        QCOMPARE(e2.tax, 21.0);
        QVERIFY(!e2.print);
        QVERIFY(!BudgetDAO::load("(NADA)", back));
    }

    void savingAStoredBudgetReplacesItsLines()
    {
        BudgetDocument d = threeLevels("(PRO1)");
        QString problem;
        QVERIFY(BudgetDAO::save(d, QString(), &problem));
        d.header.title = "Reforma de cocina";
        d.lines.removeFirst();
        // Puts a copy of E3 under E3 itself. Both carry the id 5 from the first save, and the
        // second save must still go through, because positions are given out afresh in tree order
        // and old ids are not used as keys.
        d.lines.first().children.append(d.lines.first());
        // The second argument is the code the budget is stored under, and an empty one means a new
        // budget. Here it makes the save replace the header and lines instead of refusing the code
        // as taken.
        QVERIFY2(BudgetDAO::save(d, "(PRO1)", &problem), qPrintable(problem));
        BudgetDocument back;
        QVERIFY(BudgetDAO::load("(PRO1)", back));
        QCOMPARE(back.header.title, QString("Reforma de cocina"));
        QCOMPARE(codes(back.lines), QStringList({"E3", "E3"}));
        QCOMPARE(back.lines.first().children.size(), 1);
        QCOMPARE(BudgetDAO::getAll().size(), 1);
    }

    // Every save stores one more revision, when and by whom; a save of a budget read before
    // someone else saved it is refused and says who and when, and writes nothing.
    void aSaveOverANewerRevisionIsRefused()
    {
        BudgetDocument d = threeLevels("(PRO1)");
        QString problem;
        // Set one second back so that a stored time without its fraction of a second does not fall
        // before the start.
        const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
        QVERIFY2(BudgetDAO::save(d, QString(), &problem), qPrintable(problem));
        // save writes the revision, time and user back into the record, so the same record can be
        // saved again without loading it.
        QCOMPARE(d.header.revision, 1);
        QVERIFY(d.header.revisedAt >= start);
        QCOMPARE(d.header.revisedBy, Program::userName());

        BudgetDocument first, second;
        // Two copies read at revision 1 stand for two users. The first save takes the stored
        // revision to 2, so the second copy is out of date.
        QVERIFY(BudgetDAO::load("(PRO1)", first));
        QVERIFY(BudgetDAO::load("(PRO1)", second));
        QCOMPARE(first.header.revision, 1);
        QCOMPARE(first.header.revisedAt, d.header.revisedAt);
        first.header.title = "Primera";
        QVERIFY2(BudgetDAO::save(first, "(PRO1)", &problem), qPrintable(problem));
        QCOMPARE(first.header.revision, 2);

        const QList<QVariantList> stored = everyRow();
        second.header.title = "Segunda";
        BudgetDAO::Conflict conflict;
        // The arguments after the problem text are an empty per-line callback, the rule for a code
        // already taken and the record that receives the stored revision, time and user.
        QVERIFY(!BudgetDAO::save(second, "(PRO1)", &problem, {}, BudgetDAO::TakenCode::Refuse,
                                 &conflict));
        QVERIFY(conflict.found);
        QCOMPARE(conflict.stored.revision, 2);
        QCOMPARE(conflict.stored.at, first.header.revisedAt);
        QCOMPARE(conflict.stored.by, Program::userName());
        QCOMPARE(problem, BudgetDAO::conflictText(conflict));
        QVERIFY2(problem.startsWith("Otro usuario") &&
                     problem.contains("a las " + conflict.stored.at.toString("HH:mm")),
                 qPrintable(problem));
        QCOMPARE(second.header.revision, 1); // the record keeps what it was read as
        // Saving only changed lines checks the same.
        BudgetDAO::Conflict again;
        // An empty list of lines writes the header alone, and the revision is still checked.
        QVERIFY(!BudgetDAO::saveChanges(second.header, {}, &problem, &again));
        QVERIFY(again.found);
        QCOMPARE(everyRow(), stored);
        // Read again, it saves.
        QVERIFY(BudgetDAO::load("(PRO1)", second));
        QVERIFY2(BudgetDAO::saveChanges(second.header, {}, &problem), qPrintable(problem));
        QCOMPARE(second.header.revision, 3);
        // With no user name the text says "Otro usuario". The fixed date shows the day before the
        // month and the time cut to minutes.
        QCOMPARE(BudgetDAO::conflictText(
                     {true, 3, QDateTime(QDate(2026, 3, 2), QTime(10, 42)), QString()}),
                 QString("Otro usuario ha guardado este presupuesto el 02/03/2026 a las 10:42."));
    }

    // A line's sheet is stored with the budget and comes back row for row, empty factors
    // empty; saving again, saving one changed line, copying and removing the budget take the
    // sheets with them.
    void measurementSheetsTravelWithTheirBudget()
    {
        // The factors are units, length, width and height, in that order. One left out is empty
        // and not 0; the two must stay apart in storage.
        auto row = [](int kind, const QString &comment, std::optional<double> n,
                      std::optional<double> l, std::optional<double> w = {},
                      std::optional<double> h = {}) {
            MeasureRow r;
            r.kind = kind;
            r.comment = comment;
            r.factors = {n, l, w, h};
            return r;
        };
        const QVector<MeasureRow> sheet = {
            row(MeasureRow::Normal, "Tabique planta 1", 2, 4.5, {}, 2.7),
            row(MeasureRow::Normal, "Hueco puerta", -1, 0.8, {}, 2.1),
            row(MeasureRow::PartialSubtotal, "Planta 1", {}, {}),
            row(MeasureRow::Expression, "p*a^2/4*b", 0.3, 2),
        };
        BudgetDocument d = threeLevels("(PRO1)");
        d.header.measureDecimals = 3;
        // Two lines get sheets: E1 at position 3 with four rows and E3 at position 5 with one,
        // five stored rows in all.
        d.lines[0].children[0].children[0].measures = sheet;
        d.lines[1].measures = {sheet.first()};
        QString problem;
        QVERIFY2(BudgetDAO::save(d, QString(), &problem), qPrintable(problem));
        // Reads the table afresh at each call, so the same lambda shows the state after each step.
        auto stored = [] {
            return DatabaseProbe(companyPath())
                .rows("SELECT SALEDOCUMENT_CODE, LINE_ID, POSITION, TYPE, COMMENT, UNITS, "
                      "LENGTH, WIDTH, HEIGHT FROM SALEPROPOSALMEASURE ORDER BY "
                      "SALEDOCUMENT_CODE, LINE_ID, POSITION");
        };
        const QList<QVariantList> rows = stored();
        QCOMPARE(rows.size(), 5);
        // The first seven columns stop short of the width, which is NULL and is checked by itself
        // below.
        QCOMPARE(rows.at(0).mid(0, 7),
                 QVariantList({"(PRO1)", 3, 1, 0, "Tabique planta 1", 2.0, 4.5}));
        QVERIFY(rows.at(0).at(7).isNull()); // no width given
        QCOMPARE(rows.at(0).at(8), QVariant(2.7));
        QCOMPARE(rows.at(2).mid(3, 2), QVariantList({1, "Planta 1"}));
        // Row positions start again at 1 for each line.
        QCOMPARE(rows.at(4).mid(0, 3), QVariantList({"(PRO1)", 5, 1}));

        BudgetDocument back;
        QVERIFY(BudgetDAO::load("(PRO1)", back));
        QCOMPARE(back.header.measureDecimals, 3);
        QCOMPARE(back.lines.at(0).children.at(0).children.at(0).measures, sheet);
        QVERIFY(back.lines.at(0).measures.isEmpty());
        QCOMPARE(back.lines.at(1).measures.size(), 1);

        // Saved again with a line's sheet gone: its rows go too.
        back.lines[1].measures.clear();
        QVERIFY2(BudgetDAO::save(back, "(PRO1)", &problem), qPrintable(problem));
        QCOMPARE(stored().size(), 4);

        // One changed line written over its place: its sheet replaced, the others kept.
        QVector<BudgetDAO::LineData> lines = BudgetRows::of("(PRO1)", 2, back.lines);
        BudgetDAO::LineData changed = lines.at(2);
        changed.measures = {sheet.at(1)};
        // This save is accepted because the save before it put the new revision into back.header.
        // E1's four rows give way to one, and as E3's sheet is already gone, one row remains in
        // the table.
        QVERIFY2(BudgetDAO::saveChanges(back.header, {changed}, &problem), qPrintable(problem));
        BudgetDocument after;
        QVERIFY(BudgetDAO::load("(PRO1)", after));
        QCOMPARE(after.lines.at(0).children.at(0).children.at(0).measures,
                 QVector<MeasureRow>({sheet.at(1)}));
        QCOMPARE(stored().size(), 1);

        QVERIFY(BudgetDAO::duplicate("(PRO1)", "(PRO2)"));
        BudgetDocument copy;
        QVERIFY(BudgetDAO::load("(PRO2)", copy));
        QCOMPARE(copy.lines.at(0).children.at(0).children.at(0).measures,
                 QVector<MeasureRow>({sheet.at(1)}));
        // The copy made one more row under (PRO2). Removing (PRO1) must delete only the rows with
        // its own code, which leaves that one.
        QVERIFY(BudgetDAO::removeWithLines("(PRO1)"));
        QCOMPARE(stored().size(), 1);
        QCOMPARE(stored().first().first(), QVariant("(PRO2)"));
    }

    // Nothing is written when a save cannot go through; the budget stored stays as it was.
    void aSaveThatCannotGoThroughWritesNothing_data()
    {
        QTest::addColumn<QString>("code");
        // The code the budget is said to be stored under, empty for a new one. Only (PRO1) is
        // really stored when a row runs.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("brokenTable");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<QString>("problem");
        QTest::newRow("no code") << ""
                                 << ""
                                 << "" << false << "El presupuesto no tiene código.";
        QTest::newRow("code taken")
            << "(PRO1)"
            << ""
            << "" << false << "Ya hay un presupuesto con el código «(PRO1)».";
        QTest::newRow("no longer stored")
            << "(PRO2)"
            << "(PRO2)"
            << "" << false << "El presupuesto «(PRO2)» ya no está guardado.";
        QTest::newRow("lines refused") << "(PRO2)"
                                       << ""
                                       << "SALEPROPOSALDATA" << false
                                       << "No se han podido escribir las líneas del presupuesto.";
        // Without the header table the stored budget cannot be found, so the user gets the same
        // text as for one that has been deleted.
        QTest::newRow("header refused")
            << "(PRO1)"
            << "(PRO1)"
            << "SALEPROPOSAL" << false << "El presupuesto «(PRO1)» ya no está guardado.";
        QTest::newRow("stopped half-way") << "(PRO2)"
                                          << ""
                                          << "" << true << "Se ha cancelado.";
    }
    void aSaveThatCannotGoThroughWritesNothing()
    {
        QFETCH(QString, code);
        QFETCH(QString, stored);
        QFETCH(QString, brokenTable);
        QFETCH(bool, stop);
        QFETCH(QString, problem);
        BudgetDocument first = threeLevels("(PRO1)");
        QString why;
        QVERIFY(BudgetDAO::save(first, QString(), &why));
        const QList<QVariantList> before = everyRow();

        // Created after the first save, so that save's signal is not counted.
        QSignalSpy changed(Changes::instance(), &Changes::budgetsChanged);
        BudgetDocument d = threeLevels(code);
        int written = 0;
        // save asks this callback as it writes lines, and false cancels it. With stop set, the
        // first two calls return true and the third returns false, so lines are already written
        // when the save is given up. Without stop it returns true each time.
        auto eachLine = [&] { return !stop || ++written < 3; };
        {
            // Held by pointer so that a table is moved only when the row names one. The block ends
            // before everyRow() runs, as the snapshot needs both tables back.
            std::unique_ptr<TableMovedAway> broken;
            if (!brokenTable.isEmpty())
                broken = std::make_unique<TableMovedAway>(companyPath(), brokenTable);
            QVERIFY(!BudgetDAO::save(d, stored, &why, eachLine));
        }
        QCOMPARE(why, problem);
        QCOMPARE(everyRow(), before);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!Connections::company().isOpen());
    }

    // Inside a caller's transaction a save is a part of it: undone when the caller gives up.
    void aSaveInsideATransactionGoesWithIt()
    {
        {
            Transaction t(Connections::company());
            BudgetDocument d = threeLevels("(PRO1)");
            QString problem;
            QVERIFY(BudgetDAO::save(d, QString(), &problem));
            // Sees the row before any commit because it reads through the connection that holds
            // the transaction.
            QVERIFY(BudgetDAO::exists("(PRO1)"));
        }
        QVERIFY(!BudgetDAO::exists("(PRO1)"));
        QVERIFY(everyRow().isEmpty());
    }

    // Stored rows become a tree as they come: a line whose parent comes after it, or names no
    // stored line, stands at the top.
    void rowsBecomeATree()
    {
        // LATE names position 5, which comes after it, and LOST names 99, which no row has. A11
        // comes after LATE but still finds its parent A1 at position 2.
        QVector<BudgetDAO::LineData> rows = {line("(P)", 1, 0, "A"),    line("(P)", 2, 1, "A1"),
                                             line("(P)", 3, 5, "LATE"), line("(P)", 4, 99, "LOST"),
                                             line("(P)", 5, 2, "A11"),  line("(P)", 6, 1, "A2")};
        const QVector<BudgetLine> tree = BudgetRows::tree(rows);
        QCOMPARE(codes(tree), QStringList({"A", "A1", "A11", "A2", "LATE", "LOST"}));
        QCOMPARE(tree.size(), 3);
        QCOMPARE(tree.at(0).children.size(), 2);
        QCOMPARE(tree.at(0).children.at(0).children.at(0).code, QString("A11"));
        QCOMPARE(tree.at(1).code, QString("LATE"));
        // And back: positions in tree order, parents by position.
        const QVector<BudgetDAO::LineData> again = BudgetRows::of("(Q)", 3, tree);
        QStringList shape;
        for (const BudgetDAO::LineData &l : again)
            shape << QString("%1<%2:%3").arg(l.id).arg(l.elementIndex).arg(l.elementCode);
        // LATE was at position 3 and is now 5, with 0 as its parent. Once a row has been moved to
        // the top, its old parent is not kept.
        QCOMPARE(shape,
                 QStringList({"1<0:A", "2<1:A1", "3<2:A11", "4<1:A2", "5<0:LATE", "6<0:LOST"}));
        QCOMPARE(again.at(2).documentCode, QString("(Q)"));
        QCOMPARE(again.at(2).version, 3);
        // The total is worked out again from A, A1 and A11, each with a quantity of 2.5, which
        // gives 15.625. The 7.5 set by line() does not survive the trip through the tree.
        QCOMPARE(again.at(2).totalAmount, 2.5 * 2.5 * 2.5);
    }
};

// The test class has Q_OBJECT and is defined in a .cpp file, so its moc output has to be included
// after it; without that include the class's meta-object code would be missing when linking.
CUADRIX_CORE_TEST_MAIN(TestBudgetDAO)
#include "tst_budgetdao.moc"
