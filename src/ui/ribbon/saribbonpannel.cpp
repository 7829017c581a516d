/*
 * Fills a six-row grid from top to bottom and then column by column. The add methods create or
 * adopt a widget and pass its row span to place(), which keeps the next free cell in m_column and
 * m_usedRows, so the order of the calls decides the layout.
 */
#include "saribbonpannel.h"

#include "saribbontoolbutton.h"

#include <QAction>
#include <QGridLayout>
#include <QVBoxLayout>

namespace {
// The panel's height is divided in six so halves and thirds fit exactly.
constexpr int sixRows = 6;

// Two medium items or three small ones fill a column; Large and None take all six rows.
int spanOf(SARibbonPannelItem::RowProportion proportion)
{
    switch (proportion) {
    case SARibbonPannelItem::Medium:
        return 3;
    case SARibbonPannelItem::Small:
        return 2;
    case SARibbonPannelItem::Large:
    case SARibbonPannelItem::None:
        break;
    }
    return sixRows;
}
} // namespace

SARibbonPannel::SARibbonPannel(const QString &title, QWidget *parent)
    : QFrame(parent), m_grid(new QGridLayout), m_title(new SARibbonPannelLabel(title, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 0);
    layout->setSpacing(0);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(2);
    m_grid->setVerticalSpacing(0);
    layout->addLayout(m_grid, 1);
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    m_title->setObjectName("pannelTitle");
    layout->addWidget(m_title);
    setWindowTitle(title);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);
}

QString SARibbonPannel::pannelName() const
{
    return m_title->text();
}

void SARibbonPannel::setPannelName(const QString &title)
{
    m_title->setText(title);
    setWindowTitle(title);
}

// Three small items go to rows 0, 2 and 4 of one column. After a medium and a small one, 5 rows
// are used, so another small one (5 + 2 > 6) starts the next column.
void SARibbonPannel::place(QWidget *widget, int span)
{
    if (m_usedRows + span > sixRows || span == sixRows) {
        // Moves on only from a partly filled column; a full one has already advanced below, and
        // skipping again would leave an empty column.
        if (m_usedRows > 0)
            ++m_column;
        m_usedRows = 0;
    }
    // A full-height widget fills its cell; lower ones keep their size at the left.
    m_grid->addWidget(widget, m_usedRows, m_column, span, 1,
                      span == sixRows ? Qt::Alignment() : Qt::AlignLeft | Qt::AlignVCenter);
    m_usedRows += span;
    if (m_usedRows >= sixRows) {
        ++m_column;
        m_usedRows = 0;
    }
    m_items.append(widget);
}

SARibbonToolButton *SARibbonPannel::addLargeAction(QAction *action)
{
    // Also lists the action among the panel's own actions.
    addAction(action);
    auto *button = new SARibbonToolButton(SARibbonToolButton::LargeButton, this);
    button->setDefaultAction(action);
    button->setObjectName(action->objectName());
    place(button, sixRows);
    return button;
}

SARibbonToolButton *SARibbonPannel::addSmallAction(QAction *action)
{
    addAction(action);
    auto *button = new SARibbonToolButton(SARibbonToolButton::SmallButton, this);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setObjectName(action->objectName());
    place(button, spanOf(SARibbonPannelItem::Small));
    return button;
}

void SARibbonPannel::addWidget(QWidget *widget, SARibbonPannelItem::RowProportion proportion)
{
    // Makes the panel the owner before the widget enters the grid.
    widget->setParent(this);
    place(widget, spanOf(proportion));
}
