#include "money.h"

#include <cmath>

#include <QLocale>

namespace Money {

QString number(double value)
{
    static const QLocale locale(QStringLiteral("es_ES"));
    return locale.toString(value, 'f', 2);
}

QString format(double value)
{
    return number(value) + QStringLiteral(" €");
}

QString percent(double value)
{
    return number(value) + QStringLiteral(" %");
}

QString exact(double value)
{
    return QString::number(value, 'g', 15);
}

double roundTo(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    // The representation error of the product (2.675 × 100 = 267.49999...) is not a digit of
    // the amount: nudge by a few units in the last place before rounding half away from zero.
    const double scaled = value * scale;
    const double nudged = scaled + std::copysign(std::fabs(scaled) * 1e-12, scaled);
    return std::round(nudged) / scale;
}

bool sameToTheCent(double a, double b)
{
    return std::llround(roundTo(a) * 100) == std::llround(roundTo(b) * 100);
}

} // namespace Money
