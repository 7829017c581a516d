/*
 * Turns an InvoiceReport into one HTML string and hands it, with a footer, the issuer's logo and
 * the QR drawing, to PagedTextDocument, which paints it on a device or writes it as a PDF. Small
 * helpers return HTML fragments and html() joins them from the top of the invoice to its end. The
 * figures are printed as the report gives them; nothing is added up here. The HTML refers to its
 * images by name, so print() and writePdf() must pass the logo and drawings of the same report.
 */
#include "invoicereportdocument.h"

#include "pagedtextdocument.h"

#include "core/base/money.h"

#include <QPainter>
#include <QUrl>

namespace InvoiceReportDocument {
namespace {
// Escapes first and puts in the line-break tags afterwards; the other way round the tags would be
// escaped too and show as text.
QString esc(const QString &text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

// The width of the QR code's modules on paper, quiet zone aside.
constexpr qreal qrMillimetres = 35;
// Ties the two sides together: qrBlock() writes this name as the image's source, and drawingsOf()
// uses it as the key of the drawing that goes there.
const QString qrDrawing = QStringLiteral("qr");

// Null when the report has no address to check. qrBlock() and drawingsOf() both test for null, so
// the HTML names the image only when a drawing is supplied.
QrCode qrCodeOf(const InvoiceReport &r)
{
    return r.checkUrl.isEmpty() ? QrCode() : QrCode::encode(r.checkUrl.toUtf8());
}

// The QR code, its quiet zone around the modules, painted at its size on the device.
PagedTextDocument::Drawings drawingsOf(const InvoiceReport &r)
{
    const QrCode code = qrCodeOf(r);
    // A null code has nothing to paint, and returning here keeps it from the division by size()
    // below.
    if (code.isNull())
        return {};
    // Scales the whole square so that the modules alone measure 35 mm: with 25 modules a side and
    // a quiet zone of, say, 4, the side is 35 * 33 / 25 = 46.2 mm.
    const qreal side = qrMillimetres * (code.size() + 2 * QrCode::quietZone) / code.size();
    // The lambda holds its own copy of the code, since it runs when the pages are painted, after
    // this function has returned.
    return {{qrDrawing, {QSizeF(side, side), [code](QPainter *painter, const QRectF &target) {
                             code.paint(painter, target);
                         }}}};
}

// The tax agency's block, first on the invoice and centred: its caption above the code, the
// code, and, for an invoice whose record went to the agency, the phrase that says it can be
// checked there; its texts at the size of the invoice's own (the agency's QR document, 3).
QString qrBlock(const InvoiceReport &r)
{
    if (qrCodeOf(r).isNull())
        return QString();
    // Only the host is printed as text; the full address is in the code itself.
    const QString host = QUrl(r.checkUrl).host();
    QString out = QStringLiteral("<p align='center' style='margin:0'><b>QR tributario:</b></p>"
                                 "<p align='center' style='margin:0'><img src='%1'></p>")
                      .arg(qrDrawing);
    if (r.verifiable)
        out += QStringLiteral("<p align='center' style='margin:0'><b>Factura verificable en la "
                              "sede electrónica de la AEAT</b></p>"
                              "<p align='center' style='margin:0'><b>VERI*FACTU</b></p>");
    out += QStringLiteral("<p align='center' style='color:#555b63; margin-top:0; "
                          "margin-bottom:8px'>Compruebe esta factura en %1</p>")
               .arg(esc(host));
    return out;
}

// An invalid date gives an empty text, so a label whose date the caller does not check is printed
// with nothing after it.
QString day(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QString money(double amount)
{
    return esc(Money::format(amount));
}

QString rate(double value)
{
    return esc(Money::percent(value));
}

QString party(const BudgetReport::Party &p, const QString &heading)
{
    QString out = QStringLiteral("<p style='color:#555b63; font-size:7pt; margin:0'>%1</p>")
                      .arg(esc(heading));
    out += QStringLiteral("<p style='margin:0'><b>%1</b></p>").arg(esc(p.name));
    if (!p.taxCode.isEmpty())
        out += QStringLiteral("<p style='margin:0'>NIF: %1</p>").arg(esc(p.taxCode));
    for (const QString &line : p.address)
        out += QStringLiteral("<p style='margin:0'>%1</p>").arg(esc(line));
    if (!p.phone.isEmpty() || !p.email.isEmpty()) {
        // Collected in a list so that the separator appears only between two values: a phone alone
        // gives "Tel. 123", with nothing after it.
        QStringList contact;
        if (!p.phone.isEmpty())
            contact << QStringLiteral("Tel. ") + p.phone;
        if (!p.email.isEmpty())
            contact << p.email;
        out += QStringLiteral("<p style='margin:0'>%1</p>")
                   .arg(esc(contact.join(QStringLiteral(" · "))));
    }
    return out;
}

// The label is escaped here but the value is not, so callers pass plain text for the first and the
// output of money(), already escaped, for the second.
QString totalRow(const QString &label, const QString &value, bool strong = false)
{
    const QString open = strong ? QStringLiteral("<b>") : QString();
    const QString close = strong ? QStringLiteral("</b>") : QString();
    // The bold tags, %1 and %3, are used twice, once in each cell; both are empty for an ordinary
    // row.
    return QStringLiteral("<tr><td align='right'>%1%2%3</td><td align='right' "
                          "width='110'>%1%4%3</td></tr>")
        .arg(open, esc(label), close, value);
}
} // namespace

QString html(const InvoiceReport &r)
{
    QString out = QStringLiteral("<html><body>");
    out += qrBlock(r);
    // The firm and the invoice, side by side.
    out += QStringLiteral("<table width='100%' cellspacing='0' cellpadding='0'><tr><td "
                          "width='55%' valign='top'>");
    if (!r.issuer.logo.isEmpty())
        out += QStringLiteral("<img src='logo' height='60'><br>");
    out += party(r.issuer, QStringLiteral("Emisor"));
    out += QStringLiteral("</td><td width='45%' valign='top' align='right'>");
    out += QStringLiteral("<p style='font-size:16pt; color:#1f3b63; margin:0'><b>%1</b></p>")
               .arg(esc(r.title));
    if (!r.number.isEmpty())
        out += QStringLiteral("<p style='font-size:11pt; margin:0'>Nº <b>%1</b></p>")
                   .arg(esc(r.number));
    out += QStringLiteral("<p style='margin:0'>Fecha de expedición: %1</p>").arg(day(r.issuedOn));
    if (r.operationOn.isValid())
        out += QStringLiteral("<p style='margin:0'>Fecha de la operación: %1</p>")
                   .arg(day(r.operationOn));
    if (r.dueOn.isValid())
        out += QStringLiteral("<p style='margin:0'>Vencimiento: %1</p>").arg(day(r.dueOn));
    out += QStringLiteral("</td></tr></table><br>");
    // The client.
    out += QStringLiteral("<table width='100%' cellspacing='0' cellpadding='6' "
                          "style='border: 1px solid #c8ced6'><tr><td>");
    out += party(r.client, QStringLiteral("Cliente"));
    out += QStringLiteral("</td></tr></table>");
    if (!r.work.isEmpty())
        out += QStringLiteral("<p>Obra: %1</p>").arg(esc(r.work));
    else
        out += QStringLiteral("<br>");
    // The lines, their heading repeated on every page.
    out += QStringLiteral(
        "<table width='100%' cellspacing='0' cellpadding='3' border='0'>"
        "<thead><tr style='background-color:#1f3b63; color:white'>"
        "<th align='left'>Descripción</th><th align='right'>Cantidad</th>"
        "<th align='left'>Ud</th><th align='right'>Precio</th><th align='right'>IVA</th>"
        "<th align='right'>Importe</th></tr></thead><tbody>");
    for (int i = 0; i < r.lines.size(); ++i) {
        const InvoiceReport::Line &l = r.lines.at(i);
        // Counting from 0, odd indexes are shaded: the second line, the fourth and so on. The text
        // begins with a space because it follows the tag's name directly.
        const QString shade =
            i % 2 ? QStringLiteral(" style='background-color:#f1f4f8'") : QString();
        // All seven values go in one arg() call, which replaces the markers in a single pass.
        // Chained calls would search the text already inserted, and a description holding "%3"
        // would receive the quantity.
        out += QStringLiteral("<tr%1><td>%2</td><td align='right'>%3</td><td>%4</td>"
                              "<td align='right'>%5</td><td align='right'>%6</td>"
                              "<td align='right'>%7</td></tr>")
                   .arg(shade, esc(l.description), esc(Money::number(l.quantity, 6)), esc(l.unit),
                        esc(Money::unitPrice(l.price)), esc(l.vat), money(l.amount));
    }
    out += QStringLiteral("</tbody></table><br>");
    // The bases and VAT per rate.
    out += QStringLiteral("<table width='100%' cellspacing='0' cellpadding='3'>"
                          "<thead><tr style='background-color:#e4eaf2'>"
                          "<th align='left'>Impuesto</th><th align='right'>Base imponible</th>"
                          "<th align='right'>Tipo</th><th align='right'>Cuota</th></tr></thead>");
    // A row that is not charged shows a dash in place of its rate, so it does not read as a rate
    // of zero.
    for (const InvoiceReport::TaxRow &t : r.taxes)
        out += QStringLiteral("<tr><td>%1</td><td align='right'>%2</td><td align='right'>%3</td>"
                              "<td align='right'>%4</td></tr>")
                   .arg(esc(t.label), money(t.base), t.charged ? rate(t.rate) : QStringLiteral("—"),
                        money(t.vat));
    out += QStringLiteral("</table><br>");
    // The total, the retentions and what is due.
    out += QStringLiteral("<table width='100%' cellspacing='0' cellpadding='2'>");
    out += totalRow(QStringLiteral("Base imponible"), money(r.base));
    out += totalRow(QStringLiteral("IVA"), money(r.vat));
    out += totalRow(QStringLiteral("Total factura"), money(r.total), true);
    // A retention appears when its amount or its rate is set, with the sign turned because it is
    // taken off the total: a guarantee of 50 goes to money() as -50. The percentage is left
    // unescaped, as totalRow() escapes the label.
    if (r.guarantee != 0 || r.guaranteeRate != 0)
        out += totalRow(
            QStringLiteral("Retención de garantía (%1)").arg(Money::percent(r.guaranteeRate)),
            money(-r.guarantee));
    if (r.irpf != 0 || r.irpfRate != 0)
        out += totalRow(QStringLiteral("Retención IRPF (%1)").arg(Money::percent(r.irpfRate)),
                        money(-r.irpf));
    // Here the amounts count, not the rates: with nothing held back there is no separate sum to
    // show. r.due is printed as given, not worked out from the rows above.
    if (r.guarantee != 0 || r.irpf != 0)
        out += totalRow(QStringLiteral("Líquido a pagar"), money(r.due), true);
    out += QStringLiteral("</table>");
    for (const QString &legend : r.legends)
        out += QStringLiteral("<p><b>%1</b></p>").arg(esc(legend));
    if (!r.payments.isEmpty()) {
        out += QStringLiteral("<p><b>Cobros</b></p><table cellspacing='0' cellpadding='2'>");
        for (const InvoiceReport::Payment &p : r.payments)
            out += QStringLiteral("<tr><td>%1</td><td align='right'>%2</td><td>%3</td></tr>")
                       .arg(day(p.paidOn), money(p.amount), esc(p.note));
        out += QStringLiteral("</table><p>Cobrado: %1 · Pendiente: %2</p>")
                   .arg(money(r.paid), money(r.outstanding));
    }
    // Notes made of blanks alone add no paragraph; line breaks inside the text are kept by esc(),
    // those at its ends are trimmed.
    if (!r.notes.trimmed().isEmpty())
        out += QStringLiteral("<p>%1</p>").arg(esc(r.notes.trimmed()));
    out += QStringLiteral("</body></html>");
    return out;
}

namespace {
// Plain text, with nothing escaped. Title "Factura", number "12" and issuer "Obras" give "Factura
// 12 · Obras"; without a number, "Factura · Obras".
QString footerOf(const InvoiceReport &r)
{
    QString footer = r.number.isEmpty() ? r.title : r.title + QLatin1Char(' ') + r.number;
    if (!r.issuer.name.isEmpty())
        footer += QStringLiteral(" · ") + r.issuer.name;
    return footer;
}
} // namespace

bool print(const InvoiceReport &report, QPagedPaintDevice *device)
{
    PagedTextDocument document(html(report), footerOf(report), report.issuer.logo,
                               drawingsOf(report));
    return document.print(device);
}

bool writePdf(const InvoiceReport &report, const QString &file, QString *error)
{
    // footerOf() is passed twice: once for the foot of the pages and once as the PDF's title.
    return PagedTextDocument::writePdf(html(report), footerOf(report), report.issuer.logo,
                                       footerOf(report), file, error, drawingsOf(report));
}

} // namespace InvoiceReportDocument
