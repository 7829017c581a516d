#include "dialogs.h"
#include "testmain.h"
#include "ui_formbudget.h"
#include "ui_formproduct.h"

#include "core/budget/treemodel.h"
#include "core/budget/treemodelcomposeelement.h"
#include "core/data/connections.h"
#include "core/data/elementdao.h"
#include "core/data/units.h"
#include "ui/budget/formbudget.h"
#include "ui/budget/measuresheet.h"
#include "ui/catalogue/formproduct.h"
#include "ui/widgets/qmtreeview.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <memory>

using namespace cuadrix::test;
namespace C = BudgetColumn;

namespace {
// How the user leaves a cell's editor after typing in it.
enum class Leave { Return, Enter, Tab, Click };

// The boxes shown while it lives, each answered with `answer` by pressing its button, as a user
// does: a box is a real modal window here, with its own event loop, which turns a few times
// (the user reads the box) before the answer; what each box said is kept.
class BoxAnswers
{
public:
    explicit BoxAnswers(QMessageBox::StandardButton answer) : m_state(std::make_shared<State>())
    {
        m_state->answer = answer;
        arm(m_state);
    }
    ~BoxAnswers() { m_state->active = false; }
    QStringList texts() const { return m_state->texts; }

private:
    struct State
    {
        QMessageBox::StandardButton answer = QMessageBox::NoButton;
        QStringList texts;
        bool active = true;
    };
    // The turns of the box's event loop before it is answered.
    static constexpr int turns = 3;

    static void arm(const std::shared_ptr<State> &state)
    {
        onNextModal([state](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box || !state->active)
                return;
            state->texts << box->text();
            answerLater(state, box, turns);
        });
    }
    static void answerLater(const std::shared_ptr<State> &state, QMessageBox *box, int left)
    {
        QTimer::singleShot(0, box, [state, box, left] {
            if (left > 0) {
                answerLater(state, box, left - 1);
                return;
            }
            QAbstractButton *button = box->button(state->answer);
            if (!button)
                button = box->defaultButton();
            // The next box, should one come, is answered too.
            if (state->active)
                arm(state);
            button->click();
        });
    }

    std::shared_ptr<State> m_state;
};

// Leaves the editor as `leave` says: the click lands on the cell `clickAt`.
void leaveCell(QAbstractItemView *view, QWidget *editor, Leave leave, const QModelIndex &clickAt)
{
    switch (leave) {
    case Leave::Return:
        QTest::keyClick(editor, Qt::Key_Return);
        break;
    case Leave::Enter:
        QTest::keyClick(editor, Qt::Key_Enter, Qt::KeypadModifier);
        break;
    case Leave::Tab:
        QTest::keyClick(editor, Qt::Key_Tab);
        break;
    case Leave::Click:
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(clickAt).center());
        break;
    }
}

// Types `text` into the cell `at` of `view` through a real editor (F2 opens it), then leaves it
// as `leave` says: the click lands on the cell `clickAt`.
void typeInto(QAbstractItemView *view, const QModelIndex &at, const QString &text, Leave leave,
              const QModelIndex &clickAt)
{
    view->setFocus();
    view->setCurrentIndex(at);
    QTest::keyClick(view, Qt::Key_F2);
    QWidget *editor = QApplication::focusWidget();
    QVERIFY2(editor && editor != view, "no editor opened");
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->selectAll();
    QTest::keyClicks(editor, text);
    // The key or click comes from inside the running event loop, as a window system delivers
    // it: a nested loop (a box) then handles what was posted meanwhile as the program's does.
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        leaveCell(view, editor, leave, clickAt);
        loop.quit();
    });
    loop.exec();
}

void addElement(const QString &code, int type, double price, const QString &unit,
                const QString &title)
{
    if (!ElementDAO::create({code, title, "Texto de " + title, unit, type, price}))
        qFatal("cannot create %s", qPrintable(code));
}

void leaveData()
{
    QTest::addColumn<Leave>("leave");
    QTest::addColumn<int>("answer");
    const struct
    {
        const char *name;
        Leave leave;
    } ways[] = {{"Return", Leave::Return},
                {"Enter", Leave::Enter},
                {"Tab", Leave::Tab},
                {"click", Leave::Click}};
    for (const auto &way : ways) {
        QTest::addRow("%s, Sí", way.name) << way.leave << int(QMessageBox::Yes);
        QTest::addRow("%s, No", way.name) << way.leave << int(QMessageBox::No);
    }
}
} // namespace

Q_DECLARE_METATYPE(Leave)

// Every question a cell's commit raises is asked once its editor is gone, whichever way the
// user left the cell: a box opened inside the commit runs an event loop in which the editor is
// closed and deleted under the delegate still using it (what AddressSanitizer reported before
// the delegates asked after the commit). The real views are typed into with QTest's keys
// (Return, Enter, Tab, a click elsewhere) and the real boxes answered after their own event
// loop has turned, as a user does.
class TestCellEdits : public QObject
{
    Q_OBJECT

    // A shown, active budget form: what the user types in.
    struct ShownBudget
    {
        formBudget form{QString(), 0};
        ShownBudget()
        {
            form.resize(1200, 800);
            form.show();
            QApplication::setActiveWindow(&form);
        }
        TreeModel *model() const { return form.lineModel(); }
        QMTreeView *view() const { return form.form()->treeView; }
    };

private slots:
    void initTestCase()
    {
        openTestCompany("B40000012");
        writeDefaultUnits(Connections::company());
        addElement("MAT1", 1, 10.25, "m2", "Ladrillo");
        addElement("MO1", 2, 18.5, "h", "Oficial");
        addElement("COMP", 0, 0, "m2", "Muro");
        ElementDAO::addCompositionElement("COMP", "MAT1", 2);
        ElementDAO::addCompositionElement("COMP", "MO1", 0.5);
    }

    // A quantity typed over a line's measurement sheet: "¿Quitar la medición…?" once; Sí
    // drops the sheet for the typed quantity, No keeps both as they were.
    void aQuantityOverASheetAsksAfterTheCommit_data() { leaveData(); }
    void aQuantityOverASheetAsksAfterTheCommit()
    {
        QFETCH(Leave, leave);
        QFETCH(int, answer);
        ShownBudget shown;
        QVERIFY(QTest::qWaitForWindowActive(&shown.form));
        TreeModel *m = shown.model();
        const QModelIndex line = m->index(0, 0);
        shown.form.setCellText("Tabique", line, C::Title);
        MeasureRow row;
        row.factors = {3.0, 1.5, {}, {}};
        const QModelIndex quantity = line.sibling(0, C::Quantity);
        QVERIFY(m->setMeasures(quantity, {row}));
        QCOMPARE(quantity.data(Qt::EditRole).toDouble(), 4.5);

        BoxAnswers boxes{QMessageBox::StandardButton(answer)};
        typeInto(shown.view(), quantity, "7", leave, m->index(2, C::Title));
        QTRY_COMPARE(boxes.texts().size(), 1);
        QCOMPARE(boxes.texts().first(),
                 QString("¿Quitar la medición de esta línea y dejar la cantidad escrita?"));
        const bool dropped = answer == QMessageBox::Yes;
        QTRY_COMPARE(quantity.data(Qt::EditRole).toDouble(), dropped ? 7.0 : 4.5);
        QCOMPARE(m->hasMeasures(quantity), !dropped);
        QCOMPARE(shown.form.needsave(), true);
        // Asked once: nothing is left to ask once every event is handled.
        QCoreApplication::processEvents();
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // A number the cell cannot take is told, and the cell stays as it was.
    void aRefusedNumberIsToldAfterTheCommit_data()
    {
        QTest::addColumn<Leave>("leave");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("told");
        QTest::newRow("Return, no es un número")
            << Leave::Return << "1,2,3"
            << "«1,2,3» no es un número. La celda sigue como estaba.";
        QTest::newRow("Tab, fuera del rango") << Leave::Tab << "2000000000000"
                                              << "2000000000000 está fuera de lo que admite";
        QTest::newRow("click, no es un número") << Leave::Click << "--"
                                                << "«--» no es un número.";
    }
    void aRefusedNumberIsToldAfterTheCommit()
    {
        QFETCH(Leave, leave);
        QFETCH(QString, typed);
        QFETCH(QString, told);
        ShownBudget shown;
        QVERIFY(QTest::qWaitForWindowActive(&shown.form));
        TreeModel *m = shown.model();
        const QModelIndex price = m->index(0, C::UnitPrice);
        shown.form.setCellText("MAT1", m->index(0, 0), C::Code);
        QCOMPARE(price.data(Qt::EditRole).toDouble(), 10.25);
        BoxAnswers boxes(QMessageBox::Ok);
        typeInto(shown.view(), price, typed, leave, m->index(2, C::Title));
        QTRY_COMPARE(boxes.texts().size(), 1);
        QVERIFY2(boxes.texts().first().startsWith(told), qPrintable(boxes.texts().first()));
        QCoreApplication::processEvents();
        QCOMPARE(boxes.texts().size(), 1);
        QCOMPARE(price.data(Qt::EditRole).toDouble(), 10.25);
    }

    // A composed code typed on a line with lines of its own: "¿Sustituir las … líneas?" once;
    // Sí brings the element's parts, No keeps the line's own.
    void aComposedCodeAsksAfterTheCommit_data() { leaveData(); }
    void aComposedCodeAsksAfterTheCommit()
    {
        QFETCH(Leave, leave);
        QFETCH(int, answer);
        ShownBudget shown;
        QVERIFY(QTest::qWaitForWindowActive(&shown.form));
        TreeModel *m = shown.model();
        const QModelIndex line = m->index(0, 0);
        shown.form.setCellText("Tabiques", line, C::Title);
        m->insertRows(0, 3, line);
        for (int r = 0; r < 3; ++r)
            shown.form.setCellText(QString("Mía %1").arg(r + 1), m->index(r, 0, line), C::Title);
        shown.view()->expandAll();

        BoxAnswers boxes{QMessageBox::StandardButton(answer)};
        typeInto(shown.view(), line.sibling(0, C::Code), "COMP", leave, m->index(3, C::Title));
        QTRY_COMPARE(boxes.texts().size(), 1);
        QCOMPARE(boxes.texts().first(), QString("¿Sustituir las 3 líneas de «Tabiques»?"));
        const bool replaced = answer == QMessageBox::Yes;
        QTRY_COMPARE(m->rowCount(line), replaced ? 2 : 3);
        QCOMPARE(m->index(0, C::Code, line).data().toString(),
                 replaced ? QString("MAT1") : QString());
        QCOMPARE(m->index(0, C::Title, line).data().toString(),
                 replaced ? QString("Ladrillo") : QString("Mía 1"));
        QCOMPARE(line.sibling(0, C::Code).data().toString(), QString("COMP"));
        QCoreApplication::processEvents();
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY(!QApplication::activeModalWidget());
        // The code and what it brought are one step (undoing puts back copies of the lines).
        shown.form.undo();
        const QModelIndex before = m->index(0, 0);
        QCOMPARE(before.sibling(0, C::Code).data().toString(), QString());
        QCOMPARE(m->rowCount(before), 3);
        QCOMPARE(m->index(0, C::Title, before).data().toString(), QString("Mía 1"));
    }

    // An element's own code typed as one of its parts is refused with a message, once the
    // part's editor is gone.
    void anElementIsNotItsOwnPartAfterTheCommit_data()
    {
        QTest::addColumn<Leave>("leave");
        QTest::newRow("Return") << Leave::Return;
        QTest::newRow("Tab") << Leave::Tab;
        QTest::newRow("click") << Leave::Click;
    }
    void anElementIsNotItsOwnPartAfterTheCommit()
    {
        QFETCH(Leave, leave);
        formProduct form(QString(), 0);
        form.resize(1200, 800);
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.form()->comboType2->setCurrentIndex(0); // composed
        form.form()->tabWidget->setCurrentWidget(form.form()->tabCompose);
        const QString own = form.form()->editCode->text();
        TreeModelComposeElement *parts = form.composition();
        while (parts->rowCount() < 3)
            parts->insertRows(parts->rowCount(), 1);
        QTreeView *view = form.form()->treeView;
        BoxAnswers boxes(QMessageBox::Ok);
        typeInto(view, parts->index(0, 0), own, leave, parts->index(1, 1));
        QTRY_COMPARE(boxes.texts().size(), 1);
        QCOMPARE(boxes.texts().first(), QString("Un elemento no puede formar parte de sí mismo."));
        QCoreApplication::processEvents();
        QCOMPARE(boxes.texts().size(), 1);
    }
};

CUADRIX_TEST_MAIN(TestCellEdits)
#include "tst_celledits.moc"
