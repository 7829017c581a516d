#pragma once

#include "ui/app/prompts.h"

#include <QList>
#include <QStringList>
#include <functional>

class QWidget;

namespace cuadrix::test {

// Runs `action` on the next modal window once it is up (the test answers what a user would);
// gives up after about two seconds, leaving the window to the test's own checks.
void onNextModal(std::function<void(QWidget *)> action);

// Answers every message box in its lifetime with `answer` and records what was asked.
class MessageRecorder
{
public:
    explicit MessageRecorder(QMessageBox::StandardButton answer = QMessageBox::Ok);
    ~MessageRecorder();

    QList<Prompts::Message> messages() const { return m_messages; }
    QStringList texts() const;
    void setAnswer(QMessageBox::StandardButton answer) { m_answer = answer; }

private:
    QList<Prompts::Message> m_messages;
    QMessageBox::StandardButton m_answer;
};

// Answers every file dialog in its lifetime with `file` and records the requests.
class FileAnswer
{
public:
    explicit FileAnswer(QString file);
    ~FileAnswer();
    QList<Prompts::FileRequest> requests() const { return m_requests; }

private:
    QList<Prompts::FileRequest> m_requests;
    QString m_file;
};

} // namespace cuadrix::test
