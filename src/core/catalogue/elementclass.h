#pragma once

#include <QString>
#include <QVector>

// The classes of catalogue elements (TYPE1 of ELEMENT), shown in budgets and compositions as
// two-letter line-type codes. One table for every screen that shows them.
struct ElementClass
{
    int type;      // the stored TYPE1
    QString code;  // line-type code
    QString label; // Spanish name
    QString icon;  // resource path in budget and composition trees; empty for none
};

namespace ElementClasses {

enum : int { Composed = 0, Material = 1, Manpower = 2, Machinery = 3, Subcontracted = 4, Other = 5 };

const QVector<ElementClass> &all();
// The line-type code of a class; empty for a class outside the table.
QString code(int type);
QString label(int type);
QString icon(int type);
// The element list's icon: the percentage sign for subcontracted work, none for others.
QString listIcon(int type);
// The class of a line-type code, -1 when none has it.
int fromCode(const QString &code);

// TYPE2, the element's kind.
enum : int { Service = 0, Product = 1 };
QString kindLabel(int kind);

} // namespace ElementClasses
