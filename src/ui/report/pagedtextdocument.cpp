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
#include <QTextDocument>
#include <QUrl>

namespace {
constexpr qreal footerMillimetres = 9;
const QColor rule(0xc8, 0xce, 0xd6);
const QColor quiet(0x55, 0x5b, 0x63);

qreal pixels(const QPagedPaintDevice *device, qreal millimetres)
{
    return millimetres * device->logicalDpiY() / 25.4;
}

// The printable area inside the margins, in the device's pixels.
QRectF paintArea(const QPagedPaintDevice *device)
{
    return device->pageLayout().paintRectPixels(device->logicalDpiX());
}
} // namespace

PagedTextDocument::PagedTextDocument(const QString &html, const QString &footer,
                                     const QByteArray &logo, const Images &images)
    : m_document(std::make_unique<QTextDocument>()), m_footer(footer)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.5);
    m_document->setDefaultFont(font);
    m_document->setDocumentMargin(0);
    if (!logo.isEmpty()) {
        const QImage image = QImage::fromData(logo);
        if (!image.isNull())
            m_document->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("logo")),
                                    image);
    }
    for (auto i = images.cbegin(); i != images.cend(); ++i)
        m_document->addResource(QTextDocument::ImageResource, QUrl(i.key()), i.value());
    m_document->setHtml(html);
}

PagedTextDocument::~PagedTextDocument() = default;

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
        if (page > 0 && !device->newPage())
            return false;
        painter.save();
        painter.translate(0, -page * body);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, page * body, area.width(), body);
        painter.setClipRect(context.clip);
        m_document->documentLayout()->draw(&painter, context);
        painter.restore();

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
                                 const Images &images)
{
    return PdfFile::write(
        file,
        [&](QPdfWriter &writer) {
            writer.setTitle(title);
            BudgetReportDocument::setupPage(&writer);
            PagedTextDocument document(html, footer, logo, images);
            return document.print(&writer);
        },
        error);
}
