#pragma once

#include <QString>
#include <QWidget>

class QPushButton;
class QTableWidget;

// A budget's certifications, as its form's "Certificaciones" tab lists them: number, date,
// period and amounts (of the period and to origin, at the material execution level), with
// "Nueva certificación", "Abrir" (or a double click) and "Borrar la última". It follows the
// budgets' changes. The budget form shows the tab once the budget is stored as accepted.
class CertificationList : public QWidget
{
    Q_OBJECT
public:
    explicit CertificationList(QWidget *parent = nullptr);

    void setBudget(const QString &budgetCode);
    QString budget() const { return m_budget; }
    void refresh();
    // The certification of the selected row; 0 for none.
    int selectedId() const;
    QTableWidget *table() const { return m_table; }
    int count() const;

signals:
    // The user asked for a new certification of the budget, or to open one.
    void newRequested(const QString &budgetCode);
    void openRequested(int id);

private:
    void removeLast();

    QString m_budget;
    QTableWidget *m_table = nullptr;
    QPushButton *m_open = nullptr;
    QPushButton *m_remove = nullptr;
};
