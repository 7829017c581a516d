/*
 * Expands a code into a tree by recursion, one call per line, asking the Source to describe each
 * and to list the parts of composed ones. A line's parts are finished before the line itself goes
 * to expanded().
 */
#include "expansion.h"

namespace Expansion {
namespace {
Line expandPart(const Part &part, Source &source, QStringList &path)
{
    Line l;
    l.line.code = part.code;
    l.line.quantity = part.quantity;
    l.tag = part.tag;
    l.known = source.describe(l);
    if (l.known && l.composed) {
        path.append(l.line.code);
        const QVector<Part> parts = source.parts(l);
        l.parts.reserve(parts.size());
        for (const Part &p : parts) {
            // The path holds the codes still open above this part, not all those seen, so the same
            // part may appear in two branches.
            if (path.contains(p.code) || path.size() > deepest) {
                if (source.keepCircular(p, path)) {
                    Line bare;
                    bare.line.code = p.code;
                    bare.line.quantity = p.quantity;
                    bare.tag = p.tag;
                    l.parts.append(bare);
                }
                continue;
            }
            l.parts.append(expandPart(p, source, path));
        }
        // Closes this code again, so that a later sibling may contain it.
        path.removeLast();
    }
    source.expanded(l);
    return l;
}
} // namespace

BudgetLine Line::toBudgetLine() const
{
    BudgetLine result = line;
    result.children.clear();
    result.children.reserve(parts.size());
    for (const Line &part : parts)
        result.children.append(part.toBudgetLine());
    return result;
}

Line expand(const QString &code, double quantity, Source &source)
{
    QStringList path;
    return expandPart({code, quantity, -1}, source, path);
}

} // namespace Expansion
