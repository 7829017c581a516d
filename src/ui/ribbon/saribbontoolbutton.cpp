/*
 * Fixes a ribbon button's icon size, text style and size policy once, at construction, from its
 * type.
 */
#include "saribbontoolbutton.h"

#include <QVariant>

SARibbonToolButton::SARibbonToolButton(ButtonType type, QWidget *parent)
    : QToolButton(parent), m_type(type)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    if (type == LargeButton) {
        setIconSize(QSize(32, 32));
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        setMinimumWidth(56);
    } else {
        setIconSize(QSize(16, 16));
        setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    // The type is also kept as a dynamic property, which style sheets can select on.
    setProperty("ribbonButtonType", QString(type == LargeButton ? "large" : "small"));
}
