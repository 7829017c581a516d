/*
 * Records Qt's log messages by installing a process-wide handler for the life of the object. That
 * handler is a static function, so it finds the object to write to through `active`. m_lines and
 * m_types grow together: the entry at one index holds a message and its level.
 */
#include "logcapture.h"

namespace cuadrix::test {
namespace {
LogCapture *active = nullptr;
}

LogCapture::LogCapture() : m_outer(active)
{
    active = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    active = m_outer;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    LogCapture *self = active;
    if (!self)
        return;
    self->m_lines.append(msg);
    self->m_types.append(type);
    if (self->m_previous)
        self->m_previous(type, context, msg);
}

QStringList LogCapture::lines(QtMsgType type) const
{
    QStringList result;
    for (int i = 0; i < m_lines.size(); ++i) {
        if (m_types.at(i) == type)
            result.append(m_lines.at(i));
    }
    return result;
}

bool LogCapture::contains(const QString &label) const
{
    for (const QString &line : m_lines) {
        if (line.startsWith(label))
            return true;
    }
    return false;
}

bool LogCapture::contains(QtMsgType type, const QString &label) const
{
    for (const QString &line : lines(type)) {
        if (line.startsWith(label))
            return true;
    }
    return false;
}

// Both lists go together, or lines(type) would pair later messages with old levels.
void LogCapture::clear()
{
    m_lines.clear();
    m_types.clear();
}

} // namespace cuadrix::test
