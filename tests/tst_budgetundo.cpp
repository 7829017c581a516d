#include "databaseprobe.h"
#include "dialogs.h"
#include "testmain.h"
#include "ui_formbudget.h"

#include "core/base/money.h"
#include "core/billing/certification.h"
#include "core/budget/budgetlines.h"
#include "core/budget/lineclipboard.h"
#include "core/budget/measuremodel.h"
#include "core/budget/treemodel.h"
#include "core/data/budgetdao.h"
#include "core/data/certificationdao.h"
#include "core/data/connections.h"
#include "core/data/elementdao.h"
#include "core/data/units.h"
#include "ui/budget/formbudget.h"
#include "ui/budget/linehistory.h"
#include "ui/budget/measuresheet.h"
#include "ui/widgets/qmtreeview.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QUndoStack>

using namespace cuadrix::test;
namespace C = BudgetColumn;

namespace {
// A line of the fixture with its measurement sheet.
MeasureRow measure(const QString &comment, double units, double length)
{
    MeasureRow row;
    row.comment = comment;
    row.factors[MeasureRow::Units] = units;
    row.factors[MeasureRow::Length] = length;
    return row;
}

BudgetLine line(const QString &code, double quantity, double price,
                const QVector<BudgetLine> &children = {})
{
    BudgetLine l;
    l.code = code;
    l.title = QStringLiteral("Partida ") + code;
    l.unit = QStringLiteral("m2");
    l.type = children.isEmpty() ? QStringLiteral("MT") : QString();
    l.quantity = quantity;
    l.unitPrice = price;
    l.children = children;
    return l;
}

// Two chapters: the first with a measured line, a line with a profit and a discount and a
// unit of work priced by its own lines; the second with one line.
QVector<BudgetLine> fixtureLines()
{
    BudgetLine measured = line("L1", 0, 10.25);
    measured.measures = {measure("Muro norte", 2, 4.5), measure("Muro sur", 1, 3.25)};
    BudgetLine marked = line("L2", 3, 18.5);
    marked.profit = 12;
    marked.discount = 5;
    marked.description = QStringLiteral("Con beneficio y descuento");
    BudgetLine work = line("UO1", 2, 0, {line("P1", 1.5, 7.1), line("P2", 0.25, 40)});
    work.type = QStringLiteral("SC");
    BudgetLine first = line("CAP1", 1, 0, {measured, marked, work});
    first.type = QStringLiteral("CO");
    first.title = QStringLiteral("Albañilería");
    BudgetLine second = line("CAP2", 1, 0, {line("L3", 7, 3.3)});
    second.type = QStringLiteral("CO");
    return {first, second};
}

QString storeFixture(const QString &code, bool accepted = false)
{
    BudgetDocument document;
    document.header.type = "PR";
    if (accepted) {
        document.header.state = "Aceptado";
        document.header.acceptedAt = QDate(2026, 11, 2);
    }
    document.header.code = code;
    document.header.title = "Reforma";
    document.header.customerCode = "";
    document.header.customerName = "";
    document.lines = fixtureLines();
    QString problem;
    if (!BudgetDAO::save(document, QString(), &problem))
        qFatal("cannot store the budget: %s", qPrintable(problem));
    return code;
}

// Every line as the form shows it, one text per line: depth, code, title, unit, quantity,
// unit price, total, profit, discount, type and sheet.
QStringList shape(const TreeModel *m, const QModelIndex &parent = QModelIndex(), int depth = 0)
{
    QStringList rows;
    for (int r = 0; r < m->rowCount(parent); ++r) {
        const QModelIndex row = m->index(r, 0, parent);
        auto text = [&](int column) {
            return m->data(row.sibling(r, column), Qt::EditRole).toString();
        };
        QStringList sheet;
        for (const MeasureRow &mr : m->measures(row))
            sheet << QString("%1:%2:%3")
                         .arg(mr.comment)
                         .arg(mr.factors[0].value_or(-1))
                         .arg(mr.factors[1].value_or(-1));
        rows << QStringList{QString::number(depth),
                            text(C::Code),
                            text(C::Title),
                            text(C::Unit),
                            text(C::Quantity),
                            text(C::UnitPrice),
                            m->data(row.sibling(r, C::TotalPrice), Qt::DisplayRole).toString(),
                            text(C::Profit),
                            text(C::Discount),
                            text(C::Type),
                            sheet.join(QLatin1Char(';'))}
                    .join(QLatin1Char('|'));
        rows += shape(m, row, depth + 1);
    }
    return rows;
}

// The records of two budgets' lines, field by field, at every depth.
void compareLines(const QVector<BudgetLine> &actual, const QVector<BudgetLine> &expected)
{
    QCOMPARE(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i) {
        const BudgetLine &a = actual.at(i);
        const BudgetLine &e = expected.at(i);
        QCOMPARE(a.code, e.code);
        QCOMPARE(a.title, e.title);
        QCOMPARE(a.description, e.description);
        QCOMPARE(a.unit, e.unit);
        QCOMPARE(a.type, e.type);
        QCOMPARE(a.quantity, e.quantity);
        QCOMPARE(a.unitPrice, e.unitPrice);
        QCOMPARE(a.profit, e.profit);
        QCOMPARE(a.discount, e.discount);
        QCOMPARE(a.measures, e.measures);
        compareLines(a.children, e.children);
        if (QTest::currentTestFailed())
            return;
    }
}

QModelIndex at(const TreeModel *m, std::initializer_list<int> path)
{
    QModelIndex index;
    for (int row : path)
        index = m->index(row, 0, index);
    return index;
}

enum class Step {
    Quantity,
    Price,
    Title,
    Expansion,
    ReplacedParts,
    InsertLine,
    RemoveChapter,
    MeasureEdit,
    MeasureInsert,
    MeasureRemove,
    Paste,
    Drop,
    Cut,
    IndirectCosts,
};
} // namespace

Q_DECLARE_METATYPE(Step)

class TestBudgetUndo : public QObject
{
    Q_OBJECT

    QString m_budget;

    // The form of a stored budget (a new one without a code), shown, with the lines' tab in front.
    static void open(formBudget &form, const QString &code)
    {
        form.resize(1200, 800);
        if (!code.isEmpty())
            form.openDocument(code);
        form.show();
        form.form()->tabWidget->setCurrentIndex(1);
        QApplication::setActiveWindow(&form);
        QCoreApplication::processEvents();
    }

    // Makes one step of the kind in the open fixture's form.
    static void make(formBudget &form, Step step)
    {
        TreeModel *m = form.lineModel();
        QMTreeView *view = form.form()->treeView;
        switch (step) {
        case Step::Quantity:
            m->setData(at(m, {0, 1}).sibling(1, C::Quantity), "4,5");
            break;
        case Step::Price:
            m->setData(at(m, {1, 0}).sibling(0, C::UnitPrice), "12,34");
            break;
        case Step::Title:
            m->setData(at(m, {0}).sibling(0, C::Title), "Albañilería y tabiques");
            break;
        case Step::Expansion:
            // The composed element's parts replace the line's own, with their prices.
            m->setData(at(m, {1, 0}).sibling(0, C::Code), "COMP");
            break;
        case Step::ReplacedParts: {
            // Asked (in a window of its own, the event loop turning meanwhile) whether its
            // lines go, the user says yes.
            bool asked = false;
            onNextModal([&asked](QWidget *modal) {
                auto *box = qobject_cast<QMessageBox *>(modal);
                if (!box)
                    return;
                asked = true;
                box->button(QMessageBox::Yes)->click();
            });
            m->setData(at(m, {0, 2}).sibling(2, C::Code), "COMP");
            QVERIFY(asked);
            break;
        }
        case Step::InsertLine:
            view->setCurrentIndex(at(m, {1, 0}).sibling(0, C::Code));
            form.form()->buttonManpower->click();
            m->setData(at(m, {1, 1}).sibling(1, C::UnitPrice), "20");
            break;
        case Step::RemoveChapter:
            view->setCurrentIndex(at(m, {0}).sibling(0, C::Code));
            view->removeRow();
            break;
        case Step::MeasureEdit:
        case Step::MeasureInsert:
        case Step::MeasureRemove: {
            view->setCurrentIndex(at(m, {0, 0}).sibling(0, C::Title));
            MeasureModel *sheet = form.measureSheet()->model();
            if (step == Step::MeasureEdit)
                sheet->setData(sheet->index(1, MeasureModel::Units), 3);
            else if (step == Step::MeasureInsert)
                sheet->insertRows(0, 1);
            else
                sheet->removeRows(0, 1);
            if (step == Step::MeasureInsert)
                sheet->setData(sheet->index(0, MeasureModel::Length), "2,5");
            break;
        }
        case Step::Paste: {
            QMimeData mime;
            mime.setText("N1\tNueva\t2\tud\t3,5\nN2\tOtra\t1,25\tm\t8\n");
            view->setCurrentIndex(at(m, {1}).sibling(1, C::Code));
            QVERIFY(form.pasteLines(&mime));
            break;
        }
        case Step::Drop: {
            // Two codes dragged from the catalogue onto the second chapter's line.
            QMimeData mime;
            mime.setText("MAT1\nCOMP");
            const QPoint point = view->visualRect(at(m, {1, 0}).sibling(0, C::Title)).center();
            QDragEnterEvent enter(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view->viewport(), &enter);
            QDropEvent drop(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view->viewport(), &drop);
            break;
        }
        case Step::Cut:
            view->setCurrentIndex(at(m, {0, 1}).sibling(1, C::Code));
            form.cutLines();
            break;
        case Step::IndirectCosts:
            form.form()->editIndirectCosts->setValue(6);
            break;
        }
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        openTestCompany("B40000011");
        writeDefaultUnits(Connections::company());
        ElementDAO::create({"MAT1", "Ladrillo", "Texto de Ladrillo", "m2", 1, 10.25});
        ElementDAO::create({"MO1", "Oficial", "Texto de Oficial", "h", 2, 18.5});
        ElementDAO::create({"COMP", "Muro", "Texto de Muro", "m2", 0, 0});
        ElementDAO::addCompositionElement("COMP", "MAT1", 2);
        ElementDAO::addCompositionElement("COMP", "MO1", 0.5);
        m_budget = storeFixture("UNDO1");
    }

    void everyKindOfChangeIsOneStep_data()
    {
        QTest::addColumn<Step>("step");
        QTest::newRow("cantidad") << Step::Quantity;
        QTest::newRow("precio") << Step::Price;
        QTest::newRow("título de capítulo") << Step::Title;
        QTest::newRow("código compuesto") << Step::Expansion;
        QTest::newRow("código compuesto sobre líneas") << Step::ReplacedParts;
        QTest::newRow("línea insertada") << Step::InsertLine;
        QTest::newRow("capítulo borrado") << Step::RemoveChapter;
        QTest::newRow("medición cambiada") << Step::MeasureEdit;
        QTest::newRow("medición insertada") << Step::MeasureInsert;
        QTest::newRow("medición borrada") << Step::MeasureRemove;
        QTest::newRow("pegar") << Step::Paste;
        QTest::newRow("códigos soltados") << Step::Drop;
        QTest::newRow("cortar") << Step::Cut;
        QTest::newRow("costes indirectos") << Step::IndirectCosts;
    }

    // Each change is one step: Ctrl+Z brings back the lines and the totals as they were
    // before it, Ctrl+Y and Ctrl+Shift+Z those after it.
    void everyKindOfChangeIsOneStep()
    {
        QFETCH(Step, step);
        formBudget form(QString(), 0);
        open(form, m_budget);
        TreeModel *m = form.lineModel();
        const QStringList before = shape(m);
        const double costBefore = form.cost();
        const double priceBefore = form.price();
        const int steps = form.history()->stack()->count();
        make(form, step);
        if (QTest::currentTestFailed())
            return;
        const QStringList after = shape(m);
        const double costAfter = form.cost();
        QVERIFY(after != before);
        QCOMPARE(form.history()->stack()->count(), steps + 1);
        QVERIFY(form.needsave());

        // Active again after a question in a window of its own.
        QApplication::setActiveWindow(&form);
        QWidget *view = form.form()->treeView;
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(shape(m), before);
        QCOMPARE(form.cost(), costBefore);
        QCOMPARE(form.price(), priceBefore);
        QCOMPARE(form.form()->editCost->text(), Money::format(costBefore));
        QVERIFY(!form.needsave());

        QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(shape(m), after);
        QCOMPARE(form.cost(), costAfter);
        QVERIFY(form.needsave());

        form.undo();
        QCOMPARE(shape(m), before);
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(shape(m), after);
        form.closeDocument();
    }

    // Undoing and redoing keep the current line and the chapters the user closed.
    void theViewStaysAsItWas()
    {
        formBudget form(QString(), 0);
        open(form, m_budget);
        TreeModel *m = form.lineModel();
        QMTreeView *view = form.form()->treeView;
        view->collapse(at(m, {1}));
        view->setCurrentIndex(at(m, {0, 1}).sibling(1, C::UnitPrice));
        make(form, Step::Price);
        form.undo();
        QVERIFY(!view->isExpanded(at(m, {1})));
        QVERIFY(view->isExpanded(at(m, {0})));
        QVERIFY(view->isExpanded(at(m, {0, 2})));
        QCOMPARE(view->currentIndex(), at(m, {0, 1}).sibling(1, C::UnitPrice));
        form.redo();
        QVERIFY(!view->isExpanded(at(m, {1})));
        QCOMPARE(view->currentIndex(), at(m, {0, 1}).sibling(1, C::UnitPrice));
        form.closeDocument();
    }

    // The saved state is clean wherever it is in the history: undoing past a save marks the
    // budget unsaved, redoing back to it clears the mark; a budget saved after an undo
    // stores the lines as shown.
    // Steps in different chapters, one after another (each step keeps the chapters it did not
    // touch as the step before had them): every undo and redo gives back the lines of its
    // state, the other chapter's change included.
    void stepsInTwoChaptersComeBackInTurn()
    {
        formBudget form(QString(), 0);
        open(form, m_budget);
        TreeModel *m = form.lineModel();
        const QStringList start = shape(m);
        make(form, Step::Quantity); // in the first chapter
        const QStringList first = shape(m);
        make(form, Step::Price); // in the second
        const QStringList both = shape(m);
        make(form, Step::Title); // the first again
        const QStringList all = shape(m);
        QVERIFY(start != first && first != both && both != all);
        for (const QStringList &state : {both, first, start}) {
            form.undo();
            QCOMPARE(shape(m), state);
        }
        for (const QStringList &state : {first, both, all}) {
            form.redo();
            QCOMPARE(shape(m), state);
        }
        // A new step after undoing, then undone: the state it started from.
        form.undo();
        make(form, Step::Quantity);
        form.undo();
        QCOMPARE(shape(m), both);
        form.closeDocument();
    }

    void theSavedStateIsClean()
    {
        formBudget form(QString(), 0);
        open(form, storeFixture("UNDO2"));
        TreeModel *m = form.lineModel();
        make(form, Step::Quantity);
        make(form, Step::Price);
        QVERIFY(form.needsave());
        form.save();
        QVERIFY(form.lastSaveSucceeded());
        QVERIFY(!form.needsave());
        const QStringList saved = shape(m);

        form.undo();
        QVERIFY(form.needsave());
        form.redo();
        QVERIFY(!form.needsave());
        QCOMPARE(shape(m), saved);

        form.undo();
        form.undo();
        QVERIFY(form.needsave());
        const QStringList original = shape(m);
        form.save();
        QVERIFY(form.lastSaveSucceeded());
        BudgetDocument stored;
        QVERIFY(BudgetDAO::load("UNDO2", stored));
        compareLines(stored.lines, BudgetLines::lines(*m));
        QCOMPARE(shape(m), original);
        // A header change is not a lines' step: undoing the lines leaves it to save.
        form.form()->editTitle->setText("Reforma integral");
        make(form, Step::Title);
        form.undo();
        QVERIFY(form.needsave());
        form.closeDocument();
    }

    // Lines copied in one budget and pasted into another keep every field, the lines under
    // them and their sheets: the second budget saved holds what the first does.
    void linesCopiedArePastedIntoAnotherBudget()
    {
        formBudget source(QString(), 0);
        open(source, m_budget);
        TreeModel *m = source.lineModel();
        QItemSelectionModel *selection = source.form()->treeView->selectionModel();
        selection->select(at(m, {0}), QItemSelectionModel::Select);
        // Selected with its chapter: copied once, with it.
        selection->select(at(m, {0, 1}), QItemSelectionModel::Select);
        selection->select(at(m, {1}), QItemSelectionModel::Select);
        source.copyLines();
        const QMimeData *mime = QApplication::clipboard()->mimeData();
        QVERIFY(mime->hasFormat(LineClipboard::mimeType));
        // The text beside them: one row per line, the visible columns.
        const QStringList text = mime->text().trimmed().split('\n');
        QCOMPARE(text.size(), 8);
        QCOMPARE(text.at(1).split('\t').size(), source.visibleColumns().size());
        QVERIFY(text.at(1).contains("L1"));

        formBudget target(QString(), 0);
        open(target, QString());
        target.form()->editTitle->setText("Copia");
        QVERIFY(target.pasteLines());
        target.save();
        QVERIFY(target.lastSaveSucceeded());
        BudgetDocument copied;
        QVERIFY(BudgetDAO::load(target.documentCode(), copied));
        // As the first budget's form stores its lines (a chapter's price is its lines' sum).
        compareLines(copied.lines, source.document().lines);
        QCOMPARE(target.cost(), source.cost());
        source.closeDocument();
        target.closeDocument();
    }

    // Pasted after a line, lines go after it; pasted on a chapter, at the end of its lines.
    void pastedLinesGoAfterTheLineOrIntoTheChapter()
    {
        formBudget form(QString(), 0);
        open(form, m_budget);
        TreeModel *m = form.lineModel();
        QMimeData mime;
        mime.setData(LineClipboard::mimeType, LineClipboard::encode({line("X1", 2, 5)}));
        form.form()->treeView->setCurrentIndex(at(m, {0, 0}).sibling(0, C::Code));
        QVERIFY(form.pasteLines(&mime));
        QCOMPARE(m->data(at(m, {0, 1}).sibling(1, C::Code)).toString(), QString("X1"));
        QCOMPARE(m->rowCount(at(m, {0})), 4);
        form.form()->treeView->setCurrentIndex(at(m, {1}).sibling(1, C::Code));
        QVERIFY(form.pasteLines(&mime));
        QCOMPARE(m->rowCount(at(m, {1})), 2);
        QCOMPARE(m->data(at(m, {1, 1}).sibling(1, C::Code)).toString(), QString("X1"));
        form.closeDocument();
    }

    void spreadsheetRowsArePastedAsLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("price");
        QTest::newRow("coma decimal") << "A1\tPintura plástica\t12,5\tm2\t3,20\n" << 12.5 << 3.2;
        QTest::newRow("punto decimal") << "A1\tPintura plástica\t12.5\tm2\t3.20\n" << 12.5 << 3.2;
        QTest::newRow("miles y euros") << "A1\tPintura plástica\t1.234,5\tm2\t1.003,25 €\r\n"
                                       << 1234.5 << 1003.25;
    }

    // Rows of a spreadsheet, in the order of the visible columns without the line's number,
    // are lines with their code, title, quantity, unit and price.
    void spreadsheetRowsArePastedAsLines()
    {
        QFETCH(QString, text);
        QFETCH(double, quantity);
        QFETCH(double, price);
        formBudget form(QString(), 0);
        open(form, QString());
        TreeModel *m = form.lineModel();
        QMimeData mime;
        mime.setText(text + "B2\tYeso\t2\tm2\t0,75\n");
        QVERIFY(form.pasteLines(&mime));
        const QVector<BudgetLine> lines = BudgetLines::lines(*m);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0).code, QString("A1"));
        QCOMPARE(lines.at(0).title, QString("Pintura plástica"));
        QCOMPARE(lines.at(0).unit, QString("m2"));
        QCOMPARE(lines.at(0).quantity, quantity);
        QCOMPARE(lines.at(0).unitPrice, price);
        QCOMPARE(lines.at(1).code, QString("B2"));
        QCOMPARE(lines.at(1).quantity, 2.0);
        QCOMPARE(lines.at(1).unitPrice, 0.75);
        QCOMPARE(form.cost(), Money::product(quantity, price) + 1.5);
        form.closeDocument();
    }
    // A certified budget's lines are read-only: they can be copied, not cut, pasted into,
    // undone or redone.
    void aCertifiedBudgetIsCopiedOnly()
    {
        storeFixture("UNDO3", true);
        Certification certification;
        certification.budgetCode = "UNDO3";
        certification.setOrigin(2, "L1", 10.25, 4);
        QString problem;
        QVERIFY2(CertificationDAO::save(certification, &problem), qPrintable(problem));
        formBudget form(QString(), 0);
        open(form, "UNDO3");
        QVERIFY(form.linesLocked());
        TreeModel *m = form.lineModel();
        const QStringList before = shape(m);
        QApplication::clipboard()->clear();
        form.form()->treeView->setFocus();
        form.form()->treeView->setCurrentIndex(at(m, {0, 1}).sibling(1, C::Code));
        QTest::keyClick(form.form()->treeView, Qt::Key_C, Qt::ControlModifier);
        QVector<BudgetLine> copied;
        QVERIFY(LineClipboard::decode(
            QApplication::clipboard()->mimeData()->data(LineClipboard::mimeType), &copied));
        QCOMPARE(copied.size(), 1);
        QCOMPARE(copied.first().code, QString("L2"));
        QTest::keyClick(form.form()->treeView, Qt::Key_X, Qt::ControlModifier);
        QTest::keyClick(form.form()->treeView, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(!form.pasteLines());
        QVERIFY(!form.undoAction()->isEnabled());
        QCOMPARE(shape(m), before);
        QCOMPARE(form.history()->stack()->count(), 0);
        form.closeDocument();
    }
};

CUADRIX_TEST_MAIN(TestBudgetUndo)
#include "tst_budgetundo.moc"
