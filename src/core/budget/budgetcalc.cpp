#include "budgetcalc.h"

#include "core/catalogue/elementclass.h"
#include "core/catalogue/money.h"

namespace BudgetCalc {

double shownPrice(double unitPrice)
{
    return Money::roundTo(unitPrice, Money::maxDecimals);
}

double amount(double quantity, double unitPrice)
{
    return Money::roundTo(quantity * shownPrice(unitPrice));
}

double saleUnitPrice(double unitPrice, double profit, double discount)
{
    if (profit == 0.0 && discount == 0.0)
        return shownPrice(unitPrice);
    return Money::roundTo(shownPrice(unitPrice) * (1 + profit / 100) * (1 - discount / 100));
}

double withPercent(double price, double percent)
{
    return Money::roundTo(price * (1 + percent / 100));
}

bool pricedByUnit(const QString &lineType, const QString &unit)
{
    return ElementClasses::fromCode(lineType) == ElementClasses::Composed ||
           !unit.trimmed().isEmpty();
}

} // namespace BudgetCalc
