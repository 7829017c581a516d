#pragma once

#include "core/fiebdc/bc3export.h"

#include <QString>

class QWidget;
class formBudget;

// "Exportar BC3" of a budget: what is exported is what is stored, so a budget never saved is
// saved first or not at all, and one with unsaved changes is saved first, exported as last
// saved, or left alone, as the user says.
namespace BudgetBC3 {
// The file filter of BC3 files, for the file dialogs.
QString fileFilter();
// The proposed name of a budget's BC3 file: code and title, without the characters file
// systems refuse, and ".bc3".
QString proposedName(const QString &code, const QString &title);
// What the user is told once a budget is exported to `path`.
QString exportedText(const QString &path, const BC3Export::Summary &summary);
// The budget of `form` as a BC3 file the user chooses. False when nothing was written.
bool exportForm(formBudget *form);
// The stored budget `code` as a BC3 file the user chooses, asked over `parent`; `open` is its
// form when it is open (its unsaved changes are settled first). False when nothing was written.
bool exportStored(QWidget *parent, const QString &code, formBudget *open);
} // namespace BudgetBC3
