#pragma once

#include <QToolButton>

// A ribbon button: large (32-pixel icon above its text) or small (16-pixel icon).
class SARibbonToolButton : public QToolButton
{
    Q_OBJECT
public:
    enum ButtonType { LargeButton, SmallButton };

    explicit SARibbonToolButton(ButtonType type, QWidget *parent = nullptr);
    ButtonType buttonType() const { return m_type; }

private:
    ButtonType m_type;
};
