/*
 * Runs a caller's paint function on a QPdfWriter and delivers the result either as a file or as
 * bytes in memory.
 */
#include "pdffile.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QSaveFile>

namespace PdfFile {

bool write(const QString &file, const std::function<bool(QPdfWriter &)> &paint, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("No se ha podido guardar el PDF «%1»: %2").arg(file, why);
        return false;
    };
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return fail(out.errorString());
    {
        // The inner block destroys the writer, which finishes the PDF, before commit() puts the
        // file in place. Returning early skips commit(), so a file already there stays untouched.
        QPdfWriter writer(&out);
        writer.setCreator(QStringLiteral("cuadrix"));
        if (!paint(writer))
            return fail(QStringLiteral("no se puede dibujar el documento."));
    }
    if (!out.commit())
        return fail(out.errorString());
    return true;
}

QByteArray bytes(const std::function<bool(QPdfWriter &)> &paint, QString *error)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // Scoped for the same reason: the buffer is complete only once the writer is gone.
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("cuadrix"));
        if (!paint(writer)) {
            if (error)
                *error = QStringLiteral("No se ha podido hacer el PDF: no se puede dibujar el "
                                        "documento.");
            return QByteArray();
        }
    }
    return buffer.data();
}

} // namespace PdfFile
