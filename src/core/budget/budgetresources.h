#pragma once

#include "budgetdocument.h"

#include <QString>
#include <QVector>

#include <array>

class TreeModel;
namespace Expansion {
class Source;
}

// The basic resources a budget needs ("Recursos"): every line with no lines under it, down
// every unit of work and every composed element in it, counted with its total quantity (the
// quantities of the lines above it multiplied in, a measured line's sheet included) and
// gathered by code, grouped by class: manpower, machinery, materials and the rest. A line
// priced by its own price whose code the catalogue has as a composed element (a unit of work
// imported from a BC3 file, whose composition stays in the catalogue) is broken down by that
// composition, walked to the bottom, as the price table nº 2 breaks it down.
//
// A resource's price is the one the budget sells it at (its line's sale unit price: its price
// unless the line carries profit or discount; the catalogue's price for a part of a catalogue
// composition), and its amount is its quantity times that price to the cent, so every row
// multiplies out. A code used at two prices gives two rows.
//
// Not every euro of the budget is a resource, so the group "Otros" ends with what the rest
// comes to, so that the groups add up to the budget's execution price (the PEM, the sum of its
// top-level lines as the budget shows them) to the cent:
// - one row per percentage code (a "%" line, or a code with "%" or "&": medios auxiliares,
//   costes indirectos stated as a line...): the amounts of its lines (rate times base);
// - "Costes indirectos (n %)": what the budget's indirect costs (CI) add to its units of work,
//   each unit's amount less its quantity times its direct price;
// - "Ajuste al precio del presupuesto": for the lines broken down by the catalogue, what the
//   budget's amount differs from their parts' (a price changed in the budget after it was
//   imported, a profit on the line);
// - "Ajuste por redondeo": the PEM less everything above. The budget rounds every unit price
//   and every line's amount to the cent, at every level; the resources are rounded once, on
//   their totals. The difference is what those roundings come to, told as it is rather than
//   spread over resources whose rows would then not multiply out.
// These rows are shares: no quantity of their own (quantity 1, price their amount). They are
// summed in whole cents, and the groups' totals add up to BudgetSummary::of(...).pem to the
// cent.
//
// A catalogue composition is read through an Expansion::Source (CatalogueSource in the form,
// an in-memory one in the tests) and walked to the bottom once per code. The form's
// "Recursos" tab (ResourcesView) and the printed resources (ResourcesReportDocument, the same
// table as HTML, "Recursos del presupuesto") show it; an exporter reads allRows().
struct BudgetResources
{
    // The groups, in the order they are shown.
    enum Kind { Manpower, Machinery, Materials, Others, KindCount };
    // "Mano de obra", "Maquinaria", "Materiales", "Otros".
    static QString kindLabel(int kind);
    // The group of a line type (MO, MQ, MT; anything else, composed elements priced by their
    // own price included, is Others).
    static int kindOf(const QString &lineType);

    struct Row
    {
        QString code, title, unit;
        int kind = Others;
        double quantity = 0; // the total, to Money::maxDecimals
        double price = 0;    // sale price of one unit
        double amount = 0;   // quantity times price, to the cent
        bool share = false;  // a percentage, the indirect costs or an adjustment: no quantity
    };
    struct Group
    {
        int kind = Others;
        QVector<Row> rows; // the resources by code, then the shares
        double total = 0;  // the rows' sum, to the cent
    };

    std::array<Group, KindCount> groups;
    double pem = 0;        // the budget's execution price; the groups' totals add up to it
    double indirect = 0;   // the indirect-costs row's amount (0: no such row)
    double adjustment = 0; // the adjustment to the budget's prices (0: no such row)
    double rounding = 0;   // the rounding row's amount (0: no such row)
    int resourceCount = 0; // rows that are resources, shares left out

    // The resources of a budget's lines as the model prices them, read in place: what
    // ofPriced gives of the document BudgetLines::pricedLines makes of it, without making it.
    // `catalogue`, when given, breaks down the lines priced by their own price whose code it
    // has as composed (Expansion::CatalogueSource: the open company's).
    static BudgetResources fromTree(const TreeModel &model, Expansion::Source *catalogue = nullptr);
    // The same of a budget as a record, priced here as BudgetDocument::price prices it.
    static BudgetResources of(BudgetDocument document, Expansion::Source *catalogue = nullptr);
    // The same of a document already priced (its lines' figures worked out).
    static BudgetResources ofPriced(const BudgetDocument &document,
                                    Expansion::Source *catalogue = nullptr);
    // Every row, group after group: what a table or an exporter lists.
    QVector<Row> allRows() const;
};

using ResourceRow = BudgetResources::Row;
