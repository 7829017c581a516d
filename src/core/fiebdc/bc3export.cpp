#include "bc3export.h"

#include "bc3import.h"
#include "core/budget/budgetcalc.h"
#include "core/catalogue/descriptions.h"
#include "core/catalogue/elementclass.h"
#include "core/catalogue/money.h"
#include "core/data/budgetdao.h"
#include "core/data/connections.h"
#include "core/data/elementdao.h"
#include "core/data/enterprisedao.h"
#include "core/data/statement.h"
#include "fiebdc.h"

#include <QDate>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QTextCodec>

#include <algorithm>
#include <cmath>
#include <functional>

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

// A number with a decimal point and no exponent, without trailing zeros.
QString num(double value)
{
    if (!std::isfinite(value))
        value = 0.0;
    QString text = QString::number(value, 'f', 10);
    while (text.contains(QLatin1Char('.')) &&
           (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
        text.chop(1);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

// The decimals a number has, up to those a figure is shown with.
int decimalsOf(double value)
{
    const QString text = num(Money::roundTo(value, Money::maxDecimals));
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
    int priceDecimals = 2;

    // A quantity in a decomposition.
    QString yield(double quantity)
    {
        yieldDecimals = std::max(yieldDecimals, decimalsOf(quantity));
        return num(quantity);
    }

    void concept(const QString &code, const QString &unit, const QString &summary, double price,
                 const QString &type, const QString &text)
    {
        priceDecimals = std::max(priceDecimals, decimalsOf(price));
        records << QStringLiteral("~C|%1|%2|%3|%4|%5|%6|")
                       .arg(code, fieldText(unit), fieldText(summary), num(price), date, type);
        const QString words = Descriptions::plain(text);
        if (!words.isEmpty())
            records << QStringLiteral("~T|%1|%2|").arg(bareCode(code), fieldText(words, true));
    }

    // A catalogue element and, when composed, its parts; answers whether it was written.
    void catalogueElement(const QString &code, const ElementDAO::ElementData &e,
                          const QVector<ElementDAO::CompositionItem> &parts, double price)
    {
        used.insert(code);
        concept(fileCode(code), e.unitId, e.title, price, conceptType(ElementClasses::code(e.type)),
                e.description);
        if (parts.isEmpty())
            return;
        QStringList lines;
        QVector<QPair<QString, double>> previous; // code and amount of the lines before
        for (const ElementDAO::CompositionItem &part : parts) {
            const double partPrice = storedPrice(part.elementCode);
            double yield = part.amount;
            if (BC3Prices::isPercentage(part.elementCode)) {
                // Stored in units of the percentage element's price: back to a rate of the
                // previous lines its prefix selects.
                const QString prefix = BC3Prices::percentagePrefix(part.elementCode);
                double base = 0.0;
                for (const auto &p : qAsConst(previous)) {
                    if (p.first.startsWith(prefix))
                        base += p.second;
                }
                yield = base != 0.0 ? part.amount * partPrice / base : 0.0;
            }
            previous.append({part.elementCode, part.amount * partPrice});
            lines << QStringLiteral("%1\\1\\%2\\")
                         .arg(fileCode(part.elementCode), this->yield(yield));
        }
        records << QStringLiteral("~D|%1|%2|").arg(fileCode(code), lines.join(QString()));
        for (const ElementDAO::CompositionItem &part : parts)
            catalogueElement(part.elementCode);
    }

    void catalogueElement(const QString &code)
    {
        if (used.contains(code))
            return;
        ElementDAO::ElementData e;
        if (!ElementDAO::read(code, e, ElementDAO::Fields::Line)) {
            used.insert(code);
            concept(fileCode(code), QString(), code, 0.0, QStringLiteral("0"), QString());
            return;
        }
        catalogueElement(code, e, composition(e), e.purchasePrice);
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

private:
    ElementDAO::PriceCache m_prices;
    QHash<QString, QVector<ElementDAO::CompositionItem>> m_compositions;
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

QByteArray bytes(const QString &budgetCode, QString *error)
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
    const BudgetDAO::Data &d = document.header;

    // A line with lines under it is a chapter, unless it is priced by the unit (a composed
    // element, a unit of work): that one travels as a concept with its breakdown, at the price
    // one unit of its lines comes to, each to the cent, as the budget works it out.
    auto isChapter = [](const BudgetLine &l) {
        return !l.children.isEmpty() && !BudgetCalc::pricedByUnit(l.type, l.unit);
    };
    std::function<double(const BudgetLine &)> unitPrice = [&](const BudgetLine &l) {
        if (l.children.isEmpty() || isChapter(l))
            return l.unitPrice;
        double sum = 0.0;
        for (const BudgetLine &c : l.children)
            sum += BudgetCalc::amount(c.quantity, unitPrice(c));
        return Money::roundTo(sum);
    };
    // A chapter's price is its amount: the sum of its lines' amounts, each to the cent, as the
    // budget computes them (a chapter counts once in the file, whatever its quantity).
    std::function<double(const BudgetLine &)> amount = [&](const BudgetLine &l) {
        if (!isChapter(l))
            return BudgetCalc::amount(l.quantity, unitPrice(l));
        double sum = 0.0;
        for (const BudgetLine &c : l.children)
            sum += amount(c);
        return Money::roundTo(sum);
    };
    // Every line in the order stored.
    std::function<void(const QVector<BudgetLine> &,
                       const std::function<void(const BudgetLine &)> &)>
        each = [&](const QVector<BudgetLine> &lines,
                   const std::function<void(const BudgetLine &)> &f) {
            for (const BudgetLine &l : lines) {
                f(l);
                each(l.children, f);
            }
        };

    Writer w;
    const QString tax = QString::number(d.tax > 0 ? d.tax : 21);
    w.records << QStringLiteral("~V|%1|FIEBDC-3/2020\\%2|cuadrix||ANSI||2||||")
                     .arg(fieldText(companyName()), w.date);

    // Codes of chapters: their own when they have one, else from their index; never twice.
    QHash<int, QString> chapterCode;
    QSet<QString> leafCodes;
    each(document.lines, [&](const BudgetLine &l) {
        if (!isChapter(l))
            leafCodes.insert(fileCode(l.code));
    });
    QSet<QString> chapterCodes;
    const QString root = rootCode(d.code);
    chapterCodes.insert(root);
    each(document.lines, [&](const BudgetLine &l) {
        if (!isChapter(l))
            return;
        QString base = fileCode(l.code);
        if (base.isEmpty())
            base =
                QStringLiteral("C") + QString(l.index).replace(QLatin1Char('.'), QLatin1Char('_'));
        QString code = base;
        for (int n = 2; chapterCodes.contains(code) || leafCodes.contains(code); ++n)
            code = base + QStringLiteral("_%1").arg(n);
        chapterCodes.insert(code);
        chapterCode.insert(l.id, code);
    });
    auto leafCode = [&](const BudgetLine &l) {
        const QString code = fileCode(l.code);
        return code.isEmpty() ? QStringLiteral("L%1").arg(l.id) : code;
    };

    double total = 0.0;
    for (const BudgetLine &l : qAsConst(document.lines))
        total += amount(l);
    w.concept(root + "##", QString(), d.title, Money::roundTo(total), QStringLiteral("0"),
              d.description);

    // A line that is not a chapter as a concept: a composed one with its own lines as its
    // breakdown; a simple one with the catalogue's composition when that gives its price.
    std::function<void(const BudgetLine &)> concept = [&](const BudgetLine &l) {
        const QString code = leafCode(l);
        if (w.used.contains(code) || w.used.contains(l.code))
            return;
        if (!l.children.isEmpty()) {
            w.used.insert(code);
            w.concept(code, l.unit, l.title, unitPrice(l), conceptType(l.type), l.description);
            QStringList parts;
            for (const BudgetLine &c : l.children)
                parts << QStringLiteral("%1\\1\\%2\\").arg(leafCode(c), w.yield(c.quantity));
            w.records << QStringLiteral("~D|%1|%2|").arg(code, parts.join(QString()));
            for (const BudgetLine &c : l.children)
                concept(c);
            return;
        }
        // The catalogue's composition goes with the line only when it gives the line's price
        // (its lines each to the cent, as a reader adds them up): the file's decomposition
        // would otherwise change what the budget costs.
        ElementDAO::ElementData e;
        if (!l.code.isEmpty() && ElementDAO::read(l.code, e, ElementDAO::Fields::Line)) {
            const QVector<ElementDAO::CompositionItem> parts = w.composition(e);
            double fromParts = 0.0;
            for (const ElementDAO::CompositionItem &p : parts)
                fromParts += BudgetCalc::amount(p.amount, w.storedPrice(p.elementCode));
            if (!parts.isEmpty() && Money::sameToTheCent(fromParts, l.unitPrice)) {
                ElementDAO::ElementData asLine = e;
                asLine.title = l.title.isEmpty() ? e.title : l.title;
                asLine.unitId = l.unit.isEmpty() ? e.unitId : l.unit;
                asLine.description = l.description.isEmpty() ? e.description : l.description;
                w.catalogueElement(l.code, asLine, parts, l.unitPrice);
                return;
            }
        }
        w.used.insert(code);
        w.concept(code, l.unit, l.title, l.unitPrice, conceptType(l.type), l.description);
    };

    QStringList measurements;
    std::function<void(const QVector<BudgetLine> &, const QString &, const QStringList &)> branch =
        [&](const QVector<BudgetLine> &below, const QString &parentCode,
            const QStringList &position) {
            QStringList parts;
            int n = 0;
            for (const BudgetLine &l : below) {
                const QStringList here = QStringList(position) << QString::number(++n);
                if (chapterCode.contains(l.id)) {
                    parts << QStringLiteral("%1#\\1\\1\\").arg(chapterCode.value(l.id));
                } else {
                    const QString code = leafCode(l);
                    parts << QStringLiteral("%1\\1\\%2\\").arg(code, w.yield(l.quantity));
                    measurements << QStringLiteral("~M|%1\\%2|%3\\|%4||")
                                        .arg(parentCode, code, here.join(QLatin1Char('\\')),
                                             num(l.quantity));
                }
            }
            w.records << QStringLiteral("~D|%1|%2|").arg(parentCode, parts.join(QString()));
            n = 0;
            for (const BudgetLine &l : below) {
                const QStringList here = QStringList(position) << QString::number(++n);
                if (chapterCode.contains(l.id)) {
                    const QString code = chapterCode.value(l.id) + "#";
                    w.concept(code, l.unit, l.title, amount(l), QStringLiteral("0"), l.description);
                    branch(l.children, code, here);
                    continue;
                }
                concept(l);
            }
        };
    branch(document.lines, root + "##", QStringList());
    w.records << measurements;
    // The decimals the file declares are those its figures have, so a reader rounds none of
    // them away: in field 3 (DRC, DC, -, DFS, DRS, -, DUO, DI, DES, DN, DD, DS, DSP, DEC,
    // currency) the yields' DRS and the prices' DUO, DES and DEC. It goes after the header.
    w.records.insert(1, QStringLiteral("~K|\\2\\3\\3\\2\\2\\2\\2\\EUR\\|0\\0\\0\\0\\%1\\|"
                                       "3\\2\\\\3\\%2\\\\%3\\2\\%3\\2\\2\\2\\2\\%3\\EUR\\|")
                            .arg(tax)
                            .arg(w.yieldDecimals)
                            .arg(w.priceDecimals));

    QTextCodec *codec = QTextCodec::codecForName("windows-1252");
    const QString text = w.records.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    return codec ? codec->fromUnicode(text) : text.toLatin1();
}

bool write(const QString &budgetCode, const QString &fileName, QString *error)
{
    const QByteArray content = bytes(budgetCode, error);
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
