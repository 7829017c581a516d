#pragma once

#include <QAbstractAnimation>
#include <QBasicTimer>

namespace cuadrix::test {

// Drives a test's animations (a line edit's clear button fading, a tree expanding, the docks
// moving) so that each ends at its first frame: the animations' clock moves a minute a frame.
// Frames come as often as with Qt's own driver (16 ms), so one that never ends (a busy progress
// bar) costs no more; one whose widget is gone stops, and is deleted, at the next frame. A test
// then never waits on an animation, and none outlives it, however loaded the machine.
class InstantAnimations : public QAnimationDriver
{
public:
    // Installs itself for the calling thread's animations, for as long as it lives.
    InstantAnimations();
    ~InstantAnimations() override;

    // Lets the animations started so far run to their end and the ended ones be deleted, as
    // a test ends: false when one still runs after `timeoutMs`.
    bool finish(int timeoutMs = 5000);

protected:
    void start() override;
    void stop() override;
    qint64 elapsed() const override;
    void timerEvent(QTimerEvent *event) override;

private:
    QBasicTimer m_frames;
    qint64 m_clock = 0;
};

// The InstantAnimations of the test's main(): lets the animations started so far end (see
// InstantAnimations::finish). False when there is none, or one still runs after `timeoutMs`.
bool finishAnimations(int timeoutMs = 5000);

} // namespace cuadrix::test
