#pragma once

#include "core/export/sheettable.h"

#include <QString>

class QWidget;

// "Exportar a Excel" and "Exportar a CSV" of any table the windows show: the file asked for
// (the proposed name with the format's suffix), written whole or not at all, and the outcome
// told in a box.
namespace SheetExport {

enum class Format { Xlsx, Csv };

// The action's text: "Exportar a Excel", "Exportar a CSV".
QString title(Format format);
// ".xlsx", ".csv".
QString suffix(Format format);

// Asks where, writes `table` there in `format` and tells it. `baseName` is the proposed file
// name without its suffix. False when cancelled or not written (the error is told).
bool save(QWidget *parent, Format format, const SheetTable &table, const QString &baseName);

} // namespace SheetExport
