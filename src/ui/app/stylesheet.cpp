/*
 * Reads the resource whole and cuts it at any zero byte before decoding what is left.
 */
#include "stylesheet.h"

#include <QFile>

QString readStyleSheet(const QString &resourcePath)
{
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = file.readAll();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}
