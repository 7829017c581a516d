#include "picture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>

QByteArray encodePicture(const QImage &image, int maxSide)
{
    if (image.isNull())
        return QByteArray();
    QImage scaled = image;
    if (image.width() > maxSide || image.height() > maxSide)
        scaled = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    scaled.save(&buffer, "PNG");
    return bytes;
}

QByteArray encodePictureFile(const QString &file, int maxSide, QString *problem)
{
    const Picture picture = readPicture(file, maxSide);
    if (problem)
        *problem = picture.problem;
    return encodePicture(picture.image, maxSide);
}

Picture readPicture(const QString &file, int maxSide)
{
    Picture picture;
    const QString name = QFileInfo(file).fileName();
    if (!QFileInfo(file).isFile()) {
        picture.problem = QStringLiteral("No se encuentra el archivo «%1».").arg(file);
        return picture;
    }
    QImageReader reader(file);
    reader.setAutoTransform(true);
    if (!reader.canRead()) {
        picture.problem = QStringLiteral("«%1» no es una imagen que se pueda leer.").arg(name);
        return picture;
    }
    const QSize size = reader.size(); // from the file's header, nothing decoded yet
    if (size.isValid()) {
        const qint64 pixels = qint64(size.width()) * size.height();
        // JPEG decodes at an eighth, a quarter or a half of its size, and drawings are drawn
        // at the size asked for; the others go through every pixel they have (row by row or
        // whole), so their time, and for some their memory, grows with their size.
        const QByteArray format = reader.format();
        const bool scaledDecode =
            format == "jpeg" || format == "jpg" || format == "svg" || format == "svgz";
        const qint64 largest = scaledDecode ? largestScaledPicture : largestWholePicture;
        if (pixels > largest) {
            const QLocale spanish(QLocale::Spanish, QLocale::Spain);
            picture.problem =
                QStringLiteral("La imagen «%1» mide %2 × %3 píxeles: es demasiado grande para "
                               "un logotipo (hasta %4 millones de píxeles). Redúzcala y vuelva a "
                               "elegirla.")
                    .arg(name, spanish.toString(size.width()), spanish.toString(size.height()),
                         spanish.toString(largest / 1'000'000));
            return picture;
        }
        if (size.width() > maxSide || size.height() > maxSide)
            reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    }
    picture.image = reader.read();
    if (picture.image.isNull()) {
        picture.problem =
            QStringLiteral("No se puede leer la imagen «%1»: %2").arg(name, reader.errorString());
        return picture;
    }
    // Formats without a size in their header come whole.
    if (picture.image.width() > maxSide || picture.image.height() > maxSide)
        picture.image =
            picture.image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return picture;
}
