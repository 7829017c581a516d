#pragma once

// What the program killed in tst_recovery (cuadrix_recoverychild) does before it dies, and
// what the test prepares for it: one company, a stored budget, and two budgets edited in the
// window without saving.

#include "core/budget/budgetdocument.h"
#include "core/budget/measurement.h"
#include "core/budget/treemodel.h"
#include "ui/budget/formbudget.h"
#include "ui_formbudget.h"

#include <QLineEdit>

namespace RecoveryRecipe {

inline const char company[] = "B40000020";
inline const char storedCode[] = "(PRO1)";
inline const char storedTitle[] = "Obra guardada";

// The budget the company has stored before the program starts.
inline BudgetDocument storedBudget()
{
    BudgetDocument d;
    d.header.type = QStringLiteral("PR");
    d.header.code = QString::fromLatin1(storedCode);
    d.header.title = QString::fromUtf8(storedTitle);
    d.header.customerCode = QStringLiteral("");
    d.header.customerName = QStringLiteral("");
    BudgetLine chapter;
    chapter.title = QStringLiteral("Estructura");
    BudgetLine beam;
    beam.code = QStringLiteral("MAT1");
    beam.title = QStringLiteral("Ladrillo");
    beam.unit = QStringLiteral("m2");
    beam.quantity = 10;
    beam.unitPrice = 10.25;
    chapter.children = {beam};
    d.lines = {chapter};
    return d;
}

// A sheet of two rows: 2 × 3 and 1,5, a total of 7,5.
inline QVector<MeasureRow> sheet()
{
    MeasureRow area;
    area.comment = QStringLiteral("Fachada");
    area.factors = {2.0, 3.0, std::nullopt, std::nullopt};
    MeasureRow piece;
    piece.comment = QStringLiteral("Remate");
    piece.factors = {1.5, std::nullopt, std::nullopt, std::nullopt};
    return {area, piece};
}

// A new budget: a title, a chapter with a measured line (a code of the catalogue) and a line
// of manpower.
inline void makeNewBudget(formBudget &form)
{
    namespace C = BudgetColumn;
    TreeModel *m = form.lineModel();
    form.form()->editTitle->setText(QStringLiteral("Obra recuperada"));
    const QModelIndex chapter = m->index(0, 0);
    form.setCellText(QStringLiteral("Albañilería"), chapter, C::Title);
    m->insertRows(0, 2, chapter);
    const QModelIndex wall = m->index(0, 0, chapter);
    form.setCellText(QStringLiteral("MAT1"), wall, C::Code);
    m->setMeasures(wall.sibling(0, C::Quantity), sheet());
    const QModelIndex hours = m->index(1, 0, chapter);
    form.setCellText(QStringLiteral("MO1"), hours, C::Code);
    form.setCellText(QStringLiteral("2.5"), hours, C::Quantity);
}

// The stored budget changed: its title, its line's quantity, and a line added at the end.
inline void editStoredBudget(formBudget &form)
{
    namespace C = BudgetColumn;
    TreeModel *m = form.lineModel();
    form.form()->editTitle->setText(QStringLiteral("Obra guardada y cambiada"));
    const QModelIndex chapter = m->index(0, 0);
    form.setCellText(QStringLiteral("12"), m->index(0, 0, chapter), C::Quantity);
    m->insertRows(m->rowCount(), 1);
    const QModelIndex added = m->index(m->rowCount() - 1, 0);
    form.setCellText(QStringLiteral("MO1"), added, C::Code);
    form.setCellText(QStringLiteral("4"), added, C::Quantity);
}

} // namespace RecoveryRecipe
