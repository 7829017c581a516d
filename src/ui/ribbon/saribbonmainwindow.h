#pragma once

#include <QMainWindow>

class SARibbonBar;

// Our own small ribbon kit. SARibbonMainWindow puts an SARibbonBar in the menu area; the bar is
// the application button and an SARibbonTabBar of categories over an SARibbonStackedWidget; an
// SARibbonCategory is a row of SARibbonPannels; a panel lays its items in columns of six
// sub-rows (a large action takes six, RowProportion Medium three, Small two) with its
// SARibbonPannelLabel title at the bottom; SARibbonButtonGroupWidget is a row of small icon
// buttons. Colours come only from the style sheet: the bar carries the property `ribbonTheme`
// (the theme's name) and the style sheets select on it.

// How the ribbon is coloured.
enum class SARibbonTheme {
    Plain = 0,      // the platform's own look
    Light = 1,      // a light grey ribbon
    StyleSheet = 2, // the colours of the application's style sheet
};

// A main window whose menu area is a ribbon bar.
class SARibbonMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit SARibbonMainWindow(QWidget *parent = nullptr, bool useRibbon = true,
                                Qt::WindowFlags flags = Qt::WindowFlags());

    SARibbonBar *ribbonBar() const { return m_ribbon; }
    void setRibbonTheme(SARibbonTheme theme);
    SARibbonTheme ribbonTheme() const { return m_theme; }

private:
    SARibbonBar *m_ribbon = nullptr;
    SARibbonTheme m_theme = SARibbonTheme::StyleSheet;
};
