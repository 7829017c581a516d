#pragma once

#include <QStringList>

class QHeaderView;
class QWidget;

namespace cuadrix::test {

// The labels, boxes and buttons under `form` that show narrower than their text needs, each
// named with its text and widths ("comboSell «En venta» 120 < 155").
QStringList cutTexts(QWidget *form);

// The shown sections of `header` narrower than their heading ("Cantidad total 80 < 112").
QStringList cutHeadings(const QHeaderView *header);

// The height a shown window takes on a desktop's screen: its frame's, with a title bar of
// `titleBar` pixels where the platform draws none (the tests' offscreen one).
constexpr int titleBar = 40;
int screenHeight(const QWidget *window);

} // namespace cuadrix::test
