#pragma once

#include "revisions.h"

#include "core/budget/budgetdocument.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>

#include <functional>

// Budgets (sale proposals): headers in SALEPROPOSAL, lines in SALEPROPOSALDATA, the lines'
// measurement sheets in SALEPROPOSALMEASURE. A whole budget (BudgetDocument: header and tree of
// lines, sheets included) is read with load and written with save, in one transaction, lines in
// tree order; the single statements below are what they are made of. duplicate and
// removeWithLines take the sheets along. Writes that change the budgets announce it
// (Changes::budgetsChanged) once committed. BudgetHeader::acceptedAt is ACCEPTED_AT, null while
// the budget is not accepted.
//
// A budget with certifications keeps its lines, for the certifications stand on them: save and
// saveChanges refuse, inside their transaction and with nothing written, lines that differ from
// the stored ones (tree, codes, kinds, titles, units, quantities, sheets, profit, discount and
// the price of a line with no lines under it; a chapter's is its lines' sum), a new code and
// leaving the accepted state; removeWithLines refuses such a budget. Changes to the rest of the
// header still save.
class BudgetDAO
{
public:
    using Data = BudgetHeader;

    // One stored line: a row of SALEPROPOSALDATA.
    using LineData = BudgetRow;

    BudgetDAO() = delete;

    static bool create(const Data &d);
    static bool read(int id, Data &d);
    static bool readByCode(const QString &code, Data &d);
    static bool update(const Data &d);
    static bool remove(int id);
    static bool exists(const QString &code);
    static bool createLine(const LineData &l);
    static bool removeLines(const QString &code);
    static QVector<int> getAllIds();
    // Every budget's code, title, client, price and state, the newest first; `ok` false when
    // the list could not be read (an empty list is then no answer).
    static QVector<Data> getAll(bool *ok = nullptr);
    static QVector<LineData> getLines(const QString &code);

    // The next code to propose, "(PRO<n>)" after the highest stored ID, skipping codes in use;
    // empty when the table cannot be read.
    static QString proposeCode();
    // A copy of a budget and all its lines and measurement sheets under another code, in one
    // transaction.
    static bool duplicate(const QString &code, const QString &newCode);
    // A budget, its lines and their measurement sheets together, in one transaction.
    static bool removeWithLines(const QString &code);

    // A stored budget: its header and its lines as a tree (each under the line whose position
    // its ELEMENT_INDEX names, in the order stored; one whose parent comes after it, or names
    // none, is a top-level line). False when there is no budget of that code.
    static bool load(const QString &code, BudgetDocument &document);
    // Writes a whole budget in one transaction: header and every line at every depth, each
    // with its parent's position and its measurement sheet, all or nothing. With an empty
    // `storedCode` it is a new budget, refused when its code is taken; otherwise it replaces the
    // budget stored under `storedCode`. The lines' ids become their positions. `eachLine`, when
    // given, is called after each line written; false stops the save (nothing is written). False,
    // with `problem` in Spanish, when nothing was saved. What a new budget does when its code is
    // taken by then: it is refused, or it takes the next free code (a code the program proposed,
    // not one the user chose); the code it is saved under is then in document.header.code.
    enum class TakenCode { Refuse, TakeNextFree };
    // A save over a stored budget whose revision is not the one `document.header` was read at
    // (someone saved it since) is refused and, when `conflict` is given, told there: the stored
    // revision, when and by whom it was saved. A save that goes through gives the header the
    // revision it stored (one more; 1 for a new budget), with the time and the user.
    using Conflict = Revisions::Conflict;
    static bool save(BudgetDocument &document, const QString &storedCode, QString *problem,
                     const std::function<bool()> &eachLine = {},
                     TakenCode taken = TakenCode::Refuse, Conflict *conflict = nullptr);

    // Writes the header of the stored budget `document.header.code` and, over the stored lines
    // of their places, only `changed` (rows at the places BudgetRows::of gives them, each with
    // its whole measurement sheet), in one transaction. False, with nothing written and `problem`
    // in Spanish, when the budget is not stored or a line is not where it was stored; the caller
    // then saves the whole budget.
    static bool saveChanges(Data &header, const QVector<LineData> &changed, QString *problem,
                            Conflict *conflict = nullptr);
    // "Otro usuario ha guardado este presupuesto a las 10:42", as a conflict is told.
    static QString conflictText(const Conflict &conflict);
};
