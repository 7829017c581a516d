// Cost of the shared statement helper: one insert per call with the connection opened and
// closed around it, against the same inserts inside one transaction.
#include "core/data/statement.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include "benchmain.h"

namespace {
const char insertRow[] = "INSERT INTO ITEM (CODE, AMOUNT) VALUES (:CODE, :AMOUNT)";

// A new file and connection for each run of a benchmark.
QSqlDatabase freshDatabase(const QTemporaryDir &dir)
{
    static int serial = 0;
    const QString name = QStringLiteral("bench-%1").arg(++serial);
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
    db.setDatabaseName(dir.filePath(name + ".db"));
    Statement(db, "CREATE TABLE ITEM (CODE TEXT PRIMARY KEY, AMOUNT REAL)", "bench").exec();
    return db;
}

void insertRows(QSqlDatabase db, int rows, int &serial)
{
    for (int i = 0; i < rows; ++i) {
        Statement(db, insertRow, "bench")
            .bind(":CODE", QString::number(++serial))
            .bind(":AMOUNT", i * 0.5)
            .exec();
    }
}
} // namespace

static void BM_InsertsEachOnItsOwn(benchmark::State &state)
{
    QTemporaryDir dir;
    QSqlDatabase db = freshDatabase(dir);
    int serial = 0;
    for (auto _ : state)
        insertRows(db, static_cast<int>(state.range(0)), serial);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_InsertsEachOnItsOwn)->Arg(100)->Unit(benchmark::kMillisecond);

static void BM_InsertsInOneTransaction(benchmark::State &state)
{
    QTemporaryDir dir;
    QSqlDatabase db = freshDatabase(dir);
    int serial = 0;
    for (auto _ : state) {
        Transaction t(db);
        insertRows(db, static_cast<int>(state.range(0)), serial);
        t.commit();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_InsertsInOneTransaction)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

CUADRIX_BENCHMARK_MAIN(QCoreApplication)
