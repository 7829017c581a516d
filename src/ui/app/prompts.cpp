#include "prompts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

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

bool saveToFile(QWidget *parent, const QString &title, const QString &proposedName,
                const QString &filter, const QString &suffix,
                const std::function<bool(const QString &, QString *)> &write,
                const QString &done)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString file = fileName(parent, {true, title, QDir(folder).filePath(proposedName), filter});
    if (file.isEmpty())
        return false;
    if (!suffix.isEmpty() && QFileInfo(file).suffix().isEmpty())
        file += suffix;
    QString error;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const bool written = write(file, &error);
    QApplication::restoreOverrideCursor();
    if (!written) {
        warning(parent, title, error);
        return false;
    }
    information(parent, title, done.arg(QDir::toNativeSeparators(file)));
    return true;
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
