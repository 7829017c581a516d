/*
 * Keeps the open company's invoicing mode as a list of choices and works out from it which mode
 * holds at a given moment. plan and choose both go through planNow, the first in a read
 * transaction to word the question, the second again under the write lock, where the new row and
 * its signed event are written together. Code about to write records or events calls
 * prepareSigning before taking the lock and signForMode inside it. Both do nothing under
 * VERI*FACTU. The mode is read from the table on each call, so a row inserted earlier in the same
 * transaction already counts.
 */
#include "invoicingmodedao.h"

#include "companycertificate.h"
#include "connections.h"
#include "dberrors.h"
#include "recorddao.h"
#include "statement.h"

#include "core/base/program.h"
#include "core/billing/firmcertificate.h"
#include "core/billing/records.h"
#include "core/billing/recordsigner.h"

#include <QCoreApplication>

namespace {
QString text(const char *sourceText)
{
    return QCoreApplication::translate("InvoicingModeDAO", sourceText);
}

// These messages are looked up under the context "RecordSigner". Moved to text() they would be
// searched under "InvoicingModeDAO" and miss their translation.
QString signingText(const char *sourceText)
{
    return QCoreApplication::translate("RecordSigner", sourceText);
}

// The values stored in MODE. history() compares with the second one, so changing either would
// misread the rows already written.
const char verifactuCode[] = "VERIFACTU";
const char noVerifactuCode[] = "NOVERIFACTU";

QString codeOf(InvoicingMode::Mode mode)
{
    return QLatin1String(mode == InvoicingMode::Mode::NoVerifactu ? noVerifactuCode
                                                                  : verifactuCode);
}

// Returns false in every case, so a caller can end with "return fail(...)". The cause comes from
// the company connection, which is why plan() forgets earlier errors before it starts.
bool fail(QString *problem, const QString &why)
{
    if (problem)
        *problem = DatabaseErrors::withCause(why, Connections::company());
    return false;
}

// Whether the company made a record as VERI*FACTU in the calendar year of `now`.
bool usedThisYear(const QVector<InvoicingMode::Choice> &history, const QDateTime &now, bool *ok)
{
    // Moments are written in Spain's time, so a year's start with its first four characters.
    Statement s(Connections::company(),
                "SELECT GENERATED_AT FROM INVOICERECORD WHERE GENERATED_AT >= :YEAR",
                "InvoicingModeDAO::plan error:");
    *ok = s.bind(":YEAR", Records::momentText(now).left(4) + QLatin1Char('-')).exec();
    // Each record's mode is taken from the choices that held at its moment, not from the record
    // itself. One made under VERI*FACTU is enough, so the walk stops there.
    while (*ok && s.next()) {
        if (InvoicingMode::at(history, s.value(0).toString()) == InvoicingMode::Mode::Verifactu)
            return true;
    }
    // Also reached when the query failed, so the caller has to look at `ok` before using the
    // answer.
    return false;
}

// Fills `history` as well as `plan`, because choose() still needs the choices as they stood before
// its own row is added.
bool planNow(InvoicingMode::Mode to, InvoicingMode::Plan *plan,
             QVector<InvoicingMode::Choice> *history)
{
    bool ok = false;
    *history = InvoicingModeDAO::history(&ok);
    if (!ok)
        return false;
    // One instant serves the current mode, the year looked at and the plan, so they cannot fall on
    // two sides of a New Year.
    const QDateTime now = QDateTime::currentDateTime();
    const QString moment = Records::momentText(now);
    const InvoicingMode::Mode current = InvoicingMode::at(*history, moment);
    const bool used = usedThisYear(*history, now, &ok);
    if (!ok)
        return false;
    *plan = InvoicingMode::plan(current, to, now, used);
    // A change already waiting for the next year: choosing the mode of now again takes it back.
    if (!plan->change && !history->isEmpty() && history->last().mode != to) {
        // Only the change flag and the text are replaced. Taking a waiting change back is a new
        // row like any other choice: the waiting row stays in the table.
        plan->change = true;
        plan->text = text("La empresa tiene anotado el paso a %1 el 1 de enero. ¿Dejarlo sin "
                          "efecto y seguir en %2?")
                         .arg(InvoicingMode::name(history->last().mode), InvoicingMode::name(to));
    }
    return true;
}
} // namespace

InvoicingMode::Mode InvoicingModeDAO::current()
{
    // A failed read gives an empty list, which is treated like a company that has chosen nothing,
    // so `ok` is not looked at.
    bool ok = false;
    return InvoicingMode::now(history(&ok));
}

InvoicingMode::Mode InvoicingModeDAO::ofInvoice(int invoiceId)
{
    bool ok = false;
    const QByteArray xml = issueXml(invoiceId, &ok);
    return ok ? InvoicingMode::ofIssueRecord(xml) : InvoicingMode::Mode::Verifactu;
}

bool InvoicingModeDAO::prepareSigning(QString *problem)
{
    if (current() != InvoicingMode::Mode::NoVerifactu)
        return true;
    QString why;
    // Given no place for the credentials, this only finds out whether they can be had. signForMode
    // asks for them again when it signs.
    if (!CompanyCertificate::credentials(nullptr, &why)) {
        if (problem)
            *problem =
                signingText("La empresa trabaja como NO VERI*FACTU y cada registro se firma con "
                            "su certificado: %1")
                    .arg(why);
        return false;
    }
    return true;
}

bool InvoicingModeDAO::signForMode(QByteArray *xml, QString *problem)
{
    if (current() != InvoicingMode::Mode::NoVerifactu)
        return true;
    FirmCertificate::Credentials credentials;
    QString why;
    if (!CompanyCertificate::credentials(&credentials, &why)) {
        if (problem)
            *problem =
                signingText("La empresa trabaja como NO VERI*FACTU y cada registro se firma con "
                            "su certificado: %1")
                    .arg(why);
        return false;
    }
    // Signed into a separate buffer, so on failure the caller's XML is left as it was, unsigned.
    QByteArray signedXml;
    if (!RecordSigner::sign(*xml, credentials, QDateTime::currentDateTime(), &signedXml, &why)) {
        if (problem)
            *problem = signingText("No se ha podido firmar el registro: %1").arg(why);
        return false;
    }
    *xml = signedXml;
    return true;
}

QVector<InvoicingMode::Choice> InvoicingModeDAO::history(bool *ok)
{
    // In the order written, so last() is the latest choice, which planNow relies on to find a
    // change still waiting.
    Statement s(Connections::company(),
                "SELECT MODE, EFFECTIVE_FROM, CHOSEN_AT, CHOSEN_BY FROM INVOICINGMODE ORDER BY ID",
                "InvoicingModeDAO::history error:");
    QVector<InvoicingMode::Choice> all;
    const bool read = s.exec();
    if (ok)
        *ok = read;
    while (read && s.next()) {
        InvoicingMode::Choice c;
        // Any text other than "NOVERIFACTU" reads as VERI*FACTU.
        c.mode = s.value(0).toString() == QLatin1String(noVerifactuCode)
                     ? InvoicingMode::Mode::NoVerifactu
                     : InvoicingMode::Mode::Verifactu;
        c.from = s.value(1).toString();
        c.chosenAt = s.value(2).toString();
        c.chosenBy = s.value(3).toString();
        all.append(c);
    }
    return all;
}

QByteArray InvoicingModeDAO::issueXml(int invoiceId, bool *ok)
{
    // An invoice may have several issue records, since a correction adds another one. The lowest
    // position is the one made when it was issued.
    Statement s(Connections::company(),
                "SELECT RECORD_XML FROM INVOICERECORD WHERE INVOICE_ID = :ID AND KIND = 'A' "
                "ORDER BY POSITION LIMIT 1",
                "InvoicingModeDAO::issueXml error:");
    const bool read = s.bind(":ID", invoiceId).exec();
    if (ok)
        *ok = read;
    // Empty both on failure and when there is no record; `ok` tells them apart.
    return read && s.next() ? s.value(0).toString().toUtf8() : QByteArray();
}

bool InvoicingModeDAO::plan(InvoicingMode::Mode to, InvoicingMode::Plan *plan, QString *problem)
{
    DatabaseErrors::forget(Connections::company());
    // A read transaction, so the choices and the records of the year are seen in one state.
    Transaction t(Connections::company(), Transaction::Kind::Read);
    QVector<InvoicingMode::Choice> history;
    if (!t.isActive() || !planNow(to, plan, &history))
        return fail(problem, text("No se puede leer la modalidad de facturación de la empresa."));
    t.commit();
    return true;
}

bool InvoicingModeDAO::choose(InvoicingMode::Mode to, QString *problem, InvoicingMode::Plan *done)
{
    WriteOperation write(Connections::company(), problem);
    // A change that writes a NO VERI*FACTU event signs it: the certificate is opened first,
    // before the write lock is taken.
    InvoicingMode::Plan before;
    if (!plan(to, &before, problem))
        return false;
    // Either side of the change may need a signature: entering NO VERI*FACTU signs its start,
    // leaving it signs its end.
    const bool signs =
        to == InvoicingMode::Mode::NoVerifactu || current() == InvoicingMode::Mode::NoVerifactu;
    // A deferred change writes no event now, so it can be noted without the certificate.
    if (before.change && !before.deferred && signs) {
        if (QString why; !CompanyCertificate::credentials(nullptr, &why))
            return write.fail(text("El cambio de modalidad se anota con un evento firmado con "
                                   "el certificado de la empresa: %1")
                                  .arg(why));
    }
    if (!write.begin())
        return false;
    InvoicingMode::Plan p;
    QVector<InvoicingMode::Choice> history;
    // Worked out again because another session may have chosen between the first plan and the
    // lock. From here on only this second plan counts.
    if (!planNow(to, &p, &history))
        return write.fail(text("No se puede leer la modalidad de facturación de la empresa."));
    if (!p.change) {
        if (done)
            *done = p;
        return true;
    }
    // `history` was read before the new row, so asking it for the moment the change takes effect
    // gives the mode being left.
    const bool leaving =
        !p.deferred && to == InvoicingMode::Mode::Verifactu &&
        InvoicingMode::at(history, Records::momentText(p.from)) == InvoicingMode::Mode::NoVerifactu;
    QString why;
    // The end of NO VERI*FACTU is the last event of its log, signed while it still holds.
    if (leaving && !RecordDAO::appendEvent(Records::eventNoVerifactuEnded,
                                           text("La empresa pasa a VERI*FACTU"), &why))
        return write.fail(text("No se ha podido escribir el evento del fin de NO VERI*FACTU: "
                               "%1")
                              .arg(why));
    Statement s(Connections::company(),
                "INSERT INTO INVOICINGMODE (MODE, EFFECTIVE_FROM, CHOSEN_AT, CHOSEN_BY) "
                "VALUES (:MODE, :FROM, :AT, :BY)",
                "InvoicingModeDAO::choose error:");
    // EFFECTIVE_FROM and CHOSEN_AT differ for a deferred change: the first lies ahead, the second
    // is the moment of choosing.
    s.bind(":MODE", codeOf(to))
        .bind(":FROM", Records::momentText(p.from))
        .bind(":AT", Records::momentText(QDateTime::currentDateTime()))
        .bind(":BY", Program::userName());
    if (!s.exec())
        return write.fail(text("No se ha podido guardar la modalidad de facturación."));
    // The start of NO VERI*FACTU, signed: without the certificate nothing changes.
    if (!p.deferred && to == InvoicingMode::Mode::NoVerifactu &&
        !RecordDAO::appendEvent(Records::eventStarted,
                                text("Inicio del funcionamiento como NO VERI*FACTU"), &why))
        return write.fail(text("No se ha podido escribir el evento del inicio de NO "
                               "VERI*FACTU: %1")
                              .arg(why));
    if (!write.commit())
        return false;
    // Filled after the commit, so the caller is not told of a change that was rolled back.
    if (done)
        *done = p;
    return true;
}
