/*
 * Runs the built program as a separate process and checks its exit code, its standard output and
 * error, and the files it writes. The tests make their input as small BC3 files in a temporary
 * folder and their companies through the same data classes the program uses, then close the list
 * of companies before the program opens it. Two sets of data are shared between tests: the company
 * B87654321, made by the import test and used again by the export test, and the companies and
 * files of prepareTable, made once by whichever test first needs them. QtTest runs the tests in
 * the order they are declared, and some count on it.
 */
#include "coretestmain.h"
#include "databaseprobe.h"

#include "core/base/program.h"
#include "core/data/companies.h"
#include "core/data/companyfactory.h"
#include "core/data/enterprisedao.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCodec>

using namespace cuadrix::test;

namespace {
struct Run
{
    // Stays -1 for a program that crashed, since exitCode() means nothing then; no test expects
    // -1, so a crash cannot pass for an ordinary failure.
    int exit = -1;
    QString out;
    QString err;
    // Kept beside the decoded text because decoding is not reversible: a PDF, a workbook or a
    // Windows-1252 file holds bytes that are not UTF-8, and these would be replaced in `out`.
    QByteArray bytes; // standard output as it came
};

// The program run as a script runs it, from cron or over ssh: no display and no session's
// runtime folder; its output and exit code.
Run runProgram(const QStringList &arguments)
{
    // The rest of the environment is inherited, so the program looks for its data where this
    // process does. QT_QPA_PLATFORM goes because a value set for the tests would hide a program
    // that cannot manage without a display, and QT_LOGGING_RULES because it could add log lines to
    // a standard error that is compared whole.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(CUADRIX_BINARY), arguments);
    // False as well when the program could not be started, so a wrong path in CUADRIX_BINARY ends
    // here too. The run is aborted, as there is no result to compare.
    if (!p.waitForFinished(60000))
        qFatal("cuadrix %s did not finish", qPrintable(arguments.join(' ')));
    // Reading empties the process's buffer, so the bytes are read once and used for both the text
    // and the raw copy.
    const QByteArray bytes = p.readAllStandardOutput();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(bytes),
            QString::fromUtf8(p.readAllStandardError()), bytes};
}

// The text pdftotext reads in a PDF.
QString pdfText(const QByteArray &pdf)
{
    // The first dash makes pdftotext read the PDF from standard input, the second makes it write
    // the text to standard output, so no file is needed.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-"), QStringLiteral("-")});
    p.write(pdf);
    // Without this pdftotext would go on waiting for more input and the wait below would run out.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qFatal("pdftotext failed");
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The names of the parts of a zip file (an xlsx), as unzip lists them.
QStringList zipEntries(const QString &file)
{
    QProcess p;
    // -Z1 prints the bare names, one a line; the empty piece after the last line end is dropped.
    p.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), file});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qFatal("unzip failed on %s", qPrintable(file));
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// The program's own data folder under the test's XDG_DATA_HOME.
QString programData()
{
    // GenericDataLocation does not depend on the application's name, which in this process is set
    // to "cuadrix" later on, in the tests that make companies. The folder is made here so that a
    // database can be put in it before the program has run.
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/cuadrix";
    QDir().mkpath(folder);
    return folder;
}

// The pages of a PDF file ("/Type /Page", not the page tree's "/Type /Pages").
int pdfPages(const QByteArray &pdf)
{
    // The look-ahead refuses a letter after "/Page", which leaves out "/Pages". The bytes are read
    // as Latin-1, one character for each, with their size given so that a NUL does not end the
    // text early.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![A-Za-z])"));
    return int(QString::fromLatin1(pdf.constData(), pdf.size()).count(page));
}

// The title a PDF file gives itself, as Qt's writer writes it: UTF-16, big-endian, in a
// literal string.
QString pdfTitle(const QByteArray &pdf)
{
    // The key ends in the byte order mark FE FF, so the copy below starts at the first character
    // of the title. A file without such a title gives an empty string.
    const QByteArray key("/Title (\xfe\xff");
    const int at = pdf.indexOf(key);
    if (at < 0)
        return QString();
    QByteArray text;
    // The string ends at the first bare parenthesis. One that belongs to the title has a backslash
    // before it: the backslash is skipped and the byte after it is taken whatever it is, so it
    // does not end the loop.
    for (int i = at + key.size(); i < pdf.size() && pdf.at(i) != ')'; ++i) {
        if (pdf.at(i) == '\\')
            ++i;
        text += pdf.at(i);
    }
    return QTextCodec::codecForName("UTF-16BE")->toUnicode(text);
}
} // namespace

// The order of the tests matters. companiesAreListed deletes the list of companies, so it comes
// before the tests that make any; exportWritesAStoredBudget needs the company that
// importWritesIntoTheCompany made and left in m_company.
class TestCommandLine : public QObject
{
    Q_OBJECT

    QTemporaryDir m_files;
    QString m_company; // the database of the company the import makes

    // Writes the bytes as they are, without converting line ends, and gives the full path to pass
    // to the program. A name may have a folder in it, but that folder must already exist. Writing
    // to a name already used replaces the file.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_files.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void readTellsWhatTheFileHolds()
    {
        // Records are counted from 1: ~V is 1, the work 2, its decomposition 3 and P1 is 4, whose
        // price «x5» is not a number. That makes two concepts, one line, one text and a warning
        // about record 4, in spite of which the file is read and the exit code is 0.
        const QString file = writeFile(
            "obra.bc3", "~V|Obras|FIEBDC-3/2020|prueba||ANSI|\r\n~C|OBRA##||Obra|10||0|\r\n"
                        "~D|OBRA##|P1\\1\\2\\|\r\n~C|P1|m2|Partida|x5||0|\r\n~T|P1|Texto.|\r\n");
        const Run text = runProgram({"leer", file});
        QCOMPARE(text.exit, 0);
        QVERIFY2(text.out.contains("Formato: FIEBDC-3/2020\n"), qPrintable(text.out));
        QVERIFY(text.out.contains("Juego de caracteres: ANSI\n"));
        QVERIFY(text.out.contains("Conceptos: 2\n"));
        QVERIFY(text.out.contains("Líneas de descomposición: 1\n"));
        QVERIFY(text.out.contains("Textos: 1\n"));
        QVERIFY(text.out.contains("Avisos: 1\n  Registro 4: número no válido «x5»"));

        const Run json = runProgram({"leer", "--json", file});
        QCOMPARE(json.exit, 0);
        const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(o.value("conceptos").toInt(), 2);
        QCOMPARE(o.value("descomposiciones").toInt(), 1);
        QCOMPARE(o.value("formato").toString(), QString("FIEBDC-3/2020"));
        QCOMPARE(o.value("avisos").toArray().first().toObject().value("registro").toInt(), 4);

        // A file cut short: its warning is of its last record, in the text and in JSON alike.
        const QString cut =
            writeFile("cortado.bc3", "~V||FIEBDC-3/2004|||ANSI|\r\n~C|A|m|x|1|\r\n~C|B|m|Trunc");
        const Run told = runProgram({"leer", cut});
        QVERIFY2(told.out.endsWith("Avisos: 1\n  Registro 3: el archivo parece cortado en este "
                                   "registro, el último: le puede faltar el final\n"),
                 qPrintable(told.out));
        const QJsonObject warning =
            QJsonDocument::fromJson(runProgram({"leer", "--json", cut}).bytes)
                .object()
                .value("avisos")
                .toArray()
                .first()
                .toObject();
        QCOMPARE(warning.value("registro").toInt(), 3);
        QVERIFY(warning.value("aviso").toString().startsWith("el archivo parece cortado"));
    }

    void whatGoesWrongIsToldWithItsExitCode_data()
    {
        // Exit code 1 is for a command that was understood but could not be carried out, 2 for one
        // whose arguments are missing, unknown or not enough.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("message");
        // NOBC3 is a mark: the test puts the path of a file it writes in its place.
        QTest::newRow("not a BC3 file")
            << QStringList{"leer", "NOBC3"} << 1 << "no es un archivo FIEBDC-3 (BC3)";
        QTest::newRow("missing file") << QStringList{"leer", "/no/existe.bc3"} << 1
                                      << "No se encuentra el archivo «/no/existe.bc3».";
        QTest::newRow("no file") << QStringList{"leer"} << 2 << "«leer» necesita un archivo";
        QTest::newRow("unknown option") << QStringList{"leer", "--nada", "a.bc3"} << 2 << "nada";
        QTest::newRow("companies take no argument")
            << QStringList{"empresas", "B12345678"} << 2 << "«empresas» no lleva argumentos.";
        // No company B1 is made in these tests, and an unknown company gives exit code 1. The 2
        // expected in this row and the next ones shows that the options are checked before the
        // company is looked up.
        QTest::newRow("measurements are printed, not exported")
            << QStringList{"exportar-bc3", "OBRA", "--empresa", "B1", "-o", "a.bc3", "--mediciones"}
            << 2 << "mediciones";
        QTest::newRow("unknown document")
            << QStringList{"pdf", "OBRA",  "--empresa",    "B1",
                           "-o",  "a.pdf", "--documentos", "presupuesto,planos"}
            << 2 << "Documento desconocido «planos»";
        // A lone comma splits into empty names, which counts as naming no document.
        QTest::newRow("no documents")
            << QStringList{"pdf", "OBRA", "--empresa", "B1", "-o", "a.pdf", "--documentos", ","}
            << 2 << "«--documentos» necesita al menos un documento.";
        QTest::newRow("unknown long texts")
            << QStringList{"pdf", "OBRA", "--empresa", "B1", "-o", "a.pdf", "--textos", "todo"} << 2
            << "Textos desconocidos «todo»";
    }
    void whatGoesWrongIsToldWithItsExitCode()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exit);
        QFETCH(QString, message);
        // value(1) gives an empty string when there is no second argument, as in the row with
        // «leer» alone, where at(1) would be out of range.
        if (arguments.value(1) == "NOBC3")
            arguments[1] = writeFile("texto.bc3", "Esto no es un presupuesto.\n");
        const Run r = runProgram(arguments);
        QCOMPARE(r.exit, exit);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // A failure leaves standard output empty, so a script that pipes it on does not take a
        // message for a result.
        QVERIFY(r.out.isEmpty());
    }

    void everySubCommandHasHelp_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("empresas") << "empresas";
        QTest::newRow("leer") << "leer";
        QTest::newRow("importar") << "importar";
        QTest::newRow("exportar-bc3") << "exportar-bc3";
        QTest::newRow("pdf") << "pdf";
        QTest::newRow("comprobar-registros") << "comprobar-registros";
        QTest::newRow("exportar-registros") << "exportar-registros";
        QTest::newRow("presupuestos") << "presupuestos";
        QTest::newRow("exportar-hoja") << "exportar-hoja";
    }
    void everySubCommandHasHelp()
    {
        QFETCH(QString, command);
        // The command's name has to appear in the first line of its help, so the general usage
        // would not pass for it.
        const Run r = runProgram({command, "--help"});
        QCOMPARE(r.exit, 0);
        QVERIFY2(r.out.startsWith("Uso: cuadrix " + command), qPrintable(r.out));
    }

    void companiesAreListed()
    {
        // Starts from no list at all: the first run has to cope with that, and the INSERT below
        // then finds the ENTERPRISES table in place.
        const QString master = programData() + "/ENTERPRISES.db";
        QFile::remove(master);
        Run r = runProgram({"empresas"});
        QCOMPARE(r.exit, 0);
        QCOMPARE(r.out, QString()); // a script sees no line, a person is told
        QCOMPARE(r.err, QString("No hay empresas.\n"));
        {
            // The probe lives in a block of its own, so it is gone before the program opens the
            // same database.
            DatabaseProbe probe(master);
            QVERIFY(probe.exec("INSERT INTO ENTERPRISES (NAME, CIF, DBNAME, PATH) VALUES "
                               "('Reformas Díaz', 'B12345678', 'B12345678', '/datos/B12345678')"));
        }
        r = runProgram({"empresas"});
        QCOMPARE(r.exit, 0);
        // The row's PATH says /datos/B12345678, but the path listed is made from the data folder
        // and the database's name, so the stored one does not show.
        QCOMPARE(r.out, "Reformas Díaz\tB12345678\t" + programData() + "/B12345678/B12345678.db\n");
    }

    // The import the window makes: into the company named by its tax code, with the summary;
    // codes the catalogue has need a policy; what cannot be done is told.
    void importWritesIntoTheCompany()
    {
        // Companies::dataFolder() in this process has to be the folder the program uses, or the
        // company made here would not be found by the runs below.
        QCoreApplication::setApplicationName("cuadrix"); // the program's data folder
        QVERIFY(Companies::openMaster());
        EnterpriseDAO::Data details;
        details.name = "Reformas Pérez";
        details.cif = "B87654321";
        const CompanyFactory::Result made =
            CompanyFactory::create(Companies::dataFolder(), details);
        QVERIFY2(made.ok, qPrintable(made.message));
        m_company = Companies::databasePath(made.dbName);
        // The list is closed before the program, another process, opens it to look for the
        // company.
        Companies::closeMaster();
        const QString file = writeFile(
            "precios.bc3", "~V|Obras|FIEBDC-3/2020|prueba||ANSI|\r\n~C|MO1|h|Oficial|18.5||1|\r\n"
                           "~C|MT1|ud|Ladrillo|0.25||3|\r\n");
        // The tax code is given in lower case, though it is stored as B87654321: the search takes
        // no notice of case.
        Run r = runProgram({"importar", file, "--empresa", "b87654321"});
        QCOMPARE(r.exit, 0);
        QVERIFY2(r.out.startsWith("«precios.bc3» importado en la empresa Reformas Pérez.\n"),
                 qPrintable(r.out + r.err));
        QVERIFY(r.out.contains("Elementos: 2 nuevos, 0 actualizados, 0 conservados\n"));
        DatabaseProbe probe(Companies::databasePath(made.dbName));
        // The two concepts of the file, MO1 and MT1, counted in the database itself and not taken
        // from the summary alone.
        QCOMPARE(probe.scalar("SELECT COUNT(*) FROM ELEMENT").toInt(), 2);

        // The same file again: both codes are now in the catalogue, and without --existentes the
        // command stops with exit code 2. With «mantener» it goes through and counts the two as
        // kept.
        r = runProgram({"importar", file, "--empresa", "B87654321"});
        QCOMPARE(r.exit, 2);
        QVERIFY2(r.err.contains("La empresa ya tiene 2 de los códigos del archivo"),
                 qPrintable(r.err));
        r = runProgram({"importar", file, "--empresa", "B87654321", "--existentes", "mantener"});
        QCOMPARE(r.exit, 0);
        QVERIFY(r.out.contains("Elementos: 0 nuevos, 0 actualizados, 2 conservados\n"));

        // An unknown company and an unreadable file are failures, 1; an unknown policy and a
        // missing company, further down, are wrong usage, 2.
        r = runProgram({"importar", file, "--empresa", "X00000000"});
        QCOMPARE(r.exit, 1);
        QVERIFY2(r.err.startsWith("No hay ninguna empresa con el C.I.F. «X00000000».\n"),
                 qPrintable(r.err));
        r = runProgram({"importar", writeFile("nada.bc3", "nada\n"), "--empresa", "B87654321"});
        QCOMPARE(r.exit, 1);
        QVERIFY(r.err.contains("no es un archivo FIEBDC-3 (BC3)"));
        r = runProgram({"importar", file, "--empresa", "B87654321", "--existentes", "borrar"});
        QCOMPARE(r.exit, 2);
        r = runProgram({"importar", file});
        QCOMPARE(r.exit, 2);
    }

    // A budget imported from the command line goes out again as BC3 from it, and as a PDF.
    void exportWritesAStoredBudget()
    {
        // 2 m2 of P1 at 18,5 make the 37 of the work. Neither OBRA nor P1 is in the company yet,
        // so no policy for existing codes is needed. The company is the one made by
        // importWritesIntoTheCompany.
        const QString file =
            writeFile("obra.bc3", "~V|Obras|FIEBDC-3/2020|prueba||ANSI||2||||\r\n"
                                  "~C|OBRA##||Reforma|37||0|\r\n~D|OBRA##|P1\\1\\2\\|\r\n"
                                  "~C|P1|m2|Partida|18.5||0|\r\n~M|OBRA##\\P1|1\\|2||\r\n");
        Run r = runProgram({"importar", file, "--empresa", "B87654321"});
        QCOMPARE(r.exit, 0);
        QVERIFY2(r.out.contains("Presupuesto creado: OBRA Reforma"), qPrintable(r.out));
        const QString target = m_files.filePath("salida.bc3");
        r = runProgram({"exportar-bc3", "OBRA", "--empresa", "B87654321", "-o", target});
        QCOMPARE(r.exit, 0);
        QCOMPARE(r.out, "Presupuesto exportado a «" + target + "».\n");
        const QByteArray bytes = fileBytes(target);
        QVERIFY(bytes.startsWith("~V|"));
        // The code, unit, text and price come back as they went in, although they have been
        // through the database.
        QVERIFY(bytes.contains("~C|P1|m2|Partida|18.5|"));

        // Printed as the window prints it, without a display.
        const QString printed = m_files.filePath("salida.pdf");
        r = runProgram({"pdf", "OBRA", "--empresa", "B87654321", "-o", printed});
        QCOMPARE(r.exit, 0);
        QCOMPARE(r.out, "PDF guardado en «" + printed + "».\n");
        QVERIFY(fileBytes(printed).startsWith("%PDF"));
        r = runProgram({"pdf", "NADA", "--empresa", "B87654321", "-o", printed});
        QCOMPARE(r.exit, 1);
        QVERIFY2(r.err.contains("No se encuentra el presupuesto «NADA»."), qPrintable(r.err));
        r = runProgram({"pdf", "OBRA", "--empresa", "X1", "-o", printed});
        QCOMPARE(r.exit, 1);
        QVERIFY2(r.err.startsWith("No hay ninguna empresa con el C.I.F. «X1».\n"),
                 qPrintable(r.err));
        r = runProgram({"pdf", "OBRA", "--empresa", "B87654321"});
        QCOMPARE(r.exit, 2);

        // With --mediciones, the other form: the budget with its lines' sheets, here one of
        // 150 rows, which takes pages of its own.
        QCOMPARE(pdfTitle(fileBytes(printed)), QString("Presupuesto OBRA"));
        {
            DatabaseProbe probe(m_company);
            // The measurement rows hang from the line's own ID, which the import assigned, so it
            // has to be looked up. toInt() gives 0 when no row is found, and the check below stops
            // there.
            const int line = probe
                                 .scalar("SELECT ID FROM SALEPROPOSALDATA WHERE "
                                         "SALEDOCUMENT_CODE = 'OBRA' AND ELEMENT_CODE = 'P1'")
                                 .toInt();
            QVERIFY(line > 0);
            // %2 stands twice, so i goes into both the position and the comment, «Tramo 1» to
            // «Tramo 150». The rows are written straight to the database, without the program
            // working the line out again.
            for (int i = 1; i <= 150; ++i)
                QVERIFY(probe.exec(QString("INSERT INTO SALEPROPOSALMEASURE (SALEDOCUMENT_CODE, "
                                           "LINE_ID, POSITION, TYPE, COMMENT, UNITS, LENGTH) "
                                           "VALUES ('OBRA', %1, %2, 0, 'Tramo %2', 1, 2.5)")
                                       .arg(line)
                                       .arg(i)));
        }
        const QString measured = m_files.filePath("mediciones.pdf");
        r = runProgram({"pdf", "OBRA", "--empresa", "B87654321", "-o", measured, "--mediciones"});
        QCOMPARE(r.exit, 0);
        QCOMPARE(r.out, "PDF guardado en «" + measured + "».\n");
        QCOMPARE(pdfTitle(fileBytes(measured)), QString("Mediciones y presupuesto OBRA"));
        // Printed once more now that the sheet is stored: without --mediciones it must still be
        // the plain budget on one page, not a form that changes because there are measurements.
        r = runProgram({"pdf", "OBRA", "--empresa", "B87654321", "-o", printed});
        QCOMPARE(r.exit, 0);
        QCOMPARE(pdfTitle(fileBytes(printed)), QString("Presupuesto OBRA"));
        QCOMPARE(pdfPages(fileBytes(printed)), 1);
        QVERIFY(pdfPages(fileBytes(measured)) > 2);
        r = runProgram({"pdf", "--help"});
        QVERIFY2(r.out.contains("--mediciones"), qPrintable(r.out));
        QVERIFY(r.out.contains("--documentos"));
        QVERIFY(r.out.contains("--textos"));

        // The documents chosen, each from a new page: the summary alone takes one, the whole
        // set more than the measured budget alone.
        const QString summary = m_files.filePath("resumen.pdf");
        r = runProgram(
            {"pdf", "OBRA", "--empresa", "B87654321", "-o", summary, "--documentos", "resumen"});
        QCOMPARE(r.exit, 0);
        QCOMPARE(pdfTitle(fileBytes(summary)), QString("Resumen de presupuesto OBRA"));
        QCOMPARE(pdfPages(fileBytes(summary)), 1);
        const QString set = m_files.filePath("conjunto.pdf");
        // The documents are named in a mixed order and the set takes the title of the measured
        // budget, not that of «resumen», the first one named.
        r = runProgram({"pdf", "OBRA", "--empresa", "B87654321", "-o", set, "--documentos",
                        "resumen,cuadro2,mediciones,cuadro1,presupuesto", "--textos", "primera",
                        "--mediciones"});
        QCOMPARE(r.exit, 0);
        QCOMPARE(pdfTitle(fileBytes(set)), QString("Mediciones y presupuesto OBRA"));
        // The measured budget, and the measurements, the two tables and the summary.
        QVERIFY(pdfPages(fileBytes(set)) >= pdfPages(fileBytes(measured)) + 4);

        // The same mistakes as with «pdf» get the same exit codes: 1 for an unknown budget or
        // company, 2 for a missing -o.
        r = runProgram({"exportar-bc3", "NADA", "--empresa", "B87654321", "-o", target});
        QCOMPARE(r.exit, 1);
        QVERIFY2(r.err.contains("No se encuentra el presupuesto «NADA»."), qPrintable(r.err));
        r = runProgram({"exportar-bc3", "OBRA", "--empresa", "B87654321"});
        QCOMPARE(r.exit, 2);
        r = runProgram({"exportar-bc3", "OBRA", "--empresa", "X1", "-o", target});
        QCOMPARE(r.exit, 1);
    }

    // Every command, how it ends and all it prints: its result on standard output, or why
    // it could not, once, on standard error; nothing else on either (no log line, no warning
    // of Qt's). "{name}" is a file of the table's folder (tableFile), "{version}" the
    // program's; standard output and error must match their patterns whole.
    void exitCodes_data()
    {
        // The expected texts are regular expressions, so a bar, a bracket or a full stop that is
        // meant literally has two backslashes in the source. An empty pattern asks for no output
        // at all.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // Names two of the commands with their descriptions and lets .* cover the rest, so another
        // command between them does not break it.
        const QString usage = "Uso: cuadrix \\[archivo\\.bc3\\]\\n.*\\nÓrdenes:\\n.*"
                              "\\n  presupuestos +Los presupuestos de una empresa.*"
                              "\\n  exportar-hoja +Escribe un presupuesto guardado como hoja.*"
                              "\\n  help \\[ORDEN\\] .*\\n  -v, --version .*";
        const QString noDisplay =
            "cuadrix no puede abrir su ventana: no hay pantalla \\(ni DISPLAY "
            "ni WAYLAND_DISPLAY\\)\\.\\nSus órdenes trabajan sin ella: "
            "«cuadrix --help» las dice\\.\\n";
        // The path in front of the file's name is left open, and [^\n] keeps it to one line.
        const QString damaged = "«[^\\n]*/B33333333\\.db» no es una base de datos que se pueda "
                                "leer\\.\\n";
        // Added at the end of the rows' arguments: the company with the budget OBRA.
        const QStringList soto = {"--empresa", "B11111111"};

        // The usage and the version, without a display; the window cannot open without one.
        QTest::newRow("help") << QStringList{"help"} << 0 << usage << "";
        QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << "";
        // The file before --help does not count: the usage is printed and the window is not tried.
        QTest::newRow("-h") << QStringList{"-h"} << 0 << usage << "";
        QTest::newRow("--help after a file")
            << QStringList{"{obra.bc3}", "--help"} << 0 << usage << "";
        QTest::newRow("--version") << QStringList{"--version"} << 0 << "cuadrix {version}\\n"
                                   << "";
        QTest::newRow("-v") << QStringList{"-v"} << 0 << "cuadrix {version}\\n"
                            << "";
        QTest::newRow("help of a command")
            << QStringList{"help", "importar"} << 0 << "Uso: cuadrix importar .*--existentes.*"
            << "";
        QTest::newRow("help of no command")
            << QStringList{"help", "nada"} << 2 << ""
            << "«help» toma el nombre de una orden, como «cuadrix help leer»; «cuadrix help» las "
               "dice todas\\.\\n";
        // Without a command the program goes to its window, which runProgram leaves without a
        // display: one message and exit code 1, with a hint at the commands that need none.
        QTest::newRow("the window") << QStringList{} << 1 << "" << noDisplay;
        QTest::newRow("a file for the window") << QStringList{"{obra.bc3}"} << 1 << "" << noDisplay;

        // leer: what a BC3 file holds; anything else refused with what it is.
        QTest::newRow("leer") << QStringList{"leer", "{obra.bc3}"} << 0
                              << "Formato: FIEBDC-3/2020\\n.*\\nConceptos: 3\\n.*\\nAvisos: 1\\n"
                                 "  Registro 6: número no válido «x5»[^\\n]*\\n"
                              << "";
        // Reading a file cut short succeeds with a warning, while importing the same file, further
        // down, is refused.
        QTest::newRow("leer a file cut short")
            << QStringList{"leer", "{cortado.bc3}"} << 0
            << ".*\\nAvisos: 1\\n  Registro 3: el archivo parece cortado en este registro, el "
               "último: le puede faltar el final\\n"
            << "";
        QTest::newRow("leer an image")
            << QStringList{"leer", "{imagen.png}"} << 1 << ""
            << "No se puede leer «{imagen.png}»: El archivo no es un archivo FIEBDC-3 \\(BC3\\): "
               "es una imagen PNG\\.\\n";
        QTest::newRow("leer a compressed file")
            << QStringList{"leer", "{obra.bc3.gz}"} << 1 << ""
            << "No se puede leer «{obra.bc3.gz}»: El archivo no es un archivo FIEBDC-3 \\(BC3\\): "
               "está comprimido con gzip: descomprímalo antes \\(gunzip\\)\\.\\n";
        // A record starts at a tilde, so the code «A~1» in the table makes a piece that begins
        // with «~1;Muro;2,5». The message quotes that piece as the start it found in place of ~V.
        QTest::newRow("leer a CSV with a tilde")
            << QStringList{"leer", "{tabla.csv}"} << 1 << ""
            << "No se puede leer «{tabla.csv}»: El archivo no es un archivo FIEBDC-3 \\(BC3\\): no "
               "empieza por el registro ~V, el de la propiedad y la versión del archivo, sino por "
               "«~1;Muro;2,5»\\.\\n";
        QTest::newRow("leer text without records")
            << QStringList{"leer", "{texto.bc3}"} << 1 << ""
            << "No se puede leer «{texto.bc3}»: El archivo no es un archivo FIEBDC-3 \\(BC3\\): no "
               "tiene registros\\.\\n";
        QTest::newRow("leer a folder") << QStringList{"leer", "{carpeta.bc3}"} << 1 << ""
                                       << "«{carpeta.bc3}» es una carpeta, no un archivo BC3\\.\\n";
        QTest::newRow("leer a missing file")
            << QStringList{"leer", "/no/existe.bc3"} << 1 << ""
            << "No se encuentra el archivo «/no/existe\\.bc3»\\.\\n";
        QTest::newRow("leer without a file")
            << QStringList{"leer"} << 2 << ""
            << "«leer» necesita un archivo: cuadrix leer archivo\\.bc3\\n";
        QTest::newRow("leer an unknown option")
            << QStringList{"leer", "--nada", "{obra.bc3}"} << 2 << ""
            << "[^\\n]*«nada»[^\\n]*\\n";

        // empresas and presupuestos: lists, one a line, tabs between the fields.
        QTest::newRow("empresas") << QStringList{"empresas"} << 0
                                  << "(?:[^\\t\\n]+\\t[^\\t\\n]+\\t[^\\t\\n]+\\n)*"
                                     "Obras Soto\\tB11111111\\t[^\\n]+/B11111111\\.db\\n"
                                     "(?:[^\\t\\n]+\\t[^\\t\\n]+\\t[^\\t\\n]+\\n)*"
                                  << "";
        // Two of the fields are empty here, but their tabs stay, so a script can count on the
        // position of each field. The amount is 2 × 18,5.
        QTest::newRow("presupuestos") << QStringList{"presupuestos"} + soto << 0
                                      << "OBRA\\tReforma de baño\\t\\t37,00 €\\t\\n"
                                      << "";
        // An empty list is a success: nothing on standard output, and the explanation on standard
        // error.
        QTest::newRow("presupuestos of a company without any")
            << QStringList{"presupuestos", "--empresa", "B22222222"} << 0 << ""
            << "La empresa Sin Obras no tiene presupuestos\\.\\n";
        QTest::newRow("presupuestos without a company")
            << QStringList{"presupuestos"} << 2 << ""
            << "Uso: cuadrix presupuestos --empresa CIF\\n";
        QTest::newRow("presupuestos of no company")
            << QStringList{"presupuestos", "--empresa", "X0"} << 1 << ""
            << "No hay ninguna empresa con el C\\.I\\.F\\. «X0»\\.\\n";
        QTest::newRow("presupuestos of a damaged company")
            << QStringList{"presupuestos", "--empresa", "B33333333"} << 1 << "" << damaged;

        // importar: the summary and every warning; what stops it, once.
        QTest::newRow("importar")
            << QStringList{"importar", "{obra.bc3}", "--existentes", "mantener"} + soto << 0
            << "«obra\\.bc3» importado en la empresa Obras Soto\\.\\n.*\\nAvisos: 2\\n"
               "  Registro 6: número no válido «x5»[^\\n]*\\n"
               "  la empresa ya tiene un presupuesto con el código «OBRA»[^\\n]*\\n"
            << "";
        // The two codes are P1 and P2, both in the catalogue since prepareTable.
        QTest::newRow("importar codes the company has")
            << QStringList{"importar", "{obra.bc3}"} + soto << 2 << ""
            << "La empresa ya tiene 2 de los códigos del archivo: diga qué hacer con ellos con "
               "--existentes actualizar o --existentes mantener; no se ha importado nada\\.\\n";
        QTest::newRow("importar an image")
            << QStringList{"importar", "{imagen.png}"} + soto << 1 << ""
            << "No se puede leer «{imagen.png}»: El archivo no es un archivo FIEBDC-3 \\(BC3\\): "
               "es una imagen PNG\\.\\n";
        QTest::newRow("importar a folder")
            << QStringList{"importar", "{carpeta.bc3}"} + soto << 1 << ""
            << "«{carpeta.bc3}» es una carpeta, no un archivo BC3\\.\\n";
        QTest::newRow("importar a file cut short")
            << QStringList{"importar", "{cortado.bc3}"} + soto << 1 << ""
            << "El archivo parece cortado en el registro 3; no se ha importado "
               "\\(--importar-cortado importa lo que tiene\\)\\.\\n";
        QTest::newRow("importar into a damaged company")
            << QStringList{"importar", "{obra.bc3}", "--empresa", "B33333333"} << 1 << ""
            << damaged;
        QTest::newRow("importar into no company")
            << QStringList{"importar", "{obra.bc3}", "--empresa", "X0"} << 1 << ""
            << "No hay ninguna empresa con el C\\.I\\.F\\. «X0»\\.\\n";
        QTest::newRow("importar without a company")
            << QStringList{"importar", "{obra.bc3}"} << 2 << ""
            << "Uso: cuadrix importar archivo\\.bc3 --empresa CIF "
               "\\[--existentes actualizar\\|mantener\\]\\n";

        // exportar-bc3, exportar-hoja and pdf: a stored budget to a file or standard output.
        QTest::newRow("exportar-bc3")
            << QStringList{"exportar-bc3", "OBRA", "-o", "{salida.bc3}"} + soto << 0
            << "Presupuesto exportado a «{salida.bc3}»\\.\\n"
            << "";
        // The text holds «baño» in Windows-1252, which is not valid UTF-8, so exitCodes compares
        // this output as Latin-1. Here ~V carries the company's name, not the «Obras» of the
        // imported file.
        QTest::newRow("exportar-bc3 to standard output")
            << QStringList{"exportar-bc3", "OBRA", "-o", "-"} + soto << 0
            << "~V\\|Obras Soto\\|FIEBDC-3/2020.*\\r\\n~C\\|P1\\|m2\\|Partida\\|18\\.5\\|.*"
            << "";
        QTest::newRow("exportar-bc3 of no budget")
            << QStringList{"exportar-bc3", "NADA", "-o", "{salida.bc3}"} + soto << 1 << ""
            << "No se encuentra el presupuesto «NADA»\\.\\n";
        // The reason after the colon comes from the system and is left open.
        QTest::newRow("exportar-bc3 into no folder")
            << QStringList{"exportar-bc3", "OBRA", "-o", "/no/existe/salida.bc3"} + soto << 1 << ""
            << "No se puede escribir «/no/existe/salida\\.bc3»: [^\\n]+\\n";
        QTest::newRow("exportar-bc3 without -o")
            << QStringList{"exportar-bc3", "OBRA"} + soto << 2 << ""
            << "Uso: cuadrix exportar-bc3 CODIGO --empresa CIF -o salida\\.bc3\\n";
        QTest::newRow("exportar-hoja as xlsx")
            << QStringList{"exportar-hoja", "OBRA", "-o", "{hoja.xlsx}"} + soto << 0
            << "Hoja de cálculo guardada en «{hoja.xlsx}»\\.\\n"
            << "";
        QTest::newRow("exportar-hoja as CSV")
            << QStringList{"exportar-hoja", "OBRA", "-o", "{hoja.csv}"} + soto << 0
            << "Hoja de cálculo guardada en «{hoja.csv}»\\.\\n"
            << "";
        // The CSV starts with a byte order mark, and the pattern has to ask for it because
        // exitCodes keeps it in the decoded text.
        QTest::newRow("exportar-hoja as CSV to standard output")
            << QStringList{"exportar-hoja", "OBRA", "-o", "-", "--formato", "csv"} + soto << 0
            << QChar(0xFEFF) +
                   QString("Nº;Código;Ud;Resumen;Cantidad;Precio;Importe\\r\\n1;P1;m2;Partida;.*")
            << "";
        // The format is given in capitals and has to be taken all the same. PK, 3, 4 is how a zip
        // file starts, and an xlsx is one.
        QTest::newRow("exportar-hoja as xlsx to standard output")
            << QStringList{"exportar-hoja", "OBRA", "-o", "-", "--formato", "XLSX"} + soto << 0
            << "PK\\x03\\x04.*"
            << "";
        // With a file the extension gives the format; standard output has none, so --formato is
        // required.
        QTest::newRow("exportar-hoja to standard output without a format")
            << QStringList{"exportar-hoja", "OBRA", "-o", "-"} + soto << 2 << ""
            << "Para escribir en la salida estándar, diga el formato: --formato xlsx o --formato "
               "csv\\.\\n";
        QTest::newRow("exportar-hoja to a file of no format")
            << QStringList{"exportar-hoja", "OBRA", "-o", "{hoja.txt}"} + soto << 2 << ""
            << "No se sabe en qué formato escribir «{hoja.txt}»: dele la extensión \\.xlsx o "
               "\\.csv, o diga --formato xlsx o --formato csv\\.\\n";
        // The option is checked even though the file's extension would do by itself: a wrong
        // format is an error, not something to pass over.
        QTest::newRow("exportar-hoja in an unknown format")
            << QStringList{"exportar-hoja", "OBRA", "-o", "{hoja.xlsx}", "--formato", "ods"} + soto
            << 2 << ""
            << "Formato desconocido «ods»: son xlsx y csv\\.\\n";
        QTest::newRow("exportar-hoja of no budget")
            << QStringList{"exportar-hoja", "NADA", "-o", "{hoja.xlsx}"} + soto << 1 << ""
            << "No se encuentra el presupuesto «NADA»\\.\\n";
        QTest::newRow("pdf") << QStringList{"pdf", "OBRA", "-o", "{salida.pdf}"} + soto << 0
                             << "PDF guardado en «{salida.pdf}»\\.\\n"
                             << "";
        // The start and the end of a PDF are both asked for, so an output cut off halfway would
        // not match.
        QTest::newRow("pdf to standard output")
            << QStringList{"pdf", "OBRA", "-o", "-"} + soto << 0 << "%PDF-.*%%EOF\\s*"
            << "";
        QTest::newRow("pdf of no budget")
            << QStringList{"pdf", "NADA", "-o", "{salida.pdf}"} + soto << 1 << ""
            << "No se encuentra el presupuesto «NADA»\\.\\n";
        // Does not use `soto`, since it names the company whose database is not one.
        QTest::newRow("pdf of a damaged company")
            << QStringList{"pdf", "OBRA", "-o", "{salida.pdf}", "--empresa", "B33333333"} << 1 << ""
            << damaged;
        QTest::newRow("pdf of an unknown document")
            << QStringList{"pdf", "OBRA", "-o", "{salida.pdf}", "--documentos", "planos"} + soto
            << 2 << ""
            << "Documento desconocido «planos»: son mediciones, cuadro1, cuadro2, presupuesto y "
               "resumen\\.\\n";

        // The registration records.
        QTest::newRow("comprobar-registros")
            << QStringList{"comprobar-registros"} + soto << 0 << "Obras Soto: [^\\n]+\\n"
            << "";
        QTest::newRow("comprobar-registros with an argument")
            << QStringList{"comprobar-registros", "sobra"} << 2 << ""
            << "Uso: cuadrix comprobar-registros \\[--empresa CIF\\]\\n";
        QTest::newRow("exportar-registros without a period")
            << QStringList{"exportar-registros", "-o", "{registros.xml}"} + soto << 2 << ""
            << "Uso: cuadrix exportar-registros --empresa CIF --desde aaaa-mm-dd --hasta "
               "aaaa-mm-dd -o salida\\.xml \\[--requerimiento REF\\]\\n";
    }
    void exitCodes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exit);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // Called from each row, but it does its work on the first call alone; a single row run by
        // itself finds its files too.
        prepareTable();
        // The arguments take the paths as they are; the patterns take them escaped, further down.
        for (QString &a : arguments)
            a = tableText(a, false);
        const Run r = runProgram(arguments);
        const QString told = "\nstdout: " + r.out.left(2000) + "\nstderr: " + r.err;
        // Compared by hand and not with QCOMPARE, so that a failure shows what the program printed
        // as well as its exit code.
        QVERIFY2(r.exit == exit, qPrintable(QString("exit %1").arg(r.exit) + told));
        // The pattern has to match from the first character to the last, so one stray log line
        // makes the row fail. The dot takes line ends too, which lets .* run over several lines.
        auto whole = [this](const QString &pattern) {
            return QRegularExpression(QRegularExpression::anchoredPattern(tableText(pattern, true)),
                                      QRegularExpression::DotMatchesEverythingOption);
        };
        // A file on standard output is bytes: read as Latin-1 when they are not UTF-8 text
        // (NUL bytes and all).
        QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
        // With IgnoreHeader the codec leaves a leading byte order mark in the text as U+FEFF,
        // where by default it would drop it. The state also counts the invalid characters, and
        // that count decides below which reading is used.
        const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(r.bytes.constData(),
                                                                          r.bytes.size(), &state);
        const QString bytes = QString::fromLatin1(r.bytes.constData(), r.bytes.size());
        QVERIFY2(whole(out).match(state.invalidChars == 0 ? text : bytes).hasMatch(),
                 qPrintable(told));
        QVERIFY2(whole(err).match(r.err).hasMatch(), qPrintable(told));
    }

    // "-o -" writes the very file: a BC3 and a CSV byte for byte (Windows-1252 and a byte order
    // mark are not text to convert), a PDF and a workbook that read as the file's do.
    void standardOutputTakesTheFileAsItIs()
    {
        prepareTable();
        const QStringList soto = {"--empresa", "B11111111"};
        // The command to `file`, then to standard output: what it wrote there, or an empty
        // array when either run failed or the second printed on standard error.
        auto both = [&](const QStringList &command, const QString &file) {
            // The same command twice, with -o as the one difference, so what differs in the result
            // comes from where it is written.
            const Run toFile = runProgram(command + soto + QStringList{"-o", file});
            const Run toOutput = runProgram(command + soto + QStringList{"-o", "-"});
            if (toFile.exit != 0 || toOutput.exit != 0 || !toOutput.err.isEmpty()) {
                // The caller sees just an empty array, so the reason is put in the test's log
                // here.
                qWarning("%s", qPrintable(toFile.err + toOutput.err));
                return QByteArray();
            }
            return toOutput.bytes;
        };
        const QString bc3 = tableFile("salida.bc3");
        QByteArray bytes = both({"exportar-bc3", "OBRA"}, bc3);
        QVERIFY(bytes.contains("~C|P1|m2|Partida|18.5|"));
        QCOMPARE(bytes, fileBytes(bc3));
        // F1 is ñ in Windows-1252; in UTF-8 it would be the two bytes C3 B1.
        QVERIFY(bytes.contains("Reforma de ba\xf1o")); // Windows-1252, as the file is
        const QString csv = tableFile("hoja.csv");
        bytes = both({"exportar-hoja", "OBRA", "--formato", "csv"}, csv);
        QVERIFY(bytes.startsWith("\xef\xbb\xbf"));
        QCOMPARE(bytes, fileBytes(csv));
        const QString pdf = tableFile("salida.pdf");
        bytes = both({"pdf", "OBRA"}, pdf);
        QVERIFY(bytes.startsWith("%PDF-"));
        QVERIFY(pdfText(bytes).contains("Partida"));
        // Compared by their text and not byte by byte, since each PDF carries the time at which it
        // was made.
        QCOMPARE(pdfText(bytes), pdfText(fileBytes(pdf)));
        const QString xlsx = tableFile("hoja.xlsx");
        bytes = both({"exportar-hoja", "OBRA", "--formato", "xlsx"}, xlsx);
        QVERIFY(bytes.startsWith("PK\x03\x04"));
        // unzip works on a file and not on standard input, so the bytes from the pipe are stored
        // first. The block closes the file, which writes out what is still buffered, before unzip
        // reads it.
        const QString piped = tableFile("tuberia.xlsx");
        {
            QFile f(piped);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        }
        QVERIFY(zipEntries(piped).contains("xl/worksheets/sheet1.xml"));
        QCOMPARE(zipEntries(piped), zipEntries(xlsx));

        // What an export has to tell follows the file to its place, or goes to standard
        // error when the file is on standard output.
        {
            // This changes the shared budget for the rest of the run. exitCodes expects exports of
            // OBRA without the note about sale prices, so it has to come before this test.
            DatabaseProbe probe(Companies::databasePath("B11111111"));
            QVERIFY(probe.exec("UPDATE SALEPROPOSALDATA SET BENEFIT = 10 WHERE "
                               "SALEDOCUMENT_CODE = 'OBRA'"));
        }
        const Run toFile = runProgram(QStringList{"exportar-bc3", "OBRA", "-o", bc3} + soto);
        QCOMPARE(toFile.out,
                 "Presupuesto exportado a «" + bc3 + "».\nLos precios van a precio de venta.\n");
        // Run directly and not through `both`, which takes anything on standard error for a
        // failure: here a note is expected there, with exit code 0.
        const Run toOutput = runProgram(QStringList{"exportar-bc3", "OBRA", "-o", "-"} + soto);
        QCOMPARE(toOutput.exit, 0);
        QCOMPARE(toOutput.err, QString("Los precios van a precio de venta.\n"));
        // The note must not have got into the file's bytes.
        QCOMPARE(toOutput.bytes, fileBytes(bc3));
    }

    // A result that cannot be written where it goes (a full disk) is a failure, told once.
    void aFullOutputFails_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Three kinds of output: the usage, the lines of a list and the bytes of a file. A failed
        // write has to be noticed in each.
        QTest::newRow("usage") << QStringList{"--help"};
        QTest::newRow("a list") << QStringList{"presupuestos", "--empresa", "B11111111"};
        QTest::newRow("a file") << QStringList{"exportar-bc3", "OBRA", "--empresa",
                                               "B11111111",    "-o",   "-"};
    }
    void aFullOutputFails()
    {
        QFETCH(QStringList, arguments);
        // /dev/full is a Linux device that answers every write with "no space left"; other systems
        // may lack it, so the test is skipped there.
        if (!QFileInfo::exists("/dev/full"))
            QSKIP("no /dev/full here");
        prepareTable();
        QProcess p;
        // Starts the process itself because runProgram collects standard output, and here it has
        // to go to the device. QT_LOGGING_RULES is removed for the same reason as there: standard
        // error is compared whole.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        p.setProcessEnvironment(env);
        p.setStandardOutputFile("/dev/full");
        p.start(QStringLiteral(CUADRIX_BINARY), arguments);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // \A and \z with a single line end between them ask for exactly one line, so the failure
        // may not be told twice. The system's reason is left open.
        QVERIFY2(QRegularExpression("\\ANo se puede escribir en la salida estándar: [^\\n]+\\n\\z")
                     .match(err)
                     .hasMatch(),
                 qPrintable(err));
    }

private:
    // QtTest uses one object of the class for the whole run, so this lasts from one test and row
    // to the next.
    bool m_tablePrepared = false;

    // Just makes the path; prepareTable makes the folder "tabla" and the input files in it, and
    // names such as salida.bc3 are for the program to write.
    QString tableFile(const QString &name) const { return m_files.filePath("tabla/" + name); }
    // A text of the table with its files and the version put in; for a pattern, as literal
    // text.
    QString tableText(QString text, bool pattern) const
    {
        // Takes a name of letters, digits, full stops and hyphens in braces. A quantifier such as
        // {2} would look the same, so the patterns of the table cannot use one.
        static const QRegularExpression placeholder(QStringLiteral("\\{([A-Za-z0-9.\\-]+)\\}"));
        QRegularExpressionMatch m;
        // One placeholder is replaced at a time and the search starts again from the beginning,
        // until none is left; a message that names the same file twice is covered.
        while ((m = placeholder.match(text)).hasMatch()) {
            const QString name = m.captured(1);
            const QString value = name == "version" ? Program::version() : tableFile(name);
            // In a pattern the full stops and slashes of a path must stand for themselves, so the
            // value is escaped; as an argument it has to be the plain path.
            text.replace(m.capturedStart(), m.capturedLength(),
                         pattern ? QRegularExpression::escape(value) : value);
        }
        return text;
    }
    // The table's companies and files: "Obras Soto" with the budget OBRA, "Sin Obras" with
    // none, "Dañada" whose database is not one; a BC3 file and others that are not.
    void prepareTable()
    {
        if (m_tablePrepared)
            return;
        // Set before the work and not after it, so that a preparation that fails is not tried
        // again by each later row on companies half made.
        m_tablePrepared = true;
        // A folder with a BC3 file's name, for the rows that pass one by mistake. mkpath makes
        // "tabla" on the way, which writeFile needs, so this comes first.
        QVERIFY(QDir().mkpath(tableFile("carpeta.bc3")));
        // P2 is not in the work's decomposition, so its unreadable price gives a warning without
        // touching the total of 37.
        const QByteArray obra = "~V|Obras|FIEBDC-3/2020|prueba||ANSI||2||||\r\n"
                                "~C|OBRA##||Reforma de baño|37||0|\r\n~D|OBRA##|P1\\1\\2\\|\r\n"
                                "~C|P1|m2|Partida|18.5||0|\r\n~M|OBRA##\\P1|1\\|2||\r\n"
                                "~C|P2|m|Otra|x5||0|\r\n";
        writeFile("tabla/obra.bc3", obra);
        // Three records, the last one broken off in its text: the warning and the refusal both
        // name record 3.
        writeFile("tabla/cortado.bc3", "~V||FIEBDC-3/2004|||ANSI|\r\n~C|A|m|x|1|\r\n~C|B|m|Tr");
        // The size is given because the bytes contain NULs, at which a plain string would end: the
        // image would keep 8 of its 21 bytes. The tilde at the end gives it something that could
        // pass for a record, so the file has to be known by its first bytes.
        writeFile("tabla/imagen.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10~", 21));
        writeFile("tabla/obra.bc3.gz", QByteArray("\x1f\x8b\x08\0\0\0\0\0\0\x03~V|", 13));
        writeFile("tabla/tabla.csv", "codigo;resumen;precio\r\nA~1;Muro;2,5\r\n");
        writeFile("tabla/texto.bc3", "Esto no es un presupuesto.\n");

        // As in importWritesIntoTheCompany, and repeated because a test that uses the table can be
        // run without that one.
        QCoreApplication::setApplicationName("cuadrix"); // the program's data folder
        QVERIFY(Companies::openMaster());
        const QStringList names = {"Obras Soto", "Sin Obras", "Dañada"};
        const QStringList codes = {"B11111111", "B22222222", "B33333333"};
        for (int i = 0; i < names.size(); ++i) {
            EnterpriseDAO::Data details;
            details.name = names.at(i);
            details.cif = codes.at(i);
            // A new company takes every upgrade step: traces, not a line each in the log.
            LogCapture log;
            const CompanyFactory::Result made =
                CompanyFactory::create(Companies::dataFolder(), details);
            QVERIFY2(made.ok, qPrintable(made.message));
            // Nothing at the levels of information or warning may be logged while a company is
            // made. The check for «Paso 1 aplicado» after it shows that the capture was working,
            // so that empty lists mean silence and not a deaf recorder.
            QVERIFY2(log.lines(QtInfoMsg).isEmpty() && log.lines(QtWarningMsg).isEmpty(),
                     qPrintable(log.lines().join('\n')));
            QVERIFY(log.contains(QtDebugMsg, "Paso 1 aplicado"));
        }
        const QString damaged = Companies::databasePath("B33333333");
        // From here on the databases belong to the program that runProgram starts and to the
        // probes.
        Companies::closeMaster();
        QFile garbage(damaged);
        // Dañada was made as a proper company and stays in the list; just its file is replaced by
        // a line of text. The program therefore finds the company and fails on opening its
        // database.
        QVERIFY(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
        garbage.write("Esto ya no es una base de datos.\n");
        garbage.close();
        // Leaves the budget OBRA and the codes P1 and P2 in Obras Soto, which the rows on existing
        // codes, lists and exports count on. It comes last, once the list of companies is closed.
        const Run imported =
            runProgram({"importar", tableFile("obra.bc3"), "--empresa", "B11111111"});
        QVERIFY2(imported.exit == 0, qPrintable(imported.out + imported.err));
    }
};

// The .moc include after this brings in the generated code of the Q_OBJECT class above, which has
// no header of its own.
CUADRIX_CORE_TEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
