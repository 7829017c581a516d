#pragma once

#include <QString>

// What the program says about itself and sets up before anything else, with or without a
// window.
namespace Program {

// "0.2", as CMake's project version gives it.
QString version();
// On the application object: its version (QCoreApplication::applicationVersion) and the
// Spanish locale as the default, so number texts read and show "1.234,50".
void setUp();
// Qt's own texts (message box buttons, dialogs, a command line's help) in Spanish, when the
// system has Qt's translations.
void loadQtTexts();
// The program's own traces (debug messages of the cuadrix.* categories) are for developers:
// a normal run does not print them. QT_LOGGING_RULES still turns them on.
void quietTraces();
// Who is using the program, as the system names them: what a saved record says saved it.
QString userName();

} // namespace Program
