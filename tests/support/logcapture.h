#pragma once

#include <QStringList>
#include <QtGlobal>

namespace cuadrix::test {

// Collects the log lines written while it lives (and still passes them on), so a test can
// assert on the fixed labels.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const { return m_lines; }
    // Lines of one level (QtDebugMsg, QtWarningMsg, ...).
    QStringList lines(QtMsgType type) const;
    // Whether a line starts with `label`.
    bool contains(const QString &label) const;
    bool contains(QtMsgType type, const QString &label) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &msg);

    QStringList m_lines;
    QList<QtMsgType> m_types;
    QtMessageHandler m_previous = nullptr;
    LogCapture *m_outer = nullptr;
};

} // namespace cuadrix::test
