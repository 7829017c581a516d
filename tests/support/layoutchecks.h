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

} // namespace cuadrix::test
