#pragma once

#include "core/budget/expansion.h"

// The catalogue's side of Expansion: the budget form turns a code into lines through it, and
// its "Recursos" tab breaks composed lines down with it (the BC3 import has the file's own
// Source). It reads through ElementDAO.

namespace Expansion {

// The open company's catalogue: an element's title, text, unit and class, a simple element's
// purchase price, a composed element's parts. An unknown code and a circular part are logged;
// the circular part stays as a line with its code and quantity.
class CatalogueSource : public Source
{
public:
    bool describe(Line &line) override;
    QVector<Part> parts(const Line &line) override;
    bool keepCircular(const Part &part, const QStringList &path) override;
};

} // namespace Expansion
