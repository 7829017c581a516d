/*
 * Points the process's XDG folders into one temporary directory and keeps a global pointer to the
 * object that owns it, which environment() hands out.
 */
#include "testenvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdlib>

namespace cuadrix::test {
namespace {
TestEnvironment *current = nullptr;
}

TestEnvironment::TestEnvironment()
{
    // The folders are left for the application to create: a first start finds none.
    qputenv("XDG_DATA_HOME", dataHome().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", configHome().toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (root() + QStringLiteral("/home/cache")).toLocal8Bit());
    const QString runtime = root() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    // Qt expects a runtime folder that only its owner can enter (0700) and warns about wider
    // permissions.
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    // A platform chosen from outside wins, so a run can be watched on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    current = this;
}

TestEnvironment &environment()
{
    // Without a TestEnvironment there is nothing to refer to, so stop here.
    if (!current)
        std::abort();
    return *current;
}

QSettings programSettings()
{
    return QSettings(QCoreApplication::applicationName(), QStringLiteral("settings"));
}

} // namespace cuadrix::test
