#include "bc3import.h"

#include "core/base/log.h"
#include "core/base/money.h"
#include "core/budget/budgetcalc.h"
#include "core/budget/expansion.h"
#include "core/catalogue/elementclass.h"
#include "core/catalogue/pricedefaults.h"
#include "core/data/budgetdao.h"
#include "core/data/cataloguetree.h"
#include "core/data/connections.h"
#include "core/data/dberrors.h"
#include "core/data/elementdao.h"
#include "core/data/statement.h"
#include "core/data/units.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {
// Decompositions deeper than this are taken as broken (a real one is a few levels deep).
constexpr int kDeepest = 256;

int decimalsAt(const QStringList &list, int i, int fallback)
{
    bool ok = false;
    const int value = list.value(i).trimmed().toInt(&ok);
    return ok && value >= 0 && value <= 10 ? value : fallback;
}

} // namespace

BC3Decimals BC3Decimals::from(const Budget::Settings &k)
{
    BC3Decimals d;
    if (!k.present)
        return d;
    // Field 3, the fuller one: DRC \ DC \ \ DFS \ DRS \ \ DUO \ DI \ DES \ DN \ DD \ DS \ DSP
    // \ DEC.
    const QStringList &full = k.decimals2;
    if (full.size() >= 9 && !full.join(QString()).trimmed().isEmpty()) {
        d.chapters = decimalsAt(full, 1, d.chapters);
        d.factors = decimalsAt(full, 4, d.factors);
        d.composed = decimalsAt(full, 6, d.composed);
        d.amounts = decimalsAt(full, 7, d.amounts);
        d.simple = decimalsAt(full, 8, d.simple);
        d.elements = decimalsAt(full, 13, d.elements);
        return d;
    }
    // Field 1: DN \ DD \ DS \ DR \ DI \ DP \ DC \ DM.
    const QStringList &old = k.decimals;
    d.factors = decimalsAt(old, 3, d.factors);
    d.amounts = decimalsAt(old, 4, d.amounts);
    d.composed = decimalsAt(old, 5, d.composed);
    d.chapters = decimalsAt(old, 6, d.chapters);
    d.elements = d.composed;
    return d;
}

QString BC3Decimals::text() const
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
        .arg(factors)
        .arg(amounts)
        .arg(composed)
        .arg(elements)
        .arg(simple)
        .arg(chapters);
}

BC3Decimals BC3Decimals::fromText(const QString &text)
{
    BC3Decimals d;
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 6)
        return d;
    int *fields[] = {&d.factors, &d.amounts, &d.composed, &d.elements, &d.simple, &d.chapters};
    for (int i = 0; i < 6; ++i)
        *fields[i] = decimalsAt(parts, i, *fields[i]);
    return d;
}

BC3Prices::BC3Prices(const Budget &budget, const Progress &progress)
    : m_budget(budget), m_decimals(BC3Decimals::from(budget.settings))
{
    // Three passes over the concepts: the marked chapters, who holds whom, the units of work.
    const qint64 total = 3 * qint64(budget.concepts.size()) + budget.measurements.size();
    qint64 done = 0;
    auto step = [&] {
        if (++done % 1024 == 0 && progress && !progress(done, total))
            m_stopped = true;
        return !m_stopped;
    };
    // Chapters: those marked so, and, as some writers mark no chapter below the first ones,
    // the concepts without a unit whose own lines are measured, and whatever holds one of
    // them. (Measurements are also made of the parts of a unit of work, which has a unit.)
    for (const Budget::Concept &c : budget.concepts) {
        if (c.chapter || c.root)
            m_chapters.insert(c.code);
        if (!step())
            return;
    }
    for (const Budget::Measurement &m : budget.measurements) {
        if (!step())
            return;
        const auto parent = budget.concepts.constFind(m.parent);
        if (m.parent.isEmpty() || parent == budget.concepts.constEnd() || !parent->unit.isEmpty())
            continue;
        const bool own =
            std::any_of(parent->decomposition.begin(), parent->decomposition.end(),
                        [&](const Budget::Decomposition &d) { return d.code == m.child; });
        if (own)
            m_chapters.insert(m.parent);
    }
    // Up from each chapter to whatever holds it, each concept once: the time goes with the
    // decomposition lines, however deep the file nests.
    QHash<QString, QVector<QString>> holders;
    for (const Budget::Concept &c : budget.concepts) {
        for (const Budget::Decomposition &d : c.decomposition)
            holders[d.code].append(c.code);
        if (!step())
            return;
    }
    QVector<QString> pending(m_chapters.begin(), m_chapters.end());
    while (!pending.isEmpty()) {
        const QString code = pending.takeLast();
        const auto up = holders.constFind(code);
        if (up == holders.constEnd())
            continue;
        for (const QString &holder : *up) {
            if (!m_chapters.contains(holder)) {
                m_chapters.insert(holder);
                pending.append(holder);
            }
        }
    }
    // Units of work are what chapters are made of; other composed elements are their parts.
    for (const Budget::Concept &c : budget.concepts) {
        if (!step())
            return;
        if (!m_chapters.contains(c.code))
            continue;
        for (const Budget::Decomposition &d : c.decomposition)
            if (!m_chapters.contains(d.code))
                m_unitsOfWork.insert(d.code);
    }
    if (progress && !progress(total, total))
        m_stopped = true;
    bool ok = false;
    const double ci = budget.settings.percentages.value(0).trimmed().toDouble(&ok);
    m_indirect = ok && ci > 0 ? ci : 0.0;
}

double BC3Prices::budgetPrice(const QString &code)
{
    // The price the file states is the one its own totals are made of; a decomposition
    // gives it only when the file states none.
    double stated = 0.0;
    if (statedPrice(code, &stated)) {
        stated = Money::roundTo(stated, m_unitsOfWork.contains(code) ? m_decimals.composed
                                                                     : m_decimals.simple);
        return m_indirect == 0.0 || indirect().included ? stated : withIndirect(stated);
    }
    return withIndirect(price(code));
}

double BC3Prices::withIndirect(double direct) const
{
    return withIndirect(direct, m_indirect, m_decimals);
}

double BC3Prices::withIndirect(double direct, double percent, const BC3Decimals &decimals)
{
    return BudgetCalc::withIndirect(direct, percent, decimals.amounts, decimals.composed);
}

const BC3Prices::Indirect &BC3Prices::indirect()
{
    if (m_conventionKnown)
        return m_convention;
    m_conventionKnown = true;
    m_convention.percent = m_indirect;
    // The units of work of a budget; every composed concept of a file without chapters.
    // In the file's order, as the import prices them.
    for (const QString &code : m_budget.order) {
        const auto it = m_budget.concepts.constFind(code);
        double stated = 0.0;
        if (it == m_budget.concepts.constEnd() || it->decomposition.isEmpty() || isChapter(code) ||
            isPercentage(code) || (!m_unitsOfWork.isEmpty() && !m_unitsOfWork.contains(code)) ||
            !statedPrice(code, &stated))
            continue;
        const double direct = price(code);
        ++m_convention.checked;
        if (Money::sameToTheCent(stated, direct))
            ++m_convention.agreeExcluded;
        if (Money::sameToTheCent(stated, withIndirect(direct)))
            ++m_convention.agreeIncluded;
    }
    m_convention.included =
        m_indirect != 0.0 && m_convention.agreeIncluded > m_convention.agreeExcluded;
    return m_convention;
}

double BC3Prices::expectedStated(const QString &code)
{
    const double direct = price(code);
    const bool unitOfWork = m_unitsOfWork.isEmpty() || m_unitsOfWork.contains(code);
    return unitOfWork && indirect().included ? withIndirect(direct) : direct;
}

bool BC3Prices::isPercentage(const QString &code)
{
    return code.contains(QLatin1Char('%')) || code.contains(QLatin1Char('&'));
}

QString BC3Prices::percentagePrefix(const QString &code)
{
    for (int i = 0; i < code.size(); ++i) {
        if (code.at(i) == QLatin1Char('%') || code.at(i) == QLatin1Char('&'))
            return code.left(i);
    }
    return code;
}

bool BC3Prices::statedPrice(const QString &code, double *price) const
{
    const auto it = m_budget.concepts.constFind(code);
    if (it == m_budget.concepts.constEnd() || it->prices.isEmpty())
        return false;
    // A zero beside a decomposition means the decomposition gives the price.
    if (it->prices.first() == 0.0 && !it->decomposition.isEmpty())
        return false;
    *price = it->prices.first();
    return true;
}

double BC3Prices::price(const QString &code)
{
    const auto cached = m_prices.constFind(code);
    if (cached != m_prices.constEnd())
        return *cached;
    const auto it = m_budget.concepts.constFind(code);
    if (it == m_budget.concepts.constEnd())
        return 0.0;
    double stated = 0.0;
    statedPrice(code, &stated);
    if (it->decomposition.isEmpty()) {
        const double p = isChapter(code) ? Money::roundTo(stated, m_decimals.chapters)
                                         : Money::roundTo(stated, m_decimals.simple);
        m_prices.insert(code, p);
        return p;
    }
    if (m_visiting.contains(code) || m_visiting.size() > kDeepest) {
        m_cycles.insert(code);
        return stated;
    }
    m_visiting.insert(code);
    double sum = 0.0;
    for (const Line &line : lines(code))
        sum += line.amount;
    m_visiting.remove(code);
    const int decimals = isChapter(code)                ? m_decimals.chapters
                         : m_unitsOfWork.contains(code) ? m_decimals.composed
                                                        : m_decimals.elements;
    const double p = Money::roundTo(sum, decimals);
    m_prices.insert(code, p);
    return p;
}

QVector<BC3Prices::Line> BC3Prices::lines(const QString &code)
{
    QVector<Line> result;
    const auto it = m_budget.concepts.constFind(code);
    if (it == m_budget.concepts.constEnd())
        return result;
    const bool chapter = isChapter(code);
    const int amountDecimals = chapter ? m_decimals.chapters : m_decimals.amounts;
    const QVector<Budget::Decomposition> &parts = it->decomposition;
    // Lines that name the percentages applied to them choose them so; otherwise a percentage
    // applies to the previous lines whose codes begin with its prefix.
    const bool named = std::any_of(parts.begin(), parts.end(), [](const Budget::Decomposition &d) {
        return !d.percentageCodes.isEmpty();
    });
    result.reserve(parts.size());
    for (int i = 0; i < parts.size(); ++i) {
        const Budget::Decomposition &d = parts.at(i);
        Line line;
        line.code = d.code;
        if (isPercentage(d.code)) {
            line.percentage = true;
            const QString prefix = percentagePrefix(d.code);
            double base = 0.0;
            for (int j = 0; j < i; ++j) {
                const bool applies = named ? parts.at(j).percentageCodes.contains(d.code)
                                           : result.at(j).code.startsWith(prefix);
                if (applies)
                    base += result.at(j).amount;
            }
            line.quantity = d.factor * d.yield;
            line.price = Money::roundTo(base, m_decimals.amounts);
            line.amount = Money::product(line.quantity, line.price, amountDecimals);
        } else {
            // A chapter in a decomposition is not affected by its factor or yield.
            line.quantity =
                isChapter(d.code) ? 1.0 : Money::product(d.factor, d.yield, m_decimals.factors);
            line.price = price(d.code);
            line.amount = Money::product(line.quantity, line.price, amountDecimals);
        }
        result << line;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------

namespace {
// A factor of a measurement line: empty when the file gives none; false in `ok` (and empty)
// for a text that is no number.
std::optional<double> factorOf(const QString &text, bool *ok)
{
    *ok = true;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool read = false;
    const double value = t.toDouble(&read);
    if (read && std::isfinite(value))
        return value;
    *ok = false;
    return std::nullopt;
}

// The DS of a K record (the decimals of measurement totals): field 3's, else field 1's; a
// negative one ("at most") counts as its size. -1 when the record gives none.
int declaredSheetDecimals(const Budget::Settings &k)
{
    if (!k.present)
        return -1;
    for (const QString &text : {k.decimals2.value(11), k.decimals.value(2)}) {
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        if (ok && std::abs(qint64(value)) <= BC3Sheets::mostDecimals)
            return std::abs(value);
    }
    return -1;
}
} // namespace

BC3Sheets::BC3Sheets(const Budget &budget)
{
    static const char *const factorNames[] = {"las unidades", "la longitud", "la latitud",
                                              "la altura"};
    m_rows.resize(budget.measurements.size());
    for (int i = 0; i < budget.measurements.size(); ++i) {
        const Budget::Measurement &m = budget.measurements.at(i);
        QVector<MeasureRow> &rows = m_rows[i];
        rows.reserve(m.lines.size());
        for (const Budget::MeasureLine &line : m.lines) {
            MeasureRow row;
            row.kind = Measurement::kindFrom(line.type);
            if (row.kind == MeasureRow::Normal && !line.type.isEmpty() &&
                line.type != QLatin1String("0"))
                m_warnings.append({line.record, QStringLiteral("tipo de línea de medición «%1» "
                                                               "desconocido en «%2»; se toma "
                                                               "como una línea sin tipo")
                                                    .arg(line.type, m.child)});
            row.comment = line.comment;
            const QString *texts[] = {&line.units, &line.length, &line.width, &line.height};
            for (size_t f = 0; f < row.factors.size(); ++f) {
                bool ok = true;
                row.factors[f] = factorOf(*texts[f], &ok);
                if (!ok)
                    m_warnings.append(
                        {line.record,
                         QStringLiteral("%1 «%2» de una línea de medición de «%3» "
                                        "no es un número; se deja en blanco")
                             .arg(QString::fromLatin1(factorNames[f]), *texts[f], m.child)});
            }
            rows.append(std::move(row));
        }
    }

    // How many sheets come to their stated totals at each number of decimals.
    int agreeing[mostDecimals + 1] = {};
    for (int i = 0; i < m_rows.size(); ++i) {
        const QVector<MeasureRow> &rows = m_rows.at(i);
        if (rows.isEmpty() || Measurement::evaluate(rows).errors > 0)
            continue;
        ++m_decimals.checked;
        for (int d = 0; d <= mostDecimals; ++d) {
            if (agrees(rows, budget.measurements.at(i).total, d))
                ++agreeing[d];
        }
    }
    // The most agreeing; of as many, those the K record declares (the standard's two when it
    // declares none: sheets of whole numbers agree at any), else the fewest.
    m_decimals.declared = declaredSheetDecimals(budget.settings);
    const int declared =
        m_decimals.declared >= 0 ? m_decimals.declared : Measurement::defaultDecimals;
    const int best = *std::max_element(std::begin(agreeing), std::end(agreeing));
    m_decimals.decimals =
        agreeing[declared] == best
            ? declared
            : int(std::find(std::begin(agreeing), std::end(agreeing), best) - std::begin(agreeing));
    m_decimals.agreeing = agreeing[m_decimals.decimals];
}

const QVector<MeasureRow> &BC3Sheets::rows(int i) const
{
    static const QVector<MeasureRow> none;
    return i >= 0 && i < m_rows.size() ? m_rows.at(i) : none;
}

bool BC3Sheets::agrees(const QVector<MeasureRow> &rows, double stated, int decimals)
{
    // The stated total as it is: rounded to fewer decimals than it has, a sheet of one line
    // would agree at any decimals below its own, and a file of such sheets would be read at
    // too few.
    return std::abs(Measurement::total(rows, decimals) - stated) <= 1e-9;
}

// ---------------------------------------------------------------------------------------------

BC3Import::BC3Import(const Budget &budget, const BC3Prices::Progress &progress)
    : m_budget(budget), m_prices(budget, progress), m_sheets(budget)
{
    m_cancelled = m_prices.isStopped();
    if (m_cancelled)
        return;
    // In the file's order, so the catalogue lists them as the file does.
    m_codes.reserve(budget.order.size());
    for (const QString &code : budget.order) {
        if (!m_prices.isChapter(code))
            m_codes << code;
    }
    m_summary.concepts = budget.concepts.size();
}

bool BC3Import::isBudget() const
{
    if (m_budget.root.isEmpty())
        return false;
    const auto root = m_budget.concepts.constFind(m_budget.root);
    if (root == m_budget.concepts.constEnd() || root->decomposition.isEmpty())
        return false;
    const QString type = m_budget.header.informationType.trimmed();
    return !m_budget.measurements.isEmpty() || type == QLatin1String("2") ||
           type == QLatin1String("3");
}

QStringList BC3Import::existingCodes() const
{
    const QStringList codes = ElementDAO::allCodes();
    const QSet<QString> stored(codes.begin(), codes.end());
    QStringList both;
    for (const QString &code : m_codes) {
        if (stored.contains(code))
            both << code;
    }
    return both;
}

void BC3Import::setProgress(std::function<void(qint64, qint64)> progress)
{
    m_progress = std::move(progress);
}

bool BC3Import::step()
{
    ++m_done;
    if (m_progress && (m_done % 256 == 0 || m_done == 1 || m_done == m_total))
        m_progress(m_done, m_total);
    return !m_cancelled;
}

namespace {
int elementClass(const Budget::Concept &c)
{
    if (BC3Prices::isPercentage(c.code))
        return ElementClasses::Other;
    if (!c.decomposition.isEmpty())
        return ElementClasses::Composed;
    const QString type = c.type.trimmed();
    if (type == QLatin1String("1"))
        return ElementClasses::Manpower;
    if (type == QLatin1String("2"))
        return ElementClasses::Machinery;
    if (type == QLatin1String("3"))
        return ElementClasses::Material;
    return ElementClasses::Other;
}

// The catalogue price of a percentage element: the rate it states, or one when it states none
// (its composition lines then hold their amounts in euros).
double percentagePrice(const BC3Prices &prices, const QString &code)
{
    double stated = 0.0;
    return prices.statedPrice(code, &stated) && stated != 0.0 ? stated : 1.0;
}
} // namespace

BC3Import::Result BC3Import::run(QString *error)
{
    WriteOperation write(Connections::company(), error);
    if (m_cancelled)
        return Result::Cancelled;
    if (!write.begin())
        return Result::Failed;

    m_summary.warnings = m_budget.warnings + m_sheets.warnings();
    m_done = 0;
    m_total = m_codes.size();
    for (const QString &code : qAsConst(m_codes))
        m_total += m_budget.concepts.constFind(code)->decomposition.size();

    if (!writeElements(error))
        return m_cancelled ? Result::Cancelled : Result::Failed;
    if (!writeTree(error))
        return Result::Failed;
    if (isBudget() && !writeBudget(error))
        return m_cancelled ? Result::Cancelled : Result::Failed;
    if (m_cancelled)
        return Result::Cancelled;
    if (!write.commit()) {
        write.fail(QStringLiteral("La base de datos no ha aceptado la importación; la empresa "
                                  "queda como estaba."));
        return Result::Failed;
    }
    check();
    return Result::Imported;
}

bool BC3Import::writeElements(QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = DatabaseErrors::withCause(why, Connections::company());
        return false;
    };
    const QSet<QString> existing = [this] {
        const QStringList codes = existingCodes();
        return QSet<QString>(codes.begin(), codes.end());
    }();
    UnitSpelling units = UnitSpelling::ofCompany();
    QHash<QString, QString> unitNames;
    for (const UnitOfMeasure &u : defaultUnits())
        unitNames.insert(u.id.toLower(), u.description);
    auto isElement = [this](const QString &code) {
        const auto it = m_budget.concepts.constFind(code);
        return it != m_budget.concepts.constEnd() && it->defined && !m_prices.isChapter(code);
    };

    // The price each element has in the catalogue once written (kept ones read back).
    ElementDAO::PriceCache catalogued;
    ElementDAO::ExchangeWriter writer;
    // The new elements and parts are written in batches: what was refused is named by the
    // writer.
    auto refusedElement = [&] {
        const QString code = writer.refusedCode();
        return fail(code.isEmpty()
                        ? QStringLiteral("No se han podido escribir los elementos.")
                        : QStringLiteral("No se ha podido escribir el elemento «%1».").arg(code));
    };
    auto refusedComposition = [&](const QString &current) {
        const QString code = writer.refusedCode().isEmpty() ? current : writer.refusedCode();
        return fail(
            code.isEmpty()
                ? QStringLiteral("No se han podido escribir las composiciones.")
                : QStringLiteral("No se ha podido escribir la composición de «%1».").arg(code));
    };

    for (const QString &code : qAsConst(m_codes)) {
        const Budget::Concept &c = *m_budget.concepts.constFind(code);
        const bool isStored = existing.contains(code);
        if (isStored && m_existing == Existing::Keep) {
            ++m_summary.elementsKept;
            m_done += c.decomposition.size();
            if (!step())
                return false;
            continue;
        }
        // A unit the company has in other capitals ("M2" for "m2") is that one.
        const QString unit = units.of(c.unit.trimmed());
        if (!unit.isEmpty() && !units.knows(unit)) {
            if (!ensureUnit(unit, unitNames.value(unit.toLower(), unit)))
                return fail(QStringLiteral("No se ha podido añadir la unidad «%1».").arg(unit));
            units.add(unit);
            ++m_summary.unitsAdded;
        }
        ElementDAO::ElementData e;
        e.code = code;
        e.title = notNull(c.summary.isEmpty() ? code : c.summary);
        e.description = c.text;
        e.unitId = unit;
        e.type = elementClass(c);
        e.purchasePrice =
            BC3Prices::isPercentage(code) ? percentagePrice(m_prices, code) : m_prices.price(code);
        // Sold at its price plus the usual margin, with the usual VAT, until the user says
        // otherwise; an element already there keeps its own margin and VAT.
        e.benefit = PriceDefaults::margin;
        e.salePrice = BudgetCalc::withPercent(e.purchasePrice, e.benefit);
        e.tax = PriceDefaults::taxRate;
        if (BC3Prices::isPercentage(code))
            catalogued.set(code, e.purchasePrice);
        if (isStored) {
            if (!writer.update(e))
                return fail(
                    QStringLiteral("No se ha podido actualizar el elemento «%1».").arg(code));
            ++m_summary.elementsUpdated;
        } else {
            if (!writer.create(e))
                return refusedElement();
            ++m_summary.elementsCreated;
        }
        if (!step())
            return false;
    }

    if (!writer.flush())
        return refusedElement();
    // Compositions once every element is there, so percentage lines can read their prices.
    for (const QString &code : qAsConst(m_codes)) {
        const Budget::Concept &c = *m_budget.concepts.constFind(code);
        const bool isStored = existing.contains(code);
        // A stored element updated to a simple one loses the parts it had.
        if ((c.decomposition.isEmpty() && !isStored) || (isStored && m_existing == Existing::Keep))
            continue;
        QVector<ElementDAO::ExchangeWriter::Part> parts;
        for (const BC3Prices::Line &line : m_prices.lines(code)) {
            if (!isElement(line.code)) {
                m_summary.warnings.append(
                    {0, QStringLiteral("la descomposición de «%1» nombra «%2», que no es un "
                                       "elemento del archivo; se omite esa línea")
                            .arg(code, line.code)});
            } else {
                // A percentage line holds its amount in units of the percentage element's
                // price, so the composition adds up to the price the file implies.
                double amount = line.quantity;
                std::optional<double> rate;
                if (line.percentage) {
                    const double p = catalogued.price(line.code);
                    amount = p != 0.0 ? line.quantity * line.price / p : 0.0;
                    rate = line.quantity;
                }
                parts.append({line.code, amount, rate});
                ++m_summary.compositionRows;
            }
            if (!step())
                return false;
        }
        if (!(isStored ? writer.replaceParts(code, parts) : writer.addParts(code, parts)))
            return refusedComposition(code);
    }
    if (!writer.flush())
        return refusedComposition(QString());
    return true;
}

namespace {
// A file's budget tree as lines: the root's decomposition at the top, a chapter with lines of
// its own as a line with those under it; units of work, percentages and chapters the file gives
// no lines for as lines of their own.
class FileSource : public Expansion::Source
{
public:
    // A measurement sheet placed on a line: the line's path (its positions in the
    // decompositions from the root's down, from 1) and the measurement it comes from.
    struct Placed
    {
        QVector<int> path;
        int measurement = -1;
    };

    FileSource(const Budget &budget, BC3Prices &prices, const BC3Sheets &sheets,
               QVector<Budget::Warning> &warnings)
        : m_budget(budget)
        , m_prices(prices)
        , m_sheets(sheets)
        , m_warnings(warnings)
        , m_used(budget.measurements.size(), false)
    {
        // Where each measurement goes: the line its position reaches from the root, when that
        // line is its child (in its parent, when it names one); else, for a position of one
        // number, that line of its parent; else the next line of its parent with its child's
        // code that no other measurement took, in the order the file gives them.
        for (int i = 0; i < budget.measurements.size(); ++i) {
            const Budget::Measurement &m = budget.measurements.at(i);
            if (reaches(m))
                m_byPath[m.position] << i;
            else if (m.position.size() == 1 && !m.parent.isEmpty() &&
                     childAt(m.parent, m.position.first()) == m.child)
                m_byPlace[qMakePair(m.parent, m.position.first())] << i;
            else if (!m.parent.isEmpty())
                m_byCodes[qMakePair(m.parent, m.child)] << i;
        }
    }

    // The sheets placed, in the order of the lines.
    const QVector<Placed> &placed() const { return m_placed; }
    bool used(int measurement) const { return m_used.at(measurement); }

    // Whether a line is a chapter with lines of its own (the root is one).
    bool isBranch(const QString &code) const
    {
        const auto c = m_budget.concepts.constFind(code);
        return m_prices.isChapter(code) && c != m_budget.concepts.constEnd() &&
               !c->decomposition.isEmpty();
    }

    bool describe(Expansion::Line &l) override
    {
        // The path of the line: that of the line it is part of and its place there (the root
        // has none).
        if (l.tag >= 0)
            m_path.append(l.tag + 1);
        BudgetLine &line = l.line;
        if (!m_sheetsDue.isEmpty()) {
            const auto due = m_sheetsDue.find(m_path);
            if (due != m_sheetsDue.end()) {
                line.measures = m_sheets.rows(*due);
                m_placed.append({m_path, *due});
                m_sheetsDue.erase(due);
            }
        }
        const auto c = m_budget.concepts.constFind(line.code);
        const bool known = c != m_budget.concepts.constEnd();
        if (known) {
            line.title = c->summary;
            line.description = c->text;
            line.unit = c->unit;
        }
        if (BC3Prices::isPercentage(line.code)) {
            // A share of the lines before it, as a line: quantity the rate, unit price the base
            // (once its siblings are known).
            line.type = QStringLiteral("%");
        } else if (isBranch(line.code)) {
            l.composed = true;
        } else if (m_prices.isChapter(line.code)) {
            // A chapter the file gives no lines for stands as one line at its stated price.
            line.unitPrice = m_prices.price(line.code);
        } else {
            line.unitPrice = m_prices.budgetPrice(line.code);
            line.type = known ? ElementClasses::code(elementClass(*c)) : QStringLiteral("OT");
        }
        return true;
    }

    QVector<Expansion::Part> parts(const Expansion::Line &l) override
    {
        QVector<Expansion::Part> result;
        const Budget::Concept &parent = *m_budget.concepts.constFind(l.line.code);
        result.reserve(parent.decomposition.size());
        for (int i = 0; i < parent.decomposition.size(); ++i) {
            const Budget::Decomposition &d = parent.decomposition.at(i);
            // The path is that of `l`, the line being expanded, and this one's place.
            m_path.append(i + 1);
            const int m = measurementAt(l.line.code, d.code, i + 1);
            m_path.removeLast();
            const bool percentage = BC3Prices::isPercentage(d.code);
            double quantity = 1.0; // a chapter counts once, whatever its factor and yield
            if (percentage || m_prices.isChapter(d.code)) {
                if (percentage)
                    quantity = d.factor * d.yield;
                // Such a line has no sheet: what it counts is not measured.
                if (m >= 0 && !m_sheets.rows(m).isEmpty())
                    m_warnings.append(
                        {m_budget.measurements.at(m).record,
                         QStringLiteral("la medición de «%1» en «%2» es de %3, que no lleva "
                                        "hoja de medición; se omite")
                             .arg(d.code, l.line.code,
                                  percentage ? QStringLiteral("una línea de porcentaje")
                                             : QStringLiteral("un capítulo"))});
            } else if (m < 0) {
                quantity = d.factor * d.yield;
            } else if (m_sheets.rows(m).isEmpty()) {
                quantity = m_budget.measurements.at(m).total;
            } else {
                // The standard has the total worked out again on reading.
                quantity = Measurement::total(m_sheets.rows(m), m_sheets.decimals().decimals);
                QVector<int> path = m_path;
                m_sheetsDue.insert(path << i + 1, m);
            }
            result.append({d.code, quantity, i});
        }
        return result;
    }

    // A chapter's unit price is what its lines add up to per unit; a percentage line's base is
    // the previous lines it selects (by the codes they name, or by its prefix).
    void expanded(Expansion::Line &l) override
    {
        if (l.tag >= 0)
            m_path.removeLast();
        if (!l.composed)
            return;
        const QVector<Budget::Decomposition> &parts =
            m_budget.concepts.constFind(l.line.code)->decomposition;
        const bool named =
            std::any_of(parts.begin(), parts.end(), [](const Budget::Decomposition &d) {
                return !d.percentageCodes.isEmpty();
            });
        double unit = 0.0;
        for (int k = 0; k < l.parts.size(); ++k) {
            BudgetLine &line = l.parts[k].line;
            if (BC3Prices::isPercentage(line.code)) {
                const QString prefix = BC3Prices::percentagePrefix(line.code);
                double base = 0.0;
                for (int j = 0; j < k; ++j) {
                    const Expansion::Line &before = l.parts.at(j);
                    const bool applies =
                        named ? parts.at(before.tag).percentageCodes.contains(line.code)
                              : before.line.code.startsWith(prefix);
                    if (applies)
                        base += before.line.quantity * before.line.unitPrice;
                }
                line.unitPrice = base;
            }
            unit += line.quantity * line.unitPrice;
        }
        l.line.unitPrice = unit;
    }

    bool keepCircular(const Expansion::Part &part, const QStringList &) override
    {
        m_warnings.append({0, QStringLiteral("«%1» se contiene a sí mismo o está anidado a "
                                             "demasiada profundidad; se omite")
                                  .arg(part.code)});
        return false;
    }

private:
    // The code of line `position` (from 1) of a concept's decomposition; empty if none.
    QString childAt(const QString &code, int position) const
    {
        const auto c = m_budget.concepts.constFind(code);
        if (c == m_budget.concepts.constEnd() || position < 1 || position > c->decomposition.size())
            return QString();
        return c->decomposition.at(position - 1).code;
    }

    // Whether a measurement's position, read as a path from the root, leads to its child (in
    // its parent, when it names one).
    bool reaches(const Budget::Measurement &m) const
    {
        if (m.position.isEmpty() || m_budget.root.isEmpty())
            return false;
        QString parent;
        QString code = m_budget.root;
        for (int position : m.position) {
            parent = code;
            code = childAt(parent, position);
            if (code.isEmpty())
                return false;
        }
        return code == m.child && (m.parent.isEmpty() || m.parent == parent);
    }

    // The measurement of line `position` of `parent`, whose code is `child` and whose path
    // is m_path; -1 when none is left for it. Each is taken once.
    int measurementAt(const QString &parent, const QString &child, int position)
    {
        auto take = [this](QVector<int> *list) {
            while (list && !list->isEmpty()) {
                const int m = list->takeFirst();
                if (!m_used.at(m)) {
                    m_used[m] = true;
                    return m;
                }
            }
            return -1;
        };
        auto find = [](auto &hash, const auto &key) {
            const auto it = hash.find(key);
            return it == hash.end() ? nullptr : &*it;
        };
        int m = take(find(m_byPath, m_path));
        if (m < 0)
            m = take(find(m_byPlace, qMakePair(parent, position)));
        if (m < 0)
            m = take(find(m_byCodes, qMakePair(parent, child)));
        return m;
    }

    const Budget &m_budget;
    BC3Prices &m_prices;
    const BC3Sheets &m_sheets;
    QVector<Budget::Warning> &m_warnings;
    // The measurements by where they go, each list in the file's order.
    QHash<QVector<int>, QVector<int>> m_byPath;
    QHash<QPair<QString, int>, QVector<int>> m_byPlace;
    QHash<QPair<QString, QString>, QVector<int>> m_byCodes;
    QVector<bool> m_used;
    QVector<int> m_path;                  // of the line being described or expanded
    QHash<QVector<int>, int> m_sheetsDue; // sheets for lines about to be described, by path
    QVector<Placed> m_placed;
};

// The budget line at a path (positions from 1 in the decompositions from the root down): the
// parts of a line are its lines' children in the same order, each tagged with its position.
const BudgetLine *lineAt(const QVector<int> &path, const Expansion::Line &root,
                         const QVector<BudgetLine> &lines)
{
    const Expansion::Line *at = &root;
    const QVector<BudgetLine> *level = &lines;
    const BudgetLine *line = nullptr;
    for (int position : path) {
        const auto found =
            std::lower_bound(at->parts.begin(), at->parts.end(), position - 1,
                             [](const Expansion::Line &part, int tag) { return part.tag < tag; });
        if (found == at->parts.end() || found->tag != position - 1)
            return nullptr;
        const int k = int(found - at->parts.begin());
        at = &at->parts.at(k);
        line = &level->at(k);
        level = &line->children;
    }
    return line;
}

// Numbers the lines "1", "2", ... and those under "1" as "1.1", "1.2", ...
void numberLines(QVector<BudgetLine> &lines, const QString &prefix)
{
    for (int i = 0; i < lines.size(); ++i) {
        BudgetLine &l = lines[i];
        l.index = prefix.isEmpty() ? QString::number(i + 1)
                                   : prefix + QLatin1Char('.') + QString::number(i + 1);
        numberLines(l.children, l.index);
    }
}
} // namespace

QVector<BudgetLine> BC3Import::budgetTree(double *total)
{
    m_chapterTotals.clear();
    if (total)
        *total = 0.0;
    if (m_budget.root.isEmpty() || !m_budget.concepts.contains(m_budget.root))
        return {};
    FileSource source(m_budget, m_prices, m_sheets, m_summary.warnings);
    const Expansion::Line root = Expansion::expand(m_budget.root, 1.0, source);
    QVector<BudgetLine> lines;
    lines.reserve(root.parts.size());
    for (const Expansion::Line &part : root.parts)
        lines.append(part.toBudgetLine());
    numberLines(lines, QString());
    // The sheets placed, and those whose totals are not the ones the file states.
    const int decimals = m_sheets.decimals().decimals;
    m_summary.sheetDecimals = m_sheets.decimals();
    m_summary.sheetsRead = source.placed().size();
    m_summary.sheetsAgree = 0;
    m_summary.sheetMismatches.clear();
    for (const FileSource::Placed &p : source.placed()) {
        const Budget::Measurement &m = m_budget.measurements.at(p.measurement);
        const QVector<MeasureRow> &rows = m_sheets.rows(p.measurement);
        if (BC3Sheets::agrees(rows, m.total, decimals)) {
            ++m_summary.sheetsAgree;
            continue;
        }
        const BudgetLine *line = lineAt(p.path, root, lines);
        m_summary.sheetMismatches.append({line ? line->index : QString(), m.child,
                                          m_budget.concepts.value(m.child).summary, m.total,
                                          Measurement::total(rows, decimals)});
    }
    for (int i = 0; i < m_budget.measurements.size(); ++i) {
        const Budget::Measurement &m = m_budget.measurements.at(i);
        if (source.used(i) || m_sheets.rows(i).isEmpty())
            continue;
        // The parts of a unit of work are the catalogue's composition, not lines.
        const auto parent = m_budget.concepts.constFind(m.parent);
        const bool part =
            parent != m_budget.concepts.constEnd() && !m_prices.isChapter(m.parent) &&
            std::any_of(parent->decomposition.begin(), parent->decomposition.end(),
                        [&](const Budget::Decomposition &d) { return d.code == m.child; });
        m_summary.warnings.append(
            {m.record, part ? QStringLiteral("la medición de «%1» en «%2» es de una parte de su "
                                             "descomposición, que el presupuesto no tiene como "
                                             "línea; se omite")
                                  .arg(m.child, m.parent)
                            : QStringLiteral("la medición de «%1» en «%2» no corresponde a "
                                             "ninguna línea del presupuesto; se omite")
                                  .arg(m.child, m.parent)});
    }

    // Each line's amount to the cent, a chapter's the sum of its lines', as the budget adds
    // them up; the quantities multiply down the tree.
    std::function<double(const BudgetLine &, double)> amount = [&](const BudgetLine &l,
                                                                   double parentTotal) {
        const double quantity = l.quantity * parentTotal;
        if (!source.isBranch(l.code))
            return BudgetCalc::amount(quantity, l.unitPrice);
        double sum = 0.0;
        for (const BudgetLine &child : l.children)
            sum += amount(child, quantity);
        m_chapterTotals.insert(l.code, sum);
        return sum;
    };
    double sum = 0.0;
    for (const BudgetLine &l : qAsConst(lines))
        sum += amount(l, 1.0);
    m_chapterTotals.insert(m_budget.root, sum);
    if (total)
        *total = sum;
    return lines;
}

QVector<BudgetDAO::LineData> BC3Import::budgetLines(double *total)
{
    return BudgetRows::of(QString(), 1, budgetTree(total));
}

bool BC3Import::writeTree(QString *error)
{
    QStringList chapters; // the file's, in its order, the root left out
    for (const QString &code : m_budget.order) {
        if (code != m_budget.root && m_prices.isChapter(code))
            chapters << code;
    }
    const auto rootConcept = m_budget.concepts.constFind(m_budget.root);
    const bool hasRoot = !m_budget.root.isEmpty() && rootConcept != m_budget.concepts.constEnd();
    if (chapters.isEmpty() && !hasRoot)
        return true;
    // A file without a root is a database of the file's name.
    const QString rootCode =
        hasRoot ? m_budget.root : QFileInfo(m_budget.fileName).completeBaseName().left(20);
    const QString rootTitle =
        hasRoot && !rootConcept->summary.isEmpty() ? rootConcept->summary : rootCode;

    auto fail = [&](const CatalogueTree::Writer &writer) {
        if (error)
            *error = DatabaseErrors::withCause(
                QStringLiteral("No se ha podido guardar el árbol de capítulos de la base de "
                               "precios «%1».")
                    .arg(rootTitle),
                Connections::company());
        qCWarning(lcSql).noquote() << "CatalogueTree:" << writer.errorText();
        return false;
    };
    CatalogueTree::Writer writer(Connections::company());
    const int rootId = writer.begin(rootCode, rootTitle);
    if (rootId == 0)
        return fail(writer);
    m_summary.treeChapters = 1;
    m_summary.treeElements = 0;
    QSet<QString> placed;   // chapters already under a parent
    QSet<QString> visiting; // the chapters on the way down, against a tree that loops
    // Depth first, in the file's order, with a stack of our own: a file may nest its chapters
    // far deeper than the call stack would go.
    auto fill = [&](const QString &rootOfTree, int rootTreeId) {
        struct Frame
        {
            QString code;
            int id;
            const QVector<Budget::Decomposition> *lines;
            int next;
        };
        QVector<Frame> path;
        auto enter = [&](const QString &code, int id) {
            const auto it = m_budget.concepts.constFind(code);
            if (it == m_budget.concepts.constEnd())
                return;
            visiting.insert(code);
            path.append({code, id, &it->decomposition, 0});
        };
        enter(rootOfTree, rootTreeId);
        while (!path.isEmpty()) {
            Frame &top = path.last();
            if (top.next >= top.lines->size()) {
                visiting.remove(top.code);
                path.removeLast();
                continue;
            }
            const Budget::Decomposition &d = top.lines->at(top.next++);
            const int parent = top.id;
            const auto child = m_budget.concepts.constFind(d.code);
            if (child == m_budget.concepts.constEnd() || !child->defined)
                continue;
            if (m_prices.isChapter(d.code)) {
                if (visiting.contains(d.code) || d.code == m_budget.root)
                    continue;
                placed.insert(d.code);
                const int sub = writer.addChapter(
                    parent, d.code, child->summary.isEmpty() ? d.code : child->summary);
                if (sub == 0)
                    return false;
                ++m_summary.treeChapters;
                enter(d.code, sub); // `top` is not used after this
            } else {
                if (!writer.addElement(parent, d.code))
                    return false;
                ++m_summary.treeElements;
            }
        }
        return true;
    };
    if (hasRoot && !fill(m_budget.root, rootId))
        return fail(writer);
    // Chapters no other one holds hang from the root, in the file's order.
    QSet<QString> held;
    for (const QString &code : qAsConst(chapters)) {
        for (const Budget::Decomposition &d : m_budget.concepts.constFind(code)->decomposition) {
            if (d.code != code)
                held.insert(d.code);
        }
    }
    for (const QString &code : qAsConst(chapters)) {
        if (placed.contains(code) || held.contains(code))
            continue;
        const Budget::Concept &c = *m_budget.concepts.constFind(code);
        placed.insert(code);
        const int id = writer.addChapter(rootId, code, c.summary.isEmpty() ? code : c.summary);
        if (id == 0 || !fill(code, id))
            return fail(writer);
        ++m_summary.treeChapters;
    }
    if (!writer.finish())
        return fail(writer);
    return true;
}

bool BC3Import::writeBudget(QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const Budget::Concept &root = *m_budget.concepts.constFind(m_budget.root);
    double total = 0.0;
    BudgetDocument document;
    document.lines = budgetTree(&total);

    BudgetDAO::Data &d = document.header;
    d.type = QStringLiteral("PR");
    // The file's code, or, when the company has a budget of that code, the next free one.
    d.code = m_budget.root;
    if (d.code.isEmpty())
        d.code = BudgetDAO::proposeCode();
    if (d.code.isEmpty())
        return fail(QStringLiteral("No se puede leer la lista de presupuestos de la empresa."));
    d.title = notNull(root.summary.isEmpty() ? QFileInfo(m_budget.fileName).completeBaseName()
                                             : root.summary);
    d.version = 1;
    d.customerCode = QStringLiteral("");
    d.customerName = QStringLiteral("");
    d.cost = total;
    d.price = total;
    bool ok = false;
    const double iva = m_budget.settings.percentages.value(4).trimmed().toDouble(&ok);
    d.tax = ok && iva > 0 ? int(std::lround(iva)) : 21;
    d.indirectCosts = m_prices.indirect().percent;
    d.fileDecimals = m_prices.decimals().text();
    d.measureDecimals = m_sheets.decimals().decimals;
    // GG and BI as the K record states them; a file that states none has a new budget's.
    const auto percent = [this](int i, double fallback) {
        bool given = false;
        const double value = m_budget.settings.percentages.value(i).trimmed().toDouble(&given);
        return given && std::isfinite(value) && value >= 0 ? value : fallback;
    };
    d.generalExpenses = percent(1, d.generalExpenses);
    d.industrialProfit = percent(2, d.industrialProfit);
    d.description = root.text;
    d.createdAt = QDate::currentDate();
    d.validUntil = d.createdAt.addDays(30);
    d.deliveryDate = d.validUntil;

    m_total += document.lineCount();
    if (m_progress)
        m_progress(m_done, m_total);
    QString problem;
    const QString fileCode = d.code;
    const bool saved = BudgetDAO::save(
        document, QString(), &problem,
        [this] {
            ++m_summary.budgetLines;
            return step();
        },
        BudgetDAO::TakenCode::TakeNextFree);
    if (!saved) {
        m_summary.budgetLines = 0;
        return fail(m_cancelled ? problem
                                : QStringLiteral("No se ha podido escribir el presupuesto «%1»: %2")
                                      .arg(d.code, problem));
    }
    if (d.code != fileCode)
        m_summary.warnings.append(
            {0, QStringLiteral("la empresa ya tiene un presupuesto con el código «%1»; este se ha "
                               "creado con el código «%2»")
                    .arg(fileCode, d.code)});
    m_summary.budgetCode = d.code;
    m_summary.budgetTitle = d.title;
    return true;
}

void BC3Import::check()
{
    m_summary.indirect = m_prices.indirect();
    auto tally = [this](const QString &code, bool chapter, double stated, double ours) {
        ++(chapter ? m_summary.chaptersChecked : m_summary.composedChecked);
        if (Money::sameToTheCent(ours, stated))
            ++(chapter ? m_summary.chaptersAgree : m_summary.composedAgree);
        else
            m_summary.mismatches.append(
                {code, m_budget.concepts.value(code).summary, chapter, stated, ours});
    };
    for (const QString &code : qAsConst(m_codes)) {
        double stated = 0.0;
        if (!m_budget.concepts.constFind(code)->decomposition.isEmpty() &&
            m_prices.statedPrice(code, &stated))
            tally(code, false, stated, m_prices.expectedStated(code));
    }
    QStringList chapters = m_chapterTotals.keys();
    std::sort(chapters.begin(), chapters.end());
    for (const QString &code : qAsConst(chapters)) {
        double stated = 0.0;
        if (m_prices.statedPrice(code, &stated))
            tally(code, true, stated, m_chapterTotals.value(code));
    }
}
