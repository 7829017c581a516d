#include "budgetresources.h"

#include "budgetcalc.h"
#include "budgetsummary.h"
#include "treemodel.h"

#include "core/catalogue/elementclass.h"
#include "core/catalogue/money.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>

namespace {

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
            const QString type = text(line, BudgetColumn::Type);
            if (line->childCount() == 0) {
                if (!TreeModel::isBlank(line))
                    leaf(line, type);
                continue;
            }
            const bool byUnit = BudgetCalc::pricedByUnit(type, text(line, BudgetColumn::Unit));
            // A unit of work priced by its own lines carries the indirect costs on top of
            // what they come to (TreeModel::sumBranch).
            const bool unitOfWork =
                byUnit && type != QLatin1String(ElementClasses::percentageLine) && !parentByUnit;
            if (unitOfWork && m_model.indirectCosts() != 0.0)
                m_indirect = Money::roundTo(m_indirect + indirectOn(line));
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
        for (const BudgetResources::Row &share : m_shares)
            others.rows.append(share);
        if (m_indirect != 0.0) {
            result.indirect = m_indirect;
            others.rows.append(
                shareRow(QString(),
                         QCoreApplication::translate("BudgetResources", "Costes indirectos (%1)")
                             .arg(Money::percent(m_model.indirectCosts())),
                         m_indirect));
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
        const QString title = text(line, BudgetColumn::Title);
        if (type == QLatin1String(ElementClasses::percentageLine)) {
            // A percentage line is a share of the lines before it: its amount as it stands.
            const QString key = code.isEmpty() ? QLatin1Char('\n') + title : code;
            const double amount = line->number(BudgetColumn::SalePrice);
            const auto found = m_shareIndex.constFind(key);
            if (found == m_shareIndex.constEnd()) {
                m_shareIndex.insert(key, m_shares.size());
                m_shares.append(shareRow(code, title, amount));
                m_shares.last().unit = text(line, BudgetColumn::Unit);
            } else {
                BudgetResources::Row &row = m_shares[*found];
                row.amount = Money::roundTo(row.amount + amount);
                row.price = row.amount;
            }
            return;
        }
        const int kind = BudgetResources::kindOf(type);
        const QString unit = text(line, BudgetColumn::Unit);
        const double price = BudgetCalc::shownPrice(line->number(BudgetColumn::SaleUnitPrice));
        // A line without a code is told apart by its title.
        const QString key = QString::number(kind) + QLatin1Char('\n') + code + QLatin1Char('\n') +
                            (code.isEmpty() ? title : QString()) + QLatin1Char('\n') + unit +
                            QLatin1Char('\n') + Money::exact(price);
        const double quantity = line->number(BudgetColumn::TotalQuantity);
        const auto found = m_index.constFind(key);
        if (found != m_index.constEnd()) {
            m_rows[*found].quantity += quantity;
            return;
        }
        Pending p;
        p.row.code = code;
        p.row.title = title;
        p.row.unit = unit;
        p.row.kind = kind;
        p.row.price = price;
        p.quantity = quantity;
        m_index.insert(key, m_rows.size());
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
    QHash<QString, int> m_index;
    QVector<BudgetResources::Row> m_shares;
    QHash<QString, int> m_shareIndex;
    double m_indirect = 0;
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
