/*
 * Turns a certification's report into a paged rich text document and paints it on a printer, a
 * preview or a PDF file. html() gives the heading block; layOut() loads it into a QTextDocument
 * and appends the lines' table, the chapters' summary and the totals. pageCount() and print() each
 * build their own document through layOut(), so nothing but the report is kept between calls. The
 * device needs its page and resolution set before either runs, as writePdf() does, because the
 * layout is measured from them.
 */
#include "certificationreportdocument.h"

#include "core/base/money.h"
#include "pdffile.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

namespace {
constexpr qreal marginSide = 12;   // mm
constexpr qreal marginTop = 10;    // mm
// Must stay larger than the 8 mm strip that print() uses under the text, or the page number would
// fall outside the printable page.
constexpr qreal marginBottom = 14; // mm, the page number below the text
// A key inside the document, not an address to load from: html() names it in the image tag and
// layOut() registers the picture under it, so both must use the same string.
const QString logoName = QStringLiteral("cuadrix://logo");

// For report text that goes into html(), where a name such as "A < B" would otherwise be read as
// markup. The table cells are inserted as plain text and must not pass through here.
QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// Empty fields add no line, and the breaks go only between lines: a party with just a name and an
// email gives two lines and one break.
QString partyHtml(const BudgetReport::Party &p)
{
    QStringList lines;
    if (!p.name.isEmpty())
        lines << QStringLiteral("<b>%1</b>").arg(escaped(p.name));
    if (!p.taxCode.isEmpty())
        lines << QStringLiteral("NIF: %1").arg(escaped(p.taxCode));
    for (const QString &l : p.address)
        lines << escaped(l);
    if (!p.phone.isEmpty())
        lines << QStringLiteral("Tel.: %1").arg(escaped(p.phone));
    if (!p.email.isEmpty())
        lines << escaped(p.email);
    return lines.join(QStringLiteral("<br>"));
}
} // namespace

CertificationReportDocument::CertificationReportDocument(CertificationReport report)
    : m_report(std::move(report))
{}

CertificationReportDocument::~CertificationReportDocument() = default;

// Leaves a text area of 273 by 186 mm (297 less two sides of 12, 210 less 10 and 14). Call it
// before layOut(), which reads the page from the device.
void CertificationReportDocument::setupPage(QPagedPaintDevice *device)
{
    device->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                      QMarginsF(marginSide, marginTop, marginSide, marginBottom),
                                      QPageLayout::Millimeter));
}

// Only the heading block is here, down to the notes; the tables are not part of this string, since
// layOut() adds them through a cursor.
QString CertificationReportDocument::html() const
{
    const CertificationReport &r = m_report;
    QString h;
    h += QStringLiteral("<html><body style=\"font-family: sans-serif; font-size: 8pt;\">");
    // The firm with its logo, the client beside it.
    h += QStringLiteral("<table width=\"100%\" cellpadding=\"2\"><tr>");
    h += QStringLiteral("<td width=\"50%\" valign=\"top\">");
    // Data that does not decode as an image gets no tag, so a bad logo leaves no broken picture on
    // the page.
    if (!r.company.logo.isEmpty() && !QImage::fromData(r.company.logo).isNull())
        h += QStringLiteral("<img src=\"%1\" height=\"50\"><br>").arg(logoName);
    h += partyHtml(r.company) + QStringLiteral("</td>");
    h += QStringLiteral("<td width=\"50%\" valign=\"top\">");
    // The name decides: without it the client's cell stays empty, even when other details are
    // filled in.
    if (!r.client.name.isEmpty())
        h += QStringLiteral("<i>Cliente</i><br>") + partyHtml(r.client);
    h += QStringLiteral("</td></tr></table>");
    h += QStringLiteral("<h2>%1</h2>").arg(escaped(r.title()));
    h += QStringLiteral("<p>Presupuesto %1 %2").arg(escaped(r.budgetCode), escaped(r.budgetTitle));
    if (!r.work.isEmpty())
        h += QStringLiteral("<br>Obra: %1").arg(escaped(r.work));
    if (r.date.isValid())
        h += QStringLiteral("<br>Fecha: %1").arg(BudgetReport::longDate(r.date));
    if (!r.periodText().isEmpty())
        h += QStringLiteral("<br>Periodo: %1").arg(escaped(r.periodText()));
    if (!r.notes.trimmed().isEmpty())
        h += QStringLiteral("<br>%1").arg(escaped(r.notes.trimmed()));
    h += QStringLiteral("</p>");
    return h + QStringLiteral("</body></html>");
}

void CertificationReportDocument::layOut(QTextDocument &document, QPagedPaintDevice *device) const
{
    const CertificationReport &r = m_report;
    const QRectF page = device->pageLayout().paintRectPixels(device->logicalDpiX());
    // The device's page already leaves the margins out, so the document's own default margin would
    // come on top of them.
    document.setDocumentMargin(0);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(7.5);
    // Letters as they are typed, without ligatures: the PDF's text reads as it is written.
    font.setStyleStrategy(QFont::PreferNoShaping);
    document.setDefaultFont(font);
    if (!r.company.logo.isEmpty())
        document.addResource(QTextDocument::ImageResource, QUrl(logoName),
                             QImage::fromData(r.company.logo));
    document.setHtml(html());

    QTextCursor cursor(document.rootFrame()->lastCursorPosition());
    const QStringList heads = CertificationReport::columnHeads();
    QTextTableFormat format;
    format.setHeaderRowCount(1);
    format.setCellPadding(2);
    format.setCellSpacing(0);
    format.setBorder(0.5);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    // Percentages, in the order of the column heads, adding up to 100. A column added or removed
    // in columnHeads() needs the same change here and in the column numbers tested below.
    const qreal widths[] = {5, 7, 3, 22, 9, 6, 6, 6, 6, 8, 8, 8, 6};
    QVector<QTextLength> columns;
    for (qreal w : widths)
        columns << QTextLength(QTextLength::PercentageLength, w);
    format.setColumnWidthConstraints(columns);
    QTextTable *table = cursor.insertTable(r.rows.size() + 1, heads.size(), format);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat warning;
    warning.setForeground(QColor(176, 64, 0));
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    for (int c = 0; c < heads.size(); ++c) {
        QTextTableCell cell = table->cellAt(0, c);
        QTextCharFormat head = bold;
        head.setBackground(QColor(225, 230, 238));
        cell.setFormat(head);
        QTextCursor at = cell.firstCursorPosition();
        if (c >= 4)
            at.setBlockFormat(right);
        at.insertText(heads.at(c), head);
    }
    // Row i of the report goes to table row i + 1, under the heads. A row with fewer cells than
    // heads leaves the rest blank, and cells beyond the heads are dropped.
    for (int i = 0; i < r.rows.size(); ++i) {
        const CertificationReport::Row &row = r.rows.at(i);
        for (int c = 0; c < row.cells.size() && c < heads.size(); ++c) {
            QTextCursor at = table->cellAt(i + 1, c).firstCursorPosition();
            if (c >= 4)
                at.setBlockFormat(right);
            QTextCharFormat f = row.chapter ? bold : QTextCharFormat();
            // Merged rather than assigned, so a chapter row that exceeds keeps its bold type and
            // gains the colour.
            if (row.exceeds && (c == 6 || c == 8))
                f.merge(warning);
            QString text = row.cells.at(c);
            // Indents by two no-break spaces per level: level 2 puts four before the text, level 0
            // none.
            if (c == 3 && row.level > 0)
                text = QString(row.level * 2, QChar(0x00A0)) + text;
            at.insertText(text, f);
        }
    }

    // The chapters' summary and the totals.
    cursor.movePosition(QTextCursor::End);
    QTextBlockFormat gap;
    gap.setTopMargin(10);
    cursor.insertBlock(gap);
    cursor.insertText(QStringLiteral("Resumen por capítulos"), bold);
    // Copies the lines' table format, so this table too repeats its heading row on a new page;
    // only the widths change.
    QTextTableFormat summary = format;
    summary.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 10),
                                       QTextLength(QTextLength::PercentageLength, 45),
                                       QTextLength(QTextLength::PercentageLength, 15),
                                       QTextLength(QTextLength::PercentageLength, 15),
                                       QTextLength(QTextLength::PercentageLength, 15)});
    QTextTable *chapters = cursor.insertTable(r.chapters.size() + 1, 5, summary);
    const QStringList chapterHeads = {QStringLiteral("Nº"), QStringLiteral("Capítulo"),
                                      QStringLiteral("A origen"), QStringLiteral("Anterior"),
                                      QStringLiteral("Actual")};
    for (int c = 0; c < 5; ++c) {
        QTextCursor at = chapters->cellAt(0, c).firstCursorPosition();
        if (c >= 2)
            at.setBlockFormat(right);
        at.insertText(chapterHeads.at(c), bold);
    }
    for (int i = 0; i < r.chapters.size(); ++i) {
        const CertificationReport::Chapter &ch = r.chapters.at(i);
        const QStringList cells = {ch.index, ch.title, Money::format(ch.origin),
                                   Money::format(ch.previous), Money::format(ch.current)};
        for (int c = 0; c < 5; ++c) {
            QTextCursor at = chapters->cellAt(i + 1, c).firstCursorPosition();
            if (c >= 2)
                at.setBlockFormat(right);
            at.insertText(cells.at(c));
        }
    }
    // insertTable() leaves the cursor in the table's first cell, and the cells were filled through
    // other cursors. Without this move the totals would be nested inside the summary.
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock(gap);
    const QVector<QStringList> totals = r.totals();
    QTextTableFormat totalsFormat = format;
    totalsFormat.setHeaderRowCount(0);
    totalsFormat.setWidth(QTextLength(QTextLength::PercentageLength, 60));
    totalsFormat.setAlignment(Qt::AlignRight);
    totalsFormat.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 50),
                                            QTextLength(QTextLength::PercentageLength, 25),
                                            QTextLength(QTextLength::PercentageLength, 25)});
    QTextTable *sums = cursor.insertTable(totals.size() + 1, 3, totalsFormat);
    const QStringList sumHeads = {QString(), QStringLiteral("Esta certificación"),
                                  QStringLiteral("A origen")};
    for (int c = 0; c < 3; ++c) {
        QTextCursor at = sums->cellAt(0, c).firstCursorPosition();
        at.setBlockFormat(right);
        at.insertText(sumHeads.at(c), bold);
    }
    for (int i = 0; i < totals.size(); ++i) {
        // The last row of totals is set in bold. Each row must hold at least three texts, as the
        // loop reads them by position.
        const bool last = i == totals.size() - 1;
        for (int c = 0; c < 3; ++c) {
            QTextCursor at = sums->cellAt(i + 1, c).firstCursorPosition();
            if (c > 0)
                at.setBlockFormat(right);
            at.insertText(totals.at(i).at(c), last ? bold : QTextCharFormat());
        }
    }
    // Laid out once, whole, for the device: a layout made before would be made again at every
    // cell written.
    document.documentLayout()->setPaintDevice(device);
    // The width wraps the text and the height cuts it into pages; print() reads this same height
    // back to step from page to page.
    document.setPageSize(page.size());
}

// Lays the whole document out each time, so it costs as much as the layout in print() and follows
// the device's present page setup.
int CertificationReportDocument::pageCount(QPagedPaintDevice *device) const
{
    QTextDocument document;
    layOut(document, device);
    return document.pageCount();
}

bool CertificationReportDocument::print(QPagedPaintDevice *device) const
{
    QTextDocument document;
    layOut(document, device);
    QPainter painter;
    if (!painter.begin(device))
        return false;
    const QRectF page = device->pageLayout().paintRectPixels(device->logicalDpiX());
    const qreal height = document.pageSize().height();
    const int pages = document.pageCount();
    // In device pixels: at 300 dpi about 94, within the 165 or so of the 14 mm bottom margin.
    const qreal footer = device->logicalDpiX() / 25.4 * 8; // 8 mm below the text
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPointSizeF(7);
    // The painter opens on the first page, so a new one is asked for only from the second on.
    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            device->newPage();
        painter.save();
        // The document is one tall strip: with a height of 2000, page index 2 shows the band from
        // 4000 to 6000, moved up to the top of the paper. The clip is set after the move, so it is
        // in the strip's coordinates and keeps neighbouring pages out.
        painter.translate(0, -p * height);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, p * height, page.width(), height);
        painter.setClipRect(context.clip);
        document.documentLayout()->draw(&painter, context);
        // Undoes the move and the clip before the page number is drawn; it lies below the text
        // height, where the clip would hide it.
        painter.restore();
        painter.setFont(small);
        painter.drawText(
            QRectF(0, height, page.width(), footer), Qt::AlignRight | Qt::AlignBottom,
            QStringLiteral("%1 · Página %2 de %3").arg(m_report.title()).arg(p + 1).arg(pages));
    }
    return painter.end();
}

bool CertificationReportDocument::writePdf(const CertificationReport &report, const QString &file,
                                           QString *error)
{
    return PdfFile::write(
        file,
        [&report](QPdfWriter &writer) {
            // Resolution and page come before print(), which measures the text in the writer's
            // pixels.
            writer.setResolution(300);
            setupPage(&writer);
            writer.setTitle(report.title() + QLatin1Char(' ') + report.budgetCode);
            return CertificationReportDocument(report).print(&writer);
        },
        error);
}
