#include "elementclass.h"

#include <QCoreApplication>

namespace ElementClasses {

const QVector<ElementClass> &all()
{
    static const QVector<ElementClass> classes = {
        {Composed, "CO", QCoreApplication::translate("ElementClasses", "Elemento compuesto"),
         ":/resources/icons/box.svg"},
        {Material, "MT", QCoreApplication::translate("ElementClasses", "Material"),
         ":/resources/icons/blocks.svg"},
        {Manpower, "MO", QCoreApplication::translate("ElementClasses", "Mano de obra"),
         ":/resources/icons/helmet.svg"},
        {Machinery, "MQ", QCoreApplication::translate("ElementClasses", "Maquinaria"),
         ":/resources/icons/gear.svg"},
        {Subcontracted, "SC", QCoreApplication::translate("ElementClasses", "Subcontratados"),
         QString()},
        {Other, "OT", QCoreApplication::translate("ElementClasses", "Otro"), QString()},
    };
    return classes;
}

namespace {
const ElementClass *find(int type)
{
    if (type < 0 || type >= all().size())
        return nullptr;
    return &all().at(type);
}
} // namespace

QString code(int type)
{
    const ElementClass *c = find(type);
    return c ? c->code : QString();
}

QString label(int type)
{
    const ElementClass *c = find(type);
    return c ? c->label : QString();
}

QString icon(int type)
{
    const ElementClass *c = find(type);
    return c ? c->icon : QString();
}

QString listIcon(int type)
{
    if (type == Subcontracted)
        return QStringLiteral(":/resources/icons/percentage.svg");
    if (type == Other)
        return QString();
    return icon(type);
}

int fromCode(const QString &code)
{
    for (const ElementClass &c : all()) {
        if (c.code == code)
            return c.type;
    }
    return -1;
}

QString kindLabel(int kind)
{
    switch (kind) {
    case Service:
        return QCoreApplication::translate("ElementClasses", "Servicio");
    case Product:
        return QCoreApplication::translate("ElementClasses", "Producto");
    default:
        return QString();
    }
}

} // namespace ElementClasses
