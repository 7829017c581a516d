#include "firmcertificate.h"

#include <QCoreApplication>

namespace FirmCertificate {
namespace {
Source &installed()
{
    static Source source;
    return source;
}
} // namespace

void setSource(Source source)
{
    installed() = std::move(source);
}

bool credentials(Credentials *out, QString *problem)
{
    if (!installed()) {
        if (problem)
            *problem = QCoreApplication::translate(
                "FirmCertificate", "No se ha elegido el certificado electrónico de la empresa.");
        return false;
    }
    QString why;
    if (!installed()(out, &why)) {
        if (problem)
            *problem = why;
        return false;
    }
    return true;
}

} // namespace FirmCertificate
