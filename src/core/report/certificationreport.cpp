/*
 * Turns a certification into the text a page prints: its identification, the table cells, the
 * chapter amounts and the totals. fromStored() loads the certification, its budget and the
 * certification before it, hands them to of(), and then adds the two parties. of() takes its
 * figures from CertificationSheet::of() and only formats or copies them; no amount is calculated
 * here. totals() reads the sheet kept in the report, so of() has to have filled it first. Cells
 * and column heads are matched by position alone.
 */
#include "certificationreport.h"

#include "core/base/money.h"
#include "core/data/budgetdao.h"
#include "core/data/certificationdao.h"
#include "core/data/enterprisedao.h"
#include "core/data/thirddao.h"

namespace {
// Quantities get the same Money::maxDecimals as the unit prices in of(), while amounts go through
// Money::format().
QString quantity(double value)
{
    return Money::number(value, Money::maxDecimals);
}
} // namespace

QString CertificationReport::title() const
{
    return QStringLiteral("Certificación nº %1").arg(number);
}

QString CertificationReport::periodText() const
{
    // Either end of the period may be missing: with only an end of 20 December 2026 the text is
    // "Hasta el 20 de diciembre de 2026", and with only a start it opens with "Desde el". Past
    // these checks both dates are valid.
    if (!periodFrom.isValid() && !periodTo.isValid())
        return QString();
    if (!periodFrom.isValid())
        return QStringLiteral("Hasta el %1").arg(BudgetReport::longDate(periodTo));
    if (!periodTo.isValid())
        return QStringLiteral("Desde el %1").arg(BudgetReport::longDate(periodFrom));
    return QStringLiteral("Del %1 al %2")
        .arg(BudgetReport::longDate(periodFrom), BudgetReport::longDate(periodTo));
}

QStringList CertificationReport::columnHeads()
{
    // Thirteen heads, in the order of the cells that both branches of of() build. A column added
    // or moved here has to change in both of them too.
    return {QStringLiteral("Nº"),
            QStringLiteral("Código"),
            QStringLiteral("Ud"),
            QStringLiteral("Resumen"),
            QStringLiteral("Presupuestado"),
            QStringLiteral("Precio"),
            QStringLiteral("A origen"),
            QStringLiteral("Anterior"),
            QStringLiteral("Actual"),
            QStringLiteral("Importe a origen"),
            QStringLiteral("Importe anterior"),
            QStringLiteral("Importe actual"),
            QStringLiteral("% ejecutado")};
}

QVector<QStringList> CertificationReport::totals() const
{
    // The rates in the labels are read from the to-origin summary, and that one label stands for
    // both amounts of its row.
    const BudgetSummary &p = sheet.period;
    const BudgetSummary &o = sheet.origin;
    return {
        {QStringLiteral("Presupuesto de ejecución material"), Money::format(p.pem),
         Money::format(o.pem)},
        {QStringLiteral("Gastos generales (%1)").arg(Money::percent(o.generalExpensesRate)),
         Money::format(p.generalExpenses), Money::format(o.generalExpenses)},
        {QStringLiteral("Beneficio industrial (%1)").arg(Money::percent(o.industrialProfitRate)),
         Money::format(p.industrialProfit), Money::format(o.industrialProfit)},
        {QStringLiteral("Base imponible (ejecución por contrata)"), Money::format(p.pec),
         Money::format(o.pec)},
        {QStringLiteral("IVA (%1)").arg(Money::percent(o.taxRate)), Money::format(p.tax),
         Money::format(o.tax)},
        {QStringLiteral("Total"), Money::format(p.total), Money::format(o.total)},
    };
}

QString CertificationReport::fileName(const QString &suffix) const
{
    return BudgetReport::fileName(QStringLiteral("Certificación %1 %2").arg(number).arg(budgetCode),
                                  budgetTitle, suffix);
}

CertificationReport CertificationReport::of(const BudgetDocument &budget,
                                            const Certification &certification,
                                            const Certification *previous)
{
    CertificationReport r;
    r.budgetCode = budget.header.code;
    r.budgetTitle = budget.header.title;
    // A project title of nothing but spaces leaves the work empty.
    r.work = budget.header.projectTitle.trimmed();
    r.number = certification.number;
    r.date = certification.date;
    r.periodFrom = certification.periodFrom;
    r.periodTo = certification.periodTo;
    r.notes = certification.notes;
    r.sheet = CertificationSheet::of(budget, certification, previous);
    for (const CertificationSheet::Row &s : r.sheet.rows) {
        Row row;
        row.level = s.level;
        row.chapter = s.chapter;
        row.exceeds = s.exceeds();
        // A row that is not certified itself shows amounts and percentage only. Its five quantity
        // and price cells are empty strings, not left out, because the amounts would otherwise
        // slide under the wrong heads: 4 texts + 5 blanks + 4 figures make the 13 columns.
        if (s.certified)
            row.cells = QStringList{s.index,
                                    s.code,
                                    s.unit,
                                    s.title,
                                    quantity(s.budgeted),
                                    Money::number(s.price, Money::maxDecimals),
                                    quantity(s.origin),
                                    quantity(s.previous),
                                    quantity(s.current),
                                    Money::format(s.originAmount),
                                    Money::format(s.previousAmount),
                                    Money::format(s.currentAmount),
                                    Money::percent(s.percent)};
        else
            row.cells = QStringList{s.index,
                                    s.code,
                                    s.unit,
                                    s.title,
                                    QString(),
                                    QString(),
                                    QString(),
                                    QString(),
                                    QString(),
                                    Money::format(s.originAmount),
                                    Money::format(s.previousAmount),
                                    Money::format(s.currentAmount),
                                    Money::percent(s.percent)};
        r.rows.append(row);
        // The chapters' summary takes the rows at level 0, whether or not they are flagged as
        // chapters. Deeper rows are not added to it. The values fill Chapter by position: to
        // origin, previous, current.
        if (s.level == 0)
            r.chapters.append(
                {s.index, s.title, s.originAmount, s.previousAmount, s.currentAmount});
    }
    return r;
}

// The report is written only once both loads have succeeded, so on failure the caller's object
// stays as it was. `error` may be null, `report` may not.
bool CertificationReport::fromStored(int id, CertificationReport *report, QString *error)
{
    Certification c;
    if (!CertificationDAO::load(id, c)) {
        if (error)
            *error = QStringLiteral("No se encuentra la certificación.");
        return false;
    }
    BudgetDocument budget;
    if (!BudgetDAO::load(c.budgetCode, budget)) {
        if (error)
            *error = QStringLiteral("No se encuentra el presupuesto «%1».").arg(c.budgetCode);
        return false;
    }
    Certification previous;
    // Whether an earlier certification was found decides between a pointer and null, since of()
    // takes null to mean that this is the first one.
    const bool hasPrevious = CertificationDAO::loadBefore(c.budgetCode, c.number, previous);
    *report = of(budget, c, hasPrevious ? &previous : nullptr);
    // The parties have to be set after the assignment above, which replaces the whole report.
    report->company = EnterpriseDAO::ownParty();
    report->client = ThirdDAO::clientParty(budget.header.customerCode, budget.header.customerName);
    return true;
}
