// Budgets and lists written as xlsx and CSV, read back as a spreadsheet would read them: the
// xlsx unpacked by `unzip` and its sheet's XML read cell by cell, the CSV split into fields.
#include "budgetfixtures.h"
#include "coretestmain.h"

#include "core/base/money.h"
#include "core/budget/budgetlines.h"
#include "core/budget/budgetresources.h"
#include "core/budget/treemodel.h"
#include "core/catalogue/elementclass.h"
#include "core/data/elementdao.h"
#include "core/export/spreadsheets.h"
#include "core/report/budgetreport.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <functional>

using namespace cuadrix::test;

namespace {

// The budget the tests export: two chapters, the first with a chapter of its own, prices with
// more decimals than cents (each line's amount is rounded by itself), a title that holds a
// ";" and quotes, a line with a profit and one whose amount passes a thousand.
BudgetDocument twoLevelBudget(int decimals)
{
    // The amounts are chosen so that rounding shows: 12.345 × 18.37 is 226.77765, 3.5 × 95.125 is
    // 332.9375, 7 × 0.333 is 2.331 and 85.5 × 14.45 is 1235.475. None of them is a whole number of
    // cents, so a sheet that multiplied without rounding, or rounded just the chapter, could drift
    // from the program's totals.
    BudgetLine concrete = line("E02", "m3", 3.5, 95.125);
    concrete.title = "Hormigón HA-25; vertido con \"bomba\"";
    BudgetLine steel = line("E03", "kg", 120.25, 1.333);
    steel.profit = 10;
    BudgetLine structure;
    structure.title = "Estructura";
    structure.children = {concrete, steel};
    BudgetLine foundations;
    foundations.title = "Cimentación";
    // The order here fixes the row numbers the tests rely on. Walked from the top, the tree gives
    // Cimentación (0), E01 (1), Estructura (2), E02 (3), E03 (4), Albañilería (5), E04 (6) and E05
    // (7): eight rows, three of them chapters. Moving a line breaks the checks that name a row by
    // its offset, such as first + 3 for the concrete.
    foundations.children = {line("E01", "m3", 12.345, 18.37), structure};
    BudgetLine masonry;
    masonry.title = "Albañilería";
    masonry.children = {line("E04", "m2", 7, 0.333), line("E05", "m2", 85.5, 14.45)};

    BudgetDocument document;
    document.header.type = "PR";
    document.header.code = "P-07";
    document.header.title = "Reforma de local";
    document.header.customerName = "Reformas Díaz S.L.";
    document.header.createdAt = QDate(2026, 12, 21);
    // The decimals vary by test because they decide the quantity column's number format and the
    // fewest decimals a quantity gets in the CSV.
    document.header.measureDecimals = decimals;
    document.lines = {foundations, masonry};
    return document;
}

// Goes through the tree model, so the rows come out with the index, level and amount that the
// program gives them, and the tests need not work those out by hand. The customer's name is set on
// the report separately, as the heading test looks for it in the "Cliente" row.
BudgetReport reportOf(const BudgetDocument &document)
{
    TreeModel model(TreeModel::budgetHeaders(), QString());
    BudgetLines::load(model, document);
    BudgetReport report = BudgetReport::fromTree(model, document.header);
    report.client.name = document.header.customerName;
    return report;
}

// Gives the bytes of one part inside the xlsx, which "-p" sends to standard output, so nothing is
// extracted to disk. The result is empty when unzip does not start, takes longer than 30 seconds
// or ends with an error code, and the caller sees no difference between these and a part that is
// empty.
QByteArray unzipped(const QString &file, const QString &part)
{
    QProcess unzip;
    unzip.start("unzip", {"-p", file, part});
    // The wait has to come first: the exit code means something only once the process has
    // finished, and by then the whole output is there to be read.
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        return QByteArray();
    return unzip.readAllStandardOutput();
}

// The first sheet of an xlsx file as a spreadsheet would find it.
struct Sheet
{
    // A cell as the tests compare it. The defaults matter, since they are also what a cell absent
    // from the file looks like: no text, not a number, value 0 and no formula. A test that needs a
    // figure therefore checks `number` or `formula` besides the value.
    struct Cell
    {
        QString text;
        bool number = false;
        double value = 0; // the number, or a formula's cached result
        QString formula;
        QString format; // the number format's code ("General" without one)
        bool bold = false;
    };
    QHash<QString, Cell> cells; // by reference, "G7"
    QHash<int, int> levels;     // outline level of each row (1-based) that has one
    // Zero without a frozen pane. The last frozen row holds the column headings, so the first row
    // of data is frozenRows + 1.
    int frozenRows = 0;
    bool summaryAbove = false; // the outline's buttons on the row above its group
    // Empty after a good read. Tests look at it before anything else, because the other fields
    // keep their defaults when the file could not be read.
    QString error;

    // Columns count from 0 and rows from 1, so ref(6, 7) is "G7". The column is a single letter,
    // which limits it to 0 to 25, A to Z.
    static QString ref(int column, int row) { return QChar('A' + column) + QString::number(row); }
    // A reference the sheet lacks gives a default cell, not a failure. Loops that run down a
    // column until the text is empty depend on that.
    Cell at(int column, int row) const { return cells.value(ref(column, row)); }

    // A cell's value worked out again: a formula's SUM of the cells it names, a sum of cells
    // ("G20+G21") or a percentage of one to the cent ("ROUND(G20*13/100,2)"), each cell worked
    // out in turn. `changed` stands for figures typed over cells (their formulas gone).
    double recomputed(const QString &reference, const QHash<QString, double> &changed = {}) const
    {
        // The typed figures are looked up before the cell itself, so a replaced cell's formula is
        // never followed and the figure reaches every formula that names it, however deep.
        if (changed.contains(reference))
            return changed.value(reference);
        const Cell cell = cells.value(reference);
        // A plain number counts as itself, while text and absent cells count as 0, the way SUM
        // passes over them. This is where the recursion ends; the formulas must not lead back to
        // their own cell.
        if (cell.formula.isEmpty())
            return cell.number ? cell.value : 0;
        // Captures the cell and the rate. The rate is written with a decimal point, as in
        // "ROUND(G20*6.5/100,2)", whatever the label beside it shows, because a formula inside an
        // xlsx does not follow the reader's language.
        const QRegularExpression percent("^ROUND\\(([A-Z]+\\d+)\\*([0-9.]+)/100,2\\)$");
        const auto share = percent.match(cell.formula);
        if (share.hasMatch()) {
            // Left unrounded here so that the rounding happens once, on the full product. With 0.5
            // in the cell and a rate of 13 the share is 0.065; times 100 that is 6.5, plus a half
            // is 7, and the floor gives 0.07.
            const double exact =
                recomputed(share.captured(1), changed) * share.captured(2).toDouble() / 100.0;
            // Half a cent away from zero, as a spreadsheet's ROUND; the tiny step takes the
            // binary product's shortfall at a tie (0,125 held as 0,12499999...).
            return std::copysign(std::floor(std::fabs(exact) * 100.0 + 0.5 + 1e-9), exact) / 100.0;
        }
        // Needs at least one "+", so a formula that is a lone reference does not match here and
        // ends as NaN below.
        if (QRegularExpression("^[A-Z]+\\d+(\\+[A-Z]+\\d+)+$").match(cell.formula).hasMatch()) {
            double total = 0;
            for (const QString &term : cell.formula.split('+'))
                total += recomputed(term, changed);
            // Not rounded: adding doubles can leave an error in the last bits, which is why the
            // tests compare recomputed figures to the cent instead of exactly.
            return total;
        }
        const QRegularExpression sum("^SUM\\((.*)\\)$");
        const auto match = sum.match(cell.formula);
        // NaN marks a formula of a shape not known here. A 0 could pass for the sum of an empty
        // group, while NaN carries through every sum that includes the cell.
        if (!match.hasMatch())
            return qQNaN();
        double total = 0;
        // An argument is a range or a single cell, and both take the same path: "G8:G9" splits
        // into two ends, while "G11" gives one piece that is both first and last, a range of one
        // row. So "SUM(G8,G11)" adds two cells and leaves out the rows between them.
        for (const QString &argument : match.captured(1).split(',')) {
            const QStringList ends = argument.split(':');
            const QRegularExpression parts("^([A-Z]+)(\\d+)$");
            const auto first = parts.match(ends.first());
            const auto last = parts.match(ends.last());
            // A range has to stay in one column, since the loop below walks rows only. Anything
            // else, such as "A1:B3", gives NaN.
            if (!first.hasMatch() || !last.hasMatch() || first.captured(1) != last.captured(1))
                return qQNaN();
            // Each row is itself recomputed, so a chapter inside the range is added up from its
            // own formula and not from its cached value. A wrong figure deep in the outline
            // therefore shows in the chapters above it as well.
            for (int row = first.captured(2).toInt(); row <= last.captured(2).toInt(); ++row)
                total += recomputed(first.captured(1) + QString::number(row), changed);
        }
        return total;
    }

    // Reads three parts of the package, and the order matters: a cell in the sheet holds only
    // indexes into the shared strings and the styles, so both tables must be complete before the
    // first cell is met.
    static Sheet read(const QString &file)
    {
        Sheet sheet;
        const QByteArray sheetXml = unzipped(file, "xl/worksheets/sheet1.xml");
        // Without the sheet there is nothing to compare, so this is reported as an error. The
        // other two parts merely leave their tables empty, and the lookups further down then fall
        // back to defaults.
        if (sheetXml.isEmpty()) {
            sheet.error = "no xl/worksheets/sheet1.xml in " + file;
            return sheet;
        }
        // Position in this list is the index the cells use, so every "si" adds an entry, even an
        // empty one. A string with mixed formatting is split into several "t" pieces, which are
        // joined into that one entry.
        QStringList strings;
        QXmlStreamReader s(unzipped(file, "xl/sharedStrings.xml"));
        while (!s.atEnd()) {
            s.readNext();
            if (s.isStartElement() && s.name() == QLatin1String("si"))
                strings << QString();
            else if (s.isStartElement() && s.name() == QLatin1String("t") && !strings.isEmpty())
                strings.last() += s.readElementText();
        }

        // Styles: the built-in number formats a writer may use without naming them, then
        // the ones it names; the fonts, bold or not; each cell style's format and font.
        QHash<int, QString> formats{
            {0, "General"}, {1, "0"}, {2, "0.00"}, {3, "#,##0"}, {4, "#,##0.00"}};
        // Indexed by font number. A font starts as not bold and is turned bold when a "b" element
        // follows inside it.
        QVector<bool> boldFonts;
        // Filled only from "xf" elements inside "cellXfs". The styles part has "xf" elements in
        // "cellStyleXfs" too, and counting those would shift the index that the cells' "s"
        // attribute refers to.
        QVector<QPair<int, int>> styles; // format, font
        QXmlStreamReader st(unzipped(file, "xl/styles.xml"));
        // True between the start and the end of "cellXfs": the branch below meets both tags by
        // name and stores whether the current one is the start.
        bool inXfs = false;
        while (!st.atEnd()) {
            st.readNext();
            const auto name = st.name();
            if (st.isStartElement() && name == QLatin1String("numFmt"))
                formats.insert(st.attributes().value("numFmtId").toInt(),
                               st.attributes().value("formatCode").toString());
            else if (st.isStartElement() && name == QLatin1String("font"))
                boldFonts << false;
            else if (st.isStartElement() && name == QLatin1String("b") && !boldFonts.isEmpty())
                boldFonts.last() = true;
            else if (name == QLatin1String("cellXfs"))
                inXfs = st.isStartElement();
            else if (inXfs && st.isStartElement() && name == QLatin1String("xf"))
                styles << qMakePair(st.attributes().value("numFmtId").toInt(),
                                    st.attributes().value("fontId").toInt());
        }

        QXmlStreamReader x(sheetXml);
        // These three carry a cell from its opening tag to its closing one, because its formula
        // and value arrive as separate elements in between.
        QString reference;
        QString type;
        Cell cell;
        while (!x.atEnd()) {
            x.readNext();
            const auto name = x.name();
            if (x.isStartElement() && name == QLatin1String("row")) {
                // A missing attribute converts to 0, so rows at the top level get no entry, and
                // levels.value(row) still answers 0 for them.
                const int level = x.attributes().value("outlineLevel").toInt();
                if (level > 0)
                    sheet.levels.insert(x.attributes().value("r").toInt(), level);
            } else if (x.isStartElement() && name == QLatin1String("outlinePr")) {
                // Without the attribute a spreadsheet puts the summary below its rows, so only an
                // explicit "0" counts as above.
                sheet.summaryAbove = x.attributes().value("summaryBelow") == QLatin1String("0");
            } else if (x.isStartElement() && name == QLatin1String("pane")) {
                // A pane can also be merely split, and then ySplit is not a number of rows; the
                // state is checked so that such a sheet keeps 0 frozen rows.
                if (x.attributes().value("state") == QLatin1String("frozen"))
                    sheet.frozenRows = x.attributes().value("ySplit").toInt();
            } else if (x.isStartElement() && name == QLatin1String("c")) {
                reference = x.attributes().value("r").toString();
                type = x.attributes().value("t").toString();
                // Starts afresh, or a cell without a formula would inherit the one of the cell
                // before it.
                cell = Cell();
                const int style = x.attributes().value("s").toInt();
                // A cell without a style reads as style 0, and an index outside the table gives
                // format 0 and font 0.
                const auto [format, font] = styles.value(style);
                // The "?" shows up in a failed comparison when a style uses a number format that
                // is neither in the list above nor named by the file.
                cell.format = formats.value(format, "?");
                cell.bold = boldFonts.value(font);
            } else if (x.isStartElement() && name == QLatin1String("f")) {
                // Reading the text moves the reader to the closing tag of the formula, so the loop
                // goes on with the next element of the same cell, usually the cached value.
                cell.formula = x.readElementText();
            } else if (x.isStartElement() && name == QLatin1String("v")) {
                const QString v = x.readElementText();
                // With type "s" the value is an index into the shared strings; with "str" it is
                // the text itself, the result of a formula. Other cells, among them those with no
                // type at all, are taken as numbers.
                if (type == QLatin1String("s")) {
                    cell.text = strings.value(v.toInt());
                } else if (type == QLatin1String("str")) {
                    cell.text = v;
                } else {
                    cell.number = true;
                    cell.value = v.toDouble();
                }
            } else if (x.isEndElement() && name == QLatin1String("c")) {
                // Stored at the closing tag, when formula and value have both been seen. A cell
                // that has only a style is stored too, with `number` false, which is how an empty
                // figure on a chapter reads.
                sheet.cells.insert(reference, cell);
            }
        }
        // An error in the XML also ends the loop above, because the reader then reports being at
        // the end. Asking afterwards is what tells a broken sheet from a short one.
        if (x.hasError())
            sheet.error = x.errorString();
        return sheet;
    }
};

// Fields of a CSV text with ";" between them, quotes doubled inside quoted ones, lines ended
// by CRLF or LF.
QVector<QStringList> parseCsv(const QString &text)
{
    // Walks the text one character at a time, with `quoted` telling whether separators and line
    // ends count or are part of the field. The tests use it on the program's CSV and on the one
    // LibreOffice writes.
    QVector<QStringList> lines;
    QStringList fields;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // The pair is tried before the single quote, or the first of two would close the
            // field. In "Panel ""sándwich""" the inner pairs each give one quote, and the last
            // quote, with no other after it, closes the field.
            if (c == '"' && i + 1 < text.size() && text.at(i + 1) == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            fields << field;
            field.clear();
        } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n')) {
            // A return counts as a line end only with a line feed right after it, which is then
            // skipped; a return by itself stays in the field.
            fields << field;
            lines << fields;
            fields.clear();
            field.clear();
            if (c == '\r')
                ++i;
        } else {
            field += c;
        }
    }
    // Keeps a last line that has no line end. After a final CRLF both are empty, so no extra line
    // appears and the number of lines can be compared exactly.
    if (!field.isEmpty() || !fields.isEmpty())
        lines << (fields << field);
    return lines;
}

// Turns the decimal comma into a point and parses the rest. A thousands separator makes it fail:
// "1.235,48" becomes "1.235.48", which is no number, so `ok` comes back false.
double spanishNumber(const QString &field, bool *ok)
{
    QString text = field;
    return text.replace(',', '.').toDouble(ok);
}

// LibreOffice's settings that work out every formula of an xlsx file again on loading.
const char recalculatingProfile[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
    "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
    "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\">"
    "<prop oor:name=\"OOXMLRecalcMode\" oor:op=\"fuse\"><value>0</value></prop></item>\n"
    "</oor:items>\n";

// Columns of the budget sheet.
enum { Index, Code, Unit, Title, Quantity, Price, Amount };

} // namespace

// The tests share one temporary folder, removed when the object goes, so each uses file names of
// its own; a test run over several rows of data writes over its own file each time.
class TestSpreadsheets : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The budget written to a file and read back, with the sheet row of its first line.
    Sheet written(const BudgetReport &report, const QString &name, int *firstRow = nullptr)
    {
        // A failed write comes back as the sheet's error, so a test has a single thing to check
        // before reading cells. In that case firstRow is left alone, which is why callers start it
        // at 0.
        const QString file = m_dir.filePath(name);
        QString error;
        if (!Spreadsheets::writeXlsx(SheetTable::fromBudget(report), file, &error)) {
            Sheet failed;
            failed.error = error;
            return failed;
        }
        Sheet sheet = Sheet::read(file);
        // The headings close the frozen block, so data begin right under it. Taking the row from
        // the file lets the header grow or shrink without touching the tests.
        if (firstRow)
            *firstRow = sheet.frozenRows + 1;
        return sheet;
    }

private slots:
    void theSheetHasTheLinesAsPrinted()
    {
        const BudgetReport report = reportOf(twoLevelBudget(2));
        // Three chapters and five lines. Checked first, as the loop below would pass on an empty
        // report.
        QCOMPARE(report.rows.size(), 8);
        int first = 0;
        const Sheet sheet = written(report, "lineas.xlsx", &first);
        QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
        // A sheet with no frozen rows would give 1 here and every row below would be read from the
        // wrong place.
        QVERIFY(first > 1);

        // Row i of the report is row first + i of the sheet, with no gaps for chapters, so the two
        // are walked in step.
        for (int i = 0; i < report.rows.size(); ++i) {
            const BudgetReport::Row &line = report.rows.at(i);
            const int row = first + i;
            const QString where = QString("row %1 (%2)").arg(row).arg(line.title);
            QCOMPARE(sheet.at(Index, row).text, line.index);
            QCOMPARE(sheet.at(Code, row).text, line.code);
            QCOMPARE(sheet.at(Unit, row).text, line.unit);
            QCOMPARE(sheet.at(Title, row).text, line.title);
            QVERIFY2(sheet.at(Amount, row).number, qPrintable(where));
            QVERIFY2(Money::sameToTheCent(sheet.at(Amount, row).value, line.amount),
                     qPrintable(where));
            // Bold is what sets a chapter apart from a line, so it must match in both directions.
            QCOMPARE(sheet.at(Title, row).bold, line.chapter);
            // Quantities and prices as numbers on the lines, none on a chapter.
            QCOMPARE(sheet.at(Quantity, row).number, !line.chapter);
            QCOMPARE(sheet.at(Price, row).number, !line.chapter);
            if (!line.chapter) {
                QCOMPARE(sheet.at(Quantity, row).value, line.quantity);
                QCOMPARE(sheet.at(Price, row).value, line.price);
                // A line's amount is a figure, not quantity times price, because the program may
                // add a profit and rounds each line by itself; a formula could come to something
                // else.
                QVERIFY2(sheet.at(Amount, row).formula.isEmpty(), qPrintable(where));
            }
            // The outline: a row's level is its depth in the budget.
            QCOMPARE(sheet.levels.value(row), line.level);
        }
        QVERIFY(sheet.summaryAbove);
        // A line's amount is the program's, rounded by itself: 3,5 × 95,125 is 332,94.
        QCOMPARE(sheet.at(Amount, first + 3).value, 332.94);
    }

    void theHeaderIsAboveFrozenHeadings()
    {
        const Sheet sheet = written(reportOf(twoLevelBudget(2)), "cabecera.xlsx");
        QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
        QCOMPARE(sheet.at(0, 1).text, QString("Presupuesto"));
        QVERIFY(sheet.at(0, 1).bold);
        QHash<QString, QString> details;
        // Row 1 is the sheet's title and row frozenRows the headings; what lies between are label
        // and value pairs in the first two columns. They are gathered by label, so their order and
        // any blank row do not matter.
        for (int row = 2; row < sheet.frozenRows; ++row)
            details.insert(sheet.at(0, row).text, sheet.at(1, row).text);
        QCOMPARE(details.value("Presupuesto"), QString("P-07 · Reforma de local"));
        QCOMPARE(details.value("Cliente"), QString("Reformas Díaz S.L."));
        QCOMPARE(details.value("Fecha"), QString("21/12/2026"));
        QStringList headings;
        for (int column = Index; column <= Amount; ++column) {
            headings << sheet.at(column, sheet.frozenRows).text;
            QVERIFY(sheet.at(column, sheet.frozenRows).bold);
        }
        QCOMPARE(headings,
                 QStringList({"Nº", "Código", "Ud", "Resumen", "Cantidad", "Precio", "Importe"}));
    }

    void theFiguresCarryTheirFormats_data()
    {
        QTest::addColumn<int>("decimals");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("format");
        QTest::newRow("quantity, 2 decimals") << 2 << int(Quantity) << "#,##0.00";
        QTest::newRow("quantity, 3 decimals") << 3 << int(Quantity) << "#,##0.000";
        QTest::newRow("quantity, none") << 0 << int(Quantity) << "#,##0";
        // At least two decimals and up to six: 14.45 shows two, while 95.125 and 1.333 show all
        // three, so the price on screen is the one the amount came from.
        QTest::newRow("unit price") << 2 << int(Price) << "#,##0.00####";
        // Run with three decimals in the budget on purpose: they apply to quantities, and an
        // amount keeps its two.
        QTest::newRow("amount") << 3 << int(Amount) << "#,##0.00";
    }
    void theFiguresCarryTheirFormats()
    {
        QFETCH(int, decimals);
        QFETCH(int, column);
        QFETCH(QString, format);
        const BudgetReport report = reportOf(twoLevelBudget(decimals));
        int first = 0;
        const Sheet sheet = written(report, "formatos.xlsx", &first);
        QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
        int seen = 0;
        for (int i = 0; i < report.rows.size(); ++i) {
            const Sheet::Cell cell = sheet.at(column, first + i);
            // Chapters have no quantity or price, so their cells in those columns are skipped; in
            // the amount column they are numbers and are checked as well.
            if (!cell.number)
                continue;
            ++seen;
            QCOMPARE(cell.format, format);
        }
        // The budget has five lines, so every column tested has at least five figures. Without
        // this, a sheet with no numbers at all would pass the loop.
        QVERIFY(seen >= 5);
    }

    // Chapters and the total sum the cells under them, so a figure changed in the spreadsheet
    // carries up; what they come to is the program's, cached in the file and worked out again.
    void theSumsAreFormulasThatComeToTheProgramsTotals()
    {
        const BudgetReport report = reportOf(twoLevelBudget(2));
        int first = 0;
        const Sheet sheet = written(report, "sumas.xlsx", &first);
        QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
        int chapters = 0;
        for (int i = 0; i < report.rows.size(); ++i) {
            const BudgetReport::Row &line = report.rows.at(i);
            if (!line.chapter)
                continue;
            ++chapters;
            const QString cell = Sheet::ref(Amount, first + i);
            QVERIFY2(!sheet.cells.value(cell).formula.isEmpty(), qPrintable(cell));
            // The cached value is what a program shows when it does not recalculate, so it must be
            // the program's figure; the next check covers what a recalculation would show. Either
            // could be wrong while the other is right.
            QCOMPARE(sheet.cells.value(cell).value, line.amount);
            QVERIFY2(Money::sameToTheCent(sheet.recomputed(cell), line.amount),
                     qPrintable(sheet.cells.value(cell).formula));
        }
        QCOMPARE(chapters, 3);
        // The total sits directly under the last line, which is how the tests find it and the
        // closing lines after it.
        const int totalRow = first + report.rows.size();
        QCOMPARE(sheet.at(Title, totalRow).text, QString("Presupuesto de ejecución material"));
        const QString total = Sheet::ref(Amount, totalRow);
        QVERIFY(!sheet.cells.value(total).formula.isEmpty());
        QCOMPARE(sheet.cells.value(total).value, report.base);
        QVERIFY(Money::sameToTheCent(sheet.recomputed(total), report.base));
        // The first chapter sums its line and its own chapter, not that chapter's lines again.
        QCOMPARE(sheet.at(Amount, first).formula,
                 QString("SUM(%1:%2)")
                     .arg(Sheet::ref(Amount, first + 1), Sheet::ref(Amount, first + 2)));
    }

    // A unit of work priced by its own lines (a chapter line with a unit) is one line of its
    // chapter: its amount is the program's, with the budget's indirect costs, and its chapter
    // sums it, not its parts again.
    void aUnitOfWorkWithItsOwnLinesCountsOnceInItsChapter()
    {
        // The price given is 0 and the parts are what it costs: 0.45 × 19.8 is 8.91 and 33 × 0.27
        // is 8.91, so 17.82 before indirect costs. Those costs are why a sum of the parts in the
        // sheet would not give the program's amount.
        BudgetLine wall =
            line("U01", "m2", 12.5, 0, {line("MO1", "h", 0.45, 19.8), line("MT1", "ud", 33, 0.27)});
        BudgetLine chapter;
        chapter.title = "Fábricas";
        chapter.children = {wall, line("U02", "m", 8, 4.15)};
        // Taken for its header; the lines are replaced just below by the single chapter.
        BudgetDocument document = twoLevelBudget(2);
        document.header.indirectCosts = 3;
        document.lines = {chapter};
        const BudgetReport report = reportOf(document);
        QCOMPARE(report.rows.size(), 5);
        // Both flags at once are the case under test: a row that has rows under it, yet carries a
        // price and counts as a figure.
        QVERIFY(report.rows.at(1).chapter && report.rows.at(1).priced);
        int first = 0;
        const Sheet sheet = written(report, "unidad.xlsx", &first);
        QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
        // The unit of work: its quantity, price and amount as figures, its parts under it.
        QVERIFY(sheet.at(Amount, first + 1).formula.isEmpty());
        QCOMPARE(sheet.at(Amount, first + 1).value, report.rows.at(1).amount);
        QCOMPARE(sheet.at(Quantity, first + 1).value, 12.5);
        QCOMPARE(sheet.levels.value(first + 2), 2);
        QCOMPARE(sheet.levels.value(first + 3), 2);
        // The chapter: the unit of work and the other line.
        const QString cell = Sheet::ref(Amount, first);
        // The two cells are listed with a comma because rows first + 2 and first + 3, the unit's
        // parts, lie between them. A range would add those parts on top of the amount they already
        // make up.
        QCOMPARE(sheet.cells.value(cell).formula,
                 QString("SUM(%1,%2)")
                     .arg(Sheet::ref(Amount, first + 1), Sheet::ref(Amount, first + 4)));
        QVERIFY(Money::sameToTheCent(sheet.recomputed(cell), report.rows.at(0).amount));
        QVERIFY(Money::sameToTheCent(sheet.recomputed(Sheet::ref(Amount, first + 5)), report.base));
    }

    // A group row whose figure is not the sum of its rows (a chapter priced apart from its
    // lines) keeps its figure: a formula would show another amount than the program's.
    void aGroupKeepsItsFigureWhenItsRowsDoNotComeToIt_data()
    {
        QTest::addColumn<double>("groupFigure");
        QTest::addColumn<bool>("formula");
        // The rows come to 10.10 + 20.20 = 30.30. A figure of 30.31 is a cent away and stays a
        // figure; 30.295 rounds to 30.30, so it counts as the same and gets a formula.
        QTest::newRow("the sum") << 30.30 << true;
        QTest::newRow("a cent more") << 30.31 << false;
        QTest::newRow("half a cent less") << 30.295 << true;
    }
    void aGroupKeepsItsFigureWhenItsRowsDoNotComeToIt()
    {
        QFETCH(double, groupFigure);
        QFETCH(bool, formula);
        SheetTable table;
        table.columns = {{"Recurso", SheetTable::Kind::Text, 0, 20, false},
                         {"Importe", SheetTable::Kind::Amount, 0, 12, true}};
        SheetTable::Row group{0, true, true, {"Mano de obra", groupFigure}};
        // On the sheet this makes row 1 the headings, row 2 the group, rows 3 and 4 its lines and
        // row 5 the total, which are the numbers used in the checks below.
        table.rows = {
            group, {1, false, false, {"Oficial", 10.10}}, {1, false, false, {"Peón", 20.20}}};
        table.totalLabel = "Total";
        table.totals = {QVariant(), groupFigure};
        const QString file = m_dir.filePath("grupo.xlsx");
        QVERIFY(Spreadsheets::writeXlsx(table, file));
        const Sheet sheet = Sheet::read(file);
        QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
        // A table without title or details freezes just its headings.
        QCOMPARE(sheet.frozenRows, 1);
        QCOMPARE(sheet.at(1, 2).value, groupFigure);
        QCOMPARE(!sheet.at(1, 2).formula.isEmpty(), formula);
        // The total has to follow the group's cell and not the lines under it: with the group kept
        // at 30.31 the lines come to 30.30, a cent short of the figure expected here.
        QVERIFY(Money::sameToTheCent(sheet.recomputed(Sheet::ref(1, 5)), groupFigure));
        QCOMPARE(sheet.levels.value(3), 1);
    }

    // Under the total, what the printed budget ends with: with general expenses or industrial
    // profit, the contract price and the total with tax; without, the base, tax and total.
    void theTotalLeadsToWhatThePrintedBudgetEndsWith_data()
    {
        QTest::addColumn<double>("generalExpenses");
        QTest::addColumn<double>("industrialProfit");
        QTest::addColumn<int>("tax");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("GG and BI")
            << 13.0 << 6.0 << 21
            << QStringList({"Presupuesto de ejecución material", "Gastos generales (13 %)",
                            "Beneficio industrial (6 %)", "Presupuesto de ejecución por contrata",
                            "IVA (21 %)", "Total"});
        // One of the two rates is enough for the long ending, and the other is still listed, at 0
        // %. The decimal rate is there for its two spellings: "6,5 %" in the label and 6.5 in the
        // formula.
        QTest::newRow("BI with decimals, reduced VAT")
            << 0.0 << 6.5 << 10
            << QStringList({"Presupuesto de ejecución material", "Gastos generales (0 %)",
                            "Beneficio industrial (6,5 %)", "Presupuesto de ejecución por contrata",
                            "IVA (10 %)", "Total"});
        QTest::newRow("neither") << 0.0 << 0.0 << 21
                                 << QStringList({"Base imponible", "IVA (21 %)", "Total"});
    }
    void theTotalLeadsToWhatThePrintedBudgetEndsWith()
    {
        QFETCH(double, generalExpenses);
        QFETCH(double, industrialProfit);
        QFETCH(int, tax);
        QFETCH(QStringList, labels);
        BudgetDocument document = twoLevelBudget(2);
        document.header.generalExpenses = generalExpenses;
        document.header.industrialProfit = industrialProfit;
        document.header.tax = tax;
        const BudgetReport report = reportOf(document);
        int first = 0;
        const Sheet sheet = written(report, "cierre.xlsx", &first);
        QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
        const int totalRow = first + report.rows.size();
        QStringList seen;
        QVector<double> figures;
        // Reads down until a title is empty, so a closing line too many is caught as well as one
        // missing.
        for (int row = totalRow; !sheet.at(Title, row).text.isEmpty(); ++row) {
            seen << sheet.at(Title, row).text;
            figures << sheet.at(Amount, row).value;
        }
        // A mismatch ends the test here, which keeps the loops below from indexing past the
        // figures that were read.
        QCOMPARE(seen, labels);
        const BudgetSummary &s = report.summary;
        const QVector<double> expected =
            labels.size() == 3
                ? QVector<double>{report.base, report.tax, report.total}
                : QVector<double>{s.pem,  s.generalExpenses, s.industrialProfit, s.pec, s.tax,
                                  s.total};
        for (int i = 0; i < labels.size(); ++i)
            QVERIFY2(Money::sameToTheCent(figures.at(i), expected.at(i)), qPrintable(labels.at(i)));
        QVERIFY(sheet.at(Title, totalRow + labels.size() - 1).bold);

        // Each line under the total is a formula over the total's cell and the lines above
        // it, cached as the program's figure, and working it out again comes to that figure.
        const QString total = Sheet::ref(Amount, totalRow);
        auto under = [&](int line) { return Sheet::ref(Amount, totalRow + line); };
        // In the long ending both percentages are taken from the total, the contract price adds
        // the three, and the tax is on that price. With 1000 and rates of 13, 6 and 21 this gives
        // 130, 60, 1190, 249.90 and 1439.90. In the short ending the tax is on the total directly:
        // 210 and then 1210.
        const QStringList formulas =
            labels.size() == 3
                ? QStringList{QString("ROUND(%1*%2/100,2)").arg(total).arg(tax),
                              QString("%1+%2").arg(total, under(1))}
                : QStringList{
                      QString("ROUND(%1*%2/100,2)").arg(total, QString::number(generalExpenses)),
                      QString("ROUND(%1*%2/100,2)").arg(total, QString::number(industrialProfit)),
                      QString("%1+%2+%3").arg(total, under(1), under(2)),
                      QString("ROUND(%1*%2/100,2)").arg(under(3)).arg(tax),
                      QString("%1+%2").arg(under(3), under(4))};
        for (int i = 1; i < labels.size(); ++i) {
            const Sheet::Cell cell = sheet.cells.value(under(i));
            QCOMPARE(cell.formula, formulas.at(i - 1));
            QCOMPARE(cell.value, expected.at(i));
            QCOMPARE(cell.format, QString("#,##0.00"));
            QVERIFY2(Money::sameToTheCent(sheet.recomputed(under(i)), expected.at(i)),
                     qPrintable(labels.at(i)));
        }

        // A material execution budget typed over the total's cell carries down every line as
        // the program would work them out from it.
        for (const double typed : {1000.0, 4321.09, 0.5, 123456.78}) {
            // Only the total's cell is replaced, so the figures below can change only through
            // their formulas. Among the amounts, 0.5 is there for its ties: 13 % of it is 0.065
            // and 21 % is 0.105, where both sides must round the same way.
            const QHash<QString, double> changed{{total, typed}};
            QVector<double> again;
            if (labels.size() == 3) {
                const double vat = Money::roundTo(typed * tax / 100.0);
                again = {typed, vat, Money::roundTo(typed + vat)};
            } else {
                // The program's own summary is run on a budget of one chapter worth the typed
                // amount, so the expected figures come from the same rules as the printed budget
                // and not from a second copy of them here.
                const BudgetSummary s2 = BudgetSummary::of({{"1", "Todo", typed, 0.0}},
                                                           generalExpenses, industrialProfit, tax);
                again = {s2.pem, s2.generalExpenses, s2.industrialProfit, s2.pec, s2.tax, s2.total};
            }
            for (int i = 1; i < labels.size(); ++i)
                QVERIFY2(Money::sameToTheCent(sheet.recomputed(under(i), changed), again.at(i)),
                         qPrintable(QString("%1 from %2").arg(labels.at(i)).arg(typed)));
        }
    }

    // A closing line that does not come from the figures it names to the cent (or names one
    // the sheet does not have) keeps its figure, as a group does.
    void aClosingLineKeepsItsFigureWhenItsRuleDoesNotComeToIt_data()
    {
        QTest::addColumn<double>("share");
        QTest::addColumn<bool>("withTotal");
        QTest::addColumn<bool>("formula");
        QTest::newRow("its share") << 12.35 << true << true;
        QTest::newRow("a cent more") << 12.36 << true << false;
        // The share is right, but there is no total cell for the formula to name, so the figure is
        // all that can be written.
        QTest::newRow("no total row") << 12.35 << false << false;
    }
    void aClosingLineKeepsItsFigureWhenItsRuleDoesNotComeToIt()
    {
        QFETCH(double, share);
        QFETCH(bool, withTotal);
        QFETCH(bool, formula);
        SheetTable table;
        table.columns = {{"Concepto", SheetTable::Kind::Text, 0, 20, false},
                         {"Importe", SheetTable::Kind::Amount, 0, 12, true}};
        table.rows = {{0, false, false, {"Obra", 95.0}}};
        if (withTotal) {
            table.totalLabel = "Total";
            table.totals = {QVariant(), 95.0};
        }
        // 13 % of 95,00 is 12,35.
        table.closing = {
            SheetTable::Closing::percent("GG", share, 13, SheetTable::Closing::Total),
            SheetTable::Closing::sum("Con GG", 95.0 + share, {SheetTable::Closing::Total, 0})};
        const QString file = m_dir.filePath("cierre-propio.xlsx");
        QVERIFY(Spreadsheets::writeXlsx(table, file));
        const Sheet sheet = Sheet::read(file);
        QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
        // Headings are row 1 and the line of work row 2; the total, when there is one, takes row 3
        // and pushes the closing lines down by one.
        const int gg = withTotal ? 4 : 3;
        QCOMPARE(sheet.at(0, gg).text, QString("GG"));
        QCOMPARE(sheet.at(1, gg).value, share);
        QCOMPARE(!sheet.at(1, gg).formula.isEmpty(), formula);
        // The sum needs the total's cell just as the percentage does, so without that row it is a
        // figure too.
        QCOMPARE(!sheet.at(1, gg + 1).formula.isEmpty(), withTotal);
        QVERIFY(Money::sameToTheCent(sheet.recomputed(Sheet::ref(1, gg + 1)), 95.0 + share));
    }

    void theCsvReadsBackAsTheProgramsFigures()
    {
        const BudgetReport report = reportOf(twoLevelBudget(3));
        const QString file = m_dir.filePath("presupuesto.csv");
        QString error;
        QVERIFY2(Spreadsheets::writeCsv(SheetTable::fromBudget(report), file, &error),
                 qPrintable(error));
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        // The three bytes are the UTF-8 mark, by which a spreadsheet tells the encoding and shows
        // "Nº" and "Código" properly. They are cut off before parsing, or they would stick to the
        // first heading.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY(bytes.endsWith("\r\n"));
        const QString text = QString::fromUtf8(bytes.mid(3));
        // Looks for a line feed without a return before it. No title in this budget holds a line
        // break, so any match would be a wrong line end.
        QVERIFY(!text.contains(QRegularExpression("[^\r]\n")));
        const QVector<QStringList> lines = parseCsv(text);
        QCOMPARE(lines.size(), 1 + report.rows.size() + 1 + 5);
        QCOMPARE(lines.first(),
                 QStringList({"Nº", "Código", "Ud", "Resumen", "Cantidad", "Precio", "Importe"}));
        for (int i = 0; i < report.rows.size(); ++i) {
            const BudgetReport::Row &line = report.rows.at(i);
            const QStringList &fields = lines.at(1 + i);
            QCOMPARE(fields.size(), 7);
            QCOMPARE(fields.at(Index), line.index);
            QCOMPARE(fields.at(Title), line.title);
            bool ok = false;
            // A point would be either a decimal point or a thousands separator, and neither
            // belongs in a number written with a decimal comma.
            QVERIFY2(!fields.at(Amount).contains('.'), qPrintable(fields.at(Amount)));
            QVERIFY(Money::sameToTheCent(spanishNumber(fields.at(Amount), &ok), line.amount));
            QVERIFY(ok);
            if (!line.chapter) {
                // At least three decimals, as the budget rounds its quantities.
                QVERIFY2(fields.at(Quantity).contains(QRegularExpression("^\\d+,\\d{3,}$")),
                         qPrintable(fields.at(Quantity)));
                QCOMPARE(spanishNumber(fields.at(Quantity), &ok), line.quantity);
                QCOMPARE(spanishNumber(fields.at(Price), &ok), line.price);
            } else {
                // A chapter's quantity is an empty field, not a zero, and the field is still there
                // so the columns stay aligned.
                QCOMPARE(fields.at(Quantity), QString());
            }
        }
        // The title with ";" and quotes comes back whole, and was quoted.
        QCOMPARE(lines.at(4).at(Title), QString("Hormigón HA-25; vertido con \"bomba\""));
        QVERIFY(text.contains("\"Hormigón HA-25; vertido con \"\"bomba\"\"\""));
        // Over a thousand, without a thousands separator.
        QVERIFY(text.contains(";1235,48\r\n"));
        bool ok = false;
        const QStringList &total = lines.at(1 + report.rows.size());
        QCOMPARE(total.at(Title), QString("Presupuesto de ejecución material"));
        QVERIFY(Money::sameToTheCent(spanishNumber(total.at(Amount), &ok), report.base));
        QCOMPARE(lines.last().at(Title), QString("Total"));
        QCOMPARE(spanishNumber(lines.last().at(Amount), &ok), report.summary.total);
    }

    // A quantity with more decimals than the budget shows (0,015 t in a budget of 2) reaches
    // the spreadsheet whole, in the CSV as in the xlsx; its amount is the program's.
    void aQuantityReachesTheSpreadsheetWhole()
    {
        BudgetDocument document = twoLevelBudget(2);
        BudgetLine steel = line("E09", "t", 0.015, 1203.5);
        steel.title = "Acero en barras";
        // Added at the end of the last chapter, which makes it the last row of the report.
        document.lines[1].children.append(steel);
        const BudgetReport report = reportOf(document);
        const int at = int(report.rows.size()) - 1;
        QCOMPARE(report.rows.at(at).title, QString("Acero en barras"));
        QCOMPARE(report.rows.at(at).quantity, 0.015);

        // csv() gives the same bytes that are otherwise saved, mark included, so the first three
        // are dropped here too.
        const QVector<QStringList> lines =
            parseCsv(QString::fromUtf8(Spreadsheets::csv(SheetTable::fromBudget(report)).mid(3)));
        const QStringList &fields = lines.at(1 + at);
        QCOMPARE(fields.at(Title), QString("Acero en barras"));
        QCOMPARE(fields.at(Quantity), QString("0,015"));
        QCOMPARE(fields.at(Price), QString("1203,50"));
        QCOMPARE(fields.at(Amount), QString("18,05"));
        // 0.015 × 1203.5 is 18.0525, so 18.05. Had the quantity been cut to the budget's two
        // decimals first, 0.02 would give 24.07, which is the error this test would catch.
        QCOMPARE(Money::roundTo(0.015 * 1203.5), 18.05);

        int first = 0;
        const Sheet sheet = written(report, "cantidad.xlsx", &first);
        QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
        QCOMPARE(sheet.at(Quantity, first + at).value, 0.015);
        // The cell shows two decimals but holds 0.015: the format limits what is seen, not what a
        // formula in the sheet would multiply.
        QCOMPARE(sheet.at(Quantity, first + at).format, QString("#,##0.00"));
    }

    void csvFieldsAreQuotedOnlyWhenNeeded_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << "Tabique de ladrillo"
                               << "Tabique de ladrillo";
        // The separator is ";", so a comma is ordinary text and needs no quotes.
        QTest::newRow("a comma") << "Yeso, maestreado"
                                 << "Yeso, maestreado";
        QTest::newRow("a semicolon") << "Yeso; maestreado"
                                     << "\"Yeso; maestreado\"";
        QTest::newRow("quotes") << "Panel \"sándwich\""
                                << "\"Panel \"\"sándwich\"\"\"";
        // The line feed stays as it is inside the quotes and is not turned into CRLF; a reader
        // that honours quotes takes it as part of the field.
        QTest::newRow("a line break") << "Primera\nsegunda"
                                      << "\"Primera\nsegunda\"";
        // What a spreadsheet would run as a formula is shown as text.
        QTest::newRow("a formula") << "=HYPERLINK(\"http://x\",\"y\")"
                                   << "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"";
        // The apostrophe alone does not call for quotes. They appear in the case before this one
        // because that text has quotes in it.
        QTest::newRow("a plus") << "+1+2"
                                << "'+1+2";
        QTest::newRow("a minus") << "-2+3"
                                 << "'-2+3";
        QTest::newRow("an at") << "@SUM(A1)"
                               << "'@SUM(A1)";
        QTest::newRow("a tab first") << "\t=1"
                                     << "'\t=1";
        // Only the first character decides, so an "=" further on changes nothing.
        QTest::newRow("inside is plain") << "Muro 1=2"
                                         << "Muro 1=2";
    }
    void csvFieldsAreQuotedOnlyWhenNeeded()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        SheetTable table;
        table.columns = {{"Resumen", SheetTable::Kind::Text, 0, 20, false},
                         {"Importe", SheetTable::Kind::Amount, 0, 12, false}};
        table.rows = {{0, false, false, {text, 1.5}}};
        const QString csv = QString::fromUtf8(Spreadsheets::csv(table).mid(3));
        // The whole text is compared, so this also shows that a table with no total label ends
        // with its last row.
        QCOMPARE(csv, "Resumen;Importe\r\n" + field + ";1,50\r\n");
        // The apostrophe is part of the field, so it is still there when the CSV is read back and
        // has to be allowed for in the comparison.
        const bool formula = !text.isEmpty() && QString("=+-@\t\r").contains(text.at(0));
        QCOMPARE(parseCsv(csv).at(1).at(0), formula ? "'" + text : text);
    }

    void csvNumbersHaveTheColumnsDecimals_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("field");
        const int amount = int(SheetTable::Kind::Amount);
        const int quantity = int(SheetTable::Kind::Quantity);
        const int price = int(SheetTable::Kind::Price);
        // As a double, 2.675 is slightly less than written, and rounding it naively would give
        // 2,67. The expected 2,68 is what someone working with the decimal figure gets.
        QTest::newRow("amount, half a cent up") << amount << 2 << 2.675 << "2,68";
        QTest::newRow("amount, thousands") << amount << 2 << 1234567.5 << "1234567,50";
        QTest::newRow("amount, negative") << amount << 2 << -15.2 << "-15,20";
        // Rounds to zero, and the minus sign must go with it: no "-0,00".
        QTest::newRow("amount, nearly nothing") << amount << 2 << -0.001 << "0,00";
        QTest::newRow("quantity, 3 decimals") << quantity << 3 << 2.5 << "2,500";
        QTest::newRow("quantity, none") << quantity << 0 << 12.0 << "12";
        // A quantity is written whole, whatever the budget rounds it to.
        QTest::newRow("quantity, more decimals") << quantity << 2 << 0.015 << "0,015";
        QTest::newRow("quantity, many more") << quantity << 2 << 12.3456789 << "12,3456789";
        // The column's decimals are the fewest a quantity gets, not a limit, so with 0 decimals 12
        // is "12" and 2.5 keeps its half.
        QTest::newRow("quantity, none shown") << quantity << 0 << 2.5 << "2,5";
        QTest::newRow("quantity, negative") << quantity << 3 << -1.0625 << "-1,0625";
        QTest::newRow("quantity, thousands") << quantity << 2 << 1234567.125 << "1234567,125";
        // The sum is 0.30000000000000004 as a double. Writing quantities whole must not bring out
        // that last digit, so it ends as two plain decimals.
        QTest::newRow("quantity, a sum's last bit") << quantity << 2 << 0.1 + 0.2 << "0,30";
        // Small enough for many number conversions to switch to an exponent, which has no place in
        // a field with a decimal comma.
        QTest::newRow("quantity, tiny") << quantity << 2 << 0.000015 << "0,000015";
        QTest::newRow("quantity, minus nothing") << quantity << 2 << -0.0 << "0,00";
        QTest::newRow("price, cents") << price << 2 << 14.5 << "14,50";
        QTest::newRow("price, more decimals") << price << 2 << 0.125 << "0,125";
        // Prices stop at six decimals, rounded, in line with the "#,##0.00####" format of the
        // xlsx; quantities have no such limit, as 12,3456789 above shows.
        QTest::newRow("price, at most six") << price << 2 << 0.12345678 << "0,123457";
    }
    void csvNumbersHaveTheColumnsDecimals()
    {
        QFETCH(int, kind);
        QFETCH(int, decimals);
        QFETCH(double, value);
        QFETCH(QString, field);
        SheetTable::Column column{"Cifra", SheetTable::Kind(kind), decimals, 12, false};
        QCOMPARE(Spreadsheets::csvNumber(column, value), field);
    }

    // The catalogue's list, as its dock holds it: the class and kind by name, the prices as
    // numbers.
    void theElementListAsTheDockShowsIt()
    {
        QStandardItemModel list(0, ElementDAO::ListColumns);
        auto add = [&list](int type, int kind, const QString &code, const QString &title,
                           double cost, double sale, bool active) {
            // The row is filled in two steps. Code and title go in by position as the third and
            // fourth columns; the rest start as blank items and get their data by column name
            // below.
            list.appendRow({new QStandardItem(), new QStandardItem(), new QStandardItem(code),
                            new QStandardItem(title), new QStandardItem(), new QStandardItem(),
                            new QStandardItem()});
            const int r = list.rowCount() - 1;
            // Stored as raw numbers and a flag, not as text, so that the export has to turn the
            // class, the kind and the active state into words and can keep the prices as numbers.
            list.setData(list.index(r, ElementDAO::ListClass), type, Qt::EditRole);
            list.setData(list.index(r, ElementDAO::ListKind), kind, Qt::EditRole);
            list.setData(list.index(r, ElementDAO::ListCost), cost, Qt::EditRole);
            list.setData(list.index(r, ElementDAO::ListSale), sale, Qt::EditRole);
            list.setData(list.index(r, ElementDAO::ListActive), active, Qt::EditRole);
        };
        add(ElementClasses::Material, 0, "MT001", "Ladrillo hueco doble", 0.125, 0.15, true);
        add(ElementClasses::Manpower, 1, "MO001", "Oficial de 1ª", 18.5, 21.3, false);
        const SheetTable table = SheetTable::fromElementList(list);
        const QString file = m_dir.filePath("elementos.xlsx");
        QVERIFY(Spreadsheets::writeXlsx(table, file));
        const Sheet sheet = Sheet::read(file);
        QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
        const int first = sheet.frozenRows + 1;
        QCOMPARE(sheet.at(0, sheet.frozenRows).text, QString("Clase"));
        QCOMPARE(sheet.at(0, first).text, ElementClasses::label(ElementClasses::Material));
        // Read from the second row, whose kind is 1; the first has kind 0.
        QCOMPARE(sheet.at(1, first + 1).text, ElementClasses::kindLabel(1));
        QCOMPARE(sheet.at(2, first + 1).text, QString("MO001"));
        QCOMPARE(sheet.at(3, first).text, QString("Ladrillo hueco doble"));
        QVERIFY(sheet.at(4, first).number);
        QCOMPARE(sheet.at(4, first).value, 0.125);
        QCOMPARE(sheet.at(5, first + 1).value, 21.3);
        QCOMPARE(sheet.at(6, first).text, QString("Sí"));
        QCOMPARE(sheet.at(6, first + 1).text, QString("No"));
        QVERIFY(sheet.at(0, first + 2).text.isEmpty()); // no total row
    }

    // A budget's resources: a bold row per class summing its rows, the shares without quantity
    // or price, and the execution price as the total, each sum a formula that comes to it.
    void theResourcesSheetAddsUpToTheDirectCost()
    {
        BudgetResources r;
        auto resource = [](const QString &code, double quantity, double price, bool share) {
            // Builds a resource with its amount rounded to the cent. A share has no quantity or
            // price of its own to show, so it gets 1 and its amount as the price, with no unit,
            // and the flag tells the sheet to leave both cells empty.
            BudgetResources::Row row;
            row.code = code;
            row.title = "Recurso " + code;
            row.unit = share ? QString() : "h";
            row.quantity = share ? 1 : quantity;
            row.price = share ? Money::roundTo(quantity * price, 2) : price;
            row.amount = Money::roundTo(quantity * price, 2);
            row.share = share;
            return row;
        };
        r.groups[BudgetResources::Manpower].rows = {resource("MO001", 12.5, 18.43, false),
                                                    resource("MO002", 3.25, 16.1, false)};
        // 12.5 × 18.43 is 230.375 and 3.25 × 16.1 is 52.325, so the two amounts round to 230.38
        // and 52.33, together 282.71. With the share of 8.47 that makes the 291.18 set below as
        // the execution price.
        r.groups[BudgetResources::Manpower].total = 230.38 + 52.33;
        r.groups[BudgetResources::Others].rows = {resource("%MA", 1, 8.47, true)};
        r.groups[BudgetResources::Others].total = 8.47;
        r.pem = 291.18;
        const QString file = m_dir.filePath("recursos.xlsx");
        QVERIFY(Spreadsheets::writeXlsx(SheetTable::fromResources(r, "P-7", "Baño", "Díaz"), file));
        const Sheet sheet = Sheet::read(file);
        QVERIFY2(sheet.error.isEmpty(), qPrintable(sheet.error));
        // This sheet has columns of its own, so they are given by number and not by the names used
        // for the budget: 0 is the code, 1 the title, 3 the quantity and 5 the amount.
        const int first = sheet.frozenRows + 1;
        QCOMPARE(sheet.at(1, sheet.frozenRows).text, QString("Resumen"));
        // Mano de obra, its two resources, Otros, its share, the total.
        QCOMPARE(sheet.at(1, first).text, BudgetResources::kindLabel(BudgetResources::Manpower));
        QVERIFY(sheet.at(1, first).bold);
        QCOMPARE(sheet.at(0, first + 1).text, QString("MO001"));
        QCOMPARE(sheet.at(3, first + 1).value, 12.5);
        QCOMPARE(sheet.at(5, first + 2).value, 52.33);
        QCOMPARE(sheet.levels.value(first + 1), 1);
        QCOMPARE(sheet.at(1, first + 3).text, BudgetResources::kindLabel(BudgetResources::Others));
        QVERIFY(!sheet.at(3, first + 4).number); // a share has no quantity
        QCOMPARE(sheet.at(5, first + 4).value, 8.47);
        // The two class rows and the total. Their cached values are compared with the formulas
        // worked out again, which must agree to the cent.
        for (const int row : {first, first + 3, first + 5}) {
            const QString cell = Sheet::ref(5, row);
            QVERIFY2(!sheet.cells.value(cell).formula.isEmpty(), qPrintable(cell));
            QVERIFY(Money::sameToTheCent(sheet.recomputed(cell), sheet.cells.value(cell).value));
        }
        QCOMPARE(sheet.at(1, first + 5).text, QString("Presupuesto de ejecución material"));
        QCOMPARE(sheet.at(5, first + 5).value, 291.18);
    }

    // A file is replaced only by a whole new one; a failure leaves nothing behind.
    void aFileIsWrittenWholeOrNotAtAll()
    {
        const SheetTable table = SheetTable::fromBudget(reportOf(twoLevelBudget(2)));
        QString error;
        // The folders in this path do not exist, so the save cannot succeed.
        const QString nowhere = m_dir.filePath("no/existe/p.xlsx");
        // The warning is announced before the call: this keeps it out of the log, and the test
        // fails if the warning does not come.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Spreadsheets::save error: .*no/existe"));
        QVERIFY(!Spreadsheets::writeXlsx(table, nowhere, &error));
        QVERIFY2(error.startsWith("No se pudo guardar «" + nowhere + "»"), qPrintable(error));
        QVERIFY(!QFile::exists(nowhere));

        const QString file = m_dir.filePath("sobre.xlsx");
        {
            // The inner block closes the old file before it is replaced.
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("lo que había");
        }
        QVERIFY(Spreadsheets::writeXlsx(table, file, &error));
        QVERIFY(Sheet::read(file).error.isEmpty());
        // Lists whatever starts with the file's name, so a temporary file left beside it under a
        // similar name would show up.
        QCOMPARE(QDir(m_dir.path()).entryList({"sobre*"}, QDir::Files),
                 QStringList({"sobre.xlsx"}));
    }

    // A spreadsheet program that works the formulas out again comes to the program's totals.
    void libreOfficeRecomputesTheTotals()
    {
        // Optional on the machine that runs the tests: without the program the test is skipped,
        // not failed.
        const QString soffice = QStandardPaths::findExecutable("soffice");
        if (soffice.isEmpty())
            QSKIP("LibreOffice (soffice) is not installed");
        const BudgetReport report = reportOf(twoLevelBudget(2));
        const QString file = m_dir.filePath("calc.xlsx");
        QVERIFY(Spreadsheets::writeXlsx(SheetTable::fromBudget(report), file));
        // A group cached as 30,295 whose rows come to 30,30: only a recalculation reads 30,3,
        // so the totals below are the spreadsheet's and not the cached ones.
        SheetTable probe;
        probe.columns = {{"Recurso", SheetTable::Kind::Text, 0, 20, false},
                         {"Importe", SheetTable::Kind::Amount, 0, 12, true}};
        probe.rows = {{0, true, true, {"Grupo", 30.295}},
                      {1, false, false, {"Oficial", 10.10}},
                      {1, false, false, {"Peón", 20.20}}};
        // ... and a line under the total cached as 3,9385, which only a recalculation reads
        // as 13 % of 30,30 to the cent, 3,94.
        probe.totalLabel = "Total";
        probe.totals = {QVariant(), 30.295};
        // The share must agree with its rule to the cent or it would be written as a figure: 13 %
        // of 30.295 is 3.93835, and both that and 3.9385 round to 3.94. A recalculation starts
        // from 30.30 instead, gets 3.939 and rounds it to 3.94 exactly.
        probe.closing = {
            SheetTable::Closing::percent("GG", 3.9385, 13, SheetTable::Closing::Total)};
        const QString probeFile = m_dir.filePath("recalculo.xlsx");
        QVERIFY(Spreadsheets::writeXlsx(probe, probeFile));

        // A profile of its own that recalculates every formula of an xlsx file on loading.
        const QString profile = m_dir.filePath("perfil");
        QVERIFY(QDir().mkpath(profile + "/user"));
        // LibreOffice reads its user settings from this file name under the profile's "user"
        // folder, so it has to be in place before the program starts.
        QFile settings(profile + "/user/registrymodifications.xcu");
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(recalculatingProfile);
        // Closing puts the buffered text on disk; otherwise the new process could find the file
        // empty.
        settings.close();
        QProcess convert;
        convert.setWorkingDirectory(m_dir.path());
        convert.start(soffice,
                      {"-env:UserInstallation=" + QUrl::fromLocalFile(profile).toString(),
                       "--headless", "--convert-to",
                       "csv:Text - txt - csv (StarCalc):59,34,76,1,,1033,false,false,false",
                       "--outdir", m_dir.filePath("calc"), file, probeFile});
        // Up to three minutes, as a first start with a new profile can be slow.
        QVERIFY(convert.waitForFinished(180000));
        QCOMPARE(convert.exitCode(), 0);
        QFile csv(m_dir.filePath("calc/calc.csv"));
        QVERIFY2(csv.open(QIODevice::ReadOnly), qPrintable(convert.readAllStandardError()));
        const QVector<QStringList> lines = parseCsv(QString::fromUtf8(csv.readAll()));
        QHash<QString, double> amounts; // by the title column
        for (const QStringList &fields : lines) {
            // Shorter rows have no amount and are passed over. The title is the key, so the titles
            // in the budget have to differ from one another.
            if (fields.size() > Amount)
                amounts.insert(fields.at(Title), fields.at(Amount).toDouble());
        }
        for (const BudgetReport::Row &line : report.rows)
            QVERIFY2(Money::sameToTheCent(amounts.value(line.title), line.amount),
                     qPrintable(line.title));
        QVERIFY(
            Money::sameToTheCent(amounts.value("Presupuesto de ejecución material"), report.base));
        // And the lines under it, worked out again from the total's cell.
        const BudgetSummary &s = report.summary;
        // Confirms that this budget has the long ending before its lines are looked up by label.
        // The test budget sets no rates, so the 13, 6 and 21 in the labels are the header's
        // defaults.
        QVERIFY(report.budgetEndsAtPem());
        QVERIFY(Money::sameToTheCent(amounts.value("Gastos generales (13 %)"), s.generalExpenses));
        QVERIFY(
            Money::sameToTheCent(amounts.value("Beneficio industrial (6 %)"), s.industrialProfit));
        QVERIFY(
            Money::sameToTheCent(amounts.value("Presupuesto de ejecución por contrata"), s.pec));
        QVERIFY(Money::sameToTheCent(amounts.value("IVA (21 %)"), s.tax));
        QVERIFY(Money::sameToTheCent(amounts.value("Total"), s.total));

        QFile probed(m_dir.filePath("calc/recalculo.csv"));
        QVERIFY(probed.open(QIODevice::ReadOnly));
        const QVector<QStringList> probeLines = parseCsv(QString::fromUtf8(probed.readAll()));
        QVERIFY(probeLines.size() > 4);
        // Lines count from 0 with the headings first, so 1 is the group, 2 and 3 its rows, 4 the
        // total and 5 the percentage. Reading 30.3 here and not 30.295 is the proof that the
        // formulas were worked out again.
        QCOMPARE(probeLines.at(1).value(1).toDouble(), 30.3);
        QCOMPARE(probeLines.at(4).value(0), QString("Total"));
        QCOMPARE(probeLines.at(4).value(1).toDouble(), 30.3);
        QCOMPARE(probeLines.at(5).value(0), QString("GG"));
        QCOMPARE(probeLines.at(5).value(1).toDouble(), 3.94);
    }
};

// The class carries Q_OBJECT and is declared in a .cpp, so the generated code is included right
// after this, where the class is already known.
CUADRIX_CORE_TEST_MAIN(TestSpreadsheets)
#include "tst_spreadsheets.moc"
