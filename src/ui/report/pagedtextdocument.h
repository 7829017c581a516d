#pragma once

#include <QByteArray>
#include <QHash>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

class QObject;
class QPagedPaintDevice;
class QPainter;
class QTextDocument;

// A short document (an invoice, a certification) written as HTML with tables and printed on
// A4 portrait pages like the budget report: the same margins, a rule and "Página N de M" at the
// foot of every page with a text of the document's on the left. Qt's text layout breaks the
// pages; a table's heading rows (QTextTableFormat::headerRowCount, `<thead>`) repeat on each.
// The firm's logo, when given, is the image "logo" the HTML may name (`<img src="logo">`; its
// width and height there are in 1/96 inch, which Qt's layout scales to the device). Each of
// `drawings` takes the place of the image of its name (`<img src="qr">`): laid out at its size
// in millimetres on whatever device, and painted by its own code there, so it stays crisp.
class PagedTextDocument
{
public:
    struct Drawing
    {
        QSizeF millimetres;
        // Paints the drawing over `target`, in the device's pixels.
        std::function<void(QPainter *painter, const QRectF &target)> paint;
    };
    using Drawings = QHash<QString, Drawing>;

    PagedTextDocument(const QString &html, const QString &footer, const QByteArray &logo = {},
                      const Drawings &drawings = {});
    ~PagedTextDocument();
    PagedTextDocument(const PagedTextDocument &) = delete;
    PagedTextDocument &operator=(const PagedTextDocument &) = delete;

    // Lays the document out for the device's page (as it is set up); the page count.
    int layout(QPagedPaintDevice *device);
    int pageCount() const { return m_pages; }
    // Lays it out and paints every page. False when the device cannot be painted on.
    bool print(QPagedPaintDevice *device);
    // The text as laid out, for checks.
    QString plainText() const;

    // The document as a PDF file titled `title`. The file is replaced only when the whole
    // document was written; otherwise `error` says why, in Spanish.
    static bool writePdf(const QString &html, const QString &footer, const QByteArray &logo,
                         const QString &title, const QString &file, QString *error,
                         const Drawings &drawings = {});

private:
    Drawings m_drawings;
    std::unique_ptr<QObject> m_drawingHandler;
    std::unique_ptr<QTextDocument> m_document;
    QString m_footer;
    int m_pages = 0;
};
