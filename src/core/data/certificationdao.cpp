/*
 * Stores certifications as a header row, its lines and their measurement rows, and keeps the
 * amounts of a budget's certifications in step. The helpers of the unnamed namespace each do one
 * step on the company connection and report failure by their result; save and remove run them
 * inside a WriteOperation, which turns a failure into the user's text. The order in save matters:
 * the header gives the id, the lines are written under it, and the amounts are then worked out
 * from the rows just stored, from this certification to the budget's last.
 */
#include "certificationdao.h"

#include "budgetdao.h"
#include "changes.h"
#include "connections.h"
#include "dberrors.h"
#include "statement.h"

#include <QCoreApplication>
#include <QHash>

#include <limits>

namespace {
// Free functions have no tr() of their own, so the translation context is named here and their
// texts share one.
QString text(const char *sourceText)
{
    return QCoreApplication::translate("CertificationDAO", sourceText);
}

// How the conflict message of Revisions::same names what was being saved.
QString thisCertification()
{
    return text("esta certificación");
}

// An unset date is bound as a null of type Date, which reads back through toDate as an invalid
// QDate; so a period left open stays open after a save and a load.
QVariant dateValue(const QDate &date)
{
    return date.isValid() ? QVariant(date) : QVariant(QVariant::Date);
}

// The header of a stored certification; false when there is none of that id.
bool readHeader(int id, Certification &c)
{
    Statement s(Connections::company(),
                "SELECT ID, BUDGET_CODE, NUMBER, CERTIFIED_ON, PERIOD_FROM, PERIOD_TO, NOTES, "
                "REVISION, REVISED_AT, REVISED_BY FROM CERTIFICATION WHERE ID = :ID",
                "CertificationDAO::load error:");
    // False covers a failed query as well as a missing row. The values below are read by their
    // position in the SELECT, so a column added there must go at the end or shift them.
    if (!s.bind(":ID", id).exec() || !s.next())
        return false;
    c.id = s.value(0).toInt();
    c.budgetCode = s.value(1).toString();
    c.number = s.value(2).toInt();
    c.date = s.value(3).toDate();
    c.periodFrom = s.value(4).toDate();
    c.periodTo = s.value(5).toDate();
    c.notes = s.value(6).toString();
    c.revision = s.value(7).toInt();
    c.revisedAt = Revisions::readTime(s.value(8));
    c.revisedBy = s.value(9).toString();
    return true;
}

// Fills in the lines of the certification whose id is already in `c`, then hangs the measurements
// on them. Two queries serve the whole certification, instead of one more for every line.
bool readLines(Certification &c)
{
    // The lines are replaced, not added to, so reading into a certification that already had some
    // does not double them.
    c.lines.clear();
    {
        Statement s(Connections::company(),
                    "SELECT LINE_ID, ELEMENT_CODE, ORIGIN_QUANTITY, PRICE FROM CERTIFICATIONLINE "
                    "WHERE CERTIFICATION_ID = :ID ORDER BY LINE_ID",
                    "CertificationDAO::load error:");
        if (!s.bind(":ID", c.id).exec())
            return false;
        while (s.next()) {
            CertificationLine l;
            l.lineId = s.value(0).toInt();
            l.code = s.value(1).toString();
            l.originQuantity = s.value(2).toDouble();
            l.price = s.value(3).toDouble();
            c.lines.append(l);
        }
    }
    Statement s(Connections::company(),
                "SELECT LINE_ID, TYPE, COMMENT, UNITS, LENGTH, WIDTH, HEIGHT FROM "
                "CERTIFICATIONMEASURE WHERE CERTIFICATION_ID = :ID ORDER BY LINE_ID, POSITION",
                "CertificationDAO::load error:");
    if (!s.bind(":ID", c.id).exec())
        return false;
    QHash<int, int> at;
    for (int i = 0; i < c.lines.size(); ++i)
        at.insert(c.lines.at(i).lineId, i);
    while (s.next()) {
        const auto found = at.constFind(s.value(0).toInt());
        // A measurement whose line was not read has nowhere to go and is passed over.
        if (found == at.constEnd())
            continue;
        MeasureRow m;
        // A stored type outside the known kinds becomes the nearest one, so the rest of the
        // program meets no kind it lacks.
        m.kind = qBound(int(MeasureRow::Normal), s.value(1).toInt(), int(MeasureRow::Expression));
        m.comment = s.value(2).toString();
        for (int f = 0; f < 4; ++f) {
            const QVariant value = s.value(3 + f);
            // A null column leaves the factor unset, which is not the same as a factor of 0;
            // writeLines stores it back as null.
            if (!value.isNull())
                m.factors[size_t(f)] = value.toDouble();
        }
        c.lines[*found].measures.append(m);
    }
    return true;
}

// Inserts all the lines with their measurements. It does not look for rows already there: for a
// stored certification removeLines must have run before. It stops at the first failure, and the
// caller's transaction has to undo what was written.
bool writeLines(const Certification &c)
{
    for (const CertificationLine &l : c.lines) {
        Statement s(Connections::company(),
                    "INSERT INTO CERTIFICATIONLINE (CERTIFICATION_ID, LINE_ID, ELEMENT_CODE, "
                    "ORIGIN_QUANTITY, PRICE) VALUES (?, ?, ?, ?, ?)",
                    "CertificationDAO::save error:");
        s.bindAt(0, c.id).bindAt(1, l.lineId).bindAt(2, l.code).bindAt(3, l.originQuantity);
        if (!s.bindAt(4, l.price).exec())
            return false;
        for (int i = 0; i < l.measures.size(); ++i) {
            const MeasureRow &m = l.measures.at(i);
            Statement row(Connections::company(),
                          "INSERT INTO CERTIFICATIONMEASURE (CERTIFICATION_ID, LINE_ID, POSITION, "
                          "TYPE, COMMENT, UNITS, LENGTH, WIDTH, HEIGHT) VALUES (?, ?, ?, ?, ?, ?, "
                          "?, ?, ?)",
                          "CertificationDAO::save error:");
            // POSITION counts from 1 in the order of the list, three rows taking 1, 2 and 3;
            // readLines sorts by it, which is what keeps the order of the sheet.
            row.bindAt(0, c.id).bindAt(1, l.lineId).bindAt(2, i + 1).bindAt(3, m.kind);
            row.bindAt(4, m.comment);
            // The four factors go to parameters 5 to 8, in the order of UNITS, LENGTH, WIDTH and
            // HEIGHT; readLines takes them from columns 3 to 6 in that same order.
            for (int f = 0; f < 4; ++f) {
                const auto &value = m.factors[size_t(f)];
                row.bindAt(5 + f, value ? QVariant(*value) : QVariant(QVariant::Double));
            }
            if (!row.exec())
                return false;
        }
    }
    return true;
}

// Takes the measurements out before the lines they belong to. When the first DELETE fails the
// second is not run. The header stays, for save to update or remove to delete.
bool removeLines(int id)
{
    Statement sheets(Connections::company(),
                     "DELETE FROM CERTIFICATIONMEASURE WHERE CERTIFICATION_ID = :ID",
                     "CertificationDAO::save error:");
    Statement lines(Connections::company(),
                    "DELETE FROM CERTIFICATIONLINE WHERE CERTIFICATION_ID = :ID",
                    "CertificationDAO::save error:");
    return sheets.bind(":ID", id).exec() && lines.bind(":ID", id).exec();
}

// The ids of a budget's certifications from number `from` on, by number.
QVector<int> idsFrom(const QString &budgetCode, int from)
{
    QVector<int> ids;
    Statement s(Connections::company(),
                "SELECT ID FROM CERTIFICATION WHERE BUDGET_CODE = :CODE AND NUMBER >= :FROM "
                "ORDER BY NUMBER",
                "CertificationDAO::save error:");
    if (!s.bind(":CODE", budgetCode).bind(":FROM", from).exec())
        return ids;
    while (s.next())
        ids.append(s.value(0).toInt());
    return ids;
}

// Stores the amounts of the certifications from `from` on, each after the one before it.
bool storeAmounts(const BudgetDocument &budget, int from)
{
    // The starting point is the certification before `from`, which is not written. Saving number 3
    // of 5 loads number 2, then stores the amounts of 3 measured against 2, of 4 against 3 and of
    // 5 against 4. The first of a budget has none before it and gets a null pointer.
    Certification previous;
    bool hasPrevious = CertificationDAO::loadBefore(budget.header.code, from, previous);
    for (int id : idsFrom(budget.header.code, from)) {
        Certification c;
        if (!CertificationDAO::load(id, c))
            return false;
        const CertificationSheet sheet =
            CertificationSheet::of(budget, c, hasPrevious ? &previous : nullptr);
        Statement s(Connections::company(),
                    "UPDATE CERTIFICATION SET PERIOD_AMOUNT = :PERIOD, ORIGIN_AMOUNT = :ORIGIN "
                    "WHERE ID = :ID",
                    "CertificationDAO::save error:");
        if (!s.bind(":PERIOD", sheet.period.pem)
                 .bind(":ORIGIN", sheet.origin.pem)
                 .bind(":ID", id)
                 .exec())
            return false;
        // The next certification's period is what it adds to this one, so this one is kept for the
        // next turn; the ids must therefore come by number.
        previous = c;
        hasPrevious = true;
    }
    return true;
}

// The number of the first certification from `from` on that an issued invoice bills; 0 when
// none does.
int firstInvoicedFrom(const QString &budgetCode, int from)
{
    // Among certifications 2, 3 and 4, with 3 and 4 billed, asking from 2 gives 3. The result is
    // -1 when the query fails, so a caller must tell three cases apart.
    Statement s(Connections::company(),
                "SELECT MIN(C.NUMBER) FROM CERTIFICATION C JOIN SALEDOCUMENT D ON "
                "D.CERTIFICATION_ID = C.ID WHERE C.BUDGET_CODE = :CODE AND C.NUMBER >= :FROM AND "
                "D.NUMBER > 0",
                "CertificationDAO::save error:");
    if (!s.bind(":CODE", budgetCode).bind(":FROM", from).exec() || !s.next())
        return -1;
    // MIN over no rows still returns one row, holding null: that is the case of nothing billed.
    return s.value(0).isNull() ? 0 : s.value(0).toInt();
}
} // namespace

QString CertificationDAO::invoicedText(int number)
{
    return text("La certificación nº %1 está facturada: corríjala en una certificación posterior.")
        .arg(number);
}

// Reads the headers alone, with the amounts storeAmounts left in them; no line is loaded and no
// budget worked out, so listing stays cheap.
QVector<CertificationDAO::Entry> CertificationDAO::list(const QString &budgetCode)
{
    QVector<Entry> entries;
    Statement s(Connections::company(),
                "SELECT ID, NUMBER, CERTIFIED_ON, PERIOD_FROM, PERIOD_TO, PERIOD_AMOUNT, "
                "ORIGIN_AMOUNT FROM CERTIFICATION WHERE BUDGET_CODE = :CODE ORDER BY NUMBER",
                "CertificationDAO::list error:");
    if (!s.bind(":CODE", budgetCode).exec())
        return entries;
    while (s.next()) {
        Entry e;
        e.id = s.value(0).toInt();
        e.number = s.value(1).toInt();
        e.date = s.value(2).toDate();
        e.periodFrom = s.value(3).toDate();
        e.periodTo = s.value(4).toDate();
        e.periodAmount = s.value(5).toDouble();
        e.originAmount = s.value(6).toDouble();
        entries.append(e);
    }
    return entries;
}

int CertificationDAO::count(const QString &budgetCode)
{
    Statement s(Connections::company(),
                "SELECT COUNT(*) FROM CERTIFICATION WHERE BUDGET_CODE = :CODE",
                "CertificationDAO::count error:");
    if (!s.bind(":CODE", budgetCode).exec() || !s.next())
        return -1;
    return s.value(0).toInt();
}

bool CertificationDAO::load(int id, Certification &certification)
{
    // Header, lines and measurements come from three queries; the read transaction around them is
    // there so that they belong to one state of the certification.
    Transaction reading(Connections::company(), Transaction::Kind::Read);
    Certification c;
    // Read into a local one and handed over when complete, so a failure leaves the caller's
    // certification as it was.
    if (!readHeader(id, c) || !readLines(c))
        return false;
    certification = std::move(c);
    return true;
}

bool CertificationDAO::loadBefore(const QString &budgetCode, int number,
                                  Certification &certification)
{
    // The id is found in a block of its own, so that the query is finished before load starts its
    // reading.
    int id = 0;
    {
        Statement s(Connections::company(),
                    "SELECT ID FROM CERTIFICATION WHERE BUDGET_CODE = :CODE AND NUMBER < :BEFORE "
                    "ORDER BY NUMBER DESC LIMIT 1",
                    "CertificationDAO::load error:");
        // With certifications 1, 2 and 3, a `number` of 3 gives 2. Zero, the number of one not yet
        // saved, becomes the largest int, so the search starts from the end and gives 3.
        const int before = number > 0 ? number : std::numeric_limits<int>::max();
        if (!s.bind(":CODE", budgetCode).bind(":BEFORE", before).exec() || !s.next())
            return false;
        id = s.value(0).toInt();
    }
    return load(id, certification);
}

bool CertificationDAO::isInvoiced(int id)
{
    // A sale document can name the certification without billing it yet: it counts once it has a
    // NUMBER above 0.
    Statement s(Connections::company(),
                "SELECT COUNT(*) FROM SALEDOCUMENT WHERE CERTIFICATION_ID = :ID AND NUMBER > 0",
                "CertificationDAO::isInvoiced error:");
    return s.bind(":ID", id).exec() && s.next() && s.value(0).toInt() > 0;
}

// Works on a copy, `c`, and gives it back after the commit, so a refused save leaves the caller's
// id, number and revision untouched. The checks, the header, the lines and the amounts share one
// write transaction; any failure on the way returns through write.fail, with its text for
// `problem`.
bool CertificationDAO::save(Certification &certification, QString *problem, Conflict *conflict)
{
    WriteOperation write(Connections::company(), problem);
    if (!write.begin())
        return false;
    Certification c = certification;
    BudgetDocument budget;
    // The whole budget is loaded, and not just its acceptance looked at, because storeAmounts
    // works the amounts out over it.
    if (!BudgetDAO::load(c.budgetCode, budget))
        return write.fail(text("El presupuesto «%1» no está guardado.").arg(c.budgetCode));
    if (!budget.header.acceptedAt.isValid())
        return write.fail(
            text("El presupuesto «%1» no está aceptado: solo se certifica un presupuesto "
                 "aceptado.")
                .arg(c.budgetCode));
    // A certification without a date takes today's. The period's dates are not filled in: they may
    // be stored empty.
    if (!c.date.isValid())
        c.date = QDate::currentDate();
    if (c.id != 0) {
        Certification stored;
        if (!readHeader(c.id, stored))
            return write.fail(text("La certificación ya no está guardada."));
        QString why;
        // The caller's revision must still be the stored one. If both read revision 4 and another
        // save has made it 5, this one stops here and `conflict` is told whose it is, instead of
        // writing over it.
        if (!Revisions::same(c.revision, {stored.revision, stored.revisedAt, stored.revisedBy},
                             conflict, thisCertification(), &why))
            return write.fail(why);
        // Number and budget are fixed at the first save: they come from the stored row, whatever
        // the caller's copy holds, and the UPDATE below does not write them.
        c.number = stored.number;
        c.budgetCode = stored.budgetCode;
        // A later certification's amounts follow from this one's: none of them may be billed.
        const int invoiced = firstInvoicedFrom(c.budgetCode, c.number);
        // Any value but 0 stops the save: above 0 it is the number of the billed certification to
        // name, below 0 the invoices could not be read.
        if (invoiced != 0)
            return write.fail(invoiced > 0 ? invoicedText(invoiced)
                                           : text("No se han podido leer las facturas."));
        // The new stamp follows the stored revision, so whoever still holds the old one is refused
        // at the check above.
        const Revisions::Stamp s = Revisions::next(stored.revision);
        c.revision = s.revision;
        c.revisedAt = s.at;
        c.revisedBy = s.by;
        Statement update(Connections::company(),
                         "UPDATE CERTIFICATION SET CERTIFIED_ON = :ON, PERIOD_FROM = :FROM, "
                         "PERIOD_TO = :TO, NOTES = :NOTES, REVISION = :REVISION, REVISED_AT = "
                         ":AT, REVISED_BY = :BY WHERE ID = :ID",
                         "CertificationDAO::save error:");
        update.bind(":ON", c.date).bind(":FROM", dateValue(c.periodFrom));
        update.bind(":TO", dateValue(c.periodTo)).bind(":NOTES", c.notes);
        update.bind(":REVISION", c.revision).bind(":AT", Revisions::storedTime(c.revisedAt));
        // The old lines go whole and writeLines puts the new ones in, so lines added, changed or
        // dropped need no telling apart.
        if (!update.bind(":BY", c.revisedBy).bind(":ID", c.id).exec() || !removeLines(c.id))
            return write.fail(text("No se han podido escribir los datos de la certificación."));
    } else {
        // COALESCE covers a budget without certifications, where MAX is null: 0 + 1 gives number
        // 1. After 1 and 2 it gives 3.
        Statement last(Connections::company(),
                       "SELECT COALESCE(MAX(NUMBER), 0) + 1 FROM CERTIFICATION WHERE "
                       "BUDGET_CODE = :CODE",
                       "CertificationDAO::save error:");
        if (!last.bind(":CODE", c.budgetCode).exec() || !last.next())
            return write.fail(text("No se ha podido numerar la certificación."));
        c.number = last.value(0).toInt();
        const Revisions::Stamp s = Revisions::next(0);
        c.revision = s.revision;
        c.revisedAt = s.at;
        c.revisedBy = s.by;
        Statement insert(Connections::company(),
                         "INSERT INTO CERTIFICATION (BUDGET_CODE, NUMBER, CERTIFIED_ON, "
                         "PERIOD_FROM, PERIOD_TO, NOTES, REVISION, REVISED_AT, REVISED_BY, "
                         "CREATEDBY) VALUES (:CODE, :NUMBER, :ON, :FROM, :TO, :NOTES, :REVISION, "
                         ":AT, :BY, :CREATEDBY) RETURNING ID",
                         "CertificationDAO::save error:");
        insert.bind(":CODE", c.budgetCode).bind(":NUMBER", c.number).bind(":ON", c.date);
        insert.bind(":FROM", dateValue(c.periodFrom)).bind(":TO", dateValue(c.periodTo));
        insert.bind(":NOTES", c.notes).bind(":REVISION", c.revision);
        insert.bind(":AT", Revisions::storedTime(c.revisedAt)).bind(":BY", c.revisedBy);
        insert.bind(":CREATEDBY", c.revisedBy);
        // The INSERT returns a row with the new ID, so it needs next() after exec(). The lines are
        // written under that id.
        if (!insert.exec() || !insert.next())
            return write.fail(text("No se han podido escribir los datos de la certificación."));
        c.id = insert.value(0).toInt();
    }
    if (!writeLines(c))
        return write.fail(text("No se han podido escribir las líneas de la certificación."));
    // After writeLines, because storeAmounts loads this certification back from its rows; run
    // earlier, it would work out the amounts of one without lines.
    if (!storeAmounts(budget, c.number))
        return write.fail(text("No se han podido escribir los importes de la certificación."));
    if (!write.commit(Changes::Budgets))
        return false;
    certification = c;
    return true;
}

// No amounts are stored again here: with the last certification gone, there is no later one whose
// period was measured against it.
bool CertificationDAO::remove(int id, QString *problem)
{
    WriteOperation write(Connections::company(), problem);
    if (!write.begin())
        return false;
    Certification c;
    if (!readHeader(id, c))
        return write.fail(text("La certificación ya no está guardada."));
    // Both conditions are needed. Of certifications 1, 2 and 3, number 2 is refused because the
    // count is 3; with 1, 3 and 4 stored, number 3 equals the count and it is the later 4 that
    // refuses it. A count that failed, -1, matches no number.
    if (count(c.budgetCode) != c.number || idsFrom(c.budgetCode, c.number + 1).size() > 0)
        return write.fail(text("Solo se puede borrar la última certificación del presupuesto."));
    if (isInvoiced(id))
        return write.fail(invoicedText(c.number));
    Statement header(Connections::company(), "DELETE FROM CERTIFICATION WHERE ID = :ID",
                     "CertificationDAO::remove error:");
    // Lines and measurements go before the header that holds their id.
    if (!removeLines(id) || !header.bind(":ID", id).exec())
        return write.fail(text("No se ha podido borrar la certificación."));
    return write.commit(Changes::Budgets);
}
