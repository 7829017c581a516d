/*
 * Lays out a budget's summary as a chapter table above a column of figures, and fills both from a
 * finished BudgetSummary. No sum is worked out here: amounts come in through show(), and the two
 * percentages come in through setRates(). When the user edits a percentage, ratesChanged() goes
 * out without values; the listener reads generalExpenses() and industrialProfit(), and the amounts
 * on screen stay as they were until show() is called again with a new summary.
 */
#include "budgetsummaryview.h"

#include "core/base/money.h"
#include "core/base/numberwords.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// A right-aligned box for an amount. It is read-only, yet its text can still be selected and
// copied.
QLineEdit *figure(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setMinimumWidth(140);
    return edit;
}

// A percentage box. The spin box itself keeps values within 0 to 100 and rounds to two decimals,
// so setting 120 gives 100 and 13.456 gives 13.46; what is read back may differ from what was set.
QDoubleSpinBox *rate(QWidget *parent, const char *name)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setDecimals(2);
    box->setRange(0, 100);
    box->setSuffix(QStringLiteral(" %"));
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return box;
}
} // namespace

BudgetSummaryView::BudgetSummaryView(QWidget *parent)
    : QWidget(parent)
    , m_chapters(new QTableWidget(this))
    , m_gg(rate(this, "editGeneralExpenses"))
    , m_bi(rate(this, "editIndustrialProfit"))
    , m_pem(figure(this, "editPem"))
    , m_ggAmount(figure(this, "editGeneralExpensesAmount"))
    , m_biAmount(figure(this, "editIndustrialProfitAmount"))
    , m_pec(figure(this, "editPec"))
    , m_taxLabel(new QLabel(this))
    , m_tax(figure(this, "editContractTax"))
    , m_total(figure(this, "editContractTotal"))
    , m_words(new QLabel(this))
    , m_adjust(new QPushButton(tr("Ajustar presupuesto…"), this))
{
    setObjectName(QStringLiteral("budgetSummaryView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *box = new QGroupBox(tr("Resumen de presupuesto"), this);
    layout->addWidget(box);
    auto *grid = new QGridLayout(box);

    m_chapters->setObjectName(QStringLiteral("tableChapters"));
    m_chapters->setColumnCount(4);
    m_chapters->setHorizontalHeaderLabels({tr("Nº"), tr("Capítulo"), tr("Importe"), tr("%")});
    m_chapters->verticalHeader()->hide();
    m_chapters->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_chapters->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_chapters->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_chapters->setMinimumHeight(120);
    grid->addWidget(m_chapters, 0, 0, 1, 4);

    int row = 1;
    // Puts one labelled figure on the next grid row and moves `row` on, so the order of the calls
    // is the order on screen. Row 0 is taken by the chapter table, hence the start at 1. It
    // returns the label so that the total's can be made bold.
    auto add = [&](const QString &label, QWidget *rateBox, QLineEdit *amount) {
        auto *name = new QLabel(label, box);
        grid->addWidget(name, row, 0);
        if (rateBox)
            grid->addWidget(rateBox, row, 1);
        grid->addWidget(amount, row, 2);
        ++row;
        return name;
    };
    add(tr("Presupuesto de ejecución material (PEM)"), nullptr, m_pem);
    add(tr("Gastos generales"), m_gg, m_ggAmount);
    add(tr("Beneficio industrial"), m_bi, m_biAmount);
    add(tr("Presupuesto de ejecución por contrata (PEC)"), nullptr, m_pec);
    // Placed by hand because this label is a member: show() rewrites its text with the tax rate of
    // the summary.
    grid->addWidget(m_taxLabel, row, 0);
    grid->addWidget(m_tax, row, 2);
    ++row;
    QLabel *total = add(tr("Total"), nullptr, m_total);
    QFont bold = total->font();
    bold.setBold(true);
    total->setFont(bold);
    m_total->setFont(bold);
    m_words->setObjectName(QStringLiteral("labelTotalInWords"));
    m_words->setWordWrap(true);
    m_words->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(m_words, row++, 0, 1, 4);
    grid->addWidget(m_adjust, row, 0);
    m_adjust->setObjectName(QStringLiteral("buttonAdjust"));
    m_adjust->setToolTip(tr("Lleva el presupuesto a un importe de ejecución material o por "
                            "contrata, cambiando los precios de las líneas que elija"));
    // The spare width goes to the empty fourth column, so the figures stay together on the left
    // while the table and the words span all four.
    grid->setColumnStretch(3, 1);

    // Both boxes announce the same signal, so a listener does not learn which one moved and should
    // read both rates.
    for (QDoubleSpinBox *box : {m_gg, m_bi})
        connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
                &BudgetSummaryView::ratesChanged);
}

// The blockers silence both boxes until the function returns. Without them, loading a budget's
// rates would look like an edit by the user and emit ratesChanged(), possibly between the two
// assignments, with one rate still old.
void BudgetSummaryView::setRates(double generalExpenses, double industrialProfit)
{
    const QSignalBlocker a(m_gg), b(m_bi);
    m_gg->setValue(generalExpenses);
    m_bi->setValue(industrialProfit);
}

double BudgetSummaryView::generalExpenses() const
{
    return m_gg->value();
}

double BudgetSummaryView::industrialProfit() const
{
    return m_bi->value();
}

QString BudgetSummaryView::totalInWords() const
{
    return m_words->text();
}

// Fills the view; it does not make it visible. Its name hides QWidget::show() for calls made
// through this class. The percentage boxes are not touched, so new rates need setRates() as well.
void BudgetSummaryView::show(const BudgetSummary &s)
{
    m_summary = s;
    // Changing the row count drops surplus rows from an earlier, longer summary. In the rows that
    // stay, setItem() replaces and deletes the old items, and the table owns the new ones.
    m_chapters->setRowCount(s.chapters.size());
    for (int r = 0; r < s.chapters.size(); ++r) {
        const BudgetSummary::Chapter &c = s.chapters.at(r);
        const QString cells[] = {c.number, c.title, Money::format(c.amount),
                                 Money::number(c.share, 2) + QStringLiteral(" %")};
        for (int column = 0; column < 4; ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            // Columns 2 and 3 hold the amount and the share, aligned right like the figures below.
            if (column >= 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_chapters->setItem(r, column, item);
        }
    }
    // Sized after filling, since the widths depend on the new contents. Column 1 is left out
    // because it stretches over what remains.
    m_chapters->resizeColumnToContents(0);
    m_chapters->resizeColumnToContents(2);
    m_chapters->resizeColumnToContents(3);
    m_pem->setText(Money::format(s.pem));
    m_ggAmount->setText(Money::format(s.generalExpenses));
    m_biAmount->setText(Money::format(s.industrialProfit));
    m_pec->setText(Money::format(s.pec));
    m_taxLabel->setText(tr("IVA (%1)").arg(Money::percent(s.taxRate)));
    m_tax->setText(Money::format(s.tax));
    m_total->setText(Money::format(s.total));
    // Written from the same total as the figure above, so words and number cannot disagree on
    // which amount they state.
    m_words->setText(tr("Asciende el presupuesto a la expresada cantidad de %1.")
                         .arg(NumberWords::euros(s.total)));
}
