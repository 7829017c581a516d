/*
 * Puts a ribbon in the menu area and recolours it by theme; without a ribbon, the theme is only
 * remembered.
 */
#include "saribbonmainwindow.h"

#include "saribbonbar.h"

#include <QStyle>
#include <QVariant>

SARibbonMainWindow::SARibbonMainWindow(QWidget *parent, bool useRibbon, Qt::WindowFlags flags)
    : QMainWindow(parent, flags)
{
    if (!useRibbon)
        return;
    m_ribbon = new SARibbonBar(this);
    setMenuWidget(m_ribbon);
    setRibbonTheme(m_theme);
}

void SARibbonMainWindow::setRibbonTheme(SARibbonTheme theme)
{
    m_theme = theme;
    if (!m_ribbon)
        return;
    // The style sheet picks the colours by this property.
    static const char *const names[] = {"plain", "light", "stylesheet"};
    // The names follow the enum's values: StyleSheet is 2, "stylesheet".
    m_ribbon->setProperty("ribbonTheme", QString::fromLatin1(names[static_cast<int>(theme)]));
    QList<QWidget *> widgets = m_ribbon->findChildren<QWidget *>();
    widgets.prepend(m_ribbon);
    // Property selectors are not evaluated again by themselves, so each widget is repolished.
    for (QWidget *w : widgets) {
        w->style()->unpolish(w);
        w->style()->polish(w);
    }
}
