#pragma once

#include <QString>

#include <array>

// The formulas of measurement sheets: a small arithmetic language read and worked out here,
// never run as code. Numbers with a decimal point ("2.5"), + - * / ^ (power, right to left;
// a minus sign binds looser than it, so -2^2 is -4), parentheses, the variables a, b, c and
// d (the row's units, length, width and height), the constant p (also PI) for π, and the
// functions ABS, INT (the largest whole number not above), ROUND(n, d), SQRT, SIN, COS, TAN,
// ASIN, ACOS, ATAN and ATAN2(x, y) with angles in degrees. Names are read in any case.
// Our own recursive-descent reader: it builds no code and calls nothing but the arithmetic it
// names, tells its errors in Spanish, and refuses a formula nested past 100 levels rather than
// following it.
namespace Formula {

struct Result
{
    double value = 0.0;
    QString error; // in Spanish; empty when the formula was worked out
    bool ok() const { return error.isEmpty(); }
};

// a, b, c, d in that order.
using Variables = std::array<double, 4>;

Result evaluate(const QString &text, const Variables &variables);

// Whether the formula names a, b, c or d (a formula of constants does not).
bool usesVariables(const QString &text);

} // namespace Formula
