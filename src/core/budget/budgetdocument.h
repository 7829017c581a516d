#pragma once

#include "budgetpricing.h"
#include "measurement.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

// A budget as one record (BudgetDocument: its header and its tree of BudgetLines) and as the
// rows it is stored in (BudgetRow, one SALEPROPOSALDATA row per line; BudgetRows turns one into
// the other). The printed budget, the certification sheet, the invoice drafts and the
// resources price a budget through BudgetDocument::price and build no item model. price()
// applies the rules of budgetpricing.h, as the form's line model does, so a budget comes to
// the same figures wherever it is priced: tests/tst_budgetpaths.cpp prices one generated budget
// through the form, those documents, the spreadsheet, the command line and a BC3 file read
// back, and compares every total to the cent.

// A budget's header: one field per SALEPROPOSAL column.
struct BudgetHeader
{
    int id = 0;
    QString type;
    QString code;
    QString title;
    int version = 1;
    QString customerCode;
    QString customerName;
    QString projectCode;
    QString projectTitle;
    double cost = 0.0;
    double price = 0.0;
    int tax = 0; // percent; 0 when none was given
    QString state;
    int stateNumber = 0;
    QString description;
    QDate createdAt;
    QDate validUntil;
    QDate deliveryDate;
    // The day the client accepted it; null while it is not accepted. Only an accepted budget
    // is certified.
    QDate acceptedAt;
    QString createdBy;
    // Indirect costs (CI), a percentage of each unit of work's direct cost that its price
    // includes; 0 for none. A budget from a BC3 file takes its K record's.
    double indirectCosts = 0.0;
    // The decimals of the BC3 file the budget came from ("DRS DI DUO DEC DES DC"), so an
    // export declares at least those; empty for a budget made here.
    QString fileDecimals;
    // The decimals each partial, subtotal and total of its measurement sheets is rounded to.
    int measureDecimals = Measurement::defaultDecimals;
    // General expenses (GG) and industrial profit (BI), percentages of the material execution
    // budget (PEM) that make the contract price (PEC); a new budget starts at 13 and 6.
    double generalExpenses = 13.0;
    double industrialProfit = 6.0;
    // The stored version of the record: 1 for its first save, one more at each; when and by
    // whom it was last saved. A save over a newer revision than the one read is refused.
    int revision = 0;
    QDateTime revisedAt;
    QString revisedBy;
};

// A line's figures once priced, kept apart so that a line never priced (as the data layer
// reads and writes it, as the form stores it) carries one pointer and no figures.
class PricedFigures
{
public:
    PricedFigures() = default;
    PricedFigures(const PricedFigures &other)
        : m_figures(other.m_figures ? std::make_unique<LineFigures>(*other.m_figures) : nullptr)
    {}
    PricedFigures(PricedFigures &&) noexcept = default;
    PricedFigures &operator=(const PricedFigures &other)
    {
        if (this != &other)
            m_figures = other.m_figures ? std::make_unique<LineFigures>(*other.m_figures) : nullptr;
        return *this;
    }
    PricedFigures &operator=(PricedFigures &&) noexcept = default;
    PricedFigures &operator=(const LineFigures &figures)
    {
        m_figures = std::make_unique<LineFigures>(figures);
        return *this;
    }
    // Zero until priced.
    const LineFigures &get() const
    {
        static const LineFigures none;
        return m_figures ? *m_figures : none;
    }

private:
    std::unique_ptr<LineFigures> m_figures;
};

// One line of a budget, with the lines under it (a chapter's, or a composed element's parts).
struct BudgetLine
{
    int id = 0;    // its position when it was read (1, 2, ... in tree order); 0 if new
    QString index; // "Índice", such as 1.2.3
    QString code;  // element code
    QString type;  // line type: CO, MT, MO, MQ, SC, OT, %
    QString title;
    QString description;
    QString unit;
    double quantity = 1.0;  // per unit of the line above it
    double unitPrice = 0.0; // a chapter's is the price of one unit of it
    double profit = 0.0;    // percent of the net amount
    double discount = 0.0;  // percent of the amount after profit
    double tax = 0.0;
    bool print = true;
    // Its measurement sheet; when it has one, the quantity is the sheet's total.
    QVector<MeasureRow> measures;
    QVector<BudgetLine> children;
    // What it comes to, as BudgetDocument::price worked it out (figures()); zero until then.
    PricedFigures priced;
    const LineFigures &figures() const { return priced.get(); }
};

// A budget as one record: its header and its tree of lines. The data layer reads and writes it
// whole (BudgetDAO::load and BudgetDAO::save); forms, reports and exchange formats work on it.
struct BudgetDocument
{
    BudgetHeader header;
    QVector<BudgetLine> lines;

    // The lines at every depth.
    int lineCount() const;

    // Works out every line's figures (BudgetLine::figures) from what was entered: a measured
    // line's quantity is its sheet's total at the header's decimals; a line's total quantity
    // is its quantity times its parent's; a line with lines under it is priced from theirs,
    // a unit of work made of its own lines with the header's indirect costs (CI). The same
    // rules the line model prices an edit with (BudgetPricing).
    void price();
    // Whether `line` (under `parent`, null at the top) is a unit of work: not a chapter, not
    // a percentage line, and directly under a chapter or at the top.
    static bool isUnitOfWork(const BudgetLine &line, const BudgetLine *parent);

    // A line as the budget's documents list it (the printed budget, a certification's sheet,
    // the summary): in tree order, numbered and classed the same way by all of them.
    struct Listed
    {
        const BudgetLine *line = nullptr;
        const BudgetLine *parent = nullptr; // null for a top-level line
        int place = 0;                      // its position in tree order (BudgetRows::of's)
        int level = 0;                      // 0 for a top-level line
        bool chapter = false;               // has lines under it: its amount is theirs
        // Shows quantity, unit and unit price: a line without lines under it, or one priced
        // by the unit (a composed element, a unit of work); not a chapter.
        bool priced = true;
        bool part = false; // one of the lines a priced line with lines under it is made of
        QString index;     // "Índice": the line's own, or its position among those listed
    };
    // Calls `visit` for each line, parents before their lines.
    void forEachListed(const std::function<void(const Listed &)> &visit) const;
    // The priced total of the top-level lines, at cost and at sale price, summed in order.
    double amount() const;
    double saleAmount() const;
};

// One line as it is stored: the tree laid flat in tree order, a row each (SALEPROPOSALDATA),
// with its place, its parent's place and its total quantity. A line's place is its position in
// tree order counting every line; what certifications name a budget's lines by.
struct BudgetRow
{
    int id = 0; // its place in the budget (1, 2, ...); 0: after the last one stored
    QString documentCode;
    int version = 1;
    QString nodeIndex;
    QString elementCode;
    QString elementType;
    int elementIndex = 0; // the parent line's place; 0 for a top-level line
    QString elementTitle;
    QString elementDescription;
    double unitAmount = 1.0;
    double totalAmount = 1.0;
    QString unit;
    double price = 0.0;
    double benefit = 0.0;
    double discount = 0.0;
    double tax = 0.0;
    bool print = true;
    QDate createdAt;
    QString createdBy;
    QVector<MeasureRow> measures; // its measurement sheet, in SALEPROPOSALMEASURE
};

// Between a tree of lines and the rows it is stored as.
namespace BudgetRows {

// The rows a tree of lines is stored as, in tree order: places from 1, each line's parent's
// place, its total quantity (its quantity times its parent's total).
QVector<BudgetRow> of(const QString &documentCode, int version, const QVector<BudgetLine> &lines);
// The tree stored rows make: each under the row seen before it whose place its ELEMENT_INDEX
// names, in the order given; one whose parent comes after it, or names none, is a top-level
// line.
QVector<BudgetLine> tree(const QVector<BudgetRow> &rows);

} // namespace BudgetRows
