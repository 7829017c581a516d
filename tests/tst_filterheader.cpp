/*
 * Drives a table header that carries one filter box per column, in a window that is really shown,
 * and checks what its users and listeners see. A test builds its own table, acts on a box by key,
 * menu entry or header call, then reads the recorded signals, the focus, the geometry or the
 * opened addresses. The one-second typing delay is mostly fired by hand, so only one test waits
 * for it. Boxes replaced by a rebuild are deleted later, so tests that rebuild flush the deferred
 * deletes before they look boxes up again. The address opener and one setting are shared by the
 * whole process and are put back after each test.
 */
#include "testmain.h"

#include "ui/widgets/filtertableheader.h"

#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QWhatsThis>

#include <memory>

using namespace cuadrix::test;

namespace {
// A shown, active table view of five columns with the filter header, boxes generated with the
// usual hidden first column.
class FilteredTable
{
public:
    // The header needs the address of `view`, so `view` must stay declared before `header`. The
    // model is declared first of all: members are destroyed in reverse, so the view goes before
    // the model it shows.
    FilteredTable() : model(2, 5), header(new FilterTableHeader(&view))
    {
        view.setModel(&model);
        view.setHorizontalHeader(header);
        header->generateFilters(5);
        view.resize(320, 200);
        view.show();
        view.activateWindow();
    }

    // The box of `column`; the header's only box of that column once deferred deletes ran.
    FilterLineEdit *box(int column) const
    {
        // Direct children only, and the first match wins. While replaced boxes still await
        // deletion there can be two for one column, and this may return the old one. A child
        // without the "column" property would read as column 0, since an invalid variant converts
        // to 0. Null means no box for that column.
        const auto boxes =
            header->findChildren<FilterLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
        for (FilterLineEdit *b : boxes) {
            if (b->property("column").toInt() == column)
                return b;
        }
        return nullptr;
    }

    QStandardItemModel model;
    QTableView view;
    FilterTableHeader *header;
};

// The box's delay timer (the one with the one-second interval).
QTimer *delayTimer(FilterLineEdit *box)
{
    // The interval is the only mark that tells this timer from others below the box. Two timers of
    // 1000 ms give null, as does none, so a test fails its check instead of firing the wrong
    // timer.
    QTimer *found = nullptr;
    for (QTimer *timer : box->findChildren<QTimer *>()) {
        if (timer->interval() == 1000) {
            if (found)
                return nullptr;
            found = timer;
        }
    }
    return found;
}

// The delay running out, without waiting for it.
void fire(QTimer *timer)
{
    // QTimer's timeout is a private signal that outside code can't emit directly, so it is invoked
    // by name. In the same thread the connected slots have run by the time this returns. It does
    // not stop the timer: if the timer is inactive afterwards, the box stopped it.
    QMetaObject::invokeMethod(timer, "timeout");
}

// The column and text of each recorded (column, text) signal, as "column=text".
QStringList announced(const QSignalSpy &spy)
{
    QStringList out;
    // Only the first "=" separates column and text, as filters may begin with that sign
    // themselves: "2==m2" is column 2 with the text "=m2", and "2=" is column 2 with an empty
    // text.
    for (const QList<QVariant> &args : spy)
        out << QString::number(args.at(0).value<size_t>()) + '=' + args.at(1).toString();
    return out;
}

// Searches depth first, comparing the whole text exactly, and tests an entry's own title before
// going into its submenu. Null when no entry matches, which menuLayout relies on to prove that
// entries are absent.
QAction *findAction(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
        if (action->menu()) {
            if (QAction *inner = findAction(action->menu(), text))
                return inner;
        }
    }
    return nullptr;
}

// A key as a keyboard delivers it: press and release each go to the focus widget of the time.
void pressAndRelease(Qt::Key key)
{
    // The focus widget is asked for twice on purpose. Tab moves the focus on the press, so the
    // release lands on the new widget; sending both to the old one would hide anything the new
    // widget does with it.
    QTest::keyPress(QApplication::focusWidget(), key);
    QTest::keyRelease(QApplication::focusWidget(), key);
}
} // namespace

// Qt Test calls the private slots as test functions, and a slot named like a test plus "_data"
// supplies its rows. A failed QVERIFY or QCOMPARE returns from the function at once, so tidying up
// that must happen belongs in cleanup() or in destructors.
class TestFilterHeader : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test and each data row, also after a failed one. The opener set by
    // whatsThisOpensTheHelpPage refers to a local list and must not outlive that row for long. A
    // help text left open would also satisfy the next row's check for an active popup.
    void cleanup()
    {
        FilterLineEdit::setUrlOpener({});
        MApplication::instance()->settings()->remove("filterHelpUrl");
        QWhatsThis::hideText();
    }

    void eachBoxKnowsItsColumn()
    {
        FilteredTable table;
        // Five boxes for five columns: the hidden first column has a box too, and hiding it does
        // not change the count.
        QCOMPARE(table.header->findChildren<FilterLineEdit *>().size(), 5);
        for (int column = 0; column < 5; ++column) {
            FilterLineEdit *box = table.box(column);
            QVERIFY(box);
            QCOMPARE(box->placeholderText(), QString("Filtrar"));
            QVERIFY(box->isClearButtonEnabled());
            QVERIFY(box->text().isEmpty());
            QVERIFY(delayTimer(box));
        }
        // The help tells the operators the filters do, and no other.
        const QStringList help = table.box(1)->whatsThis().split('\n');
        // The exact number of lines is pinned, so an operator added to or dropped from the help
        // must be changed here as well.
        QCOMPARE(help.size(), 9);
        QVERIFY(help.first().contains("sin distinguir mayúsculas ni acentos"));
        QCOMPARE(help.at(2), QString(">\tMayor que"));
        QCOMPARE(help.last(), QString("x..y\tEntre x e y, ambos incluidos"));
    }

    void aBurstOfTypingIsAnnouncedOnce()
    {
        FilteredTable table;
        QSignalSpy changed(table.header, &FilterTableHeader::filterChanged);
        FilterLineEdit *box = table.box(2);
        QTimer *timer = delayTimer(box);
        QVERIFY(timer);

        QTest::keyClick(box, 'a');
        QVERIFY(timer->isActive());
        // Every key starts the delay again.
        timer->stop();
        // The timer was stopped by hand after the first key. Without that it would still be
        // running from "a", and being active would say nothing about these keys.
        QTest::keyClicks(box, "bc");
        QVERIFY(timer->isActive());
        QCOMPARE(changed.count(), 0);

        fire(timer);
        QCOMPARE(announced(changed), QStringList{"2=abc"});
        QVERIFY(!timer->isActive());
        QCOMPARE(table.header->filterValue(2), QString("abc"));
        // The text is still "abc", which has already been announced, so a second timeout must add
        // no signal.
        fire(timer);
        QCOMPARE(changed.count(), 1);
    }

    void theDelayRunsOutByItself()
    {
        FilteredTable table;
        QSignalSpy changed(table.header, &FilterTableHeader::filterChanged);
        QTest::keyClicks(table.box(1), "m2");
        QCOMPARE(changed.count(), 0);
        // Waits in real time while events are processed: the delay is 1000 ms, which leaves 500 ms
        // of slack for a slow machine. Raising the delay means raising this limit and the interval
        // delayTimer() looks for.
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 1500);
        QCOMPARE(announced(changed), QStringList{"1=m2"});
    }

    void finishingTheEditAnnouncesAtOnce_data()
    {
        QTest::addColumn<bool>("byReturn");
        QTest::newRow("Return") << true;
        QTest::newRow("leaving the box") << false;
    }
    void finishingTheEditAnnouncesAtOnce()
    {
        QFETCH(bool, byReturn);
        FilteredTable table;
        // A widget gets the keyboard focus only in the active window. Without this wait the row
        // that leaves the box might have no focus to lose.
        QVERIFY(QTest::qWaitForWindowActive(&table.view));
        QSignalSpy changed(table.header, &FilterTableHeader::filterChanged);
        FilterLineEdit *box = table.box(3);
        box->setFocus();
        QTest::keyClicks(box, "ab");
        if (byReturn)
            QTest::keyClick(box, Qt::Key_Return);
        else
            table.view.setFocus();
        // Checked without processing events or waiting, so the announcement has to happen within
        // the key press or the focus change itself.
        QCOMPARE(announced(changed), QStringList{"3=ab"});
        QVERIFY(!delayTimer(box)->isActive());
        // Even a late timeout must not repeat a text that finishing the edit has already
        // announced.
        fire(delayTimer(box));
        QCOMPARE(changed.count(), 1);
    }

    void menuExpressions_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("text");
        // Index of the "?" that should be selected, ready to be typed over. In "<>?" it is 2,
        // after the two operator characters.
        QTest::addColumn<int>("placeholderAt"); // -1: nothing selected

        // Only what the lists' filters do is offered.
        QTest::newRow("is empty") << "Está vacío"
                                  << "=" << -1;
        QTest::newRow("is not empty") << "No está vacío"
                                      << "<>" << -1;
        QTest::newRow("equal") << "Igual a…"
                               << "=?" << 1;
        QTest::newRow("not equal") << "Distinto de…"
                                   << "<>?" << 2;
        QTest::newRow("greater") << "Mayor que…"
                                 << ">?" << 1;
        QTest::newRow("less") << "Menor que…"
                              << "<?" << 1;
        QTest::newRow("greater or equal") << "Mayor o igual que…"
                                          << ">=?" << 2;
        QTest::newRow("less or equal") << "Menor o igual que…"
                                       << "<=?" << 2;
        // Two placeholders, at 0 and 3; only the first is selected.
        QTest::newRow("in range") << "Entre… y…"
                                  << "?..?" << 0;
    }
    void menuExpressions()
    {
        QFETCH(QString, entry);
        QFETCH(QString, text);
        QFETCH(int, placeholderAt);
        FilteredTable table;
        QSignalSpy changed(table.header, &FilterTableHeader::filterChanged);
        FilterLineEdit *box = table.box(1);
        box->setText("previo");
        // Drops whatever setting the starting text announced, so that only the menu's signals are
        // counted below.
        changed.clear();

        // Choosing it twice announces it once.
        for (int round = 0; round < 2; ++round) {
            const std::unique_ptr<QMenu> menu(box->createContextMenu());
            QAction *action = findAction(menu.get(), entry);
            QVERIFY(action);
            action->trigger();
            QCOMPARE(box->text(), text);
            // The spy is not cleared between rounds, so the list must still hold a single entry
            // after the second one: the text is then already the chosen expression and nothing new
            // is announced. For "Igual a…" that entry reads "1==?".
            QCOMPARE(announced(changed), QStringList{"1=" + text});
            QVERIFY(!delayTimer(box)->isActive());
            if (placeholderAt < 0) {
                QVERIFY(!box->hasSelectedText());
            } else {
                QCOMPARE(box->selectionStart(), placeholderAt);
                QCOMPARE(box->selectedText(), QString("?"));
            }
        }
    }

    // The box's menu: its own entries, then the filter expressions. Nothing in the program
    // acts on conditional formats, so the menu does not offer them.
    void menuLayout()
    {
        FilteredTable table;
        FilterLineEdit *box = table.box(4);
        box->setText(">5");
        // The menu also belongs to its box, as aListenerMayRebuildTheBoxes shows. Declared after
        // the table, this pointer is destroyed first and deletes the menu while the box still
        // lives; the other order would delete it twice.
        const std::unique_ptr<QMenu> menu(box->createContextMenu());
        const QList<QAction *> actions = menu->actions();
        QVERIFY(actions.size() > 2); // the line edit's own entries come first
        QVERIFY(actions.at(actions.size() - 2)->isSeparator());
        QAction *expressions = actions.last();
        QVERIFY(expressions->menu());
        QCOMPARE(expressions->text(), QString("Expresión de filtro"));
        for (const char *gone : {"Use for Conditional Format", "Clear All Conditional Formats",
                                 "Edit Conditional Formats..."})
            QVERIFY(!findAction(menu.get(), gone));

        // Separators are written as "|", so the comparison fixes the grouping as well as the order
        // of the entries.
        QStringList entries;
        for (QAction *action : expressions->menu()->actions())
            entries << (action->isSeparator() ? QString("|") : action->text());
        QCOMPARE(entries, QStringList({"¿Qué es esto?", "|", "Está vacío", "No está vacío", "|",
                                       "Igual a…", "Distinto de…", "Mayor que…", "Menor que…",
                                       "Mayor o igual que…", "Menor o igual que…", "Entre… y…"}));
    }

    void whatsThisOpensTheHelpPage_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("shipped");
        // An empty setting selects the shipped page; the other row expects its address to be
        // opened unchanged.
        QTest::newRow("shipped page by default") << "" << true;
        QTest::newRow("address from the settings")
            << "https://ayuda.example.org/cuadrix/filtros.html" << false;
    }
    void whatsThisOpensTheHelpPage()
    {
        QFETCH(QString, setting);
        QFETCH(bool, shipped);
        MApplication::instance()->settings()->setValue("filterHelpUrl", setting);
        QList<QUrl> opened;
        // Records the address instead of starting a browser. The list is declared before the
        // table, so it outlives the boxes that may call the opener.
        FilterLineEdit::setUrlOpener([&](const QUrl &url) { opened << url; });
        FilteredTable table;
        QVERIFY(QTest::qWaitForWindowExposed(&table.view));

        const std::unique_ptr<QMenu> menu(table.box(1)->createContextMenu(QPoint(5, 5)));
        QAction *action = findAction(menu.get(), "¿Qué es esto?");
        QVERIFY(action);
        action->trigger();

        // The path is joined without a separator, so dataFolder() has to end in one.
        const QString page = MApplication::instance()->dataFolder() + "help/filtros.html";
        QCOMPARE(opened, QList<QUrl>{shipped ? QUrl::fromLocalFile(page) : QUrl(setting)});
        if (shipped) {
            // The address opened is a plain file in the data folder, and it must match the page
            // embedded in the program byte for byte.
            QFile copy(page);
            QFile original(":/resources/help/filtros.html");
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QVERIFY(original.open(QIODevice::ReadOnly));
            const QByteArray html = copy.readAll();
            QCOMPARE(html, original.readAll());
            QVERIFY(html.contains("x..y"));
        }
        QVERIFY(QApplication::activePopupWidget()); // the What's-This text
    }

    void generatedBoxes()
    {
        FilteredTable table;
        QVERIFY(QTest::qWaitForWindowActive(&table.view));
        table.header->generateFilters(5, 1);
        // Replaced boxes go through a deferred delete, which would otherwise wait for the event
        // loop. Without this flush the five boxes from the constructor could still be counted
        // along with the five new ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(table.header->findChildren<FilterLineEdit *>().size(), 5);
        QVERIFY(!table.box(0)->isVisible());
        for (int column = 1; column < 5; ++column)
            QVERIFY(table.box(column)->isVisible());
        // The header passes its focus to the first box that is visible here, so focusing the
        // header puts the cursor in column 1 and reports one focused filter.
        QCOMPARE(table.header->focusProxy(), table.box(1));
        QSignalSpy focused(table.header, &FilterTableHeader::filterFocused);
        table.header->setFocus();
        QVERIFY(table.box(1)->hasFocus());
        QCOMPARE(focused.count(), 1);

        // Nothing hidden: the first box is still not the proxy.
        table.header->generateFilters(3, 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(table.header->findChildren<FilterLineEdit *>().size(), 3);
        QVERIFY(table.box(0)->isVisible());
        QCOMPARE(table.header->focusProxy(), table.box(1));

        table.header->generateFilters(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(table.header->findChildren<FilterLineEdit *>().isEmpty());
        QVERIFY(!table.header->focusProxy());
        // The qualified call bypasses the override and gives the plain header's size: with no
        // boxes, no room may be kept for them.
        QCOMPARE(table.header->sizeHint(), table.header->QHeaderView::sizeHint());
    }

    void aListenerMayRebuildTheBoxes()
    {
        FilteredTable table;
        // The rebuild runs inside the signal, while the box that sent it is still handling its
        // menu entry. Deleting that box at once would pull the object from under its own running
        // code.
        connect(table.header, &FilterTableHeader::filterChanged, table.header,
                [&] { table.header->generateFilters(4); });
        // Guarded pointers turn null when their object is deleted, so the test can ask whether box
        // and menu still exist without touching freed memory.
        const QPointer<FilterLineEdit> old = table.box(2);
        const QPointer<QMenu> menu = old->createContextMenu();
        findAction(menu, "Igual a…")->trigger();
        // The announcing box is still running its menu entry: it goes later, out of sight.
        QVERIFY(old);
        QVERIFY(old->isHidden());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!old);
        QVERIFY(!menu); // it went with its box
        QCOMPARE(table.header->findChildren<FilterLineEdit *>().size(), 4);
        // The replacement box of column 2 starts empty; the expression chosen in the old one is
        // not carried over.
        QVERIFY(table.header->filterValue(2).isEmpty());
    }

    void aListenerMayRewriteTheFilter()
    {
        FilteredTable table;
        // Slots run in the order they were connected. The spy has to come before the rewriting
        // listener, or the nested "=m2" would be recorded ahead of the "m2" that caused it.
        QSignalSpy changed(table.header, &FilterTableHeader::filterChanged);
        connect(table.header, &FilterTableHeader::filterChanged, table.header,
                [&](size_t column, const QString &value) {
                    // The condition ends the recursion: the rewritten text "=m2" is announced in
                    // turn, but no longer equals "m2".
                    if (value == "m2")
                        table.header->setFilter(column, "=m2");
                });
        table.header->setFilter(2, "m2");
        QCOMPARE(announced(changed), QStringList({"2=m2", "2==m2"}));
        // The box now holds "=m2", which the nested call has announced. Neither Return nor the
        // delay may announce it again, nor go back to "m2".
        QTest::keyClick(table.box(2), Qt::Key_Return);
        fire(delayTimer(table.box(2)));
        QCOMPARE(changed.count(), 2);
    }

    void boxesSitUnderTheirSections_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("left to right") << Qt::LeftToRight;
        QTest::newRow("right to left") << Qt::RightToLeft;
    }
    void boxesSitUnderTheirSections()
    {
        QFETCH(Qt::LayoutDirection, direction);
        FilteredTable table;
        table.view.setLayoutDirection(direction);
        FilterTableHeader *header = table.header;
        // Widths of 100, 110, 120, 130 and 140 make 600 pixels in a view 320 wide. Different
        // widths expose a box placed under the wrong section, and the excess is what makes the
        // scrolling below possible.
        for (int section = 0; section < 5; ++section)
            header->resizeSection(section, 100 + 10 * section);
        QVERIFY(QTest::qWaitForWindowExposed(&table.view));

        const int boxHeight = table.box(1)->sizeHint().height();
        // The 4 extra pixels fit the position checked below, where a box starts 2 pixels under the
        // height of the plain header and so leaves 2 beneath it.
        QCOMPARE(header->sizeHint().height(),
                 header->QHeaderView::sizeHint().height() + boxHeight + 4);
        // The headings keep the top part; the boxes sit in the margin below.
        QCOMPARE(header->viewport()->geometry(),
                 QRect(0, 0, header->width(), header->height() - boxHeight));

        // Reads position, size and offset afresh on each call, so the same check serves before and
        // after scrolling and resizing. It starts at column 1 because box 0 is the hidden one.
        const auto check = [&] {
            for (int n = 1; n < 5; ++n) {
                const QRect box = table.box(n)->geometry();
                // Right to left, positions count from the right edge. Section 1 starts at 100 and
                // is 110 wide: unscrolled, its box has x = 100 from left to right, but width - 210
                // from right to left. Scrolling moves the boxes left in the first case and right
                // in the second.
                const int x = direction == Qt::LeftToRight
                                  ? header->sectionPosition(n) - header->offset()
                                  : header->width() + header->offset() -
                                        header->sectionPosition(n) - header->sectionSize(n);
                QCOMPARE(box, QRect(x, header->QHeaderView::sizeHint().height() + 2,
                                    header->sectionSize(n), boxHeight));
            }
        };
        check();
        table.view.horizontalScrollBar()->setValue(table.view.horizontalScrollBar()->maximum());
        QVERIFY(header->offset() > 0);
        check();
        // Narrowing section 2 from 120 to 60 also shifts the sections after it: section 3 moves
        // from 330 to 270. Their boxes must follow while the view is scrolled.
        header->resizeSection(2, 60);
        check();
    }

    void settingAndClearingFilters()
    {
        FilteredTable table;
        QVERIFY(QTest::qWaitForWindowActive(&table.view));
        QSignalSpy changed(table.header, &FilterTableHeader::filterChanged);
        QSignalSpy focused(table.header, &FilterTableHeader::filterFocused);

        table.header->setFilter(2, "ladrillo");
        table.header->setFilter(4, ">3");
        // setFilter announces at once, without the typing delay. "4=>3" is column 4 with the text
        // ">3".
        QCOMPARE(announced(changed), QStringList({"2=ladrillo", "4=>3"}));
        QCOMPARE(table.header->filterValue(2), QString("ladrillo"));

        table.header->setFocusColumn(3);
        QVERIFY(table.box(3)->hasFocus());
        QCOMPARE(focused.count(), 1);

        // Columns without a box are ignored.
        table.header->setFilter(5, "x");
        table.header->setFilter(99, "x");
        table.header->setFocusColumn(5);
        QVERIFY(table.box(3)->hasFocus());
        QCOMPARE(focused.count(), 1);
        QCOMPARE(changed.count(), 2);
        QVERIFY(table.header->filterValue(5).isEmpty());

        // Only the boxes that had a text announce the empty one.
        changed.clear();
        table.header->clearFilters();
        // Two signals for five boxes, in column order.
        QCOMPARE(announced(changed), QStringList({"2=", "4="}));
        for (int column = 0; column < 5; ++column)
            QVERIFY(table.header->filterValue(column).isEmpty());
    }

    void tabbingBetweenBoxes_data()
    {
        QTest::addColumn<int>("hidden");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to"); // -1: the table view, -2: no other box

        QTest::newRow("tab to the next box") << 1 << 1 << int(Qt::Key_Tab) << 2;
        QTest::newRow("tab from the last box") << 1 << 4 << int(Qt::Key_Tab) << -1;
        QTest::newRow("backtab to the previous box") << 1 << 3 << int(Qt::Key_Backtab) << 2;
        // Box 0 exists but is hidden, so Backtab from box 1 must not land on it. Where the focus
        // goes instead is left open, as it is for the row below.
        QTest::newRow("backtab towards the hidden box") << 1 << 1 << int(Qt::Key_Backtab) << -2;
        QTest::newRow("backtab in the first box") << 0 << 0 << int(Qt::Key_Backtab) << -2;
    }
    void tabbingBetweenBoxes()
    {
        QFETCH(int, hidden);
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        FilteredTable table;
        table.header->generateFilters(5, hidden);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(QTest::qWaitForWindowActive(&table.view));
        // A cell with neighbours on both sides in its row, so a key that leaks to the table shows:
        // Tab there would move on from column 2 to 3.
        const QModelIndex cell = table.model.index(1, 2);
        table.view.setCurrentIndex(cell);
        table.header->setFocusColumn(from);
        QVERIFY(table.box(from)->hasFocus());

        pressAndRelease(Qt::Key(key));
        QWidget *focus = QApplication::focusWidget();
        if (to >= 0) {
            QCOMPARE(focus, table.box(to));
            QCOMPARE(table.view.currentIndex(), cell); // the key did not move through the table
        } else if (to == -1) {
            QCOMPARE(focus, &table.view);
            QCOMPARE(table.view.currentIndex(), cell);
        } else {
            // The cast gives null for any other widget and also when nothing has the focus. Both
            // pass, as does staying in the same box; only another filter box fails.
            auto *box = qobject_cast<FilterLineEdit *>(focus);
            QVERIFY(!box || box == table.box(from));
        }
    }
};

// The include after this line is needed because a class with Q_OBJECT is defined in a .cpp:
// without the generated code its meta-object would be undefined at link time.
CUADRIX_TEST_MAIN(TestFilterHeader)
#include "tst_filterheader.moc"
