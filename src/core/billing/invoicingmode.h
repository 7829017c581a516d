#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>

// The two ways the rules let a firm keep its invoices' records, chosen per company:
// VERI*FACTU, each record sent to the tax agency as it is made; NO VERI*FACTU, each record and
// each event signed with the firm's certificate and kept, and handed over when the agency asks.
// A firm that works as VERI*FACTU keeps doing so for the rest of the calendar year; the history
// of the choices is kept in the company (INVOICINGMODE), so each record is known to have been
// made in the mode in force at its moment.
namespace InvoicingMode {

enum class Mode { Verifactu, NoVerifactu };

// "VERI*FACTU", "NO VERI*FACTU".
QString name(Mode mode);

// One choice: the mode, from when it holds (a moment as the records write it), when and by
// whom it was chosen.
struct Choice
{
    Mode mode = Mode::Verifactu;
    QString from;
    QString chosenAt;
    QString chosenBy;
};

// The mode in force at `moment` ("2027-01-02T10:00:00+01:00") under `history` (in the order
// written): the last choice that holds by then; VERI*FACTU before any.
Mode at(const QVector<Choice> &history, const QString &moment);

// What changing to `to` on `now` does: when the new mode holds from, and what the user is told
// before being asked. `usedThisYear` says whether the company has made records as VERI*FACTU in
// `now`'s calendar year: leaving VERI*FACTU then waits for the next 1 January.
struct Plan
{
    Mode to = Mode::Verifactu;
    bool change = false;   // false when `to` is already in force and nothing waits
    bool deferred = false; // the change holds only from the next 1 January
    QDateTime from;        // when the new mode holds
    QString text;          // in Spanish, for the question
};
Plan plan(Mode current, Mode to, const QDateTime &now, bool usedThisYear);

// The mode now under `history`; VERI*FACTU before any choice.
Mode now(const QVector<Choice> &history);
// The mode an issued invoice was recorded in, as its issue record `issueXml` shows: signed, NO
// VERI*FACTU; otherwise VERI*FACTU (the records made before the modes were kept too).
Mode ofIssueRecord(const QByteArray &issueXml);
// Whether NO VERI*FACTU held for the whole second of `moment` under `history` (a record made in
// the second a mode was chosen may be of either).
bool surelyNoVerifactu(const QVector<Choice> &history, const QString &moment);

} // namespace InvoicingMode
