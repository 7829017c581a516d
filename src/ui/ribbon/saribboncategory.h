/*
 * Holds a row of panels and a name kept as the window title, which the ribbon bar copies to the
 * tab.
 */
#pragma once

#include <QFrame>
#include <QList>

class QHBoxLayout;
class SARibbonPannel;

// One tab of the ribbon: a row of panels.
class SARibbonCategory : public QFrame
{
    Q_OBJECT
public:
    explicit SARibbonCategory(QWidget *parent = nullptr);

    QString categoryName() const { return windowTitle(); }
    void setCategoryName(const QString &name);

    SARibbonPannel *addPannel(const QString &title);
    void addPannel(SARibbonPannel *pannel);
    QList<SARibbonPannel *> pannelList() const { return m_pannels; }

signals:
    // Emitted at each setCategoryName(), even when the name is unchanged.
    void categoryNameChanged(const QString &name);

private:
    QHBoxLayout *m_layout;
    QList<SARibbonPannel *> m_pannels;
};
