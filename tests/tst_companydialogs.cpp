#include "databaseprobe.h"
#include "dialogs.h"
#include "fakepicture.h"
#include "layoutchecks.h"
#include "testmain.h"

#include "core/data/connections.h"
#include "core/data/picture.h"
#include "core/data/schema.h"
#include "core/data/units.h"
#include "ui/dialogs/dialogcreateenterprise.h"
#include "ui/dialogs/dialogopencompany.h"
#include "ui/thirds/avatarwidget.h"
#include "ui/workspace/mainwindow.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>

using namespace cuadrix::test;

namespace {
MApplication *app()
{
    return MApplication::instance();
}

QString masterPath()
{
    return app()->dataFolder() + "ENTERPRISES.db";
}

template<typename T> T *child(QWidget *parent, const char *name)
{
    T *w = parent->findChild<T *>(name);
    if (!w)
        qFatal("no child %s", name);
    return w;
}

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
    dialog->show();
    fill(dialog, name, cif);
    pressNext(dialog);
    return dialog;
}

// The companies a modal "open company" dialog lists, in its order; none when it is another.
QStringList listedCompanies(QWidget *modal)
{
    QStringList listed;
    auto *dialog = qobject_cast<dialogOpenCompany *>(modal);
    for (int row = 0; dialog && row < dialog->model()->rowCount(); ++row)
        listed << dialog->model()->item(row)->text();
    return listed;
}

int registered()
{
    return DatabaseProbe(masterPath()).scalar("SELECT COUNT(*) FROM ENTERPRISES").toInt();
}

// The entries of the data folder besides the master database.
QStringList companyFolders()
{
    return QDir(app()->dataFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}
} // namespace

class TestCompanyDialogs : public QObject
{
    Q_OBJECT

    MainWindow *m_window = nullptr;

    void reset()
    {
        app()->closeCompany();
        DatabaseProbe(masterPath()).exec("DELETE FROM ENTERPRISES");
        DatabaseProbe(masterPath()).exec("DROP TRIGGER IF EXISTS refuse");
        for (const QString &entry : companyFolders()) {
            if (entry != "ENTERPRISES.db")
                QDir(app()->dataFolder() + entry).removeRecursively();
        }
        m_window->setWindowTitle("sin empresa");
    }

    // Creates a company through the dialog, as a user would.
    bool createThroughDialog(const QString &name, const QString &cif)
    {
        MessageRecorder messages;
        QPointer<dialogCreateEnterprise> dialog = submit(name, cif);
        const bool closed = dialog.isNull() || !dialog->isVisible();
        if (dialog)
            dialog->close();
        return closed && messages.messages().isEmpty();
    }

private slots:
    void initTestCase()
    {
        m_window = new MainWindow;
        app()->setMainWindow(m_window);
    }
    void cleanupTestCase()
    {
        app()->setMainWindow(nullptr);
        delete m_window;
    }
    void init() { reset(); }

    void createBuildsRegistersAndOpensTheCompany()
    {
        const QString logo = environment().root() + "/logo.jpg";
        QVERIFY(writePicture(logo, 1024, 256, QColor(10, 120, 60)));

        MessageRecorder messages;
        FileAnswer chosen(logo);
        QPointer<dialogCreateEnterprise> dialog = new dialogCreateEnterprise(nullptr);
        dialog->show();
        QCOMPARE(child<QComboBox>(dialog, "comboBox")->itemText(0), QString("Autónomo"));
        fill(dialog, "Reformas Díaz S.L.", "b12345678");
        child<QPlainTextEdit>(dialog, "editAddress")->setPlainText("Calle Real, 5\n2º B");
        child<QLineEdit>(dialog, "editCity")->setText("Cádiz");
        child<QLineEdit>(dialog, "editWebside")->setText("reformasdiaz.es");
        auto *avatar = child<AvatarWidget>(dialog, "label_14");
        QTest::mouseClick(avatar, Qt::LeftButton, {}, QPoint(avatar->width() - 3, 5));
        QCOMPARE(chosen.requests().size(), 1);
        pressNext(dialog);

        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.texts().join('|')));
        QVERIFY(dialog.isNull() || !dialog->isVisible());

        const QString folder = app()->dataFolder() + "B12345678/";
        const QString file = folder + "B12345678.db";
        QVERIFY(QFile::exists(file));
        DatabaseProbe company(file);
        // The tables of a first file, then those the upgrade steps add.
        QCOMPARE(company.tables(), Schema::dbTableNames + QStringList{"SALEPROPOSALMEASURE"});
        QCOMPARE(company.rows("SELECT NAME, CIF, ADDRESS, CITY, WEB FROM ENTERPRISESINFO"),
                 QList<QVariantList>({{"Reformas Díaz S.L.", "b12345678", "Calle Real, 5\n2º B",
                                       "Cádiz", "reformasdiaz.es"}}));
        QCOMPARE(company.rows("SELECT VERSION, SUBVERSION FROM DBINFO"),
                 QList<QVariantList>({{"0", "0"}}));
        QCOMPARE(company.scalar("SELECT COUNT(*) FROM UNIT").toInt(), defaultUnits().size());
        QCOMPARE(company.scalar("SELECT DESCRIPTION FROM UNIT WHERE ID = 'm2'").toString(),
                 QString("Metro cuadrado"));
        const QImage stored = QImage::fromData(
            company.scalar("SELECT LOGO1 FROM ENTERPRISESINFO").toByteArray(), "PNG");
        QCOMPARE(stored.size(), QSize(512, 128));

        QCOMPARE(
            DatabaseProbe(masterPath()).rows("SELECT NAME, CIF, DBNAME, PATH FROM ENTERPRISES"),
            QList<QVariantList>({{"Reformas Díaz S.L.", "b12345678", "B12345678", folder}}));
        QCOMPARE(app()->Enterprise().connectionName(), QString("B12345678"));
        QCOMPARE(m_window->windowTitle(), QString("Reformas Díaz S.L."));
    }

    void incompleteOrUnsafeInputIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cif");
        QTest::addColumn<QString>("message");
        QTest::newRow("no name") << ""
                                 << "B1"
                                 << "Escriba el nombre";
        QTest::newRow("blank name") << "   "
                                    << "B1"
                                    << "Escriba el nombre";
        QTest::newRow("no tax code") << "Obras"
                                     << ""
                                     << "Escriba el C.I.F.";
        QTest::newRow("separator") << "Obras"
                                   << "../B1"
                                   << "no es válido";
        QTest::newRow("dot dot") << "Obras"
                                 << ".."
                                 << "no es válido";
        QTest::newRow("inner space") << "Obras"
                                     << "B 1"
                                     << "no es válido";
    }
    void incompleteOrUnsafeInputIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, cif);
        QFETCH(QString, message);
        const QStringList before = companyFolders();
        const QStringList outside = QDir(app()->dataFolder() + "..").entryList();
        MessageRecorder messages;
        QPointer<dialogCreateEnterprise> dialog = submit(name, cif);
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
                                       << "b12345678";
        QTest::newRow("same tax code in capitals") << "Otra S.L."
                                                   << "B12345678";
        QTest::newRow("same name") << "Reformas Díaz S.L."
                                   << "X999";
    }
    void aRegisteredNameOrTaxCodeIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, cif);
        QVERIFY(createThroughDialog("Reformas Díaz S.L.", "b12345678"));
        const QString file = app()->dataFolder() + "B12345678/B12345678.db";
        const QByteArray before = fileBytes(file);

        MessageRecorder messages;
        QPointer<dialogCreateEnterprise> dialog = submit(name, cif);
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(messages.messages().size(), 1);
        QVERIFY(messages.texts().first().contains("Ya hay una empresa registrada"));
        QCOMPARE(registered(), 1);
        QCOMPARE(fileBytes(file), before);
        QCOMPARE(companyFolders(), QStringList({"B12345678", "ENTERPRISES.db"}));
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
        const QString folder = app()->dataFolder() + "C99";
        if (failure == "folder") {
            QFile blocker(folder); // a file where the folder should go
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else if (failure == "file") {
            QVERIFY(QDir().mkpath(folder));
            QFile old(folder + "/C99.db");
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("datos de otra empresa");
        } else {
            QVERIFY(DatabaseProbe(masterPath())
                        .exec("CREATE TRIGGER refuse BEFORE INSERT ON ENTERPRISES "
                              "BEGIN SELECT RAISE(ABORT, 'lista bloqueada'); END"));
        }
        const QStringList before = companyFolders();

        MessageRecorder messages;
        QPointer<dialogCreateEnterprise> dialog = submit("Construcciones C", "c99");

        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(messages.messages().size(), 1);
        QVERIFY2(messages.texts().first().contains(message), qPrintable(messages.texts().first()));
        QCOMPARE(registered(), 0);
        QCOMPARE(companyFolders(), before);
        if (failure == "file")
            QCOMPARE(fileBytes(folder + "/C99.db"), QByteArray("datos de otra empresa"));
        QVERIFY(!app()->Enterprise().isValid());
        QCOMPARE(m_window->windowTitle(), QString("sin empresa"));
        dialog->close();
        QFile::remove(folder);
    }

    void startUpWithoutCompaniesShowsTheCreateDialog()
    {
        QString shown;
        onNextModal([&](QWidget *modal) {
            shown = modal->metaObject()->className();
            fill(modal, "Primera S.L.", "p111");
            pressNext(modal);
        });
        app()->listCompanies();
        QCOMPARE(shown, QString("dialogCreateEnterprise"));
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
        QVERIFY(createThroughDialog("Zeta Obras", "z1"));
        QVERIFY(createThroughDialog("Alfa Reformas", "a2"));
        app()->closeCompany();
        QVERIFY(DatabaseProbe(masterPath()).exec("DELETE FROM ENTERPRISES"));
        if (damaged) {
            QFile f(masterPath());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(4096, 'z'));
        }

        MessageRecorder messages(QMessageBox::Yes);
        QStringList listed;
        onNextModal([&](QWidget *modal) {
            listed = listedCompanies(modal);
            modal->close();
        });
        app()->listCompanies();
        QCOMPARE(messages.texts(), texts);
        QCOMPARE(listed, QStringList({"Alfa Reformas", "Zeta Obras"}));
        QCOMPARE(registered(), 2);
        if (damaged) {
            const QString aside =
                masterPath() + ".damaged-" + QDate::currentDate().toString(Qt::ISODate);
            QCOMPARE(fileBytes(aside), QByteArray(4096, 'z'));
            QFile::remove(aside);
        }
    }

    void startUpListsTheCompaniesAndOpensTheChosenOne()
    {
        QVERIFY(createThroughDialog("Zeta Obras", "z1"));
        QVERIFY(createThroughDialog("Alfa Reformas", "a2"));
        QVERIFY(createThroughDialog("Media Instalaciones", "M3"));
        app()->closeCompany();

        QStringList listed;
        onNextModal([&](QWidget *modal) {
            listed = listedCompanies(modal);
            auto *dialog = qobject_cast<dialogOpenCompany *>(modal);
            QVERIFY(dialog);
            auto *view = child<QListView>(dialog, "listView");
            view->setCurrentIndex(dialog->model()->index(1, 0));
            QTest::mouseClick(child<QPushButton>(dialog, "buttonOpen"), Qt::LeftButton);
        });
        app()->listCompanies();
        QCOMPARE(listed, QStringList({"Zeta Obras", "Alfa Reformas", "Media Instalaciones"}));
        // Typed in lower case, opened by its database name.
        QCOMPARE(app()->Enterprise().connectionName(), QString("A2"));
        QCOMPARE(m_window->windowTitle(), QString("Alfa Reformas"));
    }

    void theOpenDialogStaysWhenNothingCanBeOpened()
    {
        QVERIFY(createThroughDialog("Alfa Reformas", "a2"));
        app()->closeCompany();
        MessageRecorder messages;
        QPointer<dialogOpenCompany> dialog = new dialogOpenCompany(nullptr);
        dialog->setData("Alfa Reformas", "a2", app()->dataFolder() + "A2/", "A2");
        dialog->setData("Borrada S.L.", "B0", app()->dataFolder() + "B0/", "B0");
        dialog->show();
        auto *view = child<QListView>(dialog, "listView");

        view->setCurrentIndex(QModelIndex());
        QTest::mouseClick(child<QPushButton>(dialog, "buttonOpen"), Qt::LeftButton);
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(messages.messages().isEmpty());

        // A company whose file is gone says so and cannot be opened (nor made again empty).
        view->setCurrentIndex(dialog->model()->index(1, 0));
        QVERIFY(dialog->model()->index(1, 0).data(dialogOpenCompany::MissingRole).toBool());
        QVERIFY(!child<QPushButton>(dialog, "buttonOpen")->isEnabled());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {},
                           view->visualRect(dialog->model()->index(1, 0)).center());
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(messages.messages().isEmpty());
        QVERIFY(!app()->Enterprise().isValid());
        QVERIFY(!QDir(app()->dataFolder() + "B0").exists());

        const QRect first = view->visualRect(dialog->model()->index(0, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, first.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, first.center());
        QVERIFY(dialog.isNull() || !dialog->isVisible());
        QCOMPARE(app()->Enterprise().connectionName(), QString("A2"));
    }

    // A company whose file is gone can be taken off the list, or its file found elsewhere and
    // copied back where it belongs; the list shows each company's logo.
    void aMissingCompanyIsRemovedOrFound()
    {
        QVERIFY(createThroughDialog("Alfa Reformas", "a2"));
        QVERIFY(createThroughDialog("Zeta Obras", "z1"));
        app()->closeCompany();
        QVERIFY(
            DatabaseProbe(app()->dataFolder() + "A2/A2.db")
                .exec("UPDATE ENTERPRISESINFO SET LOGO1 = X'" +
                      QString(encodePicture(QImage(QSize(64, 32), QImage::Format_RGB32)).toHex()) +
                      "'"));
        const QString elsewhere = environment().root() + "/copia-de-zeta.db";
        QFile::remove(elsewhere);
        QVERIFY(QFile::rename(app()->dataFolder() + "Z1/Z1.db", elsewhere));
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
        QVERIFY(!remove->isEnabled() && !locate->isEnabled()); // Alfa is there

        view->setCurrentIndex(model->index(1, 0)); // Zeta, moved away
        QVERIFY(remove->isEnabled() && locate->isEnabled());
        {
            // Alfa's database is not Zeta's.
            FileAnswer wrong(app()->dataFolder() + "A2/A2.db");
            MessageRecorder messages;
            QTest::mouseClick(locate, Qt::LeftButton);
            QCOMPARE(messages.messages().size(), 1);
            QVERIFY2(messages.texts().first().contains("es la base de datos de «Alfa Reformas»"),
                     qPrintable(messages.texts().first()));
            QVERIFY(!QFile::exists(app()->dataFolder() + "Z1/Z1.db"));
            QVERIFY(model->index(1, 0).data(dialogOpenCompany::MissingRole).toBool());
        }
        {
            FileAnswer found(elsewhere);
            MessageRecorder messages;
            QTest::mouseClick(locate, Qt::LeftButton);
            QVERIFY(messages.messages().isEmpty());
        }
        QVERIFY(QFile::exists(app()->dataFolder() + "Z1/Z1.db"));
        QVERIFY(QFile::exists(elsewhere)); // a copy: the file found stays
        QVERIFY(!model->index(1, 0).data(dialogOpenCompany::MissingRole).toBool());
        QVERIFY(child<QPushButton>(dialog, "buttonOpen")->isEnabled());

        view->setCurrentIndex(model->index(2, 0)); // never there
        {
            MessageRecorder messages(QMessageBox::Yes);
            QTest::mouseClick(remove, Qt::LeftButton);
            QCOMPARE(messages.texts(),
                     QStringList{"¿Quitar «Borrada S.L.» de la lista de empresas?"});
        }
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(registered(), 2);
        dialog->close();
    }

    // A file a newer program wrote is not opened; the user is told why, in Spanish.
    void aCompanyFromANewerProgramIsRefusedWithItsReason()
    {
        QVERIFY(createThroughDialog("Alfa Reformas", "a2"));
        app()->closeCompany();
        const QString file = app()->companyDatabasePath("A2");
        QVERIFY(DatabaseProbe(file).exec("PRAGMA user_version = 999"));
        MessageRecorder messages;
        QPointer<dialogOpenCompany> dialog = new dialogOpenCompany(nullptr);
        dialog->setData("Alfa Reformas", "a2", app()->dataFolder() + "A2/", "A2");
        dialog->show();
        QTest::mouseClick(child<QPushButton>(dialog, "buttonOpen"), Qt::LeftButton);
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(messages.messages().size(), 1);
        QVERIFY(messages.texts().first().contains("Alfa Reformas"));
        QVERIFY2(messages.texts().first().contains("creada con una versión más nueva"),
                 qPrintable(messages.texts().first()));
        QVERIFY(!app()->Enterprise().isValid());
        delete dialog;
    }

    void aNewCompanyCanBeCreatedFromTheOpenDialog()
    {
        QVERIFY(createThroughDialog("Alfa Reformas", "a2"));
        app()->closeCompany();
        QPointer<dialogOpenCompany> dialog = new dialogOpenCompany(nullptr);
        dialog->setData("Alfa Reformas", "a2", app()->dataFolder() + "A2/", "A2");
        dialog->show();
        onNextModal([](QWidget *modal) {
            fill(modal, "Segunda S.L.", "S2");
            pressNext(modal);
        });
        QTest::mouseClick(child<QPushButton>(dialog, "buttonNew"), Qt::LeftButton);
        QVERIFY(dialog.isNull() || !dialog->isVisible());
        QCOMPARE(registered(), 2);
        QCOMPARE(app()->Enterprise().connectionName(), QString("S2"));
        QCOMPARE(m_window->windowTitle(), QString("Segunda S.L."));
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
                QCoreApplication::processEvents();
                cut += cutTexts(&create);
            }
        }
        // The button that creates the company lies inside the dialog.
        auto *createButton = child<QPushButton>(&create, "pushNext");
        QVERIFY(create.rect().contains(
            QRect(createButton->mapTo(&create, QPoint()), createButton->size())));

        dialogOpenCompany open(nullptr);
        open.show();
        QVERIFY(QTest::qWaitForWindowExposed(&open));
        cut += cutTexts(&open);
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
        QCOMPARE(delegate.sizeHint(option, model.index(0, 0)), QSize(300, 90));
        option.rect.setWidth(120);
        QCOMPARE(delegate.sizeHint(option, model.index(0, 0)), QSize(120, 90));

        QImage image(300, 90, QImage::Format_ARGB32);
        image.fill(Qt::black);
        option.rect = QRect(0, 0, 300, 90);
        {
            QPainter painter(&image);
            delegate.paint(&painter, option, model.index(0, 0));
        }
        auto close = [](const QColor &a, const QColor &b) {
            return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 &&
                   qAbs(a.blue() - b.blue()) <= 2;
        };
        QVERIFY(close(image.pixelColor(50, 0), top));
        QVERIFY(close(image.pixelColor(50, 89), bottom));
        // The band on the left holds no text; the name is drawn right of it.
        for (int y = 0; y < 90; ++y)
            QVERIFY(close(image.pixelColor(95, y), image.pixelColor(5, y)));
    }
};

CUADRIX_TEST_MAIN(TestCompanyDialogs)
#include "tst_companydialogs.moc"
