// Reading FIEBDC-3 files: a generated price database of about 75 MB (100 000 concepts with
// units, summaries, prices, long texts and decompositions, a quarter of the records spread
// over several lines, CR-LF, charset 850) and a budget of 10 000 measured lines. The files
// come from bc3files.h (generated once into the temporary folder, reused by later runs).
#include "benchmain.h"

#include "bc3files.h"
#include "core/fiebdc/fiebdc.h"

#include <QCoreApplication>
#include <QFileInfo>

using BenchFiles::contents;
using BenchFiles::measuredBudget;
using BenchFiles::priceDatabase;

static void BM_ReadPriceDatabase(benchmark::State &state)
{
    const QString path = priceDatabase();
    const qint64 size = QFileInfo(path).size();
    int lines = 0;
    for (auto _ : state) {
        auto *budget = new Budget;
        FIEBDC reader(path, budget);
        reader.read();
        state.PauseTiming();
        lines = budget->decompositionLines();
        delete budget; // letting go of what was read is not part of reading it
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["MB"] = double(size) / 1e6;
    state.counters["decomposition_lines"] = lines;
}
BENCHMARK(BM_ReadPriceDatabase)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);

static void BM_ReadMeasuredBudget(benchmark::State &state)
{
    const QString path = measuredBudget();
    int measured = 0;
    for (auto _ : state) {
        Budget budget;
        FIEBDC reader(path, &budget);
        reader.read();
        measured = budget.measurements.size();
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
    state.counters["measurements"] = measured;
}
BENCHMARK(BM_ReadMeasuredBudget)->Unit(benchmark::kMillisecond);

// The stages of a read, each on the whole price database.
static void BM_StageLoadFile(benchmark::State &state)
{
    const QString path = priceDatabase();
    for (auto _ : state)
        benchmark::DoNotOptimize(contents(path).size());
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_StageLoadFile)->Unit(benchmark::kMillisecond)->Iterations(3);

// The two cleaning expressions on the first 8 MB, for comparison with the scanner.
static void BM_StageCleanExpressions(benchmark::State &state)
{
    const QString text = QString::fromLatin1(contents(priceDatabase()).left(8 << 20));
    FIEBDC reader(QString(), nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.eraseControlCharacters(text).size());
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_StageCleanExpressions)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_StageParse(benchmark::State &state)
{
    QByteArray bytes = contents(priceDatabase());
    for (auto _ : state) {
        state.PauseTiming();
        QByteArray copy = bytes;
        copy.detach();
        Budget budget;
        FIEBDC reader(QString(), &budget);
        state.ResumeTiming();
        reader.readBytes(copy);
        state.PauseTiming();
        budget = Budget();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_StageParse)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);

CUADRIX_BENCHMARK_MAIN(QCoreApplication)
