#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

namespace cuadrix::test {

// What zbarimg (Debian's zbar-tools) reads in a picture file: the text of each QR code, in the
// order it reports them; none when it finds none. `ran` is false when zbarimg did not run.
QStringList decodeQrCodes(const QString &pictureFile, bool *ran = nullptr);

// The first page of a PDF as pdftoppm renders it at `dpi`, in shades of grey; a null image
// when it could not be rendered.
QImage renderFirstPage(const QString &pdfFile, int dpi);

// Where the QR codes' finder patterns (the three squares in its corners) are on a picture:
// each found where a row crosses dark, light, dark, light, dark in the proportions 1:1:3:1:1
// over at least a few rows, at least `minModule` pixels per module.
struct FinderPatterns
{
    int count = 0;
    // From the left of the leftmost pattern to the right of the rightmost, from the top of the
    // highest to the bottom of the lowest: the symbol without its quiet zone.
    QRect symbol;
};
FinderPatterns findFinderPatterns(const QImage &picture, int minModule);

} // namespace cuadrix::test
