/*
 * Lines panels up from the left and announces name changes so that the tab can follow.
 */
#include "saribboncategory.h"

#include "saribbonpannel.h"

#include <QHBoxLayout>

SARibbonCategory::SARibbonCategory(QWidget *parent)
    : QFrame(parent), m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->setSpacing(0);
    // addPannel() inserts at count() - 1, so this stretch must stay last: the first panel goes to
    // index 0, the second to 1.
    m_layout->addStretch(1);
}

void SARibbonCategory::setCategoryName(const QString &name)
{
    setWindowTitle(name);
    emit categoryNameChanged(name);
}

SARibbonPannel *SARibbonCategory::addPannel(const QString &title)
{
    auto *pannel = new SARibbonPannel(title, this);
    addPannel(pannel);
    return pannel;
}

void SARibbonCategory::addPannel(SARibbonPannel *pannel)
{
    pannel->setParent(this);
    // Panels go before the closing stretch.
    m_layout->insertWidget(m_layout->count() - 1, pannel);
    m_pannels.append(pannel);
}
