#pragma once

// BC3 files the tests write for themselves, so a test needs no file from outside the checkout.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>

namespace TestFiles {

// The folder of real BC3 files written by other programs, beside the checkout when there is one
// (a clean clone has none).
inline QString samplesDir()
{
    return QStringLiteral(CUADRIX_SOURCE_DIR) + QStringLiteral("/../shared/bc3-samples");
}

// A test's rows, one per sample file in the column "file"; one row "none" with an empty name
// when there are none, for the test to skip.
inline void addSampleRows()
{
    QTest::addColumn<QString>("file");
    const QStringList files =
        QDir(samplesDir()).entryList({QStringLiteral("*.bc3")}, QDir::Files, QDir::Name);
    for (const QString &f : files)
        QTest::newRow(qPrintable(f)) << f;
    if (files.isEmpty())
        QTest::newRow("none") << QString();
}

// A budget of `chapters` chapters of `perChapter` measured units of work, each made of an hour
// of labour, a material and a machine (shared by the units), with a long text; prices to the
// cent, the units' prices the sum of their parts. Written as `name` into `folder`; its path,
// empty when it cannot be written.
inline QString budget(const QString &folder, const QString &name, int chapters, int perChapter)
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    QByteArray out;
    out += "~V|cuadrix pruebas|FIEBDC-3/2020|cuadrix||ANSI|Obra de pruebas|2|||\r\n";
    out += "~K|\\2\\2\\3\\2\\2\\2\\2\\EUR\\|0\\13\\6\\0\\21|\r\n";
    out += "~C|OBRA##||Obra de pruebas " + name.toLatin1() + "||||0|\r\n";
    QByteArray root = "~D|OBRA##|";
    for (int c = 1; c <= chapters; ++c)
        root += "CAP" + QByteArray::number(c) + "#\\1\\1\\";
    out += root + "|\r\n";
    // The parts: labour by the hour, one material per line position, three machines.
    auto labourPrice = [](int i) { return 18.5 + i; };
    auto materialPrice = [](int l) { return 3.25 + 0.75 * l; };
    auto machinePrice = [](int m) { return 40.0 + 5 * m; };
    for (int i = 1; i <= 3; ++i)
        out += "~C|MO" + QByteArray::number(i) + "|h|Oficial de " + QByteArray::number(i) + "a|" +
               QByteArray::number(labourPrice(i), 'f', 2) + "|01012026|1|\r\n";
    for (int l = 1; l <= perChapter; ++l)
        out += "~C|MT" + QByteArray::number(l) + "|u|Material " + QByteArray::number(l) + "|" +
               QByteArray::number(materialPrice(l), 'f', 2) + "|01012026|3|\r\n";
    for (int m = 1; m <= 3; ++m)
        out += "~C|MQ" + QByteArray::number(m) + "|h|Maquina " + QByteArray::number(m) + "|" +
               QByteArray::number(machinePrice(m), 'f', 2) + "|01012026|2|\r\n";
    for (int c = 1; c <= chapters; ++c) {
        const QByteArray chapter = "CAP" + QByteArray::number(c);
        out += "~C|" + chapter + "#||Capitulo " + QByteArray::number(c) + "||||0|\r\n";
        QByteArray lines = "~D|" + chapter + "#|";
        for (int l = 1; l <= perChapter; ++l) {
            const QByteArray unit = "U" + QByteArray::number(c) + "." + QByteArray::number(l);
            const double length = 1 + 0.5 * l;
            const double quantity = 2 * length * 2.5;
            lines += unit + "\\1\\" + QByteArray::number(quantity) + "\\";
            const int labour = 1 + (c + l) % 3;
            const int machine = 1 + l % 3;
            // Yields: half an hour, 1.05 units, a tenth of an hour.
            const double price = qRound(0.5 * labourPrice(labour) * 100) / 100.0 +
                                 qRound(1.05 * materialPrice(l) * 100) / 100.0 +
                                 qRound(0.1 * machinePrice(machine) * 100) / 100.0;
            out += "~C|" + unit + "|m2|Partida " + QByteArray::number(c) + "." +
                   QByteArray::number(l) + "|" + QByteArray::number(price, 'f', 2) +
                   "|01012026|0|\r\n";
            out += "~T|" + unit + "|Ejecucion de la partida " + unit +
                   " con sus materiales, medios auxiliares y limpieza.|\r\n";
            out += "~D|" + unit + "|MO" + QByteArray::number(labour) + "\\1\\0.5\\MT" +
                   QByteArray::number(l) + "\\1\\1.05\\MQ" + QByteArray::number(machine) +
                   "\\1\\0.1\\|\r\n";
            out += "~M|" + chapter + "#\\" + unit + "|" + QByteArray::number(c) + "\\" +
                   QByteArray::number(l) + "\\|" + QByteArray::number(quantity) +
                   "|\\Planta baja\\2\\" + QByteArray::number(length) + "\\2.5\\\\|\r\n";
        }
        out += lines + "|\r\n";
    }
    if (file.write(out) != out.size())
        return QString();
    return path;
}

// A price database (written as "base.bc3" into `folder`; its path) with sub-chapters, a unit in two
// chapters, a chapter no other holds and a basic price that only a decomposition names.
inline QString priceDatabase(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("base.bc3"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    const QByteArray text = "~V||FIEBDC-3/2020|pruebas||ANSI||1|||\r\n"
                            "~C|BASE##||Base de precios de pruebas||||0|\r\n"
                            "~D|BASE##|A#\\1\\1\\B#\\1\\1\\|\r\n"
                            "~C|A#||Albanileria||||0|\r\n"
                            "~D|A#|A1#\\1\\1\\A2#\\1\\1\\|\r\n"
                            "~C|A1#||Fabricas||||0|\r\n"
                            "~D|A1#|U1\\1\\1\\U2\\1\\1\\|\r\n"
                            "~C|A2#||Tabiques||||0|\r\n"
                            "~D|A2#|U3\\1\\1\\U2\\1\\1\\|\r\n"
                            "~C|B#||Cubiertas||||0|\r\n"
                            "~D|B#|U4\\1\\1\\|\r\n"
                            "~C|S#||Suelta||||0|\r\n"
                            "~D|S#|U5\\1\\1\\|\r\n"
                            "~C|U1|m2|Fabrica de ladrillo|20.50|01012026|0|\r\n"
                            "~T|U1|Fabrica de ladrillo macizo recibido con mortero.|\r\n"
                            "~D|U1|P1\\1\\10\\|\r\n"
                            "~C|U2|m2|Tabique|12.00|01012026|0|\r\n"
                            "~C|U3|m2|Trasdosado|15.25|01012026|0|\r\n"
                            "~C|U4|m2|Teja|30.00|01012026|0|\r\n"
                            "~C|U5|u|Suelta|1.00|01012026|0|\r\n"
                            "~C|P1|u|Ladrillo|2.05|01012026|3|\r\n";
    return file.write(text) == text.size() ? path : QString();
}
} // namespace TestFiles
