/*
 * Runs the program's sub-commands from a terminal or script: listing companies and budgets,
 * reading and importing BC3 files, writing budgets and registration records to files, and checking
 * those records. isCommand decides whether the arguments belong here; run then hands them to
 * dispatch, which picks one function per sub-command and passes it the arguments with the
 * sub-command's name in front. Such a function checks its arguments through parse, opens a company
 * with openCompany if it needs one, does its work and returns an exit code. The open company and
 * the list of companies are shared state behind Companies, so whatever follows a successful
 * openCompany has to end in finish. Results go to `out` and complaints to `err`, which lets a
 * script read the first without the second.
 */
#include "commandline.h"

#include "core/agency/recordexport.h"
#include "core/base/money.h"
#include "core/base/program.h"
#include "core/data/budgetdao.h"
#include "core/data/companies.h"
#include "core/data/connections.h"
#include "core/data/dberrors.h"
#include "core/data/recorddao.h"
#include "core/export/sheettable.h"
#include "core/export/spreadsheets.h"
#include "core/fiebdc/bc3export.h"
#include "core/fiebdc/bc3import.h"
#include "core/fiebdc/fiebdc.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileDevice>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>

#include <unistd.h>

namespace CommandLine {
namespace {
// The sub-commands, as the usage lists them.
struct Command
{
    // Typed by the user and matched exactly. A new name here also needs its own branch in
    // dispatch, because a known name that no branch there takes is handled as pdf.
    const char *name;
    const char *summary;
};
// The order here is the order in the usage. Lookups compare names and do not depend on it.
const Command commands[] = {
    {"empresas", "Las empresas: nombre, C.I.F. y base de datos."},
    {"presupuestos", "Los presupuestos de una empresa: código, título, cliente, importe y estado."},
    {"leer", "Lo que se lee de un archivo BC3, con sus avisos."},
    {"importar", "Importa un archivo BC3 en una empresa, como la ventana."},
    {"exportar-bc3", "Escribe un presupuesto guardado como archivo BC3."},
    {"exportar-hoja", "Escribe un presupuesto guardado como hoja de cálculo (xlsx o CSV)."},
    {"pdf", "Imprime un presupuesto guardado en un PDF."},
    {"comprobar-registros", "Comprueba los registros de facturación y de eventos."},
    {"exportar-registros", "Escribe en XML los registros de facturación de un periodo."},
};

// The comparison is exact and case-sensitive: "leer" is a command, "Leer" and "" are not.
bool isCommandName(const QString &name)
{
    for (const Command &c : commands) {
        if (name == QLatin1String(c.name))
            return true;
    }
    return false;
}

bool isHelp(const QString &argument)
{
    return argument == QLatin1String("-h") || argument == QLatin1String("--help");
}

bool isVersion(const QString &argument)
{
    return argument == QLatin1String("-v") || argument == QLatin1String("--version");
}

// The usage of the program: how it starts, its commands, its options and exit codes.
QString usage()
{
    QString text = QStringLiteral(
        "Uso: cuadrix [archivo.bc3]\n"
        "     cuadrix ORDEN [opciones]\n"
        "\n"
        "Presupuestos de obra, catálogo de precios y archivos BC3 (FIEBDC-3).\n"
        "Sin orden, cuadrix abre su ventana; con un archivo.bc3, ofrece importarlo en la empresa\n"
        "que se elija. Con una orden trabaja sin ventana ni pantalla, no pregunta nada y termina\n"
        "con 0 si hizo lo pedido, 1 si no pudo y 2 si los argumentos no son correctos.\n"
        "\n"
        "Órdenes:\n");
    // The names are padded to 21 characters, so the summaries start in column 24 (2 + 21 + 1), the
    // same one the fixed "help" and option lines below are spaced for by hand. The longest name,
    // "comprobar-registros", has 19; one longer than 21 would push its summary out of line.
    for (const Command &c : commands)
        text += QStringLiteral("  %1 %2\n")
                    .arg(QString::fromUtf8(c.name), -21)
                    .arg(QString::fromUtf8(c.summary));
    text += QStringLiteral(
        "  help [ORDEN]          Esta ayuda, o la de una orden (como «cuadrix ORDEN --help»).\n"
        "\n"
        "Opciones:\n"
        "  -h, --help            Esta ayuda.\n"
        "  -v, --version         La versión del programa.\n"
        "\n"
        "pdf, exportar-bc3 y exportar-hoja escriben en la salida estándar con «-o -». La\n"
        "contraseña de una empresa en un servidor PostgreSQL se toma de PGPASSWORD o de\n"
        "~/.pgpass. Más en «man cuadrix».\n");
    return text;
}

// A parser for one sub-command, with --help; false (and the exit code in `exit`) when the
// command line is not right or only help was asked for.
bool parse(QCommandLineParser &parser, const QStringList &arguments, QTextStream &out,
           QTextStream &err, int *exit)
{
    // Declared by hand, and with parse() below instead of process(), because Qt's process() prints
    // and ends the program by itself. Here the text has to go to the caller's streams and the exit
    // code back through run.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Muestra esta ayuda."));
    parser.addOption(help);
    // An unknown option or one without its value ends here. The first argument is taken as the
    // program's name and skipped, so callers must pass the sub-command's title in that place.
    if (!parser.parse(arguments)) {
        err << parser.errorText() << "\n";
        *exit = BadUsage;
        return false;
    }
    // Looked at before the callers test their own arguments, so "cuadrix leer --help" works
    // without a file. An error in the options is told first, though: "leer --otra --help" gives
    // the error and not the help.
    if (parser.isSet(help)) {
        // Named as it is typed, not by the program's path.
        QString text = parser.helpText();
        // Qt builds the usage line of helpText() from the application's own first argument, so
        // that is the text to look for. With "/usr/bin/cuadrix" it becomes "cuadrix leer", the
        // first item of `arguments`.
        const QString program = QCoreApplication::arguments().value(0);
        const int at = text.indexOf(program);
        // An empty name would be found at position 0 and the title would be inserted before the
        // whole text, hence the test for it. Only the first occurrence is replaced.
        if (!program.isEmpty() && at >= 0)
            text.replace(at, program.size(), arguments.first());
        out << text;
        *exit = Done;
        return false;
    }
    return true;
}

int companies(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Las empresas de cuadrix: nombre, C.I.F. y base de datos."));
    // Given a value before parse, which writes to it just when it returns false; the callers then
    // return it as it is.
    int exit = Done;
    if (!parse(parser, arguments, out, err, &exit))
        return exit;
    if (!parser.positionalArguments().isEmpty()) {
        err << QStringLiteral("«empresas» no lleva argumentos.\n");
        return BadUsage;
    }
    if (!Companies::openMaster()) {
        err << QStringLiteral("No se puede abrir la lista de empresas de %1.\n")
                   .arg(Companies::dataFolder());
        return Failed;
    }
    // Tells a list that could not be read from one that is empty; the first is a failure, the
    // second ends with 0.
    bool ok = false;
    const QVector<CompanyEntry> list = Companies::registered(&ok);
    // The entries are already in `list`, so the list of companies can be closed before the result
    // is looked at, and both ways out below leave it closed.
    Companies::closeMaster();
    if (!ok) {
        err << QStringLiteral("No se puede leer la lista de empresas.\n");
        return Failed;
    }
    // An empty list is no line at all: a script reading it sees no company, a person is told.
    if (list.isEmpty())
        err << QStringLiteral("No hay empresas.\n");
    // Where each lives: its file, or the server ("postgresql://usuario@servidor:5432/base").
    for (const CompanyEntry &c : list)
        out << c.name << '\t' << c.cif << '\t'
            << (c.onServer() ? QStringLiteral("postgresql://") + c.server.text()
                             : Companies::databasePath(c.dbName))
            << '\n';
    return Done;
}

// Why the file a command reads cannot be read at all (missing, a folder); empty when it is
// there.
QString missingFile(const QString &file)
{
    const QFileInfo info(file);
    // Asked before exists(), which is also true for a folder and would let one through as a file.
    if (info.isDir())
        return QStringLiteral("«%1» es una carpeta, no un archivo BC3.").arg(file);
    if (!info.exists())
        return QStringLiteral("No se encuentra el archivo «%1».").arg(file);
    return QString();
}

// "Avisos: 2" and each warning, with its record when it has one.
void tellWarnings(QTextStream &out, const QVector<Budget::Warning> &warnings)
{
    // The count is written even when it is 0, so the output has this line in either case.
    out << QStringLiteral("Avisos: %1\n").arg(warnings.size());
    for (const Budget::Warning &w : warnings) {
        // Records count from 1 here: 0 or less stands for a warning that belongs to no record in
        // particular, and it is written without a number.
        if (w.record > 0)
            out << QStringLiteral("  Registro %1: %2\n").arg(w.record).arg(w.message);
        else
            out << QStringLiteral("  %1\n").arg(w.message);
    }
}

int read(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Lo que cuadrix lee de un archivo BC3: formato, juego de caracteres, "
                       "conceptos, descomposiciones, mediciones, textos y avisos."));
    parser.addPositionalArgument(QStringLiteral("archivo.bc3"),
                                 QStringLiteral("El archivo que se lee."));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Escribe el resultado en JSON."));
    parser.addOption(json);
    int exit = Done;
    if (!parse(parser, arguments, out, err, &exit))
        return exit;
    // Exactly one file: none and two are both wrong usage, told before the disk is touched.
    if (parser.positionalArguments().size() != 1) {
        err << QStringLiteral("«leer» necesita un archivo: cuadrix leer archivo.bc3\n");
        return BadUsage;
    }
    const QString file = parser.positionalArguments().first();
    const QString missing = missingFile(file);
    if (!missing.isEmpty()) {
        err << missing << "\n";
        return Failed;
    }
    // The reader fills this object through the pointer it is given, so it is declared first and
    // outlives the reader.
    Budget budget;
    FIEBDC reader(file, &budget);
    QString error;
    // Just an outright failure stops the command. With any other result, what was read is
    // reported, and the problems met on the way appear among the warnings.
    if (reader.read(&error) == FIEBDC::Result::Failed) {
        err << QStringLiteral("No se puede leer «%1»: %2\n").arg(file, error);
        return Failed;
    }
    // The same figures as the plain text below, under fixed keys. Scripts depend on these names,
    // so renaming one breaks them even though the program itself never reads them back.
    QJsonObject found{
        {QStringLiteral("formato"), budget.header.format},
        {QStringLiteral("juego_de_caracteres"), reader.currentCharset()},
        {QStringLiteral("programa"), budget.header.program},
        {QStringLiteral("conceptos"), budget.concepts.size()},
        {QStringLiteral("descomposiciones"), budget.decompositionLines()},
        {QStringLiteral("mediciones"), budget.measurements.size()},
        {QStringLiteral("textos"), budget.texts()},
    };
    // Unlike the plain text, each warning here carries its record number whatever it is, so a
    // reader of the JSON has to make the distinction that tellWarnings makes.
    QJsonArray warnings;
    for (const Budget::Warning &w : budget.warnings)
        warnings.append(QJsonObject{{QStringLiteral("registro"), w.record},
                                    {QStringLiteral("aviso"), w.message}});
    found.insert(QStringLiteral("avisos"), warnings);
    if (parser.isSet(json)) {
        // toJson() gives UTF-8, which is how QTextStream decodes a QByteArray, so accents in the
        // texts survive the passage through the stream.
        out << QJsonDocument(found).toJson(QJsonDocument::Indented);
        return Done;
    }
    out << QStringLiteral("Formato: %1\n").arg(budget.header.format)
        << QStringLiteral("Juego de caracteres: %1\n").arg(reader.currentCharset())
        << QStringLiteral("Programa: %1\n").arg(budget.header.program)
        << QStringLiteral("Conceptos: %1\n").arg(budget.concepts.size())
        << QStringLiteral("Líneas de descomposición: %1\n").arg(budget.decompositionLines())
        << QStringLiteral("Mediciones: %1\n").arg(budget.measurements.size())
        << QStringLiteral("Textos: %1\n").arg(budget.texts());
    tellWarnings(out, budget.warnings);
    return Done;
}
// --empresa CIF: the company a sub-command works on.
QCommandLineOption companyOption()
{
    // Built anew for each command that takes it. The caller keeps its copy, since that is what it
    // later gives to isSet() and value().
    return QCommandLineOption(QStringLiteral("empresa"), QStringLiteral("El C.I.F. de la empresa."),
                              QStringLiteral("CIF"));
}

// Opens the company of a tax code, as the list of companies has it; its database name, or
// an empty one (with the reason on `err`) when there is none or it cannot be opened.
QString openCompany(const QString &taxCode, QTextStream &err)
{
    // Spaces around the code and the case of its letters do not count: " b123 " finds the company
    // listed as "B123".
    const QString cif = taxCode.trimmed();
    bool ok = false;
    QString dbName;
    if (Companies::openMaster()) {
        // The search goes on after a match, so if two entries had the same tax code the last one
        // would be opened.
        for (const CompanyEntry &c : Companies::registered(&ok)) {
            if (c.cif.compare(cif, Qt::CaseInsensitive) == 0)
                dbName = c.dbName;
        }
    }
    // A company on a server: no one to ask for the password here, so it comes from the
    // PostgreSQL client's own places (PGPASSWORD, ~/.pgpass); once, not again when refused.
    Companies::setPasswordSource([](const CompanyEntry &, const QString &problem, QString *pw) {
        // An empty `problem` is the first request: it is answered with an empty password and true,
        // which leaves the client to look in its own places. A request that brings a problem is
        // answered with false, which ends the attempts instead of repeating the same refused
        // password.
        pw->clear();
        return problem.isEmpty();
    });
    QString why;
    CompanyEntry entry;
    if (dbName.isEmpty()) {
        why = QStringLiteral("No hay ninguna empresa con el C.I.F. «%1».").arg(cif);
    } else if (!Companies::open(dbName, &why)) {
        // The hint about PGPASSWORD is added for companies on a server alone; for one kept in a
        // file it would mislead.
        if (Companies::entryOf(dbName, &entry) && entry.onServer())
            why += QStringLiteral(" Sin ventana, la contraseña del servidor se toma de la "
                                  "variable PGPASSWORD o del archivo ~/.pgpass.");
        // Emptying the name sends a company that did not open down the same path as one that was
        // not found: the reason is told, the list closed and an empty name returned.
        dbName.clear();
    }
    // After a failure nothing is left for the caller to close, so it can return at once. After a
    // success both the company and the list stay open, and the caller must leave through finish.
    if (dbName.isEmpty()) {
        err << why << "\n";
        Companies::closeMaster();
    }
    return dbName;
}

// Lets go of the company and the list, and answers `code`.
int finish(int code)
{
    // The company goes first and the list it was found in after it, the reverse of the order in
    // which openCompany opened them. Returning `code` lets callers close and leave in one
    // statement.
    Companies::close();
    Companies::closeMaster();
    return code;
}

// "-o -": a file written to standard output.
bool toStandardOutput(const QString &target)
{
    // An exact match: "./-" still names a file called "-".
    return target == QLatin1String("-");
}

// Writes a file's bytes to `target`, whole or not at all (a file already there is replaced
// only once the new one is complete), or to standard output, byte for byte, for "-"; false
// with the reason in `error`.
bool writeOutput(const QString &target, const QByteArray &bytes, QTextStream &out, QString *error)
{
    if (toStandardOutput(target)) {
        // Text already given to the stream may still wait in its buffer. It has to leave first,
        // because the bytes below go straight to the device and would otherwise overtake it.
        out.flush();
        QIODevice *device = out.device();
        // Null when there is no device, or when it is not a file, such as a buffer in memory. Then
        // there is nothing to flush, and the number of bytes written decides alone.
        auto *file = qobject_cast<QFileDevice *>(device);
        // A short write counts as a failure. The flush matters as well: a file device may accept
        // the bytes into its own buffer, and a full disk would show up only later, after success
        // had been reported.
        if (!device || device->write(bytes) != bytes.size() || (file && !file->flush())) {
            *error = QStringLiteral("No se puede escribir en la salida estándar: %1")
                         .arg(device ? device->errorString() : QStringLiteral("no la hay"));
            return false;
        }
        return true;
    }
    // QSaveFile writes to a temporary file and puts it in the place of `target` at commit().
    // Leaving before that, on any error, discards the temporary one and keeps the old file as it
    // was.
    QSaveFile file(target);
    // The order is fixed by the short circuit: commit() is reached only when the file opened and
    // took all of the bytes, so a partial file never replaces a good one.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("No se puede escribir «%1»: %2").arg(target, file.errorString());
        return false;
    }
    return true;
}

// What a stored budget is written as.
enum class Written { Bc3, Pdf, Sheet };

// pdf, exportar-bc3 and exportar-hoja: a stored budget of a company written to a file or to
// standard output.
int exportBudget(const QStringList &arguments, QTextStream &out, QTextStream &err, Written written,
                 const PdfWriter &pdf)
{
    const bool printed = written == Written::Pdf;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        printed ? QStringLiteral("Imprime un presupuesto guardado en un PDF, como la ventana.")
        : written == Written::Bc3
            ? QStringLiteral("Escribe un presupuesto guardado como archivo BC3, como la ventana.")
            : QStringLiteral("Escribe un presupuesto guardado como hoja de cálculo, como la "
                             "ventana: un libro de Excel (xlsx) o un CSV para una hoja en "
                             "español."));
    parser.addPositionalArgument(
        QStringLiteral("CODIGO"),
        QStringLiteral("El código del presupuesto, como «(PRO3)» (cuadrix presupuestos los "
                       "dice)."));
    const QCommandLineOption company = companyOption();
    // Just the name that the help shows for the value of -o; it does not set the format or serve
    // as a default.
    const QString example = printed                   ? QStringLiteral("archivo.pdf")
                            : written == Written::Bc3 ? QStringLiteral("archivo.bc3")
                                                      : QStringLiteral("archivo.xlsx");
    const QCommandLineOption output(
        {QStringLiteral("o"), QStringLiteral("salida")},
        QStringLiteral("El archivo que se escribe; «-», la salida estándar."), example);
    const QCommandLineOption measures(
        QStringLiteral("mediciones"),
        QStringLiteral("Imprime «Mediciones y presupuesto»: bajo cada partida, las líneas de su "
                       "medición."));
    const QCommandLineOption documents(
        QStringLiteral("documentos"),
        QStringLiteral("Los documentos que se imprimen, separados por comas, en este orden: "
                       "mediciones, cuadro1, cuadro2, presupuesto, resumen (por omisión, "
                       "presupuesto)."),
        QStringLiteral("lista"));
    const QCommandLineOption texts(
        QStringLiteral("textos"),
        QStringLiteral("Los textos largos del presupuesto: completo (por omisión), primera (solo "
                       "su primera línea) o ninguno."),
        QStringLiteral("completo|primera|ninguno"));
    const QCommandLineOption format(
        QStringLiteral("formato"),
        QStringLiteral("xlsx o csv; por omisión, el de la extensión del archivo."),
        QStringLiteral("xlsx|csv"));
    parser.addOption(company);
    parser.addOption(output);
    // Each command declares the options that have a meaning for it, so "exportar-bc3 --mediciones"
    // is rejected by parse as unknown. The code below must keep to the same conditions when it
    // asks for these options, since Qt warns about asking for one that was not added.
    if (printed) {
        parser.addOption(documents);
        parser.addOption(texts);
        parser.addOption(measures);
    }
    if (written == Written::Sheet)
        parser.addOption(format);
    int exit = Done;
    if (!parse(parser, arguments, out, err, &exit))
        return exit;
    // Empty both without -o and with an empty value, so the one test below covers the two.
    const QString target = parser.value(output);
    if (parser.positionalArguments().size() != 1 || !parser.isSet(company) || target.isEmpty()) {
        err << (printed ? QStringLiteral("Uso: cuadrix pdf CODIGO --empresa CIF -o salida.pdf "
                                         "[--documentos LISTA] [--textos completo|primera|ninguno] "
                                         "[--mediciones]\n")
                : written == Written::Bc3
                    ? QStringLiteral(
                          "Uso: cuadrix exportar-bc3 CODIGO --empresa CIF -o salida.bc3\n")
                    : QStringLiteral("Uso: cuadrix exportar-hoja CODIGO --empresa CIF -o "
                                     "salida.xlsx|salida.csv [--formato xlsx|csv]\n"));
        return BadUsage;
    }
    const QString code = parser.positionalArguments().first();
    // Starts with the selection's own defaults; what the command line does not mention keeps them.
    BudgetReport::Selection selection;
    if (printed) {
        selection.measuresInBudget = parser.isSet(measures);
        if (parser.isSet(documents)) {
            // The documents asked for replace the default ones instead of joining them.
            selection.documents.clear();
            // Empty pieces are dropped: "cuadro1,,resumen" gives two keys, while "," gives none
            // and is caught by the test after the loop.
            for (const QString &key :
                 parser.value(documents).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const std::optional<BudgetReport::Document> d = BudgetReport::documentOfKey(key);
                // One unknown key rejects the whole list, so a misspelt document is not silently
                // left out of the PDF.
                if (!d) {
                    err << QStringLiteral("Documento desconocido «%1»: son mediciones, cuadro1, "
                                          "cuadro2, presupuesto y resumen.\n")
                               .arg(key.trimmed());
                    return BadUsage;
                }
                selection.documents.append(*d);
            }
            if (selection.documents.isEmpty()) {
                err << QStringLiteral("«--documentos» necesita al menos un documento.\n");
                return BadUsage;
            }
            selection.normalize();
        }
        if (parser.isSet(texts)) {
            const std::optional<BudgetReport::LongTexts> t =
                BudgetReport::textsOfKey(parser.value(texts));
            if (!t) {
                err << QStringLiteral("Textos desconocidos «%1»: son completo, primera y "
                                      "ninguno.\n")
                           .arg(parser.value(texts));
                return BadUsage;
            }
            selection.texts = *t;
        }
    }
    // A spreadsheet's format: the one asked for, or the file's extension.
    bool xlsx = false;
    if (written == Written::Sheet) {
        const QString asked = parser.value(format).trimmed().toLower();
        // An explicit --formato wins over the extension: "-o obra.csv --formato xlsx" writes an
        // xlsx. Otherwise the last suffix counts, in any case: "obra.v2.CSV" gives "csv". The
        // target "-" has no suffix, so standard output needs the option.
        const QString kind = parser.isSet(format) ? asked : QFileInfo(target).suffix().toLower();
        if (kind != QLatin1String("xlsx") && kind != QLatin1String("csv")) {
            // Three reasons lead here and each needs a different answer from the user: a bad
            // --formato, standard output without one, or a file name that does not tell.
            if (parser.isSet(format))
                err << QStringLiteral("Formato desconocido «%1»: son xlsx y csv.\n")
                           .arg(parser.value(format));
            else if (toStandardOutput(target))
                err << QStringLiteral("Para escribir en la salida estándar, diga el formato: "
                                      "--formato xlsx o --formato csv.\n");
            else
                err << QStringLiteral("No se sabe en qué formato escribir «%1»: dele la "
                                      "extensión .xlsx o .csv, o diga --formato xlsx o "
                                      "--formato csv.\n")
                           .arg(target);
            return BadUsage;
        }
        // By now the kind is one of the two, so anything that is not xlsx is csv.
        xlsx = kind == QLatin1String("xlsx");
    }
    // Opened after the last check of the arguments, so wrong usage ends with 2 without touching a
    // company. The database name itself is not needed here, just whether there is one.
    if (openCompany(parser.value(company), err).isEmpty())
        return Failed;

    QString error;
    // Empty bytes are the sign of failure for the three kinds, with the reason in `error`.
    // Whatever produces them must keep to that.
    QByteArray bytes;
    // Handed to the BC3 export alone. For a PDF or a sheet it stays as it was created, and the
    // notes at the end are decided by those initial values.
    BC3Export::Summary summary;
    if (printed) {
        bytes = pdf(code, selection, &error);
    } else if (written == Written::Bc3) {
        bytes = BC3Export::bytes(code, &error, &summary);
    } else {
        // When the stored budget cannot be read, nothing is built and `bytes` stays empty, which
        // leads to the common failure below.
        BudgetReport report;
        if (BudgetReport::fromStored(code, &report, &error)) {
            const SheetTable table = SheetTable::fromBudget(report);
            bytes = xlsx ? Spreadsheets::xlsx(table, &error) : Spreadsheets::csv(table);
        }
    }
    // With no bytes, writeOutput is not called, so a failed export does not replace an existing
    // file with an empty one.
    if (bytes.isEmpty() || !writeOutput(target, bytes, out, &error)) {
        err << error << "\n";
        return finish(Failed);
    }
    // On standard output the file is all there is: what the export has to tell goes to
    // standard error then.
    QTextStream &told = toStandardOutput(target) ? err : out;
    // Left out for "-", where this line would be mixed into the file's own bytes.
    if (!toStandardOutput(target)) {
        out << (printed                   ? QStringLiteral("PDF guardado en «%1».\n")
                : written == Written::Bc3 ? QStringLiteral("Presupuesto exportado a «%1».\n")
                                          : QStringLiteral("Hoja de cálculo guardada en «%1».\n"))
                   .arg(target);
    }
    if (summary.salePrices)
        told << QStringLiteral("Los precios van a precio de venta.\n");
    if (summary.renamedLines > 0)
        told << QStringLiteral("Líneas con un código propio: %1\n").arg(summary.renamedLines);
    if (summary.replacedCharacters > 0)
        told << QStringLiteral("Caracteres escritos como el más parecido: %1\n")
                    .arg(summary.replacedCharacters);
    if (summary.unmatchedPrices > 0)
        told << QStringLiteral("Precios con costes indirectos escritos con el céntimo más "
                               "cercano: %1\n")
                    .arg(summary.unmatchedPrices);
    return finish(Done);
}

// A company's budgets, one a line: the code the other commands take, title, client, amount
// and state, as the window's list shows them.
int budgets(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Los presupuestos de una empresa, uno por línea: el código que toman pdf, "
                       "exportar-bc3 y exportar-hoja, el título, el cliente, el importe y el "
                       "estado, separados por tabuladores."));
    const QCommandLineOption company = companyOption();
    parser.addOption(company);
    int exit = Done;
    if (!parse(parser, arguments, out, err, &exit))
        return exit;
    if (!parser.positionalArguments().isEmpty() || !parser.isSet(company)) {
        err << QStringLiteral("Uso: cuadrix presupuestos --empresa CIF\n");
        return BadUsage;
    }
    // Kept, unlike in exportBudget, because the message for an empty list names the company by it.
    const QString dbName = openCompany(parser.value(company), err);
    if (dbName.isEmpty())
        return Failed;
    // Has to come before the read, on the same connection that withCause is given if the read
    // fails; placed after it, it would come between the failure and the report of its cause.
    DatabaseErrors::forget(Connections::company());
    bool ok = false;
    const QVector<BudgetDAO::Data> list = BudgetDAO::getAll(&ok);
    if (!ok) {
        err << DatabaseErrors::withCause(
                   QStringLiteral("No se puede leer la lista de presupuestos."),
                   Connections::company())
            << "\n";
        return finish(Failed);
    }
    // A company without budgets is not a failure: the note goes to `err`, `out` stays empty and
    // the exit code is 0.
    if (list.isEmpty())
        err << QStringLiteral("La empresa %1 no tiene presupuestos.\n")
                   .arg(Companies::registeredName(dbName));
    // Tabs and line ends inside a field would break the line into other fields.
    auto field = [](QString text) {
        // Works on its own copy, as the text is taken by value, and puts one space for each
        // character: "Casa\r\nnueva" comes out with two spaces between the words.
        return text.replace(QLatin1Char('\t'), QLatin1Char(' '))
            .replace(QLatin1Char('\r'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
    };
    for (const BudgetDAO::Data &d : list)
        out << field(d.code) << '\t' << field(d.title) << '\t' << field(d.customerName) << '\t'
            << Money::format(d.price) << '\t' << field(d.state) << '\n';
    return finish(Done);
}

// The registration records of one company, or of every one: each chain walked, its result told.
int checkRecords(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Comprueba los registros de facturación y de eventos de una empresa (o de "
                       "todas): la huella de cada uno y su encadenamiento con el anterior. "
                       "Termina con 0 si están completos y con 1 si alguno está roto."));
    const QCommandLineOption company = companyOption();
    parser.addOption(company);
    int exit = Done;
    if (!parse(parser, arguments, out, err, &exit))
        return exit;
    if (!parser.positionalArguments().isEmpty()) {
        err << QStringLiteral("Uso: cuadrix comprobar-registros [--empresa CIF]\n");
        return BadUsage;
    }
    QStringList taxCodes;
    // With --empresa the code is not looked up yet; openCompany does that in the loop, with the
    // same message as the other commands.
    if (parser.isSet(company)) {
        taxCodes.append(parser.value(company));
    } else {
        // Stays false when the list does not even open, so the one test after closing covers that
        // case and a failed read.
        bool ok = false;
        if (Companies::openMaster()) {
            for (const CompanyEntry &c : Companies::registered(&ok))
                taxCodes.append(c.cif);
        }
        // Closed before the loop because openCompany opens the list again for each company and
        // finish closes it again.
        Companies::closeMaster();
        if (!ok) {
            err << QStringLiteral("No se puede leer la lista de empresas.\n");
            return Failed;
        }
        if (taxCodes.isEmpty())
            err << QStringLiteral("No hay empresas.\n");
    }
    // Once Failed it stays so: one broken or unopened company makes the command end with 1, but
    // the rest are still checked and told.
    int result = Done;
    for (const QString &cif : taxCodes) {
        const QString dbName = openCompany(cif, err);
        if (dbName.isEmpty()) {
            result = Failed;
            // openCompany has already told the reason and closed the list, so this turn needs no
            // finish.
            continue;
        }
        // Two separate conditions: `read` for whether the records could be read, `whole` for
        // whether they are complete. A company's line goes to `out` when both hold and to `err`
        // otherwise, so a script that reads `out` sees the good ones.
        const RecordDAO::Check check = RecordDAO::check();
        (check.read && check.whole ? out : err)
            << Companies::registeredName(dbName) << ": " << check.text() << "\n";
        if (!check.read || !check.whole)
            result = Failed;
        // Called for closing alone; its answer is not used. Without it the next turn would open
        // another company over this one.
        finish(Done);
    }
    return result;
}

int exportRecords(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Escribe en XML los registros de facturación generados en un periodo, "
                       "como la ventana."));
    const QCommandLineOption company = companyOption();
    const QCommandLineOption from(QStringLiteral("desde"),
                                  QStringLiteral("El primer día del periodo (aaaa-mm-dd)."),
                                  QStringLiteral("fecha"));
    const QCommandLineOption to(QStringLiteral("hasta"),
                                QStringLiteral("El último día del periodo (aaaa-mm-dd)."),
                                QStringLiteral("fecha"));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("salida")},
                                    QStringLiteral("El archivo que se escribe."),
                                    QStringLiteral("archivo.xml"));
    const QCommandLineOption requirement(
        QStringLiteral("requerimiento"),
        QStringLiteral("La referencia del requerimiento de la Agencia Tributaria que responden."),
        QStringLiteral("referencia"));
    parser.addOptions({company, from, to, output, requirement});
    int exit = Done;
    if (!parse(parser, arguments, out, err, &exit))
        return exit;
    // Accepts just dates that exist: "2023-02-30" is invalid, and so is the empty text of an
    // option that was not given. That is why the test below asks for valid dates and not whether
    // the options are set.
    const QDate first = QDate::fromString(parser.value(from), Qt::ISODate);
    const QDate last = QDate::fromString(parser.value(to), Qt::ISODate);
    if (!parser.positionalArguments().isEmpty() || !parser.isSet(company) || !first.isValid() ||
        !last.isValid() || parser.value(output).isEmpty()) {
        err << QStringLiteral("Uso: cuadrix exportar-registros --empresa CIF --desde aaaa-mm-dd "
                              "--hasta aaaa-mm-dd -o salida.xml [--requerimiento REF]\n");
        return BadUsage;
    }
    if (openCompany(parser.value(company), err).isEmpty())
        return Failed;
    QString error;
    int written = 0;
    // Without --requerimiento the reference goes in as an empty text. The target is handed over as
    // typed: "-" has no special meaning in this command.
    if (!RecordExport::write(parser.value(output), first, last, &error, &written,
                             parser.value(requirement))) {
        err << error << "\n";
        return finish(Failed);
    }
    // The number is put in first and the file name last, so a "%1" inside the name is not taken
    // for a place to fill.
    out << QStringLiteral("%1 registros de facturación exportados a «%2».\n")
               .arg(written)
               .arg(parser.value(output));
    return finish(Done);
}

int importFile(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Importa un archivo BC3 en una empresa, como la ventana: sus conceptos "
                       "al catálogo y, si es un presupuesto, el presupuesto."));
    parser.addPositionalArgument(QStringLiteral("archivo.bc3"),
                                 QStringLiteral("El archivo que se importa."));
    const QCommandLineOption company = companyOption();
    const QCommandLineOption existing(
        QStringLiteral("existentes"),
        QStringLiteral("Qué hacer con los códigos que el catálogo ya tiene: «actualizar» o "
                       "«mantener» (necesario cuando los hay)."),
        QStringLiteral("actualizar|mantener"));
    const QCommandLineOption cut(QStringLiteral("importar-cortado"),
                                 QStringLiteral("Importa lo que tiene un archivo que parece "
                                                "cortado, en lugar de no importarlo."));
    parser.addOption(company);
    parser.addOption(existing);
    parser.addOption(cut);
    int exit = Done;
    if (!parse(parser, arguments, out, err, &exit))
        return exit;
    // Empty when the option is not given. That is allowed here and becomes an error later, if the
    // catalogue turns out to have some of the codes. The two words are compared exactly, in lower
    // case.
    const QString policy = parser.value(existing);
    if (parser.positionalArguments().size() != 1 || !parser.isSet(company) ||
        (!policy.isEmpty() && policy != QLatin1String("actualizar") &&
         policy != QLatin1String("mantener"))) {
        err << QStringLiteral("Uso: cuadrix importar archivo.bc3 --empresa CIF "
                              "[--existentes actualizar|mantener]\n");
        return BadUsage;
    }
    const QString file = parser.positionalArguments().first();
    // Checked before the company is opened, so a mistyped file name does not cost a connection to
    // a server.
    const QString missing = missingFile(file);
    if (!missing.isEmpty()) {
        err << missing << "\n";
        return Failed;
    }
    const QString dbName = openCompany(parser.value(company), err);
    if (dbName.isEmpty())
        return Failed;

    // On a terminal, a line that says how far it got; nothing of it in a script's log.
    const bool terminal = isatty(STDERR_FILENO) != 0;
    // The last percentage drawn, or -1 when no progress line is on screen.
    int shown = -1;
    auto progress = [&](const QString &what, qint64 done, qint64 total) {
        // Multiplied before dividing, in 64 bits: 37 of 150 gives 3700 / 150 = 24. A total of 0
        // counts as finished, which also avoids dividing by it.
        const int percent = total > 0 ? int(done * 100 / total) : 100;
        // Redrawn when the whole percentage changes and not at every call, so a large file does
        // not flood the terminal.
        if (!terminal || percent == shown)
            return;
        shown = percent;
        // The carriage return goes back to the start of the line, so each figure is written over
        // the one before. There is no line end to push it out, hence the flush.
        err << '\r' << what << ' ' << percent << " %" << Qt::flush;
    };
    auto endProgress = [&] {
        // Ends the line just if one was drawn; otherwise a blank line would appear, also in a
        // script's log.
        if (terminal && shown >= 0)
            err << '\n' << Qt::flush;
        // Reading and writing share this variable. Without the reset, a first figure in writing
        // equal to the last one in reading would not be drawn.
        shown = -1;
    };

    Budget budget;
    FIEBDC reader(file, &budget);
    // The callback holds references to variables of this function, which is enough because the
    // reader lives and works inside it.
    reader.setProgress(
        [&](qint64 done, qint64 total) { progress(QStringLiteral("Leyendo…"), done, total); });
    QString error;
    const FIEBDC::Result read = reader.read(&error);
    // Before any message, whatever the result, so that the message does not start on the progress
    // line.
    endProgress();
    if (read == FIEBDC::Result::Failed) {
        err << QStringLiteral("No se puede leer «%1»: %2\n").arg(file, error);
        return finish(Failed);
    }
    // Above 0 when the reader took the file for a cut one, with the record where it happens.
    // Nothing has been written at this point, so refusing leaves the company as it was.
    if (budget.cutAtRecord > 0 && !parser.isSet(cut)) {
        err << QStringLiteral("El archivo parece cortado en el registro %1; no se ha importado "
                              "(--importar-cortado importa lo que tiene).\n")
                   .arg(budget.cutAtRecord);
        return finish(Failed);
    }
    BC3Import importer(budget);
    // Asked before run(), while the catalogue still holds what it had before this import;
    // afterwards the file's new codes would be there too.
    const int stored = importer.existingCodes().size();
    // The answer is demanded just when there is something to decide, so a file with entirely new
    // codes imports without --existentes. It ends with 2, as for wrong usage, because the cure is
    // another option on the command line.
    if (stored > 0 && policy.isEmpty()) {
        err << QStringLiteral("La empresa ya tiene %1 de los códigos del archivo: diga qué hacer "
                              "con ellos con --existentes actualizar o --existentes mantener; "
                              "no se ha importado nada.\n")
                   .arg(stored);
        return finish(BadUsage);
    }
    // An empty policy gets this far only when no code exists yet, so Keep then has nothing to
    // apply to.
    importer.setExisting(policy == QLatin1String("actualizar") ? BC3Import::Existing::Update
                                                               : BC3Import::Existing::Keep);
    importer.setProgress(
        [&](qint64 done, qint64 total) { progress(QStringLiteral("Escribiendo…"), done, total); });
    const BC3Import::Result written = importer.run(&error);
    endProgress();
    // Anything but Imported is a failure for the exit code, and `error` carries the reason.
    if (written != BC3Import::Result::Imported) {
        err << error << "\n";
        return finish(Failed);
    }
    // A reference into the importer, valid as long as `importer` is, which is to the end of this
    // function.
    const BC3Import::Summary &s = importer.summary();
    out << QStringLiteral("«%1» importado en la empresa %2.\n")
               .arg(QFileInfo(file).fileName(), Companies::registeredName(dbName))
        << QStringLiteral("Conceptos del archivo: %1\n").arg(s.concepts)
        << QStringLiteral("Elementos: %1 nuevos, %2 actualizados, %3 conservados\n")
               .arg(s.elementsCreated)
               .arg(s.elementsUpdated)
               .arg(s.elementsKept)
        << QStringLiteral("Líneas de composición: %1\n").arg(s.compositionRows)
        << QStringLiteral("Unidades añadidas: %1\n").arg(s.unitsAdded);
    // A file that brings concepts without a budget leaves the code empty, and then this line is
    // not written.
    if (!s.budgetCode.isEmpty())
        out << QStringLiteral("Presupuesto creado: %1 %2, con %3 líneas\n")
                   .arg(s.budgetCode, s.budgetTitle)
                   .arg(s.budgetLines);
    out << QStringLiteral("Precios compuestos que coinciden al céntimo: %1 de %2\n")
               .arg(s.composedAgree)
               .arg(s.composedChecked);
    tellWarnings(out, s.warnings);
    return finish(Done);
}

// The usage, or one command's; the version. -1 for "help ORDEN": that command's own help.
int help(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    // Drops the program's own name, so that position 0 is the first thing the user typed.
    const QStringList given = arguments.mid(1);
    if (given.value(0) == QLatin1String("help")) {
        if (given.size() == 1) {
            out << usage();
            return Done;
        }
        // "help leer" is right; "help leer pdf" and "help otra" are not. dispatch relies on this
        // check when it takes the name without testing it again.
        if (given.size() > 2 || !isCommandName(given.at(1))) {
            err << QStringLiteral("«help» toma el nombre de una orden, como «cuadrix help leer»; "
                                  "«cuadrix help» las dice todas.\n");
            return BadUsage;
        }
        // Negative so that it cannot be taken for an exit code; dispatch answers it by running the
        // command with --help.
        return -1;
    }
    // Help goes before the version when both are asked for: "cuadrix -v -h" writes the usage.
    if (std::any_of(given.begin(), given.end(), isHelp)) {
        out << usage();
        return Done;
    }
    // Whatever is left gets the version, with no test for it. That holds because isCommand
    // accepts, apart from commands and help, just a line with -v or --version; run should not be
    // called with arguments it refuses.
    out << QStringLiteral("cuadrix %1\n").arg(Program::version());
    return Done;
}

} // namespace

bool isCommand(const QStringList &arguments)
{
    // The usage and the version come before the window: they need no display either, and
    // "--help" anywhere in what would open the window asks for the usage.
    const QString first = arguments.value(1);
    // A command counts in the first place alone: "cuadrix leer" is one, while in "cuadrix obra.bc3
    // leer" the word is just another argument. Without arguments `first` is empty and matches
    // nothing.
    if (isCommandName(first) || first == QLatin1String("help"))
        return true;
    // Here the position does not matter: "cuadrix obra.bc3 --version" tells the version and does
    // not open the window.
    for (const QString &argument : arguments.mid(1)) {
        if (isHelp(argument) || isVersion(argument))
            return true;
    }
    return false;
}

bool paints(const QStringList &arguments)
{
    // Goes by the command word alone, so "pdf --help" also counts. "help pdf" does not: it ends in
    // the help text and draws nothing.
    return arguments.value(1) == QLatin1String("pdf");
}

namespace {
int dispatch(const QStringList &arguments, QTextStream &out, QTextStream &err, const PdfWriter &pdf)
{
    QString command = arguments.value(1);
    // Empty when nothing follows the command; mid() past the end is harmless.
    QStringList options = arguments.mid(2);
    if (!isCommandName(command)) {
        const int told = help(arguments, out, err);
        if (told >= 0)
            return told;
        // "cuadrix help leer" is "cuadrix leer --help".
        command = arguments.value(2);
        options = QStringList{QStringLiteral("--help")};
    }
    // The parser reads the program's name first: the sub-command stands in for it.
    const QStringList rest = QStringList{QStringLiteral("cuadrix ") + command} + options;
    if (command == QLatin1String("empresas"))
        return companies(rest, out, err);
    if (command == QLatin1String("presupuestos"))
        return budgets(rest, out, err);
    if (command == QLatin1String("leer"))
        return read(rest, out, err);
    if (command == QLatin1String("importar"))
        return importFile(rest, out, err);
    if (command == QLatin1String("comprobar-registros"))
        return checkRecords(rest, out, err);
    if (command == QLatin1String("exportar-registros"))
        return exportRecords(rest, out, err);
    // The empty writer is never called: exportBudget uses it for Written::Pdf alone.
    if (command == QLatin1String("exportar-bc3"))
        return exportBudget(rest, out, err, Written::Bc3, {});
    if (command == QLatin1String("exportar-hoja"))
        return exportBudget(rest, out, err, Written::Sheet, {});
    // By elimination the command is pdf from here on. It needs a writer from the caller; asking
    // for --help passes without one, because parse answers it before anything is printed.
    if (!pdf && !options.contains(QStringLiteral("--help"))) {
        err << QStringLiteral("Este programa no imprime.\n");
        return Failed;
    }
    return exportBudget(rest, out, err, Written::Pdf, pdf);
}
} // namespace

int run(const QStringList &arguments, QTextStream &out, QTextStream &err, const PdfWriter &pdf)
{
    const int exit = dispatch(arguments, out, err, pdf);
    // A result that did not reach its reader (a full disk) was not given.
    out.flush();
    // Changes a success alone: a command that already failed keeps its own code. Checked after the
    // flush, since text still in the buffer has not yet met the error.
    if (exit == Done && out.status() != QTextStream::Ok) {
        auto *file = qobject_cast<QFileDevice *>(out.device());
        err << QStringLiteral("No se puede escribir en la salida estándar: %1\n")
                   .arg(file ? file->errorString() : QStringLiteral("no la hay"));
        return Failed;
    }
    return exit;
}

} // namespace CommandLine
