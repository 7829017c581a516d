#pragma once

#include <QStringList>

class QWidget;

namespace cuadrix::test {

// The labels, boxes and buttons under `form` that show narrower than their text needs, each
// named with its text and widths ("comboSell «En venta» 120 < 155").
QStringList cutTexts(QWidget *form);

} // namespace cuadrix::test
