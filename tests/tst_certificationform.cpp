/*
 * Drives the budget and certification windows against a real company database and checks both what
 * the widgets show and what is stored. initTestCase makes one company and one client for the whole
 * run, and init empties the budget and certification tables, so a test starts by storing its own
 * budget with works() and store(). Forms are then opened by code or id, edited through their
 * widgets, saved, and read back through the data classes. Invoices go in as plain SQL through
 * DatabaseProbe, on the same database file. The last test follows a certification through the
 * report to a PDF.
 */
#include "budgetfixtures.h"
#include "databaseprobe.h"
#include "dialogs.h"
#include "invoicefixtures.h"
#include "testmain.h"
#include "ui_formbudget.h"

#include "core/base/money.h"
#include "core/budget/measuremodel.h"
#include "core/budget/treemodel.h"
#include "core/data/budgetdao.h"
#include "core/data/certificationdao.h"
#include "core/data/connections.h"
#include "core/data/enterprisedao.h"
#include "core/data/picture.h"
#include "core/data/thirddao.h"
#include "core/report/certificationreport.h"
#include "ui/billing/certificationlist.h"
#include "ui/billing/formcertification.h"
#include "ui/budget/formbudget.h"
#include "ui/budget/measuresheet.h"
#include "ui/report/certificationreportdocument.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace cuadrix::test;

namespace {
// Stored by initTestCase and looked for again on the first page of the PDF, so both sides take it
// from here.
const char firmName[] = "Reformas Moncayo S.L.";

// The probes open the file behind the open company connection, so openTestCompany has to have run
// first.
QString companyPath()
{
    return Connections::company().databaseName();
}

// Two chapters: the first with `many` units of work of 10 m2 at 12,35 €, the second with one
// of 3 ud at 100 €. The first unit of work is at place 2.
BudgetDocument works(const QString &code, int many, bool accepted)
{
    BudgetDocument d;
    d.header.type = "PR";
    d.header.code = code;
    d.header.title = "Nave de Tarazona";
    d.header.customerCode = "CLI9";
    d.header.customerName = "Juana López Sanz";
    d.header.projectTitle = "Nave en el polígono";
    d.header.tax = 21;
    d.header.state = accepted ? "Aceptado" : "Enviado";
    // An accepted budget gets a fixed date, so that a test can compare it with the one read back;
    // otherwise the date stays null.
    if (accepted)
        d.header.acceptedAt = QDate(2026, 11, 2);
    QVector<BudgetLine> first;
    for (int i = 1; i <= many; ++i)
        first.append(line(QStringLiteral("U%1").arg(i), "m2", 10, 12.35));
    // A line's place counts the chapters too, in the order they are listed: with many = 2, CAP1 is
    // 1, U1 and U2 are 2 and 3, CAP2 is 4 and V1 is 5. The setOrigin calls in the tests rely on
    // this.
    d.lines = {line("CAP1", QString(), 1, 0, first),
               line("CAP2", QString(), 1, 0, {line("V1", "ud", 3, 100)})};
    return d;
}

// Takes a copy, so that what saving changes in the document does not reach the caller's. A save
// that fails marks the test as failed, with the reason the data class gave.
void store(BudgetDocument document)
{
    QString problem;
    QVERIFY2(BudgetDAO::save(document, QString(), &problem), qPrintable(problem));
}

QString pdfText(const QString &file, int page)
{
    // The same number as first and last page limits the text to one page, -layout keeps the
    // columns side by side and the final dash sends the text to standard output. If the tool fails
    // the whole run is aborted, since there would be nothing to compare.
    QProcess p;
    p.start("pdftotext",
            {"-layout", "-f", QString::number(page), "-l", QString::number(page), file, "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qFatal("pdftotext failed on %s", qPrintable(file));
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString &file)
{
    // Gives 0 when pdfinfo cannot run or prints no page count, which the caller's check for at
    // least two pages turns into a failure.
    QProcess p;
    p.start("pdfinfo", {file});
    p.waitForFinished(60000);
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    const QRegularExpressionMatch m = QRegularExpression("Pages:\\s+(\\d+)").match(info);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}
} // namespace

// Certifications through the window: the budget form's acceptance ("Aceptado" dates it) and its
// lock once certified, the certification form (what was executed typed or measured, the next
// one from the last, an invoiced one read-only) and its PDF, read with pdftotext.
class TestCertificationForm : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this once, before the first test. The client's code CLI9 is the one works()
    // puts in the budgets' headers, and the firm's name is looked for in the PDF.
    void initTestCase()
    {
        openTestCompany("B70000007");
        EnterpriseDAO::Data company;
        company.name = firmName;
        company.cif = "B70000007";
        company.address = "Calle del Cierzo, 4";
        company.postcode = "50500";
        company.city = "Tarazona";
        // The logo is a plain coloured rectangle painted here, so the test needs no picture file.
        QImage logo(300, 120, QImage::Format_ARGB32);
        logo.fill(QColor(31, 59, 99));
        company.logo1 = encodePicture(logo);
        QVERIFY(EnterpriseDAO::insertDetails(Connections::company(), company, "test details:"));
        ThirdDAO::Data client;
        client.name = "Juana López Sanz";
        client.cif = "12345678Z";
        client.clientState = 2;
        client.clientCode = "CLI9";
        client.city = "Zaragoza";
        QVERIFY(ThirdDAO::create(client));
    }

    // QtTest calls this before each test function, and again before each row of a data-driven one,
    // so the rows can all store their budget under the same code.
    void init()
    {
        DatabaseProbe probe(companyPath());
        for (const char *table : {"SALEPROPOSAL", "SALEPROPOSALDATA", "SALEPROPOSALMEASURE",
                                  "CERTIFICATION", "CERTIFICATIONLINE", "CERTIFICATIONMEASURE"})
            QVERIFY(probe.exec(QStringLiteral("DELETE FROM %1").arg(table)));
        // Draft invoices have number 0 and go; an issued one keeps its row, such as number 7 from
        // anInvoicedCertificationOpensReadOnly.
        QVERIFY(probe.exec("DELETE FROM SALEDOCUMENT WHERE NUMBER = 0"));
    }

    // Choosing "Aceptado" dates the acceptance, the save stores it and the certifications'
    // tab appears; leaving the state again clears it.
    void acceptingABudget()
    {
        store(works("P1", 2, false));
        formBudget form(QString(), 0);
        form.openDocument("P1");
        QVERIFY(!form.certificationsShown());
        QComboBox *state = form.form()->comboState;
        // Setting the text makes the combo box send its change signals, as a choice by hand does.
        // The date must be there at once, before any save.
        state->setCurrentText(formBudget::acceptedState());
        QCOMPARE(form.acceptedAt(), QDate::currentDate());
        auto *label = form.findChild<QLabel *>("labelAcceptedAt");
        QVERIFY(label);
        QCOMPARE(label->text(),
                 QStringLiteral("Aceptado el %1")
                     .arg(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))));
        form.save();
        QVERIFY(form.lastSaveSucceeded());
        BudgetDAO::Data stored;
        QVERIFY(BudgetDAO::readByCode("P1", stored));
        QCOMPARE(stored.acceptedAt, QDate::currentDate());
        QCOMPARE(stored.state, QStringLiteral("Aceptado"));
        QVERIFY(form.certificationsShown());
        state->setCurrentText("Rechazado");
        QVERIFY(form.acceptedAt().isNull());
        // isHidden() tells whether the label itself was hidden. The form is not shown in this
        // test, so isVisible() would be false in either state.
        QVERIFY(label->isHidden());
    }

    // A budget stored with the state «Aprobado» must open as «Aceptado» with its stored date, 2
    // November 2026, not today's. Being accepted brings the certifications' tab, but without a
    // certification the lines stay open to change.
    void aStoredApprovedBudgetReadsAsAccepted()
    {
        BudgetDocument d = works("P2", 1, true);
        d.header.state = "Aprobado";
        store(d);
        formBudget form(QString(), 0);
        form.openDocument("P2");
        QCOMPARE(form.form()->comboState->currentText(), QStringLiteral("Aceptado"));
        QCOMPARE(form.acceptedAt(), QDate(2026, 11, 2));
        QVERIFY(form.certificationsShown());
        QVERIFY(!form.linesLocked());
    }

    // Once certified, the lines are read-only and the budget stays accepted.
    void aCertifiedBudgetKeepsItsLinesAndItsState()
    {
        store(works("P3", 2, true));
        Certification c;
        c.budgetCode = "P3";
        // Place 2 is U1: 4 of its 10 m2 are executed to origin, at 12,35.
        c.setOrigin(2, "U1", 12.35, 4);
        QString problem;
        QVERIFY2(CertificationDAO::save(c, &problem), qPrintable(problem));
        formBudget form(QString(), 0);
        form.openDocument("P3");
        QVERIFY(form.linesLocked());
        auto *notice = form.findChild<QLabel *>("labelLinesLocked");
        QVERIFY(notice && !notice->isHidden());
        // Row 0 under row 0 is U1, the first line of CAP1.
        const QModelIndex quantity =
            form.lineModel()->index(0, BudgetColumn::Quantity, form.lineModel()->index(0, 0));
        QVERIFY(!(form.lineModel()->flags(quantity) & Qt::ItemIsEditable));
        // The missing flag keeps a view from opening an editor; setData has to refuse as well,
        // since code can call it without asking for the flags.
        QVERIFY(!form.lineModel()->setData(quantity, 99.0));
        QCOMPARE(form.certificationList()->count(), 1);
        MessageRecorder messages;
        // The refused state goes back to «Aceptado» with a single message: putting it back must
        // not set off a second one. The recorder has to exist before the change to catch it.
        form.form()->comboState->setCurrentText("Rechazado");
        QCOMPARE(form.form()->comboState->currentText(), QStringLiteral("Aceptado"));
        QCOMPARE(messages.messages().size(), 1);
        QVERIFY(messages.texts().join(' ').contains("certificaciones"));
        // The header still saves.
        form.form()->editTitle->setText("Nave de Tarazona, fase 1");
        form.save();
        QVERIFY(form.lastSaveSucceeded());
    }

    // A budget whose stored chapter prices are not their lines' sums (as an import may leave
    // them) still saves its header once certified: a chapter's price is its lines'.
    void aCertifiedImportSavesItsHeader()
    {
        BudgetDocument d = works("P10", 2, true);
        // The lines of CAP1 add up to 2 × 123,50 = 247, so this price does not agree with them.
        d.lines[0].unitPrice = 999.99;
        store(d);
        Certification c;
        c.budgetCode = "P10";
        c.setOrigin(2, "U1", 12.35, 1);
        QString problem;
        QVERIFY2(CertificationDAO::save(c, &problem), qPrintable(problem));
        formBudget form(QString(), 0);
        form.openDocument("P10");
        QVERIFY(form.linesLocked());
        MessageRecorder messages;
        form.form()->editTitle->setText("Nave de Tarazona, fase 2");
        form.save();
        QVERIFY2(form.lastSaveSucceeded(), qPrintable(messages.texts().join('|')));
        BudgetDAO::Data stored;
        QVERIFY(BudgetDAO::readByCode("P10", stored));
        QCOMPARE(stored.title, QString("Nave de Tarazona, fase 2"));
    }

    // The open budget hears of its first certification, and of its last one removed.
    void anOpenBudgetLocksWhenCertified()
    {
        store(works("P9", 2, true));
        formBudget form(QString(), 0);
        form.openDocument("P9");
        QVERIFY(!form.linesLocked());
        // A second window makes the certification while the budget stays open. The test neither
        // reopens the budget's form nor tells it anything.
        formCertification certification;
        QVERIFY(certification.newCertification("P9"));
        certification.tree()->topLevelItem(0)->child(0)->setText(formCertification::Origin, "2");
        certification.save();
        QVERIFY(certification.lastSaveSucceeded());
        QVERIFY(form.linesLocked());
        QCOMPARE(form.certificationList()->count(), 1);
        QString problem;
        // Removed through the data class and not through a window, so the open budget has to
        // follow the stored change itself.
        QVERIFY2(CertificationDAO::remove(certification.certification().id, &problem),
                 qPrintable(problem));
        QVERIFY(!form.linesLocked());
        QCOMPARE(form.certificationList()->count(), 0);
    }

    // Typing "A origen" works the line, its chapter and the totals out again; above the
    // budgeted quantity the cells turn to the warning colour with the excess in their tip.
    void typingWhatWasExecuted_data()
    {
        // Amounts are at 12,35 and rounded to cents: 4,5 gives 55,575, shown as 55,58, and 12,5
        // gives 154,375, shown as 154,38. Exactly 10 is the whole budgeted quantity and brings no
        // warning; a text that is no number counts as 0.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("origin");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("exceeds");
        QTest::newRow("part of it") << "4,5" << 4.5 << Money::format(55.58) << false;
        QTest::newRow("all of it") << "10" << 10.0 << Money::format(123.5) << false;
        QTest::newRow("more") << "12,5" << 12.5 << Money::format(154.38) << true;
        QTest::newRow("not a number") << "mucho" << 0.0 << Money::format(0) << false;
    }
    void typingWhatWasExecuted()
    {
        QFETCH(QString, typed);
        QFETCH(double, origin);
        QFETCH(bool, exceeds);
        store(works("P4", 2, true));
        formCertification form;
        QVERIFY(form.newCertification("P4"));
        QVERIFY(form.needsave());
        QTreeWidget *tree = form.tree();
        QTreeWidgetItem *chapter = tree->topLevelItem(0);
        QTreeWidgetItem *u1 = chapter->child(0);
        QVERIFY(u1->flags() & Qt::ItemIsEditable);
        QVERIFY(!(chapter->flags() & Qt::ItemIsEditable));
        u1->setText(formCertification::Origin, typed);
        QCOMPARE(form.certification().originOf(2), origin);
        // U2 has nothing executed, so the chapter's amount equals U1's. QTEST takes the expected
        // value straight from the data row, which is why "amount" is not fetched above.
        QTEST(u1->text(formCertification::OriginAmount), "amount");
        QTEST(chapter->text(formCertification::OriginAmount), "amount");
        // What was typed is replaced by the number as the program writes it, so «mucho» becomes
        // the text for 0.
        QCOMPARE(u1->text(formCertification::Origin), Money::number(origin, Money::maxDecimals));
        // A cell without a colour of its own gives a default brush, whose colour is black but
        // whose style is NoBrush, so the colour alone would not tell a warned cell from a plain
        // one.
        const bool warned = u1->foreground(formCertification::Origin).color() != QColor() &&
                            u1->foreground(formCertification::Origin).style() != Qt::NoBrush;
        QCOMPARE(warned, exceeds);
        QCOMPARE(u1->toolTip(formCertification::Origin).contains("Supera"), exceeds);
        form.save();
        QVERIFY(form.lastSaveSucceeded());
        QVERIFY(!form.needsave());
        QCOMPARE(form.certification().number, 1);
        QCOMPARE(CertificationDAO::list("P4").size(), 1);
    }

    // The executed work measured under the tree: the sheet's total is the quantity to origin,
    // saved and read back with its rows; a quantity typed over it drops it.
    void measuringWhatWasExecuted()
    {
        store(works("P8", 2, true));
        formCertification form;
        QVERIFY(form.newCertification("P8"));
        form.show();
        QTreeWidgetItem *chapter = form.tree()->topLevelItem(0);
        // A chapter has no quantity of its own to measure: the sheet is hidden on it and appears
        // when a unit of work is selected.
        form.tree()->setCurrentItem(chapter);
        QVERIFY(form.measureSheet()->isHidden());
        QTreeWidgetItem *u1 = chapter->child(0);
        form.tree()->setCurrentItem(u1);
        QVERIFY(!form.measureSheet()->isHidden());
        MeasureModel *sheet = form.measureSheet()->model();
        QVERIFY(sheet->setData(sheet->index(0, MeasureModel::Comment), "Nave norte"));
        QVERIFY(sheet->setData(sheet->index(0, MeasureModel::Units), 2));
        QVERIFY(sheet->setData(sheet->index(0, MeasureModel::Length), 1.255));
        // Row 1 takes data without a call to add it, and its missing dimensions do not make it 0:
        // 3 units count as 3. Rounding falls on the row's product; rounding 1,255 to 1,26 first
        // would give 2,52.
        QVERIFY(sheet->setData(sheet->index(1, MeasureModel::Units), 3));
        // 2 × 1,255 is 2,51 at the sheet's two decimals; with 3 more, 5,51.
        QCOMPARE(form.certification().originOf(2), 5.51);
        QCOMPARE(u1->text(formCertification::Origin), Money::number(5.51, Money::maxDecimals));
        // 5,51 × 12,35 is 68,0485, which rounds to 68,05.
        QCOMPARE(u1->text(formCertification::OriginAmount), Money::format(68.05));
        form.save();
        QVERIFY(form.lastSaveSucceeded());
        Certification back;
        QVERIFY(CertificationDAO::load(form.certification().id, back));
        QCOMPARE(back.line(2)->measures.size(), 2);
        QCOMPARE(back.line(2)->measures.first().comment, QString("Nave norte"));
        QCOMPARE(back.originOf(2), 5.51);

        formCertification opened;
        opened.openDocument(QString::number(back.id));
        opened.show();
        QTreeWidgetItem *again = opened.tree()->topLevelItem(0)->child(0);
        opened.tree()->setCurrentItem(again);
        QCOMPARE(opened.measureSheet()->model()->rows().size(), 2);
        // A typed quantity has no rows behind it: keeping the old ones would leave a sheet adding
        // up to 5,51 beside a quantity of 7.
        again->setText(formCertification::Origin, "7");
        QCOMPARE(opened.certification().originOf(2), 7.0);
        QVERIFY(opened.certification().line(2)->measures.isEmpty());
        QVERIFY(opened.needsave());
    }

    // A second certification starts where the first left off: its current quantities are 0.
    void theNextStartsFromTheLast()
    {
        store(works("P5", 2, true));
        Certification first;
        first.budgetCode = "P5";
        // The next certification's period has to begin on the day after this one, 1 December.
        first.periodTo = QDate(2026, 11, 30);
        first.setOrigin(2, "U1", 12.35, 4);
        QString problem;
        QVERIFY(CertificationDAO::save(first, &problem));
        formCertification form;
        QVERIFY(form.newCertification("P5"));
        QTreeWidgetItem *u1 = form.tree()->topLevelItem(0)->child(0);
        // Origin and previous both show 4, so the current quantity is 4 − 4 = 0, and so is its
        // amount.
        QCOMPARE(u1->text(formCertification::Origin), Money::number(4, Money::maxDecimals));
        QCOMPARE(u1->text(formCertification::Previous), Money::number(4, Money::maxDecimals));
        QCOMPARE(u1->text(formCertification::CurrentAmount), Money::format(0));
        QCOMPARE(form.certification().periodFrom, QDate(2026, 12, 1));
        form.save();
        QCOMPARE(form.certification().number, 2);
    }

    // An invoiced certification is shown as it was billed: nothing in it can be changed.
    void anInvoicedCertificationOpensReadOnly_data()
    {
        QTest::addColumn<int>("invoiceNumber"); // 0: a draft invoice
        QTest::newRow("draft") << 0;
        QTest::newRow("issued") << 7;
    }
    // A number above 0 is what locks the certification: with a draft invoice the lines and the
    // save button stay in use and isInvoiced() is false.
    void anInvoicedCertificationOpensReadOnly()
    {
        QFETCH(int, invoiceNumber);
        store(works("P7", 2, true));
        Certification c;
        c.budgetCode = "P7";
        c.setOrigin(2, "U1", 12.35, 4);
        QString problem;
        QVERIFY(CertificationDAO::save(c, &problem));
        DatabaseProbe probe(companyPath());
        const QString columns =
            QStringLiteral("TYPE, CODE, TITLE, CUSTOMER_CODE, CUSTOMER_NAME, NUMBER, "
                           "CERTIFICATION_ID");
        // %1 stands twice, so the number goes into both the invoice's code and its NUMBER; %2 ties
        // the invoice to the certification.
        const QString values = QStringLiteral("'FA', 'F-%1', 'Factura', 'CLI9', 'Juana', %1, %2")
                                   .arg(invoiceNumber)
                                   .arg(c.id);
        // An issued one goes in with its record, as the database wants.
        const QStringList rows =
            invoiceNumber > 0
                ? issuedBySql(900 + c.id, columns, values)
                : QStringList{QStringLiteral("INSERT INTO SALEDOCUMENT (%1) VALUES (%2)")
                                  .arg(columns, values)};
        for (const QString &sql : rows)
            QVERIFY(probe.exec(sql));
        formCertification form;
        form.openDocument(QString::number(c.id));
        QVERIFY(form.isEditMode());
        const bool issued = invoiceNumber > 0;
        QCOMPARE(form.isInvoiced(), issued);
        QTreeWidgetItem *u1 = form.tree()->topLevelItem(0)->child(0);
        QCOMPARE(bool(u1->flags() & Qt::ItemIsEditable), !issued);
        auto *notice = form.findChild<QLabel *>("labelInvoiced");
        QVERIFY(notice);
        QCOMPARE(notice->isHidden(), !issued);
        QCOMPARE(form.findChild<QPushButton *>("buttonSave")->isEnabled(), !issued);
    }

    // The PDF: the firm, the client and the work, the lines under a head that repeats on
    // every page, the chapters and the totals, and "Página N de M".
    void thePdfSaysWhatTheReportSays()
    {
        // Seventy units of work, at places 2 to 71, are enough to take the report past one page.
        store(works("P6", 70, true));
        Certification c;
        c.budgetCode = "P6";
        c.date = QDate(2026, 12, 21);
        c.periodFrom = QDate(2026, 12, 1);
        c.periodTo = QDate(2026, 12, 20);
        // Code and price are left out, yet the amounts below come out at 12,35, the budget's
        // price. U1's 12,5 is more than its budgeted 10 and is still saved.
        for (int place = 2; place <= 71; ++place)
            c.setOrigin(place, QString(), 0, place == 2 ? 12.5 : 5);
        QString problem;
        QVERIFY2(CertificationDAO::save(c, &problem), qPrintable(problem));
        CertificationReport report;
        QVERIFY2(CertificationReport::fromStored(c.id, &report, &problem), qPrintable(problem));
        QTemporaryDir dir;
        const QString file = dir.filePath("certificacion.pdf");
        QVERIFY2(CertificationReportDocument::writePdf(report, file, &problem),
                 qPrintable(problem));
        const int pages = pdfPages(file);
        QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
        const QString first = pdfText(file, 1);
        for (const QString &expected :
             {QString(firmName), QStringLiteral("Juana López Sanz"),
              QStringLiteral("Nave en el polígono"), QStringLiteral("Certificación nº 1"),
              QStringLiteral("Del 1 de diciembre de 2026 al 20 de diciembre de 2026"),
              QStringLiteral("A origen"), QStringLiteral("Anterior"), QStringLiteral("Actual"),
              QStringLiteral("Página 1 de %1").arg(pages)})
            QVERIFY2(first.contains(expected), qPrintable(expected + "\n" + first));
        // U1's row: 12,5 to origin at 12,35 is 154,38 €.
        QVERIFY2(first.contains(Money::format(154.38)), qPrintable(first));
        const QString second = pdfText(file, 2);
        QVERIFY2(second.contains("A origen") && second.contains("Resumen"), qPrintable(second));
        QVERIFY2(second.contains(QStringLiteral("Página 2 de %1").arg(pages)), qPrintable(second));
        const QString last = pdfText(file, pages);
        QVERIFY2(last.contains("Resumen por capítulos"), qPrintable(last));
        // The totals are looked for on the last page, by the first and the third text of each.
        for (const QStringList &total : report.totals()) {
            QVERIFY2(last.contains(total.at(0)), qPrintable(total.at(0) + "\n" + last));
            QVERIFY2(last.contains(total.at(2)), qPrintable(total.at(2) + "\n" + last));
        }
        // 154,38 + 69 × 61,75 to origin, nothing before.
        QCOMPARE(report.sheet.origin.pem, 154.38 + 4260.75);
    }
};

// The .moc include after this is needed because a Q_OBJECT class declared in a .cpp has its
// generated meta-object code compiled with that file.
CUADRIX_TEST_MAIN(TestCertificationForm)
#include "tst_certificationform.moc"
