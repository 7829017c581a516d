// Reading FIEBDC-3 files: a generated price database of about 80 MB (100 000 concepts with
// units, summaries, prices, long texts and decompositions, a quarter of the records spread
// over several lines, CR-LF, charset 850) and a budget of 10 000 measured lines. The files
// come from bc3files.h (generated once into the temporary folder, reused by later runs).
#include "benchmain.h"

#include "bc3files.h"
#include "core/fiebdc/fiebdc.h"
#include "memory.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstring>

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

// The floor of reading it: the file's bytes read from the disk (cached) and every "~" counted
// with memchr, the least a reader that cuts records must do.
static void BM_ReadPriceDatabaseFloor(benchmark::State &state)
{
    const QString path = priceDatabase();
    qint64 records = 0;
    qint64 size = 0;
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("the file cannot be opened");
            break;
        }
        const QByteArray bytes = file.readAll();
        size = bytes.size();
        records = 0;
        const char *at = bytes.constData();
        const char *end = at + bytes.size();
        while ((at = static_cast<const char *>(std::memchr(at, '~', size_t(end - at))))) {
            ++records;
            ++at;
        }
        benchmark::DoNotOptimize(records);
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["records"] = double(records);
}
BENCHMARK(BM_ReadPriceDatabaseFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);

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

// Files no program writes, each of range(0) bytes (range(1)): record marks only ("~~~~"),
// records with nothing after their type ("~X|" over and over), or records of a type the reader
// does not know with one letter in them ("~Z|a|"), which are kept. peak_MB is the read's peak
// resident memory over what was resident before it (growth), peak_x_file that over the file's size.
static void BM_ReadDegenerateFile(benchmark::State &state)
{
    const int bytes = int(state.range(0));
    const int kind = int(state.range(1));
    QString path = BenchFiles::marksOnly(bytes);
    if (kind > 0) {
        const QByteArray record = kind == 1 ? "~X|" : "~Z|a|";
        path =
            BenchFiles::benchFolder() + QStringLiteral("/registros-%1-%2.bc3").arg(kind).arg(bytes);
        if (!QFile::exists(path)) {
            QSaveFile file(path);
            file.open(QIODevice::WriteOnly);
            QByteArray records;
            while (records.size() + record.size() <= bytes)
                records += record;
            file.write(records);
            file.commit();
        }
    }
    const qint64 size = QFileInfo(path).size();
    qint64 growth = 0;
    int kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BenchMemory::resetPeakMemory();
        const qint64 before = BenchMemory::statusBytes("VmRSS");
        auto *budget = new Budget;
        state.ResumeTiming();
        FIEBDC reader(path, budget);
        reader.read();
        state.PauseTiming();
        growth = std::max(growth, BenchMemory::peakMemory() - before);
        kept = budget->others.size();
        delete budget;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["file_MB"] = double(size) / 1e6;
    state.counters["peak_MB"] = double(growth) / 1e6;
    state.counters["peak_x_file"] = double(growth) / double(size);
    state.counters["records_kept"] = kept;
}
BENCHMARK(BM_ReadDegenerateFile)
    ->Args({5 << 20, 0})
    ->Args({5 << 20, 1})
    ->Args({5 << 20, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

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
