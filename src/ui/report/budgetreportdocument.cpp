/*
 * Lays out a budget report as a set of documents and paints it on a paged device, such as a PDF
 * writer. For each document a Layout wraps the texts with the device's font metrics and assigns
 * blocks a page and a height; painting then follows those placements. Many functions do both jobs,
 * measuring when given a null painter, so their two passes must yield the same heights. The budget
 * and the measurements are table rows that can be cut between their parts, the other documents
 * flows of uncut rows. print() lays out before it paints.
 */
#include "budgetreportdocument.h"

#include "core/base/money.h"
#include "core/base/numberwords.h"
#include "pdffile.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextLayout>

#include <algorithm>
#include <functional>
#include <vector>

namespace {
// Sizes in millimetres.
constexpr qreal marginSide = 15;
// With these margins an A4 page leaves 210 - 30 = 180 mm of width and 297 - 12 - 10 = 275 mm of
// height to draw on. The coordinates below start at the corner of that area, not of the sheet.
constexpr qreal marginTop = 12;
constexpr qreal marginBottom = 10;
// Taken from the foot of the drawing area: on A4 the content should end by 275 - 9 = 266 mm, and
// the footer's rule and text go in the strip below.
constexpr qreal footerHeight = 9;
// Left free on both sides of a cell, so the width for a column's text is the column's less 2.4 mm.
constexpr qreal cellPadX = 1.2;
constexpr qreal cellPadY = 0.9;
// A row's title and description move right by this much per level, up to deepestIndent: level 2
// gives 5 mm, level 4 and deeper ones 10 mm, so deep nesting still leaves width for the text.
constexpr qreal indentPerLevel = 2.5;
constexpr int deepestIndent = 4;

const QColor accent(0x1f, 0x3b, 0x63);
const QColor chapterBackground(0xe4, 0xea, 0xf2);
const QColor rule(0xc8, 0xce, 0xd6);
const QColor quiet(0x55, 0x5b, 0x63);
const QColor failed(0x9b, 0x1c, 0x1c);

// The values index fontSpecs and the Layout's fonts, metrics and heights, so a new style needs its
// entry in fontSpecs at the same position, before FontCount.
enum FontId {
    Body,
    Bold,
    Small,
    Label,
    Heading,
    Big,
    Title,
    TableHead,
    Footer,
    Total,
    Sheet,
    SheetSubtotal,
    SheetNote,
    SheetHead,
    FontCount
};

struct FontSpec
{
    qreal points;
    bool bold;
    bool italic;
};

const FontSpec fontSpecs[FontCount] = {
    {8, false, false},   // Body
    {8, true, false},    // Bold
    {7, false, false},   // Small: descriptions
    {7, false, false},   // Label
    {11, true, false},   // Heading: the firm's name
    {15, true, false},   // Big: the document's name, "PRESUPUESTO"
    {10.5, true, false}, // Title
    {7.5, true, false},  // TableHead
    {7, false, false},   // Footer
    {10, true, false},   // Total
    {6.5, false, false}, // Sheet: a measurement sheet's rows
    {6.5, true, true},   // SheetSubtotal
    {6.5, false, true},  // SheetNote: a formula's error
    {6.5, false, false}, // SheetHead
};

// The table's columns. Every width but the summary's is fixed; the summary takes the rest.
enum ColumnId {
    // The order is the order across the page. The widths and titles below are indexed by it, and
    // paintTableHead aligns to the right from ColQuantity on.
    ColIndex,
    ColCode,
    ColUnit,
    ColSummary,
    ColQuantity,
    ColPrice,
    ColAmount,
    ColCount
};
// In millimetres. The fixed ones add up to 13 + 22 + 10 + 17 + 21 + 25 = 108, so a width of 180
// leaves 72 for the summary, whose 0 keeps it out of that sum.
const qreal columnWidths[ColCount] = {13, 22, 10, 0, 17, 21, 25};
const char *const columnTitles[ColCount] = {"Índice",   "Código", "Ud",     "Resumen",
                                            "Cantidad", "Precio", "Importe"};

// A measurement sheet's columns, printed under its line from the code column to where the
// quantity begins, so that the line's quantity, price and amount follow its sheet's total on
// the same line. The figures' widths are fixed; the comment takes the rest.
enum SheetColumnId {
    // SheetUnits to SheetHeight must follow one another in the order of a measurement's factors,
    // since paintSheetLine puts factor f in column SheetUnits + f.
    SheetComment,
    SheetUnits,
    SheetLength,
    SheetWidth,
    SheetHeight,
    SheetPartial,
    SheetColumnCount
};
// The figures take 9.5 + 3 x 12.5 + 16 = 63 mm, laid leftwards from the quantity column. On A4
// that column starts at 117 mm and the comment at 15.5, which leaves the comment 38.5 mm, 36.1 of
// them for text.
const qreal sheetColumnWidths[SheetColumnCount] = {0, 9.5, 12.5, 12.5, 12.5, 16};
const char *const sheetColumnTitles[SheetColumnCount] = {"Comentario", "Uds.",   "Longitud",
                                                         "Anchura",    "Altura", "Parcial"};
constexpr qreal sheetIndent = 2.5; // from the code column
constexpr qreal sheetGap = 1.2;    // above the sheet's heading
constexpr qreal sheetRowPad = 0.25;

// An invalid date gives an empty text, which makes detailsBox leave out its line.
QString dateText(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// A sheet's partial, subtotal or total: es_ES, with the sheet's decimals ("4,50").
QString sheetNumber(double value, int decimals)
{
    // The loops below count the digits after the decimal comma, so they rely on Money::number
    // writing one. From "4,50", three decimals give "4,500", one gives "4,5" and none gives "4".
    QString text = Money::number(value, decimals); // 2 decimals at least, `decimals` at most
    const QChar point = QLocale(QStringLiteral("es_ES")).decimalPoint();
    int shown = text.size() - text.lastIndexOf(point) - 1;
    for (; shown < decimals; ++shown)
        text += QLatin1Char('0');
    // Rounded to fewer than two decimals, the ones beyond are zeros.
    for (; shown > decimals; --shown)
        text.chop(1);
    // With no decimals the loop above leaves "4,", so the comma has to go too.
    if (text.endsWith(point))
        text.chop(1);
    return text;
}

// What the comment column says of a sheet's row: its comment, a formula after the name of
// its kind. (A subtotal's kind is named beside its figure.)
QString sheetComment(const BudgetReport::MeasureLine &measure)
{
    // A row of kind Expression gets its kind's name in front of the comment, or the name alone
    // when there is no comment; other rows show the comment as written.
    if (measure.kind != MeasureRow::Expression)
        return measure.comment;
    const QString kind = Measurement::kindName(measure.kind);
    return measure.comment.isEmpty() ? kind : kind + QStringLiteral(": ") + measure.comment;
}

// A percentage as the summary names it: "13", "13,5".
QString rateText(double rate)
{
    // Written with two decimals, then stripped of zeros from the end: 13.5 goes from "13,50" to
    // "13,5", and 10 from "10,00" to "10,". The loop stops at the comma, so the zero of the 10
    // itself stays.
    QString text = QLocale(QStringLiteral("es_ES")).toString(rate, 'f', 2);
    const QChar point = QLocale(QStringLiteral("es_ES")).decimalPoint();
    while (text.contains(point) && text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(point))
        text.chop(1);
    return text;
}

// QTextLayout counts the blanks at a break as part of the line before it. Left in, they would add
// to the measured width and hold right-aligned text away from its edge. Leading blanks are kept.
QString chopTrailingBlanks(QString text)
{
    int end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}
} // namespace

// One document of the set, laid out for one device. The constructor does the whole layout,
// pagination included, and the public methods read the result. The flow's closures capture `this`
// and m_report is a reference, so a Layout must stay at its address and must not outlive the
// report; BudgetReportDocument therefore holds it through a pointer.
class BudgetReportDocument::Layout
{
public:
    Layout(const BudgetReport &report, BudgetReport::Document document, QPagedPaintDevice *device);

    BudgetReport::Document document() const { return m_document; }
    int pageCount() const { return int(m_pages.size()); }
    // Paints a page of this document, numbered `first` + `page` + 1 of `total` in the set.
    void paintPage(QPainter *painter, int page, int first, int total) const;
    QVector<int> pagesOfRow(int row) const;
    bool pageHasTableHead(int page) const;

private:
    struct Line
    {
        QString text;
        FontId font;
        qreal height;
    };
    // A row of a measurement sheet, its comment and any error wrapped to the comment column.
    struct SheetLine
    {
        QStringList comment;
        FontId font;
        // Kept apart from the comment because it is drawn under it in a font and colour of its
        // own.
        QStringList error;
        qreal height;
    };
    // What a table row is made of, top to bottom; a row is only ever cut between its parts.
    enum class PartKind {
        Summary,    // a line of its title or description
        SheetHead,  // the heading of its measurement sheet
        SheetRow,   // a row of the sheet
        SheetTotal, // the sheet's total, with the line's quantity, price and amount
    };
    struct Part
    {
        PartKind kind;
        // It is -1 for the sheet's heading and total, which stand for no single item.
        int item; // the summary line or the sheet row
        qreal height;
    };
    // A table row's texts, wrapped to their columns once.
    struct RowBlock
    {
        QStringList index;
        QStringList code;
        QStringList unit;
        QVector<Line> summary; // title lines, then description lines
        QVector<SheetLine> sheet;
        QVector<Part> parts;
        qreal cellsHeight = 0; // the tallest of the other columns
    };
    // Tells paintPage which function paints a placed block. Pagination also looks at the last kind
    // on a page to learn whether a row follows the headings yet.
    enum class Kind {
        Header,
        TableHead,
        Row,
        SummaryHeading,
        SummaryRow,
        Totals,
        FlowHead, // a price table's or the summary's heading, repeated on every page
        Flow,     // a row of a price table or of the summary
    };
    // A row of a document laid out as a flow of rows (the price tables, the summary): what
    // paints it at a height and returns its height (measures it without a painter). Rows of
    // the same group stay on one page when they fit on one.
    using Painter = std::function<qreal(QPainter *painter, qreal y)>;
    struct FlowRow
    {
        Painter paint;
        // With -1 the row may be parted from its neighbours. Other values are compared with the
        // rows next to it, so the rows of a group must be added one after another.
        int group = -1;
        qreal height = 0;
    };
    struct Placed
    {
        Kind kind;
        // Measured from the top of the drawing area. place() sets it, whatever the caller wrote.
        qreal y;
        qreal height;
        // For a Flow block it is the index in m_flow.
        int item = -1;     // row or chapter
        int firstLine = 0; // the parts of a row on this page
        int endLine = 0;
        bool withCells = true;  // false on the pages a cut row continues on
        bool sheetHead = false; // the sheet's heading again, where its rows continue
    };

    // One scale serves both directions, taken from the vertical resolution: at 1200 dots per inch,
    // 25.4 mm are 1200 units.
    qreal mm(qreal millimetres) const { return millimetres * m_dpi / 25.4; }
    const QFont &font(FontId id) const { return m_fonts[id]; }
    qreal lineHeight(FontId id) const { return m_lineHeight[id]; }
    qreal ascent(FontId id) const { return m_ascent[id]; }

    QStringList wrap(const QString &text, FontId id, qreal width) const;
    // Draws (when `painter` is given) the wrapped text from `y` and returns the y after it.
    qreal text(QPainter *painter, const QString &text, FontId id, qreal x, qreal y, qreal width,
               Qt::Alignment align = Qt::AlignLeft, const QColor &color = Qt::black) const;
    void line(QPainter *painter, const QString &text, FontId id, qreal x, qreal y, qreal width,
              Qt::Alignment align, const QColor &color = Qt::black) const;

    RowBlock rowBlock(const BudgetReport::Row &row) const;
    // A chapter is printed bold; in the measurements, a unit of work made of its own lines
    // is a line like any other (they are not printed).
    bool boldRow(const BudgetReport::Row &row) const
    {
        return row.chapter && (m_prices || !row.priced);
    }
    qreal rowHeight(int row, int firstLine, int endLine, bool withCells) const;
    // A piece of a row from part `first` to before `end`, as a page would print it.
    Placed rowPiece(int row, int first, int end) const;
    // Whether a row with a sheet may be cut before its part `part`: between two of its
    // sheet's rows, so that the heading keeps a row under it and the total the last one.
    bool breaksBefore(int row, int part) const;
    // The least of a row that starts a page's worth: the whole row, or for a row with a
    // sheet its title, description, sheet heading and first sheet row.
    qreal leadHeight(int row) const;
    // The last 0.8 mm hold the rule that paintSheetHead draws 0.3 mm under the titles.
    qreal sheetHeadHeight() const { return mm(sheetGap) + lineHeight(SheetHead) + mm(0.8); }
    qreal sheetX(int column) const { return m_sheetX[column] + mm(cellPadX); }
    qreal sheetWidth(int column) const
    {
        return m_sheetX[column + 1] - m_sheetX[column] - 2 * mm(cellPadX);
    }
    void paintSheetHead(QPainter *painter, qreal y) const;
    void paintSheetLine(QPainter *painter, const BudgetReport::MeasureLine &measure,
                        const SheetLine &line, qreal y) const;
    void paintSheetTotal(QPainter *painter, const BudgetReport::Row &row, qreal y) const;

    qreal header(QPainter *painter) const;
    qreal partyBox(QPainter *painter, const BudgetReport::Party &party, qreal x, qreal y,
                   qreal width, qreal height) const;
    qreal detailsBox(QPainter *painter, qreal x, qreal y, qreal width, qreal height) const;
    // The thin rule around a header box.
    void frame(QPainter *painter, const QRectF &box) const;
    // paintTableHead and flowHead repeat the 1.4 mm as the space above the titles, so the three
    // must change together.
    qreal tableHeadHeight() const { return lineHeight(TableHead) + 2 * mm(1.4); }
    void paintTableHead(QPainter *painter, qreal y) const;
    void paintRow(QPainter *painter, const Placed &placed) const;
    // A line's quantity and price (when it is priced) and its amount, on the line at `y`.
    void paintFigures(QPainter *painter, const BudgetReport::Row &row, qreal y) const;
    // The 3 mm hold the rule drawn 0.8 mm under the title and the gap before the first chapter.
    qreal summaryHeadingHeight() const { return lineHeight(Title) + mm(3); }
    void paintSummaryHeading(QPainter *painter, qreal y) const;
    qreal summaryRow(QPainter *painter, int chapter, qreal y) const;
    qreal totals(QPainter *painter, qreal y) const;
    void paintFooter(QPainter *painter, int page, int total) const;

    // The price tables and the summary, as flows of rows.
    void flowPriceList1();
    void flowPriceList2();
    void flowSummary();
    void addFlow(int group, Painter paint);
    void paginateFlow();
    // A row of a price table: texts in columns at `x` with `widths`, each wrapped, numbers
    // (the columns in `right`) to the right; its height.
    qreal tableRow(QPainter *painter, qreal y, const QVector<qreal> &x,
                   const QVector<qreal> &widths, const QStringList &texts,
                   const QVector<FontId> &fonts, const QVector<bool> &right) const;
    qreal flowHead(QPainter *painter, qreal y, const QVector<qreal> &x,
                   const QVector<qreal> &widths, const QStringList &titles,
                   const QVector<bool> &right) const;
    // A label and an amount, right-aligned under the table.
    qreal amountLine(QPainter *painter, qreal y, const QString &label, double amount, FontId id,
                     bool rule = false) const;

    void paginate();
    void placeRow(int row);
    void cutRow(int row);
    void cutSheetRow(int row);
    // Where a piece of `row` from part `first` ends when cut at the foot of the page: as many
    // of its parts as fit, and at least one, so a cut always goes on.
    int endAtFoot(int row, int first) const;
    void newPage(bool withTableHead);
    void place(const Placed &placed);

    const BudgetReport &m_report;
    const BudgetReport::Document m_document;
    const bool m_prices; // the budget's figures: price and amount (none in the measurements)
    const bool m_sheets; // the lines' measurement sheets
    QPagedPaintDevice *m_device;
    // Declared before m_bottom because members are initialized in this order and m_bottom's
    // initializer calls mm(), which reads it.
    qreal m_dpi;
    qreal m_width;
    qreal m_bottom; // where the footer begins
    QFont m_fonts[FontCount];
    // A vector because QFontMetricsF has no default constructor. It is filled in FontId order, so
    // an id finds its own metrics.
    std::vector<QFontMetricsF> m_metrics;
    qreal m_lineHeight[FontCount];
    qreal m_ascent[FontCount];
    // Left edges, with one more entry for the right edge of the last column, so that a width is
    // the difference of two neighbours. On A4 they are 0, 13, 35, 45, 117, 134, 155 and 180 mm.
    qreal m_columnX[ColCount + 1];
    qreal m_sheetX[SheetColumnCount + 1];
    QImage m_logo;
    // One for each report row, even those the measurements leave out, so that a row number serves
    // for both lists.
    QVector<RowBlock> m_blocks;
    std::vector<std::vector<Placed>> m_pages;
    // Where the next block goes on the last page. place() moves it down, and a new page sets it
    // back to 0.
    qreal m_y = 0;
    std::vector<FlowRow> m_flow;
    // Empty until a flow method sets it; paginateFlow tests for that before calling it.
    Painter m_flowHead;
};

// The order of the steps matters: the sheet's columns hang from the table's, wrapping needs the
// fonts and column widths, and pagination needs the wrapped heights and the header's, which
// depends on the logo.
BudgetReportDocument::Layout::Layout(const BudgetReport &report, BudgetReport::Document document,
                                     QPagedPaintDevice *device)
    : m_report(report)
    , m_document(document)
    , m_prices(document != BudgetReport::Document::Measures)
    , m_sheets(document == BudgetReport::Document::Measures ||
               (document == BudgetReport::Document::Budget && report.selection.measuresInBudget))
    , m_device(device)
    , m_dpi(device->logicalDpiY())
    , m_width(device->width())
    , m_bottom(device->height() - mm(footerHeight))
{
    for (int id = 0; id < FontCount; ++id) {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setStyleHint(QFont::SansSerif);
        f.setPointSizeF(fontSpecs[id].points);
        f.setBold(fontSpecs[id].bold);
        f.setItalic(fontSpecs[id].italic);
        m_fonts[id] = f;
        // Taken on the target device, so that text widths and line heights come in the same units
        // as mm() and the device's own size.
        m_metrics.emplace_back(f, device);
        m_lineHeight[id] = m_metrics.back().lineSpacing();
        m_ascent[id] = m_metrics.back().ascent();
    }
    qreal fixed = 0;
    for (qreal w : columnWidths)
        fixed += mm(w);
    // A narrow page still gives the summary 40 mm, at the cost of a table wider than the page.
    const qreal summary = std::max(mm(40), m_width - fixed);
    qreal x = 0;
    for (int c = 0; c < ColCount; ++c) {
        m_columnX[c] = x;
        x += c == ColSummary ? summary : mm(columnWidths[c]);
    }
    m_columnX[ColCount] = x;
    m_sheetX[SheetColumnCount] = m_columnX[ColQuantity];
    // Worked out from right to left because the right edge is the fixed one: on A4 from 117 mm to
    // 101, 88.5, 76, 63.5 and 54.
    for (int c = SheetColumnCount - 1; c > SheetComment; --c)
        m_sheetX[c] = m_sheetX[c + 1] - mm(sheetColumnWidths[c]);
    m_sheetX[SheetComment] = m_columnX[ColCode] + mm(sheetIndent);
    // Data that cannot be read as an image leaves m_logo null, and header() then prints as if
    // there were no logo.
    if (!report.company.logo.isEmpty())
        m_logo = QImage::fromData(report.company.logo);

    // The rows must be wrapped before paginate(), and the flow filled before paginateFlow(), as
    // both work from heights already known.
    switch (document) {
    case BudgetReport::Document::Measures:
    case BudgetReport::Document::Budget:
        m_blocks.reserve(report.rows.size());
        for (const BudgetReport::Row &row : report.rows)
            m_blocks.append(rowBlock(row));
        paginate();
        break;
    case BudgetReport::Document::PriceList1:
        flowPriceList1();
        paginateFlow();
        break;
    case BudgetReport::Document::PriceList2:
        flowPriceList2();
        paginateFlow();
        break;
    case BudgetReport::Document::Summary:
        flowSummary();
        paginateFlow();
        break;
    }
}

// Breaks each paragraph on its own and returns at least one line, since an empty text gives one
// empty string. Thanks to that a row block has a summary part even when the row has no title, and
// the cutting code can count on part 0.
QStringList BudgetReportDocument::Layout::wrap(const QString &text, FontId id, qreal width) const
{
    QStringList lines;
    QTextOption option;
    // A word wider than the column, such as a long code, is broken inside rather than left to run
    // into the next column.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        // A blank paragraph keeps a line of its own, so the gaps inside a description survive.
        if (paragraph.trimmed().isEmpty()) {
            lines << QString();
            continue;
        }
        QTextLayout layout(paragraph, font(id), m_device);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
            l.setLineWidth(width);
            lines << chopTrailingBlanks(paragraph.mid(l.textStart(), l.textLength()));
        }
        layout.endLayout();
    }
    return lines;
}

// Draws one line as it is, neither wrapped nor clipped, with `y` as its top. Without a painter it
// does nothing, which lets the measuring passes run through the painting code.
void BudgetReportDocument::Layout::line(QPainter *painter, const QString &text, FontId id, qreal x,
                                        qreal y, qreal width, Qt::Alignment align,
                                        const QColor &color) const
{
    if (!painter || text.isEmpty())
        return;
    painter->setFont(font(id));
    painter->setPen(color);
    qreal left = x;
    if (align & (Qt::AlignRight | Qt::AlignHCenter)) {
        // Right alignment starts at x + width - w, so a text wider than its cell keeps its right
        // edge and spills to the left.
        const qreal w = m_metrics[id].horizontalAdvance(text);
        left = (align & Qt::AlignRight) ? x + width - w : x + (width - w) / 2;
    }
    // drawText takes the baseline, so the ascent is added to the top of the line.
    painter->drawText(QPointF(left, y + ascent(id)), text);
}

qreal BudgetReportDocument::Layout::text(QPainter *painter, const QString &text, FontId id, qreal x,
                                         qreal y, qreal width, Qt::Alignment align,
                                         const QColor &color) const
{
    // A blank text takes no height, so callers can pass an optional field, such as an e-mail,
    // without testing it. Blank lines inside a longer text do count.
    if (text.trimmed().isEmpty())
        return y;
    for (const QString &l : wrap(text, id, width)) {
        line(painter, l, id, x, y, width, align, color);
        y += lineHeight(id);
    }
    return y;
}

// Wraps a row and lists its parts in printing order: summary lines, then, when the sheet is
// printed, its heading, its rows and its total. Two title lines, one description line and three
// sheet rows make 2 + 1 + 1 + 3 + 1 = 8 parts.
BudgetReportDocument::Layout::RowBlock
BudgetReportDocument::Layout::rowBlock(const BudgetReport::Row &row) const
{
    RowBlock block;
    // paintRow has to choose by the same test, as the title, index and code are wrapped here with
    // this font's widths.
    const FontId cellFont = boldRow(row) ? Bold : Body;
    auto cellWidth = [this](int column) {
        return m_columnX[column + 1] - m_columnX[column] - 2 * mm(cellPadX);
    };
    block.index = wrap(row.index, cellFont, cellWidth(ColIndex));
    block.code = wrap(row.code, cellFont, cellWidth(ColCode));
    if (row.priced)
        block.unit = wrap(row.unit, Body, cellWidth(ColUnit));
    const int lines = std::max({block.index.size(), block.code.size(), block.unit.size(), 1});
    block.cellsHeight = lines * lineHeight(cellFont);

    // The indent comes off the wrapping width because paintRow shifts the lines right by as much.
    // At level 3 on A4, 72 - 2.4 - 7.5 leaves 62.1 mm.
    const qreal summaryWidth =
        cellWidth(ColSummary) - mm(indentPerLevel) * std::min(row.level, deepestIndent);
    for (const QString &l : wrap(row.title, cellFont, summaryWidth))
        block.summary.append({l, cellFont, lineHeight(cellFont)});
    // The budget prints as much of the long texts as was chosen; the measurements all of them.
    const QString description =
        m_document == BudgetReport::Document::Budget
            ? BudgetReport::longText(row.description, m_report.selection.texts)
            : row.description;
    if (!description.isEmpty()) {
        for (const QString &l : wrap(description, Small, summaryWidth))
            block.summary.append({l, Small, lineHeight(Small)});
    }
    qreal summaryHeight = 0;
    // One part for each line, so that a row without a sheet can be cut between any two of them.
    for (int i = 0; i < block.summary.size(); ++i) {
        block.parts.append({PartKind::Summary, i, block.summary.at(i).height});
        summaryHeight += block.summary.at(i).height;
    }
    // An empty `sheet` is how placeRow and paintRow recognise a row whose parts are just lines of
    // text.
    if (row.measures.isEmpty() || !m_sheets)
        return block;

    // The sheet begins under the code as well as under the title.
    const qreal below = std::max(block.cellsHeight - summaryHeight, qreal(0));
    // With a code of three lines beside a title of one, `below` is two lines, and they are counted
    // in the heading's part so that the parts still add up to the full height.
    block.parts.append({PartKind::SheetHead, -1, below + sheetHeadHeight()});
    const qreal commentWidth = sheetWidth(SheetComment);
    for (int i = 0; i < row.measures.size(); ++i) {
        const BudgetReport::MeasureLine &measure = row.measures.at(i);
        SheetLine l;
        l.font = measure.subtotal ? SheetSubtotal : Sheet;
        l.comment = wrap(sheetComment(measure), l.font, commentWidth);
        if (!measure.error.isEmpty())
            l.error = wrap(QStringLiteral("Error: ") + measure.error, SheetNote, commentWidth);
        // The figures stand beside the first comment line, and wrap() gives at least one, so they
        // need no height of their own.
        l.height = l.comment.size() * lineHeight(l.font) + l.error.size() * lineHeight(SheetNote) +
                   2 * mm(sheetRowPad);
        block.sheet.append(l);
        block.parts.append({PartKind::SheetRow, i, l.height});
    }
    // The 0.6 mm, the padding and the bold line are those paintSheetTotal uses to place the total;
    // both must change together.
    block.parts.append(
        {PartKind::SheetTotal, -1, mm(0.6) + lineHeight(Bold) + 2 * mm(sheetRowPad)});
    return block;
}

// Adds the parts from `firstLine` to before `endLine`, takes the cells' height instead when these
// are printed and taller, and adds padding above and below. A title of one line beside a code of
// two lines makes a row two lines high.
qreal BudgetReportDocument::Layout::rowHeight(int row, int firstLine, int endLine,
                                              bool withCells) const
{
    const RowBlock &block = m_blocks.at(row);
    qreal parts = 0;
    for (int i = firstLine; i < endLine; ++i)
        parts += block.parts.at(i).height;
    const qreal cells = withCells ? block.cellsHeight : 0;
    return std::max(parts, cells) + 2 * mm(cellPadY);
}

// Decides what a piece carries, for both measuring and painting: the cells go with part 0, and a
// piece that starts inside the sheet repeats the sheet's heading, whose height is added. Its `y`
// stays 0 until place() sets it.
BudgetReportDocument::Layout::Placed BudgetReportDocument::Layout::rowPiece(int row, int first,
                                                                            int end) const
{
    const RowBlock &block = m_blocks.at(row);
    Placed piece{Kind::Row, 0, 0, row};
    piece.firstLine = first;
    piece.endLine = end;
    piece.withCells = first == 0;
    // A piece that starts at the SheetHead part brings the heading with it, so it gets no second
    // one.
    if (first > 0 && first < block.parts.size()) {
        const PartKind kind = block.parts.at(first).kind;
        piece.sheetHead = kind == PartKind::SheetRow || kind == PartKind::SheetTotal;
    }
    piece.height =
        rowHeight(row, first, end, piece.withCells) + (piece.sheetHead ? sheetHeadHeight() : 0);
    return piece;
}

// For a title, the sheet's heading, rows A, B and C and the total, numbered 0 to 5, it is true for
// parts 3 and 4 only: before B and before C.
bool BudgetReportDocument::Layout::breaksBefore(int row, int part) const
{
    const QVector<Part> &parts = m_blocks.at(row).parts;
    return part > 0 && part < parts.size() && parts.at(part).kind == PartKind::SheetRow &&
           parts.at(part - 1).kind == PartKind::SheetRow;
}

// Runs on to the first permitted break, or to the end of the row when there is none. For a title,
// a heading, three sheet rows and a total it measures parts 0 to 2.
qreal BudgetReportDocument::Layout::leadHeight(int row) const
{
    const int parts = m_blocks.at(row).parts.size();
    int end = 1;
    while (end < parts && !breaksBefore(row, end))
        ++end;
    return rowHeight(row, 0, std::min(end, parts), true);
}

// Returns the height the contents need but frames the larger of that and `height`. header() can
// thus measure with a height of 0 and then draw two boxes equally tall.
qreal BudgetReportDocument::Layout::partyBox(QPainter *painter, const BudgetReport::Party &party,
                                             qreal x, qreal y, qreal width, qreal height) const
{
    const qreal pad = mm(2.5);
    const qreal inner = width - 2 * pad;
    qreal cy = y + pad;
    cy = text(painter, QStringLiteral("Cliente"), Label, x + pad, cy, inner, Qt::AlignLeft, quiet);
    cy = text(painter, party.name, Bold, x + pad, cy, inner);
    if (!party.taxCode.isEmpty())
        cy = text(painter, QStringLiteral("NIF/CIF: ") + party.taxCode, Body, x + pad, cy, inner);
    for (const QString &l : party.address)
        cy = text(painter, l, Body, x + pad, cy, inner);
    if (!party.phone.isEmpty())
        cy = text(painter, QStringLiteral("Tel.: ") + party.phone, Body, x + pad, cy, inner);
    cy = text(painter, party.email, Body, x + pad, cy, inner);
    const qreal used = cy + pad - y;
    frame(painter, QRectF(x, y, width, std::max(used, height)));
    return used;
}

void BudgetReportDocument::Layout::frame(QPainter *painter, const QRectF &box) const
{
    if (!painter)
        return;
    painter->setPen(QPen(rule, mm(0.3)));
    // The frame is drawn after the box's texts, so a filled rectangle would cover them.
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(box);
}

// Works like partyBox: it returns the height needed and frames at least `height`. A field without
// a value takes no line.
qreal BudgetReportDocument::Layout::detailsBox(QPainter *painter, qreal x, qreal y, qreal width,
                                               qreal height) const
{
    const qreal pad = mm(2.5);
    const qreal inner = width - 2 * pad;
    qreal cy = y + pad;
    cy = text(painter, QStringLiteral("Datos del presupuesto"), Label, x + pad, cy, inner,
              Qt::AlignLeft, quiet);
    // A version of 0 or less counts as none, and its empty text is skipped with the other empty
    // fields.
    const QString version = m_report.version > 0 ? QString::number(m_report.version) : QString();
    const struct
    {
        const char *label;
        QString value;
    } fields[] = {
        {"Número", m_report.code},
        {"Fecha", dateText(m_report.date)},
        {"Válido hasta", dateText(m_report.validUntil)},
        {"Versión", version},
    };
    for (const auto &field : fields) {
        if (field.value.isEmpty())
            continue;
        // The label does not move `cy`; the value does, and by more than one line when it wraps in
        // its own width, on A4 87 - 5 - 24 = 58 mm.
        line(painter, QString::fromUtf8(field.label), Body, x + pad, cy, inner, Qt::AlignLeft,
             quiet);
        cy = text(painter, field.value, Bold, x + pad + mm(24), cy, inner - mm(24), Qt::AlignRight);
    }
    const qreal used = cy + pad - y;
    frame(painter, QRectF(x, y, width, std::max(used, height)));
    return used;
}

// Builds the top of the first page from y 0 and returns where the next block may begin. paginate()
// reserves the height returned without a painter and paintPage() calls it again to draw, so
// nothing that moves down the page here may depend on the painter.
qreal BudgetReportDocument::Layout::header(QPainter *painter) const
{
    const BudgetReport::Party &company = m_report.company;
    // As wide as the document's heading takes on one line, within reason.
    const QString heading = m_report.documentTitle(m_document).toUpper();
    // On A4 this lies between 62 mm and 60 % of the width, 108 mm. The extra millimetre is slack,
    // so that a heading as wide as measured still stays on one line.
    const qreal rightWidth = std::min(
        std::max(mm(62), m_metrics[Big].horizontalAdvance(heading) + mm(1)), m_width * 0.6);

    // The document, its heading the first thing on its first page.
    const qreal rightX = m_width - rightWidth;
    qreal ry = text(painter, heading, Big, rightX, 0, rightWidth, Qt::AlignRight, accent);
    ry = text(painter, m_report.code, Title, rightX, ry, rightWidth, Qt::AlignRight);

    // The firm: logo, and its details beside it.
    qreal x = 0;
    qreal leftBottom = 0;
    if (!m_logo.isNull()) {
        // Fits the logo into 40 x 22 mm with its proportions kept: 400 x 100 pixels become 40 x 10
        // mm, and 100 x 100 become 22 x 22.
        const QSizeF size =
            QSizeF(m_logo.size()).scaled(QSizeF(mm(40), mm(22)), Qt::KeepAspectRatio);
        if (painter)
            painter->drawImage(QRectF(QPointF(0, 0), size), m_logo);
        x = size.width() + mm(4);
        leftBottom = size.height();
    }
    // With a logo 40 mm wide and a heading of 62 on A4, the firm's details start at 44 mm and get
    // 180 - 62 - 4 - 44 = 70. They keep 30 mm whatever the others take.
    const qreal detailsWidth = std::max(mm(30), m_width - rightWidth - mm(4) - x);
    qreal y = text(painter, company.name, Heading, x, 0, detailsWidth, Qt::AlignLeft, accent);
    if (!company.taxCode.isEmpty())
        y = text(painter, QStringLiteral("CIF: ") + company.taxCode, Body, x, y, detailsWidth);
    for (const QString &l : company.address)
        y = text(painter, l, Body, x, y, detailsWidth);
    if (!company.phone.isEmpty())
        y = text(painter, QStringLiteral("Tel.: ") + company.phone, Body, x, y, detailsWidth);
    y = text(painter, company.email, Body, x, y, detailsWidth);
    leftBottom = std::max(leftBottom, y);

    // The client on the left, the budget's details on the right, as tall as each other.
    const qreal top = std::max(leftBottom, ry) + mm(5);
    const qreal gap = mm(6);
    const qreal half = (m_width - gap) / 2;
    const BudgetReport::Party &client = m_report.client;
    // Name, tax code and address decide whether the box is printed; a phone or an e-mail alone
    // does not bring it.
    const bool hasClient =
        !client.name.isEmpty() || !client.taxCode.isEmpty() || !client.address.isEmpty();
    // Each box draws its own frame, so both are measured first and then drawn at the height of the
    // taller one.
    qreal boxHeight = detailsBox(nullptr, half + gap, top, half, 0);
    if (hasClient)
        boxHeight = std::max(boxHeight, partyBox(nullptr, client, 0, top, half, 0));
    if (painter) {
        detailsBox(painter, half + gap, top, half, boxHeight);
        if (hasClient)
            partyBox(painter, client, 0, top, half, boxHeight);
    }
    y = top + boxHeight + mm(5);
    if (!m_report.title.trimmed().isEmpty())
        y = text(painter, m_report.title, Title, 0, y, m_width) + mm(3);
    return y;
}

void BudgetReportDocument::Layout::paintTableHead(QPainter *painter, qreal y) const
{
    painter->fillRect(QRectF(0, y, m_width, tableHeadHeight()), accent);
    for (int c = 0; c < ColCount; ++c) {
        const bool number = c >= ColQuantity;
        const qreal x = m_columnX[c] + mm(cellPadX);
        const qreal w = m_columnX[c + 1] - m_columnX[c] - 2 * mm(cellPadX);
        // The measurements leave out these two titles but keep the columns' room, so positions are
        // the same in both documents.
        if (!m_prices && (c == ColPrice || c == ColAmount))
            continue;
        line(painter, QString::fromUtf8(columnTitles[c]), TableHead, x, y + mm(1.4), w,
             number ? Qt::AlignRight : Qt::AlignLeft, Qt::white);
    }
}

// Paints one piece of a row as rowPiece described it. The steps down through the parts add the
// same heights that rowHeight summed; if they differed, the text would leave the room placed for
// it.
void BudgetReportDocument::Layout::paintRow(QPainter *painter, const Placed &placed) const
{
    const BudgetReport::Row &row = m_report.rows.at(placed.item);
    const RowBlock &block = m_blocks.at(placed.item);
    const qreal y = placed.y;
    // The tint has to be painted before the texts and the rule, or it would cover them.
    if (row.chapter && row.level == 0)
        painter->fillRect(QRectF(0, y, m_width, placed.height), chapterBackground);
    painter->setPen(QPen(rule, mm(0.2)));
    painter->drawLine(QPointF(0, y + placed.height), QPointF(m_width, y + placed.height));

    const qreal top = y + mm(cellPadY);
    auto cellX = [this](int column) { return m_columnX[column] + mm(cellPadX); };
    auto cellWidth = [this](int column) {
        return m_columnX[column + 1] - m_columnX[column] - 2 * mm(cellPadX);
    };
    const FontId cellFont = boldRow(row) ? Bold : Body;
    const bool measured = !block.sheet.isEmpty();
    if (placed.withCells) {
        const struct
        {
            int column;
            const QStringList &lines;
        } texts[] = {{ColIndex, block.index}, {ColCode, block.code}, {ColUnit, block.unit}};
        for (const auto &cell : texts) {
            qreal cy = top;
            for (const QString &l : cell.lines) {
                line(painter, l, cellFont, cellX(cell.column), cy, cellWidth(cell.column),
                     Qt::AlignLeft);
                cy += lineHeight(cellFont);
            }
        }
        // A measured line has them after its sheet.
        if (!measured)
            paintFigures(painter, row, top);
    }
    const qreal indent = mm(indentPerLevel) * std::min(row.level, deepestIndent);
    qreal cy = top;
    // Room for this repeated heading is in the piece's height but in none of its parts, so it is
    // stepped over here.
    if (placed.sheetHead) {
        paintSheetHead(painter, cy);
        cy += sheetHeadHeight();
    }
    for (int i = placed.firstLine; i < placed.endLine; ++i) {
        const Part &part = block.parts.at(i);
        switch (part.kind) {
        case PartKind::Summary: {
            const Line &l = block.summary.at(part.item);
            line(painter, l.text, l.font, cellX(ColSummary) + indent, cy, cellWidth(ColSummary),
                 Qt::AlignLeft, l.font == Small ? quiet : QColor(Qt::black));
            break;
        }
        case PartKind::SheetHead:
            // The part may be taller than the heading, by the extra that rowBlock adds under a
            // long code. Placing the heading at the part's foot keeps it clear of that code.
            paintSheetHead(painter, cy + part.height - sheetHeadHeight());
            break;
        case PartKind::SheetRow:
            paintSheetLine(painter, row.measures.at(part.item), block.sheet.at(part.item), cy);
            break;
        case PartKind::SheetTotal:
            paintSheetTotal(painter, row, cy);
            break;
        }
        cy += part.height;
    }
}

// A row that is not priced shows just its amount, and in the measurements nothing; a priced row
// still shows its quantity there.
void BudgetReportDocument::Layout::paintFigures(QPainter *painter, const BudgetReport::Row &row,
                                                qreal y) const
{
    auto cellX = [this](int column) { return m_columnX[column] + mm(cellPadX); };
    auto cellWidth = [this](int column) {
        return m_columnX[column + 1] - m_columnX[column] - 2 * mm(cellPadX);
    };
    const FontId cellFont = boldRow(row) ? Bold : Body;
    if (row.priced) {
        // Quantity and price as they multiply to the amount beside them.
        line(painter, Money::number(row.quantity, Money::maxDecimals), cellFont, cellX(ColQuantity),
             y, cellWidth(ColQuantity), Qt::AlignRight);
        if (m_prices)
            line(painter, Money::unitPrice(row.price), cellFont, cellX(ColPrice), y,
                 cellWidth(ColPrice), Qt::AlignRight);
    }
    if (!m_prices)
        return;
    line(painter, Money::format(row.amount), cellFont, cellX(ColAmount), y, cellWidth(ColAmount),
         Qt::AlignRight);
}

void BudgetReportDocument::Layout::paintSheetHead(QPainter *painter, qreal y) const
{
    const qreal top = y + mm(sheetGap);
    for (int c = 0; c < SheetColumnCount; ++c)
        line(painter, QString::fromUtf8(sheetColumnTitles[c]), SheetHead, sheetX(c), top,
             sheetWidth(c), c == SheetComment ? Qt::AlignLeft : Qt::AlignRight, quiet);
    const qreal under = top + lineHeight(SheetHead) + mm(0.3);
    painter->setPen(QPen(rule, mm(0.2)));
    painter->drawLine(QPointF(sheetX(SheetComment), under),
                      QPointF(m_sheetX[SheetColumnCount] - mm(cellPadX), under));
}

// The comment and the error run down from `top` while the figures stay on the first line, so a
// long comment does not push them down.
void BudgetReportDocument::Layout::paintSheetLine(QPainter *painter,
                                                  const BudgetReport::MeasureLine &measure,
                                                  const SheetLine &l, qreal y) const
{
    const qreal top = y + mm(sheetRowPad);
    qreal cy = top;
    for (const QString &text : l.comment) {
        line(painter, text, l.font, sheetX(SheetComment), cy, sheetWidth(SheetComment),
             Qt::AlignLeft);
        cy += lineHeight(l.font);
    }
    for (const QString &text : l.error) {
        line(painter, text, SheetNote, sheetX(SheetComment), cy, sheetWidth(SheetComment),
             Qt::AlignLeft, failed);
        cy += lineHeight(SheetNote);
    }
    // A subtotal counts no factors: its kind takes their columns, beside its figure.
    if (measure.subtotal)
        line(painter, Measurement::kindName(measure.kind), l.font, sheetX(SheetUnits), top,
             m_sheetX[SheetPartial] - m_sheetX[SheetUnits] - 2 * mm(cellPadX), Qt::AlignRight);
    // The test is on whether a factor is there, not on its value: one that is not set leaves its
    // column blank, while a 0 is printed.
    for (int f = 0; f < int(measure.factors.size()) && !measure.subtotal; ++f) {
        if (measure.factors[f])
            line(painter, Money::number(*measure.factors[f], Money::maxDecimals), l.font,
                 sheetX(SheetUnits + f), top, sheetWidth(SheetUnits + f), Qt::AlignRight);
    }
    // A formula that could not be worked out has no figure; its error says why.
    if (!measure.shown || !measure.error.isEmpty())
        return;
    line(painter, sheetNumber(measure.value, m_report.measureDecimals), l.font,
         sheetX(SheetPartial), top, sheetWidth(SheetPartial), Qt::AlignRight);
    // Drawn along the row's top edge, over the figure it closes, and reached only when that figure
    // was printed.
    if (measure.subtotal) {
        painter->setPen(QPen(quiet, mm(0.15)));
        painter->drawLine(QPointF(sheetX(SheetPartial), y),
                          QPointF(sheetX(SheetPartial) + sheetWidth(SheetPartial), y));
    }
}

// Prints the sheet's total and, on the same line, the quantity, price and amount that paintRow
// holds back for a row with a sheet. The sheet ends where the quantity column begins, so the two
// sets of figures have separate columns.
void BudgetReportDocument::Layout::paintSheetTotal(QPainter *painter, const BudgetReport::Row &row,
                                                   qreal y) const
{
    painter->setPen(QPen(quiet, mm(0.2)));
    painter->drawLine(QPointF(sheetX(SheetPartial), y + mm(0.3)),
                      QPointF(sheetX(SheetPartial) + sheetWidth(SheetPartial), y + mm(0.3)));
    const qreal top = y + mm(0.6) + mm(sheetRowPad);
    const QString label =
        row.unit.isEmpty() ? QStringLiteral("Total") : QStringLiteral("Total ") + row.unit;
    line(painter, label, Bold, sheetX(SheetComment), top,
         m_sheetX[SheetPartial] - m_sheetX[SheetComment] - 2 * mm(cellPadX), Qt::AlignRight);
    line(painter, sheetNumber(row.measured, m_report.measureDecimals), Bold, sheetX(SheetPartial),
         top, sheetWidth(SheetPartial), Qt::AlignRight);
    paintFigures(painter, row, top);
}

void BudgetReportDocument::Layout::paintSummaryHeading(QPainter *painter, qreal y) const
{
    line(painter, QStringLiteral("Resumen por capítulos"), Title, 0, y, m_width, Qt::AlignLeft,
         accent);
    const qreal under = y + lineHeight(Title) + mm(0.8);
    painter->setPen(QPen(accent, mm(0.4)));
    painter->drawLine(QPointF(0, under), QPointF(m_width, under));
}

// Measures or paints one chapter. The height does not depend on `y`, so paginate() can ask for it
// at 0.
qreal BudgetReportDocument::Layout::summaryRow(QPainter *painter, int chapter, qreal y) const
{
    const BudgetReport::ChapterTotal &c = m_report.chapters.at(chapter);
    const qreal indexWidth = mm(16);
    const qreal amountWidth = mm(32);
    const qreal pad = mm(cellPadY);
    const qreal titleWidth = m_width - indexWidth - amountWidth - 2 * mm(cellPadX);
    line(painter, c.index, Body, mm(cellPadX), y + pad, indexWidth, Qt::AlignLeft);
    const qreal end = text(painter, c.title.isEmpty() ? QStringLiteral(" ") : c.title, Body,
                           indexWidth, y + pad, titleWidth);
    line(painter, Money::format(c.amount), Body, m_width - amountWidth - mm(cellPadX), y + pad,
         amountWidth, Qt::AlignRight);
    // A blank title adds nothing to `end`, so at least one body line is kept for the index and the
    // amount.
    const qreal height = std::max(end - y, lineHeight(Body)) + pad;
    if (painter) {
        painter->setPen(QPen(rule, mm(0.2)));
        painter->drawLine(QPointF(0, y + height), QPointF(m_width, y + height));
    }
    return height;
}

// Measures or paints the closing figures and the notes. The block is wider when it holds the
// single longer label: 125 mm less the 40 kept for the amount leave 85 for it, against 45 in the
// other case.
qreal BudgetReportDocument::Layout::totals(QPainter *painter, qreal y) const
{
    const bool atPem = m_report.budgetEndsAtPem();
    const qreal width = atPem ? mm(125) : mm(85);
    const qreal x = m_width - width;
    const qreal pad = mm(1.2);
    struct Figure
    {
        QString label;
        double amount;
        FontId font;
    };
    // With general expenses or industrial profit, the budget ends at the PEM and the summary
    // carries on from it.
    const QVector<Figure> rows =
        m_report.budgetEndsAtPem()
            ? QVector<Figure>{{QStringLiteral("Presupuesto de ejecución material"),
                               m_report.summary.pem, Total}}
            : QVector<Figure>{
                  {QStringLiteral("Base imponible"), m_report.base, Body},
                  {QStringLiteral("IVA %1 %").arg(m_report.taxRate), m_report.tax, Body},
                  {QStringLiteral("Total"), m_report.total, Total},
              };
    qreal cy = y + mm(4);
    for (const Figure &r : rows) {
        // The band is the line with padding above and below. `cy` gets the first padding here and
        // the second with the line's height, so it ends at the band's foot.
        if (r.font == Total) {
            if (painter)
                painter->fillRect(QRectF(x, cy, width, lineHeight(Total) + 2 * pad), accent);
            cy += pad;
        }
        const QColor color = r.font == Total ? QColor(Qt::white) : QColor(Qt::black);
        line(painter, r.label, r.font, x + mm(2), cy, width - mm(40), Qt::AlignLeft, color);
        line(painter, Money::format(r.amount), r.font, m_width - mm(38), cy, mm(36), Qt::AlignRight,
             color);
        cy += lineHeight(r.font) + pad;
    }
    // Each note gets one line across the full width; line() does not wrap it.
    for (const QString &note : m_report.notes()) {
        cy += pad;
        line(painter, note, Small, 0, cy, m_width, Qt::AlignLeft, QColor(Qt::black));
        cy += lineHeight(Small);
    }
    return cy - y;
}

// `page` counts from 0 through the whole set: when the first document has 5 pages, the second
// begins with page 5, printed as "Página 6".
void BudgetReportDocument::Layout::paintFooter(QPainter *painter, int page, int total) const
{
    const qreal y = m_bottom + mm(3);
    painter->setPen(QPen(rule, mm(0.2)));
    painter->drawLine(QPointF(0, y), QPointF(m_width, y));
    QString left = m_report.code;
    if (!m_report.company.name.isEmpty())
        left += QStringLiteral(" · ") + m_report.company.name;
    line(painter, left, Footer, 0, y + mm(1.2), m_width * 0.7, Qt::AlignLeft, quiet);
    line(painter, QStringLiteral("Página %1 de %2").arg(page + 1).arg(total), Footer, 0,
         y + mm(1.2), m_width, Qt::AlignRight, quiet);
}

// Later table pages repeat the table's heading; pages begun for the chapters or the totals go
// without it.
void BudgetReportDocument::Layout::newPage(bool withTableHead)
{
    m_pages.emplace_back();
    m_y = 0;
    if (withTableHead)
        place({Kind::TableHead, 0, tableHeadHeight()});
}

// Adds the block to the last page, so there must be one, and moves m_y past it. It does not check
// that the block fits, which is for the caller to settle first.
void BudgetReportDocument::Layout::place(const Placed &placed)
{
    Placed p = placed;
    p.y = m_y;
    m_pages.back().push_back(p);
    m_y += p.height;
}

// Places the header, the table, the chapters and the totals in that order. A first page exists
// from the start, so even a report without rows has one.
void BudgetReportDocument::Layout::paginate()
{
    m_pages.clear();
    m_pages.emplace_back();
    m_y = 0;
    // header() starts from 0, so the y it returns is also the height of the block.
    place({Kind::Header, 0, header(nullptr)});

    const qreal head = tableHeadHeight();
    if (!m_report.rows.isEmpty())
        place({Kind::TableHead, 0, head});
    for (int r = 0; r < m_report.rows.size(); ++r) {
        // The measurements list the units of work, not what their prices are made of.
        if (m_prices || !m_report.rows.at(r).part)
            placeRow(r);
    }

    // The measurements end with their last line.
    if (!m_prices)
        return;
    // The summary of chapters: its heading stays with its first row.
    const qreal gap = mm(6);
    if (!m_report.chapters.isEmpty()) {
        // When the heading goes to a new page, newPage() sets m_y to 0 and this gap disappears
        // with it.
        m_y += gap;
        if (m_y + summaryHeadingHeight() + summaryRow(nullptr, 0, 0) > m_bottom)
            newPage(false);
        place({Kind::SummaryHeading, 0, summaryHeadingHeight()});
        for (int c = 0; c < m_report.chapters.size(); ++c) {
            const qreal height = summaryRow(nullptr, c, 0);
            if (m_y + height > m_bottom)
                newPage(false);
            place({Kind::SummaryRow, 0, height, c});
        }
    }
    // The totals stay together.
    const qreal height = totals(nullptr, 0);
    if (m_y + height > m_bottom)
        newPage(false);
    place({Kind::Totals, 0, height});
}

// Places a row whole on this page, whole on the next, or in pieces. `m_bottom - head` is the room
// a later page offers under its table heading, and so the measure of what can fit on a page at
// all.
void BudgetReportDocument::Layout::placeRow(int r)
{
    const qreal head = tableHeadHeight();
    const int parts = m_blocks.at(r).parts.size();
    const qreal height = rowHeight(r, 0, parts, true);
    const qreal lead = leadHeight(r);
    // A chapter's heading does not stay alone at the foot of a page: it goes with its first
    // line, through any sub-chapters (as far as they fit on a page at all).
    qreal together = lead;
    // For a chapter that holds a sub-chapter that holds a line, the leads of all three are added.
    // The sum stops after a row that is not a chapter, at a chapter with nothing deeper after it,
    // or before it would pass a page.
    for (int k = r; k + 1 < m_report.rows.size() && m_report.rows.at(k).chapter &&
                    m_report.rows.at(k + 1).level > m_report.rows.at(k).level;
         ++k) {
        const qreal next = leadHeight(k + 1);
        if (together + next > m_bottom - head)
            break;
        together += next;
    }
    // A row whose lead would not fit on a fresh page gains nothing by moving. Nor is a page left
    // when its last block is a heading, as it would then show headings with no row under them.
    if (m_y + together > m_bottom && lead <= m_bottom - head) {
        if (!m_pages.back().empty() && m_pages.back().back().kind == Kind::Row)
            newPage(true);
    }
    // A page may have been started above, so the whole row is tried against the new m_y. A row
    // with a sheet may be cut even if a page of its own would hold it; a row without one is cut
    // only when no page can.
    if (m_y + height > m_bottom) {
        if (!m_blocks.at(r).sheet.isEmpty()) {
            cutSheetRow(r);
            return;
        }
        if (height > m_bottom - head) {
            cutRow(r);
            return;
        }
        // Reached on the first page, when its header leaves too little room for a row that a later
        // page can hold.
        newPage(true);
    }
    place(rowPiece(r, 0, parts));
}

void BudgetReportDocument::Layout::cutRow(int r)
{
    // Taller than a whole page: the last resort is to cut it between lines, starting here
    // when a few of its lines still fit.
    const int lines = m_blocks.at(r).parts.size();
    int first = 0;
    // The first three lines, or all when there are fewer, must fit here together with the cells;
    // otherwise the row starts on a new page.
    if (m_bottom - m_y < rowHeight(r, 0, std::min(3, lines), true))
        newPage(true);
    while (first < lines) {
        const int end = endAtFoot(r, first);
        place(rowPiece(r, first, end));
        first = end;
        if (first < lines)
            newPage(true);
    }
}

// Takes one part for granted and adds the next while the longer piece still fits. Without that
// first part, one taller than the page would keep the callers' loops from ending.
int BudgetReportDocument::Layout::endAtFoot(int r, int first) const
{
    const int parts = m_blocks.at(r).parts.size();
    int end = first + 1;
    while (end < parts && m_y + rowPiece(r, first, end + 1).height <= m_bottom)
        ++end;
    return end;
}

void BudgetReportDocument::Layout::cutSheetRow(int r)
{
    // A sheet runs on over as many pages as it takes, cut between its rows, each page's part
    // under the sheet's heading again; the line's title and description go whole with the
    // sheet's first row, and its total with the last one.
    const int parts = m_blocks.at(r).parts.size();
    int first = 0;
    while (first < parts) {
        // Stays -1 until a permitted end fits on the page; after that it holds the furthest one
        // found.
        int end = -1;
        // With a title, a heading, five sheet rows and the total, parts 0 to 7, the permitted ends
        // are 3, 4, 5, 6 and 8. When everything but the total fits, the cut falls at 6, and the
        // last row goes over with the total.
        for (int e = first + 1; e <= parts; ++e) {
            if (m_y + rowPiece(r, first, e).height > m_bottom)
                break;
            if (e == parts || breaksBefore(r, e))
                end = e;
        }
        if (end < 0) {
            // A fresh page is tried once for a piece: newPage() leaves a table heading as the last
            // block, so the next turn cannot take this branch again and the loop goes on.
            if (m_pages.back().empty() || m_pages.back().back().kind != Kind::TableHead) {
                newPage(true);
                continue;
            }
            // Not even that much fits under a page's heading: cut it where the page ends.
            end = endAtFoot(r, first);
        }
        place(rowPiece(r, first, end));
        first = end;
        if (first < parts)
            newPage(true);
    }
}

// Measures or paints cells side by side. The tallest sets the height, which is at least one body
// line. The vectors are read with the index of `texts`, so they must be as long as it.
qreal BudgetReportDocument::Layout::tableRow(QPainter *painter, qreal y, const QVector<qreal> &x,
                                             const QVector<qreal> &widths, const QStringList &texts,
                                             const QVector<FontId> &fonts,
                                             const QVector<bool> &right) const
{
    const qreal pad = mm(cellPadY);
    qreal bottom = y + pad + lineHeight(Body);
    for (int c = 0; c < texts.size(); ++c) {
        const qreal end =
            text(painter, texts.at(c), fonts.at(c), x.at(c) + mm(cellPadX), y + pad,
                 widths.at(c) - 2 * mm(cellPadX), right.at(c) ? Qt::AlignRight : Qt::AlignLeft,
                 fonts.at(c) == Small ? quiet : QColor(Qt::black));
        bottom = std::max(bottom, end);
    }
    return bottom + pad - y;
}

// The 0.8 mm added to the result are space under the band, counted in the height but not tinted.
qreal BudgetReportDocument::Layout::flowHead(QPainter *painter, qreal y, const QVector<qreal> &x,
                                             const QVector<qreal> &widths,
                                             const QStringList &titles,
                                             const QVector<bool> &right) const
{
    const qreal height = tableHeadHeight();
    if (painter)
        painter->fillRect(QRectF(0, y, m_width, height), accent);
    for (int c = 0; c < titles.size(); ++c)
        line(painter, titles.at(c), TableHead, x.at(c) + mm(cellPadX), y + mm(1.4),
             widths.at(c) - 2 * mm(cellPadX), right.at(c) ? Qt::AlignRight : Qt::AlignLeft,
             Qt::white);
    return height + mm(0.8);
}

// Uses the right-hand 110 mm of the page: the label ends 32 mm before the edge and the amount has
// the last 30. The rule spans the amount alone and lies within the line's own padding, so it adds
// no height.
qreal BudgetReportDocument::Layout::amountLine(QPainter *painter, qreal y, const QString &label,
                                               double amount, FontId id, bool ruleAbove) const
{
    const qreal width = mm(110);
    const qreal x = m_width - width;
    const qreal pad = mm(0.8);
    if (painter && ruleAbove) {
        painter->setPen(QPen(quiet, mm(0.2)));
        painter->drawLine(QPointF(m_width - mm(30), y + mm(0.2)), QPointF(m_width, y + mm(0.2)));
    }
    line(painter, label, id, x, y + pad, width - mm(32), Qt::AlignRight);
    line(painter, Money::format(amount), id, m_width - mm(30), y + pad, mm(30) - mm(cellPadX),
         Qt::AlignRight);
    return lineHeight(id) + 2 * pad;
}

// Calls `paint` at once, without a painter, to learn the height, so whatever the closure reads
// must be ready by then. The height is not asked for again when painting, so it must not change
// with the painter or with `y`.
void BudgetReportDocument::Layout::addFlow(int group, Painter paint)
{
    FlowRow row;
    // Has to come before the move below, after which `paint` can no longer be called.
    row.height = paint(nullptr, 0);
    row.paint = std::move(paint);
    row.group = group;
    m_flow.push_back(std::move(row));
}

// Places the rows of m_flow by index, each one whole. The heading comes back on each page, so a
// later page offers m_bottom - head to the rows.
void BudgetReportDocument::Layout::paginateFlow()
{
    m_pages.clear();
    m_pages.emplace_back();
    m_y = 0;
    place({Kind::Header, 0, header(nullptr)});
    const qreal head = m_flowHead ? m_flowHead(nullptr, 0) : 0;
    auto pageBreak = [&]() {
        m_pages.emplace_back();
        m_y = 0;
        if (m_flowHead)
            place({Kind::FlowHead, 0, head});
    };
    if (m_flowHead)
        place({Kind::FlowHead, 0, head});
    for (std::size_t i = 0; i < m_flow.size(); ++i) {
        const FlowRow &row = m_flow.at(i);
        // Without a row on the page, a break would leave just headings behind, so a row too tall
        // for the page is placed anyway instead of being put off.
        const bool pageHasRows =
            !m_pages.back().empty() && m_pages.back().back().kind == Kind::Flow;
        // A group starts on the next page when it does not fit on this one but would on one.
        if (row.group >= 0 && (i == 0 || m_flow.at(i - 1).group != row.group)) {
            qreal together = 0;
            // Adds the heights from the group's first row for as long as the group number stays
            // the same.
            for (std::size_t k = i; k < m_flow.size() && m_flow.at(k).group == row.group; ++k)
                together += m_flow.at(k).height;
            // A group taller than a page is not moved: it starts here and breaks between its rows
            // by the test further down.
            if (pageHasRows && m_y + together > m_bottom && together <= m_bottom - head) {
                pageBreak();
                place({Kind::Flow, 0, row.height, int(i)});
                continue;
            }
        }
        if (m_y + row.height > m_bottom && pageHasRows)
            pageBreak();
        place({Kind::Flow, 0, row.height, int(i)});
    }
}

void BudgetReportDocument::Layout::flowPriceList1()
{
    // Nº, code, unit, description with the price in words under it, price in figures.
    const QVector<qreal> widths{mm(14), mm(24), mm(12), m_width - mm(14 + 24 + 12 + 28), mm(28)};
    // Left edges, each from the one before plus its width: on A4 0, 14, 38, 50 and 152 mm, with
    // 102 for the description.
    QVector<qreal> x{0};
    for (int c = 0; c + 1 < widths.size(); ++c)
        x.append(x.last() + widths.at(c));
    const QVector<bool> right{false, false, false, false, true};
    // This closure and the ones below are called after the method has returned, so they copy the
    // widths and positions. They also hold `this`, through which they reach the report and the
    // fonts.
    m_flowHead = [=](QPainter *painter, qreal y) {
        return flowHead(painter, y, x, widths,
                        {QStringLiteral("Nº"), QStringLiteral("Código"), QStringLiteral("Ud"),
                         QStringLiteral("Descripción"), QStringLiteral("Precio")},
                        right);
    };
    for (int u = 0; u < m_report.units.size(); ++u) {
        addFlow(-1, [=](QPainter *painter, qreal y) {
            const BudgetReport::PricedUnit &unit = m_report.units.at(u);
            const qreal pad = mm(cellPadY);
            const qreal inner = widths.at(3) - 2 * mm(cellPadX);
            const qreal dx = x.at(3) + mm(cellPadX);
            qreal cy = text(painter, unit.title.isEmpty() ? QStringLiteral(" ") : unit.title, Bold,
                            dx, y + pad, inner);
            cy = text(painter, unit.description, Small, dx, cy, inner, Qt::AlignLeft, quiet);
            cy = text(painter, NumberWords::euros(unit.price), Bold, dx, cy + mm(0.6), inner,
                      Qt::AlignLeft, accent);
            // The description cell is passed empty because its three texts were drawn above. Both
            // start from the same `y`, and the row takes the height of the taller.
            const qreal cells =
                tableRow(painter, y, x, widths,
                         {unit.index, unit.code, unit.unit, QString(), Money::format(unit.price)},
                         {Body, Body, Body, Body, Bold}, right);
            const qreal height = std::max(cy + pad - y, cells) + mm(0.8);
            if (painter) {
                painter->setPen(QPen(rule, mm(0.2)));
                painter->drawLine(QPointF(0, y + height), QPointF(m_width, y + height));
            }
            return height;
        });
    }
}

void BudgetReportDocument::Layout::flowPriceList2()
{
    // Code, quantity, unit, description, price, amount.
    const QVector<qreal> widths{mm(24), mm(18), mm(12), m_width - mm(24 + 18 + 12 + 22 + 26),
                                mm(22), mm(26)};
    // On A4 the left edges are 0, 24, 42, 54, 132 and 154 mm, with 78 for the description.
    QVector<qreal> x{0};
    for (int c = 0; c + 1 < widths.size(); ++c)
        x.append(x.last() + widths.at(c));
    const QVector<bool> right{false, true, false, false, true, true};
    m_flowHead = [=](QPainter *painter, qreal y) {
        return flowHead(painter, y, x, widths,
                        {QStringLiteral("Código"), QStringLiteral("Cantidad"), QStringLiteral("Ud"),
                         QStringLiteral("Descripción"), QStringLiteral("Precio"),
                         QStringLiteral("Importe")},
                        right);
    };
    // Static, so the closures can still read it when they run later. Its order must match the
    // numbers in a part's `group`, which index it.
    static const char *const groupNames[BudgetReport::PartGroupCount] = {
        "Mano de obra", "Maquinaria", "Materiales", "Otros"};
    // The unit's position is also its flow group, so its title, parts and totals stay on one page
    // when a page can hold them.
    for (int u = 0; u < m_report.units.size(); ++u) {
        const BudgetReport::PricedUnit &unit = m_report.units.at(u);
        // The unit of work: its number, code, unit and title on a tinted band.
        addFlow(u, [=](QPainter *painter, qreal y) {
            const BudgetReport::PricedUnit &w = m_report.units.at(u);
            // Measured before painting, because the band must be filled to the right height before
            // the texts are drawn on it. The 1 mm left above the band is added to the height
            // returned.
            const qreal height = tableRow(nullptr, y, x, widths,
                                          {w.index + QLatin1Char(' ') + w.code, QString(), w.unit,
                                           w.title, QString(), QString()},
                                          {Bold, Body, Bold, Bold, Body, Body}, right);
            if (painter)
                painter->fillRect(QRectF(0, y + mm(1), m_width, height), chapterBackground);
            tableRow(painter, y + mm(1), x, widths,
                     {w.index + QLatin1Char(' ') + w.code, QString(), w.unit, w.title, QString(),
                      QString()},
                     {Bold, Body, Bold, Bold, Body, Body}, right);
            return height + mm(1);
        });
        // With no parts to add up, one line with the unit's price takes the place of the breakdown
        // and of the cost lines at its end.
        if (unit.parts.isEmpty()) {
            addFlow(u, [=](QPainter *painter, qreal y) {
                return amountLine(painter, y, QStringLiteral("Sin descomposición"),
                                  m_report.units.at(u).price, Bold);
            });
            continue;
        }
        // Goes through the parts once for each group, which gathers them by group and keeps their
        // order inside it. Parts with groups 2, 0 and 2 print as the second, then the first and
        // the third. A group without parts gets neither heading nor total.
        for (int g = 0; g < BudgetReport::PartGroupCount; ++g) {
            bool any = false;
            for (int p = 0; p < unit.parts.size(); ++p) {
                if (unit.parts.at(p).group != g)
                    continue;
                if (!any) {
                    addFlow(u, [=](QPainter *painter, qreal y) {
                        line(painter, QString::fromUtf8(groupNames[g]), Bold,
                             x.at(3) + mm(cellPadX), y + mm(1), widths.at(3), Qt::AlignLeft,
                             accent);
                        return lineHeight(Bold) + mm(1.4);
                    });
                    any = true;
                }
                addFlow(u, [=](QPainter *painter, qreal y) {
                    const BudgetReport::Part &part = m_report.units.at(u).parts.at(p);
                    return tableRow(painter, y, x, widths,
                                    {part.code, Money::number(part.quantity, Money::maxDecimals),
                                     part.unit, part.title, Money::unitPrice(part.price),
                                     Money::format(part.amount)},
                                    {Body, Body, Body, Body, Body, Body}, right);
                });
            }
            if (any)
                addFlow(u, [=](QPainter *painter, qreal y) {
                    return amountLine(
                        painter, y,
                        QStringLiteral("Total %1").arg(QString::fromUtf8(groupNames[g]).toLower()),
                        m_report.units.at(u).groups[std::size_t(g)], Body, true);
                });
        }
        // These lines are one flow row, and flow rows are not cut, so the costs and the price they
        // lead to stay together.
        addFlow(u, [=](QPainter *painter, qreal y) {
            const BudgetReport::PricedUnit &w = m_report.units.at(u);
            qreal cy = y + mm(1);
            cy += amountLine(painter, cy, QStringLiteral("Coste directo"), w.direct, Body, true);
            cy += amountLine(
                painter, cy,
                QStringLiteral("Costes indirectos (%1 %)").arg(rateText(m_report.indirectCosts)),
                w.indirect, Body);
            // An adjustment of exactly 0 has no line and takes no height. The test reads the
            // report, so measuring and painting take the same branch.
            if (w.adjustment != 0.0)
                cy += amountLine(painter, cy, QStringLiteral("Ajuste al precio del presupuesto"),
                                 w.adjustment, Body);
            cy += amountLine(painter, cy, QStringLiteral("Total"), w.price, Bold, true);
            return cy - y + mm(2);
        });
    }
}

void BudgetReportDocument::Layout::flowSummary()
{
    const BudgetSummary &s = m_report.summary;
    // Chapter, title, amount, share.
    const QVector<qreal> widths{mm(16), m_width - mm(16 + 34 + 20), mm(34), mm(20)};
    // On A4 the left edges are 0, 16, 126 and 160 mm, with 110 for the title.
    QVector<qreal> x{0};
    for (int c = 0; c + 1 < widths.size(); ++c)
        x.append(x.last() + widths.at(c));
    const QVector<bool> right{false, false, true, true};
    m_flowHead = [=](QPainter *painter, qreal y) {
        return flowHead(painter, y, x, widths,
                        {QStringLiteral("Capítulo"), QStringLiteral("Resumen"),
                         QStringLiteral("Importe"), QStringLiteral("%")},
                        right);
    };
    // The chapters have group -1, so a long list can break across pages; the closing block after
    // them is a group.
    for (int c = 0; c < s.chapters.size(); ++c) {
        addFlow(-1, [=](QPainter *painter, qreal y) {
            const BudgetSummary::Chapter &chapter = m_report.summary.chapters.at(c);
            const qreal height =
                tableRow(painter, y, x, widths,
                         {chapter.number, chapter.title, Money::format(chapter.amount),
                          QLocale(QStringLiteral("es_ES")).toString(chapter.share, 'f', 2)},
                         {Body, Body, Body, Body}, right);
            if (painter) {
                painter->setPen(QPen(rule, mm(0.2)));
                painter->drawLine(QPointF(0, y + height), QPointF(m_width, y + height));
            }
            return height;
        });
    }
    // The figures stay together, with the total in words, the place, the date and the
    // signature.
    constexpr int closing = 0;
    const struct
    {
        QString label;
        double amount;
        FontId font;
        // Whether amountLine draws its rule over the amount.
        bool ruled;
    } figures[] = {
        {QStringLiteral("Presupuesto de ejecución material"), s.pem, Bold, false},
        {QStringLiteral("Gastos generales (%1 %)").arg(rateText(s.generalExpensesRate)),
         s.generalExpenses, Body, false},
        {QStringLiteral("Beneficio industrial (%1 %)").arg(rateText(s.industrialProfitRate)),
         s.industrialProfit, Body, false},
        {QStringLiteral("Presupuesto de ejecución por contrata"), s.pec, Bold, true},
        {QStringLiteral("IVA (%1 %)").arg(rateText(s.taxRate)), s.tax, Body, false},
        {QStringLiteral("Total"), s.total, Total, true},
    };
    // The closures keep copies of these values, because they run again when `figures` no longer
    // exists.
    for (const auto &f : figures) {
        const QString label = f.label;
        const double amount = f.amount;
        const FontId id = f.font;
        const bool ruled = f.ruled;
        // Sets the closing block off from the chapters. It is part of the first figure's height,
        // so it is also there when the block starts a page.
        const qreal gap = &f == &figures[0] ? mm(5) : 0;
        addFlow(closing, [=](QPainter *painter, qreal y) {
            const qreal top = y + gap;
            return amountLine(painter, top, label, amount, id, ruled) + (top - y);
        });
    }
    // The words are made from the same total as the last figure above, so the two cannot differ.
    addFlow(closing, [=](QPainter *painter, qreal y) {
        qreal cy = y + mm(5);
        cy = text(painter, QStringLiteral("Asciende el presupuesto a la expresada cantidad de:"),
                  Body, 0, cy, m_width);
        cy = text(painter, NumberWords::euros(m_report.summary.total), Bold, 0, cy + mm(1), m_width,
                  Qt::AlignLeft, accent);
        return cy - y;
    });
    // Everything here is centred in the right-hand 80 mm of the page, except the signature line,
    // which stops 8 mm short at both ends.
    addFlow(closing, [=](QPainter *painter, qreal y) {
        const qreal width = mm(80);
        const qreal sx = m_width - width;
        qreal cy = y + mm(10);
        cy = text(painter, m_report.placeAndDate(), Body, sx, cy, width, Qt::AlignHCenter);
        cy = text(painter, QStringLiteral("La empresa"), Body, sx, cy + mm(2), width,
                  Qt::AlignHCenter, quiet);
        // Leaves 22 mm blank for the signature, above the line drawn next.
        cy += mm(22);
        if (painter) {
            painter->setPen(QPen(quiet, mm(0.25)));
            painter->drawLine(QPointF(sx + mm(8), cy), QPointF(m_width - mm(8), cy));
        }
        cy = text(painter, m_report.company.name, Bold, sx, cy + mm(1), width, Qt::AlignHCenter);
        return cy - y;
    });
}

// Follows the placements made at layout and decides nothing about pages. `item` is read by kind: a
// report row, a chapter or an index in m_flow. The header takes no `y`, as it is the first block
// placed on its page.
void BudgetReportDocument::Layout::paintPage(QPainter *painter, int page, int first,
                                             int total) const
{
    for (const Placed &placed : m_pages.at(page)) {
        switch (placed.kind) {
        case Kind::Header:
            header(painter);
            break;
        case Kind::TableHead:
            paintTableHead(painter, placed.y);
            break;
        case Kind::Row:
            paintRow(painter, placed);
            break;
        case Kind::SummaryHeading:
            paintSummaryHeading(painter, placed.y);
            break;
        case Kind::SummaryRow:
            summaryRow(painter, placed.item, placed.y);
            break;
        case Kind::Totals:
            totals(painter, placed.y);
            break;
        case Kind::FlowHead:
            m_flowHead(painter, placed.y);
            break;
        case Kind::Flow:
            m_flow.at(std::size_t(placed.item)).paint(painter, placed.y);
            break;
        }
    }
    // The footer is not among the placed blocks; it goes below m_bottom, where the pagination
    // plans no content.
    paintFooter(painter, first + page, total);
}

// Pages are numbered from 0 within this document. A cut row is on several, and a row left out of
// the measurements is on none. Leaving the inner loop at the first match lists a page once.
QVector<int> BudgetReportDocument::Layout::pagesOfRow(int row) const
{
    QVector<int> pages;
    for (int page = 0; page < pageCount(); ++page) {
        for (const Placed &placed : m_pages.at(page)) {
            if (placed.kind == Kind::Row && placed.item == row) {
                pages.append(page);
                break;
            }
        }
    }
    return pages;
}

bool BudgetReportDocument::Layout::pageHasTableHead(int page) const
{
    if (page < 0 || page >= pageCount())
        return false;
    for (const Placed &placed : m_pages.at(page)) {
        if (placed.kind == Kind::TableHead || placed.kind == Kind::FlowHead)
            return true;
    }
    return false;
}

// Takes the report by value and keeps it, so the layouts refer to this object's own report and not
// to the caller's.
BudgetReportDocument::BudgetReportDocument(BudgetReport report) : m_report(std::move(report)) {}

// Defined here because destroying the layouts needs the full definition of Layout, which this
// source file has.
BudgetReportDocument::~BudgetReportDocument() = default;

const BudgetReport &BudgetReportDocument::report() const
{
    return m_report;
}

// Must be applied before layout() or print(), which read the width and height from the device and
// do not set the page themselves.
void BudgetReportDocument::setupPage(QPagedPaintDevice *device)
{
    device->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(marginSide, marginTop, marginSide, marginBottom),
                                      QPageLayout::Millimeter));
}

// Normalizes a copy, so the report keeps its selection as given. The result holds at least one
// document, the budget when none is chosen.
QVector<BudgetReport::Document> BudgetReportDocument::documents() const
{
    BudgetReport::Selection selection = m_report.selection;
    selection.normalize();
    if (selection.documents.isEmpty())
        return {BudgetReport::Document::Budget};
    return selection.documents;
}

// Builds the layouts anew and drops the earlier ones, whose measures are in the units of the
// device they were made for. Their order is that of documents(), and the page numbers of the set
// follow from it.
int BudgetReportDocument::layout(QPagedPaintDevice *device)
{
    m_layouts.clear();
    for (BudgetReport::Document d : documents())
        m_layouts.push_back(std::make_unique<Layout>(m_report, d, device));
    return pageCount();
}

// It is 0 until layout() has run.
int BudgetReportDocument::pageCount() const
{
    int pages = 0;
    for (const auto &l : m_layouts)
        pages += l->pageCount();
    return pages;
}

// Adds up the pages of the documents before this one: after a budget of 5 pages the next document
// begins at 5, counting from 0. It is -1 when the document is not laid out, so the result needs
// testing before use as a page.
int BudgetReportDocument::firstPageOf(BudgetReport::Document document) const
{
    int first = 0;
    for (const auto &l : m_layouts) {
        if (l->document() == document)
            return first;
        first += l->pageCount();
    }
    return -1;
}

int BudgetReportDocument::pageCountOf(BudgetReport::Document document) const
{
    for (const auto &l : m_layouts) {
        if (l->document() == document)
            return l->pageCount();
    }
    return 0;
}

// Searches the set from its start for each of the two in turn, so the budget wins even when the
// measurements come before it. `first` is written only when one is found.
const BudgetReportDocument::Layout *BudgetReportDocument::lineLayout(int *first) const
{
    // The budget's lines, or the measurements' when the budget is not in the set.
    for (BudgetReport::Document d :
         {BudgetReport::Document::Budget, BudgetReport::Document::Measures}) {
        int at = 0;
        for (const auto &l : m_layouts) {
            if (l->document() == d) {
                *first = at;
                return l.get();
            }
            at += l->pageCount();
        }
    }
    return nullptr;
}

// Turns pages of one document into pages of the set by adding where that document starts. When the
// set has both the budget and the measurements, the result covers the budget alone.
QVector<int> BudgetReportDocument::pagesOfRow(int row) const
{
    int first = 0;
    const Layout *l = lineLayout(&first);
    QVector<int> pages = l ? l->pagesOfRow(row) : QVector<int>();
    for (int &page : pages)
        page += first;
    return pages;
}

// Finds the document that holds `page` by passing over those before it: with 5 and 3 pages, page 6
// is page 1 of the second. Past the last page the answer is false, and for a negative one the
// first layout gives false.
bool BudgetReportDocument::pageHasTableHead(int page) const
{
    int first = 0;
    for (const auto &l : m_layouts) {
        if (page < first + l->pageCount())
            return l->pageHasTableHead(page - first);
        first += l->pageCount();
    }
    return false;
}

// The layout comes first because the footer of the first page already needs the total of the set.
// The result is false when painting cannot begin, a new page is refused, or the painter fails to
// end.
bool BudgetReportDocument::print(QPagedPaintDevice *device)
{
    const int pages = layout(device);
    QPainter painter;
    if (!painter.begin(device))
        return false;
    int first = 0;
    for (const auto &l : m_layouts) {
        for (int page = 0; page < l->pageCount(); ++page) {
            // The device starts out on a page, so asking for one before the first would leave it
            // blank. The test uses the page's number in the set, so each later document does begin
            // on a new page.
            if (first + page > 0 && !device->newPage())
                return false;
            l->paintPage(&painter, page, first, pages);
        }
        first += l->pageCount();
    }
    return painter.end();
}

namespace {
// Paints the report on a PDF writer: A4 portrait, titled after its documents.
bool paintPdf(const BudgetReport &report, QPdfWriter &writer)
{
    BudgetReportDocument::setupPage(&writer);
    BudgetReportDocument document(report);
    // The document's name when there is one; the budget's for a set.
    const QVector<BudgetReport::Document> documents = document.documents();
    writer.setTitle(
        (documents.size() == 1 ? report.documentTitle(documents.first()) : report.documentTitle()) +
        QLatin1Char(' ') + report.code);
    return document.print(&writer);
}
} // namespace

// Shares paintPdf with pdf(), so a file and the bytes made from the same report go through the
// same layout and painting.
bool BudgetReportDocument::writePdf(const BudgetReport &report, const QString &file, QString *error)
{
    return PdfFile::write(
        file, [&report](QPdfWriter &writer) { return paintPdf(report, writer); }, error);
}

QByteArray BudgetReportDocument::pdf(const BudgetReport &report, QString *error)
{
    return PdfFile::bytes([&report](QPdfWriter &writer) { return paintPdf(report, writer); },
                          error);
}
