/*
 * Picks the texts, the suffix and the writer for a format and leaves the dialogue with the user to
 * Prompts::saveToFile, which receives the writing step as a callback.
 */
#include "sheetexport.h"

#include "core/export/spreadsheets.h"
#include "ui/app/prompts.h"

#include <QCoreApplication>

namespace SheetExport {

// A free function has no tr(), so the translation context is named explicitly.
QString title(Format format)
{
    return format == Format::Xlsx ? QCoreApplication::translate("SheetExport", "Exportar a Excel")
                                  : QCoreApplication::translate("SheetExport", "Exportar a CSV");
}

QString suffix(Format format)
{
    return format == Format::Xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".csv");
}

bool save(QWidget *parent, Format format, const SheetTable &table, const QString &baseName)
{
    const QString filter =
        format == Format::Xlsx
            ? QCoreApplication::translate("SheetExport", "Libros de Excel (*.xlsx)")
            : QCoreApplication::translate("SheetExport", "Archivos CSV separados por «;» (*.csv)");
    // With the base name "Lista" and Csv the proposed name is "Lista.csv". The callback holds
    // `table` by reference and must not be kept beyond this call.
    return Prompts::saveToFile(
        parent, title(format), baseName + suffix(format), filter, suffix(format),
        [format, &table](const QString &file, QString *error) {
            return format == Format::Xlsx ? Spreadsheets::writeXlsx(table, file, error)
                                          : Spreadsheets::writeCsv(table, file, error);
        },
        QCoreApplication::translate("SheetExport", "Hoja de cálculo guardada en «%1»."));
}

} // namespace SheetExport
