#pragma once

#include <QDate>
#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

// Every question and message box the program shows, every period of days and every file it asks
// for, goes through here, so a test answers them (the fixture's MessageRecorder and FileAnswer,
// or the handlers below) instead of leaving a box blocking. File dialogs start in the folder of
// the last file chosen, whatever its kind (kept in the setting `dialogs/lastFolder`), and in the
// documents folder before there is one.
namespace Prompts {

struct Message
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QString informativeText;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // Texts of our own for some of the buttons ("Ver sus cambios" for Open, say).
    QList<QPair<QMessageBox::StandardButton, QString>> buttonTexts = {};
};

// Shows the message modally and returns the button pressed.
QMessageBox::StandardButton ask(QWidget *parent, const Message &message);
void warning(QWidget *parent, const QString &title, const QString &text);
// A save refused because someone saved the record since it was read (`conflict` says who and
// when): Open to see theirs in another tab, Save to keep these changes as a copy, Cancel.
QMessageBox::StandardButton askOverConflict(QWidget *parent, const QString &title,
                                            const QString &conflict);
void information(QWidget *parent, const QString &title, const QString &text);

struct FileRequest
{
    bool save = false;
    QString caption;
    // Asked: for a save, the proposed file name (a folder in front of it is not used). As the
    // dialog gets it: the folder it starts in (and the proposed name).
    QString directory;
    QString filter;
};

// The chosen file, or an empty string when the user cancelled. Every file dialog starts where
// the user last chose a file, the documents folder the first time.
QString fileName(QWidget *parent, const FileRequest &request);
// Where the next file dialog starts.
QString startFolder();

// Writes a document to a file the user chooses: asks for the name (proposed: `proposedName` in
// the documents folder; `suffix` is added to a name typed without one, when given), writes
// with `write` under a busy cursor, then tells `done` (with "%1" for the path) or warns with
// the error. False when cancelled or not written.
bool saveToFile(QWidget *parent, const QString &title, const QString &proposedName,
                const QString &filter, const QString &suffix,
                const std::function<bool(const QString &file, QString *error)> &write,
                const QString &done);
// The same, telling what `done` makes of the path once written.
bool saveToFile(QWidget *parent, const QString &title, const QString &proposedName,
                const QString &filter, const QString &suffix,
                const std::function<bool(const QString &file, QString *error)> &write,
                const std::function<QString(const QString &path)> &done);

// A period of days, from `from` to `to` (both included); they come in as proposed and go out as
// chosen. False when the user cancelled.
bool period(QWidget *parent, const QString &title, QDate *from, QDate *to);

// A line of text, proposed in `value` and given back there as typed (trimmed). False when the
// user cancelled.
bool text(QWidget *parent, const QString &title, const QString &label, QString *value);

using MessageHandler = std::function<QMessageBox::StandardButton(const Message &)>;
// Answers a line of text: sets it and says whether it was accepted.
using TextHandler = std::function<bool(QString *value)>;
void setTextHandler(TextHandler handler);
// Answers a period: sets the days and says whether it was accepted.
using PeriodHandler = std::function<bool(QDate *from, QDate *to)>;
void setPeriodHandler(PeriodHandler handler);
using FileHandler = std::function<QString(const FileRequest &)>;
// Replace the boxes and file dialogs (tests); an empty handler restores them.
void setMessageHandler(MessageHandler handler);
void setFileHandler(FileHandler handler);

} // namespace Prompts
