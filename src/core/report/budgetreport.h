#pragma once

#include "core/catalogue/pricedefaults.h"

#include "core/budget/measurement.h"
#include "core/data/budgetdao.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <optional>

class TreeModel;

// What a printed budget says, worked out from the budget's lines without any printer: the
// firm and the client, the budget's header, one row per line, the amount of every top-level
// line and the totals with tax. Amounts are the sale prices the budget shows ("Previo
// venta"), so the report's base is the budget's price to the cent.
//
// It comes in two forms: the budget alone ("Presupuesto"), and the budget with each line's
// measurement sheet under it ("Mediciones y presupuesto").
struct BudgetReport
{
    static constexpr int defaultTaxRate = PriceDefaults::taxRate;

    enum class Content {
        Budget,            // "Presupuesto": the lines with their quantities
        MeasuresAndBudget, // "Mediciones y presupuesto": and the sheets they come from
    };

    struct Party
    {
        QString name;
        QString taxCode;
        QStringList address; // street; postcode and city; province; the blank ones left out
        QString phone;
        QString email;
        QByteArray logo; // any format QImage reads; empty without a logo
    };

    // One row of a line's measurement sheet as it is printed.
    struct MeasureLine
    {
        int kind = MeasureRow::Normal;
        QString comment;                              // on an expression row, its formula
        std::array<std::optional<double>, 4> factors; // units, length, width, height as given
        bool shown = false;    // has a figure (a row with only a comment has none)
        bool subtotal = false; // a partial or cumulative subtotal
        double value = 0;      // the partial, or the subtotal on a subtotal row
        QString error;         // why its formula could not be worked out (it counts 0)
    };

    struct Row
    {
        int level = 0;        // 0 for a top-level line
        bool chapter = false; // has lines under it: printed bold, with its subtotal
        bool priced = true;   // shows quantity, unit and unit price (a chapter only with a unit)
        QString index;        // "Índice": the line's own, or its position ("2.3")
        QString code;
        QString unit;
        QString title;
        QString description; // plain text, empty when the line has none
        double quantity = 0; // total quantity
        double price = 0;    // sale price of one unit
        double amount = 0;   // the line's sale price, as the budget shows it
        // Its measurement sheet, in the form with measurements only; empty without one.
        QVector<MeasureLine> measures;
        double measured = 0; // the sheet's total: the line's own quantity
    };

    struct ChapterTotal
    {
        QString index;
        QString title;
        double amount = 0;
    };

    Content content = Content::Budget;
    Party company;
    Party client;
    QString code;
    QString title;
    QDate date;
    QDate validUntil;
    int version = 1;
    QVector<Row> rows;
    QVector<ChapterTotal> chapters; // the top-level lines, in order
    double base = 0;                // "Base imponible": the sum of the top-level lines
    int taxRate = defaultTaxRate;   // percent
    double tax = 0;                 // to the cent
    double total = 0;
    double indirectCosts = 0; // percent the units' prices include (CI); 0 for none
    int measureDecimals = Measurement::defaultDecimals; // of every partial, subtotal and total

    // What is printed under the totals: the indirect costs the prices include, when any.
    QStringList notes() const;
    // The name of the document: "Presupuesto" or "Mediciones y presupuesto".
    QString documentTitle() const;
    static QString documentTitle(Content content);

    // The rows and totals of a tree of lines, with the code, title, dates, version and tax
    // rate of `header` (a rate of 0 is the default one). The parties are left empty. In the
    // form with measurements, each line with a sheet carries it, worked out at the model's
    // decimals (those its quantity was worked out at).
    static BudgetReport fromTree(const TreeModel &model, const BudgetDAO::Data &header,
                                 Content content = Content::Budget);
    // A stored budget with its lines, the open company and the budget's client. False, with a
    // Spanish message, when the budget is not stored.
    static bool fromStored(const QString &code, BudgetReport *report, QString *error = nullptr,
                           Content content = Content::Budget);

    // The open company's details and logo; empty when the company has no details stored.
    static Party companyParty();
    // The client named by a budget: its stored details when `code` is a client's code or tax
    // code in THIRD, otherwise only `name`. A name given by the budget wins over the stored one.
    static Party clientParty(const QString &code, const QString &name);
    // A stored description as plain text: HTML (as the element form writes it) or plain text.
    static QString plainText(const QString &description);
    // A file name for the budget: code and title, without the characters file systems
    // refuse, and `suffix` (".pdf", ".bc3").
    static QString fileName(const QString &code, const QString &title, const QString &suffix);
};
