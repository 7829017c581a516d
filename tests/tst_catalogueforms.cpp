/*
 * Drives the element editor and the element list through their real widgets, and checks both what
 * they show and what reaches the company database. Tests type into boxes, click buttons or write
 * composition cells, then read the result from the form, through ElementDAO or with plain SQL from
 * a DatabaseProbe. The company and one main window are set up once and shared, while the element
 * tables are emptied and refilled with two known elements, P10 and P25, before each test and each
 * data row. Expected figures therefore lean on those two prices, 10 and 2.5. Message boxes and
 * file choices are answered by helper objects that have to exist before the action that raises
 * them.
 */
#include "databaseprobe.h"
#include "dialogs.h"
#include "fakepicture.h"
#include "testmain.h"
#include "ui_formelementlist.h"
#include "ui_formproduct.h"

#include "core/budget/treemodelcomposeelement.h"
#include "core/catalogue/elementclass.h"
#include "core/data/connections.h"
#include "core/data/elementdao.h"
#include "core/data/units.h"
#include "core/models/msqlquerymodel.h"
#include "ui/catalogue/formelementlist.h"
#include "ui/catalogue/formproduct.h"
#include "ui/workspace/mainwindow.h"

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QUndoStack>

using namespace cuadrix::test;
using Col = TreeModelComposeElement::Column;

namespace {
QString companyPath()
{
    return Connections::company().databaseName();
}

// Stores an element whose price is given both in the initialiser and as salePrice, so it sells at
// the figure it was created with. Kind is fixed at 1, which the list test relies on when it
// filters by "Prod" and expects all rows.
void addElement(const QString &code, int type, double price, const QString &unit = "ud")
{
    ElementDAO::ElementData e{code, "Título " + code, "", unit, type, price};
    e.kind = 1;
    e.dateUpdate = QDate::currentDate();
    e.tax = 21;
    e.salePrice = price;
    ElementDAO::create(e);
}

// Fills one composition line the way a user would, through the form rather than the model, so that
// the form looks up the code and prices the line. The code goes in first, then the quantity as
// text. Calling it on a line that already has a part overwrites that part.
void setPart(formProduct &form, int row, const QString &code, const QString &quantity)
{
    TreeModelComposeElement *m = form.composition();
    // Cells can only be written on a row that exists, so rows are appended one by one until the
    // index is valid: with 3 rows and row 3 asked for, one is added. Rows already there are left
    // alone.
    while (m->rowCount() <= row)
        m->insertRows(m->rowCount(), 1);
    form.setCellText(code, m->index(row, 0), Col::Code);
    form.setCellText(quantity, m->index(row, 0), Col::Quantity);
}
} // namespace

// Qt Test runs the private slots in the order they are declared, with init() before each test and
// each data row, and a slot ending in _data supplying the rows for its namesake. Each test builds
// the forms it needs; m_window is the one object that lives through the whole run.
class TestCatalogueForms : public QObject
{
    Q_OBJECT

    MainWindow *m_window = nullptr;

private slots:
    // The company comes first, because the default units are written through its connection. The
    // window is then registered with the application.
    void initTestCase()
    {
        openTestCompany("B50000005");
        writeDefaultUnits(Connections::company());
        m_window = new MainWindow;
        MApplication::instance()->setMainWindow(m_window);
    }
    // The application is made to forget the window before it is deleted, so it is not left holding
    // a pointer to a destroyed object.
    void cleanupTestCase()
    {
        MApplication::instance()->setMainWindow(nullptr);
        delete m_window;
    }
    // Gives each test and data row the same two elements: P10 at 10 per "ud" and P25, of type 3,
    // at 2.5 per "h". Only the two element tables are emptied, so a test that writes to another
    // table has to clear its own rows.
    void init()
    {
        DatabaseProbe probe(companyPath());
        probe.exec("DELETE FROM ELEMENT");
        probe.exec("DELETE FROM ELEMENTCOMPOSITION");
        addElement("P10", 1, 10);
        addElement("P25", 3, 2.5, "h");
    }

    // Exercises the model without a form. An empty element code gives nine columns and five blank
    // lines, and one line is then taken through pricing, roles, flags and removal.
    void theCompositionModel()
    {
        TreeModelComposeElement m(TreeModelComposeElement::compositionHeaders(), QString());
        // The tester listens to the model for the rest of the function and turns an inconsistent
        // signal or index into a test failure, so it is attached before the first change.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(m.columnCount(), 9);
        QCOMPARE(m.rowCount(), 5);
        QCOMPARE(m.headerData(8, Qt::Horizontal).toString(), QString());
        const QModelIndex line = m.index(0, 0);
        m.setData(line.sibling(0, Col::UnitPrice), "12.5");
        // The spy is attached after the unit price is set, so that it counts just the quantity's
        // signal. Total and TotalQuantity change with the quantity too, yet a single dataChanged
        // is expected, starting at the Quantity column.
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        QVERIFY(m.setData(line.sibling(0, Col::Quantity), 4));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().column(), int(Col::Quantity));
        QCOMPARE(m.data(line.sibling(0, Col::TotalQuantity), Qt::EditRole).toInt(), 4);
        // 4 × 12.5 = 50. The edit role gives the number and the display role its text, which is a
        // bare "50" while the line has no type.
        QCOMPARE(m.data(line.sibling(0, Col::Total), Qt::EditRole).toDouble(), 50.0);
        QCOMPARE(m.data(line.sibling(0, Col::Total)).toString(), QString("50"));
        m.setData(line.sibling(0, Col::Type), "MT");
        // 4 × 308.625 = 1234.5, now shown with grouped thousands and two decimals, while the edit
        // role still gives the plain number.
        m.setData(line.sibling(0, Col::UnitPrice), 308.625);
        QCOMPARE(m.data(line.sibling(0, Col::Total)).toString(), QString("1.234,50"));
        QCOMPARE(m.data(line.sibling(0, Col::Total), Qt::EditRole).toDouble(), 1234.5);
        // A write under a role other than the edit role is refused and changes nothing: the
        // quantity stays 4, not 9.
        QVERIFY(!m.setData(line.sibling(0, Col::Quantity), 9, Qt::DisplayRole));
        QCOMPARE(m.data(line.sibling(0, Col::Quantity), Qt::EditRole).toInt(), 4);

        // The line's look follows its type: "MQ" brings an icon and blue text, and the icon goes
        // again when the type becomes "SC".
        m.setData(line.sibling(0, Col::Type), "MQ");
        QVERIFY(!m.data(line, Qt::DecorationRole).isNull());
        QCOMPARE(m.data(line, Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));
        m.setData(line.sibling(0, Col::Type), "SC");
        QVERIFY(m.data(line, Qt::DecorationRole).isNull());
        // Code and quantity are what the user enters on a line, whereas the title is not open to
        // editing.
        QVERIFY(!(m.flags(line.sibling(0, Col::Title)) & Qt::ItemIsEditable));
        QVERIFY(m.flags(line.sibling(0, Col::Code)) & Qt::ItemIsEditable);
        QVERIFY(m.flags(line.sibling(0, Col::Quantity)) & Qt::ItemIsEditable);
        QVERIFY(!m.index(0, 0, m.index(0, 3)).isValid());
        QCOMPARE(m.data(line, Qt::SizeHintRole).toSize(), QSize(30, 24));
        QVERIFY(!m.data(line, Qt::SizeHintRole + 1).isValid());
        // Giving the line a child row is what turns its font bold.
        m.insertRows(0, 1, line);
        QCOMPARE(m.data(line, Qt::FontRole).value<QFont>().bold(), true);
        // Taking away all nine columns also has to leave the model without rows.
        QVERIFY(m.removeColumns(0, 9));
        QCOMPARE(m.rowCount(), 0);
    }

    // With no EL code stored the proposal starts at 1. Once number 7 is stored the next form
    // proposes 8, although 1 to 6 are unused: the code continues from the highest one and does not
    // fill gaps. An untouched new form has nothing to save.
    void aNewFormProposesTheNextFreeCode()
    {
        {
            formProduct form(QString(), 0);
            QCOMPARE(form.form()->editCode->text(), QString("EL0000000001"));
            QCOMPARE(form.form()->comboType1->currentIndex(), 0);
            QCOMPARE(form.form()->comboType2->currentIndex(), 0);
            QVERIFY(form.form()->editPVP->isEnabled());
            QVERIFY(!form.form()->groupBox_6->isHidden());
            QCOMPARE(form.form()->editDischargeDate->date(), QDate::currentDate());
            QVERIFY(!form.needsave());
        }
        addElement("EL0000000007", 1, 1);
        formProduct form(QString(), 0);
        QCOMPARE(form.form()->editCode->text(), QString("EL0000000008"));
    }

    // The prices follow each other, each formed price to the cent; a margin or a sale price
    // the user types stays as typed.
    void thePriceChain_data()
    {
        // The columns pc, margin, iva and typedPV go into the form; pv, newMargin and pviva are
        // what it must show afterwards. Margins are percentages over the purchase price.
        QTest::addColumn<double>("pc");
        QTest::addColumn<double>("margin");
        QTest::addColumn<QString>("iva");
        QTest::addColumn<QString>("typedPV"); // empty: nothing typed
        QTest::addColumn<double>("pv");
        QTest::addColumn<double>("newMargin");
        QTest::addColumn<double>("pviva");
        // 100 plus 25 % is 125, and 125 × 1.21 = 151.25.
        QTest::newRow("100, 25 %, 21 %") << 100.0 << 25.0 << "21%"
                                         << "" << 125.0 << 25.0 << 151.25;
        QTest::newRow("exempt") << 100.0 << 25.0 << "Exento"
                                << "" << 125.0 << 25.0 << 125.0;
        // 7.77 × 1.12 = 8.7024, which becomes 8.70; 8.70 × 1.21 = 10.527, which becomes 10.53.
        QTest::newRow("a formed price is to the cent") << 7.77 << 12.0 << "21%"
                                                       << "" << 8.70 << 12.0 << 10.53;
        // A typed sale price turns the chain round and the margin is worked out from it: 100 / 80
        // − 1 = 25 %.
        QTest::newRow("typed sale price") << 80.0 << 0.0 << "21%"
                                          << "100" << 100.0 << 25.0 << 121.0;
        // 150 / 50 − 1 = 200 %, so the margin box has to admit more than 100.
        QTest::newRow("above twice the cost") << 50.0 << 10.0 << "21%"
                                              << "150" << 150.0 << 200.0 << 181.5;
        // 40 / 50 − 1 = −20 %, so the margin box has to admit negative values as well.
        QTest::newRow("below cost") << 50.0 << 10.0 << "21%"
                                    << "40" << 40.0 << -20.0 << 48.4;
        // 40 / 30 − 1 = 33.3333 % at four decimals. Working the price back from that margin gives
        // slightly less than 40, so the typed 40 must stay as it is.
        QTest::newRow("a third more, to the cent") << 30.0 << 0.0 << "21%"
                                                   << "40" << 40.0 << 33.3333 << 48.4;
        // With a purchase price of 0 there is nothing to divide by, so no margin can be derived
        // and the typed 10 % stays. The tax still follows: 70 × 1.10 = 77.
        QTest::newRow("no purchase price") << 0.0 << 10.0 << "10%"
                                           << "70" << 70.0 << 10.0 << 77.0;
    }
    // The order of the inputs matters: the kind first, to make the purchase price writable, then
    // tax, cost and margin, and the sale price last so that it is the one that decides. QCOMPARE
    // allows doubles only a minute relative difference, so each rounding has to be exact.
    void thePriceChain()
    {
        QFETCH(double, pc);
        QFETCH(double, margin);
        QFETCH(QString, iva);
        QFETCH(QString, typedPV);
        QFETCH(double, pv);
        QFETCH(double, newMargin);
        QFETCH(double, pviva);
        formProduct form(QString(), 0);
        Ui::formProduct *ui = form.form();
        ui->comboType2->setCurrentIndex(1); // a product: the purchase price can be typed
        ui->comboIVA->setCurrentText(iva);
        ui->editPC->setValue(pc);
        ui->editMargin->setValue(margin);
        // Selecting the text first makes the keys replace the price already formed instead of
        // adding to it. Rows without a typed price skip this, and the Return below then checks
        // that passing through the box does not recalculate the margin.
        if (!typedPV.isEmpty()) {
            ui->editPV->selectAll();
            QTest::keyClicks(ui->editPV, typedPV);
        }
        // Leaving the sale price, typed or only passed through.
        QTest::keyClick(ui->editPV, Qt::Key_Return);
        QCOMPARE(ui->editPV->value(), pv);
        QCOMPARE(ui->editMargin->value(), newMargin);
        QCOMPARE(ui->editPVIVA->value(), pviva);
    }

    // What the element form takes is what is stored: prices, quantities and decimals as typed.
    void decimalsAreKept()
    {
        // Follows a three-decimal number along two routes to the database: the purchase price of a
        // plain element, then the quantity of a part typed in its cell. Each is compared in the
        // widget or model and again after reading it back.
        formProduct form(QString(), 0);
        Ui::formProduct *ui = form.form();
        ui->comboType2->setCurrentIndex(1);
        ui->comboType1->setCurrentIndex(1);
        ui->editPC->selectAll();
        QTest::keyClicks(ui->editPC, "0,125");
        QTest::keyClick(ui->editPC, Qt::Key_Return);
        QCOMPARE(ui->editPC->value(), 0.125);
        QCOMPARE(ui->editPC->text(), QString("0,125 €"));
        form.save();
        QVERIFY(form.lastSaveSucceeded());
        ElementDAO::ElementData stored;
        QVERIFY(ElementDAO::read(form.form()->editCode->text(), stored));
        QCOMPARE(stored.purchasePrice, 0.125);

        // A part's quantity of 0,015 typed in its cell stays 0,015, and the part's total is
        // to the cent.
        formProduct composed(QString(), 0);
        // Index 0 of this box makes the element composed of parts, whereas index 1, used above,
        // lets its price be typed.
        composed.form()->comboType2->setCurrentIndex(0);
        setPart(composed, 0, "P10", "1");
        TreeModelComposeElement *m = composed.composition();
        // Taken after setPart because that call may insert rows, and a plain model index must not
        // be kept across such a change.
        const QModelIndex quantity = m->index(0, Col::Quantity);
        QAbstractItemDelegate *delegate =
            composed.form()->treeView->itemDelegateForColumn(Col::Quantity);
        QWidget host;
        // Goes through the same steps a view does when a cell is edited: create the editor, load
        // it, type, write back. The host widget is the editor's parent, so the editor is destroyed
        // together with it.
        QWidget *editor = delegate->createEditor(&host, QStyleOptionViewItem(), quantity);
        delegate->setEditorData(editor, quantity);
        auto *line = qobject_cast<QLineEdit *>(editor);
        // The cast gives null if the delegate creates another kind of editor, and the test has to
        // stop here before the pointer is used.
        QVERIFY(line);
        line->selectAll();
        QTest::keyClicks(line, "0,015");
        delegate->setModelData(editor, m, quantity);
        QCOMPARE(m->data(quantity, Qt::EditRole).toDouble(), 0.015);
        QCOMPARE(m->data(quantity).toString(), QString("0,015"));
        // 0.015 × 10 = 0.15. Rounding the quantity to 0.02 first would have made it 0.20.
        QCOMPARE(m->data(m->index(0, Col::Total), Qt::EditRole).toDouble(), 0.15);
        composed.save();
        QVERIFY(composed.lastSaveSucceeded());
        QCOMPARE(ElementDAO::getComposition(composed.form()->editCode->text()).first().amount,
                 0.015);
    }

    // The element's prices show thousands grouped, as everywhere else, and are read back
    // whether typed grouped or not.
    void thePricesGroupThousands_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "1234,5" << 1234.5 << "1.234,50 €";
        QTest::newRow("grouped") << "1.234,5" << 1234.5 << "1.234,50 €";
        // The point groups thousands and the comma marks decimals, so "2.500" means two thousand
        // five hundred and not two and a half.
        QTest::newRow("grouped, no decimals") << "2.500" << 2500.0 << "2.500,00 €";
        // Two decimals are the least that is shown, not the limit: "1234,5" is padded to ",50",
        // while the three decimals typed here all stay.
        QTest::newRow("millions") << "1234567,891" << 1234567.891 << "1.234.567,891 €";
        QTest::newRow("below a thousand") << "999,99" << 999.99 << "999,99 €";
    }
    void thePricesGroupThousands()
    {
        QFETCH(QString, typed);
        QFETCH(double, value);
        QFETCH(QString, shown);
        formProduct form(QString(), 0);
        Ui::formProduct *ui = form.form();
        ui->comboType2->setCurrentIndex(1);
        ui->editPC->selectAll();
        QTest::keyClicks(ui->editPC, typed);
        QTest::keyClick(ui->editPC, Qt::Key_Return);
        QCOMPARE(ui->editPC->value(), value);
        QCOMPARE(ui->editPC->text(), shown);
        // Shown grouped, the text reads back as the same value.
        ui->editPC->selectAll();
        // cleanText() leaves out the " €" suffix but keeps the grouping points, so this types back
        // exactly what the box displays.
        QTest::keyClicks(ui->editPC, ui->editPC->cleanText());
        QTest::keyClick(ui->editPC, Qt::Key_Return);
        QCOMPARE(ui->editPC->value(), value);
    }

    // A number typed beyond what a box admits is told, not cut without a word.
    void aTypedNumberOutOfRangeIsTold()
    {
        formProduct form(QString(), 0);
        Ui::formProduct *ui = form.form();
        // In place before the typing, so that the message raised on leaving the box is caught.
        MessageRecorder messages;
        ui->editDiscount->selectAll();
        QTest::keyClicks(ui->editDiscount, "150");
        QTest::keyClick(ui->editDiscount, Qt::Key_Return);
        // Retries while the event loop runs, so the message may arrive some time after the key
        // press. The box itself settles on its maximum of 100.
        QTRY_COMPARE(messages.messages().size(), 1);
        QVERIFY2(messages.texts().first().contains("150 está fuera"),
                 qPrintable(messages.texts().first()));
        QCOMPARE(ui->editDiscount->value(), 100.0);
    }

    void theKindSwitchesComposedMode()
    {
        formProduct form(QString(), 0);
        Ui::formProduct *ui = form.form();
        // A new form already stands at index 0, with editPVP enabled, and a combo box does not
        // signal a change when it is given the index it has. Going to 1 first makes the return to
        // 0 a real change, and that is what switches the mode.
        ui->comboType2->setCurrentIndex(1);
        ui->comboType2->setCurrentIndex(0); // "Servicio"
        QVERIFY(!ui->comboType1->isEnabled());
        QVERIFY(!ui->editPVP->isEnabled());
        QVERIFY(!ui->editDiscount->isEnabled());
        QVERIFY(ui->groupBox_6->isHidden());
        QVERIFY(ui->editPC->isReadOnly());
        ui->comboType2->setCurrentIndex(1); // "Producto"
        QVERIFY(ui->comboType1->isEnabled());
        QVERIFY(ui->editPVP->isEnabled());
        QVERIFY(!ui->groupBox_6->isHidden());
        QVERIFY(!ui->editPC->isReadOnly());
    }

    // The purchase price is the sum of the line totals: 3 × 10 + 4 × 2.5 = 40, then 90 once a
    // third line adds 5 × 10. Type and unit are filled in from the part's own record.
    void partsMakeThePurchasePrice()
    {
        formProduct form(QString(), 0);
        TreeModelComposeElement *m = form.composition();
        setPart(form, 0, "P10", "3");
        setPart(form, 1, "P25", "4");
        QCOMPARE(m->data(m->index(0, Col::Total), Qt::EditRole).toDouble(), 30.0);
        QCOMPARE(m->data(m->index(1, Col::Total), Qt::EditRole).toDouble(), 10.0);
        QCOMPARE(m->data(m->index(1, Col::Type), Qt::EditRole).toString(), QString("MQ"));
        QCOMPARE(m->data(m->index(1, Col::Unit), Qt::EditRole).toString(), QString("h"));
        QCOMPARE(form.form()->editPC->value(), 40.0);
        // A code entered on a line that already has a quantity prices that line.
        form.setCellText("5", m->index(2, 0), Col::Quantity);
        form.setCellText("P10", m->index(2, 0), Col::Code);
        QCOMPARE(m->data(m->index(2, Col::Total), Qt::EditRole).toDouble(), 50.0);
        QCOMPARE(form.form()->editPC->value(), 90.0);
        QVERIFY(form.needsave());
        // An unknown code leaves the line as typed.
        form.setCellText("NADA", m->index(3, 0), Col::Code);
        QVERIFY(m->data(m->index(3, Col::Title), Qt::EditRole).toString().isEmpty());
    }

    void aComposedElementIsSavedAndOpenedAgain()
    {
        // Declared outside the block because the first form is destroyed before the element is
        // opened again, so what the second form shows can only come from the database.
        QString code;
        {
            formProduct form(QString(), 0);
            form.form()->editTitle->setText("Muro de prueba");
            form.form()->comboIVA->setCurrentText("10%");
            setPart(form, 0, "P10", "3");
            setPart(form, 1, "P25", "4");
            MessageRecorder messages;
            form.save();
            QVERIFY(messages.messages().isEmpty());
            QVERIFY(form.isStored());
            // Once the element is stored its code can no longer be edited.
            QVERIFY(form.form()->editCode->isReadOnly());
            code = form.form()->editCode->text();
        }
        QCOMPARE(ElementDAO::getComposition(code).size(), 2);

        formProduct opened(QString(), 0);
        opened.openDocument(code);
        QVERIFY(!opened.needsave());
        TreeModelComposeElement *m = opened.composition();
        QCOMPARE(m->rowCount(), 3); // two parts and an empty line
        QCOMPARE(m->data(m->index(0, 0), Qt::EditRole).toString(), QString("P10"));
        QCOMPARE(opened.form()->editPC->value(), 40.0);
        QCOMPARE(opened.form()->comboIVA->currentText(), QString("10%"));
        QCOMPARE(opened.form()->editTitle->text(), QString("Muro de prueba"));

        // Parts removed, added and changed are stored as shown.
        m->removeRows(0, 1);
        // With P10 gone, P25 has moved up to row 0 and the empty line to row 1, so this fills the
        // empty line and the next statement changes P25. The new price is 2 × 2.5 + 7 × 10 = 75.
        setPart(opened, 1, "P10", "7");
        opened.setCellText("2", m->index(0, 0), Col::Quantity);
        opened.save();
        QVERIFY(opened.lastSaveSucceeded());
        const auto parts = ElementDAO::getComposition(code);
        QCOMPARE(parts.size(), 2);
        // Keyed by code so that the check does not depend on the order in which the parts come
        // back.
        QMap<QString, double> amounts;
        for (const auto &p : parts)
            amounts[p.elementCode] = p.amount;
        QCOMPARE(amounts.value("P25"), 2.0);
        QCOMPARE(amounts.value("P10"), 7.0);
        DatabaseProbe probe(companyPath());
        // The second save must update the stored row: still one row with this code, not two.
        QCOMPARE(probe.scalar("SELECT COUNT(*) FROM ELEMENT WHERE CODE = '" + code + "'").toInt(),
                 1);
        QCOMPARE(probe.scalar("SELECT PURCHASE_PRICE FROM ELEMENT WHERE CODE = '" + code + "'")
                     .toDouble(),
                 75.0);
    }

    // A percentage line imported with the rate its file stated keeps it through a save that
    // leaves its amount as it was, and loses it once its amount is typed again.
    void aPercentageLineKeepsItsRateUntilEdited()
    {
        QVERIFY(ElementDAO::create({"%PC", "Medios auxiliares", "", "%", 0, 1.0}));
        QVERIFY(ElementDAO::create({"MURO2", "Muro", "", "m2", ElementClasses::Composed, 15.3}));
        QVERIFY(ElementDAO::addCompositionElement("MURO2", "P10", 1.5));
        // The figures agree with each other: 1.5 × 10 = 15 for P10, 2 % of that is 0.3, and
        // together they make the 15.3 of the element. The last argument is the rate, which the P10
        // line does not have.
        QVERIFY(ElementDAO::addCompositionElement("MURO2", "%PC", 0.3, 0.02));
        formProduct form(QString(), 0);
        form.openDocument("MURO2");
        // Changing just the title makes the form write the element again without its amounts being
        // edited.
        form.form()->editTitle->setText("Muro de medio pie");
        form.save();
        QVERIFY(form.lastSaveSucceeded());
        auto parts = ElementDAO::getComposition("MURO2");
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts.at(1).amount, 0.3);
        QVERIFY(parts.at(1).rate.has_value());
        QCOMPARE(*parts.at(1).rate, 0.02);
        QVERIFY(!parts.at(0).rate.has_value());

        // 0.45 would be 3 % of 15, so the stated 2 % no longer describes the line. The rate is
        // dropped, not recalculated.
        form.setCellText("0.45", form.composition()->index(1, 0), Col::Quantity);
        form.save();
        QVERIFY(form.lastSaveSucceeded());
        parts = ElementDAO::getComposition("MURO2");
        QCOMPARE(parts.at(1).amount, 0.45);
        QVERIFY(!parts.at(1).rate.has_value());
    }

    // "Exento" has to come back as the same choice in the box, not as another tax rate. An element
    // without parts opens with one line, the empty one.
    void exemptTaxOpensAsExempt()
    {
        formProduct form(QString(), 0);
        form.form()->comboType2->setCurrentIndex(1);
        form.form()->comboType1->setCurrentIndex(1);
        form.form()->comboIVA->setCurrentText("Exento");
        form.save();
        formProduct opened(QString(), 0);
        opened.openDocument(form.form()->editCode->text());
        QCOMPARE(opened.form()->comboIVA->currentText(), QString("Exento"));
        QCOMPARE(opened.composition()->rowCount(), 1);
    }

    // The form is a new one whose code was changed by hand to a stored code, so its save must not
    // turn into an update of P10. After the refusal the code stays editable, which lets the user
    // choose another.
    void aCodeAlreadyStoredIsRefused()
    {
        formProduct form(QString(), 0);
        form.form()->editCode->setText("P10");
        setPart(form, 0, "P25", "1");
        MessageRecorder messages;
        form.save();
        QCOMPARE(messages.messages().size(), 1);
        QVERIFY(messages.texts().first().contains("Ya hay un elemento"));
        QVERIFY(!form.isStored());
        QVERIFY(!form.form()->editCode->isReadOnly());
        QVERIFY(ElementDAO::getComposition("P10").isEmpty()); // nothing added to the stored one
        ElementDAO::ElementData stored;
        QVERIFY(ElementDAO::read("P10", stored));
        QCOMPARE(stored.title, QString("Título P10"));
    }

    // Two windows on one element: the second save asks; "Guardar como copia" stores its changes
    // under the next free code, which the tab becomes, and the first's stay.
    void anElementSavedMeanwhileIsKeptAsACopy()
    {
        formProduct first(QString(), 0);
        formProduct second(QString(), 0);
        // Both forms are opened before either saves, so the second still holds P10 as it was
        // before the first one's change.
        first.openDocument("P10");
        second.openDocument("P10");
        first.form()->editTitle->setText("De la primera");
        first.save();
        QVERIFY(first.lastSaveSucceeded());
        second.form()->editTitle->setText("De la segunda");
        {
            // Cancelling stores nothing and counts as a failed save. The form keeps its changes,
            // so the next save asks again and can be answered differently.
            MessageRecorder cancel(QMessageBox::Cancel);
            second.save();
            QCOMPARE(cancel.messages().size(), 1);
            QVERIFY2(cancel.texts().first().contains("este elemento"),
                     qPrintable(cancel.texts().first()));
        }
        QVERIFY(!second.lastSaveSucceeded());
        {
            MessageRecorder copy(QMessageBox::Save);
            second.save();
        }
        QVERIFY(second.lastSaveSucceeded());
        QVERIFY(second.documentCode() != "P10");
        ElementDAO::ElementData stored;
        QVERIFY(ElementDAO::read("P10", stored));
        QCOMPARE(stored.title, QString("De la primera"));
        QVERIFY(ElementDAO::read(second.documentCode(), stored));
        QCOMPARE(stored.title, QString("De la segunda"));
        // Both tabs save on over what they stored.
        first.form()->editTitle->setText("De la primera, otra vez");
        second.form()->editTitle->setText("De la segunda, otra vez");
        // No question is expected here: the second form now works on its own code, and the first
        // form's earlier save must not look to it like somebody else's change.
        MessageRecorder none;
        first.save();
        second.save();
        QVERIFY(none.messages().isEmpty());
        QVERIFY(first.lastSaveSucceeded() && second.lastSaveSucceeded());
    }

    // The form edits only part of the row, so a save has to carry over the columns it has no box
    // for. Just the title is changed here, and the other four values must come back untouched.
    void aStoredElementKeepsTheColumnsTheFormDoesNotShow()
    {
        ElementDAO::ElementData bar{"BAR", "Con código de barras", "", "ud", 1, 3};
        bar.kind = 1;
        bar.familyId = "FAM1";
        bar.tax = 21;
        bar.salePrice = 3;
        bar.barcode = "8400000000001";
        bar.image = QByteArray("img");
        bar.manufacturer = "Fabricante";
        bar.gamma = "Gama";
        QVERIFY(ElementDAO::create(bar));
        formProduct form(QString(), 0);
        form.openDocument("BAR");
        form.form()->editTitle->setText("Cambiado");
        form.save();
        DatabaseProbe probe(companyPath());
        QCOMPARE(
            probe.rows("SELECT TITLE, FAMILY_ID, BARCODE, MANUFACTURER, GAMMA FROM ELEMENT WHERE "
                       "CODE = 'BAR'"),
            QList<QVariantList>({{"Cambiado", "FAM1", "8400000000001", "Fabricante", "Gama"}}));
    }

    // A new element counts in units; its description is stored as typed, and one stored as
    // rich text earlier opens as its text; its picture is chosen, kept and taken away; an
    // unreadable stored picture survives a save.
    void whatTheElementFormKeeps()
    {
        // Follows one element through four stages: saved with a chosen picture, reopened after its
        // description was replaced by rich text, saved again with the picture removed, and finally
        // saved over image bytes that cannot be read.
        const QString picture = environment().root() + "/ladrillo.png";
        QVERIFY(writePicture(picture, 800, 400, Qt::darkRed));
        QString code;
        {
            formProduct form(QString(), 0);
            QCOMPARE(form.form()->comboUnit->currentText(), QString("ud"));
            form.form()->editTitle->setText("Ladrillo");
            form.form()->editDescription->setPlainText("Ladrillo <macizo> & perforado\nde 24 cm");
            // The answer to the file dialog has to be ready before the click that opens it.
            FileAnswer chosen(picture);
            // A fixed size makes the click positions predictable: a click near the right edge
            // chooses a picture, and one near the left edge, used further down, removes it.
            form.form()->Logo->resize(130, 130);
            QTest::mouseClick(form.form()->Logo, Qt::LeftButton, {}, QPoint(120, 60));
            form.save();
            QVERIFY(form.lastSaveSucceeded());
            code = form.form()->editCode->text();
        }
        DatabaseProbe probe(companyPath());
        const QString where = " FROM ELEMENT WHERE CODE = '" + code + "'";
        // Angle brackets and the ampersand typed by the user are plain text, so they must be
        // stored neither escaped nor taken for markup.
        QCOMPARE(probe.scalar("SELECT DESCRIPTION" + where).toString(),
                 QString("Ladrillo <macizo> & perforado\nde 24 cm"));
        QCOMPARE(probe.scalar("SELECT UNIT_ID" + where).toString(), QString("ud"));
        // The 800 × 400 picture is reduced to 512 on its longer side with its proportions kept:
        // 400 × 512 / 800 = 256.
        QCOMPARE(QImage::fromData(probe.scalar("SELECT IMAGE" + where).toByteArray()).size(),
                 QSize(512, 256));

        // Written straight to the table because the form itself now stores plain text.
        probe.exec("UPDATE ELEMENT SET DESCRIPTION = '<p>Con <b>junta</b></p>' WHERE CODE = '" +
                   code + "'");
        {
            formProduct opened(QString(), 0);
            opened.openDocument(code);
            QCOMPARE(opened.form()->editDescription->toPlainText(), QString("Con junta"));
            QVERIFY(!opened.form()->Logo->avatarPixmap().isNull());
            QTest::mouseClick(opened.form()->Logo, Qt::LeftButton, {}, QPoint(5, 60)); // remove
            opened.save();
        }
        QVERIFY(probe.scalar("SELECT IMAGE" + where).isNull());

        probe.exec("UPDATE ELEMENT SET IMAGE = X'00112233' WHERE CODE = '" + code + "'");
        {
            formProduct opened(QString(), 0);
            opened.openDocument(code);
            opened.form()->editTitle->setText("Ladrillo macizo");
            opened.save();
        }
        // The length has to be given: the first byte is zero, and without a length the array would
        // end there and be empty.
        QCOMPARE(probe.scalar("SELECT IMAGE" + where).toByteArray(),
                 QByteArray("\x00\x11\x22\x33", 4));
    }

    // The composition's buttons add a line for a part and take the chosen one away.
    void theCompositionButtons()
    {
        formProduct form(QString(), 0);
        form.form()->comboType1->setCurrentIndex(0); // composed
        TreeModelComposeElement *m = form.composition();
        const int before = m->rowCount();
        QTest::mouseClick(form.form()->toolButton, Qt::LeftButton);
        QCOMPARE(m->rowCount(), before + 1);
        setPart(form, 0, "P10", "2");
        form.form()->treeView->setCurrentIndex(m->index(0, 0));
        QTest::mouseClick(form.form()->toolButton_5, Qt::LeftButton);
        QCOMPARE(m->rowCount(), before);
        QVERIFY(m->data(m->index(0, 0), Qt::EditRole).toString() != "P10");
    }

    void theElementList()
    {
        formElementList list;
        QAbstractItemModel *m = list.listModel();
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(m->headerData(3, Qt::Horizontal).toString(), QString("Resumen"));
        QCOMPARE(list.form()->tableView->columnWidth(3), 320);

        // Codes run from MASA000 to MASA299, padded to three digits, with the number as the price.
        // That many rows go beyond the first batch a Qt SQL model fetches on its own.
        for (int i = 0; i < 300; ++i)
            addElement(QString("MASA%1").arg(i, 3, 10, QChar('0')), 1, i);
        list.updateList();
        QCOMPARE(m->rowCount(), 302); // every row reachable after the connection closed
        QVERIFY(!Connections::company().isOpen());
        // The new rows follow the order they were added in, with P10 still first; sorted by code,
        // the MASA rows would come before it.
        QCOMPARE(m->index(301, 2).data().toString(), QString("MASA299"));

        // Case is ignored, and the text fits MASA100 to MASA199, which makes 100 rows.
        list.setColumnFilter(2, "masa1");
        QCOMPARE(m->rowCount(), 100);
        // Filters on different columns apply together, so this one narrows the 100 rows further.
        // An empty string takes a column's filter away again.
        list.setColumnFilter(4, "5");
        int rows = m->rowCount();
        QVERIFY(rows > 0 && rows < 100);
        list.setColumnFilter(4, QString());
        // As a wildcard the sign would let "50" match MASA050, MASA150 and MASA250, so zero rows
        // shows that it is taken literally.
        list.setColumnFilter(2, "50%"); // a percent sign is matched literally
        QCOMPARE(m->rowCount(), 0);
        list.setColumnFilter(2, "a'b"); // a quote is just text
        QCOMPARE(m->rowCount(), 0);
        list.setColumnFilter(2, QString());
        list.setColumnFilter(1, "Prod");
        QCOMPARE(m->rowCount(), 302);
        list.setColumnFilter(1, QString());
        // P25 is the one element of type 3.
        list.setColumnFilter(0, "Maquinaria");
        QCOMPARE(m->rowCount(), 1);
        list.setColumnFilter(0, QString());
        QCOMPARE(m->rowCount(), 302);

        // Whichever cell is pressed, the element's code travels.
        for (int column = 0; column < m->columnCount(); ++column)
            QCOMPARE(formElementList::dragText(m->index(0, column)), QString("P10"));
        const QImage drag = formElementList::dragPixmap("P10").toImage();
        QCOMPARE(drag.size(), QSize(100, 30));
        // The label is yellow near its top edge at mid-width, and its corner is fully transparent.
        QCOMPARE(drag.pixelColor(50, 5), QColor(Qt::yellow));
        QCOMPARE(drag.pixelColor(0, 0).alpha(), 0);
    }

    void deletingAComposedElementAsksAndRemovesItsParts()
    {
        addElement("COMP", 0, 0);
        ElementDAO::addCompositionElement("COMP", "P10", 2);
        addElement("COMP2", 0, 0);
        ElementDAO::addCompositionElement("COMP2", "P10", 1);
        formElementList list;
        QAbstractItemModel *m = list.listModel();
        // Finds the row by its code in column 2 at the moment of the call, because a deletion
        // shifts the rows and makes earlier numbers stale. It gives -1 when the code is not
        // listed.
        auto rowOf = [m](const QString &code) {
            for (int r = 0; r < m->rowCount(); ++r)
                if (m->index(r, 2).data().toString() == code)
                    return r;
            return -1;
        };
        // The sales line has to be there before the click, since the question about P10 lists the
        // documents that use it along with the two composed elements.
        DatabaseProbe(companyPath())
            .exec("INSERT INTO SALEPROPOSALDATA (ID, SALEDOCUMENT_CODE, ELEMENT_CODE) "
                  "VALUES (1, '(PRO7)', 'P10')");
        list.form()->tableView->setCurrentIndex(m->index(rowOf("P10"), 2));
        {
            MessageRecorder messages(QMessageBox::No);
            QTest::mouseClick(list.form()->buttonDelete, Qt::LeftButton);
            const QString question = messages.texts().first();
            QVERIFY(question.contains("2 elemento"));
            QVERIFY2(question.contains("«COMP» Título COMP, «COMP2» Título COMP2"),
                     qPrintable(question));
            QVERIFY2(question.contains("1 presupuesto(s), que conservan sus líneas: (PRO7)"),
                     qPrintable(question));
        }
        // init() does not empty this table, so the row is removed here to keep it from reaching
        // later tests.
        DatabaseProbe(companyPath()).exec("DELETE FROM SALEPROPOSALDATA");
        QVERIFY(ElementDAO::exists("P10"));
        list.form()->tableView->setCurrentIndex(m->index(rowOf("COMP"), 2));
        {
            MessageRecorder messages(QMessageBox::Yes);
            QTest::mouseClick(list.form()->buttonDelete, Qt::LeftButton);
        }
        QVERIFY(!ElementDAO::exists("COMP"));
        QVERIFY(ElementDAO::getComposition("COMP").isEmpty());
        // Deleting COMP takes away its own parts only; COMP2 also uses P10 and keeps its line.
        QCOMPARE(ElementDAO::getComposition("COMP2").size(), 1);
        QCOMPARE(rowOf("COMP"), -1);
    }

    // A press on "Borrar" dragged off it and let go elsewhere is no click: nothing happens.
    void aPressDraggedOffDeleteDeletesNothing()
    {
        formElementList list;
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QAbstractItemModel *m = list.listModel();
        list.form()->tableView->setCurrentIndex(m->index(0, 2));
        QPushButton *button = list.form()->buttonDelete;
        // Answers Yes, so if the drag did raise the question the deletion would go ahead and the
        // checks on P10 and P25 would catch it as well.
        MessageRecorder messages(QMessageBox::Yes);
        const QPoint inside = button->rect().center();
        const QPoint outside(button->width() + 40, button->height() + 40);
        QTest::mousePress(button, Qt::LeftButton, {}, inside);
        // Describes a move with the left button held: no button caused the event, but the left one
        // is down. The point lies 40 pixels beyond the button's lower right corner, so the button
        // sees the pointer leave before the release.
        QMouseEvent away(QEvent::MouseMove, outside, button->mapToGlobal(outside), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(button, &away);
        QTest::mouseRelease(button, Qt::LeftButton, {}, outside);
        QVERIFY(messages.messages().isEmpty());
        QVERIFY(ElementDAO::exists("P10"));
        QVERIFY(ElementDAO::exists("P25"));
    }

    // Uses the shared main window, because opening and duplicating put their forms in its work
    // area. COMP is stored before the company is set, so that the list finds it.
    void theListOpensAndDuplicatesElements()
    {
        addElement("COMP", 0, 0);
        ElementDAO::addCompositionElement("COMP", "P10", 2);
        m_window->setCompany("Catálogo S.L.");
        formElementList *list = m_window->findChild<formElementList *>();
        QVERIFY(list);
        QAbstractItemModel *m = list->listModel();
        int row = -1;
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 2).data().toString() == "COMP")
                row = r;
        QVERIFY(row >= 0);
        list->openDocument(m->index(row, 3));
        // The newly opened form is expected to be the current tab.
        auto *opened = qobject_cast<formProduct *>(m_window->workArea()->currentWidget());
        QVERIFY(opened);
        QVERIFY(opened->form()->editCode->isReadOnly());
        QCOMPARE(opened->form()->editCode->text(), QString("COMP"));

        list->form()->tableView->setCurrentIndex(m->index(row, 2));
        QTest::mouseClick(list->form()->buttonClone, Qt::LeftButton);
        auto *copy = qobject_cast<formProduct *>(m_window->workArea()->currentWidget());
        // The duplicate must come up in a tab of its own, unsaved and under a proposed EL code,
        // with the original's parts already in it.
        QVERIFY(copy && copy != opened);
        QVERIFY(!copy->isStored());
        QVERIFY(copy->form()->editCode->text().startsWith("EL"));
        QCOMPARE(
            copy->composition()->data(copy->composition()->index(0, 0), Qt::EditRole).toString(),
            QString("P10"));
        // Counted before the save. Afterwards the model is asked for anew from the list, and
        // updateList() is not called, so the extra row comes from the list's own refresh.
        const int before = m->rowCount();
        copy->save();
        QCOMPARE(list->listModel()->rowCount(), before + 1); // the list refreshed itself
        QCOMPARE(ElementDAO::getComposition(copy->form()->editCode->text()).size(), 1);
    }
    void anElementsChangesAreUndone_data()
    {
        // Each word selects a branch in the test. "removePart" is the one the final else handles,
        // so a new word without a branch of its own would also remove a part.
        QTest::addColumn<QString>("change");
        QTest::newRow("título tecleado") << "title";
        QTest::newRow("precio de venta") << "price";
        QTest::newRow("parte añadida") << "addPart";
        QTest::newRow("cantidad de una parte") << "partQuantity";
        QTest::newRow("parte borrada") << "removePart";
    }

    // Ctrl+Z brings the element's fields and parts back as they were before a change (a title
    // typed key by key is one change), Ctrl+Y as they were after it; undone back to the
    // element as stored, there is nothing to save.
    void anElementsChangesAreUndone()
    {
        QFETCH(QString, change);
        addElement("P1", 1, 10);
        addElement("P2", 1, 4.5);
        addElement("P3", 1, 2);
        ElementDAO::ElementData composed{"C1", "Muro", "", "m2", ElementClasses::Composed, 0};
        composed.kind = 1;
        composed.tax = 21;
        ElementDAO::create(composed);
        ElementDAO::addCompositionElement("C1", "P1", 2);
        ElementDAO::addCompositionElement("C1", "P2", 1);
        formProduct form(QString(), 0);
        form.openDocument("C1");
        // The form is shown and made the active window so that key shortcuts and focus work as
        // they do for a user.
        form.show();
        QApplication::setActiveWindow(&form);
        Ui::formProduct *ui = form.form();
        // Sums up the form in one text, title, purchase price, sale price and parts, so that
        // states can be compared whole; the parts of C1 read "P1×2,P2×1". Fields left out of it
        // are not checked by the undo steps.
        auto shown = [&form] {
            const ElementDAO::ElementData e = form.element();
            QStringList parts;
            for (const ElementDAO::CompositionItem &part : e.parts)
                parts << QString("%1×%2").arg(part.elementCode).arg(part.amount);
            return QString("%1|%2|%3|%4")
                .arg(e.title)
                .arg(e.purchasePrice)
                .arg(e.salePrice)
                .arg(parts.join(','));
        };
        const QString before = shown();
        QVERIFY(!form.needsave());
        if (change == "title") {
            ui->editTitle->setFocus();
            ui->editTitle->selectAll();
            // Key by key, the event loop turning between them, as a user types.
            for (const QChar c : QString("Muro de carga")) {
                QTest::keyClick(ui->editTitle, c.toLatin1());
                QCoreApplication::processEvents();
            }
        } else if (change == "price") {
            ui->editPV->setValue(99.5);
        } else if (change == "addPart") {
            // Row 2 is the empty line after the two stored parts. Code and quantity are written
            // separately, yet together they must make a single step in the history.
            setPart(form, 2, "P3", "3");
        } else if (change == "partQuantity") {
            form.setCellText("5", form.composition()->index(1, 0), Col::Quantity);
        } else {
            form.composition()->removeRows(0, 1);
        }
        // Lets queued events run before the state and the history are read.
        QCoreApplication::processEvents();
        const QString after = shown();
        QVERIFY(after != before);
        QVERIFY(form.needsave());
        // One change must be exactly one step; with more, the single Ctrl+Z below would stop
        // halfway.
        QCOMPARE(form.history()->count(), 1);

        // The keys go to the tree because a line edit has a Ctrl+Z of its own, which would undo
        // just its text.
        ui->treeView->setFocus();
        QTest::keyClick(ui->treeView, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(shown(), before);
        QVERIFY(!form.needsave());
        QTest::keyClick(ui->treeView, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(shown(), after);
        QVERIFY(form.needsave());
    }
    // A copy is not stored under its new code: undoing its changes leaves it to save.
    void aCopyStaysToSaveAfterAnUndo()
    {
        addElement("P1", 1, 10);
        formProduct form(QString(), 0);
        form.openCopy("P1");
        QVERIFY(form.needsave());
        // P1 was stored with a sale price of 10, so going to 12 and undoing must show 10 again.
        form.form()->editPV->setValue(12);
        QCoreApplication::processEvents();
        form.undo();
        QCOMPARE(form.form()->editPV->value(), 10.0);
        QVERIFY(form.needsave());
    }
};

// Supplies the program's entry point for this class. The moc output is included after it because a
// class with Q_OBJECT defined in a source file needs its generated code in the same unit.
CUADRIX_TEST_MAIN(TestCatalogueForms)
#include "tst_catalogueforms.moc"
