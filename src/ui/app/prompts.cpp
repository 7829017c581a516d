#include "prompts.h"

#include <QFileDialog>

namespace Prompts {
namespace {
MessageHandler &messageHandler()
{
    static MessageHandler handler;
    return handler;
}

FileHandler &fileHandler()
{
    static FileHandler handler;
    return handler;
}
} // namespace

QMessageBox::StandardButton ask(QWidget *parent, const Message &message)
{
    if (messageHandler())
        return messageHandler()(message);
    QMessageBox box(message.icon, message.title, message.text, message.buttons, parent);
    box.setInformativeText(message.informativeText);
    if (message.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(message.defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void warning(QWidget *parent, const QString &title, const QString &text)
{
    ask(parent, {QMessageBox::Warning, title, text, QString(), QMessageBox::Ok, QMessageBox::Ok});
}

void information(QWidget *parent, const QString &title, const QString &text)
{
    ask(parent,
        {QMessageBox::Information, title, text, QString(), QMessageBox::Ok, QMessageBox::Ok});
}

QString fileName(QWidget *parent, const FileRequest &request)
{
    if (fileHandler())
        return fileHandler()(request);
    if (request.save)
        return QFileDialog::getSaveFileName(parent, request.caption, request.directory,
                                            request.filter);
    return QFileDialog::getOpenFileName(parent, request.caption, request.directory,
                                        request.filter);
}

void setMessageHandler(MessageHandler handler)
{
    messageHandler() = std::move(handler);
}

void setFileHandler(FileHandler handler)
{
    fileHandler() = std::move(handler);
}

} // namespace Prompts
