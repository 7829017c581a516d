#pragma once

#include "core/report/budgetreport.h"

#include <QByteArray>
#include <QStringList>

#include <functional>

class QTextStream;

// cuadrix's sub-commands, for scripts: they run without a window (and without a display),
// speak Spanish, never ask, and answer with an exit code. What a command did goes to standard
// output; why it could not, once, to standard error.
//   cuadrix help [ORDEN], cuadrix --help, -h
//                                 the usage: every command, or one command's options
//   cuadrix --version, -v         the program's version
//   cuadrix empresas              the companies (name, tax code, database)
//   cuadrix presupuestos --empresa CIF
//                                 a company's budgets: the code pdf, exportar-bc3 and
//                                 exportar-hoja take, title, client, amount and state
//   cuadrix leer archivo.bc3      what the reader finds in a BC3 file (--json for a machine)
//   cuadrix importar archivo.bc3 --empresa CIF [--existentes actualizar|mantener]
//                                 the import the window makes, with its summary and warnings
//   cuadrix exportar-bc3 CODIGO --empresa CIF -o salida.bc3
//                                 a stored budget as a BC3 file
//   cuadrix exportar-hoja CODIGO --empresa CIF -o salida.xlsx|salida.csv [--formato xlsx|csv]
//                                 a stored budget as the spreadsheet the window writes
//   cuadrix pdf CODIGO --empresa CIF -o salida.pdf [--documentos LISTA]
//                  [--textos completo|primera|ninguno] [--mediciones]
//                                 a stored budget printed to PDF as the documents listed
//                                 (mediciones, cuadro1, cuadro2, presupuesto, resumen; the
//                                 budget alone by default), its long texts whole, their first
//                                 line or none, and the budget with its lines' measurement
//                                 sheets ("Mediciones y presupuesto")
//   cuadrix comprobar-registros [--empresa CIF]
//                                 the registration records of a company (of every one without
//                                 --empresa) walked: 0 when whole, 1 when a chain is broken
//   cuadrix exportar-registros --empresa CIF --desde aaaa-mm-dd --hasta aaaa-mm-dd -o salida.xml
//                                 the records generated in a period, as XML
// Each takes --help. "-o -" writes a budget's file (pdf, exportar-bc3, exportar-hoja) to
// standard output instead, byte for byte.
//
// The same usage is in `cuadrix help`, the manual page (packaging/cuadrix.1) and the README:
// keep the three in step. Each command parses its own options (QCommandLineParser, with Qt's
// Spanish texts) and opens the company of --empresa through Companies; a company on a server
// takes its password from libpq's PGPASSWORD or ~/.pgpass, never asked. A command that did its
// work still fails (1) when its result could not be written to standard output, as on a full
// disk. The three budget files are BC3Export::bytes, Spreadsheets::xlsx/csv of
// SheetTable::fromBudget and the PDF the window prints, which main gives as a PdfWriter since
// painting is in cuadrix_ui; each is written through a QSaveFile. main turns the log off for a
// command (Program::quietLog), so a failure is told once, in the command's message.
namespace CommandLine {

enum Exit : int {
    Done = 0,     // it did what it was asked
    Failed = 1,   // it could not (a file that is not BC3, a list that cannot be read)
    BadUsage = 2, // the arguments were not right
};

// Whether the arguments (as the program got them) ask for a sub-command, the usage or the
// version rather than the window, and whether the command paints (a PDF: it needs Qt's
// painting, on the offscreen platform, still without a display).
bool isCommand(const QStringList &arguments);
bool paints(const QStringList &arguments);
// The stored budget `code` of the open company printed as a PDF, the documents of
// `selection`: the file's bytes, or empty with `error`.
using PdfWriter = std::function<QByteArray(
    const QString &code, const BudgetReport::Selection &selection, QString *error)>;
// Runs the sub-command the arguments name, writing its output to `out` and its messages to
// `err`; returns the exit code. A file written to standard output ("-o -") goes to the device
// under `out` as it is. `pdf` is the printing the program's window does.
int run(const QStringList &arguments, QTextStream &out, QTextStream &err,
        const PdfWriter &pdf = {});

} // namespace CommandLine
