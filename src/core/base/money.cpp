#include "money.h"

#include <QLocale>
#include <QRegularExpression>
#include <QVariant>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace Money {
namespace {
const QLocale &spanish()
{
    static const QLocale locale(QStringLiteral("es_ES"));
    return locale;
}

// The shortest decimal that reads back as `value` (finite, not zero): its digits without
// leading zeros and where the decimal point falls (value = 0.d1d2...dn × 10^point).
struct Decimal
{
    bool negative = false;
    std::string digits;
    int point = 0;
};

Decimal decimalOf(double value)
{
    char text[64];
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    Decimal d;
    const char *p = text;
    if (*p == '-') {
        d.negative = true;
        ++p;
    }
    for (; p < written.ptr && *p != 'e'; ++p) {
        if (*p != '.')
            d.digits += *p;
    }
    int exponent = 0;
    if (p < written.ptr)
        std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), written.ptr, exponent);
    d.point = exponent + 1;
    return d;
}
} // namespace

QString number(double value)
{
    return spanish().toString(value, 'f', 2);
}

QString format(double value)
{
    return number(value) + QStringLiteral(" €");
}

QString percent(double value)
{
    return number(value) + QStringLiteral(" %");
}

QString number(double value, int upTo)
{
    // The shortest decimal of the rounded value, so no binary digits show beyond it.
    char text[400];
    const auto written =
        std::to_chars(text, text + sizeof text, roundTo(value, upTo), std::chars_format::fixed);
    QString plain = QString::fromLatin1(text, int(written.ptr - text));
    const bool negative = plain.startsWith(QLatin1Char('-'));
    if (negative)
        plain.remove(0, 1);
    const int point = plain.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? plain : plain.left(point);
    QString decimals = point < 0 ? QString() : plain.mid(point + 1);
    while (decimals.size() < 2)
        decimals += QLatin1Char('0');
    for (int at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, spanish().groupSeparator());
    const bool zero =
        whole == QLatin1String("0") && decimals.count(QLatin1Char('0')) == decimals.size();
    return (negative && !zero ? QStringLiteral("-") : QString()) + whole +
           spanish().decimalPoint() + decimals;
}

QString unitPrice(double value)
{
    return number(value, maxDecimals) + QStringLiteral(" €");
}

QString exact(double value)
{
    return exact(value, nullptr);
}

QString exact(double value, double *readBack)
{
    // Where the quick path below writes the shortest digits, they read back as the value.
    auto slow = [value, readBack] {
        const QString text = QString::number(value, 'g', 15);
        if (readBack)
            *readBack = QVariant(text).toDouble(); // as a cell holding the text reads it
        return text;
    };
    if (readBack)
        *readBack = value;
    // As QString::number(value, 'g', 15) writes it, several times faster (a budget of
    // 100 000 lines writes and reads four per line). When the shortest digits that read back
    // as the value are 15 or fewer, they are the 15-digit rounding's digits; they are then
    // laid out as "%g" does. Other values (0.1 + 0.2, ties at the 15th digit) go to Qt.
    if (!std::isfinite(value))
        return slow();
    if (value == 0.0) {
        if (readBack)
            *readBack = 0.0;
        return QStringLiteral("0"); // -0 too, as Qt writes it
    }
    // Below the normal range a double has too few bits for the shortest digits to be its
    // 15-digit rounding.
    if (std::fabs(value) < std::numeric_limits<double>::min())
        return slow();
    char text[64];
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    const std::string_view shortest(text, size_t(written.ptr - text)); // -d.ddde±XX
    const size_t e = shortest.find('e');
    const bool negative = shortest.front() == '-';
    std::string digits;
    for (size_t i = negative ? 1 : 0; i < e; ++i) {
        if (shortest[i] != '.')
            digits.push_back(shortest[i]);
    }
    if (digits.size() > 15)
        return slow();
    int exponent = 0;
    std::from_chars(shortest.data() + e + (shortest[e + 1] == '+' ? 2 : 1),
                    shortest.data() + shortest.size(), exponent);
    std::string out = negative ? "-" : "";
    if (exponent < -4 || exponent >= 15) {
        out += digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        out += exponent < 0 ? "e-" : "e+";
        const std::string power = std::to_string(std::abs(exponent));
        out += (power.size() < 2 ? "0" : "") + power;
    } else if (exponent < 0) {
        out += "0." + std::string(size_t(-exponent - 1), '0') + digits;
    } else if (size_t(exponent) + 1 >= digits.size()) {
        out += digits + std::string(size_t(exponent) + 1 - digits.size(), '0');
    } else {
        out += digits.substr(0, size_t(exponent) + 1) + "." + digits.substr(size_t(exponent) + 1);
    }
    return QString::fromLatin1(out.data(), int(out.size()));
}

QString editable(double value)
{
    if (!std::isfinite(value))
        return QString();
    char text[400];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    QString result = QString::fromLatin1(text, int(written.ptr - text));
    if (result == QLatin1String("-0"))
        result = QStringLiteral("0");
    return result.replace(QLatin1Char('.'), QLatin1Char(','));
}

double parse(const QString &typed, bool *ok)
{
    auto fail = [ok] {
        if (ok)
            *ok = false;
        return 0.0;
    };
    QString text = typed;
    text.remove(QChar(0x20AC)).remove(QLatin1Char('%'));
    text.remove(QRegularExpression(QStringLiteral("[\\s\\x{00A0}\\x{202F}]")));
    if (text.isEmpty())
        return fail();
    static const QRegularExpression spanishNumber(
        QStringLiteral("^[-+]?(\\d{1,3}(\\.\\d{3})+|\\d+)(,\\d+)?$"));
    static const QRegularExpression dotted(QStringLiteral("^[-+]?\\d*\\.\\d+$"));
    static const QRegularExpression grouped(QStringLiteral("^[-+]?[1-9]\\d{0,2}(\\.\\d{3})+$"));
    QString plain;
    if (text.contains(QLatin1Char(','))) {
        if (!spanishNumber.match(text).hasMatch())
            return fail();
        plain = text;
        plain.remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.'));
    } else if (grouped.match(text).hasMatch()) {
        plain = text;
        plain.remove(QLatin1Char('.'));
    } else if (dotted.match(text).hasMatch() || spanishNumber.match(text).hasMatch()) {
        plain = text;
    } else {
        return fail();
    }
    bool read = false;
    const double value = plain.toDouble(&read);
    if (!read || !std::isfinite(value))
        return fail();
    if (ok)
        *ok = true;
    return value;
}

double roundTo(double value, int decimals)
{
    if (!std::isfinite(value) || value == 0.0)
        return value;
    const Decimal d = decimalOf(value);
    const int keep = d.point + decimals; // digits down to the 10^-decimals place
    if (keep >= int(d.digits.size()))
        return value; // it has no more decimals than that
    if (keep < 0)
        return 0.0;
    std::string kept = d.digits.substr(0, size_t(keep));
    if (d.digits[size_t(keep)] >= '5') {
        // Half away from zero: one more in the last digit kept, carried up.
        int i = keep - 1;
        for (; i >= 0 && kept[size_t(i)] == '9'; --i)
            kept[size_t(i)] = '0';
        if (i >= 0)
            ++kept[size_t(i)];
        else
            kept.insert(kept.begin(), '1');
    }
    if (kept.empty())
        return 0.0;
    const std::string text = (d.negative ? "-" : "") + kept + "e" + std::to_string(-decimals);
    double result = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), result);
    return result;
}

namespace {
__extension__ typedef unsigned __int128 Wide; // 34 digits: two 17-digit decimals multiplied

// The decimal of a finite value as an integer and a power of ten: value = whole × 10^exponent.
bool scaled(double value, std::uint64_t *whole, int *exponent, bool *negative)
{
    const Decimal d = decimalOf(value);
    std::uint64_t n = 0;
    for (char c : d.digits)
        n = n * 10 + std::uint64_t(c - '0');
    *whole = n;
    *exponent = d.point - int(d.digits.size());
    *negative = d.negative;
    return true;
}

std::string digitsOf(Wide n)
{
    std::string text;
    do {
        text.insert(text.begin(), char('0' + int(n % 10)));
        n /= 10;
    } while (n != 0);
    return text;
}

double fromDecimal(bool negative, Wide whole, int exponent)
{
    const std::string text =
        (negative ? "-" : "") + digitsOf(whole) + "e" + std::to_string(exponent);
    double result = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), result);
    return result;
}
} // namespace

double product(double a, double b, int decimals)
{
    if (!std::isfinite(a) || !std::isfinite(b))
        return a * b;
    if (a == 0.0 || b == 0.0)
        return 0.0;
    std::uint64_t wa = 0;
    std::uint64_t wb = 0;
    int ea = 0;
    int eb = 0;
    bool na = false;
    bool nb = false;
    scaled(a, &wa, &ea, &na);
    scaled(b, &wb, &eb, &nb);
    const bool negative = na != nb;
    Wide whole = Wide(wa) * Wide(wb); // 17 digits each at most: it fits
    const int exponent = ea + eb;
    const int drop = -decimals - exponent; // digits below the 10^-decimals place
    if (drop <= 0)
        return fromDecimal(negative, whole, exponent);
    if (drop > 38)
        return 0.0;
    Wide ten = 1;
    for (int i = 0; i < drop; ++i)
        ten *= 10;
    const Wide rest = whole % ten;
    whole /= ten;
    if (rest * 2 >= ten)
        ++whole; // half away from zero
    return whole == 0 ? 0.0 : fromDecimal(negative, whole, -decimals);
}

bool sameToTheCent(double a, double b)
{
    return std::llround(roundTo(a) * 100) == std::llround(roundTo(b) * 100);
}

} // namespace Money
