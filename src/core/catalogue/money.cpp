#include "money.h"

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

} // namespace Money
