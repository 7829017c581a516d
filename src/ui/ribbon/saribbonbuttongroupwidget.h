#pragma once

#include <QFrame>
#include <QToolButton>

class QAction;
class QHBoxLayout;

// A row of small icon buttons that belong together.
class SARibbonButtonGroupWidget : public QFrame
{
    Q_OBJECT
public:
    explicit SARibbonButtonGroupWidget(QWidget *parent = nullptr);

    // Adds a button for the action; returns the button.
    QToolButton *addAction(QAction *action, Qt::ToolButtonStyle style = Qt::ToolButtonIconOnly,
                           QToolButton::ToolButtonPopupMode popupMode = QToolButton::DelayedPopup);

private:
    QHBoxLayout *m_layout;
};
