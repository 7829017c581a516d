/*
 * Describes budgets to the document workspace as a filled-in DocumentKind: how to make an empty
 * form, how to tell which stored budget a form shows, and which function runs for a command. The
 * commands are captureless lambdas that take a generic form, cast it to a budget form and pass the
 * work to that form, its resources view, the BC3 export or the invoicing. Their bool result tells
 * the caller whether the command went through. Both invoicing commands first pass the same check,
 * which lets through stored budgets without pending changes.
 */
#include "budgetkind.h"

#include "budgetbc3.h"
#include "formbudget.h"
#include "resourcesview.h"
#include "ui/app/prompts.h"
#include "ui/billing/budgetinvoices.h"
#include "ui/workspace/documentregistry.h"

#include <QInputDialog>

namespace {
// The cast is unchecked, so these commands must be run only on forms of this kind, such as the
// ones kind.create makes.
formBudget *budgetOf(formBase *form)
{
    return static_cast<formBudget *>(form);
}

// The code of the budget in `form` when it may be invoiced: stored, without unsaved changes
// (the invoice takes its stored amounts); empty, told why under `title`, otherwise.
QString invoiceable(formBudget *form, const QString &title)
{
    // A form that is not in edit mode has no stored budget behind it, the same test kind.record
    // uses to give an empty code.
    if (form->needsave() || !form->isEditMode()) {
        Prompts::information(form->window(), title,
                             formBudget::tr("Guarde el presupuesto antes de facturarlo: la "
                                            "factura toma sus importes guardados."));
        return QString();
    }
    return form->documentCode();
}

// Drafts an invoice for `percent` of the budget, 100.0 being the whole. It checks nothing about
// the form itself, so callers go through invoiceable() first. False when the form belongs to no
// registry.
bool invoice(formBase *form, double percent)
{
    DocumentRegistry *documents = DocumentRegistry::of(form);
    return documents &&
           BudgetInvoices::draft(form->window(), *documents, form->documentCode(), percent);
}
} // namespace

DocumentKind budgetKind()
{
    DocumentKind kind;
    kind.id = DocumentKinds::budget;
    kind.form = &formBudget::staticMetaObject;
    kind.create = [] {
        auto *form = new formBudget(QString(), 0, nullptr);
        form->setWindowTitle(formBudget::tr("Nuevo presupuesto"));
        return form;
    };
    // An empty code means the form stands for no stored budget yet.
    kind.record = [](const formBase *form) {
        return form->isEditMode() ? form->documentCode() : QString();
    };
    kind.commands = {
        // The documents chosen in a dialog, or the resources with their tab in front.
        {DocumentCommand::Print,
         [](formBase *form) {
             formBudget *budget = budgetOf(form);
             if (budget->resourcesInFront())
                 budget->resourcesView()->printReport();
             else
                 budget->chooseDocuments();
             return true;
         }},
        {DocumentCommand::ExportPdf,
         [](formBase *form) {
             // The resources view reports its own result; the document dialog counts as done once
             // it has been shown, whatever the user chose in it.
             formBudget *budget = budgetOf(form);
             if (budget->resourcesInFront())
                 return budget->resourcesView()->exportPdf();
             budget->chooseDocuments();
             return true;
         }},
        {DocumentCommand::ExportXlsx,
         [](formBase *form) {
             return budgetOf(form)->exportSpreadsheet(SheetExport::Format::Xlsx);
         }},
        {DocumentCommand::ExportCsv,
         [](formBase *form) {
             return budgetOf(form)->exportSpreadsheet(SheetExport::Format::Csv);
         }},
        {DocumentCommand::ExportBC3,
         [](formBase *form) { return BudgetBC3::exportForm(budgetOf(form)); }},
        {DocumentCommand::Invoice,
         [](formBase *form) {
             // The code is tested only for being empty, and && stops there, so a refused budget
             // never reaches the draft.
             return !invoiceable(budgetOf(form), formBudget::tr("Facturar presupuesto"))
                         .isEmpty() &&
                    invoice(form, 100.0);
         }},
        {DocumentCommand::InvoiceAdvance,
         [](formBase *form) {
             const QString title = formBudget::tr("Anticipo");
             if (invoiceable(budgetOf(form), title).isEmpty())
                 return false;
             bool ok = false;
             // Starts at 30 and accepts 0.01 to 100 with two decimals. A cancelled dialog also
             // returns 30, so `ok` is what tells the two apart.
             const double percent = QInputDialog::getDouble(
                 form->window(), title,
                 formBudget::tr("Porcentaje del precio del presupuesto que se factura:"), 30.0,
                 0.01, 100.0, 2, &ok);
             return ok && invoice(form, percent);
         }},
    };
    return kind;
}
