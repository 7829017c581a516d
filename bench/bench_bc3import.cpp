// BC3 files in and out of a company: importing the generated price database and measured
// budget (bc3files.h) into a new, empty company, end to end (reading the file, then writing
// catalogue, compositions and budget in one transaction), and writing a stored budget of
// 100 chapters × 100 lines back as BC3.
//
// Each import goes into a company of its own, made as the application makes one
// (CompanyFactory: tables, details, version row, starting units, master row); making it and
// removing it afterwards, and letting go of what was read, are not timed (free_s says how long
// the letting go takes). The counters split an import into its two halves: parse_s
// (FIEBDC::read) and write_s (BC3Import, made and run), seconds per import, and parse_share.
// peak_MB is the process's peak resident memory during the import (the kernel's high-water mark,
// reset before each import), rss_before_MB what was resident when it started, growth_MB the
// difference, and peak_x_file the peak over the file's size.
#include "benchmain.h"

#include "bc3files.h"
#include "benchcompany.h"
#include "core/catalogue/elementclass.h"
#include "core/data/budgetdao.h"
#include "core/data/companyfactory.h"
#include "core/data/connections.h"
#include "core/data/elementdao.h"
#include "core/data/enterprisedao.h"
#include "core/data/schema.h"
#include "core/data/statement.h"
#include "core/fiebdc/bc3export.h"
#include "core/fiebdc/bc3import.h"
#include "core/fiebdc/fiebdc.h"
#include "memory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {
using Clock = std::chrono::steady_clock;
using BenchCompanies::EmptyCompany;
using BenchMemory::peakMemory;
using BenchMemory::resetPeakMemory;
using BenchMemory::statusBytes;

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// A whole import of the file at `path` per iteration: read, then write into an empty company.
// With `again`, the company has already imported the file (or `firstPath`) once, untimed, and
// the timed import answers "update existing codes".
void importFile(benchmark::State &state, const QString &path, bool again = false,
                const QString &firstPath = QString())
{
    const qint64 size = QFileInfo(path).size();
    double parse = 0.0;
    double write = 0.0;
    double freed = 0.0;
    qint64 peak = 0;
    qint64 before = 0;
    qint64 growth = 0;
    BC3Import::Summary summary;
    const bool peakPerImport = resetPeakMemory();
    for (auto _ : state) {
        state.PauseTiming();
        auto company = std::make_unique<EmptyCompany>();
        if (!company->ok()) {
            state.SkipWithError(qPrintable(company->error()));
            break;
        }
        if (again) {
            Budget first;
            FIEBDC firstReader(firstPath.isEmpty() ? path : firstPath, &first);
            QString error;
            firstReader.read(&error);
            BC3Import firstImport(first);
            if (firstImport.run(&error) != BC3Import::Result::Imported) {
                state.SkipWithError(
                    qPrintable(QStringLiteral("the first import failed: ") + error));
                break;
            }
        }
        resetPeakMemory();
        const qint64 resident = statusBytes("VmRSS");
        before = std::max(before, resident);
        state.ResumeTiming();

        const Clock::time_point start = Clock::now();
        auto budget = std::make_unique<Budget>();
        auto reader = std::make_unique<FIEBDC>(path, budget.get());
        QString error;
        const FIEBDC::Result read = reader->read(&error);
        const Clock::time_point parsed = Clock::now();
        auto import = std::make_unique<BC3Import>(*budget);
        if (again)
            import->setExisting(BC3Import::Existing::Update);
        const BC3Import::Result written =
            read == FIEBDC::Result::Read ? import->run(&error) : BC3Import::Result::Failed;
        const Clock::time_point end = Clock::now();

        state.PauseTiming();
        const qint64 importPeak = peakMemory();
        peak = std::max(peak, importPeak);
        growth = std::max(growth, importPeak - resident);
        parse += seconds(start, parsed);
        write += seconds(parsed, end);
        if (written != BC3Import::Result::Imported) {
            state.SkipWithError(qPrintable(QStringLiteral("the import failed: ") + error));
            break;
        }
        summary = import->summary();
        // Letting go of what was read and written is not part of the import (free_s).
        const Clock::time_point freeing = Clock::now();
        import.reset();
        reader.reset();
        budget.reset();
        freed += seconds(freeing, Clock::now());
        company.reset();
        state.ResumeTiming();
    }
    const double imports = std::max<double>(1.0, double(state.iterations()));
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["parse_s"] = parse / imports;
    state.counters["write_s"] = write / imports;
    state.counters["free_s"] = freed / imports;
    state.counters["parse_share"] = parse + write > 0.0 ? parse / (parse + write) : 0.0;
    state.counters["file_MB"] = double(size) / 1e6;
    state.counters["peak_MB"] = double(peak) / 1e6;
    state.counters["rss_before_MB"] = double(before) / 1e6;
    state.counters["growth_MB"] = double(growth) / 1e6;
    state.counters["peak_x_file"] = size > 0 ? double(peak) / double(size) : 0.0;
    state.counters["elements"] = summary.elementsCreated + summary.elementsUpdated;
    state.counters["composition_rows"] = summary.compositionRows;
    state.counters["budget_lines"] = summary.budgetLines;
    state.SetLabel(peakPerImport ? "peak per import" : "peak since the start");
}

void BM_ImportPriceDatabase(benchmark::State &state)
{
    importFile(state, BenchFiles::priceDatabase());
}

// The same database imported again into the company that has it, updating every code.
void BM_ReimportPriceDatabase(benchmark::State &state)
{
    importFile(state, BenchFiles::priceDatabase(), true);
}

// The next edition of the database imported into the company that has this one, updating
// every code: every price differs, and one composition in ten.
void BM_ImportNewEdition(benchmark::State &state)
{
    importFile(state, BenchFiles::priceDatabase(2), true, BenchFiles::priceDatabase());
}

// The floor of the import's write phase: the rows an import of the price database wrote
// (elements and composition rows), copied by SQLite itself with INSERT ... SELECT from that
// company's file into an empty company, in one transaction.
void BM_ImportWriteFloor(benchmark::State &state)
{
    EmptyCompany source;
    {
        Budget budget;
        FIEBDC reader(BenchFiles::priceDatabase(), &budget);
        QString error;
        reader.read(&error);
        BC3Import import(budget);
        if (!source.ok() || import.run(&error) != BC3Import::Result::Imported) {
            state.SkipWithError("the first import failed");
            return;
        }
    }
    const QString sourceFile = source.file();
    qint64 rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<EmptyCompany>();
        QSqlDatabase db = Connections::company();
        db.open();
        QSqlQuery attach(db);
        attach.prepare(QStringLiteral("ATTACH DATABASE ? AS source"));
        attach.addBindValue(sourceFile);
        if (!attach.exec()) {
            state.SkipWithError("the source cannot be attached");
            break;
        }
        state.ResumeTiming();
        db.transaction();
        QSqlQuery copy(db);
        copy.exec(QStringLiteral("INSERT INTO ELEMENT SELECT * FROM source.ELEMENT"));
        rows = copy.numRowsAffected();
        copy.exec(QStringLiteral(
            "INSERT INTO ELEMENTCOMPOSITION SELECT * FROM source.ELEMENTCOMPOSITION"));
        rows += copy.numRowsAffected();
        db.commit();
        state.PauseTiming();
        copy.finish();
        QSqlQuery(db).exec(QStringLiteral("DETACH DATABASE source"));
        db.close();
        target.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
}

void BM_ImportMeasuredBudget(benchmark::State &state)
{
    importFile(state, BenchFiles::measuredBudget());
}

// A budget nested range(0) levels deep (bc3files.h), its levels marked as chapters or not
// (range(1)).
void BM_ImportDeepNesting(benchmark::State &state)
{
    importFile(state, BenchFiles::deepNesting(int(state.range(0)), state.range(1) != 0));
}

// ---------------------------------------------------------------------------------------------
// A stored budget of `chapters` chapters of `perChapter` lines, every line's element in the
// catalogue; one element in ten is composed of three of 50 basic materials and its line costs
// what its parts do, so the export writes the composition with it.

const QString budgetCode = QStringLiteral("(PRO1)");

QString basicCode(int i)
{
    return QStringLiteral("MT%1").arg(i, 4, 10, QChar('0'));
}

double basicPrice(int i)
{
    return 1.25 + i * 0.5;
}

bool storeBudget(int chapters, int perChapter)
{
    Transaction t(Connections::company());
    if (!t.isActive())
        return false;
    const QString text = QString::fromUtf8(
        "Suministro y colocación de fábrica de ladrillo cerámico, recibido con mortero de cemento, "
        "incluso replanteo, nivelación, aplomado, mermas, roturas, rejuntado y limpieza.");
    for (int i = 0; i < 50; ++i) {
        ElementDAO::ElementData e;
        e.code = basicCode(i);
        e.title = QStringLiteral("Material básico %1").arg(i);
        e.description = QStringLiteral("");
        e.unitId = QStringLiteral("kg");
        e.type = ElementClasses::Material;
        e.purchasePrice = basicPrice(i);
        if (!ElementDAO::create(e))
            return false;
    }
    BudgetDAO::Data d;
    d.type = QStringLiteral("PR");
    d.code = budgetCode;
    d.title = QStringLiteral("Edificio de viviendas");
    d.customerCode = QStringLiteral("");
    d.customerName = QStringLiteral("");
    d.tax = 21;
    d.description = text;
    d.createdAt = QDate(2026, 1, 1);
    d.validUntil = d.createdAt.addDays(30);
    d.deliveryDate = d.validUntil;
    if (!BudgetDAO::create(d))
        return false;
    int id = 0;
    for (int c = 0; c < chapters; ++c) {
        BudgetDAO::LineData chapter;
        chapter.id = ++id;
        chapter.documentCode = budgetCode;
        chapter.nodeIndex = QString::number(c + 1);
        chapter.elementCode = QStringLiteral("CAP%1").arg(c + 1, 3, 10, QChar('0'));
        chapter.elementTitle = QStringLiteral("Capítulo %1").arg(c + 1);
        chapter.unitAmount = 1.0;
        chapter.totalAmount = 1.0;
        const int chapterId = chapter.id;
        double chapterPrice = 0.0;
        QVector<BudgetDAO::LineData> lines;
        for (int n = 0; n < perChapter; ++n) {
            const int k = c * perChapter + n;
            ElementDAO::ElementData e;
            e.code = QStringLiteral("P%1").arg(k, 6, 10, QChar('0'));
            e.title = QStringLiteral("Partida número %1 con ñ y acentos").arg(k);
            e.description = text;
            e.unitId = QStringLiteral("m2");
            const bool composed = k % 10 == 0;
            e.type = composed ? ElementClasses::Composed : ElementClasses::Material;
            auto part = [k](int p) { return (k / 10 + p * 17) % 50; };
            auto amount = [](int p) { return 0.5 + p; };
            e.purchasePrice = 3.5 + (k % 997) * 0.37;
            if (composed) {
                e.purchasePrice = 0.0;
                for (int p = 0; p < 3; ++p)
                    e.purchasePrice += amount(p) * basicPrice(part(p));
            }
            if (!ElementDAO::create(e))
                return false;
            for (int p = 0; composed && p < 3; ++p) {
                if (!ElementDAO::addCompositionElement(e.code, basicCode(part(p)), amount(p)))
                    return false;
            }
            BudgetDAO::LineData l;
            l.documentCode = budgetCode;
            l.nodeIndex = chapter.nodeIndex + QLatin1Char('.') + QString::number(n + 1);
            l.elementCode = e.code;
            l.elementType = ElementClasses::code(e.type);
            l.elementIndex = chapterId;
            l.elementTitle = e.title;
            l.elementDescription = e.description;
            l.unitAmount = 1.0 + (k % 40) * 0.25;
            l.totalAmount = l.unitAmount;
            l.unit = e.unitId;
            l.price = e.purchasePrice;
            chapterPrice += l.unitAmount * l.price;
            lines << l;
        }
        chapter.price = chapterPrice;
        if (!BudgetDAO::createLine(chapter))
            return false;
        for (BudgetDAO::LineData &l : lines) {
            l.id = ++id;
            if (!BudgetDAO::createLine(l))
                return false;
        }
    }
    return t.commit();
}

// range(2) 1: the benchmark holds the company's connection open around the export (a
// Transaction, rolled back), for comparison: the export's own reads then neither open the
// database nor read its schema again each time.
void BM_ExportBudget(benchmark::State &state)
{
    const int chapters = int(state.range(0));
    const int perChapter = int(state.range(1));
    const bool heldOpen = state.range(2) != 0;
    EmptyCompany company;
    if (!company.ok() || !storeBudget(chapters, perChapter)) {
        state.SkipWithError("the budget cannot be stored");
        return;
    }
    QByteArray file;
    for (auto _ : state) {
        QString error;
        auto held = heldOpen ? std::make_unique<Transaction>(Connections::company()) : nullptr;
        file = BC3Export::bytes(budgetCode, &error);
        held.reset();
        if (file.isEmpty()) {
            state.SkipWithError(qPrintable(QStringLiteral("the export failed: ") + error));
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * chapters * perChapter);
    state.SetBytesProcessed(state.iterations() * file.size());
    state.counters["lines"] = chapters * perChapter;
    state.counters["file_MB"] = double(file.size()) / 1e6;
    state.counters["records"] = file.count('~');
}

// The same, written to a file (through QSaveFile).
void BM_ExportBudgetFile(benchmark::State &state)
{
    EmptyCompany company;
    if (!company.ok() || !storeBudget(100, 100)) {
        state.SkipWithError("the budget cannot be stored");
        return;
    }
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("presupuesto.bc3"));
    for (auto _ : state) {
        QString error;
        if (!BC3Export::write(budgetCode, fileName, &error)) {
            state.SkipWithError(qPrintable(QStringLiteral("the export failed: ") + error));
            break;
        }
    }
    state.counters["file_MB"] = double(QFileInfo(fileName).size()) / 1e6;
}
} // namespace

BENCHMARK(BM_ImportPriceDatabase)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_ReimportPriceDatabase)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ImportNewEdition)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ImportWriteFloor)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ImportMeasuredBudget)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_ImportDeepNesting)
    ->ArgsProduct({{4000, 10000, 100000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_ExportBudget)
    ->Args({100, 100, 0})
    ->Args({100, 100, 1})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);
BENCHMARK(BM_ExportBudgetFile)->Unit(benchmark::kMillisecond)->Repetitions(3);

CUADRIX_BENCHMARK_MAIN(QCoreApplication)
