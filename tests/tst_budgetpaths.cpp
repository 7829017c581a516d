// One generated budget priced by every part of the program that shows, prints, certifies,
// invoices or exports a budget's figures: each must come to the same totals, to the cent.
#include "budgetfixtures.h"
#include "testmain.h"
#include "ui_formbudget.h"

#include "core/base/money.h"
#include "core/billing/certification.h"
#include "core/billing/invoicedrafts.h"
#include "core/budget/budgetresources.h"
#include "core/budget/budgetsummary.h"
#include "core/budget/treemodel.h"
#include "core/data/budgetdao.h"
#include "core/data/companies.h"
#include "core/data/companyfactory.h"
#include "core/data/connections.h"
#include "core/export/sheettable.h"
#include "core/export/spreadsheets.h"
#include "core/fiebdc/bc3export.h"
#include "core/fiebdc/bc3import.h"
#include "core/fiebdc/fiebdc.h"
#include "core/report/budgetreport.h"
#include "ui/budget/budgetsummaryview.h"
#include "ui/budget/formbudget.h"
#include "ui/widgets/qmtreeview.h"

#include <QProcess>

#include <memory>

using namespace cuadrix::test;
namespace C = BudgetColumn;

namespace {
const QString taxCode = QStringLiteral("B11111119");

// The program run as a script runs it; its standard output, or a failure with what it said.
QByteArray runProgram(const QStringList &arguments)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(CUADRIX_BINARY), arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qWarning("cuadrix %s: %s", qPrintable(arguments.join(' ')),
                 p.readAllStandardError().constData());
    return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
}

// The amount a CSV of a budget gives on the line labelled `label`: its last field.
double csvAmount(const QByteArray &csv, const QString &label)
{
    const QStringList lines = QString::fromUtf8(csv).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QStringList fields = line.trimmed().split(QLatin1Char(';'));
        if (fields.contains(label) || fields.contains(QLatin1Char('"') + label + QLatin1Char('"')))
            return Money::parse(QString(fields.last()).remove(QLatin1Char('"')));
    }
    return qQNaN();
}

bool sameCent(double a, double b)
{
    return Money::format(a) == Money::format(b);
}
} // namespace

class TestBudgetPaths : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The program's data folder, where the command line finds the company by its tax code.
        QCoreApplication::setApplicationName(QStringLiteral("cuadrix"));
        QVERIFY(Companies::openMaster());
        EnterpriseDAO::Data details;
        details.name = QStringLiteral("Obras Generadas");
        details.cif = taxCode;
        const CompanyFactory::Result made =
            CompanyFactory::create(Companies::dataFolder(), details);
        QVERIFY2(made.ok, qPrintable(made.message));
        m_dbName = made.dbName;
        Companies::closeMaster();
    }

    void everyPathPricesTheSame_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<double>("indirect");
        QTest::addColumn<int>("tax");
        QTest::addColumn<int>("decimals");
        QTest::newRow("VAT 21, CI 3") << quint32(101) << 3.0 << 21 << 2;
        QTest::newRow("VAT 10, no CI, sheets to 3") << quint32(102) << 0.0 << 10 << 3;
        QTest::newRow("VAT 4, CI 5,5") << quint32(103) << 5.5 << 4 << 2;
    }

    // The budget form through its view and its summary, the printed budget, the certification
    // sheet, the resources, the invoice draft, the spreadsheet, the command line's list and
    // spreadsheet, and the BC3 file read back into another company.
    void everyPathPricesTheSame()
    {
        QFETCH(quint32, seed);
        QFETCH(double, indirect);
        QFETCH(int, tax);
        QFETCH(int, decimals);
        // The company of the tax code (the BC3 step leaves another one open).
        QVERIFY(MApplication::instance()->openCompany(m_dbName));
        BudgetDocument generated = generatedBudget(seed, indirect, tax, decimals);
        const QString code = generated.header.code;
        QString problem;
        QVERIFY2(BudgetDAO::save(generated, QString(), &problem), qPrintable(problem));

        // What the budget is made of: each kind of line that is priced its own way.
        int measured = 0, negative = 0, percentages = 0, withProfit = 0, units = 0;
        std::function<void(const QVector<BudgetLine> &, const BudgetLine *)> count =
            [&](const QVector<BudgetLine> &lines, const BudgetLine *parent) {
                for (const BudgetLine &l : lines) {
                    measured += !l.measures.isEmpty();
                    negative += l.quantity < 0;
                    percentages += l.type == QLatin1String("%");
                    withProfit += l.profit != 0.0 || l.discount != 0.0;
                    units += !l.children.isEmpty() && BudgetDocument::isUnitOfWork(l, parent);
                    count(l.children, &l);
                }
            };
        count(generated.lines, nullptr);
        QVERIFY(measured > 0 && negative > 0 && percentages > 0 && withProfit > 0 && units > 0);

        BudgetDocument stored;
        QVERIFY(BudgetDAO::load(code, stored));
        BudgetDocument priced = stored;
        priced.price();
        const BudgetSummary expected = BudgetSummary::of(priced, stored.header);
        QVERIFY(expected.pem > 100.0);
        QVERIFY(expected.generalExpenses != 0.0 && expected.tax != 0.0);
        QCOMPARE(expected.taxRate, double(tax));

        // The budget form: the lines its view shows, the price it states, its summary.
        {
            auto form = std::make_unique<formBudget>(QString(), 0);
            form->resize(1200, 700);
            form->openDocument(code);
            form->show();
            QAbstractItemModel *shown = form->form()->treeView->model();
            QCOMPARE(shown->rowCount(), priced.lines.size());
            for (int r = 0; r < priced.lines.size(); ++r)
                QCOMPARE(shown->index(r, C::SalePrice).data().toString(),
                         Money::format(priced.lines.at(r).figures().saleAmount));
            QVERIFY(sameCent(form->price(), expected.pem));
            // The summary is worked out when its tab shows.
            form->form()->tabWidget->setCurrentWidget(form->form()->tabSumary);
            const auto *summary = form->findChild<BudgetSummaryView *>();
            QVERIFY(summary);
            QVERIFY(sameCent(summary->shown().pem, expected.pem));
            QVERIFY(sameCent(summary->shown().pec, expected.pec));
            QVERIFY(sameCent(summary->shown().total, expected.total));
            form->save(); // the header's price, as the list of budgets shows it
        }

        // The printed budget (from the stored record, as the command line's PDF).
        BudgetReport report;
        QVERIFY(BudgetReport::fromStored(code, &report, &problem));
        QVERIFY(sameCent(report.base, expected.pem));
        QVERIFY(sameCent(report.summary.pec, expected.pec));
        QVERIFY(sameCent(report.summary.total, expected.total));

        // The certification sheet before anything is certified: the budget's column.
        const CertificationSheet sheet = CertificationSheet::of(stored, Certification(), nullptr);
        QVERIFY(sameCent(sheet.budget.pem, expected.pem));
        QVERIFY(sameCent(sheet.budget.total, expected.total));

        // The resources it needs: their groups add up to its execution price.
        const BudgetResources resources = BudgetResources::of(stored);
        QVERIFY(sameCent(resources.pem, expected.pem));
        double groups = 0;
        for (const BudgetResources::Group &g : resources.groups)
            groups = Money::roundTo(groups + g.total);
        QVERIFY(sameCent(groups, expected.pem));

        // The invoice of the whole budget: its chapters, GG and BI, at the budget's VAT.
        const InvoiceTotals invoiced =
            InvoiceDrafts::fromBudget(stored, QDate(2027, 1, 2)).totals();
        QVERIFY(sameCent(invoiced.base, expected.pec));
        QVERIFY(sameCent(invoiced.vat, expected.tax));
        QVERIFY(sameCent(invoiced.total, expected.total));

        // The spreadsheet, in the window and from the command line.
        const QByteArray csv = Spreadsheets::csv(SheetTable::fromBudget(report));
        QVERIFY2(sameCent(csvAmount(csv, QStringLiteral("Total")), expected.total), csv.right(400));
        QVERIFY(sameCent(csvAmount(csv, QStringLiteral("Presupuesto de ejecución material")),
                         expected.pem));
        const QByteArray cli =
            runProgram({QStringLiteral("exportar-hoja"), code, QStringLiteral("--empresa"), taxCode,
                        QStringLiteral("-o"), QStringLiteral("-"), QStringLiteral("--formato"),
                        QStringLiteral("csv")});
        QVERIFY(sameCent(csvAmount(cli, QStringLiteral("Total")), expected.total));
        const QString listed = QString::fromUtf8(
            runProgram({QStringLiteral("presupuestos"), QStringLiteral("--empresa"), taxCode}));
        bool found = false;
        for (const QString &line : listed.split(QLatin1Char('\n'))) {
            if (line.startsWith(code + QLatin1Char('\t'))) {
                found = true;
                QVERIFY2(line.contains(QLatin1Char('\t') + Money::format(expected.pem) +
                                       QLatin1Char('\t')),
                         qPrintable(line));
            }
        }
        QVERIFY2(found, qPrintable(listed));

        // The BC3 file, read back into another company and priced there.
        BC3Export::Summary told;
        const QByteArray bc3 = BC3Export::bytes(code, &problem, &told);
        QVERIFY2(!bc3.isEmpty(), qPrintable(problem));
        QCOMPARE(told.unmatchedPrices, 0); // every price with CI travels to the cent
        Budget file;
        FIEBDC reader(QStringLiteral("presupuesto.bc3"), &file);
        QCOMPARE(reader.readBytes(bc3), FIEBDC::Result::Read);
        openTestCompany(QStringLiteral("BACK%1").arg(seed));
        BC3Import import(file);
        QCOMPARE(import.run(), BC3Import::Result::Imported);
        BudgetDocument back;
        QVERIFY(BudgetDAO::load(code, back));
        back.price();
        QVERIFY2(sameCent(back.saleAmount(), expected.pem),
                 qPrintable(QString("%1 / %2").arg(back.saleAmount()).arg(expected.pem)));
    }

private:
    QString m_dbName;
};

CUADRIX_TEST_MAIN(TestBudgetPaths)
#include "tst_budgetpaths.moc"
