#pragma once

#include <QString>

// Amounts as the program shows them: es_ES, fixed, 2 decimals ("1.234,50 €", "21,00 %").
namespace Money {
QString number(double value);
QString format(double value);
QString percent(double value);
// A number as a text that reads back as the same number (15 significant digits), for cells
// that hold entered values: no cent is lost on the way.
QString exact(double value);
// Rounds half away from zero, as amounts are rounded to the cent (or to `decimals`).
double roundTo(double value, int decimals = 2);
// Whether two amounts are the same once rounded to the cent.
bool sameToTheCent(double a, double b);
} // namespace Money
