#pragma once

#include "core/budget/budgetsummary.h"

#include <QWidget>

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The budget's way to its contract price, in its "Resumen" tab: the chapters with their share,
// the material execution budget (PEM), general expenses and industrial profit (their rates
// edited here), the contract price (PEC), VAT and the total, also in words, as BudgetSummary
// works them out; its "Ajustar presupuesto…" button opens the adjustment (DialogAdjustBudget).
class BudgetSummaryView : public QWidget
{
    Q_OBJECT
public:
    explicit BudgetSummaryView(QWidget *parent = nullptr);

    void show(const BudgetSummary &summary);
    // The rates as the budget has them; setting them announces nothing.
    void setRates(double generalExpenses, double industrialProfit);
    double generalExpenses() const;
    double industrialProfit() const;
    const BudgetSummary &shown() const { return m_summary; }
    QString totalInWords() const;
    QPushButton *adjustButton() const { return m_adjust; }

signals:
    void ratesChanged();

private:
    BudgetSummary m_summary;
    QTableWidget *m_chapters;
    QDoubleSpinBox *m_gg;
    QDoubleSpinBox *m_bi;
    QLineEdit *m_pem;
    QLineEdit *m_ggAmount;
    QLineEdit *m_biAmount;
    QLineEdit *m_pec;
    QLabel *m_taxLabel;
    QLineEdit *m_tax;
    QLineEdit *m_total;
    QLabel *m_words;
    QPushButton *m_adjust;
};
