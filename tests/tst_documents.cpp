// The window's registry of document kinds: every kind the window opens is registered, opens a
// new document and a stored one, saves, and is found again when it tells its record; the
// ribbon's commands ask the document in front, are disabled while it does not answer them, and
// reach that document and no other; and no form or list includes the main window.
#include "budgetfixtures.h"
#include "databaseprobe.h"
#include "dialogs.h"
#include "testmain.h"
#include "ui_formbudget.h"
#include "ui_formproduct.h"
#include "ui_formthird.h"

#include "core/data/budgetdao.h"
#include "core/data/certificationdao.h"
#include "core/data/connections.h"
#include "core/data/elementdao.h"
#include "core/data/enterprisedao.h"
#include "core/data/invoicedao.h"
#include "core/data/thirddao.h"
#include "ui/app/mapplication.h"
#include "ui/billing/formcertification.h"
#include "ui/billing/forminvoice.h"
#include "ui/budget/formbudget.h"
#include "ui/catalogue/formproduct.h"
#include "ui/thirds/formthird.h"
#include "ui/workspace/documentregistry.h"
#include "ui/workspace/formbase.h"
#include "ui/workspace/mainwindow.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

using namespace cuadrix::test;

namespace {
const char acceptedCode[] = "OBRA-1";

// The ribbon's commands on the document in front, by their actions' names.
const QStringList documentActions = {"actionPrintBudget", "actionExportPdf", "actionExportBC3",
                                     "actionInvoiceBudget", "actionInvoiceAdvance"};

// A document of a kind of the test's own: it says what it was asked to do.
class ProbeForm : public formBase
{
    Q_OBJECT
public:
    explicit ProbeForm(const QString &name) : formBase(QString(), 0) { setWindowTitle(name); }
    void newDocument() override {}
    void openDocument(QString) override {}
    void save() override {}
    bool needsave() override { return false; }
    void setEditMode(bool) override {}
};

// Closes every tab without asking (what a test leaves is not saved).
void closeTabs(QTabWidget *tabs)
{
    while (tabs->count() > 0) {
        QWidget *w = tabs->widget(0);
        tabs->removeTab(0);
        delete w;
    }
}
} // namespace

class TestDocuments : public QObject
{
    Q_OBJECT

    MainWindow *m_window = nullptr;

    DocumentRegistry *documents() const { return m_window->documents(); }
    QAction *action(const QString &name) const { return m_window->findChild<QAction *>(name); }

    // Fills a new document of `kind` with something to save; the text it shows afterwards.
    QString edit(const QString &kind, formBase *form)
    {
        if (kind == DocumentKinds::budget) {
            qobject_cast<formBudget *>(form)->form()->editTitle->setText("Reforma del registro");
            return QStringLiteral("Reforma del registro");
        }
        if (kind == DocumentKinds::element) {
            QTest::keyClicks(qobject_cast<formProduct *>(form)->form()->editTitle,
                             "Muro del registro");
            return QStringLiteral("Muro del registro");
        }
        if (kind == DocumentKinds::third) {
            QTest::keyClicks(qobject_cast<formThird *>(form)->form()->editName,
                             "Cliente del registro");
            return QStringLiteral("Cliente del registro");
        }
        if (kind == DocumentKinds::invoice) {
            auto *invoice = qobject_cast<FormInvoice *>(form);
            QComboBox *client = invoice->findChild<QComboBox *>("comboClient");
            const int index = client->findText("Promociones Tajo, S.A.");
            client->setCurrentIndex(index);
            emit client->activated(index);
            QTest::mouseClick(invoice->findChild<QPushButton *>("buttonAddLine"), Qt::LeftButton);
            QTableWidget *lines = invoice->linesTable();
            lines->item(0, 0)->setText("Línea del registro");
            lines->item(0, 1)->setText("2");
            lines->item(0, 2)->setText("50");
            lines->item(0, 3)->setText("21");
            return QStringLiteral("Línea del registro");
        }
        if (kind == DocumentKinds::certification) {
            auto *certification = qobject_cast<formCertification *>(form);
            if (!certification->newCertification(acceptedCode))
                return QString();
            certification->tree()->topLevelItem(0)->child(0)->setText(formCertification::Origin,
                                                                      "4");
            return QStringLiteral("4,00"); // as the tree shows it
        }
        return QString();
    }

    // What `form` of `kind` shows of what `edit` typed.
    static QString shown(const QString &kind, formBase *form)
    {
        if (kind == DocumentKinds::budget)
            return qobject_cast<formBudget *>(form)->form()->editTitle->text();
        if (kind == DocumentKinds::element)
            return qobject_cast<formProduct *>(form)->form()->editTitle->text();
        if (kind == DocumentKinds::third)
            return qobject_cast<formThird *>(form)->form()->editName->text();
        if (kind == DocumentKinds::invoice) {
            const InvoiceDocument d = qobject_cast<FormInvoice *>(form)->document();
            return d.lines.isEmpty() ? QString() : d.lines.first().description;
        }
        if (kind == DocumentKinds::certification)
            return qobject_cast<formCertification *>(form)
                ->tree()
                ->topLevelItem(0)
                ->child(0)
                ->text(formCertification::Origin)
                .trimmed();
        return QString();
    }

    // The record a saved form of `kind` shows, for the kinds that do not tell it.
    static QString recordOf(const QString &kind, formBase *form)
    {
        if (kind == DocumentKinds::third)
            return QString::number(qobject_cast<formThird *>(form)->id());
        return form->documentCode();
    }

private slots:
    void initTestCase()
    {
        openTestCompany("B70000015");
        EnterpriseDAO::Data own;
        own.name = QStringLiteral("Reformas del Registro, S.L.");
        own.cif = QStringLiteral("B70000015");
        own.address = QStringLiteral("Calle Mayor 1");
        own.postcode = QStringLiteral("50001");
        own.city = QStringLiteral("Zaragoza");
        QVERIFY(EnterpriseDAO::insertDetails(Connections::company(), own, QStringLiteral("test:")));
        ThirdDAO::Data client;
        client.name = QStringLiteral("Promociones Tajo, S.A.");
        client.cif = QStringLiteral("A45123452");
        client.clientCode = QStringLiteral("C001");
        client.clientState = 2;
        int clientId = 0;
        QVERIFY(ThirdDAO::create(client, &clientId));
        // An accepted budget, to be certified.
        BudgetDocument works;
        works.header.type = "PR";
        works.header.code = acceptedCode;
        works.header.title = "Nave del registro";
        works.header.customerCode = "C001";
        works.header.customerName = client.name;
        works.header.tax = 21;
        works.header.state = "Aceptado";
        works.header.acceptedAt = QDate(2026, 11, 2);
        works.lines = {line("CAP1", QString(), 1, 0, {line("U1", "m2", 10, 12.35)})};
        QString problem;
        QVERIFY2(BudgetDAO::save(works, QString(), &problem), qPrintable(problem));

        m_window = new MainWindow;
        MApplication::instance()->setMainWindow(m_window);
        m_window->setCompany(own.name);
    }
    void cleanupTestCase()
    {
        MApplication::instance()->setMainWindow(nullptr);
        delete m_window;
    }
    void cleanup() { closeTabs(m_window->workArea()); }

    // Every kind the window opens as a tab, once, each with its form; the autosave keeps its
    // copies under the same names, so a copy left by a crash opens as its kind again.
    void everyKindIsRegisteredUnderTheAutosavesName()
    {
        QCOMPARE(documents()->kindNames(),
                 QStringList({"presupuesto", "elemento", "tercero", "certificacion", "factura"}));
        MessageRecorder messages;
        for (const QString &name : documents()->kindNames()) {
            formBase *form = documents()->create(name);
            QVERIFY2(form, qPrintable(name));
            QCOMPARE(m_window->workArea()->currentWidget(), form);
            QCOMPARE(documents()->kindOf(form), documents()->kind(name));
            QCOMPARE(documents()->front(), form);
            QVERIFY2(form->recoveryKind().isEmpty() || form->recoveryKind() == name,
                     qPrintable(name + " " + form->recoveryKind()));
        }
        QCOMPARE(m_window->workArea()->count(), documents()->kindNames().size());
        QVERIFY(!documents()->create("desconocido"));
        QVERIFY(!documents()->open("desconocido", "1"));
        QCOMPARE(m_window->workArea()->count(), documents()->kindNames().size());
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.texts().join('|')));
    }

    // A new document of each kind is saved through the registry, and its record opens again
    // from the store, in a tab of its own, found again when the kind tells its record.
    void eachKindSavesAndOpens_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("found");
        QTest::newRow("budget") << QString(DocumentKinds::budget) << true;
        QTest::newRow("element") << QString(DocumentKinds::element) << false;
        QTest::newRow("third party") << QString(DocumentKinds::third) << false;
        QTest::newRow("invoice") << QString(DocumentKinds::invoice) << true;
        QTest::newRow("certification") << QString(DocumentKinds::certification) << true;
    }
    void eachKindSavesAndOpens()
    {
        QFETCH(QString, kind);
        QFETCH(bool, found);
        MessageRecorder messages(QMessageBox::Yes);
        formBase *form = documents()->create(kind);
        QVERIFY(form);
        const QString typed = edit(kind, form);
        QVERIFY(!typed.isEmpty());
        QVERIFY(form->needsave());
        QVERIFY2(documents()->save(form), qPrintable(messages.texts().join('|')));
        QVERIFY(!form->needsave());
        const QString record = recordOf(kind, form);
        QVERIFY(!record.isEmpty());
        QCOMPARE(documents()->find(kind, record), found ? form : nullptr);

        // From the store, in a tab of its own.
        closeTabs(m_window->workArea());
        QCOMPARE(documents()->find(kind, record), nullptr);
        formBase *opened = documents()->open(kind, record);
        QVERIFY(opened);
        QCOMPARE(documents()->kindOf(opened), documents()->kind(kind));
        QCOMPARE(m_window->workArea()->currentWidget(), opened);
        QCOMPARE(shown(kind, opened), typed);
        QVERIFY(!opened->needsave());
        QCOMPARE(m_window->workArea()->tabText(0), opened->windowTitle());

        // Asked again: the same tab when the kind is found, another when it is not.
        m_window->createFormThird();
        formBase *again = documents()->open(kind, record);
        QCOMPARE(again == opened, found);
        QCOMPARE(m_window->workArea()->count(), found ? 2 : 3);
        QCOMPARE(m_window->workArea()->currentWidget(), again);
        // Beside it on purpose (what another saved, say): a tab of its own whatever the kind.
        formBase *beside = documents()->openNew(kind, record);
        QVERIFY(beside && beside != opened);
        QCOMPARE(shown(kind, beside), typed);
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.texts().join('|')));
    }

    // A record read before its tab is made makes no tab when it cannot be read.
    void aCertificationThatCannotBeReadMakesNoTab()
    {
        MessageRecorder messages;
        QVERIFY(!documents()->open(DocumentKinds::certification, "999999"));
        QCOMPARE(m_window->workArea()->count(), 0);
    }

    // The ribbon's commands on the document in front are enabled while it answers them; the
    // spreadsheets fall back to the element list, so they stay enabled with the company.
    void theRibbonFollowsTheDocumentInFront_data()
    {
        QTest::addColumn<QString>("kind"); // empty: no document in front
        QTest::addColumn<QStringList>("enabled");
        QTest::newRow("nothing") << QString() << QStringList();
        QTest::newRow("budget") << QString(DocumentKinds::budget) << documentActions;
        QTest::newRow("element") << QString(DocumentKinds::element) << QStringList();
        QTest::newRow("third party") << QString(DocumentKinds::third) << QStringList();
        QTest::newRow("certification") << QString(DocumentKinds::certification)
                                       << QStringList({"actionPrintBudget", "actionExportPdf"});
        QTest::newRow("invoice") << QString(DocumentKinds::invoice)
                                 << QStringList({"actionPrintBudget", "actionExportPdf"});
        QTest::newRow("no document") << QString("hoja") << QStringList();
    }
    void theRibbonFollowsTheDocumentInFront()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, enabled);
        // Something else in front first, so what follows is a change.
        documents()->create(DocumentKinds::budget);
        if (kind.isEmpty())
            closeTabs(m_window->workArea());
        else if (kind == "hoja")
            m_window->createWorkWidget("Hoja", "hoja");
        else
            QVERIFY(documents()->create(kind));
        for (const QString &name : documentActions)
            QVERIFY2(action(name)->isEnabled() == enabled.contains(name), qPrintable(name));
        for (const char *name : {"actionExportXlsx", "actionExportCsv"})
            QVERIFY2(action(name)->isEnabled(), name);
        // Without a company there is nothing to ask.
        m_window->leaveCompany();
        for (const QString &name : documentActions)
            QVERIFY2(!action(name)->isEnabled(), qPrintable(name));
        m_window->setCompany("Reformas del Registro, S.L.");
        for (const QString &name : documentActions)
            QVERIFY2(action(name)->isEnabled() == enabled.contains(name), qPrintable(name));
    }

    // A kind registered with some commands: the ribbon's buttons run them on the document in
    // front, whichever tab that is, and the others are disabled and do nothing.
    void theCommandsReachTheDocumentInFront()
    {
        MainWindow window;
        QList<QPair<QString, formBase *>> asked;
        DocumentKind probe;
        probe.id = QStringLiteral("prueba");
        probe.form = &ProbeForm::staticMetaObject;
        probe.create = [] { return new ProbeForm(QStringLiteral("Prueba nueva")); };
        probe.commands = {
            {DocumentCommand::Print,
             [&asked](formBase *form) {
                 asked.append({QStringLiteral("imprimir"), form});
                 return true;
             }},
            {DocumentCommand::ExportPdf,
             [&asked](formBase *form) {
                 asked.append({QStringLiteral("pdf"), form});
                 return false;
             }},
        };
        window.documents()->add(probe);
        window.setCompany("Reformas del Registro, S.L.");
        formBase *first = window.documents()->create("prueba");
        auto *second = new ProbeForm(QStringLiteral("Segunda"));
        window.addWorkWidget(second);
        QCOMPARE(window.documents()->kindOf(second), window.documents()->kind("prueba"));
        QCOMPARE(window.workArea()->tabText(1), QString("Segunda"));

        auto windowAction = [&window](const char *name) {
            return window.findChild<QAction *>(name);
        };
        QVERIFY(windowAction("actionPrintBudget")->isEnabled());
        QVERIFY(windowAction("actionExportPdf")->isEnabled());
        QVERIFY(!windowAction("actionExportBC3")->isEnabled());
        QVERIFY(!windowAction("actionInvoiceBudget")->isEnabled());
        windowAction("actionPrintBudget")->trigger();
        window.workArea()->setCurrentWidget(first);
        windowAction("actionExportPdf")->trigger();
        windowAction("actionExportBC3")->trigger();
        windowAction("actionInvoiceBudget")->trigger();
        QCOMPARE(asked, (QList<QPair<QString, formBase *>>{{"imprimir", second}, {"pdf", first}}));
        // What the command says it did is what the registry says.
        QVERIFY(window.documents()->run(DocumentCommand::Print));
        QVERIFY(!window.documents()->run(DocumentCommand::ExportPdf));
        QVERIFY(!window.documents()->run(DocumentCommand::ExportBC3));
        QCOMPARE(asked.size(), 4);
        closeTabs(window.workArea());
    }

    // Forms and lists reach other documents through the registry: nothing outside the window's
    // own folder includes the main window.
    void onlyTheWindowsFolderIncludesTheMainWindow()
    {
        const QDir ui(QStringLiteral(CUADRIX_SOURCE_DIR "/src/ui"));
        QVERIFY(ui.exists());
        static const QRegularExpression include(
            QStringLiteral("^\\s*#\\s*include\\s*[\"<]((?:[^\">]*/)?mainwindow\\.h)[\">]"),
            QRegularExpression::MultilineOption);
        QStringList found;
        int read = 0;
        QDirIterator files(ui.path(), {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QString relative = ui.relativeFilePath(path);
            if (relative.startsWith(QLatin1String("workspace/")))
                continue;
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            ++read;
            for (auto m = include.globalMatch(QString::fromUtf8(file.readAll())); m.hasNext();)
                found << relative + ": " + m.next().captured(1);
        }
        QVERIFY(read > 50);
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
    }

    // A form asks the registry of the window it is in; one on its own, the application's
    // window's; none without a window.
    void aFormFindsTheRegistryOfItsWindow()
    {
        MainWindow other;
        auto *inOther = new QWidget;
        other.addWorkWidget(inOther, "Otra");
        QCOMPARE(DocumentRegistry::of(inOther), other.documents());
        QWidget alone;
        QCOMPARE(DocumentRegistry::of(&alone), documents());
        MApplication::instance()->setMainWindow(nullptr);
        QCOMPARE(DocumentRegistry::of(&alone), nullptr);
        QCOMPARE(DocumentRegistry::of(inOther), other.documents());
        MApplication::instance()->setMainWindow(m_window);
    }
};

CUADRIX_TEST_MAIN(TestDocuments)
#include "tst_documents.moc"
