#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QPdfWriter;

// A printed document written as a PDF file: through a QSaveFile, so the file is replaced only
// when the whole document was written.
namespace PdfFile {

// `paint` sets the writer's page and title and paints every page; false when it could not.
// False, with `error` in Spanish, when nothing was written.
bool write(const QString &file, const std::function<bool(QPdfWriter &)> &paint, QString *error);
// The same document in memory: its bytes, or empty with `error` in Spanish.
QByteArray bytes(const std::function<bool(QPdfWriter &)> &paint, QString *error);

} // namespace PdfFile
