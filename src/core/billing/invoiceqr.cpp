/*
 * Builds the address that checks an issued invoice and turns text into a QR symbol that can be
 * drawn. The two url() forms meet in one: the invoice form picks out the fields, and the other
 * rounds, encodes and joins them. QrCode::encode() fills a square grid of dark and light modules,
 * which image() turns into pixels and paint() into shapes, both reading it through isDark(). A
 * code that could not be encoded keeps size 0, and both ways of drawing then give nothing.
 */
#include "invoiceqr.h"

#include "core/base/money.h"

#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include <qrencode.h>

#include <memory>

namespace InvoiceQr {

QString host(Service service)
{
    return service == Service::Test ? QStringLiteral("prewww2.aeat.es")
                                    : QStringLiteral("www2.agenciatributaria.gob.es");
}

QString servicePath(InvoicingMode::Mode mode)
{
    return mode == InvoicingMode::Mode::NoVerifactu
               ? QStringLiteral("/wlpl/TIKE-CONT/ValidarQRNoVerifactu")
               : QStringLiteral("/wlpl/TIKE-CONT/ValidarQR");
}

QString url(const QString &issuerTaxCode, const QString &fullNumber, const QDate &issuedOn,
            double total, Service service, InvoicingMode::Mode mode)
{
    // QUrlQuery would leave "/" and "+" as they are; each value is encoded whole instead, so a
    // reader never takes a "+" for a space, nor a "&" in a number for the next field.
    const auto field = [](const char *name, const QString &value) {
        return QLatin1String(name) + QLatin1Char('=') +
               QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    // Rounding goes through Money before formatting, so the amount follows the program's own
    // rounding and 'f' only pads it: 1234.5 becomes "1234.50", with a point whatever the locale.
    const QString amount = QString::number(Money::roundTo(total, 2), 'f', 2);
    const QStringList fields{field("nif", issuerTaxCode.trimmed()), field("numserie", fullNumber),
                             field("fecha", issuedOn.toString(QStringLiteral("dd-MM-yyyy"))),
                             field("importe", amount)};
    return QStringLiteral("https://") + host(service) + servicePath(mode) + QLatin1Char('?') +
           fields.join(QLatin1Char('&'));
}

QString url(const InvoiceDocument &invoice, Service service, InvoicingMode::Mode mode)
{
    const InvoiceHeader &h = invoice.header;
    // A draft stops here, before its number and totals are worked out. Callers must expect the
    // empty string.
    if (!h.isIssued())
        return QString();
    return url(h.issuerTaxCode, Invoices::fullNumber(h), h.issuedOn, invoice.totals().total,
               service, mode);
}

} // namespace InvoiceQr

QrCode QrCode::encode(const QByteArray &text)
{
    QrCode code;
    if (text.isEmpty())
        return code;
    // Version 0 lets libqrencode pick the smallest symbol that holds the data. The library
    // allocates the result, so it must go back through QRcode_free, which the pointer does on each
    // way out; on failure the library returns null.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> symbol(
        QRcode_encodeData(text.size(), reinterpret_cast<const unsigned char *>(text.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!symbol || symbol->width <= 0)
        return code;
    code.m_size = symbol->width;
    code.m_dark.resize(code.m_size * code.m_size);
    // Bit 0 of each byte is the module's colour; the other bits say what the module is for.
    for (int i = 0; i < code.m_dark.size(); ++i)
        code.m_dark[i] = symbol->data[i] & 1;
    return code;
}

bool QrCode::isDark(int x, int y) const
{
    // The test on x matters as much as the one on y: with 21 modules a side, x = 21 in row 0 would
    // otherwise read index 21, the first module of row 1.
    if (x < 0 || y < 0 || x >= m_size || y >= m_size)
        return false;
    return m_dark.at(y * m_size + x);
}

QImage QrCode::image(int modulePixels) const
{
    if (isNull() || modulePixels < 1)
        return QImage();
    // The quiet zone counts on both sides: 21 modules at 3 pixels give (21 + 8) * 3 = 87 pixels,
    // and the first module starts at pixel 12.
    const int side = (m_size + 2 * quietZone) * modulePixels;
    QImage out(side, side, QImage::Format_Mono);
    out.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // A new QImage holds uninitialised pixels, so all are set to index 0, white; the loops then
    // write only the dark ones as index 1.
    out.fill(0);
    for (int y = 0; y < m_size; ++y) {
        for (int x = 0; x < m_size; ++x) {
            if (!isDark(x, y))
                continue;
            const int left = (x + quietZone) * modulePixels;
            const int top = (y + quietZone) * modulePixels;
            for (int row = top; row < top + modulePixels; ++row)
                for (int column = left; column < left + modulePixels; ++column)
                    out.setPixel(column, row, 1);
        }
    }
    return out;
}

void QrCode::paint(QPainter *painter, const QRectF &target) const
{
    if (isNull())
        return;
    const int side = m_size + 2 * quietZone;
    const qreal moduleWidth = target.width() / side;
    const qreal moduleHeight = target.height() / side;
    // The dark modules of a row joined into runs, all in one path: filled at once, so the
    // edges between neighbouring modules never show.
    QPainterPath dark;
    for (int y = 0; y < m_size; ++y) {
        for (int x = 0; x < m_size;) {
            if (!isDark(x, y)) {
                ++x;
                continue;
            }
            // The module at x is dark, so the run is at least one long and x moves on. A row dark,
            // dark, light, dark gives the runs 0 to 2 and 3 to 4, end excluded.
            int end = x;
            while (end < m_size && isDark(end, y))
                ++end;
            dark.addRect(QRectF(target.left() + (x + quietZone) * moduleWidth,
                                target.top() + (y + quietZone) * moduleHeight,
                                (end - x) * moduleWidth, moduleHeight));
            x = end;
        }
    }
    // Under the default odd-even rule, a sliver where two rectangles overlap through rounding
    // would turn into a hole; winding keeps it filled.
    dark.setFillRule(Qt::WindingFill);
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->fillRect(target, Qt::white);
    painter->fillPath(dark, Qt::black);
    painter->restore();
}
