#pragma once

#include <QString>
#include <QVector>

// The classes of catalogue elements (TYPE1 of ELEMENT, 0 to 5: CO composed, MT material, MO
// manpower, MQ machinery, SC subcontracted, OT other), shown in budgets and compositions as
// two-letter line-type codes with their labels and icons, the kinds (TYPE2: service or
// product), and the icons of budget lines (a percentage line's too). One table for every
// screen, filter and calculation that names them: the budget and composition models, the
// element list and its filter, the product form's lists, the summary's split into services and
// products.
struct ElementClass
{
    int type;      // the stored TYPE1
    QString code;  // line-type code
    QString label; // Spanish name
    QString icon;  // resource path in budget and composition trees; empty for none
    int kind;      // the kind it is by default: ElementClasses::Service or Product
};

namespace ElementClasses {

enum : int {
    Composed = 0,
    Material = 1,
    Manpower = 2,
    Machinery = 3,
    Subcontracted = 4,
    Other = 5
};

const QVector<ElementClass> &all();
// The line-type code of a class; empty for a class outside the table.
QString code(int type);
QString label(int type);
QString icon(int type);
// The element list's icon: the percentage sign for subcontracted work, none for others.
QString listIcon(int type);
// The class of a line-type code, -1 when none has it.
int fromCode(const QString &code);

// The line type of a percentage line (a share of the lines before it), which is no class.
inline constexpr char percentageLine[] = "%";
// The icon of a budget or composition line of that line type: its class's, the percentage
// sign for a percentage line, none otherwise.
QString lineIcon(const QString &lineType);

// TYPE2, the element's kind.
enum : int { Service = 0, Product = 1 };
QString kindLabel(int kind);
// The kind of a class: services are manpower and subcontracted work, products the rest.
int kindOf(int type);
// Whether a line of that line type is a service (manpower, subcontracted work).
bool isServiceLine(const QString &lineType);

} // namespace ElementClasses
