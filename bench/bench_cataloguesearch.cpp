// The catalogue's search index on the generated price database (100 000 concepts): what
// writing it costs an import, and the search of two words as typed, one figure per keystroke,
// alone and in the "Elementos" dock.
#include "benchmain.h"

#include "bc3files.h"
#include "benchcompany.h"
#include "core/data/cataloguesearch.h"
#include "core/data/companyfactory.h"
#include "core/data/connections.h"
#include "core/data/dialect.h"
#include "core/data/enterprisedao.h"
#include "core/data/schema.h"
#include "core/data/statement.h"
#include "core/fiebdc/bc3import.h"
#include "core/fiebdc/fiebdc.h"
#include "offscreenapplication.h"
#include "ui/catalogue/formelementlist.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace {
using Clock = std::chrono::steady_clock;

using Company = BenchCompanies::EmptyCompany;

// Imports the generated price database into the company open now.
double importPriceDatabase()
{
    const Clock::time_point start = Clock::now();
    Budget budget;
    FIEBDC reader(BenchFiles::priceDatabase(), &budget);
    QString error;
    reader.read(&error);
    BC3Import import(budget);
    if (import.run(&error) != BC3Import::Result::Imported)
        qFatal("the import failed: %s", qPrintable(error));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The company every search runs on: the price database imported once.
Company &searchedCompany()
{
    static std::unique_ptr<Company> company;
    if (!company) {
        company = std::make_unique<Company>();
        if (!company->ok())
            qFatal("no company: %s", qPrintable(company->error()));
        importPriceDatabase();
    }
    return *company;
}

const char *const phrases[] = {
    // Its first word is in every title: the most the title's field can find.
    "partida 12345",
    // Words only in the long texts, and in every one of them.
    "mortero cemento",
};

QString typedText(const benchmark::State &state)
{
    return QString::fromUtf8(phrases[state.range(0)]).left(int(state.range(1)));
}

void keystrokes(benchmark::internal::Benchmark *b)
{
    for (int phrase = 0; phrase < 2; ++phrase) {
        const int length = int(QString::fromUtf8(phrases[phrase]).size());
        for (int typed = 1; typed <= length; ++typed)
            b->Args({phrase, typed});
    }
    b->Repetitions(5)
        ->ComputeStatistics(
            "min",
            [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics(
            "max",
            [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); })
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
}
} // namespace

// Each iteration imports the price database into a new company (import_s, its index
// included), then times alone the statement that import ran to index its new elements, on a
// second new company holding the same elements and an empty index, as the import found it
// (index_s): index_share is the index's part of the import.
static void BM_ImportIndexShare(benchmark::State &state)
{
    for (auto _ : state) {
        Company imported;
        if (!imported.ok())
            qFatal("no company: %s", qPrintable(imported.error()));
        const double import = importPriceDatabase();
        bool ok = false;
        state.counters["found"] = CatalogueSearch::find(QStringLiteral("mortero"), 200, &ok).size();

        Company fresh;
        if (!fresh.ok())
            qFatal("no company: %s", qPrintable(fresh.error()));
        QSqlDatabase db = Connections::company();
        db.open();
        {
            QSqlQuery copy(db);
            copy.prepare(QStringLiteral("ATTACH DATABASE ? AS source"));
            copy.addBindValue(imported.file());
            if (!copy.exec() ||
                !copy.exec(QStringLiteral("INSERT INTO ELEMENT SELECT * FROM source.ELEMENT")) ||
                !copy.exec(QStringLiteral("DETACH DATABASE source")))
                qFatal("the elements cannot be copied");
        }
        const Clock::time_point start = Clock::now();
        {
            Transaction t(db);
            if (!SearchIndex::addMissing() || !t.commit())
                qFatal("the index cannot be written");
        }
        const double index = std::chrono::duration<double>(Clock::now() - start).count();
        db.close();
        state.counters["import_s"] = import;
        state.counters["index_s"] = index;
        state.counters["index_share"] = index / import;
    }
}
BENCHMARK(BM_ImportIndexShare)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);

// The search alone, one keystroke: the argument is which phrase and how many of its
// characters are typed.
static void BM_FindAsTyped(benchmark::State &state)
{
    searchedCompany();
    const QString typed = typedText(state);
    int found = 0;
    for (auto _ : state) {
        found = CatalogueSearch::find(typed).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = found;
    state.SetLabel(typed.toStdString());
}
BENCHMARK(BM_FindAsTyped)->Apply(keystrokes);

// The same keystroke in the "Elementos" dock as the user types it: the box's text goes from
// one character less to the phrase's first characters, the list of 100 000 elements shows
// what is found and lays itself out.
static void BM_ListAsTyped(benchmark::State &state)
{
    searchedCompany();
    static std::unique_ptr<formElementList> list;
    if (!list) {
        list = std::make_unique<formElementList>();
        list->resize(500, 700);
        list->show();
        list->updateList();
        QCoreApplication::processEvents();
    }
    const QString typed = typedText(state);
    int shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        list->searchBox()->setText(typed.left(typed.size() - 1));
        QCoreApplication::processEvents();
        state.ResumeTiming();
        list->searchBox()->setText(typed);
        QCoreApplication::processEvents();
        shown = list->listModel()->rowCount();
    }
    state.counters["shown"] = shown;
    state.SetLabel(typed.toStdString());
}
BENCHMARK(BM_ListAsTyped)->Apply(keystrokes);

CUADRIX_BENCHMARK_MAIN(OffscreenApplication)
