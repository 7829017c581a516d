/*
 * Answers an expansion's questions from ElementDAO's reads: describe fills a line in from its
 * code, and parts lists the composition of that code as part codes with their amounts.
 */
#include "cataloguesource.h"

#include "elementdao.h"

#include "core/base/log.h"
#include "core/catalogue/elementclass.h"

namespace Expansion {

bool CatalogueSource::describe(Line &line)
{
    ElementDAO::ElementData e;
    if (!ElementDAO::read(line.line.code, e, ElementDAO::Fields::Line)) {
        qCInfo(lcBudget).noquote() << "Failed to read element:" << line.line.code;
        return false;
    }
    line.line.title = e.title;
    line.line.description = e.description;
    line.line.unit = e.unitId;
    line.line.type = ElementClasses::code(e.type);
    line.composed = e.type == ElementClasses::Composed;
    // A composed line keeps the unitPrice it came with; the purchase price is taken for the other
    // classes.
    if (!line.composed)
        line.line.unitPrice = e.purchasePrice;
    return true;
}

QVector<Part> CatalogueSource::parts(const Line &line)
{
    QVector<Part> result;
    for (const CompositionItem &item : ElementDAO::getComposition(line.line.code))
        result.append({item.elementCode, item.amount, -1});
    return result;
}

bool CatalogueSource::keepCircular(const Part &part, const QStringList &path)
{
    qCWarning(lcBudget).noquote() << "Composición circular o demasiado profunda: se detiene en"
                                  << part.code << "dentro de" << path.join(QStringLiteral(" > "));
    // True keeps the part as a line; a path of A and B is logged as "A > B".
    return true;
}

} // namespace Expansion
