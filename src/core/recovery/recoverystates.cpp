/*
 * Turns the state of each kind of form into bytes and back. An encode and its decode walk the same
 * fields in the same order, since nothing in the bytes names a field: what one writes, the other
 * must read at the same place and width. A decode checks the start, fills a local state, asks that
 * the bytes end exactly there, and only then moves the result out, so the caller's state is
 * untouched on failure. Few reads are checked one by one, because QDataStream keeps its first
 * error and the later checks see it.
 */
#include "recoverystates.h"

#include <QDataStream>
#include <QIODevice>

#include <optional>

namespace Recovery {
namespace {
// What starts each state, and the layout of what follows.
constexpr quint32 budgetMark = 0x43585042;        // "CXPB"
constexpr quint32 elementMark = 0x43584545;       // "CXEE"
constexpr quint32 invoiceMark = 0x43584649;       // "CXFI"
constexpr quint32 certificationMark = 0x43584343; // "CXCC"
constexpr quint16 layout = 1;
// An invoice's state from layout 2 on also holds the client's other identification, the kind
// of rectification, the regime and each exempt line's cause; one of layout 1 reads without them.
constexpr quint16 invoiceLayout = 2;

// A flag and a number in either case, so an empty value takes the same room as a given one and
// stays apart from a given zero: empty goes out as false and 0.0, zero as true and 0.0.
QDataStream &operator<<(QDataStream &out, const std::optional<double> &value)
{
    return out << bool(value) << value.value_or(0.0);
}

QDataStream &operator>>(QDataStream &in, std::optional<double> &value)
{
    bool given = false;
    double number = 0;
    in >> given >> number;
    // The flag decides, not the number. When the data runs out, Qt leaves both at zero, so the
    // value comes out empty and the stream's status tells the failure.
    value = given ? std::optional<double>(number) : std::nullopt;
    return in;
}

// The enum goes out as 32 bits whatever type lies under it. The bytes hold the enumerator's
// number, so renumbering an enum written this way changes what bytes already stored mean.
template<typename Enum> void writeEnum(QDataStream &out, Enum value)
{
    out << qint32(value);
}

// Counterpart of writeEnum: the 32 bits go into a plain integer first, since reading straight into
// the enum would tie the layout to its size.
template<typename Enum> void readEnum(QDataStream &in, Enum *value)
{
    qint32 number = 0;
    in >> number;
    *value = static_cast<Enum>(number);
}

QDataStream &start(QDataStream &out, quint32 mark, quint16 version = layout)
{
    // Qt may lay out its own types, dates and strings among them, differently from one stream
    // version to another. Fixing the version here and in started() keeps bytes readable after a
    // change of Qt.
    out.setVersion(QDataStream::Qt_5_15);
    // Returns the stream so that the caller can go on writing the state's first field in the same
    // expression.
    return out << mark << version;
}

// Whether `in` starts a state of `mark` in a layout from 1 to `newest`, which `version` takes.
bool started(QDataStream &in, quint32 mark, quint16 newest = layout, quint16 *version = nullptr)
{
    in.setVersion(QDataStream::Qt_5_15);
    quint32 read = 0;
    quint16 found = 0;
    in >> read >> found;
    // Handed over before the verdict, so it is set even when the answer is false; the caller may
    // use it only after a true one.
    if (version)
        *version = found;
    // The range is what lets older bytes in and keeps newer ones out: with `newest` 2, as for
    // invoices, layouts 1 and 2 pass while 0 and 3 are refused.
    return in.status() == QDataStream::Ok && read == mark && found >= 1 && found <= newest;
}

// Both halves matter: a good status alone would let leftover bytes pass, and being at the end
// alone would let a state cut short pass.
bool ended(const QDataStream &in)
{
    return in.status() == QDataStream::Ok && in.atEnd();
}

// The factors have no count of their own, unlike the rows. The reader takes as many as a new
// MeasureRow holds, so changing that number changes the layout of budgets and certifications
// alike.
void writeMeasures(QDataStream &out, const QVector<MeasureRow> &rows)
{
    out << qint32(rows.size());
    for (const MeasureRow &row : rows) {
        out << qint32(row.kind) << row.comment;
        for (const std::optional<double> &factor : row.factors)
            out << factor;
    }
}

// Appends to `rows`, so callers pass the empty list of a line they have just made. False means a
// negative count or data that ran out, and `rows` may then hold some rows already.
bool readMeasures(QDataStream &in, QVector<MeasureRow> *rows)
{
    qint32 count = 0;
    in >> count;
    if (count < 0)
        return false;
    // Row by row: a damaged count runs out of data instead of allocating it.
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        MeasureRow row;
        qint32 kind = 0;
        in >> kind >> row.comment;
        row.kind = kind;
        for (std::optional<double> &factor : row.factors)
            in >> factor;
        rows->append(row);
    }
    return in.status() == QDataStream::Ok;
}

// Integers are cast to qint32 so their width in the bytes is fixed. A field added, dropped or
// moved here needs the same change in readHeader, and a new layout number if older bytes must
// still be told apart.
void writeHeader(QDataStream &out, const BudgetHeader &h)
{
    out << qint32(h.id) << h.type << h.code << h.title << qint32(h.version) << h.customerCode
        << h.customerName << h.projectCode << h.projectTitle << h.cost << h.price << qint32(h.tax)
        << h.state << qint32(h.stateNumber) << h.description << h.createdAt << h.validUntil
        << h.deliveryDate << h.acceptedAt << h.createdBy << h.indirectCosts << h.fileDecimals
        << qint32(h.measureDecimals) << h.generalExpenses << h.industrialProfit
        << qint32(h.revision) << h.revisedAt << h.revisedBy;
}

// The integers pass through qint32 locals because they were written at that width. There is no
// result to check: after a failure the stream's status stays bad, and the budget's decode finds it
// in readLines.
void readHeader(QDataStream &in, BudgetHeader *h)
{
    qint32 id = 0, version = 0, tax = 0, stateNumber = 0, measureDecimals = 0, revision = 0;
    in >> id >> h->type >> h->code >> h->title >> version >> h->customerCode >> h->customerName >>
        h->projectCode >> h->projectTitle >> h->cost >> h->price >> tax >> h->state >>
        stateNumber >> h->description >> h->createdAt >> h->validUntil >> h->deliveryDate >>
        h->acceptedAt >> h->createdBy >> h->indirectCosts >> h->fileDecimals >> measureDecimals >>
        h->generalExpenses >> h->industrialProfit >> revision >> h->revisedAt >> h->revisedBy;
    h->id = id;
    h->version = version;
    h->tax = tax;
    h->stateNumber = stateNumber;
    h->measureDecimals = measureDecimals;
    h->revision = revision;
}

// Writes one line without its children; writeLines adds their number right after, which is where
// readLines looks for it.
void writeLineFields(QDataStream &out, const BudgetLine &l)
{
    out << qint32(l.id) << l.index << l.code << l.type << l.title << l.description << l.unit
        << l.quantity << l.unitPrice << l.profit << l.discount << l.tax << l.print;
    writeMeasures(out, l.measures);
}

bool readLineFields(QDataStream &in, BudgetLine *l)
{
    qint32 id = 0;
    in >> id >> l->index >> l->code >> l->type >> l->title >> l->description >> l->unit >>
        l->quantity >> l->unitPrice >> l->profit >> l->discount >> l->tax >> l->print;
    l->id = id;
    return in.status() == QDataStream::Ok && readMeasures(in, &l->measures);
}

// The number of top-level lines, then the lines in tree order, each followed by the number of
// its lines; without recursion, whatever the depth.
void writeLines(QDataStream &out, const QVector<BudgetLine> &lines)
{
    out << qint32(lines.size());
    // A list being walked and the position of the next line to write in it; the stack of these
    // stands in for the calls of a recursive walk.
    struct Level
    {
        const QVector<BudgetLine> *lines;
        int next;
    };
    QVector<Level> levels{{&lines, 0}};
    while (!levels.isEmpty()) {
        Level &level = levels.last();
        // A list that is used up is dropped, and the walk goes on in the list above it, at the
        // position kept there.
        if (level.next == level.lines->size()) {
            levels.removeLast();
            continue;
        }
        // The position moves on before the children are pushed, because the append below may move
        // the levels in memory and leave `level` dangling. `line` lives in the document and is not
        // affected.
        const BudgetLine &line = level.lines->at(level.next++);
        writeLineFields(out, line);
        out << qint32(line.children.size());
        if (!line.children.isEmpty())
            levels.append({&line.children, 0});
    }
}

// Read without recursion, whatever the depth: the lines still taking lines are on a stack.
bool readLines(QDataStream &in, QVector<BudgetLine> *lines)
{
    // A line already read whose children are still coming, with how many of them are left to read.
    struct Open
    {
        BudgetLine line;
        qint32 left;
    };
    qint32 topLeft = 0;
    in >> topLeft;
    if (topLeft < 0)
        return false;
    QVector<Open> open;
    // `topLeft` goes down when a top-level line is whole, not when it is read. With one line A
    // that has children B and C, A waits on the stack with 2 left, B makes that 1, C makes it 0,
    // and A then goes to `lines` and ends the loop.
    while (topLeft > 0 || !open.isEmpty()) {
        BudgetLine line;
        if (!readLineFields(in, &line))
            return false;
        qint32 children = 0;
        in >> children;
        // Checked at each line, so a count larger than the data stops at the first line that
        // cannot be read.
        if (in.status() != QDataStream::Ok || children < 0)
            return false;
        if (children > 0) {
            open.append({std::move(line), children});
            continue;
        }
        // A whole line: it goes to the line above it, which may be whole then too.
        for (;;) {
            if (open.isEmpty()) {
                lines->append(std::move(line));
                --topLeft;
                break;
            }
            // Filling the last place of a parent makes the parent itself a whole line, so it is
            // taken off the stack and handed up in the next turn. It has to be moved out before
            // removeLast, which destroys what `up` refers to.
            Open &up = open.last();
            up.line.children.append(std::move(line));
            if (--up.left > 0)
                break;
            line = std::move(up.line);
            open.removeLast();
        }
    }
    return in.status() == QDataStream::Ok;
}

// Used twice for an element's state, for what was read and for what is shown, so both follow one
// layout. The parts come last, after their count.
void writeElement(QDataStream &out, const ElementData &e)
{
    out << e.code << e.title << e.description << e.unitId << qint32(e.type) << e.purchasePrice
        << qint32(e.kind) << e.familyId << e.dateUpdate << e.realPrice << e.discount << e.benefit
        << e.tax << e.salePrice << e.barcode << e.image << e.state << e.manufacturer << e.gamma
        << e.weight << e.height << e.width << e.length << e.supplierDefault << e.createdAt
        << e.createdBy << qint32(e.revision) << e.revisedAt << e.revisedBy;
    out << qint32(e.parts.size());
    for (const CompositionItem &part : e.parts)
        out << part.elementCode << part.amount << part.rate;
}

bool readElement(QDataStream &in, ElementData *e)
{
    qint32 type = 0, kind = 0, revision = 0;
    in >> e->code >> e->title >> e->description >> e->unitId >> type >> e->purchasePrice >> kind >>
        e->familyId >> e->dateUpdate >> e->realPrice >> e->discount >> e->benefit >> e->tax >>
        e->salePrice >> e->barcode >> e->image >> e->state >> e->manufacturer >> e->gamma >>
        e->weight >> e->height >> e->width >> e->length >> e->supplierDefault >> e->createdAt >>
        e->createdBy >> revision >> e->revisedAt >> e->revisedBy;
    e->type = type;
    e->kind = kind;
    e->revision = revision;
    // If the fields before it ran out of data, this count reads as 0 and the loop is skipped; the
    // status returned at the end still reports the failure.
    qint32 parts = 0;
    in >> parts;
    if (parts < 0)
        return false;
    for (qint32 i = 0; i < parts && in.status() == QDataStream::Ok; ++i) {
        CompositionItem part;
        in >> part.elementCode >> part.amount >> part.rate;
        e->parts.append(part);
    }
    return in.status() == QDataStream::Ok;
}
} // namespace

QByteArray encode(const BudgetState &state)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The stored code comes first, then the header as read, then the shown header and lines;
    // decode relies on that order to tell the two headers apart.
    start(out, budgetMark) << state.storedCode;
    writeHeader(out, state.read);
    writeHeader(out, state.shown.header);
    writeLines(out, state.shown.lines);
    return bytes;
}

bool decode(const QByteArray &bytes, BudgetState *state)
{
    QDataStream in(bytes);
    if (!started(in, budgetMark))
        return false;
    BudgetState s;
    in >> s.storedCode;
    readHeader(in, &s.read);
    readHeader(in, &s.shown.header);
    // readLines goes first because it consumes the rest of the bytes; ended() would be false
    // before it.
    if (!readLines(in, &s.shown.lines) || !ended(in))
        return false;
    *state = std::move(s);
    return true;
}

QByteArray encode(const ElementState &state)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    start(out, elementMark) << state.stored;
    writeElement(out, state.read);
    writeElement(out, state.shown);
    return bytes;
}

bool decode(const QByteArray &bytes, ElementState *state)
{
    QDataStream in(bytes);
    if (!started(in, elementMark))
        return false;
    ElementState s;
    in >> s.stored;
    // The order of the tests is the order of the bytes: `read` has to be consumed before `shown`
    // can start.
    if (!readElement(in, &s.read) || !readElement(in, &s.shown) || !ended(in))
        return false;
    *state = std::move(s);
    return true;
}

QByteArray encode(const InvoiceDraftState &state)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Writes the newest invoice layout each time, so an older state takes the new fields once it
    // is saved again.
    start(out, invoiceMark, invoiceLayout);
    const InvoiceHeader &h = state.shown.header;
    out << qint32(h.id) << h.code << h.type << h.series << qint32(h.fiscalYear) << qint32(h.number)
        << h.issuedOn << h.operationOn << h.dueOn << h.title << h.description << h.customerCode
        << h.customerName << h.customerTaxCode << h.customerAddress << h.issuerName
        << h.issuerTaxCode << h.issuerAddress << h.projectCode << h.projectTitle
        << qint32(h.certificationId) << h.guaranteeRate << h.irpfRate << qint32(h.rectifiesId);
    writeEnum(out, h.rectifyKind);
    out << h.rectifyReason << h.base << h.taxAmount << h.total << h.dueAmount << qint32(h.revision)
        << h.revisedAt << h.revisedBy;
    // The fields of layout 2 sit after those of layout 1, so a reader of the older layout can skip
    // this one step and find the line count next.
    out << h.customerIdType << h.customerCountry << h.rectifyType << h.regime;
    out << qint32(state.shown.lines.size());
    for (const InvoiceLine &l : state.shown.lines) {
        out << l.code << l.description << l.unit << l.quantity << l.unitPrice << l.vatRate;
        writeEnum(out, l.vatKind);
        out << l.exemptReason << l.exemptCause;
    }
    return bytes;
}

bool decode(const QByteArray &bytes, InvoiceDraftState *state)
{
    QDataStream in(bytes);
    quint16 version = 0;
    if (!started(in, invoiceMark, invoiceLayout, &version))
        return false;
    InvoiceDraftState s;
    InvoiceHeader &h = s.shown.header;
    qint32 id = 0, fiscalYear = 0, number = 0, certificationId = 0, rectifiesId = 0, revision = 0;
    in >> id >> h.code >> h.type >> h.series >> fiscalYear >> number >> h.issuedOn >>
        h.operationOn >> h.dueOn >> h.title >> h.description >> h.customerCode >> h.customerName >>
        h.customerTaxCode >> h.customerAddress >> h.issuerName >> h.issuerTaxCode >>
        h.issuerAddress >> h.projectCode >> h.projectTitle >> certificationId >> h.guaranteeRate >>
        h.irpfRate >> rectifiesId;
    readEnum(in, &h.rectifyKind);
    in >> h.rectifyReason >> h.base >> h.taxAmount >> h.total >> h.dueAmount >> revision >>
        h.revisedAt >> h.revisedBy;
    // Bytes of layout 1 go straight from `revisedBy` to the line count. Reading these four from
    // them would take the count and the lines for text, so they keep the defaults of a new header.
    if (version >= 2)
        in >> h.customerIdType >> h.customerCountry >> h.rectifyType >> h.regime;
    h.id = id;
    h.fiscalYear = fiscalYear;
    h.number = number;
    h.certificationId = certificationId;
    h.rectifiesId = rectifiesId;
    h.revision = revision;
    qint32 lines = 0;
    in >> lines;
    if (lines < 0)
        return false;
    for (qint32 i = 0; i < lines && in.status() == QDataStream::Ok; ++i) {
        InvoiceLine l;
        in >> l.code >> l.description >> l.unit >> l.quantity >> l.unitPrice >> l.vatRate;
        readEnum(in, &l.vatKind);
        in >> l.exemptReason;
        // Decided again for each line, since the cause is inside the line and not at the end of
        // the state.
        if (version >= 2)
            in >> l.exemptCause;
        s.shown.lines.append(l);
    }
    // Also catches a loop that stopped early because the data ran out.
    if (!ended(in))
        return false;
    *state = std::move(s);
    return true;
}

// Each line carries its own measurement sheet through writeMeasures, in the same form as a
// budget's lines.
QByteArray encode(const CertificationState &state)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    start(out, certificationMark);
    const Certification &c = state.shown;
    out << qint32(c.id) << c.budgetCode << qint32(c.number) << c.date << c.periodFrom << c.periodTo
        << c.notes << qint32(c.revision) << c.revisedAt << c.revisedBy;
    out << qint32(c.lines.size());
    for (const CertificationLine &l : c.lines) {
        out << qint32(l.lineId) << l.code << l.originQuantity << l.price;
        writeMeasures(out, l.measures);
    }
    return bytes;
}

bool decode(const QByteArray &bytes, CertificationState *state)
{
    QDataStream in(bytes);
    if (!started(in, certificationMark))
        return false;
    CertificationState s;
    Certification &c = s.shown;
    qint32 id = 0, number = 0, revision = 0;
    in >> id >> c.budgetCode >> number >> c.date >> c.periodFrom >> c.periodTo >> c.notes >>
        revision >> c.revisedAt >> c.revisedBy;
    c.id = id;
    c.number = number;
    c.revision = revision;
    qint32 lines = 0;
    in >> lines;
    if (lines < 0)
        return false;
    for (qint32 i = 0; i < lines && in.status() == QDataStream::Ok; ++i) {
        CertificationLine l;
        qint32 lineId = 0;
        in >> lineId >> l.code >> l.originQuantity >> l.price;
        l.lineId = lineId;
        // Leaves at once on a sheet that cannot be read, so no half-read line is added.
        if (!readMeasures(in, &l.measures))
            return false;
        c.lines.append(l);
    }
    if (!ended(in))
        return false;
    *state = std::move(s);
    return true;
}

} // namespace Recovery
