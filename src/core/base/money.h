#pragma once

#include <QString>

// Numbers as the program shows, reads and rounds them: es_ES ("1.234,50 €", "21,00 %"), the one
// place for every number, money and percent format of the program.
//
// Money amounts show 2 decimals. Quantities and unit prices show what they hold, at least 2
// decimals and up to 6 ("1,50", "0,125", "0,0055"), so the figures on a page multiply to the
// amounts beside them.
//
// Rounding works on the decimal a double stands for, not on its binary value: `product`
// multiplies the two decimals exactly in 128-bit integers and rounds once. `exact` writes Qt's
// 15-significant-digit text itself from the shortest digits when they are 15 or fewer (a test
// compares the two character for character) and leaves the other values to Qt.
namespace Money {

inline constexpr int maxDecimals = 6; // what quantities and unit prices show and keep at most

QString number(double value);
QString format(double value);
QString percent(double value);
// A quantity or unit price: at least 2 decimals, at most `upTo`, trailing zeros beyond 2 left out.
QString number(double value, int upTo);
// A unit price with " €".
QString unitPrice(double value);
// A number as a text that reads back as the same number (15 significant digits), for cells
// that hold entered values: no cent is lost on the way.
QString exact(double value);
// The same, with `readBack` set to the number the text reads as (the value itself unless it
// has more than 15 significant digits).
QString exact(double value, double *readBack);
// The shortest Spanish text that reads back as exactly this number, without thousands
// grouping ("1125,5", "-0,015"): what an editor starts from.
QString editable(double value);

// Reads a number as people type it in Spain: "1.234,5", "1234,5", "-3". A dot that cannot be
// grouping thousands ("1.5", "12.50", "0.025": the numeric keypad types one) is a decimal
// point; "1.234" and "1.234.567" group thousands. " €", "%" and blanks around are ignored.
// False in `ok` (and 0) for anything else, and for numbers that are not finite.
double parse(const QString &text, bool *ok = nullptr);

// Rounds the decimal value (the shortest decimal that reads back as this double: 2.675, not
// 2.67499999...) half away from zero, exactly at any size.
double roundTo(double value, int decimals = 2);
// a × b on their decimal values (1,005 × 3 is 3,015, not 3,01499999...), rounded half away
// from zero to `decimals`, exactly.
double product(double a, double b, int decimals = 2);
// Whether two amounts are the same once rounded to the cent.
bool sameToTheCent(double a, double b);

} // namespace Money
