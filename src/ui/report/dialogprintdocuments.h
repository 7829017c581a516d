#pragma once

#include "core/report/budgetreport.h"

#include <QDialog>

#include <optional>

class QButtonGroup;
class QCheckBox;
class QPushButton;
class QRadioButton;

// "Imprimir / Exportar PDF": which documents of the set to deliver (the measurements, the two
// price tables, the budget and its summary, in their printed order), how much of the long
// texts the budget prints and whether it carries the measurement sheets, and what to do with
// them: a preview to print from, or a PDF file. It starts at the set last chosen for the open
// company, and remembers the set it is left with (the setting `printDocuments/<company>`).
class DialogPrintDocuments : public QDialog
{
    Q_OBJECT
public:
    enum class Action { None, Preview, ExportPdf };

    explicit DialogPrintDocuments(QWidget *parent = nullptr);

    // What was chosen; the action is None until the dialog was accepted with one.
    BudgetReport::Selection selection() const;
    void setSelection(const BudgetReport::Selection &selection);
    Action action() const { return m_action; }

    // Shows the dialog: the chosen set and what to do with it, or nothing when cancelled.
    static std::optional<BudgetReport::Selection> ask(QWidget *parent, Action *action);

    // The set last chosen for the open company (the budget alone when none was).
    static BudgetReport::Selection remembered();
    static void remember(const BudgetReport::Selection &selection);

private:
    void finish(Action action);

    QCheckBox *m_documents[BudgetReport::documentCount] = {};
    QRadioButton *m_texts[3] = {};
    QButtonGroup *m_textGroup = nullptr;
    QCheckBox *m_sheets = nullptr;
    Action m_action = Action::None;
};
