// The catalogue's chapter tree on screen: opened a level at a time, shown in the dock, and
// dragged whole into a budget.

#include "bc3fixtures.h"
#include "testmain.h"
#include "ui_formbudget.h"

#include "core/budget/treemodel.h"
#include "core/data/cataloguetree.h"
#include "core/data/connections.h"
#include "core/data/elementdao.h"
#include "core/data/units.h"
#include "core/fiebdc/bc3import.h"
#include "core/fiebdc/fiebdc.h"
#include "core/models/cataloguetreemodel.h"
#include "ui/budget/formbudget.h"
#include "ui/catalogue/cataloguetreepane.h"
#include "ui/catalogue/formelementlist.h"
#include "ui/widgets/qmtreeview.h"

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

using namespace cuadrix::test;
namespace C = BudgetColumn;

namespace {
// The index of the row whose codes from the top are `path` ("" for "Sin capítulo"), opening
// each level on the way as a view does.
QModelIndex reach(CatalogueTreeModel *m, const QStringList &path)
{
    QModelIndex at;
    for (const QString &code : path) {
        if (m->canFetchMore(at))
            m->fetchMore(at);
        QModelIndex found;
        for (int row = 0; row < m->rowCount(at); ++row) {
            if (m->code(m->index(row, 0, at)) == code)
                found = m->index(row, 0, at);
        }
        if (!found.isValid())
            return {};
        at = found;
    }
    return at;
}

// A budget's lines as "depth code|title|quantity", in tree order.
QStringList lines(const TreeModel *m, const QModelIndex &parent = {}, int depth = 0)
{
    QStringList out;
    for (int row = 0; row < m->rowCount(parent); ++row) {
        const QModelIndex line = m->index(row, 0, parent);
        auto cell = [&](int column) {
            return m->data(line.sibling(row, column), Qt::EditRole).toString();
        };
        if (cell(C::Code).isEmpty() && cell(C::Title).isEmpty() && m->rowCount(line) == 0)
            continue;
        out << QStringLiteral("%1 %2|%3|%4")
                   .arg(depth)
                   .arg(cell(C::Code), cell(C::Title), cell(C::Quantity));
        out += lines(m, line, depth + 1);
    }
    return out;
}

void drop(QMTreeView *view, QMimeData *mime, const QModelIndex &on)
{
    const QPoint at = view->visualRect(on).center();
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &enter);
    QDropEvent dropped(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &dropped);
}
} // namespace

class TestCatalogueTreeView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        openTestCompany("B40000044");
        writeDefaultUnits(Connections::company());
        QVERIFY(m_folder.isValid());
        Budget budget;
        FIEBDC reader(TestFiles::priceDatabase(m_folder.path()), &budget);
        QString why;
        QVERIFY2(reader.read(&why) != FIEBDC::Result::Failed, qPrintable(why));
        BC3Import import(budget);
        QCOMPARE(import.run(&why), BC3Import::Result::Imported);
    }

    // A level is read when it is opened, and holds its sub-chapters, then its elements.
    void aChapterReadsItsChildrenWhenOpened_data()
    {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QStringList>("children");
        QTest::addColumn<bool>("chapters");
        QTest::newRow("raíz") << QStringList{"BASE"} << QStringList{"A", "B", "S"} << true;
        QTest::newRow("capítulo") << QStringList{"BASE", "A"} << QStringList{"A1", "A2"} << true;
        QTest::newRow("subcapítulo")
            << QStringList{"BASE", "A", "A2"} << QStringList{"U3", "U2"} << false;
        QTest::newRow("sin capítulo") << QStringList{""} << QStringList{"P1"} << false;
    }
    void aChapterReadsItsChildrenWhenOpened()
    {
        QFETCH(QStringList, path);
        QFETCH(QStringList, children);
        QFETCH(bool, chapters);
        CatalogueTreeModel m;
        const QModelIndex at = reach(&m, path);
        QVERIFY(at.isValid());
        QVERIFY(m.isChapter(at));
        QVERIFY(m.hasChildren(at));
        QCOMPARE(m.rowCount(at), 0);
        QVERIFY(m.canFetchMore(at));
        m.fetchMore(at);
        QVERIFY(!m.canFetchMore(at));
        QStringList codes;
        for (int row = 0; row < m.rowCount(at); ++row) {
            codes << m.code(m.index(row, 0, at));
            QCOMPARE(m.isChapter(m.index(row, 0, at)), chapters);
        }
        QCOMPARE(codes, children);
    }

    // An element's row: its unit and price; dragged, its code as the list's drag gives it. A
    // chapter carries itself and what is under it.
    void rowsAndTheirDrag()
    {
        CatalogueTreeModel m;
        const QModelIndex unit = reach(&m, {"BASE", "A", "A1", "U1"});
        QVERIFY(unit.isValid());
        QCOMPARE(unit.sibling(unit.row(), CatalogueTreeModel::Title).data().toString(),
                 QString("Fabrica de ladrillo"));
        QCOMPARE(unit.sibling(unit.row(), CatalogueTreeModel::Unit).data().toString(),
                 QString("m2"));
        QCOMPARE(unit.sibling(unit.row(), CatalogueTreeModel::Price).data(Qt::EditRole).toDouble(),
                 20.5);
        QScopedPointer<QMimeData> element(m.mimeData({unit}));
        QCOMPARE(element->text(), QString("U1"));
        const QModelIndex chapter = reach(&m, {"BASE", "A", "A2"});
        QScopedPointer<QMimeData> whole(m.mimeData({chapter}));
        QVERIFY(!whole->hasText());
        QStringList dragged;
        for (const auto &line : CatalogueTree::readPayload(
                 whole->data(QString::fromLatin1(CatalogueTree::chapterMimeType))))
            dragged << QString::number(line.depth) + (line.chapter ? "C " : "E ") + line.code;
        QCOMPARE(dragged, QStringList({"0C A2", "1E U3", "1E U2"}));
        QVERIFY(!(m.flags(reach(&m, {""})) & Qt::ItemIsDragEnabled));
    }

    // In the dock: "Árbol" puts the tree where the list was; a unit chosen shows its long text
    // and its breakdown.
    void theDockShowsTheTreeAndAUnitsDetails()
    {
        formElementList list;
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        auto *table = list.findChild<QTableView *>("tableView");
        CatalogueTreePane *pane = list.treePane();
        // The tree's model stays sound as the view opens it and the catalogue changes under it
        // (QAbstractItemModelTester).
        QAbstractItemModelTester tester(pane->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(table->isVisible() && !pane->isVisible());
        list.findChild<QToolButton *>("buttonShowTree")->click();
        QVERIFY(!table->isVisible() && pane->isVisible());

        const QModelIndex unit = reach(pane->model(), {"BASE", "A", "A1", "U1"});
        pane->view()->setCurrentIndex(unit);
        QVERIFY(pane->findChild<QTextBrowser *>("catalogueText")
                    ->toPlainText()
                    .contains("ladrillo macizo recibido"));
        auto *breakdown = pane->findChild<QTableWidget *>("catalogueBreakdown");
        QCOMPARE(breakdown->rowCount(), 1);
        QCOMPARE(breakdown->item(0, 0)->text(), QString("P1"));
        QCOMPARE(breakdown->item(0, 1)->text(), QString("Ladrillo"));
        // A chapter has neither.
        pane->view()->setCurrentIndex(reach(pane->model(), {"BASE", "A"}));
        QVERIFY(pane->findChild<QTextBrowser *>("catalogueText")->toPlainText().isEmpty());
        QCOMPARE(breakdown->rowCount(), 0);

        // An element saved meanwhile leaves the tree as it was: the chapters open, the unit
        // chosen and its details shown again.
        for (const QStringList &path : {QStringList{"BASE"}, {"BASE", "A"}, {"BASE", "A", "A1"}})
            pane->view()->expand(reach(pane->model(), path));
        pane->view()->setCurrentIndex(unit);
        ElementData stored;
        QVERIFY(ElementDAO::read("U1", stored));
        stored.description = "Fábrica de ladrillo macizo recibido con mortero de cal";
        QVERIFY(ElementDAO::update(stored));
        QVERIFY(pane->view()->isExpanded(reach(pane->model(), {"BASE", "A", "A1"})));
        QCOMPARE(pane->model()->code(pane->view()->currentIndex()), QString("U1"));
        QVERIFY(pane->findChild<QTextBrowser *>("catalogueText")
                    ->toPlainText()
                    .contains("mortero de cal"));

        list.findChild<QToolButton *>("buttonShowList")->click();
        QVERIFY(table->isVisible() && !pane->isVisible());

        // A database imported meanwhile shows its root, the elements it brought their places.
        const int roots = pane->model()->rowCount();
        Budget budget;
        FIEBDC reader(TestFiles::budget(m_folder.path(), "otra.bc3", 2, 3), &budget);
        QString why;
        QVERIFY2(reader.read(&why) != FIEBDC::Result::Failed, qPrintable(why));
        BC3Import import(budget);
        QCOMPARE(import.run(&why), BC3Import::Result::Imported);
        QCOMPARE(pane->model()->rowCount(), roots + 1);
        QVERIFY(reach(pane->model(), {"OBRA", "CAP2", "U2.3"}).isValid());
    }

    // A chapter dropped on a budget: a chapter line, its sub-chapters as lines, its units as
    // lines at quantity 0, filled from the catalogue.
    void aDroppedChapterBecomesLines_data()
    {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("con subcapítulos")
            << QStringList{"BASE", "A"}
            << QStringList{"0 |Albanileria|1",  "1 |Fabricas|1",  "2 U1|Fabrica de ladrillo|0",
                           "3 P1|Ladrillo|10",  "2 U2|Tabique|0", "1 |Tabiques|1",
                           "2 U3|Trasdosado|0", "2 U2|Tabique|0"};
        QTest::newRow("de una partida")
            << QStringList{"BASE", "B"} << QStringList{"0 |Cubiertas|1", "1 U4|Teja|0"};
    }
    void aDroppedChapterBecomesLines()
    {
        QFETCH(QStringList, path);
        QFETCH(QStringList, expected);
        formBudget form(QString(), 0);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.form()->tabWidget->setCurrentIndex(1);
        TreeModel *m = form.lineModel();
        CatalogueTreeModel tree;
        QScopedPointer<QMimeData> mime(tree.mimeData({reach(&tree, path)}));
        drop(form.form()->treeView, mime.data(), m->index(0, C::Title));
        QCOMPARE(lines(m), expected);
        QVERIFY(form.needsave());
    }

    // A unit dropped from the tree fills the line it lands on, as one from the list does.
    void aDroppedUnitFillsItsLine()
    {
        formBudget form(QString(), 0);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.form()->tabWidget->setCurrentIndex(1);
        TreeModel *m = form.lineModel();
        CatalogueTreeModel tree;
        QScopedPointer<QMimeData> mime(tree.mimeData({reach(&tree, {"BASE", "B", "U4"})}));
        drop(form.form()->treeView, mime.data(), m->index(0, C::Title));
        QCOMPARE(m->data(m->index(0, C::Code), Qt::EditRole).toString(), QString("U4"));
        QCOMPARE(m->data(m->index(0, C::Title), Qt::EditRole).toString(), QString("Teja"));
    }

private:
    QTemporaryDir m_folder;
};

CUADRIX_TEST_MAIN(TestCatalogueTreeView)
#include "tst_cataloguetreeview.moc"
