#pragma once

#include "budgetdocument.h"
#include "expansion.h"

#include <QModelIndex>
#include <QVector>

#include <functional>

class TreeItem;
class TreeModel;

// Between a budget's lines as a record (BudgetLine) and as the rows of its model (TreeModel):
// what the budget form, the report and anything else that shows a budget's tree agree on.
// The form and the report load their lines the same way (load), so they price the same.
namespace BudgetLines {

// A line that holds nothing: no lines under it and no code, title, description, quantity,
// unit, price, profit, discount or type. Blank lines are neither stored nor printed.
bool isBlank(const TreeModel &model, const QModelIndex &row);

// Replaces the model's lines with these, in their order, at every depth, with their
// measurement sheets (a line with one takes the quantity it comes to at the model's
// decimals). The model prices them as they are written, as when the user types them.
void load(TreeModel &model, const QVector<BudgetLine> &lines);
// A stored budget's lines, priced with its header's indirect costs and rounding its sheets to
// its decimals, as it was stored.
void load(TreeModel &model, const BudgetDocument &document);
// The same for stored rows, each under the line whose position its ELEMENT_INDEX names.
void load(TreeModel &model, const QVector<BudgetRow> &lines);

// The model's lines as records, at every depth, blank lines left out. Tax 0 and printed:
// the model keeps neither.
QVector<BudgetLine> lines(const TreeModel &model);
// The same with each line's figures (BudgetLine::figures) as the model priced them (by the
// rules BudgetDocument::price prices a record by): a document of the form's lines, priced.
QVector<BudgetLine> pricedLines(const TreeModel &model);
// One line of the model as a record, with the lines under it (blank ones left out).
BudgetLine lineAt(const TreeModel &model, const QModelIndex &row);
// A record as an item of a model with `columns` columns, with the lines under it: the cells as
// typing them writes them (computed cells are left for the model to price), a sheet's total
// at `decimals` as the quantity.
TreeItem *itemOf(const BudgetLine &line, int columns, int decimals);

// After the model took `lines` (a stored record) and was marked stored: counts as changed
// the lines the model prices otherwise than the record says (a chapter's price is the sum of
// its lines, a measured line's quantity its sheet's total), so that saving only what changed
// stores what a whole save would.
void noteUnlikeRecord(TreeModel &model, const QVector<BudgetLine> &lines);

// The stored rows of the lines whose stored cells changed since the model was last stored,
// each at its place with its parent's place and its total quantity, as BudgetRows::of gives
// them to the whole tree. Meaningful only while no line's place moved
// (TreeModel::changesSinceStored().places is false).
QVector<BudgetRow> changedRows(const TreeModel &model, const QString &documentCode, int version);

// Writes an expanded code into the row that holds it, as typing it does: title, text and unit;
// a simple element's unit price, or a composed one's parts as the lines under it (replacing
// those it had), each with its code, its own expansion and its quantity; then the type.
// Nothing is written for a code the source does not know.
void writeExpansion(TreeModel &model, const QModelIndex &row, const Expansion::Line &line);

} // namespace BudgetLines
