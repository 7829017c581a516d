#include "program.h"

#include "cuadrix/version.h"

#include <QCoreApplication>
#include <QLocale>
#include <QLoggingCategory>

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

void quietTraces()
{
    QLoggingCategory::setFilterRules(QStringLiteral("cuadrix.*.debug=false"));
}

} // namespace Program
