// Opening a chapter of 1 000 units in the catalogue's tree (what a click on its branch costs),
// beside reading the same rows bare with one statement: the model's share is the difference.
// Min and max over the repetitions.
#include "core/data/cataloguetree.h"
#include "core/data/companyschema.h"
#include "core/data/connections.h"
#include "core/data/elementdao.h"
#include "core/data/schema.h"
#include "core/data/statement.h"
#include "core/data/units.h"
#include "core/models/cataloguetreemodel.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include "benchmain.h"

#include <algorithm>

namespace {
// Sizes the chapter and is also the count both benchmarks check their rows against, so the data
// and the checks change together.
constexpr int units = 1000;

// A company with one price database: a root holding one chapter of `units` units of work.
class Database
{
public:
    // Both benchmarks call this before their timing loop, so the filling is done once, on the
    // first call, and stays out of the figures.
    static Database &instance()
    {
        static Database database;
        return database;
    }
    // Filled by the constructor; one benchmark binds it in its query and the other compares it
    // with the id the model gives.
    int chapterId = 0;

private:
    Database()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(Connections::driverName, "bench-tree");
        db.setDatabaseName(m_dir.filePath("tree.db"));
        db.open();
        Schema::buildCompany(db);
        QString why;
        CompanySchema::applySteps(db, 0, &why);
        writeDefaultUnits(db);
        db.close();
        Connections::setCompany("bench-tree");
        Transaction t(Connections::company());
        ElementDAO::ExchangeWriter elements;
        CatalogueTree::Writer tree(Connections::company());
        const int root = tree.begin("BASE", "Base de precios");
        chapterId = tree.addChapter(root, "CAP", "Capítulo de mil partidas");
        for (int i = 0; i < units; ++i) {
            // Padded to five digits, so 7 gives U00007 and the codes run from U00000 to U00999.
            // The price below repeats every 97 units, from 10 up to 106.
            const QString code = QString("U%1").arg(i, 5, 10, QChar('0'));
            elements.create(
                {code, QString("Partida de obra número %1").arg(i), "", "m2", 0, 10.0 + i % 97});
            tree.addElement(chapterId, code);
        }
        // Both writers end before the commit, so whatever they write here belongs to the same
        // transaction.
        elements.flush();
        tree.finish();
        t.commit();
    }

    // Holds the database file and removes it when the static instance is destroyed at exit.
    QTemporaryDir m_dir;
};

// Each statistic receives one value per repetition, ten here, so the vectors are not empty when
// the iterators are dereferenced.
void minMax(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond)
        ->Repetitions(10)
        ->ComputeStatistics(
            "min",
            [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double> &v) {
            return *std::max_element(v.begin(), v.end());
        });
}
} // namespace

static void BM_OpenChapterInTree(benchmark::State &state)
{
    Database &database = Database::instance();
    for (auto _ : state) {
        state.PauseTiming();
        // A new model in each iteration, because a chapter already fetched would leave nothing to
        // measure. The root's rows are fetched with the clock paused, as the chapter's index can
        // only be taken once they exist.
        CatalogueTreeModel model;
        model.fetchMore(model.index(0, 0));
        const QModelIndex chapter = model.index(0, 0, model.index(0, 0));
        state.ResumeTiming();
        model.fetchMore(chapter);
        benchmark::DoNotOptimize(model.rowCount(chapter));
        if (model.rowCount(chapter) != units || model.chapterId(chapter) != database.chapterId)
            state.SkipWithError("the chapter does not hold its units");
    }
}
BENCHMARK(BM_OpenChapterInTree)->Apply(minMax);

// The same rows read with one statement, nothing kept.
static void BM_ReadChapterRowsBare(benchmark::State &state)
{
    Database &database = Database::instance();
    for (auto _ : state) {
        Statement s(Connections::company(),
                    "SELECT E.CODE, E.TITLE, E.UNIT_ID, E.PURCHASE_PRICE FROM "
                    "CATALOGUECHAPTERELEMENT H JOIN ELEMENT E ON E.CODE = H.ELEMENT_CODE WHERE "
                    "H.CHAPTER_ID = ? ORDER BY H.POSITION",
                    "bench");
        s.bindAt(0, database.chapterId);
        int rows = 0;
        if (s.exec()) {
            while (s.next()) {
                benchmark::DoNotOptimize(s.value(0));
                benchmark::DoNotOptimize(s.value(1));
                benchmark::DoNotOptimize(s.value(2));
                benchmark::DoNotOptimize(s.value(3));
                ++rows;
            }
        }
        // A statement that fails leaves the count at 0, so it is reported here too.
        if (rows != units)
            state.SkipWithError("the chapter does not hold its units");
    }
}
BENCHMARK(BM_ReadChapterRowsBare)->Apply(minMax);

// No widgets are created, so a core application is enough.
CUADRIX_BENCHMARK_MAIN(QCoreApplication)
