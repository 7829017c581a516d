#pragma once

#include "records.h"

#include <QDateTime>
#include <QString>
#include <QVector>

// What is wrong with a chain of records or of events, worked out without a database: the walk
// of a whole chain (what "Comprobar registros" runs) and the look at its end that comes before
// each new row (Orden HAC/1177/2024, art. 7.i: the last record is chained to the one before it,
// and it was not made more than a minute after the moment the new one will carry). Each
// anomaly found is a Finding, with the code of list L1E of the record design and a key that
// stays the same for the same break, so that it is told once.
//
// The codes found: "01" a fingerprint that is not its fields', "04" a row missing before one,
// "05" rows missing at the end (the head is further on), "07" the last row not the one written
// there, "08" a link to a fingerprint that is not the previous row's, "11" made before the
// previous row, "13" made after now, both beyond toleranceSeconds, "14" a moment that cannot be
// read, and "06" for the rest (a first row that chains to another, no head, rows beyond the
// head); the check of the records adds "03" for a signature. The key names the break, not where
// it was seen: rows missing by their first and last position, whether found at the end or, once
// the chain went on, before a row; a broken link by the position it leads into, so "07" and the
// "08" it becomes share one.
namespace RecordChain {

enum class Chain { Records, Events };

// Where a chain ends, as kept apart from its rows (RECORDHEAD): the last position written and
// that row's fingerprint. A chain whose rows were deleted from its end keeps its head.
struct Head
{
    bool known = false;
    int position = 0;
    QString hash;
};

// A row of a chain, as the walk needs it.
struct Link
{
    int position = 0;
    QString previous;        // the previous row's fingerprint as the row holds it
    QString hash;            // its own, as stored
    QString moment;          // when it was made, "2027-01-02T10:20:30+01:00"
    bool hashMatches = true; // whether its fingerprint is that of its fields
    QString number;          // a record's invoice: "A-2027-0001"
    QString date;            // and its date, "dd-mm-yyyy"
    QString eventType;       // an event's type
    int invoiceId = 0;
};
Link linkOf(const Records::Record &record);
Link linkOf(const Records::Event &event);

// One anomaly.
struct Finding
{
    Chain chain = Chain::Records;
    QString issuer;
    int position = 0; // the row where the chain breaks (a missing one: the first missing)
    QString anomaly;  // TipoAnomalia, list L1E: "01" fingerprint, "04" a row missing before...
    QString key;      // the same break, the same key
    QString fault;    // in Spanish: "falta el registro 2"
    // The row it is about, when there is one: a record's invoice and date, an event's type and
    // moment, and its fingerprint.
    bool hasRow = false;
    QString number;
    QString date;
    QString eventType;
    QString moment;
    QString hash;
    int invoiceId = 0;

    // "registros" or "eventos".
    QString chainName() const;
    // "Los registros de facturación del NIF «B12345678» están rotos en el registro 3: falta el
    // registro 2."
    QString text() const;
};

// Everything wrong in one chain: `rows` are those of one issuer, by position; `head` is where
// it should end; `now` the moment to compare theirs with. The order is the chain's: the first
// finding is the first place where it breaks.
QVector<Finding> walk(Chain chain, const QString &issuer, const QVector<Link> &rows,
                      const Head &head, const QDateTime &now);

// What is wrong at the end of a chain, before its next row is written: its last row, the row
// before that one (the highest position under the last; none when there is none), its head and
// the moment the new row will carry.
QVector<Finding> tail(Chain chain, const QString &issuer, const Link *last, const Link *beforeLast,
                      const Head &head, const QDateTime &now);

// Where the next row goes and the fingerprint it chains to: after the head (which outlives rows
// deleted from the end, so the chain goes on from what was really written last), or after the
// last row when the head is unknown or behind it.
struct Next
{
    int position = 1;
    QString previous;
};
Next next(const Link *last, const Head &head);

// How far a moment may be ahead of another before it counts as out of order (the order's
// "more than a minute").
inline constexpr int toleranceSeconds = 60;

} // namespace RecordChain
