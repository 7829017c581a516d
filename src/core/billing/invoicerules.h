#pragma once

#include "invoice.h"

#include <QDate>
#include <QString>
#include <QVector>

// What an invoice must be for the tax agency to take its record, checked before it is issued:
// the lists its record chooses from (the kinds of rectification, the causes of exemption, the
// VAT regimes the program offers) with what each means, and the checks themselves, worked out
// from the invoice alone (the data layer gives what it knows of the rest).
//
// issueProblem checks in this order and tells the first fault: the series and the number; the
// date (not after today, not before 28/10/2024, when the agency's order came into force); the
// issuer's NIF; the client (TaxId::isAcceptedClient); the kind of rectification; a series of the
// other kind; regime 14 (a certification, a client marked public with a P/Q/S/V NIF, an
// operation's date after the invoice's and within next year); an operation's date after the
// invoice's only under 14; each exempt line's cause; the VAT rates of the operation's day; at
// most 12 groups of rate and kind; amounts within twelve integer digits.
namespace InvoiceRules {

// A code of one of the agency's lists and what it means, in Spanish.
struct Choice
{
    QString code;
    QString name;
    bool offered = true; // false for a code shown with its meaning but not for this program
};

// The kinds of rectifying invoice (list L2, R1–R5). R5 is for simplified invoices, which this
// program does not issue: shown, not offered.
QVector<Choice> rectifyTypes();
// The kind a rectifying invoice is made with unless chosen otherwise.
QString defaultRectifyType();
// The causes of exemption of VAT (list L10, E1–E6).
QVector<Choice> exemptCauses();
// The VAT regimes an invoice may be issued under (list L8A): "01" the general one and "14", a
// certification of work for a public administration whose VAT is due when it is paid.
QVector<Choice> regimes();
inline constexpr char generalRegime[] = "01";
inline constexpr char publicWorksRegime[] = "14";
// "01 — Operación de régimen general": a code with its meaning, as a list shows it.
QString label(const Choice &choice);
// The meaning of `code` in `list`; empty when it is not there.
QString nameOf(const QVector<Choice> &list, const QString &code);

// The regime a line of the VAT breakdown is recorded under: an export's exemption (articles 21
// and 22 of the VAT law, E2 and E3) is an export ("02"); everything else takes the invoice's.
QString regimeOf(const InvoiceHeader &header, const InvoiceTotals::Group &group);

// The series as stored: without the blanks around it ("A " and "A" are one series).
QString seriesOf(const QString &typed);
// Why `series` (as stored) cannot number invoices: characters outside printable ASCII, or too
// long for a number of at most 60 characters; empty when it can.
QString seriesProblem(const QString &series);

// What the data layer knows of an invoice about to be issued besides the invoice itself.
struct IssueContext
{
    QDate today;
    // The client's details in the list of third parties say it is a public administration.
    bool clientIsPublicBody = false;
    // The series already holds issued invoices of the other kind (ordinary or rectifying).
    bool seriesHoldsOtherKind = false;
};
// Why `invoice`, with its date, number and parties as it would be issued, cannot be: the first
// problem found, in Spanish; empty when it can. Nothing is read or written.
QString issueProblem(const InvoiceDocument &invoice, const IssueContext &context);

} // namespace InvoiceRules
