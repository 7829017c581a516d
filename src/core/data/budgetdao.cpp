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
#include <QSqlRecord>

#include <algorithm>

namespace {
QString text(const char *sourceText)
{
    return QCoreApplication::translate("BudgetDAO", sourceText);
}

// Binds the header columns that create and update share.
void bindHeader(Statement &s, const BudgetDAO::Data &d)
{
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

Revisions::Stamp stampOf(const BudgetDAO::Data &d)
{
    return {d.revision, d.revisedAt, d.revisedBy};
}

// The header as the save stores it: the next revision, now, by whom.
void nextRevision(BudgetDAO::Data &d, int stored)
{
    const Revisions::Stamp s = Revisions::next(stored);
    d.revision = s.revision;
    d.revisedAt = s.at;
    d.revisedBy = s.by;
}
} // namespace

bool BudgetDAO::create(const Data &d)
{
    Statement s(
        Connections::company(),
        "INSERT INTO SALEPROPOSAL (TYPE, CODE, TITLE, VERSION, CUSTOMER_CODE, "
        "CUSTOMER_NAME, PROJECT_CODE, PROJECT_TITLE, COST, PRICE, TAX, STATE, STATE_NUMBER, "
        "DESCRIPTION, VALIDUNTILL, DELIVERY_DATE, ACCEPTED_AT, INDIRECT_COSTS, FILE_DECIMALS, "
        "MEASURE_DECIMALS, "
        "GENERAL_EXPENSES, INDUSTRIAL_PROFIT, REVISION, REVISED_AT, REVISED_BY, CREATEDBY) "
        "VALUES (:TYPE, :CODE, :TITLE, :VERSION, "
        ":CUSTOMER_CODE, :CUSTOMER_NAME, :PROJECT_CODE, :PROJECT_TITLE, :COST, :PRICE, :TAX, "
        ":STATE, :STATE_NUMBER, :DESCRIPTION, :VALIDUNTILL, :DELIVERY_DATE, :ACCEPTED_AT, "
        ":INDIRECT_COSTS, "
        ":FILE_DECIMALS, :MEASURE_DECIMALS, :GENERAL_EXPENSES, :INDUSTRIAL_PROFIT, :REVISION, "
        ":REVISED_AT, :REVISED_BY, :CREATEDBY)",
        "BudgetDAO::create error:");
    bindHeader(s, d);
    s.bind(":CREATEDBY", d.createdBy);
    return Changes::written(s, Changes::Budgets);
}

bool BudgetDAO::read(int id, Data &d)
{
    Statement s(Connections::company(), "SELECT * FROM SALEPROPOSAL WHERE ID = :ID",
                "BudgetDAO::read error:");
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

bool BudgetDAO::readByCode(const QString &code, Data &d)
{
    int id = 0;
    {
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

bool BudgetDAO::update(const Data &d)
{
    Statement s(
        Connections::company(),
        "UPDATE SALEPROPOSAL SET TYPE = :TYPE, CODE = :CODE, TITLE = :TITLE, "
        "VERSION = :VERSION, CUSTOMER_CODE = :CUSTOMER_CODE, "
        "CUSTOMER_NAME = :CUSTOMER_NAME, PROJECT_CODE = :PROJECT_CODE, "
        "PROJECT_TITLE = :PROJECT_TITLE, COST = :COST, PRICE = :PRICE, TAX = :TAX, "
        "STATE = :STATE, STATE_NUMBER = :STATE_NUMBER, DESCRIPTION = :DESCRIPTION, "
        "VALIDUNTILL = :VALIDUNTILL, DELIVERY_DATE = :DELIVERY_DATE, ACCEPTED_AT = :ACCEPTED_AT, "
        "INDIRECT_COSTS = :INDIRECT_COSTS, FILE_DECIMALS = :FILE_DECIMALS, "
        "MEASURE_DECIMALS = :MEASURE_DECIMALS, GENERAL_EXPENSES = :GENERAL_EXPENSES, "
        "INDUSTRIAL_PROFIT = :INDUSTRIAL_PROFIT, REVISION = :REVISION, REVISED_AT = :REVISED_AT, "
        "REVISED_BY = :REVISED_BY WHERE ID = :ID",
        "BudgetDAO::update error:");
    bindHeader(s, d);
    s.bind(":ID", d.id);
    return Changes::written(s, Changes::Budgets);
}

bool BudgetDAO::remove(int id)
{
    Statement s(Connections::company(), "DELETE FROM SALEPROPOSAL WHERE ID = :ID",
                "BudgetDAO::remove error:");
    return Changes::written(s.bind(":ID", id), Changes::Budgets);
}

bool BudgetDAO::exists(const QString &code)
{
    Statement s(Connections::company(), "SELECT COUNT(*) FROM SALEPROPOSAL WHERE CODE = :CODE",
                QString());
    return s.bind(":CODE", code).exec() && s.next() && s.value(0).toInt() > 0;
}

namespace {
// The columns of a stored line, in the order bindLine gives their values.
const char insertLine[] =
    "INSERT INTO SALEPROPOSALDATA (ID, SALEDOCUMENT_CODE, VERSION, NODEINDEX, ELEMENT_CODE, "
    "ELEMENT_TYPE, ELEMENT_INDEX, ELEMENT_TITLE, ELEMENT_DESCRIPTION, ELEMENT_UNIT_AMOUNT, "
    "ELEMENT_TOTAL_AMOUNT, ELEMENT_UNIT, ELEMENT_PRICE, BENEFIT, DISCOUNT, TAX, PRINT, "
    "CREATEDBY) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// The same columns written over the line of a place (its place and budget, again, last).
const char updateLine[] =
    "UPDATE SALEPROPOSALDATA SET ID = ?, SALEDOCUMENT_CODE = ?, VERSION = ?, NODEINDEX = ?, "
    "ELEMENT_CODE = ?, ELEMENT_TYPE = ?, ELEMENT_INDEX = ?, ELEMENT_TITLE = ?, "
    "ELEMENT_DESCRIPTION = ?, ELEMENT_UNIT_AMOUNT = ?, ELEMENT_TOTAL_AMOUNT = ?, "
    "ELEMENT_UNIT = ?, ELEMENT_PRICE = ?, BENEFIT = ?, DISCOUNT = ?, TAX = ?, PRINT = ?, "
    "CREATEDBY = ? WHERE ID = ? AND SALEDOCUMENT_CODE = ?";

// The columns of a stored line, as lineValues gives them.
const QStringList lineColumns = {
    QStringLiteral("ID"),
    QStringLiteral("SALEDOCUMENT_CODE"),
    QStringLiteral("VERSION"),
    QStringLiteral("NODEINDEX"),
    QStringLiteral("ELEMENT_CODE"),
    QStringLiteral("ELEMENT_TYPE"),
    QStringLiteral("ELEMENT_INDEX"),
    QStringLiteral("ELEMENT_TITLE"),
    QStringLiteral("ELEMENT_DESCRIPTION"),
    QStringLiteral("ELEMENT_UNIT_AMOUNT"),
    QStringLiteral("ELEMENT_TOTAL_AMOUNT"),
    QStringLiteral("ELEMENT_UNIT"),
    QStringLiteral("ELEMENT_PRICE"),
    QStringLiteral("BENEFIT"),
    QStringLiteral("DISCOUNT"),
    QStringLiteral("TAX"),
    QStringLiteral("PRINT"),
    QStringLiteral("CREATEDBY"),
};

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
    const QVector<QVariant> values = lineValues(l);
    for (int i = 0; i < values.size(); ++i)
        s.bindAt(i, values.at(i));
    return s;
}

RowBatch lineBatch(const char *label)
{
    return RowBatch(Connections::company(), QStringLiteral("SALEPROPOSALDATA"), lineColumns,
                    QString::fromLatin1(label));
}

RowBatch measureBatch(const char *label)
{
    return RowBatch(Connections::company(), QStringLiteral("SALEPROPOSALMEASURE"),
                    {QStringLiteral("SALEDOCUMENT_CODE"), QStringLiteral("LINE_ID"),
                     QStringLiteral("POSITION"), QStringLiteral("TYPE"), QStringLiteral("COMMENT"),
                     QStringLiteral("UNITS"), QStringLiteral("LENGTH"), QStringLiteral("WIDTH"),
                     QStringLiteral("HEIGHT")},
                    QString::fromLatin1(label));
}

// Writes a line's sheet, one row per sheet row, into `rows` (written once it is flushed).
bool insertMeasures(RowBatch &rows, const QString &code, int lineId,
                    const QVector<MeasureRow> &sheet)
{
    for (int i = 0; i < sheet.size(); ++i) {
        const MeasureRow &m = sheet.at(i);
        QVector<QVariant> values = {code, lineId, i + 1, m.kind, m.comment};
        for (const auto &value : m.factors)
            values << (value ? QVariant(*value) : QVariant(QVariant::Double));
        if (!rows.add(values))
            return false;
    }
    return true;
}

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
    Statement s(Connections::company(),
                "SELECT LINE_ID, TYPE, COMMENT, UNITS, LENGTH, WIDTH, HEIGHT FROM "
                "SALEPROPOSALMEASURE WHERE SALEDOCUMENT_CODE = :CODE ORDER BY LINE_ID, POSITION",
                "BudgetDAO::load error:");
    if (!s.bind(":CODE", code).exec())
        return false;
    while (s.next()) {
        QSqlQuery &q = s.query();
        MeasureRow m;
        m.kind = q.value(1).toInt();
        if (m.kind < MeasureRow::Normal || m.kind > MeasureRow::Expression)
            m.kind = MeasureRow::Normal;
        m.comment = q.value(2).toString();
        for (int f = 0; f < 4; ++f) {
            const QVariant value = q.value(3 + f);
            if (!value.isNull())
                m.factors[size_t(f)] = value.toDouble();
        }
        sheets[q.value(0).toInt()].append(std::move(m));
    }
    return true;
}
} // namespace

namespace {
// Whether two quantities or prices stored as doubles are the same figure.
bool sameFigure(double a, double b)
{
    return qAbs(a - b) <= 1e-9 * qMax(1.0, qMax(qAbs(a), qAbs(b)));
}

// Whether `proposed` are the stored lines of a certified budget as they were: the same tree,
// codes, kinds, titles, units, quantities, sheets, prices (a line with lines under it is priced
// by them), profits and discounts.
bool sameLines(const QVector<BudgetDAO::LineData> &stored,
               const QVector<BudgetDAO::LineData> &proposed)
{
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
    if (!s.exec())
        return ids;
    while (s.next())
        ids.append(s.value(0).toInt());
    return ids;
}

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

QVector<BudgetDAO::LineData> BudgetDAO::getLines(const QString &code)
{
    QVector<LineData> lines;
    Statement s(Connections::company(),
                "SELECT * FROM SALEPROPOSALDATA WHERE SALEDOCUMENT_CODE = :CODE ORDER BY ID",
                QString());
    if (!s.bind(":CODE", code).exec())
        return lines;
    const QSqlRecord r = s.query().record();
    const int cId = r.indexOf("ID"), cCode = r.indexOf("SALEDOCUMENT_CODE"),
              cVersion = r.indexOf("VERSION"), cNode = r.indexOf("NODEINDEX"),
              cElement = r.indexOf("ELEMENT_CODE"), cType = r.indexOf("ELEMENT_TYPE"),
              cIndex = r.indexOf("ELEMENT_INDEX"), cTitle = r.indexOf("ELEMENT_TITLE"),
              cDescription = r.indexOf("ELEMENT_DESCRIPTION"),
              cUnitAmount = r.indexOf("ELEMENT_UNIT_AMOUNT"),
              cTotalAmount = r.indexOf("ELEMENT_TOTAL_AMOUNT"), cUnit = r.indexOf("ELEMENT_UNIT"),
              cPrice = r.indexOf("ELEMENT_PRICE"), cBenefit = r.indexOf("BENEFIT"),
              cDiscount = r.indexOf("DISCOUNT"), cTax = r.indexOf("TAX"),
              cPrint = r.indexOf("PRINT"), cCreatedAt = r.indexOf("CREATEDAT"),
              cCreatedBy = r.indexOf("CREATEDBY");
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
    for (LineData l : lines) {
        l.documentCode = newCode;
        if (!createLine(l))
            return false;
    }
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
    if (CertificationDAO::count(code) != 0)
        return false; // its certifications stand on its lines
    return t.isActive() && remove(d.id) && removeLines(code) && removeMeasures(code) && t.commit();
}

bool BudgetDAO::load(const QString &code, BudgetDocument &document)
{
    // One view of the header and its lines.
    Transaction reading(Connections::company(), Transaction::Kind::Read);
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
    if (!sheets.isEmpty()) {
        for (LineData &l : rows) {
            const auto found = sheets.find(l.id);
            if (found != sheets.end())
                l.measures = std::move(*found);
        }
    }
    d.lines = BudgetRows::tree(rows);
    document = std::move(d);
    return true;
}

QString BudgetDAO::conflictText(const Conflict &c)
{
    return Revisions::text(c, thisBudget());
}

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
    if (!Revisions::same(header.revision, stampOf(stored), conflict, thisBudget(), &why))
        return write.fail(why);
    const int certifications = CertificationDAO::count(header.code);
    if (certifications < 0)
        return write.fail(text("No se han podido leer las certificaciones del presupuesto."));
    if (certifications > 0) {
        const QString refused = refusedForCertified(header.code, header);
        if (!refused.isEmpty())
            return write.fail(refused);
        QVector<LineData> proposed = storedRows(header.code);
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
    next.id = stored.id;
    nextRevision(next, stored.revision);
    if (!update(next))
        return write.fail(text("No se han podido escribir los datos del presupuesto."));
    RowBatch insertSheet = measureBatch("BudgetDAO::saveChanges error:");
    for (const LineData &l : changed) {
        Statement s(Connections::company(), updateLine, "BudgetDAO::saveChanges error:");
        LineData at = l;
        at.documentCode = header.code;
        bindLine(s, at).bindAt(18, at.id).bindAt(19, at.documentCode);
        if (!s.exec() || s.query().numRowsAffected() != 1)
            return write.fail(text("Una línea del presupuesto no está donde se guardó."));
        Statement clear(Connections::company(),
                        "DELETE FROM SALEPROPOSALMEASURE WHERE SALEDOCUMENT_CODE = :CODE AND "
                        "LINE_ID = :LINE",
                        "BudgetDAO::saveChanges error:");
        if (!clear.bind(":CODE", at.documentCode).bind(":LINE", at.id).exec() ||
            !insertMeasures(insertSheet, at.documentCode, at.id, at.measures))
            return write.fail(text("No se ha podido escribir la medición de una línea."));
    }
    if (!insertSheet.flush())
        return write.fail(text("No se ha podido escribir la medición de una línea."));
    if (!write.commit())
        return false;
    header = next;
    return true;
}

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
            if (!sameLines(storedRows(storedCode),
                           BudgetRows::of(d.code, d.version, document.lines)))
                return write.fail(lockedLines());
        }
        d.id = stored.id;
        nextRevision(d, stored.revision);
        if (!update(d) || !removeLines(storedCode) || !removeMeasures(storedCode))
            return write.fail(text("No se han podido escribir los datos del presupuesto."));
    } else {
        if (exists(d.code) && taken == TakenCode::TakeNextFree)
            d.code = proposeCode();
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
        if (!insert.add(lineValues(l)))
            return write.fail(text("No se han podido escribir las líneas del presupuesto."));
        if (!l.measures.isEmpty() && !insertMeasures(insertSheet, d.code, l.id, l.measures))
            return write.fail(text("No se han podido escribir las mediciones del presupuesto."));
        if (eachLine && !eachLine())
            return write.fail(text("Se ha cancelado."));
    }
    if (!insert.flush())
        return write.fail(text("No se han podido escribir las líneas del presupuesto."));
    if (!insertSheet.flush())
        return write.fail(text("No se han podido escribir las mediciones del presupuesto."));
    if (!write.commit())
        return false;
    document.header = d;
    int position = 0;
    std::function<void(QVector<BudgetLine> &)> number = [&](QVector<BudgetLine> &lines) {
        for (BudgetLine &l : lines) {
            l.id = ++position;
            number(l.children);
        }
    };
    number(document.lines);
    return true;
}
