#pragma once

#include "sheettable.h"

#include <QByteArray>
#include <QString>

// A SheetTable as a file a spreadsheet opens.
//
// xlsx (through libxlsxwriter): the title and the details above the table, bold headings with
// the panes frozen under them, the texts as texts and the figures as numbers with their
// formats (Excel and LibreOffice show them with the reader's separators), the rows' levels as
// the sheet's outline with each group's button on its own row, and every sum (a group row's,
// the total) as a SUM formula over the cells it adds, with the table's figure as its cached
// result. A sum whose cells do not come to that figure to the cent (a chapter priced apart
// from its lines) is written as the figure. The lines under the total are formulas over the
// total's cell and each other, as their rules say (GG, BI and VAT as ROUND(total*rate/100,2),
// the contract price and the total as sums), cached as the program's figures.
//
// Viewers that do not recalculate thus show the program's amounts, and those that do come to
// the same ones. A sum adds only the direct children's cells, in runs ("=SUM(G8:G9,G14)"), so
// nested groups are never counted twice and SUBTOTAL is not needed; the outline's button is on
// the group's own row (summaryBelow="0"). A line is never written as a quantity × price
// formula, since the program rounds each line's amount itself; a closing line whose rule does
// not come to its figure to the cent, or names a figure the sheet lacks, is the figure.
//
// CSV, for a spreadsheet in Spanish: UTF-8 with a byte order mark (without one, Excel reads a
// file as the system's 8-bit code page and spoils every accent), ";" between fields (the list
// separator of a Spanish Excel, whose decimal separator is the comma), decimal commas and no
// thousands separator, a field quoted when it holds ";", a quote or a line break, lines ended
// by CRLF (what Excel writes and RFC 4180 asks; LibreOffice reads both).
// Only the headings, the rows, the total and the lines under it: the figures, not the
// formulas, and no title or details above, so a program reading it finds one heading row and
// the figures.
namespace Spreadsheets {

// The whole file's bytes; empty, with a Spanish message in `error`, when it cannot be made.
QByteArray xlsx(const SheetTable &table, QString *error = nullptr);
QByteArray csv(const SheetTable &table);

// Writes the bytes to `file` whole or not at all (a file already there is replaced only
// once the new one is complete). False with a Spanish message.
bool writeXlsx(const SheetTable &table, const QString &file, QString *error = nullptr);
bool writeCsv(const SheetTable &table, const QString &file, QString *error = nullptr);

// The number format of a column's figures ("#,##0.00"; empty for a text column).
QString numberFormat(const SheetTable::Column &column);
// A figure as a CSV field: decimal comma, no grouping; an amount to the cent, a unit price
// with 2 to 6 decimals, a quantity whole (the number its 15 significant digits give: 0,015 in
// a budget of 2 decimals is "0,015"), with at least the column's decimals.
QString csvNumber(const SheetTable::Column &column, double value);

} // namespace Spreadsheets
