#pragma once

#include <QWidget>

namespace Ui {
class FormBaseList;
}

// A list panel: a table over a row of five command buttons, which show their texts only
// when the panel is wider than 400 pixels.
class FormBaseList : public QWidget
{
    Q_OBJECT
public:
    explicit FormBaseList(QWidget *parent = nullptr);
    ~FormBaseList() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

    Ui::FormBaseList *ui;
};

// The company's budgets, in the right dock.
class FormBudgetList : public FormBaseList
{
    Q_OBJECT
public:
    explicit FormBudgetList(FormBaseList *parent = nullptr);
};

// Incoming invoices; not placed anywhere yet.
class formInvoiceInList : public FormBaseList
{
    Q_OBJECT
public:
    explicit formInvoiceInList(QWidget *parent = nullptr);
};
