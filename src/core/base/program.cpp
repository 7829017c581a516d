/*
 * Sets the process-wide Qt state of a run (version, locale, Qt's translations, log filter) and
 * finds the user's name, first in the environment and then among the system's accounts.
 */
#include "program.h"

#include <QProcessEnvironment>

#include "cuadrix/version.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>

#include <pwd.h>
#include <unistd.h>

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
    // The file is chosen by the default locale, so setUp must have run; the application object
    // must exist too, as it owns the translator.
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
    // setFilterRules replaces the rules of an earlier call, so the debug rule of quietTraces is
    // repeated here.
    QLoggingCategory::setFilterRules(QStringLiteral("cuadrix.*.debug=false\n"
                                                    "cuadrix.*.info=false\n"
                                                    "cuadrix.*.warning=false"));
}

QString userName()
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString name =
        env.value(QStringLiteral("USER"), env.value(QStringLiteral("USERNAME"))).trimmed();
    // A session without USER (a service, cron, a container) still has an account: its name from
    // the system's user database.
    if (name.isEmpty()) {
        // A user id without an entry gives null and the name stays empty. The text is copied at
        // once because getpwuid may reuse its buffer.
        if (const passwd *account = getpwuid(getuid()))
            name = QString::fromLocal8Bit(account->pw_name).trimmed();
    }
    return name;
}

} // namespace Program
