#include "core/app/program.h"
#include "ui/app/mapplication.h"
#include "ui/app/stylesheet.h"
#include "ui/workspace/mainwindow.h"

int main(int argc, char **argv)
{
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
    const QStringList arguments = app.arguments().mid(1);
    for (const QString &argument : arguments) {
        if (!argument.startsWith(QLatin1Char('-'))) {
            window.offerImport(argument);
            break;
        }
    }
    return app.exec();
}
