/*
 * Keeps the tab bar, the stack and the category list in the same order, so one index means the
 * same category in all three. A tab change drives the stack through a signal; reordering or
 * removing in just one of them would show the wrong page.
 */
#include "saribbonbar.h"

#include "saribboncategory.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

SARibbonBar::SARibbonBar(QWidget *parent)
    : QFrame(parent)
    , m_top(new QHBoxLayout)
    , m_tabs(new SARibbonTabBar(this))
    , m_stack(new SARibbonStackedWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_top->setContentsMargins(0, 0, 0, 0);
    m_top->setSpacing(4);
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setFocusPolicy(Qt::NoFocus);
    m_top->addWidget(m_tabs);
    m_top->addStretch(1);
    layout->addLayout(m_top);
    m_stack->setFixedHeight(94);
    layout->addWidget(m_stack);
    connect(m_tabs, &QTabBar::currentChanged, m_stack, &QStackedWidget::setCurrentIndex);
}

void SARibbonBar::setApplicationButton(QAbstractButton *button)
{
    // Without this check, setting the same button again would delete it and then install the
    // dangling pointer. Null just removes the current button.
    if (m_applicationButton == button)
        return;
    delete m_applicationButton;
    m_applicationButton = button;
    if (button) {
        button->setParent(this);
        button->setObjectName("SARibbonApplicationButton");
        m_top->insertWidget(0, button);
    }
}

SARibbonCategory *SARibbonBar::addCategoryPage(const QString &title)
{
    auto *category = new SARibbonCategory(this);
    category->setCategoryName(title);
    addCategoryPage(category);
    return category;
}

void SARibbonBar::addCategoryPage(SARibbonCategory *category)
{
    // The page enters the stack before its tab exists, so an index announced by the tab bar
    // already has its page.
    category->setParent(m_stack);
    m_stack->addWidget(category);
    const int index = m_tabs->addTab(category->categoryName());
    m_categories.append(category);
    connect(category, &SARibbonCategory::categoryNameChanged, this,
            [this, category](const QString &name) {
                // The index is looked up at each rename, not captured.
                m_tabs->setTabText(m_categories.indexOf(category), name);
            });
    if (index == 0)
        m_tabs->setCurrentIndex(0);
}

SARibbonCategory *SARibbonBar::currentCategory() const
{
    return qobject_cast<SARibbonCategory *>(m_stack->currentWidget());
}

void SARibbonBar::setCurrentIndex(int index)
{
    // Goes through the tabs, whose signal then switches the stack.
    m_tabs->setCurrentIndex(index);
}
