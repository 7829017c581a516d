#pragma once

#include "budgetdocument.h"

#include <QString>
#include <QVector>

class TreeModel;

// A budget summed up as Spanish practice delivers it ("Resumen de presupuesto"): the chapters
// with their share, the material execution budget (PEM, their sum), general expenses (GG) and
// industrial profit (BI) as percentages of it, the contract price (PEC = PEM + GG + BI), the
// tax on the PEC and the total. Every figure is to the cent and worked out from the figures
// above it as they are shown, so the page adds up: a percentage is the decimal product, then
// the cent (percentOf). The form's "Resumen" tab (BudgetSummaryView, where the rates are
// edited), the printed summary and the adjustment to a target (BudgetAdjust) all use it.
struct BudgetSummary
{
    struct Chapter
    {
        QString number; // as printed ("1", "2")
        QString title;
        double amount = 0; // to the cent
        double share = 0;  // percent of the PEM, to two decimals; 0 when the PEM is 0
    };

    QVector<Chapter> chapters;
    double pem = 0;
    double generalExpensesRate = 0; // percent
    double generalExpenses = 0;
    double industrialProfitRate = 0; // percent
    double industrialProfit = 0;
    double pec = 0;
    double taxRate = 0; // percent
    double tax = 0;
    double total = 0;

    // The tax rate a budget is priced with: its own, or the general one when it has none.
    static double taxRateOf(const BudgetHeader &header);
    // The summary of `chapters` (their amounts), with these percentages.
    static BudgetSummary of(const QVector<Chapter> &chapters, double generalExpenses,
                            double industrialProfit, double taxRate);
    // The summary of a budget's lines as the model prices them (its top-level lines are the
    // chapters, at the amounts the budget shows: "Importe de venta") and its header's
    // percentages and tax.
    static BudgetSummary of(const TreeModel &model, const BudgetHeader &header);
    // The same of a priced document (BudgetDocument::price): its top-level lines at the
    // amounts they come to.
    static BudgetSummary of(const BudgetDocument &document, const BudgetHeader &header);

    // What `rate` percent of `base` comes to, to the cent.
    static double percentOf(double base, double rate);
    // The contract price a PEM makes with these rates, GG and BI each to the cent.
    static double pecOf(double pem, double generalExpenses, double industrialProfit);
};
