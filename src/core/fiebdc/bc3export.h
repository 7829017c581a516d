#pragma once

#include <QByteArray>
#include <QString>

// What goes out: branches as chapters (a branch priced by unit becomes a concept decomposed into
// its own lines, unless it has no class and counts once; a line of no class, unit or lines that
// counts once is a chapter stated without lines); leaves as concepts, with the catalogue's
// composition whenever it has one; quantities as yields and measurements. Prices are those the
// client is quoted (sale prices when any line has profit or a discount); a unit's price is
// stated as its direct cost with the budget's CI in K; a code goes with one price (a line at
// another takes "<code>_2"); percentage lines go at their stored rate. The K record declares the
// decimals the figures written need, and at least those of the file the budget came from; a
// measured line writes its sheet row by row in its ~M record with the total it comes to, and K
// declares DN, DD, DS and DSP as the sheets need, at least the budget's own.

// Writes a stored budget of the open company as a FIEBDC-3 (BC3) file: header, decimals, the
// root and chapter concepts, every element used with its composition and long text, and the
// lines' quantities as decomposition yields and measurements, each with its line's measurement
// sheet. Charset "ANSI" (Windows-1252), CR-LF line ends.
namespace BC3Export {

// What an export had to tell its user.
struct Summary
{
    // Characters Windows-1252 lacks, written as the closest ASCII ("≤" as "<=") or as "?".
    int replacedCharacters = 0;
    // Unit prices with indirect costs that no direct cost gives to the cent: stated at the
    // nearest, a reader may price them a cent apart.
    int unmatchedPrices = 0;
    // The budget has profit or discounts: its prices went out as sale prices.
    bool salePrices = false;
    // Lines whose code the file already carries at another price, given a code of their own
    // (the code and "_2", "_3", ...).
    int renamedLines = 0;
};

// The file's bytes; empty, with `error` set, when the budget cannot be read.
QByteArray bytes(const QString &budgetCode, QString *error = nullptr, Summary *summary = nullptr);
// Writes the file; false, with `error` set, when it cannot be written (nothing is left then).
bool write(const QString &budgetCode, const QString &fileName, QString *error = nullptr,
           Summary *summary = nullptr);
// Text as Windows-1252 bytes: U+0091 to U+0094 as the quotation marks they stand for, any
// other character it lacks as the closest ASCII, or "?"; `replaced` counts those.
QByteArray windows1252(const QString &text, int *replaced = nullptr);

// A code as a BC3 file may carry it: the separators and marks of the format become "_".
QString fileCode(const QString &code);
// The code of the budget's root concept: letters, digits, "ñ", ".", "_" and "-" only, as the
// strictest readers want ("(PRO12)" becomes "PRO12"; "PRESUPUESTO" when nothing is left).
QString rootCode(const QString &budgetCode);

} // namespace BC3Export
