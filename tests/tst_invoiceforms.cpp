/*
 * Drives the invoice form and the invoices' dock through their real widgets inside a main window,
 * then checks the outcome in the labels, in the document loaded again from the database, in the
 * written records and in the PDF. One window and one company database, both set up in
 * initTestCase(), serve the whole run, so invoices and records pile up from one test to the next.
 * A test typically takes a form from newInvoice(), fills it with typeLine(), issues it and
 * compares; cleanup() then deletes the tabs but leaves the stored data. The order of the slots
 * therefore matters: the first test expects the first number of the series, the list test counts
 * what the earlier ones stored, and the last test breaks the chain of records.
 */
#include "agencystandin.h"
#include "budgetfixtures.h"
#include "databaseprobe.h"
#include "dialogs.h"
#include "qrscan.h"
#include "testmain.h"

#include "core/base/money.h"
#include "core/billing/firmcertificate.h"
#include "core/billing/invoicedrafts.h"
#include "core/billing/records.h"
#include "core/data/budgetdao.h"
#include "core/data/certificationdao.h"
#include "core/data/companies.h"
#include "core/data/connections.h"
#include "core/data/enterprisedao.h"
#include "core/data/invoicedao.h"
#include "core/data/recorddao.h"
#include "core/data/thirddao.h"
#include "ui/app/prompts.h"
#include "ui/billing/formcertification.h"
#include "ui/billing/forminvoice.h"
#include "ui/billing/forminvoiceinlist.h"
#include "ui/report/budgetreportdocument.h"
#include "ui/report/invoicereportdocument.h"
#include "ui/widgets/filtertableheader.h"
#include "ui/workspace/mainwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

using namespace cuadrix::test;

namespace {
// Types a line into the form's table: its description, quantity, price and VAT; an exempt
// line (kind 1) with its reason and its cause.
void typeLine(FormInvoice &form, const QString &description, const QString &quantity,
              const QString &price, const QString &rate, int kind = 0,
              const QString &reason = QString(), const QString &cause = QStringLiteral("E1"))
{
    // The button appends the new row at the end, so the last row is the one to fill. Calling this
    // several times on a form gives lines in the order of the calls.
    QTest::mouseClick(form.findChild<QPushButton *>("buttonAddLine"), Qt::LeftButton);
    QTableWidget *lines = form.linesTable();
    const int row = lines->rowCount() - 1;
    lines->item(row, 0)->setText(description);
    lines->item(row, 1)->setText(quantity);
    lines->item(row, 2)->setText(price);
    lines->item(row, 3)->setText(rate);
    // Columns 4 and 6 hold combo boxes as cell widgets, not items, so they are reached through
    // cellWidget(); the other columns are plain text items.
    qobject_cast<QComboBox *>(lines->cellWidget(row, 4))->setCurrentIndex(kind);
    lines->item(row, 5)->setText(reason);
    if (kind == 1) {
        // The cause is chosen by its data ("E1" to "E6"), not by its position. A caller that
        // passes an empty cause leaves the line without one, which
        // anExemptLineRecordsTheCauseChosen() needs for its refused issue.
        auto *causes = qobject_cast<QComboBox *>(lines->cellWidget(row, 6));
        causes->setCurrentIndex(causes->findData(cause));
    }
}

// The words of a PDF's first page as pdftotext places them, in points from the top left.
QHash<QString, QRectF> pdfWords(const QString &file)
{
    // If pdftotext cannot be started, nothing is read and the hash comes back empty; the callers
    // test contains() before they use a word, so that shows as a failure there.
    QProcess p;
    // -bbox gives one element per word with its box, -f 1 and -l 1 keep to the first page, and the
    // final dash sends the result to standard output instead of a file.
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
             QStringLiteral("-l"), QStringLiteral("1"), file, QStringLiteral("-")});
    p.waitForFinished(30000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    // Captures 1 to 4 are the left, top, right and bottom edges and capture 5 the word itself. The
    // pattern is static so that it is compiled once. The text stays as written in the HTML, so a
    // word with an ampersand would be keyed in its escaped form.
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                       "yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QHash<QString, QRectF> words;
    for (auto m = word.globalMatch(html); m.hasNext();) {
        const QRegularExpressionMatch w = m.next();
        // A word printed several times keeps the box of its first occurrence in pdftotext's order;
        // later ones are ignored. Look up words that are unique on the page, or whose first
        // occurrence is the one meant.
        if (!words.contains(w.captured(5)))
            words.insert(w.captured(5),
                         QRectF(QPointF(w.captured(1).toDouble(), w.captured(2).toDouble()),
                                QPointF(w.captured(3).toDouble(), w.captured(4).toDouble())));
    }
    return words;
}

// Returns the text of the whole document, with no page limit. -layout keeps the printed
// arrangement, so a label and its value on one printed line can be found as one string, such as
// "NIF: B45000007".
QString pdfText(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

// The invoice form and the invoices' list in the window: a draft typed, saved and issued, its
// PDF, payments and their reversal, the budget and certification invoiced, rectifications,
// exempt lines, a foreign client, a cancellation, the agency's answer, and a break in the
// records told before "Emitir" issues. The issued invoice's QR code is read back by zbarimg
// from its first page rendered at 300 dpi (the form's PDF, PDF writers at 300 and 600 dpi, a
// printer to a file; both services), the symbol measured on paper (34–36 mm) and placed in the
// top third; a draft has none.
class TestInvoiceForms : public QObject
{
    Q_OBJECT

    MainWindow *m_window = nullptr;
    int m_clientId = 0;

    // Gives a form with the usual client already chosen. The tests never delete it: cleanup()
    // deletes the widget of each tab, so the pointer is good until then.
    FormInvoice *newInvoice()
    {
        FormInvoice *form = m_window->createFormInvoice();
        QComboBox *client = form->findChild<QComboBox *>("comboClient");
        const int index = client->findText(QStringLiteral("Promociones Tajo, S.A."));
        // setCurrentIndex() alone does not emit activated(), which Qt sends only when a user picks
        // an entry. It is emitted by hand so that the form reacts as it would to a real choice and
        // fills in the client's details.
        client->setCurrentIndex(index);
        emit client->activated(index);
        return form;
    }

    // Gives null when the window has no such dock, so the caller verifies the pointer before using
    // it.
    formInvoiceInList *list() const { return m_window->findChild<formInvoiceInList *>(); }

private slots:
    // Runs once before the tests. The company's own details and the client are stored before the
    // window exists, so whatever the window and its forms read from the database is already there.
    void initTestCase()
    {
        openTestCompany("B45000007");
        // These values are looked for again later: the tax code in the stored issuer, in the PDF
        // and as nif= in the QR code's address, the name and street in the PDF.
        EnterpriseDAO::Data own;
        own.name = QStringLiteral("Reformas Almagro, S.L.");
        own.cif = QStringLiteral("B45000007");
        own.address = QStringLiteral("Calle Mayor 3");
        own.postcode = QStringLiteral("13270");
        own.city = QStringLiteral("Almagro");
        own.province = QStringLiteral("Ciudad Real");
        QVERIFY(EnterpriseDAO::insertDetails(Connections::company(), own, QStringLiteral("test:")));
        ThirdDAO::Data client;
        // newInvoice() finds this client by its exact name, and the budgets below refer to it by
        // the code C001. Changing either here means changing it there too.
        client.name = QStringLiteral("Promociones Tajo, S.A.");
        client.cif = QStringLiteral("A45123452");
        client.clientCode = QStringLiteral("C001");
        client.clientState = 2;
        client.address = QStringLiteral("Avenida de Europa 12");
        client.postcode = QStringLiteral("45003");
        client.city = QStringLiteral("Toledo");
        QVERIFY(ThirdDAO::create(client, &m_clientId));
        m_window = new MainWindow;
        // The application is told of the window before setCompany() is called, so code that asks
        // the application for its main window during that call finds this one.
        MApplication::instance()->setMainWindow(m_window);
        m_window->setCompany(QStringLiteral("Reformas Almagro, S.L."));
    }
    void cleanupTestCase()
    {
        // The application lets go of the window before it is deleted, so that it never holds a
        // pointer to a destroyed object.
        MApplication::instance()->setMainWindow(nullptr);
        delete m_window;
    }
    // Qt Test calls this after each test function and each data row; theListFiltersAndGuards()
    // also calls it halfway to get rid of its forms.
    void cleanup()
    {
        QTabWidget *tabs = m_window->workArea();
        // The tab at index 0 is taken each time because the remaining ones move down after a
        // removal. removeTab() does not delete the page, so the widget is fetched first and
        // deleted by hand.
        while (tabs->count() > 0) {
            QWidget *w = tabs->widget(0);
            tabs->removeTab(0);
            delete w;
        }
    }

    // A draft typed in the form, saved, then issued: the totals follow the lines, the client's
    // details come from the list of third parties, and once issued nothing can be typed.
    void aDraftIsTypedSavedAndIssued()
    {
        // Stands in for the message boxes: it answers them with the given button and keeps their
        // texts, so that no box waits for a user and a test can look at what was said.
        MessageRecorder messages(QMessageBox::Yes);
        FormInvoice *form = newInvoice();
        QCOMPARE(form->findChild<QLineEdit *>("editClientTaxCode")->text(),
                 QStringLiteral("A45123452"));
        typeLine(*form, QStringLiteral("Alicatado de baño"), QStringLiteral("12,5"),
                 QStringLiteral("23,40"), QStringLiteral("21"));
        // The dot in "1.250" separates thousands and the comma in "12,5" marks decimals, so this
        // line is worth one thousand two hundred and fifty.
        typeLine(*form, QStringLiteral("Fontanería"), QStringLiteral("1"), QStringLiteral("1.250"),
                 QStringLiteral("10"));
        // Sets the retained percentage, which also tests the rounding of halves: 5 % of 1 542,50
        // is 77,125 and shows as 77,13, just as 21 % of 292,50 is 61,425 and shows as 61,43.
        form->findChild<QDoubleSpinBox *>("editGuarantee")->setValue(5);
        QVERIFY(form->needsave());
        // 12,5 × 23,40 = 292,50 at 21 % (61,43), 1 250,00 at 10 % (125,00): base 1 542,50,
        // total 1 728,93; a guarantee of 5 % of the base (77,13) leaves 1 651,80.
        const QString totals = form->totalsLabel()->text();
        for (const char *figure :
             {"292,50", "61,43", "1.250,00", "125,00", "1.728,93", "77,13", "1.651,80"})
            QVERIFY2(totals.contains(QString::fromUtf8(figure)), figure);
        // Saving clears the unsaved mark and gives the form the id under which the document is
        // loaded just below.
        QVERIFY(form->saveDraft());
        QVERIFY(!form->needsave());
        InvoiceDocument stored;
        QVERIFY(InvoiceDAO::load(form->invoiceId(), stored));
        QCOMPARE(stored.lines.size(), 2);
        // A draft has number 0; it gets its real number only when it is issued.
        QCOMPARE(stored.header.number, 0);
        QCOMPARE(stored.header.customerName, QStringLiteral("Promociones Tajo, S.A."));
        // What the reloaded document computes must agree with what the form showed: 1 542,50 +
        // 186,43 of VAT − 77,13 = 1 651,80.
        QCOMPARE(stored.totals().due, 1651.80);

        QVERIFY(form->issue(false));
        QVERIFY(form->isIssued());
        // The expected number ends in 0001, so this must be the first test that issues an invoice
        // in series A. Qt Test runs the slots in the order they are declared; an issuing test
        // placed above this one would take the number.
        const QString number = QStringLiteral("A-%1-0001").arg(QDate::currentDate().year());
        QVERIFY2(form->findChild<QLabel *>("labelInvoiceHeading")->text().contains(number),
                 qPrintable(form->findChild<QLabel *>("labelInvoiceHeading")->text()));
        QVERIFY(!form->findChild<QPushButton *>("buttonSave")->isEnabled());
        QVERIFY(!form->findChild<QPushButton *>("buttonAddLine")->isEnabled());
        // Besides the disabled buttons, the table itself must refuse edits, since its cells could
        // otherwise be changed with no button at all.
        QCOMPARE(form->linesTable()->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(form->findChild<QPushButton *>("buttonRectify")->isEnabled());
        // The rule holds below the widgets too: saveDraft() called directly on an issued invoice
        // returns false.
        QVERIFY(!form->saveDraft());
        // Loaded afresh, so the tax codes compared are those stored with the issued invoice and
        // not those left over from the draft read above.
        QVERIFY(InvoiceDAO::load(form->invoiceId(), stored));
        QCOMPARE(stored.header.issuerTaxCode, QStringLiteral("B45000007"));
        QCOMPARE(stored.header.customerTaxCode, QStringLiteral("A45123452"));
    }

    // The PDF of an issued invoice carries what a Spanish invoice must: number and series,
    // dates, both parties with tax code and address, the lines with quantity and price, the
    // base and VAT per rate, the total; and here the reverse charge's legend and the
    // retentions.
    void thePdfCarriesWhatAnInvoiceMust()
    {
        MessageRecorder messages(QMessageBox::Yes);
        FormInvoice *form = newInvoice();
        // Kind 2 is the reverse charge: the line counts 2 × 1 000 = 2 000,00 in the base but adds
        // no VAT to the total, although 21 is typed as its rate.
        typeLine(*form, QStringLiteral("Estructura de hormigón"), QStringLiteral("2"),
                 QStringLiteral("1.000"), QStringLiteral("21"), 2);
        typeLine(*form, QStringLiteral("Formación del personal"), QStringLiteral("1"),
                 QStringLiteral("300"), QStringLiteral("0"), 1,
                 QStringLiteral("art. 20.Uno.9º LIVA"));
        // The one line that bears VAT: 10 × 8,50 = 85,00, and 21 % of it is 17,85.
        typeLine(*form, QStringLiteral("Pintura"), QStringLiteral("10"), QStringLiteral("8,5"),
                 QStringLiteral("21"));
        // The retention is worked out on the whole base: 2 000 + 300 + 85 = 2 385,00, 1 % of which
        // is 23,85. The total is 2 385,00 + 17,85 = 2 402,85, and less the retention 2 379,00 is
        // left to pay.
        form->findChild<QDoubleSpinBox *>("editIrpf")->setValue(1);
        form->findChild<QCheckBox *>("checkOperationDate")->setChecked(true);
        // A fixed day, whereas the date of issue is today's; each is then looked for in the PDF
        // next to its own label.
        form->findChild<QDateEdit *>("editOperationDate")->setDate(QDate(2026, 11, 30));
        QVERIFY(form->issue(false));
        QTemporaryDir folder;
        const QString file = folder.filePath("factura.pdf");
        QVERIFY(form->exportPdf(file));
        const QString text = pdfText(file);
        const QString year = QString::number(QDate::currentDate().year());
        // Pieces that must all appear in the text. The number stops one digit short,
        // "A-<year>-000", so it matches 0001 as well as 0009 and does not depend on how many
        // invoices the earlier tests issued. The last piece also asks that all this fits on a
        // single page.
        const QStringList expected = {
            QStringLiteral("Factura"),
            QStringLiteral("A-%1-000").arg(year),
            QStringLiteral("Fecha de expedición: ") + QDate::currentDate().toString("dd/MM/yyyy"),
            QStringLiteral("Fecha de la operación: 30/11/2026"),
            QStringLiteral("Reformas Almagro, S.L."),
            QStringLiteral("NIF: B45000007"),
            QStringLiteral("Calle Mayor 3"),
            QStringLiteral("Promociones Tajo, S.A."),
            QStringLiteral("NIF: A45123452"),
            QStringLiteral("Avenida de Europa 12"),
            QStringLiteral("Estructura de hormigón"),
            QStringLiteral("2.000,00 €"),
            QStringLiteral("Inversión del sujeto pasivo"),
            QStringLiteral("84.Uno.2º"),
            QStringLiteral("Exento"),
            QStringLiteral("art. 20.Uno.9º LIVA"),
            QStringLiteral("IVA 21 %"),
            QStringLiteral("85,00 €"),
            QStringLiteral("17,85 €"),
            QStringLiteral("Total factura"),
            QStringLiteral("2.402,85 €"),
            QStringLiteral("Retención IRPF"),
            QStringLiteral("-23,85 €"),
            QStringLiteral("Líquido a pagar"),
            QStringLiteral("2.379,00 €"),
            QStringLiteral("Página 1 de 1"),
        };
        // On failure the missing piece is shown together with the whole text, so the cause can be
        // read from the log without keeping the PDF.
        for (const QString &piece : expected)
            QVERIFY2(text.contains(piece), qPrintable(piece + QStringLiteral("\n") + text));
    }

    // An issued invoice's first page carries the tax agency's QR code near its top, 35 mm wide
    // on paper whatever the device's resolution, under its caption; a phone reading it gets the
    // check address of the invoice: issuer, number, date and total, on the service the settings
    // choose.
    void anIssuedInvoiceCarriesItsQrCode_data()
    {
        // The device is "pdf" for the form's own export, "printer" for a QPrinter, and otherwise a
        // number that is read as the PDF writer's resolution. The host is the one expected in the
        // code for the service of that row.
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("testService");
        QTest::addColumn<QString>("host");
        const QString agency = QStringLiteral("www2.agenciatributaria.gob.es");
        const QString trial = QStringLiteral("prewww2.aeat.es");
        QTest::newRow("PDF of the form") << "pdf" << false << agency;
        QTest::newRow("PDF of the form, test service") << "pdf" << true << trial;
        QTest::newRow("PDF writer at 300 dpi") << "300" << false << agency;
        QTest::newRow("PDF writer at 600 dpi, test service") << "600" << true << trial;
        QTest::newRow("printer to a file") << "printer" << false << agency;
    }
    // Runs once per row above: issue an invoice, put it on paper by the row's device, render that
    // page as an image, then read and measure the code in the image. The checks work on the
    // finished page, so they are the same whatever the device.
    void anIssuedInvoiceCarriesItsQrCode()
    {
        QFETCH(QString, device);
        QFETCH(bool, testService);
        QFETCH(QString, host);
        QSettings *settings = MApplication::instance()->settings();
        // Both branches touch the setting, so a row never depends on what the row before it left.
        // It is set before the invoice is issued and removed only once the PDF is written, so the
        // same service applies from issue to print.
        if (testService)
            settings->setValue(QLatin1String(FormInvoice::testServiceSetting), true);
        else
            settings->remove(QLatin1String(FormInvoice::testServiceSetting));
        MessageRecorder messages(QMessageBox::Yes);
        FormInvoice *form = newInvoice();
        // 2 × 1 234,56 = 2 469,12 and 21 % of it, 518,52: 2 987,64.
        typeLine(*form, QStringLiteral("Cubierta"), QStringLiteral("2"), QStringLiteral("1.234,56"),
                 QStringLiteral("21"));
        QVERIFY(form->issue(false));
        InvoiceDocument stored;
        QVERIFY(InvoiceDAO::load(form->invoiceId(), stored));
        QTemporaryDir folder;
        const QString file = folder.filePath("factura.pdf");
        if (device == QLatin1String("pdf")) {
            QVERIFY(form->exportPdf(file));
        } else if (device == QLatin1String("printer")) {
            // The printer writes to a file and needs no real one. The report and the page setup
            // are the same as for the PDF writer, so only the paint device differs.
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            BudgetReportDocument::setupPage(&printer);
            QVERIFY(InvoiceReportDocument::print(form->report(), &printer));
        } else {
            // The rows use 300 and 600 dots per inch. A code sized in dots instead of millimetres
            // would come out half as wide at 600, and the measurement below would show it.
            QPdfWriter writer(file);
            writer.setResolution(device.toInt());
            BudgetReportDocument::setupPage(&writer);
            QVERIFY(InvoiceReportDocument::print(form->report(), &writer));
        }
        settings->remove(QLatin1String(FormInvoice::testServiceSetting));

        // The resolution of the rendered image, independent of the device's. At 300 dpi the
        // expected 35 mm are 35 / 25.4 × 300 ≈ 413 pixels, and the limits of 34 and 36 mm lie near
        // 402 and 425.
        const int dpi = 300;
        const QImage page = renderFirstPage(file, dpi);
        QVERIFY2(!page.isNull(), "pdftoppm did not render the page");
        const QString png = folder.filePath("page.png");
        QVERIFY(page.save(png));
        // Tells a page without a code from a zbarimg that did not run; both give an empty list.
        bool ran = false;
        const QStringList read = decodeQrCodes(png, &ran);
        QVERIFY2(ran, "zbarimg (zbar-tools) did not run");
        // The address is built from the stored header, not from the form. The date takes hyphens
        // with the day first, and the total a decimal point and no thousands separator: 2987.64,
        // not 2.987,64. The single arg() call with three values replaces them in one pass, so a
        // percent sign inside a value cannot be taken for a placeholder.
        const QString expected =
            QStringLiteral("https://%1/wlpl/TIKE-CONT/ValidarQR?nif=B45000007&numserie=%2"
                           "&fecha=%3&importe=2987.64")
                .arg(host, Invoices::fullNumber(stored.header),
                     stored.header.issuedOn.toString(QStringLiteral("dd-MM-yyyy")));
        // Compared as a whole list, so a second code on the page fails the test just as a wrong
        // one does.
        QCOMPARE(read, QStringList{expected});

        // A QR symbol has three large squares in its corners. Their outer edges span the whole
        // symbol, so the rectangle around them gives its printed size without the blank margin.
        const FinderPatterns finders = findFinderPatterns(page, 4);
        QCOMPARE(finders.count, 3);
        // Pixels to millimetres: 413 × 25.4 / 300 ≈ 34.97. Width and height are both checked, so a
        // code stretched in one direction is caught.
        const double width = finders.symbol.width() * 25.4 / dpi;
        const double height = finders.symbol.height() * 25.4 / dpi;
        QVERIFY2(width >= 34 && width <= 36, qPrintable(QString::number(width)));
        QVERIFY2(height >= 34 && height <= 36, qPrintable(QString::number(height)));
        QVERIFY2(finders.symbol.bottom() < page.height() / 3,
                 qPrintable(QString::number(finders.symbol.bottom())));
        const QString text = pdfText(file);
        QVERIFY2(text.contains(QStringLiteral("QR tributario")), qPrintable(text));
        QVERIFY2(text.contains(host), qPrintable(text));
        // Its caption above the code, at least as large as the invoice's text; below it, as
        // VERI*FACTU, that the agency can check it.
        const QHash<QString, QRectF> words = pdfWords(file);
        // pdftotext measures in points, 72 to the inch, and the image in pixels, so positions are
        // multiplied by 300 / 72 ≈ 4.17 before they are compared: a bottom edge at 100 points lies
        // at about pixel 417.
        const qreal pixels = dpi / 72.0;
        // The words are required first because value() gives an empty rectangle for a missing one.
        // With a height of 0 for "Cubierta", the size comparison below would pass without
        // comparing anything.
        QVERIFY(words.contains(QStringLiteral("tributario:")));
        QVERIFY(words.contains(QStringLiteral("Cubierta")));
        QVERIFY2(words.contains(QStringLiteral("sede")), qPrintable(text));
        QVERIFY(words.contains(QStringLiteral("VERI*FACTU")));
        const QRectF caption = words.value(QStringLiteral("tributario:"));
        QVERIFY2(caption.bottom() * pixels < finders.symbol.top(),
                 qPrintable(QString::number(caption.bottom() * pixels)));
        // Box heights serve as a measure of the type size, with the invoice line's description as
        // the reference. The 0.01 point of slack absorbs rounding in the coordinates that
        // pdftotext prints.
        QVERIFY2(caption.height() >= words.value(QStringLiteral("Cubierta")).height() - 0.01,
                 qPrintable(QStringLiteral("%1 < %2")
                                .arg(caption.height())
                                .arg(words.value(QStringLiteral("Cubierta")).height())));
        QVERIFY(words.value(QStringLiteral("sede")).top() * pixels > finders.symbol.bottom());
        QVERIFY(words.value(QStringLiteral("sede")).height() >=
                words.value(QStringLiteral("Cubierta")).height() - 0.01);
    }

    // A draft's PDF has no QR code: it has no number the agency could check.
    void aDraftHasNoQrCode()
    {
        // The form is exported without being saved or issued, so the PDF is made from what has
        // been typed.
        FormInvoice *form = newInvoice();
        typeLine(*form, QStringLiteral("Cubierta"), QStringLiteral("2"), QStringLiteral("1.234,56"),
                 QStringLiteral("21"));
        QTemporaryDir folder;
        const QString file = folder.filePath("borrador.pdf");
        QVERIFY(form->exportPdf(file));
        const QImage page = renderFirstPage(file, 300);
        QVERIFY(!page.isNull());
        const QString png = folder.filePath("page.png");
        QVERIFY(page.save(png));
        bool ran = false;
        // An empty list alone proves little, as it is also what comes back when zbarimg does not
        // run; the check of the flag that follows gives it its meaning.
        QCOMPARE(decodeQrCodes(png, &ran), QStringList());
        QVERIFY(ran);
        // Looks for the corner squares as well, so that a code drawn but unreadable would still be
        // noticed.
        QCOMPARE(findFinderPatterns(page, 4).count, 0);
        const QString text = pdfText(file);
        QVERIFY2(text.contains(QStringLiteral("Borrador de factura")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("QR tributario")), qPrintable(text));
    }

    // Payments are taken on an issued invoice only, and its state follows them.
    void paymentsMoveTheState()
    {
        MessageRecorder messages(QMessageBox::Yes);
        FormInvoice *form = newInvoice();
        typeLine(*form, QStringLiteral("Reparación"), QStringLiteral("1"), QStringLiteral("100"),
                 QStringLiteral("21"));
        // Checked before issuing: a draft offers no way to add a payment.
        QVERIFY(!form->findChild<QPushButton *>("buttonAddPayment")->isEnabled());
        QVERIFY(form->issue(false));
        QCOMPARE(form->stateLabel()->text(), QStringLiteral("Emitida"));
        // The invoice is for 100 + 21 of VAT = 121,00. The first 50 leave it partly paid, and the
        // 71 after it bring the sum to exactly 121,00, which makes it paid.
        QVERIFY(form->addPayment({0, QDate::currentDate(), 50.0, QStringLiteral("Transferencia")}));
        QCOMPARE(form->stateLabel()->text(), QStringLiteral("Cobrada en parte"));
        QCOMPARE(form->paymentsTable()->rowCount(), 1);
        QVERIFY(form->addPayment({0, QDate::currentDate(), 71.0, QString()}));
        QCOMPARE(form->stateLabel()->text(), QStringLiteral("Cobrada"));
        QVERIFY(form->totalsLabel()->text().contains(QStringLiteral("121,00")));
    }

    // "Anular cobro" asks why and adds a reversing entry under the payment, which stays, struck
    // out: the state follows the net and the status bar says so; neither row can be taken back
    // again.
    void aPaymentTakenBackStaysInTheHistory()
    {
        MessageRecorder messages(QMessageBox::Yes);
        FormInvoice *form = newInvoice();
        typeLine(*form, QStringLiteral("Reparación"), QStringLiteral("1"), QStringLiteral("100"),
                 QStringLiteral("21"));
        QVERIFY(form->issue(false));
        const QDate paidOn = QDate::currentDate();
        QVERIFY(form->addPayment({0, paidOn, 50.0, QStringLiteral("Transferencia")}));
        // Two payments of different amounts, 50 in row 0 and 71 in row 1, so that the later checks
        // can tell which one was taken back.
        QVERIFY(form->addPayment({0, paidOn, 71.0, QStringLiteral("Cheque")}));
        QCOMPARE(form->stateLabel()->text(), QStringLiteral("Cobrada"));
        auto *reverse = form->findChild<QPushButton *>("buttonReversePayment");
        QTableWidget *table = form->paymentsTable();
        QVERIFY(!reverse->isEnabled()); // nothing chosen
        // The button follows the current row: it is enabled once a payment that can be reversed is
        // chosen.
        table->setCurrentCell(1, 0);
        QVERIFY(reverse->isEnabled());

        QString asked;
        // Registered before the click because the dialog blocks inside it until it is closed. A
        // modal of another kind is left untouched, and the text asked stays empty, which the check
        // after the click reports.
        onNextModal([&asked](QWidget *modal) {
            auto *dialog = qobject_cast<QInputDialog *>(modal);
            if (!dialog)
                return;
            asked = dialog->labelText();
            dialog->setTextValue(QStringLiteral("Cheque sin fondos"));
            dialog->accept();
        });
        QTest::mouseClick(reverse, Qt::LeftButton);
        QVERIFY2(asked.contains(QStringLiteral("71,00")), qPrintable(asked));
        // The dialog for the reason is the only question; no message box, neither a confirmation
        // nor an error, may have come up besides.
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.texts().join('|')));

        // The history now has three rows: 0 with 50, 1 with 71 struck out, and 2 with the −71 that
        // reverses it. The original amount stays readable and the reason is in the tooltip of its
        // last column.
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->item(1, 1)->text(), Money::format(71.0));
        QVERIFY(table->item(1, 1)->font().strikeOut());
        QVERIFY2(table->item(1, 3)->toolTip().contains(QStringLiteral("Cheque sin fondos")),
                 qPrintable(table->item(1, 3)->toolTip()));
        QVERIFY(!table->item(0, 1)->font().strikeOut());
        QCOMPARE(table->item(2, 1)->text(), Money::format(-71.0));
        // The reversing entry bears the day on which it was made, while its text names the day of
        // the payment it reverses. Here both are today.
        QCOMPARE(table->item(2, 0)->text(), QDate::currentDate().toString("dd/MM/yyyy"));
        QCOMPARE(table->item(2, 3)->text(),
                 QStringLiteral("Anula el cobro del %1: Cheque sin fondos")
                     .arg(paidOn.toString("dd/MM/yyyy")));
        QVERIFY(!table->item(2, 2)->text().isEmpty()); // when and who
        QCOMPARE(form->stateLabel()->text(), QStringLiteral("Cobrada en parte"));
        // What is left to pay is back in the totals: 121 − (50 + 71 − 71) = 71,00.
        QVERIFY(form->totalsLabel()->text().contains(QStringLiteral("71,00")));
        QVERIFY2(m_window->statusBar()->currentMessage().contains(
                     QStringLiteral("pasa de «Cobrada» a «Cobrada en parte»")),
                 qPrintable(m_window->statusBar()->currentMessage()));
        // Row 1 has been reversed already and row 2 is itself a reversal, so the button must stay
        // disabled on both.
        for (const int row : {1, 2}) {
            table->setCurrentCell(row, 0);
            QVERIFY(!reverse->isEnabled());
        }
        // Refused without a reason; the history stays as it was.
        table->setCurrentCell(0, 0);
        QVERIFY(reverse->isEnabled());
        // The method is called directly, without the dialog, to show that the refusal lies in the
        // form's own logic. Row 0 could be reversed, so only the missing reason stops it.
        QVERIFY(!form->reversePayment(0, QString()));
        QVERIFY(messages.texts().join('|').contains(QStringLiteral("Falta el motivo")));
        QCOMPARE(table->rowCount(), 3);
        InvoiceDocument stored;
        QVERIFY(InvoiceDAO::load(form->invoiceId(), stored));
        QCOMPARE(stored.payments.size(), 3);
        // The stored document keeps the three entries and adds them with their signs: 50 + 71 − 71
        // = 50.
        QCOMPARE(stored.paid(), 50.0);
        // The printed invoice lists what was received.
        const InvoiceReport printed = form->report();
        // Unlike the form's table, the report leaves out the reversed payment and its reversal, so
        // only the 50 remains and the 71 is printed as outstanding.
        QCOMPARE(printed.payments.size(), 1);
        QCOMPARE(printed.payments.first().amount, 50.0);
        QCOMPARE(printed.paid, 50.0);
        QCOMPARE(printed.outstanding, 71.0);
    }

    // The dock lists the invoices with their state, filters unpaid and overdue ones and by
    // its heading boxes, refuses to delete an issued one and deletes a draft.
    void theListFiltersAndGuards()
    {
        MessageRecorder messages(QMessageBox::Yes);
        formInvoiceInList *dock = list();
        QVERIFY(dock);
        // An overdue one: issued today, due yesterday, not paid.
        FormInvoice *late = newInvoice();
        typeLine(*late, QStringLiteral("Retrasada"), QStringLiteral("1"), QStringLiteral("10"),
                 QStringLiteral("21"));
        // The due date needs its box ticked to count. It lies a day before the date of issue,
        // which makes the invoice overdue at once.
        late->findChild<QCheckBox *>("checkDueDate")->setChecked(true);
        late->findChild<QDateEdit *>("editDueDate")->setDate(QDate::currentDate().addDays(-1));
        QVERIFY(late->issue(false));
        FormInvoice *draft = newInvoice();
        typeLine(*draft, QStringLiteral("Sin emitir"), QStringLiteral("1"), QStringLiteral("5"),
                 QStringLiteral("21"));
        QVERIFY(draft->saveDraft());
        // The ids are taken now because cleanup() on the following lines deletes both forms; late
        // and draft must not be used after it.
        const int draftId = draft->invoiceId();
        const int lateId = late->invoiceId();
        cleanup();

        // The dock is asked to read the database again, so that the counts below do not depend on
        // when it last refreshed itself.
        dock->reload();
        const int all = dock->model()->rowCount();
        // The list also holds the invoices of the earlier tests, so the count is compared with the
        // database rather than with a fixed number; two are certain, those made here.
        QCOMPARE(all, int(InvoiceDAO::list().size()));
        QVERIFY(all >= 2);
        dock->filterBox()->setCurrentIndex(2); // overdue
        // Exactly one: no earlier test may leave an overdue invoice stored. The same goes for
        // saved drafts, since the filter by state below also expects a single row.
        QCOMPARE(dock->model()->rowCount(), 1);
        QCOMPARE(dock->model()->item(0, 6)->text(), QStringLiteral("Vencida"));
        dock->filterBox()->setCurrentIndex(1); // unpaid: issued, not paid in full
        // The number of unpaid invoices depends on the earlier tests, so the rows are not counted;
        // each one is checked for not being a draft or a paid invoice.
        for (int row = 0; row < dock->model()->rowCount(); ++row)
            QVERIFY(dock->model()->item(row, 6)->text() != QStringLiteral("Borrador") &&
                    dock->model()->item(row, 6)->text() != QStringLiteral("Cobrada"));
        dock->filterBox()->setCurrentIndex(0);
        QCOMPARE(dock->model()->rowCount(), all);
        // Typed in lower case while the cell says "Borrador": the heading's filter ignores case.
        // Column 6 is the state.
        dock->filterHeader()->setFilter(6, QStringLiteral("borrador"));
        // The rows are counted in the view's model, which is where the heading's filter shows, and
        // the check is repeated while events are processed because the filter need not act at
        // once. An empty text brings all the rows back.
        QTRY_COMPARE(dock->findChild<QTableView *>()->model()->rowCount(), 1);
        dock->filterHeader()->setFilter(6, QString());
        QTRY_COMPARE(dock->findChild<QTableView *>()->model()->rowCount(), all);
        // The box's clear button fades out: let it end, as a user's event loop would.
        QVERIFY(finishAnimations());

        dock->selectId(lateId);
        dock->deleteCurrent();
        // Deleting an issued invoice ends in a message, and the load that follows confirms that it
        // is still stored.
        QVERIFY(messages.texts().join('|').contains(QStringLiteral("no se puede borrar")));
        InvoiceDocument still;
        QVERIFY(InvoiceDAO::load(lateId, still));
        dock->selectId(draftId);
        dock->deleteCurrent();
        // The same call on a draft does delete it: load() returns false for an id that is no
        // longer there. Any question asked on the way is answered with yes by the recorder.
        QVERIFY(!InvoiceDAO::load(draftId, still));
    }

    // A stored budget invoiced whole (a line per chapter, then GG and BI) and as an advance of
    // a share of its contract price, both with its client and VAT.
    void aBudgetIsInvoicedWholeOrInPart()
    {
        MessageRecorder messages(QMessageBox::Yes);
        BudgetDocument budget;
        budget.header.type = QStringLiteral("PR");
        budget.header.code = QStringLiteral("PRE-FAC");
        budget.header.title = QStringLiteral("Reforma de cocina");
        budget.header.customerCode = QStringLiteral("C001");
        budget.header.customerName = QStringLiteral("Promociones Tajo, S.A.");
        // The chapter has quantity 1 and price 0 of its own; its amount comes from its children: 2
        // × 100 + 3 × 10,50 = 231,50. The second chapter gives 1 × 68,50.
        BudgetLine first = line(QStringLiteral("C1"), QString(), 1, 0,
                                {line(QStringLiteral("U1"), QStringLiteral("m2"), 2, 100),
                                 line(QStringLiteral("U2"), QStringLiteral("m2"), 3, 10.5)});
        first.title = QStringLiteral("Albañilería");
        BudgetLine second = line(QStringLiteral("C2"), QString(), 1, 0,
                                 {line(QStringLiteral("U3"), QStringLiteral("m2"), 1, 68.5)});
        second.title = QStringLiteral("Pintura");
        budget.lines = {first, second};
        QString why;
        QVERIFY2(BudgetDAO::save(budget, QString(), &why), qPrintable(why));

        // PEM 231,50 + 68,50 = 300,00; GG 13 % 39,00, BI 6 % 18,00: 357,00; VAT 74,97.
        FormInvoice *whole = m_window->invoiceBudget(budget.header.code);
        QVERIFY(whole);
        InvoiceDocument d = whole->document();
        // Two chapters, then GG and BI, in that order: the line at 0 is the first chapter and the
        // line at 3 is BI, 6 % of 300 = 18,00.
        QCOMPARE(d.lines.size(), 4);
        QCOMPARE(d.lines.at(0).amount(), 231.5);
        QCOMPARE(d.lines.at(3).amount(), 18.0);
        QCOMPARE(d.totals().base, 357.0);
        QCOMPARE(d.totals().total, 431.97);
        QCOMPARE(d.header.projectCode, budget.header.code);
        // Saving matters for what follows: only a stored invoice is found by ofBudget(), and it is
        // what makes the next attempt ask first.
        QVERIFY(whole->saveDraft());
        QCOMPARE(InvoiceDAO::ofBudget(budget.header.code).size(), 1);

        // Invoiced already: asked first, and nothing made when the answer is no.
        messages.setAnswer(QMessageBox::No);
        // Answering no gives a null form, so callers of invoiceBudget() must be ready for one.
        QVERIFY(!m_window->invoiceBudget(budget.header.code, 30));
        QVERIFY2(messages.texts().join('|').contains(QStringLiteral("ya tiene una factura")),
                 qPrintable(messages.texts().join('|')));
        messages.setAnswer(QMessageBox::Yes);
        FormInvoice *advance = m_window->invoiceBudget(budget.header.code, 30);
        QVERIFY(advance);
        d = advance->document();
        // An advance is a single line, not a share of each chapter. Its base is 30 % of 357,00 =
        // 107,10; the VAT of 22,491 is rounded to 22,49, and the total is 129,59.
        QCOMPARE(d.lines.size(), 1);
        QVERIFY(d.lines.at(0).description.contains(QStringLiteral("30 %")));
        QCOMPARE(d.totals().base, 107.1);
        QCOMPARE(d.totals().total, 129.59);
        QVERIFY(advance->issue(false));

        // A code that matches no budget gives null as well, like a refused question.
        QVERIFY(!m_window->invoiceBudget(QStringLiteral("NO-EXISTE")));
    }

    // A saved certification is invoiced from its form: the period's execution amount with the
    // budget's GG and BI; once its invoice exists, "Facturar" opens that one, and once issued
    // the certification is invoiced.
    void aCertificationIsInvoicedOnce()
    {
        MessageRecorder messages(QMessageBox::Yes);
        BudgetDocument budget;
        budget.header.type = QStringLiteral("PR");
        budget.header.code = QStringLiteral("PRE-CERT");
        budget.header.title = QStringLiteral("Nave de Tarazona");
        budget.header.customerCode = QStringLiteral("C001");
        budget.header.customerName = QStringLiteral("Promociones Tajo, S.A.");
        budget.header.tax = 21;
        budget.header.state = QStringLiteral("Aceptado");
        budget.header.acceptedAt = QDate(2026, 11, 2);
        const BudgetLine chapter =
            line(QStringLiteral("CAP1"), QString(), 1, 0,
                 {line(QStringLiteral("U1"), QStringLiteral("m3"), 10, 12.35)});
        budget.lines = {chapter};
        QString why;
        QVERIFY2(BudgetDAO::save(budget, QString(), &why), qPrintable(why));
        Certification c;
        c.budgetCode = budget.header.code;
        c.date = QDate(2026, 11, 30);
        c.periodFrom = QDate(2026, 11, 1);
        c.periodTo = QDate(2026, 11, 30);
        // Certifies 4 units at 12,35 of the 10 in the budget. Later in the test the same object is
        // changed to 5 and saved again.
        c.setOrigin(2, QStringLiteral("U1"), 12.35, 4);
        // Saving gives the certification its id, which the form needs to open it and the invoice
        // keeps as its link to it.
        QVERIFY2(CertificationDAO::save(c, &why), qPrintable(why));

        formCertification certification;
        certification.openDocument(QString::number(c.id));
        // 4 × 12,35 = 49,40; GG 13 % 6,42 and BI 6 % 2,96: 58,78; VAT 21 % 12,34.
        FormInvoice *invoice = certification.invoice();
        QVERIFY(invoice);
        const InvoiceDocument d = invoice->document();
        QCOMPARE(d.header.certificationId, c.id);
        // One line for the period's work, then GG and BI. Each is rounded to cents before it is
        // added: 6,422 becomes 6,42 and 2,964 becomes 2,96, so the base is 49,40 + 6,42 + 2,96 =
        // 58,78.
        QCOMPARE(d.lines.size(), 3);
        QVERIFY(d.lines.at(0).description.contains(QStringLiteral("nº 1")));
        QCOMPARE(d.lines.at(0).amount(), 49.4);
        QCOMPARE(d.totals().base, 58.78);
        QCOMPARE(d.totals().total, 71.12);
        // The invoice takes its date of operation from the certification; 30 November is both its
        // date and the end of its period.
        QCOMPARE(d.header.operationOn, QDate(2026, 11, 30));
        // Saved as a draft, then the certification changes: "Facturar" brings the draft up to
        // date (5 × 12,35 = 61,75; GG 8,03, BI 3,71: 73,49).
        QVERIFY(invoice->saveDraft());
        c.setOrigin(2, QStringLiteral("U1"), 12.35, 5);
        QVERIFY2(CertificationDAO::save(c, &why), qPrintable(why));
        // Opened again so that the form works with the 5 units just stored and not with the 4 it
        // read before.
        certification.openDocument(QString::number(c.id));
        // The same pointer: the invoice's open form is found and updated, no second one is made.
        // The new figures are only in the form, hence needsave(), until it is saved or issued.
        QCOMPARE(certification.invoice(), invoice);
        QVERIFY(invoice->needsave());
        QCOMPARE(invoice->document().totals().base, 73.49);
        QVERIFY(messages.texts().join('|').contains(QStringLiteral("puesto al día")));
        QVERIFY(invoice->issue(false));
        QVERIFY(CertificationDAO::isInvoiced(c.id));
        // The tabs are counted before asking once more: an issued invoice is shown in the tab it
        // already has.
        const int count = m_window->workArea()->count();
        QCOMPARE(certification.invoice(), invoice);
        QCOMPARE(m_window->workArea()->count(), count);
    }

    // "Rectificar" on an issued invoice stores a rectifying draft and opens it; issued, it
    // takes the rectifying series and the original shows as rectified when it substitutes it.
    void aRectifyingInvoiceIsMadeFromTheForm()
    {
        MessageRecorder messages(QMessageBox::Yes);
        FormInvoice *form = newInvoice();
        typeLine(*form, QStringLiteral("Tabiquería"), QStringLiteral("3"), QStringLiteral("40"),
                 QStringLiteral("21"));
        QVERIFY(form->issue(false));
        const int originalId = form->invoiceId();
        QVERIFY(form->rectify(RectifyKind::Substitution, QStringLiteral("Precio equivocado")));
        // rectify() tells only whether it worked; the new form is the one it has made current in
        // the work area. Comparing it with the first form makes sure that a new tab was opened.
        auto *rectifying = qobject_cast<FormInvoice *>(m_window->workArea()->currentWidget());
        QVERIFY(rectifying && rectifying != form);
        QVERIFY(rectifying->findChild<QLabel *>("labelInvoiceHeading")
                    ->text()
                    .contains(QStringLiteral("rectificativa")));
        // A substitution starts with the original's line, so only the price has to change: 3 × 35
        // = 105 instead of 3 × 40 = 120.
        QCOMPARE(rectifying->linesTable()->rowCount(), 1);
        rectifying->linesTable()->item(0, 2)->setText(QStringLiteral("35"));
        QVERIFY(rectifying->issue(false));
        InvoiceDocument r;
        QVERIFY(InvoiceDAO::load(rectifying->invoiceId(), r));
        QCOMPARE(r.header.series, QStringLiteral("R"));
        QCOMPARE(r.header.rectifiesId, originalId);
        QCOMPARE(r.totals().base, 105.0);
        InvoiceDocument original;
        // Read from the database: issuing the substitute is what changes the state of the
        // original, with nothing done in the original's own form.
        QVERIFY(InvoiceDAO::load(originalId, original));
        QCOMPARE(original.state(QDate::currentDate()), InvoiceState::Rectified);
    }

    // An exempt line's cause is chosen among E1-E6, each with its meaning; until one is, the
    // invoice is not issued, and the record says the one chosen.
    void anExemptLineRecordsTheCauseChosen()
    {
        MessageRecorder messages(QMessageBox::Yes);
        FormInvoice *form = newInvoice();
        typeLine(*form, QStringLiteral("Alicatado"), QStringLiteral("1"), QStringLiteral("100"),
                 QStringLiteral("21"));
        // An exempt line that has its legal reason in words but no cause chosen, which is exactly
        // the case that must not be issued.
        typeLine(*form, QStringLiteral("Curso de prevención"), QStringLiteral("1"),
                 QStringLiteral("50"), QStringLiteral("0"), 1, QStringLiteral("art. 20.Uno.9º"),
                 QString());
        QTableWidget *lines = form->linesTable();
        // Each row has its own box for the cause, and it is enabled only on the exempt line; on
        // the line with VAT there is nothing to choose.
        auto *charged = qobject_cast<QComboBox *>(lines->cellWidget(0, 6));
        auto *exempt = qobject_cast<QComboBox *>(lines->cellWidget(1, 6));
        QVERIFY(charged && exempt);
        QVERIFY(!charged->isEnabled());
        QVERIFY(exempt->isEnabled());
        // The six causes and one entry more, for a line whose cause has not been chosen yet.
        QCOMPARE(exempt->count(), 7);
        QVERIFY(exempt->itemData(exempt->findData("E4"), Qt::ToolTipRole)
                    .toString()
                    .contains(QStringLiteral("artículos 23 y 24")));
        // The refusal must leave the invoice a draft that can still be corrected: choosing the
        // cause and issuing again works on the same form.
        QVERIFY(!form->issue(false));
        QVERIFY2(messages.texts().last().contains(QStringLiteral("sin su causa")),
                 qPrintable(messages.texts().last()));
        QVERIFY(!form->isIssued());
        exempt->setCurrentIndex(exempt->findData("E4"));
        QCOMPARE(form->document().lines.at(1).exemptCause, QStringLiteral("E4"));
        QVERIFY(form->issue(false));
        InvoiceDocument stored;
        QVERIFY(InvoiceDAO::load(form->invoiceId(), stored));
        QCOMPARE(stored.lines.at(1).exemptCause, QStringLiteral("E4"));
        bool ok = false;
        // The record just written is the last of the list, because records are added at the end as
        // invoices are issued.
        const QByteArray xml = RecordDAO::records(&ok).last().xml;
        QVERIFY2(xml.contains("<sum1:OperacionExenta>E4</sum1:OperacionExenta>"), xml.constData());
        // Taken from the table again instead of reusing the earlier pointer, so the check does not
        // rely on the cell's widget having survived the issue.
        auto *after = qobject_cast<QComboBox *>(form->linesTable()->cellWidget(1, 6));
        QVERIFY(!after->isEnabled());
    }

    // A rectifying invoice's kind is shown with its meaning (R5, for simplified invoices, shown
    // but not offered), starts as chosen when it was made, and is recorded as finally chosen.
    void aRectifyingInvoiceIsRecordedAsTheKindChosen()
    {
        MessageRecorder messages(QMessageBox::Yes);
        FormInvoice *form = newInvoice();
        typeLine(*form, QStringLiteral("Solería"), QStringLiteral("4"), QStringLiteral("30"),
                 QStringLiteral("21"));
        QVERIFY(form->issue(false));
        // isHidden() asks whether the box itself was hidden. isVisible() would be false for every
        // widget here, since the window is never shown.
        QVERIFY(form->findChild<QComboBox *>("comboRectifyType")->isHidden());
        // The third argument is the kind proposed for the new invoice; the form must open with R3
        // and still let the user change it.
        QVERIFY(form->rectify(RectifyKind::Difference, QStringLiteral("Descuento pactado"),
                              QStringLiteral("R3")));
        auto *rectifying = qobject_cast<FormInvoice *>(m_window->workArea()->currentWidget());
        QVERIFY(rectifying && rectifying != form);
        auto *type = rectifying->findChild<QComboBox *>("comboRectifyType");
        QVERIFY(!type->isHidden());
        QCOMPARE(type->currentData().toString(), QStringLiteral("R3"));
        QVERIFY(type->toolTip().contains(QStringLiteral("incobrables")));
        // Single entries of a combo box are enabled or disabled in its model, so the check goes
        // through the item. R5 can be found there but not picked.
        auto *model = qobject_cast<QStandardItemModel *>(type->model());
        QVERIFY(!model->item(type->findData("R5"))->isEnabled());
        QVERIFY(model->item(type->findData("R4"))->isEnabled());
        // Changed from R3 to R1 before issuing, so the stored header and the record show whether
        // the last choice counts or the first one.
        type->setCurrentIndex(type->findData("R1"));
        // A rectification by difference states only the change, hence the negative price: 1 × −10.
        typeLine(*rectifying, QStringLiteral("Descuento"), QStringLiteral("1"),
                 QStringLiteral("-10"), QStringLiteral("21"));
        QVERIFY(rectifying->issue(false));
        InvoiceDocument r;
        QVERIFY(InvoiceDAO::load(rectifying->invoiceId(), r));
        QCOMPARE(r.header.rectifyType, QStringLiteral("R1"));
        bool ok = false;
        QCOMPARE(RecordDAO::records(&ok).last().type, QStringLiteral("R1"));
    }

    // A client without a Spanish NIF comes from its details with its document and country,
    // and the invoice issued to it keeps them.
    void aForeignClientComesWithItsDocument()
    {
        MessageRecorder messages(QMessageBox::Yes);
        ThirdDAO::Data t;
        t.name = QStringLiteral("Bâtiments Garonne SARL");
        t.clientCode = QStringLiteral("C002");
        t.clientState = 2;
        t.countryId = QStringLiteral("FR");
        t.idType = QStringLiteral("02");
        // Written in lower case and with a space on purpose. By the time it reaches the form it
        // must read "FR12345678901", and that form is the one stored with the invoice.
        t.cif = QStringLiteral("fr 12345678901");
        t.address = QStringLiteral("12 rue du Port");
        t.city = QStringLiteral("Toulouse");
        t.createdAt = QDate::currentDate();
        QString why;
        QVERIFY2(ThirdDAO::store(t, &why), qPrintable(why));
        // newInvoice() is of no use here because it chooses the usual client. The form is made
        // after the client is stored, so that its list includes it, and activated() is again
        // emitted by hand.
        FormInvoice *form = m_window->createFormInvoice();
        QComboBox *client = form->findChild<QComboBox *>("comboClient");
        const int index = client->findText(t.name);
        QVERIFY(index >= 0);
        client->setCurrentIndex(index);
        emit client->activated(index);
        QCOMPARE(form->findChild<QComboBox *>("comboClientIdType")->currentData().toString(),
                 QStringLiteral("02"));
        QCOMPARE(form->findChild<QLineEdit *>("editClientCountry")->text(), QStringLiteral("FR"));
        QCOMPARE(form->findChild<QLineEdit *>("editClientTaxCode")->text(),
                 QStringLiteral("FR12345678901"));
        typeLine(*form, QStringLiteral("Estructura"), QStringLiteral("1"), QStringLiteral("900"),
                 QStringLiteral("21"));
        QVERIFY(form->issue(false));
        InvoiceDocument stored;
        QVERIFY(InvoiceDAO::load(form->invoiceId(), stored));
        QCOMPARE(stored.header.customerIdType, QStringLiteral("02"));
        QCOMPARE(stored.header.customerCountry, QStringLiteral("FR"));
        QCOMPARE(stored.header.customerTaxCode, QStringLiteral("FR12345678901"));
    }

    // Regime 14 is offered for a certification invoiced to a public administration only.
    void regime14IsOfferedForACertificationToAPublicBody()
    {
        FormInvoice *form = newInvoice();
        auto *regime = form->findChild<QComboBox *>("comboRegime");
        auto *model = qobject_cast<QStandardItemModel *>(regime->model());
        // The entry exists in the list whatever the client is; what changes is whether it can be
        // chosen. This first form has a private client and no certification, so it is disabled and
        // "01" stays selected.
        const int publicWorks = regime->findData("14");
        QVERIFY(publicWorks >= 0);
        QVERIFY(!model->item(publicWorks)->isEnabled());
        QCOMPARE(regime->currentData().toString(), QStringLiteral("01"));

        ThirdDAO::Data t;
        t.name = QStringLiteral("Ayuntamiento de Toledo");
        t.clientCode = QStringLiteral("C003");
        t.clientState = 2;
        t.cif = QStringLiteral("P4516800B");
        // The mark that makes this client a public administration. Together with the link to a
        // certification set on the draft below, it is what opens regime 14.
        t.publicBody = true;
        t.address = QStringLiteral("Plaza del Consistorio 1");
        t.city = QStringLiteral("Toledo");
        t.createdAt = QDate::currentDate();
        QString why;
        QVERIFY2(ThirdDAO::store(t, &why), qPrintable(why));
        // The draft is built by hand and never saved, so the certification's id only has to be
        // present for the form to treat the invoice as one of a certification.
        InvoiceDocument certified = InvoiceDrafts::blank(QDate::currentDate());
        certified.header.customerCode = t.clientCode;
        certified.header.customerName = t.name;
        certified.header.certificationId = 1;
        FormInvoice *other = m_window->createFormInvoice();
        other->startFrom(certified);
        auto *offered = other->findChild<QComboBox *>("comboRegime");
        auto *offeredModel = qobject_cast<QStandardItemModel *>(offered->model());
        QVERIFY(offeredModel->item(offered->findData("14"))->isEnabled());
        offered->setCurrentIndex(offered->findData("14"));
        QCOMPARE(other->document().header.regime, QStringLiteral("14"));
        QVERIFY(offered->toolTip().contains(QStringLiteral("Administración Pública")));
    }

    // An issued invoice cancelled from its form: "Anulada", nothing more to cancel or rectify;
    // then the ribbon's check says the records are whole and its export writes them.
    void anInvoiceIsCancelledAndItsRecordsCheckedAndExported()
    {
        MessageRecorder messages(QMessageBox::Yes);
        FormInvoice *form = newInvoice();
        typeLine(*form, QStringLiteral("Solado"), QStringLiteral("2"), QStringLiteral("50"),
                 QStringLiteral("21"));
        QVERIFY(form->issue(false));
        auto *cancel = form->findChild<QPushButton *>("buttonCancelInvoice");
        QVERIFY(cancel->isEnabled());
        // Cancelling needs a reason, passed here directly instead of being typed in a dialog.
        QVERIFY(form->cancelIssued(QStringLiteral("Cliente equivocado")));
        QCOMPARE(form->stateLabel()->text(), QStringLiteral("Anulada"));
        QVERIFY(!cancel->isEnabled());
        QVERIFY(!form->findChild<QPushButton *>("buttonRectify")->isEnabled());
        // The disabled button is not the only guard: a second direct call returns false and says
        // that the invoice is cancelled already.
        QVERIFY(!form->cancelIssued(QStringLiteral("Otra vez")));
        QVERIFY2(messages.texts().join('|').contains("ya está anulada"),
                 qPrintable(messages.texts().join('|')));

        auto *check = m_window->findChild<QAction *>("actionCheckRecords");
        QVERIFY(check);
        // Messages have come up already in this test, so they are counted before the check, which
        // must add exactly one.
        const int before = messages.messages().size();
        // The check goes over the records that the whole run has written so far. It can only find
        // them complete while the test that deletes records comes after this one.
        check->trigger();
        QCOMPARE(messages.messages().size(), before + 1);
        QVERIFY2(messages.messages().last().text.contains("Los registros están completos"),
                 qPrintable(messages.messages().last().text));
        QCOMPARE(messages.messages().last().icon, QMessageBox::Information);

        QTemporaryDir dir;
        const QString file = dir.filePath("registros.xml");
        // Answers the question for a file name with this path and keeps the requests made. It has
        // to stay in scope until the export has run.
        FileAnswer answer(file);
        // Takes the place of the dialog that asks for the period. From today to today is enough
        // because this invoice and its cancellation were made today; returning true accepts the
        // period. The handler is taken away right after the export so that it does not answer for
        // other tests.
        Prompts::setPeriodHandler([](QDate *from, QDate *to) {
            *from = QDate::currentDate();
            *to = QDate::currentDate();
            return true;
        });
        m_window->findChild<QAction *>("actionExportRecords")->trigger();
        Prompts::setPeriodHandler({});
        QCOMPARE(answer.requests().size(), 1);
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray xml = written.readAll();
        InvoiceDocument cancelled;
        QVERIFY(InvoiceDAO::load(form->invoiceId(), cancelled));
        // The number must stand in the element for cancelled invoices, which shows that the
        // cancellation was exported and not only the original issue.
        QVERIFY2(xml.contains("<sum1:NumSerieFacturaAnulada>" +
                              Invoices::fullNumber(cancelled.header).toUtf8() +
                              "</sum1:NumSerieFacturaAnulada>"),
                 xml.constData());
    }

    // The window sends the records in the background and says how many wait and why; the
    // invoice shows what the tax agency answered for its records, and a refused one is
    // corrected from there by the next record (here against the tests' stand-in of the
    // agency's service).
    void theAgencysAnswerIsShownOnTheInvoice()
    {
        if (agencyDocuments().isEmpty())
            QSKIP("The tax agency's schemas are not here: set CUADRIX_AEAT_DIR");
        TestCertificates certificates;
        QString why;
        QVERIFY2(certificates.make(&why), qPrintable(why));
        AgencyStandIn agency;
        AgencyStandIn::Step normal;
        normal.wait = 0;
        agency.setNormal(normal);
        QVERIFY2(agency.start(certificates, &why), qPrintable(why));
        // The asterisk applies the refusal to whatever number arrives, so it need not be known
        // which number this invoice will get.
        agency.answerNumber(QStringLiteral("*"), QStringLiteral("Incorrecto"), 1104,
                            QStringLiteral("El NIF del destinatario no está identificado"));
        RecordSender::Service service;
        service.url = agency.url();
        service.trusted = {certificates.ca};
        // Without a certificate the records wait, and the status bar says why.
        TestCertificates::forgetFirmCertificate();
        m_window->startSending(service);
        m_window->sender()->setRetryDelay(100);
        MessageRecorder messages(QMessageBox::Yes);
        FormInvoice *form = newInvoice();
        typeLine(*form, QStringLiteral("Pintura"), QStringLiteral("1"), QStringLiteral("800"),
                 QStringLiteral("21"));
        QVERIFY(form->issue(false));
        // Sending runs in the background, so the text is checked repeatedly while events are
        // processed instead of once.
        QTRY_VERIFY2(m_window->sendingText().contains("para enviarse a la AEAT: no se puede usar "
                                                      "el certificado electrónico"),
                     qPrintable(m_window->sendingText()));
        QVERIFY2(form->agencyLabel()->text().contains("Pendiente de envío a la AEAT"),
                 qPrintable(form->agencyLabel()->text()));

        // With it, they go: this invoice's record is refused, and the form offers to correct it.
        QVERIFY(
            certificates.useAsFirmCertificate(certificates.clientPkcs12, certificates.password));
        // Asks for a sending now instead of waiting for the next attempt, as the certificate has
        // just become available.
        m_window->sender()->sendNow();
        QTRY_VERIFY2_WITH_TIMEOUT(
            form->agencyLabel()->text().contains(
                "Rechazado por la AEAT: 1104 El NIF del destinatario no está identificado"),
            qPrintable(m_window->sendingText() + '\n' + agency.invalid().join('\n')), 30000);
        QVERIFY2(m_window->sendingText().contains("rechazado(s) por la AEAT"),
                 qPrintable(m_window->sendingText()));
        QVERIFY(!form->correctButton()->isHidden());

        // The refusal is lifted before the click; otherwise the correcting record would be
        // rejected like the first.
        agency.forgetNumberAnswers();
        QTest::mouseClick(form->correctButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(form->agencyLabel()->text().contains("Aceptado por la AEAT (CSV"),
                                 30000);
        QVERIFY2(form->agencyLabel()->text().contains("subsanado por el registro"),
                 qPrintable(form->agencyLabel()->text()));
        QVERIFY(form->correctButton()->isHidden());
        // The correction travels as a new record marked as amending an earlier one, with "X" for
        // the earlier rejection. It is the last to arrive, so the last arrival is the one to look
        // at.
        QCOMPARE(agency.arrivals().last().amends, QStringLiteral("S"));
        QCOMPARE(agency.arrivals().last().afterRejection, QStringLiteral("X"));
        QVERIFY2(agency.invalid().isEmpty(), qPrintable(agency.invalid().join('\n')));
        TestCertificates::forgetFirmCertificate();
        m_window->leaveCompany();
        m_window->setCompany(QStringLiteral("Reformas Almagro, S.L."));
    }

    // A break at the end of the records (the last one deleted behind the program) is told
    // before the invoice goes out, with the question whether to issue it now: cancelled, it
    // stays a draft, and the next "Emitir" issues it (the break was told); answered yes, it goes
    // out at once. Either way it is chained after the last record written. (Last: it leaves the
    // company's records broken.)
    void aBreakInTheRecordsIsToldBeforeIssuing()
    {
        // Cancel is the answer for the whole first half. The second "Emitir" succeeds under it,
        // which shows that the question was not asked again.
        MessageRecorder messages(QMessageBox::Cancel);
        FormInvoice *first = newInvoice();
        typeLine(*first, QStringLiteral("Tabique"), QStringLiteral("1"), QStringLiteral("80"),
                 QStringLiteral("21"));
        // Saved before the record is deleted, so the draft exists on its own and only issuing
        // meets the break.
        QVERIFY(first->saveDraft());
        DatabaseProbe probe(Companies::databasePath(Connections::companyName()));
        // Dropped before the first deletion so that the DELETE statements below go through. It is
        // not put back, which is one more reason to keep this test last.
        QVERIFY(probe.exec("DROP TRIGGER INVOICERECORD_KEPT_DELETE"));
        auto deleteLast = [&] {
            return probe.exec("DELETE FROM INVOICERECORD WHERE POSITION = (SELECT MAX(POSITION) "
                              "FROM INVOICERECORD)");
        };
        // The last position is read before deleting, because the message must name it and the new
        // positions are reckoned from it.
        const int end = probe.scalar("SELECT MAX(POSITION) FROM INVOICERECORD").toInt();
        QVERIFY(end > 0);
        QVERIFY(deleteLast());
        // Collects only the messages about the end of the chain. The recorder keeps those of the
        // whole test, so the count runs on: 1 after the first attempt, still 1 after the second,
        // and 2 after the other invoice.
        auto breaks = [&] {
            QList<Prompts::Message> told;
            for (const Prompts::Message &m : messages.messages()) {
                if (m.text.contains("el final de la cadena"))
                    told.append(m);
            }
            return told;
        };

        QVERIFY(!first->issue(false));
        QVERIFY(!first->isIssued());
        QCOMPARE(breaks().size(), 1);
        const Prompts::Message asked = breaks().first();
        QCOMPARE(asked.icon, QMessageBox::Warning);
        QVERIFY2(asked.text.contains(QStringLiteral("falta el registro %1").arg(end)),
                 qPrintable(asked.text));
        QCOMPARE(asked.informativeText, QStringLiteral("¿Emitir la factura ahora?"));
        QVERIFY(first->issue(false));
        QVERIFY(first->isIssued());
        QCOMPARE(breaks().size(), 1);
        // The position of the deleted record is not used again. If the last was 20, 20 is deleted
        // and 19 remains, yet this invoice's record gets 21.
        QCOMPARE(probe.scalar(QStringLiteral("SELECT POSITION FROM INVOICERECORD WHERE "
                                             "INVOICE_ID = %1")
                                  .arg(first->invoiceId())),
                 QVariant(end + 1));

        // Another one: answered yes, issued in the same "Emitir".
        QVERIFY(deleteLast());
        messages.setAnswer(QMessageBox::Yes);
        FormInvoice *second = newInvoice();
        typeLine(*second, QStringLiteral("Tabique"), QStringLiteral("2"), QStringLiteral("80"),
                 QStringLiteral("21"));
        QVERIFY(second->issue(false));
        QVERIFY(second->isIssued());
        QCOMPARE(breaks().size(), 2);
        QCOMPARE(probe.scalar(QStringLiteral("SELECT POSITION FROM INVOICERECORD WHERE "
                                             "INVOICE_ID = %1")
                                  .arg(second->invoiceId())),
                 QVariant(end + 2));
    }
};

// Supplies the program's main function for this class. The class is declared in a source file, so
// the moc output has to be included after it; without that line its signals and slots would not
// link.
CUADRIX_TEST_MAIN(TestInvoiceForms)
#include "tst_invoiceforms.moc"
