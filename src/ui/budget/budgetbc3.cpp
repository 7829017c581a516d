/*
 * Exports a budget to a BC3 file and words the message shown afterwards. What is written comes
 * from the store by the budget's code, not from the form, so unsaved edits are settled first; then
 * the budget is looked up, a file is chosen and written, and the result is told. Both entry points
 * end in writeBC3(), and the summary filled while writing is what exportedText() turns into
 * sentences.
 */
#include "budgetbc3.h"

#include "core/data/budgetdao.h"
#include "core/report/budgetreport.h"
#include "formbudget.h"
#include "ui/app/prompts.h"

#include <QCoreApplication>
#include <QStringList>

namespace {
// These are free functions with no tr() of their own, so the translation context is given by name.
QString tr(const char *text)
{
    return QCoreApplication::translate("BudgetBC3", text);
}

// Before an export: a budget never saved must be saved; unsaved changes may be. False when
// the export should not go on.
bool readyForExport(QWidget *parent, formBudget *form)
{
    const QString title = tr("Exportar BC3");
    if (!form->isEditMode()) {
        const QMessageBox::StandardButton answer = Prompts::ask(
            parent,
            {QMessageBox::Question, title,
             tr("El presupuesto no está guardado y solo se exporta lo guardado."),
             tr("¿Guardarlo ahora?"), QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes});
        if (answer != QMessageBox::Yes)
            return false;
        // save() returns nothing, so its outcome is asked for separately; a failed save stops the
        // export.
        form->save();
        return form->lastSaveSucceeded();
    }
    if (!form->needsave())
        return true;
    // Yes saves and goes on only if that worked, No falls through to the final return and exports
    // the last stored version, and Cancel stops.
    const QMessageBox::StandardButton answer = Prompts::ask(
        parent, {QMessageBox::Question, title, tr("El presupuesto tiene cambios sin guardar."),
                 tr("¿Guardarlos antes de exportar? Si no, se exporta lo último guardado."),
                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes});
    if (answer == QMessageBox::Cancel)
        return false;
    if (answer == QMessageBox::Yes) {
        form->save();
        return form->lastSaveSucceeded();
    }
    return true;
}

bool writeBC3(QWidget *parent, const QString &code)
{
    const QString title = tr("Exportar BC3");
    // Read to make sure the budget exists and to propose a file name from its code and title; the
    // export itself is given only the code.
    BudgetDAO::Data d;
    if (!BudgetDAO::readByCode(code, d)) {
        Prompts::warning(parent, title, tr("No se encuentra el presupuesto «%1».").arg(code));
        return false;
    }
    // Declared outside both lambdas because the first fills it and the second reads it, so the
    // message must be built after the write.
    BC3Export::Summary summary;
    return Prompts::saveToFile(
        parent, title, BudgetBC3::proposedName(d.code, d.title), BudgetBC3::fileFilter(), QString(),
        [&code, &summary](const QString &file, QString *error) {
            return BC3Export::write(code, file, error, &summary);
        },
        [&summary](const QString &path) { return BudgetBC3::exportedText(path, summary); });
}
} // namespace

QString BudgetBC3::fileFilter()
{
    return tr("Archivos BC3 (*.bc3 *.BC3)");
}

QString BudgetBC3::proposedName(const QString &code, const QString &title)
{
    return BudgetReport::fileName(code, title, QStringLiteral(".bc3"));
}

// A count of 0 adds nothing. With renamedLines at 3, the other counts at 0 and no sale prices, the
// text has two lines: the path, then the sentence for several with 3 in it.
QString BudgetBC3::exportedText(const QString &path, const BC3Export::Summary &summary)
{
    QStringList lines{tr("Presupuesto exportado a «%1».").arg(path)};
    if (summary.salePrices)
        lines << tr("Los precios van a precio de venta: con el beneficio y el descuento de cada "
                    "línea, que el formato no lleva aparte.");
    // One sentence for one, another with the count for several.
    auto count = [&lines](int n, const QString &one, const QString &several) {
        if (n == 1)
            lines << one;
        else if (n > 1)
            lines << several.arg(n);
    };
    count(summary.renamedLines,
          tr("Una línea va con un código propio (su código y «_2») porque su código ya va en el "
             "archivo con otro precio."),
          tr("%1 líneas van con un código propio (su código y «_2», «_3»…) porque su código ya "
             "va en el archivo con otro precio."));
    count(summary.replacedCharacters,
          tr("Un carácter que el formato no admite se ha escrito como el más parecido (o «?»)."),
          tr("%1 caracteres que el formato no admite se han escrito como el más parecido "
             "(o «?»)."));
    count(summary.unmatchedPrices,
          tr("Un precio con costes indirectos no sale al céntimo de ningún coste directo; se ha "
             "escrito con el más cercano."),
          tr("%1 precios con costes indirectos no salen al céntimo de ningún coste directo; se "
             "han escrito con el más cercano."));
    return lines.join(QLatin1Char('\n'));
}

// The order around && matters: the code is read only after readyForExport() has returned true, and
// a refusal there writes nothing.
bool BudgetBC3::exportForm(formBudget *form)
{
    QWidget *parent = form->window();
    // Its code once it is saved: a budget never saved has it only then.
    return readyForExport(parent, form) && writeBC3(parent, form->documentCode());
}

// `open` is null when no form holds the budget; there is then nothing unsaved to ask about and the
// stored budget is written directly.
bool BudgetBC3::exportStored(QWidget *parent, const QString &code, formBudget *open)
{
    if (open && !readyForExport(parent, open))
        return false;
    return writeBC3(parent, code);
}
