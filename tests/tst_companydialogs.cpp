/*
 * Drives the dialogs that create, open and join companies, and the main window behind them, with
 * simulated clicks and typing. It then checks the outcome outside the dialogs: in the master
 * database, the data folder, the open connection, the window title and the recorded messages. One
 * MainWindow serves the whole run, and init() calls reset() so that each test and data row starts
 * with an empty list and no open company. Local companies are SQLite files in the data folder,
 * while server ones are made by serverCompany() or through the dialog on a TestServer. A modal
 * dialog holds up the call that opens it, so its handler has to be waiting beforehand, set by
 * onNextModal() or polled for by PasswordAnswers.
 */
#include "databaseprobe.h"
#include "dialogs.h"
#include "fakepicture.h"
#include "layoutchecks.h"
#include "testmain.h"
#include "testserver.h"

#include "core/data/companyfactory.h"
#include "core/data/connections.h"
#include "core/data/picture.h"
#include "core/data/schema.h"
#include "core/data/units.h"
#include "ui/app/serverpasswords.h"
#include "ui/dialogs/dialogcreateenterprise.h"
#include "ui/dialogs/dialogopencompany.h"
#include "ui/dialogs/dialogserver.h"
#include "ui/dialogs/dialogserverpassword.h"
#include "ui/widgets/avatarwidget.h"
#include "ui/workspace/mainwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTimer>

using namespace cuadrix::test;

namespace {
MApplication *app()
{
    return MApplication::instance();
}

// The path is built by plain concatenation, so dataFolder() has to end with a separator. The
// company paths in the tests are built the same way and depend on the same rule.
QString masterPath()
{
    return app()->dataFolder() + "ENTERPRISES.db";
}

// Finds a descendant by type and object name, at any depth. A missing one ends the whole test
// program through qFatal(), so callers use the result without a null check, and renaming a widget
// in a dialog shows up here by name.
template<typename T> T *child(QWidget *parent, const char *name)
{
    T *w = parent->findChild<T *>(name);
    if (!w)
        qFatal("no child %s", name);
    return w;
}

// Finds the boxes by object name, so it serves a dialog made by submit() as well as one that
// onNextModal() hands over as a plain QWidget.
void fill(QWidget *dialog, const QString &name, const QString &cif)
{
    child<QLineEdit>(dialog, "editName")->setText(name);
    child<QLineEdit>(dialog, "editCIF")->setText(cif);
}

void pressNext(QWidget *dialog)
{
    QTest::mouseClick(child<QPushButton>(dialog, "pushNext"), Qt::LeftButton);
}

// Opens a create-company dialog, fills name and tax code and presses "Siguiente"; the
// dialog is gone (null or hidden) when the company was created.
QPointer<dialogCreateEnterprise> submit(const QString &name, const QString &cif)
{
    QPointer<dialogCreateEnterprise> dialog = new dialogCreateEnterprise(nullptr);
    // show() returns at once, unlike a modal run, so the same function can go on to fill the
    // dialog and press its button.
    dialog->show();
    fill(dialog, name, cif);
    pressNext(dialog);
    // The QPointer becomes null if the dialog is deleted on closing, so callers test the pointer
    // before they ask isVisible(). When creation is refused the dialog is still there, and the
    // caller has to close it.
    return dialog;
}

// The companies a modal "open company" dialog lists, in its order; none when it is another.
QStringList listedCompanies(QWidget *modal)
{
    QStringList listed;
    // The cast gives null for another kind of dialog, and the loop condition tests it first, so
    // such a modal yields an empty list instead of a crash.
    auto *dialog = qobject_cast<dialogOpenCompany *>(modal);
    for (int row = 0; dialog && row < dialog->model()->rowCount(); ++row)
        listed << dialog->model()->item(row)->text();
    return listed;
}

// Counts the rows in the database file itself instead of asking the application, so a test sees
// what was really stored.
int registered()
{
    return DatabaseProbe(masterPath()).scalar("SELECT COUNT(*) FROM ENTERPRISES").toInt();
}

// Types a server account into the boxes of a ServerFields (or of a dialog holding one), as a
// user would.
void typeServer(QWidget *fields, const ServerDetails &server, const QString &password)
{
    const QList<QPair<const char *, QString>> boxes = {{"editServerHost", server.host},
                                                       {"editServerDatabase", server.database},
                                                       {"editServerUser", server.user},
                                                       {"editServerPassword", password}};
    // The boxes are cleared before typing because a dialog may come up with text in them, and
    // keyClicks() would add to it. Typing sends real key events, so whatever the dialog does while
    // the user edits, such as setting the TLS box from the host, happens here too. An empty value
    // leaves its box empty, which aSecondWorkstationJoinsACompanyOnTheServer uses for the
    // database.
    for (const auto &box : boxes) {
        auto *edit = child<QLineEdit>(fields, box.first);
        edit->clear();
        QTest::keyClicks(edit, box.second);
    }
    child<QSpinBox>(fields, "spinServerPort")->setValue(server.port);
}

// Answers every password dialog that comes up while it lives, as a user would: types the next
// of `passwords` (ticking "Recordar" when told) or, when none is left, cancels. Records what
// each dialog told.
class PasswordAnswers
{
public:
    // An empty list means that the first password dialog is cancelled. Tests that expect no dialog
    // at all pass {} and then check that shown() is 0, so an unexpected one is closed and counted
    // instead of hanging the run.
    explicit PasswordAnswers(QStringList passwords, bool remember = false)
        : m_passwords(std::move(passwords)), m_remember(remember)
    {
        // The lambda keeps `this`, and the connection ends with m_timer, a member, so no answer
        // can arrive after the object is gone. The object has to be alive before the call that
        // brings up the dialog, because that call does not return until the dialog is answered.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start(10);
    }

    // answer() adds one entry to m_problems for a dialog, even when it showed no problem, so the
    // size of that list is the number of dialogs answered.
    int shown() const { return m_problems.size(); }
    // The problem each dialog showed, empty when it showed none.
    QStringList problems() const { return m_problems; }
    QStringList accounts() const { return m_accounts; }

private:
    void answer()
    {
        // The timer keeps firing while a modal dialog runs its own event loop, and that is what
        // lets answer() reach the dialog. Modals of another type, such as DialogServer, fail the
        // cast and are left to the onNextModal() handlers.
        auto *dialog = qobject_cast<DialogServerPassword *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        auto *problem = child<QLabel>(dialog, "labelProblem");
        // isVisibleTo() asks whether the label would show inside its dialog, so a hidden label is
        // recorded as an empty string whatever text it holds. The problem and the account are
        // noted before any click, since the click may destroy the dialog.
        m_problems << (problem->isVisibleTo(dialog) ? problem->text() : QString());
        m_accounts << child<QLabel>(dialog, "labelAccount")->text();
        auto *edit = child<QLineEdit>(dialog, "editPassword");
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        // Once the passwords have run out the dialog is cancelled. With {"mala"} the first dialog
        // gets "mala", and if the server refuses it the second one is cancelled, so shown() ends
        // at 2.
        if (m_passwords.isEmpty()) {
            QTest::mouseClick(child<QPushButton>(dialog, "buttonCancel"), Qt::LeftButton);
            return;
        }
        // takeFirst() uses the password up, so a dialog that comes back after a refusal gets the
        // next one in the list.
        QTest::keyClicks(edit, m_passwords.takeFirst());
        child<QCheckBox>(dialog, "checkRememberPassword")->setChecked(m_remember);
        QTest::mouseClick(child<QPushButton>(dialog, "buttonAccept"), Qt::LeftButton);
    }

    QTimer m_timer;
    QStringList m_passwords;
    bool m_remember;
    QStringList m_problems;
    QStringList m_accounts;
};

// A keyring in memory, in `store`.
class MemoryKeyring : public Keyring
{
public:
    // The store belongs to the test, which fills it beforehand and inspects it afterwards. It has
    // to live as long as the keyring is in use; reset() puts a DesktopKeyring in its place before
    // the next test.
    explicit MemoryKeyring(QHash<QString, QString> *store) : m_store(store) {}
    bool read(const QString &key, QString *password) override
    {
        // A missing key returns false and leaves *password as it was, which keeps "nothing stored"
        // apart from a stored empty password.
        if (!m_store->contains(key))
            return false;
        *password = m_store->value(key);
        return true;
    }
    bool write(const QString &key, const QString &password) override
    {
        m_store->insert(key, password);
        return true;
    }
    // QHash::remove() returns how many entries it removed, so the result is false when the key was
    // not there.
    bool remove(const QString &key) override { return m_store->remove(key) > 0; }

private:
    QHash<QString, QString> *m_store;
};

// A keyring that keeps nothing: every write fails, as when no keyring service answers.
class RefusingKeyring : public Keyring
{
public:
    explicit RefusingKeyring(QHash<QString, QString> *store) : m_store(store) {}
    bool read(const QString &key, QString *password) override
    {
        if (!m_store->contains(key))
            return false;
        *password = m_store->value(key);
        return true;
    }
    // Reports failure and leaves the store alone, so a test can check that the store is still
    // empty after the user asked for the password to be remembered.
    bool write(const QString &, const QString &) override { return false; }
    bool remove(const QString &key) override { return m_store->remove(key) > 0; }

private:
    QHash<QString, QString> *m_store;
};

// A company on a new database of the test server, owned by `role` (made with `password`),
// listed as if made on this machine and not open.
CompanyEntry serverCompany(const QString &role, const QString &password, const QString &name,
                           const QString &cif)
{
    // Whenever a step fails the entry is returned as it was built here, without server details, so
    // callers check onServer() on the result before they use it.
    CompanyEntry entry;
    if (!TestServer::makeRole(role, password))
        return entry;
    // Takes a new database on each call, so two companies of the same role do not meet in one
    // database.
    const QString database = TestServer::newDatabase(role);
    EnterpriseDAO::Data details;
    details.name = name;
    details.cif = cif;
    const CompanyFactory::Result made =
        CompanyFactory::createOnServer(TestServer::as(role, database), password, details);
    // The message goes to the log because this helper cannot fail the test itself. On success the
    // entry is read back from the master list, so the caller gets the details as they were
    // registered, with the database name that was given to the company.
    if (!made.ok)
        qWarning() << made.message;
    else
        Companies::entryOf(made.dbName, &entry);
    return entry;
}

// Every byte the program keeps on this machine about its companies and settings.
QByteArray keptBytes()
{
    // QSettings may hold changes in memory for a while. Without sync() a password just written to
    // the settings could be missing from the file, and the search for it would pass wrongly.
    MApplication::instance()->settings()->sync();
    QByteArray all = fileBytes(MApplication::instance()->settings()->fileName());
    // SQLite may keep recent changes in a write-ahead log or a rollback journal beside the
    // database, so those files are read too when they exist. The callers look for the password in
    // these bytes as UTF-8 text.
    for (const char *suffix : {"", "-wal", "-journal"}) {
        if (QFile::exists(masterPath() + suffix))
            all += fileBytes(masterPath() + suffix);
    }
    return all;
}

// The entries of the data folder besides the master database.
QStringList companyFolders()
{
    // The list includes ENTERPRISES.db itself: reset() skips that name, and
    // aRegisteredNameOrTaxCodeIsRefused expects it after "B12345674". Plain files count as well as
    // folders, so a stray file left by a failed creation would also show up in a comparison.
    return QDir(app()->dataFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}
} // namespace

class TestCompanyDialogs : public QObject
{
    Q_OBJECT

    MainWindow *m_window = nullptr;

    void reset()
    {
        // The company is closed first because the lines below delete the folder that holds its
        // database file.
        app()->closeCompany();
        // The window's own password source, without the desktop's keyring.
        app()->usePasswordDialogs();
        // The setting and the keyring are both put back, since the keyring tests turn the setting
        // on and install keyrings that point to a hash on their own stack.
        app()->settings()->setValue("servidor/llavero", false);
        app()->passwords()->setKeyring(std::make_unique<DesktopKeyring>());
        // The rows go before the company folders do. With the folders still there, an emptied list
        // would be the case that startUpSettlesTheMasterList sets up on purpose.
        DatabaseProbe(masterPath()).exec("DELETE FROM ENTERPRISES");
        // aFailedCreationLeavesNothingAndKeepsTheDialog adds this trigger in one of its rows. Left
        // in place it would refuse every later registration in the run.
        DatabaseProbe(masterPath()).exec("DROP TRIGGER IF EXISTS refuse");
        for (const QString &entry : companyFolders()) {
            if (entry != "ENTERPRISES.db")
                QDir(app()->dataFolder() + entry).removeRecursively();
        }
        // A marker title that no company has. A test that still finds "sin empresa" at its end
        // knows that no company was opened, and one that finds a name knows which was.
        m_window->setWindowTitle("sin empresa");
    }

    // Creates a company through the dialog, as a user would.
    bool createThroughDialog(const QString &name, const QString &cif)
    {
        MessageRecorder messages;
        QPointer<dialogCreateEnterprise> dialog = submit(name, cif);
        // Success needs both signs: the dialog is gone, and no message was recorded. A company
        // that was created but came with a warning therefore counts as a failure.
        const bool closed = dialog.isNull() || !dialog->isVisible();
        // Closes a dialog that stayed open after a refusal, so it is not left on screen for the
        // rest of the test.
        if (dialog)
            dialog->close();
        return closed && messages.messages().isEmpty();
    }

private slots:
    void initTestCase()
    {
        // Registered with the application because opening a company sets the title and the actions
        // of this window, which the tests read.
        m_window = new MainWindow;
        app()->setMainWindow(m_window);
    }
    void cleanupTestCase()
    {
        // The application lets go of the window before it is deleted, so it is not left with a
        // pointer to a destroyed object.
        app()->setMainWindow(nullptr);
        delete m_window;
    }
    // Qt Test runs this before each test function and again before each data row, so rows may
    // reuse the same names and tax codes.
    void init() { reset(); }

    void createBuildsRegistersAndOpensTheCompany()
    {
        const QString logo = environment().root() + "/logo.jpg";
        QVERIFY(writePicture(logo, 1024, 256, QColor(10, 120, 60)));

        MessageRecorder messages;
        // Has to exist before the avatar is clicked, because it supplies the answer to the file
        // dialog that the click asks for.
        FileAnswer chosen(logo);
        QPointer<dialogCreateEnterprise> dialog = new dialogCreateEnterprise(nullptr);
        dialog->show();
        QCOMPARE(child<QComboBox>(dialog, "comboBox")->itemText(0), QString("Autónomo"));
        // The tax code is typed in lower case on purpose. The checks below expect B12345674 in
        // capitals for the folder, the file, the stored CIF and the connection name.
        fill(dialog, "Reformas Díaz S.L.", "b12345674");
        child<QPlainTextEdit>(dialog, "editAddress")->setPlainText("Calle Real, 5\n2º B");
        child<QLineEdit>(dialog, "editCity")->setText("Cádiz");
        child<QLineEdit>(dialog, "editWebside")->setText("reformasdiaz.es");
        auto *avatar = child<AvatarWidget>(dialog, "label_14");
        // The click lands near the top right corner of the avatar, 3 pixels in and 5 down. The
        // single request counted on the next line shows that this spot asks for a picture once.
        QTest::mouseClick(avatar, Qt::LeftButton, {}, QPoint(avatar->width() - 3, 5));
        QCOMPARE(chosen.requests().size(), 1);
        pressNext(dialog);

        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.texts().join('|')));
        QVERIFY(dialog.isNull() || !dialog->isVisible());

        const QString folder = app()->dataFolder() + "B12345674/";
        const QString file = folder + "B12345674.db";
        QVERIFY(QFile::exists(file));
        DatabaseProbe company(file);
        // The tables of a first file, then those the upgrade steps add.
        const QStringList added = {"SALEPROPOSALMEASURE", "CERTIFICATION", "CERTIFICATIONLINE",
                                   "CERTIFICATIONMEASURE", "INVOICEPAYMENT", "INVOICERECORD",
                                   "RECORDEVENT", "CATALOGUECHAPTER", "CATALOGUECHAPTERELEMENT",
                                   "ELEMENTSEARCHROW", "ELEMENTSEARCH",
                                   // ... the last one's own, SQLite's full-text tables.
                                   "ELEMENTSEARCH_data", "ELEMENTSEARCH_idx",
                                   "ELEMENTSEARCH_content", "ELEMENTSEARCH_config", "INVOICINGMODE",
                                   // ... and the computers' installation numbers.
                                   "INSTALLATION",
                                   // ... and the records' sending queue and its batches.
                                   "RECORDQUEUE", "RECORDBATCH",
                                   // ... and where the chains of records end.
                                   "RECORDHEAD"};
        // The comparison covers the order as well as the names, so a new table has to be added to
        // the list at the position in which tables() returns it. SQLite makes the helper tables of
        // a full-text table by itself, which is why they are expected too.
        QCOMPARE(company.tables(), Schema::dbTableNames + added);
        QCOMPARE(company.rows("SELECT NAME, CIF, ADDRESS, CITY, WEB FROM ENTERPRISESINFO"),
                 QList<QVariantList>({{"Reformas Díaz S.L.", "B12345674", "Calle Real, 5\n2º B",
                                       "Cádiz", "reformasdiaz.es"}}));
        QCOMPARE(company.rows("SELECT VERSION, SUBVERSION FROM DBINFO"),
                 QList<QVariantList>({{"0", "0"}}));
        // The units are compared with defaultUnits() and not with a fixed number, so adding a
        // default unit does not break this check.
        QCOMPARE(company.scalar("SELECT COUNT(*) FROM UNIT").toInt(), defaultUnits().size());
        QCOMPARE(company.scalar("SELECT DESCRIPTION FROM UNIT WHERE ID = 'm2'").toString(),
                 QString("Metro cuadrado"));
        // The format is given, so a logo stored as anything but PNG gives a null image and fails
        // the size check, although the chosen file is a JPEG. The size went from 1024 × 256 to 512
        // × 128: halved, with the 4 to 1 shape kept.
        const QImage stored = QImage::fromData(
            company.scalar("SELECT LOGO1 FROM ENTERPRISESINFO").toByteArray(), "PNG");
        QCOMPARE(stored.size(), QSize(512, 128));

        QCOMPARE(
            DatabaseProbe(masterPath()).rows("SELECT NAME, CIF, DBNAME, PATH FROM ENTERPRISES"),
            QList<QVariantList>({{"Reformas Díaz S.L.", "B12345674", "B12345674", folder}}));
        QCOMPARE(app()->Enterprise().connectionName(), QString("B12345674"));
        QCOMPARE(m_window->windowTitle(), QString("Reformas Díaz S.L."));
    }

    void incompleteOrUnsafeInputIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cif");
        QTest::addColumn<QString>("message");
        // "B1" is not a valid tax code either, yet one message about the name is expected. The
        // name is therefore checked first, and the check stops at the first problem.
        QTest::newRow("no name") << ""
                                 << "B1"
                                 << "Escriba el nombre";
        QTest::newRow("blank name") << "   "
                                    << "B1"
                                    << "Escriba el nombre";
        QTest::newRow("no tax code") << "Obras"
                                     << ""
                                     << "Escriba el C.I.F.";
        // As a folder name this would lead out of the data folder, which is why the test also
        // compares the listing of the parent folder.
        QTest::newRow("separator") << "Obras"
                                   << "../B1"
                                   << "no es válido";
        QTest::newRow("dot dot") << "Obras"
                                 << ".."
                                 << "no es válido";
        QTest::newRow("inner space") << "Obras"
                                     << "B 1"
                                     << "no es válido";
        // The last digit is computed from the seven before it. For 1234567 the even places give 2
        // + 4 + 6 = 12, and the odd ones, doubled with their digits added, give 2 + 6 + 1 + 5 =
        // 14. The sum is 26, and 10 − 6 leaves 4. B12345674 is thus accepted in other tests, while
        // this 8 is refused.
        QTest::newRow("wrong check character") << "Obras"
                                               << "B12345678"
                                               << "carácter de control";
        QTest::newRow("not a tax code") << "Obras"
                                        << "OBRAS2027"
                                        << "El NIF de la empresa no es válido";
    }
    void incompleteOrUnsafeInputIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, cif);
        QFETCH(QString, message);
        // Both listings are taken before the dialog is used, so any file or folder that the
        // refused attempt leaves, inside the data folder or beside it, makes the later comparison
        // differ.
        const QStringList before = companyFolders();
        const QStringList outside = QDir(app()->dataFolder() + "..").entryList();
        MessageRecorder messages;
        QPointer<dialogCreateEnterprise> dialog = submit(name, cif);
        // A refusal keeps the dialog open so that the user can correct the input. The pointer is
        // tested first because a closed dialog may already be deleted.
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(messages.messages().size(), 1);
        QVERIFY2(messages.texts().first().contains(message), qPrintable(messages.texts().first()));
        QCOMPARE(companyFolders(), before);
        QCOMPARE(QDir(app()->dataFolder() + "..").entryList(), outside);
        QCOMPARE(registered(), 0);
        dialog->close();
    }

    void aRegisteredNameOrTaxCodeIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cif");
        QTest::newRow("same tax code") << "Otra S.L."
                                       << "b12345674";
        QTest::newRow("same tax code in capitals") << "Otra S.L."
                                                   << "B12345674";
        // The tax code here is well formed and not registered, so the name alone is the reason for
        // the refusal.
        QTest::newRow("same name") << "Reformas Díaz S.L."
                                   << "X9990000L";
    }
    void aRegisteredNameOrTaxCodeIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, cif);
        QVERIFY(createThroughDialog("Reformas Díaz S.L.", "b12345674"));
        const QString file = app()->dataFolder() + "B12345674/B12345674.db";
        // Taken after the first company is complete. The same bytes afterwards show that the
        // refused attempt did not write to the existing company's database.
        const QByteArray before = fileBytes(file);

        MessageRecorder messages;
        QPointer<dialogCreateEnterprise> dialog = submit(name, cif);
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(messages.messages().size(), 1);
        QVERIFY(messages.texts().first().contains("Ya hay una empresa registrada"));
        QCOMPARE(registered(), 1);
        QCOMPARE(fileBytes(file), before);
        QCOMPARE(companyFolders(), QStringList({"B12345674", "ENTERPRISES.db"}));
        dialog->close();
    }

    void aFailedCreationLeavesNothingAndKeepsTheDialog_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("folder cannot be made") << "folder"
                                               << "No se pudo crear la carpeta";
        QTest::newRow("database file exists") << "file"
                                              << "Ya existe una base de datos";
        QTest::newRow("list refuses the row") << "master"
                                              << "No se pudo registrar la empresa";
    }
    void aFailedCreationLeavesNothingAndKeepsTheDialog()
    {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        const QString folder = app()->dataFolder() + "C99000002";
        // Each failure is arranged in a different place: a plain file that takes the folder's
        // name, a database file already inside the folder, or a trigger that makes SQLite reject
        // the insert into the list.
        if (failure == "folder") {
            QFile blocker(folder); // a file where the folder should go
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else if (failure == "file") {
            QVERIFY(QDir().mkpath(folder));
            QFile old(folder + "/C99000002.db");
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("datos de otra empresa");
        } else {
            QVERIFY(DatabaseProbe(masterPath())
                        .exec("CREATE TRIGGER refuse BEFORE INSERT ON ENTERPRISES "
                              "BEGIN SELECT RAISE(ABORT, 'lista bloqueada'); END"));
        }
        // Recorded once the obstacle is in place, so the obstacle belongs to the expected state.
        // Whatever creation made before it failed has to be gone again for the lists to match.
        const QStringList before = companyFolders();

        MessageRecorder messages;
        QPointer<dialogCreateEnterprise> dialog = submit("Construcciones C", "c99000002");

        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(messages.messages().size(), 1);
        QVERIFY2(messages.texts().first().contains(message), qPrintable(messages.texts().first()));
        QCOMPARE(registered(), 0);
        QCOMPARE(companyFolders(), before);
        // The file that was in the way belongs to somebody else: cleaning up after the failure
        // must neither delete it nor change its contents.
        if (failure == "file")
            QCOMPARE(fileBytes(folder + "/C99000002.db"), QByteArray("datos de otra empresa"));
        QVERIFY(!app()->Enterprise().isValid());
        QCOMPARE(m_window->windowTitle(), QString("sin empresa"));
        dialog->close();
        // Removes the blocking file of the "folder" row, which reset() would leave because
        // removeRecursively() works on directories. In the "file" row the path is a directory, so
        // this call fails without effect and reset() clears it.
        QFile::remove(folder);
    }

    // On a computer with no company yet, "Abrir empresa" says so and offers both ways: a new
    // company, or one already on a server; the new one is created and opened.
    void startUpWithoutCompaniesOffersToCreateOrJoin()
    {
        QString shown;
        bool told = false;
        bool canJoin = false;
        // The results are copied into locals and compared after listCompanies() returns. A failed
        // check inside a handler would leave just the handler, not the test.
        onNextModal([&](QWidget *modal) {
            shown = modal->metaObject()->className();
            told = child<QLabel>(modal, "labelEmpty")->isVisibleTo(modal);
            canJoin = child<QPushButton>(modal, "buttonServer")->isEnabled();
            // The second handler is set before the button is clicked, because the click brings up
            // the create dialog and does not return until that dialog has ended.
            onNextModal([](QWidget *create) {
                fill(create, "Primera S.L.", "p1110000e");
                pressNext(create);
            });
            QTest::mouseClick(child<QPushButton>(modal, "buttonNew"), Qt::LeftButton);
        });
        app()->listCompanies();
        QCOMPARE(shown, QString("dialogOpenCompany"));
        QVERIFY(told);
        QVERIFY(canJoin);
        QCOMPARE(m_window->windowTitle(), QString("Primera S.L."));
    }

    // At start a damaged master list is told and, on yes, made again from the company folders
    // (the damaged one kept aside); an empty one beside company folders offers to list them.
    // Either way the companies are then offered to open.
    void startUpSettlesTheMasterList_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<QStringList>("texts");
        const QString aside =
            masterPath() + ".damaged-" + QDate::currentDate().toString(Qt::ISODate);
        // Two texts are expected here: first the question about the damaged list, then the result,
        // which names the file kept aside. The "empty" row expects the question alone.
        QTest::newRow("damaged")
            << true
            << QStringList{QString("La lista de empresas «%1» está dañada: no se puede leer.")
                               .arg(masterPath()),
                           QString("La lista de empresas se ha rehecho con 2 empresas. La lista "
                                   "dañada está en «%1».")
                               .arg(aside)};
        QTest::newRow("empty") << false
                               << QStringList{"La lista de empresas está vacía, pero la carpeta "
                                              "de datos tiene 2 empresas."};
    }
    void startUpSettlesTheMasterList()
    {
        QFETCH(bool, damaged);
        QFETCH(QStringList, texts);
        QVERIFY(createThroughDialog("Zeta Obras", "z1000000b"));
        QVERIFY(createThroughDialog("Alfa Reformas", "a20000006"));
        // Closed so that the master list is changed while no company is open. The two company
        // folders stay in the data folder, and the list is made again from them.
        app()->closeCompany();
        QVERIFY(DatabaseProbe(masterPath()).exec("DELETE FROM ENTERPRISES"));
        if (damaged) {
            // SQLite files start with a fixed header, so 4096 bytes of 'z' cannot be read as a
            // database. The uniform content also makes it easy to check below that the file set
            // aside holds exactly these bytes.
            QFile f(masterPath());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(4096, 'z'));
        }

        // Answers yes to the offer to make the list again or to fill it. The recorder has to
        // outlive listCompanies(), which puts the question.
        MessageRecorder messages(QMessageBox::Yes);
        QStringList listed;
        onNextModal([&](QWidget *modal) {
            listed = listedCompanies(modal);
            modal->close();
        });
        app()->listCompanies();
        QCOMPARE(messages.texts(), texts);
        // Alfa comes first although Zeta was created first. A list made again from the folders
        // does not keep the order of creation, unlike the untouched one in
        // startUpListsTheCompaniesAndOpensTheChosenOne.
        QCOMPARE(listed, QStringList({"Alfa Reformas", "Zeta Obras"}));
        QCOMPARE(registered(), 2);
        if (damaged) {
            const QString aside =
                masterPath() + ".damaged-" + QDate::currentDate().toString(Qt::ISODate);
            QCOMPARE(fileBytes(aside), QByteArray(4096, 'z'));
            // Removed here because reset() clears folders and not plain files, so the copy would
            // stay in the data folder for later tests.
            QFile::remove(aside);
        }
    }

    void startUpListsTheCompaniesAndOpensTheChosenOne()
    {
        QVERIFY(createThroughDialog("Zeta Obras", "z1000000b"));
        QVERIFY(createThroughDialog("Alfa Reformas", "a20000006"));
        QVERIFY(createThroughDialog("Media Instalaciones", "M3000000D"));
        app()->closeCompany();

        QStringList listed;
        onNextModal([&](QWidget *modal) {
            listed = listedCompanies(modal);
            auto *dialog = qobject_cast<dialogOpenCompany *>(modal);
            QVERIFY(dialog);
            auto *view = child<QListView>(dialog, "listView");
            // The rows follow the order of creation: 0 is Zeta, 1 is Alfa and 2 is Media. Choosing
            // the middle one shows that the chosen row is opened, and not simply the first or the
            // last.
            view->setCurrentIndex(dialog->model()->index(1, 0));
            QTest::mouseClick(child<QPushButton>(dialog, "buttonOpen"), Qt::LeftButton);
        });
        app()->listCompanies();
        QCOMPARE(listed, QStringList({"Zeta Obras", "Alfa Reformas", "Media Instalaciones"}));
        // Typed in lower case, opened by its database name.
        QCOMPARE(app()->Enterprise().connectionName(), QString("A20000006"));
        QCOMPARE(m_window->windowTitle(), QString("Alfa Reformas"));
    }

    void theOpenDialogStaysWhenNothingCanBeOpened()
    {
        QVERIFY(createThroughDialog("Alfa Reformas", "a20000006"));
        app()->closeCompany();
        MessageRecorder messages;
        QPointer<dialogOpenCompany> dialog = new dialogOpenCompany(nullptr);
        dialog->setData("Alfa Reformas", "a20000006", app()->dataFolder() + "A20000006/",
                        "A20000006");
        // Neither the folder nor the file of this company was ever made. The row is added straight
        // to the dialog and not to the master list, which is enough to show it as missing.
        dialog->setData("Borrada S.L.", "B0", app()->dataFolder() + "B0/", "B0");
        dialog->show();
        auto *view = child<QListView>(dialog, "listView");

        // The current row is cleared on purpose. The dialog can come up with a row already chosen:
        // aCompanyFromANewerProgramIsRefusedWithItsReason presses "buttonOpen" without choosing
        // one and expects an answer about Alfa Reformas.
        view->setCurrentIndex(QModelIndex());
        QTest::mouseClick(child<QPushButton>(dialog, "buttonOpen"), Qt::LeftButton);
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(messages.messages().isEmpty());

        // A company whose file is gone says so and cannot be opened (nor made again empty).
        view->setCurrentIndex(dialog->model()->index(1, 0));
        QVERIFY(dialog->model()->index(1, 0).data(dialogOpenCompany::MissingRole).toBool());
        QVERIFY(!child<QPushButton>(dialog, "buttonOpen")->isEnabled());
        // A double click is a second way to open a company, so a disabled button is not enough:
        // this path has to refuse a missing company as well.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {},
                           view->visualRect(dialog->model()->index(1, 0)).center());
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(messages.messages().isEmpty());
        QVERIFY(!app()->Enterprise().isValid());
        // Opening a path that does not exist could make a new, empty database there. The absence
        // of the folder shows that nothing was made for the missing company.
        QVERIFY(!QDir(app()->dataFolder() + "B0").exists());

        const QRect first = view->visualRect(dialog->model()->index(0, 0));
        // The single click makes row 0 current again after the missing row. The double click then
        // opens it, and the dialog goes away.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, first.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, first.center());
        QVERIFY(dialog.isNull() || !dialog->isVisible());
        QCOMPARE(app()->Enterprise().connectionName(), QString("A20000006"));
    }

    // A company whose file is gone can be taken off the list, or its file found elsewhere and
    // copied back where it belongs; the list shows each company's logo.
    void aMissingCompanyIsRemovedOrFound()
    {
        QVERIFY(createThroughDialog("Alfa Reformas", "a20000006"));
        QVERIFY(createThroughDialog("Zeta Obras", "z1000000b"));
        // The company created last is still open at this point. It is closed before its database
        // file is moved and the other one is changed from outside.
        app()->closeCompany();
        QVERIFY(
            DatabaseProbe(app()->dataFolder() + "A20000006/A20000006.db")
                .exec("UPDATE ENTERPRISESINFO SET LOGO1 = X'" +
                      QString(encodePicture(QImage(QSize(64, 32), QImage::Format_RGB32)).toHex()) +
                      "'"));
        const QString elsewhere = environment().root() + "/copia-de-zeta.db";
        // QFile::rename() does not overwrite an existing file, so a copy left by an earlier run is
        // removed first.
        QFile::remove(elsewhere);
        // The file is moved and its folder stays, so the company counts as missing because of its
        // database file alone.
        QVERIFY(QFile::rename(app()->dataFolder() + "Z1000000B/Z1000000B.db", elsewhere));
        // This row has an empty path and nothing on disk, so it is the one to take off the list.
        // Being inserted last, it appears as row 2.
        QVERIFY(DatabaseProbe(masterPath())
                    .exec("INSERT INTO ENTERPRISES (NAME, CIF, DBNAME, PATH) "
                          "VALUES ('Borrada S.L.', 'B0', 'B0', '')"));

        QPointer<dialogOpenCompany> dialog = new dialogOpenCompany(nullptr);
        for (const CompanyEntry &c : app()->registeredCompanies())
            dialog->setData(c.name, c.cif, c.path, c.dbName);
        dialog->show();
        auto *view = child<QListView>(dialog, "listView");
        auto *remove = child<QPushButton>(dialog, "buttonRemove");
        auto *locate = child<QPushButton>(dialog, "buttonLocate");
        QStandardItemModel *model = dialog->model();
        QCOMPARE(model->rowCount(), 3);
        QVERIFY(!model->index(0, 0).data(Qt::DecorationRole).value<QImage>().isNull());
        // Row 0 is current without having been chosen, and its file exists, so there is nothing to
        // remove or to look for. Both buttons become available below, once a missing company is
        // current.
        QVERIFY(!remove->isEnabled() && !locate->isEnabled()); // Alfa is there

        view->setCurrentIndex(model->index(1, 0)); // Zeta, moved away
        QVERIFY(remove->isEnabled() && locate->isEnabled());
        {
            // Alfa's database is not Zeta's.
            FileAnswer wrong(app()->dataFolder() + "A20000006/A20000006.db");
            MessageRecorder messages;
            // The chosen file is a valid company database, but another company's. It has to be
            // refused with a message that names its real owner, or Zeta's entry would end up
            // opening Alfa's data.
            QTest::mouseClick(locate, Qt::LeftButton);
            QCOMPARE(messages.messages().size(), 1);
            QVERIFY2(messages.texts().first().contains("es la base de datos de «Alfa Reformas»"),
                     qPrintable(messages.texts().first()));
            QVERIFY(!QFile::exists(app()->dataFolder() + "Z1000000B/Z1000000B.db"));
            QVERIFY(model->index(1, 0).data(dialogOpenCompany::MissingRole).toBool());
        }
        {
            FileAnswer found(elsewhere);
            MessageRecorder messages;
            // The earlier scope has ended, so this click gets the answer of the new FileAnswer. No
            // question and no message is expected when the right file is found.
            QTest::mouseClick(locate, Qt::LeftButton);
            QVERIFY(messages.messages().isEmpty());
        }
        QVERIFY(QFile::exists(app()->dataFolder() + "Z1000000B/Z1000000B.db"));
        QVERIFY(QFile::exists(elsewhere)); // a copy: the file found stays
        // The same open dialog updates its row and its button after the copy, without being built
        // again.
        QVERIFY(!model->index(1, 0).data(dialogOpenCompany::MissingRole).toBool());
        QVERIFY(child<QPushButton>(dialog, "buttonOpen")->isEnabled());

        view->setCurrentIndex(model->index(2, 0)); // never there
        {
            MessageRecorder messages(QMessageBox::Yes);
            QTest::mouseClick(remove, Qt::LeftButton);
            QCOMPARE(messages.texts(),
                     QStringList{"¿Quitar «Borrada S.L.» de la lista de empresas?"});
        }
        // The row leaves both the dialog's model and the master database. The two companies that
        // have files remain.
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(registered(), 2);
        dialog->close();
    }

    // A file a newer program wrote is not opened; the user is told why, in Spanish.
    void aCompanyFromANewerProgramIsRefusedWithItsReason()
    {
        QVERIFY(createThroughDialog("Alfa Reformas", "a20000006"));
        app()->closeCompany();
        const QString file = app()->companyDatabasePath("A20000006");
        // user_version is a number that SQLite keeps in the database header for the application's
        // own use. The value 999 stands above what this program writes, so the file is taken as
        // coming from a newer one.
        QVERIFY(DatabaseProbe(file).exec("PRAGMA user_version = 999"));
        MessageRecorder messages;
        QPointer<dialogOpenCompany> dialog = new dialogOpenCompany(nullptr);
        dialog->setData("Alfa Reformas", "a20000006", app()->dataFolder() + "A20000006/",
                        "A20000006");
        dialog->show();
        QTest::mouseClick(child<QPushButton>(dialog, "buttonOpen"), Qt::LeftButton);
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(messages.messages().size(), 1);
        QVERIFY(messages.texts().first().contains("Alfa Reformas"));
        QVERIFY2(messages.texts().first().contains("creada con una versión más nueva"),
                 qPrintable(messages.texts().first()));
        QVERIFY(!app()->Enterprise().isValid());
        // The dialog stayed open and has no parent to delete it, so the test does. Deleting
        // through a QPointer that is already null does nothing, which makes the same line usable
        // where the dialog may be gone.
        delete dialog;
    }

    void aNewCompanyCanBeCreatedFromTheOpenDialog()
    {
        QVERIFY(createThroughDialog("Alfa Reformas", "a20000006"));
        app()->closeCompany();
        QPointer<dialogOpenCompany> dialog = new dialogOpenCompany(nullptr);
        dialog->setData("Alfa Reformas", "a20000006", app()->dataFolder() + "A20000006/",
                        "A20000006");
        dialog->show();
        onNextModal([](QWidget *modal) {
            fill(modal, "Segunda S.L.", "S2000000F");
            pressNext(modal);
        });
        QTest::mouseClick(child<QPushButton>(dialog, "buttonNew"), Qt::LeftButton);
        // Creating the company from here also ends the open dialog, since the new company is
        // opened at once and there is nothing left to choose.
        QVERIFY(dialog.isNull() || !dialog->isVisible());
        QCOMPARE(registered(), 2);
        QCOMPARE(app()->Enterprise().connectionName(), QString("S2000000F"));
        QCOMPARE(m_window->windowTitle(), QString("Segunda S.L."));
    }

    // A company created on the server through the dialog, as a user fills it in, opens with
    // the password typed there (no password dialog), is listed with its server, and its
    // password is kept nowhere on this machine nor logged.
    void aCompanyCreatedOnTheServerOpensAndIsListedWithItsServer()
    {
        QString why;
        // Without a test server the test fails and shows the reason; it is not skipped. The other
        // tests that need the server begin in the same way.
        QVERIFY2(TestServer::available(&why), qPrintable(why));
        const QString password = "Clave.Ventana.1";
        QVERIFY(TestServer::makeRole("ventana_duena", password));
        const QString database = TestServer::newDatabase("ventana_duena");
        const ServerDetails server = TestServer::as("ventana_duena", database);

        // Capturing starts before the dialog exists, so the log lines searched at the end cover
        // the typing, the creation and the opening.
        LogCapture log;
        MessageRecorder messages;
        PasswordAnswers passwords({});
        QPointer<dialogCreateEnterprise> dialog = new dialogCreateEnterprise(nullptr);
        dialog->show();
        auto *fields = child<ServerFields>(dialog, "serverFields");
        QVERIFY(child<QRadioButton>(dialog, "radioLocal")->isChecked());
        QVERIFY(!fields->isVisibleTo(dialog));
        fill(dialog, "Obras en Red S.L.", "b70000005");
        child<QRadioButton>(dialog, "radioServer")->click();
        QVERIFY(fields->isVisibleTo(dialog));
        // Read before typeServer() sets the port of the test server, which would hide the default
        // value.
        QCOMPARE(child<QSpinBox>(fields, "spinServerPort")->value(), 5432);
        typeServer(fields, server, password);
        QVERIFY(!child<QCheckBox>(fields, "checkServerTls")->isChecked()); // 127.0.0.1
        pressNext(dialog);

        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.texts().join('|')));
        QVERIFY(dialog.isNull() || !dialog->isVisible());
        QCOMPARE(passwords.shown(), 0);
        QCOMPARE(app()->Enterprise().connectionName(), QString("B70000005"));
        QCOMPARE(app()->Enterprise().driverName(), QString("QPSQL"));
        QCOMPARE(m_window->windowTitle(), QString("Obras en Red S.L."));
        // The data is on the server, so no folder with the company's name may appear here; the row
        // in the master list is all that this machine gets.
        QVERIFY(!QFile::exists(app()->dataFolder() + "B70000005"));
        QCOMPARE(
            DatabaseProbe(masterPath())
                .rows("SELECT NAME, DBNAME, SERVER_HOST, SERVER_PORT, SERVER_DATABASE, "
                      "SERVER_USER, SERVER_TLS FROM ENTERPRISES"),
            QList<QVariantList>({{"Obras en Red S.L.", "B70000005", "127.0.0.1",
                                  QString::number(server.port), database, "ventana_duena", "0"}}));

        // The open dialog shows where it is.
        QString listedServer;
        QString tip;
        onNextModal([&](QWidget *modal) {
            auto *open = qobject_cast<dialogOpenCompany *>(modal);
            QVERIFY(open);
            listedServer =
                open->model()->index(0, 0).data(dialogOpenCompany::ServerRole).toString();
            tip = open->model()->index(0, 0).data(Qt::ToolTipRole).toString();
            // A server company has no file on this machine, and that must not mark it as missing,
            // or it could not be opened.
            QVERIFY(!open->model()->index(0, 0).data(dialogOpenCompany::MissingRole).toBool());
            QVERIFY(child<QPushButton>(open, "buttonOpen")->isEnabled());
            modal->close();
        });
        app()->listCompanies();
        QCOMPARE(listedServer, server.text());
        QCOMPARE(tip, "En el servidor " + server.text());

        QVERIFY(!keptBytes().contains(password.toUtf8()));
        QVERIFY(!log.lines().join('\n').contains(password));
    }

    // "Empresa en un servidor…" asks for the account (again, as typed, when the server refuses
    // it), lists the company that database holds and opens it.
    void aCompanyOnAServerIsAddedFromTheOpenDialogAndOpened()
    {
        QString why;
        QVERIFY2(TestServer::available(&why), qPrintable(why));
        const QString password = "Clave.Ventana.2";
        const CompanyEntry made =
            serverCompany("ventana_socia", password, "Compartida S.A.", "a70000002");
        QVERIFY(made.onServer());
        // Takes the company off this machine's list and leaves its database on the server, so it
        // can be found there.
        QVERIFY(Companies::removeFromMaster(made.dbName, &why)); // as on another machine
        QCOMPARE(registered(), 0);

        MessageRecorder messages;
        PasswordAnswers passwords({});
        QPointer<dialogOpenCompany> dialog = new dialogOpenCompany(nullptr);
        dialog->show();
        QString shownAgain;
        onNextModal([&](QWidget *modal) {
            QVERIFY(qobject_cast<DialogServer *>(modal));
            typeServer(modal, made.server, "otra");
            QTest::mouseClick(child<QPushButton>(modal, "buttonAccept"), Qt::LeftButton);
            // Refused: the dialog comes back with what was typed.
            onNextModal([&](QWidget *again) {
                shownAgain = child<QLineEdit>(again, "editServerDatabase")->text();
                auto *edit = child<QLineEdit>(again, "editServerPassword");
                // The password alone is typed again. The second attempt succeeds only if the host,
                // port, database and user came back as they were typed the first time.
                edit->clear();
                QTest::keyClicks(edit, password);
                QTest::mouseClick(child<QPushButton>(again, "buttonAccept"), Qt::LeftButton);
            });
        });
        QTest::mouseClick(child<QPushButton>(dialog, "buttonServer"), Qt::LeftButton);

        QCOMPARE(messages.texts(),
                 QStringList{"El servidor no acepta el usuario «ventana_socia» con esa "
                             "contraseña."});
        QCOMPARE(shownAgain, made.server.database);
        QVERIFY(dialog.isNull() || !dialog->isVisible());
        // The password typed into the server dialog is used for the opening too. A count of 1 here
        // would mean that the user had been asked for it twice.
        QCOMPARE(passwords.shown(), 0);
        QCOMPARE(registered(), 1);
        CompanyEntry listed;
        QVERIFY(Companies::entryOf(made.dbName, &listed));
        QCOMPARE(listed.server.text(), made.server.text());
        QCOMPARE(app()->Enterprise().connectionName(), made.dbName);
        QCOMPARE(m_window->windowTitle(), QString("Compartida S.A."));
        QVERIFY(!keptBytes().contains(password.toUtf8()));
        delete dialog;
    }

    // A second workstation, with no company of its own yet, joins one on the server: "Abrir
    // empresa", "En un servidor…" with the account and no database lists the companies the
    // account may connect to (one it may not read shown as such, not to be chosen); the one
    // chosen is added to this computer's list and opened.
    void aSecondWorkstationJoinsACompanyOnTheServer()
    {
        QString why;
        QVERIFY2(TestServer::available(&why), qPrintable(why));
        const QString password = "Clave.Ventana.9";
        const CompanyEntry made =
            serverCompany("ventana_equipo", password, "Obra Común S.L.", "a70000010");
        // The second company belongs to another role, so the account used below may not read it.
        // That gives the list one company that can be chosen and one that cannot.
        const CompanyEntry closed =
            serverCompany("ventana_ajena", "Clave.Ventana.10", "Ajena S.L.", "b70000011");
        QVERIFY(made.onServer() && closed.onServer());
        for (const CompanyEntry &c : {made, closed})
            QVERIFY(Companies::removeFromMaster(c.dbName, &why)); // as on another computer
        QCOMPARE(registered(), 0);

        MessageRecorder messages;
        PasswordAnswers passwords({});
        QStringList listed;
        QStringList unavailable;
        onNextModal([&](QWidget *open) {
            QVERIFY(child<QLabel>(open, "labelEmpty")->isVisibleTo(open));
            onNextModal([&](QWidget *server) {
                QVERIFY(qobject_cast<DialogServer *>(server));
                ServerDetails account = made.server;
                // An empty database name asks for the companies on the server instead of naming
                // one, and that brings up the list handled below.
                account.database.clear();
                typeServer(server, account, password);
                QTest::mouseClick(child<QPushButton>(server, "buttonAccept"), Qt::LeftButton);
                onNextModal([&](QWidget *found) {
                    auto *list = child<QListWidget>(found, "listServerCompanies");
                    QListWidgetItem *ours = nullptr;
                    // Other databases on the server may be listed too, so the rows are found by
                    // the database name in Qt::UserRole and not by position. Just the two made
                    // here are recorded and compared.
                    for (int row = 0; row < list->count(); ++row) {
                        QListWidgetItem *item = list->item(row);
                        const QString database = item->data(Qt::UserRole).toString();
                        if (database == made.server.database) {
                            listed << item->text();
                            ours = item;
                        } else if (database == closed.server.database) {
                            unavailable << item->text();
                            QVERIFY(!(item->flags() & Qt::ItemIsEnabled));
                        }
                    }
                    // Stops the handler before a null item is used, should the expected company
                    // not be in the list.
                    QVERIFY(ours);
                    list->setCurrentItem(ours);
                    QVERIFY(child<QPushButton>(found, "buttonAccept")->isEnabled());
                    QTest::mouseClick(child<QPushButton>(found, "buttonAccept"), Qt::LeftButton);
                });
            });
            QTest::mouseClick(child<QPushButton>(open, "buttonServer"), Qt::LeftButton);
        });
        app()->listCompanies();

        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.texts().join('|')));
        QCOMPARE(listed, QStringList{QString("Obra Común S.L. · C.I.F. a70000010\nBase de datos "
                                             "«%1»")
                                         .arg(made.server.database)});
        QCOMPARE(unavailable,
                 QStringList{QString("Base de datos «%1»\nSu usuario no tiene permiso para "
                                     "leerla: pida a su administrador que le dé acceso.")
                                 .arg(closed.server.database)});
        QCOMPARE(passwords.shown(), 0); // the password typed opens it
        QCOMPARE(DatabaseProbe(masterPath())
                     .rows("SELECT NAME, DBNAME, SERVER_DATABASE, SERVER_USER FROM ENTERPRISES"),
                 QList<QVariantList>(
                     {{"Obra Común S.L.", made.dbName, made.server.database, "ventana_equipo"}}));
        QCOMPARE(app()->Enterprise().connectionName(), made.dbName);
        QCOMPARE(m_window->windowTitle(), QString("Obra Común S.L."));
        QVERIFY(!keptBytes().contains(password.toUtf8()));
    }

    // A database typed whose company this computer lists already, or that the account may not
    // read, is told; nothing is added.
    void aCompanyThatCannotBeJoinedIsTold_data()
    {
        QTest::addColumn<bool>("listed"); // this computer lists it; otherwise not readable
        QTest::addColumn<QString>("told");
        QTest::newRow("listed") << true << "ya está en la lista de este equipo";
        QTest::newRow("not readable") << false << "no tiene permiso para leerla";
    }
    void aCompanyThatCannotBeJoinedIsTold()
    {
        QFETCH(bool, listed);
        QFETCH(QString, told);
        QString why;
        QVERIFY2(TestServer::available(&why), qPrintable(why));
        const CompanyEntry made =
            serverCompany("ventana_lista", "Clave.Ventana.11", "Repetida S.L.", "c70000012");
        QVERIFY(made.onServer());
        ServerDetails account = made.server;
        QString password = "Clave.Ventana.11";
        // In the second row the company is taken off this computer's list first, so that being
        // listed cannot be the reason for the refusal. A role that has been granted nothing on the
        // tables then tries to read it.
        if (!listed) {
            QVERIFY(Companies::removeFromMaster(made.dbName, &why));
            QVERIFY(TestServer::makeRole("ventana_fuera", "Clave.Ventana.12"));
            account.user = "ventana_fuera";
            password = "Clave.Ventana.12";
        }
        // The count is 1 in the "listed" row and 0 in the other, so the check at the end compares
        // with this value and not with a fixed one.
        const int before = registered();
        MessageRecorder messages;
        QPointer<dialogOpenCompany> dialog = new dialogOpenCompany(nullptr);
        dialog->show();
        onNextModal([&](QWidget *server) {
            typeServer(server, account, password);
            QTest::mouseClick(child<QPushButton>(server, "buttonAccept"), Qt::LeftButton);
            // The server dialog comes back after the refusal, and cancelling it lets the click on
            // "buttonServer" return.
            onNextModal([](QWidget *again) {
                QTest::mouseClick(child<QPushButton>(again, "buttonCancel"), Qt::LeftButton);
            });
        });
        QTest::mouseClick(child<QPushButton>(dialog, "buttonServer"), Qt::LeftButton);
        QCOMPARE(messages.messages().size(), 1);
        QVERIFY2(messages.texts().first().contains(told), qPrintable(messages.texts().first()));
        QCOMPARE(registered(), before);
        QVERIFY(!app()->Enterprise().isValid());
        delete dialog;
    }

    // With "Recordar la contraseña" ticked and no keyring to keep it (no keyring service in the
    // session, or one that refuses), the user is told so, once a run; the company opens.
    void aKeyringThatKeepsNothingIsToldOnce_data()
    {
        QTest::addColumn<bool>("desktop"); // the desktop's, with no service; or one that refuses
        QTest::newRow("no keyring service") << true;
        QTest::newRow("a keyring that refuses") << false;
    }
    void aKeyringThatKeepsNothingIsToldOnce()
    {
        QFETCH(bool, desktop);
        QString why;
        QVERIFY2(TestServer::available(&why), qPrintable(why));
        // No session bus: no Secret Service, no KWallet.
        const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/cuadrix-test-bus");
        app()->settings()->setValue("servidor/llavero", true);
        QHash<QString, QString> kept;
        if (desktop)
            app()->passwords()->setKeyring(std::make_unique<DesktopKeyring>());
        else
            app()->passwords()->setKeyring(std::make_unique<RefusingKeyring>(&kept));
        // Two companies, each opened with its password typed and "Recordar" ticked.
        MessageRecorder messages;
        for (int company = 1; company <= 2; ++company) {
            // Gives 1 and 2 in the first row and 3 and 4 in the second, so all four companies have
            // a role, a name and a tax code of their own.
            const QString n = QString::number(desktop ? company : company + 2);
            const CompanyEntry made = serverCompany("ventana_llavero" + n, "Clave.Llavero",
                                                    "Llavero " + n + " S.L.", "d700000" + n);
            QVERIFY(made.onServer());
            PasswordAnswers passwords({"Clave.Llavero"}, true);
            QVERIFY2(app()->openCompany(made.dbName, &why), qPrintable(why));
            // The password is asked for once for each company. That the keyring fails afterwards
            // does not bring the question back, nor does it stop the company from opening.
            QCOMPARE(passwords.shown(), 1);
        }
        if (bus.isNull())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
        QCOMPARE(messages.texts(),
                 QStringList{"El llavero del escritorio no está disponible, así que la "
                             "contraseña no se ha guardado: se le pedirá cada vez que abra "
                             "cuadrix."});
        // Tells something in the row with the refusing keyring, whose store this is. The desktop
        // keyring does not use it.
        QVERIFY(kept.isEmpty());
    }

    // Opening a company on a server asks the password in the window's dialog, which names the
    // account; a refused one is asked again with the reason, and cancelling opens nothing.
    void aRefusedPasswordIsAskedAgain_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("told"); // when not opened: why
        QTest::newRow("wrong, then cancelled")
            << QStringList{"mala"} << false << "la contraseña no es correcta";
        QTest::newRow("wrong, then right")
            << QStringList{"mala", "Clave.Ventana.3"} << true << QString();
        QTest::newRow("cancelled at once") << QStringList{} << false << "falta la contraseña";
    }
    void aRefusedPasswordIsAskedAgain()
    {
        QFETCH(QStringList, typed);
        QFETCH(bool, opens);
        QFETCH(QString, told);
        QString why;
        QVERIFY2(TestServer::available(&why), qPrintable(why));
        const CompanyEntry made =
            serverCompany("ventana_tercera", "Clave.Ventana.3", "Con Clave S.L.", "c70000003");
        QVERIFY(made.onServer());

        MessageRecorder messages;
        const int answers = typed.size();
        PasswordAnswers passwords(typed);
        QPointer<dialogOpenCompany> dialog = new dialogOpenCompany(nullptr);
        // The whole entry is passed, server details included, and not just the name, tax code,
        // path and database name as for a local company.
        dialog->setData(made);
        dialog->show();
        QTest::mouseClick(child<QPushButton>(dialog, "buttonOpen"), Qt::LeftButton);

        // Every password typed is asked for, and one more when none opened the company.
        const int shown = opens ? answers : answers + 1;
        QStringList problems{QString()};
        // Builds the expected problems: none in the first dialog, then the refusal in each later
        // one. {"mala"} that ends unopened gives 2 dialogs, with "" and the refusal. {"mala",
        // "Clave.Ventana.3"} also gives 2, and the empty list gives 1.
        for (int i = 1; i < shown; ++i)
            problems << "La contraseña no es correcta.";
        QCOMPARE(passwords.shown(), shown);
        QCOMPARE(passwords.problems(), problems);
        const QString account = QString("«ventana_tercera» en el servidor 127.0.0.1 (puerto %1, "
                                        "base de datos «%2»)")
                                    .arg(made.server.port)
                                    .arg(made.server.database);
        QVERIFY2(passwords.accounts().first().contains(account),
                 qPrintable(passwords.accounts().first()));
        QCOMPARE(app()->Enterprise().isValid(), opens);
        if (opens) {
            QVERIFY(messages.messages().isEmpty());
            QCOMPARE(m_window->windowTitle(), QString("Con Clave S.L."));
        } else {
            QCOMPARE(messages.messages().size(), 1);
            QVERIFY2(messages.texts().first().contains(told), qPrintable(messages.texts().first()));
            QCOMPARE(m_window->windowTitle(), QString("sin empresa"));
            // Cancelling leaves the open dialog in place, so the user can try again or choose
            // another company.
            QVERIFY(dialog && dialog->isVisible());
        }
        delete dialog;
    }

    // A password from the desktop's keyring opens the company without a question; one the
    // server refuses is deleted from it and asked; one the user asks to remember is kept there
    // (under "<usuario>@<servidor>:<puerto>/<base>") once the server has taken it.
    void theKeyringGivesThePasswordFirst_data()
    {
        QTest::addColumn<QString>("stored"); // in the keyring before; null: none
        QTest::addColumn<bool>("remember");
        QTest::addColumn<QStringList>("problems");
        QTest::addColumn<QString>("kept"); // in the keyring after; null: none
        const QString right = "Clave.Ventana.4";
        QTest::newRow("right in the keyring") << right << false << QStringList() << right;
        // "antigua" is tried without any dialog. The first dialog the user sees therefore already
        // carries the refusal, while the rows with nothing stored start with an empty problem.
        QTest::newRow("refused from the keyring")
            << "antigua" << false << QStringList{"La contraseña no es correcta."} << QString();
        QTest::newRow("refused, then remembered")
            << "antigua" << true << QStringList{"La contraseña no es correcta."} << right;
        QTest::newRow("none, remembered") << QString() << true << QStringList{QString()} << right;
        QTest::newRow("none, not remembered")
            << QString() << false << QStringList{QString()} << QString();
    }
    void theKeyringGivesThePasswordFirst()
    {
        QFETCH(QString, stored);
        QFETCH(bool, remember);
        QFETCH(QStringList, problems);
        QFETCH(QString, kept);
        QString why;
        QVERIFY2(TestServer::available(&why), qPrintable(why));
        const CompanyEntry made =
            serverCompany("ventana_cuarta", "Clave.Ventana.4", "Llavero S.L.", "d70000004");
        QVERIFY(made.onServer());
        const QString key = QString("ventana_cuarta@127.0.0.1:%1/%2")
                                .arg(made.server.port)
                                .arg(made.server.database);
        // Confirms the key before anything is stored under it. With a different key the program
        // would find nothing, and every row would behave as if the keyring were empty.
        QCOMPARE(ServerPasswords::keyOf(made.server), key);
        QHash<QString, QString> keyring;
        if (!stored.isNull())
            keyring.insert(key, stored);
        // reset() turned this setting off. Without it the keyring would not be consulted at all,
        // as the last part of this test checks.
        app()->settings()->setValue("servidor/llavero", true);
        app()->passwords()->setKeyring(std::make_unique<MemoryKeyring>(&keyring));

        {
            PasswordAnswers passwords({"Clave.Ventana.4"}, remember);
            QVERIFY2(app()->openCompany(made.dbName, &why), qPrintable(why));
            QCOMPARE(passwords.problems(), problems);
        }
        QCOMPARE(app()->Enterprise().connectionName(), made.dbName);
        // value() gives a null string for a missing key, and a null string compares equal to an
        // empty one. The size check that follows tells a deleted entry from an empty one that was
        // kept.
        QCOMPARE(keyring.value(key), kept);
        QCOMPARE(keyring.size(), kept.isNull() ? 0 : 1);
        QVERIFY(!keptBytes().contains("Clave.Ventana.4"));

        // Turned off, the keyring is neither read nor offered.
        app()->closeCompany();
        keyring.insert(key, "Clave.Ventana.4");
        app()->settings()->setValue("servidor/llavero", false);
        const CompanyEntry other =
            serverCompany("ventana_cuarta", "Clave.Ventana.4", "Sin Llavero S.L.", "e70000005");
        // The right password is in the keyring under the new company's key, so the dialog counted
        // below can only come from the keyring being turned off. Cancelling it makes openCompany()
        // return false.
        keyring.insert(ServerPasswords::keyOf(other.server), "Clave.Ventana.4");
        PasswordAnswers cancelled({});
        QVERIFY(!app()->openCompany(other.dbName, &why));
        QCOMPARE(cancelled.shown(), 1);
        QVERIFY(!app()->Enterprise().isValid());
    }

    // An account that may only read the company opens it, says so once and titles the window
    // so; the account that owns it is not told anything.
    void aReadOnlyAccountIsToldAndTitled_data()
    {
        QTest::addColumn<bool>("reader");
        QTest::newRow("reader") << true;
        QTest::newRow("owner") << false;
    }
    void aReadOnlyAccountIsToldAndTitled()
    {
        QFETCH(bool, reader);
        QString why;
        QVERIFY2(TestServer::available(&why), qPrintable(why));
        const CompanyEntry made =
            serverCompany("ventana_autora", "Clave.Ventana.6", "Consulta S.L.", "f70000006");
        QVERIFY(made.onServer());
        const QString database = made.server.database;
        if (reader) {
            QVERIFY(TestServer::makeRole("ventana_lectora", "Clave.Ventana.7"));
            // The role needs all three: to connect to the database, to use the schema and to read
            // its tables. Without a right to write, the company opens but nothing can be saved.
            for (const QString &grant :
                 {QString("GRANT CONNECT ON DATABASE %1 TO ventana_lectora").arg(database),
                  QString("GRANT USAGE ON SCHEMA public TO ventana_lectora"),
                  QString("GRANT SELECT ON ALL TABLES IN SCHEMA public TO ventana_lectora")})
                QVERIFY(TestServer::exec(database, grant));
            // The company was listed with the account of its owner. It is removed and added again
            // with the reader's, so that opening it by the same database name uses the reading
            // account.
            QVERIFY(Companies::removeFromMaster(made.dbName, &why));
            CompanyEntry added;
            QVERIFY2(Companies::addServerCompany(TestServer::as("ventana_lectora", database),
                                                 "Clave.Ventana.7", &added, &why),
                     qPrintable(why));
        }
        // Lets the test server supply the passwords in place of the window's dialogs; reset()
        // brings the dialogs back. The count checked below shows that the password was asked for
        // once.
        TestServer::answerPasswords();
        MessageRecorder messages;
        QVERIFY2(app()->openCompany(made.dbName, &why), qPrintable(why));
        QCOMPARE(TestServer::timesAsked(), 1);
        QCOMPARE(Connections::companyReadOnly(), reader);
        if (reader) {
            QCOMPARE(messages.texts(),
                     QStringList{"Su usuario del servidor («ventana_lectora») solo puede leer "
                                 "esta empresa: puede consultarla e imprimir, pero no guardar "
                                 "cambios."});
            QCOMPARE(m_window->windowTitle(), QString("Consulta S.L. (solo lectura)"));
        } else {
            QVERIFY(messages.messages().isEmpty());
            QCOMPARE(m_window->windowTitle(), QString("Consulta S.L."));
        }
    }

    // The TLS box is ticked for a server elsewhere and not for this machine, following the
    // server as it is typed, until the user sets it.
    void theTlsBoxFollowsTheServerUntilSet_data()
    {
        QTest::addColumn<QStringList>("typed"); // the server box, typed anew each time
        QTest::addColumn<bool>("setFirst");     // the user clicks the box before typing
        QTest::addColumn<bool>("tls");
        QTest::newRow("nothing typed") << QStringList{} << false << false;
        QTest::newRow("localhost") << QStringList{"localhost"} << false << false;
        QTest::newRow("loopback address") << QStringList{"127.0.0.1"} << false << false;
        QTest::newRow("IPv6 loopback") << QStringList{"::1"} << false << false;
        QTest::newRow("another machine") << QStringList{"bd.constructora.es"} << false << true;
        QTest::newRow("another address") << QStringList{"10.0.0.7"} << false << true;
        // The first name leaves the box ticked and the second has to untick it, so the default
        // follows the last host typed in both directions as long as the user has not touched the
        // box.
        QTest::newRow("elsewhere, then here")
            << QStringList{"bd.constructora.es", "localhost"} << false << false;
        QTest::newRow("here, then elsewhere")
            << QStringList{"localhost", "bd.constructora.es"} << false << true;
        QTest::newRow("set by the user, then here") << QStringList{"localhost"} << true << true;
        QTest::newRow("set by the user, then elsewhere")
            << QStringList{"localhost", "bd.constructora.es"} << true << true;
    }
    void theTlsBoxFollowsTheServerUntilSet()
    {
        QFETCH(QStringList, typed);
        QFETCH(bool, setFirst);
        QFETCH(bool, tls);
        DialogServer dialog("Servidor", "Para probar", "Aceptar", "Acepta");
        dialog.show();
        auto *box = child<QCheckBox>(&dialog, "checkServerTls");
        auto *host = child<QLineEdit>(&dialog, "editServerHost");
        // The click falls on the left end of the check box, where its mark is, because the widget
        // may be wider than the part that reacts. The box starts unticked, so the click ticks it,
        // and no host typed later may change that.
        if (setFirst)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        for (const QString &text : typed) {
            host->selectAll();
            // Empties the box by keyboard, as a user would. The host is then typed one character
            // at a time, so the TLS box may change on a partly typed name; what counts is its
            // state at the end.
            QTest::keyClick(host, Qt::Key_Backspace);
            QTest::keyClicks(host, text);
        }
        QCOMPARE(box->isChecked(), tls);
        QCOMPARE(dialog.server().requireTls, tls);
        QCOMPARE(dialog.server().host, typed.isEmpty() ? QString() : typed.last());
    }

    // Choosing the certificate authority's file ticks the check of the server's certificate,
    // which requires TLS (its box then cannot be unticked); the check asks for the file, and
    // without it the certificate is not checked.
    void theCertificateCheckFollowsTheAuthorityChosen()
    {
        // The path is enough: the test does not make the file, as the dialog here just records
        // which one was chosen.
        const QString authority = QDir::temp().filePath("autoridad-de-la-empresa.crt");
        DialogServer dialog("Servidor", "Para probar", "Aceptar", "Acepta");
        dialog.show();
        auto *tls = child<QCheckBox>(&dialog, "checkServerTls");
        auto *verify = child<QCheckBox>(&dialog, "checkServerVerify");
        typeServer(&dialog, TestServer::as("usuario", "obras"), "clave");
        QVERIFY(!tls->isChecked() && !verify->isChecked()); // this machine
        // The level goes through three values in this test: 0 without TLS, 2 when the certificate
        // is checked, and 1 when TLS is required without that check.
        QCOMPARE(dialog.server().tlsLevel(), 0);

        {
            FileAnswer answer(authority);
            QTest::mouseClick(child<QPushButton>(&dialog, "buttonServerAuthority"), Qt::LeftButton);
            QCOMPARE(answer.requests().size(), 1);
        }
        QCOMPARE(child<QLineEdit>(&dialog, "editServerAuthority")->text(), authority);
        QVERIFY(verify->isChecked());
        // Checking a certificate makes no sense without TLS, so the TLS box is ticked and locked
        // for as long as the check is on.
        QVERIFY(tls->isChecked() && !tls->isEnabled());
        QCOMPARE(dialog.server().tlsLevel(), 2);
        QCOMPARE(dialog.server().caFile, authority);

        // Unticked, the file is not used and TLS is the user's to set again.
        verify->click();
        QVERIFY(tls->isEnabled() && tls->isChecked());
        QCOMPARE(dialog.server().tlsLevel(), 1);
        // The box still holds the path, but server() reports no file while the check is off. That
        // is why the box has to be cleared below to reach the case of a check without a file.
        QCOMPARE(dialog.server().caFile, QString());

        // Ticked without a file, it asks for one.
        child<QLineEdit>(&dialog, "editServerAuthority")->clear();
        verify->click();
        MessageRecorder messages;
        QTest::mouseClick(child<QPushButton>(&dialog, "buttonAccept"), Qt::LeftButton);
        // The dialog refuses to close, so it cannot hand over a server whose certificate should be
        // checked but has nothing to be checked against.
        QVERIFY(dialog.isVisible());
        QCOMPARE(messages.texts(),
                 QStringList{"Elija el certificado de la autoridad (CA) que firma el del "
                             "servidor, o desmarque «Comprobar el certificado del servidor»."});
    }

    // The ribbon offers the copy that fits where the open company is. A copy that does not
    // succeed (here, to a database that holds a company already) is told, and the company is
    // opened again from where it was.
    void theCopyActionsFollowWhereTheCompanyIs()
    {
        QString why;
        QVERIFY2(TestServer::available(&why), qPrintable(why));
        auto *toServer = m_window->findChild<QAction *>("actionCopyToServer");
        auto *toFile = m_window->findChild<QAction *>("actionCopyToFile");
        QVERIFY(toServer && toFile);
        // Depends on reset() having closed the company of the previous test, since the window and
        // its actions are shared.
        QVERIFY(!toServer->isEnabled() && !toFile->isEnabled()); // no company

        const CompanyEntry remote =
            serverCompany("ventana_quinta", "Clave.Ventana.8", "Remota S.L.", "g70000008");
        QVERIFY(remote.onServer());
        // No password dialog is answered in this test, so the test server supplies the passwords
        // when a company is opened from the server.
        TestServer::answerPasswords();
        QVERIFY2(app()->openCompany(remote.dbName, &why), qPrintable(why));
        QVERIFY(!toServer->isEnabled() && toFile->isEnabled());

        QVERIFY(createThroughDialog("Local S.L.", "h70000005"));
        QVERIFY(toServer->isEnabled() && !toFile->isEnabled());

        MessageRecorder messages;
        onNextModal([&](QWidget *modal) {
            QVERIFY(qobject_cast<DialogServer *>(modal));
            // This database already holds "Remota S.L.", which the copy must not overwrite, so it
            // has to end in a warning.
            typeServer(modal, remote.server, "Clave.Ventana.8");
            QTest::mouseClick(child<QPushButton>(modal, "buttonAccept"), Qt::LeftButton);
        });
        toServer->trigger();
        QCOMPARE(messages.messages().size(), 1);
        QCOMPARE(messages.messages().first().icon, QMessageBox::Warning);
        // The name alone would not tell where the company was opened from, as it stays the same on
        // the server. The driver name does: QSQLITE for the local file and QPSQL for the server.
        QCOMPARE(app()->Enterprise().connectionName(), QString("H70000005"));
        QCOMPARE(app()->Enterprise().driverName(), QString("QSQLITE"));
        QCOMPARE(m_window->windowTitle(), QString("Local S.L."));
        CompanyEntry listed;
        QVERIFY(Companies::entryOf("H70000005", &listed));
        QVERIFY(!listed.onServer());
        QVERIFY(toServer->isEnabled() && !toFile->isEnabled());

        // To an empty database of the server: the company is reopened from there, and back.
        ServerDetails empty = remote.server;
        empty.database = TestServer::newDatabase(remote.server.user);
        onNextModal([&](QWidget *modal) {
            typeServer(modal, empty, "Clave.Ventana.8");
            QTest::mouseClick(child<QPushButton>(modal, "buttonAccept"), Qt::LeftButton);
        });
        toServer->trigger();
        // The recorder keeps its messages through the three copies, so the counts add up: 1 after
        // the refused copy, 2 after the one that works and 4 after the way back.
        QCOMPARE(messages.messages().size(), 2);
        QCOMPARE(messages.messages().last().icon, QMessageBox::Information);
        QVERIFY2(messages.messages().last().text.contains("filas copiadas y comprobadas"),
                 qPrintable(messages.messages().last().text));
        QCOMPARE(app()->Enterprise().connectionName(), QString("H70000005"));
        QCOMPARE(app()->Enterprise().driverName(), QString("QPSQL"));
        QCOMPARE(m_window->windowTitle(), QString("Local S.L."));
        QVERIFY(Companies::entryOf("H70000005", &listed));
        // The list has to follow the company: from now on its entry names the new database, so the
        // next opening goes there and not to the local file.
        QCOMPARE(listed.server.database, empty.database);
        QVERIFY(!toServer->isEnabled() && toFile->isEnabled());

        // Has to be set before the action is triggered, because copying back to this computer asks
        // for confirmation first.
        messages.setAnswer(QMessageBox::Yes);
        toFile->trigger();
        QCOMPARE(messages.messages().size(), 4); // the question, then the result
        QVERIFY2(messages.messages().last().text.contains("ahora en este equipo"),
                 qPrintable(messages.messages().last().text));
        QCOMPARE(app()->Enterprise().driverName(), QString("QSQLITE"));
        QVERIFY(Companies::entryOf("H70000005", &listed));
        QVERIFY(!listed.onServer());
        QVERIFY(toServer->isEnabled() && !toFile->isEnabled());
    }

    // The new-company dialog fits a laptop's 1366 × 768 screen with its title bar, the server's
    // boxes shown, "Crear empresa" inside it; so do the server's dialogs.
    void theCompanyDialogsFitALaptopScreen()
    {
        const QSize screen(1366, 768);
        dialogCreateEnterprise create(nullptr);
        create.show();
        QVERIFY(QTest::qWaitForWindowExposed(&create));
        child<QRadioButton>(&create, "radioServer")->click();
        // Lets the layout take in the newly shown server boxes before adjustSize() works out the
        // height. Without it the dialog could be measured at its earlier, smaller size.
        QCoreApplication::processEvents();
        create.adjustSize();
        QVERIFY(child<ServerFields>(&create, "serverFields")->isVisibleTo(&create));
        QVERIFY2(screenHeight(&create) <= screen.height(),
                 qPrintable(QString::number(screenHeight(&create))));
        QVERIFY(create.width() <= screen.width());
        auto *createButton = child<QPushButton>(&create, "pushNext");
        // The size check alone would pass with the button pushed out of the dialog, so its
        // rectangle is mapped to the dialog's coordinates and has to lie inside it.
        QVERIFY(createButton->isVisibleTo(&create));
        QVERIFY(create.rect().contains(
            QRect(createButton->mapTo(&create, QPoint()), createButton->size())));

        DialogServer server("Empresa en un servidor", "Escriba cómo conectarse.", "Buscar empresas",
                            "Busca las empresas");
        server.show();
        QVERIFY(QTest::qWaitForWindowExposed(&server));
        QVERIFY2(screenHeight(&server) <= screen.height(),
                 qPrintable(QString::number(screenHeight(&server))));
    }

    // Every legal form, every tab and the dialogs' buttons show whole.
    void theCompanyDialogsShowEveryTextWhole()
    {
        dialogCreateEnterprise create(nullptr);
        create.show();
        QVERIFY(QTest::qWaitForWindowExposed(&create));
        auto *forms = child<QComboBox>(&create, "comboBox");
        auto *tabs = create.findChild<QTabWidget *>();
        QVERIFY(tabs);
        QStringList cut;
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            for (int form = 0; form < forms->count(); ++form) {
                forms->setCurrentIndex(form);
                // The legal form can change which texts are shown, so pending layout work is done
                // before cutTexts() measures them. Otherwise it would see the sizes of the
                // previous choice.
                QCoreApplication::processEvents();
                cut += cutTexts(&create);
            }
        }
        // With the server's boxes too.
        child<QRadioButton>(&create, "radioServer")->click();
        QCoreApplication::processEvents();
        cut += cutTexts(&create);
        // The button that creates the company lies inside the dialog.
        auto *createButton = child<QPushButton>(&create, "pushNext");
        QVERIFY(create.rect().contains(
            QRect(createButton->mapTo(&create, QPoint()), createButton->size())));

        dialogOpenCompany open(nullptr);
        open.show();
        QVERIFY(QTest::qWaitForWindowExposed(&open));
        cut += cutTexts(&open);

        DialogServer server("Empresa en un servidor", "Escriba cómo conectarse.", "Añadir y abrir",
                            "Añade la empresa");
        server.show();
        QVERIFY(QTest::qWaitForWindowExposed(&server));
        cut += cutTexts(&server);
        CompanyEntry company;
        company.name = "Reformas Díaz S.L.";
        company.server = TestServer::as("usuario_de_obra", "reformas_diaz");
        // Built with a problem text, so that the label which is hidden in a first question is
        // shown and measured as well.
        DialogServerPassword password(company, "La contraseña no es correcta.", true);
        password.show();
        QVERIFY(QTest::qWaitForWindowExposed(&password));
        cut += cutTexts(&password);
        // The same text can be cut under many pairs of tab and legal form, and one mention is
        // enough in the failure message.
        cut.removeDuplicates();
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(", ")));
    }

    void delegateTilesAreNinetyPixelsWithTheirGradient_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QColor>("top");
        QTest::addColumn<QColor>("bottom");
        QTest::newRow("selected") << true << QColor(109, 164, 219) << QColor(61, 138, 212);
        QTest::newRow("not selected") << false << QColor(245, 245, 245) << QColor(240, 240, 240);
    }
    void delegateTilesAreNinetyPixelsWithTheirGradient()
    {
        QFETCH(bool, selected);
        QFETCH(QColor, top);
        QFETCH(QColor, bottom);
        QStandardItemModel model;
        auto *item = new QStandardItem("Un nombre muy largo de empresa que no cabe en una línea");
        item->setData("B1", Qt::UserRole);
        model.appendRow(item);
        CompanyListItemDelegate delegate;
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 300, 90);
        option.state = selected ? QStyle::State_Selected : QStyle::State_None;
        // The width comes from the option, 300 and then 120, while the height stays at 90. The
        // name is too long for one line, so it also shows that long text does not make the tile
        // taller.
        QCOMPARE(delegate.sizeHint(option, model.index(0, 0)), QSize(300, 90));
        option.rect.setWidth(120);
        QCOMPARE(delegate.sizeHint(option, model.index(0, 0)), QSize(120, 90));

        QImage image(300, 90, QImage::Format_ARGB32);
        // Black is far from every colour expected here, so a pixel the delegate did not paint
        // cannot pass for part of the gradient.
        image.fill(Qt::black);
        option.rect = QRect(0, 0, 300, 90);
        {
            // The painter ends with this block, so painting is finished before the pixels are
            // read.
            QPainter painter(&image);
            delegate.paint(&painter, option, model.index(0, 0));
        }
        // Allows a difference of 2 in each colour channel, because a gradient may be rounded
        // slightly differently from the exact end colours. The two backgrounds are much further
        // apart than that at the top, with reds of 109 and 245.
        auto close = [](const QColor &a, const QColor &b) {
            return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 &&
                   qAbs(a.blue() - b.blue()) <= 2;
        };
        QVERIFY(close(image.pixelColor(50, 0), top));
        // The tile is 90 pixels high, so row 0 and row 89 are its first and last, where the
        // gradient starts and ends.
        QVERIFY(close(image.pixelColor(50, 89), bottom));
        // The band on the left holds no text; the name is drawn right of it.
        for (int y = 0; y < 90; ++y)
            QVERIFY(close(image.pixelColor(95, y), image.pixelColor(5, y)));
    }
};

// The class with Q_OBJECT is defined in this .cpp and not in a header, so the file that moc makes
// for it is included at the end, once the class is complete. Without it the test slots would have
// no meta-object.
CUADRIX_TEST_MAIN(TestCompanyDialogs)
#include "tst_companydialogs.moc"
