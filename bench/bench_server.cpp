// The same work on both engines a company can live on, in one run: range(0) 0 is a company in
// a file of the data folder (SQLite), 1 a company on a PostgreSQL server on this machine.
//
// - ImportPriceDatabase: the generated price database (bc3files.h: 100 000 concepts, 80 000
//   decompositions) read and imported into a new, empty company, end to end; parse_s and
//   write_s split it into reading the file and writing the rows.
// - SaveBudget: a budget of 100 chapters of 100 lines (10 100 rows) saved as a new budget
//   (BudgetDAO::save with no stored code); removing it afterwards is not timed.
// - OpenBudget: the same budget, stored once, read back whole (BudgetDAO::load).
// - ImportRows and SaveBudgetRows: the floors of the import's and the save's writes, the same
//   rows with several to an INSERT (32 or 128 for the import; 1, 32 or 500 for the save).
//
// Both kinds of company are made as the program makes them (CompanyFactory) and opened as it
// opens them (Companies::open), in a temporary data folder; making and removing them is not
// timed. The server is a throw-away cluster this executable starts (scripts/pgcluster, durable:
// fsync on, as a real server) before the benchmarks and stops at exit; a watcher process stops
// it too should the run end without getting there (a crash, a kill).
//
// The source folder (for scripts/pgcluster) is CUADRIX_SOURCE_DIR in the environment, or the
// one the executable was built from.
#include "benchbudgets.h"
#include "benchmain.h"

#include "bc3files.h"
#include "core/base/program.h"
#include "core/budget/budgetdocument.h"
#include "core/data/budgetdao.h"
#include "core/data/companies.h"
#include "core/data/companyfactory.h"
#include "core/data/connections.h"
#include "core/data/enterprisedao.h"
#include "core/data/statement.h"
#include "core/fiebdc/bc3import.h"
#include "core/fiebdc/fiebdc.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

bool onServer(const benchmark::State &state)
{
    return state.range(0) != 0;
}

QString sourceFolder()
{
    const QString given = qEnvironmentVariable("CUADRIX_SOURCE_DIR");
    return given.isEmpty() ? QStringLiteral(CUADRIX_SOURCE_DIR) : given;
}

QString firstLine(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readLine()).trimmed();
}

// The throw-away server for the whole run.
class Server
{
public:
    static Server &instance()
    {
        static Server server;
        return server;
    }

    // Starts the cluster; false (and `problem()` says why) when it cannot.
    bool start()
    {
        if (!m_parent.isValid()) {
            m_problem = QStringLiteral("no temporary folder: ") + m_parent.errorString();
            return false;
        }
        m_folder = m_parent.filePath(QStringLiteral("pgcluster"));
        QProcess run;
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(script(), {QStringLiteral("start"), m_folder, QStringLiteral("--durable")});
        const bool finished = run.waitForFinished(120000);
        const QString said = QString::fromLocal8Bit(run.readAll()).trimmed();
        if (!finished || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
            m_problem = QStringLiteral("scripts/pgcluster start: ") + said;
            stop();
            return false;
        }
        m_started = true;
        watch();
        m_port = firstLine(m_folder + QStringLiteral("/port")).toInt();
        m_password = firstLine(m_folder + QStringLiteral("/password"));
        if (m_port <= 0) {
            m_problem = QStringLiteral("scripts/pgcluster gave no port in ") + m_folder;
            stop();
            return false;
        }
        return true;
    }

    void stop()
    {
        if (m_folder.isEmpty())
            return;
        QSqlDatabase::removeDatabase(adminConnection);
        QProcess::execute(script(), {QStringLiteral("stop"), m_folder});
        m_folder.clear();
        m_started = false;
    }

    bool up() const { return m_started; }
    QString problem() const { return m_problem; }
    QString password() const { return m_password; }
    QString folder() const { return m_folder; }

    ServerDetails details(const QString &database) const
    {
        ServerDetails s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = m_port;
        s.database = database;
        s.user = QStringLiteral("postgres");
        s.requireTls = false;
        return s;
    }

    // Runs `sql` as the superuser on the maintenance database.
    bool admin(const QString &sql, QString *why)
    {
        if (!QSqlDatabase::contains(adminConnection)) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), adminConnection);
            db.setHostName(QStringLiteral("127.0.0.1"));
            db.setPort(m_port);
            db.setDatabaseName(QStringLiteral("postgres"));
            db.setUserName(QStringLiteral("postgres"));
            db.setPassword(m_password);
        }
        QSqlDatabase db = QSqlDatabase::database(adminConnection);
        if (!db.isOpen()) {
            *why = db.lastError().text();
            return false;
        }
        QSqlQuery q(db);
        if (q.exec(sql))
            return true;
        *why = q.lastError().text();
        return false;
    }

    ~Server() { stop(); }
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

private:
    Server() = default;

    static QString script() { return sourceFolder() + QStringLiteral("/scripts/pgcluster"); }

    // A process of its own that waits for this one to end and then stops the cluster: a run
    // that never reaches the guard's destructor (a crash, a kill) leaves no server behind.
    // After a normal exit it finds the folder gone and does nothing.
    void watch() const
    {
        const QString waitThenStop =
            QStringLiteral("while kill -0 \"$0\" 2>/dev/null; do sleep 1; done; "
                           "[ -d \"$2\" ] && exec \"$1\" stop \"$2\"; exit 0");
        QProcess::startDetached(QStringLiteral("/bin/sh"),
                                {QStringLiteral("-c"), waitThenStop,
                                 QString::number(QCoreApplication::applicationPid()), script(),
                                 m_folder});
    }

    static constexpr char adminConnection[] = "bench-server-admin";
    QTemporaryDir m_parent; // holds the cluster's folder, of this run alone
    QString m_folder;
    QString m_problem;
    QString m_password;
    int m_port = 0;
    bool m_started = false;
};

// A new, empty company on the engine asked for, open as the company in use while this lives;
// its file or server database and its row in the master list go when it does.
class BenchCompany
{
public:
    explicit BenchCompany(bool server) : m_server(server)
    {
        static int serial = 0;
        ++serial;
        EnterpriseDAO::Data details;
        details.name = QStringLiteral("Construcciones de prueba %1").arg(serial);
        details.cif = QStringLiteral("B%1").arg(serial, 8, 10, QChar('0'));
        CompanyFactory::Result made;
        if (server) {
            if (!Server::instance().up()) {
                m_error = QStringLiteral("no server: ") + Server::instance().problem();
                return;
            }
            m_database =
                QStringLiteral("bench_%1_%2").arg(QCoreApplication::applicationPid()).arg(serial);
            made = CompanyFactory::createOnServer(Server::instance().details(m_database),
                                                  Server::instance().password(), details);
        } else {
            made = CompanyFactory::create(Companies::dataFolder(), details);
        }
        if (!made.ok) {
            m_error = made.message;
            m_dbName = made.dbName;
            return;
        }
        m_dbName = made.dbName;
        QString why;
        if (!Companies::open(m_dbName, &why)) {
            m_error = why;
            return;
        }
        m_open = true;
    }

    ~BenchCompany()
    {
        if (m_open && Connections::companyName() == m_dbName)
            Companies::close();
        if (!m_dbName.isEmpty()) {
            QString why;
            Companies::removeFromMaster(m_dbName, &why);
            if (!m_server)
                QDir(Companies::dataFolder() + m_dbName).removeRecursively();
        }
        if (m_server && !m_database.isEmpty()) {
            QString why;
            Server::instance().admin(
                QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_database), &why);
        }
    }
    BenchCompany(const BenchCompany &) = delete;
    BenchCompany &operator=(const BenchCompany &) = delete;

    bool ok() const { return m_open; }
    QString error() const { return m_error; }
    // Makes it the company in use again, when another was opened since.
    bool reopen()
    {
        if (Connections::companyName() != m_dbName && !Companies::open(m_dbName, &m_error))
            m_open = false;
        return m_open;
    }

private:
    bool m_server = false;
    bool m_open = false;
    QString m_dbName;
    QString m_database;
    QString m_error;
};

const char *engineName(bool server)
{
    return server ? "PostgreSQL" : "SQLite";
}

// ---------------------------------------------------------------------------------------------

void BM_ImportPriceDatabase(benchmark::State &state)
{
    const bool server = onServer(state);
    const QString path = BenchFiles::priceDatabase();
    const qint64 size = QFileInfo(path).size();
    double parse = 0.0;
    double write = 0.0;
    BC3Import::Summary summary;
    for (auto _ : state) {
        state.PauseTiming();
        auto company = std::make_unique<BenchCompany>(server);
        if (!company->ok()) {
            state.SkipWithError(qPrintable(company->error()));
            break;
        }
        state.ResumeTiming();

        const Clock::time_point start = Clock::now();
        auto budget = std::make_unique<Budget>();
        auto reader = std::make_unique<FIEBDC>(path, budget.get());
        QString error;
        const FIEBDC::Result read = reader->read(&error);
        const Clock::time_point parsed = Clock::now();
        auto import = std::make_unique<BC3Import>(*budget);
        const BC3Import::Result written =
            read == FIEBDC::Result::Read ? import->run(&error) : BC3Import::Result::Failed;
        const Clock::time_point end = Clock::now();

        state.PauseTiming();
        parse += seconds(start, parsed);
        write += seconds(parsed, end);
        if (written != BC3Import::Result::Imported) {
            state.SkipWithError(qPrintable(QStringLiteral("the import failed: ") + error));
            break;
        }
        summary = import->summary();
        import.reset();
        reader.reset();
        budget.reset();
        company.reset();
        state.ResumeTiming();
    }
    const double imports = std::max<double>(1.0, double(state.iterations()));
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["parse_s"] = parse / imports;
    state.counters["write_s"] = write / imports;
    state.counters["file_MB"] = double(size) / 1e6;
    state.counters["elements"] = summary.elementsCreated + summary.elementsUpdated;
    state.counters["composition_rows"] = summary.compositionRows;
    state.SetLabel(engineName(server));
}

// The floor of the import's write, and what writing several rows to a statement would gain:
// the rows an import of the price database writes (the ELEMENT and ELEMENTCOMPOSITION columns
// the import's writer fills, read back once from an import into a company file), inserted into
// a new, empty company in one transaction with one prepared INSERT of range(1) rows per table
// (the last of each one of fewer). Making the company is not timed.

struct TableRows
{
    QString table;
    QStringList columns;
    QVector<QVector<QVariant>> rows;
};

// The rows, read once per run.
const QVector<TableRows> &importedRows(QString *problem)
{
    static QVector<TableRows> tables;
    if (!tables.isEmpty())
        return tables;
    QVector<TableRows> read = {
        {QStringLiteral("ELEMENT"),
         {QStringLiteral("CODE"), QStringLiteral("TITLE"), QStringLiteral("DESCRIPTION"),
          QStringLiteral("UNIT_ID"), QStringLiteral("TYPE1"), QStringLiteral("TYPE2"),
          QStringLiteral("PURCHASE_PRICE"), QStringLiteral("BENEFIT"), QStringLiteral("SALE_PRICE"),
          QStringLiteral("TAX")},
         {}},
        {QStringLiteral("ELEMENTCOMPOSITION"),
         {QStringLiteral("CODE"), QStringLiteral("ELEMENT_CODE"), QStringLiteral("ELEMENT_AMOUNT"),
          QStringLiteral("RATE")},
         {}}};
    BenchCompany company(false);
    Budget budget;
    FIEBDC reader(BenchFiles::priceDatabase(), &budget);
    QString error;
    if (!company.ok() || reader.read(&error) != FIEBDC::Result::Read ||
        BC3Import(budget).run(&error) != BC3Import::Result::Imported) {
        *problem = QStringLiteral("the first import failed: ") + error + company.error();
        return tables;
    }
    for (TableRows &t : read) {
        Statement q(Connections::company(),
                    QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                        .arg(t.columns.join(QStringLiteral(", ")), t.table),
                    QStringLiteral("BM_ImportRows:"));
        if (!q.exec()) {
            *problem = q.errorText();
            return tables;
        }
        while (q.next()) {
            QVector<QVariant> row(t.columns.size());
            for (int c = 0; c < row.size(); ++c)
                row[c] = q.value(c);
            t.rows.append(row);
        }
    }
    tables = read;
    return tables;
}

// Inserts `t`'s rows, `perStatement` to a statement; the statements run, or -1 when one fails.
int insertRows(const TableRows &t, int perStatement)
{
    auto repeated = [](const QString &text, int count) {
        QStringList texts;
        for (int i = 0; i < count; ++i)
            texts << text;
        return texts.join(QStringLiteral(", "));
    };
    const QString row =
        QStringLiteral("(") + repeated(QStringLiteral("?"), t.columns.size()) + QStringLiteral(")");
    auto insertOf = [&](int count) {
        return QStringLiteral("INSERT INTO %1 (%2) VALUES ")
                   .arg(t.table, t.columns.join(QStringLiteral(", "))) +
               repeated(row, count);
    };
    const int width = t.columns.size();
    std::unique_ptr<Statement> insert;
    int statements = 0;
    for (int first = 0; first < t.rows.size(); first += perStatement) {
        const int count = std::min<int>(perStatement, t.rows.size() - first);
        if (!insert || count != perStatement)
            insert = std::make_unique<Statement>(Connections::company(), insertOf(count),
                                                 QStringLiteral("BM_ImportRows:"));
        for (int i = 0; i < count; ++i) {
            const QVector<QVariant> &values = t.rows.at(first + i);
            for (int c = 0; c < width; ++c)
                insert->bindAt(width * i + c, values.at(c));
        }
        if (!insert->exec())
            return -1;
        ++statements;
    }
    return statements;
}

void BM_ImportRows(benchmark::State &state)
{
    const bool server = onServer(state);
    const int perStatement = int(state.range(1));
    QString problem;
    const QVector<TableRows> &tables = importedRows(&problem);
    if (tables.isEmpty()) {
        state.SkipWithError(qPrintable(problem));
        return;
    }
    int statements = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto company = std::make_unique<BenchCompany>(server);
        if (!company->ok()) {
            state.SkipWithError(qPrintable(company->error()));
            break;
        }
        state.ResumeTiming();
        statements = 0;
        bool written = false;
        {
            Transaction t(Connections::company());
            written = t.isActive();
            for (const TableRows &table : tables) {
                const int run = written ? insertRows(table, perStatement) : -1;
                written = run >= 0;
                statements += std::max(run, 0);
            }
            written = written && t.commit();
        }
        state.PauseTiming();
        company.reset();
        if (!written) {
            state.SkipWithError("the rows cannot be written");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["elements"] = tables.at(0).rows.size();
    state.counters["composition_rows"] = tables.at(1).rows.size();
    state.counters["statements"] = statements;
    state.SetLabel(engineName(server));
}

BudgetDocument budgetDocument(const QString &code)
{
    BudgetDocument document;
    document.header.type = "PR";
    document.header.code = code;
    document.header.title = "Obra grande";
    document.header.customerCode = "";
    document.header.customerName = "";
    document.lines = BenchBudgets::lines(100, 100);
    return document;
}

int rowsOf(const QVector<BudgetLine> &lines)
{
    int rows = 0;
    for (const BudgetLine &l : lines)
        rows += 1 + rowsOf(l.children);
    return rows;
}

// One company per engine for the budget benchmarks of the whole run, made when first asked
// for and open while in use.
std::map<bool, std::unique_ptr<BenchCompany>> budgetCompanies;

BenchCompany *budgetCompany(bool server)
{
    auto &company = budgetCompanies[server];
    if (!company)
        company = std::make_unique<BenchCompany>(server);
    else
        company->reopen();
    return company.get();
}

void BM_SaveBudget(benchmark::State &state)
{
    const bool server = onServer(state);
    BenchCompany *company = budgetCompany(server);
    if (!company->ok()) {
        state.SkipWithError(qPrintable(company->error()));
        return;
    }
    static int serial = 0;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BudgetDocument document = budgetDocument(QStringLiteral("(NUEVO%1)").arg(++serial));
        state.ResumeTiming();
        QString problem;
        const bool saved = BudgetDAO::save(document, QString(), &problem);
        state.PauseTiming();
        if (!saved) {
            state.SkipWithError(qPrintable(QStringLiteral("the save failed: ") + problem));
            break;
        }
        rows = rowsOf(document.lines);
        // Every save writes into the same tables, as large as before.
        if (!BudgetDAO::removeWithLines(document.header.code)) {
            state.SkipWithError("the saved budget cannot be removed");
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["lines"] = rows;
    state.SetLabel(engineName(server));
}

void BM_OpenBudget(benchmark::State &state)
{
    const bool server = onServer(state);
    BenchCompany *company = budgetCompany(server);
    if (!company->ok()) {
        state.SkipWithError(qPrintable(company->error()));
        return;
    }
    const QString code = QStringLiteral("(GUARDADO)");
    if (!BudgetDAO::exists(code)) {
        BudgetDocument document = budgetDocument(code);
        QString problem;
        if (!BudgetDAO::save(document, QString(), &problem)) {
            state.SkipWithError(qPrintable(QStringLiteral("the save failed: ") + problem));
            return;
        }
    }
    int rows = 0;
    for (auto _ : state) {
        BudgetDocument document;
        if (!BudgetDAO::load(code, document)) {
            state.SkipWithError("the budget cannot be read");
            break;
        }
        state.PauseTiming();
        rows = rowsOf(document.lines);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["lines"] = rows;
    state.SetLabel(engineName(server));
}

// The floor of the save's write, and what writing several rows to a statement would gain: the
// rows BudgetDAO::save writes for the same budget (BudgetRows::of) inserted in one
// transaction with one prepared INSERT of range(1) rows (the last one of fewer), each row's
// columns in the order the save binds them. No header, no revision, no measurement sheets:
// only the lines' rows. Removing them afterwards is not timed.
void BM_SaveBudgetRows(benchmark::State &state)
{
    const bool server = onServer(state);
    const int perStatement = int(state.range(1));
    BenchCompany *company = budgetCompany(server);
    if (!company->ok()) {
        state.SkipWithError(qPrintable(company->error()));
        return;
    }
    const QString code = QStringLiteral("(FILAS)");
    const QVector<BudgetDAO::LineData> rows = BudgetRows::of(code, 1, budgetDocument(code).lines);
    const QString columns = QStringLiteral(
        "INSERT INTO SALEPROPOSALDATA (ID, SALEDOCUMENT_CODE, VERSION, NODEINDEX, ELEMENT_CODE, "
        "ELEMENT_TYPE, ELEMENT_INDEX, ELEMENT_TITLE, ELEMENT_DESCRIPTION, ELEMENT_UNIT_AMOUNT, "
        "ELEMENT_TOTAL_AMOUNT, ELEMENT_UNIT, ELEMENT_PRICE, BENEFIT, DISCOUNT, TAX, PRINT, "
        "CREATEDBY) VALUES ");
    auto insertOf = [&columns](int count) {
        QStringList values;
        for (int i = 0; i < count; ++i)
            values << QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        return columns + values.join(QStringLiteral(", "));
    };
    int statements = 0;
    for (auto _ : state) {
        statements = 0;
        Transaction t(Connections::company());
        std::unique_ptr<Statement> insert;
        bool written = t.isActive();
        for (int first = 0; written && first < rows.size(); first += perStatement) {
            const int count = std::min<int>(perStatement, rows.size() - first);
            if (!insert || count != perStatement)
                insert = std::make_unique<Statement>(Connections::company(), insertOf(count),
                                                     QStringLiteral("BM_SaveBudgetRows:"));
            for (int i = 0; i < count; ++i) {
                const BudgetDAO::LineData &l = rows.at(first + i);
                const int c = 18 * i;
                insert->bindAt(c, l.id)
                    .bindAt(c + 1, l.documentCode)
                    .bindAt(c + 2, l.version)
                    .bindAt(c + 3, l.nodeIndex)
                    .bindAt(c + 4, l.elementCode)
                    .bindAt(c + 5, l.elementType)
                    .bindAt(c + 6, l.elementIndex)
                    .bindAt(c + 7, l.elementTitle)
                    .bindAt(c + 8, notNull(l.elementDescription))
                    .bindAt(c + 9, l.unitAmount)
                    .bindAt(c + 10, l.totalAmount)
                    .bindAt(c + 11, l.unit)
                    .bindAt(c + 12, l.price)
                    .bindAt(c + 13, l.benefit)
                    .bindAt(c + 14, l.discount)
                    .bindAt(c + 15, l.tax)
                    .bindAt(c + 16, l.print)
                    .bindAt(c + 17, l.createdBy);
            }
            written = insert->exec();
            ++statements;
        }
        insert.reset();
        written = written && t.commit();
        state.PauseTiming();
        if (!written) {
            state.SkipWithError("the rows cannot be written");
            break;
        }
        if (!BudgetDAO::removeLines(code)) {
            state.SkipWithError("the rows cannot be removed");
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows.size());
    state.counters["lines"] = rows.size();
    state.counters["statements"] = statements;
    state.SetLabel(engineName(server));
}

double smallest(const std::vector<double> &v)
{
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

double largest(const std::vector<double> &v)
{
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

// Each benchmark reports its mean, median, min and max over its repetitions.
void withMinMax(benchmark::internal::Benchmark *b)
{
    b->ComputeStatistics("min", smallest)
        ->ComputeStatistics("max", largest)
        ->DisplayAggregatesOnly();
}
} // namespace

BENCHMARK(BM_ImportPriceDatabase)
    ->ArgName("server")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->Apply(withMinMax);
BENCHMARK(BM_ImportRows)
    ->ArgNames({"server", "rows_per_insert"})
    ->ArgsProduct({{0, 1}, {32, 128}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->Apply(withMinMax);
BENCHMARK(BM_SaveBudget)
    ->ArgName("server")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->Apply(withMinMax);
BENCHMARK(BM_OpenBudget)
    ->ArgName("server")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->Apply(withMinMax);
BENCHMARK(BM_SaveBudgetRows)
    ->ArgNames({"server", "rows_per_insert"})
    ->ArgsProduct({{0, 1}, {1, 32, 500}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->Apply(withMinMax);

// The data folder is a temporary one (no real company is touched); the server is started
// before the benchmarks and stopped after them, the open company closed first.
int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    QCoreApplication app(argc, argv);
    Program::setUp();
    // Making a company tells each schema step it applies and, on the server, that the database
    // it is about to create is not there yet; a failure is reported by the benchmark itself.
    QLoggingCategory::setFilterRules(QStringLiteral("cuadrix.*.debug=false\ncuadrix.schema=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!Companies::openMaster())
        qFatal("the master list of companies cannot be made in %s", qPrintable(home.path()));
    Server &server = Server::instance();
    if (!server.start())
        qWarning("%s: the PostgreSQL benchmarks are skipped", qPrintable(server.problem()));
    Companies::setPasswordSource([](const CompanyEntry &, const QString &, QString *password) {
        *password = Server::instance().password();
        return true;
    });
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    budgetCompanies.clear();
    Companies::close();
    Companies::closeMaster();
    server.stop();
    return 0;
}
