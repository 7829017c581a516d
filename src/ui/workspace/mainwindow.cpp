#include "mainwindow.h"

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName("MainWindow");
    setWindowTitle(QStringLiteral("cuadrix"));
    resize(1024, 700);
}

void MainWindow::setCompany(const QString &name)
{
    setWindowTitle(name);
}
