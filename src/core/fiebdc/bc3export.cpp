#include "bc3export.h"

#include "bc3import.h"
#include "fiebdc.h"

#include "core/base/money.h"
#include "core/budget/budgetcalc.h"
#include "core/budget/measurement.h"
#include "core/catalogue/descriptions.h"
#include "core/catalogue/elementclass.h"
#include "core/data/budgetdao.h"
#include "core/data/connections.h"
#include "core/data/elementdao.h"
#include "core/data/enterprisedao.h"
#include "core/data/statement.h"

#include <QDate>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QTextCodec>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

namespace BC3Export {

QString fileCode(const QString &code)
{
    QString result = code.trimmed();
    for (QChar &c : result) {
        if (c == QLatin1Char('~') || c == QLatin1Char('|') || c == QLatin1Char('\\') ||
            c == QLatin1Char('#') || c.isSpace())
            c = QLatin1Char('_');
    }
    return result;
}

namespace {
// A text for a field: no record marks or separators in it, line ends as CR-LF.
QString fieldText(QString text, bool keepBackslash = false)
{
    text.replace(QLatin1Char('~'), QLatin1Char('-')).replace(QLatin1Char('|'), QLatin1Char('/'));
    if (!keepBackslash)
        text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

// A number as a file carries it: rounded to the decimals a figure keeps at most, then its
// shortest decimal (1474152951.23, never 1474152951.2300000191), with a point and no exponent.
QString num(double value)
{
    value = std::isfinite(value) ? Money::roundTo(value, Money::maxDecimals) : 0.0;
    if (value == 0.0)
        return QStringLiteral("0");
    char text[400];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return QString::fromLatin1(text, int(written.ptr - text));
}

// A number in full: its shortest decimal, unrounded (a rate as a file stated it).
QString fullNum(double value)
{
    if (!std::isfinite(value) || value == 0.0)
        return QStringLiteral("0");
    char text[400];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return QString::fromLatin1(text, int(written.ptr - text));
}

// The decimals of a number's text.
int decimalsIn(const QString &text)
{
    const int point = text.indexOf(QLatin1Char('.'));
    return point < 0 ? 0 : text.size() - point - 1;
}

// The decimals a number has as the file carries it.
int decimalsOf(double value)
{
    const QString text = num(value);
    const int point = text.indexOf(QLatin1Char('.'));
    return point < 0 ? 0 : text.size() - point - 1;
}

// The BC3 type of a line-type code: manpower 1, machinery 2, materials 3, anything else 0.
QString conceptType(const QString &lineType)
{
    const int type = ElementClasses::fromCode(lineType);
    if (type == ElementClasses::Manpower)
        return QStringLiteral("1");
    if (type == ElementClasses::Machinery)
        return QStringLiteral("2");
    if (type == ElementClasses::Material)
        return QStringLiteral("3");
    return QStringLiteral("0");
}

QString companyName()
{
    EnterpriseDAO::Data own;
    return EnterpriseDAO::readOwn(own) ? own.name : QString();
}

class Writer
{
public:
    QStringList records;
    QSet<QString> used; // codes already given a concept record
    const QString date = QDate::currentDate().toString(QStringLiteral("ddMMyyyy"));
    // The decimals the file's figures have, for its K record: a reader rounds none away.
    int yieldDecimals = 3;
    // What a concept's price is, for the decimals the file declares for each.
    enum Kind { Unit, Simple, Composed, Chapter };
    int priceDecimals[4] = {2, 2, 2, 2};
    // The budget's indirect costs, and the decimals of the file it came from.
    double indirect = 0.0;
    BC3Decimals file;
    int unmatched = 0; // prices with CI that no direct cost gives to the cent

    // The direct cost to state for a unit of work priced `price` with the budget's indirect
    // costs: the catalogue's cost when that gives the price, else the cost nearest to it
    // that does. The file then declares the CI and a reader adds it, as the standard says.
    double direct(double price, const double *catalogue = nullptr)
    {
        if (indirect == 0.0)
            return price;
        auto gives = [&](double cost) {
            return Money::sameToTheCent(BC3Prices::withIndirect(cost, indirect, file), price);
        };
        if (catalogue && gives(*catalogue))
            return *catalogue;
        bool exact = true;
        const double cost =
            BudgetCalc::directFor(price, indirect, file.amounts, file.composed, &exact);
        if (!exact)
            ++unmatched;
        return cost;
    }

    // A quantity in a decomposition.
    QString yield(double quantity)
    {
        yieldDecimals = std::max(yieldDecimals, decimalsOf(quantity));
        return num(quantity);
    }

    // The decimals of the measurements' figures: units, the other factors, totals.
    int unitDecimals = 0;
    int sizeDecimals = 0;
    int totalDecimals = 0;

    // The total of a measurement.
    QString measured(double quantity)
    {
        totalDecimals = std::max(totalDecimals, decimalsOf(quantity));
        return num(quantity);
    }

    // The lines of a measurement sheet: type, comment, units, length, width, height, each
    // ended by a backslash; an empty factor as an empty sub-field, a number in its shortest
    // form. The comment on one line, without the format's separators.
    QString sheet(const QVector<MeasureRow> &rows)
    {
        QString text;
        for (const MeasureRow &row : rows) {
            if (row.kind != MeasureRow::Normal)
                text += QString::number(row.kind);
            QString comment = fieldText(row.comment);
            comment.replace(QLatin1String("\r\n"), QLatin1String(" "));
            text += QLatin1Char('\\') + comment + QLatin1Char('\\');
            for (size_t f = 0; f < row.factors.size(); ++f) {
                if (const auto &factor = row.factors.at(f)) {
                    const QString number = fullNum(*factor);
                    int &decimals = f == MeasureRow::Units ? unitDecimals : sizeDecimals;
                    decimals = std::max(decimals, decimalsIn(number));
                    text += number;
                }
                text += QLatin1Char('\\');
            }
        }
        return text;
    }

    // The rate of a percentage line, as it is.
    QString rate(double value)
    {
        const QString text = fullNum(value);
        yieldDecimals = std::max(yieldDecimals, decimalsIn(text));
        return text;
    }

    void concept(const QString &code, const QString &unit, const QString &summary, double price,
                 const QString &type, const QString &text, Kind kind)
    {
        priceDecimals[kind] = std::max(priceDecimals[kind], decimalsOf(price));
        records << QStringLiteral("~C|%1|%2|%3|%4|%5|%6|")
                       .arg(code, fieldText(unit), fieldText(summary), num(price), date, type);
        const QString words = Descriptions::plain(text);
        if (!words.isEmpty())
            records << QStringLiteral("~T|%1|%2|").arg(bareCode(code), fieldText(words, true));
    }

    // A catalogue element and, when composed, its parts; answers whether it was written.
    // `as`: the code it goes under, when not its own.
    void catalogueElement(const QString &code, const ElementDAO::ElementData &e,
                          const QVector<ElementDAO::CompositionItem> &parts, double price,
                          Kind kind, const QString &as = QString())
    {
        const QString written = as.isEmpty() ? fileCode(code) : as;
        used.insert(as.isEmpty() ? code : as);
        concept(written, e.unitId, e.title, price, conceptType(ElementClasses::code(e.type)),
                e.description, kind);
        if (parts.isEmpty())
            return;
        QStringList lines;
        QVector<QPair<QString, double>> previous; // code and amount of the lines before
        for (const ElementDAO::CompositionItem &part : parts) {
            const double partPrice = storedPrice(part.elementCode);
            double yield = part.amount;
            QString written;
            if (BC3Prices::isPercentage(part.elementCode) && part.rate) {
                // The rate the file stated, as it stated it.
                written = rate(*part.rate);
            } else if (BC3Prices::isPercentage(part.elementCode)) {
                // Stored in units of the percentage element's price: back to a rate of the
                // previous lines its prefix selects, their amounts to the cent as a reader
                // adds them up.
                const QString prefix = BC3Prices::percentagePrefix(part.elementCode);
                double base = 0.0;
                for (const auto &p : qAsConst(previous)) {
                    if (p.first.startsWith(prefix))
                        base += p.second;
                }
                base = Money::roundTo(base);
                yield = base != 0.0 ? part.amount * partPrice / base : 0.0;
            }
            previous.append({part.elementCode, Money::product(part.amount, partPrice)});
            if (written.isEmpty())
                written = this->yield(yield);
            lines << QStringLiteral("%1\\1\\%2\\").arg(fileCode(part.elementCode), written);
        }
        records << QStringLiteral("~D|%1|%2|").arg(written, lines.join(QString()));
        for (const ElementDAO::CompositionItem &part : parts)
            catalogueElement(part.elementCode);
    }

    void catalogueElement(const QString &code)
    {
        if (used.contains(code))
            return;
        ElementDAO::ElementData e;
        if (!read(code, e)) {
            used.insert(code);
            concept(fileCode(code), QString(), code, 0.0, QStringLiteral("0"), QString(), Simple);
            return;
        }
        const QVector<ElementDAO::CompositionItem> parts = composition(e);
        catalogueElement(code, e, parts, e.purchasePrice, parts.isEmpty() ? Simple : Composed);
    }

    QVector<ElementDAO::CompositionItem> composition(const ElementDAO::ElementData &e)
    {
        if (e.type != ElementClasses::Composed)
            return {};
        if (!m_compositionsRead) {
            m_compositions = ElementDAO::getAllCompositions();
            m_compositionsRead = true;
        }
        return m_compositions.value(e.code);
    }

    double storedPrice(const QString &code) { return m_prices.price(code); }

    // A catalogue element as a line takes it, each read once; false when there is none.
    bool read(const QString &code, ElementDAO::ElementData &e)
    {
        auto it = m_elements.constFind(code);
        if (it == m_elements.constEnd()) {
            ElementDAO::ElementData found;
            const bool there = ElementDAO::read(code, found, ElementDAO::Fields::Line);
            it = m_elements.insert(code, there ? std::optional<ElementDAO::ElementData>(found)
                                               : std::nullopt);
        }
        if (!it->has_value())
            return false;
        e = **it;
        return true;
    }

private:
    ElementDAO::PriceCache m_prices;
    QHash<QString, QVector<ElementDAO::CompositionItem>> m_compositions;
    QHash<QString, std::optional<ElementDAO::ElementData>> m_elements;
    bool m_compositionsRead = false;
};
} // namespace

QString rootCode(const QString &budgetCode)
{
    // Only the characters every reader takes in a code: "(PRO12)" travels as "PRO12".
    QString code;
    for (const QChar c : budgetCode.trimmed()) {
        const bool plain = (c.isLetterOrNumber() && c.unicode() < 0x80) || c == QChar(0xF1) ||
                           c == QChar(0xD1) || QStringLiteral("._-").contains(c);
        code += plain ? c : QLatin1Char('_');
    }
    while (code.startsWith(QLatin1Char('_')))
        code.remove(0, 1);
    while (code.endsWith(QLatin1Char('_')))
        code.chop(1);
    return code.isEmpty() ? QStringLiteral("PRESUPUESTO") : code;
}

QByteArray windows1252(const QString &text, int *replaced)
{
    static QTextCodec *codec = QTextCodec::codecForName("windows-1252");
    // Whether Windows-1252 has a character, worked out once per character.
    static std::vector<signed char> known(0x10000, -1);
    auto has = [](QChar c) {
        signed char &k = known[c.unicode()];
        if (k < 0)
            k = codec && codec->canEncode(c) ? 1 : 0;
        return k == 1;
    };
    // The nearest ASCII of what a text about works may hold; never a separator of the format.
    static const QHash<ushort, QString> nearest = {
        {0x2212, QStringLiteral("-")},   {0x2010, QStringLiteral("-")},
        {0x2011, QStringLiteral("-")},   {0x2264, QStringLiteral("<=")},
        {0x2265, QStringLiteral(">=")},  {0x2260, QStringLiteral("<>")},
        {0x2248, QStringLiteral("=")},   {0x2032, QStringLiteral("'")},
        {0x2033, QStringLiteral("\"")},  {0x2103, QStringLiteral("C")},
        {0x2126, QStringLiteral("Ohm")}, {0x03A9, QStringLiteral("Ohm")},
        {0x03BC, QStringLiteral("u")},   {0x2044, QStringLiteral("/")},
        {0x00B7, QStringLiteral(".")},   {0x2219, QStringLiteral(".")},
    };
    static const ushort quotes[] = {0x2018, 0x2019, 0x201C, 0x201D};
    // Most texts need no change: they go to the codec as they are.
    const bool asIs = std::all_of(text.begin(), text.end(), [&](QChar c) {
        return c.unicode() < 0x80 || ((c.unicode() < 0x91 || c.unicode() > 0x94) && has(c));
    });
    if (asIs)
        return codec ? codec->fromUnicode(text) : text.toLatin1();
    QString out;
    out.reserve(text.size());
    int changed = 0;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u >= 0x91 && u <= 0x94) {
            out += QChar(quotes[u - 0x91]);
        } else if (u < 0x80 || has(c)) {
            out += c;
        } else {
            ++changed;
            const auto near = nearest.constFind(u);
            const QString decomposed = c.decomposition();
            if (near != nearest.constEnd())
                out += *near;
            else if (!decomposed.isEmpty() && decomposed.at(0).unicode() < 0x80 &&
                     decomposed.at(0).isLetterOrNumber())
                out += decomposed.at(0);
            else
                out += QLatin1Char('?');
        }
    }
    if (replaced)
        *replaced += changed;
    return codec ? codec->fromUnicode(out) : out.toLatin1();
}

namespace {
// Every line in the order stored.
template<typename Lines, typename F> void eachLine(Lines &lines, const F &f)
{
    for (auto &l : lines) {
        f(l);
        eachLine(l.children, f);
    }
}

// The budget as the file states it: its lines, how each travels (chapter or concept) and the
// prices and amounts the file gives them.
class Pricing
{
public:
    Pricing(BudgetDocument &document)
        : header(document.header)
        , sheetDecimals(std::clamp(header.measureDecimals, 0, Money::maxDecimals))
    {
        sheetQuantities(document.lines);
        eachLine(qAsConst(document.lines), [this](const BudgetLine &l) {
            atSale = atSale || l.profit != 0.0 || l.discount != 0.0;
        });
    }

    const BudgetDAO::Data &header;
    // The decimals the budget's measurement sheets round to.
    const int sheetDecimals;
    // The file carries the prices the client is quoted. With profit or a discount on any
    // line, those are sale prices, as the budget forms them (each line's to the cent): the
    // format has no profit per line.
    bool atSale = false;

    // A line with lines under it is a chapter, unless it is priced by the unit (a composed
    // element, a unit of work): that one travels as a concept with its breakdown, at the
    // price one unit of its lines comes to, each to the cent, as the budget works it out.
    // A branch of no class that counts once is a chapter, whatever unit it shows (some
    // writers give their chapters one): priced by the unit or summed, it comes to the same.
    // So is a line of no class, unit or lines that counts once: a chapter whose price is
    // stated without lines, as a file gives it.
    static bool isChapter(const BudgetLine &l)
    {
        const bool once = l.type.trimmed().isEmpty() && l.quantity == 1.0 && l.measures.isEmpty();
        if (l.children.isEmpty())
            return once && l.unit.trimmed().isEmpty();
        return !BudgetCalc::pricedByUnit(l.type, l.unit) || once;
    }

    // The price of a unit of the line as the client is quoted it.
    double quoted(const BudgetLine &l) const
    {
        if (!atSale || (l.profit == 0.0 && l.discount == 0.0))
            return l.unitPrice;
        return BudgetCalc::saleUnitPrice(l.unitPrice, l.profit, l.discount);
    }

    // A line priced by its own lines costs one unit of them, each to the cent.
    double unitPrice(const BudgetLine &l) const
    {
        if (l.children.isEmpty() || isChapter(l))
            return quoted(l);
        double sum = 0.0;
        for (const BudgetLine &c : l.children)
            sum += BudgetCalc::amount(c.quantity, unitPrice(c));
        return Money::roundTo(sum);
    }

    // A chapter's price is its amount: the sum of its lines' amounts, each to the cent, as
    // the budget computes them (a chapter counts once in the file, whatever its quantity).
    // Its lines are units of work: one priced by its own lines costs their sum plus the
    // budget's CI (a simple one holds its price with CI).
    double amount(const BudgetLine &l) const
    {
        if (!isChapter(l) && !l.children.isEmpty())
            return BudgetCalc::amount(l.quantity,
                                      BudgetCalc::withIndirect(unitPrice(l), header.indirectCosts));
        if (!isChapter(l) || l.children.isEmpty())
            return BudgetCalc::amount(l.quantity, unitPrice(l));
        double sum = 0.0;
        for (const BudgetLine &c : l.children)
            sum += amount(c);
        return Money::roundTo(sum);
    }

private:
    // A line with a measurement sheet has the quantity its sheet comes to, as the budget
    // shows it.
    void sheetQuantities(QVector<BudgetLine> &lines) const
    {
        for (BudgetLine &l : lines) {
            if (!l.measures.isEmpty())
                l.quantity = Measurement::total(l.measures, sheetDecimals);
            sheetQuantities(l.children);
        }
    }
};

// The codes the file gives the budget's lines, and what each line that is not a chapter goes
// out as: its code, the price the file states for it, and the catalogue's element and
// breakdown when it has one. A code goes with one price: a line whose code the file already
// carries at another price (a part of a breakdown at cost, the same element quoted with
// profit) takes a code of its own.
class Codes
{
public:
    struct Planned
    {
        QString code;
        double stated = 0.0;
        ElementDAO::ElementData element;
        QVector<ElementDAO::CompositionItem> parts;
    };

    Codes(const QVector<BudgetLine> &lines, const Pricing &pricing, Writer &w)
        : root(rootCode(pricing.header.code)), m_pricing(pricing), m_w(w)
    {
        nameChapters(lines);
        // The catalogue's breakdowns go at cost: their parts' codes are taken first.
        eachLine(lines, [this](const BudgetLine &l) {
            if (!Pricing::isChapter(l) && l.children.isEmpty() && !l.code.isEmpty())
                claimParts(l.code);
        });
    }

    // The root concept's code, without its marks.
    const QString root;
    // Lines that went under a code of their own.
    int renamed = 0;

    // The code of a line that travels as a chapter; empty for one that does not.
    QString chapter(const BudgetLine &l) const { return m_chapters.value(l.id); }
    bool isChapter(const BudgetLine &l) const { return m_chapters.contains(l.id); }

    // How a line that is not a chapter goes out, worked out once; `unit`: it is a unit of
    // work (right under a chapter), which carries the budget's CI.
    const Planned &plan(const BudgetLine &l, bool unit)
    {
        const auto found = m_planned.find(&l);
        if (found != m_planned.end())
            return found->second;
        Planned p;
        p.code = leafCode(l);
        if (!l.children.isEmpty()) {
            p.stated = m_pricing.unitPrice(l);
        } else {
            const bool share = BC3Prices::isPercentage(l.code) || l.type == QLatin1String("%");
            const bool catalogued = !l.code.isEmpty() && m_w.read(l.code, p.element);
            if (catalogued)
                p.parts = m_w.composition(p.element);
            // A percentage line's price is the base it applies to, not a unit's cost; the
            // parts of a unit carry no indirect costs.
            const double quoted = m_pricing.quoted(l);
            p.stated = share || !unit ? quoted
                       : catalogued   ? m_w.direct(quoted, &p.element.purchasePrice)
                                      : m_w.direct(quoted);
        }
        const auto taken = m_claimed.constFind(p.code);
        if (taken != m_claimed.constEnd() && !Money::sameToTheCent(*taken, p.stated)) {
            const QString base = p.code;
            for (int n = 2; m_claimed.contains(p.code) || m_chapterCodes.contains(p.code); ++n)
                p.code = base + QStringLiteral("_%1").arg(n);
            ++renamed;
        }
        m_claimed.insert(p.code, p.stated);
        return m_planned.emplace(&l, std::move(p)).first->second;
    }

private:
    // Codes of chapters: their own when they have one, else from their index; never twice,
    // nor one a line that is not a chapter has.
    void nameChapters(const QVector<BudgetLine> &lines)
    {
        QSet<QString> leafCodes;
        eachLine(lines, [&](const BudgetLine &l) {
            if (!Pricing::isChapter(l))
                leafCodes.insert(fileCode(l.code));
        });
        m_chapterCodes.insert(root);
        eachLine(lines, [&](const BudgetLine &l) {
            if (!Pricing::isChapter(l))
                return;
            QString base = fileCode(l.code);
            if (base.isEmpty())
                base = QStringLiteral("C") +
                       QString(l.index).replace(QLatin1Char('.'), QLatin1Char('_'));
            QString code = base;
            for (int n = 2; m_chapterCodes.contains(code) || leafCodes.contains(code); ++n)
                code = base + QStringLiteral("_%1").arg(n);
            m_chapterCodes.insert(code);
            m_chapters.insert(l.id, code);
        });
    }

    // The codes of a catalogue element's breakdown, at the catalogue's prices, and of theirs.
    void claimParts(const QString &code)
    {
        ElementDAO::ElementData e;
        if (m_claimedFrom.contains(code) || !m_w.read(code, e))
            return;
        m_claimedFrom.insert(code);
        for (const ElementDAO::CompositionItem &part : m_w.composition(e)) {
            const QString partCode = fileCode(part.elementCode);
            if (m_claimed.contains(partCode))
                continue;
            m_claimed.insert(partCode, m_w.storedPrice(part.elementCode));
            claimParts(part.elementCode);
        }
    }

    static QString leafCode(const BudgetLine &l)
    {
        const QString code = fileCode(l.code);
        return code.isEmpty() ? QStringLiteral("L%1").arg(l.id) : code;
    }

    const Pricing &m_pricing;
    Writer &m_w;
    QHash<int, QString> m_chapters; // line id -> chapter code
    QSet<QString> m_chapterCodes;
    std::unordered_map<const BudgetLine *, Planned> m_planned; // stable: read by reference
    QHash<QString, double> m_claimed;                          // file codes and their price
    QSet<QString> m_claimedFrom; // elements whose breakdown's codes are taken
};

// The records of the budget's tree: from the root down, each chapter's decomposition and
// concept, each line's concept with its breakdown, and the measurements of the lines.
class Tree
{
public:
    Tree(const Pricing &pricing, Codes &codes, Writer &w)
        : m_pricing(pricing), m_codes(codes), m_w(w)
    {}

    // The root concept, priced at the budget's total, and everything under it; the
    // measurement records after the others.
    void write(const QVector<BudgetLine> &lines, const QString &title, const QString &description)
    {
        double total = 0.0;
        for (const BudgetLine &l : lines)
            total += m_pricing.amount(l);
        const QString root = m_codes.root + "##";
        m_w.concept(root, QString(), title, Money::roundTo(total), QStringLiteral("0"), description,
                    Writer::Chapter);
        branch(lines, root, QStringList());
        m_w.records << m_measurements;
    }

private:
    // The lines under a chapter: its decomposition and one measurement for each line that is
    // not a chapter, then the concept of each line (a chapter with its own lines under it).
    void branch(const QVector<BudgetLine> &below, const QString &parentCode,
                const QStringList &position)
    {
        QStringList parts;
        int n = 0;
        for (const BudgetLine &l : below) {
            const QStringList here = QStringList(position) << QString::number(++n);
            if (m_codes.isChapter(l)) {
                parts << QStringLiteral("%1#\\1\\1\\").arg(m_codes.chapter(l));
            } else {
                const QString code = m_codes.plan(l, true).code;
                parts << QStringLiteral("%1\\1\\%2\\").arg(code, m_w.yield(l.quantity));
                m_measurements << QStringLiteral("~M|%1\\%2|%3\\|%4|%5|")
                                      .arg(parentCode, code, here.join(QLatin1Char('\\')),
                                           m_w.measured(l.quantity), m_w.sheet(l.measures));
            }
        }
        m_w.records << QStringLiteral("~D|%1|%2|").arg(parentCode, parts.join(QString()));
        n = 0;
        for (const BudgetLine &l : below) {
            const QStringList here = QStringList(position) << QString::number(++n);
            if (m_codes.isChapter(l)) {
                const QString code = m_codes.chapter(l) + "#";
                m_w.concept(code, l.unit, l.title, m_pricing.amount(l), QStringLiteral("0"),
                            l.description, Writer::Chapter);
                if (!l.children.isEmpty())
                    branch(l.children, code, here);
                continue;
            }
            concept(l, true);
        }
    }

    // A line that is not a chapter as a concept: a composed one with its own lines as its
    // breakdown; a catalogue element with the catalogue's breakdown; once each. A unit of
    // work is a line under a chapter; the lines under a unit are its parts, which carry no
    // indirect costs of their own.
    void concept(const BudgetLine &l, bool unit)
    {
        const Codes::Planned &p = m_codes.plan(l, unit);
        const QString &code = p.code;
        if (m_w.used.contains(code) || (code == fileCode(l.code) && m_w.used.contains(l.code)))
            return;
        if (!l.children.isEmpty()) {
            m_w.used.insert(code);
            m_w.concept(code, l.unit, l.title, p.stated, conceptType(l.type), l.description,
                        unit ? Writer::Unit : Writer::Composed);
            QStringList parts;
            for (const BudgetLine &c : l.children)
                parts << QStringLiteral("%1\\1\\%2\\")
                             .arg(m_codes.plan(c, false).code, m_w.yield(c.quantity));
            m_w.records << QStringLiteral("~D|%1|%2|").arg(code, parts.join(QString()));
            for (const BudgetLine &c : l.children)
                concept(c, false);
            return;
        }
        // The catalogue's composition goes with the line, at the price the line has: where
        // the two differ (a price typed on the line, profit, indirect costs) the file states
        // both, as the standard allows, and a reader that compares them names the line.
        if (!p.parts.isEmpty()) {
            ElementDAO::ElementData asLine = p.element;
            asLine.title = l.title.isEmpty() ? p.element.title : l.title;
            asLine.unitId = l.unit.isEmpty() ? p.element.unitId : l.unit;
            asLine.description = l.description.isEmpty() ? p.element.description : l.description;
            m_w.catalogueElement(l.code, asLine, p.parts, p.stated,
                                 unit ? Writer::Unit : Writer::Composed, code);
            return;
        }
        m_w.used.insert(code);
        m_w.concept(code, l.unit, l.title, p.stated, conceptType(l.type), l.description,
                    unit ? Writer::Unit : Writer::Simple);
    }

    const Pricing &m_pricing;
    Codes &m_codes;
    Writer &m_w;
    QStringList m_measurements;
};

// The K record: the decimals the file declares are those its figures have, so a reader rounds
// none of them away, in both fields that declare them: field 1 (DN, DD, DS, DR, DI, DP, DC, DM,
// currency) and field 3 (DRC, DC, -, DFS, DRS, -, DUO, DI, DES, DN, DD, DS, DSP, DEC,
// currency). Yields have the yields' decimals, prices the prices'. At least the decimals of the
// file the budget came from, so its figures come back as they were; field 2 the CI of the
// budget, whose unit prices are stated as direct costs, its GG, BI and VAT.
QString decimalsRecord(const Writer &w, const Pricing &pricing)
{
    const BudgetDAO::Data &d = pricing.header;
    const int yields = std::max(w.yieldDecimals, w.file.factors);
    const int amounts = std::max(2, w.file.amounts);
    const int units = std::max(w.priceDecimals[Writer::Unit], w.file.composed);
    const int simple = std::max(w.priceDecimals[Writer::Simple], w.file.simple);
    const int composed = std::max(w.priceDecimals[Writer::Composed], w.file.elements);
    const int chapters = std::max(w.priceDecimals[Writer::Chapter], w.file.chapters);
    const int prices = std::max({units, simple, composed});
    // Measurement sheets: the decimals of the factors written (DN for units, DD for length,
    // width and height), those of the totals (DS) and, for subtotals (DSP), the budget's; at
    // least the budget's everywhere, so a reader that works the sheets out again rounds as
    // the budget does.
    const int sheetDecimals = pricing.sheetDecimals;
    const int dn = std::max({2, sheetDecimals, w.unitDecimals});
    const int dd = std::max({2, sheetDecimals, w.sizeDecimals});
    const int ds = std::max(sheetDecimals, w.totalDecimals);
    const int dsp = sheetDecimals;
    const QString tax = QString::number(d.tax > 0 ? d.tax : 21);
    auto n = [](int value) { return QString::number(value); };
    const QStringList field1 = {n(dn),     n(dd),      n(ds),
                                n(yields), n(amounts), n(prices),
                                n(prices), n(2),       QStringLiteral("EUR"),
                                QString()};
    const QStringList field2 = {
        num(w.indirect), num(d.generalExpenses), num(d.industrialProfit), n(0), tax, QString()};
    const QStringList field3 = {
        n(yields), n(chapters), QString(),  n(3),        n(yields),
        QString(), n(units),    n(amounts), n(simple),   n(dn),
        n(dd),     n(ds),       n(dsp),     n(composed), QStringLiteral("EUR"),
        QString()};
    return QStringLiteral("~K|%1|%2|%3|")
        .arg(field1.join(QLatin1Char('\\')), field2.join(QLatin1Char('\\')),
             field3.join(QLatin1Char('\\')));
}
} // namespace

QByteArray bytes(const QString &budgetCode, QString *error, Summary *summary)
{
    // One connection for the many reads, and one consistent view of the company; nothing is
    // written, so nothing is committed.
    Transaction reading(Connections::company(), Transaction::Kind::Read);
    BudgetDocument document;
    if (!BudgetDAO::load(budgetCode, document)) {
        if (error)
            *error = QStringLiteral("No se encuentra el presupuesto «%1».").arg(budgetCode);
        return QByteArray();
    }
    const Pricing pricing(document);
    const BudgetDAO::Data &d = document.header;

    Writer w;
    w.indirect = d.indirectCosts;
    w.file = BC3Decimals::fromText(d.fileDecimals);
    w.records << QStringLiteral("~V|%1|FIEBDC-3/2020\\%2|cuadrix||ANSI||2||||")
                     .arg(fieldText(companyName()), w.date);
    Codes codes(document.lines, pricing, w);
    Tree(pricing, codes, w).write(document.lines, d.title, d.description);
    // The decimals, known once every figure is written, go after the header.
    w.records.insert(1, decimalsRecord(w, pricing));

    const QString text = w.records.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    Summary told;
    told.unmatchedPrices = w.unmatched;
    told.salePrices = pricing.atSale;
    told.renamedLines = codes.renamed;
    const QByteArray file = windows1252(text, &told.replacedCharacters);
    if (summary)
        *summary = told;
    return file;
}

bool write(const QString &budgetCode, const QString &fileName, QString *error, Summary *summary)
{
    const QByteArray content = bytes(budgetCode, error, summary);
    if (content.isEmpty())
        return false;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() ||
        !file.commit()) {
        if (error)
            *error =
                QStringLiteral("No se puede escribir «%1»: %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}

} // namespace BC3Export
