#pragma once

#include "budgetdocument.h"

#include <QSet>
#include <QString>
#include <QVector>

class TreeItem;
class TreeModel;

// Bringing a whole budget to a figure: the unit prices of the chosen lines (all, those of some
// chapters, only those of some kinds) scaled by one factor, each to its own decimals (at least
// the cent), then a few of them moved by the cents the rounding left, so the material
// execution budget (PEM), or the contract price (PEC) it makes with the budget's general
// expenses and industrial profit, is the target to the cent. Worked out on a copy of the lines;
// the budget changes only when the plan is applied.
//
// A PEC target is met through the PEM that makes it (pemFor). The budget is nearly linear in
// the factor, so two tries place it (a third checks it); the cents the rounding still leaves are
// moved onto the lines whose amounts take them. The budget form shows the Plan in its
// "Ajustar presupuesto" dialog (DialogAdjustBudget) and applies it to its model as one step.
namespace BudgetAdjust {

struct Request
{
    bool contract = false; // the target is the PEC; otherwise the PEM
    double target = 0;
    QSet<int> chapters; // the top-level rows whose lines change; none: every line
    // The kinds of lines whose prices change: manpower (MO), materials (MT), the rest
    // (machinery, subcontracts, others, percentage lines, lines without a kind).
    bool manpower = true;
    bool materials = true;
    bool others = true;
};

struct Change
{
    const TreeItem *line; // in the budget's model
    double before;
    double after;
};

struct Plan
{
    double pemBefore = 0;
    double pecBefore = 0;
    double pemAfter = 0;
    double pecAfter = 0;
    double wanted = 0;  // the PEM the target asks for
    bool exact = false; // the target is met to the cent
    QVector<Change> changes;
    QString problem; // in Spanish, when nothing can be done
};

// The PEM whose PEC (BudgetSummary::pecOf, each step to the cent) is `pec`, or the nearest
// one when no PEM makes it exactly.
double pemFor(double pec, double generalExpenses, double industrialProfit);

Plan plan(const TreeModel &model, const BudgetHeader &header, const Request &request);
// Writes the plan's prices into the budget's lines, as typing them would.
void apply(TreeModel &model, const Plan &plan);

} // namespace BudgetAdjust
