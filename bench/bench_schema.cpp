// The first upgrade step of company files (indexes on budget lines and compositions), measured
// before and after on the same company in one run: a file of version 0, and a copy of it
// upgraded. The company holds `rows` budget lines (20 budgets of rows/20 lines, chapters of 50)
// and `rows` catalogue elements, a tenth of them composed of 10 parts. The second argument is
// the file's version: 0 before the step, 1 after it.
#include "core/budget/treemodel.h"
#include "core/budget/treemodelcomposeelement.h"
#include "core/data/budgetdao.h"
#include "core/data/companyschema.h"
#include "core/data/connections.h"
#include "core/data/elementdao.h"
#include "core/data/schema.h"
#include "core/data/statement.h"
#include "core/data/units.h"
#include "core/models/msqlquerymodel.h"
#include "ui/budget/formbudget.h"
#include "ui/catalogue/formelementlist.h"
#include "ui/catalogue/formproduct.h"

#include <QApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include "benchmain.h"
#include "offscreenapplication.h"

#include <map>

namespace {
constexpr int budgets = 20;
constexpr int chapterLines = 50;
constexpr int parts = 10;

QString budgetCode(int b)
{
    return QStringLiteral("(PRO%1)").arg(b + 1);
}

QString elementCode(int i)
{
    return QStringLiteral("E%1").arg(i, 6, 10, QLatin1Char('0'));
}

// The budget opened and the element asked about: in the middle of the company.
const QString openedBudget = budgetCode(budgets / 2);

class Company
{
public:
    // The company of `rows` at `version` (0 or 1), made once per size, as the open company.
    static void use(int rows, int version)
    {
        static std::map<int, Company> made;
        auto it = made.find(rows);
        if (it == made.end())
            it = made.emplace(rows, rows).first;
        const QString name = QStringLiteral("bench-schema-%1-%2").arg(rows).arg(version);
        if (!QSqlDatabase::contains(name)) {
            QSqlDatabase db = QSqlDatabase::addDatabase(Connections::driverName, name);
            db.setDatabaseName(version == 0 ? it->second.m_before : it->second.m_after);
        }
        Connections::setCompany(name);
    }

    explicit Company(int rows)
        : m_before(m_dir.filePath("before.db")), m_after(m_dir.filePath("after.db"))
    {
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(Connections::driverName, "bench-schema-fill");
            db.setDatabaseName(m_before);
            db.open();
            Schema::buildCompany(db);
            writeDefaultUnits(db);
            db.close();
        }
        Connections::setCompany("bench-schema-fill");
        fill(rows);
        Connections::clearCompany();
        QSqlDatabase::removeDatabase("bench-schema-fill");
        QFile::copy(m_before, m_after);
        QSqlDatabase db = QSqlDatabase::addDatabase(Connections::driverName, "bench-schema-up");
        db.setDatabaseName(m_after);
        db.open();
        CompanySchema::upgrade(db, m_after);
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("bench-schema-up");
    }

private:
    static void fill(int rows)
    {
        Transaction t(Connections::company());
        for (int i = 0; i < rows; ++i) {
            const bool composed = i % parts == 0;
            ElementDAO::ElementData e{elementCode(i),
                                      QStringLiteral("Elemento número %1").arg(i),
                                      QString(),
                                      "ud",
                                      composed ? 0 : 1 + i % 5,
                                      1.0 + i % 97};
            ElementDAO::create(e);
            // Each composed element takes ten parts from all over the catalogue.
            for (int p = 0; composed && p < parts; ++p)
                ElementDAO::addCompositionElement(e.code, elementCode((i + 1 + p * 1009) % rows),
                                                  0.5 + p);
        }
        for (int b = 0; b < budgets; ++b) {
            BudgetDAO::Data d;
            d.type = "PR";
            d.code = budgetCode(b);
            d.title = QStringLiteral("Presupuesto %1").arg(b + 1);
            d.customerCode = "";
            d.customerName = "";
            BudgetDAO::create(d);
            const int lines = rows / budgets;
            int id = 0;
            int chapter = 0;
            for (int l = 0; l < lines; ++l) {
                BudgetDAO::LineData line;
                line.documentCode = d.code;
                if (l % (chapterLines + 1) == 0) {
                    line.id = chapter = ++id;
                    line.elementCode = QStringLiteral("CAP%1").arg(chapter);
                    line.elementTitle = QStringLiteral("Capítulo %1").arg(chapter);
                } else {
                    line.id = ++id;
                    line.elementIndex = chapter;
                    line.elementCode = elementCode((b * lines + l) % rows);
                    line.elementTitle = QStringLiteral("Partida %1").arg(l);
                    line.elementType = "MT";
                    line.unit = "ud";
                    line.unitAmount = 1 + l % 7;
                    line.price = 12.5 + l % 13;
                }
                BudgetDAO::createLine(line);
            }
        }
        t.commit();
    }

    QTemporaryDir m_dir;
    QString m_before;
    QString m_after;
};

void sizes(benchmark::internal::Benchmark *b)
{
    for (int rows : {10000, 100000})
        for (int version : {0, 1})
            b->Args({rows, version});
    b->Unit(benchmark::kMillisecond);
}
} // namespace

// What opening a budget reads: its header and its lines as a tree.
static void BM_LoadBudgetRecord(benchmark::State &state)
{
    Company::use(int(state.range(0)), int(state.range(1)));
    BudgetDocument d;
    for (auto _ : state)
        benchmark::DoNotOptimize(BudgetDAO::load(openedBudget, d));
    state.counters["lines"] = d.lineCount();
}
BENCHMARK(BM_LoadBudgetRecord)->Apply(sizes);

// Opening it as the user does: the budget form fills its tree.
static void BM_OpenBudgetForm(benchmark::State &state)
{
    Company::use(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        formBudget form(QString(), 0);
        form.openDocument(openedBudget);
        benchmark::DoNotOptimize(form.lineModel()->rowCount());
    }
}
BENCHMARK(BM_OpenBudgetForm)->Apply(sizes);

// The element list, every row read (no index is involved: the step must not slow it).
static void BM_ElementList(benchmark::State &state)
{
    Company::use(int(state.range(0)), int(state.range(1)));
    formElementList list;
    for (auto _ : state) {
        list.updateList();
        benchmark::DoNotOptimize(list.listModel()->rowCount());
    }
    state.counters["rows"] = list.listModel()->rowCount();
}
BENCHMARK(BM_ElementList)->Apply(sizes);

// What the list asks before deleting an element: the composed elements that use it.
static void BM_ElementUsers(benchmark::State &state)
{
    const int rows = int(state.range(0));
    Company::use(rows, int(state.range(1)));
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ElementDAO::usersOf(elementCode((rows / 2 + n++) % rows)));
}
BENCHMARK(BM_ElementUsers)->Apply(sizes);

// Opening a composed element from the list: the element form with its parts.
static void BM_OpenComposedElementForm(benchmark::State &state)
{
    const int rows = int(state.range(0));
    Company::use(rows, int(state.range(1)));
    const QString composed = elementCode(rows / 2 / parts * parts);
    for (auto _ : state) {
        formProduct form(QString(), 0);
        form.openDocument(composed);
        benchmark::DoNotOptimize(form.composition()->rowCount());
    }
}
BENCHMARK(BM_OpenComposedElementForm)->Apply(sizes);

CUADRIX_BENCHMARK_MAIN(OffscreenApplication)
