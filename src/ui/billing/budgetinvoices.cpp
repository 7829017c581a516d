/*
 * Turns a stored budget into a draft invoice by passing it through checks before any tab exists:
 * the budget must load, and if it already has invoices or certifications the user must agree to
 * another. Only then is an invoice tab created and filled, so a refusal leaves no empty tab
 * behind.
 */
#include "budgetinvoices.h"

#include "core/billing/invoicedrafts.h"
#include "core/data/budgetdao.h"
#include "core/data/certificationdao.h"
#include "core/data/invoicedao.h"
#include "forminvoice.h"
#include "ui/app/prompts.h"
#include "ui/workspace/documentregistry.h"

#include <QCoreApplication>
#include <QDate>
#include <QStringList>

namespace {
QString tr(const char *text)
{
    // Free functions have no class to give a translation context, so it is named here.
    return QCoreApplication::translate("BudgetInvoices", text);
}
} // namespace

FormInvoice *BudgetInvoices::draft(QWidget *parent, DocumentRegistry &documents,
                                   const QString &code, double percent)
{
    BudgetDocument budget;
    // An empty code is turned away before the load, which also fills `budget` for the draft below.
    if (code.isEmpty() || !BudgetDAO::load(code, budget)) {
        Prompts::warning(parent, tr("Facturar presupuesto"),
                         tr("Guarde el presupuesto antes de facturarlo."));
        return nullptr;
    }
    const int invoices = InvoiceDAO::ofBudget(code).size();
    const int certifications = CertificationDAO::count(code);
    if (invoices > 0 || certifications > 0) {
        // Two invoices and one certification read "2 facturas y una certificación".
        QStringList has;
        if (invoices > 0)
            has << (invoices == 1 ? tr("una factura") : tr("%1 facturas").arg(invoices));
        if (certifications > 0)
            has << (certifications == 1 ? tr("una certificación")
                                        : tr("%1 certificaciones").arg(certifications));
        // No is the default, and whatever is not Yes stops here.
        if (Prompts::ask(parent,
                         {QMessageBox::Question, tr("Facturar presupuesto"),
                          tr("El presupuesto «%1» ya tiene %2. ¿Hacer otra factura de él?")
                              .arg(code, has.join(tr(" y "))),
                          tr("Una obra que se certifica se factura por sus certificaciones."),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No}) != QMessageBox::Yes)
            return nullptr;
    }
    const QDate today = QDate::currentDate();
    auto *form = qobject_cast<FormInvoice *>(documents.create(DocumentKinds::invoice));
    // Null as well when what was created is not a FormInvoice.
    if (!form)
        return nullptr;
    // 100 or more invoices the whole budget; 30 makes an advance of 30 %.
    form->startFrom(percent >= 100.0 ? InvoiceDrafts::fromBudget(budget, today)
                                     : InvoiceDrafts::advance(budget, percent, today));
    return form;
}
