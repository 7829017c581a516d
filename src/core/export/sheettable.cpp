/*
 * Builds the tables that are exported as spreadsheets from three sources: a budget report, the
 * element list's model and a budget's resources. Each builder sets the columns, then appends rows
 * whose cells follow the column order, and sets a total where there is one. Figures are copied
 * from the source, not added up here; levels, group marks and closing rules only tell a writer how
 * they relate. childrenOf reads those levels to find the rows a group or the total adds.
 */
#include "sheettable.h"

#include "core/budget/budgetresources.h"
#include "core/catalogue/elementclass.h"
#include "core/data/elementdao.h"
#include "core/report/budgetreport.h"

#include <QAbstractItemModel>

namespace {
// A percentage as the summary prints it: "13", "6,5".
QString rate(double percent)
{
    // Six significant digits without trailing zeros: 12.50 gives "12.5", then "12,5".
    return QString::number(percent, 'g', 6).replace(QLatin1Char('.'), QLatin1Char(','));
}
} // namespace

// The base of the other two, which start from it and then set their rule. On its own it keeps
// Rule::Figure, so the value is written as it is.
SheetTable::Closing SheetTable::Closing::figure(const QString &label, double value, bool bold)
{
    Closing c;
    c.label = label;
    c.value = value;
    c.bold = bold;
    return c;
}

// `of` takes a single position, since a percentage is of one figure. `value` is the amount already
// worked out and `rate` the percentage, 13 for 13 %.
SheetTable::Closing SheetTable::Closing::percent(const QString &label, double value, double rate,
                                                 int of)
{
    Closing c = figure(label, value);
    c.rule = Rule::Percent;
    c.rate = rate;
    c.of = {of};
    return c;
}

// `of` lists the figures to add: Closing::Total or positions in `closing` that come before this
// line's own.
SheetTable::Closing SheetTable::Closing::sum(const QString &label, double value,
                                             const QVector<int> &of, bool bold)
{
    Closing c = figure(label, value, bold);
    c.rule = Rule::Sum;
    c.of = of;
    return c;
}

// Relies on a group's descendants following it directly. With levels 0, 1, 2, 1, 0, the children
// of row 0 are rows 1 and 3: row 2 is deeper and skipped, and row 4 ends the search. For -1 the
// scan starts at row 0, wants level 0 and runs to the end, giving rows 0 and 4.
QVector<int> SheetTable::childrenOf(int group) const
{
    QVector<int> children;
    const int level = group < 0 ? 0 : rows.at(group).level + 1;
    for (int r = group + 1; r < rows.size(); ++r) {
        const int at = rows.at(r).level;
        if (at < level)
            break;
        if (at == level)
            children.append(r);
    }
    return children;
}

SheetTable SheetTable::fromBudget(const BudgetReport &report)
{
    SheetTable table;
    table.sheetName = QStringLiteral("Presupuesto");
    table.title = report.documentTitle();
    // The title is added when it says something the code does not; a blank one, or one equal to
    // the code, is left out.
    QString name = report.code;
    if (!report.title.trimmed().isEmpty() && report.title.trimmed() != report.code)
        name += QStringLiteral(" · ") + report.title.trimmed();
    table.details.append({QStringLiteral("Presupuesto"), name});
    if (!report.client.name.isEmpty())
        table.details.append({QStringLiteral("Cliente"), report.client.name});
    if (report.date.isValid())
        table.details.append({QStringLiteral("Fecha"), report.date.toString("dd/MM/yyyy")});
    if (!report.company.name.isEmpty())
        table.details.append({QStringLiteral("Empresa"), report.company.name});

    // The cells of each row and the totals below follow this order. Importe is the one summed
    // column, so the total and the closing figures go there.
    table.columns = {
        {QStringLiteral("Nº"), Kind::Text, 0, 12, false},
        {QStringLiteral("Código"), Kind::Text, 0, 14, false},
        {QStringLiteral("Ud"), Kind::Text, 0, 6, false},
        {QStringLiteral("Resumen"), Kind::Text, 0, 44, false},
        {QStringLiteral("Cantidad"), Kind::Quantity, report.measureDecimals, 12, false},
        {QStringLiteral("Precio"), Kind::Price, 0, 12, false},
        {QStringLiteral("Importe"), Kind::Amount, 0, 15, true},
    };
    table.rows.reserve(report.rows.size());
    for (const BudgetReport::Row &line : report.rows) {
        Row row;
        row.level = line.level;
        // A unit of work priced by its own lines keeps its price: its amount is its quantity
        // times that price, not the sum of its parts.
        row.group = line.chapter && !line.priced;
        row.bold = line.chapter;
        row.cells = {line.index, line.code, line.unit, line.title};
        // A line without a price still gets two empty cells, so that its amount falls in the
        // seventh column and not under Cantidad.
        if (line.priced)
            row.cells << line.quantity << line.price;
        else
            row.cells << QVariant() << QVariant();
        row.cells << line.amount;
        table.rows.append(row);
    }
    // Column 3 is Resumen, so the labels of the total and the closing lines stand under the
    // descriptions.
    table.totalLabelColumn = 3;
    const BudgetSummary &s = report.summary;
    if (report.budgetEndsAtPem()) {
        table.totalLabel = QStringLiteral("Presupuesto de ejecución material");
        table.totals = {QVariant(), QVariant(), QVariant(), QVariant(),
                        QVariant(), QVariant(), s.pem};
        // GG and BI of the PEM, the PEC their sum, VAT on the PEC, the total: as
        // BudgetSummary works them out.
        table.closing = {
            Closing::percent(
                QStringLiteral("Gastos generales (%1 %)").arg(rate(s.generalExpensesRate)),
                s.generalExpenses, s.generalExpensesRate, Closing::Total),
            Closing::percent(
                QStringLiteral("Beneficio industrial (%1 %)").arg(rate(s.industrialProfitRate)),
                s.industrialProfit, s.industrialProfitRate, Closing::Total),
            Closing::sum(QStringLiteral("Presupuesto de ejecución por contrata"), s.pec,
                         {Closing::Total, 0, 1}, true),
            Closing::percent(QStringLiteral("IVA (%1 %)").arg(rate(s.taxRate)), s.tax, s.taxRate,
                             2),
            Closing::sum(QStringLiteral("Total"), s.total, {2, 3}, true),
        };
    } else {
        table.totalLabel = QStringLiteral("Base imponible");
        table.totals = {QVariant(), QVariant(), QVariant(), QVariant(),
                        QVariant(), QVariant(), report.base};
        table.closing = {
            Closing::percent(QStringLiteral("IVA (%1 %)").arg(report.taxRate), report.tax,
                             report.taxRate, Closing::Total),
            Closing::sum(QStringLiteral("Total"), report.total, {Closing::Total, 0}, true),
        };
    }
    return table;
}

// The rows are those the model holds at the moment, in its order, so a filtered model gives a
// filtered table. They stay at level 0 and no total label is set, so there is no total row.
SheetTable SheetTable::fromElementList(const QAbstractItemModel &list)
{
    SheetTable table;
    table.sheetName = QStringLiteral("Elementos");
    table.title = QStringLiteral("Elementos");
    table.columns = {
        {QStringLiteral("Clase"), Kind::Text, 0, 16, false},
        {QStringLiteral("Tipo"), Kind::Text, 0, 16, false},
        {QStringLiteral("Código"), Kind::Text, 0, 14, false},
        {QStringLiteral("Resumen"), Kind::Text, 0, 60, false},
        {QStringLiteral("Coste"), Kind::Price, 0, 12, false},
        {QStringLiteral("Venta"), Kind::Price, 0, 12, false},
        {QStringLiteral("Activo"), Kind::Text, 0, 8, false},
    };
    // A model that fetches its rows bit by bit must have them all by now, as rowCount gives those
    // it has.
    const int count = list.rowCount();
    table.rows.reserve(count);
    for (int r = 0; r < count; ++r) {
        // Qt::EditRole asks for the value itself, not the text a view shows, so that the prices
        // convert to numbers.
        auto value = [&list, r](int column) {
            return list.data(list.index(r, column), Qt::EditRole);
        };
        Row row;
        row.cells = {ElementClasses::label(value(ElementDAO::ListClass).toInt()),
                     ElementClasses::kindLabel(value(ElementDAO::ListKind).toInt()),
                     value(ElementDAO::ListCode).toString().trimmed(),
                     value(ElementDAO::ListTitle).toString().trimmed(),
                     value(ElementDAO::ListCost).toDouble(),
                     value(ElementDAO::ListSale).toDouble(),
                     value(ElementDAO::ListActive).toBool() ? QStringLiteral("Sí")
                                                            : QStringLiteral("No")};
        table.rows.append(row);
    }
    table.details.append({QStringLiteral("Elementos"), QString::number(count)});
    return table;
}

// Two levels: class headings at 0 and their resources at 1. The total adds level 0 alone, so a
// resource is counted once, through its class.
SheetTable SheetTable::fromResources(const BudgetResources &resources, const QString &code,
                                     const QString &title, const QString &firm)
{
    SheetTable table;
    table.sheetName = QStringLiteral("Recursos");
    table.title = QStringLiteral("Recursos del presupuesto");
    QString name = code;
    if (!title.trimmed().isEmpty() && title.trimmed() != code)
        name += QStringLiteral(" · ") + title.trimmed();
    table.details.append({QStringLiteral("Presupuesto"), name});
    if (!firm.trimmed().isEmpty())
        table.details.append({QStringLiteral("Empresa"), firm.trimmed()});
    table.columns = {
        {QStringLiteral("Código"), Kind::Text, 0, 14, false},
        {QStringLiteral("Resumen"), Kind::Text, 0, 56, false},
        {QStringLiteral("Ud"), Kind::Text, 0, 6, false},
        {QStringLiteral("Cantidad"), Kind::Quantity, 3, 12, false},
        {QStringLiteral("Precio"), Kind::Price, 0, 12, false},
        {QStringLiteral("Importe"), Kind::Amount, 0, 14, true},
    };
    // `groups` must have KindCount entries, as it is indexed by kind. A class without resources
    // gets no heading.
    for (int kind = 0; kind < BudgetResources::KindCount; ++kind) {
        const BudgetResources::Group &group = resources.groups.at(kind);
        if (group.rows.isEmpty())
            continue;
        Row heading;
        heading.group = true;
        heading.bold = true;
        // Label and total take the second and last columns, under Resumen and Importe; the null
        // cells between them hold their places.
        heading.cells = {QVariant(), BudgetResources::kindLabel(kind),
                         QVariant(), QVariant(),
                         QVariant(), group.total};
        table.rows.append(heading);
        for (const BudgetResources::Row &r : group.rows) {
            // Level 1 makes the row a direct child of the heading just appended: rows of 100 and
            // 50 stand under a heading of 150.
            Row row;
            row.level = 1;
            row.cells = {r.code,
                         r.title,
                         r.share ? QVariant() : QVariant(r.unit),
                         r.share ? QVariant() : QVariant(r.quantity),
                         r.share ? QVariant() : QVariant(r.price),
                         r.amount};
            table.rows.append(row);
        }
    }
    table.totalLabel = QStringLiteral("Presupuesto de ejecución material");
    table.totalLabelColumn = 1;
    table.totals = {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), resources.pem};
    return table;
}
