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
    return app.exec();
}
