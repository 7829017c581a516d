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
    return Money::product(quantity, shownPrice(unitPrice));
}

double saleUnitPrice(double unitPrice, double profit, double discount)
{
    if (profit == 0.0 && discount == 0.0)
        return shownPrice(unitPrice);
    return Money::product(shownPrice(unitPrice), (100 + profit) * (100 - discount) / 10000);
}

double withPercent(double price, double percent)
{
    return Money::product(price, (100 + percent) / 100);
}

bool pricedByUnit(const QString &lineType, const QString &unit)
{
    return ElementClasses::fromCode(lineType) == ElementClasses::Composed ||
           !unit.trimmed().isEmpty();
}

} // namespace BudgetCalc
