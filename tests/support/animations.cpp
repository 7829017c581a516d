#include "animations.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTimerEvent>

namespace cuadrix::test {
namespace {
constexpr int frameMs = 16;
constexpr qint64 clockPerFrameMs = 60 * 1000;
InstantAnimations *current = nullptr;
} // namespace

InstantAnimations::InstantAnimations()
{
    install();
    current = this;
}

InstantAnimations::~InstantAnimations()
{
    if (current == this)
        current = nullptr;
}

bool finishAnimations(int timeoutMs)
{
    return current && current->finish(timeoutMs);
}

bool InstantAnimations::finish(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // An animation started a moment ago gets the driver going through two queued calls (its
    // timer's start, then the shared timer's): deliver them first.
    for (int round = 0; round < 3; ++round)
        QCoreApplication::sendPostedEvents();
    QSignalSpy stopped(this, &QAnimationDriver::stopped);
    while (isRunning() && !deadline.hasExpired())
        stopped.wait(int(qMax<qint64>(1, deadline.remainingTime())));
    // An animation that deletes itself when it stops does so through the event queue.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !isRunning();
}

void InstantAnimations::start()
{
    m_clock = 0;
    QAnimationDriver::start();
    m_frames.start(frameMs, Qt::PreciseTimer, this);
}

void InstantAnimations::stop()
{
    m_frames.stop();
    QAnimationDriver::stop();
}

qint64 InstantAnimations::elapsed() const
{
    return m_clock;
}

void InstantAnimations::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_frames.timerId()) {
        QAnimationDriver::timerEvent(event);
        return;
    }
    m_clock += clockPerFrameMs;
    advance();
}

} // namespace cuadrix::test
