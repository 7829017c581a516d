#include "budgetadjust.h"

#include "budgetlines.h"
#include "budgetsummary.h"
#include "treeitem.h"
#include "treemodel.h"

#include "core/base/money.h"

#include <QCoreApplication>

#include <cmath>

namespace C = BudgetColumn;

namespace BudgetAdjust {
namespace {
QString text(const char *sourceText)
{
    return QCoreApplication::translate("BudgetAdjust", sourceText);
}

// The decimals a price is written with (at least the cent, at most what a price keeps).
int decimalsOf(double price)
{
    const QString written = Money::exact(price);
    const int point = written.indexOf(QLatin1Char('.'));
    const int decimals = point < 0 ? 0 : written.size() - point - 1;
    return qBound(2, decimals, Money::maxDecimals);
}

bool chosenKind(const QString &type, const Request &r)
{
    if (type == QLatin1String("MO"))
        return r.manpower;
    if (type == QLatin1String("MT"))
        return r.materials;
    return r.others;
}

struct Adjustable
{
    const TreeItem *line; // in the budget's model
    TreeItem *copy;       // in the working copy
    double price;         // as it is
    int decimals;
};

// The lines of the budget and of its copy, side by side (the copy has no blank lines).
void pair(const TreeItem *line, TreeItem *copy, bool chosen, const Request &r,
          QVector<Adjustable> &out)
{
    int c = 0;
    for (int i = 0; i < line->childCount(); ++i) {
        const TreeItem *child = line->child(i);
        if (TreeModel::isBlank(child))
            continue;
        TreeItem *twin = copy->child(c++);
        if (!twin)
            return;
        const bool inChapter = chosen || (line->parent() == nullptr &&
                                          (r.chapters.isEmpty() || r.chapters.contains(i)));
        if (child->childCount() > 0) {
            pair(child, twin, inChapter, r, out);
            continue;
        }
        const double price = child->number(C::UnitPrice);
        if (inChapter && price != 0.0 && chosenKind(child->data(C::Type).toString(), r))
            out.append({child, twin, price, decimalsOf(price)});
    }
}

double pem(const TreeModel &model)
{
    return Money::roundTo(model.totals().sale);
}

void setPrice(TreeModel &model, TreeItem *item, double price)
{
    double readBack = 0;
    const QString written = Money::exact(price, &readBack);
    if (item->data(C::UnitPrice).toString() != written)
        model.setData(model.indexOf(item, C::UnitPrice), written, Qt::EditRole);
}

// Every chosen price scaled by `factor`, each to its decimals.
void scale(TreeModel &copy, const QVector<Adjustable> &lines, double factor)
{
    for (const Adjustable &a : lines)
        setPrice(copy, a.copy, Money::roundTo(a.price * factor, a.decimals));
}
} // namespace

double pemFor(double pec, double generalExpenses, double industrialProfit)
{
    const double rate = 1.0 + (generalExpenses + industrialProfit) / 100.0;
    const qint64 guess = std::llround(pec / rate * 100.0);
    double best = guess / 100.0;
    double distance =
        std::fabs(BudgetSummary::pecOf(best, generalExpenses, industrialProfit) - pec);
    for (qint64 cents = guess - 5; cents <= guess + 5 && distance > 0.001; ++cents) {
        const double d =
            std::fabs(BudgetSummary::pecOf(cents / 100.0, generalExpenses, industrialProfit) - pec);
        if (d < distance - 0.001) {
            distance = d;
            best = cents / 100.0;
        }
    }
    return best;
}

Plan plan(const TreeModel &model, const BudgetHeader &header, const Request &request)
{
    Plan p;
    const double gg = header.generalExpenses;
    const double bi = header.industrialProfit;
    p.pemBefore = pem(model);
    p.pecBefore = BudgetSummary::pecOf(p.pemBefore, gg, bi);
    p.pemAfter = p.pemBefore;
    p.pecAfter = p.pecBefore;
    p.wanted = Money::roundTo(request.contract ? pemFor(request.target, gg, bi) : request.target);

    // A working copy of the lines, priced as the budget prices them.
    TreeModel copy(TreeModel::budgetHeaders(), QString());
    copy.setIndirectCosts(model.indirectCosts());
    copy.setMeasureDecimals(model.measureDecimals());
    BudgetLines::load(copy, BudgetLines::lines(model));
    QVector<Adjustable> lines;
    pair(model.getItem(QModelIndex()), copy.getItem(QModelIndex()), false, request, lines);
    if (lines.isEmpty()) {
        p.problem = text("Ninguna línea con precio entre las elegidas.");
        return p;
    }

    // The budget is nearly linear in the factor: two tries place it, a third checks it.
    double factor = p.pemBefore != 0.0 ? p.wanted / p.pemBefore : 1.0;
    scale(copy, lines, factor);
    double reached = pem(copy);
    if (reached != p.pemBefore && factor != 1.0) {
        const double slope = (reached - p.pemBefore) / (factor - 1.0);
        if (slope != 0.0) {
            factor = 1.0 + (p.wanted - p.pemBefore) / slope;
            scale(copy, lines, factor);
            reached = pem(copy);
        }
    }
    if (!(factor > 0.0) || !std::isfinite(factor)) {
        p.problem = text("Las líneas elegidas no pueden llegar a ese importe: sus precios "
                         "tendrían que ser negativos.");
        return p;
    }

    // The cents the rounding left: moved onto the lines whose amount takes them, a line counted
    // once its price moved by a cent or less, first those that count once.
    for (int round = 0; round < 40 && std::fabs(p.wanted - reached) >= 0.005; ++round) {
        const double left = Money::roundTo(p.wanted - reached);
        bool moved = false;
        for (int pass = 0; pass < 2 && !moved; ++pass) {
            for (const Adjustable &a : lines) {
                const double quantity = std::fabs(a.copy->number(C::TotalQuantity));
                if (quantity == 0.0)
                    continue;
                // At its own decimals first; then with as many as a price keeps.
                const int decimals = pass == 0 ? a.decimals : Money::maxDecimals;
                const double now = a.copy->number(C::UnitPrice);
                const double step =
                    Money::roundTo(left / a.copy->number(C::TotalQuantity), decimals);
                if (step == 0.0 || now + step <= 0.0)
                    continue;
                setPrice(copy, a.copy, Money::roundTo(now + step, decimals));
                const double after = pem(copy);
                if (std::fabs(p.wanted - after) < std::fabs(p.wanted - reached) - 0.001) {
                    reached = after;
                    moved = true;
                    break;
                }
                setPrice(copy, a.copy, now);
            }
        }
        if (!moved)
            break;
    }

    p.pemAfter = reached;
    p.pecAfter = BudgetSummary::pecOf(reached, gg, bi);
    p.exact = request.contract ? std::fabs(p.pecAfter - request.target) < 0.005
                               : std::fabs(p.pemAfter - request.target) < 0.005;
    for (const Adjustable &a : lines) {
        const double after = a.copy->number(C::UnitPrice);
        if (after != a.price)
            p.changes.append({a.line, a.price, after});
    }
    return p;
}

void apply(TreeModel &model, const Plan &plan)
{
    for (const Change &c : plan.changes)
        setPrice(model, const_cast<TreeItem *>(c.line), c.after);
}

} // namespace BudgetAdjust
