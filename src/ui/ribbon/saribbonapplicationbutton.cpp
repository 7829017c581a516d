/*
 * Makes the button flat, unfocusable and no wider than its size hint.
 */
#include "saribbonapplicationbutton.h"

SARibbonApplicationButton::SARibbonApplicationButton(QWidget *parent) : QPushButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setFlat(true);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}
