#pragma once

#include "core/billing/certification.h"
#include "core/billing/invoice.h"
#include "core/budget/budgetdocument.h"
#include "core/catalogue/element.h"

#include <QByteArray>
#include <QString>

// What each document form keeps in its autosave (Recovery::Snapshot::state), and its bytes.
// Each is the record the form edits, whole, with what it needs to save it afterwards as it
// would have (the record's stored key and the revision it was read at), so a document put back
// after a crash saves over what it was read from, or is refused if someone saved since.
// `decode` is false for bytes that are not such a state (nothing is set then).
//
// The bytes are QDataStream's, after a mark of the kind and a layout number: an invoice's state
// is at layout 2, with the client's other identification, the kind of rectification, the
// regime and the exempt lines' causes, and one of layout 1 still reads without them. A budget's
// lines are written and read without recursion, whatever their depth, and a count read runs out
// of bytes rather than allocating them.
namespace Recovery {

// A budget form: the stored budget it shows (empty for a new one), the header as it was read
// (what the form does not show is saved as it was), and the budget as the form shows it.
struct BudgetState
{
    QString storedCode;
    BudgetHeader read;
    BudgetDocument shown;
};
QByteArray encode(const BudgetState &state);
bool decode(const QByteArray &bytes, BudgetState *state);

// An element form: whether the element is stored, the element as it was read (its parts as
// stored) and as the form shows it.
struct ElementState
{
    bool stored = false;
    ElementData read;
    ElementData shown;
};
QByteArray encode(const ElementState &state);
bool decode(const QByteArray &bytes, ElementState *state);

// An invoice form's draft (an issued invoice is not edited): its header, with its id once
// stored, and its lines.
struct InvoiceDraftState
{
    InvoiceDocument shown;
};
QByteArray encode(const InvoiceDraftState &state);
bool decode(const QByteArray &bytes, InvoiceDraftState *state);

// A certification form: the certification as the form shows it (its id once stored, its
// budget's code, its lines with their sheets).
struct CertificationState
{
    Certification shown;
};
QByteArray encode(const CertificationState &state);
bool decode(const QByteArray &bytes, CertificationState *state);

} // namespace Recovery
