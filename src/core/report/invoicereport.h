#pragma once

#include "budgetreport.h"

#include "core/billing/invoice.h"
#include "core/billing/invoiceqr.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

// What a printed invoice says, worked out from the invoice without any printer: what Spanish
// rules ask of a complete invoice (its number and series, its date and the operation's when
// different, the issuer's and the client's name, tax code and address, each line's
// description, quantity, unit price and amount, the base per VAT rate with the rate and the
// VAT, the total), the legends of exempt and reverse-charged lines and of a rectification, the
// retentions and what is due, and what was paid: the payments that stand, neither a payment
// taken back nor the entry that took it back.
struct InvoiceReport
{
    struct Line
    {
        QString description;
        QString unit;
        double quantity = 0;
        double price = 0;
        double amount = 0;
        QString vat; // "21 %", "Exento", "ISP"
    };
    struct TaxRow
    {
        QString label; // "IVA 21 %", "Exento", "Inversión del sujeto pasivo"
        double base = 0;
        double rate = 0;
        double vat = 0;
        bool charged = true;
    };
    struct Payment
    {
        QDate paidOn;
        double amount = 0;
        QString note;
    };

    QString title;  // "Factura", "Factura rectificativa", "Borrador de factura"
    QString number; // "A-2027-0001"; empty for a draft
    QDate issuedOn;
    QDate operationOn; // only when it is not the invoice's date
    QDate dueOn;
    BudgetReport::Party issuer;
    BudgetReport::Party client;
    QString work; // the budget or certification it invoices
    QVector<Line> lines;
    QVector<TaxRow> taxes;
    double base = 0;
    double vat = 0;
    double total = 0;
    double guaranteeRate = 0;
    double guarantee = 0;
    double irpfRate = 0;
    double irpf = 0;
    double due = 0;
    QVector<Payment> payments;
    double paid = 0;
    double outstanding = 0;
    QString state;
    QStringList legends;
    QString notes;
    // The tax agency's check address its QR code carries; empty for a draft.
    QString checkUrl;
    // Whether its record went to the agency (VERI*FACTU): the invoice then says it can be checked
    // there.
    bool verifiable = false;

    // An invoice as it is printed: an issued one with the parties it stored; a draft with the
    // company's and the client's details as they are now. `rectified`, when given, is the
    // invoice a rectifying one rectifies. The logo is the company's. `service` is the tax
    // agency's service the check address points to, for the mode the invoice was recorded in.
    static InvoiceReport of(const InvoiceDocument &invoice, const QDate &asOf,
                            const InvoiceHeader *rectified = nullptr,
                            InvoiceQr::Service service = InvoiceQr::Service::Production);
    // "Factura A-2027-0001 Cliente.pdf"-like name, without the characters file systems refuse.
    QString fileName(const QString &suffix) const;
    // The base and VAT rows of an invoice's figures, labelled as printed ("IVA 21 %", "Exento").
    static QVector<TaxRow> taxRows(const InvoiceTotals &totals);
    // The VAT column's text for a line.
    static QString vatText(const InvoiceLine &line);
};
