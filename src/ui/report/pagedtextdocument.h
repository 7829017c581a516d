#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>

#include <memory>

class QPagedPaintDevice;
class QTextDocument;

// A short document (an invoice, a certification) written as HTML with tables and printed on
// A4 portrait pages like the budget report: the same margins, a rule and "Página N de M" at the
// foot of every page with a text of the document's on the left. Qt's text layout breaks the
// pages; a table's heading rows (QTextTableFormat::headerRowCount, `<thead>`) repeat on each.
// The firm's logo, when given, is the image "logo" the HTML may name (`<img src="logo">`), and
// each of `images` the image of its name. An image's width and height in the HTML are in
// 1/96 inch: Qt's layout scales them to the device's resolution.
class PagedTextDocument
{
public:
    using Images = QHash<QString, QImage>;

    PagedTextDocument(const QString &html, const QString &footer, const QByteArray &logo = {},
                      const Images &images = {});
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
                         const Images &images = {});

private:
    std::unique_ptr<QTextDocument> m_document;
    QString m_footer;
    int m_pages = 0;
};
