#pragma once

#include <QString>

namespace cuadrix::test {

// Valid Spanish tax codes for fixtures, their check characters worked out here on their own
// (not by the program's check, which the tests check against them).

// An entity's NIF: its letter, the seven digits of `number` and its check character (a letter
// for the letters that take one, N P Q R S W; a digit otherwise).
inline QString entityTaxCode(char letter, int number)
{
    const QString digits = QStringLiteral("%1").arg(number % 10000000, 7, 10, QLatin1Char('0'));
    int sum = 0;
    for (int i = 0; i < 7; ++i) {
        const int d = digits.at(i).digitValue();
        sum += i % 2 == 1 ? d : (2 * d) / 10 + (2 * d) % 10;
    }
    const int check = (10 - sum % 10) % 10;
    const bool takesLetter = QStringLiteral("NPQRSW").contains(QLatin1Char(letter));
    return QLatin1Char(letter) + digits +
           (takesLetter ? QLatin1Char("JABCDEFGHI"[check]) : QLatin1Char(char('0' + check)));
}

// A person's NIF (DNI): the eight digits of `number` and its letter.
inline QString personTaxCode(int number)
{
    return QStringLiteral("%1").arg(number, 8, 10, QLatin1Char('0')) +
           QLatin1Char("TRWAGMYFPDXBNJZSQVHLCKE"[number % 23]);
}

} // namespace cuadrix::test
