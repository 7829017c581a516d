/*
 * Sends one SOAP message over HTTPS through libcurl and sorts the ending into a Result. The
 * calling thread blocks in post(), while libcurl calls back into collect() to gather the answer
 * and progress() to see whether the shared cancel flag is set. The final curl code then decides
 * between Answered, NotSent and MaybeSent, with a translated problem text for the last two.
 */
#include "agencyexchange.h"

#include <QCoreApplication>

#include <curl/curl.h>

#include <mutex>

namespace AgencyExchange {
namespace {
QString text(const char *sourceText)
{
    return QCoreApplication::translate("AgencyExchange", sourceText);
}

// libcurl takes a return value other than the size it offered as a write error and ends the
// transfer, so the full product goes back.
size_t collect(char *data, size_t size, size_t count, void *into)
{
    static_cast<QByteArray *>(into)->append(data, static_cast<int>(size * count));
    return size * count;
}

// A non-zero return makes curl_easy_perform end with CURLE_ABORTED_BY_CALLBACK, which post()
// reports as MaybeSent. A null flag means the exchange cannot be cancelled.
int progress(void *cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *flag = static_cast<const std::atomic_bool *>(cancel);
    return flag && flag->load() ? 1 : 0;
}
} // namespace

void initialise()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Result post(const Request &r, const std::atomic_bool *cancel)
{
    initialise();
    Result result;
    CURL *curl = curl_easy_init();
    // The outcome keeps its default, NotSent.
    if (!curl) {
        result.problem = text("no se puede preparar la conexión");
        return result;
    }
    char error[CURL_ERROR_SIZE] = {};
    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: text/xml; charset=utf-8");
    headers = curl_slist_append(headers, "SOAPAction: \"\"");
    headers = curl_slist_append(headers, "Expect:"); // no "100-continue" round trip
    curl_blob certificate{const_cast<char *>(r.pkcs12.constData()),
                          static_cast<size_t>(r.pkcs12.size()), CURL_BLOB_COPY};
    curl_blob trusted{const_cast<char *>(r.trustedPem.constData()),
                      static_cast<size_t>(r.trustedPem.size()), CURL_BLOB_COPY};
    const QByteArray url = r.url;
    const QByteArray password = r.password;
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl keeps only the pointer to the body, so the request must stay alive and unchanged
    // until the transfer ends. The explicit size below spares it from looking for a terminating
    // zero.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r.body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
    // This is the lowest version accepted; a newer one can still be negotiated.
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
    curl_easy_setopt(curl, CURLOPT_SSLCERT_BLOB, &certificate);
    curl_easy_setopt(curl, CURLOPT_SSLCERTTYPE, "P12");
    curl_easy_setopt(curl, CURLOPT_KEYPASSWD, password.constData());
    if (!r.trustedPem.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &trusted);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 30000L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(r.timeoutMs));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    // Without this libcurl leaves its progress meter off and never calls progress(), so cancelling
    // would do nothing.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic_bool *>(cancel));
    const CURLcode code = curl_easy_perform(curl);
    // The status belongs to the handle, so it is read before the cleanup; it stays 0 when no
    // response came.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    // The buffer is a local array, still readable after the cleanup; when libcurl left it empty,
    // its general text for the code serves.
    const QString detail = QString::fromUtf8(error[0] ? error : curl_easy_strerror(code));
    switch (code) {
    case CURLE_OK:
        // An HTTP error status such as 500 also ends here, so callers must look at the status and
        // the body.
        result.outcome = Outcome::Answered;
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        result.outcome = Outcome::NotSent;
        result.problem =
            text("no se puede llegar al servicio de la AEAT (¿hay conexión a internet?): %1")
                .arg(detail);
        break;
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_USE_SSL_FAILED:
        // The secure connection was not made: the request did not go.
        result.outcome = Outcome::NotSent;
        result.problem = text("la conexión segura con la AEAT no se ha podido establecer "
                              "(revise el certificado electrónico de la empresa): %1")
                             .arg(detail);
        break;
    case CURLE_OPERATION_TIMEDOUT:
        result.outcome = Outcome::MaybeSent;
        result.problem = text("la AEAT no ha respondido a tiempo");
        break;
    case CURLE_ABORTED_BY_CALLBACK:
        result.outcome = Outcome::MaybeSent;
        result.problem = text("el envío se ha interrumpido");
        break;
    case CURLE_GOT_NOTHING:
        result.outcome = Outcome::MaybeSent;
        result.problem = text("la AEAT ha cortado la conexión sin responder");
        break;
    default:
        // An unlisted code counts as possibly sent, so a record that may have arrived is not taken
        // for one that never left.
        result.outcome = Outcome::MaybeSent;
        result.problem = text("la conexión con la AEAT se ha cortado: %1").arg(detail);
        break;
    }
    return result;
}

} // namespace AgencyExchange
