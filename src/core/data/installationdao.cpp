#include "installationdao.h"

#include "companies.h"
#include "connections.h"
#include "dberrors.h"
#include "enterprisedao.h"
#include "statement.h"

#include "core/base/program.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QSet>
#include <QSettings>
#include <QSysInfo>
#include <QUuid>

namespace {
QString text(const char *sourceText)
{
    return QCoreApplication::translate("InstallationDAO", sourceText);
}

// The number stored for `machine`; empty when it has none. False when it cannot be read.
bool stored(const QString &machine, QString *number)
{
    Statement s(Connections::company(), "SELECT NUMBER FROM INSTALLATION WHERE MACHINE = :MACHINE",
                "InstallationDAO::number error:");
    if (!s.bind(":MACHINE", machine).exec())
        return false;
    number->clear();
    if (s.next())
        *number = s.value(0).toString();
    return true;
}
} // namespace

QString InstallationDAO::thisMachine()
{
    QByteArray identity = QSysInfo::machineUniqueId();
    if (identity.isEmpty()) {
        // No identity from the system: one made here, once, and kept with the program's
        // settings on this computer.
        QSettings settings(QCoreApplication::applicationName(), QStringLiteral("settings"));
        const QString key = QStringLiteral("registros/equipo");
        if (settings.value(key).toString().isEmpty())
            settings.setValue(key, QUuid::createUuid().toString(QUuid::WithoutBraces));
        identity = settings.value(key).toString().toLatin1();
    }
    // Not the identity itself, which other programs use: a fingerprint of it for this one.
    return QString::fromLatin1(
        QCryptographicHash::hash("cuadrix/instalacion/" + identity, QCryptographicHash::Sha256)
            .toHex());
}

QString InstallationDAO::number(QString *problem)
{
    return numberFor(thisMachine(), problem);
}

QString InstallationDAO::numberFor(const QString &machine, QString *problem)
{
    auto fail = [problem](const QString &why) {
        if (problem)
            *problem = DatabaseErrors::withCause(why, Connections::company());
        return QString();
    };
    QString number;
    if (!stored(machine, &number))
        return fail(text("No se puede leer el número de instalación de este equipo."));
    if (!number.isEmpty())
        return number;
    // The first record this computer writes for the company: a number of its own, under the
    // company's write lock so two computers never count the same. The count of numbers given
    // so far and the moment (to the second, in UTC) make it one no computer had or will have,
    // even in a copy of the file put back from before.
    Transaction t(Connections::company());
    if (!t.isActive())
        return fail(text("No se puede dar número de instalación a este equipo."));
    int given = 0;
    {
        Statement count(Connections::company(), "SELECT COUNT(*) FROM INSTALLATION",
                        "InstallationDAO::number error:");
        if (!count.exec() || !count.next())
            return fail(text("No se puede leer el número de instalación de este equipo."));
        given = count.value(0).toInt();
    }
    const QString candidate = QStringLiteral("%1-%2").arg(given + 1).arg(
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")));
    Statement insert(Connections::company(),
                     "INSERT INTO INSTALLATION (MACHINE, NUMBER, CREATEDBY) VALUES (:MACHINE, "
                     ":NUMBER, :CREATEDBY) ON CONFLICT DO NOTHING",
                     "InstallationDAO::number error:");
    if (!insert.bind(":MACHINE", machine)
             .bind(":NUMBER", candidate)
             .bind(":CREATEDBY", Program::userName())
             .exec() ||
        !stored(machine, &number) || number.isEmpty() || !t.commit())
        return fail(text("No se ha podido dar número de instalación a este equipo."));
    return number;
}

Records::Software InstallationDAO::software()
{
    // The taxpayers this computer keeps the invoicing of: the NIFs of the companies it lists,
    // and the open company's.
    QSet<QString> taxpayers;
    const QString own = EnterpriseDAO::ownParty().taxCode.trimmed().toUpper();
    if (!own.isEmpty())
        taxpayers.insert(own);
    if (Connections::master().isValid()) {
        for (const CompanyEntry &company : Companies::registered()) {
            if (!company.cif.trimmed().isEmpty())
                taxpayers.insert(company.cif.trimmed().toUpper());
        }
    }
    return Records::software(number(), taxpayers.size() > 1);
}
