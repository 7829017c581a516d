#include "budgetresources.h"

#include "budgetcalc.h"
#include "budgetsummary.h"
#include "expansion.h"
#include "treeitem.h"
#include "treemodel.h"

#include "core/base/money.h"
#include "core/catalogue/elementclass.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <optional>

namespace {

// An amount to the cent as a whole number of cents, so that many add up exactly.
qint64 cents(double amount)
{
    return qRound64(amount * 100.0);
}

// The group of an element class (ElementClasses::fromCode): BudgetResources::kindOf.
int kindOfClass(int elementClass)
{
    switch (elementClass) {
    case ElementClasses::Manpower:
        return BudgetResources::Manpower;
    case ElementClasses::Machinery:
        return BudgetResources::Machinery;
    case ElementClasses::Material:
        return BudgetResources::Materials;
    default:
        return BudgetResources::Others;
    }
}

// The lines of a priced document (BudgetDocument::price) as the gathering reads them.
struct DocumentLines
{
    using Line = BudgetLine;
    using Children = QVector<BudgetLine>;
    static const Children &children(const Line &line) { return line.children; }
    template<typename Visit> static void forEach(const Children &lines, Visit visit)
    {
        for (const BudgetLine &line : lines)
            visit(line);
    }
    static bool hasChildren(const Line &line) { return !line.children.isEmpty(); }
    static QString code(const Line &line) { return line.code; }
    static QString type(const Line &line) { return line.type; }
    static QString title(const Line &line) { return line.title; }
    static QString unit(const Line &line) { return line.unit; }
    static double quantity(const Line &line) { return line.figures().quantity; }
    static double totalQuantity(const Line &line) { return line.figures().totalQuantity; }
    static double saleUnitPrice(const Line &line) { return line.figures().saleUnitPrice; }
    static double saleAmount(const Line &line) { return line.figures().saleAmount; }
};

// The lines of the line model as they stand, read in place: the cells and the figures the
// model priced them with, the same BudgetLines::pricedLines copies into a document (blank
// lines left out as there), without making that copy.
struct ModelLines
{
    using Line = TreeItem;
    using Children = TreeItem;
    static const Children &children(const Line &line) { return line; }
    template<typename Visit> static void forEach(const Children &parent, Visit visit)
    {
        for (int row = 0; row < parent.childCount(); ++row) {
            const TreeItem *item = parent.child(row);
            if (!TreeModel::isBlank(item))
                visit(*item);
        }
    }
    static bool hasChildren(const Line &line)
    {
        // A line whose only lines are blank has none, as the document reads it.
        for (int row = 0; row < line.childCount(); ++row)
            if (!TreeModel::isBlank(line.child(row)))
                return true;
        return false;
    }
    static QString text(const Line &line, int column) { return line.value(column).toString(); }
    static QString code(const Line &line) { return text(line, BudgetColumn::Code); }
    static QString type(const Line &line) { return text(line, BudgetColumn::Type); }
    static QString title(const Line &line) { return text(line, BudgetColumn::Title); }
    static QString unit(const Line &line) { return text(line, BudgetColumn::Unit); }
    static double quantity(const Line &line) { return line.number(BudgetColumn::Quantity); }
    static double totalQuantity(const Line &line)
    {
        return line.number(BudgetColumn::TotalQuantity);
    }
    static double saleUnitPrice(const Line &line)
    {
        return line.number(BudgetColumn::SaleUnitPrice);
    }
    static double saleAmount(const Line &line) { return line.number(BudgetColumn::SalePrice); }
};

// Gathers the resources of priced lines, read through `Lines` (DocumentLines, ModelLines).
template<typename Lines> class Gathering
{
    using Line = typename Lines::Line;

public:
    // `indirect`: the budget's indirect costs (CI).
    Gathering(double indirect, Expansion::Source *catalogue)
        : m_indirect(indirect), m_catalogue(catalogue)
    {}

    void walk(const typename Lines::Children &lines, bool parentByUnit)
    {
        Lines::forEach(lines, [&](const Line &line) {
            // As the document reads it (BudgetDocument::isUnitOfWork).
            const QString type = Lines::type(line);
            if (!Lines::hasChildren(line)) {
                leaf(line, type, !parentByUnit);
                return;
            }
            const bool byUnit = BudgetCalc::pricedByUnit(type, Lines::unit(line).trimmed());
            // A unit of work priced by its own lines carries the indirect costs on top of
            // what they come to (BudgetPricing::Branch).
            const bool unitOfWork =
                byUnit && type != QLatin1String(ElementClasses::percentageLine) && !parentByUnit;
            if (unitOfWork && m_indirect != 0.0)
                m_indirectCents += cents(indirectOn(line));
            walk(Lines::children(line), byUnit);
        });
    }

    // `pem`: the budget's execution price, as BudgetSummary gives it.
    void fill(BudgetResources &result, double pem)
    {
        for (Pending &p : m_rows) {
            BudgetResources::Row &row = p.row;
            row.quantity = Money::roundTo(p.quantity, Money::maxDecimals);
            row.amount = BudgetCalc::amount(row.quantity, row.price);
        }
        // By code within a group; a code at two prices, the cheaper first.
        std::stable_sort(m_rows.begin(), m_rows.end(), [](const Pending &a, const Pending &b) {
            if (a.row.kind != b.row.kind)
                return a.row.kind < b.row.kind;
            const int byCode = QString::compare(a.row.code, b.row.code, Qt::CaseInsensitive);
            if (byCode != 0)
                return byCode < 0;
            return a.row.price < b.row.price;
        });
        for (const Pending &p : m_rows)
            result.groups[std::size_t(p.row.kind)].rows.append(p.row);
        result.resourceCount = m_rows.size();

        BudgetResources::Group &others = result.groups[BudgetResources::Others];
        for (int i = 0; i < m_shares.size(); ++i) {
            BudgetResources::Row share = m_shares.at(i);
            share.amount = share.price = m_shareCents.at(i) / 100.0;
            others.rows.append(share);
        }
        if (m_indirectCents != 0) {
            const double indirect = m_indirectCents / 100.0;
            result.indirect = indirect;
            others.rows.append(
                shareRow(QString(),
                         QCoreApplication::translate("BudgetResources", "Costes indirectos (%1)")
                             .arg(Money::percent(m_indirect)),
                         indirect));
        }

        if (m_adjustmentCents != 0) {
            result.adjustment = m_adjustmentCents / 100.0;
            others.rows.append(shareRow(
                QString(),
                QCoreApplication::translate("BudgetResources", "Ajuste al precio del presupuesto"),
                result.adjustment));
        }

        result.pem = pem;
        double counted = 0;
        for (const BudgetResources::Group &g : result.groups)
            for (const BudgetResources::Row &row : g.rows)
                counted = Money::roundTo(counted + row.amount);
        result.rounding = Money::roundTo(result.pem - counted);
        if (result.rounding != 0.0)
            others.rows.append(shareRow(
                QString(), QCoreApplication::translate("BudgetResources", "Ajuste por redondeo"),
                result.rounding));

        for (BudgetResources::Group &g : result.groups) {
            double total = 0;
            for (const BudgetResources::Row &row : g.rows)
                total = Money::roundTo(total + row.amount);
            g.total = total;
        }
    }

private:
    struct Pending
    {
        BudgetResources::Row row;
        double quantity = 0; // the sum of the lines' total quantities, unrounded
        double given = 0;    // the first line's price, before it is rounded as shown
    };

    static BudgetResources::Row shareRow(const QString &code, const QString &title, double amount)
    {
        BudgetResources::Row row;
        row.code = code;
        row.title = title;
        row.kind = BudgetResources::Others;
        row.quantity = 1;
        row.price = amount;
        row.amount = amount;
        row.share = true;
        return row;
    }

    // A percentage code (BC3's "%" or "&" in it) or a percentage line: a share, not a
    // resource.
    static bool isShare(const QString &code, const QString &type)
    {
        return type == QLatin1String(ElementClasses::percentageLine) ||
               code.contains(QLatin1Char('%')) || code.contains(QLatin1Char('&'));
    }

    void addShare(const QString &code, const QString &title, const QString &unit, double amount)
    {
        const QString key = code.isEmpty() ? QLatin1Char('\n') + title : code;
        const auto found = m_shareIndex.constFind(key);
        if (found == m_shareIndex.constEnd()) {
            m_shareIndex.insert(key, m_shares.size());
            m_shares.append(shareRow(code, title, 0));
            m_shares.last().unit = unit;
            m_shareCents.append(cents(amount));
        } else {
            m_shareCents[*found] += cents(amount);
        }
    }

    // Adds `quantity` of a resource to its row (by code, class, unit and price as shown),
    // making the row when it is the first; `title` is asked for only then.
    template<typename Title>
    void addResource(const QString &code, int kind, const QString &unit, double given,
                     double quantity, Title title)
    {
        // A line without a code is told apart by its title.
        QVector<int> &sameCode = m_index[code.isEmpty() ? QLatin1Char('\n') + title() : code];
        std::optional<double> price;
        for (const int at : qAsConst(sameCode)) {
            Pending &p = m_rows[at];
            if (p.row.kind != kind || p.row.unit != unit)
                continue;
            if (p.given != given) {
                // Two prices that show the same are one.
                if (!price)
                    price = BudgetCalc::shownPrice(given);
                if (p.row.price != *price)
                    continue;
            }
            p.quantity += quantity;
            return;
        }
        Pending p;
        p.row.code = code;
        p.row.title = title();
        p.row.unit = unit;
        p.row.kind = kind;
        p.row.price = BudgetCalc::shownPrice(given);
        p.given = given;
        p.quantity = quantity;
        sameCode.append(m_rows.size());
        m_rows.append(p);
    }

    void leaf(const Line &line, const QString &type, bool unitOfWork)
    {
        const QString code = Lines::code(line).trimmed();
        const QString unit = Lines::unit(line).trimmed();
        auto title = [&line] { return Lines::title(line).trimmed(); };
        if (isShare(code, type)) {
            // A share of the lines before it: its amount as it stands.
            addShare(code, title(), unit, Lines::saleAmount(line));
            return;
        }
        const double quantity = Lines::totalQuantity(line);
        const QString trimmedType = type.trimmed();
        const int elementClass = ElementClasses::fromCode(trimmedType);
        if (trimmedType.isEmpty() || elementClass == ElementClasses::Composed) {
            if (const Breakdown *b = breakdown(code)) {
                spread(*b, line, quantity, unitOfWork);
                return;
            }
        }
        addResource(code, kindOfClass(elementClass), unit, Lines::saleUnitPrice(line), quantity,
                    title);
    }

    // A composed element of the catalogue, walked to the bottom: its basic parts per unit.
    struct Part
    {
        QString code, title, unit;
        int kind = BudgetResources::Others;
        double price = 0;
        double perUnit = 0; // in one unit of the composed element
        bool share = false;
    };
    struct Breakdown
    {
        QVector<Part> parts;
        double direct = 0; // one unit's price, as its lines would price it
    };

    // The catalogue's breakdown of a code; null when there is no catalogue or the code is
    // not a composed element with parts there.
    const Breakdown *breakdown(const QString &code)
    {
        if (!m_catalogue || code.isEmpty())
            return nullptr;
        const auto found = m_breakdowns.constFind(code);
        if (found != m_breakdowns.constEnd())
            return found->parts.isEmpty() ? nullptr : &*found;
        Breakdown b;
        const Expansion::Line expanded = Expansion::expand(code, 1.0, *m_catalogue);
        if (expanded.known && expanded.composed && !expanded.parts.isEmpty()) {
            flatten(expanded, 1.0, b.parts);
            b.direct = priceOf(expanded);
        }
        const auto stored = m_breakdowns.insert(code, b);
        return stored->parts.isEmpty() ? nullptr : &*stored;
    }

    static void flatten(const Expansion::Line &composed, double factor, QVector<Part> &parts)
    {
        for (const Expansion::Line &l : composed.parts) {
            const double perUnit = factor * l.line.quantity;
            if (l.composed && !l.parts.isEmpty()) {
                flatten(l, perUnit, parts);
                continue;
            }
            Part p;
            p.code = l.line.code.trimmed();
            p.title = l.line.title.trimmed();
            p.unit = l.line.unit.trimmed();
            p.kind = BudgetResources::kindOf(l.line.type);
            p.price = l.composed ? priceOf(l) : l.line.unitPrice;
            p.perUnit = perUnit;
            p.share = isShare(p.code, l.line.type);
            parts.append(p);
        }
    }

    // What one unit of an expanded line costs, as the line model prices it once written: a
    // composed one its parts' amounts per unit, to the cent at each level.
    static double priceOf(const Expansion::Line &l)
    {
        if (!l.composed || l.parts.isEmpty())
            return BudgetCalc::shownPrice(l.line.unitPrice);
        double sum = 0;
        for (const Expansion::Line &p : l.parts)
            sum += BudgetCalc::amount(p.line.quantity, priceOf(p));
        return Money::roundTo(sum);
    }

    // A line the budget prices by its own price, broken down by the catalogue: its parts
    // times its quantity; the indirect costs a unit of work adds to them; and what its price
    // differs from what they come to (a price changed in the budget, or a profit on it).
    void spread(const Breakdown &b, const Line &line, double quantity, bool unitOfWork)
    {
        for (const Part &p : b.parts) {
            const double total = quantity * p.perUnit;
            if (p.share)
                addShare(p.code, p.title, p.unit, BudgetCalc::amount(total, p.price));
            else
                addResource(p.code, p.kind, p.unit, p.price, total, [&p] { return p.title; });
        }
        const double direct = BudgetCalc::amount(quantity, b.direct);
        double priced = direct;
        if (unitOfWork && m_indirect != 0.0) {
            priced = BudgetCalc::amount(quantity, BudgetCalc::withIndirect(b.direct, m_indirect));
            m_indirectCents += cents(priced) - cents(direct);
        }
        m_adjustmentCents += cents(Lines::saleAmount(line)) - cents(priced);
    }

    // What the indirect costs add to a unit of work priced by its lines: its amount less its
    // quantity times the price its lines come to. BudgetPricing::Branch makes its price with
    // BudgetCalc::withIndirect, which gives each price from one direct price only, so the
    // direct price is found from the unit's price; its lines are summed again only if not.
    double indirectOn(const Line &unit) const
    {
        bool exact = false;
        double direct = BudgetCalc::directFor(Lines::saleUnitPrice(unit), m_indirect, 2, 2, &exact);
        if (!exact) {
            direct = 0;
            Lines::forEach(Lines::children(unit), [&direct](const Line &part) {
                direct += BudgetCalc::amount(Lines::quantity(part), Lines::saleUnitPrice(part));
            });
            direct = Money::roundTo(direct);
        }
        const double quantity = Lines::totalQuantity(unit);
        return Money::roundTo(Lines::saleAmount(unit) - BudgetCalc::amount(quantity, direct));
    }

    const double m_indirect;
    Expansion::Source *m_catalogue;
    QHash<QString, Breakdown> m_breakdowns;
    qint64 m_adjustmentCents = 0;
    QVector<Pending> m_rows;
    QHash<QString, QVector<int>> m_index; // the rows of each code
    QVector<BudgetResources::Row> m_shares;
    QVector<qint64> m_shareCents; // each share's sum

    QHash<QString, int> m_shareIndex;
    qint64 m_indirectCents = 0;
};

} // namespace

QString BudgetResources::kindLabel(int kind)
{
    switch (kind) {
    case Manpower:
        return QCoreApplication::translate("BudgetResources", "Mano de obra");
    case Machinery:
        return QCoreApplication::translate("BudgetResources", "Maquinaria");
    case Materials:
        return QCoreApplication::translate("BudgetResources", "Materiales");
    default:
        return QCoreApplication::translate("BudgetResources", "Otros");
    }
}

int BudgetResources::kindOf(const QString &lineType)
{
    return kindOfClass(ElementClasses::fromCode(lineType.trimmed()));
}

namespace {
BudgetResources emptyGroups()
{
    BudgetResources result;
    for (int k = 0; k < BudgetResources::KindCount; ++k)
        result.groups[std::size_t(k)].kind = k;
    return result;
}
} // namespace

BudgetResources BudgetResources::fromTree(const TreeModel &model, Expansion::Source *catalogue)
{
    // The model's priced lines read where they are: the same lines and figures
    // BudgetLines::pricedLines would copy out for ofPriced, without copying every line's
    // texts, sheet and figures first.
    BudgetResources result = emptyGroups();
    Gathering<ModelLines> gathering(model.indirectCosts(), catalogue);
    gathering.walk(*model.getItem(QModelIndex()), false);
    gathering.fill(result, BudgetSummary::of(model, BudgetHeader()).pem);
    return result;
}

BudgetResources BudgetResources::of(BudgetDocument document, Expansion::Source *catalogue)
{
    document.price();
    return ofPriced(document, catalogue);
}

BudgetResources BudgetResources::ofPriced(const BudgetDocument &document,
                                          Expansion::Source *catalogue)
{
    BudgetResources result = emptyGroups();
    Gathering<DocumentLines> gathering(document.header.indirectCosts, catalogue);
    gathering.walk(document.lines, false);
    gathering.fill(result, BudgetSummary::of(document, BudgetHeader()).pem);
    return result;
}

QVector<BudgetResources::Row> BudgetResources::allRows() const
{
    QVector<Row> rows;
    for (const Group &g : groups)
        rows += g.rows;
    return rows;
}
