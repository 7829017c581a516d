/*
 * Sets the process-wide Qt state a run starts from (application version, default locale, Qt's
 * translations, log filter), with setUp before loadQtTexts because the latter picks its
 * translation by the default locale the former sets.
 */
#include "program.h"

#include <QProcessEnvironment>

#include "cuadrix/version.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>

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

void loadQtTexts()
{
    // The application object owns the translator, so it must exist by now. When no translation is
    // found nothing is installed, and Qt's texts stay as they are.
    auto *qtTexts = new QTranslator(QCoreApplication::instance());
    if (qtTexts->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
}

void quietTraces()
{
    QLoggingCategory::setFilterRules(QStringLiteral("cuadrix.*.debug=false"));
}

void quietLog()
{
    QLoggingCategory::setFilterRules(QStringLiteral("cuadrix.*.debug=false\n"
                                                    "cuadrix.*.info=false\n"
                                                    "cuadrix.*.warning=false"));
}

QString userName()
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString name = env.value(QStringLiteral("USER"), env.value(QStringLiteral("USERNAME")));
    return name.trimmed();
}

} // namespace Program
