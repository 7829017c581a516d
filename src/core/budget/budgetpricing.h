#pragma once

// How a budget's lines are priced: what a line with no lines under it comes to from its own
// quantity and prices, and what a line with lines under it comes to from theirs. The budget
// document prices a whole budget with these; the line model prices a changed row with the
// same, so that every figure of a budget (on screen, printed, certified, invoiced) is made
// by one rule. tst_budgettree (theDocumentPricesAsTheModel) prices generated budgets whole as
// documents and cell by cell in the model and finds every line's figures equal to the last bit.

// The worked-out figures of one line.
struct LineFigures
{
    double quantity = 0;      // the line's own, per unit of the line above (its sheet's total)
    double totalQuantity = 0; // its quantity times its parent's total quantity
    double unitPrice = 0;     // its price as entered; a branch's: one unit of its lines
    double saleUnitPrice = 0; // the price of one unit after profit and discount
    double amount = 0;        // net amount, to the cent
    double saleAmount = 0;    // sale amount, to the cent
    double margin = 0;        // sale amount minus net amount
};

namespace BudgetPricing {

// A line with no lines under it: its total quantity times its unit price as shown, and after
// profit and discount (percent).
LineFigures leaf(double quantity, double totalQuantity, double unitPrice, double profit,
                 double discount);

// A line with lines under it, summed as its lines are added in order.
class Branch
{
public:
    // One of its lines: `leaf` when it has no lines under it.
    void add(bool leaf, const LineFigures &line);
    // The same in two parts, for a caller that reads a line's figures only as they are needed:
    // whether the line's amounts already are what one unit of the branch takes of it (a line
    // with nothing under it whose total quantity is its own quantity), then addOnce with its
    // amounts, or addPerUnit with its quantity, prices and amounts.
    static bool countsOnce(bool leaf, double quantity, double totalQuantity)
    {
        return leaf && totalQuantity == quantity;
    }
    void addOnce(double amount, double saleAmount);
    void addPerUnit(double quantity, double unitPrice, double saleUnitPrice, double amount,
                    double saleAmount);
    // The branch's figures. `byUnit`: it is priced by the unit (BudgetCalc::pricedByUnit), its
    // amount its quantity times the price its lines come to; otherwise it is a chapter, the sum
    // of its lines. `indirect`: the budget's indirect costs when it is a unit of work, else 0.
    LineFigures finish(double quantity, double totalQuantity, bool byUnit, double indirect) const;

private:
    double m_unit = 0;
    double m_sold = 0;
    double m_net = 0;
    double m_sale = 0;
};

// The number an entered value is kept as (15 significant digits, as a cell holds it).
double entered(double value);

} // namespace BudgetPricing
