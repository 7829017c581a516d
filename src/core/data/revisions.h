#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// Stored records that two people (two windows, two programs on one company) may both edit: a
// budget, an element. Each save stores one more revision, with when and by whom; a save of a
// record read at another revision than the stored one is refused, so nothing is overwritten
// that its writer did not see. The stamp is the row's REVISION, REVISED_AT (ISO 8601 with its
// offset) and REVISED_BY, on SALEPROPOSAL and on ELEMENT (upgrade step 5). Every write of the
// row counts one more: a form's save with its time and user, an import's or a price update's
// without.
namespace Revisions {

struct Stamp
{
    int revision = 0;
    QDateTime at; // invalid when the writer left no time (an import)
    QString by;
};

// What a refused save found stored.
struct Conflict
{
    bool found = false;
    Stamp stored;
};

// The stamp a save over `stored` writes: one more, now (to the second), by this user.
Stamp next(int stored);

// Whether the revision read is still the stored one; if not, `conflict` (when given) says what
// is stored, and `why` (when given) says it in words, of `what` ("este presupuesto").
bool same(int read, const Stamp &stored, Conflict *conflict, const QString &what = QString(),
          QString *why = nullptr);

// "Otro usuario (ana) ha guardado este presupuesto a las 10:42.", with `what` the record
// ("este presupuesto", "este elemento").
QString text(const Conflict &conflict, const QString &what);

// The stamp's time as stored (ISO 8601 with its offset) and back.
QVariant storedTime(const QDateTime &at);
QDateTime readTime(const QVariant &stored);

} // namespace Revisions
