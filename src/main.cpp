/*
 * Chooses from the arguments, before any Qt application object exists, between a sub-command that
 * returns its exit code and the main window with its event loop. Each path builds one application
 * object of the kind it needs: QCoreApplication, QGuiApplication for a command that paints,
 * MApplication for the window. In the window path the companies are listed before exec(), so a
 * file to import is offered after that.
 */
#include "core/app/commandline.h"
#include "core/app/program.h"
#include "core/report/budgetreport.h"
#include "ui/app/mapplication.h"
#include "ui/app/stylesheet.h"
#include "ui/report/budgetreportdocument.h"
#include "ui/workspace/mainwindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    // A sub-command runs without a window: no display needed.
    QStringList arguments;
    // Converted by hand: QCoreApplication::arguments() needs an application object, and which one
    // to make is still undecided.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (CommandLine::isCommand(arguments)) {
        Program::quietTraces();
        QTextStream out(stdout);
        QTextStream err(stderr);
        if (CommandLine::paints(arguments)) {
            // Painting a PDF needs Qt's painting, not a display.
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            QGuiApplication app(argc, argv);
            Program::setUp();
            Program::loadQtTexts();
            return CommandLine::run(
                app.arguments(), out, err,
                [](const QString &code, const BudgetReport::Selection &selection,
                   const QString &file, QString *error) {
                    BudgetReport report;
                    // The PDF is written only when the report could be read.
                    return BudgetReport::fromStored(code, &report, error, selection) &&
                           BudgetReportDocument::writePdf(report, file, error);
                });
        }
        QCoreApplication app(argc, argv);
        Program::setUp();
        Program::loadQtTexts();
        return CommandLine::run(app.arguments(), out, err);
    }

    Q_INIT_RESOURCE(resources);
    Program::quietTraces();
    MApplication app(argc, argv);
    app.setStyleSheet(readStyleSheet(defaultStyleSheet));

    // Declared after `app`, so it is destroyed first, while the settings still exist.
    MainWindow window;
    app.setMainWindow(&window);
    window.showAsLeft();
    app.listCompanies();
    // A BC3 file given to the program (a double click on it) is offered for import into the
    // company just chosen.
    const QStringList given = app.arguments().mid(1);
    // Only the first argument without a leading dash counts.
    for (const QString &argument : given) {
        if (!argument.startsWith(QLatin1Char('-'))) {
            window.offerImport(argument);
            break;
        }
    }
    return app.exec();
}
