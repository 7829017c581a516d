#pragma once

#include "core/budget/budgetsummary.h"
#include "core/budget/measurement.h"
#include "core/catalogue/pricedefaults.h"
#include "core/company/party.h"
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
// venta"), so the report's base is the budget's price to the cent. The rows are the lines as
// BudgetLines::forEachListed lists them, as a certification lists them too; a stored budget's
// firm is EnterpriseDAO::ownParty and its client ThirdDAO::clientParty.
//
// A budget is delivered as a set of documents, each one starting on a new page, chosen in a
// Selection: the measurements, the two price tables, the budget itself (alone, or with each
// line's measurement sheet under it: "Mediciones y presupuesto") and its summary.
struct BudgetReport
{
    static constexpr int defaultTaxRate = PriceDefaults::taxRate;

    enum class Content {
        Budget,            // "Presupuesto": the lines with their quantities
        MeasuresAndBudget, // "Mediciones y presupuesto": and the sheets they come from
    };

    // The documents of the set, in the order they are printed.
    enum class Document {
        Measures,   // "Mediciones": the lines with their sheets and quantities, no prices
        PriceList1, // "Cuadro de precios nº 1": each unit of work's price, in figures and words
        PriceList2, // "Cuadro de precios nº 2": each unit of work's price broken down
        Budget,     // "Presupuesto"
        Summary,    // "Resumen de presupuesto": chapters, PEM, GG, BI, PEC, tax and total
    };
    static constexpr int documentCount = 5;
    static const QVector<Document> &allDocuments();

    // How much of each line's long text the budget prints.
    enum class LongTexts { Full, FirstLine, None };

    struct Selection
    {
        QVector<Document> documents{Document::Budget}; // in print order, each once
        LongTexts texts = LongTexts::Full;
        bool measuresInBudget = false; // the budget with each line's sheet under it

        // The documents `content` printed before there was a choice: the budget alone, or
        // with its sheets.
        static Selection of(Content content);
        bool has(Document document) const { return documents.contains(document); }
        // Puts the documents in print order, each once.
        void normalize();
        // A short text to remember it by ("cuadro1,presupuesto;primera;hojas") and back;
        // nothing from a text that is not one.
        QString toString() const;
        static std::optional<Selection> fromString(const QString &text);
        bool operator==(const Selection &other) const;
        bool operator!=(const Selection &other) const { return !(*this == other); }
    };
    // The name a document goes by on the command line and in a remembered selection
    // ("mediciones", "cuadro1", "cuadro2", "presupuesto", "resumen"); and back.
    static QString documentKey(Document document);
    static std::optional<Document> documentOfKey(const QString &key);
    // "completo", "primera", "ninguno"; and back.
    static QString textsKey(LongTexts texts);
    static std::optional<LongTexts> textsOfKey(const QString &key);
    // How much of `description` the budget prints with `texts`: all of it, its first line
    // that is not blank, or nothing.
    static QString longText(const QString &description, LongTexts texts);

    // The firm and the client, as the budget names them.
    using Party = ::Party;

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
        bool part = false;    // one of the lines a unit of work or a composed line is made of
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

    // What a unit of work's price is made of, as the price tables print it.
    enum PartGroup { Labour, Machinery, Materials, Others, PartGroupCount };
    struct Part
    {
        PartGroup group = Others;
        QString code;
        QString unit;
        QString title;
        double quantity = 0; // per unit of the unit of work
        double price = 0;
        double amount = 0; // quantity times price, to the cent
    };
    struct PricedUnit
    {
        QString index; // the line's, where the budget first has it
        QString code;
        QString unit;
        QString title;
        QString description;
        double price = 0;    // the price of one unit, as the budget prints it
        QVector<Part> parts; // in the groups' order; none for a simple unit of work
        std::array<double, PartGroupCount> groups{}; // each group's sum, to the cent
        double direct = 0;                           // the parts' sum, to the cent
        double indirect = 0;                         // the indirect costs on it (CI)
        // What the catalogue's parts fall short of the budget's price (a unit of work whose
        // budget price was changed after it was imported); 0 when they come to it.
        double adjustment = 0;
    };

    Selection selection;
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
    QVector<PricedUnit> units; // each unit of work once, in the budget's order
    BudgetSummary summary;

    // Whether the budget ends at the material execution budget, the summary carrying on to
    // the contract price and the tax: it does when there are general expenses or industrial
    // profit to add; otherwise it ends with its base, tax and total.
    bool budgetEndsAtPem() const;
    // "Cádiz, 21 de diciembre de 2026": the firm's city and the budget's date, either left out
    // when unknown.
    QString placeAndDate() const;
    static QString longDate(const QDate &date);

    // What is printed under the totals: the indirect costs the prices include, when any.
    QStringList notes() const;
    // The name of the budget document: "Presupuesto" or "Mediciones y presupuesto".
    QString documentTitle() const;
    static QString documentTitle(Content content);
    // The heading of a document of the set (the budget's as documentTitle()).
    QString documentTitle(Document document) const;
    static QString documentName(Document document);

    // The rows and totals of a tree of lines, with the code, title, dates, version and tax
    // rate of `header` (a rate of 0 is the default one). The parties are left empty. In the
    // form with measurements, each line with a sheet carries it, worked out at the model's
    // decimals (those its quantity was worked out at).
    // With a selection, the documents it names; the price tables take the parts of a unit of
    // work from its lines, or from the catalogue's composition of its code when it has none.
    static BudgetReport fromTree(const TreeModel &model, const BudgetDAO::Data &header,
                                 Content content = Content::Budget);
    static BudgetReport fromTree(const TreeModel &model, const BudgetDAO::Data &header,
                                 const Selection &selection);
    // The same from a budget as a record (priced here, as BudgetDocument::price prices it):
    // what every printed budget, its spreadsheet and the command line are made of.
    static BudgetReport fromDocument(BudgetDocument document, const Selection &selection);
    // The same of a document already priced (its lines' figures worked out).
    static BudgetReport fromPriced(const BudgetDocument &document, const Selection &selection);
    // A stored budget with its lines, the open company and the budget's client. False, with a
    // Spanish message, when the budget is not stored.
    static bool fromStored(const QString &code, BudgetReport *report, QString *error = nullptr,
                           Content content = Content::Budget);
    static bool fromStored(const QString &code, BudgetReport *report, QString *error,
                           const Selection &selection);

    // A stored description as plain text: HTML (as the element form writes it) or plain text.
    static QString plainText(const QString &description);
    // A file name for the budget: code and title, without the characters file systems
    // refuse, and `suffix` (".pdf", ".bc3").
    static QString fileName(const QString &code, const QString &title, const QString &suffix);
};
