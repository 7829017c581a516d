/*
 * Keeps a recovery copy on disk of each watched form while it has unsaved changes, and brings back
 * what earlier sessions left. begin() opens the session and starts the repeating timer; from then
 * on the timer, or a form's structureChanged by way of m_pending, leads to write(), which writes
 * the form's file or, when there is nothing to save, removes it. m_files ties the parts together:
 * its keys are the watched forms and its values their file names, empty until a write assigns one.
 * offerLeftOvers() needs an active session, because a reopened document is written into it before
 * its old copy is discarded.
 */
#include "autosave.h"

#include "core/base/log.h"
#include "core/data/companies.h"
#include "documentregistry.h"
#include "formbase.h"
#include "mainwindow.h"
#include "ui/app/mapplication.h"
#include "ui/app/prompts.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>

Autosave::Autosave(MainWindow *window) : QObject(window), m_window(window)
{
    m_timer.setObjectName(QStringLiteral("autosaveTimer"));
    connect(&m_timer, &QTimer::timeout, this, &Autosave::writeAll);
    // Starting a running timer restarts it, so ten structureChanged signals from one operation end
    // in a single timeout and one write for the form.
    m_soon.setSingleShot(true);
    m_soon.setInterval(0);
    connect(&m_soon, &QTimer::timeout, this, [this] {
        // The set is emptied before any write, so a change signalled while writing goes into a
        // fresh m_pending and not into the set being walked. The check against m_files drops forms
        // forgotten since.
        const QSet<formBase *> pending = std::exchange(m_pending, {});
        for (formBase *form : pending) {
            if (m_files.contains(form))
                write(form);
        }
    });
}

Autosave::~Autosave()
{
    end();
}

void Autosave::begin(const QString &dbName)
{
    // Ending first means that, if the new session cannot begin, the early return below leaves the
    // periodic timer stopped.
    end();
    CompanyEntry entry;
    // The entry is read only when it was found; a company not in the list counts as not on a
    // server.
    const bool onServer = Companies::entryOf(dbName, &entry) && entry.onServer();
    const QString folder = Recovery::folderOf(dbName, Companies::databasePath(dbName), onServer,
                                              Companies::dataFolder());
    QString why;
    if (!m_session.begin(folder, &why)) {
        qCWarning(lcRecovery).noquote() << "Autosave::begin error:" << why;
        tell(tr("No se guardan copias de recuperación de los documentos: %1").arg(why));
        return;
    }
    m_toldFailure = false;
    int interval = defaultInterval;
    if (QSettings *settings = MApplication::instance()->settings())
        interval = settings->value(QLatin1String(intervalSetting), defaultInterval).toInt();
    // Raised to 1 because a timer cannot take a negative interval.
    m_timer.start(qMax(interval, 1));
    // The documents already open (none, unless the company was reopened under them).
    writeAll();
}

void Autosave::end()
{
    // The timers stop before the session ends. Only the file names are cleared, not the keys: the
    // forms stay watched, so a later begin() writes them again under new names, and a form
    // destroyed in between has no file to remove.
    m_timer.stop();
    m_soon.stop();
    m_pending.clear();
    for (auto it = m_files.begin(); it != m_files.end(); ++it)
        it.value().clear();
    m_session.end();
}

QString Autosave::fileOf(formBase *form) const
{
    // A form that is not watched yields an empty name here, the same as one without a file.
    const QString name = m_files.value(form);
    return name.isEmpty() || !m_session.isActive() ? QString()
                                                   : QDir(m_session.folder()).filePath(name);
}

void Autosave::watch(formBase *form)
{
    // Watching a form twice would connect its signals twice, hence the check against m_files.
    if (!form || form->recoveryKind().isEmpty() || m_files.contains(form))
        return;
    m_files.insert(form, QString());
    connect(form, &formBase::structureChanged, this, [this, form] { writeSoon(form); });
    connect(form, &formBase::saved, this, [this, form] { removeFile(form); });
    // Gone (closed, or with the window at the end): nothing of it is left to recover.
    connect(form, &QObject::destroyed, this, [this, form] { forget(form); });
}

// Runs from the destroyed signal too, when only the QObject part of the form is left, so the
// pointer may serve here and in removeFile() as a key but must not be dereferenced. A second call
// for the same form returns at once.
void Autosave::forget(formBase *form)
{
    if (!m_files.contains(form))
        return;
    removeFile(form);
    m_files.remove(form);
    m_pending.remove(form);
}

void Autosave::writeAll()
{
    // keys() is a copy of the list, so changes to m_files during the writes do not disturb the
    // loop.
    const QList<formBase *> forms = m_files.keys();
    for (formBase *form : forms)
        write(form);
}

void Autosave::writeSoon(formBase *form)
{
    m_pending.insert(form);
    m_soon.start();
}

// True means the disk agrees with the form, either because the copy was written or because there
// was nothing to save and its file was removed. False means no session or a failed write.
bool Autosave::write(formBase *form)
{
    if (!m_session.isActive())
        return false;
    if (!form->needsave()) {
        removeFile(form);
        return true;
    }
    // The name is chosen once and kept for later writes of the form, even when the first one
    // fails. The counter goes up with each name, so two documents of one kind get different
    // numbers, such as 1 and 2.
    QString &name = m_files[form];
    if (name.isEmpty())
        name = Recovery::Session::fileName(form->recoveryKind(), m_next++);
    Recovery::Snapshot snapshot;
    snapshot.kind = form->recoveryKind();
    snapshot.name = nameOf(form);
    snapshot.savedAt = QDateTime::currentDateTime();
    snapshot.state = form->recoveryState();
    QString why;
    if (!m_session.write(name, snapshot, &why)) {
        qCWarning(lcRecovery).noquote() << "Autosave::write error:" << why;
        // Told once, not at every minute.
        if (!m_toldFailure)
            tell(tr("No se ha podido guardar la copia de recuperación de «%1»: %2")
                     .arg(shownName(snapshot.name), why));
        m_toldFailure = true;
        return false;
    }
    // A success rearms the status bar message, so a later failure is told again.
    m_toldFailure = false;
    emit written(QDir(m_session.folder()).filePath(name));
    return true;
}

void Autosave::removeFile(formBase *form)
{
    auto it = m_files.find(form);
    if (it == m_files.end() || it.value().isEmpty())
        return;
    m_session.remove(it.value());
    // With the name cleared, the form's next unsaved change gets a new file name.
    it.value().clear();
}

QString Autosave::nameOf(formBase *form) const
{
    QTabWidget *tabs = m_window->workArea();
    const int at = tabs->indexOf(form);
    return at >= 0 ? tabs->tabText(at) : form->windowTitle();
}

// For example "* F-12 " becomes "F-12".
QString Autosave::shownName(const QString &name)
{
    // An invoice's tab marks its unsaved changes; the document is what follows.
    return name.startsWith(QLatin1Char('*')) ? name.mid(1).trimmed() : name.trimmed();
}

void Autosave::tell(const QString &text)
{
    m_window->statusBar()->showMessage(text, 15000);
}

formBase *Autosave::reopen(const Recovery::Snapshot &snapshot)
{
    // The copies are kept under the names the kinds are registered by.
    formBase *form = m_window->documents()->create(snapshot.kind);
    if (!form)
        return nullptr;
    QTabWidget *tabs = m_window->workArea();
    // create() has already put the form into a tab, so a failed restore has to undo that.
    // removeTab() takes the page out without deleting it, hence the delete, and forget() comes
    // first so that no timer finds the form afterwards.
    if (!form->restoreRecoveryState(snapshot.state)) {
        forget(form);
        tabs->removeTab(tabs->indexOf(form));
        delete form;
        return nullptr;
    }
    // Named as its tab was.
    tabs->setTabText(tabs->indexOf(form), snapshot.name);
    return form;
}

void Autosave::offerLeftOvers()
{
    if (!m_session.isActive())
        return;
    const QString title = tr("Recuperar documentos");
    Recovery::LeftOvers left(m_session.recoveryFolder(), QFileInfo(m_session.folder()).fileName());
    const QLocale spanish(QStringLiteral("es_ES"));
    for (const Recovery::LeftOvers::File &file : left.files()) {
        if (!file.readable) {
            // A copy that cannot be read is set aside, not discarded; when no new path comes back,
            // the message names the file where it was.
            const QString aside = left.keepAside(file);
            Prompts::warning(
                m_window, title,
                tr("No se ha podido leer una copia de recuperación. %1 Se ha dejado aparte, en "
                   "«%2».")
                    .arg(file.why, aside.isEmpty() ? file.path : aside));
            continue;
        }
        const Recovery::Snapshot &s = file.snapshot;
        const QMessageBox::StandardButton answer = Prompts::ask(
            m_window,
            {QMessageBox::Question, title,
             tr("Se cerró sin guardar «%1». ¿Recuperar los cambios?").arg(shownName(s.name)),
             tr("La copia de recuperación es del %1 a las %2. Si la recupera, se abre con los "
                "cambios sin guardar; si no, se descarta.")
                 .arg(spanish.toString(s.savedAt.date(), QStringLiteral("dd/MM/yyyy")),
                      spanish.toString(s.savedAt.time(), QStringLiteral("HH:mm:ss"))),
             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes});
        if (answer != QMessageBox::Yes) {
            left.discard(file);
            continue;
        }
        // If the reopened form cannot be written into the current session, the old copy is left in
        // place, so the changes are still on disk.
        formBase *form = reopen(s);
        if (!form) {
            const QString aside = left.keepAside(file);
            Prompts::warning(m_window, title,
                             tr("No se ha podido abrir «%1» con lo recuperado. La copia se ha "
                                "dejado aparte, en «%2».")
                                 .arg(shownName(s.name), aside.isEmpty() ? file.path : aside));
            continue;
        }
        // In this session's keeping before the old copy goes.
        if (write(form))
            left.discard(file);
    }
}
