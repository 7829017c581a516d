#pragma once

#include <QSettings>
#include <QString>
#include <QTemporaryDir>

namespace cuadrix::test {

// Points the per-user data and configuration folders at a fresh temporary folder, so no
// test touches the real ones. Build it before the application object.
class TestEnvironment
{
public:
    TestEnvironment();

    QString root() const { return m_dir.path(); }
    QString dataHome() const { return m_dir.path() + QStringLiteral("/home/data"); }
    QString configHome() const { return m_dir.path() + QStringLiteral("/home/config"); }

private:
    QTemporaryDir m_dir;
};

TestEnvironment &environment();

// The program's settings, where it keeps them (in the test's own configuration folder).
QSettings programSettings();

} // namespace cuadrix::test
