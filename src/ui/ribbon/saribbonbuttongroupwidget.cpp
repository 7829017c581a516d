/*
 * Gives each action a small tool button in a tight row that stays at its size hint.
 */
#include "saribbonbuttongroupwidget.h"

#include "saribbontoolbutton.h"

#include <QAction>
#include <QHBoxLayout>

SARibbonButtonGroupWidget::SARibbonButtonGroupWidget(QWidget *parent)
    : QFrame(parent), m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
}

QToolButton *SARibbonButtonGroupWidget::addAction(QAction *action, Qt::ToolButtonStyle style,
                                                  QToolButton::ToolButtonPopupMode popupMode)
{
    // Qualified because this class's own addAction() hides QWidget's.
    QWidget::addAction(action);
    auto *button = new SARibbonToolButton(SARibbonToolButton::SmallButton, this);
    button->setDefaultAction(action);
    button->setToolButtonStyle(style);
    // Set after setDefaultAction(), which picks a popup mode itself for an action with a menu.
    button->setPopupMode(popupMode);
    button->setObjectName(action->objectName());
    m_layout->addWidget(button);
    return button;
}
