#pragma once

#include <QFrame>
#include <QList>
#include <QStackedWidget>
#include <QTabBar>

class QAbstractButton;
class QHBoxLayout;
class SARibbonCategory;

// The category tabs of the ribbon.
class SARibbonTabBar : public QTabBar
{
    Q_OBJECT
public:
    using QTabBar::QTabBar;
};

// The strip under the tabs that shows the current category's panels.
class SARibbonStackedWidget : public QStackedWidget
{
    Q_OBJECT
public:
    using QStackedWidget::QStackedWidget;
};

// The ribbon: the application button and the category tabs over the current category.
class SARibbonBar : public QFrame
{
    Q_OBJECT
public:
    explicit SARibbonBar(QWidget *parent = nullptr);

    QAbstractButton *applicationButton() const { return m_applicationButton; }
    // Installs the button at the left of the tabs; the bar takes it over.
    void setApplicationButton(QAbstractButton *button);

    SARibbonCategory *addCategoryPage(const QString &title);
    void addCategoryPage(SARibbonCategory *category);
    QList<SARibbonCategory *> categoryPages() const { return m_categories; }
    SARibbonCategory *currentCategory() const;
    void setCurrentIndex(int index);

    SARibbonTabBar *ribbonTabBar() const { return m_tabs; }

private:
    QHBoxLayout *m_top;
    QAbstractButton *m_applicationButton = nullptr;
    SARibbonTabBar *m_tabs;
    SARibbonStackedWidget *m_stack;
    QList<SARibbonCategory *> m_categories;
};
