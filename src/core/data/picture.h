#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Pictures stored in the database (logos): re-encoded as PNG and scaled down so the longer
// side is at most `maxSide` pixels. An unreadable file or a null image gives no bytes.
QByteArray encodePicture(const QImage &image, int maxSide = 512);
QByteArray encodePictureFile(const QString &file, int maxSide = 512, QString *problem = nullptr);

// A picture file read for keeping. Its size is read first: a file that is not a picture, or
// one too large to decode, is refused with `problem` saying why in Spanish; otherwise it is
// decoded straight to at most `maxSide` pixels on its longer side (formats that can decode
// at a smaller size do so; the others are decoded whole and then scaled).
struct Picture
{
    QImage image;
    QString problem;
    bool ok() const { return !image.isNull(); }
};
Picture readPicture(const QString &file, int maxSide = 512);

// The most pixels a picture may have when every one of them must be decoded, and when its
// format decodes at a smaller size (JPEG, drawings).
inline constexpr qint64 largestWholePicture = 25'000'000;
inline constexpr qint64 largestScaledPicture = 400'000'000;
