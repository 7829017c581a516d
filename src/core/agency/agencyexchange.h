#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

// One exchange with the tax agency's service: an HTTPS POST of a SOAP message with the firm's
// certificate as the client's, and its answer, through libcurl. It blocks, so the sender runs
// it on a thread of its own. libcurl sends a request once: it never sends a POST again on its
// own when a connection drops (as Qt's network access does), so a record the agency may have
// taken is never sent a second time unasked. It also takes the certificate from memory
// (CURLOPT_SSLCERT_BLOB, type P12), so it is never written to a file, and tells a connection
// never made from one broken after the request may have gone. libcurl is Debian's
// libcurl4-openssl-dev (scripts/deps), linked by cuadrix_core.
namespace AgencyExchange {

struct Request
{
    QByteArray url;
    QByteArray body;
    QByteArray pkcs12; // the firm's certificate and key
    QByteArray password;
    QByteArray trustedPem; // authorities to trust instead of the system's; empty, the system's
    int timeoutMs = 60000;
};

enum class Outcome {
    Answered,  // an HTTP answer came (its body is the service's)
    NotSent,   // no connection was made: nothing reached the service
    MaybeSent, // the connection broke or timed out after the request may have gone
};

struct Result
{
    Outcome outcome = Outcome::NotSent;
    long status = 0;
    QByteArray body;
    QString problem; // in Spanish, when no answer came
};

// Once, before any exchange, on the main thread.
void initialise();
// The exchange; `cancel` set stops it soon (then MaybeSent).
Result post(const Request &request, const std::atomic_bool *cancel);

} // namespace AgencyExchange
