#pragma once

#include "revisions.h"

#include "core/billing/invoice.h"

#include <QDate>
#include <QString>
#include <QVector>

// Invoices: headers in SALEDOCUMENT (TYPE "FA", rectifying "FR"), lines in SALEDOCUMENTDATA
// under the header's CODE, payments in INVOICEPAYMENT (kept: one taken back gets a reversing
// entry, never a DELETE, and the company's database refuses to change or delete any). A draft
// is saved and removed at will;
// issuing it numbers it and, from then on, the company file itself refuses to change or delete
// it or its lines. Every operation is one transaction, all or nothing; failures come back in
// Spanish with their cause. Issuing and cancelling write the invoice's registration record
// (RecordDAO) in the same transaction. Writes are announced (Changes::invoicesChanged) once
// committed.
//
// Issuing is one write transaction, holding the company's write lock from its start, so two
// issues never take one number: the last date and the highest number of the series are read
// there, the issuer (EnterpriseDAO::ownParty) and the client (ThirdDAO::clientParty, with its
// other identification, CUSTOMER_ID_TYPE and CUSTOMER_COUNTRY) are copied in with tax codes as
// TaxId::normalized writes them, and BASE, TAX_AMOUNT, TOTAL and DUE_AMOUNT are stored. Before
// the UPDATE, InvoiceRules::issueProblem (told whether the series holds issued invoices of the
// other TYPE and whether the client is a public body) refuses, whole, what the agency would not
// take. The issue record is written after the number is worked out and before the invoice is
// numbered (the database numbers none without it); on a server the invoice is numbered through
// the owner's function (Dialect::issueInvoice). The unique index on (SERIES, FISCAL_YEAR,
// NUMBER) refuses any second number. Series are compared trimmed (TRIM(SERIES): a draft stored
// with blanks by an earlier version joins its series) and stored trimmed. A cancellation
// writes only its record: the invoice row never changes, and InvoiceDocument::cancelled and
// the list's "Anulada" come from that record. A substituted invoice is not rectified again:
// the one that replaced it is. load gives each reversing entry right after its payment
// (InvoicePayment::reversedBy). The list works each state out from the stored totals, the sum
// of the payments and whether a substitution was issued; ofBudget goes by PROJECT_CODE.
class InvoiceDAO
{
public:
    InvoiceDAO() = delete;
    using Conflict = Revisions::Conflict;

    // Stores a draft: a new one (header.id 0, given its CODE "(FAC<n>)" and revision 1) or over
    // the stored draft of its id (header and every line replaced). Refused for an issued invoice,
    // and over a stored draft whose revision is not the one read (told in `conflict`). The
    // header takes the id, code, revision and totals stored.
    static bool save(InvoiceDocument &invoice, QString *problem, Conflict *conflict = nullptr);
    // A draft and its lines; refused for an issued invoice.
    static bool removeDraft(int id, QString *problem);
    // Issues a draft: its date (`on` when valid, else the draft's, else today) may not be
    // earlier than the last issued invoice of its series; it takes the next number of its series
    // and year, the issuer's and client's details as they are now (tax codes as the agency
    // writes them) and its totals, under the company's write lock, its issue record first. It
    // is refused, with nothing written, when the tax agency would not take its record
    // (InvoiceRules::issueProblem: a date after today, a NIF that is not valid, a series it
    // cannot number, a rectifying invoice in a series of ordinary ones, an exemption without its
    // cause...). `invoice`, when given, is the issued invoice as stored. A break found at the
    // end of the chain of records, not told before, refuses it once: it is logged, `problem`
    // tells it and `chainBroken` is set; issuing again goes on.
    static bool issue(int id, QString *problem, const QDate &on = QDate(),
                      InvoiceDocument *invoice = nullptr, bool *chainBroken = nullptr);
    // Cancels an issued invoice, once, for `reason`: a cancellation record is written in the
    // chain; the invoice itself stays as issued (its state is "Anulada" from then on). A break
    // at the end of the chain is told as for an issue.
    static bool cancel(int id, const QString &reason, QString *problem,
                       bool *chainBroken = nullptr);
    // A stored invoice with its lines, its payments, whether a substitution replaced it and
    // whether it was cancelled.
    static bool load(int id, InvoiceDocument &invoice);

    // A payment of an issued invoice (its id, time and author are set once stored).
    static bool addPayment(int invoiceId, InvoicePayment &payment, QString *problem);
    // Takes a payment back for `reason` (required): the payment stays, and a reversing entry of
    // the opposite amount, dated today, names it with the reason, the time and who; what was
    // paid (and so the invoice's state) is the net of both. A payment is taken back once; a
    // reversing entry is not taken back (the payment is entered again). `entry`, when given,
    // is the entry as stored.
    static bool reversePayment(int paymentId, const QString &reason, QString *problem,
                               InvoicePayment *entry = nullptr);

    // A rectifying draft of an issued invoice, stored: series "R", the same client, project,
    // regime and retentions; for a difference no lines (the differences are typed), for a
    // substitution the original's lines to correct. `rectifyType` is the kind recorded ("R1" to
    // "R4"; R1 when empty), which the draft may still change.
    static bool makeRectifying(int originalId, RectifyKind kind, const QString &reason,
                               InvoiceDocument &draft, QString *problem,
                               const QString &rectifyType = QString());

    // One row of the invoice list.
    struct Row
    {
        int id = 0;
        QString code;
        QString type;
        QString number; // the full number; empty for a draft
        QDate date;
        QDate dueOn;
        QString customer;
        double base = 0.0;
        double total = 0.0;
        double due = 0.0;
        double paid = 0.0;
        InvoiceState state = InvoiceState::Draft;
    };
    enum class Filter { All, Unpaid, Overdue };
    // The invoices, newest first; unpaid: issued and not paid in full (and not substituted);
    // overdue: of those, past their due date on `asOf`. False in `ok` when it cannot be read.
    static QVector<Row> list(Filter filter = Filter::All, const QDate &asOf = QDate::currentDate(),
                             bool *ok = nullptr);
    // The invoices of a certification and of a budget.
    static QVector<Row> ofCertification(int certificationId,
                                        const QDate &asOf = QDate::currentDate());
    static QVector<Row> ofBudget(const QString &budgetCode,
                                 const QDate &asOf = QDate::currentDate());

    // The next internal key to give, "(FAC<n>)".
    static QString proposeCode();
};
