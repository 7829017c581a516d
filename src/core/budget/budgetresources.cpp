#include "budgetresources.h"

#include "budgetcalc.h"
#include "budgetlines.h"
#include "budgetsummary.h"
#include "expansion.h"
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

class Gathering
{
public:
    // `document` priced (BudgetDocument::price).
    Gathering(const BudgetDocument &document, Expansion::Source *catalogue)
        : m_document(document), m_indirect(document.header.indirectCosts), m_catalogue(catalogue)
    {}

    void walk(const QVector<BudgetLine> &lines, bool parentByUnit)
    {
        for (const BudgetLine &line : lines) {
            // As the document reads it (BudgetDocument::isUnitOfWork).
            const QString &type = line.type;
            if (line.children.isEmpty()) {
                leaf(line, type, !parentByUnit);
                continue;
            }
            const bool byUnit = BudgetCalc::pricedByUnit(type, line.unit.trimmed());
            // A unit of work priced by its own lines carries the indirect costs on top of
            // what they come to (BudgetPricing::Branch).
            const bool unitOfWork =
                byUnit && type != QLatin1String(ElementClasses::percentageLine) && !parentByUnit;
            if (unitOfWork && m_indirect != 0.0)
                m_indirectCents += cents(indirectOn(line));
            walk(line.children, byUnit);
        }
    }

    void fill(BudgetResources &result)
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

        result.pem = BudgetSummary::of(m_document, BudgetHeader()).pem;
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

    void leaf(const BudgetLine &line, const QString &type, bool unitOfWork)
    {
        const QString code = line.code.trimmed();
        const QString unit = line.unit.trimmed();
        auto title = [&line] { return line.title.trimmed(); };
        if (isShare(code, type)) {
            // A share of the lines before it: its amount as it stands.
            addShare(code, title(), unit, line.figures().saleAmount);
            return;
        }
        const double quantity = line.figures().totalQuantity;
        const QString trimmedType = type.trimmed();
        if (trimmedType.isEmpty() ||
            ElementClasses::fromCode(trimmedType) == ElementClasses::Composed) {
            if (const Breakdown *b = breakdown(code)) {
                spread(*b, line, quantity, unitOfWork);
                return;
            }
        }
        addResource(code, BudgetResources::kindOf(trimmedType), unit, line.figures().saleUnitPrice,
                    quantity, title);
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
    void spread(const Breakdown &b, const BudgetLine &line, double quantity, bool unitOfWork)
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
        m_adjustmentCents += cents(line.figures().saleAmount) - cents(priced);
    }

    // What the indirect costs add to a unit of work priced by its lines: its amount less its
    // quantity times the price its lines come to. BudgetPricing::Branch makes its price with
    // BudgetCalc::withIndirect, which gives each price from one direct price only, so the
    // direct price is found from the unit's price; its lines are summed again only if not.
    double indirectOn(const BudgetLine &unit) const
    {
        bool exact = false;
        double direct =
            BudgetCalc::directFor(unit.figures().saleUnitPrice, m_indirect, 2, 2, &exact);
        if (!exact) {
            direct = 0;
            for (const BudgetLine &part : unit.children)
                direct += BudgetCalc::amount(part.figures().quantity, part.figures().saleUnitPrice);
            direct = Money::roundTo(direct);
        }
        const double quantity = unit.figures().totalQuantity;
        return Money::roundTo(unit.figures().saleAmount - BudgetCalc::amount(quantity, direct));
    }

    const BudgetDocument &m_document;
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
    switch (ElementClasses::fromCode(lineType.trimmed())) {
    case ElementClasses::Manpower:
        return Manpower;
    case ElementClasses::Machinery:
        return Machinery;
    case ElementClasses::Material:
        return Materials;
    default:
        return Others;
    }
}

BudgetResources BudgetResources::fromTree(const TreeModel &model, Expansion::Source *catalogue)
{
    BudgetDocument document;
    document.header.indirectCosts = model.indirectCosts();
    document.header.measureDecimals = model.measureDecimals();
    document.lines = BudgetLines::pricedLines(model);
    return ofPriced(document, catalogue);
}

BudgetResources BudgetResources::of(BudgetDocument document, Expansion::Source *catalogue)
{
    document.price();
    return ofPriced(document, catalogue);
}

BudgetResources BudgetResources::ofPriced(const BudgetDocument &document,
                                          Expansion::Source *catalogue)
{
    BudgetResources result;
    for (int k = 0; k < KindCount; ++k)
        result.groups[std::size_t(k)].kind = k;
    Gathering gathering(document, catalogue);
    gathering.walk(document.lines, false);
    gathering.fill(result);
    return result;
}

QVector<BudgetResources::Row> BudgetResources::allRows() const
{
    QVector<Row> rows;
    for (const Group &g : groups)
        rows += g.rows;
    return rows;
}
