#include "program.h"

#include "cuadrix/version.h"

#include <QCoreApplication>
#include <QLocale>

namespace Program {

QString version()
{
    return QStringLiteral(CUADRIX_VERSION);
}

void setUp()
{
    QCoreApplication::setApplicationVersion(version());
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
}

} // namespace Program
