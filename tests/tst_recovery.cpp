#include "dialogs.h"
#include "recoveryrecipe.h"
#include "testmain.h"
#include "ui_formproduct.h"

#include "core/base/money.h"
#include "core/billing/certification.h"
#include "core/budget/treemodelcomposeelement.h"
#include "core/data/budgetdao.h"
#include "core/data/companies.h"
#include "core/data/connections.h"
#include "core/data/elementdao.h"
#include "core/data/units.h"
#include "core/recovery/recovery.h"
#include "core/recovery/recoverystates.h"
#include "ui/billing/formcertification.h"
#include "ui/billing/forminvoice.h"
#include "ui/catalogue/formproduct.h"
#include "ui/workspace/autosave.h"
#include "ui/workspace/mainwindow.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

using namespace cuadrix::test;
namespace C = BudgetColumn;

namespace {
const char other[] = "B40000038";
const char acceptedCode[] = "(PRO9)";

MApplication *app()
{
    return MApplication::instance();
}

void addElement(const QString &code, int type, double price, const QString &unit,
                const QString &title)
{
    if (!ElementDAO::create({code, title, "Texto de " + title, unit, type, price}))
        qFatal("cannot create %s", qPrintable(code));
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.cxr")}, QDir::Files);
}

// A budget line as a record, for comparing what came back.
QString describe(const BudgetLine &l)
{
    QStringList sheet;
    for (const MeasureRow &row : l.measures)
        sheet << row.comment + ':' + QString::number(row.factors[0].value_or(-1)) + 'x' +
                     QString::number(row.factors[1].value_or(-1));
    return QString("%1|%2|%3|%4|%5")
        .arg(l.code, l.title)
        .arg(l.quantity)
        .arg(l.unitPrice)
        .arg(sheet.join(','));
}

// Every line of a tree, one per row, with its depth.
QStringList describeAll(const QVector<BudgetLine> &lines, int depth = 0)
{
    QStringList rows;
    for (const BudgetLine &l : lines) {
        rows << QString::number(depth) + ' ' + describe(l);
        rows += describeAll(l.children, depth + 1);
    }
    return rows;
}

enum class Kind { Budget, StoredBudget, Element, Invoice, Certification };
} // namespace

Q_DECLARE_METATYPE(Kind)

// The autosave through the window: a killed program's unsaved documents are offered back when
// the company opens next (not while that program runs), each kind of document comes back as it
// was, a document's copy goes when it is saved or let go, and a copy no one can read is kept
// aside instead of being lost. cuadrix_recoverychild (recoverychild.cpp, built for this test,
// the steps in recoveryrecipe.h) opens the company, edits a new and a stored budget and says
// when both are written; while it runs, the company opened here offers nothing; once it is
// killed (SIGKILL) both come back, figures and sheets as they were, and save. Each kind of
// document comes back from a copy left as a crash leaves it; a copy is written at once after a
// change of lines and at the timer after another, and goes on save and on a close without
// saving.
class TestRecovery : public QObject
{
    Q_OBJECT

    MainWindow *m_window = nullptr;

    QTabWidget *tabs() const { return m_window->workArea(); }
    Autosave *autosave() const { return m_window->autosave(); }

    template<typename Form> QList<Form *> open() const
    {
        QList<Form *> forms;
        for (int i = 0; i < tabs()->count(); ++i) {
            if (auto *form = qobject_cast<Form *>(tabs()->widget(i)))
                forms << form;
        }
        return forms;
    }

    void openCompany(const QString &name = QString::fromLatin1(RecoveryRecipe::company))
    {
        QString why;
        QVERIFY2(app()->openCompany(name, &why), qPrintable(why));
        QVERIFY(autosave()->isActive());
    }

    // Every tab closed without saving, then the company.
    void closeAll()
    {
        MessageRecorder discard(QMessageBox::Discard);
        QVERIFY(m_window->closeDocuments());
        app()->closeCompany();
    }

    // What a program that dies now leaves: its session's files in a session no program holds.
    QString leaveAsIfCrashed()
    {
        const QString dead = QDir(autosave()->recoveryFolder()).filePath("1-muerto");
        QDir().mkpath(dead);
        for (const QString &name : filesIn(autosave()->sessionFolder()))
            QFile::copy(QDir(autosave()->sessionFolder()).filePath(name),
                        QDir(dead).filePath(name));
        return dead;
    }

private slots:
    void initTestCase()
    {
        // The autosave's timer ticks often: a header's change is written soon.
        app()->settings()->setValue(QLatin1String(Autosave::intervalSetting), 100);
        app()->settings()->sync();
        openTestCompany(other);
        openTestCompany(RecoveryRecipe::company);
        writeDefaultUnits(Connections::company());
        addElement("MAT1", 1, 10.25, "m2", "Ladrillo");
        addElement("MO1", 2, 18.5, "h", "Oficial");
        QString problem;
        BudgetDocument stored = RecoveryRecipe::storedBudget();
        QVERIFY2(BudgetDAO::save(stored, QString(), &problem), qPrintable(problem));
        BudgetDocument accepted = RecoveryRecipe::storedBudget();
        accepted.header.code = acceptedCode;
        accepted.header.state = "Aceptado";
        accepted.header.acceptedAt = QDate(2026, 12, 1);
        QVERIFY2(BudgetDAO::save(accepted, QString(), &problem), qPrintable(problem));
        app()->closeCompany();
        m_window = new MainWindow;
        app()->setMainWindow(m_window);
    }
    void cleanupTestCase()
    {
        app()->setMainWindow(nullptr);
        delete m_window;
    }
    void cleanup() { closeAll(); }

    // The program is killed after its autosave: while it ran, another one opening the company
    // was offered nothing of it; once it is gone, both budgets come back with what they had,
    // unsaved, and save as they would have (the stored one over the revision it was read at).
    void aKilledProgramsWorkComesBack()
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(
            QStringLiteral(CUADRIX_RECOVERY_CHILD),
            {QString::fromLatin1(RecoveryRecipe::company), QCoreApplication::applicationName()});
        QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
        QByteArray said;
        while (!said.contains("sesion ") || !said.endsWith('\n')) {
            QVERIFY2(child.state() == QProcess::Running || child.bytesAvailable() > 0,
                     said.constData());
            if (!child.waitForReadyRead(60000))
                QFAIL("the program did not say it had written its autosave");
            said += child.readAllStandardOutput();
        }
        QVector<double> figures;
        QString folder;
        for (const QByteArray &line : said.split('\n')) {
            if (line.startsWith("autoguardado "))
                figures << line.mid(13).toDouble();
            else if (line.startsWith("sesion "))
                folder = QString::fromLocal8Bit(line.mid(7));
        }
        QCOMPARE(figures.size(), 4);
        QCOMPARE(filesIn(folder).size(), 2);

        {
            // Another program on the company while the first runs.
            MessageRecorder none;
            openCompany();
            QVERIFY2(none.messages().isEmpty(), qPrintable(none.texts().join('\n')));
            QCOMPARE(tabs()->count(), 0);
            QCOMPARE(filesIn(folder).size(), 2);
            app()->closeCompany();
        }

        child.kill();
        QVERIFY(child.waitForFinished());
        MessageRecorder yes(QMessageBox::Yes);
        openCompany();
        QCOMPARE(yes.messages().size(), 2);
        QVERIFY2(yes.texts().contains(
                     "Se cerró sin guardar «Nuevo presupuesto». ¿Recuperar los cambios?"),
                 qPrintable(yes.texts().join('\n')));
        QVERIFY2(yes.texts().join('\n').contains("Se cerró sin guardar «(PRO1) Obra guardada"),
                 qPrintable(yes.texts().join('\n')));
        QCOMPARE(yes.messages().first().defaultButton, QMessageBox::Yes);
        // Taken over: what it left is this program's to keep now.
        QVERIFY(!QDir(folder).exists());

        const QList<formBudget *> budgets = open<formBudget>();
        QCOMPARE(budgets.size(), 2);
        formBudget *fresh = budgets.at(0)->isEditMode() ? budgets.at(1) : budgets.at(0);
        formBudget *stored = budgets.at(0)->isEditMode() ? budgets.at(0) : budgets.at(1);
        for (formBudget *form : {fresh, stored}) {
            QVERIFY(form->needsave());
            QVERIFY(QFile::exists(autosave()->fileOf(form)));
        }
        QVERIFY(!fresh->isEditMode());
        QCOMPARE(fresh->form()->editTitle->text(), QString("Obra recuperada"));
        const QVector<BudgetLine> lines = fresh->document().lines;
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().title, QString("Albañilería"));
        QCOMPARE(lines.first().children.size(), 2);
        QCOMPARE(describe(lines.first().children.at(0)),
                 QString("MAT1|Ladrillo|7.5|10.25|Fachada:2x3,Remate:1.5x-1"));
        QCOMPARE(describe(lines.first().children.at(1)), QString("MO1|Oficial|2.5|18.5|"));
        QCOMPARE(fresh->cost(), figures.at(0));
        QCOMPARE(fresh->price(), figures.at(1));
        QCOMPARE(stored->documentCode(), QString(RecoveryRecipe::storedCode));
        QCOMPARE(stored->form()->editTitle->text(), QString("Obra guardada y cambiada"));
        QCOMPARE(stored->document().lines.size(), 2);
        QCOMPARE(stored->cost(), figures.at(2));
        QCOMPARE(stored->price(), figures.at(3));

        // Saved, they are what the killed program had, and their copies go.
        const QString freshFile = autosave()->fileOf(fresh);
        fresh->save();
        QVERIFY(fresh->lastSaveSucceeded());
        QVERIFY(!QFile::exists(freshFile));
        BudgetDocument back;
        QVERIFY(BudgetDAO::load(fresh->documentCode(), back));
        QCOMPARE(back.header.title, QString("Obra recuperada"));
        QCOMPARE(back.lines.first().children.at(0).measures, RecoveryRecipe::sheet());
        stored->save();
        QVERIFY(stored->lastSaveSucceeded());
        QVERIFY(BudgetDAO::load(RecoveryRecipe::storedCode, back));
        QCOMPARE(back.header.title, QString("Obra guardada y cambiada"));
        QCOMPARE(back.header.revision, 2);
        QCOMPARE(back.lines.size(), 2);
        QCOMPARE(back.lines.first().children.first().quantity, 12.0);
        QVERIFY(filesIn(autosave()->sessionFolder()).isEmpty());
    }

    // A document's copy is written while it has unsaved changes: at once after a change of
    // its lines, at the timer's tick after another change; it goes when the document is
    // saved or closed without saving, stays when the closing is cancelled, and the session
    // goes with the company.
    void theCopyFollowsTheDocument()
    {
        openCompany();
        QSignalSpy written(autosave(), &Autosave::written);
        formBudget *form = m_window->createFormBudget();
        TreeModel *m = form->lineModel();
        QVERIFY(autosave()->fileOf(form).isEmpty());
        // Lines inserted: written on the next turn of the event loop, not at the timer.
        m->insertRows(0, 1);
        form->setCellText("MAT1", m->index(0, 0), C::Code);
        QCOMPARE(written.count(), 0);
        QVERIFY(written.wait(5000));
        const QString file = autosave()->fileOf(form);
        QCOMPARE(written.takeFirst().first().toString(), file);
        Recovery::Snapshot snapshot;
        QString why;
        QVERIFY2(Recovery::read(file, &snapshot, &why), qPrintable(why));
        QCOMPARE(snapshot.kind, QString("presupuesto"));
        QCOMPARE(snapshot.name, QString("Nuevo presupuesto"));
        // A title typed: at the timer's tick.
        form->form()->editTitle->setText("Título tecleado");
        auto titleWritten = [&] {
            Recovery::BudgetState state;
            return Recovery::read(file, &snapshot, &why) &&
                   Recovery::decode(snapshot.state, &state) &&
                   state.shown.header.title == "Título tecleado";
        };
        QVERIFY(!titleWritten());
        QTRY_VERIFY_WITH_TIMEOUT(titleWritten(), 5000);

        form->save();
        QVERIFY(form->lastSaveSucceeded());
        QVERIFY(!QFile::exists(file));
        QVERIFY(autosave()->fileOf(form).isEmpty());

        // Changed again and closed, "No": let go on purpose.
        form->setCellText("7", m->index(0, 0), C::Quantity);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(autosave()->fileOf(form)), 5000);
        const QString again = autosave()->fileOf(form);
        {
            MessageRecorder cancel(QMessageBox::Cancel);
            emit tabs()->tabCloseRequested(tabs()->indexOf(form));
            QCOMPARE(cancel.messages().size(), 1);
        }
        QCOMPARE(tabs()->count(), 1);
        QVERIFY(QFile::exists(again));
        {
            MessageRecorder no(QMessageBox::Discard);
            emit tabs()->tabCloseRequested(tabs()->indexOf(form));
        }
        QCOMPARE(tabs()->count(), 0);
        QVERIFY(!QFile::exists(again));

        const QString session = autosave()->sessionFolder();
        QVERIFY(QDir(session).exists());
        app()->closeCompany();
        QVERIFY(!QDir(session).exists());
        QVERIFY(!autosave()->isActive());
    }

    // Each kind of document with lines comes back from its copy as it was, unsaved.
    void eachKindComesBack_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("new budget") << Kind::Budget;
        QTest::newRow("stored budget") << Kind::StoredBudget;
        QTest::newRow("element") << Kind::Element;
        QTest::newRow("invoice") << Kind::Invoice;
        QTest::newRow("certification") << Kind::Certification;
    }
    void eachKindComesBack()
    {
        QFETCH(Kind, kind);
        openCompany();
        formBase *made = nullptr;
        switch (kind) {
        case Kind::Budget: {
            formBudget *form = m_window->createFormBudget();
            RecoveryRecipe::makeNewBudget(*form);
            made = form;
            break;
        }
        case Kind::StoredBudget: {
            formBudget *form = m_window->openBudget(RecoveryRecipe::storedCode);
            RecoveryRecipe::editStoredBudget(*form);
            made = form;
            break;
        }
        case Kind::Element: {
            formProduct *form = m_window->createFormProduct();
            form->form()->comboType2->setCurrentIndex(0); // composed
            form->form()->editTitle->setText("Muro recuperado");
            TreeModelComposeElement *parts = form->composition();
            parts->insertRows(parts->rowCount(), 1);
            form->setCellText("MAT1", parts->index(0, 0), TreeModelComposeElement::Code);
            form->setCellText("2", parts->index(0, 0), TreeModelComposeElement::Quantity);
            made = form;
            break;
        }
        case Kind::Invoice: {
            FormInvoice *form = m_window->createFormInvoice();
            InvoiceLine line;
            line.description = "Albañilería";
            line.quantity = 2;
            line.unitPrice = 10;
            form->setLines({line});
            made = form;
            break;
        }
        case Kind::Certification: {
            auto *form = new formCertification;
            QVERIFY(form->newCertification(acceptedCode));
            m_window->addWorkWidget(form, form->windowTitle());
            QTreeWidgetItem *unit = form->tree()->topLevelItem(0)->child(0);
            unit->setText(formCertification::Origin, "3");
            made = form;
            break;
        }
        }
        QVERIFY(made->needsave());
        const QByteArray before = made->recoveryState();
        const QByteArray className = made->metaObject()->className();
        const QString tabName = tabs()->tabText(tabs()->indexOf(made));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(autosave()->fileOf(made)), 5000);
        // The timer's copy, with everything changed.
        QSignalSpy written(autosave(), &Autosave::written);
        QVERIFY(written.wait(5000));
        const QString dead = leaveAsIfCrashed();
        closeAll();

        MessageRecorder yes(QMessageBox::Yes);
        openCompany();
        QCOMPARE(yes.messages().size(), 1);
        QVERIFY(!QDir(dead).exists());
        QCOMPARE(tabs()->count(), 1);
        auto *back = qobject_cast<formBase *>(tabs()->widget(0));
        QVERIFY(back);
        QCOMPARE(QByteArray(back->metaObject()->className()), className);
        QVERIFY(back->needsave());
        switch (kind) {
        case Kind::Budget:
        case Kind::StoredBudget: {
            auto *form = qobject_cast<formBudget *>(back);
            QVERIFY(form);
            QCOMPARE(form->isEditMode(), kind == Kind::StoredBudget);
            Recovery::BudgetState was;
            QVERIFY(Recovery::decode(before, &was));
            const BudgetDocument now = form->document();
            QCOMPARE(now.header.title, was.shown.header.title);
            QCOMPARE(now.header.code, was.shown.header.code);
            QCOMPARE(now.header.revision, was.shown.header.revision);
            QCOMPARE(describeAll(now.lines), describeAll(was.shown.lines));
            QCOMPARE(form->documentCode(), was.storedCode);
            if (kind == Kind::Budget)
                QCOMPARE(tabName, QString("Nuevo presupuesto"));
            break;
        }
        case Kind::Element: {
            auto *form = qobject_cast<formProduct *>(back);
            QVERIFY(form);
            QVERIFY(!form->isStored());
            QCOMPARE(form->form()->editTitle->text(), QString("Muro recuperado"));
            QCOMPARE(form->element().parts.size(), 1);
            QCOMPARE(form->element().parts.first().elementCode, QString("MAT1"));
            QCOMPARE(form->element().parts.first().amount, 2.0);
            QCOMPARE(form->form()->editPC->value(), 20.5);
            break;
        }
        case Kind::Invoice: {
            auto *form = qobject_cast<FormInvoice *>(back);
            QVERIFY(form);
            QCOMPARE(form->invoiceId(), 0);
            QCOMPARE(form->document().lines.size(), 1);
            QCOMPARE(form->document().lines.first().description, QString("Albañilería"));
            QCOMPARE(form->document().totals().base, 20.0);
            break;
        }
        case Kind::Certification: {
            auto *form = qobject_cast<formCertification *>(back);
            QVERIFY(form);
            QCOMPARE(form->certification().budgetCode, QString(acceptedCode));
            QCOMPARE(form->certification().lines.size(), 1);
            QCOMPARE(form->certification().lines.first().originQuantity, 3.0);
            QCOMPARE(form->tree()->topLevelItem(0)->child(0)->text(formCertification::Origin),
                     Money::number(3, Money::maxDecimals));
            break;
        }
        }
        // Named as its tab was; recovered, it is this program's document: its copy is in this
        // session.
        QCOMPARE(tabs()->tabText(0), tabName);
        QVERIFY(QFile::exists(autosave()->fileOf(back)));
    }

    // A stored budget recovered after someone else saved it saves over nothing: the save is
    // refused and asked about, as any save over a newer revision is.
    void aRecoveredBudgetSavedMeanwhileIsNotOverwritten()
    {
        openCompany();
        formBudget *form = m_window->openBudget(RecoveryRecipe::storedCode);
        form->form()->editTitle->setText("Lo de la copia");
        QSignalSpy written(autosave(), &Autosave::written);
        QVERIFY(written.wait(5000));
        BudgetDocument theirs;
        QVERIFY(BudgetDAO::load(RecoveryRecipe::storedCode, theirs));
        theirs.header.title = "Lo del otro";
        QString problem;
        QVERIFY2(BudgetDAO::save(theirs, RecoveryRecipe::storedCode, &problem),
                 qPrintable(problem));
        leaveAsIfCrashed();
        closeAll();
        {
            MessageRecorder yes(QMessageBox::Yes);
            openCompany();
            QCOMPARE(yes.messages().size(), 1);
        }
        const QList<formBudget *> budgets = open<formBudget>();
        QCOMPARE(budgets.size(), 1);
        QCOMPARE(budgets.first()->form()->editTitle->text(), QString("Lo de la copia"));
        MessageRecorder cancel(QMessageBox::Cancel);
        budgets.first()->save();
        QVERIFY(!budgets.first()->lastSaveSucceeded());
        QCOMPARE(cancel.messages().size(), 1);
        QVERIFY2(cancel.texts().first().contains("ha guardado este presupuesto"),
                 qPrintable(cancel.texts().first()));
        QVERIFY(budgets.first()->needsave());
        QVERIFY(BudgetDAO::load(RecoveryRecipe::storedCode, theirs));
        QCOMPARE(theirs.header.title, QString("Lo del otro"));
    }

    // No discards the copy for good; a copy that cannot be read is kept aside and said so,
    // and neither is offered again.
    void declinedAndUnreadableCopiesAreNotOfferedAgain()
    {
        openCompany();
        formBudget *form = m_window->createFormBudget();
        RecoveryRecipe::makeNewBudget(*form);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(autosave()->fileOf(form)), 5000);
        const QString dead = leaveAsIfCrashed();
        QFile damaged(QDir(dead).filePath("factura-9.cxr"));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("no es una copia");
        damaged.close();
        const QString recovery = autosave()->recoveryFolder();
        closeAll();
        {
            MessageRecorder no(QMessageBox::No);
            openCompany();
            QCOMPARE(no.messages().size(), 2);
            QStringList icons;
            for (const Prompts::Message &m : no.messages())
                icons << (m.icon == QMessageBox::Warning ? "aviso" : "pregunta");
            QCOMPARE(icons.count("aviso"), 1);
            const Prompts::Message warning = no.messages().at(icons.indexOf("aviso"));
            QVERIFY2(warning.text.contains("no es una copia de recuperación") &&
                         warning.text.contains("apartados"),
                     qPrintable(warning.text));
            QCOMPARE(tabs()->count(), 0);
        }
        QCOMPARE(QDir(recovery + "/apartados").entryList(QDir::Files).size(), 1);
        app()->closeCompany();
        MessageRecorder none;
        openCompany();
        QVERIFY2(none.messages().isEmpty(), qPrintable(none.texts().join('\n')));
    }

    // Another company is opened only once the documents of the one open are settled: they
    // were read from it, and saving one then would write it into the other.
    void anotherCompanyOpensOnceTheDocumentsAreSettled()
    {
        openCompany();
        formBudget *form = m_window->createFormBudget();
        RecoveryRecipe::makeNewBudget(*form);
        form->form()->editTitle->setText("Obra de la primera empresa");
        auto storedHere = [] {
            int found = 0;
            for (const BudgetDAO::Data &d : BudgetDAO::getAll())
                found += d.title == "Obra de la primera empresa";
            return found;
        };
        QString why;
        {
            MessageRecorder cancel(QMessageBox::Cancel);
            QVERIFY(!app()->openCompany(other, &why));
            QCOMPARE(cancel.messages().size(), 1);
        }
        QVERIFY2(why.contains("cambios sin guardar"), qPrintable(why));
        QCOMPARE(Connections::companyName(), QString(RecoveryRecipe::company));
        QCOMPARE(tabs()->count(), 1);
        QVERIFY(autosave()->isActive());
        {
            MessageRecorder save(QMessageBox::Save);
            QVERIFY2(app()->openCompany(other, &why), qPrintable(why));
        }
        QCOMPARE(Connections::companyName(), QString(other));
        QCOMPARE(tabs()->count(), 0);
        // Saved into its own company before the other opened, not into the other.
        QCOMPARE(storedHere(), 0);
        app()->closeCompany();
        openCompany();
        QCOMPARE(storedHere(), 1);
    }
};

CUADRIX_TEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
