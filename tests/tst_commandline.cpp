/*
 * Runs the built cuadrix program as a separate process and checks its exit code, its two output
 * streams and the files it writes. In these tests 0 means done, 1 that the request could not be
 * carried out, and 2 that the arguments were wrong or lacked a decision. The test process and the
 * program meet in the same data folder, where the tests prepare or inspect databases directly. Qt
 * Test calls the slots in the order they are declared, and that order matters: the company made by
 * importWritesIntoTheCompany is the one exportWritesAStoredBudget works on.
 */
#include "coretestmain.h"
#include "databaseprobe.h"

#include "core/data/companies.h"
#include "core/data/companyfactory.h"
#include "core/data/enterprisedao.h"

#include <QDir>
#include <QFile>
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
// The result of one run. An exit of -1 means that the program crashed and so has no exit code of
// its own.
struct Run
{
    int exit = -1;
    QString out;
    QString err;
};

// The program run as a script runs it: no display, its output and exit code.
Run runProgram(const QStringList &arguments)
{
    QProcess p;
    // The child gets a copy of the test's environment, data folder included, without the variables
    // that would lead it to a display. Whatever needs a screen then fails here as it would under a
    // script.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(CUADRIX_BINARY), arguments);
    // waitForFinished is also false when the program cannot be started, so a wrong CUADRIX_BINARY
    // ends the run here and not in a puzzling comparison later.
    if (!p.waitForFinished(60000))
        qFatal("cuadrix %s did not finish", qPrintable(arguments.join(' ')));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

// The program's own data folder under the test's XDG_DATA_HOME.
QString programData()
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/cuadrix";
    QDir().mkpath(folder);
    return folder;
}

// The pages of a PDF file ("/Type /Page", not the page tree's "/Type /Pages").
int pdfPages(const QByteArray &pdf)
{
    // The look-ahead refuses a letter after "Page": "/Type /Page" followed by a line break counts
    // and "/Type /Pages" does not.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![A-Za-z])"));
    // Latin-1 turns each byte into one character, so compressed data in the file cannot upset the
    // decoding, and passing the size keeps a zero byte from ending the text early.
    return int(QString::fromLatin1(pdf.constData(), pdf.size()).count(page));
}

// The title a PDF file gives itself, as Qt's writer writes it: UTF-16, big-endian, in a
// literal string.
QString pdfTitle(const QByteArray &pdf)
{
    // The two bytes after the bracket are the UTF-16 byte order mark. They are part of the key, so
    // the text collected below starts at the first letter. A file without such a title gives an
    // empty string, which fails the comparison in the tests.
    const QByteArray key("/Title (\xfe\xff");
    const int at = pdf.indexOf(key);
    if (at < 0)
        return QString();
    QByteArray text;
    // The title ends at the first bracket that is not escaped. After a backslash the next byte is
    // taken as it is, so "\)" adds a bracket and does not close the title. Bytes are added one by
    // one because the Latin letters of the titles have zero as their high byte.
    for (int i = at + key.size(); i < pdf.size() && pdf.at(i) != ')'; ++i) {
        if (pdf.at(i) == '\\')
            ++i;
        text += pdf.at(i);
    }
    return QTextCodec::codecForName("UTF-16BE")->toUnicode(text);
}
} // namespace

// The members outlive the single tests: the temporary folder keeps the files of all of them until
// the object is destroyed, and m_company is set by the import test for the export test.
class TestCommandLine : public QObject
{
    Q_OBJECT

    QTemporaryDir m_files;
    QString m_company; // the database of the company the import makes

    // Writes over a file of the same name, as happens with "obra.bc3", which two tests fill
    // differently. The file is closed on return, so the program started next finds all the bytes.
    // It returns a path and so reports failure with qFatal, not QVERIFY.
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
        // Five records: the price "x5" stands in the fourth, which is the number the warning must
        // give. The concept with the bad price still counts, hence 2 concepts, and a warning
        // leaves the exit code at 0.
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

        // The same file and the same figures, now as JSON, where the warning's record is a number
        // and not part of a sentence.
        const Run json = runProgram({"leer", "--json", file});
        QCOMPARE(json.exit, 0);
        const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(o.value("conceptos").toInt(), 2);
        QCOMPARE(o.value("descomposiciones").toInt(), 1);
        QCOMPARE(o.value("formato").toString(), QString("FIEBDC-3/2020"));
        QCOMPARE(o.value("avisos").toArray().first().toObject().value("registro").toInt(), 4);
    }

    void whatGoesWrongIsToldWithItsExitCode_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("message");
        // Files that are missing or of another kind give 1, bad arguments give 2. The rows naming
        // company B1, which these tests never create, still expect 2: the arguments have to be
        // judged before the company is looked for.
        QTest::newRow("not a BC3 file")
            << QStringList{"leer", "NOBC3"} << 1 << "no es un archivo FIEBDC-3 (BC3)";
        QTest::newRow("missing file") << QStringList{"leer", "/no/existe.bc3"} << 1
                                      << "No se encuentra el archivo «/no/existe.bc3».";
        QTest::newRow("no file") << QStringList{"leer"} << 2 << "«leer» necesita un archivo";
        QTest::newRow("unknown option") << QStringList{"leer", "--nada", "a.bc3"} << 2 << "nada";
        QTest::newRow("companies take no argument")
            << QStringList{"empresas", "B12345678"} << 2 << "«empresas» no lleva argumentos.";
        QTest::newRow("measurements are printed, not exported")
            << QStringList{"exportar-bc3", "OBRA", "--empresa", "B1", "-o", "a.bc3", "--mediciones"}
            << 2 << "mediciones";
        QTest::newRow("unknown document")
            << QStringList{"pdf", "OBRA",  "--empresa",    "B1",
                           "-o",  "a.pdf", "--documentos", "presupuesto,planos"}
            << 2 << "Documento desconocido «planos»";
        // A lone comma holds no document name, so it must be refused like an empty choice and not
        // print an empty PDF.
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
        // The table cannot know the temporary path, so the file is written here and its path
        // replaces the word NOBC3. value(1) gives an empty string for the row that has only
        // "leer", where plain indexing would be out of range.
        if (arguments.value(1) == "NOBC3")
            arguments[1] = writeFile("texto.bc3", "Esto no es un presupuesto.\n");
        const Run r = runProgram(arguments);
        QCOMPARE(r.exit, exit);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // Errors belong on the error stream alone, so a script reading the output never takes a
        // message for data.
        QVERIFY(r.out.isEmpty());
    }

    void everySubCommandHasHelp_data()
    {
        QTest::addColumn<QString>("command");
        // A new subcommand needs its row here; the list is not taken from the program.
        QTest::newRow("empresas") << "empresas";
        QTest::newRow("leer") << "leer";
        QTest::newRow("importar") << "importar";
        QTest::newRow("exportar-bc3") << "exportar-bc3";
        QTest::newRow("pdf") << "pdf";
        QTest::newRow("comprobar-registros") << "comprobar-registros";
        QTest::newRow("exportar-registros") << "exportar-registros";
    }
    void everySubCommandHasHelp()
    {
        QFETCH(QString, command);
        const Run r = runProgram({command, "--help"});
        QCOMPARE(r.exit, 0);
        QVERIFY2(r.out.startsWith("Uso: cuadrix " + command), qPrintable(r.out));
    }

    void companiesAreListed()
    {
        const QString master = programData() + "/ENTERPRISES.db";
        // Without its master file the program must report no companies. That first run also leaves
        // behind the ENTERPRISES table which the INSERT below writes to.
        QFile::remove(master);
        Run r = runProgram({"empresas"});
        QCOMPARE(r.exit, 0);
        QCOMPARE(r.out, QString("No hay empresas.\n"));
        {
            DatabaseProbe probe(master);
            QVERIFY(probe.exec("INSERT INTO ENTERPRISES (NAME, CIF, DBNAME, PATH) VALUES "
                               "('Reformas Díaz', 'B12345678', 'B12345678', '/datos/B12345678')"));
        }
        r = runProgram({"empresas"});
        QCOMPARE(r.exit, 0);
        // The row's PATH says /datos, but the path listed lies under the program's data folder:
        // the stored PATH is not what is shown.
        QCOMPARE(r.out, "Reformas Díaz\tB12345678\t" + programData() + "/B12345678/B12345678.db\n");
    }

    // The import the window makes: into the company named by its tax code, with the summary;
    // codes the catalogue has need a policy; what cannot be done is told.
    void importWritesIntoTheCompany()
    {
        // Companies works out its folder in this process, so the name must be set before
        // openMaster. Otherwise the company would be created where the program does not look.
        QCoreApplication::setApplicationName("cuadrix"); // the program's data folder
        QVERIFY(Companies::openMaster());
        EnterpriseDAO::Data details;
        details.name = "Reformas Pérez";
        details.cif = "B87654321";
        const CompanyFactory::Result made =
            CompanyFactory::create(Companies::dataFolder(), details);
        QVERIFY2(made.ok, qPrintable(made.message));
        m_company = Companies::databasePath(made.dbName);
        Companies::closeMaster();
        const QString file = writeFile(
            "precios.bc3", "~V|Obras|FIEBDC-3/2020|prueba||ANSI|\r\n~C|MO1|h|Oficial|18.5||1|\r\n"
                           "~C|MT1|ud|Ladrillo|0.25||3|\r\n");
        // The tax code is given in lower case although the company was stored with a capital B,
        // and it must still be found.
        Run r = runProgram({"importar", file, "--empresa", "b87654321"});
        QCOMPARE(r.exit, 0);
        QVERIFY2(r.out.startsWith("«precios.bc3» importado en la empresa Reformas Pérez.\n"),
                 qPrintable(r.out + r.err));
        QVERIFY(r.out.contains("Elementos: 2 nuevos, 0 actualizados, 0 conservados\n"));
        DatabaseProbe probe(Companies::databasePath(made.dbName));
        QCOMPARE(probe.scalar("SELECT COUNT(*) FROM ELEMENT").toInt(), 2);

        // The two codes now exist from the run above, so importing them again without saying what
        // to do is refused with 2. With "mantener" the same file is accepted and both are kept.
        r = runProgram({"importar", file, "--empresa", "B87654321"});
        QCOMPARE(r.exit, 2);
        QVERIFY2(r.err.contains("La empresa ya tiene 2 de los códigos del archivo"),
                 qPrintable(r.err));
        r = runProgram({"importar", file, "--empresa", "B87654321", "--existentes", "mantener"});
        QCOMPARE(r.exit, 0);
        QVERIFY(r.out.contains("Elementos: 0 nuevos, 0 actualizados, 2 conservados\n"));

        r = runProgram({"importar", file, "--empresa", "X00000000"});
        QCOMPARE(r.exit, 1);
        QVERIFY2(r.err.startsWith("No hay ninguna empresa con el C.I.F. «X00000000».\n"),
                 qPrintable(r.err));
        r = runProgram({"importar", writeFile("nada.bc3", "nada\n"), "--empresa", "B87654321"});
        QCOMPARE(r.exit, 1);
        QVERIFY(r.err.contains("no es un archivo FIEBDC-3 (BC3)"));
        // "borrar" is not one of the policies, and the next run names no company. Both are faults
        // in the arguments, so 2 and not 1.
        r = runProgram({"importar", file, "--empresa", "B87654321", "--existentes", "borrar"});
        QCOMPARE(r.exit, 2);
        r = runProgram({"importar", file});
        QCOMPARE(r.exit, 2);
    }

    // A budget imported from the command line goes out again as BC3 from it, and as a PDF.
    void exportWritesAStoredBudget()
    {
        // One unit of work measured as 2 at 18,5, which makes the 37 of the root concept. The code
        // P1 is not among those imported earlier, MO1 and MT1, so no policy is needed. The root
        // OBRA## becomes the budget OBRA.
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
        QVERIFY(bytes.contains("~C|P1|m2|Partida|18.5|"));

        // Printed as the window prints it, without a display.
        const QString printed = m_files.filePath("salida.pdf");
        r = runProgram({"pdf", "OBRA", "--empresa", "B87654321", "-o", printed});
        QCOMPARE(r.exit, 0);
        QCOMPARE(r.out, "PDF guardado en «" + printed + "».\n");
        QVERIFY(fileBytes(printed).startsWith("%PDF"));
        // This run and the next aim at the file already printed. The title read from it further on
        // shows that failing left it as it was.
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
            const int line = probe
                                 .scalar("SELECT ID FROM SALEPROPOSALDATA WHERE "
                                         "SALEDOCUMENT_CODE = 'OBRA' AND ELEMENT_CODE = 'P1'")
                                 .toInt();
            // scalar().toInt() is 0 when no row matches, so this stops the test before
            // measurements are tied to a line that does not exist.
            QVERIFY(line > 0);
            // Position and comment take the same %2, so row 7 is "Tramo 7" at position 7. They are
            // written with SQL to get many rows quickly.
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
        // Printed again now that the 150 rows are stored: it must still be one page with the plain
        // title, since the option and not the data brings the sheets in.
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
        // The names are given in a mixed order. The budget is among them together with
        // --mediciones, so the set takes the title of the measured budget.
        r = runProgram({"pdf", "OBRA", "--empresa", "B87654321", "-o", set, "--documentos",
                        "resumen,cuadro2,mediciones,cuadro1,presupuesto", "--textos", "primera",
                        "--mediciones"});
        QCOMPARE(r.exit, 0);
        QCOMPARE(pdfTitle(fileBytes(set)), QString("Mediciones y presupuesto OBRA"));
        // The measured budget, and the measurements, the two tables and the summary.
        QVERIFY(pdfPages(fileBytes(set)) >= pdfPages(fileBytes(measured)) + 4);

        // The same three failures as for the PDF: unknown budget 1, no output file 2, unknown
        // company 1.
        r = runProgram({"exportar-bc3", "NADA", "--empresa", "B87654321", "-o", target});
        QCOMPARE(r.exit, 1);
        QVERIFY2(r.err.contains("No se encuentra el presupuesto «NADA»."), qPrintable(r.err));
        r = runProgram({"exportar-bc3", "OBRA", "--empresa", "B87654321"});
        QCOMPARE(r.exit, 2);
        r = runProgram({"exportar-bc3", "OBRA", "--empresa", "X1", "-o", target});
        QCOMPARE(r.exit, 1);
    }
};

// The generated moc code follows for the same reason as in any .cpp that defines a Q_OBJECT class:
// it needs the full definition above it.
CUADRIX_CORE_TEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
