#include "budgetreport.h"

#include "core/catalogue/descriptions.h"

#include "core/budget/budgetcalc.h"
#include "core/budget/budgetlines.h"
#include "core/budget/treemodel.h"
#include "core/catalogue/money.h"
#include "core/data/enterprisedao.h"
#include "core/data/thirddao.h"

#include <QRegularExpression>
#include <QTextDocument>

namespace C = BudgetColumn;

namespace {
QStringList addressLines(const QString &street, const QString &postcode, const QString &city,
                         const QString &province)
{
    QStringList lines;
    if (!street.trimmed().isEmpty())
        lines << street.trimmed();
    const QString town = (postcode.trimmed() + QLatin1Char(' ') + city.trimmed()).trimmed();
    if (!town.isEmpty())
        lines << town;
    if (!province.trimmed().isEmpty() && province.trimmed() != city.trimmed())
        lines << province.trimmed();
    return lines;
}

class RowCollector
{
public:
    RowCollector(const TreeModel &model, bool measures) : m(model), withMeasures(measures) {}

    void collect(const QModelIndex &parent, const QString &parentIndex, int level,
                 BudgetReport &report)
    {
        int position = 0;
        for (int r = 0; r < m.rowCount(parent); ++r) {
            const QModelIndex line = m.index(r, 0, parent);
            if (BudgetLines::isBlank(m, line))
                continue;
            ++position;
            BudgetReport::Row row;
            row.level = level;
            row.chapter = m.rowCount(line) > 0;
            row.index = text(line, C::Index).trimmed();
            if (row.index.isEmpty())
                row.index = parentIndex.isEmpty()
                                ? QString::number(position)
                                : parentIndex + QLatin1Char('.') + QString::number(position);
            row.code = text(line, C::Code).trimmed();
            row.unit = text(line, C::Unit).trimmed();
            row.title = text(line, C::Title).trimmed();
            row.description = BudgetReport::plainText(text(line, C::Description));
            if (row.description == row.title)
                row.description.clear();
            row.quantity = number(line, C::TotalQuantity);
            row.amount = number(line, C::SalePrice);
            // A line's price is its sale price per unit, the one its amount is made of. A
            // chapter has none of its own: only a composed element or a unit of work (a
            // chapter with a unit) is priced by its parts.
            row.priced = !row.chapter || BudgetCalc::pricedByUnit(text(line, C::Type), row.unit);
            row.price = number(line, C::SaleUnitPrice);
            if (withMeasures)
                addMeasures(line, row);
            report.rows.append(row);
            if (level == 0)
                report.chapters.append({row.index, row.title, row.amount});
            if (row.chapter)
                collect(line, row.index, level + 1, report);
        }
    }

private:
    void addMeasures(const QModelIndex &line, BudgetReport::Row &row) const
    {
        const QVector<MeasureRow> rows = m.measures(line);
        if (rows.isEmpty())
            return;
        const Measurement::Sheet sheet = Measurement::evaluate(rows, m.measureDecimals());
        row.measures.reserve(rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            const MeasureRow &given = rows.at(i);
            const Measurement::RowResult &result = sheet.rows.at(i);
            BudgetReport::MeasureLine l;
            l.kind = given.kind;
            l.comment = given.comment.trimmed();
            l.factors = given.factors;
            l.shown = result.shown;
            l.subtotal = result.subtotal;
            l.value = result.value;
            l.error = result.error;
            row.measures.append(l);
        }
        row.measured = sheet.total;
    }

    QString text(const QModelIndex &line, int column) const
    {
        return m.data(line.sibling(line.row(), column), Qt::EditRole).toString();
    }
    double number(const QModelIndex &line, int column) const
    {
        return m.data(line.sibling(line.row(), column), Qt::EditRole).toDouble();
    }

    const TreeModel &m;
    const bool withMeasures;
};
} // namespace

BudgetReport BudgetReport::fromTree(const TreeModel &model, const BudgetDAO::Data &header,
                                    Content content)
{
    BudgetReport report;
    report.content = content;
    report.measureDecimals = model.measureDecimals();
    report.code = header.code;
    report.title = header.title;
    report.date = header.createdAt;
    report.validUntil = header.validUntil;
    report.version = header.version;
    RowCollector(model, content == Content::MeasuresAndBudget)
        .collect(QModelIndex(), QString(), 0, report);

    // Summed as the budget form sums its price, so both come to the same double.
    for (int r = 0; r < model.rowCount(); ++r)
        report.base += model.data(model.index(r, C::SalePrice), Qt::EditRole).toDouble();
    report.taxRate = header.tax > 0 ? header.tax : defaultTaxRate;
    report.tax = Money::roundTo(report.base * report.taxRate / 100.0);
    report.total = Money::roundTo(report.base + report.tax);
    report.indirectCosts = header.indirectCosts;
    return report;
}

QStringList BudgetReport::notes() const
{
    if (indirectCosts == 0.0)
        return {};
    return {QStringLiteral("Los precios de las unidades de obra incluyen un %1 de costes "
                           "indirectos.")
                .arg(Money::percent(indirectCosts))};
}

QString BudgetReport::documentTitle() const
{
    return documentTitle(content);
}

QString BudgetReport::documentTitle(Content content)
{
    return content == Content::MeasuresAndBudget ? QStringLiteral("Mediciones y presupuesto")
                                                 : QStringLiteral("Presupuesto");
}

bool BudgetReport::fromStored(const QString &code, BudgetReport *report, QString *error,
                              Content content)
{
    BudgetDocument document;
    if (!BudgetDAO::load(code, document)) {
        if (error)
            *error = QStringLiteral("No se encuentra el presupuesto «%1».").arg(code);
        return false;
    }
    TreeModel model(TreeModel::budgetHeaders(), QString());
    model.setIndirectCosts(document.header.indirectCosts);
    // The sheets come to the quantities the budget stored them at.
    model.setMeasureDecimals(document.header.measureDecimals);
    BudgetLines::load(model, document.lines);
    *report = fromTree(model, document.header, content);
    report->company = companyParty();
    report->client = clientParty(document.header.customerCode, document.header.customerName);
    return true;
}

BudgetReport::Party BudgetReport::companyParty()
{
    Party party;
    EnterpriseDAO::Data d;
    if (!EnterpriseDAO::readOwn(d))
        return party;
    party.name = d.name.trimmed();
    party.taxCode = d.cif.trimmed();
    party.address = addressLines(d.address, d.postcode, d.city, d.province);
    party.phone = (d.phone.trimmed().isEmpty() ? d.mobile : d.phone).trimmed();
    party.email = d.email.trimmed();
    party.logo = d.logo1;
    return party;
}

BudgetReport::Party BudgetReport::clientParty(const QString &code, const QString &name)
{
    Party party;
    party.name = name.trimmed();
    const QString key = code.trimmed();
    if (key.isEmpty())
        return party;
    ThirdDAO::Data third;
    bool found = false;
    for (const ThirdDAO::Data &client : ThirdDAO::getClients()) {
        if (client.clientCode.trimmed() == key) {
            found = ThirdDAO::read(client.id, third);
            break;
        }
    }
    if (!found)
        found = ThirdDAO::readByCif(key, third);
    if (!found)
        return party;
    if (party.name.isEmpty())
        party.name = third.name.trimmed();
    party.taxCode = third.cif.trimmed();
    party.address = addressLines(third.address, third.postcode, third.city, third.province);
    party.phone = (third.phone.trimmed().isEmpty() ? third.mobile : third.phone).trimmed();
    party.email = third.email.trimmed();
    return party;
}

QString BudgetReport::plainText(const QString &description)
{
    return Descriptions::plain(description);
}

QString BudgetReport::fileName(const QString &code, const QString &title, const QString &suffix)
{
    QString name = code.trimmed();
    if (!title.trimmed().isEmpty() && title.trimmed() != name)
        name += QLatin1Char(' ') + title.trimmed();
    static const QString refused = QStringLiteral("\\/:*?\"<>|");
    for (QChar &c : name) {
        if (c.category() == QChar::Other_Control || refused.contains(c))
            c = QLatin1Char('_');
    }
    name = name.simplified();
    // No hidden files, and no names that end in a dot or a blank.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    if (name.size() > 120)
        name.truncate(120);
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    if (name.isEmpty())
        name = QStringLiteral("presupuesto");
    return name + suffix;
}
