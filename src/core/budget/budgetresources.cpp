#include "budgetresources.h"

#include "budgetcalc.h"
#include "budgetsummary.h"
#include "treemodel.h"

#include "core/catalogue/elementclass.h"
#include "core/catalogue/money.h"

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

QString text(const TreeItem *item, int column)
{
    return item->data(column).toString().trimmed();
}

class Gathering
{
public:
    explicit Gathering(const TreeModel &model) : m_model(model) {}

    void walk(const TreeItem *parent, bool parentByUnit)
    {
        for (int i = 0; i < parent->childCount(); ++i) {
            const TreeItem *line = parent->child(i);
            // As the model reads it (TreeModel::unitOfWork).
            const QString type = line->data(BudgetColumn::Type).toString();
            if (line->childCount() == 0) {
                leaf(line, type);
                continue;
            }
            const bool byUnit = BudgetCalc::pricedByUnit(type, text(line, BudgetColumn::Unit));
            // A unit of work priced by its own lines carries the indirect costs on top of
            // what they come to (TreeModel::sumBranch).
            const bool unitOfWork =
                byUnit && type != QLatin1String(ElementClasses::percentageLine) && !parentByUnit;
            if (unitOfWork && m_model.indirectCosts() != 0.0)
                m_indirectCents += cents(indirectOn(line));
            walk(line, byUnit);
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
                             .arg(Money::percent(m_model.indirectCosts())),
                         indirect));
        }

        result.pem = BudgetSummary::of(m_model, BudgetHeader()).pem;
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

    void leaf(const TreeItem *line, const QString &type)
    {
        const QString code = text(line, BudgetColumn::Code);
        if (code.isEmpty() && TreeModel::isBlank(line))
            return;
        if (type == QLatin1String(ElementClasses::percentageLine)) {
            const QString title = text(line, BudgetColumn::Title);
            // A percentage line is a share of the lines before it: its amount as it stands.
            const QString key = code.isEmpty() ? QLatin1Char('\n') + title : code;
            const double amount = line->number(BudgetColumn::SalePrice);
            const auto found = m_shareIndex.constFind(key);
            if (found == m_shareIndex.constEnd()) {
                m_shareIndex.insert(key, m_shares.size());
                m_shares.append(shareRow(code, title, 0));
                m_shares.last().unit = text(line, BudgetColumn::Unit);
                m_shareCents.append(cents(amount));
            } else {
                m_shareCents[*found] += cents(amount);
            }
            return;
        }
        const int kind = BudgetResources::kindOf(type);
        const QString unit = text(line, BudgetColumn::Unit);
        const double given = line->number(BudgetColumn::SaleUnitPrice);
        const double quantity = line->number(BudgetColumn::TotalQuantity);
        // A line without a code is told apart by its title.
        QVector<int> &sameCode =
            m_index[code.isEmpty() ? QLatin1Char('\n') + text(line, BudgetColumn::Title) : code];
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
        p.row.title = text(line, BudgetColumn::Title);
        p.row.unit = unit;
        p.row.kind = kind;
        p.row.price = BudgetCalc::shownPrice(given);
        p.given = given;
        p.quantity = quantity;
        sameCode.append(m_rows.size());
        m_rows.append(p);
    }

    // What the indirect costs add to a unit of work priced by its lines: its amount less its
    // quantity times the price its lines come to (worked out as TreeModel::sumBranch does).
    static double indirectOn(const TreeItem *unit)
    {
        double direct = 0;
        for (int i = 0; i < unit->childCount(); ++i) {
            const TreeItem *part = unit->child(i);
            direct += BudgetCalc::amount(part->number(BudgetColumn::Quantity),
                                         part->number(BudgetColumn::SaleUnitPrice));
        }
        direct = Money::roundTo(direct);
        const double quantity = unit->number(BudgetColumn::TotalQuantity);
        return Money::roundTo(unit->number(BudgetColumn::SalePrice) -
                              BudgetCalc::amount(quantity, direct));
    }

    const TreeModel &m_model;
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

BudgetResources BudgetResources::fromTree(const TreeModel &model)
{
    BudgetResources result;
    for (int k = 0; k < KindCount; ++k)
        result.groups[std::size_t(k)].kind = k;
    Gathering gathering(model);
    gathering.walk(model.getItem(QModelIndex()), false);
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
