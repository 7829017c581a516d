#pragma once

#include <QString>
#include <QStringList>

class QPagedPaintDevice;

// The producer's declaración responsable of this build of the program (Orden HAC/1177/2024,
// art. 13): the document of the repository (docs/declaracion-responsable.md), built in, with
// the system's name, identifier and version and the producer's name, tax code and address
// filled in, and when and where it is signed. "Acerca de cuadrix…" shows it, prints it and
// saves it as a PDF.
//
// CMake reads the document into the generated cuadrix/declaration.h (declaration.h.in), with
// what only whoever builds the program knows (CUADRIX_PRODUCER_ADDRESS,
// CUADRIX_DECLARATION_PLACE, CUADRIX_DECLARATION_DATE); its {{...}} marks are filled with the
// build's Records::software and Program::version(), and it is printed through a QTextDocument.
namespace Declaration {

// The document filled in, in Markdown.
QString markdown();
// What the build did not give of the producer's data, by name ("la dirección postal del
// productor"); empty when the declaration is complete.
QStringList missing();
// Prints it on `device` (a printer, a PDF writer), A4 pages.
void print(QPagedPaintDevice *device);
// Writes it as a PDF; false, with `error`, when the file cannot be written.
bool writePdf(const QString &file, QString *error);

} // namespace Declaration
