/*
 * Runs cuadrix without a window: a sub-command word picks a function that does the work and
 * returns an exit code, writing results to `out` and problems to `err`. `run` puts the sub-command
 * in place of the program's name, and each function builds its own parser and hands it to `parse`,
 * which deals with help and malformed options. The functions that work on a company check their
 * arguments first, then call `openCompany`; once that succeeds, the company and the master list
 * stay open until `finish` closes both. The open company is shared state behind `Companies`, so
 * one is worked on at a time.
 */
#include "commandline.h"

#include "core/billing/recordexport.h"
#include "core/data/companies.h"
#include "core/data/recorddao.h"
#include "core/fiebdc/bc3export.h"
#include "core/fiebdc/bc3import.h"
#include "core/fiebdc/fiebdc.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <unistd.h>

namespace CommandLine {
namespace {
// The words `isCommand` recognises. `run` compares the command again on its own, so a new
// sub-command has to be added in both places: only here, it would be accepted and then answered as
// unknown; only there, `isCommand` would deny it.
const QStringList commands = {QStringLiteral("empresas"),
                              QStringLiteral("leer"),
                              QStringLiteral("importar"),
                              QStringLiteral("exportar-bc3"),
                              QStringLiteral("pdf"),
                              QStringLiteral("comprobar-registros"),
                              QStringLiteral("exportar-registros")};

// A parser for one sub-command, with --help; false (and the exit code in `exit`) when the
// command line is not right or only help was asked for.
bool parse(QCommandLineParser &parser, const QStringList &arguments, QTextStream &out,
           QTextStream &err, int *exit)
{
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Muestra esta ayuda."));
    parser.addOption(help);
    // `parse` reports a bad option by returning false, where `process` would print and end the
    // program by itself; that keeps the message on `err` and the exit code with the caller.
    if (!parser.parse(arguments)) {
        err << parser.errorText() << "\n";
        *exit = BadUsage;
        return false;
    }
    // Help is answered before the caller checks its own arguments, so `leer --help` ends with Done
    // although no file is given. An unknown option beside it has already ended in BadUsage above.
    if (parser.isSet(help)) {
        // Named as it is typed, not by the program's path.
        QString text = parser.helpText();
        const QString program = QCoreApplication::arguments().value(0);
        // Only the first occurrence is replaced, with the first argument that `run` made up, such
        // as "cuadrix leer". The test for an empty program name matters because `indexOf` finds an
        // empty string at 0, and the text would then be inserted in front of the help.
        const int at = text.indexOf(program);
        if (!program.isEmpty() && at >= 0)
            text.replace(at, program.size(), arguments.first());
        out << text;
        *exit = Done;
        return false;
    }
    return true;
}

// Lists the registered companies, one to a line with tabs between the fields, so a script can
// split them. It reads the master list alone and opens no company, which is why it closes the list
// itself and does not go through `finish`.
int companies(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Las empresas de cuadrix: nombre, C.I.F. y base de datos."));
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
    // `ok` tells a list that could not be read from one that is really empty: the first ends in
    // Failed, the second is a normal answer. The list is copied out and closed before either is
    // looked at, so both ways out leave it closed.
    bool ok = false;
    const QVector<CompanyEntry> list = Companies::registered(&ok);
    Companies::closeMaster();
    if (!ok) {
        err << QStringLiteral("No se puede leer la lista de empresas.\n");
        return Failed;
    }
    // No companies is not an error: the message goes to `out`, the loop below has nothing to write
    // and the code is still Done.
    if (list.isEmpty())
        out << QStringLiteral("No hay empresas.\n");
    // Where each lives: its file, or the server ("postgresql://usuario@servidor:5432/base").
    for (const CompanyEntry &c : list)
        out << c.name << '\t' << c.cif << '\t'
            << (c.onServer() ? QStringLiteral("postgresql://") + c.server.text()
                             : Companies::databasePath(c.dbName))
            << '\n';
    return Done;
}

// Reads a BC3 file into a `Budget` in memory and tells what was found. No company is opened, so it
// works without a master list and changes nothing stored.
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
    if (parser.positionalArguments().size() != 1) {
        err << QStringLiteral("«leer» necesita un archivo: cuadrix leer archivo.bc3\n");
        return BadUsage;
    }
    const QString file = parser.positionalArguments().first();
    // `isFile` is false for a folder as well as for a missing path, so both get this message and
    // never reach the reader.
    if (!QFileInfo(file).isFile()) {
        err << QStringLiteral("No se encuentra el archivo «%1».\n").arg(file);
        return Failed;
    }
    Budget budget;
    FIEBDC reader(file, &budget);
    QString error;
    // Only Failed stops here. With another result the command goes on and ends in Done, and what
    // the reader had to say is in the warnings.
    if (reader.read(&error) == FIEBDC::Result::Failed) {
        err << QStringLiteral("No se puede leer «%1»: %2\n").arg(file, error);
        return Failed;
    }
    // These keys are what a script reads, so renaming one breaks its users. QJsonObject keeps its
    // keys sorted, so the order written here is not the order of the output.
    QJsonObject found{
        {QStringLiteral("formato"), budget.header.format},
        {QStringLiteral("juego_de_caracteres"), reader.currentCharset()},
        {QStringLiteral("programa"), budget.header.program},
        {QStringLiteral("conceptos"), budget.concepts.size()},
        {QStringLiteral("descomposiciones"), budget.decompositionLines()},
        {QStringLiteral("mediciones"), budget.measurements.size()},
        {QStringLiteral("textos"), budget.texts()},
    };
    QJsonArray warnings;
    for (const Budget::Warning &w : budget.warnings)
        warnings.append(QJsonObject{{QStringLiteral("registro"), w.record},
                                    {QStringLiteral("aviso"), w.message}});
    found.insert(QStringLiteral("avisos"), warnings);
    if (parser.isSet(json)) {
        // Returns before the plain text is written, so with --json `out` holds one JSON document
        // and nothing else.
        out << QJsonDocument(found).toJson(QJsonDocument::Indented);
        return Done;
    }
    out << QStringLiteral("Formato: %1\n").arg(budget.header.format)
        << QStringLiteral("Juego de caracteres: %1\n").arg(reader.currentCharset())
        << QStringLiteral("Programa: %1\n").arg(budget.header.program)
        << QStringLiteral("Conceptos: %1\n").arg(budget.concepts.size())
        << QStringLiteral("Líneas de descomposición: %1\n").arg(budget.decompositionLines())
        << QStringLiteral("Mediciones: %1\n").arg(budget.measurements.size())
        << QStringLiteral("Textos: %1\n").arg(budget.texts())
        << QStringLiteral("Avisos: %1\n").arg(budget.warnings.size());
    for (const Budget::Warning &w : budget.warnings) {
        // A record number of 0 or less is left out of the text, so such a warning is told without
        // a place in the file; the JSON above carries the number as it is. The number is filled in
        // before the message, so a "%1" inside the message is not taken for a marker.
        if (w.record > 0)
            out << QStringLiteral("  Registro %1: %2\n").arg(w.record).arg(w.message);
        else
            out << QStringLiteral("  %1\n").arg(w.message);
    }
    return Done;
}
// --empresa CIF: the company a sub-command works on.
QCommandLineOption companyOption()
{
    // One definition for the sub-commands that take a company, so the option is spelled and
    // explained alike in each. Whether it is required is up to the caller: `checkRecords` does
    // without it.
    return QCommandLineOption(QStringLiteral("empresa"), QStringLiteral("El C.I.F. de la empresa."),
                              QStringLiteral("CIF"));
}

// Opens the company of a tax code, as the list of companies has it; its database name, or
// an empty one (with the reason on `err`) when there is none or it cannot be opened.
QString openCompany(const QString &taxCode, QTextStream &err)
{
    const QString cif = taxCode.trimmed();
    bool ok = false;
    QString dbName;
    if (Companies::openMaster()) {
        // Codes are compared without regard to case, and the typed one without the spaces around
        // it, so " b00000001" finds "B00000001". The loop does not stop at a match: if two
        // companies had the same code, the last in the list would be the one opened.
        for (const CompanyEntry &c : Companies::registered(&ok)) {
            if (c.cif.compare(cif, Qt::CaseInsensitive) == 0)
                dbName = c.dbName;
        }
    }
    // A company on a server: no one to ask for the password here, so it comes from the
    // PostgreSQL client's own places (PGPASSWORD, ~/.pgpass); once, not again when refused.
    Companies::setPasswordSource([](const CompanyEntry &, const QString &problem, QString *pw) {
        // An empty `problem` means nothing has been refused yet: the answer is true with an empty
        // password, which leaves the client to look in its own places. A second call brings the
        // reason of the refusal and gets false, which ends the attempts instead of repeating them.
        pw->clear();
        return problem.isEmpty();
    });
    QString why;
    CompanyEntry entry;
    if (dbName.isEmpty()) {
        why = QStringLiteral("No hay ninguna empresa con el C.I.F. «%1».").arg(cif);
    } else if (!Companies::open(dbName, &why)) {
        // The hint about the password is added only for a company on a server; for one in a local
        // file it would mislead.
        if (Companies::entryOf(dbName, &entry) && entry.onServer())
            why += QStringLiteral(" Sin ventana, la contraseña del servidor se toma de la "
                                  "variable PGPASSWORD o del archivo ~/.pgpass.");
        // Empties the name because that is the only sign of failure the caller gets; the reason
        // has gone to `why`.
        dbName.clear();
    }
    // On failure the list is closed here, so callers return straight away without `finish`. On
    // success the list and the company both stay open, and the caller has to end with `finish` on
    // every way out.
    if (dbName.isEmpty()) {
        err << why << "\n";
        Companies::closeMaster();
    }
    return dbName;
}

// Lets go of the company and the list, and answers `code`.
int finish(int code)
{
    // Passes the code through so that a caller can close and return in one statement, `return
    // finish(Failed)`. The company is closed before the list it was found in.
    Companies::close();
    Companies::closeMaster();
    return code;
}

// Serves two sub-commands, told apart by `pdf`: with a writer it prints the budget, with an empty
// one it writes a BC3 file. The arguments, the opening of the company and the closing are common
// to both.
int exportBudget(const QStringList &arguments, QTextStream &out, QTextStream &err,
                 const PdfWriter &pdf)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        pdf ? QStringLiteral("Imprime un presupuesto guardado en un PDF, como la ventana.")
            : QStringLiteral("Escribe un presupuesto guardado como archivo BC3, como la ventana."));
    parser.addPositionalArgument(QStringLiteral("CODIGO"),
                                 QStringLiteral("El código del presupuesto, como «(PRO3)»."));
    const QCommandLineOption company = companyOption();
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("salida")},
                                    QStringLiteral("El archivo que se escribe."),
                                    pdf ? QStringLiteral("archivo.pdf")
                                        : QStringLiteral("archivo.bc3"));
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
    parser.addOption(company);
    parser.addOption(output);
    // The printing options are added only when printing, so `exportar-bc3 --textos primera` is
    // refused by `parse` as an unknown option rather than quietly ignored.
    if (pdf) {
        parser.addOption(documents);
        parser.addOption(texts);
        parser.addOption(measures);
    }
    int exit = Done;
    if (!parse(parser, arguments, out, err, &exit))
        return exit;
    // An option that was not given has an empty value, so testing the value of the output covers
    // both a missing `-o` and one given an empty name.
    if (parser.positionalArguments().size() != 1 || !parser.isSet(company) ||
        parser.value(output).isEmpty()) {
        err << (pdf ? QStringLiteral("Uso: cuadrix pdf CODIGO --empresa CIF -o salida.pdf "
                                     "[--documentos LISTA] [--textos completo|primera|ninguno] "
                                     "[--mediciones]\n")
                    : QStringLiteral(
                          "Uso: cuadrix exportar-bc3 CODIGO --empresa CIF -o salida.bc3\n"));
        return BadUsage;
    }
    BudgetReport::Selection selection;
    // The printing options may be asked about only in here: without a writer they were never
    // added, and the parser warns about an option it does not know.
    if (pdf) {
        selection.measuresInBudget = parser.isSet(measures);
        if (parser.isSet(documents)) {
            // The list replaces the documents selected by default instead of adding to them.
            // Without this, `--documentos resumen` would print the default ones too.
            selection.documents.clear();
            for (const QString &key :
                 parser.value(documents).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                // One unknown key refuses the whole command, so a misspelt document is not left
                // out of the PDF unnoticed.
                const std::optional<BudgetReport::Document> d = BudgetReport::documentOfKey(key);
                if (!d) {
                    err << QStringLiteral("Documento desconocido «%1»: son mediciones, cuadro1, "
                                          "cuadro2, presupuesto y resumen.\n")
                               .arg(key.trimmed());
                    return BadUsage;
                }
                selection.documents.append(*d);
            }
            // Empty parts are skipped by the split, so "mediciones,,resumen" gives two documents,
            // while "," gives none and ends here rather than in a PDF with nothing selected.
            if (selection.documents.isEmpty()) {
                err << QStringLiteral("«--documentos» necesita al menos un documento.\n");
                return BadUsage;
            }
            selection.normalize();
        }
        if (parser.isSet(texts)) {
            const std::optional<BudgetReport::LongTexts> t =
                BudgetReport::textsOfKey(parser.value(texts));
            // Without --textos the default of the selection stands; a value that is given has to
            // be a known one.
            if (!t) {
                err << QStringLiteral("Textos desconocidos «%1»: son completo, primera y "
                                      "ninguno.\n")
                           .arg(parser.value(texts));
                return BadUsage;
            }
            selection.texts = *t;
        }
    }
    // Opened only once the whole command line has been accepted, so the BadUsage returns above
    // have nothing to close. From here on each return goes through `finish`.
    if (openCompany(parser.value(company), err).isEmpty())
        return Failed;
    QString error;
    if (pdf) {
        // The writer is given by the caller of `run`, so this code does not itself draw anything.
        // When it returns false, its reason is in `error`.
        if (!pdf(parser.positionalArguments().first(), selection, parser.value(output), &error)) {
            err << error << "\n";
            return finish(Failed);
        }
        out << QStringLiteral("PDF guardado en «%1».\n").arg(parser.value(output));
        return finish(Done);
    }
    BC3Export::Summary summary;
    if (!BC3Export::write(parser.positionalArguments().first(), parser.value(output), &error,
                          &summary)) {
        err << error << "\n";
        return finish(Failed);
    }
    out << QStringLiteral("Presupuesto exportado a «%1».\n").arg(parser.value(output));
    // The lines from here on tell where the file differs from the stored budget, and each appears
    // only when there is something to tell.
    if (summary.salePrices)
        out << QStringLiteral("Los precios van a precio de venta.\n");
    if (summary.renamedLines > 0)
        out << QStringLiteral("Líneas con un código propio: %1\n").arg(summary.renamedLines);
    if (summary.replacedCharacters > 0)
        out << QStringLiteral("Caracteres escritos como el más parecido: %1\n")
                   .arg(summary.replacedCharacters);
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
    if (parser.isSet(company)) {
        taxCodes.append(parser.value(company));
    } else {
        // `ok` starts false and is set only by reading the list, so a master list that does not
        // open and one that cannot be read end in the same message. Only the codes are kept and
        // the list is closed again, because `openCompany` opens it anew for each company.
        bool ok = false;
        if (Companies::openMaster()) {
            for (const CompanyEntry &c : Companies::registered(&ok))
                taxCodes.append(c.cif);
        }
        Companies::closeMaster();
        if (!ok) {
            err << QStringLiteral("No se puede leer la lista de empresas.\n");
            return Failed;
        }
    }
    // Starts as Done and is only ever changed to Failed, so one broken company decides the exit
    // code while the others are still checked and told. With no companies registered the loop does
    // not run and the answer is Done.
    int result = Done;
    for (const QString &cif : taxCodes) {
        const QString dbName = openCompany(cif, err);
        // `openCompany` has already written the reason and closed the list, so the next company
        // can follow without `finish`.
        if (dbName.isEmpty()) {
            result = Failed;
            continue;
        }
        // A check passes only if the records could be read and their chain is whole. Its text then
        // goes to `out`; otherwise it goes to `err`, so a script that keeps the two apart finds
        // the failures by themselves.
        const RecordDAO::Check check = RecordDAO::check();
        (check.read && check.whole ? out : err)
            << Companies::registeredName(dbName) << ": " << check.text() << "\n";
        if (!check.read || !check.whole)
            result = Failed;
        // Called for the closing alone, its code is dropped: the next turn opens another company
        // and must not find this one still open. The name was looked up above, while the list was
        // open.
        finish(Done);
    }
    return result;
}

// Writes the records of a period of one company to an XML file. Unlike in `checkRecords`, the
// company is required here, as are both dates and the output.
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
    parser.addOptions({company, from, to, output});
    int exit = Done;
    if (!parse(parser, arguments, out, err, &exit))
        return exit;
    // A date that is missing, badly written or not in the calendar, such as 2023-02-30, becomes an
    // invalid QDate, so the test of `isValid` below also makes both options obligatory.
    const QDate first = QDate::fromString(parser.value(from), Qt::ISODate);
    const QDate last = QDate::fromString(parser.value(to), Qt::ISODate);
    if (!parser.positionalArguments().isEmpty() || !parser.isSet(company) || !first.isValid() ||
        !last.isValid() || parser.value(output).isEmpty()) {
        err << QStringLiteral("Uso: cuadrix exportar-registros --empresa CIF --desde aaaa-mm-dd "
                              "--hasta aaaa-mm-dd -o salida.xml\n");
        return BadUsage;
    }
    if (openCompany(parser.value(company), err).isEmpty())
        return Failed;
    QString error;
    int written = 0;
    // `written` is filled in by the export and told at the end, so a period without records can be
    // seen from its 0.
    if (!RecordExport::write(parser.value(output), first, last, &error, &written)) {
        err << error << "\n";
        return finish(Failed);
    }
    out << QStringLiteral("%1 registros de facturación exportados a «%2».\n")
               .arg(written)
               .arg(parser.value(output));
    return finish(Done);
}

// Imports a BC3 file in two stages, reading it all into a `Budget` and then writing it to the
// company. What could refuse the import is looked at between the two, so a refusal comes before
// `run` has written anything.
int import(const QStringList &arguments, QTextStream &out, QTextStream &err)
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
    const QString policy = parser.value(existing);
    // An empty policy is let through here, since it is needed only when the file has codes the
    // catalogue already holds, and that is known only after reading. Another word than the two
    // allowed is refused at once.
    if (parser.positionalArguments().size() != 1 || !parser.isSet(company) ||
        (!policy.isEmpty() && policy != QLatin1String("actualizar") &&
         policy != QLatin1String("mantener"))) {
        err << QStringLiteral("Uso: cuadrix importar archivo.bc3 --empresa CIF "
                              "[--existentes actualizar|mantener]\n");
        return BadUsage;
    }
    const QString file = parser.positionalArguments().first();
    if (!QFileInfo(file).isFile()) {
        err << QStringLiteral("No se encuentra el archivo «%1».\n").arg(file);
        return Failed;
    }
    const QString dbName = openCompany(parser.value(company), err);
    if (dbName.isEmpty())
        return Failed;

    // On a terminal, a line that says how far it got; nothing of it in a script's log.
    const bool terminal = isatty(STDERR_FILENO) != 0;
    // -1 is no percentage, so the first call is drawn even at 0 %.
    int shown = -1;
    // Draws over the same line by means of '\r', and only when the whole percentage changes,
    // however often it is called. It multiplies before dividing because these are integers: 50 of
    // 200 gives 5000 / 200 = 25, where 50 / 200 would give 0. A total of 0 counts as 100 instead
    // of dividing by zero.
    auto progress = [&](const QString &what, qint64 done, qint64 total) {
        const int percent = total > 0 ? int(done * 100 / total) : 100;
        if (!terminal || percent == shown)
            return;
        shown = percent;
        err << '\r' << what << ' ' << percent << " %" << Qt::flush;
    };
    // Ends the progress line so that the next message starts on its own, and does nothing if no
    // progress was drawn. Setting `shown` back lets the second stage draw its first percentage
    // even when it equals the last one of the first.
    auto endProgress = [&] {
        if (terminal && shown >= 0)
            err << '\n' << Qt::flush;
        shown = -1;
    };

    Budget budget;
    FIEBDC reader(file, &budget);
    reader.setProgress(
        [&](qint64 done, qint64 total) { progress(QStringLiteral("Leyendo…"), done, total); });
    QString error;
    const FIEBDC::Result read = reader.read(&error);
    // Comes before the result is looked at, or an error message would be written onto the end of
    // the progress line.
    endProgress();
    if (read == FIEBDC::Result::Failed) {
        err << QStringLiteral("No se puede leer «%1»: %2\n").arg(file, error);
        return finish(Failed);
    }
    // A file that seems cut is refused by default, because part of a budget could pass for the
    // whole. `cutAtRecord` is above 0 only for such a file, and the option accepts what was read
    // up to there.
    if (budget.cutAtRecord > 0 && !parser.isSet(cut)) {
        err << QStringLiteral("El archivo parece cortado en el registro %1; no se ha importado "
                              "(--importar-cortado importa lo que tiene).\n")
                   .arg(budget.cutAtRecord);
        return finish(Failed);
    }
    BC3Import import(budget);
    const int stored = import.existingCodes().size();
    // Codes already in the catalogue are never updated or kept without being told which. This is
    // BadUsage since an option is what is missing, but it goes through `finish` because the
    // company is open by now. Past this point an empty policy means there are no such codes, so
    // the Keep it falls back to below has nothing to act on.
    if (stored > 0 && policy.isEmpty()) {
        err << QStringLiteral("La empresa ya tiene %1 de los códigos del archivo: diga qué hacer "
                              "con ellos con --existentes actualizar o --existentes mantener; "
                              "no se ha importado nada.\n")
                   .arg(stored);
        return finish(BadUsage);
    }
    import.setExisting(policy == QLatin1String("actualizar") ? BC3Import::Existing::Update
                                                             : BC3Import::Existing::Keep);
    import.setProgress([&](qint64 done, qint64 total) {
        progress(QStringLiteral("Escribiendo…"), done, total);
});
const BC3Import::Result written = import.run(&error);
endProgress();
// Any result other than Imported counts as a failure, so a new value in that enumeration would be
// told as an error until it is handled here.
if (written != BC3Import::Result::Imported) {
    err << error << "\n";
    return finish(Failed);
}
const BC3Import::Summary &s = import.summary();
// Both strings go into one `arg` call, which fills the two markers at once: a file named "a%2.bc3"
// keeps its name, where chained calls would put the company inside it.
out << QStringLiteral("«%1» importado en la empresa %2.\n")
           .arg(QFileInfo(file).fileName(), Companies::registeredName(dbName))
    << QStringLiteral("Conceptos del archivo: %1\n").arg(s.concepts)
    << QStringLiteral("Elementos: %1 nuevos, %2 actualizados, %3 conservados\n")
           .arg(s.elementsCreated)
           .arg(s.elementsUpdated)
           .arg(s.elementsKept)
    << QStringLiteral("Líneas de composición: %1\n").arg(s.compositionRows)
    << QStringLiteral("Unidades añadidas: %1\n").arg(s.unitsAdded);
// A file that only brings concepts to the catalogue creates no budget and leaves this code empty,
// so the line is left out.
if (!s.budgetCode.isEmpty())
    out << QStringLiteral("Presupuesto creado: %1 %2, con %3 líneas\n")
               .arg(s.budgetCode, s.budgetTitle)
               .arg(s.budgetLines);
// For information only: composed prices that do not agree, like the warnings, leave the exit code
// at Done.
out << QStringLiteral("Precios compuestos que coinciden al céntimo: %1 de %2\n")
           .arg(s.composedAgree)
           .arg(s.composedChecked)
    << QStringLiteral("Avisos: %1\n").arg(s.warnings.size());
return finish(Done);
} // namespace
} // namespace CommandLine

// The first argument is the program, so the command is looked for in the second, and the size is
// tested first because `at` must not go past the end. The word has to match exactly, capitals
// included.
bool isCommand(const QStringList &arguments)
{
    return arguments.size() > 1 && commands.contains(arguments.at(1));
}

// `value` gives an empty string when there is no second argument, so this is false, not an error,
// for a bare program name.
bool paints(const QStringList &arguments)
{
    return arguments.value(1) == QLatin1String("pdf");
}

// Picks the function for the sub-command and returns its exit code. `pdf` may be empty in a
// program that cannot print; the other commands do not need it.
int run(const QStringList &arguments, QTextStream &out, QTextStream &err, const PdfWriter &pdf)
{
    // The parser reads the program's name first: the sub-command stands in for it.
    const QString command = arguments.value(1);
    // Joins program and command into one element, as the parser skips just the first: "cuadrix",
    // "leer", "a.bc3" becomes "cuadrix leer", "a.bc3", and the file is then the only positional
    // argument. `parse` also shows this first element in the help.
    const QStringList rest = QStringList{QStringLiteral("cuadrix ") + command} + arguments.mid(2);
    if (command == QLatin1String("empresas"))
        return companies(rest, out, err);
    if (command == QLatin1String("leer"))
        return read(rest, out, err);
    if (command == QLatin1String("importar"))
        return import(rest, out, err);
    if (command == QLatin1String("comprobar-registros"))
        return checkRecords(rest, out, err);
    if (command == QLatin1String("exportar-registros"))
        return exportRecords(rest, out, err);
    if (command == QLatin1String("exportar-bc3"))
        return exportBudget(rest, out, err, {});
    if (command == QLatin1String("pdf")) {
        // Has to be refused here: `exportBudget` takes an empty writer to mean BC3, and would
        // write a BC3 file under the name meant for the PDF.
        if (!pdf) {
            err << QStringLiteral("Este programa no imprime.\n");
            return Failed;
        }
        return exportBudget(rest, out, err, pdf);
    }
    // Reached with an unknown word and also with none at all, when `command` is empty; a caller
    // that asks `isCommand` first does not get here.
    err << QStringLiteral("Orden desconocida «%1».\n").arg(command);
    return BadUsage;
}

} // namespace CommandLine
