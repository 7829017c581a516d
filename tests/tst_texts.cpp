/*
 * Opens the program's screens one by one and fails when a visible text looks English, misspelt or
 * left over from the designer, or when a button or ribbon action does not explain itself. Each
 * data row names a screen; the test builds it and hands it to Walk, which shows it, turns its
 * stacked pages and sends the texts through check to fault. Menus are read apart from the widgets,
 * and unexplainedActions adds its own findings. The problems are gathered and printed before the
 * test fails, so one run lists them together.
 */
#include "databaseprobe.h"
#include "dialogs.h"
#include "testmain.h"

#include "core/data/budgetdao.h"
#include "core/data/elementdao.h"
#include "core/fiebdc/bc3import.h"
#include "ui/billing/formcertification.h"
#include "ui/budget/formbudget.h"
#include "ui/catalogue/formproduct.h"
#include "ui/dialogs/dialogcreateenterprise.h"
#include "ui/dialogs/dialogimportsummary.h"
#include "ui/dialogs/dialogopencompany.h"
#include "ui/dialogs/dialogserver.h"
#include "ui/dialogs/dialogserverpassword.h"
#include "ui/thirds/formthird.h"
#include "ui/widgets/filtertableheader.h"
#include "ui/widgets/qmtreeview.h"
#include "ui/workspace/mainwindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>

using namespace cuadrix::test;

namespace {
// Words a Spanish screen has no business showing. Words the two languages share ("no",
// "total", "general", "material", "error", "final") are not here.
const QStringList english = {
    "file",     "form",     "filter",  "page",        "dialog",   "save",     "delete",
    "open",     "new",      "edit",    "cancel",      "close",    "name",     "nickname",
    "address",  "tree",     "model",   "pannel",      "one",      "text",     "label",
    "remove",   "insert",   "column",  "child",       "exit",     "validate", "webside",
    "decrease", "margin",   "indent",  "wrap",        "image",    "left",     "right",
    "settings", "help",     "yes",     "do",          "you",      "want",     "your",
    "changes",  "need",     "select",  "search",      "print",    "preview",  "list",
    "item",     "value",    "equal",   "greater",     "less",     "than",     "empty",
    "null",     "wildcard", "range",   "containing",  "the",      "and",      "of",
    "to",       "is",       "with",    "from",        "button",   "window",   "main",
    "editable", "untitled", "state",   "type",        "code",     "price",    "amount",
    "quantity", "unit",     "title",   "description", "date",     "phone",    "mobile",
    "country",  "city",     "company", "customer",    "supplier", "third",    "party",
    "budget",   "chapter",  "line",    "add",         "update",   "clone",    "duplicate",
    "tab",      "group",    "box",     "check",       "radio",    "push",     "tool",
    "widget",   "action",   "menu",    "nif",         "cif",      "postcode", "province",
};

// Texts a form designer leaves behind.
const QStringList placeholders = {
    "TextLabel",   "PushButton", "ToolButton", "CheckBox",
    "RadioButton", "GroupBox",   "Form",       "Dialog",
    "MainWindow",  "Page",       "Tab 1",      "Tab 2",
    "pannel one",  "...",        "…",          "Editable Tree Model",
};

// Words misspelt before, or said in two ways for one action.
const QStringList misspelt = {"Previo",    "Ganacia", "Webside",    "Pais",          "Si",
                              "Actualiza", "Clonar",  "Presupusto", "Condificiones", "Comtabilidad",
                              "Validate"};

// Where a text is allowed to look English: the widgets and why.
const QStringList exempt = {
    "comboCountry", // two-letter country codes (DO, IS, TO), each beside its name
};

// Words that are the same in Spanish, names of formats, and abbreviations a Spanish form uses.
const QStringList allowed = {"BC3", "PDF", "FIEBDC",  "I.V.A.", "IVA",  "C.I.F.", "N.I.F.", "CNAE",
                             "IAE", "Web", "cuadrix", "U.T.E.", "S.L.", "S.A.",   "E-mail"};

// Gives a text as the user reads it, so that neither markup nor keyboard mnemonics reach the word
// lists: «&Guardar» becomes «Guardar».
QString plain(const QString &text)
{
    QString t =
        Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
    // The ampersands go after the HTML is converted; removed before, they would break the entities
    // that the conversion has to read.
    t.remove(QLatin1Char('&'));
    return t.trimmed();
}

// The reasons a shown text is wrong, or nothing.
QString fault(const QString &shown)
{
    // Only the first fault found is given back. A placeholder is matched against the whole text,
    // case included, so «Form» alone is one, while within a longer text it falls to the English
    // list.
    const QString text = plain(shown);
    if (text.isEmpty())
        return QString();
    if (placeholders.contains(text))
        return QStringLiteral("placeholder");
    static const QRegularExpression words(QStringLiteral("[A-Za-zÁÉÍÓÚÑáéíóúñü]+"));
    auto it = words.globalMatch(text);
    while (it.hasNext()) {
        const QString word = it.next().captured(0);
        if (misspelt.contains(word))
            return QStringLiteral("misspelt «%1»").arg(word);
        bool allowedWord = false;
        for (const QString &a : allowed)
            allowedWord = allowedWord || a.contains(word);
        if (!allowedWord && english.contains(word.toLower()))
            return QStringLiteral("English «%1»").arg(word);
    }
    return QString();
}

// Everything a user can read in a window, with where it is.
class Walk
{
public:
    QStringList problems;

    // Shows the window and lets pending events run, so that its layout is in place before it is
    // read. The first visit covers what stands outside the stacks and the pages now in view; the
    // loop then brings up each page in turn. Nothing is put back afterwards: the window keeps the
    // pages last revealed.
    void window(QWidget *top, const QString &where)
    {
        top->show();
        QCoreApplication::processEvents();
        check(top->windowTitle(), where + " (title)");
        // Every page of every tab and stack, in turn.
        visit(top, where);
        // A QTabWidget keeps its pages in a QStackedWidget of its own, so this search finds tabs
        // as well as plain stacks, nested ones included.
        for (QStackedWidget *stack : top->findChildren<QStackedWidget *>()) {
            for (int i = 0; i < stack->count(); ++i) {
                reveal(stack->widget(i));
                visit(stack->widget(i), where);
            }
        }
    }

    void menu(QMenu *menu, const QString &where)
    {
        for (QAction *a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            check(a->text(), where + " menu");
            if (a->menu())
                this->menu(a->menu(), where);
        }
    }

private:
    // Lines already reported. The window is visited whole and then page by page, so the same text
    // can come up again; the place is part of the line, so the same text elsewhere is still told.
    QSet<QString> m_seen;

    void check(const QString &text, const QString &where)
    {
        const QString why = fault(text);
        const QString line = QStringLiteral("%1: «%2» (%3)").arg(where, plain(text), why);
        if (!why.isEmpty() && !m_seen.contains(line)) {
            m_seen.insert(line);
            problems << line;
        }
    }

    // Makes `w` the current page of every stack it stands in.
    static void reveal(QWidget *w)
    {
        // Climbs to the top with each widget beside its parent. A stack is given `child`, the page
        // directly in it, and not `w`, which may lie deeper; thus a page of an inner stack also
        // brings up the outer page that holds it.
        for (QWidget *child = w, *parent = w->parentWidget(); parent;
             child = parent, parent = parent->parentWidget()) {
            if (auto *stack = qobject_cast<QStackedWidget *>(parent))
                stack->setCurrentWidget(child);
        }
        QCoreApplication::processEvents();
    }

    // Tells the widgets Qt builds inside its own controls, such as a spin box's editor, whose
    // texts are not read. Only the name and the direct parent are looked at: the widget set in a
    // dock is passed over, but what stands inside it is still visited, because visit goes through
    // a flat list of descendants.
    static bool internal(const QWidget *w)
    {
        if (w->objectName().startsWith(QLatin1String("qt_")))
            return true;
        const QWidget *p = w->parentWidget();
        return p && (p->inherits("QTabBar") || p->inherits("QLineEdit") ||
                     p->inherits("QAbstractSpinBox") || p->inherits("QCalendarWidget") ||
                     p->inherits("QComboBox") || p->inherits("QScrollBar") ||
                     p->inherits("QDockWidget") || p->inherits("QAbstractItemView") ||
                     p->inherits("QDialogButtonBox"));
    }

    void visit(QWidget *root, const QString &where)
    {
        QList<QWidget *> widgets = root->findChildren<QWidget *>();
        widgets.prepend(root);
        for (QWidget *w : widgets) {
            // A stack hides the pages that are not current, so their widgets fail this test until
            // reveal has brought them up. Visibility is asked relative to the window, not to the
            // screen.
            if (!w->isVisibleTo(root->window()) || internal(w))
                continue;
            const QString name = where + " / " +
                                 (w->objectName().isEmpty() ? QString(w->metaObject()->className())
                                                            : w->objectName());
            if (auto *label = qobject_cast<QLabel *>(w))
                check(label->text(), name);
            if (auto *group = qobject_cast<QGroupBox *>(w))
                check(group->title(), name);
            if (auto *dock = qobject_cast<QDockWidget *>(w))
                check(dock->windowTitle(), name);
            if (auto *edit = qobject_cast<QLineEdit *>(w))
                check(edit->placeholderText(), name + " (placeholder)");
            // The texts come from the tab widget itself; its own bar has a name with the qt_
            // prefix and is skipped by internal. The QTabBar branch below is for bars that stand
            // alone.
            if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
                for (int i = 0; i < tabs->count(); ++i)
                    check(tabs->tabText(i), name + " (tab)");
            }
            if (auto *tabBar = qobject_cast<QTabBar *>(w)) {
                for (int i = 0; i < tabBar->count(); ++i)
                    check(tabBar->tabText(i), name + " (tab)");
            }
            if (auto *combo = qobject_cast<QComboBox *>(w);
                combo && !exempt.contains(w->objectName())) {
                for (int i = 0; i < combo->count(); ++i)
                    check(combo->itemText(i), name + " (item)");
            }
            if (auto *view = qobject_cast<QAbstractItemView *>(w))
                headers(view, name);
            if (auto *button = qobject_cast<QAbstractButton *>(w)) {
                check(button->text(), name);
                check(button->toolTip(), name + " (tooltip)");
                // A check box or a radio button carries its explanation in its text; any other
                // button needs a tooltip, above all one that shows just an icon.
                const bool labelled =
                    qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w);
                if (!labelled && button->toolTip().trimmed().isEmpty())
                    problems
                        << QStringLiteral("%1: «%2» (no tooltip)").arg(name, plain(button->text()));
            }
            for (QAction *a : w->actions()) {
                check(a->text(), name + " (action)");
                check(a->toolTip(), name + " (action tooltip)");
                check(a->statusTip(), name + " (action status)");
            }
        }
    }

    // Reads the horizontal headings of a table or a tree. A list view has no header and ends in
    // the null case; hidden headers and hidden columns are left out, since the user cannot see
    // them.
    void headers(QAbstractItemView *view, const QString &where)
    {
        QAbstractItemModel *model = view->model();
        if (!model)
            return;
        auto *table = qobject_cast<QTableView *>(view);
        auto *tree = qobject_cast<QTreeView *>(view);
        QHeaderView *header = table ? table->horizontalHeader() : tree ? tree->header() : nullptr;
        if (!header || header->isHidden())
            return;
        for (int c = 0; c < model->columnCount(); ++c) {
            if (!header->isSectionHidden(c))
                check(model->headerData(c, Qt::Horizontal).toString(), where + " (heading)");
        }
    }
};

// A ribbon or toolbar action must say what it does: a tooltip of its own and a status text.
QStringList unexplainedActions(QWidget *top)
{
    // An action counts only when a tool button carries it and that button is not hidden within
    // `top`; one found solely in a menu is not held to this.
    QStringList missing;
    for (QAction *a : top->findChildren<QAction *>()) {
        if (a->isSeparator() || a->text().isEmpty() || a->associatedWidgets().isEmpty())
            continue;
        bool shown = false;
        for (QWidget *w : a->associatedWidgets())
            shown = shown || (w->inherits("QToolButton") && w->isVisibleTo(top));
        if (!shown)
            continue;
        // An action without a tooltip of its own answers with its text less the mnemonic, so a
        // tooltip equal to the plain text means that none was written.
        if (a->statusTip().isEmpty() || a->toolTip() == plain(a->text()))
            missing << plain(a->text());
    }
    return missing;
}
} // namespace

// Every window, dialog, dock and ribbon category the program shows is walked for English words,
// the designer's placeholders ("TextLabel", "PushButton"...) and buttons without a tooltip.
class TestTexts : public QObject
{
    Q_OBJECT

    MainWindow *m_window = nullptr;

private slots:
    void initTestCase()
    {
        m_window = new MainWindow;
        MApplication::instance()->setMainWindow(m_window);
        openTestCompany("B30000003");
        ElementDAO::create({"P01", "Ladrillo", QString(), "ud", 1, 0.35});
    }
    void cleanupTestCase()
    {
        MApplication::instance()->setMainWindow(nullptr);
        delete m_window;
    }

    // Every window, dialog, dock and ribbon category the program shows speaks Spanish, and
    // every button says what it does.
    void everyScreenSpeaksSpanish_data()
    {
        // Each name must have its branch in the test below. One without a branch leaves `shown`
        // null and stops at QVERIFY(shown).
        QTest::addColumn<QString>("screen");
        for (const char *screen :
             {"no company", "main window", "budget", "element", "third party", "new company",
              "new company on a server", "open company", "server account", "server password",
              "import summary", "certification"})
            QTest::newRow(screen) << QString(screen);
    }
    void everyScreenSpeaksSpanish()
    {
        QFETCH(QString, screen);
        Walk walk;
        // Two ways to hold the screen: `owned` for those built here, which die with the row, and
        // `shown` alone for the main window and the forms it creates, which must not be deleted
        // here.
        QWidget *shown = nullptr;
        std::unique_ptr<QWidget> owned;
        BC3Import::Summary summary;
        if (screen == "no company") {
            owned = std::make_unique<MainWindow>();
        } else if (screen == "main window") {
            m_window->resize(1366, 768);
            shown = m_window;
        } else if (screen == "budget") {
            shown = m_window->createFormBudget();
        } else if (screen == "element") {
            shown = m_window->createFormProduct();
        } else if (screen == "third party") {
            shown = m_window->createFormThird();
        } else if (screen == "new company") {
            owned = std::make_unique<dialogCreateEnterprise>(nullptr);
        } else if (screen == "new company on a server") {
            auto dialog = std::make_unique<dialogCreateEnterprise>(nullptr);
            if (auto *server = dialog->findChild<QRadioButton *>("radioServer"))
                server->click();
            owned = std::move(dialog);
        } else if (screen == "server account") {
            owned = std::make_unique<DialogServer>(
                "Empresa en un servidor", "Escriba cómo conectarse a la base de datos.",
                "Añadir y abrir", "Añade la empresa de esa base de datos y la abre");
        } else if (screen == "server password") {
            CompanyEntry company;
            company.name = "Reformas Díaz S.L.";
            company.server.host = "bd.reformas.es";
            company.server.database = "reformas";
            company.server.user = "oficina";
            owned = std::make_unique<DialogServerPassword>(company, "La contraseña no es correcta.",
                                                           true);
        } else if (screen == "open company") {
            auto dialog = std::make_unique<dialogOpenCompany>(nullptr);
            dialog->setData("Reformas Díaz S.L.", "B1", "/tmp/B1/", "B1");
            owned = std::move(dialog);
        } else if (screen == "certification") {
            // The form is given only a budget's code, so the budget is saved first, with a date of
            // acceptance and one line: 3 units at 0.35 of P01, the element created in
            // initTestCase.
            BudgetDocument budget;
            budget.header.type = "PR";
            budget.header.code = "CERT";
            budget.header.customerCode = "";
            budget.header.customerName = "";
            budget.header.title = "Nave";
            budget.header.acceptedAt = QDate(2026, 12, 1);
            BudgetLine line;
            line.code = "P01";
            line.unit = "ud";
            line.quantity = 3;
            line.unitPrice = 0.35;
            budget.lines = {line};
            QString problem;
            QVERIFY2(BudgetDAO::save(budget, QString(), &problem), qPrintable(problem));
            auto form = std::make_unique<formCertification>();
            QVERIFY(form->newCertification("CERT"));
            form->tree()->setCurrentItem(form->tree()->topLevelItem(0)); // its sheet shows
            owned = std::move(form);
        } else if (screen == "import summary") {
            summary.concepts = 3;
            summary.warnings = {{2, "registro C sin código; se omite"}};
            summary.mismatches = {{"P01", "Ladrillo", false, 1.0, 1.5}};
            owned = std::make_unique<DialogImportSummary>(summary, "base.bc3");
        }
        if (owned)
            shown = owned.get();
        QVERIFY(shown);
        walk.window(shown, screen);
        if (screen == "main window") {
            // A closed menu is hidden and visit passes it by, so menus are walked from their
            // actions. A submenu can come up twice, by itself and under its parent; Walk drops the
            // repeated lines.
            for (QMenu *menu : m_window->findChildren<QMenu *>())
                walk.menu(menu, screen);
            // The filter boxes' menu.
            if (auto *box = m_window->findChild<FilterLineEdit *>())
                walk.menu(std::unique_ptr<QMenu>(box->createContextMenu()).get(), screen);
        }
        // The temporary unique_ptr lives until the end of the statement, so the menu outlasts its
        // walk and is deleted right after.
        if (auto *tree = shown->findChild<QMTreeView *>())
            walk.menu(std::unique_ptr<QMenu>(tree->columnMenu()).get(), screen + " columns");
        QStringList problems = walk.problems;
        for (const QString &action : unexplainedActions(shown))
            problems << QStringLiteral("%1: «%2» (no tooltip or status text)").arg(screen, action);
        // noquote keeps the accents and quotation marks readable in the log. The verdict comes
        // after the loop, because QVERIFY2 leaves the function when it fails.
        for (const QString &problem : problems)
            qWarning().noquote() << problem;
        QVERIFY2(problems.isEmpty(),
                 qPrintable(QStringLiteral("%1 texts to mend").arg(problems.size())));
    }
};

CUADRIX_TEST_MAIN(TestTexts)
#include "tst_texts.moc"
