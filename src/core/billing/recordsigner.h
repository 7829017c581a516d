#pragma once

#include "firmcertificate.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The electronic signature of a record (RegistroAlta, RegistroAnulacion) or an event
// (RegistroEvento) as the record design asks of NO VERI*FACTU: XAdES enveloped (ETSI XAdES
// 1.3.2, BES), its ds:Signature the last element of the record (of its Evento, for an event),
// made by libxmlsec1 over OpenSSL with the firm's certificate: RSA-SHA256, SHA-256 digests,
// exclusive canonicalisation. The first reference is the record itself (URI "" narrowed by an
// XPath to the record that holds the signature, then the enveloped-signature transform), so a
// record checks out alone as stored and inside a file that holds many, as an export or a
// sending does; the second is the XAdES SignedProperties (SigningTime, SigningCertificate with
// the certificate's SHA-256, issuer and serial, and the record's MIME type).
//
// While a company works as NO VERI*FACTU its records and events are signed as they are written
// (InvoicingModeDAO::signForMode, which RecordDAO calls on the record's XML before its INSERT
// and on each event's): a record that cannot be signed is not written, and the problem reaches
// the issue or the cancellation that wanted it. The check of the records verifies every
// signature and finds a record made as NO VERI*FACTU left unsigned.
namespace RecordSigner {

inline constexpr char dsNamespace[] = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr char xadesNamespace[] = "http://uri.etsi.org/01903/v1.3.2#";

// `xml` (one record or event, as RecordXml and EventXml make it) with its signature, made at
// `at`, into `signedXml` (UTF-8, no XML declaration). False with `problem` in Spanish.
bool sign(const QByteArray &xml, const FirmCertificate::Credentials &credentials,
          const QDateTime &at, QByteArray *signedXml, QString *problem);

// Whether `xml` carries a signature.
bool isSigned(const QByteArray &xml);

// What a check of a signature found.
struct Verdict
{
    bool valid = false;
    QString signer;      // the subject of the certificate the signature carries
    QString signingTime; // as signed
    QString problem;     // in Spanish, when it is not valid
};
// Checks the signature of a record or event as stored: the record as signed (every byte of
// it but the signature), the signed properties, the signature value with the public key of the
// certificate it carries, and that certificate being the one its SigningCertificate names. The
// certificate's chain of trust is not followed (this is about the record being unchanged).
Verdict verify(const QByteArray &xml);

} // namespace RecordSigner
