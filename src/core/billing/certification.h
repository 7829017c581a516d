#pragma once

#include "core/budget/budgetdocument.h"
#include "core/budget/budgetsummary.h"
#include "core/budget/measurement.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>

// A certification of an accepted budget, and the sheet it is worked out into without a
// database. The sheet loads the budget into a TreeModel and lists its lines as the printed
// budget does (BudgetLines::forEachListed), so each row's place and price are the ones the
// budget stores and prints; amounts are BudgetCalc::amount's, a chapter sums the rows right under
// it to the cent, and the four summaries are BudgetSummary's over the top-level rows.

// One certified line of a budget: the line's place in the budget (its position in tree order,
// as BudgetRows::of numbers it) with its code, the quantity executed from the start of the
// work to the certification's date (the line's total quantity, not per unit of the line above
// it) and the unit price it was certified at.
struct CertificationLine
{
    int lineId = 0;
    QString code;
    double originQuantity = 0.0;
    double price = 0.0;
    // The measurement of the executed work, when it was measured: the quantity is then the
    // sheet's total.
    QVector<MeasureRow> measures;

    bool operator==(const CertificationLine &other) const
    {
        return lineId == other.lineId && code == other.code &&
               originQuantity == other.originQuantity && price == other.price &&
               measures == other.measures;
    }
};

// A certification of the work done on an accepted budget: numbered 1, 2, ... per budget, dated,
// covering a period, with the quantities executed to origin of the lines certified so far.
struct Certification
{
    int id = 0; // 0 until it is stored
    QString budgetCode;
    int number = 0; // 0 until it is stored: a new one takes the next of its budget
    QDate date;
    QDate periodFrom;
    QDate periodTo;
    QString notes;
    // As a budget's: one more at each save, with when and by whom.
    int revision = 0;
    QDateTime revisedAt;
    QString revisedBy;
    QVector<CertificationLine> lines; // in budget order; lines not listed are at 0

    // The line of that place, or null.
    const CertificationLine *line(int lineId) const;
    // The quantity executed to origin at that place (0 when the line is not listed).
    double originOf(int lineId) const;
    // Sets the quantity executed at a place, with its code and price; a sheet given takes the
    // quantity it comes to at `decimals`.
    void setOrigin(int lineId, const QString &code, double price, double quantity,
                   const QVector<MeasureRow> &measures = {},
                   int decimals = Measurement::defaultDecimals);
    // A new certification after `previous` (none for the first): the lines where the previous
    // left them (with their sheets, which measure to origin and so go on growing), dated
    // today, its period from the day after the previous one's end (the first's from the start
    // of the month).
    static Certification after(const QString &budgetCode, const Certification *previous,
                               const QDate &today);
};

// A certification worked out over its budget: one row per budget line in tree order, with the
// quantities and amounts executed to origin, in earlier certifications and in this one; the
// chapters summing their lines; the totals at the material execution level (PEM) carried, as
// a budget's summary does, to the contract price (PEC), tax and total.
//
// Only units of work are certified: lines priced by themselves, neither chapters nor the parts a
// unit of work or a composed line is made of. A line's price is its sale price, the one the
// budget prints. A to-origin quantity may exceed the budgeted one (flagged, with the excess) and
// may be lower than the previous one (a correction: the current quantity is negative).
struct CertificationSheet
{
    struct Row
    {
        int lineId = 0; // the line's place in the budget
        int level = 0;
        bool chapter = false;   // has lines under it: its amounts are theirs, summed
        bool certified = false; // a unit of work: carries quantities
        QString index;          // "1.2"
        QString code;
        QString unit;
        QString title;
        double budgeted = 0;     // the budget's total quantity
        double price = 0;        // sale price of one unit
        double budgetAmount = 0; // as the budget shows it
        double origin = 0;
        double previous = 0;
        double current = 0; // origin - previous
        double originAmount = 0;
        double previousAmount = 0;
        double currentAmount = 0; // originAmount - previousAmount, to the cent
        double percent = 0;       // executed to origin, of the budget amount, to two decimals
        double excess = 0;        // quantity above the budgeted one; 0 when none
        bool exceeds() const { return excess > 0; }
    };

    QVector<Row> rows;
    // The totals of the budget, to origin, before and in this certification, each from its
    // chapters (the top-level lines) with the budget's GG, BI and tax rate.
    BudgetSummary budget;
    BudgetSummary origin;
    BudgetSummary previous;
    BudgetSummary period;

    // The sheet of `certification` over `budget` (as stored: its lines' places are those
    // BudgetRows::of gives), after `previous` (null for the first certification). A certified line
    // takes the price its certification states when it has one, otherwise the budget's.
    static CertificationSheet of(const BudgetDocument &budget, const Certification &certification,
                                 const Certification *previous);
    // The row of a place, or -1.
    int rowOf(int lineId) const;
};
