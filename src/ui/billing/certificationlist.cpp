/*
 * Shows one budget's certifications in a table that is rebuilt from the database whenever the
 * budget is set, the budgets change or a removal is tried. Every cell carries its certification's
 * id, from which selectedId() answers and which lets a rebuild find the selection again. Opening
 * and creating are only signalled, for the owner to carry out; deleting the last one is done here,
 * after asking.
 */
#include "certificationlist.h"

#include "core/base/money.h"
#include "core/data/certificationdao.h"
#include "core/data/changes.h"
#include "ui/app/prompts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
QString shortDate(const QDate &date)
{
    // An invalid date becomes an empty text, which lets a period with just one of its days still
    // be shown.
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}
} // namespace

CertificationList::CertificationList(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *buttons = new QHBoxLayout;
    auto *add = new QPushButton(tr("Nueva certificación"), this);
    add->setObjectName(QStringLiteral("buttonNewCertification"));
    add->setToolTip(tr("Certificar lo ejecutado desde la última certificación"));
    m_open = new QPushButton(tr("Abrir"), this);
    m_open->setObjectName(QStringLiteral("buttonOpenCertification"));
    m_open->setToolTip(tr("Abrir la certificación elegida"));
    m_remove = new QPushButton(tr("Borrar la última"), this);
    m_remove->setObjectName(QStringLiteral("buttonRemoveCertification"));
    m_remove->setToolTip(tr("Borrar la última certificación, si no está facturada"));
    buttons->addWidget(add);
    buttons->addWidget(m_open);
    buttons->addWidget(m_remove);
    buttons->addStretch();
    layout->addLayout(buttons);
    m_table = new QTableWidget(0, 5, this);
    m_table->setObjectName(QStringLiteral("tableCertifications"));
    m_table->setHorizontalHeaderLabels(
        {tr("Nº"), tr("Fecha"), tr("Periodo"), tr("Importe del periodo"), tr("Importe a origen")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    // Each column as wide as its head and figures; the period takes the rest.
    for (int c : {0, 1, 3, 4})
        m_table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    // Stretching one column keeps the table filling its width without a horizontal scroll bar in
    // ordinary use.
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    layout->addWidget(m_table, 1);

    // The budget is read at the click, not at the connection, so the signal carries the one set
    // last.
    connect(add, &QPushButton::clicked, this, [this] { emit newRequested(m_budget); });
    connect(m_open, &QPushButton::clicked, this, [this] {
        // 0 means that no row is selected, so the button does nothing then.
        if (const int id = selectedId())
            emit openRequested(id);
    });
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this] {
        if (const int id = selectedId())
            emit openRequested(id);
    });
    connect(m_remove, &QPushButton::clicked, this, &CertificationList::removeLast);
    // Changes made in other tabs reach the table this way. With `this` as receiver, the connection
    // ends when the widget is destroyed.
    connect(Changes::instance(), &Changes::budgetsChanged, this, &CertificationList::refresh);
}

void CertificationList::setBudget(const QString &budgetCode)
{
    // Refreshes even when the code is the same, so setting it again rereads the list.
    m_budget = budgetCode;
    refresh();
}

int CertificationList::count() const
{
    return m_table->rowCount();
}

int CertificationList::selectedId() const
{
    const int row = m_table->currentRow();
    // The current row is -1 when the table is empty or nothing has been chosen.
    if (row < 0 || !m_table->item(row, 0))
        return 0;
    return m_table->item(row, 0)->data(Qt::UserRole).toInt();
}

void CertificationList::refresh()
{
    // Taken before the rows go, because emptying the table loses the current row.
    const int selected = selectedId();
    m_table->setRowCount(0);
    // With no budget the table stays empty and the database is not asked.
    if (m_budget.isEmpty())
        return;
    const QVector<CertificationDAO::Entry> entries = CertificationDAO::list(m_budget);
    m_table->setRowCount(entries.size());
    for (int r = 0; r < entries.size(); ++r) {
        const CertificationDAO::Entry &e = entries.at(r);
        // One valid day is enough to show the period, with the other side left blank; with
        // neither, the cell is empty.
        const QString period =
            e.periodFrom.isValid() || e.periodTo.isValid()
                ? tr("%1 – %2").arg(shortDate(e.periodFrom), shortDate(e.periodTo))
                : QString();
        const QStringList cells = {QString::number(e.number), shortDate(e.date), period,
                                   Money::format(e.periodAmount), Money::format(e.originAmount)};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            // The id goes in every cell, although selectedId() reads only the first column's.
            item->setData(Qt::UserRole, e.id);
            // The number and the two amounts are aligned right, so that their digits line up.
            if (c >= 3 || c == 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(r, c, item);
        }
        // Found by id, not by position, so the selection survives rows being added or removed. If
        // that certification is gone, nothing is selected again.
        if (e.id == selected)
            m_table->selectRow(r);
    }
    // Deleting acts on the last certification whatever row is selected, so it depends only on
    // there being one.
    m_remove->setEnabled(!entries.isEmpty());
}

void CertificationList::removeLast()
{
    // Read afresh instead of from the table, so the number asked about and the id deleted come
    // from the same current list. It counts on the list ending with the latest certification.
    const QVector<CertificationDAO::Entry> entries = CertificationDAO::list(m_budget);
    if (entries.isEmpty())
        return;
    const CertificationDAO::Entry &last = entries.last();
    const QMessageBox::StandardButton answer =
        Prompts::ask(this, {QMessageBox::Question, tr("Borrar certificación"),
                            tr("¿Borrar la certificación nº %1?").arg(last.number),
                            tr("Se borran sus cantidades y sus mediciones."),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No});
    if (answer != QMessageBox::Yes)
        return;
    QString problem;
    // The removal can still be refused after the user has agreed, and `problem` then says why.
    if (!CertificationDAO::remove(last.id, &problem))
        Prompts::warning(this, tr("Borrar certificación"),
                         tr("No se ha borrado la certificación. %1").arg(problem));
    // Done after a failure too, so the table shows what is really stored.
    refresh();
}
