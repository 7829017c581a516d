/*
 * Answers lookups on a fixed table of element classes, by stored type number or by two-letter line
 * code. The by-number functions go through find, which bounds-checks the type and gives null
 * outside the table, so callers get an empty text or a default. Line-type functions first turn the
 * code into a type with fromCode.
 */
#include "elementclass.h"

#include <QCoreApplication>

namespace ElementClasses {

const QVector<ElementClass> &all()
{
    // Rows must stay in the order of the type values, since find uses the type as the position: 2
    // must be Manpower's row. Labels are translated once, at the first call, and keep that
    // language afterwards.
    static const QVector<ElementClass> classes = {
        {Composed, "CO", QCoreApplication::translate("ElementClasses", "Elemento compuesto"),
         ":/resources/icons/box.svg", Product},
        {Material, "MT", QCoreApplication::translate("ElementClasses", "Material"),
         ":/resources/icons/blocks.svg", Product},
        {Manpower, "MO", QCoreApplication::translate("ElementClasses", "Mano de obra"),
         ":/resources/icons/helmet.svg", Service},
        {Machinery, "MQ", QCoreApplication::translate("ElementClasses", "Maquinaria"),
         ":/resources/icons/gear.svg", Product},
        {Subcontracted, "SC", QCoreApplication::translate("ElementClasses", "Subcontratados"),
         QString(), Service},
        {Other, "OT", QCoreApplication::translate("ElementClasses", "Otro"), QString(), Product},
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

const char percentageIcon[] = ":/resources/icons/percentage.svg";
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
    // The list departs from the table here: subcontracted work has no icon there.
    if (type == Subcontracted)
        return QString::fromLatin1(percentageIcon);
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

QString lineIcon(const QString &lineType)
{
    // Tested first because "%" has no row: fromCode would give -1 and the icon would be empty.
    if (lineType == QLatin1String(percentageLine))
        return QString::fromLatin1(percentageIcon);
    return icon(fromCode(lineType));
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

int kindOf(int type)
{
    const ElementClass *c = find(type);
    // A type outside the table counts as a product.
    return c ? c->kind : Product;
}

bool isServiceLine(const QString &lineType)
{
    const int type = fromCode(lineType);
    return type >= 0 && kindOf(type) == Service;
}

} // namespace ElementClasses
