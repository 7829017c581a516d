#pragma once

#include "core/data/invoicedao.h"
#include "ui/widgets/formbaselist.h"

#include <QVector>

class FilterTableHeader;
class ListFilterModel;
class QComboBox;
class QStandardItemModel;

// The company's invoices in a dock (sharing the budgets' dock, hidden until "Lista de facturas"
// asks for it), newest first: number, date, client, base, total, what is due and paid, and their
// state, with a filter box under each heading like the other lists and a choice of all, unpaid or
// overdue ones. New opens a blank invoice; Edit opens the chosen one; Duplicate starts a draft with
// its lines; Delete removes a draft (an issued invoice is never deleted: it is rectified).
class formInvoiceInList : public FormBaseList
{
    Q_OBJECT
public:
    explicit formInvoiceInList(QWidget *parent = nullptr);

    QStandardItemModel *model() const { return m_model; }
    QComboBox *filterBox() const { return m_filter; }
    FilterTableHeader *filterHeader() const { return m_header; }
    // The stored id of the current row; 0 when none.
    int currentId() const;
    void selectId(int id);

public slots:
    void reload();
    void openCurrent();
    void duplicateCurrent();
    void deleteCurrent();

private:
    void applyFilters();

    QStandardItemModel *m_model;
    ListFilterModel *m_proxy;
    FilterTableHeader *m_header;
    QComboBox *m_filter;
    QVector<InvoiceDAO::Row> m_rows;
};
