/*
 * Stores budgets in the company database as three linked sets of rows: a header, its lines and the
 * measurement sheets of those lines. Lines and sheets hang from the budget's code, and a sheet
 * also from its line's place, so a change of code or of places has to reach all three tables.
 * Reading goes from header to lines to sheets and ends in a tree. The two saving paths first
 * compare revisions and look for certifications, then write inside one operation, and hand the new
 * revision to the caller only after the commit. One replaces every line, the other overwrites
 * chosen lines where they stand.
 */
#include "budgetdao.h"

#include "certificationdao.h"
#include "changes.h"
#include "connections.h"
#include "dberrors.h"
#include "statement.h"

#include "core/base/money.h"
#include "core/base/program.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace {
QString text(const char *sourceText)
{
    return QCoreApplication::translate("BudgetDAO", sourceText);
}

// The columns of SALEPROPOSAL a save writes, each bound by its own name by bindHeader.
const Columns headerColumns{
    "TYPE",
    "CODE",
    "TITLE",
    "VERSION",
    "CUSTOMER_CODE",
    "CUSTOMER_NAME",
    "PROJECT_CODE",
    "PROJECT_TITLE",
    "COST",
    "PRICE",
    "TAX",
    "STATE",
    "STATE_NUMBER",
    "DESCRIPTION",
    "VALIDUNTILL",
    "DELIVERY_DATE",
    "ACCEPTED_AT",
    "INDIRECT_COSTS",
    "FILE_DECIMALS",
    "MEASURE_DECIMALS",
    "GENERAL_EXPENSES",
    "INDUSTRIAL_PROFIT",
    "REVISION",
    "REVISED_AT",
    "REVISED_BY",
};

// Binds the header columns that create and update share.
void bindHeader(Statement &s, const BudgetDAO::Data &d)
{
    // Values go by name, so the order here is free, but a column added to headerColumns needs its
    // bind here and its read in BudgetDAO::read. An invalid revisedAt is stored as NULL; a valid
    // one as ISO text with milliseconds. The ID, CREATEDAT and CREATEDBY are left out because an
    // update must not touch them.
    s.bind(":TYPE", d.type)
        .bind(":CODE", d.code)
        .bind(":TITLE", d.title)
        .bind(":VERSION", d.version)
        .bind(":CUSTOMER_CODE", d.customerCode)
        .bind(":CUSTOMER_NAME", d.customerName)
        .bind(":PROJECT_CODE", d.projectCode)
        .bind(":PROJECT_TITLE", d.projectTitle)
        .bind(":COST", d.cost)
        .bind(":PRICE", d.price)
        .bind(":TAX", d.tax)
        .bind(":STATE", d.state)
        .bind(":STATE_NUMBER", d.stateNumber)
        .bind(":DESCRIPTION", d.description)
        .bind(":VALIDUNTILL", d.validUntil)
        .bind(":DELIVERY_DATE", d.deliveryDate)
        .bind(":ACCEPTED_AT", d.acceptedAt)
        .bind(":INDIRECT_COSTS", d.indirectCosts)
        .bind(":FILE_DECIMALS", d.fileDecimals)
        .bind(":MEASURE_DECIMALS", d.measureDecimals)
        .bind(":GENERAL_EXPENSES", d.generalExpenses)
        .bind(":INDUSTRIAL_PROFIT", d.industrialProfit)
        .bind(":REVISION", d.revision)
        .bind(":REVISED_AT", d.revisedAt.isValid() ? d.revisedAt.toString(Qt::ISODateWithMs)
                                                   : QVariant(QVariant::String))
        .bind(":REVISED_BY", d.revisedBy);
}
} // namespace

namespace {
// How a conflict names the record.
QString thisBudget()
{
    return text("este presupuesto");
}

// The revision, time and author of a stored header, in the form Revisions::same takes to compare
// it with the caller's revision.
Revisions::Stamp stampOf(const BudgetDAO::Data &d)
{
    return {d.revision, d.revisedAt, d.revisedBy};
}

// The header as the save stores it: the next revision, now, by whom.
void nextRevision(BudgetDAO::Data &d, int stored)
{
    // `stored` is the revision now in the database, or 0 for a budget that has none yet. The
    // header is changed in place, so this has to run before bindHeader reads it.
    const Revisions::Stamp s = Revisions::next(stored);
    d.revision = s.revision;
    d.revisedAt = s.at;
    d.revisedBy = s.by;
}
} // namespace

bool BudgetDAO::create(const Data &d)
{
    // CREATEDBY is written only here, so later updates keep the first author. CREATEDAT is not
    // named in the statement and is left to the table. The text is built once and reused by later
    // calls.
    static const QString insert =
        QStringLiteral("INSERT INTO SALEPROPOSAL (%1, CREATEDBY) VALUES (%2, :CREATEDBY)")
            .arg(headerColumns.list(), headerColumns.placeholders());
    Statement s(Connections::company(), insert, "BudgetDAO::create error:");
    bindHeader(s, d);
    s.bind(":CREATEDBY", d.createdBy);
    return Changes::written(s, Changes::Budgets);
}

// Fills `d` from the header row alone, without lines or sheets. When the query fails or no row has
// this ID, `d` is left as it was.
bool BudgetDAO::read(int id, Data &d)
{
    static const QString select =
        QStringLiteral("SELECT ID, CREATEDAT, CREATEDBY, %1 FROM SALEPROPOSAL WHERE ID = :ID")
            .arg(headerColumns.list());
    Statement s(Connections::company(), select, "BudgetDAO::read error:");
    if (!s.bind(":ID", id).exec())
        return false;
    if (!s.next()) {
        logFailure("BudgetDAO::read error:", QString());
        return false;
    }
    const QSqlQuery &q = s.query();
    d.id = q.value("ID").toInt();
    d.type = q.value("TYPE").toString();
    d.code = q.value("CODE").toString();
    d.title = q.value("TITLE").toString();
    d.version = q.value("VERSION").toInt();
    d.customerCode = q.value("CUSTOMER_CODE").toString();
    d.customerName = q.value("CUSTOMER_NAME").toString();
    d.projectCode = q.value("PROJECT_CODE").toString();
    d.projectTitle = q.value("PROJECT_TITLE").toString();
    d.cost = q.value("COST").toDouble();
    d.price = q.value("PRICE").toDouble();
    d.tax = q.value("TAX").toInt();
    d.state = q.value("STATE").toString();
    d.stateNumber = q.value("STATE_NUMBER").toInt();
    d.description = q.value("DESCRIPTION").toString();
    d.createdAt = q.value("CREATEDAT").toDate();
    d.validUntil = q.value("VALIDUNTILL").toDate();
    d.deliveryDate = q.value("DELIVERY_DATE").toDate();
    d.acceptedAt = q.value("ACCEPTED_AT").toDate();
    d.createdBy = q.value("CREATEDBY").toString();
    d.indirectCosts = q.value("INDIRECT_COSTS").toDouble();
    d.fileDecimals = q.value("FILE_DECIMALS").toString();
    // NULL has to be told apart before the conversion, since toInt would turn it into 0, which is
    // a valid number of decimals. A stored number is held within 0 and Money::maxDecimals, so -1
    // is read as 0.
    const QVariant decimals = q.value("MEASURE_DECIMALS");
    d.measureDecimals = decimals.isNull() ? Measurement::defaultDecimals
                                          : qBound(0, decimals.toInt(), Money::maxDecimals);
    d.generalExpenses = q.value("GENERAL_EXPENSES").toDouble();
    d.industrialProfit = q.value("INDUSTRIAL_PROFIT").toDouble();
    d.revision = q.value("REVISION").toInt();
    d.revisedAt = Revisions::readTime(q.value("REVISED_AT"));
    d.revisedBy = q.value("REVISED_BY").toString();
    return true;
}

// Finds the ID for the code and leaves the rest to read, so the list of header fields is kept in
// one place. A missing code gives false with `d` untouched.
bool BudgetDAO::readByCode(const QString &code, Data &d)
{
    int id = 0;
    {
        // The inner block ends this statement before read opens its own on the same connection.
        Statement s(Connections::company(), "SELECT * FROM SALEPROPOSAL WHERE CODE = :CODE",
                    QString());
        if (!s.bind(":CODE", code).exec() || !s.next())
            return false;
        id = s.query().value("ID").toInt();
    }
    d.id = id;
    d.code = code;
    return read(id, d);
}

// The row is found by ID, so the code itself may change here. Lines and sheets carry the code and
// are not moved by this statement: save deletes them under the old code and writes them again
// under the new one.
bool BudgetDAO::update(const Data &d)
{
    static const QString update = QStringLiteral("UPDATE SALEPROPOSAL SET %1 WHERE ID = :ID")
                                      .arg(headerColumns.assignments());
    Statement s(Connections::company(), update, "BudgetDAO::update error:");
    bindHeader(s, d);
    s.bind(":ID", d.id);
    return Changes::written(s, Changes::Budgets);
}

// Deletes the header row only; removeWithLines also deletes the lines and sheets, after looking
// for certifications.
bool BudgetDAO::remove(int id)
{
    Statement s(Connections::company(), "DELETE FROM SALEPROPOSAL WHERE ID = :ID",
                "BudgetDAO::remove error:");
    return Changes::written(s.bind(":ID", id), Changes::Budgets);
}

// True only when the count was read and is above zero; a query that cannot run gives false, the
// same as a free code.
bool BudgetDAO::exists(const QString &code)
{
    Statement s(Connections::company(), "SELECT COUNT(*) FROM SALEPROPOSAL WHERE CODE = :CODE",
                QString());
    return s.bind(":CODE", code).exec() && s.next() && s.value(0).toInt() > 0;
}

namespace {
// The columns of a stored line (SALEPROPOSALDATA) a save writes, in the order lineValues gives
// their values.
const Columns lineColumns{
    "ID",
    "SALEDOCUMENT_CODE",
    "VERSION",
    "NODEINDEX",
    "ELEMENT_CODE",
    "ELEMENT_TYPE",
    "ELEMENT_INDEX",
    "ELEMENT_TITLE",
    "ELEMENT_DESCRIPTION",
    "ELEMENT_UNIT_AMOUNT",
    "ELEMENT_TOTAL_AMOUNT",
    "ELEMENT_UNIT",
    "ELEMENT_PRICE",
    "BENEFIT",
    "DISCOUNT",
    "TAX",
    "PRINT",
    "CREATEDBY",
};
// These two texts are built from lineColumns when the program starts, so they must stay below it:
// constants of one source file are initialized in the order they are defined.
const QString insertLine = QStringLiteral("INSERT INTO SALEPROPOSALDATA (%1) VALUES (%2)")
                               .arg(lineColumns.list(), lineColumns.positions());
// The same columns written over the line of a place (its place and budget, again, last).
const QString updateLine =
    QStringLiteral("UPDATE SALEPROPOSALDATA SET %1 WHERE ID = ? AND SALEDOCUMENT_CODE = ?")
        .arg(lineColumns.positionalAssignments());

// The 18 values must match lineColumns one by one, because both the single statements and the
// batch take them by position: a swapped pair would be stored in the wrong columns. The line's
// sheet is not among them, as it goes to its own table.
QVector<QVariant> lineValues(const BudgetDAO::LineData &l)
{
    return {l.id,           l.documentCode, l.version,
            l.nodeIndex,    l.elementCode,  l.elementType,
            l.elementIndex, l.elementTitle, l.elementDescription,
            l.unitAmount,   l.totalAmount,  l.unit,
            l.price,        l.benefit,      l.discount,
            l.tax,          l.print,        l.createdBy};
}

// The values of a stored line, by position: a statement prepared once runs once per line.
Statement &bindLine(Statement &s, const BudgetDAO::LineData &l)
{
    // Fills positions 0 to 17. In updateLine the two placeholders of the WHERE clause come after
    // them, at 18 and 19, and the caller binds those.
    const QVector<QVariant> values = lineValues(l);
    for (int i = 0; i < values.size(); ++i)
        s.bindAt(i, values.at(i));
    return s;
}

// Rows added to the batch may wait in memory, so whoever fills it must call flush before
// committing.
RowBatch lineBatch(const char *label)
{
    return RowBatch(Connections::company(), QStringLiteral("SALEPROPOSALDATA"), lineColumns.names(),
                    QString::fromLatin1(label));
}

// The columns of a row of a line's sheet (SALEPROPOSALMEASURE), in the order insertMeasures
// gives their values; the four factors last, in MeasureRow's order.
const Columns measureColumns{"SALEDOCUMENT_CODE",
                             "LINE_ID",
                             "POSITION",
                             "TYPE",
                             "COMMENT",
                             "UNITS",
                             "LENGTH",
                             "WIDTH",
                             "HEIGHT"};

RowBatch measureBatch(const char *label)
{
    return RowBatch(Connections::company(), QStringLiteral("SALEPROPOSALMEASURE"),
                    measureColumns.names(), QString::fromLatin1(label));
}

// Writes a line's sheet, one row per sheet row, into `rows` (written once it is flushed).
bool insertMeasures(RowBatch &rows, const QString &code, int lineId,
                    const QVector<MeasureRow> &sheet)
{
    // POSITION counts from 1 and is what readMeasures sorts by, so it keeps the order of the
    // sheet. An empty sheet adds no rows and still succeeds.
    for (int i = 0; i < sheet.size(); ++i) {
        const MeasureRow &m = sheet.at(i);
        QVector<QVariant> values = {code, lineId, i + 1, m.kind, m.comment};
        // A factor left blank is stored as a NULL of type double and not as 0, so reading it back
        // can tell a blank from a zero.
        for (const auto &value : m.factors)
            values << (value ? QVariant(*value) : QVariant(QVariant::Double));
        if (!rows.add(values))
            return false;
    }
    return true;
}

// Deletes the sheets of the whole budget. It runs as a plain exec, without Changes::written, since
// both its callers also write or delete the header, which does go through it.
bool removeMeasures(const QString &code)
{
    Statement s(Connections::company(),
                "DELETE FROM SALEPROPOSALMEASURE WHERE SALEDOCUMENT_CODE = :CODE",
                "BudgetDAO::removeMeasures error:");
    return s.bind(":CODE", code).exec();
}

// The sheets of a stored budget, by line place.
bool readMeasures(const QString &code, QHash<int, QVector<MeasureRow>> &sheets)
{
    // Sorting by line and position lets the loop simply append: each sheet comes out in its stored
    // order. A line without a sheet gets no entry in the hash.
    static const QString select =
        QStringLiteral("SELECT %1 FROM SALEPROPOSALMEASURE WHERE SALEDOCUMENT_CODE = :CODE "
                       "ORDER BY LINE_ID, POSITION")
            .arg(measureColumns.list());
    Statement s(Connections::company(), select, "BudgetDAO::load error:");
    if (!s.bind(":CODE", code).exec())
        return false;
    // Positions are looked up once, before the loop. The factors are then read as units + f, that
    // is positions 5 to 8, which holds only while UNITS, LENGTH, WIDTH and HEIGHT stay together
    // and in that order in measureColumns.
    const int line = measureColumns.at("LINE_ID"), kind = measureColumns.at("TYPE"),
              comment = measureColumns.at("COMMENT"), units = measureColumns.at("UNITS");
    while (s.next()) {
        QSqlQuery &q = s.query();
        MeasureRow m;
        m.kind = q.value(kind).toInt();
        // A kind outside the known range is read as a normal row, so the rest of the program meets
        // only kinds it has.
        if (m.kind < MeasureRow::Normal || m.kind > MeasureRow::Expression)
            m.kind = MeasureRow::Normal;
        m.comment = q.value(comment).toString();
        for (int f = 0; f < 4; ++f) {
            const QVariant value = q.value(units + f);
            // NULL leaves the factor without a value, the counterpart of what insertMeasures
            // writes.
            if (!value.isNull())
                m.factors[size_t(f)] = value.toDouble();
        }
        sheets[q.value(line).toInt()].append(std::move(m));
    }
    return true;
}
} // namespace

namespace {
// Whether two quantities or prices stored as doubles are the same figure.
bool sameFigure(double a, double b)
{
    // The margin is relative for large figures and fixed at 1e-9 for those up to 1. For 1000000 it
    // is 0.001, so 1000000.0005 counts as the same figure, while 2.50 and 2.51 differ. An exact
    // comparison could take rounding noise from a recalculation for a change.
    return qAbs(a - b) <= 1e-9 * qMax(1.0, qMax(qAbs(a), qAbs(b)));
}

// Whether `proposed` are the stored lines of a certified budget as they were: the same tree,
// codes, kinds, titles, units, quantities, sheets, prices (a line with lines under it is priced
// by them), profits and discounts.
bool sameLines(const QVector<BudgetDAO::LineData> &stored,
               const QVector<BudgetDAO::LineData> &proposed)
{
    // Lines are compared pair by pair, so both lists must come in the same order of places.
    // Descriptions, tax, the print mark and nodeIndex are not compared, which means they can still
    // be changed in a certified budget.
    if (stored.size() != proposed.size())
        return false;
    QSet<int> parents;
    for (const BudgetDAO::LineData &l : stored)
        parents.insert(l.elementIndex);
    for (int i = 0; i < stored.size(); ++i) {
        const BudgetDAO::LineData &a = stored.at(i);
        const BudgetDAO::LineData &b = proposed.at(i);
        if (a.id != b.id || a.elementIndex != b.elementIndex ||
            a.elementCode.trimmed() != b.elementCode.trimmed() ||
            a.elementType.trimmed() != b.elementType.trimmed() ||
            a.elementTitle.trimmed() != b.elementTitle.trimmed() ||
            a.unit.trimmed() != b.unit.trimmed() || !sameFigure(a.unitAmount, b.unitAmount) ||
            !sameFigure(a.totalAmount, b.totalAmount) || !sameFigure(a.benefit, b.benefit) ||
            !sameFigure(a.discount, b.discount) || a.measures != b.measures)
            return false;
        if (!parents.contains(a.id) && !sameFigure(a.price, b.price))
            return false;
    }
    return true;
}

// The stored lines of a budget with their sheets.
QVector<BudgetDAO::LineData> storedRows(const QString &code)
{
    // Starts from getLines, not from the query in load, because sameLines also needs the total
    // amount, which load does not read. A line without a sheet gets an empty one.
    QVector<BudgetDAO::LineData> rows = BudgetDAO::getLines(code);
    QHash<int, QVector<MeasureRow>> sheets;
    readMeasures(code, sheets);
    for (BudgetDAO::LineData &l : rows)
        l.measures = sheets.value(l.id);
    return rows;
}

QString lockedLines()
{
    return text("El presupuesto tiene certificaciones: sus líneas no se pueden cambiar.");
}

// What a certified budget's header may not become: another code, or not accepted. Empty when
// the save may go on.
QString refusedForCertified(const QString &storedCode, const BudgetDAO::Data &header)
{
    // The comparison is exact, so even a change of case in the code is refused.
    if (header.code != storedCode)
        return text("El presupuesto tiene certificaciones: su código no se puede cambiar.");
    if (!header.acceptedAt.isValid())
        return text("El presupuesto tiene certificaciones: no puede dejar de estar aceptado.");
    return QString();
}
} // namespace

bool BudgetDAO::createLine(const LineData &l)
{
    // A line without a position goes after the last line stored for its budget.
    LineData at = l;
    // ID is the line's place within its budget, not a number unique in the table. With places 1 to
    // 7 stored the new line gets 8; with none, COALESCE turns the missing maximum into 0 and the
    // line gets 1. A place above 0 is kept as given.
    if (at.id <= 0) {
        Statement last(Connections::company(),
                       "SELECT COALESCE(MAX(ID), 0) + 1 FROM SALEPROPOSALDATA "
                       "WHERE SALEDOCUMENT_CODE = :CODE",
                       "BudgetDAO::createLine error:");
        if (!last.bind(":CODE", l.documentCode).exec() || !last.next())
            return false;
        at.id = last.value(0).toInt();
    }
    Statement s(Connections::company(), insertLine, "BudgetDAO::createLine error:");
    return Changes::written(bindLine(s, at), Changes::Budgets);
}

// The sheets are not touched: they need removeMeasures as well, or they would stay under the code
// and attach to whatever lines later take the same places.
bool BudgetDAO::removeLines(const QString &code)
{
    Statement s(Connections::company(),
                "DELETE FROM SALEPROPOSALDATA WHERE SALEDOCUMENT_CODE = :CODE",
                "BudgetDAO::removeLines error:");
    return Changes::written(s.bind(":CODE", code), Changes::Budgets);
}

QVector<int> BudgetDAO::getAllIds()
{
    QVector<int> ids;
    Statement s(Connections::company(), "SELECT ID FROM SALEPROPOSAL ORDER BY CREATEDAT DESC",
                QString());
    // A failed query gives an empty list, just as a company without budgets does; getAll can tell
    // the two apart through `ok`.
    if (!s.exec())
        return ids;
    while (s.next())
        ids.append(s.value(0).toInt());
    return ids;
}

// Fills only the six fields a list shows and leaves the others at their defaults, so these entries
// must not be passed to update: read the whole header first. Budgets with the same CREATEDAT come
// with the highest ID first.
QVector<BudgetDAO::Data> BudgetDAO::getAll(bool *ok)
{
    QVector<Data> budgets;
    Statement s(Connections::company(),
                "SELECT ID, CODE, TITLE, CUSTOMER_NAME, PRICE, STATE FROM SALEPROPOSAL "
                "ORDER BY CREATEDAT DESC, ID DESC",
                QString());
    const bool read = s.exec();
    if (ok)
        *ok = read;
    if (!read)
        return budgets;
    while (s.next()) {
        Data d;
        d.id = s.value(0).toInt();
        d.code = s.value(1).toString();
        d.title = s.value(2).toString();
        d.customerName = s.value(3).toString();
        d.price = s.value(4).toDouble();
        d.state = s.value(5).toString();
        budgets.append(d);
    }
    return budgets;
}

// Gives the lines in order of place, without their sheets; storedRows adds those. A failed query
// gives an empty list.
QVector<BudgetDAO::LineData> BudgetDAO::getLines(const QString &code)
{
    QVector<LineData> lines;
    static const QString select = QStringLiteral("SELECT CREATEDAT, %1 FROM SALEPROPOSALDATA "
                                                 "WHERE SALEDOCUMENT_CODE = :CODE ORDER BY ID")
                                      .arg(lineColumns.list());
    Statement s(Connections::company(), select, QString());
    if (!s.bind(":CODE", code).exec())
        return lines;
    const Columns &c = lineColumns;
    // CREATEDAT stands before the shared columns in this SELECT, so each position from lineColumns
    // moves up by one: ID is 0 in the list and 1 in the row. Resolving the names here spares a
    // lookup for every field of every line.
    const int cCreatedAt = 0, cId = c.at("ID", 1), cCode = c.at("SALEDOCUMENT_CODE", 1),
              cVersion = c.at("VERSION", 1), cNode = c.at("NODEINDEX", 1),
              cElement = c.at("ELEMENT_CODE", 1), cType = c.at("ELEMENT_TYPE", 1),
              cIndex = c.at("ELEMENT_INDEX", 1), cTitle = c.at("ELEMENT_TITLE", 1),
              cDescription = c.at("ELEMENT_DESCRIPTION", 1),
              cUnitAmount = c.at("ELEMENT_UNIT_AMOUNT", 1),
              cTotalAmount = c.at("ELEMENT_TOTAL_AMOUNT", 1), cUnit = c.at("ELEMENT_UNIT", 1),
              cPrice = c.at("ELEMENT_PRICE", 1), cBenefit = c.at("BENEFIT", 1),
              cDiscount = c.at("DISCOUNT", 1), cTax = c.at("TAX", 1), cPrint = c.at("PRINT", 1),
              cCreatedBy = c.at("CREATEDBY", 1);
    while (s.next()) {
        LineData l;
        l.id = s.value(cId).toInt();
        l.documentCode = s.value(cCode).toString();
        l.version = s.value(cVersion).toInt();
        l.nodeIndex = s.value(cNode).toString();
        l.elementCode = s.value(cElement).toString();
        l.elementType = s.value(cType).toString();
        l.elementIndex = s.value(cIndex).toInt();
        l.elementTitle = s.value(cTitle).toString();
        l.elementDescription = s.value(cDescription).toString();
        l.unitAmount = s.value(cUnitAmount).toDouble();
        l.totalAmount = s.value(cTotalAmount).toDouble();
        l.unit = s.value(cUnit).toString();
        l.price = s.value(cPrice).toDouble();
        l.benefit = s.value(cBenefit).toDouble();
        l.discount = s.value(cDiscount).toDouble();
        l.tax = s.value(cTax).toDouble();
        l.print = s.value(cPrint).toBool();
        l.createdAt = s.value(cCreatedAt).toDate();
        l.createdBy = s.value(cCreatedBy).toString();
        lines.append(l);
    }
    return lines;
}

// Starts after the highest ID and goes on until a code is free: with 41 as the highest, it tries
// (PRO42), then (PRO43) if that is taken, and an empty table gives (PRO1). Nothing is reserved, so
// the code is only a proposal until a budget is stored with it. If the ID cannot be read the
// result is empty, which save refuses.
QString BudgetDAO::proposeCode()
{
    int last = 0;
    {
        Statement s(Connections::company(), "SELECT ID FROM SALEPROPOSAL ORDER BY ID DESC LIMIT 1;",
                    queryErrorLabel);
        if (!s.exec())
            return QString();
        if (s.next())
            last = s.query().value("ID").toInt();
    }
    QString code;
    do
        code = QStringLiteral("(PRO%1)").arg(++last);
    while (exists(code));
    return code;
}

// Copies header, lines and sheets under another code in one transaction. Only the code and the
// revision stamp differ in what is written: the state, acceptance date and author are those of the
// source.
bool BudgetDAO::duplicate(const QString &code, const QString &newCode)
{
    Data d;
    if (!readByCode(code, d))
        return false;
    const QVector<LineData> lines = getLines(code);
    Transaction t(Connections::company());
    d.code = newCode;
    nextRevision(d, 0); // a new budget
    if (!t.isActive() || !create(d))
        return false;
    // Each line keeps its ID, so createLine does not look for a new place, and the sheets copied
    // below still match their lines through LINE_ID.
    for (LineData l : lines) {
        l.documentCode = newCode;
        if (!createLine(l))
            return false;
    }
    // The sheets are copied inside the database, with no need to load them. The commit is reached
    // only when this last statement succeeds.
    Statement sheets(Connections::company(),
                     "INSERT INTO SALEPROPOSALMEASURE (SALEDOCUMENT_CODE, LINE_ID, POSITION, TYPE, "
                     "COMMENT, UNITS, LENGTH, WIDTH, HEIGHT) SELECT :NEW, LINE_ID, POSITION, TYPE, "
                     "COMMENT, UNITS, LENGTH, WIDTH, HEIGHT FROM SALEPROPOSALMEASURE WHERE "
                     "SALEDOCUMENT_CODE = :CODE",
                     "BudgetDAO::duplicate error:");
    return sheets.bind(":NEW", newCode).bind(":CODE", code).exec() && t.commit();
}

bool BudgetDAO::removeWithLines(const QString &code)
{
    Data d;
    if (!readByCode(code, d))
        return false;
    Transaction t(Connections::company());
    // Counted after the transaction has begun, so the check and the deletions belong to the same
    // one. Any result but 0 stops here, including the negative one that means the certifications
    // could not be read.
    if (CertificationDAO::count(code) != 0)
        return false; // its certifications stand on its lines
    // Each step runs only if the one before it succeeded, so a failure anywhere leaves the commit
    // undone.
    return t.isActive() && remove(d.id) && removeLines(code) && removeMeasures(code) && t.commit();
}

bool BudgetDAO::load(const QString &code, BudgetDocument &document)
{
    // One view of the header and its lines.
    Transaction reading(Connections::company(), Transaction::Kind::Read);
    // Everything is gathered in a local document and moved to the caller's at the end, so a failed
    // load leaves `document` as it was.
    BudgetDocument d;
    if (!readByCode(code, d.header))
        return false;
    // Only the columns a line of the tree takes, each read once by position: a budget of
    // 100 000 lines is read in the time the database takes to give them.
    Statement s(Connections::company(),
                "SELECT ID, NODEINDEX, ELEMENT_CODE, ELEMENT_TYPE, ELEMENT_INDEX, ELEMENT_TITLE, "
                "ELEMENT_DESCRIPTION, ELEMENT_UNIT_AMOUNT, ELEMENT_UNIT, ELEMENT_PRICE, BENEFIT, "
                "DISCOUNT, TAX, PRINT FROM SALEPROPOSALDATA WHERE SALEDOCUMENT_CODE = :CODE "
                "ORDER BY ID",
                "BudgetDAO::load error:");
    if (!s.bind(":CODE", code).exec())
        return false;
    QVector<LineData> rows;
    while (s.next()) {
        // The numbers follow the SELECT above, so a column added or moved there has to be matched
        // here. The total amount, version, document code and author are not read and keep their
        // defaults.
        QSqlQuery &q = s.query();
        LineData l;
        l.id = q.value(0).toInt();
        l.nodeIndex = q.value(1).toString();
        l.elementCode = q.value(2).toString();
        l.elementType = q.value(3).toString();
        l.elementIndex = q.value(4).toInt();
        l.elementTitle = q.value(5).toString();
        l.elementDescription = q.value(6).toString();
        l.unitAmount = q.value(7).toDouble();
        l.unit = q.value(8).toString();
        l.price = q.value(9).toDouble();
        l.benefit = q.value(10).toDouble();
        l.discount = q.value(11).toDouble();
        l.tax = q.value(12).toDouble();
        l.print = q.value(13).toBool();
        rows.append(std::move(l));
    }
    QHash<int, QVector<MeasureRow>> sheets;
    if (!readMeasures(code, sheets))
        return false;
    // Sheets are matched by the line's place and moved instead of copied. That is enough because
    // each place appears once in a budget, so no sheet is asked for twice.
    if (!sheets.isEmpty()) {
        for (LineData &l : rows) {
            const auto found = sheets.find(l.id);
            if (found != sheets.end())
                l.measures = std::move(*found);
        }
    }
    // The flat rows, already in order of place, become the nested lines of the document.
    d.lines = BudgetRows::tree(rows);
    document = std::move(d);
    return true;
}

QString BudgetDAO::conflictText(const Conflict &c)
{
    return Revisions::text(c, thisBudget());
}

// Saves the header and only the lines given, each over the one stored at its place. It cannot add,
// remove or reorder lines, nor change the code, by which the budget is found: save does that. On
// failure `header` is unchanged and `problem` tells the reason.
bool BudgetDAO::saveChanges(Data &header, const QVector<LineData> &changed, QString *problem,
                            Conflict *conflict)
{
    WriteOperation write(Connections::company(), problem);
    if (!write.begin())
        return false;
    Data stored;
    if (!readByCode(header.code, stored))
        return write.fail(text("El presupuesto «%1» ya no está guardado.").arg(header.code));
    QString why;
    // The caller must have worked from the stored revision. If it read revision 4 and the database
    // now has 5, somebody else saved in between, and writing would undo their changes; `conflict`
    // is there to receive the details.
    if (!Revisions::same(header.revision, stampOf(stored), conflict, thisBudget(), &why))
        return write.fail(why);
    const int certifications = CertificationDAO::count(header.code);
    // A negative count means the question could not be answered, and the save stops: going on as
    // if there were none could change lines that certifications rest on.
    if (certifications < 0)
        return write.fail(text("No se han podido leer las certificaciones del presupuesto."));
    if (certifications > 0) {
        // The header was found by its own code, so here only the loss of the acceptance date can
        // be the cause of a refusal.
        const QString refused = refusedForCertified(header.code, header);
        if (!refused.isEmpty())
            return write.fail(refused);
        // The budget as it would be after the save: the stored lines with the changed ones laid
        // over them. The comparison then covers the whole budget, and a change to a field that
        // sameLines does not compare is let through.
        QVector<LineData> proposed = storedRows(header.code);
        // Inside this block `stored` means the lines, copied before the loop changes `proposed`.
        // Outside it is the stored header, used again below.
        const QVector<LineData> stored = proposed;
        for (const LineData &l : changed) {
            const int at = l.id - 1;
            if (at < 0 || at >= proposed.size() || proposed.at(at).id != l.id)
                return write.fail(lockedLines());
            proposed[at] = l;
        }
        if (!sameLines(stored, proposed))
            return write.fail(lockedLines());
    }
    // Written as the next revision; the caller's header takes it once committed.
    Data next = header;
    // The ID and the base revision come from the row just read, not from the caller's header.
    next.id = stored.id;
    nextRevision(next, stored.revision);
    if (!update(next))
        return write.fail(text("No se han podido escribir los datos del presupuesto."));
    // One batch serves all the changed lines, so rows of several sheets can share a statement.
    RowBatch insertSheet = measureBatch("BudgetDAO::saveChanges error:");
    for (const LineData &l : changed) {
        Statement s(Connections::company(), updateLine, "BudgetDAO::saveChanges error:");
        // A copy, so the line can be put under this budget's code whatever documentCode the caller
        // left in it.
        LineData at = l;
        at.documentCode = header.code;
        bindLine(s, at)
            .bindAt(lineColumns.size(), at.id)
            .bindAt(lineColumns.size() + 1, at.documentCode);
        // Exactly one row has to be hit. None means the place no longer exists, and the whole save
        // is given up instead of dropping that line's change unnoticed.
        if (!s.exec() || s.query().numRowsAffected() != 1)
            return write.fail(text("Una línea del presupuesto no está donde se guardó."));
        // The old sheet is deleted before the new rows enter the batch, so new rows cannot meet
        // old ones at the same positions. A line that comes with an empty sheet therefore loses
        // the one it had.
        Statement clear(Connections::company(),
                        "DELETE FROM SALEPROPOSALMEASURE WHERE SALEDOCUMENT_CODE = :CODE AND "
                        "LINE_ID = :LINE",
                        "BudgetDAO::saveChanges error:");
        if (!clear.bind(":CODE", at.documentCode).bind(":LINE", at.id).exec() ||
            !insertMeasures(insertSheet, at.documentCode, at.id, at.measures))
            return write.fail(text("No se ha podido escribir la medición de una línea."));
    }
    // Writes the rows still waiting in the batch; without this they would be missing from what is
    // committed.
    if (!insertSheet.flush())
        return write.fail(text("No se ha podido escribir la medición de una línea."));
    if (!write.commit())
        return false;
    // Only now does the caller get the new revision. Had it been set earlier, a failed commit
    // would leave the caller with a revision the database does not have, and its next attempt
    // would be refused as a conflict.
    header = next;
    return true;
}

// Writes the whole document. An empty `storedCode` creates a budget; otherwise the one stored
// under that code is replaced, and the document's code may be a new one. `taken` matters only when
// creating, and `eachLine`, if given, is called once for each line.
bool BudgetDAO::save(BudgetDocument &document, const QString &storedCode, QString *problem,
                     const std::function<bool()> &eachLine, TakenCode taken, Conflict *conflict)
{
    WriteOperation write(Connections::company(), problem);
    if (document.header.code.isEmpty())
        return write.fail(text("El presupuesto no tiene código."));
    if (!write.begin())
        return false;
    // Written as the next revision; the document's header takes it once committed.
    Data d = document.header;
    if (!storedCode.isEmpty()) {
        Data stored;
        if (!readByCode(storedCode, stored))
            return write.fail(text("El presupuesto «%1» ya no está guardado.").arg(storedCode));
        QString why;
        if (!Revisions::same(d.revision, stampOf(stored), conflict, thisBudget(), &why))
            return write.fail(why);
        const int certifications = CertificationDAO::count(storedCode);
        if (certifications < 0)
            return write.fail(text("No se han podido leer las certificaciones del presupuesto."));
        if (certifications > 0) {
            const QString refused = refusedForCertified(storedCode, d);
            if (!refused.isEmpty())
                return write.fail(refused);
            // The document's tree is flattened into rows first, so both sides are lists in order
            // of place. This has to happen before anything is deleted, since the stored lines are
            // the reference.
            if (!sameLines(storedRows(storedCode),
                           BudgetRows::of(d.code, d.version, document.lines)))
                return write.fail(lockedLines());
        }
        d.id = stored.id;
        nextRevision(d, stored.revision);
        // The deletions use the old code and the rows below are written with d.code, which is how
        // a renamed budget takes its lines and sheets along.
        if (!update(d) || !removeLines(storedCode) || !removeMeasures(storedCode))
            return write.fail(text("No se han podido escribir los datos del presupuesto."));
    } else {
        // With TakeNextFree a taken code is replaced by the proposed one; any other choice leaves
        // it and is refused just below.
        if (exists(d.code) && taken == TakenCode::TakeNextFree)
            d.code = proposeCode();
        // An empty code here means proposeCode could not read the table, since an empty one in the
        // document was already refused at the start.
        if (d.code.isEmpty() || exists(d.code))
            return write.fail(text("Ya hay un presupuesto con el código «%1».").arg(d.code));
        nextRevision(d, 0);
        if (!create(d))
            return write.fail(text("No se han podido escribir los datos del presupuesto."));
    }
    // The lines and their sheets several to a statement; the header's write already tells the
    // lists.
    RowBatch insert = lineBatch("BudgetDAO::createLine error:");
    RowBatch insertSheet = measureBatch("BudgetDAO::save error:");
    for (const LineData &l : BudgetRows::of(d.code, d.version, document.lines)) {
        // The batch takes its values in the order of lineColumns, the same as the single INSERT of
        // createLine.
        if (!insert.add(lineValues(l)))
            return write.fail(text("No se han podido escribir las líneas del presupuesto."));
        if (!l.measures.isEmpty() && !insertMeasures(insertSheet, d.code, l.id, l.measures))
            return write.fail(text("No se han podido escribir las mediciones del presupuesto."));
        // Returning false cancels the save: it ends before the commit, and the document keeps its
        // header and line numbers.
        if (eachLine && !eachLine())
            return write.fail(text("Se ha cancelado."));
    }
    if (!insert.flush())
        return write.fail(text("No se han podido escribir las líneas del presupuesto."));
    if (!insertSheet.flush())
        return write.fail(text("No se han podido escribir las mediciones del presupuesto."));
    if (!write.commit())
        return false;
    // Besides the revision, this gives the caller the code really used, which differs from the one
    // asked for when the next free one was taken.
    document.header = d;
    int position = 0;
    // Numbers each line before its children, as the rows were stored: a chapter with two items
    // followed by another chapter gets 1, 2, 3 and 4. The numbers must agree with the stored
    // places, because saveChanges finds each line by them. It is a std::function so that the
    // lambda can call itself.
    std::function<void(QVector<BudgetLine> &)> number = [&](QVector<BudgetLine> &lines) {
        for (BudgetLine &l : lines) {
            l.id = ++position;
            number(l.children);
        }
    };
    number(document.lines);
    return true;
}
