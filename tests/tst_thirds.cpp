/*
 * Drives the third-party form and its list through their widgets and then reads the company's
 * database to see what was stored. The company and the main window are made once, while init
 * empties THIRD before each test or data row, so a test counts only the rows it adds itself.
 * Message boxes and file dialogs are answered by objects on the stack, MessageRecorder and
 * FileAnswer, which have to be alive when the click or save that needs them happens. The list
 * tests put in their first rows through addThird, past the form.
 */
#include "databaseprobe.h"
#include "dialogs.h"
#include "fakepicture.h"
#include "layoutchecks.h"
#include "testmain.h"
#include "ui_formthird.h"
#include "ui_formthirdlist.h"

#include "core/catalogue/listfilter.h"
#include "core/data/connections.h"
#include "core/data/thirddao.h"
#include "ui/thirds/formthird.h"
#include "ui/thirds/formthirdlist.h"
#include "ui/widgets/avatarwidget.h"
#include "ui/widgets/filtertableheader.h"
#include "ui/workspace/mainwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSortFilterProxyModel>
#include <QSqlQueryModel>
#include <QStatusBar>
#include <QTabWidget>

using namespace cuadrix::test;

namespace {
QString companyPath()
{
    return Connections::company().databaseName();
}

// The default code has the right check figure: 1234567 gives 12 + 14 = 26, and 4 completes the
// ten. The rows of a test may share it. The id returned stays 0 unless create fills it in.
int addThird(const QString &name, const QString &city = "Madrid", const QString &cif = "B12345674")
{
    ThirdDAO::Data d;
    d.name = name;
    d.city = city;
    d.cif = cif;
    int id = 0;
    ThirdDAO::create(d, &id);
    return id;
}

// A hidden tab keeps its place in the QTabWidget, so indexOf still finds it and its visibility has
// to be asked apart.
bool tabShown(formThird &form, QWidget *page)
{
    return form.form()->tabWidget->isTabVisible(form.form()->tabWidget->indexOf(page));
}

// Reads the proxy and not the model beneath it, so the names are those the list shows. Column 2 is
// the name.
QStringList names(formThirdList &list)
{
    QStringList result;
    for (int r = 0; r < list.proxy()->rowCount(); ++r)
        result << list.proxy()->index(r, 2).data().toString();
    return result;
}
} // namespace

class TestThirds : public QObject
{
    Q_OBJECT

    MainWindow *m_window = nullptr;

private slots:
    void initTestCase()
    {
        openTestCompany("B60000006");
        m_window = new MainWindow;
        MApplication::instance()->setMainWindow(m_window);
    }
    void cleanupTestCase()
    {
        MApplication::instance()->setMainWindow(nullptr);
        delete m_window;
    }
    // Qt Test calls this before each test and each data row. Without it theListFilters would find
    // six rows more at each of its own rows.
    void init() { DatabaseProbe(companyPath()).exec("DELETE FROM THIRD"); }

    void aNewFormAndItsPages()
    {
        formThird form(QString(), 0);
        Ui::formThird *ui = form.form();
        QCOMPARE(ui->editDischargeDate->date(), QDate::currentDate());
        QCOMPARE(ui->editUpdateDate->date(), QDate::currentDate());
        QCOMPARE(ui->comboState->currentText(), QString("Activo"));
        QCOMPARE(ui->comboClient->currentText(), QString("No"));
        QCOMPARE(ui->comboSupplier->currentText(), QString("No"));
        QCOMPARE(ui->comboCountry->currentText(), QString("ES"));
        QCOMPARE(ui->editCountry->text(), QString("España"));
        QVERIFY(ui->comboCountry->findText("FR") >= 0);
        QVERIFY(!tabShown(form, ui->tabClient));
        QVERIFY(!tabShown(form, ui->tabSupplier));
        // Filling in today's dates, the state and the country must not count as editing, or an
        // untouched form would claim to have something to save.
        QVERIFY(!form.needsave());
        ui->comboClient->setCurrentIndex(1);
        QVERIFY(tabShown(form, ui->tabClient));
        ui->comboClient->setCurrentIndex(0);
        QVERIFY(!tabShown(form, ui->tabClient));
        ui->comboSupplier->setCurrentIndex(1);
        QVERIFY(tabShown(form, ui->tabSupplier));
        QVERIFY(form.needsave());
    }

    void aSecondSaveUpdatesTheRowTheFirstCreated()
    {
        formThird form(QString(), 0);
        Ui::formThird *ui = form.form();
        QTest::keyClicks(ui->editName, "Reformas Alba");
        QVERIFY(form.needsave());
        // The date can be chosen only before the first save; afterwards the field is read-only.
        ui->editDischargeDate->setDate(QDate(2024, 3, 15));
        ui->comboClient->setCurrentIndex(2);
        ui->comboCountry->setCurrentIndex(ui->comboCountry->findText("PT"));
        form.save();
        QVERIFY(form.lastSaveSucceeded());
        QVERIFY(!form.needsave());
        QVERIFY(form.id() > 0);
        QVERIFY(ui->editDischargeDate->isReadOnly());
        // The second save must go to the row the first one made. The query below has no WHERE, so
        // a second insert would show up as an extra row. CLIENT_STATE holds the index chosen in
        // the combo, 2.
        ui->editCity->setText("Lisboa");
        form.save();
        DatabaseProbe probe(companyPath());
        QCOMPARE(
            probe.rows("SELECT ID, NAME, CITY, CLIENT_STATE, COUNTRY_ID, CREATEDAT FROM THIRD"),
            QList<QVariantList>({{form.id(), "Reformas Alba", "Lisboa", 2, "PT", "2024-03-15"}}));
    }

    void anEmptyNameIsStoredAsEmpty()
    {
        formThird form(QString(), 0);
        form.save();
        QVERIFY(form.lastSaveSucceeded());
        DatabaseProbe probe(companyPath());
        QCOMPARE(probe.scalar("SELECT NAME FROM THIRD").toString(), QString(""));
        // toString() gives an empty string for NULL too, so only this line tells a stored empty
        // name from none at all.
        QVERIFY(!probe.scalar("SELECT NAME FROM THIRD").isNull());
    }

    void theLogoTravelsWithTheThirdParty()
    {
        const QString file = environment().root() + "/logo.png";
        // Larger than the logo is kept: 1000 × 500 is brought down to 512 × 256, the longer side
        // to 512 and the proportion of two to one untouched.
        QVERIFY(writePicture(file, 1000, 500, QColor(200, 20, 20)));
        int id = 0;
        {
            formThird form(QString(), 0);
            form.form()->editName->setText("Con logo");
            FileAnswer chosen(file);
            // The set size puts the click at x = 120 near the right edge, the part that chooses a
            // picture; a click near the left corner, made at the end, removes it.
            form.form()->Logo->resize(130, 130);
            QTest::mouseClick(form.form()->Logo, Qt::LeftButton, {}, QPoint(120, 60));
            QCOMPARE(chosen.requests().size(), 1);
            QCOMPARE(chosen.requests().first().caption, QString("Elige una imagen"));
            form.save();
            id = form.id();
        }
        const QImage stored = QImage::fromData(
            DatabaseProbe(companyPath()).scalar("SELECT LOGO FROM THIRD").toByteArray(), "PNG");
        QCOMPARE(stored.size(), QSize(512, 256));

        formThird opened(QString(), 0);
        opened.openDocument(QString::number(id));
        QVERIFY(!opened.needsave());
        QCOMPARE(opened.form()->Logo->avatarPixmap().size(), QSize(512, 256));
        opened.form()->editNickname->setText("x");
        opened.save(); // the logo read from the database is kept
        QVERIFY(
            !DatabaseProbe(companyPath()).scalar("SELECT LOGO FROM THIRD").toByteArray().isEmpty());

        // Choosing nothing, or a file that is not a picture, leaves the logo; removing it
        // removes it.
        const QString letter = environment().root() + "/carta.png";
        // A text file under a picture's name: the contents decide, not the extension.
        QFile text(letter);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("Estimado cliente:\n");
        text.close();
        const QPoint add(opened.form()->Logo->width() - 5, 5);
        for (const QString &chosen : {QString(), letter}) {
            // Built anew in each pass, so the texts belong to that choice alone: none when the
            // dialog is cancelled, one when the file cannot be read.
            MessageRecorder messages;
            FileAnswer answer{chosen};
            QTest::mouseClick(opened.form()->Logo, Qt::LeftButton, {}, add);
            QVERIFY(!opened.form()->Logo->avatarPixmap().isNull());
            QCOMPARE(messages.texts(),
                     chosen.isEmpty() ? QStringList()
                                      : QStringList{"«carta.png» no es una imagen que se pueda "
                                                    "leer. El logotipo no ha cambiado."});
        }
        QTest::mouseClick(opened.form()->Logo, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(opened.form()->Logo->avatarPixmap().isNull());
        opened.save();
        QVERIFY(DatabaseProbe(companyPath()).scalar("SELECT LOGO FROM THIRD").isNull());
    }

    void openingAMissingId()
    {
        formThird form(QString(), 0);
        LogCapture log;
        MessageRecorder messages;
        // init has emptied the table, so there is no such id. The failure reaches both the log and
        // the user, with a single message, and the form ends up in edit mode with its name empty.
        form.openDocument("4242");
        QVERIFY(log.contains("Error reading third with ID:"));
        QCOMPARE(messages.messages().size(), 1);
        QVERIFY(form.isEditMode());
        QVERIFY(form.form()->editName->text().isEmpty());
    }

    void aFailedSaveIsToldAndKeepsTheFormUnsaved()
    {
        formThird form(QString(), 0);
        form.form()->editName->setText("Sin tabla");
        // Keeps THIRD out of the save's reach while this object lives. It is made after the form,
        // so that just the save meets the missing table; the other tests need the table back, so
        // it must stay a local object.
        TableMovedAway broken(companyPath(), "THIRD");
        MessageRecorder messages;
        form.save();
        QCOMPARE(messages.messages().size(), 1);
        QVERIFY(form.needsave());
        QVERIFY(!form.isEditMode());
        // The failed insert leaves the form as a new one, out of edit mode and with the id -1, so
        // it cannot be taken for a stored row.
        QCOMPARE(form.id(), -1);
    }

    // The tax code is checked as the agency checks it and stored as it writes it; a third
    // party without a Spanish NIF is told by its document and country, and a public
    // administration is marked as one.
    void theIdentificationIsCheckedAndKept()
    {
        formThird form(QString(), 0);
        Ui::formThird *ui = form.form();
        ui->editName->setText("Construcciones Olmo");
        // 1234567 asks for 4 as its check figure, so the 8 is refused; the message must come once
        // and the number of rows stay as it was.
        ui->editCIF->setText("b1234567-8");
        const QString count = QStringLiteral("SELECT COUNT(*) FROM THIRD");
        const int before = DatabaseProbe(companyPath()).scalar(count).toInt();
        {
            MessageRecorder messages;
            form.save();
            QCOMPARE(messages.messages().size(), 1);
            QVERIFY2(messages.texts().first().contains("El NIF no es válido"),
                     qPrintable(messages.texts().first()));
            QVERIFY(!form.lastSaveSucceeded());
            QCOMPARE(DatabaseProbe(companyPath()).scalar(count).toInt(), before);
        }
        ui->editCIF->setText("b1234567-4");
        // The B of a company is not a public body's letter, yet the mark made by hand is kept:
        // PUBLIC_BODY reads 1 below.
        form.publicBodyBox()->setChecked(true);
        form.save();
        QVERIFY(form.lastSaveSucceeded());
        QCOMPARE(ui->editCIF->text(), QString("B12345674"));
        QCOMPARE(DatabaseProbe(companyPath())
                     .rows(QStringLiteral("SELECT CIF, ID_TYPE, PUBLIC_BODY FROM THIRD WHERE "
                                          "ID = %1")
                               .arg(form.id())),
                 QList<QVariantList>({{"B12345674", "", 1}}));

        // Another country's client: its NIF-IVA, chosen by itself when the country changes.
        formThird other(QString(), 0);
        Ui::formThird *o = other.form();
        o->editName->setText("Bâtiments Garonne");
        QCOMPARE(other.idTypeBox()->currentData().toString(), QString());
        o->comboCountry->setCurrentIndex(o->comboCountry->findText("FR"));
        QCOMPARE(other.idTypeBox()->currentData().toString(), QString("02"));
        o->editCIF->setText("fr 123 456 789 01");
        other.save();
        QVERIFY(other.lastSaveSucceeded());
        formThird opened(QString(), 0);
        opened.openDocument(QString::number(other.id()));
        QCOMPARE(opened.form()->editCIF->text(), QString("FR12345678901"));
        QCOMPARE(opened.idTypeBox()->currentData().toString(), QString("02"));
        QCOMPARE(opened.form()->comboCountry->currentText(), QString("FR"));
        QVERIFY(!opened.publicBodyBox()->isChecked());
        // Setting the country on a new form chooses the type of document by itself. When both come
        // from the database, neither may count as an edit.
        QVERIFY(!opened.needsave());
    }

    // The filters look for a piece of the text in any case, and a row must meet them all: «ana»
    // fits three names and Sevilla two rows, with only Juana Ruiz in both. As a wildcard, the
    // underscore of «_ana» would find Juana Ruiz and SUSANA, so the empty result shows that it is
    // taken literally.
    void theListFilters_data()
    {
        QTest::addColumn<QStringList>("filters"); // NAME, CITY
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("name contains, any case")
            << QStringList{"ana", ""} << QStringList{"Ana López", "Juana Ruiz", "SUSANA"};
        QTest::newRow("two columns") << QStringList{"ana", "Sevilla"} << QStringList{"Juana Ruiz"};
        QTest::newRow("a quote") << QStringList{"O'Brien", ""} << QStringList{"O'Brien Obras"};
        // As in the element list, "%" and "_" are the characters typed, not LIKE's wildcards.
        QTest::newRow("an underscore is itself") << QStringList{"_ana", ""} << QStringList{};
        QTest::newRow("a percent sign is itself")
            << QStringList{"0%", ""} << QStringList{"Reformas 50%"};
        QTest::newRow("cleared") << QStringList{"", ""}
                                 << QStringList{"Ana López",     "Juana Ruiz", "SUSANA",
                                                "O'Brien Obras", "Pedro",      "Reformas 50%"};
    }
    void theListFilters()
    {
        QFETCH(QStringList, filters);
        QFETCH(QStringList, shown);
        addThird("Ana López", "Madrid");
        addThird("Juana Ruiz", "Sevilla");
        addThird("SUSANA", "Madrid");
        addThird("O'Brien Obras", "Cádiz");
        addThird("Pedro", "Sevilla");
        addThird("Reformas 50%", "Cádiz");
        formThirdList list;
        QCOMPARE(list.proxy()->rowCount(), 6);
        QVERIFY(list.form()->tableView->isColumnHidden(0));
        // Filters go by the column of the model: 2 is the name and 5 the city, while the hidden
        // column 0 holds the id. applyFilter comes once both are set.
        list.header()->setFilter(2, filters.at(0));
        list.header()->setFilter(5, filters.at(1));
        list.applyFilter();
        QStringList actual = names(list);
        actual.sort();
        shown.sort();
        QCOMPARE(actual, shown);
    }

    void openingAndDeletingFromTheList()
    {
        const int id = addThird("Construcciones Vega");
        addThird("Otra");
        m_window->setCompany("Terceros S.L.");
        formThirdList *list = m_window->findChild<formThirdList *>();
        QVERIFY(list);
        QCOMPARE(list->proxy()->rowCount(), 2);
        QModelIndex vega;
        // The row is looked up by name, as nothing here fixes the order. The index is of column 5,
        // the city, so opening has to work from a cell other than the name.
        for (int r = 0; r < list->proxy()->rowCount(); ++r)
            if (list->proxy()->index(r, 2).data().toString() == "Construcciones Vega")
                vega = list->proxy()->index(r, 5);
        QVERIFY(vega.isValid());
        list->openDocument(vega);
        auto *form = qobject_cast<formThird *>(m_window->workArea()->currentWidget());
        QVERIFY(form);
        QCOMPARE(form->id(), id);
        QCOMPARE(form->form()->editName->text(), QString("Construcciones Vega"));
        QCOMPARE(m_window->workArea()->tabText(m_window->workArea()->currentIndex()),
                 QString("Construcciones Vega"));

        list->form()->tableView->setCurrentIndex(vega);
        {
            MessageRecorder messages(QMessageBox::No);
            QTest::mouseClick(list->form()->buttonDelete, Qt::LeftButton);
            QCOMPARE(messages.messages().size(), 1);
        }
        QCOMPARE(list->proxy()->rowCount(), 2);
        {
            MessageRecorder messages(QMessageBox::Yes);
            QTest::mouseClick(list->form()->buttonDelete, Qt::LeftButton);
        }
        QCOMPARE(list->proxy()->rowCount(), 1);
        QVERIFY(!ThirdDAO::exists(id));

        // "Duplicar" opens a copy as a new third party; saved, it is another one.
        const int other = list->proxy()->index(0, 0).data().toInt();
        list->form()->tableView->setCurrentIndex(list->proxy()->index(0, 2));
        QTest::mouseClick(list->form()->buttonClone, Qt::LeftButton);
        auto *copy = qobject_cast<formThird *>(m_window->workArea()->currentWidget());
        QVERIFY(copy);
        QCOMPARE(copy->form()->editName->text(), QString("Otra"));
        QCOMPARE(m_window->workArea()->tabText(m_window->workArea()->currentIndex()),
                 QString("Copia de Otra"));
        // The copy is a new form filled from a stored row. Nothing is written until it is saved,
        // hence it needs saving although nobody has touched it.
        QVERIFY(!copy->isEditMode());
        QVERIFY(copy->needsave());
        copy->form()->editName->setText("Otra bis");
        copy->save();
        QVERIFY(copy->lastSaveSucceeded());
        QVERIFY(copy->id() != other);
        QCOMPARE(list->proxy()->rowCount(), 2);
        ThirdDAO::Data original;
        QVERIFY(ThirdDAO::read(other, original));
        QCOMPARE(original.name, QString("Otra"));
        // This leaves Otra alone in the table, so the count of two below is made up of Otra and
        // the new third party.
        QVERIFY(ThirdDAO::remove(copy->id()));

        // A new third party saved from a form shows up in the list.
        formThird *fresh = m_window->createFormThird();
        fresh->form()->editName->setText("Recién llegado");
        fresh->save();
        QCOMPARE(list->proxy()->rowCount(), 2);
        // Its tab takes its name, and the status bar says it was saved.
        QCOMPARE(m_window->workArea()->tabText(m_window->workArea()->indexOf(fresh)),
                 QString("Recién llegado"));
        QCOMPARE(m_window->statusBar()->currentMessage(),
                 QString("Tercero «Recién llegado» guardado."));
    }

    // The list's buttons show their captions above 390 points when the five fit whole, and
    // only their icons otherwise: at no width is a caption cut.
    void listButtonsShowWholeTextsOrNone()
    {
        formThirdList list;
        // A widget not yet shown gets its resize event and its layout only later, so the list is
        // shown first and processEvents runs after each resize, before the texts are read.
        list.show();
        list.resize(390, 300);
        QCoreApplication::processEvents();
        QVERIFY(list.form()->buttonNew->text().isEmpty());
        list.resize(800, 300);
        QCoreApplication::processEvents();
        QCOMPARE(list.form()->buttonClone->text(), QString("Duplicar"));
        // Goes from 300 to 800 by tens, 51 widths on both sides of the change from icons to
        // captions. cutTexts is given the whole list, not just its buttons.
        for (int width = 300; width <= 800; width += 10) {
            list.resize(width, 300);
            QCoreApplication::processEvents();
            const QStringList cut = cutTexts(&list);
            QVERIFY2(cut.isEmpty(), qPrintable(QString::number(width) + ": " + cut.join(", ")));
        }
    }
};

CUADRIX_TEST_MAIN(TestThirds)
#include "tst_thirds.moc"
