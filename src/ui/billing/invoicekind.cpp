/*
 * Describes invoices to the workspace as a set of callbacks that create the form, name its record
 * and run its commands.
 */
#include "invoicekind.h"

#include "forminvoice.h"

DocumentKind invoiceKind()
{
    DocumentKind kind;
    kind.id = DocumentKinds::invoice;
    kind.form = &FormInvoice::staticMetaObject;
    kind.create = [] { return new FormInvoice(nullptr); };
    // An id of 0, a draft not yet stored, gives an empty string.
    kind.record = [](const formBase *form) {
        const int id = static_cast<const FormInvoice *>(form)->invoiceId();
        return id != 0 ? QString::number(id) : QString();
    };
    // The unchecked cast relies on create making only FormInvoice objects.
    auto invoice = [](formBase *form) { return static_cast<FormInvoice *>(form); };
    kind.commands = {
        {DocumentCommand::Print,
         [invoice](formBase *form) {
             invoice(form)->preview();
             return true;
         }},
        {DocumentCommand::ExportPdf,
         [invoice](formBase *form) { return invoice(form)->exportPdf(); }},
    };
    return kind;
}
