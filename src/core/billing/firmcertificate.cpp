/*
 * Opens a PKCS#12 file with OpenSSL and gets its password through callbacks. setPasswordSource has
 * to be called before credentials, which fails without a source; open needs no source and can be
 * used directly. credentials reads the file, asks for a password, tries it with open, reports the
 * outcome and checks the dates, asking again only when open says the password was wrong. The two
 * callbacks are shared by the whole program.
 */
#include "firmcertificate.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <ctime>
#include <memory>
#include <utility>

namespace {
QString text(const char *sourceText)
{
    return QCoreApplication::translate("FirmCertificate", sourceText);
}

FirmCertificate::PasswordSource &source()
{
    // Built at first use, so a source can be installed at any moment, even while other static
    // objects are being set up.
    static FirmCertificate::PasswordSource s;
    return s;
}

FirmCertificate::PasswordOutcome &outcome()
{
    static FirmCertificate::PasswordOutcome o;
    return o;
}

QString nameText(X509_NAME *name)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253) < 0)
        return QString();
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The data belongs to the BIO and goes when it is freed, so it is copied into the string here.
    return QString::fromUtf8(data, int(size));
}

QDateTime timeOf(const ASN1_TIME *time)
{
    std::tm tm{};
    // Null is caught first because ASN1_TIME_to_tm takes it to mean the current time. The result
    // is then an invalid date, which credentials does not compare.
    if (!time || ASN1_TIME_to_tm(time, &tm) != 1)
        return QDateTime();
    // tm counts years from 1900 and months from 0: 125 and 0 give January 2025.
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
                     QTime(tm.tm_hour, tm.tm_min, tm.tm_sec), Qt::UTC);
}

// Certificates exported by older programs are often encrypted with algorithms OpenSSL 3 keeps
// in its "legacy" provider; it is loaded, with the default one beside it, when one needs it.
void loadLegacyAlgorithms()
{
    static bool loaded = false;
    if (loaded)
        return;
    // Set before loading, so the attempt is made once even if it fails. The results are not looked
    // at: open finds out by parsing again.
    loaded = true;
    OSSL_PROVIDER_load(nullptr, "legacy");
    // Loading a provider explicitly stops OpenSSL from loading the default one by itself, so
    // without this line the ordinary algorithms could be lost.
    OSSL_PROVIDER_load(nullptr, "default");
}

// Owns what PKCS12_parse hands out and frees it on each way out of open; the free functions accept
// null. It must not be copied, or the same objects would be freed twice.
struct Parsed
{
    EVP_PKEY *key = nullptr;
    X509 *cert = nullptr;
    STACK_OF(X509) *chain = nullptr;
    ~Parsed()
    {
        EVP_PKEY_free(key);
        X509_free(cert);
        sk_X509_pop_free(chain, X509_free);
    }
};
} // namespace

void FirmCertificate::setPasswordSource(PasswordSource s, PasswordOutcome o)
{
    source() = std::move(s);
    outcome() = std::move(o);
}

bool FirmCertificate::open(const QByteArray &pkcs12, const QString &password, Details *details,
                           QString *problem, bool *wrongPassword)
{
    auto fail = [&](const QString &why, bool wrong) {
        if (problem)
            *problem = why;
        if (wrongPassword)
            *wrongPassword = wrong;
        // Empties OpenSSL's error queue, so that a later call doesn't take these errors for its
        // own.
        ERR_clear_error();
        return false;
    };
    // The BIO reads the caller's bytes in place, without a copy, so they must outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(pkcs12.constData(), int(pkcs12.size())), &BIO_free);
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p12(
        bio ? d2i_PKCS12_bio(bio.get(), nullptr) : nullptr, &PKCS12_free);
    if (!p12)
        return fail(text("El archivo no es un certificado PKCS#12 (.p12, .pfx)."), false);
    const QByteArray pass = password.toUtf8();
    // Checking the MAC first is what tells a wrong password from other failures. A file without a
    // MAC skips this, and a bad password then shows up as a parse failure, with `wrong` false.
    if (PKCS12_mac_present(p12.get()) &&
        PKCS12_verify_mac(p12.get(), pass.constData(), int(pass.size())) != 1)
        return fail(text("La contraseña no abre el certificado."), true);
    Parsed parsed;
    // The first failure may only mean an old algorithm, so the parse is repeated once with the
    // legacy provider loaded.
    if (PKCS12_parse(p12.get(), pass.constData(), &parsed.key, &parsed.cert, &parsed.chain) != 1) {
        ERR_clear_error();
        loadLegacyAlgorithms();
        if (PKCS12_parse(p12.get(), pass.constData(), &parsed.key, &parsed.cert, &parsed.chain) !=
            1)
            return fail(text("No se puede abrir el certificado: está cifrado de una forma que "
                             "este ordenador no reconoce, o la contraseña no es la suya."),
                        false);
    }
    // Parsing can succeed on a file that holds certificates but no key, so both are checked.
    if (!parsed.key || !parsed.cert)
        return fail(text("El archivo no lleva la clave privada del certificado: expórtelo con "
                         "ella."),
                    false);
    if (details) {
        details->subject = nameText(X509_get_subject_name(parsed.cert));
        details->issuer = nameText(X509_get_issuer_name(parsed.cert));
        std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(
            ASN1_INTEGER_to_BN(X509_get0_serialNumber(parsed.cert), nullptr), &BN_free);
        // Kept as decimal text because a serial can be longer than a 64-bit integer. OpenSSL
        // allocates the string, hence OPENSSL_free, which accepts null.
        char *decimal = serial ? BN_bn2dec(serial.get()) : nullptr;
        details->serial = decimal ? QString::fromLatin1(decimal) : QString();
        OPENSSL_free(decimal);
        unsigned char *der = nullptr;
        // Given a null pointer, i2d_X509 allocates the buffer itself; it returns a negative size
        // on failure, which leaves `der` empty.
        const int size = i2d_X509(parsed.cert, &der);
        details->der =
            size > 0 ? QByteArray(reinterpret_cast<const char *>(der), size) : QByteArray();
        OPENSSL_free(der);
        details->notBefore = timeOf(X509_get0_notBefore(parsed.cert));
        details->notAfter = timeOf(X509_get0_notAfter(parsed.cert));
    }
    ERR_clear_error();
    return true;
}

bool FirmCertificate::credentials(const QString &path, Credentials *out, QString *problem)
{
    auto fail = [&](const QString &why) {
        if (problem)
            *problem = why;
        return false;
    };
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(text("No se puede leer el certificado «%1»: %2").arg(path, f.errorString()));
    const QByteArray bytes = f.readAll();
    if (!source())
        return fail(text("No hay a quién pedir la contraseña del certificado «%1»: sin ella no "
                         "se puede firmar.")
                        .arg(QFileInfo(path).fileName()));
    // Empty for the first question, then the reason the last password was refused.
    QString asked;
    // A few tries: a password mistyped is asked again, saying so.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QString password;
        if (!source()(path, asked, &password))
            return fail(text("Sin la contraseña del certificado «%1» no se puede firmar.")
                            .arg(QFileInfo(path).fileName()));
        Details details;
        QString why;
        bool wrong = false;
        const bool opened = open(bytes, password, &details, &why, &wrong);
        // Told before the dates are checked: a password that opens an expired certificate is
        // reported as accepted, though the call then fails.
        if (outcome())
            outcome()(path, opened);
        if (!opened && wrong) {
            asked = why;
            continue;
        }
        // A failure that isn't the password's fault ends here, as asking again would not help.
        if (!opened)
            return fail(why);
        // Both limits are read as UTC, so now is taken in UTC too; local time is used just to show
        // the date.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        if (details.notAfter.isValid() && now > details.notAfter)
            return fail(
                text("El certificado «%1» caducó el %2: renuévelo para poder firmar.")
                    .arg(QFileInfo(path).fileName(),
                         details.notAfter.toLocalTime().toString(QStringLiteral("dd/MM/yyyy"))));
        if (details.notBefore.isValid() && now < details.notBefore)
            return fail(
                text("El certificado «%1» no es válido hasta el %2.")
                    .arg(QFileInfo(path).fileName(),
                         details.notBefore.toLocalTime().toString(QStringLiteral("dd/MM/yyyy"))));
        // Written once everything has passed, so a failed call leaves `out` untouched.
        if (out)
            *out = {bytes, password, path};
        return true;
    }
    // Reached after three refused passwords, with the last refusal as the problem.
    return fail(asked);
}
