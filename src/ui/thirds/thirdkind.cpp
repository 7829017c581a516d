/*
 * Fills the descriptor that ties the third-party document id to formThird and builds its empty,
 * titled form.
 */
#include "thirdkind.h"

#include "formthird.h"

DocumentKind thirdKind()
{
    DocumentKind kind;
    kind.id = DocumentKinds::third;
    kind.form = &formThird::staticMetaObject;
    kind.create = [] {
        auto *form = new formThird(QString(), 0, nullptr);
        form->setWindowTitle(formThird::tr("Nuevo tercero"));
        return form;
    };
    return kind;
}
