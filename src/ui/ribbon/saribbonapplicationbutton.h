#pragma once

#include <QPushButton>

// The button at the left end of the category tabs.
class SARibbonApplicationButton : public QPushButton
{
    Q_OBJECT
public:
    explicit SARibbonApplicationButton(QWidget *parent = nullptr);
};
