/*
 * Puts an enveloped XML signature with XAdES properties into a record or event, and checks such
 * signatures, through libxml2 and xmlsec over OpenSSL. Signing builds an empty signature template
 * inside the parsed tree, adds the signed properties, lets xmlsec fill in the digests and the
 * signature value, and serialises the result. Checking parses the bytes again, verifies the
 * signature, then confirms what it covers and which certificate made it. Both need ready() to have
 * succeeded first. Nodes belong to their document, while documents, keys and contexts are held by
 * smart pointers.
 */
#include "recordsigner.h"

#include "records.h"

#include "core/base/log.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QUuid>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/openssl/x509.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <openssl/x509.h>

#include <memory>

namespace RecordSigner {
namespace {
QString text(const char *sourceText)
{
    return QCoreApplication::translate("RecordSigner", sourceText);
}

const xmlChar *x(const char *s)
{
    return reinterpret_cast<const xmlChar *>(s);
}

// A null pointer gives an empty string, so names and contents that may be absent can be passed
// without a test.
QString qs(const xmlChar *s)
{
    return s ? QString::fromUtf8(reinterpret_cast<const char *>(s)) : QString();
}

// What xmlsec has to say goes to the log (a signature that does not check out is told to the
// user by the check, in Spanish), not to standard error.
void logXmlsec(const char *file, int line, const char *func, const char *errorObject,
               const char *errorSubject, int reason, const char *message)
{
    // The parameters are those of xmlsec's error callback type, so the unused ones have to stay.
    Q_UNUSED(file)
    Q_UNUSED(line)
    qCDebug(lcSql).noquote() << "xmlsec:" << func << (errorObject ? errorObject : "")
                             << (errorSubject ? errorSubject : "") << reason
                             << (message ? message : "");
}

// libxml2 and xmlsec, with OpenSSL behind it, are set up once for the program's life.
bool ready(QString *problem)
{
    // A static local is initialised once even when threads arrive together. A failure is kept as
    // well: later calls report it again without another attempt.
    static const bool initialised = [] {
        xmlInitParser();
        // xmlSecCheckVersion returns 1 only when the loaded library is compatible with the headers
        // compiled against.
        if (xmlSecInit() < 0 || xmlSecCheckVersion() != 1)
            return false;
        // Set before the cryptographic part starts, so that errors from its start reach the log.
        xmlSecErrorsSetCallback(logXmlsec);
        if (xmlSecCryptoAppInit(nullptr) < 0)
            return false;
        return xmlSecCryptoInit() >= 0;
    }();
    if (!initialised && problem)
        *problem = text("La biblioteca de firma electrónica (xmlsec) no se ha podido iniciar.");
    return initialised;
}

// xmlFreeDoc frees the whole tree, so a node taken from a Doc must not outlive it, nor be freed by
// itself while attached.
struct DocFree
{
    void operator()(xmlDoc *d) const { xmlFreeDoc(d); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;
struct KeyFree
{
    void operator()(xmlSecKey *k) const { xmlSecKeyDestroy(k); }
};
// Destroying the context also destroys its signKey, which is why sign gives it a copy.
struct DSigFree
{
    void operator()(xmlSecDSigCtx *c) const { xmlSecDSigCtxDestroy(c); }
};
struct MngrFree
{
    void operator()(xmlSecKeysMngr *m) const { xmlSecKeysMngrDestroy(m); }
};

// Returns null when the XML is malformed. Blank text nodes are kept, since white space counts in
// the signed digest, and XML_PARSE_NONET forbids fetching anything from the network.
Doc parse(const QByteArray &xml)
{
    return Doc(
        xmlReadMemory(xml.constData(), int(xml.size()), "registro.xml", "UTF-8", XML_PARSE_NONET));
}

// The element a record's signature goes in: the record itself, or an event's Evento.
xmlNode *signatureParent(xmlNode *root)
{
    if (!root || root->type != XML_ELEMENT_NODE)
        return nullptr;
    // Only the local name is compared, so the prefix the record uses does not matter.
    const QString name = qs(root->name);
    if (name == QLatin1String("RegistroAlta") || name == QLatin1String("RegistroAnulacion"))
        return root;
    if (name != QLatin1String("RegistroEvento"))
        return nullptr;
    // Only direct children are looked at, and the type test skips white space and comments between
    // elements.
    for (xmlNode *child = root->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && qs(child->name) == QLatin1String("Evento"))
            return child;
    }
    return nullptr;
}

// Searches at any depth and returns the first match, or null for a null root, so callers can pass
// the root of a failed parse.
xmlNode *findSignature(xmlNode *root)
{
    return root ? xmlSecFindNode(root, xmlSecNodeSignature, xmlSecDSigNs) : nullptr;
}

// Writes the root element without a declaration and without reformatting, because added
// indentation would change signed content. Empty output means failure.
QByteArray serialise(xmlDoc *doc)
{
    xmlBuffer *buffer = xmlBufferCreate();
    xmlSaveCtxt *save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL);
    QByteArray out;
    if (save) {
        xmlSaveTree(save, xmlDocGetRootElement(doc));
        // Closing flushes what is pending into the buffer, so it must come before the buffer is
        // read.
        xmlSaveClose(save);
        out = QByteArray(reinterpret_cast<const char *>(xmlBufferContent(buffer)),
                         xmlBufferLength(buffer));
    }
    // The QByteArray has copied the bytes by now, so the buffer can go.
    xmlBufferFree(buffer);
    return out;
}

// xmlNewTextChild escapes "&" and "<", which xmlNewChild does not do for its content. An issuer
// name with "A & B" in it needs this.
xmlNode *textChild(xmlNode *parent, xmlNs *ns, const char *name, const QString &value)
{
    return xmlNewTextChild(parent, ns, x(name), x(value.toUtf8().constData()));
}

// The nodes of the record that holds the signature: the whole document when the record stands
// alone, only that record inside a file of many.
QString recordXPath(const QString &prefix, const QString &element)
{
    // The filter is tried on each node, and here() is the place of the expression inside the
    // signature. Adding the signature's own record to a node's enclosing records leaves the count
    // unchanged only if the node is already inside it. In a file of two records, a node of the
    // same one gives 1 = 1 and stays, a node of the other gives 2 against 1 and is dropped, and
    // one outside both gives 1 against 0.
    const QString e = prefix + QLatin1Char(':') + element;
    return QStringLiteral("count(ancestor-or-self::%1 | here()/ancestor::%1[1]) = "
                          "count(ancestor-or-self::%1)")
        .arg(e);
}

// Base64 is how XML signatures write a DigestValue. Signing and checking both use this, so their
// texts can be compared directly.
QString digestOf(const QByteArray &der)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(der, QCryptographicHash::Sha256).toBase64());
}
} // namespace

// signedXml must not be null and is written only on success; problem may be null. Each failure
// returns before anything is handed back, and the parsed tree is discarded with it.
bool sign(const QByteArray &xml, const FirmCertificate::Credentials &credentials,
          const QDateTime &at, QByteArray *signedXml, QString *problem)
{
    auto fail = [&](const QString &why) {
        if (problem)
            *problem = why;
        return false;
    };
    if (!ready(problem))
        return false;
    // Opened here for the certificate's DER bytes, issuer and serial number; the private key is
    // loaded further down from the same PKCS#12 data.
    FirmCertificate::Details certificate;
    QString why;
    if (!FirmCertificate::open(credentials.pkcs12, credentials.password, &certificate, &why))
        return fail(why);
    Doc doc = parse(xml);
    xmlNode *root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    xmlNode *parent = signatureParent(root);
    // The namespace is required because the XPath filter below names the record through it.
    if (!parent || !root->ns)
        return fail(text("El registro que se iba a firmar no es un registro de facturación ni de "
                         "eventos."));
    if (findSignature(root))
        return fail(text("El registro ya está firmado."));

    // A fresh UUID keeps the Ids distinct when many signed records end up in one file. The word in
    // front also matters, as an XML Id cannot start with a digit.
    const QString unique = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray signatureId = QStringLiteral("Signature-%1").arg(unique).toUtf8();
    const QByteArray referenceId = QStringLiteral("Reference-%1").arg(unique).toUtf8();
    const QByteArray propertiesId = QStringLiteral("SignedProperties-%1").arg(unique).toUtf8();

    // Exclusive canonicalisation leaves out unused namespaces inherited from outside, so the
    // signature survives being placed inside a larger document.
    xmlNode *signature = xmlSecTmplSignatureCreateNsPref(
        doc.get(), xmlSecTransformExclC14NId, xmlSecTransformRsaSha256Id, x(signatureId), x("ds"));
    // Until xmlAddChild succeeds the signature has no owner and must be freed by hand; afterwards
    // the document frees it.
    if (!signature || !xmlAddChild(parent, signature)) {
        if (signature)
            xmlFreeNode(signature);
        return fail(text("No se ha podido preparar la firma del registro."));
    }
    // The record: the document, narrowed to the record the signature is in, less the signature.
    xmlNode *record = xmlSecTmplSignatureAddReference(signature, xmlSecTransformSha256Id,
                                                      x(referenceId), x(""), nullptr);
    xmlNode *narrow =
        record ? xmlSecTmplReferenceAddTransform(record, xmlSecTransformXPathId) : nullptr;
    // This prefix exists only inside the XPath expression, bound to the namespace of the record's
    // root, whatever prefix the record itself uses. The array holds prefix and address pairs and
    // ends with a null.
    const QByteArray prefix = QByteArrayLiteral("r");
    const QByteArray recordNs(reinterpret_cast<const char *>(root->ns->href));
    const xmlChar *namespaces[] = {x(prefix.constData()), x(recordNs.constData()), nullptr};
    const QByteArray path = recordXPath(QString::fromLatin1(prefix), qs(root->name)).toUtf8();
    xmlNode *propertiesReference = xmlSecTmplSignatureAddReference(
        signature, xmlSecTransformSha256Id, nullptr, x(QByteArray('#' + propertiesId).constData()),
        x("http://uri.etsi.org/01903#SignedProperties"));
    // Transforms run in the order they are added: narrow to the record, drop the signature, then
    // canonicalise. Canonicalisation comes last because it turns the node set into the bytes that
    // are hashed.
    if (!narrow || xmlSecTmplTransformAddXPath(narrow, x(path.constData()), namespaces) < 0 ||
        !xmlSecTmplReferenceAddTransform(record, xmlSecTransformEnvelopedId) ||
        !xmlSecTmplReferenceAddTransform(record, xmlSecTransformExclC14NId) ||
        !propertiesReference ||
        !xmlSecTmplReferenceAddTransform(propertiesReference, xmlSecTransformExclC14NId))
        return fail(text("No se ha podido preparar la firma del registro."));
    // This leaves an empty certificate element that xmlsec fills when signing. verify takes its
    // key from there.
    xmlNode *keyInfo = xmlSecTmplSignatureEnsureKeyInfo(signature, nullptr);
    xmlNode *x509 = keyInfo ? xmlSecTmplKeyInfoAddX509Data(keyInfo) : nullptr;
    if (!x509 || !xmlSecTmplX509DataAddCertificate(x509))
        return fail(text("No se ha podido preparar la firma del registro."));

    // The qualifying properties of XAdES, signed through the second reference.
    xmlNode *object = xmlSecTmplSignatureAddObject(signature, nullptr, nullptr, nullptr);
    // The ds namespace is already declared on the signature, so it is looked up and reused for the
    // XAdES children that need it.
    xmlNs *ds = xmlSearchNsByHref(doc.get(), signature, x(dsNamespace));
    if (!object || !ds)
        return fail(text("No se ha podido preparar la firma del registro."));
    // Created without a namespace it would take its parent's. The xades one can only be declared
    // once the node exists, so it is set afterwards.
    xmlNode *qualifying = xmlNewChild(object, nullptr, x("QualifyingProperties"), nullptr);
    xmlNs *xades = xmlNewNs(qualifying, x(xadesNamespace), x("xades"));
    xmlSetNs(qualifying, xades);
    xmlNewProp(qualifying, x("Target"), x(QByteArray('#' + signatureId).constData()));
    xmlNode *properties = xmlNewChild(qualifying, xades, x("SignedProperties"), nullptr);
    xmlAttr *id = xmlNewProp(properties, x("Id"), x(propertiesId.constData()));
    // No DTD says that this attribute is an ID, so it is registered with libxml2 for the
    // "#SignedProperties-..." reference to be looked up by it.
    xmlAddID(nullptr, doc.get(), x(propertiesId.constData()), id);
    xmlNode *signatureProperties =
        xmlNewChild(properties, xades, x("SignedSignatureProperties"), nullptr);
    textChild(signatureProperties, xades, "SigningTime", Records::momentText(at));
    xmlNode *signingCertificate =
        xmlNewChild(signatureProperties, xades, x("SigningCertificate"), nullptr);
    xmlNode *cert = xmlNewChild(signingCertificate, xades, x("Cert"), nullptr);
    xmlNode *certDigest = xmlNewChild(cert, xades, x("CertDigest"), nullptr);
    xmlNode *method = xmlNewChild(certDigest, ds, x("DigestMethod"), nullptr);
    xmlNewProp(method, x("Algorithm"), xmlSecTransformSha256Id->href);
    // The certificate's digest sits in the signed properties, which ties the signature to that
    // certificate. verify compares it with the one actually used.
    textChild(certDigest, ds, "DigestValue", digestOf(certificate.der));
    xmlNode *issuerSerial = xmlNewChild(cert, xades, x("IssuerSerial"), nullptr);
    textChild(issuerSerial, ds, "X509IssuerName", certificate.issuer);
    textChild(issuerSerial, ds, "X509SerialNumber", certificate.serial);
    xmlNode *dataProperties =
        xmlNewChild(properties, xades, x("SignedDataObjectProperties"), nullptr);
    xmlNode *format = xmlNewChild(dataProperties, xades, x("DataObjectFormat"), nullptr);
    // Points at the Id of the first reference, so the MIME type below describes the record and not
    // the properties.
    xmlNewProp(format, x("ObjectReference"), x(QByteArray('#' + referenceId).constData()));
    textChild(format, xades, "MimeType", QStringLiteral("text/xml"));

    const std::unique_ptr<xmlSecKey, KeyFree> key(xmlSecCryptoAppKeyLoadMemory(
        reinterpret_cast<const xmlSecByte *>(credentials.pkcs12.constData()),
        static_cast<xmlSecSize>(credentials.pkcs12.size()), xmlSecKeyDataFormatPkcs12,
        credentials.password.toUtf8().constData(), nullptr, nullptr));
    if (!key)
        return fail(text("No se puede leer la clave del certificado para firmar."));
    const std::unique_ptr<xmlSecDSigCtx, DSigFree> context(xmlSecDSigCtxCreate(nullptr));
    if (!context)
        return fail(text("No se ha podido preparar la firma del registro."));
    // The context and the smart pointer each destroy the key they hold, so sharing one would free
    // it twice.
    context->signKey = xmlSecKeyDuplicate(key.get());
    // Fills the template in place. The properties must be complete by now, since their digest is
    // taken here, and the tree must not change afterwards.
    if (!context->signKey || xmlSecDSigCtxSign(context.get(), signature) < 0)
        return fail(text("La firma del registro ha fallado."));
    const QByteArray out = serialise(doc.get());
    if (out.isEmpty())
        return fail(text("No se ha podido escribir el registro firmado."));
    *signedXml = out;
    return true;
}

// Tells only that a signature is present, not that it is valid. The byte search spares most of the
// work for unsigned input; the tree search then rules out the word appearing elsewhere.
bool isSigned(const QByteArray &xml)
{
    if (!xml.contains("Signature") || !ready(nullptr))
        return false;
    const Doc doc = parse(xml);
    return doc && findSignature(xmlDocGetRootElement(doc.get()));
}

// The checks run in order and the first that fails sets problem and returns. valid becomes true
// only at the end, once all have passed.
Verdict verify(const QByteArray &xml)
{
    Verdict v;
    if (!ready(&v.problem))
        return v;
    const Doc doc = parse(xml);
    xmlNode *root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    // XML that cannot be parsed has a null root here, so it is reported as not signed.
    xmlNode *signature = findSignature(root);
    if (!signature) {
        v.problem = text("no está firmado");
        return v;
    }
    // The manager supplies the key stores xmlsec needs to read a certificate out of the signature.
    // No certificates are loaded into it.
    const std::unique_ptr<xmlSecKeysMngr, MngrFree> keys(xmlSecKeysMngrCreate());
    if (!keys || xmlSecCryptoAppDefaultKeysMngrInit(keys.get()) < 0) {
        v.problem = text("no se ha podido preparar la comprobación de la firma");
        return v;
    }
    const std::unique_ptr<xmlSecDSigCtx, DSigFree> context(xmlSecDSigCtxCreate(keys.get()));
    if (!context) {
        v.problem = text("no se ha podido preparar la comprobación de la firma");
        return v;
    }
    // The key is the one of the certificate the signature carries; whether a CA vouches for it
    // is another question.
    context->keyInfoReadCtx.flags |= XMLSEC_KEYINFO_FLAGS_X509DATA_DONT_VERIFY_CERTS;
    // A result of zero or more means only that the processing finished; whether the signature
    // matches is in status, so both are tested.
    if (xmlSecDSigCtxVerify(context.get(), signature) < 0 ||
        context->status != xmlSecDSigStatusSucceeded) {
        v.problem = text("su firma no corresponde a su contenido");
        return v;
    }
    // The first reference must be the record itself, the second its signed properties.
    bool wholeRecord = false;
    // A signature can verify and yet cover only a fragment of the document. An empty URI stands
    // for the document that holds it, so one made only of "#..." references leaves wholeRecord
    // false. The list and its items belong to the context.
    for (xmlSecSize i = 0; i < xmlSecPtrListGetSize(&context->signedInfoReferences); ++i) {
        const auto *reference = static_cast<xmlSecDSigReferenceCtx *>(
            xmlSecPtrListGetItem(&context->signedInfoReferences, i));
        if (reference && reference->uri && reference->uri[0] == '\0' &&
            reference->status == xmlSecDSigStatusSucceeded)
            wholeRecord = true;
    }
    if (!wholeRecord) {
        v.problem = text("su firma no abarca el registro");
        return v;
    }
    // The certificate that verified it is the one its SigningCertificate names.
    X509 *used = context->signKey ? xmlSecOpenSSLKeyDataX509GetKeyCert(xmlSecKeyGetData(
                                        context->signKey, xmlSecOpenSSLKeyDataX509Id))
                                  : nullptr;
    QByteArray der;
    // The certificate belongs to the context's key and is not freed here. i2d_X509 allocates the
    // buffer itself because it is given a null pointer, hence OPENSSL_free.
    if (used) {
        unsigned char *bytes = nullptr;
        const int size = i2d_X509(used, &bytes);
        if (size > 0)
            der = QByteArray(reinterpret_cast<const char *>(bytes), size);
        OPENSSL_free(bytes);
        char line[512];
        // A subject longer than the buffer is cut short. signer is set before the digest
        // comparison, so a failure there still names the certificate.
        X509_NAME_oneline(X509_get_subject_name(used), line, sizeof line);
        v.signer = QString::fromUtf8(line);
    }
    xmlNode *certDigest = xmlSecFindNode(signature, x("CertDigest"), x(xadesNamespace));
    xmlNode *digest =
        certDigest ? xmlSecFindNode(certDigest, x("DigestValue"), xmlSecDSigNs) : nullptr;
    // xmlNodeGetContent returns a copy that the caller must free, and xmlFree accepts the null
    // left by an absent node.
    xmlChar *named = digest ? xmlNodeGetContent(digest) : nullptr;
    const QString namedDigest = qs(named).trimmed();
    xmlFree(named);
    // A missing digest reads as empty text, which cannot equal a Base64 SHA-256. The der test is
    // separate because hashing no bytes still gives a digest.
    if (der.isEmpty() || namedDigest != digestOf(der)) {
        v.problem = text("el certificado de su firma no es el que la firma dice");
        return v;
    }
    // The time is what the signer stated. Its absence leaves signingTime empty and does not make
    // the signature invalid.
    xmlNode *time = xmlSecFindNode(signature, x("SigningTime"), x(xadesNamespace));
    xmlChar *when = time ? xmlNodeGetContent(time) : nullptr;
    v.signingTime = qs(when).trimmed();
    xmlFree(when);
    v.valid = true;
    return v;
}

} // namespace RecordSigner
