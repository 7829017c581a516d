/*
 * Does the rounding arithmetic behind a budget's figures, as free functions that keep no state. A
 * unit price goes through shownPrice before it is multiplied, so amount and saleUnitPrice start
 * from the same figure. withIndirect goes from a direct cost to a price, and directFor goes back
 * by trying candidates through withIndirect itself.
 */
#include "budgetcalc.h"

#include "core/base/money.h"
#include "core/catalogue/elementclass.h"

#include <cmath>

namespace BudgetCalc {

double shownPrice(double unitPrice)
{
    return Money::roundTo(unitPrice, Money::maxDecimals);
}

double amount(double quantity, double unitPrice)
{
    return Money::product(quantity, shownPrice(unitPrice));
}

double saleUnitPrice(double unitPrice, double profit, double discount)
{
    // Leaves an unchanged price at its own decimals instead of forming a new one. With 10 profit
    // and 5 discount the factor below is 110 * 95 / 10000 = 1.045.
    if (profit == 0.0 && discount == 0.0)
        return shownPrice(unitPrice);
    return Money::product(shownPrice(unitPrice), (100 + profit) * (100 - discount) / 10000);
}

double withPercent(double price, double percent)
{
    return Money::product(price, (100 + percent) / 100);
}

double withIndirect(double direct, double percent, int ciDecimals, int priceDecimals)
{
    if (percent == 0.0)
        return direct;
    return Money::roundTo(direct + Money::product(direct, percent / 100.0, ciDecimals),
                          priceDecimals);
}

double directFor(double price, double percent, int ciDecimals, int priceDecimals, bool *exact)
{
    if (exact)
        *exact = true;
    if (percent == 0.0)
        return price;
    const double step = std::pow(10.0, -priceDecimals);
    const double guess = Money::roundTo(price / (1.0 + percent / 100.0), priceDecimals);
    // Rounding makes withIndirect skip some prices, so neighbours are tried, nearest first. At 3
    // percent, 0.16 gives 0.16 but 0.17 gives 0.18: no cost gives 0.17, and the guess 0.17 comes
    // back with `exact` false.
    for (const int k : {0, -1, 1, -2, 2}) {
        const double cost = Money::roundTo(guess + k * step, priceDecimals);
        if (Money::sameToTheCent(withIndirect(cost, percent, ciDecimals, priceDecimals), price))
            return cost;
    }
    if (exact)
        *exact = false;
    return guess;
}

bool pricedByUnit(const QString &lineType, const QString &unit)
{
    return ElementClasses::fromCode(lineType) == ElementClasses::Composed ||
           !unit.trimmed().isEmpty();
}

} // namespace BudgetCalc
