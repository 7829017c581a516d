// The catalogue screens on a company of 100 000 elements: loading the element list (every
// row read), filtering it by title, and opening a composed element of 50 parts.
#include "core/data/connections.h"
#include "core/data/elementdao.h"
#include "core/data/schema.h"
#include "core/data/statement.h"
#include "core/data/units.h"
#include "core/models/msqlquerymodel.h"
#include "ui/catalogue/formelementlist.h"
#include "ui/catalogue/formproduct.h"

#include <QApplication>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include "benchmain.h"

#include "offscreenapplication.h"
#include <memory>

namespace {
constexpr int elements = 100000;

// One company for every benchmark of the run, filled once.
class Catalogue
{
public:
    static Catalogue &instance()
    {
        static Catalogue catalogue;
        return catalogue;
    }

private:
    Catalogue()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(Connections::driverName, "bench-catalogue");
        db.setDatabaseName(m_dir.filePath("catalogue.db"));
        db.open();
        Schema::buildCompany(db);
        writeDefaultUnits(db);
        db.close();
        Connections::setCompany("bench-catalogue");
        Transaction t(Connections::company());
        for (int i = 0; i < elements; ++i) {
            ElementDAO::ElementData e{QString("E%1").arg(i, 6, 10, QChar('0')),
                                      QString("Material de obra número %1").arg(i),
                                      "<p>Texto</p>",
                                      "ud",
                                      1 + i % 5,
                                      double(1 + i % 97)};
            e.kind = i % 2;
            e.dateUpdate = QDate(2026, 1, 1);
            e.realPrice = 10;
            e.benefit = 20;
            e.tax = 21;
            e.salePrice = 12;
            ElementDAO::create(e);
        }
        ElementDAO::ElementData composed{"COMP50", "Compuesto de 50 partes", "", "m2", 0, 0.0};
        composed.kind = 1;
        composed.tax = 21;
        ElementDAO::create(composed);
        for (int p = 0; p < 50; ++p)
            ElementDAO::addCompositionElement(
                "COMP50", QString("E%1").arg(p * 37, 6, 10, QChar('0')), 0.5 + p);
        t.commit();
    }

    QTemporaryDir m_dir;
};
} // namespace

static void BM_LoadElementList(benchmark::State &state)
{
    Catalogue::instance();
    formElementList list;
    for (auto _ : state) {
        list.updateList();
        benchmark::DoNotOptimize(list.listModel()->rowCount());
    }
    state.counters["rows"] = list.listModel()->rowCount();
}
BENCHMARK(BM_LoadElementList)->Unit(benchmark::kMillisecond);

static void BM_FilterByTitle(benchmark::State &state)
{
    Catalogue::instance();
    formElementList list;
    int n = 0;
    for (auto _ : state) {
        list.setColumnFilter(3, QString("número %1").arg(1000 + (n++ % 500)));
        benchmark::DoNotOptimize(list.listModel()->rowCount());
    }
    state.counters["rows"] = list.listModel()->rowCount();
}
BENCHMARK(BM_FilterByTitle)->Unit(benchmark::kMillisecond);

// Typing in a filter box of the dock, as a user does: the text without its accent, in
// capitals; a price as the list shows it; a range of prices. The first filter of a column
// folds its texts once; the figure is the typing after that.
static void BM_FilterAsTyped(benchmark::State &state)
{
    Catalogue::instance();
    formElementList list;
    const int column = int(state.range(0));
    const QStringList typed =
        column == 3           ? QStringList{"NUMERO 1", "NUMERO 12", "NUMERO 123", "NUMERO 1234"}
        : state.range(1) == 0 ? QStringList{"1", "12", "12,", "12,0"}
                              : QStringList{"10..20", "10..30", "20..40", "1..5"};
    list.setColumnFilter(column, typed.first());
    int n = 0;
    for (auto _ : state) {
        list.setColumnFilter(column, typed.at(n++ % typed.size()));
        benchmark::DoNotOptimize(list.listModel()->rowCount());
    }
    state.counters["rows"] = list.listModel()->rowCount();
}
BENCHMARK(BM_FilterAsTyped)
    ->Args({3, 0})
    ->Args({4, 0})
    ->Args({4, 1})
    ->Unit(benchmark::kMillisecond);

// The first filter on a column, which folds its 100 000 texts.
static void BM_FirstFilterOfAColumn(benchmark::State &state)
{
    Catalogue::instance();
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<formElementList>();
        state.ResumeTiming();
        list->setColumnFilter(3, QStringLiteral("numero 77"));
        benchmark::DoNotOptimize(list->listModel()->rowCount());
    }
}
BENCHMARK(BM_FirstFilterOfAColumn)->Unit(benchmark::kMillisecond);

static void BM_OpenComposedElement(benchmark::State &state)
{
    Catalogue::instance();
    for (auto _ : state) {
        state.PauseTiming();
        auto *form = new formProduct(QString(), 0);
        state.ResumeTiming();
        form->openDocument("COMP50");
        benchmark::DoNotOptimize(form);
        state.PauseTiming();
        delete form;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenComposedElement)->Unit(benchmark::kMillisecond);

CUADRIX_BENCHMARK_MAIN(OffscreenApplication)
