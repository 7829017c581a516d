#pragma once

#include "core/budget/budgetadjust.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class TreeModel;

// "Ajustar presupuesto": a target for the material execution budget or the contract price,
// the chapters and kinds of lines whose prices may change; "Calcular" shows the figures before
// and after and how many prices change; "Aplicar" closes it accepted, with the plan to apply
// (BudgetAdjust::Plan), which the form applies to its model in one step.
class DialogAdjustBudget : public QDialog
{
    Q_OBJECT
public:
    DialogAdjustBudget(const TreeModel &model, const BudgetHeader &header,
                       QWidget *parent = nullptr);

    const BudgetAdjust::Plan &plan() const { return m_plan; }
    // The request as the dialog's fields make it; false, with the reason, when they do not.
    bool request(BudgetAdjust::Request *r, QString *why) const;
    void calculate();
    QString outcome() const;

private:
    const TreeModel &m_model;
    BudgetHeader m_header;
    BudgetAdjust::Plan m_plan;
    QRadioButton *m_pem;
    QRadioButton *m_pec;
    QLineEdit *m_target;
    QListWidget *m_chapters;
    QCheckBox *m_manpower;
    QCheckBox *m_materials;
    QCheckBox *m_others;
    QLabel *m_outcome;
    QPushButton *m_apply;
};
