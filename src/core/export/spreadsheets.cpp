/*
 * Writes a SheetTable as an xlsx workbook through libxlsxwriter, or as CSV text with semicolons
 * and decimal commas. The workbook gets a title, details, headings, rows, total and closing lines,
 * in that order, as formulas refer to rows already placed. A sum or percentage becomes a formula
 * when it comes to the table's own figure to the cent, and a plain number otherwise. The CSV holds
 * figures alone, without title or details. Both forms are built in memory and share one function
 * that saves them.
 */
#include "spreadsheets.h"

#include "core/base/log.h"
#include "core/base/money.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <map>

namespace {

using Kind = SheetTable::Kind;

// Excel refuses more arguments in one function.
constexpr int maxFormulaArguments = 255;
// Nor more outline levels.
constexpr int maxOutlineLevel = 7;

// Goes by the type the QVariant holds, not by its text: a code "001" kept as a QString stays text
// with its zeros. Types not listed, bool among them, count as text.
bool isNumber(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// Lets a row have fewer cells than the table has columns: the missing ones read as null and are
// written empty.
QVariant cell(const QVector<QVariant> &cells, int column)
{
    return column < cells.size() ? cells.at(column) : QVariant();
}

// The column that closing figures go in, or -1 when no column is summed; callers then write the
// labels alone.
int lastSummedColumn(const SheetTable &table)
{
    for (int c = table.columns.size() - 1; c >= 0; --c) {
        if (table.columns.at(c).summed)
            return c;
    }
    return -1;
}

// What a sheet may be called: at most 31 characters, none of []:*?/\.
QByteArray sheetName(const QString &name)
{
    // The forbidden characters are dropped, not replaced: "Obra: A/B" becomes "Obra AB". The cut
    // to 31 is made on characters, before the conversion to UTF-8.
    QString cleaned;
    for (const QChar c : name) {
        if (!QStringLiteral("[]:*?/\\").contains(c))
            cleaned += c;
    }
    cleaned = cleaned.trimmed().left(31);
    if (cleaned.isEmpty())
        cleaned = QStringLiteral("Hoja1");
    return cleaned.toUtf8();
}

// The cells a sum adds, as "G5:G9,G12", in runs of neighbouring rows; empty when there are
// more than a formula takes (or none).
QString sumArguments(const QVector<int> &sheetRows, int column)
{
    // `sheetRows` count from 0 and must ascend for neighbours to join. Rows 4 to 8 and 11 in
    // column 6 give "G5:G9,G12": the column's letters are G, and 1 is added to each row.
    char name[16];
    lxw_col_to_name(name, lxw_col_t(column), 0);
    const QString letters = QString::fromLatin1(name);
    QStringList ranges;
    for (int i = 0; i < sheetRows.size();) {
        int j = i;
        // Stretches the run while the next row follows directly; `j` ends on its last row.
        while (j + 1 < sheetRows.size() && sheetRows.at(j + 1) == sheetRows.at(j) + 1)
            ++j;
        const QString first = letters + QString::number(sheetRows.at(i) + 1);
        ranges << (i == j ? first : first + ':' + letters + QString::number(sheetRows.at(j) + 1));
        if (ranges.size() > maxFormulaArguments)
            return QString();
        i = j + 1;
    }
    return ranges.join(',');
}

// Writes one table into one sheet of `book`. It keeps a reference to the table, which must outlive
// it, and does not own the book: the caller closes it. write() sets `ws`, `first` and
// `closingFirst`, which the private methods use, so they work only from within it.
class XlsxWriter
{
public:
    XlsxWriter(const SheetTable &table, lxw_workbook *book) : t(table), book(book) {}

    void write()
    {
        lxw_worksheet *sheet = workbook_add_worksheet(book, sheetName(t.sheetName).constData());
        // When the library refuses the name, a null one makes it choose its own, so that the data
        // still gets a sheet.
        if (!sheet)
            sheet = workbook_add_worksheet(book, nullptr);
        ws = sheet;
        // The second flag puts the outline's buttons above the detail rows, because a group row
        // comes before its children here.
        worksheet_outline_settings(ws, LXW_TRUE, LXW_FALSE, LXW_FALSE, LXW_FALSE);
        for (int c = 0; c < t.columns.size(); ++c)
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), t.columns.at(c).width, nullptr);

        lxw_row_t row = 0;
        if (!t.title.isEmpty()) {
            lxw_format *title = workbook_add_format(book);
            format_set_bold(title);
            format_set_font_size(title, 14);
            worksheet_write_string(ws, row++, 0, t.title.toUtf8().constData(), title);
        }
        lxw_format *label = workbook_add_format(book);
        format_set_bold(label);
        for (const auto &detail : t.details) {
            worksheet_write_string(ws, row, 0, detail.first.toUtf8().constData(), label);
            worksheet_write_string(ws, row, 1, detail.second.toUtf8().constData(), nullptr);
            ++row;
        }
        if (row > 0)
            ++row; // a blank row before the table

        lxw_format *heading = workbook_add_format(book);
        format_set_bold(heading);
        format_set_bottom(heading, LXW_BORDER_THIN);
        for (int c = 0; c < t.columns.size(); ++c) {
            const SheetTable::Column &column = t.columns.at(c);
            lxw_format *f = heading;
            // Headings over figures are aligned right, as the figures are.
            if (column.kind != Kind::Text) {
                f = workbook_add_format(book);
                format_set_bold(f);
                format_set_bottom(f, LXW_BORDER_THIN);
                format_set_align(f, LXW_ALIGN_RIGHT);
            }
            worksheet_write_string(ws, row, lxw_col_t(c), column.heading.toUtf8().constData(), f);
        }
        // Title, details and headings stay in view while the rows scroll.
        worksheet_freeze_panes(ws, row + 1, 0);
        // The sheet row of t.rows[0], counted from 0. A title and three details take rows 0 to 3,
        // row 4 is blank, the headings are in 5 and `first` is 6, which Excel shows as 7.
        first = row + 1;

        for (int r = 0; r < t.rows.size(); ++r) {
            const SheetTable::Row &line = t.rows.at(r);
            const lxw_row_t at = first + lxw_row_t(r);
            // The cap affects the outline alone: childrenOf still goes by the true level, so
            // deeper rows are summed correctly.
            const int level = qMin(line.level, maxOutlineLevel);
            if (level > 0) {
                lxw_row_col_options options{};
                options.level = uint8_t(level);
                worksheet_set_row_opt(ws, at, LXW_DEF_ROW_HEIGHT, nullptr, &options);
            }
            for (int c = 0; c < t.columns.size(); ++c) {
                const QVariant value = cell(line.cells, c);
                // A group without a number in a summed column gets no formula there.
                if (line.group && t.columns.at(c).summed && isNumber(value))
                    writeSum(at, c, t.childrenOf(r), value.toDouble(), line.bold);
                else
                    writeCell(at, c, value, line.bold);
            }
        }
        if (!t.totalLabel.isEmpty()) {
            const lxw_row_t at = first + lxw_row_t(t.rows.size());
            writeCell(at, t.totalLabelColumn, t.totalLabel, true);
            // Level 0 rows alone: their amounts already include the rows under them.
            const QVector<int> top = t.childrenOf(-1);
            for (int c = 0; c < t.columns.size(); ++c) {
                const QVariant value = cell(t.totals, c);
                // A total in a column that is not summed is written as given, except in the
                // label's column, where it would replace the label.
                if (t.columns.at(c).summed && isNumber(value))
                    writeSum(at, c, top, value.toDouble(), true);
                else if (value.isValid() && c != t.totalLabelColumn)
                    writeCell(at, c, value, true);
            }
        }
        const int figures = lastSummedColumn(t);
        // The closing lines follow the total row if there is one. With `first` 6 and ten rows, the
        // total is in row 16 and the closing lines start at 17.
        closingFirst = first + lxw_row_t(t.rows.size()) + (t.totalLabel.isEmpty() ? 0 : 1);
        for (int i = 0; i < t.closing.size(); ++i) {
            const SheetTable::Closing &line = t.closing.at(i);
            const lxw_row_t at = closingFirst + lxw_row_t(i);
            writeCell(at, t.totalLabelColumn, line.label, line.bold);
            if (figures >= 0)
                writeClosing(at, figures, i);
        }
    }

private:
    lxw_format *format(int column, bool bold)
    {
        // A reference into the map, so the format made below is kept there. A new key starts as
        // null, which marks it as not made yet. Sharing one format per column and weight avoids
        // adding one to the workbook for each cell.
        lxw_format *&f = formats[{column, bold}];
        if (!f) {
            f = workbook_add_format(book);
            if (bold)
                format_set_bold(f);
            const QString numbers = Spreadsheets::numberFormat(t.columns.at(column));
            if (!numbers.isEmpty())
                format_set_num_format(f, numbers.toUtf8().constData());
        }
        return f;
    }

    // A null value or an empty text writes no cell. Text goes in as a string, so one that begins
    // with "=" is not taken for a formula and needs no apostrophe, unlike in the CSV.
    void writeCell(lxw_row_t row, int column, const QVariant &value, bool bold)
    {
        if (!value.isValid() || value.isNull())
            return;
        const lxw_col_t c = lxw_col_t(column);
        if (isNumber(value)) {
            worksheet_write_number(ws, row, c, value.toDouble(), format(column, bold));
            return;
        }
        const QString text = value.toString();
        if (!text.isEmpty())
            worksheet_write_string(ws, row, c, text.toUtf8().constData(), format(column, bold));
    }

    // The sum of `children`'s cells in `column`, or `value` itself when they do not come to it.
    void writeSum(lxw_row_t row, int column, const QVector<int> &children, double value, bool bold)
    {
        double sum = 0;
        QVector<int> sheetRows;
        sheetRows.reserve(children.size());
        for (int child : children) {
            const QVariant v = cell(t.rows.at(child).cells, column);
            if (isNumber(v))
                sum += v.toDouble();
            // Added even when the child's cell is empty: SUM ignores blanks, and the unbroken run
            // keeps the formula short.
            sheetRows.append(int(first) + child);
        }
        const QString arguments = sumArguments(sheetRows, column);
        // A formula that came to another figure would change it on recalculation. Children of
        // 33.33 three times come to 99.99; under a group of 100.00 the sheet gets the number
        // 100.00.
        if (arguments.isEmpty() || !Money::sameToTheCent(sum, value)) {
            worksheet_write_number(ws, row, lxw_col_t(column), value, format(column, bold));
            return;
        }
        const QByteArray formula = QStringLiteral("=SUM(%1)").arg(arguments).toUtf8();
        // The last argument is stored as the formula's result, for programs that show the file
        // without recalculating.
        worksheet_write_formula_num(ws, row, lxw_col_t(column), formula.constData(),
                                    format(column, bold), value);
    }

    // A closing line's figure as the formula of its rule over the cells of the figures it
    // follows from, cached as the program's figure; as the figure itself when it has no rule,
    // names a figure the sheet does not have or does not come to it to the cent.
    void writeClosing(lxw_row_t row, int column, int index)
    {
        const SheetTable::Closing &line = t.closing.at(index);
        QStringList cells;
        QVector<double> values;
        for (int of : line.of) {
            lxw_row_t at = 0;
            QVariant value;
            // The position `of` becomes a sheet row and its figure. The total counts only if its
            // row was written, and a line only if it is above this one, so a formula cannot refer
            // to itself.
            if (of == SheetTable::Closing::Total && !t.totalLabel.isEmpty()) {
                at = first + lxw_row_t(t.rows.size());
                value = cell(t.totals, column);
            } else if (of >= 0 && of < index) {
                at = closingFirst + lxw_row_t(of);
                value = t.closing.at(of).value;
            }
            // Leaving early makes `cells` shorter than `line.of`; the size test below then fails
            // and the plain figure is written.
            if (!isNumber(value))
                break;
            cells << cellName(at, column);
            values << value.toDouble();
        }
        QString formula;
        double comesTo = 0;
        if (!cells.isEmpty() && cells.size() == line.of.size()) {
            switch (line.rule) {
            case SheetTable::Closing::Rule::Figure:
                break;
            case SheetTable::Closing::Rule::Percent:
                if (cells.size() == 1) {
                    // With 1000 in G17 and a rate of 13 the formula is "=ROUND(G17*13/100,2)",
                    // which comes to 130. The rate is written with a decimal point, as formulas in
                    // the file need whatever the user's language.
                    comesTo = Money::roundTo(Money::product(values.first(), line.rate, 12) / 100.0);
                    formula = QStringLiteral("=ROUND(%1*%2/100,2)")
                                  .arg(cells.first(), QString::number(line.rate, 'g', 15));
                }
                break;
            case SheetTable::Closing::Rule::Sum:
                // With the total 1000 in G17 and lines of 130 and 60 under it, "=G17+G18+G19"
                // comes to 1190.
                for (double v : values)
                    comesTo += v;
                formula = QLatin1Char('=') + cells.join(QLatin1Char('+'));
                break;
            }
        }
        if (formula.isEmpty() || !Money::sameToTheCent(comesTo, line.value)) {
            writeCell(row, column, line.value, line.bold);
            return;
        }
        worksheet_write_formula_num(ws, row, lxw_col_t(column), formula.toUtf8().constData(),
                                    format(column, line.bold), line.value);
    }

    // From positions counted from 0 to a cell's name: row 16, column 6 is "G17".
    static QString cellName(lxw_row_t row, int column)
    {
        char name[16];
        lxw_col_to_name(name, lxw_col_t(column), 0);
        return QString::fromLatin1(name) + QString::number(row + 1);
    }

    const SheetTable &t;
    lxw_workbook *book;
    lxw_worksheet *ws = nullptr;
    // Sheet row of the first table row, set once the headings are placed; sums and closing
    // formulas count from it.
    lxw_row_t first = 0;
    lxw_row_t closingFirst = 0;
    // By column and bold; filled by format() as cells need them.
    std::map<std::pair<int, bool>, lxw_format *> formats;
};

// A text that a spreadsheet would take for a formula ("=", "+", "-", "@" first, or a tab or
// a carriage return, which some strip before looking) is written after an apostrophe, so a
// title from a price database or a client's name is shown and never run.
QString quoted(const QString &shown)
{
    // The apostrophe goes first and the CSV quoting after it, so that it ends up inside the
    // quotes: =A;B becomes "'=A;B". Numbers do not pass through here, so a negative amount keeps
    // its bare minus sign.
    QString field = shown;
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!field.isEmpty() && formulaStarts.contains(field.at(0)))
        field.prepend(QLatin1Char('\''));
    if (!field.contains(QLatin1Char(';')) && !field.contains(QLatin1Char('"')) &&
        !field.contains(QLatin1Char('\n')) && !field.contains(QLatin1Char('\r')))
        return field;
    QString text = field;
    // A quote within a quoted field is written twice, as CSV readers expect.
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// QSaveFile writes to a temporary file and puts it in place on commit, so a failed write leaves an
// existing file as it was. The conditions run in order: open, write in full, commit.
bool save(const QByteArray &bytes, const QString &file, QString *error)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        qCWarning(lcBudget) << "Spreadsheets::save error:" << file << out.errorString();
        if (error)
            *error = QStringLiteral("No se pudo guardar «%1»: %2").arg(file, out.errorString());
        return false;
    }
    return true;
}

} // namespace

namespace Spreadsheets {

// The codes use the comma for thousands and the point for decimals, as the file format requires;
// the spreadsheet shows them in the user's own way. Text has no code, so format() leaves such
// cells with the default.
QString numberFormat(const SheetTable::Column &column)
{
    switch (column.kind) {
    case Kind::Text:
        return QString();
    case Kind::Amount:
        return QStringLiteral("#,##0.00");
    case Kind::Quantity:
        // Three decimals give "#,##0.000"; with none the point goes too.
        return column.decimals > 0
                   ? QStringLiteral("#,##0.") + QString(column.decimals, QLatin1Char('0'))
                   : QStringLiteral("#,##0");
    case Kind::Price:
        return QStringLiteral("#,##0.00####");
    }
    return QString();
}

// Gives a decimal comma and no thousands separator. Quantities keep more decimals than the column
// shows, prices from two up to Money::maxDecimals, and amounts exactly two.
QString csvNumber(const SheetTable::Column &column, double value)
{
    if (column.kind == Kind::Quantity) {
        // The whole quantity (what the budget's decimals show is only its rounding): the
        // number its 15 significant digits read back as, at least with the column's decimals.
        double value15 = value;
        Money::exact(value, &value15);
        QString text = Money::editable(value15);
        const int comma = text.indexOf(QLatin1Char(','));
        const int decimals = comma < 0 ? 0 : text.size() - comma - 1;
        // Pads with zeros up to the column's decimals and never cuts: with three, "2,5" becomes
        // "2,500", "2" becomes "2,000" and "2,12345" stays.
        if (column.decimals > decimals)
            text += (comma < 0 ? QStringLiteral(",") : QString()) +
                    QString(column.decimals - decimals, QLatin1Char('0'));
        return text;
    }
    int least = 2;
    int most = 2;
    if (column.kind == Kind::Price)
        most = Money::maxDecimals;
    double rounded = Money::roundTo(value, most);
    if (rounded == 0)
        rounded = 0; // no "-0,00"
    QString text = QString::number(rounded, 'f', most);
    if (most > least) {
        const int point = text.indexOf(QLatin1Char('.'));
        // Drops zeros at the end but keeps two decimals: "12.500000" ends as "12.50", "0.123400"
        // as "0.1234". Amounts skip this, as `least` and `most` are equal.
        while (text.size() - point - 1 > least && text.endsWith(QLatin1Char('0')))
            text.chop(1);
    }
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QByteArray xlsx(const SheetTable &table, QString *error)
{
    // libxlsxwriter writes to a file; the bytes are read back from a temporary one.
    QTemporaryFile temporary;
    // Opening creates the file and gives it its name, which is empty before. The file is removed
    // when `temporary` goes out of scope, so the bytes must be read before returning.
    if (!temporary.open()) {
        if (error)
            *error = QStringLiteral("No se pudo crear un archivo temporal: %1")
                         .arg(temporary.errorString());
        return QByteArray();
    }
    const QByteArray path = QFile::encodeName(temporary.fileName());
    lxw_workbook *book = workbook_new(path.constData());
    if (!book) {
        if (error)
            *error = QStringLiteral("No se pudo preparar la hoja de cálculo.");
        return QByteArray();
    }
    XlsxWriter(table, book).write();
    // Closing is what writes the file, so most write errors show up here. It also frees the book
    // and its formats, which must not be used afterwards.
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR) {
        qCWarning(lcBudget) << "Spreadsheets::xlsx error:" << lxw_strerror(closed);
        if (error)
            *error = QStringLiteral("No se pudo escribir la hoja de cálculo: %1")
                         .arg(QString::fromUtf8(lxw_strerror(closed)));
        return QByteArray();
    }
    // Read through a second QFile on the same path, since the library wrote by name and not
    // through `temporary`.
    QFile written(temporary.fileName());
    if (!written.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("No se pudo leer la hoja de cálculo escrita: %1")
                         .arg(written.errorString());
        return QByteArray();
    }
    return written.readAll();
}

QByteArray csv(const SheetTable &table)
{
    QString text;
    const QString end = QStringLiteral("\r\n");
    QStringList fields;
    for (const SheetTable::Column &column : table.columns)
        fields << quoted(column.heading);
    text += fields.join(QLatin1Char(';')) + end;
    // One CSV line, with a field for each column whether or not `cells` reaches that far, so that
    // all lines have the same number of fields.
    auto line = [&table](const QVector<QVariant> &cells) {
        QStringList fields;
        for (int c = 0; c < table.columns.size(); ++c) {
            const QVariant value = cell(cells, c);
            if (!value.isValid() || value.isNull())
                fields << QString();
            else if (isNumber(value))
                fields << csvNumber(table.columns.at(c), value.toDouble());
            else
                fields << quoted(value.toString());
        }
        return fields.join(QLatin1Char(';'));
    };
    for (const SheetTable::Row &row : table.rows)
        text += line(row.cells) + end;
    if (!table.totalLabel.isEmpty()) {
        // A copy, as the table is const: it is made as wide as the columns and takes the label in
        // its column.
        QVector<QVariant> totals = table.totals;
        totals.resize(table.columns.size());
        if (table.totalLabelColumn >= 0 && table.totalLabelColumn < totals.size())
            totals[table.totalLabelColumn] = table.totalLabel;
        text += line(totals) + end;
    }
    const int figures = lastSummedColumn(table);
    for (const SheetTable::Closing &closing : table.closing) {
        // Starts as nulls, so fields other than the label and the figure come out empty.
        QVector<QVariant> cells(table.columns.size());
        if (table.totalLabelColumn >= 0 && table.totalLabelColumn < cells.size())
            cells[table.totalLabelColumn] = closing.label;
        if (figures >= 0)
            cells[figures] = closing.value;
        text += line(cells) + end;
    }
    // The three bytes are the UTF-8 byte order mark, by which Excel recognises the encoding;
    // without it accented letters can come out wrong.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

// Empty bytes mean that xlsx failed and has already filled `error`; nothing is saved then, and an
// existing file stays.
bool writeXlsx(const SheetTable &table, const QString &file, QString *error)
{
    const QByteArray bytes = xlsx(table, error);
    return !bytes.isEmpty() && save(bytes, file, error);
}

// Building the text reports no errors, so a false here comes from saving.
bool writeCsv(const SheetTable &table, const QString &file, QString *error)
{
    return save(csv(table), file, error);
}

} // namespace Spreadsheets
