/*
 * Describes catalogue elements to the document workspace: id, form class, and a factory making
 * each blank, titled form.
 */
#include "elementkind.h"

#include "formproduct.h"

DocumentKind elementKind()
{
    DocumentKind kind;
    kind.id = DocumentKinds::element;
    kind.form = &formProduct::staticMetaObject;
    kind.create = [] {
        auto *form = new formProduct(QString(), 0, nullptr);
        form->setWindowTitle(formProduct::tr("Nuevo elemento"));
        return form;
    };
    return kind;
}
