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
// A sub-command's standard error is its user's: a failure is told there once, by the command,
// with its cause. The log's own lines (the same failure in the driver's words, a company's
// upgrade, the reader's notes) stay out of it, as the traces do; QT_LOGGING_RULES
// ("cuadrix.*=true") still turns them on.
void quietLog();
// Who is using the program, as the system names them: what a saved record says saved it.
QString userName();

} // namespace Program
