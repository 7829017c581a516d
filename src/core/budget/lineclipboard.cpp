/*
 * Writes budget lines to bytes and reads them back, and builds plain lines from spreadsheet text.
 * encode and decode share one layout through the recursive pair write and read: a header of mark,
 * layout number and count, then each line with its measurement rows and, after them, its children
 * in the same form. decode gives back all the lines or none.
 */
#include "lineclipboard.h"

#include "treemodel.h"

#include "core/base/money.h"

#include <QDataStream>
#include <QIODevice>
#include <QStringList>

namespace C = BudgetColumn;

namespace {
// What starts the data, and the layout of what follows.
constexpr quint32 magic = 0x43584c4e; // "CXLN"
constexpr quint16 layout = 1;
// Deeper than any budget: data that claims more is not ours.
constexpr int deepest = 64;

// The order and types here must match read field by field, as the stream carries no names. A
// change to one needs the other changed too, and a new layout number so that older data is
// refused.
void write(QDataStream &out, const BudgetLine &l)
{
    out << l.index << l.code << l.type << l.title << l.description << l.unit << l.quantity
        << l.unitPrice << l.profit << l.discount << l.tax << l.print;
    out << qint32(l.measures.size());
    for (const MeasureRow &m : l.measures) {
        out << qint32(m.kind) << m.comment;
        for (const auto &f : m.factors) {
            // Flag and value are both written even for a blank factor, so read can take the same
            // fields each time, and a typed 0 stays distinct from no factor.
            out << bool(f);
            out << (f ? *f : 0.0);
        }
    }
    out << qint32(l.children.size());
    for (const BudgetLine &child : l.children)
        write(out, child);
}

// Fills one line and, by recursion, those under it. Top lines come in at depth 0, so 64 levels
// under them are accepted and the next is refused. On false the line may be half filled, and the
// callers drop it.
bool read(QDataStream &in, BudgetLine *l, int depth)
{
    if (depth > deepest)
        return false;
    in >> l->index >> l->code >> l->type >> l->title >> l->description >> l->unit >> l->quantity >>
        l->unitPrice >> l->profit >> l->discount >> l->tax >> l->print;
    qint32 measures = 0;
    in >> measures;
    if (in.status() != QDataStream::Ok || measures < 0)
        return false;
    for (qint32 i = 0; i < measures && in.status() == QDataStream::Ok; ++i) {
        MeasureRow m;
        qint32 kind = 0;
        in >> kind >> m.comment;
        m.kind = kind;
        for (auto &f : m.factors) {
            bool given = false;
            double value = 0;
            in >> given >> value;
            if (given)
                f = value;
        }
        l->measures.append(m);
    }
    qint32 children = 0;
    in >> children;
    if (in.status() != QDataStream::Ok || children < 0)
        return false;
    for (qint32 i = 0; i < children; ++i) {
        BudgetLine child;
        if (!read(in, &child, depth + 1))
            return false;
        l->children.append(std::move(child));
    }
    return in.status() == QDataStream::Ok;
}
} // namespace

namespace LineClipboard {

QByteArray encode(const QVector<BudgetLine> &lines)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // Fixes how Qt types are coded whichever Qt runs; decode must set the same version.
    out.setVersion(QDataStream::Qt_5_15);
    out << magic << layout << qint32(lines.size());
    for (const BudgetLine &l : lines)
        write(out, l);
    return data;
}

bool decode(const QByteArray &data, QVector<BudgetLine> *lines)
{
    lines->clear();
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_5_15);
    quint32 start = 0;
    quint16 version = 0;
    qint32 count = 0;
    in >> start >> version >> count;
    if (in.status() != QDataStream::Ok || start != magic || version != layout || count < 0)
        return false;
    // Collected apart, so a failure in a later line leaves the caller's vector empty, not partly
    // filled.
    QVector<BudgetLine> decoded;
    for (qint32 i = 0; i < count; ++i) {
        BudgetLine l;
        if (!read(in, &l, 0))
            return false;
        decoded.append(std::move(l));
    }
    *lines = std::move(decoded);
    return true;
}

QVector<BudgetLine> fromText(const QString &text, const QVector<int> &columns, int *refused)
{
    QVector<BudgetLine> lines;
    int bad = 0;
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (const QString &row : normalized.split(QLatin1Char('\n'))) {
        // A row of tabs alone is blank too, since trimming removes tabs. The row is then split
        // untrimmed, so an empty first cell keeps its column.
        if (row.trimmed().isEmpty())
            continue;
        const QStringList cells = row.split(QLatin1Char('\t'));
        BudgetLine l;
        for (int i = 0; i < cells.size() && i < columns.size(); ++i) {
            const QString cell = cells.at(i).trimmed();
            double *number = nullptr;
            switch (columns.at(i)) {
            case C::Code:
                l.code = cell;
                break;
            case C::Title:
                l.title = cell;
                break;
            case C::Description:
                l.description = cell;
                break;
            case C::Unit:
                l.unit = cell;
                break;
            case C::Type:
                l.type = cell;
                break;
            case C::Quantity:
                number = &l.quantity;
                break;
            case C::UnitPrice:
                number = &l.unitPrice;
                break;
            case C::Profit:
                number = &l.profit;
                break;
            case C::Discount:
                number = &l.discount;
                break;
            default:
                break;
            }
            // An empty number cell is no error and keeps the new line's value. With columns Code
            // and Quantity, cells "A1" and "x" give code A1, an untouched quantity and one
            // refused.
            if (number && !cell.isEmpty()) {
                bool ok = false;
                const double value = Money::parse(cell, &ok);
                if (ok)
                    *number = value;
                else
                    ++bad;
            }
        }
        lines.append(l);
    }
    if (refused)
        *refused = bad;
    return lines;
}

} // namespace LineClipboard
