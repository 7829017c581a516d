#pragma once

#include <QMainWindow>

class SARibbonBar;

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
