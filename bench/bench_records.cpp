// Writing and reading budgets and catalogues through the data-access classes, on a company
// database in a temporary folder.
#include "core/data/budgetdao.h"
#include "core/data/connections.h"
#include "core/data/elementdao.h"
#include "core/data/schema.h"
#include "core/data/statement.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include "benchmain.h"

#include <memory>

namespace {
// A fresh company database for each benchmark, set as the open company.
class Company
{
public:
    // Builds the schema through a connection that is closed again before its name is handed to
    // Connections; from there on the data-access classes reach this database through the open
    // company, without being passed a handle.
    Company()
    {
        // Qt's connection names are global to the process and adding one twice replaces the first,
        // so each instance takes the next number, for its connection and its file alike.
        static int serial = 0;
        m_name = QStringLiteral("bench-company-%1").arg(++serial);
        QSqlDatabase db = QSqlDatabase::addDatabase(Connections::driverName, m_name);
        db.setDatabaseName(m_dir.filePath(m_name + ".db"));
        db.open();
        Schema::buildCompany(db);
        db.close();
        Connections::setCompany(m_name);
    }
    ~Company()
    {
        // The company is unset first, so that Connections does not keep the name of a connection
        // that is gone.
        Connections::clearCompany();
        QSqlDatabase::removeDatabase(m_name);
    }

private:
    // Destroyed after the destructor's body has run, so the folder goes only once the connection
    // to the file in it has been removed.
    QTemporaryDir m_dir;
    QString m_name;
};

BudgetDAO::LineData line(int id)
{
    BudgetDAO::LineData l;
    l.id = id;
    l.documentCode = "(PRO1)";
    l.nodeIndex = QString::number(id);
    l.elementCode = QString("E%1").arg(id);
    l.elementType = "MT";
    // Blocks of 100: ids 1, 101, 201 get 0 and head their block, the other 99 point to that head.
    // For 200, 199 / 100 * 100 + 1 = 101.
    l.elementIndex = id % 100 == 1 ? 0 : (id - 1) / 100 * 100 + 1;
    l.elementTitle = QString("Partida número %1 con un título de longitud corriente").arg(id);
    l.elementDescription =
        "Suministro y colocación según indicaciones de la dirección facultativa.";
    l.unitAmount = 2.5;
    l.totalAmount = 7.5;
    l.unit = "m2";
    l.price = 12.34;
    return l;
}

void writeLines(int count, bool inTransaction)
{
    auto t = inTransaction ? std::make_unique<Transaction>(Connections::company()) : nullptr;
    // Ids start at 1 on each call, so the previous iteration's lines must go first; that removal
    // falls within the measured time and, when there is one, the transaction.
    BudgetDAO::removeLines("(PRO1)");
    for (int i = 1; i <= count; ++i)
        BudgetDAO::createLine(line(i));
    if (t)
        t->commit();
}

// Codes run from `first` to `first + count - 1`, so calls on the same company need ranges that do
// not overlap; 7 becomes MAT000007.
void createProducts(int first, int count)
{
    for (int i = first; i < first + count; ++i) {
        ElementDAO::ElementData e{QString("MAT%1").arg(i, 6, 10, QChar('0')),
                                  QString("Material %1").arg(i),
                                  "Descripción larga del material.",
                                  "ud",
                                  1,
                                  9.5};
        e.kind = 1;
        e.familyId = "FAM";
        e.dateUpdate = QDate(2026, 1, 1);
        e.realPrice = 10.0 + i % 100;
        e.benefit = 20;
        e.tax = 21;
        e.salePrice = 12;
        ElementDAO::create(e);
    }
}
} // namespace

static void BM_WriteBudgetLines(benchmark::State &state)
{
    Company company;
    const bool inTransaction = state.range(1) != 0;
    for (auto _ : state)
        writeLines(int(state.range(0)), inTransaction);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteBudgetLines)
    ->Args({10000, 1})
    ->Args({200, 1})
    ->Args({200, 0})
    ->Unit(benchmark::kMillisecond);

static void BM_GetBudgetLines(benchmark::State &state)
{
    Company company;
    // Stored once before the loop, so only the reading is timed.
    writeLines(10000, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(BudgetDAO::getLines("(PRO1)"));
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_GetBudgetLines)->Unit(benchmark::kMillisecond);

static void BM_CreateProducts(benchmark::State &state)
{
    Company company;
    const bool inTransaction = state.range(1) != 0;
    // Moves on by a batch each iteration: with 100000, the second starts at MAT100000, in a
    // catalogue already holding the first batch.
    int first = 0;
    for (auto _ : state) {
        auto t = inTransaction ? std::make_unique<Transaction>(Connections::company()) : nullptr;
        createProducts(first, int(state.range(0)));
        first += int(state.range(0));
        if (t)
            t->commit();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The catalogue grows as it runs, so the fixed iteration count gives every run the same final
// size: 300000 or 600 products.
BENCHMARK(BM_CreateProducts)
    ->Args({100000, 1})
    ->Args({200, 1})
    ->Args({200, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

CUADRIX_BENCHMARK_MAIN(QCoreApplication)
