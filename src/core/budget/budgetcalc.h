#pragma once

#include <QString>

// How a budget's figures are made, so that every amount shown (on screen, in the PDF, in a
// BC3 file) is the quantity beside it times the price beside it, to the cent. The line model,
// the composition model, the element form, the report and the BC3 exchange all use these.
namespace BudgetCalc {

// A unit price as it is shown and used: at most Money::maxDecimals decimals.
double shownPrice(double unitPrice);
// A line's amount: its quantity times its unit price as shown, rounded to the cent.
double amount(double quantity, double unitPrice);
// The price of one unit after profit and discount (percent), rounded to the cent when they
// change it (a price with profit is formed, so it is rounded where it is formed).
double saleUnitPrice(double unitPrice, double profit, double discount);
// A price with a percentage added (a margin, a tax), formed and so rounded to the cent.
double withPercent(double price, double percent);
// A unit of work's price from its direct cost and the budget's indirect costs (CI, percent):
// the CI rounded to `ciDecimals` added, the sum rounded to `priceDecimals` (a BC3 file's DI
// and DUO; the cent by default). The direct cost itself with no CI.
double withIndirect(double direct, double percent, int ciDecimals = 2, int priceDecimals = 2);
// The direct cost, at `priceDecimals`, that `withIndirect` makes `price` of: the nearest to
// price / (1 + CI) that gives the price to the cent, or that nearest itself when none does
// (`exact` then says false).
double directFor(double price, double percent, int ciDecimals = 2, int priceDecimals = 2,
                 bool *exact = nullptr);

// Whether a line with lines under it is priced by the unit: a composed element (of that line
// type) or a unit of work (it has a unit of measure). Its price is what one unit of its lines
// comes to (their amounts per unit, added up) and its amount its quantity times that price.
// Any other line with lines under it is a chapter: its amount is the sum of theirs.
bool pricedByUnit(const QString &lineType, const QString &unit);

} // namespace BudgetCalc
