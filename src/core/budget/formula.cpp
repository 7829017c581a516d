/*
 * Reads a formula character by character and works out its value on the way, with no tree in
 * between. Each level of precedence is a method that calls the next tighter one: expression, term,
 * unary, power, primary, which goes back to expression for parentheses and function arguments. All
 * share one reading position, one depth count and one error. The first failure moves the position
 * to the end, so the callers unwind by themselves and their numbers are dropped.
 */
#include "formula.h"

#include "core/base/money.h"

#include <QCoreApplication>

#include <cmath>

namespace Formula {
namespace {
// Deeper nesting than this is refused instead of being followed (a formula typed by a person
// nests a few levels).
constexpr int kDeepest = 100;

QString text(const char *sourceText)
{
    return QCoreApplication::translate("Formula", sourceText);
}

double radians(double degrees)
{
    return degrees * M_PI / 180.0;
}

double degrees(double radians)
{
    return radians * 180.0 / M_PI;
}

class Parser
{
public:
    Parser(const QString &formula, const Variables &variables)
        : m_text(formula), m_variables(variables)
    {}

    Result run()
    {
        Result r;
        skipBlanks();
        if (atEnd()) {
            r.error = text("fórmula vacía");
            return r;
        }
        const double value = expression();
        // Text left over here is an error, such as a ")" never opened or the a in "3a": there is
        // no implied product.
        if (m_error.isEmpty() && !atEnd())
            fail(peek() == QLatin1Char(',')
                     ? text("la coma separa argumentos; los decimales van con punto (2.5)")
                     : text("sobra «%1»").arg(m_text.mid(m_at)));
        // Overflow, as in 10^400, is caught here once and not after each operation.
        if (m_error.isEmpty() && !std::isfinite(value))
            fail(text("el resultado no es un número finito"));
        if (m_error.isEmpty())
            r.value = value == 0.0 ? 0.0 : value; // no "-0"
        r.error = m_error;
        return r;
    }

private:
    bool atEnd() const { return m_at >= m_text.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_text.at(m_at); }
    void skipBlanks()
    {
        while (!atEnd() && m_text.at(m_at).isSpace())
            ++m_at;
    }
    // The operator at the current place, read as its ASCII form ("×" is "*", "−" is "-").
    QChar op() const
    {
        const QChar c = peek();
        if (c == QChar(0x00D7) || c == QChar(0x00B7))
            return QLatin1Char('*');
        if (c == QChar(0x2212))
            return QLatin1Char('-');
        if (c == QChar(0x00F7))
            return QLatin1Char('/');
        return c;
    }
    // Returns a number so that callers can write return fail(...). Only the first message is kept,
    // since later ones are effects of it. At the end of the text peek gives a null character,
    // which matches no operator, so the reading loops stop.
    double fail(const QString &why)
    {
        if (m_error.isEmpty())
            m_error = why;
        m_at = m_text.size();
        return 0.0;
    }

    double expression()
    {
        // The depth is shared with unary and power, so mixed nesting is bounded as a whole. The
        // outermost call counts too: 99 parentheses inside each other pass, 100 do not.
        if (++m_depth > kDeepest)
            return fail(text("demasiados niveles de paréntesis"));
        double value = term();
        for (;;) {
            skipBlanks();
            const QChar c = op();
            if (c != QLatin1Char('+') && c != QLatin1Char('-'))
                break;
            ++m_at;
            const double right = term();
            value = c == QLatin1Char('+') ? value + right : value - right;
        }
        --m_depth;
        return value;
    }

    double term()
    {
        double value = unary();
        for (;;) {
            skipBlanks();
            const QChar c = op();
            if (c != QLatin1Char('*') && c != QLatin1Char('/'))
                break;
            ++m_at;
            const double right = unary();
            if (c == QLatin1Char('*')) {
                value *= right;
            } else {
                if (right == 0.0 && m_error.isEmpty())
                    return fail(text("división por cero"));
                value /= right;
            }
        }
        return value;
    }

    // The operand of a sign is read down through power before the sign is applied: -2^2 takes the
    // sign, reads 2^2 and negates 4.
    double unary()
    {
        skipBlanks();
        const QChar c = op();
        if (c == QLatin1Char('-') || c == QLatin1Char('+')) {
            // Each sign recurses, so a long row of them needs the same limit as parentheses.
            if (++m_depth > kDeepest)
                return fail(text("demasiados signos seguidos"));
            ++m_at;
            const double value = unary();
            --m_depth;
            return c == QLatin1Char('-') ? -value : value;
        }
        return power();
    }

    double power()
    {
        const double base = primary();
        skipBlanks();
        if (op() != QLatin1Char('^'))
            return base;
        ++m_at;
        if (++m_depth > kDeepest)
            return fail(text("demasiadas potencias seguidas"));
        // Reading the exponent with unary also admits a sign, so 2^-1 is 0.5.
        const double exponent = unary(); // right to left: 2^3^2 is 2^9
        --m_depth;
        if (!m_error.isEmpty())
            return 0.0;
        if (base == 0.0 && exponent < 0)
            return fail(text("división por cero"));
        // (-8)^3 is -512, but (-8)^0.5 has no real value and std::pow would give NaN.
        if (base < 0 && exponent != std::floor(exponent))
            return fail(text("potencia fraccionaria de un número negativo"));
        return std::pow(base, exponent);
    }

    double primary()
    {
        skipBlanks();
        if (atEnd())
            return fail(text("la fórmula termina donde se esperaba un número"));
        const QChar c = peek();
        if (c == QLatin1Char('(')) {
            ++m_at;
            const double value = expression();
            skipBlanks();
            if (peek() != QLatin1Char(')'))
                return fail(text("falta «)»"));
            ++m_at;
            return value;
        }
        if (c.isDigit() || c == QLatin1Char('.'))
            return number();
        if (c.isLetter())
            return name();
        return fail(text("«%1» no se esperaba aquí").arg(c));
    }

    double number()
    {
        const int start = m_at;
        // Takes every digit and point in the run, so "1.2.3" is refused whole and not read as 1.2
        // with a remainder.
        while (!atEnd() && (peek().isDigit() || peek() == QLatin1Char('.')))
            ++m_at;
        bool ok = false;
        const double value = m_text.mid(start, m_at - start).toDouble(&ok);
        if (!ok)
            return fail(text("«%1» no es un número").arg(m_text.mid(start, m_at - start)));
        // Outside a call a comma after a number is taken for a decimal comma, so "2,5" gets its
        // own message; inside one, as in ROUND(2,5), it separates arguments.
        if (peek() == QLatin1Char(',') && m_arguments == 0)
            return fail(text("los decimales van con punto (2.5), no con coma"));
        return value;
    }

    double name()
    {
        const int start = m_at;
        while (!atEnd() && (peek().isLetterOrNumber() || peek() == QLatin1Char('_')))
            ++m_at;
        const QString word = m_text.mid(start, m_at - start);
        const QString lower = word.toLower();
        skipBlanks();
        // Tested before the variables, so a(2) is an unknown function and not the variable a.
        // Blanks before the parenthesis are allowed.
        if (peek() == QLatin1Char('('))
            return call(word.toUpper());
        if (lower.size() == 1 && lower.at(0) >= QLatin1Char('a') && lower.at(0) <= QLatin1Char('d'))
            return m_variables.at(size_t(lower.at(0).unicode() - 'a'));
        if (lower == QLatin1String("p") || lower == QLatin1String("pi"))
            return M_PI;
        return fail(text("variable desconocida «%1» (se usan a, b, c, d y p)").arg(word));
    }

    double call(const QString &function)
    {
        struct Known
        {
            const char *name;
            int arguments;
        };
        // A function needs an entry here and a branch below: with the entry alone it would fall
        // through to the end and be worked out as ATAN2.
        static const Known known[] = {{"ABS", 1},  {"INT", 1},  {"ROUND", 2}, {"SQRT", 1},
                                      {"SIN", 1},  {"COS", 1},  {"TAN", 1},   {"ASIN", 1},
                                      {"ACOS", 1}, {"ATAN", 1}, {"ATAN2", 2}};
        int wanted = -1;
        for (const Known &k : known) {
            if (function == QLatin1String(k.name))
                wanted = k.arguments;
        }
        if (wanted < 0)
            return fail(text("función desconocida «%1»").arg(function));
        ++m_at; // "("
        double args[2] = {0.0, 0.0};
        int count = 0;
        // Tells number() that commas now separate arguments. It is a count and not a flag because
        // calls nest, as in ROUND(SQRT(2), 2).
        ++m_arguments;
        for (;;) {
            const double value = expression();
            if (!m_error.isEmpty())
                return 0.0;
            // Extra arguments are read and counted but not stored, so ROUND(1, 2, 3) reaches the
            // count check below without writing past the array.
            if (count < 2)
                args[count] = value;
            ++count;
            skipBlanks();
            if (peek() == QLatin1Char(',')) {
                ++m_at;
                continue;
            }
            break;
        }
        --m_arguments;
        if (peek() != QLatin1Char(')'))
            return fail(text("falta «)»"));
        ++m_at;
        if (count != wanted)
            return fail(wanted == 1 ? text("%1 lleva un argumento").arg(function)
                                    : text("%1 lleva dos argumentos").arg(function));
        const double x = args[0];
        if (function == QLatin1String("ABS"))
            return std::fabs(x);
        // Floor, not truncation: INT(-2.5) is -3.
        if (function == QLatin1String("INT"))
            return std::floor(x);
        if (function == QLatin1String("ROUND")) {
            if (args[1] != std::floor(args[1]) || args[1] < 0 || args[1] > 10)
                return fail(text("ROUND redondea a 0 a 10 decimales"));
            return Money::roundTo(x, int(args[1]));
        }
        if (function == QLatin1String("SQRT")) {
            if (x < 0)
                return fail(text("raíz cuadrada de un número negativo"));
            return std::sqrt(x);
        }
        if (function == QLatin1String("SIN"))
            return std::sin(radians(x));
        if (function == QLatin1String("COS"))
            return std::cos(radians(x));
        if (function == QLatin1String("TAN")) {
            // Tested in degrees, where the poles are exact: 270 leaves 90 over 180. In radians π/2
            // is not exact, and std::tan would give a huge but finite number.
            if (std::fmod(std::fabs(x), 180.0) == 90.0)
                return fail(text("la tangente de %1° no existe").arg(x));
            return std::tan(radians(x));
        }
        if (function == QLatin1String("ASIN") || function == QLatin1String("ACOS")) {
            if (x < -1 || x > 1)
                return fail(text("%1 solo admite valores de -1 a 1").arg(function));
            return degrees(function == QLatin1String("ASIN") ? std::asin(x) : std::acos(x));
        }
        if (function == QLatin1String("ATAN"))
            return degrees(std::atan(x));
        // ATAN2(x, y): the angle of the point (x, y).
        if (x == 0.0 && args[1] == 0.0)
            return fail(text("ATAN2(0, 0) no tiene ángulo"));
        // std::atan2 takes y first: ATAN2(0, 1), the point straight up, is 90.
        return degrees(std::atan2(args[1], x));
    }

    // References, not copies: the text and the values must outlive the parser, which evaluate
    // ensures by using it within one call.
    const QString &m_text;
    const Variables &m_variables;
    int m_at = 0;
    int m_depth = 0;
    int m_arguments = 0; // inside how many function calls
    QString m_error;
};
} // namespace

Result evaluate(const QString &text, const Variables &variables)
{
    return Parser(text, variables).run();
}

// Splits words as Parser::name does, so only a word of one letter counts: "2*a" and "ABS(C)" name
// a variable, "ab" and "a2" do not. It does not check that the formula can be read.
bool usesVariables(const QString &text)
{
    for (int i = 0; i < text.size();) {
        if (!text.at(i).isLetter()) {
            ++i;
            continue;
        }
        int end = i;
        while (end < text.size() && (text.at(end).isLetterOrNumber() || text.at(end) == '_'))
            ++end;
        if (end - i == 1) {
            const QChar c = text.at(i).toLower();
            if (c >= QLatin1Char('a') && c <= QLatin1Char('d'))
                return true;
        }
        i = end;
    }
    return false;
}

} // namespace Formula
