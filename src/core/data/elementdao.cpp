/*
 * Reads and writes the catalogue's elements in ELEMENT and their parts in ELEMENTCOMPOSITION, both
 * in the company database. The form goes through load and save: save checks the code and the
 * revision, calls create or update, then writes the parts anew. Exchanged data goes through
 * ExchangeWriter, which gathers new rows in batches and so has to end with flush. Wherever an
 * element's words change, the search index follows in a fixed order: the old words are forgotten
 * while the row still holds them, and the new ones are added once it is written. A changed part
 * does not alter the price of the elements that use it by itself; repriceComposed carries it up
 * the chain.
 */
#include "elementdao.h"

#include "cataloguesearch.h"
#include "changes.h"
#include "connections.h"
#include "dberrors.h"
#include "dialect.h"
#include "revisions.h"
#include "statement.h"

#include "core/base/money.h"
#include "core/budget/budgetcalc.h"
#include "core/catalogue/elementclass.h"

#include <QCoreApplication>
#include <QSet>
#include <QSqlQueryModel>
#include <QStringList>

#include <algorithm>

// A negative kind means none was set, and the one belonging to the type is stored instead. Zero is
// a kind of its own and is stored as it is.
int ElementData::storedKind() const
{
    return kind >= 0 ? kind : ElementClasses::kindOf(type);
}

namespace {
// A composition row's RATE column: NULL for a line without one.
QVariant rateValue(const std::optional<double> &rate)
{
    // The null has to be a typed one: a plain 0 would store a rate of zero, which rateOf reads
    // back as a rate that exists.
    return rate ? QVariant(*rate) : QVariant(QVariant::Double);
}

std::optional<double> rateOf(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toDouble();
}

// The columns of ELEMENT the form's save writes as they are given, each bound by its own name
// by bindElement (the element is found by its CODE; a null DATE_UPDATE is stored as today, and
// the revision moves on, as the statements below say).
const Columns elementColumns{
    "TYPE1",      "TYPE2",    "TITLE",          "DESCRIPTION",      "FAMILY_ID", "UNIT_ID",
    "REAL_PRICE", "DISCOUNT", "PURCHASE_PRICE", "BENEFIT",          "TAX",       "SALE_PRICE",
    "BARCODE",    "IMAGE",    "STATE",          "MANUFACTURER",     "GAMMA",     "WEIGHT",
    "HEIGHT",     "WIDTH",    "LENGHT",         "SUPPLIER_DEFAULT",
};

// Shared by create and update, so both statements have to name every placeholder bound here. The
// revision's time and author, and CREATEDBY for a new row, are left to the caller.
void bindElement(Statement &s, const ElementData &d)
{
    s.bind(":CODE", d.code)
        .bind(":TYPE1", d.type)
        .bind(":TYPE2", d.storedKind())
        .bind(":TITLE", d.title)
        .bind(":DESCRIPTION", d.description)
        .bind(":FAMILY_ID", d.familyId)
        .bind(":UNIT_ID", d.unitId)
        .bind(":DATE_UPDATE", d.dateUpdate)
        .bind(":REAL_PRICE", d.realPrice)
        .bind(":DISCOUNT", d.discount)
        .bind(":PURCHASE_PRICE", d.purchasePrice)
        .bind(":BENEFIT", d.benefit)
        .bind(":TAX", d.tax)
        .bind(":SALE_PRICE", d.salePrice)
        .bind(":BARCODE", d.barcode)
        .bind(":IMAGE", d.image)
        .bind(":STATE", d.state)
        .bind(":MANUFACTURER", d.manufacturer)
        .bind(":GAMMA", d.gamma)
        .bind(":WEIGHT", d.weight)
        .bind(":HEIGHT", d.height)
        .bind(":WIDTH", d.width)
        .bind(":LENGHT", d.length)
        .bind(":SUPPLIER_DEFAULT", d.supplierDefault);
}

// Reads the row of `code` into `d`; `missingLabel` is logged when there is none (empty: quiet).
bool readElement(const QString &code, ElementData &d, ElementDAO::Fields fields,
                 const QString &label, const QString &missingLabel)
{
    static const QString all =
        QStringLiteral("SELECT CODE, %1, DATE_UPDATE, CREATEDAT, CREATEDBY, REVISION, REVISED_AT, "
                       "REVISED_BY FROM ELEMENT WHERE CODE = :CODE")
            .arg(elementColumns.list());
    // The values are read by position further down, so a column added or moved here has to be
    // moved there too.
    static const QString line = QStringLiteral(
        "SELECT CODE, TYPE1, TITLE, DESCRIPTION, UNIT_ID, PURCHASE_PRICE FROM ELEMENT "
        "WHERE CODE = :CODE");
    const bool whole = fields == ElementDAO::Fields::All;
    Statement s(Connections::company(), whole ? all : line, label);
    if (!s.bind(":CODE", code).exec())
        return false;
    // A missing row and a failed statement both return false, and in both cases `d` is left as it
    // was.
    if (!s.next()) {
        if (!missingLabel.isEmpty())
            logFailure(missingLabel, QString());
        return false;
    }
    // Only these six fields are filled and the others keep what `d` held before. An element read
    // this way must not be given to update, which writes every column.
    if (!whole) {
        d.code = code;
        d.type = s.value(1).toInt();
        d.title = s.value(2).toString();
        d.description = s.value(3).toString();
        d.unitId = s.value(4).toString();
        d.purchasePrice = s.value(5).toDouble();
        return true;
    }
    // CODE, then the element's columns, then those the statement adds after them.
    auto value = [&](const char *column) { return s.value(elementColumns.at(column, 1)); };
    // CODE is column 0 and the 22 element columns take 1 to 22, so `after` is 23: DATE_UPDATE is
    // there and REVISED_BY is at 28. The order has to follow the end of the SELECT above.
    const int after = 1 + elementColumns.size();
    d.code = code;
    d.type = value("TYPE1").toInt();
    d.kind = value("TYPE2").toInt();
    d.title = value("TITLE").toString();
    d.description = value("DESCRIPTION").toString();
    d.familyId = value("FAMILY_ID").toString();
    d.unitId = value("UNIT_ID").toString();
    d.realPrice = value("REAL_PRICE").toDouble();
    d.discount = value("DISCOUNT").toDouble();
    d.purchasePrice = value("PURCHASE_PRICE").toDouble();
    d.benefit = value("BENEFIT").toDouble();
    d.tax = value("TAX").toDouble();
    d.salePrice = value("SALE_PRICE").toDouble();
    d.barcode = value("BARCODE").toString();
    d.image = value("IMAGE").toByteArray();
    // A NULL state counts as true; toBool alone would read it as false.
    d.state = value("STATE").isNull() || value("STATE").toBool();
    d.manufacturer = value("MANUFACTURER").toString();
    d.gamma = value("GAMMA").toString();
    d.weight = value("WEIGHT").toDouble();
    d.height = value("HEIGHT").toDouble();
    d.width = value("WIDTH").toDouble();
    // The column is looked up by its text, so it has to be spelled as in elementColumns.
    d.length = value("LENGHT").toDouble();
    d.supplierDefault = value("SUPPLIER_DEFAULT").toString();
    d.dateUpdate = s.value(after).toDate();
    d.createdAt = s.value(after + 1).toDate();
    d.createdBy = s.value(after + 2).toString();
    // A NULL revision reads as 0, which agrees with the COALESCE(REVISION, 0) of the updates.
    d.revision = s.value(after + 3).toInt();
    d.revisedAt = Revisions::readTime(s.value(after + 4));
    d.revisedBy = s.value(after + 5).toString();
    return true;
}

} // namespace

// Writes a new element at revision 1, without its parts; save adds those afterwards.
bool ElementDAO::create(const ElementData &data)
{
    // The row and its words in the search index, both or neither.
    Transaction t(Connections::company());
    // A null update date takes the column's default, today, as a row written without it.
    static const QString insert =
        QStringLiteral("INSERT INTO ELEMENT (CODE, %1, DATE_UPDATE, CREATEDBY, REVISION, "
                       "REVISED_AT, REVISED_BY) VALUES (:CODE, %2, COALESCE(:DATE_UPDATE, "
                       "CURRENT_DATE), :CREATEDBY, 1, :REVISED_AT, :REVISED_BY)")
            .arg(elementColumns.list(), elementColumns.placeholders());
    Statement s(Connections::company(), insert, "ElementDAO::create error:");
    bindElement(s, data);
    // Only the time and the author of the stamp are used, as the statement itself sets the
    // revision to 1.
    const Revisions::Stamp first = Revisions::next(0);
    s.bind(":REVISED_AT", Revisions::storedTime(first.at)).bind(":REVISED_BY", first.by);
    // Bound here and not in bindElement, since update leaves the creator of a row alone.
    s.bind(":CREATEDBY", data.createdBy);
    // The order matters: nothing is written without an active transaction, the words are added
    // once the row is there, and the commit comes last, so a failure at any step returns before
    // it.
    return t.isActive() && Changes::written(s, Changes::Elements) &&
           SearchIndex::add(data.code, QStringLiteral("ElementDAO::create error:")) && t.commit();
}

// The statements and batches live as long as the writer, so a long exchange builds each of them
// once and runs it again with new values. Parameters are bound by position, in the order of the
// question marks.
struct ElementDAO::ExchangeWriter::Statements
{
    // New elements and composition rows, written many to a statement (a server answers each
    // statement with a round trip), flushed before anything reads what they hold.
    RowBatch create{Connections::company(),
                    QStringLiteral("ELEMENT"),
                    {QStringLiteral("CODE"), QStringLiteral("TITLE"), QStringLiteral("DESCRIPTION"),
                     QStringLiteral("UNIT_ID"), QStringLiteral("TYPE1"), QStringLiteral("TYPE2"),
                     QStringLiteral("PURCHASE_PRICE"), QStringLiteral("BENEFIT"),
                     QStringLiteral("SALE_PRICE"), QStringLiteral("TAX")},
                    QStringLiteral("ElementDAO::create error:")};
    // The element's margin, and whether it holds what the update would write: the same
    // values, and a margin, a sale price and a VAT it keeps.
    Statement margin{Connections::company(),
                     "SELECT BENEFIT, TITLE IS NOT DISTINCT FROM ? AND DESCRIPTION IS NOT "
                     "DISTINCT FROM ? AND UNIT_ID IS NOT DISTINCT FROM ? AND TYPE1 IS NOT "
                     "DISTINCT FROM ? AND PURCHASE_PRICE IS NOT DISTINCT FROM ? AND BENEFIT IS "
                     "NOT NULL AND "
                     "COALESCE(SALE_PRICE, 0) <> 0 AND TAX IS NOT NULL FROM ELEMENT WHERE CODE = ?",
                     "ElementDAO::update error:"};
    // Title, description, unit, type and cost are overwritten, while margin, sale price and VAT
    // are only filled in where lacking. A stored sale price of 12 stays 12 even when the cost
    // changes; one of 0 or NULL takes the value given. The time and author of the revision are
    // cleared, so those of an earlier save do not stay beside the new number.
    Statement update{Connections::company(),
                     "UPDATE ELEMENT SET TITLE = ?, DESCRIPTION = ?, UNIT_ID = ?, TYPE1 = ?, "
                     "PURCHASE_PRICE = ?, BENEFIT = COALESCE(BENEFIT, ?), "
                     "SALE_PRICE = CASE WHEN COALESCE(SALE_PRICE, 0) = 0 THEN ? "
                     "ELSE SALE_PRICE END, TAX = COALESCE(TAX, ?), "
                     "REVISION = COALESCE(REVISION, 0) + 1, REVISED_AT = NULL, REVISED_BY = NULL "
                     "WHERE CODE = ?",
                     "ElementDAO::update error:"};
    Statement removeParts{Connections::company(), "DELETE FROM ELEMENTCOMPOSITION WHERE CODE = ?",
                          "ElementDAO::removeAllComposition error:"};
    // Read in insertion order because replaceParts compares the rows with the given parts position
    // by position.
    Statement storedParts{Connections::company(),
                          QStringLiteral("SELECT ELEMENT_CODE, ELEMENT_AMOUNT, RATE FROM "
                                         "ELEMENTCOMPOSITION WHERE CODE = ? ORDER BY %1")
                              .arg(Dialect::insertionOrder(Connections::company())),
                          "ElementDAO::getComposition error:"};
    RowBatch parts{Connections::company(),
                   QStringLiteral("ELEMENTCOMPOSITION"),
                   {QStringLiteral("CODE"), QStringLiteral("ELEMENT_CODE"),
                    QStringLiteral("ELEMENT_AMOUNT"), QStringLiteral("RATE")},
                   QStringLiteral("ElementDAO::addCompositionElement error:")};
    // Whether elements were written whose words the search index does not hold yet.
    bool unindexed = false;
};

ElementDAO::ExchangeWriter::ExchangeWriter() : m(std::make_unique<Statements>())
{
    // The lists learn of the writes once, when the caller's transaction commits.
    Changes::announce(Changes::Elements);
}

// Defined here because the unique_ptr needs the complete Statements type to delete it, and the
// type is only complete in this source.
ElementDAO::ExchangeWriter::~ExchangeWriter() = default;

// True does not yet mean that the row is stored: it may wait in the batch until flush.
bool ElementDAO::ExchangeWriter::create(const ElementData &data)
{
    // What the file says, with the margin, sale price and VAT of `data`.
    m->unindexed = true;
    // The values stand in the order of the columns listed for the batch in Statements.
    return m->create.add({data.code, data.title, data.description, data.unitId, data.type,
                          data.storedKind(), data.purchasePrice, data.benefit, data.salePrice,
                          data.tax});
}

bool ElementDAO::ExchangeWriter::flush()
{
    // The elements go before their parts, and both before the index, which can only find missing
    // words for rows already written.
    if (!m->create.flush() || !m->parts.flush())
        return false;
    // The words of every element written since, in one statement: far less than one each.
    if (m->unindexed && !SearchIndex::addMissing())
        return false;
    // Cleared only on success, so after a failure the next flush tries the index again.
    m->unindexed = false;
    return true;
}

// Tells which element a failed write belongs to, or gives an empty string when no row was refused.
// Both batches have CODE as their first column, so a refused part is reported by the code of the
// element it belongs to, not by its own.
QString ElementDAO::ExchangeWriter::refusedCode() const
{
    for (const RowBatch *batch : {&m->create, &m->parts}) {
        if (!batch->refusedRow().isEmpty())
            return batch->refusedRow().first().toString();
    }
    return QString();
}

// Brings a stored element up to the exchanged data, and leaves it untouched when it already
// agrees. Unlike create, it writes at once instead of waiting for flush.
bool ElementDAO::ExchangeWriter::update(const ElementData &data)
{
    // A sale price, margin or VAT the element lacks is given as for a new one, its sale price
    // formed from the new cost and the element's own margin.
    double margin = data.benefit;
    if (!m->margin.bindAt(0, data.title)
             .bindAt(1, data.description)
             .bindAt(2, data.unitId)
             .bindAt(3, data.type)
             .bindAt(4, data.purchasePrice)
             .bindAt(5, data.code)
             .exec())
        return false;
    bool same = false;
    // Without a stored row the margin stays that of `data` and `same` stays false.
    if (m->margin.next()) {
        // The element's own margin wins. With 30 stored and 20 in `data`, the price is formed with
        // 30; with NULL stored, 20 is used for the price and also stored as the margin.
        if (!m->margin.value(0).isNull())
            margin = m->margin.value(0).toDouble();
        same = m->margin.value(1).toInt() == 1;
    }
    // Ends the read before the row is written and leaves the statement ready for the next element.
    m->margin.query().finish();
    // An unchanged element keeps its revision, so an open form that read it can still save without
    // a conflict.
    if (same)
        return true;
    // Its words leave the index before the row changes and come back once it has.
    if (!SearchIndex::forget(data.code, QStringLiteral("ElementDAO::update error:")))
        return false;
    // The price at position 6 is always worked out, but the statement uses it only where the
    // stored one is NULL or 0.
    return m->update.bindAt(0, data.title)
               .bindAt(1, data.description)
               .bindAt(2, data.unitId)
               .bindAt(3, data.type)
               .bindAt(4, data.purchasePrice)
               .bindAt(5, margin)
               .bindAt(6, BudgetCalc::withPercent(data.purchasePrice, margin))
               .bindAt(7, data.tax)
               .bindAt(8, data.code)
               .exec() &&
           SearchIndex::add(data.code);
}

// Puts the parts in the batch in the order given, which is the order they are later read in. It
// stops at the first one refused, and those before it stay in the batch.
bool ElementDAO::ExchangeWriter::addParts(const QString &code, const QVector<Part> &parts)
{
    for (const Part &part : parts) {
        if (!m->parts.add({code, part.elementCode, part.amount, rateValue(part.rate)}))
            return false;
    }
    return true;
}

// Rewrites the parts only when they differ from the stored ones. It compares with the table, so
// parts still waiting in the batch are not seen and have to be flushed first.
bool ElementDAO::ExchangeWriter::replaceParts(const QString &code, const QVector<Part> &parts)
{
    if (!m->storedParts.bindAt(0, code).exec())
        return false;
    int stored = 0;
    bool same = true;
    while (same && m->storedParts.next()) {
        const QVariant amount = m->storedParts.value(1);
        // The count is tested first, as it keeps parts.at within range when more rows are stored
        // than given. A NULL amount counts as a difference, so that it is not taken for 0.
        same = stored < parts.size() && !amount.isNull() &&
               m->storedParts.value(0).toString() == parts.at(stored).elementCode &&
               amount.toDouble() == parts.at(stored).amount &&
               rateOf(m->storedParts.value(2)) == parts.at(stored).rate;
        ++stored;
    }
    m->storedParts.query().finish();
    // The loop alone does not notice extra new parts. With A and B stored and A, B and C given,
    // `same` is still true but `stored` is 2 against 3, so the parts are replaced.
    if (same && stored == parts.size())
        return true;
    // The old rows go at once while the new ones may wait for flush, so both belong in one
    // transaction of the caller.
    return m->removeParts.bindAt(0, code).exec() && addParts(code, parts);
}

// For a code that is expected to exist: a missing row is logged, whereas find passes over it
// quietly.
bool ElementDAO::read(const QString &code, ElementData &data, Fields fields)
{
    return readElement(code, data, fields, QStringLiteral("ElementDAO::read error:"),
                       QStringLiteral("ElementDAO::read error:"));
}

bool ElementDAO::find(const QString &code, ElementData &data, Fields fields)
{
    return readElement(code, data, fields, QStringLiteral("ElementDAO::find error:"), QString());
}

// Overwrites every column of the form and raises the revision without comparing it; the check
// against another user's change is made in save.
bool ElementDAO::update(const ElementData &data)
{
    // The words the row had leave the search index before the row changes.
    Transaction t(Connections::company());
    const QString label = QStringLiteral("ElementDAO::update error:");
    if (!t.isActive() || !SearchIndex::forget(data.code, label))
        return false;
    static const QString update =
        QStringLiteral("UPDATE ELEMENT SET %1, DATE_UPDATE = COALESCE(:DATE_UPDATE, CURRENT_DATE), "
                       "REVISION = COALESCE(REVISION, 0) + 1, REVISED_AT = :REVISED_AT, "
                       "REVISED_BY = :REVISED_BY WHERE CODE = :CODE")
            .arg(elementColumns.assignments());
    Statement s(Connections::company(), update, "ElementDAO::update error:");
    bindElement(s, data);
    // The number of this stamp is not used either, as the statement adds one to the stored
    // revision.
    const Revisions::Stamp now = Revisions::next(0);
    s.bind(":REVISED_AT", Revisions::storedTime(now.at)).bind(":REVISED_BY", now.by);
    return Changes::written(s, Changes::Elements) && SearchIndex::add(data.code, label) &&
           t.commit();
}

// A writer for a single element. No transaction is opened here, so the row and its words are only
// written together if the caller has one open.
bool ElementDAO::createExchanged(const ElementData &data)
{
    ExchangeWriter writer;
    return writer.create(data) && writer.flush();
}

bool ElementDAO::updateExchanged(const ElementData &data)
{
    ExchangeWriter writer;
    return writer.update(data) && writer.flush();
}

// Removes the element's row and its words only. Rows of ELEMENTCOMPOSITION that name the code, as
// the whole or as a part, are the concern of removeWithParts.
bool ElementDAO::remove(const QString &code)
{
    Transaction t(Connections::company());
    if (!t.isActive() || !SearchIndex::forget(code, QStringLiteral("ElementDAO::remove error:")))
        return false;
    Statement s(Connections::company(), "DELETE FROM ELEMENT WHERE CODE = :CODE",
                "ElementDAO::remove error:");
    return Changes::written(s.bind(":CODE", code), Changes::Elements) && t.commit();
}

// A failed query answers false too, just as for a code that is not there.
bool ElementDAO::exists(const QString &code)
{
    Statement s(Connections::company(), "SELECT COUNT(*) FROM ELEMENT WHERE CODE = :CODE",
                QString());
    return s.bind(":CODE", code).exec() && s.next() && s.value(0).toInt() > 0;
}

bool ElementDAO::load(const QString &code, ElementData &data)
{
    // One view of the element and its parts.
    Transaction reading(Connections::company(), Transaction::Kind::Read);
    // Filled apart from `data`, so the caller's element stays as it was when the code is not
    // found.
    ElementData d;
    if (!find(code, d))
        return false;
    if (d.type == ElementClasses::Composed)
        d.parts = getComposition(code);
    data = d;
    return true;
}

namespace {
// How a conflict names the record.
QString thisElement()
{
    return QCoreApplication::translate("ElementDAO", "este elemento");
}
} // namespace

QString ElementDAO::conflictText(const Revisions::Conflict &conflict)
{
    return Revisions::text(conflict, thisElement());
}

// Stores the element and its parts in one write. The stored revision has to be the one `data` was
// read at, otherwise nothing is written and `conflict` and `problem` are there to tell why.
// `revision` is set only after a successful commit.
bool ElementDAO::save(const ElementData &data, bool isNew, QString *problem,
                      Revisions::Conflict *conflict, int *revision)
{
    WriteOperation write(Connections::company(), problem);
    // Trimming serves only this test; the code is stored with the spaces it was given.
    if (data.code.trimmed().isEmpty())
        return write.fail(
            QCoreApplication::translate("ElementDAO", "Escriba el código del elemento."));
    // Begun before the checks, so that they and the writes that rest on them belong to the same
    // operation.
    if (!write.begin())
        return false;
    if (isNew && exists(data.code))
        return write.fail(
            QCoreApplication::translate("ElementDAO", "Ya hay un elemento con el código «%1».")
                .arg(data.code));
    // Over the revision it was read at, or not at all.
    int stored = 0;
    if (!isNew) {
        Statement s(Connections::company(),
                    "SELECT REVISION, REVISED_AT, REVISED_BY FROM ELEMENT WHERE CODE = :CODE",
                    "ElementDAO::save error:");
        if (!s.bind(":CODE", data.code).exec())
            return write.fail(QCoreApplication::translate(
                "ElementDAO", "No se puede leer el elemento guardado."));
        if (s.next()) {
            const Revisions::Stamp now{s.value(0).toInt(), Revisions::readTime(s.value(1)),
                                       s.value(2).toString()};
            QString why;
            if (!Revisions::same(data.revision, now, conflict, thisElement(), &why))
                return write.fail(why);
            stored = now.revision;
        }
    }
    if (!(isNew ? create(data) : update(data)))
        return write.fail(
            QCoreApplication::translate("ElementDAO", "No se ha podido escribir el elemento."));
    // The parts are stored as given: they replace the stored ones.
    const QString parts =
        QCoreApplication::translate("ElementDAO", "No se ha podido escribir la composición.");
    // Done whatever the type, so an element that is no longer composed loses the parts it had.
    if (!isNew && !removeAllComposition(data.code))
        return write.fail(parts);
    if (data.type == ElementClasses::Composed) {
        for (const CompositionItem &part : data.parts) {
            // Lines without an element code are passed over and do not make the save fail.
            if (!part.elementCode.isEmpty() &&
                !addCompositionElement(data.code, part.elementCode, part.amount, part.rate))
                return write.fail(parts);
        }
    }
    if (!write.commit())
        return false;
    // Worked out to match what the statements wrote: 1 for a new row, and for a row read at
    // revision 4, 5. A NULL revision was read as 0 and gives 1, as it does in the update.
    if (revision)
        *revision = isNew ? 1 : stored + 1;
    return true;
}

// Writes the part's row alone; the price and the revision of the composed element are not touched.
bool ElementDAO::addCompositionElement(const QString &code, const QString &elementCode,
                                       double amount, std::optional<double> rate)
{
    Statement s(Connections::company(),
                "INSERT INTO ELEMENTCOMPOSITION (CODE, ELEMENT_CODE, ELEMENT_AMOUNT, RATE) "
                "VALUES (:CODE, :ELEMENT_CODE, :ELEMENT_AMOUNT, :RATE)",
                "ElementDAO::addCompositionElement error:");
    return Changes::written(s.bind(":CODE", code)
                                .bind(":ELEMENT_CODE", elementCode)
                                .bind(":ELEMENT_AMOUNT", amount)
                                .bind(":RATE", rateValue(rate)),
                            Changes::Elements);
}

// Deletes by code, not by line, so a part listed twice in the element loses both lines.
bool ElementDAO::removeCompositionElement(const QString &code, const QString &elementCode)
{
    Statement s(
        Connections::company(),
        "DELETE FROM ELEMENTCOMPOSITION WHERE CODE = :CODE AND ELEMENT_CODE = :ELEMENT_CODE",
        "ElementDAO::removeCompositionElement error:");
    return Changes::written(s.bind(":CODE", code).bind(":ELEMENT_CODE", elementCode),
                            Changes::Elements);
}

// Clears RATE along with setting the amount, so the line reads back as one without a rate. A part
// listed twice gets the same amount on both lines.
bool ElementDAO::updateCompositionElement(const QString &code, const QString &elementCode,
                                          double amount)
{
    Statement s(Connections::company(),
                "UPDATE ELEMENTCOMPOSITION SET ELEMENT_AMOUNT = :AMOUNT, RATE = NULL "
                "WHERE CODE = :CODE AND ELEMENT_CODE = :ELEMENT_CODE",
                "ElementDAO::updateCompositionElement error:");
    return Changes::written(
        s.bind(":AMOUNT", amount).bind(":CODE", code).bind(":ELEMENT_CODE", elementCode),
        Changes::Elements);
}

bool ElementDAO::removeAllComposition(const QString &code)
{
    Statement s(Connections::company(), "DELETE FROM ELEMENTCOMPOSITION WHERE CODE = :CODE",
                "ElementDAO::removeAllComposition error:");
    return Changes::written(s.bind(":CODE", code), Changes::Elements);
}

// An element that is missing or cannot be read costs 0, and that answer is kept as well, so it is
// looked up only once. Prices written later are not seen for codes already held, so a cache should
// not outlive a repricing.
double ElementDAO::PriceCache::price(const QString &code)
{
    const auto it = m_prices.constFind(code);
    if (it != m_prices.constEnd())
        return *it;
    ElementData e;
    const double p = read(code, e, Fields::Line) ? e.purchasePrice : 0.0;
    m_prices.insert(code, p);
    return p;
}

// Reads the whole table in one statement instead of one for each element. The hash has no order,
// but each element's parts keep the order they were inserted in. Elements without parts have no
// entry.
QHash<QString, QVector<CompositionItem>> ElementDAO::getAllCompositions()
{
    QHash<QString, QVector<CompositionItem>> all;
    Statement s(Connections::company(),
                QStringLiteral("SELECT CODE, ELEMENT_CODE, ELEMENT_AMOUNT, RATE FROM "
                               "ELEMENTCOMPOSITION ORDER BY %1")
                    .arg(Dialect::insertionOrder(Connections::company())),
                QString());
    if (!s.exec())
        return all;
    while (s.next())
        all[s.value(0).toString()].append(
            {s.value(1).toString(), s.value(2).toDouble(), rateOf(s.value(3))});
    return all;
}

// An empty list means either that there are no parts or that the query failed; the caller cannot
// tell which.
QVector<CompositionItem> ElementDAO::getComposition(const QString &code)
{
    QVector<CompositionItem> items;
    Statement s(Connections::company(),
                QStringLiteral("SELECT ELEMENT_CODE, ELEMENT_AMOUNT, RATE FROM "
                               "ELEMENTCOMPOSITION WHERE CODE = :CODE ORDER BY %1")
                    .arg(Dialect::insertionOrder(Connections::company())),
                QString());
    if (!s.bind(":CODE", code).exec())
        return items;
    while (s.next())
        items.append({s.value(0).toString(), s.value(1).toDouble(), rateOf(s.value(2))});
    return items;
}

QStringList ElementDAO::allCodes()
{
    QStringList codes;
    Statement s(Connections::company(), "SELECT CODE FROM ELEMENT ORDER BY CODE",
                "ElementDAO::allCodes error:");
    if (!s.exec())
        return codes;
    while (s.next())
        codes.append(s.value(0).toString());
    return codes;
}

// Proposes the number after the highest one in use: with EL0000000041 as the last, EL0000000042.
// The code is not reserved, so save still has to check that it is free.
QString ElementDAO::nextFreeCode()
{
    qint64 last = 0;
    {
        Statement s(Connections::company(),
                    "SELECT CODE FROM ELEMENT WHERE CODE LIKE 'EL__________'", queryErrorLabel);
        if (s.exec()) {
            while (s.next()) {
                bool number = false;
                // The underscores of the pattern match any character, so a code such as
                // EL00000000A1 is fetched too; it fails the conversion and is left out.
                const qint64 n = s.value(0).toString().mid(2).toLongLong(&number);
                if (number)
                    last = qMax(last, n);
            }
        }
    }
    QString code;
    // Steps on while the code is taken. If the query above failed, `last` is still 0 and the
    // search starts at EL0000000001.
    do
        code = QStringLiteral("EL%1").arg(++last, 10, 10, QLatin1Char('0'));
    while (exists(code));
    return code;
}

// Counts the elements that use it, not the lines: one that lists it twice counts once. A failed
// query gives 0, as if it were unused.
int ElementDAO::usersOf(const QString &code)
{
    Statement s(Connections::company(),
                "SELECT COUNT(DISTINCT CODE) FROM ELEMENTCOMPOSITION WHERE ELEMENT_CODE = :CODE",
                queryErrorLabel);
    return s.bind(":CODE", code).exec() && s.next() ? s.value(0).toInt() : 0;
}

ElementDAO::Usage ElementDAO::usage(const QString &code)
{
    Usage u;
    // Both lists are read in one transaction, so that they describe the same moment.
    Transaction reading(Connections::company(), Transaction::Kind::Read);
    {
        // The LEFT JOIN keeps users whose own ELEMENT row is missing; they are listed with an
        // empty title.
        Statement s(Connections::company(),
                    "SELECT DISTINCT c.CODE, e.TITLE FROM ELEMENTCOMPOSITION c "
                    "LEFT JOIN ELEMENT e ON e.CODE = c.CODE WHERE c.ELEMENT_CODE = :CODE "
                    "ORDER BY c.CODE",
                    queryErrorLabel);
        if (s.bind(":CODE", code).exec()) {
            while (s.next())
                u.composed.append({s.value(0).toString(), s.value(1).toString()});
        }
    }
    Statement s(Connections::company(),
                "SELECT DISTINCT SALEDOCUMENT_CODE FROM SALEPROPOSALDATA "
                "WHERE ELEMENT_CODE = :CODE ORDER BY SALEDOCUMENT_CODE",
                queryErrorLabel);
    if (s.bind(":CODE", code).exec()) {
        while (s.next())
            u.budgets << s.value(0).toString();
    }
    return u;
}

// Works out anew the cost and sale price of a composed element, then of those that use it, and so
// on upwards. If `start` is not composed the walk ends there, so after a change to a plain element
// it has to be called for each of its users. It opens no transaction: updates made before a
// failure stand until the caller's is rolled back.
bool ElementDAO::repriceComposed(const QString &start)
{
    // Up the chain of composed elements that use it; each one once, so a cycle ends.
    QStringList waiting{start};
    QSet<QString> done;
    while (!waiting.isEmpty()) {
        const QString code = waiting.takeFirst();
        if (done.contains(code))
            continue;
        done.insert(code);
        ElementData e;
        if (!find(code, e) || e.type != ElementClasses::Composed)
            continue;
        double price = 0.0;
        for (const CompositionItem &part : getComposition(code)) {
            ElementData p;
            // A part that cannot be found adds nothing to the cost and does not stop the
            // repricing.
            if (find(part.elementCode, p, Fields::Line))
                price += BudgetCalc::amount(part.amount, p.purchasePrice);
        }
        // Rounded before the sale price is formed, so that the sale price follows from the cost
        // actually stored.
        e.purchasePrice = Money::roundTo(price);
        e.salePrice = BudgetCalc::withPercent(e.purchasePrice, e.benefit);
        // Only prices change here, not the element's words, so the search index is left alone.
        Statement s(
            Connections::company(),
            "UPDATE ELEMENT SET PURCHASE_PRICE = :PURCHASE_PRICE, SALE_PRICE = :SALE_PRICE, "
            "REVISION = COALESCE(REVISION, 0) + 1, REVISED_AT = NULL, REVISED_BY = NULL "
            "WHERE CODE = :CODE",
            "ElementDAO::update error:");
        s.bind(":PURCHASE_PRICE", e.purchasePrice)
            .bind(":SALE_PRICE", e.salePrice)
            .bind(":CODE", code);
        if (!Changes::written(s, Changes::Elements))
            return false;
        // The users join the queue after this row is written, since they read its new cost from
        // the table.
        for (const auto &user : usage(code).composed)
            waiting << user.first;
    }
    return true;
}

// Deletes an element together with its own parts and its lines in other elements, then reprices
// those that used it, all in one transaction.
bool ElementDAO::removeWithParts(const QString &code)
{
    ElementData stored;
    const bool composed = find(code, stored) && stored.type == ElementClasses::Composed;
    Transaction t(Connections::company());
    if (!t.isActive())
        return false;
    // Read before the deletions, because afterwards no row would tell which elements used this
    // one.
    const Usage u = usage(code);
    if ((composed && !removeAllComposition(code)) || !remove(code))
        return false;
    Statement asPart(Connections::company(),
                     "DELETE FROM ELEMENTCOMPOSITION WHERE ELEMENT_CODE = :CODE",
                     "ElementDAO::removeWithParts error:");
    if (!Changes::written(asPart.bind(":CODE", code), Changes::Elements))
        return false;
    // Runs once the lines are gone, so the new sums leave the element out. Should it have listed
    // itself as a part, repriceComposed no longer finds it and passes over it.
    for (const auto &user : u.composed) {
        if (!repriceComposed(user.first))
            return false;
    }
    return t.commit();
}

// The model's columns follow the order of this SELECT. No row order is asked for, so whoever shows
// the list has to sort it.
bool ElementDAO::fillList(QSqlQueryModel *model)
{
    return fillModel(model, Connections::company(),
                     QStringLiteral("SELECT TYPE1, TYPE2, CODE, TITLE, PURCHASE_PRICE, SALE_PRICE, "
                                    "STATE FROM ELEMENT"));
}
