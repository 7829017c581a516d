/*
 * Drives the budget form and its neighbours (line tree, measurement sheet, contract summary, cell
 * editors, budget list) against a real company database, and checks both what the widgets show and
 * what was stored. The catalogue, one client and a shared main window are set up once, while the
 * budget tables are emptied before each test, so codes start again at (PRO1). A typical test
 * writes cells through the form, saves, then reads back through BudgetDAO, raw SQL or a second
 * form opened on the same code. Prompts are answered by a MessageRecorder, which has to exist
 * before the call that raises the question. Several expected figures are sums of the catalogue
 * prices seeded at the start, so changing a seed changes many tests.
 */
#include "databaseprobe.h"
#include "dialogs.h"
#include "layoutchecks.h"
#include "testmain.h"
#include "ui_formbudget.h"
#include "ui_formelementlist.h"
#include "ui_formproduct.h"
#include "ui_widgetcomboboxpopuptable.h"

#include "core/budget/budgetlines.h"
#include "core/budget/measuremodel.h"
#include "core/budget/treemodel.h"
#include "core/data/budgetdao.h"
#include "core/data/connections.h"
#include "core/data/elementdao.h"
#include "core/data/statement.h"
#include "core/data/thirddao.h"
#include "core/data/units.h"
#include "ui/budget/budgetlist.h"
#include "ui/budget/budgetsummaryview.h"
#include "ui/budget/dialogadjustbudget.h"
#include "ui/budget/formbudget.h"
#include "ui/budget/measuresheet.h"
#include "ui/catalogue/formelementlist.h"
#include "ui/catalogue/formproduct.h"
#include "ui/thirds/formthird.h"
#include "ui/widgets/formbaselist.h"
#include "ui/widgets/itemdelegates.h"
#include "ui/widgets/mlineeditbutton.h"
#include "ui/widgets/qmtreeview.h"
#include "ui/widgets/widgetcomboboxpopuptable.h"
#include "ui/workspace/mainwindow.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>

using namespace cuadrix::test;
namespace C = BudgetColumn;

namespace {
// Taken from the live connection, so the probes that use raw SQL work on the same database file as
// the forms.
QString companyPath()
{
    return Connections::company().databaseName();
}

// The initialiser order differs from the parameter order: code, title, description, unit, type,
// price. The tests see type 1 as MT, 2 as MO and 3 as MQ in the tree, and type 0 with a
// composition as CO. A failure ends the program with qFatal, because later tests count on the
// catalogue being there.
void addElement(const QString &code, int type, double price, const QString &unit,
                const QString &title)
{
    if (!ElementDAO::create({code, title, "Texto de " + title, unit, type, price}))
        qFatal("cannot create %s", qPrintable(code));
}

// Accepts an index in any column of the row and moves to the wanted one. It reads the edit role,
// the raw value, so the Index cell can be empty here even though the view displays a number for
// the line.
QString cell(const TreeModel *m, const QModelIndex &row, int column)
{
    return m->data(row.sibling(row.row(), column), Qt::EditRole).toString();
}

double number(const TreeModel *m, const QModelIndex &row, int column)
{
    return m->data(row.sibling(row.row(), column), Qt::EditRole).toDouble();
}

// The tree as text, one line per row: depth, code, quantity, unit price, total.
QStringList shape(const TreeModel *m, const QModelIndex &parent = QModelIndex(), int depth = 0)
{
    // Rows are gathered depth first, a parent before its children, so two trees give the same list
    // only if order and nesting agree as well as the values.
    QStringList rows;
    for (int r = 0; r < m->rowCount(parent); ++r) {
        const QModelIndex line = m->index(r, 0, parent);
        // The model keeps blank rows for typing (a new form starts with 20). Such a row is skipped
        // when it has no code, no title and no children, so a tree before saving can be compared
        // with the one loaded afterwards, whatever number of blank rows either holds.
        if (cell(m, line, C::Code).isEmpty() && cell(m, line, C::Title).isEmpty() &&
            m->rowCount(line) == 0)
            continue;
        // Prices are written with four decimals so that a difference smaller than a cent still
        // makes the lines differ.
        rows << QString("%1 %2 %3 %4 %5 %6")
                    .arg(depth)
                    .arg(cell(m, line, C::Code))
                    .arg(number(m, line, C::Quantity))
                    .arg(number(m, line, C::UnitPrice), 0, 'f', 4)
                    .arg(number(m, line, C::TotalPrice), 0, 'f', 4)
                    .arg(cell(m, line, C::Type));
        // The children follow their parent directly, one level deeper: a chapter at depth 0
        // holding a wall at depth 1 gives the wall's parts at depth 2.
        rows += shape(m, line, depth + 1);
    }
    return rows;
}

// The width the widest shown cell of the column needs: its indentation, icon and text.
int widestCell(const QTreeView *view, int column, const QModelIndex &parent = QModelIndex())
{
    int widest = 0;
    const QAbstractItemModel *m = view->model();
    for (int row = 0; row < m->rowCount(parent); ++row) {
        const QModelIndex index = m->index(row, column, parent);
        // Subtracting the column's own position leaves just the indentation of the cell,
        // independent of sideways scrolling. visualRect() is empty for a row under a collapsed
        // parent, so the caller expands the tree before measuring.
        const int start = view->visualRect(index).left() - view->columnViewportPosition(column);
        // Twenty pixels are added for a cell with a decoration and none for a cell without one.
        // The 8 pixels in the sum below are a margin on top of the text's advance.
        const int icon = index.data(Qt::DecorationRole).isNull() ? 0 : 16 + 4;
        widest =
            qMax(widest,
                 start + icon + view->fontMetrics().horizontalAdvance(index.data().toString()) + 8);
        // The recursion goes through column 0 whatever column is being measured, because the
        // children hang from the first cell of their parent's row.
        widest = qMax(widest, widestCell(view, column, m->index(row, 0, parent)));
    }
    return widest;
}
} // namespace

// Qt Test runs the private slots as tests in the order they are declared, with initTestCase() and
// cleanupTestCase() around the whole run and init() before each test. Slots ending in _data supply
// the rows for the test of the same name. m_window is shared by the tests that need tabs, the
// status bar or the docked lists, so a test that adds a tab there has to take it away again.
class TestBudgetForm : public QObject
{
    Q_OBJECT

    MainWindow *m_window = nullptr;

private slots:
    // Runs once. The company has to be open before the units and elements are written, and the
    // catalogue is in place before the window is built. init() does not touch any of this, so the
    // tests must leave the catalogue as they find it.
    void initTestCase()
    {
        openTestCompany("B40000004");
        // theUnitEditorListsTheCompanysUnits() counts on at least ten units with m2 among them.
        writeDefaultUnits(Connections::company());
        addElement("MAT1", 1, 10.25, "m2", "Ladrillo");
        addElement("MO1", 2, 18.5, "h", "Oficial");
        addElement("MQ1", 3, 45.0, "h", "Hormigonera");
        // The price is large on purpose for two tests: one checks that the cents survive above ten
        // thousand, the other uses 500 of them to get an amount in the millions for the column
        // widths.
        addElement("CARO", 1, 12345.67, "ud", "Grúa torre");
        // The price given is 0 because it comes from the parts added below: 2 × 10.25 + 0.5 × 18.5
        // + 0.1 × 45 = 20.5 + 9.25 + 4.5 = 34.25.
        addElement("COMP", 0, 0, "m2", "Muro");
        // The parts are expected in the tree in this order, MAT1, MO1, MQ1, so reordering these
        // calls breaks the expansion test.
        ElementDAO::addCompositionElement("COMP", "MAT1", 2);
        ElementDAO::addCompositionElement("COMP", "MO1", 0.5);
        ElementDAO::addCompositionElement("COMP", "MQ1", 0.1);
        addElement("CYC1", 0, 0, "ud", "Ciclo uno");
        addElement("CYC2", 0, 0, "ud", "Ciclo dos");
        // Each of the two elements contains the other, which the catalogue accepts;
        // aCompositionThatContainsItselfStops() needs this loop to see the expansion end.
        ElementDAO::addCompositionElement("CYC1", "CYC2", 1);
        ElementDAO::addCompositionElement("CYC2", "CYC1", 1);
        // theClientBoxListsClients() expects exactly one entry with this tax code, so a second
        // client added here would break its count.
        ThirdDAO::Data client;
        client.name = "Juana López";
        client.cif = "12345678Z";
        client.clientState = 2;
        ThirdDAO::create(client);
        m_window = new MainWindow;
        // Registered with the application object as well as kept in m_window. A test that puts
        // another window here has to put this one back.
        MApplication::instance()->setMainWindow(m_window);
    }
    // The application lets go of the window before it is deleted, so it is not left holding a
    // dangling pointer while the destructor runs.
    void cleanupTestCase()
    {
        MApplication::instance()->setMainWindow(nullptr);
        delete m_window;
    }
    // Runs before each test and removes budgets, lines and measurements, but leaves catalogue,
    // units and client alone. A test can therefore count rows in these tables without caring which
    // test ran before it.
    void init()
    {
        DatabaseProbe probe(companyPath());
        probe.exec("DELETE FROM SALEPROPOSAL");
        probe.exec("DELETE FROM SALEPROPOSALDATA");
        probe.exec("DELETE FROM SALEPROPOSALMEASURE");
        // aFailedSaveKeepsWhatWasStored() creates this trigger and does not drop it itself. IF
        // EXISTS makes the statement harmless for the other tests.
        probe.exec("DROP TRIGGER IF EXISTS boom");
        // SQLite keeps the last AUTOINCREMENT value here even after the rows are gone. Removing
        // the entry lets the ids start again from 1, which matters because the proposed code is
        // derived from the highest id.
        probe.exec("DELETE FROM sqlite_sequence WHERE name = 'SALEPROPOSAL'");
    }

    // With an empty table the proposal is (PRO1), and proposing a code does not count as a change
    // to the budget. With ids 41 and 7 stored, the number comes from the highest id, 41 + 1 = 42,
    // not from the codes or the row count; that code already belongs to row 7, so the next one,
    // 43, is proposed.
    void theCodeFollowsTheHighestId()
    {
        {
            formBudget form(QString(), 0);
            QCOMPARE(form.form()->editCode->text(), QString("(PRO1)"));
            QVERIFY(!form.needsave());
        }
        DatabaseProbe(companyPath())
            .exec("INSERT INTO SALEPROPOSAL (ID, TYPE, CODE, TITLE, CUSTOMER_CODE, CUSTOMER_NAME) "
                  "VALUES (41, 'PR', 'OTRO', 't', '', ''), (7, 'PR', '(PRO42)', 't', '', '')");
        formBudget form(QString(), 0);
        QCOMPARE(form.form()->editCode->text(), QString("(PRO43)")); // (PRO42) is taken
    }

    // Follows rows added by the toolbar. The first click takes the tree from 20 rows to 21; after
    // that a new row goes right below the current one, among its siblings, with the type of the
    // button pressed.
    void theLineToolbarInsertsTypedRows()
    {
        formBudget form(QString(), 0);
        TreeModel *m = form.lineModel();
        QTest::mouseClick(form.form()->buttonInsertRow, Qt::LeftButton);
        QCOMPARE(m->rowCount(), 21);
        // Row 3 is current, so the machinery line has to appear at row 4. The column of the
        // current cell, here 2, makes no difference to where the row goes.
        form.form()->treeView->setCurrentIndex(m->index(3, 2));
        QTest::mouseClick(form.form()->buttoMachinary, Qt::LeftButton);
        QCOMPARE(m->rowCount(), 22);
        QCOMPARE(cell(m, m->index(4, 0), C::Type), QString("MQ"));

        // The same rule one level down: with the child at row 0 current, the material line becomes
        // the second child of this parent and not a new top-level row.
        const QModelIndex parent = m->index(5, 0);
        m->insertRows(0, 1, parent);
        form.form()->treeView->setCurrentIndex(m->index(0, 1, parent));
        QTest::mouseClick(form.form()->buttonMaterials, Qt::LeftButton);
        QCOMPARE(m->rowCount(parent), 2);
        QCOMPARE(cell(m, m->index(1, 0, parent), C::Type), QString("MT"));
        // Two clicks with row 0 current. The first puts MO at row 1; the second puts OT at row 1
        // and pushes MO to row 2, which shows that the insertion left row 0 as the current line.
        form.form()->treeView->setCurrentIndex(m->index(0, 1));
        QTest::mouseClick(form.form()->buttonManpower, Qt::LeftButton);
        QTest::mouseClick(form.form()->buttonPercent, Qt::LeftButton);
        QCOMPARE(cell(m, m->index(1, 0), C::Type), QString("OT"));
        QCOMPARE(cell(m, m->index(2, 0), C::Type), QString("MO"));

        // isHidden() is asked instead of isVisible() because this form is not shown: a child of an
        // unshown window is not visible in either case, while isHidden() tells whether it was
        // hidden explicitly.
        form.form()->tabWidget->setCurrentIndex(0);
        QVERIFY(form.form()->ToolbarLines->isHidden());
        form.form()->tabWidget->setCurrentIndex(1);
        QVERIFY(!form.form()->ToolbarLines->isHidden());
    }

    // Writing a code looks the element up and fills title, description, unit, price and type, and
    // keeps the quantity typed before. The total follows: 2 × 10.25 = 20.5. The Index cell stays
    // empty, as the lookup does not number the line.
    void aCodeFillsTheLineFromTheCatalogue()
    {
        formBudget form(QString(), 0);
        TreeModel *m = form.lineModel();
        const QModelIndex row = m->index(0, 0);
        form.setCellText("2", row, C::Quantity);
        form.setCellText("MAT1", row, C::Code);
        QCOMPARE(cell(m, row, C::Title), QString("Ladrillo"));
        QCOMPARE(cell(m, row, C::Description), QString("Texto de Ladrillo"));
        QCOMPARE(cell(m, row, C::Unit), QString("m2"));
        QCOMPARE(number(m, row, C::UnitPrice), 10.25);
        QCOMPARE(number(m, row, C::TotalPrice), 20.5);
        QCOMPARE(cell(m, row, C::Type), QString("MT"));
        QVERIFY(cell(m, row, C::Index).isEmpty());

        // A price above ten thousand keeps its cents.
        form.setCellText("CARO", m->index(1, 0), C::Code);
        QCOMPARE(number(m, m->index(1, 0), C::UnitPrice), 12345.67);

        // An unknown code is not an error for the user: the failed read goes to the log, and the
        // line stays without a title and with price 0.
        LogCapture log;
        form.setCellText("NOEXISTE", m->index(2, 0), C::Code);
        QVERIFY(log.contains("Failed to read element:"));
        QVERIFY(cell(m, m->index(2, 0), C::Title).isEmpty());
        QCOMPARE(number(m, m->index(2, 0), C::UnitPrice), 0.0);
    }

    // A code dropped from the catalogue onto an empty line fills that line, parts and all.
    void aDroppedCodeFillsTheLineItLandsOn()
    {
        formBudget form(QString(), 0);
        form.show();
        // The drop position is worked out from the geometry of the rows, which is dependable once
        // the window has been exposed and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.form()->tabWidget->setCurrentIndex(1);
        TreeModel *m = form.lineModel();
        QMTreeView *view = form.form()->treeView;
        const QModelIndex target = m->index(2, 0);
        QMimeData mime;
        mime.setText("COMP");
        // The drop point is over the title cell, not the code cell, since it is the row that
        // counts. The element's code must still end up in the code column.
        const QPoint at = view->visualRect(target.sibling(2, C::Title)).center();
        // The events go to the viewport, because that is the widget of an item view that receives
        // drags. The enter event comes first, as in a real drag, where a widget has to accept the
        // drag before it can get the drop.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &drop);
        QCOMPARE(cell(m, target, C::Code), QString("COMP"));
        QCOMPARE(cell(m, target, C::Title), QString("Muro"));
        QVERIFY(cell(m, target, C::Index).isEmpty());
        QCOMPARE(m->rowCount(target), 3);
        QCOMPARE(m->rowCount(m->index(1, 0)), 0); // nothing under the line above
        QVERIFY(form.needsave());
    }

    // A type 0 element turns its line into a CO line with one child per part, in the order of the
    // composition and with the part's quantity per unit. The price of the line is the sum of the
    // parts, 34.25, and with quantity 1 that is also the cost of the budget.
    void aComposedElementExpandsIntoItsParts()
    {
        formBudget form(QString(), 0);
        TreeModel *m = form.lineModel();
        const QModelIndex row = m->index(0, 0);
        form.setCellText("1", row, C::Quantity);
        form.setCellText("COMP", row, C::Code);
        QCOMPARE(m->rowCount(row), 3);
        QCOMPARE(cell(m, row, C::Type), QString("CO"));
        QStringList parts;
        for (int i = 0; i < 3; ++i) {
            // The parts are joined as code/type/title, so one comparison covers both the order and
            // the three fields filled by the lookup.
            const QModelIndex part = m->index(i, 0, row);
            parts << cell(m, part, C::Code) + "/" + cell(m, part, C::Type) + "/" +
                         cell(m, part, C::Title);
        }
        QCOMPARE(parts, QStringList({"MAT1/MT/Ladrillo", "MO1/MO/Oficial", "MQ1/MQ/Hormigonera"}));
        QCOMPARE(number(m, m->index(0, 0, row), C::Quantity), 2.0);
        QCOMPARE(number(m, row, C::UnitPrice), 2 * 10.25 + 0.5 * 18.5 + 0.1 * 45.0);
        QCOMPARE(form.cost(), 34.25);

        // Another composed code replaces the parts instead of adding to them, once the user
        // says so.
        MessageRecorder yes(QMessageBox::Yes);
        form.setCellText("COMP", row, C::Code);
        QCOMPARE(yes.messages().size(), 1);
        QCOMPARE(m->rowCount(row), 3);
    }

    // Lines under a line are not replaced by a composed code without a question: they may be
    // the user's own.
    void aComposedCodeAsksBeforeReplacingLines()
    {
        formBudget form(QString(), 0);
        TreeModel *m = form.lineModel();
        const QModelIndex row = m->index(0, 0);
        form.setCellText("Tabiques", row, C::Title);
        // Two children made by hand, one of them free text without a code: the kind of content
        // that could not be recovered from the catalogue once replaced.
        m->insertRows(0, 2, row);
        form.setCellText("A mano", m->index(0, 0, row), C::Title);
        form.setCellText("5", m->index(0, 0, row), C::Quantity);
        form.setCellText("MAT1", m->index(1, 0, row), C::Code);
        {
            // The recorder lives in its own block so that the next one, with the opposite answer,
            // takes over cleanly. The question counts the children and names the line by its
            // title, and its default button is No.
            MessageRecorder no(QMessageBox::No);
            form.setCellText("COMP", row, C::Code);
            QCOMPARE(no.messages().size(), 1);
            QCOMPARE(no.texts().first(), QString("¿Sustituir las 2 líneas de «Tabiques»?"));
            QCOMPARE(no.messages().first().defaultButton, QMessageBox::No);
        }
        // After a no the line is untouched, its own title included: the refusal covers the whole
        // lookup and not just the children.
        QCOMPARE(m->rowCount(row), 2);
        QCOMPARE(cell(m, m->index(0, 0, row), C::Title), QString("A mano"));
        QCOMPARE(cell(m, row, C::Title), QString("Tabiques"));
        {
            // With yes the two children give way to the three parts and the title becomes that of
            // the element, so the hand-written content is gone.
            MessageRecorder yes(QMessageBox::Yes);
            form.setCellText("COMP", row, C::Code);
        }
        QCOMPARE(m->rowCount(row), 3);
        QCOMPARE(cell(m, m->index(0, 0, row), C::Code), QString("MAT1"));
        QCOMPARE(cell(m, row, C::Title), QString("Muro"));
    }

    // The expansion goes CYC1, CYC2, CYC1 and stops there. The repeated code is still shown as a
    // line, but it gets no children, and the loop is reported in the log.
    void aCompositionThatContainsItselfStops()
    {
        formBudget form(QString(), 0);
        TreeModel *m = form.lineModel();
        LogCapture log;
        form.setCellText("CYC1", m->index(0, 0), C::Code);
        QVERIFY(log.contains("Composición circular"));
        const QModelIndex two = m->index(0, 0, m->index(0, 0));
        QCOMPARE(cell(m, two, C::Code), QString("CYC2"));
        const QModelIndex again = m->index(0, 0, two);
        QCOMPARE(cell(m, again, C::Code), QString("CYC1"));
        QCOMPARE(m->rowCount(again), 0);
    }

    // Builds a chapter holding a composed line, plus a loose line with a discount, saves it and
    // compares the tree read back by a fresh form with the one captured before the save. The first
    // form is destroyed in between, so nothing can come from its memory.
    void aWholeTreeIsSavedAndOpenedAgain()
    {
        QStringList before;
        double cost = 0, price = 0;
        QString code;
        {
            formBudget form(QString(), 0);
            TreeModel *m = form.lineModel();
            form.form()->editTitle->setText("Reforma integral");
            form.form()->editClientCode->setEditText("12345678Z");
            form.form()->editClientName->setText("Juana López");
            // The chapter has a quantity of its own, 2, so its total multiplies what its children
            // add up to.
            const QModelIndex chapter = m->index(0, 0);
            form.setCellText("1", chapter, C::Index);
            form.setCellText("Capítulo de muros", chapter, C::Title);
            form.setCellText("2", chapter, C::Quantity);
            m->insertRows(0, 1, chapter);
            const QModelIndex wall = m->index(0, 0, chapter);
            form.setCellText("3", wall, C::Quantity);
            form.setCellText("COMP", wall, C::Code);
            form.setCellText("12.5", wall, C::Profit);
            const QModelIndex loose = m->index(1, 0);
            // Three decimals in a quantity: if saving rounded quantities to two, the shape after
            // opening would differ here.
            form.setCellText("4.125", loose, C::Quantity);
            form.setCellText("MAT1", loose, C::Code);
            form.setCellText("7.5", loose, C::Discount);
            // Captured before save(), so a change made to the lines by the save itself would also
            // show up when the opened budget is compared.
            before = shape(m);
            cost = form.cost();
            price = form.price();
            QVERIFY(form.needsave());
            MessageRecorder messages;
            // A new budget without problems is saved without a message, leaves nothing pending and
            // puts the form in edit mode, from where later saves go to the same code.
            form.save();
            QVERIFY(messages.messages().isEmpty());
            QVERIFY(form.lastSaveSucceeded());
            QVERIFY(!form.needsave());
            QVERIFY(form.isEditMode());
            code = form.documentCode();
        }
        // Six rows: the chapter, the wall, its three parts and the loose line. The blank rows of
        // the tree are neither in the shape nor stored.
        QCOMPARE(before.size(), 6);
        QCOMPARE(BudgetDAO::getLines(code).size(), 6);

        formBudget opened(QString(), 0);
        opened.openDocument(code);
        QVERIFY(!opened.needsave());
        QCOMPARE(shape(opened.lineModel()), before);
        QCOMPARE(opened.cost(), cost);
        QCOMPARE(opened.price(), price);
        QCOMPARE(opened.form()->editTitle->text(), QString("Reforma integral"));
        QCOMPARE(opened.form()->editClientName->text(), QString("Juana López"));
        // Profit is not part of shape(), so the 12.5 typed on the wall is checked on its own.
        const QModelIndex wall = opened.lineModel()->index(0, 0, opened.lineModel()->index(0, 0));
        QCOMPARE(number(opened.lineModel(), wall, C::Profit), 12.5);
    }

    // Selecting a line shows its sheet under the tree; what is typed in it, walking it with Tab
    // and Enter, is the line's quantity at once; Insert and Delete add and remove rows; a
    // chapter has none; the sheet is saved with the budget and comes back with it.
    void aLineIsMeasuredInItsSheet()
    {
        QString code;
        {
            formBudget form(QString(), 0);
            form.resize(1200, 800);
            form.show();
            // The keys below are sent to QApplication::focusWidget(), which is set only while a
            // window of the application is active; without this they would have no target.
            QApplication::setActiveWindow(&form);
            QVERIFY(QTest::qWaitForWindowActive(&form));
            TreeModel *m = form.lineModel();
            MeasureSheet *sheet = form.measureSheet();
            const QModelIndex line = m->index(0, 0);
            form.setCellText("MAT1", line, C::Code);
            // The typed 5 is there to be replaced: as soon as the sheet has a result, the quantity
            // is what the sheet gives.
            form.setCellText("5", line, C::Quantity);
            form.form()->treeView->setCurrentIndex(line.sibling(0, C::Title));
            QVERIFY(sheet->isVisible());
            QCOMPARE(sheet->model()->line(), line);

            MeasureTableView *view = sheet->view();
            // The sheet's model stays sound as the keys edit it (QAbstractItemModelTester).
            QAbstractItemModelTester tester(sheet->model(),
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
            view->setFocus();
            view->setCurrentIndex(sheet->model()->index(0, MeasureModel::Comment));
            // Types text and then the key that ends the cell. The focus widget is asked again for
            // each character because the first one goes to the table and the following ones to the
            // editor it opened.
            auto type = [](const QString &text, Qt::Key then) {
                // The first key opens the cell's editor, which takes the rest.
                for (const QChar c : text)
                    QTest::keyClicks(QApplication::focusWidget(), QString(c));
                QTest::keyClick(QApplication::focusWidget(), then);
                QCoreApplication::processEvents(); // the editor closes once the key is handled
            };
            // Units 2, length 4.5 and height 2.7 give 2 × 4.5 × 2.7 = 24.3. The width left blank
            // does not take part in the product; if it counted as zero the row would measure
            // nothing.
            type("Tabique", Qt::Key_Tab);
            type("2", Qt::Key_Tab);
            type("4,5", Qt::Key_Tab);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // no width
            type("2,7", Qt::Key_Return);
            // Enter moves down within the same column, while Tab moves along the row.
            QCOMPARE(view->currentIndex(), sheet->model()->index(1, MeasureModel::Height));
            QCOMPARE(number(m, line, C::Quantity), 24.3);
            // 24.3 × 10.25 is 249.075, and the line's total is rounded to the cent as 249.08. The
            // budget's cost adds up that rounded figure.
            QCOMPARE(number(m, line, C::TotalPrice), 249.08); // 24,3 × 10,25
            QCOMPARE(form.cost(), 249.08);
            QVERIFY(form.needsave());
            QVERIFY(sheet->totalText().contains("24,30 m2"));

            // A deduction on the next row, then a row inserted above it.
            view->setCurrentIndex(sheet->model()->index(1, MeasureModel::Units));
            // Negative units subtract: -1 × 0.8 × 2.1 = -1.68, so the line goes from 24.3 to
            // 22.62.
            type("-1", Qt::Key_Tab);
            type("0,8", Qt::Key_Tab);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            type("2,1", Qt::Key_Return);
            QCOMPARE(number(m, line, C::Quantity), 22.62);
            view->setCurrentIndex(sheet->model()->index(1, MeasureModel::Comment));
            // The new row goes in at the current position, row 1, and the deduction moves down to
            // row 2, which is where its -1 is looked for.
            QTest::keyClick(view, Qt::Key_Insert);
            QCOMPARE(sheet->model()->rows().size(), 3);
            QCOMPARE(sheet->model()->rows().at(2).factors.at(0), std::optional<double>(-1));
            // Two rows selected: Delete asks; no keeps them.
            view->selectionModel()->select(
                QItemSelection(sheet->model()->index(1, 0), sheet->model()->index(2, 0)),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            {
                MessageRecorder no(QMessageBox::No);
                QTest::keyClick(view, Qt::Key_Delete);
                QCOMPARE(no.messages().size(), 1);
                QCOMPARE(sheet->model()->rows().size(), 3);
            }
            // Back to a single current row, the blank one just inserted. Removing it asks nothing
            // and leaves the quantity at 22.62, because it measured nothing.
            view->clearSelection();
            view->setCurrentIndex(sheet->model()->index(1, MeasureModel::Comment));
            {
                MessageRecorder none;
                QTest::keyClick(view, Qt::Key_Delete); // one row: no question
                QVERIFY(none.messages().isEmpty());
            }
            QCOMPARE(sheet->model()->rows().size(), 2);
            QCOMPARE(number(m, line, C::Quantity), 22.62);

            // A chapter shows no sheet.
            m->insertRows(0, 1, m->index(1, 0));
            form.form()->treeView->setCurrentIndex(m->index(1, C::Title));
            QVERIFY(!sheet->isVisible());
            form.form()->treeView->setCurrentIndex(line.sibling(0, C::Title));
            QVERIFY(sheet->isVisible());

            MessageRecorder messages;
            form.save();
            QVERIFY(form.lastSaveSucceeded());
            code = form.documentCode();
        }
        formBudget opened(QString(), 0);
        opened.openDocument(code);
        TreeModel *m = opened.lineModel();
        const QModelIndex line = m->index(0, 0);
        QCOMPARE(number(m, line, C::Quantity), 22.62);
        // The two measured rows come back and the quantity with them. The inserted and deleted row
        // has left no trace.
        QCOMPARE(m->measures(line).size(), 2);
        QCOMPARE(m->measures(line).first().comment, QString("Tabique"));
        opened.form()->treeView->setCurrentIndex(line.sibling(0, C::Title));
        MeasureModel *sheet = opened.measureSheet()->model();
        // The sheet's model shows one row more than it stores: the two measured rows and a blank
        // one to type the next in.
        QCOMPARE(sheet->rowCount(), 3);
        // A change of the sheet alone is saved with the changed lines, and comes back.
        QVERIFY(sheet->setData(sheet->index(1, MeasureModel::Comment), "Hueco de puerta"));
        QVERIFY(opened.needsave());
        opened.save();
        QVERIFY(opened.lastSaveSucceeded());
        // Read through the data layer and not through a form, so that what is checked is the
        // stored text. The quantity stays 22.62, since a comment does not take part in the
        // product.
        BudgetDocument stored;
        QVERIFY(BudgetDAO::load(code, stored));
        QCOMPARE(stored.lines.first().measures.at(1).comment, QString("Hueco de puerta"));
        QCOMPARE(stored.lines.first().quantity, 22.62);
    }

    // The "Resumen" tab goes from the chapters to the contract price and the total in words; a
    // new budget has 13 % and 6 %, the rates are the budget's and are kept with it.
    void theSummaryReachesTheContractPrice()
    {
        // Two chapters, one with a measured line and one that is a line priced directly, are
        // carried through the chain of percentages, first with the default rates and then without
        // general expenses.
        QString code;
        {
            formBudget form(QString(), 0);
            TreeModel *m = form.lineModel();
            form.setCellText("Albañilería", m->index(0, 0), C::Title);
            m->insertRows(0, 1, m->index(0, 0));
            const QModelIndex wall = m->index(0, 0, m->index(0, 0));
            form.setCellText("MAT1", wall, C::Code); // 10,25 € the m2
            form.setCellText("100", wall, C::Quantity);
            // A top-level line without children counts as a chapter of the summary as well, with
            // its 234.50 as amount.
            form.setCellText("Varios", m->index(1, 0), C::Title);
            form.setCellText("234.5", m->index(1, 0), C::UnitPrice);
            form.setCellText("1", m->index(1, 0), C::Quantity);
            form.form()->tabWidget->setCurrentWidget(form.form()->tabSumary);
            BudgetSummaryView *view = form.contractSummary();
            QCOMPARE(view->generalExpenses(), 13.0);
            QCOMPARE(view->industrialProfit(), 6.0);
            const BudgetSummary &s = view->shown();
            QCOMPARE(s.chapters.size(), 2);
            QCOMPARE(s.chapters.at(0).title, QString("Albañilería"));
            // 100 × 10.25 + 234.5 = 1259.5. 13 % of it is 163.735, rounded to 163.74, and 6 % is
            // 75.57. The contract price adds the rounded figures: 1259.5 + 163.74 + 75.57 =
            // 1498.81. The tax of 314.75 is 21 % of that, and the total is 1813.56. Rounding only
            // at the end could give other cents.
            QCOMPARE(s.pem, 1259.5);
            QCOMPARE(s.generalExpenses, 163.74); // 163,735
            QCOMPARE(s.industrialProfit, 75.57);
            QCOMPARE(s.pec, 1498.81);
            QCOMPARE(s.tax, 314.75);
            QCOMPARE(s.total, 1813.56);
            QCOMPARE(form.findChild<QLineEdit *>("editPec")->text(), QString("1.498,81 €"));
            QVERIFY(view->totalInWords().contains(
                "MIL OCHOCIENTOS TRECE EUROS CON CINCUENTA Y SEIS CÉNTIMOS"));

            // No general expenses: the contract price follows at once and the budget changed.
            form.save();
            // Saved first, so that the form has nothing pending and the needsave() below can come
            // from nothing else than the rate.
            QVERIFY(!form.needsave());
            form.findChild<QDoubleSpinBox *>("editGeneralExpenses")->setValue(0);
            QVERIFY(form.needsave());
            // 1259.5 + 0 + 75.57 = 1335.07.
            QCOMPARE(view->shown().pec, 1335.07);
            form.save();
            QVERIFY(form.lastSaveSucceeded());
            code = form.documentCode();
        }
        BudgetDAO::Data stored;
        QVERIFY(BudgetDAO::readByCode(code, stored));
        // A rate of zero has to be stored and read back as zero. If it were taken for a missing
        // value, the budget would open with the default 13 % again.
        QCOMPARE(stored.generalExpenses, 0.0);
        QCOMPARE(stored.industrialProfit, 6.0);
        formBudget opened(QString(), 0);
        opened.openDocument(code);
        QCOMPARE(opened.contractSummary()->generalExpenses(), 0.0);
        QCOMPARE(opened.contractSummary()->industrialProfit(), 6.0);
        QVERIFY(!opened.needsave());
    }

    // "Ajustar presupuesto" from the Resumen tab: a target without a figure is explained, a
    // calculated one shows before and after, and applied the budget is at the target.
    void theBudgetIsAdjustedToATarget()
    {
        formBudget form(QString(), 0);
        TreeModel *m = form.lineModel();
        form.setCellText("MAT1", m->index(0, 0), C::Code);
        form.setCellText("100", m->index(0, 0), C::Quantity);
        form.setCellText("MO1", m->index(1, 0), C::Code);
        form.setCellText("1", m->index(1, 0), C::Quantity);
        form.form()->tabWidget->setCurrentWidget(form.form()->tabSumary);
        // 100 × 10.25 + 1 × 18.5 = 1043.5, the figure the dialog has to show as the starting
        // point.
        QCOMPARE(form.contractSummary()->shown().pem, 1043.5);
        QString before, after;
        // Registered before the click, because the click does not return until the modal dialog is
        // closed. The lambda runs while it is open and can use the local strings by reference, as
        // this function is still waiting.
        onNextModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<DialogAdjustBudget *>(modal);
            // With another kind of window both strings stay empty, and the checks after the click
            // fail with an empty text.
            if (!dialog)
                return;
            auto *apply = dialog->findChild<QPushButton *>("buttonApply");
            // First calculation with no target written, to get the explanation instead of a
            // result.
            QTest::mouseClick(dialog->findChild<QPushButton *>("buttonCalculate"), Qt::LeftButton);
            before = dialog->outcome();
            // Written in Spanish notation: the dot groups thousands, so the target is fifteen
            // hundred and not one and a half.
            dialog->findChild<QLineEdit *>("editTarget")->setText("1.500");
            QTest::mouseClick(dialog->findChild<QPushButton *>("buttonCalculate"), Qt::LeftButton);
            after = dialog->outcome();
            QTest::mouseClick(apply, Qt::LeftButton);
        });
        QTest::mouseClick(form.contractSummary()->adjustButton(), Qt::LeftButton);
        // The checks are out here because a failed QVERIFY returns from the function it stands in;
        // inside the lambda it would leave just the lambda and the test would go on.
        QVERIFY2(before.contains("Escriba el importe"), qPrintable(before));
        QVERIFY2(after.contains("PEM: 1.043,50 € → 1.500,00 €"), qPrintable(after));
        // The lines have neither profit nor discount, so the selling price of the form equals the
        // adjusted total.
        QCOMPARE(form.contractSummary()->shown().pem, 1500.0);
        QCOMPARE(form.price(), 1500.0);
        QVERIFY(form.needsave());
    }

    // Two windows on one budget: the second save is refused and asked about; cancelling keeps
    // the changes unsaved, "Guardar como copia" makes them a new budget that the tab becomes,
    // and the first save's changes stay as they were.
    void aBudgetSavedMeanwhileIsNotOverwritten()
    {
        // The stored budget both windows will open. The form that made it is gone by then, so just
        // two copies compete.
        QString code;
        {
            formBudget form(QString(), 0);
            form.setCellText("MAT1", form.lineModel()->index(0, 0), C::Code);
            form.save();
            code = form.documentCode();
        }
        formBudget first(QString(), 0);
        formBudget second(QString(), 0);
        // Both are opened before either saves, so they start from the same stored version. The
        // save of the first makes the second's version old.
        first.openDocument(code);
        second.openDocument(code);
        first.form()->editTitle->setText("Lo de la primera");
        first.save();
        QVERIFY(first.lastSaveSucceeded());
        second.form()->editTitle->setText("Lo de la segunda");
        {
            // Cancel is the answer that gives up the save: the edit stays pending in the second
            // window and the stored title stays that of the first.
            MessageRecorder cancel(QMessageBox::Cancel);
            second.save();
            QCOMPARE(cancel.messages().size(), 1);
            // The question begins by telling that another user saved and gives the time. Two
            // buttons carry a text of their own, checked here by position.
            const Prompts::Message asked = cancel.messages().first();
            QVERIFY2(asked.text.startsWith("Otro usuario") && asked.text.contains("a las"),
                     qPrintable(asked.text));
            QCOMPARE(asked.buttonTexts.size(), 2);
            QCOMPARE(asked.buttonTexts.at(0).second, QString("Ver sus cambios"));
            QCOMPARE(asked.buttonTexts.at(1).second, QString("Guardar como copia"));
        }
        QVERIFY(!second.lastSaveSucceeded());
        QVERIFY(second.needsave());
        BudgetDAO::Data stored;
        QVERIFY(BudgetDAO::readByCode(code, stored));
        QCOMPARE(stored.title, QString("Lo de la primera"));
        {
            // "Ver sus cambios": what was stored, in a tab of its own.
            MessageRecorder open(QMessageBox::Open);
            // The save opens what is stored as a tab of the main window. It must be a different
            // form from the second one, whose own changes are still pending after looking.
            second.save();
            auto *theirs = qobject_cast<formBudget *>(m_window->workArea()->currentWidget());
            QVERIFY(theirs && theirs != &second);
            QCOMPARE(theirs->form()->editTitle->text(), QString("Lo de la primera"));
            QVERIFY(second.needsave());
            theirs->closeDocument();
        }
        {
            MessageRecorder copy(QMessageBox::Save);
            second.save();
            QCOMPARE(copy.messages().size(), 2); // the question, then where the copy went
        }
        QVERIFY(second.lastSaveSucceeded());
        // The copy gets a new code and the second window goes on with it. The original is read
        // again to show that it was not written.
        QVERIFY(second.documentCode() != code);
        QVERIFY(!second.needsave());
        QVERIFY(BudgetDAO::readByCode(code, stored));
        QCOMPARE(stored.title, QString("Lo de la primera"));
        BudgetDAO::Data copy;
        QVERIFY(BudgetDAO::readByCode(second.documentCode(), copy));
        QCOMPARE(copy.title, QString("Lo de la segunda"));
        QCOMPARE(BudgetDAO::getLines(copy.code).size(), 1);
        // The tab is the copy now: saving it again goes through.
        second.form()->editTitle->setText("Lo de la segunda, otra vez");
        // No question this time: the window now compares with the copy it saved itself, not with
        // the version it first opened.
        MessageRecorder none;
        second.save();
        QVERIFY(second.lastSaveSucceeded());
        QVERIFY(none.messages().isEmpty());
        // And the first window, which saved last over its own, saves on.
        first.form()->editTitle->setText("Lo de la primera, otra vez");
        // The copy left the original's stored version alone, so the first window still holds the
        // latest one and can save without being asked.
        first.save();
        QVERIFY(first.lastSaveSucceeded());
    }

    // A quantity typed on a line measured by its sheet asks, once the commit is over (never
    // inside it): no keeps the sheet and its quantity, yes drops the sheet for the typed
    // quantity.
    void typingOverASheetAsks()
    {
        // Works with a bare model and delegate, without a form, to look at the moment of the
        // commit on its own.
        TreeModel m(TreeModel::budgetHeaders(), QString());
        const QModelIndex index = m.index(0, C::Quantity);
        MeasureRow row;
        // Units 3 and length 1.5, with the other two factors absent: the quantity is 3 × 1.5 =
        // 4.5. An absent factor is left out of the product.
        row.factors = {3.0, 1.5, {}, {}};
        QVERIFY(m.setMeasures(index, {row}));
        QCOMPARE(m.data(index, Qt::EditRole).toDouble(), 4.5);
        ItemQuantityDelegate delegate(-1e12, 1e12);
        QWidget host;
        // The order of the answers matters: no keeps the sheet, so the second round still has one
        // to ask about. With yes first, the second round would find no sheet and no question.
        for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
            auto *editor = qobject_cast<QLineEdit *>(
                delegate.createEditor(&host, QStyleOptionViewItem(), index));
            delegate.setEditorData(editor, index);
            editor->selectAll();
            QTest::keyClicks(editor, "7");
            MessageRecorder recorder(answer);
            delegate.setModelData(editor, &m, index);
            // Straight after the commit nothing has been asked and the cell still shows 4.5. The
            // question is raised later from the event loop, which QTRY_COMPARE keeps running until
            // it arrives.
            QVERIFY(recorder.messages().isEmpty());
            QCOMPARE(m.data(index, Qt::EditRole).toDouble(), 4.5);
            QTRY_COMPARE(recorder.messages().size(), 1);
            QVERIFY(recorder.texts().join(' ').contains("medición"));
            // On yes the sheet goes and the typed 7 becomes the quantity; on no both stay as they
            // were.
            const bool dropped = answer == QMessageBox::Yes;
            QCOMPARE(m.hasMeasures(index), !dropped);
            QCOMPARE(m.data(index, Qt::EditRole).toDouble(), dropped ? 7.0 : 4.5);
        }
        // Without a sheet nothing is asked.
        auto *editor =
            qobject_cast<QLineEdit *>(delegate.createEditor(&host, QStyleOptionViewItem(), index));
        delegate.setEditorData(editor, index);
        editor->selectAll();
        QTest::keyClicks(editor, "8");
        MessageRecorder recorder;
        // The typed quantity is written during the commit itself, so no event loop is needed
        // before reading the 8.
        delegate.setModelData(editor, &m, index);
        QVERIFY(recorder.messages().isEmpty());
        QCOMPARE(m.data(index, Qt::EditRole).toDouble(), 8.0);
    }

    // The second save has to write over the first budget and not add another. The rows are counted
    // with SQL, so a duplicate header would be seen even if the form did not know about it.
    void savingAgainUpdatesTheSameBudget()
    {
        formBudget form(QString(), 0);
        TreeModel *m = form.lineModel();
        form.setCellText("1", m->index(0, 0), C::Quantity);
        form.setCellText("MAT1", m->index(0, 0), C::Code);
        form.save();
        form.form()->editTitle->setText("Título nuevo");
        form.setCellText("MO1", m->index(1, 0), C::Code);
        QVERIFY(form.needsave());
        form.save();
        QVERIFY(form.lastSaveSucceeded());
        DatabaseProbe probe(companyPath());
        QCOMPARE(probe.scalar("SELECT COUNT(*) FROM SALEPROPOSAL").toInt(), 1);
        QCOMPARE(probe.scalar("SELECT TITLE FROM SALEPROPOSAL").toString(),
                 QString("Título nuevo"));
        QCOMPARE(BudgetDAO::getLines(form.documentCode()).size(), 2);
    }

    // The indirect costs set in the "Ficha" price every unit of work at its direct cost plus
    // them: a simple one at once, a composed one as its lines add up; a code typed on a unit
    // of work comes at the catalogue's cost plus CI; the budget keeps them.
    void indirectCostsFromTheFicha()
    {
        // A chapter with a composed and a simple unit of work is followed through rates of 5, 0
        // and 3 %. The extra cost is rounded to the cent on the unit price, before multiplying by
        // the quantity.
        QString code;
        {
            formBudget form(QString(), 0);
            TreeModel *m = form.lineModel();
            const QModelIndex chapter = m->index(0, 0);
            form.setCellText("Albañilería", chapter, C::Title);
            m->insertRows(0, 2, chapter);
            const QModelIndex wall = m->index(0, 0, chapter);
            form.setCellText("COMP", wall, C::Code); // 2 × 10,25 + 0,5 × 18,5 + 0,1 × 45
            form.setCellText("10", wall, C::Quantity);
            const QModelIndex hours = m->index(1, 0, chapter);
            form.setCellText("MO1", hours, C::Code);
            form.setCellText("8", hours, C::Quantity);
            QCOMPARE(number(m, wall, C::UnitPrice), 34.25);
            QCOMPARE(number(m, hours, C::UnitPrice), 18.5);

            form.form()->editIndirectCosts->setValue(5);
            // 5 % of 34.25 is 1.7125, added as 1.71; 5 % of 18.5 is 0.925, added as 0.93.
            QCOMPARE(number(m, wall, C::UnitPrice), 35.96);  // 34,25 + 1,71
            QCOMPARE(number(m, hours, C::UnitPrice), 19.43); // 18,50 + 0,93
            // A part inside a unit of work keeps its direct cost. If the rate were applied to it
            // too, the costs would be counted twice in the wall.
            QCOMPARE(number(m, m->index(0, 0, wall), C::UnitPrice), 10.25);
            // 10 × 35.96 = 359.60 and 8 × 19.43 = 155.44: the totals start from the rounded unit
            // prices.
            QCOMPARE(form.cost(), 359.6 + 155.44);
            QVERIFY(form.needsave());
            // A line added while the rate is already in force, to see that the lookup itself
            // applies it: 5 % of 10.25 is 0.5125, added as 0.51.
            m->insertRows(2, 1, chapter);
            form.setCellText("MAT1", m->index(2, 0, chapter), C::Code);
            QCOMPARE(number(m, m->index(2, 0, chapter), C::UnitPrice), 10.76); // 10,25 + 0,51
            // Back to none, the direct costs come back.
            form.form()->editIndirectCosts->setValue(0);
            QCOMPARE(number(m, hours, C::UnitPrice), 18.5);
            QCOMPARE(number(m, m->index(2, 0, chapter), C::UnitPrice), 10.25);
            form.form()->editIndirectCosts->setValue(3);
            form.save();
            QVERIFY(form.lastSaveSucceeded());
            code = form.documentCode();
        }
        BudgetDAO::Data stored;
        QVERIFY(BudgetDAO::readByCode(code, stored));
        QCOMPARE(stored.indirectCosts, 3.0);
        formBudget opened(QString(), 0);
        opened.openDocument(code);
        // Working out prices with the stored rate while opening must not make the budget look
        // edited.
        QVERIFY(!opened.needsave());
        QCOMPARE(opened.form()->editIndirectCosts->value(), 3.0);
        const QModelIndex chapter = opened.lineModel()->index(0, 0);
        // 3 % of 34.25 is 1.0275, rounded to 1.03. For the hours, 0.555 is a half cent and has to
        // go up to 0.56.
        QCOMPARE(number(opened.lineModel(), opened.lineModel()->index(0, 0, chapter), C::UnitPrice),
                 35.28); // 34,25 + 1,03
        QCOMPARE(number(opened.lineModel(), opened.lineModel()->index(1, 0, chapter), C::UnitPrice),
                 19.06); // 18,50 + 0,56 (0,555)
    }

    // What the form does not show (the description a file gave, the indirect costs and the
    // file's decimals) is saved as it was, by either kind of save.
    void whatTheFormDoesNotShowIsKept_data()
    {
        QTest::addColumn<bool>("moveLines"); // a whole save instead of the changed lines
        QTest::newRow("changed lines") << false;
        QTest::newRow("whole save") << true;
    }
    void whatTheFormDoesNotShowIsKept()
    {
        QFETCH(bool, moveLines);
        QString code;
        {
            // The form that creates the budget ends with this block, so it cannot write over the
            // header fields changed below.
            formBudget form(QString(), 0);
            TreeModel *m = form.lineModel();
            form.setCellText("2", m->index(0, 0), C::Quantity);
            form.setCellText("MAT1", m->index(0, 0), C::Code);
            form.save();
            QVERIFY(form.lastSaveSucceeded());
            code = form.documentCode();
        }
        BudgetDAO::Data stored;
        QVERIFY(BudgetDAO::readByCode(code, stored));
        // Written straight to the stored header, as an import could leave them. The rate does
        // reach the form, while the description and the decimals have to be carried along by it
        // unseen.
        stored.description = "Reforma de la planta baja, según proyecto.";
        stored.indirectCosts = 3.5;
        stored.fileDecimals = "3 2 2 3 3 2";
        QVERIFY(BudgetDAO::update(stored));

        formBudget form(QString(), 0);
        form.openDocument(code);
        TreeModel *m = form.lineModel();
        form.form()->editTitle->setText("Otro título");
        // An inserted row at the top shifts the stored line, which forces a whole save. A new
        // quantity leaves the lines where they are, and the save then writes what changed. Both
        // ways have to carry the hidden header fields.
        if (moveLines)
            m->insertRows(0, 1);
        else
            form.setCellText("3", m->index(0, 0), C::Quantity);
        form.save();
        QVERIFY(form.lastSaveSucceeded());
        BudgetDAO::Data again;
        QVERIFY(BudgetDAO::readByCode(code, again));
        QCOMPARE(again.title, QString("Otro título"));
        QCOMPARE(again.description, stored.description);
        QCOMPARE(again.indirectCosts, 3.5);
        QCOMPARE(again.fileDecimals, stored.fileDecimals);
    }

    void aFailedSaveKeepsWhatWasStored()
    {
        // Covers two ways a save can go wrong: the code was taken in the meantime, which is solved
        // by choosing another, and the database refuses a line, which must leave the stored budget
        // as it was.
        formBudget first(QString(), 0);
        first.setCellText("1", first.lineModel()->index(0, 0), C::Quantity);
        first.setCellText("MAT1", first.lineModel()->index(0, 0), C::Code);
        first.save();
        const QString code = first.documentCode();

        // A second new budget that proposed the same code before the first was saved takes the
        // next free code, and the user is told which.
        formBudget second(QString(), 0);
        // Puts the form in the state of one that proposed this code before the other was saved. It
        // is still a new budget, so the stored one must not be overwritten.
        second.form()->editCode->setText(code);
        second.setCellText("MO1", second.lineModel()->index(0, 0), C::Code);
        {
            MessageRecorder messages;
            second.save();
            QCOMPARE(messages.messages().size(), 1);
            QVERIFY2(messages.texts().first().contains(
                         QString("con el código «%1»; este se ha guardado con el código «%2»")
                             .arg(code, second.documentCode())),
                     qPrintable(messages.texts().first()));
        }
        QVERIFY(second.lastSaveSucceeded());
        QVERIFY(second.documentCode() != code);
        QCOMPARE(second.form()->editCode->text(), second.documentCode());
        // Each code holds its own line, MO1 and MAT1, so the two budgets were not mixed.
        QCOMPARE(BudgetDAO::getLines(second.documentCode()).first().elementCode, QString("MO1"));
        QCOMPARE(BudgetDAO::getLines(code).first().elementCode, QString("MAT1"));

        // A line the database refuses half-way: nothing of the new version is kept.
        QVERIFY(DatabaseProbe(companyPath())
                    .exec("CREATE TRIGGER boom BEFORE INSERT ON SALEPROPOSALDATA WHEN "
                          "NEW.ELEMENT_CODE = 'BOOM' BEGIN SELECT RAISE(ABORT, 'no'); END"));
        first.form()->editTitle->setText("Cambiado");
        // MO1 comes before BOOM, so part of the new version may already be written when the
        // refusal arrives and has to be undone with the rest.
        first.setCellText("MO1", first.lineModel()->index(1, 0), C::Code);
        first.setCellText("BOOM", first.lineModel()->index(2, 0), C::Code);
        {
            MessageRecorder messages;
            first.save();
            QCOMPARE(messages.messages().size(), 1);
        }
        // The form keeps its edits as pending after the one message, so the user can correct the
        // line and save again.
        QVERIFY(first.needsave());
        const QVector<BudgetDAO::LineData> stored = BudgetDAO::getLines(code);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().elementCode, QString("MAT1"));
        BudgetDAO::Data header;
        QVERIFY(BudgetDAO::readByCode(code, header));
        // The first save had no title. Finding it still empty shows that the header was undone
        // together with the lines.
        QVERIFY(header.title.isEmpty());
    }

    // Profit is added on the cost, but the margin is measured on the price: 80 with 25 % gives
    // 100, and the margin is (100 - 80) / 100 = 20 %.
    void totalsAndMarginFollowTheLines()
    {
        formBudget form(QString(), 0);
        TreeModel *m = form.lineModel();
        QCOMPARE(form.form()->editProfit->text(), QString("0,00 %"));
        const QModelIndex row = m->index(0, 0);
        form.setCellText("1", row, C::Quantity);
        form.setCellText("80", row, C::UnitPrice);
        form.setCellText("25", row, C::Profit);
        QCOMPARE(form.form()->editCost->text(), QString("80,00 €"));
        QCOMPARE(form.form()->editPrice->text(), QString("100,00 €"));
        QCOMPARE(form.form()->editProfit->text(), QString("20,00 %"));
        // A full discount makes the price 0, and the margin is then shown as 0,00 % instead of a
        // division by zero.
        form.setCellText("100", row, C::Discount);
        QCOMPARE(form.form()->editProfit->text(), QString("0,00 %")); // price 0
        form.setCellText("0", row, C::Discount);
        form.setCellText("MO1", m->index(1, 0), C::Code);
        form.setCellText("2", m->index(1, 0), C::Quantity);
        // The summary is worked out when its tab shows, and follows the lines while it does.
        form.form()->tabWidget->setCurrentWidget(form.form()->tabSumary);
        // The MO1 line is counted as a service, 2 × 18.5 = 37, and the line without a code as a
        // product, so the total cost is 80 + 37 = 117.
        QCOMPARE(form.form()->editSumServicesCost->text(), QString("37,00 €"));
        QCOMPARE(form.form()->editSumProductsSale->text(), QString("100,00 €"));
        QCOMPARE(form.form()->editSumTotalCost->text(), QString("117,00 €"));
        // Changed with the summary in view: 3 × 18.5 = 55.5 has to appear without leaving the tab.
        form.setCellText("3", m->index(1, 0), C::Quantity);
        QCOMPARE(form.form()->editSumServicesCost->text(), QString("55,50 €"));
        // Now changed while the summary is out of sight. Coming back to the tab has to work it out
        // again and not show the old 55.5.
        form.form()->tabWidget->setCurrentWidget(form.form()->tabBudget);
        form.setCellText("2", m->index(1, 0), C::Quantity);
        form.form()->tabWidget->setCurrentWidget(form.form()->tabSumary);
        QCOMPARE(form.form()->editSumServicesCost->text(), QString("37,00 €"));
        QCOMPARE(form.form()->editSumTotalCost->text(), QString("117,00 €"));
    }

    // A header field and a cell of the tree mark the budget independently, hence two forms.
    // Closing the document drops the pending state, so a closed form does not ask to be saved.
    void whatMarksTheBudgetAsChanged()
    {
        formBudget form(QString(), 0);
        QVERIFY(!form.needsave());
        form.form()->editTitle->setText("x");
        QVERIFY(form.needsave());
        formBudget other(QString(), 0);
        other.setCellText("3", other.lineModel()->index(0, 0), C::Quantity);
        QVERIFY(other.needsave());
        other.closeDocument();
        QVERIFY(!other.needsave());
    }

    // Opening a document fills the tree again, and a code typed afterwards still has to be looked
    // up. The line goes in at row 1, below the stored one, and the save has to store both under
    // the same code.
    void codesAreLookedUpInALoadedBudgetToo()
    {
        formBudget form(QString(), 0);
        form.setCellText("MAT1", form.lineModel()->index(0, 0), C::Code);
        form.save();
        formBudget opened(QString(), 0);
        opened.openDocument(form.documentCode());
        TreeModel *m = opened.lineModel();
        m->insertRows(1, 1);
        opened.setCellText("MO1", m->index(1, 0), C::Code);
        QCOMPARE(cell(m, m->index(1, 0), C::Title), QString("Oficial"));
        opened.form()->editTitle->setText("Editado");
        opened.save();
        BudgetDAO::Data header;
        QVERIFY(BudgetDAO::readByCode(form.documentCode(), header));
        QCOMPARE(header.title, QString("Editado"));
        QCOMPARE(BudgetDAO::getLines(form.documentCode()).size(), 2);
    }

    // Saved, a budget keeps the state chosen, its tab takes its code and title, and the status
    // bar says it was saved.
    void aSavedBudgetIsNamedAndSaysSo()
    {
        // Made by the main window, because the tab title and the status bar message belong to it.
        formBudget *form = m_window->createFormBudget();
        form->form()->editTitle->setText("Reforma baño");
        form->form()->comboState->setCurrentText("Aceptado");
        QVERIFY(form->needsave());
        form->save();
        QVERIFY(form->lastSaveSucceeded());
        BudgetDAO::Data header;
        QVERIFY(BudgetDAO::readByCode(form->documentCode(), header));
        QCOMPARE(header.state, QString("Aceptado"));
        // Choosing the state by its text stores three things: the text, its number 3, and the
        // current date as the day of acceptance.
        QCOMPARE(header.stateNumber, 3);
        QCOMPARE(header.acceptedAt, QDate::currentDate());
        const QString name = form->documentCode() + " Reforma baño";
        QCOMPARE(m_window->workArea()->tabText(m_window->workArea()->indexOf(form)), name);
        QCOMPARE(m_window->statusBar()->currentMessage(),
                 QString("Presupuesto «%1» guardado.").arg(name));
        // removeTab() takes the page out of the tab widget without deleting it, so the form is
        // deleted here by hand.
        m_window->workArea()->removeTab(m_window->workArea()->indexOf(form));
        delete form;
    }

    // A number cell's editor starts from what the cell holds, at full precision, writes back
    // only what was typed, and says so when what was typed cannot be taken.
    // On a laptop's 1366 × 768 and on 1920 × 1080, with the docks as they first open: the
    // budget tree shows number, code, title, unit, quantity, price and amount with no sideways
    // scrolling and none of them cut; the element form shows its description; no label, box or
    // button of either form is narrower than its text.
    void theFormsFitTheScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("1366 × 768") << QSize(1366, 768);
        QTest::newRow("1920 × 1080") << QSize(1920, 1080);
    }
    void theFormsFitTheScreen()
    {
        QFETCH(QSize, screen);
        QSettings *settings = MApplication::instance()->settings();
        // Remembered window layout and column widths are cleared, so the test measures what a user
        // sees the first time and not what an earlier test left.
        settings->remove("window");
        settings->remove("columns");
        MainWindow window;
        // A second window takes the place of the shared one while this test runs. It is a local
        // object, so the shared one has to be put back before the function ends.
        MApplication::instance()->setMainWindow(&window);
        window.resize(screen);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setCompany("Pantalla S.L.");

        formBudget *budget = window.createFormBudget();
        budget->form()->tabWidget->setCurrentIndex(1);
        TreeModel *m = budget->lineModel();
        budget->setCellText("Estructura y cerramientos de la nave", m->index(0, 0), C::Title);
        m->insertRows(0, 2, m->index(0, 0));
        const QModelIndex crane = m->index(0, 0, m->index(0, 0));
        budget->setCellText("CARO", crane, C::Code);
        budget->setCellText("500", crane, C::Quantity);
        const QModelIndex bricks = m->index(1, 0, m->index(0, 0));
        budget->setCellText("MAT1", bricks, C::Code);
        budget->setCellText("1234.5", bricks, C::Quantity);
        // 500 × 12345.67 = 6172835.00 and 1234.5 × 10.25 = 12653.625, rounded to 12653.63. The
        // chapter shows the sum, an amount of seven figures that puts the width of the total
        // column to the test.
        QCOMPARE(cell(m, m->index(0, 0), C::TotalPrice).toDouble(), 6172835.0 + 12653.63);
        QMTreeView *view = budget->form()->treeView;
        view->expandAll();
        QCoreApplication::processEvents();
        // The display role gives the position of the line in the tree, 1.2 for the second child of
        // the first chapter, even where the stored index is empty.
        QCOMPARE(m->index(0, C::Index).data().toString(), QString("1"));
        QCOMPARE(m->index(1, C::Index, m->index(0, 0)).data().toString(), QString("1.2"));

        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
        // No tab of the budget asks the window for more than the screen has.
        QVERIFY2(window.minimumSizeHint().height() <= screen.height(),
                 qPrintable(QString::number(window.minimumSizeHint().height())));
        QVERIFY(window.height() <= screen.height());
        for (int column :
             {C::Index, C::Code, C::Title, C::Unit, C::Quantity, C::UnitPrice, C::TotalPrice}) {
            const QString name = m->headerData(column, Qt::Horizontal).toString();
            QVERIFY2(!view->isColumnHidden(column), qPrintable(name));
            // The title is left out of the comparison with its contents; it has to keep at least
            // 150 pixels, checked after the loop.
            if (column == C::Title)
                continue;
            // Two widths are needed, that of the widest cell and that of the heading, as either
            // may be the larger.
            QVERIFY2(view->columnWidth(column) >= widestCell(view, column), qPrintable(name));
            QVERIFY2(view->columnWidth(column) >= view->header()->sectionSizeHint(column),
                     qPrintable(name));
        }
        QVERIFY(view->columnWidth(C::Title) >= 150);
        // What is cut is collected from tab to tab and checked at the end, so a failure names the
        // cut texts of several forms together instead of stopping at the first.
        QStringList headings = cutHeadings(view->header());
        QStringList cut = cutTexts(budget);
        // The other tab is brought to the front before measuring, and the events are processed so
        // that its layout is up to date.
        budget->form()->tabWidget->setCurrentIndex(0);
        QCoreApplication::processEvents();
        cut += cutTexts(budget);

        window.openInTab(window.createFormProduct(), "MAT1");
        auto *element = qobject_cast<formProduct *>(window.workArea()->currentWidget());
        QVERIFY(element);
        QCoreApplication::processEvents();
        QWidget *viewport = element->form()->scrollArea->viewport();
        // The field's position is translated to the coordinates of the scrolled viewport, so it
        // tells what is seen without scrolling. Its top left corner must be inside, with at least
        // 60 pixels of height from there to the lower edge.
        const QRect description(element->form()->editDescription->mapTo(viewport, QPoint()),
                                element->form()->editDescription->size());
        QVERIFY2(viewport->rect().contains(description.topLeft()) &&
                     viewport->rect().bottom() - description.top() >= 60,
                 "the description is below what the form shows");
        cut += cutTexts(element);
        element->form()->tabWidget->setCurrentIndex(1);
        QCoreApplication::processEvents();
        headings += cutHeadings(element->form()->treeView->header());
        QCOMPARE(element->form()->treeView->horizontalScrollBar()->maximum(), 0);
        // The lists' headings too, whatever their dock shows of them.
        for (QDockWidget *dock : window.companyDocks()) {
            for (QTableView *list : dock->findChildren<QTableView *>())
                headings += cutHeadings(list->horizontalHeader());
        }
        QVERIFY2(headings.isEmpty(), qPrintable(headings.join(", ")));
        formThird *third = window.createFormThird();
        QCoreApplication::processEvents();
        cut += cutTexts(third);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(", ")));

        MApplication::instance()->setMainWindow(m_window);
    }

    // The widths, order and hidden columns the user leaves in the budget tree and in the
    // lists of elements and budgets are those the next ones open with.
    void theColumnsAreKeptAsTheUserLeftThem()
    {
        QSettings *settings = MApplication::instance()->settings();
        settings->remove("columns");
        // Leaves three marks on a header: an odd width that a default is unlikely to match,
        // section 1 moved to the front, and section 2 hidden. The next lambda looks for the three
        // together, by logical section, so the move does not confuse it.
        auto leave = [](QHeaderView *header) {
            header->resizeSection(1, 151);
            header->moveSection(1, 0);
            header->hideSection(2);
        };
        auto kept = [](QHeaderView *header) {
            return header->sectionSize(1) == 151 && header->visualIndex(1) == 0 &&
                   header->isSectionHidden(2);
        };
        {
            formBudget budget(QString(), 0);
            formElementList elements;
            FormBudgetList budgets(nullptr);
            // Checked before the change, so that finding the marks later can be put down to what
            // was remembered and not to the defaults.
            QVERIFY(!kept(budget.form()->treeView->header()));
            QVERIFY(!kept(elements.form()->tableView->horizontalHeader()));
            leave(budget.form()->treeView->header());
            leave(elements.form()->tableView->horizontalHeader());
            leave(budgets.findChild<QTableView *>()->horizontalHeader());
            // Lets queued work from the header changes run before the block ends and the three
            // widgets are destroyed.
            QCoreApplication::processEvents();
        }
        formBudget budget(QString(), 0);
        formElementList elements;
        FormBudgetList budgets(nullptr);
        QVERIFY(kept(budget.form()->treeView->header()));
        QVERIFY(kept(elements.form()->tableView->horizontalHeader()));
        QVERIFY(kept(budgets.findChild<QTableView *>()->horizontalHeader()));
        // Filled again, the list keeps them.
        elements.updateList();
        QVERIFY(kept(elements.form()->tableView->horizontalHeader()));
        // Forgets the odd layout, so the next tests open with the default columns.
        settings->remove("columns");
    }

    // Saving a stored budget writes only the lines that changed while none moved, and then the
    // stored rows are exactly those a whole save writes; an edit that moves lines (inserted,
    // removed, made blank, a composed code's parts) saves the whole budget.
    void aSaveWritesWhatChanged_data()
    {
        // Each row names an edit, whether it can be saved in place, and who stored the budget at
        // first. The edit names are compared as text in the test, so a new one needs its own
        // branch there.
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<bool>("byForm"); // stored by the form, or by the data layer directly
        QTest::newRow("a line's quantity") << "leaf quantity" << true << true;
        QTest::newRow("a chapter's quantity") << "chapter quantity" << true << true;
        QTest::newRow("a title") << "title" << true << true;
        QTest::newRow("a chapter's profit") << "chapter profit" << true << true;
        QTest::newRow("a price") << "price" << true << true;
        QTest::newRow("nothing") << "nothing" << true << true;
        QTest::newRow("chapter prices stored as 0 elsewhere") << "nothing" << true << false;
        QTest::newRow("a line inserted") << "insert" << false << true;
        QTest::newRow("a line removed") << "remove" << false << true;
        QTest::newRow("a line made blank") << "blank" << false << true;
        QTest::newRow("a composed code") << "composed" << false << true;
    }
    void aSaveWritesWhatChanged()
    {
        QFETCH(QString, edit);
        QFETCH(bool, inPlace);
        QFETCH(bool, byForm);
        // Two chapters with three lines each, eight stored rows in all. The quantities and prices
        // differ from line to line (1.5, 2.5, 3.5 and 10.25, 11.25, 12.25), so a row written in
        // the wrong place would be noticed.
        BudgetDocument stored;
        stored.header.type = "PR";
        stored.header.code = "(PRO7)";
        stored.header.title = "Obra";
        stored.header.customerCode = "";
        stored.header.customerName = "";
        for (int c = 0; c < 2; ++c) {
            BudgetLine chapter;
            // The chapter is given no price. The form works it out from the lines, but a document
            // saved directly by the data layer keeps it as it is here, which is what the byForm =
            // false row relies on.
            chapter.title = QString("Capítulo %1").arg(c + 1);
            chapter.quantity = 1;
            for (int l = 0; l < 3; ++l) {
                BudgetLine line;
                line.code = l == 1 ? "MAT1" : "MO1";
                line.type = l == 1 ? "MT" : "MO";
                line.title = QString("Línea %1.%2").arg(c + 1).arg(l + 1);
                line.unit = "m2";
                line.quantity = 1.5 + l;
                line.unitPrice = 10.25 + l;
                chapter.children.append(line);
            }
            stored.lines.append(chapter);
        }
        if (byForm) {
            formBudget first(QString(), 0);
            first.form()->editCode->setText("(PRO7)");
            first.form()->editTitle->setText("Obra");
            // Loading the lines into the tree of a new form means that the stored version comes
            // from the form's own save, chapter sums included.
            BudgetLines::load(*first.lineModel(), stored.lines);
            first.save();
            QVERIFY(first.lastSaveSucceeded());
        } else {
            QVERIFY(BudgetDAO::save(stored, QString(), nullptr));
        }

        formBudget form(QString(), 0);
        form.openDocument("(PRO7)");
        TreeModel *m = form.lineModel();
        // The edits fall mainly on the second chapter and its last line, so there are earlier rows
        // that an in-place save has to leave alone.
        const QModelIndex chapter = m->index(1, 0);
        const QModelIndex leaf = m->index(2, 0, chapter);
        if (edit == "leaf quantity")
            form.setCellText("4.25", leaf, C::Quantity);
        else if (edit == "chapter quantity")
            form.setCellText("3", chapter, C::Quantity);
        else if (edit == "title")
            form.setCellText("Otro título", leaf, C::Title);
        else if (edit == "chapter profit")
            form.setCellText("12", chapter, C::Profit);
        else if (edit == "price")
            form.setCellText("99.5", leaf, C::UnitPrice);
        else if (edit == "insert") {
            m->insertRows(1, 1, chapter);
            form.setCellText("MQ1", m->index(1, 0, chapter), C::Code);
            form.setCellText("2", m->index(1, 0, chapter), C::Quantity);
        } else if (edit == "remove")
            m->removeRows(0, 1, chapter);
        else if (edit == "blank") {
            // Clearing the filled columns makes the line blank. Blank lines are not stored, so the
            // ones after it move up and the save cannot be done in place.
            for (int column : C::filledColumns)
                form.setCellText(QString(), m->index(0, 0, chapter), column);
        } else if (edit == "composed")
            form.setCellText("COMP", leaf, C::Code);
        // places is set when lines have moved. It has to be looked at before save(), which resets
        // it.
        QCOMPARE(!m->changesSinceStored().places, inPlace);
        // Written in place, the stored rows stay the same rows (a whole save makes new ones).
        auto rowids = [] {
            QStringList ids;
            QSqlQuery q(Connections::company());
            Transaction reading(Connections::company(), Transaction::Kind::Read);
            q.exec("SELECT rowid FROM SALEPROPOSALDATA WHERE SALEDOCUMENT_CODE = '(PRO7)' "
                   "ORDER BY ID");
            while (q.next())
                ids << q.value(0).toString();
            return ids;
        };
        // The rowids are taken before the save. Updated rows keep theirs, while rows deleted and
        // inserted again get others, which tells the two kinds of save apart from outside.
        const QStringList rowsBefore = rowids();
        const int changed = int(m->changesSinceStored().lines.size());
        // A budget stored by the form has nothing pending when opened. One stored directly has its
        // two chapters with prices that differ from their sums, so two lines are pending before
        // any edit.
        if (edit == "nothing")
            QCOMPARE(changed, byForm ? 0 : 2); // both chapters' prices are sums
        else if (inPlace)
            QVERIFY(changed >= 1 && changed <= 4); // the line and its chapter's sums
        form.save();
        QVERIFY(form.lastSaveSucceeded());
        // The save becomes the new reference: with no further edit there is nothing left to write.
        QVERIFY(!m->changesSinceStored().places && m->changesSinceStored().lines.empty());
        QCOMPARE(rowids() == rowsBefore, inPlace);

        // What is stored is what a whole save of the form's lines writes.
        const QVector<BudgetDAO::LineData> expected =
            BudgetRows::of("(PRO7)", 1, BudgetLines::lines(*m));
        const QVector<BudgetDAO::LineData> got = BudgetDAO::getLines("(PRO7)");
        QCOMPARE(got.size(), expected.size());
        // Compared field by field and in order, so a failure points at the field that differs.
        for (int i = 0; i < got.size(); ++i) {
            const BudgetDAO::LineData &a = got.at(i), &b = expected.at(i);
            QCOMPARE(a.id, b.id);
            QCOMPARE(a.elementIndex, b.elementIndex);
            QCOMPARE(a.nodeIndex, b.nodeIndex);
            QCOMPARE(a.elementCode, b.elementCode);
            QCOMPARE(a.elementType, b.elementType);
            QCOMPARE(a.elementTitle, b.elementTitle);
            QCOMPARE(a.elementDescription, b.elementDescription);
            QCOMPARE(a.unitAmount, b.unitAmount);
            QCOMPARE(a.totalAmount, b.totalAmount);
            QCOMPARE(a.unit, b.unit);
            QCOMPARE(a.price, b.price);
            QCOMPARE(a.benefit, b.benefit);
            QCOMPARE(a.discount, b.discount);
        }
        // Opened again, it is the budget the form showed, to the cent.
        formBudget again(QString(), 0);
        again.openDocument("(PRO7)");
        QCOMPARE(again.price(), form.price());
        QCOMPARE(again.cost(), form.cost());
    }

    void numberEditorCommitRules_data()
    {
        // The columns are the value in the cell, the keys typed, the value expected afterwards and
        // the number of messages. An empty text means that the editor is opened and closed without
        // typing.
        QTest::addColumn<QVariant>("held");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("messages");
        QTest::newRow("looked at, two million")
            << QVariant(2000000.0) << "" << QVariant(2000000.0) << 0;
        QTest::newRow("looked at, 1,125") << QVariant(1.125) << "" << QVariant(1.125) << 0;
        QTest::newRow("looked at, a deduction") << QVariant(-5.0) << "" << QVariant(-5.0) << 0;
        // The held value is text and has to stay text: a commit without typing must not even
        // change its type.
        QTest::newRow("looked at, as text") << QVariant("7.25") << "" << QVariant("7.25") << 0;
        QTest::newRow("all its decimals") << QVariant(0.0) << "3,14159" << QVariant(3.14159) << 0;
        QTest::newRow("a keypad dot") << QVariant(0.0) << "1.5" << QVariant(1.5) << 0;
        // A dot followed by three digits is read as grouping, so 1.234 is 1234, while 1.5 in the
        // row above is one and a half.
        QTest::newRow("thousands") << QVariant(0.0) << "1.234" << QVariant(1234.0) << 0;
        QTest::newRow("a negative quantity") << QVariant(3.0) << "-5" << QVariant(-5.0) << 0;
        QTest::newRow("two million") << QVariant(0.0) << "2000000" << QVariant(2000000.0) << 0;
        // Over the delegate's limit: the cell keeps its 3 and the user gets one message, the same
        // outcome as for text that is not a number.
        QTest::newRow("beyond a trillion")
            << QVariant(3.0) << "2000000000000" << QVariant(3.0) << 1;
        QTest::newRow("not a number") << QVariant(3.0) << "1,2,3" << QVariant(3.0) << 1;
        // The character \b stands for a Backspace on the selected text. An emptied editor stores
        // an empty string, not a zero, and says nothing.
        QTest::newRow("cleared") << QVariant(3.0) << "\b" << QVariant(QString("")) << 0;
    }
    void numberEditorCommitRules()
    {
        QFETCH(QVariant, held);
        QFETCH(QString, typed);
        QFETCH(QVariant, stored);
        QFETCH(int, messages);
        TreeModel m(TreeModel::budgetHeaders(), QString());
        // The value is set before the signal spy is made, so this write is not counted among those
        // of the commit.
        m.setData(m.index(0, C::Quantity), held);
        const double largest = ItemNumberDelegate::largest;
        ItemNumberDelegate delegate(-largest, largest);
        QWidget host;
        QStyleOptionViewItem option;
        const QModelIndex index = m.index(0, C::Quantity);
        auto *editor = qobject_cast<QLineEdit *>(delegate.createEditor(&host, option, index));
        QVERIFY(editor);
        delegate.setEditorData(editor, index);
        if (!typed.isEmpty()) {
            // The old contents are selected so that the typed text replaces them instead of being
            // added to them.
            editor->selectAll();
            if (typed == "\b")
                QTest::keyClick(editor, Qt::Key_Backspace);
            else
                QTest::keyClicks(editor, typed);
        }
        QSignalSpy written(&m, &QAbstractItemModel::dataChanged);
        MessageRecorder recorder;
        delegate.setModelData(editor, &m, index);
        // Told once the commit is over, never inside it.
        QVERIFY(recorder.messages().isEmpty());
        // The message waits in the event queue, so the queue has to be processed before the
        // messages are counted.
        QCoreApplication::processEvents();
        QCOMPARE(recorder.messages().size(), messages);
        QCOMPARE(m.data(index, Qt::EditRole), stored);
        if (typed.isEmpty() || messages > 0)
            QCOMPARE(written.count(), 0); // nothing is written back
    }

    // The numeric keypad's decimal key types the decimal comma.
    void theKeypadTypesADecimalComma()
    {
        TreeModel m(TreeModel::budgetHeaders(), QString());
        ItemNumberDelegate delegate(-1e12, 1e12);
        QWidget host;
        QStyleOptionViewItem option;
        const QModelIndex index = m.index(0, C::UnitPrice);
        auto *editor = qobject_cast<QLineEdit *>(delegate.createEditor(&host, option, index));
        delegate.setEditorData(editor, index);
        // The price cell starts empty, so the editor holds just what is typed. The dot key with
        // the keypad modifier arrives as a comma, and 12,5 is stored as 12.5.
        QTest::keyClicks(editor, "12");
        QTest::keyClick(editor, Qt::Key_Period, Qt::KeypadModifier);
        QTest::keyClicks(editor, "5");
        QCOMPARE(editor->text(), QString("12,5"));
        delegate.setModelData(editor, &m, index);
        QCOMPARE(m.data(index, Qt::EditRole).toDouble(), 12.5);
    }

    void anUnchangedCodeIsNotWrittenAgain()
    {
        // Writing a code in the form starts a lookup that may fill the line again or ask to
        // replace its parts. Opening the editor and leaving it with the same code must therefore
        // not write to the model at all, while a different code is written once.
        TreeModel m(TreeModel::budgetHeaders(), QString());
        m.setData(m.index(0, C::Code), "MAT1");
        ItemTextPopupDelegate delegate;
        QWidget host;
        QStyleOptionViewItem option;
        const QModelIndex index = m.index(0, C::Code);
        auto *editor = qobject_cast<MLineEditButton *>(delegate.createEditor(&host, option, index));
        QVERIFY(editor);
        QSignalSpy written(&m, &QAbstractItemModel::dataChanged);
        delegate.setEditorData(editor, index);
        QCOMPARE(editor->text(), QString("MAT1"));
        delegate.setModelData(editor, &m, index);
        QCOMPARE(written.count(), 0);
        editor->setText("MO1");
        delegate.setModelData(editor, &m, index);
        QCOMPARE(written.count(), 1);
        QCOMPARE(m.data(index).toString(), QString("MO1"));
    }

    void theUnitEditorListsTheCompanysUnits()
    {
        // The list comes from the units of the open company and has two columns. What is written
        // to the model is the text of the unit, here m3.
        TreeModel m(TreeModel::budgetHeaders(), QString());
        ItemComboboxDelegate delegate;
        QWidget host;
        QStyleOptionViewItem option;
        auto *combo =
            qobject_cast<QComboBox *>(delegate.createEditor(&host, option, m.index(0, C::Unit)));
        QVERIFY(combo);
        QVERIFY(combo->count() >= 10);
        QVERIFY(combo->findText("m2") >= 0);
        QCOMPARE(combo->model()->columnCount(), 2);
        combo->setCurrentText("m3");
        delegate.setModelData(combo, &m, m.index(0, C::Unit));
        QCOMPARE(m.data(m.index(0, C::Unit)).toString(), QString("m3"));
    }

    void thePopupPicksTheFirstSelectedCode()
    {
        // Opens the popup, selects two elements and presses its button; the edit has one field, so
        // a single code can be taken.
        MLineEditButton edit;
        edit.show();
        edit.onPopupShow();
        widgetComboboxPopupTable *popup = edit.popup();
        QVERIFY(popup);
        QVERIFY(popup->isVisible());
        QTableView *table = popup->form()->tableView;
        QAbstractItemModel *rows = table->model();
        QCOMPARE(rows->headerData(2, Qt::Horizontal).toString(), QString("Código"));
        // The rows are found by code, so the test does not depend on the order in which the table
        // lists them. The -1 tells that a code was not found.
        int mo = -1, mat = -1;
        for (int r = 0; r < rows->rowCount(); ++r) {
            const QString code = rows->index(r, 2).data().toString();
            if (code == "MO1")
                mo = r;
            if (code == "MAT1")
                mat = r;
        }
        QVERIFY(mo >= 0 && mat >= 0);
        QCOMPARE(rows->index(mat, 1).data().toString(), QString("Producto"));
        QCOMPARE(rows->index(mat, 4).data().toString(), QString("10,25 €"));
        QVERIFY(!rows->index(mat, 0).data(Qt::DecorationRole).isNull());
        // Select without Clear keeps what was selected before, so both rows end up selected. MO1
        // is selected first, and it is the one expected in the edit.
        table->selectionModel()->select(rows->index(mo, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        table->selectionModel()->select(rows->index(mat, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::mouseClick(popup->form()->buttonSelect, Qt::LeftButton);
        QCOMPARE(edit.text(), QString("MO1"));
        QVERIFY(!popup->isVisible());

        // Nothing selected: the text stays.
        table->clearSelection();
        // Called directly because the popup is already closed. An empty selection must not wipe
        // the code taken before.
        popup->SelectValues();
        QCOMPARE(edit.text(), QString("MO1"));
    }

    void theBudgetListOpensDuplicatesAndDeletes()
    {
        // Giving the window a company makes its docked budget list available, which the test then
        // looks up by type among the window's children.
        m_window->setCompany("Pruebas S.L.");
        FormBudgetList *list = m_window->findChild<FormBudgetList *>();
        QVERIFY(list);
        formBudget *form = m_window->createFormBudget();
        form->form()->editTitle->setText("Tejado");
        form->setCellText("2", form->lineModel()->index(0, 0), C::Quantity);
        form->setCellText("COMP", form->lineModel()->index(0, 0), C::Code);
        form->save();
        // The list has the new row without being told to update. Its amount is 2 × 34.25 = 68.50.
        QCOMPARE(list->model()->rowCount(), 1); // refreshed by the save
        QCOMPARE(list->model()->item(0, 1)->text(), QString("Tejado"));
        QCOMPARE(list->model()->item(0, 3)->text(), QString("68,50 €"));
        const QString code = form->documentCode();
        // The tab is closed first, so that the list has to open the budget anew and not just bring
        // an open one to the front.
        m_window->workArea()->removeTab(m_window->workArea()->indexOf(form));
        delete form;

        list->selectCode(code);
        list->openCurrent();
        formBudget *opened = m_window->findBudget(code);
        QVERIFY(opened);
        QCOMPARE(m_window->workArea()->currentWidget(), opened);
        QCOMPARE(opened->lineModel()->rowCount(opened->lineModel()->index(0, 0)), 3);
        const int tabs = m_window->workArea()->count();
        list->openCurrent();
        QCOMPARE(m_window->workArea()->count(), tabs); // brought to front, not opened twice

        {
            MessageRecorder messages;
            // A budget open in a tab cannot be deleted; otherwise its form would be left editing
            // something that is no longer stored.
            list->deleteCurrent(); // open: refused
            QVERIFY(messages.texts().first().contains("está abierto"));
        }
        m_window->workArea()->removeTab(m_window->workArea()->indexOf(opened));
        delete opened;

        // The budget is still the current row of the list. After duplicating, the copy becomes the
        // current one, which is how its code is found.
        list->duplicateCurrent();
        QCOMPARE(list->model()->rowCount(), 2);
        const QString copy = list->currentCode();
        QVERIFY(copy != code);
        QCOMPARE(BudgetDAO::getLines(copy).size(), BudgetDAO::getLines(code).size());

        {
            MessageRecorder messages(QMessageBox::No);
            list->deleteCurrent();
            QCOMPARE(list->model()->rowCount(), 2);
        }
        {
            MessageRecorder messages(QMessageBox::Yes);
            // The original is selected again because the copy is current. One question is asked,
            // and then header and lines are both gone.
            list->selectCode(code);
            list->deleteCurrent();
            QCOMPARE(messages.messages().size(), 1);
        }
        QCOMPARE(list->model()->rowCount(), 1);
        QVERIFY(!BudgetDAO::exists(code));
        QVERIFY(BudgetDAO::getLines(code).isEmpty());
        // The copy has rows of its own, the composed line and its three parts, so deleting the
        // original does not touch them.
        QCOMPARE(BudgetDAO::getLines(copy).size(), 4);

        // A deletion the database refuses says why.
        {
            // This is a handle on the same connection the application uses, so the setting that
            // refuses writes also reaches the deletion made by the list.
            QSqlDatabase db = Connections::company();
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec("PRAGMA query_only = 1"));
            MessageRecorder messages(QMessageBox::Yes);
            list->selectCode(copy);
            list->deleteCurrent();
            // query_only lasts as long as the connection is open. Closing it here lets the next
            // opening write again.
            db.close();
            QCOMPARE(messages.texts().last(),
                     QString("No se ha podido borrar el presupuesto «%1». El archivo o su carpeta "
                             "es de solo lectura: no se puede escribir en él.")
                         .arg(copy));
        }
        QVERIFY(BudgetDAO::exists(copy));
    }

    void theClientBoxListsClients()
    {
        // The list holds the client's tax code, and choosing it fills in the name. A text that is
        // not in the list is accepted too, so a budget can be made for someone not registered yet.
        formBudget form(QString(), 0);
        QComboBox *clients = form.form()->editClientCode;
        QCOMPARE(clients->count(), 1);
        QCOMPARE(clients->itemText(0), QString("12345678Z"));
        // The signal is emitted by hand because it reports a choice made by the user; setting the
        // index from code does not send it.
        emit clients->activated(0);
        QCOMPARE(form.form()->editClientName->text(), QString("Juana López"));
        clients->setEditText("NUEVO");
        QCOMPARE(clients->currentText(), QString("NUEVO"));
    }
};

// Supplies the program's entry point for this class. As the class is declared in a source file and
// has Q_OBJECT, its moc output has to be included after it.
CUADRIX_TEST_MAIN(TestBudgetForm)
#include "tst_budgetform.moc"
