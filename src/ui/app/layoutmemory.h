#pragma once

#include <QString>

class QHeaderView;
class QSettings;

// What the user leaves of the window's layout (sizes, docks, the columns of each list and of the
// budget tree) is kept in the settings file and found again at the next start. The main window
// keeps its geometry and dock state under `window/geometry` and `window/state`
// (`MainWindow::saveLayout`, on close and before the docks are replaced); each header kept here
// goes under `columns/<key>-<count>` (the budget tree, the element, third-party, budget and
// invoice lists), by its number of columns too, so a state saved for another set of columns is
// never restored onto it.
namespace LayoutMemory {

// The program's settings file; null without the application object of ours.
QSettings *settings();

// Puts the header's sections (widths, order, hidden ones) as the user last left them under
// `key`, when they were, and keeps them there from now on, each change once the event loop
// has settled it. Call it once the header has its columns.
void keepColumns(QHeaderView *header, const QString &key);

} // namespace LayoutMemory
