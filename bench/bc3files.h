#pragma once

// The BC3 files the benchmarks read and import, generated once into the folder "files" beside
// the benchmarks' executables (build-bench/bench/files) and reused by later runs; each is
// written whole or not at all (QSaveFile), so a run cut short leaves no half file behind:
// - priceDatabase(): a price database of about 80 MB, 100 000 concepts with units, summaries,
//   prices, long texts and 80 000 decompositions of four lines, a quarter of the records
//   spread over several lines, CR-LF, charset 850; and its next edition;
// - measuredBudget(): a budget of 100 chapters of 100 measured lines.

#include <QByteArray>
#include <QChar>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QTextCodec>

#include <cmath>

namespace BenchFiles {
inline QString benchFolder()
{
    const QString folder = QCoreApplication::applicationDirPath() + "/files";
    QDir().mkpath(folder);
    return folder;
}

inline QByteArray encode850(const QString &text)
{
    static QTextCodec *codec = QTextCodec::codecForName("IBM 850");
    return codec->fromUnicode(text);
}

// Edition 2 is the next year's: every simple price 3 % dearer, and one unit of work in ten
// with other yields.
inline QString priceDatabase(int edition = 1)
{
    const QString path =
        benchFolder() + (edition == 1 ? QString("/base-de-precios-320k.bc3")
                                      : QString("/base-de-precios-320k-%1.bc3").arg(edition));
    if (QFile::exists(path))
        return path;
    QSaveFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("~V|Generador de pruebas|FIEBDC-3/2016\\01012026|cuadrix bench||850|Base|1|||\r\n");
    file.write("~K|\\2\\2\\3\\2\\2\\2\\2\\EUR\\|0\\13\\6\\0\\21|\r\n");
    const QString paragraph = QString::fromUtf8(
        "Suministro y colocación de fábrica de ladrillo cerámico, recibido con mortero de "
        "cemento, incluso replanteo, nivelación, aplomado, parte proporcional de mermas, "
        "roturas, humedecido de las piezas, rejuntado y limpieza. Medida la superficie "
        "ejecutada deduciendo huecos mayores de un metro cuadrado, según pliego de condiciones "
        "técnicas y normativa vigente de edificación en la provincia. ");
    // Four concepts in five are units of work made of four of the simple ones before them
    // (every fifth concept): 320 000 composition rows in all, less the first few. Each states
    // the price its breakdown adds up to, to the cent.
    const double dearer = edition == 1 ? 1.0 : 1.03;
    auto simplePrice = [dearer](int i) {
        return std::round((1 + (i % 997) * 0.37) * dearer * 100) / 100;
    };
    for (int i = 0; i < 100000; ++i) {
        const QString code = QString("E%1").arg(i, 6, 10, QChar('0'));
        const bool spread = i % 4 == 0;
        const QString sep = spread ? "\r\n  " : "";
        const bool composed = i % 5 != 0;
        QString d = "~D|" + code + "|" + sep;
        double price = composed ? 0.0 : simplePrice(i);
        for (int p = 0; composed && p < 4 && i / 5 - p >= 0; ++p) {
            const int part = 5 * (i / 5 - p);
            const double yield = (p + 1) * 0.25 + (edition != 1 && i % 10 == 1 ? 0.05 : 0.0);
            d += QString("E%1\\1\\%2\\%3").arg(part, 6, 10, QChar('0')).arg(yield).arg(sep);
            price += std::round(yield * simplePrice(part) * 100) / 100;
        }
        QString c = QString("~C|%1|m2|%2Partida de construcción número %3 con ñ y acentos|%4|"
                            "01012026|%5|\r\n")
                        .arg(code, sep)
                        .arg(i)
                        .arg(price, 0, 'f', 2)
                        .arg(i % 4);
        file.write(encode850(c));
        QString text = paragraph + paragraph.left(100 + i % 200);
        if (spread)
            text.replace(". ", ".\r\n");
        file.write(encode850("~T|" + code + "|" + text + "|\r\n"));
        if (composed)
            file.write(encode850(d + "|\r\n"));
    }
    file.commit();
    return path;
}

inline QString measuredBudget()
{
    const QString path = benchFolder() + "/presupuesto-medido.bc3";
    if (QFile::exists(path))
        return path;
    QSaveFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(
        "~V|Generador|FIEBDC-3/2016|cuadrix bench||850|Obra|2|||\r\n~C|OBRA##||Obra||||\r\n");
    QByteArray root = "~D|OBRA##|";
    for (int c = 0; c < 100; ++c)
        root += "CAP" + QByteArray::number(c) + "#\\1\\1\\";
    file.write(root + "|\r\n");
    for (int c = 0; c < 100; ++c) {
        const QByteArray chapter = "CAP" + QByteArray::number(c);
        file.write("~C|" + chapter + "#||Capitulo " + QByteArray::number(c) + "||||\r\n");
        QByteArray d = "~D|" + chapter + "#|";
        for (int l = 0; l < 100; ++l) {
            const QByteArray item = "P" + QByteArray::number(c * 100 + l);
            d += item + "\\1\\12.5\\";
            file.write("~C|" + item + "|m2|Partida medida|23.45|01012026|0|\r\n");
            file.write("~M|" + chapter + "#\\" + item + "|" + QByteArray::number(c + 1) + "\\" +
                       QByteArray::number(l + 1) +
                       "\\|12.5|\\Planta baja\\2\\2.5\\2.5\\\\"
                       "\\Planta alta\\1\\0\\\\\\|\r\n");
        }
        file.write(d + "|\r\n");
    }
    file.commit();
    return path;
}

// A budget nested `levels` deep: the root holds one concept, which holds the next, down to a
// measured line at the bottom. Marked, every level is a chapter ("N1#"); unmarked, the levels
// are concepts without a unit the file marks nothing of, and only the measurement at the
// bottom tells they are chapters.
inline QString deepNesting(int levels, bool marked)
{
    const QString path =
        benchFolder() +
        QStringLiteral("/anidado-%1-%2.bc3").arg(levels).arg(marked ? "capitulos" : "sin-marcas");
    if (QFile::exists(path))
        return path;
    QSaveFile file(path);
    file.open(QIODevice::WriteOnly);
    const QByteArray mark = marked ? "#" : "";
    auto level = [&](int i) { return "N" + QByteArray::number(i) + mark; };
    file.write("~V|Generador|FIEBDC-3/2020|cuadrix bench||ANSI|Obra|2|||\r\n");
    file.write("~C|R##||Obra anidada|0||0|\r\n~D|R##|" + level(1) + "\\1\\1\\|\r\n");
    for (int i = 1; i <= levels; ++i) {
        file.write("~C|" + level(i) + "||Nivel " + QByteArray::number(i) + "|0||0|\r\n");
        const QByteArray below = i < levels ? level(i + 1) : QByteArray("P");
        file.write("~D|" + level(i) + "|" + below + "\\1\\1\\|\r\n");
    }
    file.write("~C|P|m2|Partida medida|10||0|\r\n~M|" + level(levels) + "\\P|1\\|2||\r\n");
    file.commit();
    return path;
}

// A file of `bytes` record marks and nothing else.
inline QString marksOnly(int bytes)
{
    const QString path = benchFolder() + QStringLiteral("/marcas-%1.bc3").arg(bytes);
    if (QFile::exists(path))
        return path;
    QSaveFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(bytes, '~'));
    file.commit();
    return path;
}

inline QByteArray contents(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}
} // namespace BenchFiles
