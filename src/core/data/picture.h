#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Pictures stored in the database (logos): re-encoded as PNG and scaled down so the longer
// side is at most `maxSide` pixels. An unreadable file or a null image gives no bytes.
QByteArray encodePicture(const QImage &image, int maxSide = 512);
QByteArray encodePictureFile(const QString &file, int maxSide = 512);
