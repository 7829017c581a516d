/*
 * Builds Spanish number words by splitting a number into millions, thousands and the last three
 * digits. euros rounds an amount to whole cents, then asks cardinal for the euros and for the
 * cents. cardinal calls itself for the count of millions and belowThousand for the other two
 * groups. The form passed down changes only a final "one" and, in the feminine, the hundreds from
 * 200.
 */
#include "numberwords.h"

#include "money.h"

#include <QStringList>

#include <cmath>

namespace NumberWords {
namespace {
// Indexed by the number itself up to 29, since Spanish writes those as a single word. 1 and 21
// change with the form, so belowThousand takes them from one() instead.
const char *const units[] = {"",
                             "UN",
                             "DOS",
                             "TRES",
                             "CUATRO",
                             "CINCO",
                             "SEIS",
                             "SIETE",
                             "OCHO",
                             "NUEVE",
                             "DIEZ",
                             "ONCE",
                             "DOCE",
                             "TRECE",
                             "CATORCE",
                             "QUINCE",
                             "DIECISÉIS",
                             "DIECISIETE",
                             "DIECIOCHO",
                             "DIECINUEVE",
                             "VEINTE",
                             "VEINTIÚN",
                             "VEINTIDÓS",
                             "VEINTITRÉS",
                             "VEINTICUATRO",
                             "VEINTICINCO",
                             "VEINTISÉIS",
                             "VEINTISIETE",
                             "VEINTIOCHO",
                             "VEINTINUEVE"};
// Indexed by the tens digit; the first three are empty because numbers under 30 come from units.
const char *const tens[] = {"",          "",        "",        "TREINTA", "CUARENTA",
                            "CINCUENTA", "SESENTA", "SETENTA", "OCHENTA", "NOVENTA"};
// From 200 up each word ends in OS, which belowThousand swaps for AS in the feminine; CIENTO has
// no feminine.
const char *const hundreds[] = {
    "",           "CIENTO",      "DOSCIENTOS",  "TRESCIENTOS", "CUATROCIENTOS",
    "QUINIENTOS", "SEISCIENTOS", "SETECIENTOS", "OCHOCIENTOS", "NOVECIENTOS"};

// "1" and "21" in the form asked for ("UN"/"UNO"/"UNA", "VEINTIÚN"/"VEINTIUNO"/"VEINTIUNA").
QString one(int n, Form form)
{
    if (n == 1)
        return form == Form::BeforeNoun ? QStringLiteral("UN")
               : form == Form::Alone    ? QStringLiteral("UNO")
                                        : QStringLiteral("UNA");
    return form == Form::BeforeNoun ? QStringLiteral("VEINTIÚN")
           : form == Form::Alone    ? QStringLiteral("VEINTIUNO")
                                    : QStringLiteral("VEINTIUNA");
}

// 1 to 999.
QString belowThousand(int n, Form form)
{
    QStringList words;
    const int h = n / 100;
    const int rest = n % 100;
    if (h == 1 && rest == 0) {
        words << QStringLiteral("CIEN");
    } else if (h > 0) {
        QString word = QString::fromUtf8(hundreds[h]);
        // "doscientas", "quinientas" before a feminine noun.
        if (form == Form::Feminine && h > 1)
            word.replace(word.size() - 2, 2, QStringLiteral("AS"));
        words << word;
    }
    if (rest > 0) {
        if (rest == 1 || rest == 21) {
            words << one(rest, form);
        } else if (rest < 30) {
            words << QString::fromUtf8(units[rest]);
        } else {
            // From 30 on, tens and units join with Y: 31 is TREINTA Y UN, UNO or UNA by form, and
            // 40 stays CUARENTA.
            QString word = QString::fromUtf8(tens[rest / 10]);
            if (rest % 10 == 1)
                word += QStringLiteral(" Y ") + one(1, form);
            else if (rest % 10 > 0)
                word += QStringLiteral(" Y ") + QString::fromUtf8(units[rest % 10]);
            words << word;
        }
    }
    return words.join(QLatin1Char(' '));
}
} // namespace

QString cardinal(qint64 n, Form form)
{
    // The upper limit keeps millions at 999 999 or less, so it fits an int and the call to
    // cardinal below goes one level deep.
    if (n < 0 || n > 999999999999LL)
        return QString();
    if (n == 0)
        return QStringLiteral("CERO");
    // 2 345 001 splits into 2, 345 and 1: DOS MILLONES TRESCIENTOS CUARENTA Y CINCO MIL UNO.
    const int millions = int(n / 1000000);
    const int thousands = int(n / 1000 % 1000);
    const int rest = int(n % 1000);
    QStringList words;
    if (millions > 0) {
        // Millions are masculine whatever follows: "veintiún millones de personas".
        words << (millions == 1
                      ? QStringLiteral("UN MILLÓN")
                      : cardinal(millions, Form::BeforeNoun) + QStringLiteral(" MILLONES"));
    }
    if (thousands > 0) {
        // "mil", not "un mil"; "veintiún mil" (or "veintiuna mil" before a feminine noun).
        if (thousands == 1)
            words << QStringLiteral("MIL");
        else
            words << belowThousand(thousands,
                                   form == Form::Feminine ? Form::Feminine : Form::BeforeNoun) +
                         QStringLiteral(" MIL");
    }
    if (rest > 0)
        words << belowThousand(rest, form);
    return words.join(QLatin1Char(' '));
}

QString euros(double amount)
{
    // roundTo settles the cents on the decimal value; the outer round only removes the binary
    // error of multiplying by 100. Up to the limit below, a double holds whole cents exactly.
    const double cents = std::round(std::fabs(Money::roundTo(amount)) * 100.0);
    // Tested before the conversions to qint64, which are undefined for NaN, infinity or a value
    // too large.
    if (!std::isfinite(amount) || cents > 99999999999999.0)
        return Money::format(amount);
    const qint64 whole = qint64(cents) / 100;
    const int part = int(qint64(cents) % 100);
    QString words = cardinal(whole, Form::BeforeNoun);
    // "un millón de euros", "dos millones de euros", but "un millón cien euros".
    const bool exactMillions = whole > 0 && whole % 1000000 == 0;
    // Zero divides by a million too, so exactMillions asks for whole > 0 and 0 reads CERO EUROS.
    words += whole == 1      ? QStringLiteral(" EURO")
             : exactMillions ? QStringLiteral(" DE EUROS")
                             : QStringLiteral(" EUROS");
    if (part > 0)
        words += QStringLiteral(" CON ") + cardinal(part, Form::BeforeNoun) +
                 (part == 1 ? QStringLiteral(" CÉNTIMO") : QStringLiteral(" CÉNTIMOS"));
    // An amount such as -0,004 rounds to zero cents and gets no MENOS.
    if (amount < 0 && cents > 0)
        words = QStringLiteral("MENOS ") + words;
    return words;
}

} // namespace NumberWords
