#include "coretestmain.h"
#include "databaseprobe.h"

#include "core/data/schema.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace cuadrix::test;

namespace {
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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(CUADRIX_BINARY), arguments);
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
} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

    QTemporaryDir m_files;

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
    }

    void whatGoesWrongIsToldWithItsExitCode_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a BC3 file")
            << QStringList{"leer", "NOBC3"} << 1 << "no es un archivo FIEBDC-3 (BC3)";
        QTest::newRow("missing file") << QStringList{"leer", "/no/existe.bc3"} << 1
                                      << "No se encuentra el archivo «/no/existe.bc3».";
        QTest::newRow("no file") << QStringList{"leer"} << 2 << "«leer» necesita un archivo";
        QTest::newRow("unknown option") << QStringList{"leer", "--nada", "a.bc3"} << 2 << "nada";
        QTest::newRow("companies take no argument")
            << QStringList{"empresas", "B12345678"} << 2 << "«empresas» no lleva argumentos.";
    }
    void whatGoesWrongIsToldWithItsExitCode()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exit);
        QFETCH(QString, message);
        if (arguments.value(1) == "NOBC3")
            arguments[1] = writeFile("texto.bc3", "Esto no es un presupuesto.\n");
        const Run r = runProgram(arguments);
        QCOMPARE(r.exit, exit);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
    }

    void everySubCommandHasHelp_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("empresas") << "empresas";
        QTest::newRow("leer") << "leer";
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
        QCOMPARE(r.out, "Reformas Díaz\tB12345678\t" + programData() + "/B12345678/B12345678.db\n");
    }
};

CUADRIX_CORE_TEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
