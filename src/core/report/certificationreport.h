#pragma once

#include "budgetreport.h"

#include "core/billing/certification.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

// What a printed certification says, worked out without any printer: the firm, the client and
// the work, the certification's number, date and period, one row per budget line with its
// quantities and amounts to origin, before and in this certification (as the page shows them),
// the chapters' summary and the totals of the period and to origin, from the material execution
// level to the contract price, tax and total. Its figures are those of its CertificationSheet.
struct CertificationReport
{
    struct Row
    {
        int level = 0;
        bool chapter = false; // printed bold, amounts only
        bool exceeds = false; // executed above the budgeted quantity
        // The printed cells, in the order of columnHeads().
        QStringList cells;
    };
    struct Chapter
    {
        QString index;
        QString title;
        double origin = 0;
        double previous = 0;
        double current = 0;
    };

    BudgetReport::Party company;
    BudgetReport::Party client;
    QString budgetCode;
    QString budgetTitle;
    QString work; // the project the budget is for, when it names one
    int number = 0;
    QDate date;
    QDate periodFrom;
    QDate periodTo;
    QString notes;
    QVector<Row> rows;
    QVector<Chapter> chapters;
    CertificationSheet sheet;

    // "Certificación nº 3"
    QString title() const;
    // "Del 1 de diciembre de 2026 al 20 de diciembre de 2026"; empty without a period.
    QString periodText() const;
    // The heads of the lines' columns.
    static QStringList columnHeads();
    // The rows of the totals table: label, this period, to origin ("Presupuesto de ejecución
    // material", "Gastos generales (13,00 %)", ..., "Total").
    QVector<QStringList> totals() const;
    // A file name for it: "Certificación 3 P-7 Reforma.pdf".
    QString fileName(const QString &suffix) const;

    // The report of `certification` over `budget`, after `previous` (null for the first). The
    // parties are left empty.
    static CertificationReport of(const BudgetDocument &budget, const Certification &certification,
                                  const Certification *previous);
    // A stored certification with its budget, the previous certification, the open company
    // and the budget's client. False, with a Spanish message, when either is not stored.
    static bool fromStored(int id, CertificationReport *report, QString *error = nullptr);
};
