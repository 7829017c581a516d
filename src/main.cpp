#include "core/base/program.h"
#include "core/cli/commandline.h"
#include "core/report/budgetreport.h"
#include "ui/app/mapplication.h"
#include "ui/app/stylesheet.h"
#include "ui/report/budgetreportdocument.h"
#include "ui/workspace/mainwindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {
// Whether the window has a display to open on: the platform named (QT_QPA_PLATFORM or
// -platform), or else X11's or Wayland's display. Without one Qt's default platform aborts.
bool hasDisplay(const QStringList &arguments)
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           arguments.contains(QStringLiteral("-platform"));
}
} // namespace

int main(int argc, char **argv)
{
    // A sub-command, the usage and the version run without a window: no display needed.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (CommandLine::isCommand(arguments)) {
        Program::quietLog();
        QTextStream out(stdout);
        QTextStream err(stderr);
        if (CommandLine::paints(arguments)) {
            // Painting a PDF needs Qt's painting, not a display.
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            // Qt's platform wants the session's runtime folder, which a script run by cron,
            // over ssh or in a container may not have: a private one of this run's own (0700,
            // removed at the end) stands in for it, where Qt would warn and make one in /tmp.
            std::unique_ptr<QTemporaryDir> runtime;
            if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
                runtime = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                          QStringLiteral("/cuadrix-XXXXXX"));
                if (runtime->isValid())
                    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
            }
            QGuiApplication app(argc, argv);
            Program::setUp();
            Program::loadQtTexts();
            return CommandLine::run(
                app.arguments(), out, err,
                [](const QString &code, const BudgetReport::Selection &selection, QString *error) {
                    BudgetReport report;
                    if (!BudgetReport::fromStored(code, &report, error, selection))
                        return QByteArray();
                    return BudgetReportDocument::pdf(report, error);
                });
        }
        QCoreApplication app(argc, argv);
        Program::setUp();
        Program::loadQtTexts();
        return CommandLine::run(app.arguments(), out, err);
    }

    if (!hasDisplay(arguments)) {
        std::fputs("cuadrix no puede abrir su ventana: no hay pantalla (ni DISPLAY ni "
                   "WAYLAND_DISPLAY).\nSus órdenes trabajan sin ella: «cuadrix --help» las "
                   "dice.\n",
                   stderr);
        return CommandLine::Failed;
    }

    Q_INIT_RESOURCE(resources);
    Program::quietTraces();
    MApplication app(argc, argv);
    app.setStyleSheet(readStyleSheet(defaultStyleSheet));

    MainWindow window;
    app.setMainWindow(&window);
    window.showAsLeft();
    app.listCompanies();
    // A BC3 file given to the program (a double click on it) is offered for import into the
    // company just chosen.
    const QStringList given = app.arguments().mid(1);
    for (const QString &argument : given) {
        if (!argument.startsWith(QLatin1Char('-'))) {
            window.offerImport(argument);
            break;
        }
    }
    return app.exec();
}
