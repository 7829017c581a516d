#pragma once

#include "core/recovery/recovery.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

class MainWindow;
class formBase;

// The window's autosave: while a company is open, every document tab with unsaved changes is
// written to this program's session in the company's recovery folder (Recovery::Session)
// every minute (the setting `autoguardado/intervalo`, in milliseconds) and on the next turn
// of the event loop after a change of its structure (lines inserted, removed or moved, a
// sheet changed). A document's file goes when it is saved or closed on purpose; the session
// goes when the company is closed with its documents settled. After a crash the files stay,
// and the next program to open the company offers each one back.
// The documents kept are those whose form names a `formBase::recoveryKind` (budgets, elements,
// invoices, certifications); a copy is kept under the name its kind is registered by, so one
// offered back is opened through the window's registry and written into this session before
// the old file goes. A write only reads the form, never changes it; one that fails is logged
// and told once in the status bar, not at every minute.
class Autosave : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *intervalSetting = "autoguardado/intervalo";
    static constexpr int defaultInterval = 60 * 1000;

    explicit Autosave(MainWindow *window);
    ~Autosave() override;

    // The company `dbName` is open: this program's session in its recovery folder (the one
    // of a company open before ends).
    void begin(const QString &dbName);
    // The company closes, its documents settled: the session and its files go.
    void end();
    bool isActive() const { return m_session.isActive(); }
    // The session's folder, and the file of a form (empty while none is written).
    QString sessionFolder() const { return m_session.folder(); }
    QString recoveryFolder() const { return m_session.recoveryFolder(); }
    QString fileOf(formBase *form) const;

    // A form in a tab of the window: written while it has unsaved changes.
    void watch(formBase *form);
    // A form the user closed (saved or not): its file goes.
    void forget(formBase *form);
    // Writes every watched form with unsaved changes, and removes the files of the others.
    void writeAll();
    // Offers, one by one, what sessions no program holds any more left in the company's
    // recovery folder ("Se cerró sin guardar «…». ¿Recuperar los cambios?"): yes opens the
    // document with what was recovered, unsaved; no discards it.
    void offerLeftOvers();

signals:
    // A form's file was written.
    void written(const QString &path);

private:
    // Written on the next turn of the event loop (a change of several rows is written once).
    void writeSoon(formBase *form);
    bool write(formBase *form);
    void removeFile(formBase *form);
    // A form of `kind` in a new tab showing `state`; null when it cannot be shown.
    formBase *reopen(const Recovery::Snapshot &snapshot);
    // The document as its tab names it, and as the messages name it.
    QString nameOf(formBase *form) const;
    static QString shownName(const QString &name);
    void tell(const QString &text);

    MainWindow *m_window;
    Recovery::Session m_session;
    QTimer m_timer;
    QTimer m_soon;
    QHash<formBase *, QString> m_files; // every watched form, and its file's name
    QSet<formBase *> m_pending;
    int m_next = 1;
    bool m_toldFailure = false;
};
