#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

namespace cuadrix::test {

// A PNG whose header says it is `width` × `height` pixels while its pixels are those of a
// 4 × 4 picture: what a reader sees before it decodes anything, without the file (or the
// memory) a picture that large would take.
inline QByteArray pngClaiming(int width, int height)
{
    auto crc32 = [](const QByteArray &bytes) {
        quint32 crc = 0xFFFFFFFFu;
        for (const char byte : bytes) {
            crc ^= quint8(byte);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    auto bigEndian = [](quint32 value) {
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = char((value >> (24 - 8 * i)) & 0xFF);
        return bytes;
    };
    QImage small(4, 4, QImage::Format_RGB32);
    small.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "PNG");
    // The signature (8 bytes), then the IHDR chunk: its length (4), "IHDR" and 13 bytes that
    // begin with the width and the height, then its checksum (4).
    QByteArray header = png.mid(12, 17);
    header.replace(4, 4, bigEndian(quint32(width)));
    header.replace(8, 4, bigEndian(quint32(height)));
    return png.left(12) + header + bigEndian(crc32(header)) + png.mid(33);
}

// Writes a picture of one colour to `path` (its format from the file name); true when written.
inline bool writePicture(const QString &path, int width, int height, const QColor &color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image.save(path);
}

} // namespace cuadrix::test
