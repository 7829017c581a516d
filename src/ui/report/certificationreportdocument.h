#pragma once

#include "core/report/certificationreport.h"

#include <QString>

class QPagedPaintDevice;
class QTextDocument;

// A certification on paper: its report laid out as rich text (the firm with its logo, the
// client and the work, the lines in a table whose head repeats on every page, the chapters'
// summary, the totals), A4 landscape, each page numbered "Página N de M". The same drawing
// serves the print preview, the printer and the PDF. The lines' table has one heading row
// (`setHeaderRowCount(1)`), so its head repeats; the document is laid out once, whole, for the
// device it is painted on; the PDF is written through a QSaveFile (PdfFile).
class CertificationReportDocument
{
public:
    explicit CertificationReportDocument(CertificationReport report);
    ~CertificationReportDocument();

    const CertificationReport &report() const { return m_report; }

    static void setupPage(QPagedPaintDevice *device);
    // Draws every page; false when the device cannot be painted on.
    bool print(QPagedPaintDevice *device) const;
    // The pages `device` would take.
    int pageCount(QPagedPaintDevice *device) const;
    // Writes the PDF; false, with a Spanish message, when it could not be written.
    static bool writePdf(const CertificationReport &report, const QString &file, QString *error);
    // The document as rich text, as it is laid out.
    QString html() const;

private:
    void layOut(QTextDocument &document, QPagedPaintDevice *device) const;

    CertificationReport m_report;
};
