#pragma once

#include "budgetdocument.h"

#include <QString>
#include <QStringList>
#include <QVector>

// Turning a code into budget lines: a composed element (or a chapter of a BC3 file) becomes a
// line whose children are its parts, each described the same way and a composed part expanded
// in turn. The budget form expands from the catalogue, the BC3 import from the file; the walk,
// its order and its guard against parts that contain themselves are this one function. The
// catalogue's Source is Expansion::CatalogueSource (core/data/cataloguesource.h); the BC3
// import has one over the file.
namespace Expansion {

// Parts nested deeper than this are taken as broken (a real one is a few levels deep).
inline constexpr int deepest = 256;

struct Part
{
    QString code;
    double quantity = 0.0; // in one unit of the line it is a part of
    int tag = -1; // the source's own mark for the part (the import: its decomposition line)
};

struct Line
{
    BudgetLine line;       // what the source says of the code; its children are in `parts`
    bool known = false;    // the source knows the code; if not, only code and quantity are set
    bool composed = false; // priced by its parts, not by a price of its own
    int tag = -1;          // the tag of the part it was made from
    QVector<Line> parts;

    // The line with its parts (known or not) as children, down the tree.
    BudgetLine toBudgetLine() const;
};

// Where the lines come from.
class Source
{
public:
    virtual ~Source() = default;
    // Describes `line.line` from its code (title, text, unit, type, price) and says whether it
    // is composed; false when the code is unknown (the line then keeps its code and quantity).
    virtual bool describe(Line &line) = 0;
    // The parts of a known composed line, in order.
    virtual QVector<Part> parts(const Line &line) = 0;
    // Called once a line's parts are expanded (for a composed line) or at once (otherwise).
    virtual void expanded(Line &line) { Q_UNUSED(line) }
    // A part that would contain itself (its code is already on `path`, the codes being
    // expanded, outermost first), or that is nested deeper than `deepest`: true keeps it as a
    // line with its code and quantity only, false leaves it out.
    virtual bool keepCircular(const Part &part, const QStringList &path) = 0;
};

// The line of `code` with `quantity`, described and expanded.
Line expand(const QString &code, double quantity, Source &source);

} // namespace Expansion
