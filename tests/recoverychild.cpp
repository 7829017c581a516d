// Not a test: the program tst_recovery kills. Under the test's name (its second argument, which
// names the data folder) it opens the company its first argument names in the window, as the
// program does, edits two budgets without saving them (recoveryrecipe.h)
// and, once the autosave has written both after the last change, writes "autoguardado", the
// cost and price each form shows and its session folder on its standard output; then it waits
// to be killed. Its data and settings folders are the test's (the environment it inherits).
#include "recoveryrecipe.h"

#include "ui/app/mapplication.h"
#include "ui/workspace/autosave.h"
#include "ui/workspace/mainwindow.h"

#include <QSet>
#include <QTextStream>

int main(int argc, char **argv)
{
    Q_INIT_RESOURCE(resources);
    if (argc < 3)
        return 2;
    QCoreApplication::setApplicationName(QString::fromLocal8Bit(argv[2]));
    MApplication app(argc, argv);
    MainWindow window;
    app.setMainWindow(&window);
    if (!app.openCompany(QString::fromLocal8Bit(argv[1])))
        return 3;
    Autosave *autosave = window.autosave();
    formBudget *fresh = window.createFormBudget();
    formBudget *stored = window.openBudget(QString::fromLatin1(RecoveryRecipe::storedCode));
    // The edits below are made before the event loop turns: every write is of both finished.
    QSet<QString> written;
    QObject::connect(autosave, &Autosave::written, &app, [&](const QString &path) {
        if (written.size() == 2)
            return;
        written.insert(path);
        if (written != QSet<QString>{autosave->fileOf(fresh), autosave->fileOf(stored)})
            return;
        QTextStream out(stdout);
        for (const double figure : {fresh->cost(), fresh->price(), stored->cost(), stored->price()})
            out << "autoguardado " << QString::number(figure, 'g', 17) << '\n';
        out << "sesion " << autosave->sessionFolder() << '\n';
        out.flush();
    });
    RecoveryRecipe::makeNewBudget(*fresh);
    RecoveryRecipe::editStoredBudget(*stored);
    return app.exec();
}
