#pragma once

#include <QMainWindow>

// The program's window. For now a plain window that shows the open company's name.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);

    void setCompany(const QString &name);
};
