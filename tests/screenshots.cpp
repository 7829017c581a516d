// Takes the README's screenshots: a demonstration company in a temporary data folder (a budget
// of three chapters imported from a BC3 text of our own, its catalogue, a client with a logo),
// the main window at the size given (1366 × 768 unless told otherwise), each form and dialog,
// written as PNG files into the folder given, and the measured budget printed as
// mediciones.pdf.
//
//   cuadrix_screenshots <folder> [width height]
//
// It runs offscreen (QT_QPA_PLATFORM=offscreen) and grabs each window with QWidget::grab.
#include "databaseprobe.h"
#include "dialogs.h"
#include "testenvironment.h"

#include "core/base/money.h"
#include "core/billing/certification.h"
#include "core/billing/invoicedrafts.h"
#include "core/budget/treemodel.h"
#include "core/data/budgetdao.h"
#include "core/data/certificationdao.h"
#include "core/data/companyfactory.h"
#include "core/data/picture.h"
#include "core/data/thirddao.h"
#include "core/fiebdc/bc3import.h"
#include "core/fiebdc/fiebdc.h"
#include "core/models/cataloguetreemodel.h"
#include "ui/app/mapplication.h"
#include "ui/app/stylesheet.h"
#include "ui/billing/formcertification.h"
#include "ui/billing/forminvoice.h"
#include "ui/budget/formbudget.h"
#include "ui/budget/resourcesview.h"
#include "ui/catalogue/cataloguetreepane.h"
#include "ui/catalogue/formelementlist.h"
#include "ui/catalogue/formproduct.h"
#include "ui/dialogs/dialogcreateenterprise.h"
#include "ui/dialogs/dialogimportsummary.h"
#include "ui/dialogs/dialogopencompany.h"
#include "ui/dialogs/dialogserver.h"
#include "ui/report/budgetreportdocument.h"
#include "ui/report/certificationreportdocument.h"
#include "ui/thirds/formthird.h"
#include "ui/workspace/mainwindow.h"
#include "ui_formbudget.h"

#include <QAbstractButton>
#include <QDir>
#include <QDockWidget>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QProgressDialog>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstdio>

namespace {
// Backslashes are doubled by C++, so each pair is one BC3 separator. The quantities in the
// chapters' ~D records agree with the totals of the ~M sheets and have to be changed together. For
// ALI010: 2 × 2.40 × 2.50 = 12, 2 × 1.80 × 2.50 = 9 and -1 × 0.80 × 2.10 = -1.68 make 19.32 for
// the bathroom; 3.60 × 2.40 = 8.64 and 0.44 make 9.08 for the kitchen; together 28.4. SOL010 gets
// its 16.2 from the formula a*b: 2.40 × 1.80 + 3.60 × 3.30.
const char demoBudget[] =
    "~V|Reformas Díaz|FIEBDC-3/2020\\01122026|cuadrix||ANSI|Reforma|2||||\r\n"
    "~K|\\2\\2\\3\\2\\2\\2\\2\\EUR\\|0\\13\\6\\0\\21|\r\n"
    "~C|REF##||Reforma de baño y cocina|0||0|\r\n"
    "~D|REF##|01#\\1\\1\\02#\\1\\1\\03#\\1\\1\\|\r\n"
    "~C|01#||Demoliciones|0||0|\r\n"
    "~D|01#|DEM010\\1\\12.5\\DEM020\\1\\1\\|\r\n"
    "~C|02#||Alicatados y solados|0||0|\r\n"
    "~D|02#|ALI010\\1\\28.4\\SOL010\\1\\16.2\\|\r\n"
    "~C|03#||Fontanería|0||0|\r\n"
    "~D|03#|FON010\\1\\1\\FON020\\1\\2\\|\r\n"
    "~C|DEM010|m2|Demolición de alicatado de paredes|0||0|\r\n"
    "~D|DEM010|MO001\\1\\0.35\\%CI\\1\\0.03\\|\r\n"
    "~T|DEM010|Demolición de alicatado de paredes con medios manuales, incluso retirada de "
    "escombros a contenedor.|\r\n"
    "~C|DEM020|ud|Desmontaje de bañera y sanitarios|0||0|\r\n"
    "~D|DEM020|MO001\\1\\2.5\\|\r\n"
    "~C|ALI010|m2|Alicatado con azulejo cerámico 20x20 cm|0||0|\r\n"
    "~D|ALI010|MO002\\1\\0.45\\MO001\\1\\0.2\\MT001\\1.05\\1\\MT002\\1\\3\\%CI\\1\\0.03\\|\r\n"
    "~T|ALI010|Alicatado con azulejo cerámico de 20x20 cm, recibido con adhesivo cementoso, "
    "incluso cortes, rejuntado y limpieza.|\r\n"
    "~C|SOL010|m2|Solado de gres porcelánico 60x60 cm|0||0|\r\n"
    "~D|SOL010|MO002\\1\\0.5\\MT003\\1.05\\1\\MT002\\1\\4\\|\r\n"
    "~C|FON010|ud|Plato de ducha de resina 80x120 cm|312.50||0|\r\n"
    "~C|FON020|ud|Grifo termostático de ducha|186.40||0|\r\n"
    "~C|MO001|h|Peón ordinario de la construcción|17.85||1|\r\n"
    "~C|MO002|h|Oficial de primera alicatador|21.60||1|\r\n"
    "~C|MT001|m2|Azulejo cerámico 20x20 cm|12.40||3|\r\n"
    "~C|MT002|kg|Adhesivo cementoso C1|0.38||3|\r\n"
    "~C|MT003|m2|Baldosa de gres porcelánico 60x60 cm|24.75||3|\r\n"
    "~C|%CI|%|Costes indirectos|0||0|\r\n"
    "~M|01#\\DEM010|1\\1\\|12.5|\\Paredes del baño\\1\\5.00\\\\2.50\\|\r\n"
    "~M|02#\\ALI010|2\\1\\|28.4|"
    "\\Baño: paredes largas\\2\\2.40\\\\2.50\\"
    "\\Baño: paredes cortas\\2\\1.80\\\\2.50\\"
    "\\Hueco de puerta\\-1\\0.80\\\\2.10\\"
    "1\\Baño\\\\\\\\\\"
    "\\Cocina: frente de encimera\\1\\3.60\\\\2.40\\"
    "\\Remates\\1\\0.44\\\\\\"
    "1\\Cocina\\\\\\\\\\|\r\n"
    "~M|02#\\SOL010|2\\2\\|16.2|"
    "3\\a*b\\\\\\\\\\"
    "\\Baño\\2.40\\1.80\\\\\\"
    "\\Cocina\\3.60\\3.30\\\\\\|\r\n";

// Drawn in code, so the program needs no picture file beside it. The company and its client both
// carry this logo.
QImage logo()
{
    QImage image(256, 256, QImage::Format_ARGB32);
    // QImage leaves new pixels uninitialised, so the corners outside the rounded square would hold
    // noise without this.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(30, 110, 170));
    // No outline round the square; drawText paints with the pen, which is why a white one is set
    // before the letters.
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(16, 16, 224, 224, 36, 36);
    p.setPen(Qt::white);
    QFont font = p.font();
    // A size in pixels keeps the letters in proportion to the 256-pixel image whatever the
    // screen's resolution.
    font.setPixelSize(120);
    font.setBold(true);
    p.setFont(font);
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("RD"));
    return image;
}

// The folder must exist already, since QPixmap::save does not create it. The result is printed as
// well as returned, and main() goes by the printed line: a picture that cannot be written does not
// stop the others.
bool save(QWidget *w, const QString &folder, const QString &name)
{
    // Pending layout and paint events run first, so that the grab shows the widget as it is after
    // the last change.
    QCoreApplication::processEvents();
    const QString file = folder + QLatin1Char('/') + name;
    // The format comes from the extension of the name.
    const bool saved = w->grab().save(file);
    std::printf("%s %s\n", saved ? "written" : "NOT written", qPrintable(file));
    return saved;
}

// A dialog drawn over the middle of the window behind it, as the user sees them together.
bool saveOver(QWidget *window, QWidget *dialog, const QString &folder, const QString &name)
{
    QCoreApplication::processEvents();
    // An image rather than the pixmap, because the veil and the dialog are painted into it below.
    QImage back = window->grab().toImage();
    const QImage front = dialog->grab().toImage();
    QPainter p(&back);
    // Black at 40 of 255 darkens the window by about 16 %, which sets the dialog off from it.
    p.fillRect(back.rect(), QColor(0, 0, 0, 40));
    // A dialog 420 wide over a window 1366 wide starts at (1366 - 420) / 2 = 473. One larger than
    // the window gets a negative offset and is cut evenly on both sides.
    p.drawImage((back.width() - front.width()) / 2, (back.height() - front.height()) / 2, front);
    // The painter lets go of the image before it is written.
    p.end();
    const QString file = folder + QLatin1Char('/') + name;
    const bool saved = back.save(file);
    std::printf("%s %s\n", saved ? "written" : "NOT written", qPrintable(file));
    return saved;
}
} // namespace

// The steps build on one another through the company's database: the company is created and
// opened, the client stored, the budget imported, then certified, then invoiced, and the catalogue
// pictures use what the import left. Returns 2 when no folder is given, 1 when the company or the
// import fails, and 0 otherwise, even if a picture or a PDF could not be written.
int main(int argc, char **argv)
{
    // Qt chooses its platform plugin when the application object is built, so this has to come
    // before it. It replaces any value the caller had set.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the application, so it is set up first and destroyed last.
    cuadrix::test::TestEnvironment environment;
    // Registers the compiled resources explicitly, which Qt needs when they are linked in from a
    // static library. It comes before the style sheet is read.
    Q_INIT_RESOURCE(resources);
    MApplication app(argc, argv);
    app.setStyleSheet(readStyleSheet(defaultStyleSheet));
    // Taken from the application rather than from argv, since Qt removes the options it handles
    // itself. The first entry is the program, so the folder is the second.
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "cuadrix_screenshots <folder> [width height]\n");
        return 2;
    }
    const QString folder = args.at(1);
    QDir().mkpath(folder);
    // Width and height count only as a pair: with the folder and a width alone there are three
    // arguments and the window stays at 1366 × 768.
    const QSize size =
        args.size() >= 4 ? QSize(args.at(2).toInt(), args.at(3).toInt()) : QSize(1366, 768);

    // The company, as the new-company dialog makes it.
    EnterpriseDAO::Data details;
    // The name and the CIF are used again near the end, for the list of companies to open.
    details.name = QStringLiteral("Reformas Díaz S.L.");
    details.cif = QStringLiteral("B12345674");
    details.address = QStringLiteral("Calle Real, 5");
    details.postcode = QStringLiteral("11001");
    details.city = QStringLiteral("Cádiz");
    details.province = QStringLiteral("Cádiz");
    details.country = QStringLiteral("España");
    details.phone = QStringLiteral("956 000 000");
    details.email = QStringLiteral("obras@reformasdiaz.es");
    details.web = QStringLiteral("reformasdiaz.es");
    details.logo1 = encodePicture(logo());
    // The database name in the result opens the company below and also gives its folder in the
    // open-company dialog.
    const CompanyFactory::Result made = CompanyFactory::create(app.dataFolder(), details);
    if (!made.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(made.message));
        return 1;
    }

    // Built after the application and so destroyed before it, which is why the application is told
    // to forget it at the end of main().
    MainWindow window;
    app.setMainWindow(&window);
    window.resize(size);
    window.show();
    // Taken before openCompany(), while the window still has no company to show.
    save(&window, folder, QStringLiteral("bienvenida.png"));

    QString why;
    if (!app.openCompany(made.dbName, &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    ThirdDAO::Data client;
    client.name = QStringLiteral("Juana López Martín");
    client.nickname = QStringLiteral("Juana López");
    client.cif = QStringLiteral("12345678Z");
    client.clientState = 2;
    // The invoice below names its customer by this code.
    client.clientCode = QStringLiteral("CL-0001");
    client.address = QStringLiteral("Avenida de la Constitución, 12, 3º A");
    client.postcode = QStringLiteral("41001");
    client.city = QStringLiteral("Sevilla");
    client.province = QStringLiteral("Sevilla");
    client.countryId = QStringLiteral("ES");
    client.phone = QStringLiteral("954 111 222");
    client.email = QStringLiteral("juana@example.es");
    client.logo = encodePicture(logo());
    // Comes before the invoice, which names this client, and before the client's form, which is
    // opened with the id read from this same object.
    ThirdDAO::store(client, &why);

    // The reader and the import both work on this object, so it has to outlive them.
    Budget budget;
    FIEBDC reader(QStringLiteral("reforma.bc3"), &budget);
    // The text goes in as bytes from memory, up to the closing zero of the array.
    reader.readBytes(QByteArray(demoBudget));
    BC3Import import(budget);
    // Anything but Imported ends the run, because the remaining pictures depend on the budget. The
    // import object is kept, as its summary gives the budget's code and later fills the summary
    // dialog.
    if (import.run(&why) != BC3Import::Result::Imported) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    save(&window, folder, QStringLiteral("ventana-principal.png"));

    // Without a form the budget and certification pictures are skipped. The invoice below loads
    // the budget from the database by its code, so it does not depend on this form.
    formBudget *form = window.openBudget(import.summary().budgetCode);
    if (form) {
        save(&window, folder, QStringLiteral("presupuesto.png"));
        // The tiling's sheet: the second chapter's first line.
        TreeModel *lines = form->lineModel();
        // Row 1 at the top is chapter 02#, and its row 0 is ALI010, the unit with the longest
        // measurement sheet of the three that have one.
        const QModelIndex tiling = lines->index(0, BudgetColumn::Title, lines->index(1, 0));
        form->form()->treeView->setCurrentIndex(tiling);
        // Room for the whole sheet, as a user drags the bar.
        if (auto *split = form->findChild<QSplitter *>(QStringLiteral("splitterMeasures")))
            split->setSizes({120, 400});
        // The new splitter sizes take effect here, so that scrollTo() works with the final height
        // of the tree and the chosen line does not end up outside it.
        QCoreApplication::processEvents();
        form->form()->treeView->scrollTo(tiling);
        QCoreApplication::processEvents();
        save(&window, folder, QStringLiteral("mediciones.png"));
        // The same budget printed with its sheets (the README shows its first page).
        form->setSelection(BudgetReport::Selection::of(BudgetReport::Content::MeasuresAndBudget));
        QString error;
        const QString pdf = QDir(folder).filePath(QStringLiteral("mediciones.pdf"));
        // A PDF that fails is reported and the run goes on.
        if (BudgetReportDocument::writePdf(form->report(), pdf, &error))
            std::printf("written %s\n", qPrintable(pdf));
        else
            std::fprintf(stderr, "%s\n", qPrintable(error));

        // What the budget needs, by class.
        form->form()->tabWidget->setCurrentWidget(form->resourcesView());
        QCoreApplication::processEvents();
        save(&window, folder, QStringLiteral("recursos.png"));
        form->form()->tabWidget->setCurrentIndex(1);

        // Accepted by the client, the budget is certified: a first month with part of each
        // unit of work, then a second one, open in its tab, with one line above its budget.
        form->form()->comboState->setCurrentText(formBudget::acceptedState());
        // The accepted state must be in the database before the budget is loaded again below,
        // since the certification is worked out from the stored document and not from the form.
        form->save();
        const QString code = form->documentCode();
        BudgetDocument stored;
        BudgetDAO::load(code, stored);
        Certification first;
        first.budgetCode = code;
        // addMonths() stays within the month it reaches: run on 31 March 2026 it gives 28
        // February, and the period goes from 1 to 28 February.
        first.date = QDate::currentDate().addMonths(-1);
        first.periodFrom = QDate(first.date.year(), first.date.month(), 1);
        first.periodTo = first.date;
        // The certification has no quantities yet; its sheet serves here to go through the
        // budget's lines with their codes, prices and budgeted figures.
        const CertificationSheet sheet = CertificationSheet::of(stored, first, nullptr);
        int n = 0;
        for (const CertificationSheet::Row &row : sheet.rows) {
            // The counter moves only on certified rows, so the others do not disturb the pattern:
            // half for the first, a quarter for the next two, then half again. A first row
            // budgeted at 12.5 gets 6.25, and a second one at 28.4 gets 7.1.
            if (row.certified)
                first.setOrigin(row.lineId, row.code, row.price,
                                Money::roundTo(row.budgeted * (n++ % 3 == 0 ? 0.5 : 0.25)));
        }
        // Stored before the form below makes the next certification, which is to follow this one.
        if (!CertificationDAO::save(first, &error))
            std::fprintf(stderr, "%s\n", qPrintable(error));
        auto *certification = new formCertification;
        if (certification->newCertification(code)) {
            // From here on the form belongs to the window's tabs.
            window.addWorkWidget(certification, certification->windowTitle());
            QTreeWidget *tree = certification->tree();
            n = 0;
            // Goes through the whole tree, chapters and lines alike; the iterator gives null at
            // the end.
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                // Rows that a user could not type in are passed over and not counted.
                if (!((*it)->flags() & Qt::ItemIsEditable))
                    continue;
                // The figure is read from the cell's text and the new one written back as text, so
                // the form receives it much as if it had been typed.
                const double budgeted = Money::parse((*it)->text(formCertification::Budgeted));
                // The editable rows get 0.8, 1.1, 0.8, 0.6, 0.8, 0.6 and so on. The second is the
                // line above its budget. All the factors exceed the 0.5 and 0.25 of the first
                // month, so every line advances.
                const double factor = n == 1 ? 1.1 : (n % 2 == 0 ? 0.8 : 0.6);
                (*it)->setText(formCertification::Origin,
                               Money::number(Money::roundTo(budgeted * factor)));
                ++n;
            }
            // Saved before the budget's list of certifications is shown and before the PDF is
            // written.
            certification->save();
            QCoreApplication::processEvents();
            save(&window, folder, QStringLiteral("certificacion.png"));
            // The budget with its certifications listed.
            window.workArea()->setCurrentWidget(form);
            // The certifications are looked for in the last tab; a tab added after it would change
            // this picture.
            form->form()->tabWidget->setCurrentIndex(form->form()->tabWidget->count() - 1);
            QCoreApplication::processEvents();
            save(&window, folder, QStringLiteral("certificaciones.png"));
            const QString certified = QDir(folder).filePath(QStringLiteral("certificacion.pdf"));
            if (CertificationReportDocument::writePdf(certification->report(), certified, &error))
                std::printf("written %s\n", qPrintable(certified));
            else
                std::fprintf(stderr, "%s\n", qPrintable(error));
        }
    }

    // The budget invoiced whole, issued, with a guarantee retention; its PDF beside it.
    if (BudgetDocument document; BudgetDAO::load(import.summary().budgetCode, document)) {
        // The customer is set on the copy in memory, from which the draft is made; the stored
        // budget is not changed here.
        document.header.customerCode = client.clientCode;
        document.header.customerName = client.name;
        InvoiceDocument draft = InvoiceDrafts::fromBudget(document, QDate::currentDate());
        draft.header.guaranteeRate = 5;
        draft.header.dueOn = QDate::currentDate().addDays(30);
        FormInvoice *invoice = window.createFormInvoice();
        // The draft has to be in the form before issue() is called on it.
        invoice->startFrom(draft);
        // The payment, the picture and the PDF all need an issued invoice, so a refusal skips the
        // three of them.
        if (invoice->issue(false)) {
            invoice->addPayment({0, QDate::currentDate(), 1000.0, QStringLiteral("Transferencia")});
            save(&window, folder, QStringLiteral("factura.png"));
            const QString pdf = QDir(folder).filePath(QStringLiteral("factura.pdf"));
            if (invoice->exportPdf(pdf))
                std::printf("written %s\n", qPrintable(pdf));
        }
    }

    {
        DialogImportSummary summary(import.summary(), QStringLiteral("reforma.bc3"), &window);
        // show() and not exec(), which would wait for a user to close the dialog. The braces
        // destroy each dialog before the next picture.
        summary.show();
        saveOver(&window, &summary, folder, QStringLiteral("importar-resumen.png"));
    }
    {
        // No import is running: the figures in the label and the value set below are fixed and
        // have to agree, 6420 of 18000 being about 35 % of the bar.
        QProgressDialog progress(
            QStringLiteral("Escribiendo en la empresa…\n6.420 de 18.000 filas"),
            QStringLiteral("Cancelar"), 0, 18000, &window);
        progress.setWindowTitle(QStringLiteral("Importar BC3"));
        progress.setMinimumWidth(420);
        progress.setValue(6420);
        // Shown at once, without the delay that QProgressDialog applies before appearing by
        // itself.
        progress.show();
        saveOver(&window, &progress, folder, QStringLiteral("importar-progreso.png"));
    }

    // ALI010 is in the catalogue because the import put it there.
    window.openInTab(window.createFormProduct(), QStringLiteral("ALI010"));
    save(&window, folder, QStringLiteral("catalogo.png"));

    // The catalogue by chapters, a unit chosen; then the list with what a search finds.
    if (auto *list = window.findChild<formElementList *>()) {
        list->updateList();
        // The dock wide enough to read its columns.
        QDockWidget *dock = nullptr;
        // Climbs from the list through its parents until one is a dock, or leaves null if there is
        // none.
        for (QWidget *w = list; w && !dock; w = w->parentWidget())
            dock = qobject_cast<QDockWidget *>(w);
        // The dock on its own, wide enough to read its columns.
        if (dock) {
            // Floating, the dock is a window of its own and can take a size that the main window's
            // layout would not give it.
            dock->setFloating(true);
            dock->resize(760, 640);
        }
        // Without a dock the whole main window is pictured. The cast gives both branches a common
        // type.
        QWidget *shot = dock ? static_cast<QWidget *>(dock) : &window;
        QCoreApplication::processEvents();
        if (auto *tree = list->findChild<QAbstractButton *>(QStringLiteral("buttonShowTree")))
            tree->click();
        CatalogueTreePane *pane = list->treePane();
        QTreeView *view = pane->view();
        const QModelIndex root = pane->model()->index(0, 0);
        // Expanded, and the events run, before a child is asked for: an index for a row the model
        // does not have comes back invalid, and the steps after it would select nothing.
        view->expand(root);
        QCoreApplication::processEvents();
        const QModelIndex chapter = pane->model()->index(1, 0, root);
        view->expand(chapter);
        QCoreApplication::processEvents();
        view->setCurrentIndex(pane->model()->index(0, 0, chapter));
        save(shot, folder, QStringLiteral("base-de-precios.png"));
        if (auto *flat = list->findChild<QAbstractButton *>(QStringLiteral("buttonShowList")))
            flat->click();
        // Typed without the accent that the catalogue's texts carry in “cerámico”.
        list->searchBox()->setText(QStringLiteral("ceramico"));
        save(shot, folder, QStringLiteral("buscar-catalogo.png"));
        // Emptied so that the filter does not stay on in the pictures of the main window that
        // follow.
        list->searchBox()->clear();
        if (dock)
            dock->setFloating(false);
    }

    window.openInTab(window.createFormThird(), QString::number(client.id));
    save(&window, folder, QStringLiteral("tercero.png"));

    {
        dialogCreateEnterprise create(nullptr);
        create.show();
        save(&create, folder, QStringLiteral("crear-empresa.png"));
    }
    {
        // The same company on the firm's server.
        dialogCreateEnterprise create(nullptr);
        // The widgets are found by object name and type and used at once, so a field renamed in
        // the dialog has to be renamed here too.
        create.findChild<QLineEdit *>(QStringLiteral("editCIF"))
            ->setText(QStringLiteral("B26123455"));
        create.findChild<QLineEdit *>(QStringLiteral("editName"))
            ->setText(QStringLiteral("Construcciones García S.L."));
        // click() rather than setChecked(), because only a click emits clicked() for the dialog to
        // react to.
        create.findChild<QRadioButton *>(QStringLiteral("radioServer"))->click();
        create.findChild<QLineEdit *>(QStringLiteral("editServerHost"))
            ->setText(QStringLiteral("servidor.oficina"));
        create.findChild<QLineEdit *>(QStringLiteral("editServerDatabase"))
            ->setText(QStringLiteral("obras"));
        create.findChild<QLineEdit *>(QStringLiteral("editServerUser"))
            ->setText(QStringLiteral("ana"));
        create.findChild<QLineEdit *>(QStringLiteral("editServerPassword"))
            ->setText(QStringLiteral("secreta"));
        create.show();
        save(&create, folder, QStringLiteral("empresa-en-servidor.png"));
    }
    {
        dialogOpenCompany open(nullptr);
        // The first row is the company made above, with its real folder; the second is there to
        // make a list of more than one.
        open.setData(details.name, details.cif, app.dataFolder() + made.dbName + "/", made.dbName);
        open.setData(QStringLiteral("Instalaciones Ruiz S.L."), QStringLiteral("B87654323"),
                     app.dataFolder() + "B87654323/", QStringLiteral("B87654323"));
        open.show();
        save(&open, folder, QStringLiteral("abrir-empresa.png"));
    }
    {
        // A second workstation joining the firm's server: what it finds there.
        ServerDetails server;
        server.host = QStringLiteral("servidor.oficina");
        server.user = QStringLiteral("luis");
        ServerCompany ready;
        ready.database = QStringLiteral("obras");
        ready.name = QStringLiteral("Construcciones García S.L.");
        ready.cif = QStringLiteral("B26123456");
        ServerCompany closed;
        closed.database = QStringLiteral("contabilidad");
        // The company's own name cannot be read without rights, so the database name takes its
        // place.
        closed.name = closed.database;
        closed.state = ServerCompany::NoRights;
        closed.note = QStringLiteral("Su usuario no tiene permiso para leerla: pida a su "
                                     "administrador que le dé acceso.");
        // The list is handed over ready-made, one company that can be opened and one that cannot,
        // so that the picture shows both.
        DialogServerCompanies found(server, {ready, closed});
        found.show();
        save(&found, folder, QStringLiteral("empresas-del-servidor.png"));
    }
    // The window is destroyed before the application when main() returns, and the application must
    // not be left pointing at it.
    app.setMainWindow(nullptr);
    return 0;
}
