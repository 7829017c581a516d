#pragma once

#include "budget.h"
#include "core/budget/measurement.h"
#include "core/data/budgetdao.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// A read file into the open company. `BC3Prices` works the file's prices out as the format
// does (factor × yield, each line rounded with the file's K decimals; percentage lines over the
// lines before them that their prefix or their codes select; D before C; a cycle or an
// impossible depth kept at its stated price; the chapters worked out once, upwards from the
// marked and measured ones, in time linear in the decomposition lines, with a progress callback
// that can stop it). `BC3Import` writes, in one transaction, the concepts that are not chapters
// as elements with their classes, sale price (the price plus `PriceDefaults::margin`) and VAT
// (an updated element keeps its own margin, sale price and VAT; an element or composition that
// already holds what the file says is not written again), the units missing from `UNIT` (in the
// company's spelling when it has them in other capitals), the compositions (a percentage line
// stored in units of the percentage element's price, so a composition adds up to the file's
// price), the catalogue's chapter tree (`writeTree`: the file's root, its chapters in file
// order, the elements each decomposes into) and, for a budget, its lines: chapters (marked "#",
// or, where a writer marks none below the first, unit-less concepts whose own lines are
// measured) and units of work, with the quantities of their ~M records and the file's prices
// plus its indirect costs (CI), built with `Expansion` and stored by `BudgetDAO::save`. Each ~M
// record's lines become the sheet of the line it measures (found by the full path its position
// gives, by its place in its parent, or by its codes in file order, each record once);
// `BC3Sheets` tells the decimals the file's writer works sheets out with (those at which most
// sheets give their stated totals), kept as the budget's. The summary compares the file's
// stated composed prices, chapter totals and measured totals with ours to the cent; a sheet no
// line takes is a warning with its record.

// The decimals a file asks prices to be rounded to (its K record, or the standard's defaults).
struct BC3Decimals
{
    int factors = 3;  // DRS: yield times factor in the decomposition of an element
    int amounts = 2;  // DI: each decomposition line's amount, and the bases of percentages
    int composed = 2; // DUO: the price of a unit of work (what chapters are made of)
    int elements = 2; // DEC: the price of any other composed element
    int simple = 2;   // DES: the price of a simple element
    int chapters = 2; // DC: the amounts of chapters and of the budget

    static BC3Decimals from(const Budget::Settings &settings);
    // As a budget keeps them ("DRS DI DUO DEC DES DC"), and back; the defaults for a text
    // that is not one.
    QString text() const;
    static BC3Decimals fromText(const QString &text);
};

// The prices of a read file's concepts as the standard computes them: a concept with a
// decomposition costs the sum of its lines (factor × yield × the part's price, each rounded),
// percentage lines ("%" or "&" in the code) apply their rate to the previous lines they select;
// a concept without one costs its first stated price.
class BC3Prices
{
public:
    struct Line
    {
        QString code;
        double quantity = 0.0; // factor × yield, rounded; the rate of a percentage line
        double price = 0.0;    // the part's price; for a percentage line, the base it applies to
        double amount = 0.0;   // quantity × price, rounded
        bool percentage = false;
    };

    // Called now and then while the file's structure is worked out with the concepts done and
    // the concepts to do; answering false stops it (the prices are then not to be used).
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    explicit BC3Prices(const Budget &budget, const Progress &progress = {});
    bool isStopped() const { return m_stopped; }

    const BC3Decimals &decimals() const { return m_decimals; }
    // The computed price of a concept (0 for an unknown code): its direct cost.
    double price(const QString &code);
    // The price of a unit of work in a budget: its direct cost and the indirect costs of the
    // K record (CI, a percentage of the direct cost). A price the file states is taken as it
    // is when the file's prices include them (see indirect()), else CI is added to it; a unit
    // the file states no price for costs its computed direct cost plus CI.
    double budgetPrice(const QString &code);

    // Whether the prices a file states for its units of work already include its indirect
    // costs: writers differ. Told from the file itself, by which reading more of its stated
    // composed prices agree with to the cent: their breakdown, or their breakdown plus CI.
    struct Indirect
    {
        double percent = 0.0; // CI of the K record; 0 when it has none
        bool included = false;
        int checked = 0;       // units of work with a breakdown and a stated price
        int agreeIncluded = 0; // ... stated at their breakdown plus CI
        int agreeExcluded = 0; // ... stated at their breakdown
        int agreeing() const { return included ? agreeIncluded : agreeExcluded; }
    };
    const Indirect &indirect();
    // A direct cost with the file's indirect costs, rounded as the file says.
    double withIndirect(double direct) const;
    // A direct cost with `percent` of indirect costs, rounded with `decimals`: the CI to DI
    // decimals, the sum to DUO.
    static double withIndirect(double direct, double percent, const BC3Decimals &decimals);
    // The price the file should state for a composed concept: its breakdown, plus CI for a
    // unit of work when the file's prices include it.
    double expectedStated(const QString &code);
    // The lines of a concept's decomposition with their amounts.
    QVector<Line> lines(const QString &code);
    // The first price the file states for a concept, if any (a zero beside a decomposition
    // states none).
    bool statedPrice(const QString &code, double *price) const;
    // Codes whose decompositions lead back to themselves, or go impossibly deep (they keep
    // their stated price).
    const QSet<QString> &cycles() const { return m_cycles; }

    static bool isPercentage(const QString &code);
    // The part of a percentage code before its "%" or "&": the lines it applies to begin with
    // it (all lines when it is empty).
    static QString percentagePrefix(const QString &code);
    // Whether a concept is part of a budget's structure: the root, a chapter marked "#", or a
    // concept measurements are made in (and what holds one), which some writers leave unmarked.
    bool isChapter(const QString &code) const { return m_chapters.contains(code); }

private:
    const Budget &m_budget;
    BC3Decimals m_decimals;
    QHash<QString, double> m_prices;
    QSet<QString> m_visiting;
    QSet<QString> m_cycles;
    QSet<QString> m_unitsOfWork;
    bool m_stopped = false;
    QSet<QString> m_chapters;
    double m_indirect = 0.0;
    Indirect m_convention;
    bool m_conventionKnown = false;
};

// The measurement sheets of a read file: the lines of each ~M record as the rows a budget line
// keeps (the type, the comment as it is, the four factors as numbers, empty where the file
// gives none), and the decimals the sheets are worked out with. The standard leaves those to
// the writer and writers differ (some round each partial to two decimals, some to three, few
// say so in the K record), so the file tells: the decimals at which most of its sheets add up
// to the totals it states; of as many, those of the K record's DS (the standard's two when
// it has none), else the fewest.
class BC3Sheets
{
public:
    static constexpr int mostDecimals = 6; // the decimals tried: 0 to these

    explicit BC3Sheets(const Budget &budget);

    // The rows of the file's measurement `i` (in Budget::measurements); none for a record
    // that gives only a total (a label, or a quantity without its lines).
    const QVector<MeasureRow> &rows(int i) const;
    // Factors that are not numbers (each left empty), with the records they are in.
    const QVector<Budget::Warning> &warnings() const { return m_warnings; }

    struct Decimals
    {
        int decimals = Measurement::defaultDecimals; // those the sheets are worked out with
        int declared = -1;                           // the K record's DS; -1 when it has none
        int checked = 0;  // sheets with rows whose formulas can all be worked out
        int agreeing = 0; // ... whose total at `decimals` is the one the file states
    };
    const Decimals &decimals() const { return m_decimals; }

    // Whether rows worked out at `decimals` come to `stated`, the file's total for them (to
    // within the noise of a binary number).
    static bool agrees(const QVector<MeasureRow> &rows, double stated, int decimals);

private:
    QVector<QVector<MeasureRow>> m_rows;
    QVector<Budget::Warning> m_warnings;
    Decimals m_decimals;
};

// Writes what a read BC3 file holds into the open company, in one transaction: its concepts as
// catalogue elements with their compositions and units, and, when the file is a budget, a budget
// with its tree of chapters and lines.
class BC3Import
{
public:
    // What to do with codes the catalogue already has.
    enum class Existing { Update, Keep };
    enum class Result { Imported, Cancelled, Failed };

    struct Mismatch
    {
        QString code;
        QString summary;
        bool chapter = false; // a chapter's (or the budget's) total; else a composed price
        double stated = 0.0;
        double ours = 0.0;
    };

    // A measurement sheet whose total, worked out, is not the one the file states.
    struct SheetMismatch
    {
        QString index; // the budget line's, "1.2.3"
        QString code;
        QString summary;
        double stated = 0.0;
        double ours = 0.0;
    };

    struct Summary
    {
        int concepts = 0; // concepts in the file
        int elementsCreated = 0;
        int elementsUpdated = 0;
        int elementsKept = 0; // already in the catalogue, left as they were
        int compositionRows = 0;
        int unitsAdded = 0;
        int budgetLines = 0;
        int treeChapters = 0; // chapters of the file kept in the catalogue's tree, its root too
        int treeElements = 0; // places of elements in them
        QString budgetCode;   // empty when no budget was created
        QString budgetTitle;
        int composedChecked = 0; // composed prices stated in the file
        int composedAgree = 0;   // ... that ours equal to the cent
        int chaptersChecked = 0; // chapter and budget totals stated in the file
        int chaptersAgree = 0;
        BC3Prices::Indirect indirect; // the file's CI and whether its prices include it
        QVector<Mismatch> mismatches;
        int sheetsRead = 0;                // measurement sheets placed on budget lines
        int sheetsAgree = 0;               // ... whose total is the one the file states
        BC3Sheets::Decimals sheetDecimals; // what the file's sheets are worked out with
        QVector<SheetMismatch> sheetMismatches;
        QVector<Budget::Warning> warnings; // the reader's and the import's
    };

    // Works out the file's chapters and units of work, telling `progress` how far it got;
    // stopped by it, the import is cancelled (run() writes nothing).
    explicit BC3Import(const Budget &budget, const BC3Prices::Progress &progress = {});
    bool isCancelled() const { return m_cancelled; }

    // Whether the file is a budget: a root concept and measurements, or a header that says so.
    bool isBudget() const;
    // The codes of the file that the open company's catalogue already has, in the file's order.
    QStringList existingCodes() const;
    void setExisting(Existing existing) { m_existing = existing; }
    // Called now and then with the rows written and the rows to write.
    void setProgress(std::function<void(qint64 done, qint64 total)> progress);
    void cancel() { m_cancelled = true; }

    // The budget the file makes, as a tree of lines: the root's decomposition at the top;
    // `total` receives the budget's amount. Empty when the file has no root.
    QVector<BudgetLine> budgetTree(double *total = nullptr);
    // The same lines as they are stored, in order, each knowing its parent's position.
    QVector<BudgetDAO::LineData> budgetLines(double *total = nullptr);

    // All or nothing: a failure or a cancel leaves the company as it was.
    Result run(QString *error = nullptr);
    const Summary &summary() const { return m_summary; }

private:
    bool writeElements(QString *error);
    bool writeBudget(QString *error);
    // The file's chapter tree into the catalogue's, replacing the one its root had.
    bool writeTree(QString *error);
    void check();
    bool step();

    const Budget &m_budget;
    BC3Prices m_prices;
    Existing m_existing = Existing::Keep;
    bool m_cancelled = false;
    std::function<void(qint64, qint64)> m_progress;
    qint64 m_done = 0;
    qint64 m_total = 0;
    QStringList m_codes; // the concepts that become elements, in the file's order
    QHash<QString, double> m_chapterTotals; // our totals of chapters, by code
    BC3Sheets m_sheets;
    Summary m_summary;
};
