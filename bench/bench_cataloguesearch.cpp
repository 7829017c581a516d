// The catalogue's search index on the generated price database (100 000 concepts): what keeping
// it costs an import (the same import with and without it, in the same run), and the search of
// two words as typed, one figure per keystroke.
#include "benchmain.h"

#include "bc3files.h"
#include "core/data/cataloguesearch.h"
#include "core/data/companyfactory.h"
#include "core/data/connections.h"
#include "core/data/enterprisedao.h"
#include "core/data/schema.h"
#include "core/data/statement.h"
#include "core/fiebdc/bc3import.h"
#include "core/fiebdc/fiebdc.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace {
using Clock = std::chrono::steady_clock;

// The master list and the data folder of the run.
class Master
{
public:
    static Master &instance()
    {
        static Master master;
        return master;
    }
    QString dataFolder() const { return m_dir.path() + QLatin1Char('/'); }

private:
    Master()
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(Connections::driverName, Connections::masterName);
        db.setDatabaseName(m_dir.filePath(QStringLiteral("enterprises.db")));
        if (!db.open() || !Schema::initMaster(db))
            qFatal("the master list of companies cannot be made in %s", qPrintable(m_dir.path()));
        db.close();
    }
    QTemporaryDir m_dir;
};

// A new company, open while this lives; `indexed` false takes the search index out of it.
class Company
{
public:
    explicit Company(bool indexed)
    {
        static int serial = 0;
        EnterpriseDAO::Data details;
        details.name = QStringLiteral("Búsquedas de prueba %1").arg(++serial);
        details.cif = QStringLiteral("B%1").arg(serial, 8, 10, QChar('0'));
        const QString folder = Master::instance().dataFolder();
        const CompanyFactory::Result made = CompanyFactory::create(folder, details);
        if (!made.ok)
            qFatal("no company: %s", qPrintable(made.message));
        m_name = made.dbName;
        m_folder = folder + m_name;
        QSqlDatabase db = QSqlDatabase::addDatabase(Connections::driverName, m_name);
        db.setDatabaseName(m_folder + QLatin1Char('/') + m_name + QStringLiteral(".db"));
        Connections::setCompany(m_name);
        if (!indexed) {
            for (const char *sql :
                 {"DROP TRIGGER ELEMENTSEARCH_INSERT", "DROP TRIGGER ELEMENTSEARCH_UPDATE",
                  "DROP TRIGGER ELEMENTSEARCH_DELETE", "DROP TABLE ELEMENTSEARCH",
                  "DROP TABLE ELEMENTSEARCHROW"}) {
                Statement s(Connections::company(), sql, QStringLiteral("bench:"));
                if (!s.exec())
                    qFatal("cannot take the index out: %s", sql);
            }
        }
    }
    ~Company()
    {
        Connections::clearCompany();
        QSqlDatabase::removeDatabase(m_name);
        QDir(m_folder).removeRecursively();
    }
    Company(const Company &) = delete;
    Company &operator=(const Company &) = delete;

private:
    QString m_name;
    QString m_folder;
};

double importInto(bool indexed)
{
    Company company(indexed);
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
} // namespace

// Each iteration imports the price database twice, into a company without the index and into
// one with it; index_share is the part of the indexed import's time the index takes.
static void BM_ImportIndexShare(benchmark::State &state)
{
    double with = 0.0;
    double without = 0.0;
    for (auto _ : state) {
        without += importInto(false);
        with += importInto(true);
    }
    const double n = std::max<double>(1.0, double(state.iterations()));
    state.counters["without_s"] = without / n;
    state.counters["with_s"] = with / n;
    state.counters["index_share"] = with > 0.0 ? (with - without) / with : 0.0;
}
BENCHMARK(BM_ImportIndexShare)->Iterations(2)->Unit(benchmark::kSecond);

// "partida 12345" typed key by key into the search, on the imported database: the argument is
// how many characters are typed. The first word is in every title: the worst case.
static void BM_SearchAsTyped(benchmark::State &state)
{
    static std::unique_ptr<Company> company;
    if (!company) {
        company = std::make_unique<Company>(true);
        Budget budget;
        FIEBDC reader(BenchFiles::priceDatabase(), &budget);
        QString error;
        reader.read(&error);
        BC3Import import(budget);
        if (import.run(&error) != BC3Import::Result::Imported)
            qFatal("the import failed: %s", qPrintable(error));
    }
    const QString typed = QStringLiteral("partida 12345").left(int(state.range(0)));
    int found = 0;
    for (auto _ : state) {
        found = CatalogueSearch::find(typed).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = found;
    state.SetLabel(typed.toStdString());
}
BENCHMARK(BM_SearchAsTyped)
    ->DenseRange(1, 13)
    ->Repetitions(5)
    ->ComputeStatistics("min",
                        [](const std::vector<double> &v) {
                            return *std::min_element(v.begin(), v.end());
                        })
    ->ComputeStatistics("max",
                        [](const std::vector<double> &v) {
                            return *std::max_element(v.begin(), v.end());
                        })
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

CUADRIX_BENCHMARK_MAIN(QCoreApplication)
