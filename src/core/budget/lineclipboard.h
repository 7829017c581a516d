#pragma once

#include "budgetdocument.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// Budget lines on the clipboard: whole (codes, texts, quantities, prices, the lines under
// them and their measurement sheets) in the program's own format, so they can be pasted into
// any budget; and lines typed in a spreadsheet, one per row of tab-separated text. The
// program's format is a QDataStream that starts with a mark and a layout number, so data
// that is not ours, or of another layout, is refused rather than misread.
namespace LineClipboard {

// The clipboard format of whole lines.
inline constexpr char mimeType[] = "application/x-cuadrix-lines";

QByteArray encode(const QVector<BudgetLine> &lines);
// False (and `lines` left empty) for data that is not lines in this format.
bool decode(const QByteArray &data, QVector<BudgetLine> *lines);

// Lines from tab-separated text, one per non-empty row, its cells read as `columns` say
// (BudgetColumn values, in order; a cell past them is ignored). Code, title, description,
// unit and type are taken as texts; quantity, unit price, profit and discount as numbers with
// a decimal comma or point ("1.234,5", "12.5", " €" and "%" ignored). Other columns (numbers,
// totals) are left for the budget to work out. A number that does not read is counted in
// `refused` and left as a new line has it.
QVector<BudgetLine> fromText(const QString &text, const QVector<int> &columns,
                             int *refused = nullptr);

} // namespace LineClipboard
