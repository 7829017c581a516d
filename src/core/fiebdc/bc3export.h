#pragma once

#include <QByteArray>
#include <QString>

// Writes a stored budget of the open company as a FIEBDC-3 (BC3) file: header, decimals, the
// root and chapter concepts, every element used with its composition and long text, and the
// lines' quantities as decomposition yields and measurements. Charset "ANSI" (Windows-1252),
// CR-LF line ends.
namespace BC3Export {

// The file's bytes; empty, with `error` set, when the budget cannot be read.
QByteArray bytes(const QString &budgetCode, QString *error = nullptr);
// Writes the file; false, with `error` set, when it cannot be written (nothing is left then).
bool write(const QString &budgetCode, const QString &fileName, QString *error = nullptr);

// A code as a BC3 file may carry it: the separators and marks of the format become "_".
QString fileCode(const QString &code);
// The code of the budget's root concept: letters, digits, "ñ", ".", "_" and "-" only, as the
// strictest readers want ("(PRO12)" becomes "PRO12"; "PRESUPUESTO" when nothing is left).
QString rootCode(const QString &budgetCode);

} // namespace BC3Export
