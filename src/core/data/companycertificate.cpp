/*
 * Keeps, in this computer's settings, the path of the certificate file of whichever company
 * Connections names at the moment of the call, and hands that path to FirmCertificate when the
 * credentials are wanted.
 */
#include "companycertificate.h"

#include "connections.h"

#include <QCoreApplication>
#include <QSettings>

namespace CompanyCertificate {
namespace {
QString settingKey()
{
    return QStringLiteral("certificado/") + Connections::companyName() + QStringLiteral("/archivo");
}

QSettings settings()
{
    return QSettings(QCoreApplication::applicationName(), QStringLiteral("settings"));
}
} // namespace

QString file()
{
    // Without a name the key would belong to no company, so nothing is read.
    if (Connections::companyName().isEmpty())
        return QString();
    return settings().value(settingKey()).toString();
}

void setFile(const QString &file)
{
    if (Connections::companyName().isEmpty())
        return;
    QSettings s = settings();
    // A blank path removes the key, after which credentials() reports that none was chosen.
    if (file.trimmed().isEmpty())
        s.remove(settingKey());
    else
        s.setValue(settingKey(), file.trimmed());
}

bool credentials(FirmCertificate::Credentials *out, QString *problem)
{
    const QString path = file();
    if (path.isEmpty()) {
        if (problem)
            *problem = QCoreApplication::translate(
                "FirmCertificate", "La empresa no tiene su certificado electrónico en este "
                                   "ordenador: elíjalo en «Modalidad y certificado».");
        return false;
    }
    return FirmCertificate::credentials(path, out, problem);
}

} // namespace CompanyCertificate
