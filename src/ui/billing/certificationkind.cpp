/*
 * Describes certifications to the workspace as a set of stateless callbacks that create, identify
 * and run commands on their forms.
 */
#include "certificationkind.h"

#include "formcertification.h"

DocumentKind certificationKind()
{
    DocumentKind kind;
    kind.id = DocumentKinds::certification;
    kind.form = &formCertification::staticMetaObject;
    kind.create = [] { return new formCertification; };
    kind.record = [](const formBase *form) {
        // An unsaved form has no record to be found by.
        return form->isEditMode() ? form->documentCode() : QString();
    };
    kind.readBeforeTab = true;
    // The unchecked cast relies on receiving only forms of this kind.
    auto certification = [](formBase *form) { return static_cast<formCertification *>(form); };
    kind.commands = {
        {DocumentCommand::Print,
         [certification](formBase *form) {
             // printReport() has no result, so printing counts as done.
             certification(form)->printReport();
             return true;
         }},
        {DocumentCommand::ExportPdf,
         [certification](formBase *form) { return certification(form)->exportPdf(); }},
    };
    return kind;
}
