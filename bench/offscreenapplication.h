#pragma once

#include <QApplication>

// The application object of a benchmark of screens: widgets without a display, with the
// embedded icons and style sheets.
class OffscreenApplication : public QApplication
{
public:
    OffscreenApplication(int &argc, char **argv)
        : QApplication((qputenv("QT_QPA_PLATFORM", "offscreen"), argc), argv)
    {
        Q_INIT_RESOURCE(resources);
    }
};
