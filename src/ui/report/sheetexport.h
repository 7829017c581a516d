#pragma once

#include "core/export/sheettable.h"

#include <QString>

class QWidget;

// "Exportar a Excel" and "Exportar a CSV" of any table the windows show: the file asked for
// (the proposed name with the format's suffix), written whole or not at all, and the outcome
// told in a box (`Prompts::saveToFile`). Its callers: the budget form (the budget as the form
// shows it, unsaved changes included), the element list's context menu, and the ribbon's small
// "Excel" and "CSV" beside "Exportar PDF" (`MainWindow::exportSpreadsheet`: the document in
// front when its kind answers them, or else the element list).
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
