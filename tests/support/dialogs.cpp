/*
 * Lets a test answer windows that would otherwise block it. onNextModal works through the event
 * loop, so call it before the code that opens the window; the two recorders hand Prompts a
 * callback that uses their own members, and clear it before those members go.
 */
#include "dialogs.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace cuadrix::test {
namespace {
// A miss schedules another look with one attempt fewer: 200 of them, 10 ms apart, make the two
// seconds.
void poll(std::function<void(QWidget *)> action, int attemptsLeft)
{
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible()) {
        action(modal);
        return;
    }
    if (attemptsLeft > 0)
        QTimer::singleShot(10, [action, attemptsLeft] { poll(action, attemptsLeft - 1); });
}
} // namespace

void onNextModal(std::function<void(QWidget *)> action)
{
    QTimer::singleShot(0, [action] { poll(action, 200); });
}

MessageRecorder::MessageRecorder(QMessageBox::StandardButton answer) : m_answer(answer)
{
    Prompts::setMessageHandler([this](const Prompts::Message &m) {
        m_messages.append(m);
        return m_answer;
    });
}

MessageRecorder::~MessageRecorder()
{
    Prompts::setMessageHandler({});
}

QStringList MessageRecorder::texts() const
{
    QStringList result;
    for (const Prompts::Message &m : m_messages)
        result.append(m.text);
    return result;
}

FileAnswer::FileAnswer(QString file) : m_file(std::move(file))
{
    Prompts::setFileHandler([this](const Prompts::FileRequest &r) {
        m_requests.append(r);
        return m_file;
    });
}

FileAnswer::~FileAnswer()
{
    Prompts::setFileHandler({});
}

} // namespace cuadrix::test
