/*
 * Drives a shown QMTreeView over a budget TreeModel and checks row commands, keyboard moves,
 * hidden columns, dropped codes, painting and the column menu. Qt Test runs init and cleanup
 * around each test slot, so every test starts with a fresh model and view and none depends on
 * another. The tests act by calls, key clicks or events sent to the viewport, then read the
 * outcome from the model, the current index or a grabbed image.
 */
#include "testmain.h"

#include "core/budget/treemodel.h"
#include "ui/widgets/qmtreeview.h"

#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>

using namespace cuadrix::test;

class TestBudgetView : public QObject
{
    Q_OBJECT

    TreeModel *m_model = nullptr;
    // Neither object has a parent, so cleanup has to delete both.
    QMTreeView *m_view = nullptr;

private slots:
    void init()
    {
        // A new model already has rows: the tests count on 20 at the top level and on columns 0 to
        // 15.
        m_model = new TreeModel(TreeModel::budgetHeaders(), QString());
        m_view = new QMTreeView;
        m_view->setModel(m_model);
        // addNewRecord refuses to work on a view that cannot be edited, so the tests that grow the
        // table need triggers set.
        m_view->setEditTriggers(QAbstractItemView::DoubleClicked |
                                QAbstractItemView::SelectedClicked |
                                QAbstractItemView::EditKeyPressed);
        m_view->resize(900, 500);
        m_view->show();
        // Row rectangles and grabbed pixels need a laid-out window. If this fails, Qt Test skips
        // the test slot.
        QVERIFY(QTest::qWaitForWindowExposed(m_view));
    }
    void cleanup()
    {
        // The view goes first, so that it never points to a deleted model.
        delete m_view;
        delete m_model;
    }

    // An ordinary test slot: Qt Test gives no special meaning to this name, unlike init and
    // cleanup.
    void setUp()
    {
        QCOMPARE(m_view->header()->height(), 30);
        QVERIFY(qobject_cast<QPushButton *>(m_view->cornerWidget()));
        QVERIFY(m_view->acceptDrops());
        QCOMPARE(m_view->treePosition(), 0);
    }

    // One model goes through all the row commands, with 20, 21, 22, 23 and again 22 top-level
    // rows; each step relies on the rows left by the one before.
    void insertingAndRemovingRows()
    {
        // A marker in row 0 shows where the new row lands: it has to move down to row 1.
        m_model->setData(m_model->index(0, 2), "primera");
        m_view->insertRow(); // no current cell: at the top
        QCOMPARE(m_model->rowCount(), 21);
        QCOMPARE(m_model->index(1, 2).data().toString(), QString("primera"));

        m_view->setCurrentIndex(m_model->index(1, 2));
        // With a current cell the new row goes below it, so row 1 stays and row 2 is the empty
        // one.
        m_view->insertRow();
        QCOMPARE(m_model->rowCount(), 22);
        QVERIFY(m_model->index(2, 2).data().toString().isEmpty());
        QCOMPARE(m_view->currentIndex(), m_model->index(1, 2)); // the new row is not current

        // Unlike insertRow, this makes the new row current.
        m_view->insertChild();
        QCOMPARE(m_model->rowCount(m_model->index(1, 0)), 1);
        QCOMPARE(m_view->currentIndex(), m_model->index(0, 0, m_model->index(1, 0)));

        // The current cell is now a child, yet the row is added at the top level.
        m_view->addRow();
        QCOMPARE(m_model->rowCount(), 23);

        m_view->setCurrentIndex(m_model->index(1, 3));
        m_view->removeRow();
        QCOMPARE(m_model->rowCount(), 22);
        m_view->selectionModel()->clearCurrentIndex();
        m_view->removeRow();
        QCOMPARE(m_model->rowCount(), 22);
    }

    // Right, Left and Enter all step over a hidden column: with 3 hidden, Right goes from 2
    // straight to 4.
    void enterWalksOverHiddenColumns()
    {
        m_view->setColumnHidden(3, true);
        m_view->setCurrentIndex(m_model->index(4, 2));
        QTest::keyClick(m_view, Qt::Key_Right);
        QCOMPARE(m_view->currentIndex(), m_model->index(4, 4));
        QTest::keyClick(m_view, Qt::Key_Return);
        QCOMPARE(m_view->currentIndex(), m_model->index(4, 5));
        QTest::keyClick(m_view, Qt::Key_Left);
        QCOMPARE(m_view->currentIndex(), m_model->index(4, 4));

        // From the last column to the next row.
        m_view->setCurrentIndex(m_model->index(4, 15));
        QTest::keyClick(m_view, Qt::Key_Enter);
        QCOMPARE(m_view->currentIndex(), m_model->index(5, 0));
    }

    // In the last cell of the last row Enter changes nothing, while Down appends a row and moves
    // into it.
    void theLastRowGrowsOnlyWithDown()
    {
        m_view->setCurrentIndex(m_model->index(19, 15));
        QTest::keyClick(m_view, Qt::Key_Return);
        QCOMPARE(m_view->currentIndex(), m_model->index(19, 15));
        QCOMPARE(m_model->rowCount(), 20);

        m_view->setColumnHidden(0, true);
        QTest::keyClick(m_view, Qt::Key_Down);
        QCOMPARE(m_model->rowCount(), 21);
        QCOMPARE(m_view->currentIndex(), m_model->index(20, 1)); // first shown cell

        QTest::keyClick(m_view, Qt::Key_Up);
        QCOMPARE(m_view->currentIndex().row(), 19);
        // The selection has to follow the current cell; the row left behind must not stay
        // selected.
        QVERIFY(m_view->selectionModel()->isSelected(m_model->index(19, 1)));
        QVERIFY(!m_view->selectionModel()->isSelected(m_model->index(20, 1)));
    }

    void noEditTriggersNoNewRecord()
    {
        m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        QVERIFY(!m_view->addNewRecord(QModelIndex()));
        QCOMPARE(m_model->rowCount(), 20);
    }

    // There is no cell to the left of column 0, so the key is left to QTreeView. The inserted
    // child gives the row something to collapse.
    void leftOnTheFirstColumnIsTheTreeViewsOwn()
    {
        const QModelIndex parent = m_model->index(2, 0);
        m_model->insertRows(0, 1, parent);
        m_view->expandAll();
        m_view->setCurrentIndex(parent);
        QTest::keyClick(m_view, Qt::Key_Left);
        QVERIFY(!m_view->isExpanded(parent)); // the tree view collapses the row
        QCOMPARE(m_view->currentIndex(), parent);
    }

    // A shown section maps to itself and a hidden one to the next shown, so 3 gives 3 and, once
    // hidden, 4.
    void nextVisibleIndexSkipsHiddenSections()
    {
        QCOMPARE(m_view->nextVisibleIndex(3), 3);
        m_view->setColumnHidden(3, true);
        QCOMPARE(m_view->nextVisibleIndex(3), 4);
        for (int c = 5; c < 15; ++c)
            m_view->setColumnHidden(c, true);
        QCOMPARE(m_view->nextVisibleIndex(5), 5); // nothing shown before the last section
        // A number past the end comes down to the last section.
        QCOMPARE(m_view->nextVisibleIndex(40), 15);
    }

    // Dropped codes fill lines where they land, at the level of the line they land on: an
    // empty line takes the code itself, a line with something in it gets them after it.
    void droppedCodesFillLinesWhereTheyLand()
    {
        m_view->setCodeColumn(BudgetColumn::Code);
        const QModelIndex chapter = m_model->index(1, 0);
        // The title marks the chapter, so that it can be recognised after a drop above it moves it
        // down.
        m_model->setData(chapter.sibling(1, BudgetColumn::Title), "Capítulo");
        m_model->insertRows(0, 2, chapter);
        m_model->setData(m_model->index(0, BudgetColumn::Code, chapter), "YA");
        // Sends the enter event and the drop straight to the viewport, y pixels below the top of
        // the row, and returns whether the drop was accepted. The height within the row matters:
        // the middle means the line itself, the upper edge the place before it.
        auto drop = [this](const QString &text, const QModelIndex &on, int y) {
            QMimeData mime;
            mime.setText(text);
            const QRect r = m_view->visualRect(on);
            const QPoint at(r.center().x(), r.top() + y);
            QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(m_view->viewport(), &enter);
            QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(m_view->viewport(), &dropped);
            return dropped.isAccepted();
        };
        auto code = [this](int row, const QModelIndex &parent = QModelIndex()) {
            return m_model->index(row, BudgetColumn::Code, parent).data().toString();
        };
        // Rows under a collapsed parent have an empty visualRect, so the chapter must be open
        // before its lines can be aimed at.
        m_view->expandAll();
        // On the empty line under "YA": it takes the code, at that level.
        QVERIFY(drop("A", m_model->index(1, 0, chapter),
                     m_view->visualRect(m_model->index(1, 0, chapter)).height() / 2));
        QCOMPARE(m_model->rowCount(chapter), 2);
        QCOMPARE(code(1, chapter), QString("A"));
        QVERIFY(m_model->index(1, BudgetColumn::Index, chapter)
                    .data(Qt::EditRole)
                    .toString()
                    .isEmpty());
        // On the line with "YA": after it, two codes, nothing under it.
        QVERIFY(drop("B\n\nC", m_model->index(0, 0, chapter),
                     m_view->visualRect(m_model->index(0, 0, chapter)).height() / 2));
        // The blank line in the text makes no row: two codes take the chapter from 2 lines to 4
        // and push A from row 1 to row 3.
        QCOMPARE(m_model->rowCount(chapter), 4);
        QCOMPARE(code(0, chapter), QString("YA"));
        QCOMPARE(code(1, chapter), QString("B"));
        QCOMPARE(code(2, chapter), QString("C"));
        QCOMPARE(code(3, chapter), QString("A"));
        QCOMPARE(m_model->rowCount(m_model->index(0, 0, chapter)), 0);
        // On the upper edge of the chapter: before it, at the top level.
        QVERIFY(drop("D", chapter, 1));
        QCOMPARE(code(1), QString("D"));
        QCOMPARE(m_model->index(2, BudgetColumn::Title).data().toString(), QString("Capítulo"));

        QMimeData image;
        image.setImageData(QImage(4, 4, QImage::Format_RGB32));
        const QPoint at = m_view->visualRect(chapter).center();
        QDragEnterEvent refused(at, Qt::CopyAction, &image, Qt::LeftButton, Qt::NoModifier);
        // Ignored beforehand, so that only the view could turn it into an accepted event.
        refused.ignore();
        QCoreApplication::sendEvent(m_view->viewport(), &refused);
        QVERIFY(!refused.isAccepted());
    }

    // The yellow band is one indentation wide for each level below the top: none for top, one for
    // child, two for grandchild.
    void deeperRowsGetAWiderYellowBand()
    {
        const QModelIndex top = m_model->index(0, 0);
        m_model->insertRows(0, 1, top);
        const QModelIndex child = m_model->index(0, 0, top);
        m_model->insertRows(0, 1, child);
        const QModelIndex grandchild = m_model->index(0, 0, child);
        m_view->expandAll();
        // Keeps the current cell away from the sampled rows, whose colours a highlight could
        // change.
        m_view->setCurrentIndex(m_model->index(5, 3));
        const QImage image = m_view->viewport()->grab().toImage();
        const int indent = m_view->indentation();
        const QRect g = m_view->visualRect(grandchild);
        const QRect t = m_view->visualRect(top);
        const int y = g.center().y();
        // Samples are taken halfway through each indentation step: with an indentation of 20 they
        // would be at x 10 and x 30.
        QCOMPARE(image.pixelColor(indent / 2, y), QColor(Qt::yellow));
        QCOMPARE(image.pixelColor(indent + indent / 2, y), QColor(Qt::yellow));
        QVERIFY(image.pixelColor(indent / 2, t.center().y()) != QColor(Qt::yellow));
        const QRect c = m_view->visualRect(child);
        QCOMPARE(image.pixelColor(indent / 2, c.center().y()), QColor(Qt::yellow));
        QVERIFY(image.pixelColor(indent + indent / 2, c.center().y()) != QColor(Qt::yellow));
        // Every row has a light grey frame.
        QCOMPARE(image.pixelColor(t.center().x(), t.top()), QColor(200, 200, 200));
        QVERIFY(image.pixelColor(t.center().x(), t.center().y()) != QColor(200, 200, 200));
    }

    void theCornerMenuShowsAndHidesColumns()
    {
        QMenu *menu = m_view->columnMenu();
        QCOMPARE(menu->actions().size(), 15); // every column with a title
        QCOMPARE(menu->actions().at(3)->text(), QString("Descripción"));
        QVERIFY(menu->actions().at(3)->isChecked());
        // Position 3 in the menu stands for column 3, and unchecking it hides that column.
        menu->actions().at(3)->trigger();
        QVERIFY(m_view->isColumnHidden(3));
        // The menu belongs to the caller, who has to delete it.
        delete menu;
    }
};

CUADRIX_TEST_MAIN(TestBudgetView)
#include "tst_budgetview.moc"
