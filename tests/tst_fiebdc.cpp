/*
 * Feeds BC3 text to the FIEBDC reader and compares the Budget it fills with known values, from
 * single helpers such as dates and codes up to whole files. Bytes in memory go through readText
 * and readBytes, files on disk through read, which takes them in blocks; describe turns a Budget
 * into lines of text so that the two ways can be compared. The reader fills the Budget it was
 * given by pointer, so the Budget has to outlive the reading. Broken records are expected to end
 * in warnings and a finished read, while bytes that are not a budget at all end in a failure with
 * a message.
 */
#include "bc3fixtures.h"
#include "coretestmain.h"

#include "core/fiebdc/fiebdc.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextCodec>
#include <cmath>
#include <cstring>

using namespace cuadrix::test;

namespace {
// The name given to the reader is a label, since the bytes come from memory; it ends up in the
// budget's fileName. Both pointers may be left null when a test does not need the outcome or the
// message.
Budget readText(const QByteArray &bytes, FIEBDC::Result *result = nullptr, QString *error = nullptr)
{
    Budget b;
    FIEBDC reader(QString("memoria.bc3"), &b);
    const FIEBDC::Result r = reader.readBytes(bytes, error);
    if (result)
        *result = r;
    return b;
}

// Everything a read gave, as lines of text that two reads can be compared by.
QStringList describe(const Budget &b)
{
    QStringList lines;
    for (const Budget::Concept &c : b.concepts) {
        QStringList prices;
        // Four decimals are enough to tell two reads apart here; exact bits are compared in
        // numbersReadAsQtReadsThem.
        for (double p : c.prices)
            prices << QString::number(p, 'f', 4);
        QStringList parts;
        for (const Budget::Decomposition &d : c.decomposition)
            parts << QString("%1*%2*%3*%4")
                         .arg(d.code)
                         .arg(d.factor)
                         .arg(d.yield)
                         .arg(d.percentageCodes.join(';'));
        // Dates are not among these fields, so a difference in them does not show in a comparison
        // of two reads.
        lines << QStringList{c.code,
                             c.aliases.join(','),
                             c.unit,
                             c.summary,
                             prices.join(','),
                             c.type,
                             c.text,
                             parts.join(','),
                             QString::number(c.chapter),
                             QString::number(c.root)}
                     .join('|');
    }
    // Concepts are sorted so that the order in which the container gives them does not matter.
    // Measurements and warnings are added after the sort, so their order still counts.
    lines.sort();
    for (const Budget::Measurement &m : b.measurements)
        lines << QString("M %1 %2 %3 %4").arg(m.parent, m.child).arg(m.total).arg(m.lines.size());
    for (const Budget::Warning &w : b.warnings)
        lines << QString("W %1 %2").arg(w.record).arg(w.message);
    lines << b.header.owner + b.header.format + b.header.charset << b.root;
    return lines;
}

// A small budget of our own, with the cases a reader must take in its stride.
const char ownFile[] =
    "~V|Obras Díaz|FIEBDC-3/2004\\15032004|cuadrix||ANSI|Prueba|2|||\r\n"
    "~K|\\2\\2\\3\\2\\2\\2\\2\\EUR\\|0\\13\\6\\0\\21|\r\n"
    "~T|E01|Texto que llega antes\r\nque su concepto.|\r\n"
    "~C|0##|ud|Presupuesto de prueba|1000|011004|0|\r\n"
    "~C|C01#\\CAP-A|ud|Capítulo uno|100.5\\110.25|0104\\0205|0|\r\n"
    "~D|0##|C01\\1\\1\\|\r\n"
    "~C|E01\\ALIAS1|m2|Fábrica|25.5|150399|3|\r\n"
    "~C|E02|h|Peón|18|010120|1|\r\n"
    "~C|%MA|%|Medios auxiliares|0|010120|0|\r\n"
    "~D|C01#|E01\\1\\4\\|E01\\1\\4\\\\E02\\2\\0.5\\\\%MA\\\\0.03\\MO;MT\\|\r\n"
    "~Y|C01|E03\\\\2\\|\r\n"
    "~C|E03|ud|Tornillo|0.1||M|\r\n"
    "~M|C01#\\E01|1\\1\\|4|\\Muro norte\\2\\\\\\\\\\Hueco\\\\1.5\\\\\\|etq-1|\r\n";
} // namespace

// Qt Test runs a slot ending in _data once to build a table, then runs the slot of the same name
// for each row. QFETCH finds a column by its name and needs the very type given to addColumn, so a
// change in one has to be made in the other.
class TestFiebdc : public QObject
{
    Q_OBJECT

private slots:
    void cleaning_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("clean");
        // Blanks before a "~" or a "|" go, line end included: the space, CR-LF and space before
        // "~B" vanish, and so do the space and tab between the two bars, which leaves an empty
        // field.
        QTest::newRow("runs before marks") << "A \r\n ~B| \t|C"
                                           << "A~B||C";
        QTest::newRow("a lone line feed stays") << "A\n~B"
                                                << "A\n~B";
        QTest::newRow("spaces after a separator stay") << "~V| A"
                                                       << "~V| A";
        QTest::newRow("a backslash is not a mark") << "A \\B"
                                                   << "A \\B";
        // A run is made of spaces, tabs and CR-LF pairs. The first carriage return is not part of
        // a pair, so it stops the run and stays.
        QTest::newRow("carriage return before a pair") << "A\r\r\n~B"
                                                       << "A\r~B";
    }
    void cleaning()
    {
        QFETCH(QString, text);
        QFETCH(QString, clean);
        // The cleaning works on the text alone, so the reader needs no budget here.
        FIEBDC reader(QString(), nullptr);
        QCOMPARE(reader.eraseControlCharacters(text), clean);
    }

    // The bulk path cuts and cleans fields as the two expressions followed by a split do.
    void theBulkPathCleansAsTheExpressions()
    {
        FIEBDC reader(QString(), nullptr);
        // The seed is fixed, so a round that fails can be repeated.
        QRandomGenerator random(20261220);
        // Marks and blanks outnumber the plain letters, so that runs of blanks next to marks come
        // up often. Line ends go in as whole CR-LF pairs.
        const QStringList pieces = {"a", "b", " ", "\t", "\r\n", "~", "|", "\\", "x y", "\r\n\r\n"};
        for (int round = 0; round < 3000; ++round) {
            QString text;
            const int length = random.bounded(1, 30);
            for (int i = 0; i < length; ++i)
                text += pieces.at(random.bounded(pieces.size()));
            text += "~"; // the end of a file is not a mark; close the last record
            const QString clean = reader.eraseControlCharacters(text);
            QVector<QStringList> expected;
            const QStringList records = clean.split('~');
            // The piece before the first "~" is not a record, and the piece after the closing one
            // is empty. "a~b|c~" splits into "a", "b|c" and "", and just the middle one is
            // expected.
            for (int r = 1; r < records.size() - 1; ++r)
                expected << records.at(r).split('|');
            // The pieces are plain ASCII, so turning them into Latin-1 bytes loses nothing.
            QVector<QStringList> actual = FIEBDC::splitRecords(text.toLatin1());
            if (!actual.isEmpty())
                actual.removeLast(); // the empty record after the closing mark
            QCOMPARE(actual, expected);
        }
    }

    void thePatternTable()
    {
        FIEBDC reader(QString(), nullptr);
        // The count is pinned, so a pattern added to the table or taken out of it needs a change
        // here.
        QCOMPARE(reader.patternTable().size(), 18);
        for (const QRegularExpression &e : reader.patternTable())
            QVERIFY2(e.isValid(), qPrintable(e.pattern()));
        // A name that is not in the table would give an empty pattern, which matches any text; the
        // second check below would then fail.
        const QRegularExpression open = reader.patternTable().value("start_noend_backslash");
        QVERIFY(open.match("\\abc").hasMatch());
        QVERIFY(!open.match("\\abc\\").hasMatch());
        // The match works in reverse: a code with a dash matches and is refused by it, while one
        // with Ñ, a dot and the signs does not match.
        QVERIFY(reader.patternTable().value("valid_code").match("A-B").hasMatch());
        QVERIFY(!reader.patternTable()
                     .value("valid_code")
                     .match(QString::fromUtf8("AÑ.$#%&_9"))
                     .hasMatch());
    }

    // Records of types the reader does not read are kept as they are and told in the log once
    // per type, with how many; records without a type or with nothing after it are only
    // counted.
    void recordTypes()
    {
        LogCapture log;
        // Numbered from 1: the header, X with two fields, two records without a type, X with one
        // field, L, and an X with nothing in it. That makes X count 3 times in the log, at 2, 5
        // and 7, though the last one is not kept.
        const Budget b = readText("~V|x|FIEBDC-3/2020|||ANSI|||||\r\n~X|a|b|\r\n~~~X|c|\r\n"
                                  "~L|p|\r\n~X||\r\n");
        QCOMPARE(b.fileName, QString("memoria.bc3"));
        QCOMPARE(log.lines().filter("Unknown record type:").size(), 2);
        QVERIFY(log.contains("Unknown record type: \"X\" in 3 records"));
        QVERIFY(log.contains("Unknown record type: \"L\" in 1 records"));
        QVERIFY(log.contains("Records without a type: 2"));
        QCOMPARE(b.others.size(), 3); // "~X||" holds nothing to keep
        QCOMPARE(b.others.first().number, 2);
        QCOMPARE(b.others.first().type, QString("X"));
        // The type is stored apart from the fields, and the bar that closes the record leaves an
        // empty last field.
        QCOMPARE(b.others.first().fields, QStringList({"a", "b", ""}));
        QCOMPARE(b.others.at(2).type, QString("L"));
    }

    void theHeaderRecord()
    {
        FIEBDC reader(QString(), nullptr);
        LogCapture log;
        // Only the version is required: a header that ends after it, or after the program,
        // is whole.
        for (const char *header : {"V|a|FIEBDC-3/98", "V|a|FIEBDC-3/2002|Programa|",
                                   "V||FIEBDC-3/2016|p||ANSI||2||||"}) {
            // The log is emptied for each header, so a warning from one cannot be blamed on the
            // next.
            log.clear();
            reader.parseV(QString(header).split('|'));
            // Piece 0 is the record's type, so the version is piece 2 of the split.
            QCOMPARE(reader.currentFormat(), QString(header).split('|').at(2));
            QVERIFY2(!log.contains(QtWarningMsg, "'V'"), header);
        }
        log.clear();
        reader.parseV(QString("V|a||c").split('|'));
        QVERIFY(log.contains(QtWarningMsg, "'V' record without the format's version:"));
        // The same reader took FIEBDC-3/2016 from the last header of the loop, and a header with
        // an empty version does not leave the format blank.
        QCOMPARE(reader.currentFormat(), QString("FIEBDC-3/2016"));
        log.clear();
        // The field holds two values: the version, whose leading space is trimmed, and after the
        // backslash its date, 15032004, read as 15 March 2004.
        reader.parseV(QString("V|a| FIEBDC-3/2004\\15032004 |c|d|e|f|g|h|i").split('|'));
        QCOMPARE(reader.currentFormat(), QString("FIEBDC-3/2004"));
        QVERIFY(log.contains("File format set to: \"FIEBDC-3/2004\""));
        QVERIFY(log.contains("Parsed version date: QDate(\"2004-03-15\")"));
    }

    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("ddmmyyyy") << "15032004" << QDate(2004, 3, 15);
        // An odd length means a leading zero was lost: 1032004 is taken as 01032004, the first of
        // March.
        QTest::newRow("odd length") << "1032004" << QDate(2004, 3, 1);
        QTest::newRow("ddmmyy 99") << "150399" << QDate(1999, 3, 15);
        QTest::newRow("ddmmyy 05") << "150305" << QDate(2005, 3, 15);
        // Four digits are month and year, and the day is then the first.
        QTest::newRow("mmyy") << "0380" << QDate(1980, 3, 1);
        // Two-digit years turn at 80: 79 gives 2079 and 80 gives 1980, just as 05 gives 2005 and
        // 99 gives 1999 above.
        QTest::newRow("yy 79") << "79" << QDate(2079, 1, 1);
        QTest::newRow("yy 80") << "80" << QDate(1980, 1, 1);
        // Padded to 0401 and read as month and year, so the 4 is April and not a day.
        QTest::newRow("april 2001") << "401" << QDate(2001, 4, 1);
        // A day the calendar does not have gives a null date, not one moved on into March.
        QTest::newRow("no such day") << "31022005" << QDate();
        QTest::newRow("nine digits") << "150320041" << QDate();
        QTest::newRow("empty") << "" << QDate();
        QTest::newRow("letters") << "1503ab" << QDate();
    }
    void dates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        FIEBDC reader(QString(), nullptr);
        QCOMPARE(reader.parseDate(text), date);
    }

    void codes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ABC123") << "ABC123" << true;
        QTest::newRow("lower case") << "abc" << false;
        QTest::newRow("dash") << "AB-1" << false;
        // validateCode is stricter than the "valid_code" pattern, which lets Ñ through.
        QTest::newRow("enye") << QString::fromUtf8("AÑO") << false;
        QTest::newRow("empty") << "" << false;
    }
    void codes()
    {
        QFETCH(QString, code);
        QFETCH(bool, valid);
        FIEBDC reader(QString(), nullptr);
        QCOMPARE(reader.validateCode(code), valid);
    }

    void everyRecordOfAFileOfOurs()
    {
        // The text is UTF-8 in this source and has to be written in the charset its header
        // declares: ANSI is read as Windows-1252.
        QTextCodec *cp1252 = QTextCodec::codecForName("windows-1252");
        FIEBDC::Result result;
        const Budget b = readText(cp1252->fromUnicode(QString::fromUtf8(ownFile)), &result);
        QCOMPARE(result, FIEBDC::Result::Read);
        QCOMPARE(b.header.owner, QString::fromUtf8("Obras Díaz"));
        QCOMPARE(b.header.format, QString("FIEBDC-3/2004"));
        QCOMPARE(b.header.formatDate, QDate(2004, 3, 15));
        QCOMPARE(b.header.charset, QString("ANSI"));
        QCOMPARE(b.header.informationType, QString("2"));
        QVERIFY(b.settings.present);
        QCOMPARE(b.settings.percentages, QStringList({"0", "13", "6", "0", "21"}));
        // The field starts with a backslash, so index 0 is the empty piece before it, and index 3
        // is the third number, the 3.
        QCOMPARE(b.settings.decimals.at(3), QString("3"));

        // The marks after a code are not part of it: "0##" is stored as "0" and is the root, and
        // "C01#" is stored as "C01" and is a chapter.
        QCOMPARE(b.root, QString("0"));
        QVERIFY(b.concepts.value("0").root);
        const Budget::Concept chapter = b.concepts.value("C01");
        QVERIFY(chapter.chapter);
        QCOMPARE(chapter.aliases, QStringList{"CAP-A"});
        QCOMPARE(chapter.summary, QString::fromUtf8("Capítulo uno"));
        QCOMPARE(chapter.prices, QVector<double>({100.5, 110.25}));
        // One date for each price, in the same order: 0104 is January 2004 and 0205 is February
        // 2005.
        QCOMPARE(chapter.dates, QVector<QDate>({QDate(2004, 1, 1), QDate(2005, 2, 1)}));
        // Field 3 with percentage codes is read, and the Y record adds a line.
        QCOMPARE(chapter.decomposition.size(), 4);
        QCOMPARE(chapter.decomposition.at(1).code, QString("E02"));
        QCOMPARE(chapter.decomposition.at(1).factor, 2.0);
        QCOMPARE(chapter.decomposition.at(1).yield, 0.5);
        QCOMPARE(chapter.decomposition.at(2).code, QString("%MA"));
        // The factor of %MA is empty in the file, and an empty factor counts as 1.
        QCOMPARE(chapter.decomposition.at(2).factor, 1.0);
        QCOMPARE(chapter.decomposition.at(2).yield, 0.03);
        QCOMPARE(chapter.decomposition.at(2).percentageCodes, QStringList({"MO", "MT"}));
        QCOMPARE(chapter.decomposition.at(3).code, QString("E03"));
        QCOMPARE(chapter.decomposition.at(3).yield, 2.0);
        QCOMPARE(b.concepts.value("0").decomposition.first().code, QString("C01"));

        const Budget::Concept wall = b.concepts.value("E01");
        QVERIFY(wall.defined);
        // The T record comes before the C record of the same code, so the concept has to keep its
        // text when the C record fills in the rest. The line break inside the text stays.
        QCOMPARE(wall.text, QString("Texto que llega antes\r\nque su concepto."));
        QCOMPARE(wall.summary, QString::fromUtf8("Fábrica"));
        QCOMPARE(wall.dates.first(), QDate(1999, 3, 15));
        QCOMPARE(wall.type, QString("3"));
        QCOMPARE(b.concepts.value("E02").summary, QString::fromUtf8("Peón"));
        QCOMPARE(b.concepts.value("E03").type, QString("M")); // letters in the type field

        QCOMPARE(b.measurements.size(), 1);
        const Budget::Measurement m = b.measurements.first();
        QCOMPARE(m.parent, QString("C01"));
        QCOMPARE(m.child, QString("E01"));
        // The backslash that closes the position adds no third number.
        QCOMPARE(m.position, QVector<int>({1, 1}));
        QCOMPARE(m.total, 4.0);
        QCOMPARE(m.label, QString("etq-1"));
        // Each line takes six sub-fields. Of the four empty ones after the "2", three are the
        // length, width and height of the first line, and the fourth is the type of "Hueco".
        QCOMPARE(m.lines.size(), 2);
        QCOMPARE(m.lines.at(0).comment, QString("Muro norte"));
        QCOMPARE(m.lines.at(0).units, QString("2"));
        QVERIFY(m.lines.at(0).length.isEmpty());
        QCOMPARE(m.lines.at(1).length, QString("1.5"));
        QVERIFY(b.warnings.isEmpty());
    }

    // The lines of a measurement: six sub-fields each, the comment as the file gives it, the
    // others trimmed; ~N adds its lines to the measurement it names.
    void measurementLines_data()
    {
        QTest::addColumn<QByteArray>("records");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("lines"); // "record: type|comment|units|length|width|height"
        QTest::newRow("six sub-fields a line")
            << QByteArray("~M|C\\E|1\\|4|\\Muro\\2\\\\\\\\\\Hueco\\\\1.5\\\\\\|") << 4.0
            << QString() << QStringList{"2: |Muro|2|||", "2: |Hueco||1.5||"};
        // The file stops at the length of "Hueco", and the sub-fields not given read as empty. The
        // line is kept.
        QTest::newRow("a last line without its empty sub-fields")
            << QByteArray("~M|C\\E|1\\|6|\\Muro\\2\\3\\\\\\\\Hueco\\-1\\2|") << 6.0 << QString()
            << QStringList{"2: |Muro|2|3||", "2: |Hueco|-1|2||"};
        // The spaces before and inside the comment survive, while " 2 " in the units becomes "2".
        QTest::newRow("a comment as it is, with its BIM identifiers")
            << QByteArray("~M|C\\E|1\\|2|\\ Pilar  P1 #3f2a;3f2b\\ 2 \\\\\\\\|") << 2.0 << QString()
            << QStringList{"2: | Pilar  P1 #3f2a;3f2b|2|||"};
        // The third line has a type and nothing else, and it is still a line. The empty piece
        // after the last backslash does not start a fourth.
        QTest::newRow("subtotals and an expression")
            << QByteArray("~M|C\\E|1\\|0.52|3\\p*a^2/4*b\\0.3\\2\\\\\\\\\\0.4\\3\\\\\\"
                          "1\\\\\\\\\\\\|")
            << 0.52 << QString()
            << QStringList{"2: 3|p*a^2/4*b|0.3|2||", "2: ||0.4|3||", "2: 1|||||"};
        // The totals add up, 2 + 3 = 5, and each line keeps the number of the record it came from,
        // 2 for ~M and 3 for ~N.
        QTest::newRow("~N adds lines")
            << QByteArray("~M|C\\E|1\\|2|\\Uno\\2\\\\\\\\|\r\n~N|C\\E|1\\|3|\\Dos\\3\\\\\\\\|")
            << 5.0 << QString() << QStringList{"2: |Uno|2|||", "3: |Dos|3|||"};
        // The field of lines is empty and the label is the one after it, so "01" must not be read
        // as a line.
        QTest::newRow("a label alone")
            << QByteArray("~M|R\\C|1\\|1||01|") << 1.0 << "01" << QStringList();
        QTest::newRow("a total alone")
            << QByteArray("~M|R\\C|1\\|7.5|") << 7.5 << QString() << QStringList();
    }
    void measurementLines()
    {
        QFETCH(QByteArray, records);
        QFETCH(double, total);
        QFETCH(QString, label);
        QFETCH(QStringList, lines);
        // The header is record 1, which makes the measurement record 2.
        const Budget b = readText("~V|a|FIEBDC-3/2020|b||ANSI|\r\n" + records + "\r\n");
        QCOMPARE(b.measurements.size(), 1);
        const Budget::Measurement &m = b.measurements.first();
        QCOMPARE(m.total, total);
        QCOMPARE(m.label, label);
        QCOMPARE(m.record, 2);
        QStringList read;
        for (const Budget::MeasureLine &l : m.lines)
            read << QString("%1: %2").arg(l.record).arg(
                QStringList{l.type, l.comment, l.units, l.length, l.width, l.height}.join('|'));
        QCOMPARE(read, lines);
        QVERIFY(b.warnings.isEmpty());
    }

    void lineEndsOfEveryKind_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The price of A stands on a line of its own after some spaces, so both the line end and
        // the blanks have to go before the number is read.
        const QByteArray crlf =
            "~V||FIEBDC-3/2004|||ANSI|\r\n~C|A|m|Uno|\r\n   1.5|\r\n~C|B|m|Dos|2|\r\n";
        QByteArray lf = crlf;
        lf.replace("\r\n", "\n");
        QByteArray cr = crlf;
        cr.replace("\r\n", "\r");
        QTest::newRow("CR-LF") << crlf;
        QTest::newRow("LF") << lf;
        QTest::newRow("CR") << cr;
        // The length is given because the text holds a NUL, where the constructor would otherwise
        // stop. The reader drops that NUL, and the two end marks at the end neither make a record
        // nor cause a warning.
        QTest::newRow("NUL and end mark")
            << QByteArray(crlf).replace("Dos", QByteArray("D\0os", 4)) + "\x1a\x1a";
    }
    void lineEndsOfEveryKind()
    {
        QFETCH(QByteArray, bytes);
        const Budget b = readText(bytes);
        QCOMPARE(b.concepts.size(), 2);
        QCOMPARE(b.concepts.value("A").prices, QVector<double>{1.5}); // a record over two lines
        QCOMPARE(b.concepts.value("B").summary, QString("Dos"));
        QVERIFY(b.warnings.isEmpty());
    }

    void theThreeCharsets_data()
    {
        QTest::addColumn<QString>("declared");
        QTest::addColumn<QByteArray>("codec");
        QTest::newRow("ANSI") << "ANSI" << QByteArray("windows-1252");
        QTest::newRow("850") << "850" << QByteArray("IBM 850");
        QTest::newRow("437") << "437" << QByteArray("IBM 850"); // ñ and á are alike in 437
        // Bytes that are valid UTF-8 are read as UTF-8, whatever the header declares.
        QTest::newRow("UTF-8 declared ANSI") << "ANSI" << QByteArray("UTF-8");
        // With no charset in the header, the text is read as code page 850.
        QTest::newRow("nothing declared") << "" << QByteArray("IBM 850");
    }
    void theThreeCharsets()
    {
        QFETCH(QString, declared);
        QFETCH(QByteArray, codec);
        const QString text =
            QString::fromUtf8("~V||FIEBDC-3/2004|||%1|\r\n~C|A|m|Año de la señal: cañería|1|\r\n")
                .arg(declared);
        // codecForName gives null for a codec that Qt does not have, so each row must name one
        // that it does.
        const Budget b = readText(QTextCodec::codecForName(codec)->fromUnicode(text));
        QCOMPARE(b.concepts.value("A").summary, QString::fromUtf8("Año de la señal: cañería"));
    }

    void cancelHalfWay()
    {
        QByteArray bytes = "~V||FIEBDC-3/2004|||ANSI|\r\n";
        // There have to be enough records for the progress to be told at least twice before the
        // end; otherwise cancel would not be called and the read would finish.
        for (int i = 0; i < 10000; ++i)
            bytes += "~C|E" + QByteArray::number(i) + "|m|Elemento|1|\r\n";
        Budget b;
        FIEBDC reader(QString(), &b);
        QVector<qint64> seen;
        // The callback runs inside readBytes, so cancel is called while the reader is at work. The
        // concepts read up to then stay in the budget.
        reader.setProgress([&](qint64 done, qint64 total) {
            seen << done;
            QCOMPARE(total, qint64(bytes.size()));
            if (seen.size() == 2)
                reader.cancel();
        });
        QCOMPARE(reader.readBytes(bytes), FIEBDC::Result::Cancelled);
        QVERIFY(b.concepts.size() > 0 && b.concepts.size() < 10000);
        QVERIFY(seen.at(0) < seen.at(1));
    }

    // A file is read a block at a time: records, characters of several bytes and fields
    // longer than a block that cross from one block to the next come out as when the file
    // is read whole.
    void blocksOfAnySize_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("block");
        // 17 bytes repeated 400 times make 6800, several times the largest block used below.
        const QByteArray longText =
            "~T|E02|" + QByteArray("Texto muy largo. ").repeated(400) + "|\r\n";
        QByteArray utf8 = QString::fromUtf8("~V|Año|FIEBDC-3/2004|x||ANSI|||||\r\n").toUtf8();
        for (int i = 0; i < 30; ++i)
            utf8 += QString::fromUtf8("~C|Ñ%1|m|Niño y cañón %1|1||0|\r\n").arg(i).toUtf8();
        // A block of 1 cuts each two-byte letter in half, and 2 or 7 cut some of them at changing
        // places. 1000 holds many short records, with one cut at its end.
        for (qint64 block : {1, 2, 7, 64, 1000}) {
            QTest::newRow(qPrintable(QString("propio, %1").arg(block)))
                << QByteArray(ownFile) + longText << block;
            QTest::newRow(qPrintable(QString("utf-8, %1").arg(block))) << utf8 << block;
            QTest::newRow(qPrintable(QString("basura delante, %1").arg(block)))
                << QByteArray("\x1a\0 sin registro ").repeated(50) + QByteArray(ownFile) << block;
        }
    }
    void blocksOfAnySize()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, block);
        QTemporaryDir dir;
        const QString path = dir.filePath("bloques.bc3");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing writes out what is still buffered, so the reader finds the whole file on disk.
        file.close();
        Budget whole = readText(bytes);
        Budget inBlocks;
        FIEBDC reader(path, &inBlocks);
        // The block size has to be set before read, which is what uses it.
        reader.setBlockSize(block);
        QCOMPARE(reader.read(), FIEBDC::Result::Read);
        // Two empty budgets would also compare as equal, so this makes sure that something was
        // read.
        QVERIFY(whole.concepts.size() > 1);
        QCOMPARE(describe(inBlocks), describe(whole));
    }

    void malformedInputIsToldNotFatal_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("concepts");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<int>("record");
        QTest::newRow("missing fields")
            << QByteArray("~V|\r\n~C|A\r\n~C||m|x|\r\n") << 1 << "registro C sin código" << 3;
        QTest::newRow("broken number") << QByteArray("~V||||||\r\n~C|A|m|x|1,2.3|\r\n") << 1
                                       << "número no válido «1,2.3»" << 2;
        // The child that no record defines still gets a concept, hence 2. Its warning carries
        // record 0, as it does not belong to any one record.
        QTest::newRow("unknown child")
            << QByteArray("~V||||||\r\n~C|P|m|x|1|\r\n~D|P|NADIE\\1\\2\\|\r\n") << 2
            << "el concepto «NADIE»" << 0;
        // The last record has no closing bar, so it is told as cut, but what came of it is kept: B
        // counts as a concept.
        QTest::newRow("cut short")
            << QByteArray("~V||FIEBDC-3/2004|||ANSI|\r\n~C|A|m|x|1|\r\n~C|B|m|Trunc") << 2
            << "el archivo parece cortado en este registro" << 3;
        QTest::newRow("cut short after a separator")
            << QByteArray("~V||||||\r\n~C|A|m|x|1|\r\n~C|B|m|1\\2") << 2
            << "el archivo parece cortado en este registro" << 3;
        QTest::newRow("not a number")
            << QByteArray("~V||||||\r\n~C|A|m|x|nan|\r\n") << 1 << "número no válido «nan»" << 2;
        // The file ends without a line end but after a closing bar, and that is not a cut. The
        // expected warning is the one about the factor in record 3.
        QTest::newRow("infinite")
            << QByteArray("~V||||||\r\n~C|A|m|x|1|\r\n~D|A|B\\-inf\\|\r\n~C|B|m|x|1|") << 2
            << "número no válido «-inf»" << 3;
        // 1e400 is beyond the range of a double and would turn into infinity.
        QTest::newRow("past the largest number") << QByteArray("~V||||||\r\n~C|A|m|x|1e400|\r\n")
                                                 << 1 << "número no válido «1e400»" << 2;
        // After 0xC3, UTF-8 needs a continuation byte and 0x28 is not one. The text is then read
        // in another charset, without a warning.
        QTest::newRow("bytes invalid as UTF-8")
            << QByteArray("~V||||||\r\n~C|A|m|\xc3\x28|1|\r\n") << 1 << "" << 0;
        // The empty records count as well: the header is 1, the three without a type are 2 to 4,
        // and so the D record is 5.
        QTest::newRow("a record with no fields") << QByteArray("~V||||||\r\n~~~|~D|~T|~M|~Y|\r\n")
                                                 << 0 << "descomposición sin concepto padre" << 5;
    }
    void malformedInputIsToldNotFatal()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, concepts);
        QFETCH(QString, warning);
        QFETCH(int, record);
        FIEBDC::Result result;
        const Budget b = readText(bytes, &result);
        QCOMPARE(result, FIEBDC::Result::Read);
        QCOMPARE(b.concepts.size(), concepts);
        // What is read is a number: a broken one counts as 0, never as infinity.
        for (const Budget::Concept &c : b.concepts) {
            for (double p : c.prices)
                QVERIFY(std::isfinite(p));
            for (const Budget::Decomposition &d : c.decomposition)
                QVERIFY(std::isfinite(d.factor) && std::isfinite(d.yield));
        }
        // The cut is marked in the rows that expect it and in no others, so a merely broken record
        // must not set it.
        QCOMPARE(b.cutAtRecord > 0, warning.startsWith("el archivo parece cortado"));
        // A row without a warning has nothing to look for; the checks above are its whole test.
        if (warning.isEmpty())
            return;
        bool found = false;
        for (const Budget::Warning &w : b.warnings)
            found = found || (w.message.contains(warning) && w.record == record);
        QVERIFY2(found, qPrintable(warning));
    }

    // Prices and yields read as Qt reads the same text, to the last bit: the plain decimals a
    // file is made of, random ones of up to 17 digits, and the forms only Qt's reading takes.
    void numbersReadAsQtReadsThem()
    {
        // Some of these are hard to round: 9007199254740993 is 2 to the 53rd plus 1, which a
        // double cannot hold, and the 35 digits of the last one are more than a 64-bit integer
        // takes.
        QStringList texts = {"25.5",
                             "-0.25",
                             "007.50",
                             "0.1",
                             "0",
                             "-0",
                             "123456789.123456",
                             "0.30000000000000004",
                             "9007199254740993",
                             "1e3",
                             "+2",
                             "1.",
                             " 3.5 ",
                             "12345678901234567890123456789012345.5"};
        QRandomGenerator random(19);
        for (int i = 0; i < 3000; ++i) {
            // The upper bound is left out: 1 to 9 digits before the point and 0 to 8 after it, 17
            // at most.
            const int whole = random.bounded(1, 10);
            const int decimals = random.bounded(0, 9);
            QString text = random.bounded(4) == 0 ? "-" : "";
            for (int k = 0; k < whole; ++k)
                text += QChar('0' + random.bounded(10));
            if (decimals > 0)
                text += '.';
            for (int k = 0; k < decimals; ++k)
                text += QChar('0' + random.bounded(10));
            texts << text;
        }
        QByteArray file = "~V||FIEBDC-3/2020|||ANSI|\r\n";
        for (int i = 0; i < texts.size(); ++i) {
            const QByteArray n = QByteArray::number(i);
            // The same text goes in as a price and as a factor, so the reading of both fields is
            // compared.
            file += "~C|P" + n + "|m|x|" + texts.at(i).toLatin1() + "|\r\n~D|P" + n + "|H\\" +
                    texts.at(i).toLatin1() + "\\1\\|\r\n";
        }
        const Budget b = readText(file + "~C|H|h|y|1|\r\n");
        for (int i = 0; i < texts.size(); ++i) {
            bool ok = false;
            const double expected = texts.at(i).trimmed().toDouble(&ok);
            // The expected value is Qt's own, so a text that Qt refuses could not serve as a
            // measure.
            QVERIFY2(ok, qPrintable(texts.at(i)));
            const Budget::Concept &c = b.concepts.value("P" + QString::number(i));
            // Checked before first() is called below, which needs a list that is not empty.
            QCOMPARE(c.prices.size(), 1);
            QCOMPARE(c.decomposition.size(), 1);
            for (const double read : {c.prices.first(), c.decomposition.first().factor}) {
                // QCOMPARE takes doubles that are nearly equal as equal, and == takes -0 and 0 as
                // the same. Comparing the bytes catches a difference in the last bit and in the
                // sign of zero.
                QVERIFY2(std::memcmp(&read, &expected, sizeof read) == 0,
                         qPrintable(QString("«%1»: %2 en lugar de %3")
                                        .arg(texts.at(i))
                                        .arg(read, 0, 'g', 17)
                                        .arg(expected, 0, 'g', 17)));
            }
        }
    }

    // A UTF-8 file that carries U+0091 to U+0094 (Windows-1252 quotation marks taken for
    // Latin-1 by its writer) reads them as the marks.
    void misreadQuotationMarksAreTheMarks()
    {
        // The literal is cut after \x93 and \x91 because a hex escape goes on for as long as hex
        // digits follow, and the "d" and "a" of the text are hex digits.
        const QByteArray file = "~V||FIEBDC-3/2020|||UTF-8|\r\n~C|A|m|Muro \xc2\x93"
                                "de carga\xc2\x94 y \xc2\x91"
                                "a\xc2\x92|1||0|\r\n";
        const Budget b = readText(file);
        QCOMPARE(b.concepts.value("A").summary,
                 QString::fromUtf8("Muro \u201cde carga\u201d y \u2018a\u2019"));
    }

    void filesThatAreNotBudgets_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QByteArray() << "vacío";
        QTest::newRow("blank") << QByteArray(" \r\n\t") << "vacío";
        QTest::newRow("no records") << QByteArray("hola, mundo") << "no es un archivo FIEBDC-3";
        // Files taken for a BC3 by mistake: each refused with what it is, before its end is
        // read (these would otherwise read as a BC3 cut short).
        QTest::newRow("PNG image") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR~V|a|", 22)
                                   << "no es un archivo FIEBDC-3 (BC3): es una imagen PNG.";
        QTest::newRow("gzip") << QByteArray("\x1f\x8b\x08\0\0\0\0\0~V|", 11)
                              << "está comprimido con gzip";
        QTest::newRow("zip") << QByteArray("PK\x03\x04\x14\0\0\0~V|", 11) << "es un archivo ZIP";
        // 0xFF 0xFE is the byte order mark of UTF-16 with the low byte first.
        QTest::newRow("UTF-16") << QByteArray("\xff\xfe~\0V\0|\0", 8) << "UTF-16";
        QTest::newRow("binary") << QByteArray("~V|\x01\x02\x03\x04\x05\x06\x07\x08|\x0e\x0f|")
                                << "tiene contenido binario";
        // A NUL after each character is told as binary content, unlike the single stray NUL that
        // lineEndsOfEveryKind expects to be dropped.
        QTest::newRow("padding everywhere")
            << QByteArray("~\0V\0|\0a\0|\0F\0I\0E\0B\0D\0C\0|\0", 24) << "contenido binario";
        // Text before the first "~" is ignored, so the tilde inside a code opens what looks like
        // the first record, and the message quotes it.
        QTest::newRow("CSV with a tilde")
            << QByteArray("codigo;resumen;precio\r\nA~1;Muro;2,5\r\n")
            << "no empieza por el registro ~V, el de la propiedad y la versión del archivo, sino "
               "por «~1;Muro;2,5»";
        // A version record further on does not help: it has to be the first record that has a
        // type.
        QTest::newRow("records without a version")
            << QByteArray("~C|A|m|Uno|1||0|\r\n~V||FIEBDC-3/2020|||ANSI|\r\n") << "sino por «~C»";
        // The quoted field is cut and ends in an ellipsis, so a long one does not fill the
        // message.
        QTest::newRow("a long first field")
            << QByteArray("~") + QByteArray("x").repeated(40) << "sino por «~xxxxxxxxxxxxxxxx…»";
    }
    void filesThatAreNotBudgets()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        FIEBDC::Result result;
        QString message;
        readText(bytes, &result, &message);
        QCOMPARE(result, FIEBDC::Result::Failed);
        QVERIFY2(message.contains(error), qPrintable(message));

        Budget b;
        // A path that does not exist and a folder fail when they are opened, each with its own
        // message. These checks do not depend on the row and run again with each one.
        FIEBDC missing(environment().root() + "/no-existe.bc3", &b);
        QCOMPARE(missing.read(&message), FIEBDC::Result::Failed);
        QVERIFY(message.contains("No se puede abrir"));
        FIEBDC folder(environment().root(), &b);
        QCOMPARE(folder.read(&message), FIEBDC::Result::Failed);
        QCOMPARE(message, "«" + environment().root() + "» es una carpeta, no un archivo.");
    }

    // What may stand before the first record: a byte order mark, blank lines, records without
    // a type, and any text (ignored, as the format says).
    void whatMayComeBeforeTheVersion_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("UTF-8 byte order mark") << QByteArray("\xef\xbb\xbf");
        QTest::newRow("blank lines") << QByteArray("\r\n  \r\n\t");
        // Three records without a type, one of them a blank and one just a bar; none of them
        // counts as the first record.
        QTest::newRow("empty records") << QByteArray("~~ ~|");
        QTest::newRow("text") << QByteArray("Presupuesto de la obra de Díaz.\r\n");
    }
    void whatMayComeBeforeTheVersion()
    {
        QFETCH(QByteArray, start);
        FIEBDC::Result result;
        QString error;
        const Budget b = readText(start + "~V|a|FIEBDC-3/2020|b||ANSI|\r\n~C|A|m|Uno|1||0|\r\n",
                                  &result, &error);
        QCOMPARE(result, FIEBDC::Result::Read);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(b.concepts.value("A").summary, QString("Uno"));
        QCOMPARE(b.header.format, QString("FIEBDC-3/2020"));
    }

    void realFiles_data()
    {
        // The numbers are those of the whole budget: concepts, decomposition lines, texts and
        // measurements. An empty code means that the row has no summary to check.
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("concepts");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("texts");
        QTest::addColumn<int>("measurements");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("summary");
        QTest::newRow("fjht 018-12") << "fjht_bc3_018-12.bc3" << 208 << 207 << 198 << 198 << ""
                                     << "";
        QTest::newRow("fjht prueba")
            << "fjht_bc3_prueba.bc3" << 6 << 6 << 0 << 4 << "C01" << QString::fromUtf8("Capítulo1");
        QTest::newRow("fparra DIN")
            << "fparra00_bc3-webapp_DIN-374-A.7-501-PC-FII-41-Presupuesto.bc3" << 1125 << 2668
            << 409 << 616 << ""
            << "";
        QTest::newRow("fparra pres")
            << "fparra00_bc3-webapp_pres.bc3" << 461 << 1414 << 159 << 177 << ""
            << "";
        QTest::newRow("pyCost EE") << "xcfem_pyCost_PUEBLA-EE.bc3" << 185 << 408 << 80 << 82 << ""
                                   << "";
        QTest::newRow("pyCost EIA") << "xcfem_pyCost_PUEBLA-EIA.bc3" << 12 << 11 << 8 << 8 << ""
                                    << "";
        QTest::newRow("pyCost oc") << "xcfem_pyCost_puebla-oc.bc3" << 340 << 759 << 207 << 249 << ""
                                   << "";
        QTest::newRow("pyCost 06") << "xcfem_pyCost_test_file_06.bc3" << 15 << 9 << 11 << 1 << ""
                                   << "";
        QTest::newRow("pyCost 10") << "xcfem_pyCost_test_file_10.bc3" << 16 << 10 << 12 << 1 << ""
                                   << "";
    }
    void realFiles()
    {
        QFETCH(QString, file);
        QFETCH(int, concepts);
        QFETCH(int, lines);
        QFETCH(int, texts);
        QFETCH(int, measurements);
        QFETCH(QString, code);
        QFETCH(QString, summary);
        const QString path = TestFiles::samplesDir() + "/" + file;
        // The samples may be absent, and then the row is skipped instead of failing.
        if (!QFile::exists(path))
            QSKIP("the sample files are not beside this checkout");
        Budget b;
        FIEBDC reader(path, &b);
        QString error;
        QCOMPARE(reader.read(&error), FIEBDC::Result::Read);
        QFile whole(path);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        // read takes the file in blocks and readText takes it whole, and both have to give the
        // same budget for real files too.
        QCOMPARE(describe(b), describe(readText(whole.readAll())));
        QCOMPARE(b.concepts.size(), concepts);
        QCOMPARE(b.decompositionLines(), lines);
        QCOMPARE(b.texts(), texts);
        QCOMPARE(b.measurements.size(), measurements);
        // A root has to be found in each sample, and none of them may be taken for a file cut
        // short.
        QVERIFY(!b.root.isEmpty());
        QCOMPARE(b.cutAtRecord, 0);
        if (!code.isEmpty())
            QCOMPARE(b.concepts.value(code).summary, summary);
        // Accents come out as letters, never as replacement marks.
        for (const Budget::Concept &c : qAsConst(b.concepts))
            QVERIFY2(!c.summary.contains(QChar(0xFFFD)) && !c.text.contains(QChar(0xFFFD)),
                     qPrintable(c.code));
    }
};

CUADRIX_CORE_TEST_MAIN(TestFiebdc)
#include "tst_fiebdc.moc"
