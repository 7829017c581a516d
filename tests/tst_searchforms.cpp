#include "databaseprobe.h"
#include "testmain.h"

#include "core/budget/treemodel.h"
#include "core/data/connections.h"
#include "core/data/elementdao.h"
#include "core/data/units.h"
#include "ui/budget/formbudget.h"
#include "ui/catalogue/formelementlist.h"
#include "ui/widgets/qmtreeview.h"
#include "ui_formbudget.h"
#include "ui_formelementlist.h"

#include <QLineEdit>
#include <QTableView>
#include <QtTest>

using namespace cuadrix::test;
namespace C = BudgetColumn;

namespace {
void addElement(const QString &code, const QString &title, const QString &text = {})
{
    ElementDAO::ElementData e{code, title, text, "ud", 1, 1.0};
    ElementDAO::create(e);
}

// Types `text` into `widget` key by key, the letters beyond ASCII too.
void type(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// The codes the element list shows, top to bottom.
QStringList shownCodes(const formElementList &list)
{
    QStringList codes;
    const QAbstractItemModel *m = list.listModel();
    for (int row = 0; row < m->rowCount(); ++row)
        codes << m->index(row, ElementDAO::ListCode).data().toString();
    return codes;
}

// A line under `parent` with its title and text.
QModelIndex addLine(TreeModel *m, const QModelIndex &parent, const QString &title,
                    const QString &text = {})
{
    const int row = m->rowCount(parent);
    m->insertRows(row, 1, parent);
    const QModelIndex line = m->index(row, 0, parent);
    m->setData(line.siblingAtColumn(C::Title), title);
    if (!text.isEmpty())
        m->setData(line.siblingAtColumn(C::Description), text);
    return line;
}
} // namespace

class TestSearchForms : public QObject
{
    Q_OBJECT

private slots:
    // A search box fades its clear button in and out with an animation that ends, and goes,
    // at a frame after its box is gone: no animation is still alive when a test ends.
    void cleanup() { QVERIFY(finishAnimations()); }

    void initTestCase()
    {
        openTestCompany("B31000031");
        writeDefaultUnits(Connections::company());
        addElement("HORM01", "Hormigón HA-25", "Vertido con bomba");
        addElement("E04", "Hormigón de limpieza");
        addElement("CIM", "Cimentación", "Con hormigón armado");
        addElement("ZAP", "Zapata corrida");
    }

    // The dock's box shows what the search finds, best first, as the user types; empty, the
    // whole list again.
    void theCatalogueListShowsWhatIsFound_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("code first") << "horm" << QStringList{"HORM01", "E04", "CIM"};
        QTest::newRow("as typed, no accent") << "hormigon limp" << QStringList{"E04"};
        QTest::newRow("a short word is whole") << "hormigon l" << QStringList{};
        QTest::newRow("nothing found") << "grua" << QStringList{};
        QTest::newRow("blank") << "  " << QStringList{"CIM", "E04", "HORM01", "ZAP"};
    }
    void theCatalogueListShowsWhatIsFound()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, shown);
        formElementList list;
        const QStringList all = shownCodes(list);
        QCOMPARE(all.size(), 4);
        type(list.searchBox(), typed);
        QStringList expected = shown;
        if (typed.trimmed().isEmpty())
            expected = all;
        QCOMPARE(shownCodes(list), expected);
        list.searchBox()->clear();
        QCOMPARE(shownCodes(list), all);
    }

    // An element written while the box holds a search is found (or lost) at once.
    void theListFollowsTheCatalogue()
    {
        formElementList list;
        QTest::keyClicks(list.searchBox(), "zapat");
        QCOMPARE(shownCodes(list), QStringList{"ZAP"});
        addElement("ZAP2", "Zapata aislada");
        QCOMPARE(shownCodes(list), (QStringList{"ZAP", "ZAP2"}));
        QVERIFY(ElementDAO::remove("ZAP2"));
        QCOMPARE(shownCodes(list), QStringList{"ZAP"});
    }

    // While the box holds a search the filter boxes choose among what was found; emptied, the
    // list is whole again in the order it was sorted by.
    void theFiltersAndTheOrderStay()
    {
        formElementList list;
        auto *view = list.findChild<QTableView *>();
        QVERIFY(view);
        view->sortByColumn(ElementDAO::ListCode, Qt::DescendingOrder);
        const QStringList sorted = shownCodes(list);
        QCOMPARE(sorted, (QStringList{"ZAP", "HORM01", "E04", "CIM"}));
        QTest::keyClicks(list.searchBox(), "horm");
        QCOMPARE(shownCodes(list), (QStringList{"HORM01", "E04", "CIM"}));
        list.setColumnFilter(ElementDAO::ListTitle, "limpieza");
        QCOMPARE(shownCodes(list), QStringList{"E04"});
        list.setColumnFilter(ElementDAO::ListTitle, QString());
        QCOMPARE(shownCodes(list), (QStringList{"HORM01", "E04", "CIM"}));
        list.searchBox()->clear();
        QCOMPARE(shownCodes(list), sorted);
    }

    // Ctrl+F goes to the box; typing goes to the first line found, F3 to the next, Shift+F3 to
    // the previous, round the ends; each selected and in sight.
    void theBudgetFindsItsLines_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("keys"); // "n" F3, "p" Shift+F3
        QTest::addColumn<QStringList>("titles");
        const QStringList forward = {"Hormigón de limpieza", "Zapatas", "Pilares de HORMIGON",
                                     "Hormigón de limpieza"};
        QTest::newRow("forward, round the end") << "hormigon"
                                                << "nnn" << forward;
        QTest::newRow("back from the first")
            << "hormigón"
            << "pp" << QStringList{"Hormigón de limpieza", "Pilares de HORMIGON", "Zapatas"};
        QTest::newRow("a word of the text") << "ha-25"
                                            << "n" << QStringList{"Zapatas", "Zapatas"};
        QTest::newRow("every word") << "pilares horm"
                                    << "" << QStringList{"Pilares de HORMIGON"};
        QTest::newRow("by code") << "mat1"
                                 << "" << QStringList{"Varios"};
    }
    void theBudgetFindsItsLines()
    {
        QFETCH(QString, typed);
        QFETCH(QString, keys);
        QFETCH(QStringList, titles);
        formBudget form(QString(), 0);
        TreeModel *m = form.lineModel();
        m->removeRows(0, m->rowCount());
        const QModelIndex foundations = addLine(m, {}, "Cimentación");
        addLine(m, foundations, "Hormigón de limpieza");
        addLine(m, foundations, "Zapatas", "Con hormigón HA-25");
        const QModelIndex structure = addLine(m, {}, "Estructura");
        addLine(m, structure, "Pilares de HORMIGON");
        const QModelIndex other = addLine(m, {}, "Varios");
        m->setData(other.siblingAtColumn(C::Code), "MAT1");
        QMTreeView *view = form.form()->treeView;
        view->collapseAll();
        view->setCurrentIndex(foundations);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));

        QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(form.findBox()->hasFocus());
        type(form.findBox(), typed);
        auto check = [&](const QString &title) {
            const QModelIndex current = view->currentIndex();
            QCOMPARE(current.siblingAtColumn(C::Title).data().toString(), title);
            QVERIFY(view->selectionModel()->isRowSelected(current.row(), current.parent()));
            for (QModelIndex up = current.parent(); up.isValid(); up = up.parent())
                QVERIFY(view->isExpanded(up));
            QVERIFY(view->viewport()->rect().intersects(view->visualRect(current)));
        };
        QCOMPARE(keys.size() + 1, titles.size());
        check(titles.first());
        for (int i = 0; i < keys.size(); ++i) {
            QTest::keyClick(view, Qt::Key_F3,
                            keys.at(i) == 'p' ? Qt::ShiftModifier : Qt::NoModifier);
            check(titles.at(i + 1));
        }
    }
};

CUADRIX_TEST_MAIN(TestSearchForms)
#include "tst_searchforms.moc"
