#pragma once

#include "core/billing/invoicingmode.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The open company's invoicing mode over INVOICINGMODE: the choices as written, the plan of a
// change and the change itself. A change to NO VERI*FACTU that holds at once writes the event
// of the start of NO VERI*FACTU ("01"), signed as every event of that mode; leaving it writes
// the event of its end ("02") before VERI*FACTU holds. Choices are only ever added.
//
// The table is upgrade step 12's (MODE "VERIFACTU" or "NOVERIFACTU", EFFECTIVE_FROM, CHOSEN_AT,
// CHOSEN_BY), whose triggers refuse changing or deleting a choice. A change is one write
// transaction: the "02" event before the row when NO VERI*FACTU ends, the row, the "01" event
// after it when NO VERI*FACTU starts; the events are signed, so without the certificate nothing
// changes. RecordDAO signs each record and event through signForMode.
class InvoicingModeDAO
{
public:
    InvoicingModeDAO() = delete;

    // The open company's mode now; VERI*FACTU when none was chosen or it cannot be read.
    static InvoicingMode::Mode current();
    // The mode an issued invoice was recorded in (InvoicingMode::ofIssueRecord); VERI*FACTU when
    // its record cannot be read.
    static InvoicingMode::Mode ofInvoice(int invoiceId);

    // A record or event about to be written: signed with the open company's certificate when its
    // mode is NO VERI*FACTU (left as it is otherwise). False with `problem` when it must be and
    // cannot (no certificate, no password, a refused one): then nothing may be written.
    static bool signForMode(QByteArray *xml, QString *problem);
    // Before a transaction that will sign: as NO VERI*FACTU, the certificate is opened now (its
    // password asked, if it must be, while no write lock is held). False with `problem` when it
    // cannot be: then nothing should be started.
    static bool prepareSigning(QString *problem);

    // The choices, in the order written; empty (and `ok`) for a company that made none.
    static QVector<InvoicingMode::Choice> history(bool *ok);
    // The XML of an invoice's issue record as stored; empty when it has none.
    static QByteArray issueXml(int invoiceId, bool *ok);
    // What changing to `to` now would do, for the question the user is asked; false with
    // `problem` when the company cannot be read.
    static bool plan(InvoicingMode::Mode to, InvoicingMode::Plan *plan, QString *problem);
    // Changes to `to` as `plan` would say now (worked out again under the write lock), with its
    // event; `done`, when given, is what was written. False with `problem` in Spanish.
    static bool choose(InvoicingMode::Mode to, QString *problem,
                       InvoicingMode::Plan *done = nullptr);
};
