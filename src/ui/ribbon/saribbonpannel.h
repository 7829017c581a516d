#pragma once

#include "saribbonpannelitem.h"

#include <QFrame>
#include <QLabel>

class QAction;
class QGridLayout;
class SARibbonToolButton;

// The title of a panel, centred at its bottom.
class SARibbonPannelLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
};

// A group of commands inside a category: large actions take the whole height; smaller items
// stack in columns. Its title sits centred at the bottom.
class SARibbonPannel : public QFrame
{
    Q_OBJECT
public:
    explicit SARibbonPannel(const QString &title, QWidget *parent = nullptr);

    QString pannelName() const;
    void setPannelName(const QString &title);

    SARibbonToolButton *addLargeAction(QAction *action);
    SARibbonToolButton *addSmallAction(QAction *action);
    void addWidget(QWidget *widget, SARibbonPannelItem::RowProportion proportion);

    // The widgets of the panel, in the order they were added.
    QList<QWidget *> items() const { return m_items; }

private:
    void place(QWidget *widget, int span);

    QGridLayout *m_grid;
    SARibbonPannelLabel *m_title;
    QList<QWidget *> m_items;
    int m_column = 0;
    int m_usedRows = 0; // of the current column, out of sixRows
};
