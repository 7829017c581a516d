// The tax agency's check of an issued invoice: the address its QR code carries, and the code
// itself, read back by zbarimg as a phone would. The address for a table of series with "/",
// "&", "+", spaces and accents on both hosts, parsed back with QUrl and QUrlQuery; the code's
// level M from the symbol's format bits, its image (quiet zone, whole-pixel modules) and the
// symbol painted as shapes, pixel for pixel.
#include "coretestmain.h"
#include "qrscan.h"

#include "core/billing/invoiceqr.h"

#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <QtTest>

using namespace cuadrix::test;

Q_DECLARE_METATYPE(InvoiceQr::Service)

namespace {
InvoiceDocument issued(const QString &type, const QString &series, int year, int number,
                       const QDate &date, const QString &taxCode, double quantity, double price,
                       double vatRate)
{
    InvoiceDocument d;
    d.header.type = type;
    d.header.series = series;
    d.header.fiscalYear = year;
    d.header.number = number;
    d.header.issuedOn = date;
    d.header.issuerTaxCode = taxCode;
    InvoiceLine line;
    line.description = QStringLiteral("Obra");
    line.quantity = quantity;
    line.unitPrice = price;
    line.vatRate = vatRate;
    d.lines << line;
    return d;
}

// The error correction level the symbol's format information states, read from both of its
// copies ("L", "M", "Q", "H"; "?" when they disagree): the first two bits, unmasked.
QString correctionLevel(const QrCode &code)
{
    const int mask = 0b10;
    const int nearCopy = ((code.isDark(0, 8) << 1) | code.isDark(1, 8)) ^ mask;
    const int farCopy =
        ((code.isDark(8, code.size() - 1) << 1) | code.isDark(8, code.size() - 2)) ^ mask;
    if (nearCopy != farCopy)
        return QStringLiteral("?");
    return QStringList{QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("H"),
                       QStringLiteral("Q")}
        .at(nearCopy);
}
} // namespace

class TestInvoiceQr : public QObject
{
    Q_OBJECT

private slots:
    // Each value of the address comes back as it was, whatever characters the series has, on
    // the agency's service or its test service.
    void theAddressCarriesTheInvoice_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("series");
        QTest::addColumn<int>("number");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("taxCode");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("vatRate");
        QTest::addColumn<InvoiceQr::Service>("service");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("numserie");
        QTest::addColumn<QString>("fecha");
        QTest::addColumn<QString>("importe");
        const auto production = InvoiceQr::Service::Production;
        const auto test = InvoiceQr::Service::Test;
        const QString agency = QStringLiteral("www2.agenciatributaria.gob.es");
        const QString trial = QStringLiteral("prewww2.aeat.es");
        QTest::newRow("plain") << "FA"
                               << "A" << 1 << QDate(2027, 3, 5) << "B12345678" << 1.0 << 100.0
                               << 21.0 << production << agency << "A-2027-0001"
                               << "05-03-2027"
                               << "121.00";
        QTest::newRow("slash, space, ampersand")
            << "FA"
            << "A/2027 1&2" << 12 << QDate(2027, 12, 31) << "B12345678" << 3.0 << 33.335 << 21.0
            << test << trial << "A/2027 1&2-2027-0012"
            << "31-12-2027"
            << "121.01";
        QTest::newRow("accents, plus, no thousands' mark")
            << "FA" << QStringLiteral("Ñú+1") << 3 << QDate(2027, 1, 9) << "B12345678" << 2.0
            << 1234.5 << 0.0 << production << agency << QStringLiteral("Ñú+1-2027-0003")
            << "09-01-2027"
            << "2469.00";
        QTest::newRow("rectifying, negative")
            << "FR"
            << "R" << 2 << QDate(2027, 6, 30) << " X1234567L " << -1.0 << 10.0 << 21.0 << test
            << trial << "R-2027-0002"
            << "30-06-2027"
            << "-12.10";
        QTest::newRow("cents only") << "FA"
                                    << "" << 7 << QDate(2028, 2, 29) << "B12345678" << 1.0 << 0.5
                                    << 0.0 << production << agency << "2028-0007"
                                    << "29-02-2028"
                                    << "0.50";
    }
    void theAddressCarriesTheInvoice()
    {
        QFETCH(QString, type);
        QFETCH(QString, series);
        QFETCH(int, number);
        QFETCH(QDate, date);
        QFETCH(QString, taxCode);
        QFETCH(double, quantity);
        QFETCH(double, price);
        QFETCH(double, vatRate);
        QFETCH(InvoiceQr::Service, service);
        QFETCH(QString, host);
        QFETCH(QString, numserie);
        QFETCH(QString, fecha);
        QFETCH(QString, importe);
        const InvoiceDocument invoice =
            issued(type, series, date.year(), number, date, taxCode, quantity, price, vatRate);
        const QString text = InvoiceQr::url(invoice, service);

        const QUrl url(text, QUrl::StrictMode);
        QVERIFY2(url.isValid(), qPrintable(text + QLatin1Char(' ') + url.errorString()));
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(url.host(), host);
        QCOMPARE(url.path(), QStringLiteral("/wlpl/TIKE-CONT/ValidarQR"));
        // Only letters, digits, "-._~" and escapes in the values: a reader splits the fields at
        // the three "&" alone and never reads a "+" as a space.
        const QString query = text.section(QLatin1Char('?'), 1);
        QVERIFY2(
            QRegularExpression(QStringLiteral("^[A-Za-z0-9._~%=&-]*$")).match(query).hasMatch(),
            qPrintable(query));
        QCOMPARE(query.count(QLatin1Char('&')), 3);
        const QList<QPair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
        const QList<QPair<QString, QString>> expected{{"nif", taxCode.trimmed()},
                                                      {"numserie", numserie},
                                                      {"fecha", fecha},
                                                      {"importe", importe}};
        QCOMPARE(items, expected);
    }

    // A draft has no number yet, so no address either.
    void aDraftHasNoAddress()
    {
        InvoiceDocument draft =
            issued("FA", "A", 0, 0, QDate(2027, 3, 5), "B12345678", 1.0, 100.0, 21.0);
        QVERIFY(InvoiceQr::url(draft, InvoiceQr::Service::Production).isEmpty());
        QVERIFY(InvoiceQr::url(draft, InvoiceQr::Service::Test).isEmpty());
    }

    // The image is the symbol, at level M, inside four light modules each side, each module a
    // square of whole pixels, and the symbol painted as shapes is the same; zbarimg reads the
    // text back from it as a PNG.
    void theCodeReadsBackAsItsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modulePixels");
        const InvoiceDocument accents = issued("FA", QStringLiteral("Ñú/2 &+"), 2027, 41,
                                               QDate(2027, 3, 5), "B12345678", 3, 33.335, 21);
        QTest::newRow("check address, small")
            << InvoiceQr::url(accents, InvoiceQr::Service::Production) << 3;
        QTest::newRow("check address, large")
            << InvoiceQr::url(accents, InvoiceQr::Service::Test) << 8;
        QTest::newRow("one character") << "A" << 4;
        QTest::newRow("long") << QString(600, QLatin1Char('7')) + QStringLiteral("%C3%91") << 4;
    }
    void theCodeReadsBackAsItsText()
    {
        QFETCH(QString, text);
        QFETCH(int, modulePixels);
        const QrCode code = QrCode::encode(text.toUtf8());
        QVERIFY(!code.isNull());
        QVERIFY2(code.size() >= 21 && code.size() <= 177 && (code.size() - 17) % 4 == 0,
                 qPrintable(QString::number(code.size())));
        QCOMPARE(correctionLevel(code), QStringLiteral("M"));

        const QImage image = code.image(modulePixels);
        const int side = (code.size() + 2 * QrCode::quietZone) * modulePixels;
        QCOMPARE(image.size(), QSize(side, side));
        const int margin = QrCode::quietZone * modulePixels;
        int wrong = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const bool inside =
                    x >= margin && y >= margin && x < side - margin && y < side - margin;
                const bool dark =
                    inside && code.isDark((x - margin) / modulePixels, (y - margin) / modulePixels);
                const QRgb expected = dark ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
                if (image.pixel(x, y) != expected)
                    ++wrong;
            }
        }
        QCOMPARE(wrong, 0);
        // Painted as shapes (as on paper) over the same square, it is the same picture.
        QImage painted(side, side, QImage::Format_RGB32);
        painted.fill(Qt::red);
        {
            QPainter painter(&painted);
            code.paint(&painter, QRectF(0, 0, side, side));
        }
        QCOMPARE(painted, image.convertToFormat(QImage::Format_RGB32));

        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("qr.png"));
        QVERIFY(image.save(file));
        bool ran = false;
        const QStringList read = decodeQrCodes(file, &ran);
        QVERIFY2(ran, "zbarimg (zbar-tools) did not run");
        QCOMPARE(read, QStringList{text});
    }

    // More than the largest symbol holds is no code at all, not a cut one.
    void tooLongATextHasNoCode()
    {
        const QrCode code = QrCode::encode(QByteArray(3000, 'x'));
        QVERIFY(code.isNull());
        QVERIFY(code.image(4).isNull());
        QVERIFY(QrCode::encode(QByteArray()).isNull());
    }
};

CUADRIX_CORE_TEST_MAIN(TestInvoiceQr)
#include "tst_invoiceqr.moc"
