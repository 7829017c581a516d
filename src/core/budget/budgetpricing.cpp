#include "budgetpricing.h"

#include "budgetcalc.h"

#include "core/base/money.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace BudgetPricing {

LineFigures leaf(double quantity, double totalQuantity, double unitPrice, double profit,
                 double discount)
{
    // Each amount is the quantity times the price it is shown with, to the cent, so that the
    // lines add up to their chapter and a printed line multiplies out.
    const double shown = BudgetCalc::shownPrice(unitPrice);
    const double sold = profit == 0.0 && discount == 0.0
                            ? shown
                            : BudgetCalc::saleUnitPrice(unitPrice, profit, discount);
    LineFigures f;
    f.quantity = quantity;
    f.totalQuantity = totalQuantity;
    f.unitPrice = unitPrice;
    f.saleUnitPrice = sold;
    f.amount = Money::product(totalQuantity, shown); // BudgetCalc::amount
    // Sold at the price it costs (no profit, no discount), it comes to the same amount and
    // no margin: the exact products are not worked out twice.
    f.saleAmount = sold == shown ? f.amount : BudgetCalc::amount(totalQuantity, sold);
    f.margin = f.saleAmount == f.amount ? 0.0 : Money::roundTo(f.saleAmount - f.amount);
    return f;
}

void Branch::add(bool leaf, const LineFigures &line)
{
    if (countsOnce(leaf, line.quantity, line.totalQuantity))
        addOnce(line.amount, line.saleAmount);
    else
        addPerUnit(line.quantity, line.unitPrice, line.saleUnitPrice, line.amount, line.saleAmount);
}

void Branch::addOnce(double amount, double saleAmount)
{
    // Under a branch that counts once, a line's amounts are already what one unit of it comes
    // to: the same products, not worked out again.
    m_unit += amount;
    m_sold += saleAmount;
    m_net += amount;
    m_sale += saleAmount;
}

void Branch::addPerUnit(double quantity, double unitPrice, double saleUnitPrice, double amount,
                        double saleAmount)
{
    // The price of one unit: what one unit of each line under it comes to, to the cent, at
    // cost and at sale price.
    const double atCost = BudgetCalc::amount(quantity, unitPrice);
    m_unit += atCost;
    // Most lines are sold at their price: the same amount, worked out once.
    m_sold += saleUnitPrice == unitPrice ? atCost : BudgetCalc::amount(quantity, saleUnitPrice);
    m_net += amount;
    m_sale += saleAmount;
}

LineFigures Branch::finish(double quantity, double totalQuantity, bool byUnit,
                           double indirect) const
{
    double unit = Money::roundTo(m_unit);
    double sold = Money::roundTo(m_sold);
    double net = m_net;
    double sale = m_sale;
    if (byUnit && indirect != 0.0) {
        // A unit of work costs what its lines come to plus the budget's indirect costs.
        const double direct = unit;
        unit = BudgetCalc::withIndirect(direct, indirect);
        sold = sold == direct ? unit : BudgetCalc::withIndirect(sold, indirect);
    }
    if (byUnit) {
        // A composed element or a unit of work is its quantity times its price, as a simple
        // line is.
        net = BudgetCalc::amount(totalQuantity, unit);
        sale = BudgetCalc::amount(totalQuantity, sold);
    }
    LineFigures f;
    f.quantity = quantity;
    f.totalQuantity = totalQuantity;
    f.unitPrice = unit;
    f.saleUnitPrice = sold;
    f.amount = Money::roundTo(net);
    f.saleAmount = Money::roundTo(sale);
    f.margin = Money::roundTo(f.saleAmount - f.amount);
    return f;
}

double entered(double value)
{
    // A value whose shortest digits are 15 or fewer reads back as itself (Money::exact's own
    // quick path, without writing the text); others as the text of 15 digits reads.
    if (std::isfinite(value) && std::fabs(value) >= std::numeric_limits<double>::min()) {
        char text[64];
        const auto written =
            std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
        int digits = 0;
        for (const char *c = text; c < written.ptr && *c != 'e'; ++c)
            digits += *c >= '0' && *c <= '9';
        if (digits <= 15)
            return value;
    }
    double readBack = 0;
    Money::exact(value, &readBack);
    return readBack;
}

} // namespace BudgetPricing
