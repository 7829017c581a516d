#pragma once

#include <QDialog>

// "Acerca de cuadrix": the program's version (CMake's project version), the libraries it is
// built on with their licences, and where the companies' data lives.
class DialogAbout : public QDialog
{
    Q_OBJECT
public:
    explicit DialogAbout(QWidget *parent = nullptr);

    // What the dialog says, as plain lines.
    static QStringList lines();
};
