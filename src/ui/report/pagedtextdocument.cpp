/*
 * Turns HTML into pages on a paint device. The constructor loads the logo and the HTML into a
 * QTextDocument and turns the images named after drawings into custom text objects. layout() then
 * takes the page size from the device, and print() paints one page-high slice of the document per
 * sheet with the footer under it. writePdf() runs the same path on a PDF writer. layout() keeps
 * the footer's strip out of the page height and print() reads that height back as its slice, so
 * the two have to agree.
 */
#include "pagedtextdocument.h"

#include "budgetreportdocument.h"
#include "pdffile.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>
#include <QUrl>

namespace {
constexpr qreal footerMillimetres = 9;
const QColor rule(0xc8, 0xce, 0xd6);
const QColor quiet(0x55, 0x5b, 0x63);

// At 300 dpi the 9 mm footer is 9 * 300 / 25.4, about 106 pixels.
qreal pixels(const QPagedPaintDevice *device, qreal millimetres)
{
    return millimetres * device->logicalDpiY() / 25.4;
}

// The printable area inside the margins, in the device's pixels.
QRectF paintArea(const QPagedPaintDevice *device)
{
    return device->pageLayout().paintRectPixels(device->logicalDpiX());
}

// The object type tells the layout which handler to call; the property carries the drawing's name
// inside the character format.
constexpr int drawingObject = QTextFormat::UserObject + 1;
constexpr int drawingName = QTextFormat::UserProperty + 1;

// Lays a drawing out at its size in millimetres on the layout's device and paints it there.
class DrawingHandler : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    explicit DrawingHandler(const PagedTextDocument::Drawings *drawings) : m_drawings(drawings) {}

    // A name without a drawing takes no room. Until layout() sets a paint device the size is
    // worked out at 96 dpi: 30 mm gives 30 * 96 / 25.4, about 113 pixels.
    QSizeF intrinsicSize(QTextDocument *document, int, const QTextFormat &format) override
    {
        const auto found = m_drawings->constFind(format.stringProperty(drawingName));
        if (found == m_drawings->cend())
            return QSizeF();
        const QPaintDevice *device = document->documentLayout()->paintDevice();
        const qreal dpiX = device ? device->logicalDpiX() : 96;
        const qreal dpiY = device ? device->logicalDpiY() : 96;
        return QSizeF(found->millimetres.width() * dpiX / 25.4,
                      found->millimetres.height() * dpiY / 25.4);
    }
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                    const QTextFormat &format) override
    {
        const auto found = m_drawings->constFind(format.stringProperty(drawingName));
        if (found != m_drawings->cend() && found->paint) {
            // The drawing's code may change pen, brush or transform; restoring them keeps the text
            // painted after it unaffected. A drawing without `paint` leaves its room blank.
            painter->save();
            found->paint(painter, rect);
            painter->restore();
        }
    }

private:
    // Not owned: it points at the document's m_drawings, which is declared before the handler and
    // so outlives it.
    const PagedTextDocument::Drawings *m_drawings;
};

// The images of the HTML named after a drawing become that drawing.
void placeDrawings(QTextDocument *document, const PagedTextDocument::Drawings &drawings)
{
    if (drawings.isEmpty())
        return;
    // Places are gathered first and changed afterwards, because setting a format while walking the
    // fragments would split or merge the ones being walked.
    QVector<QPair<int, QString>> places;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto i = block.begin(); !i.atEnd(); ++i) {
            const QTextFragment fragment = i.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isImageFormat())
                continue;
            const QString name = format.toImageFormat().name();
            // Neighbouring images with equal formats share one fragment, one character each, so
            // every position in it is recorded.
            if (drawings.contains(name))
                for (int k = 0; k < fragment.length(); ++k)
                    places.append({fragment.position() + k, name});
        }
    }
    QTextCursor cursor(document);
    for (const auto &place : places) {
        cursor.setPosition(place.first);
        // charFormat() reads the character just before the cursor, so the selection has to end
        // after the image's character. Only formats change here, never text, so the positions
        // gathered above stay valid.
        cursor.setPosition(place.first + 1, QTextCursor::KeepAnchor);
        QTextCharFormat format = cursor.charFormat();
        format.setObjectType(drawingObject);
        format.setProperty(drawingName, place.second);
        cursor.setCharFormat(format);
    }
}
} // namespace

// The drawings are copied before the handler takes their address. Members are destroyed in
// reverse, so the text document goes before the handler its layout calls.
PagedTextDocument::PagedTextDocument(const QString &html, const QString &footer,
                                     const QByteArray &logo, const Drawings &drawings)
    : m_drawings(drawings)
    , m_drawingHandler(std::make_unique<DrawingHandler>(&m_drawings))
    , m_document(std::make_unique<QTextDocument>())
    , m_footer(footer)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.5);
    m_document->setDefaultFont(font);
    m_document->setDocumentMargin(0);
    // A logo that cannot be decoded is left out and the document is still built.
    if (!logo.isEmpty()) {
        const QImage image = QImage::fromData(logo);
        if (!image.isNull())
            m_document->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("logo")),
                                    image);
    }
    m_document->setHtml(html);
    // The handler is registered before any character gets its object type, so the layout can
    // measure the drawings as soon as they are placed.
    m_document->documentLayout()->registerHandler(drawingObject, m_drawingHandler.get());
    placeDrawings(m_document.get(), m_drawings);
}

PagedTextDocument::~PagedTextDocument() = default;

// The device is set before the page size so that fonts and drawings are measured at its
// resolution. With 257 mm of printable height the text gets 248 mm.
int PagedTextDocument::layout(QPagedPaintDevice *device)
{
    const QRectF area = paintArea(device);
    m_document->documentLayout()->setPaintDevice(device);
    m_document->setPageSize(
        QSizeF(area.width(), area.height() - pixels(device, footerMillimetres)));
    m_pages = m_document->pageCount();
    return m_pages;
}

bool PagedTextDocument::print(QPagedPaintDevice *device)
{
    layout(device);
    QPainter painter;
    if (!painter.begin(device))
        return false;
    const QRectF area = paintArea(device);
    const qreal body = m_document->pageSize().height();
    QFont footerFont = m_document->defaultFont();
    footerFont.setPointSizeF(7);
    for (int page = 0; page < m_pages; ++page) {
        // The painter starts on the first page, so a new one is asked for only from the second on.
        if (page > 0 && !device->newPage())
            return false;
        painter.save();
        // Moves the slice of this page to the top: with a body of 1000 pixels, page index 2 shows
        // 2000 to 3000. The clip is in the same shifted coordinates and keeps neighbouring pages
        // out of the footer.
        painter.translate(0, -page * body);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, page * body, area.width(), body);
        painter.setClipRect(context.clip);
        m_document->documentLayout()->draw(&painter, context);
        // Brings back the page's own origin and drops the clip, which would otherwise hide the
        // footer.
        painter.restore();

        // The rule lies 3 mm into the 9 mm strip; the text starts 1.2 mm lower and is 4 mm high,
        // ending at 8.2 mm.
        const qreal y = area.height() - pixels(device, footerMillimetres) + pixels(device, 3);
        painter.setPen(QPen(rule, pixels(device, 0.2)));
        painter.drawLine(QPointF(0, y), QPointF(area.width(), y));
        painter.setFont(footerFont);
        painter.setPen(quiet);
        const QRectF line(0, y + pixels(device, 1.2), area.width(), pixels(device, 4));
        painter.drawText(line, Qt::AlignLeft | Qt::AlignTop, m_footer);
        painter.drawText(line, Qt::AlignRight | Qt::AlignTop,
                         QStringLiteral("Página %1 de %2").arg(page + 1).arg(m_pages));
    }
    return painter.end();
}

QString PagedTextDocument::plainText() const
{
    return m_document->toPlainText();
}

bool PagedTextDocument::writePdf(const QString &html, const QString &footer, const QByteArray &logo,
                                 const QString &title, const QString &file, QString *error,
                                 const Drawings &drawings)
{
    return PdfFile::write(
        file,
        [&](QPdfWriter &writer) {
            writer.setTitle(title);
            // The page is set up before printing because layout() reads its size and resolution
            // from the writer.
            BudgetReportDocument::setupPage(&writer);
            PagedTextDocument document(html, footer, logo, drawings);
            return document.print(&writer);
        },
        error);
}

#include "pagedtextdocument.moc"
