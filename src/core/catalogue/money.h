#pragma once

#include <QString>

// Amounts as the program shows them: es_ES, fixed, 2 decimals ("1.234,50 €", "21,00 %").
namespace Money {
QString number(double value);
QString format(double value);
QString percent(double value);
} // namespace Money
