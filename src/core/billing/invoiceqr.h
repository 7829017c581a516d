#pragma once

#include "invoice.h"
#include "invoicingmode.h"

#include <QByteArray>
#include <QDate>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QVector>

class QPainter;

// The tax agency's check of an issued invoice: the address its QR code carries, on the agency's
// service or on its test service, and the code itself. The address is
// "https://<host>/wlpl/TIKE-CONT/<servicePath>?nif=...&numserie=...&fecha=...&importe=...", with
// the issuer's NIF as issued and the full number; the service is a plain value the window
// passes in, from its settings.
namespace InvoiceQr {

// Which of the agency's services the address points to; the application's settings choose.
enum class Service { Production, Test };

// "www2.agenciatributaria.gob.es", or "prewww2.aeat.es" for the test service.
QString host(Service service);
// The agency's service a mode's invoices are checked on: "ValidarQR" for VERI*FACTU, whose
// records the agency has; "ValidarQRNoVerifactu" for NO VERI*FACTU, whose records it has not.
QString servicePath(InvoicingMode::Mode mode);
// The check address of an invoice: the issuer's tax code, the invoice's series and number, its
// date as dd-mm-yyyy and its total with a point and two decimals, each value percent-encoded
// (everything but letters, digits and "-._~"), so "/", "&", "+", spaces and accents come back
// as they were; on the service of the mode the invoice was recorded in.
QString url(const QString &issuerTaxCode, const QString &fullNumber, const QDate &issuedOn,
            double total, Service service,
            InvoicingMode::Mode mode = InvoicingMode::Mode::Verifactu);
// An invoice's check address; empty for a draft, which has no number yet.
QString url(const InvoiceDocument &invoice, Service service,
            InvoicingMode::Mode mode = InvoicingMode::Mode::Verifactu);

} // namespace InvoiceQr

// A QR code as its grid of modules, encoded by libqrencode at error correction level M.
class QrCode
{
public:
    // The light modules each side of the symbol that readers need.
    static constexpr int quietZone = 4;

    // The symbol of `text` as 8-bit data; a null code when it cannot be encoded (too long).
    static QrCode encode(const QByteArray &text);

    bool isNull() const { return m_size == 0; }
    // Modules per side, without the quiet zone.
    int size() const { return m_size; }
    // Whether the module at column x, row y (from the top left, quiet zone excluded) is dark.
    bool isDark(int x, int y) const;
    // The symbol with its quiet zone, black on white, each module `modulePixels` pixels square
    // (no smoothing between them); a null image for a null code.
    QImage image(int modulePixels = 1) const;
    // Paints the symbol with its quiet zone over `target` as shapes, not pixels, so it is as
    // sharp as the device (a printer, a PDF) can be.
    void paint(QPainter *painter, const QRectF &target) const;

private:
    int m_size = 0;
    QVector<bool> m_dark; // row by row
};
