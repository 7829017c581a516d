/*
 * Puts the program's boxes and dialogs behind replaceable handlers: ask(), fileName(), period()
 * and text() each look at a std::function kept in a function-local static and, when it holds
 * something, take its answer without building a widget. Otherwise they run the Qt dialog modally
 * and hand back what the user chose. warning(), information() and askOverConflict() only prepare a
 * message for ask(), and saveToFile() chains fileName(), the caller's writer and a closing
 * message, so the message and file handlers cover those too. The last folder is state shared
 * through the settings: startFolder() reads it and fileName() writes it.
 */
#include "prompts.h"

#include <QAbstractButton>
#include <QCoreApplication>

#include "layoutmemory.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>

namespace Prompts {
namespace {
// The static is built on first use, so a handler can be set at any moment of start-up. It comes
// back by reference because the setter assigns through it.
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

PeriodHandler &periodHandler()
{
    static PeriodHandler handler;
    return handler;
}

// The program's settings file, or one of Qt's defaults when there is no application object of
// ours (a tool).
QSettings &settings()
{
    if (QSettings *ours = LayoutMemory::settings())
        return *ours;
    // Built only if it is needed, and kept until the program ends so that the reference returned
    // stays valid.
    static QSettings fallback;
    return fallback;
}
} // namespace

QMessageBox::StandardButton ask(QWidget *parent, const Message &message)
{
    // An empty std::function tests as false; calling one would throw, so the test has to come
    // first.
    if (messageHandler())
        return messageHandler()(message);
    QMessageBox box(message.icon, message.title, message.text, message.buttons, parent);
    box.setInformativeText(message.informativeText);
    // With NoButton the choice of default is left to QMessageBox.
    if (message.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(message.defaultButton);
    for (const auto &named : message.buttonTexts) {
        // button() gives null for a button that is not among `message.buttons`, so a text for one
        // that is not shown is passed over.
        if (QAbstractButton *button = box.button(named.first))
            button->setText(named.second);
    }
    // exec() returns the pressed standard button as an int, hence the cast.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

// Only returns the choice: opening the other version or saving a copy is left to the caller.
// Cancel is the default, so pressing Enter without reading changes nothing.
QMessageBox::StandardButton askOverConflict(QWidget *parent, const QString &title,
                                            const QString &conflict)
{
    return ask(
        parent,
        {QMessageBox::Warning,
         title,
         conflict + QLatin1Char(' ') +
             QCoreApplication::translate(
                 "Prompts", "¿Ver sus cambios, guardar los suyos como copia o cancelar?"),
         QCoreApplication::translate(
             "Prompts", "Sus cambios no se han guardado y siguen en esta pestaña. «Ver sus "
                        "cambios» abre lo guardado en otra pestaña; «Guardar como copia» "
                        "guarda lo de esta como nuevo; «Cancelar» no guarda nada."),
         QMessageBox::Open | QMessageBox::Save | QMessageBox::Cancel,
         QMessageBox::Cancel,
         {{QMessageBox::Open, QCoreApplication::translate("Prompts", "Ver sus cambios")},
          {QMessageBox::Save, QCoreApplication::translate("Prompts", "Guardar como copia")}}});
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

QString startFolder()
{
    // The folder may have been deleted or be on a drive that is gone, so it is used only if it is
    // still a folder.
    const QString last = settings().value(QStringLiteral("dialogs/lastFolder")).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString fileName(QWidget *parent, const FileRequest &asked)
{
    // Every dialog starts where the user last chose a file (the documents folder the first
    // time), whatever the kind of file; a save proposes its name there.
    FileRequest request = asked;
    // Only the last part of the proposal counts: "/tmp/obra.pdf" with a start folder of
    // "/home/docs" proposes "/home/docs/obra.pdf". An open request, or a proposal ending in a
    // slash, leaves just the folder.
    const QString proposed = request.save ? QFileInfo(asked.directory).fileName() : QString();
    request.directory = proposed.isEmpty() ? startFolder() : QDir(startFolder()).filePath(proposed);
    QString chosen;
    // The handler receives the request with its directory already worked out, so it sees what the
    // dialog would have been given.
    if (fileHandler())
        chosen = fileHandler()(request);
    else if (request.save)
        chosen = QFileDialog::getSaveFileName(parent, request.caption, request.directory,
                                              request.filter);
    else
        chosen = QFileDialog::getOpenFileName(parent, request.caption, request.directory,
                                              request.filter);
    // A cancelled dialog leaves the remembered folder alone. A handler's answer is remembered just
    // as a user's is.
    if (!chosen.isEmpty())
        settings().setValue(QStringLiteral("dialogs/lastFolder"), QFileInfo(chosen).absolutePath());
    return chosen;
}

bool saveToFile(QWidget *parent, const QString &title, const QString &proposedName,
                const QString &filter, const QString &suffix,
                const std::function<bool(const QString &, QString *)> &write, const QString &done)
{
    // `done` can be captured by reference because the lambda is called only before this call
    // returns.
    return saveToFile(parent, title, proposedName, filter, suffix, write,
                      [&done](const QString &path) { return done.arg(path); });
}

bool saveToFile(QWidget *parent, const QString &title, const QString &proposedName,
                const QString &filter, const QString &suffix,
                const std::function<bool(const QString &, QString *)> &write,
                const std::function<QString(const QString &)> &done)
{
    QString file = fileName(parent, {true, title, proposedName, filter});
    if (file.isEmpty())
        return false;
    // "informe" with the suffix ".pdf" becomes "informe.pdf", while "informe.txt" already has an
    // extension and stays as typed.
    if (!suffix.isEmpty() && QFileInfo(file).suffix().isEmpty())
        file += suffix;
    QString error;
    // Qt stacks override cursors, so each set needs its restore. It is restored before either
    // message, which then appears with the normal cursor.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const bool written = write(file, &error);
    QApplication::restoreOverrideCursor();
    // The text of the warning is whatever `write` left in `error`.
    if (!written) {
        warning(parent, title, error);
        return false;
    }
    information(parent, title, done(QDir::toNativeSeparators(file)));
    return true;
}

void setMessageHandler(MessageHandler handler)
{
    // Moving in an empty handler makes ask() show real boxes again.
    messageHandler() = std::move(handler);
}

void setFileHandler(FileHandler handler)
{
    fileHandler() = std::move(handler);
}

bool period(QWidget *parent, const QString &title, QDate *from, QDate *to)
{
    // The handler writes straight into the caller's days, and its answer counts only if both are
    // valid and in order: from the 10th to the 5th gives false even when it accepted. On false the
    // days may therefore have changed, unlike with the dialog.
    if (periodHandler())
        return periodHandler()(from, to) && from->isValid() && to->isValid() && *from <= *to;
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto *layout = new QFormLayout(&dialog);
    auto dayEdit = [&](const QDate &day, const QString &tip) {
        // A day that comes in invalid is proposed as today. The dialog owns the editor and deletes
        // it.
        auto *edit = new QDateEdit(day.isValid() ? day : QDate::currentDate(), &dialog);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        edit->setToolTip(tip);
        return edit;
    };
    QDateEdit *first = dayEdit(*from, QCoreApplication::translate("Prompts", "El primer día"));
    QDateEdit *last = dayEdit(*to, QCoreApplication::translate("Prompts", "El último día"));
    layout->addRow(QCoreApplication::translate("Prompts", "Desde:"), first);
    layout->addRow(QCoreApplication::translate("Prompts", "Hasta:"), last);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The last day is never before the first.
    QObject::connect(first, &QDateEdit::dateChanged, last, &QDateEdit::setMinimumDate);
    // The connection acts only on later changes, so the first limit is set by hand. Raising the
    // minimum also pulls the date up: a proposal from the 10th to the 5th opens as the 10th to the
    // 10th.
    last->setMinimumDate(first->date());
    // On Cancel the caller's days stay as they came in.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *from = first->date();
    *to = last->date();
    return true;
}

void setPeriodHandler(PeriodHandler handler)
{
    periodHandler() = std::move(handler);
}

namespace {
TextHandler &textHandler()
{
    static TextHandler handler;
    return handler;
}
} // namespace

bool text(QWidget *parent, const QString &title, const QString &label, QString *value)
{
    if (textHandler()) {
        // The handler edits the value in place, so it is trimmed even when not accepted; the
        // dialog below touches it only on OK.
        const bool accepted = textHandler()(value);
        *value = value->trimmed();
        return accepted;
    }
    bool ok = false;
    const QString typed =
        QInputDialog::getText(parent, title, label, QLineEdit::Normal, *value, &ok);
    if (ok)
        *value = typed.trimmed();
    return ok;
}

void setTextHandler(TextHandler handler)
{
    textHandler() = std::move(handler);
}

} // namespace Prompts
