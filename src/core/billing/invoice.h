#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

// An invoice as one record: its header (every invoice column of SALEDOCUMENT), its lines
// (SALEDOCUMENTDATA) and what was paid of it (INVOICEPAYMENT), with the figures worked out from
// them. A draft has number 0 and may change; once issued it has the next number of its series
// and year and never changes again: a mistake is put right by a rectifying invoice.
//
// The figures are worked out as a budget's are: a line's amount is BudgetCalc::amount, a group's
// VAT and the retentions BudgetSummary::percentOf over the base. Invoices::stateOf is the one
// rule of where an invoice stands on a day, for a record and for a row of the list alike; the
// reverse charge's legend cites its article of the VAT law.

// How a line's VAT is told: charged at its rate, exempt (with the reason the law gives) or
// reverse charged (the client declares it: nothing is charged on the invoice).
enum class VatKind { Charged = 0, Exempt = 1, ReverseCharge = 2 };

// What a rectifying invoice does to the one it rectifies: its lines are the differences (which
// may be negative), or it is the whole invoice as it should have been and takes its place.
enum class RectifyKind { None, Difference, Substitution };

// Where an invoice stands on a given day.
enum class InvoiceState {
    Draft,      // not issued yet
    Issued,     // issued, nothing paid, not overdue
    PartlyPaid, // something paid, not all, not overdue
    Paid,       // paid in full to the cent
    Overdue,    // its due date has passed and it is not paid in full
    Rectified,  // an issued rectifying invoice took its place
    Cancelled,  // issued and then cancelled: its cancellation record says so
};

struct InvoiceLine
{
    QString code; // the catalogue element or budget chapter it comes from; may be empty
    QString description;
    QString unit;
    double quantity = 1.0;
    double unitPrice = 0.0;
    double vatRate = 21.0; // percent
    VatKind vatKind = VatKind::Charged;
    QString exemptReason;     // for an exempt line: the article of the law that exempts it
    QString exemptCause = {}; // for an exempt line: its cause as recorded, "E1" to "E6"
    // Its quantity times its unit price, to the cent.
    double amount() const;
};

// A payment of an issued invoice, or the entry that takes one back. Payments are kept with the
// invoice's history: one taken back stays, and a reversing entry of the opposite amount names
// it, with why, when and who; what was paid is the sum of both, so the invoice's state follows
// the net.
struct InvoicePayment
{
    int id = 0; // 0 until stored
    QDate paidOn;
    double amount = 0.0;
    QString note;
    int reverses = 0;    // the payment this entry takes back; 0 for a payment
    QString reason = {}; // why it was taken back (a reversing entry)
    // When it was written (none for payments stored before it was kept), and who.
    QDateTime recordedAt = {};
    QString recordedBy = {};
    int reversedBy = 0; // the entry that took this payment back; 0 while it stands

    bool isReversal() const { return reverses > 0; }
    bool isReversed() const { return reversedBy > 0; }
};

struct InvoiceHeader
{
    int id = 0;
    QString code;                        // internal key, given at the first save, never changed
    QString type = QStringLiteral("FA"); // "FA" ordinary, "FR" rectifying
    QString series = QStringLiteral("A");
    int fiscalYear = 0; // of its date, once issued
    int number = 0;     // 0 for a draft
    QDate issuedOn;     // the invoice's date (a draft's is the one it is meant to carry)
    QDate operationOn;  // the operation's date, when it is not the invoice's
    QDate dueOn;        // when it is to be paid; none for "at sight"
    QString title;
    QString description; // notes printed with it
    QString customerCode;
    QString customerName;
    QString customerTaxCode;
    QString customerAddress;
    // A client without a Spanish NIF: the kind of its identification ("02" to "07", empty for
    // a NIF) and the country that issued it (two letters); the number is customerTaxCode.
    QString customerIdType;
    QString customerCountry;
    QString issuerName;
    QString issuerTaxCode;
    QString issuerAddress;
    QString projectCode; // the budget it invoices, when any
    QString projectTitle;
    int certificationId = 0;    // the certification it invoices, when any
    double guaranteeRate = 0.0; // retención de garantía, percent of the base
    double irpfRate = 0.0;      // IRPF retention, percent of the base
    int rectifiesId = 0;        // the invoice a rectifying one rectifies
    RectifyKind rectifyKind = RectifyKind::None;
    QString rectifyReason;
    // The kind of rectification recorded ("R1" to "R5"); empty is R1, as invoices rectified
    // before it was chosen were recorded.
    QString rectifyType;
    // The VAT regime: "01" general, "14" a certification for a public administration.
    QString regime = QStringLiteral("01");
    // The totals as stored at the last save or at issue (the list shows them).
    double base = 0.0;
    double taxAmount = 0.0;
    double total = 0.0;
    double dueAmount = 0.0;
    int revision = 0;
    QDateTime revisedAt;
    QString revisedBy;

    bool isIssued() const { return number > 0; }
    bool isRectifying() const { return type == QLatin1String("FR"); }
};

// The figures of an invoice, each to the cent: base and VAT per group of lines of one rate and
// kind, exempt lines also of one cause (from the lines' amounts), their sums, the total, the
// retentions over the base and what is due.
struct InvoiceTotals
{
    struct Group
    {
        double rate = 0.0;
        VatKind kind = VatKind::Charged;
        double base = 0.0;
        double vat = 0.0;   // 0 unless charged
        QString cause = {}; // an exempt group's cause ("E1" ... "E6")
    };
    QVector<Group> groups; // in the order their first line comes
    double base = 0.0;
    double vat = 0.0;
    double total = 0.0;
    double guarantee = 0.0;
    double irpf = 0.0;
    double due = 0.0; // total less the retentions

    static InvoiceTotals of(const QVector<InvoiceLine> &lines, double guaranteeRate,
                            double irpfRate);
};

struct InvoiceDocument
{
    InvoiceHeader header;
    QVector<InvoiceLine> lines;
    QVector<InvoicePayment> payments; // by date, each reversing entry after what it takes back
    // The issued invoice that substituted this one, when there is one (the data layer tells).
    int substitutedById = 0;
    // Whether it was cancelled after it was issued (the data layer tells, from its records).
    bool cancelled = false;

    InvoiceTotals totals() const;
    // What was paid, to the cent.
    double paid() const;
    // What is still to be paid: due less paid.
    double outstanding() const;
    InvoiceState state(const QDate &asOf) const;
};

namespace Invoices {
// The default series of an ordinary invoice ("A") and of a rectifying one ("R").
QString defaultSeries(bool rectifying);
// "A-2027-0001"; "2027-0001" without a series; empty for a draft.
QString fullNumber(const QString &series, int fiscalYear, int number);
QString fullNumber(const InvoiceHeader &header);
// Where an invoice stands: the same rule for a record and for a row of the list. A cancelled
// invoice is cancelled whatever else is true of it.
InvoiceState stateOf(bool issued, bool substituted, double due, double paid, const QDate &dueOn,
                     const QDate &asOf, bool cancelled = false);
// "Borrador", "Emitida", "Cobrada en parte", "Cobrada", "Vencida", "Rectificada", "Anulada".
QString stateText(InvoiceState state);
// The words a reverse-charged invoice must carry.
QString reverseChargeLegend();
// "Operación exenta de IVA: <reason>".
QString exemptLegend(const QString &reason);
// The legends an invoice prints: one per reason of its exempt lines, the reverse charge when
// a line has it and, for a rectifying invoice, what it rectifies (`rectified`, when known,
// is the invoice it rectifies) and why.
QStringList legends(const InvoiceDocument &invoice, const InvoiceHeader *rectified = nullptr);
// The kinds as stored (RECTIFY_KIND "D", "S" or empty) and back.
QString rectifyKindCode(RectifyKind kind);
RectifyKind rectifyKindOf(const QString &code);
} // namespace Invoices
