#pragma once

#include "ui/widgets/formbaselist.h"

class QStandardItemModel;

// The company's budgets, newest first, in a dock: open, new, duplicate, delete, and
// export as BC3 (a sixth button and the table's context menu).
class FormBudgetList : public FormBaseList
{
    Q_OBJECT
public:
    explicit FormBudgetList(FormBaseList *parent = nullptr);

    QStandardItemModel *model() const { return m_model; }
    QPushButton *exportButton() const { return m_export; }
    // The code of the current row; empty when none.
    QString currentCode() const;
    void selectCode(const QString &code);

public slots:
    void reload();
    void openCurrent();
    void duplicateCurrent();
    void deleteCurrent();
    void exportCurrent();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QStandardItemModel *m_model;
    QPushButton *m_export;
};
