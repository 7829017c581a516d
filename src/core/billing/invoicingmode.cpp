/*
 * Works out which mode of keeping records holds at a given moment and what a change of mode would
 * entail. The history is a list of choices whose moments are text; at() parses them and now() and
 * surelyNoVerifactu() build on it. plan() only describes a change, with its start and the question
 * for the user, and stores nothing. ofIssueRecord() leaves the history aside and reads the mode
 * from the record itself.
 */
#include "invoicingmode.h"

#include "records.h"
#include "recordsigner.h"

#include <QCoreApplication>
#include <QTimeZone>

namespace InvoicingMode {
namespace {
QString text(const char *sourceText)
{
    return QCoreApplication::translate("InvoicingMode", sourceText);
}

// Text that does not parse gives an invalid date, which the callers have to test for before
// comparing.
QDateTime momentOf(const QString &moment)
{
    return QDateTime::fromString(moment, Qt::ISODate);
}
} // namespace

QString name(Mode mode)
{
    return mode == Mode::NoVerifactu ? QStringLiteral("NO VERI*FACTU")
                                     : QStringLiteral("VERI*FACTU");
}

Mode at(const QVector<Choice> &history, const QString &moment)
{
    const QDateTime when = momentOf(moment);
    Mode mode = Mode::Verifactu;
    // There is no early exit: the last entry written wins, not the one with the latest start. If a
    // change to NO VERI*FACTU from 2027-01-01 is followed by an entry for VERI*FACTU from
    // 2026-11-01, the result in February 2027 is VERI*FACTU. Entries with an unreadable start are
    // passed over.
    for (const Choice &c : history) {
        const QDateTime from = momentOf(c.from);
        if (when.isValid() && from.isValid() && from <= when)
            mode = c.mode;
    }
    return mode;
}

Plan plan(Mode current, Mode to, const QDateTime &now, bool usedThisYear)
{
    Plan p;
    p.to = to;
    p.from = now;
    p.change = current != to;
    if (!p.change)
        return p;
    if (to == Mode::NoVerifactu && usedThisYear) {
        // A firm that has sent its records this year keeps sending them until it ends.
        static const QTimeZone spain(QByteArrayLiteral("Europe/Madrid"));
        p.deferred = true;
        // With `now` at 14/05/2026 the change starts at 00:00 on 01/01/2027, Spanish time. The
        // computer's own zone stands in when the system has no data for Madrid.
        p.from = QDateTime(QDate(now.date().year() + 1, 1, 1), QTime(0, 0),
                           spain.isValid() ? spain : QTimeZone::systemTimeZone());
        p.text = text("Esta empresa ya ha enviado registros a la Agencia Tributaria este año como "
                      "VERI*FACTU, y las normas la mantienen en VERI*FACTU hasta el 31 de "
                      "diciembre de %1. El cambio a NO VERI*FACTU quedará anotado y empezará el 1 "
                      "de enero de %2: desde entonces cada registro y cada evento se firmarán con "
                      "el certificado de la empresa y no se enviarán.\n\n¿Anotar el cambio?")
                     .arg(now.date().year())
                     .arg(now.date().year() + 1);
    } else if (to == Mode::NoVerifactu) {
        p.text = text("Desde ahora cada registro de facturación y cada evento se firmarán con el "
                      "certificado de la empresa y se guardarán sin enviarse; las facturas "
                      "llevarán el código QR de las facturas no verificables. Necesita el "
                      "certificado electrónico de la empresa en este ordenador.\n\n"
                      "¿Cambiar a NO VERI*FACTU?");
    } else {
        p.text = text("Desde ahora cada registro de facturación se enviará a la Agencia "
                      "Tributaria. Las normas mantienen VERI*FACTU hasta el final del año natural: "
                      "no podrá volver a NO VERI*FACTU antes del 1 de enero de %1.\n\n"
                      "¿Cambiar a VERI*FACTU?")
                     .arg(now.date().year() + 1);
    }
    return p;
}

Mode now(const QVector<Choice> &history)
{
    return at(history, Records::momentText(QDateTime::currentDateTime()));
}

Mode ofIssueRecord(const QByteArray &issueXml)
{
    return RecordSigner::isSigned(issueXml) ? Mode::NoVerifactu : Mode::Verifactu;
}

bool surelyNoVerifactu(const QVector<Choice> &history, const QString &moment)
{
    const QDateTime when = momentOf(moment);
    if (!when.isValid() || at(history, moment) != Mode::NoVerifactu)
        return false;
    // Moments are compared by the second, so any choice that starts within the second ending at
    // `moment` leaves doubt. With a choice from 10:00:00, a record of 10:00:00 gives false and one
    // of 10:00:01 can give true.
    for (const Choice &c : history) {
        const QDateTime from = momentOf(c.from);
        if (from.isValid() && from > when.addSecs(-1) && from <= when)
            return false;
    }
    return true;
}

} // namespace InvoicingMode
