#include "picture.h"

#include <QBuffer>
#include <QImageReader>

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

QByteArray encodePictureFile(const QString &file, int maxSide)
{
    QImageReader reader(file);
    reader.setAutoTransform(true);
    return encodePicture(reader.read(), maxSide);
}
