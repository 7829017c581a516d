/*
 * Supplies server passwords and learns from how each attempt ends. ask() takes one from the first
 * source that has it and notes it, with its origin, in m_given; the caller then tries it and
 * reports through settle(), which keeps an accepted one in memory and, if asked to, in the
 * keyring. Calling ask() again with a problem text means the last password was refused, so its
 * source is cleared and the dialog is shown. Keyring jobs are asynchronous, and run() makes them
 * blocking with a local event loop.
 */
#include "serverpasswords.h"

#include "core/base/log.h"
#include "ui/app/companywindow.h"
#include "ui/app/mapplication.h"
#include "ui/app/prompts.h"
#include "ui/dialogs/dialogserverpassword.h"

#include <QApplication>
#include <QEventLoop>
#include <QSettings>

#include <qt5keychain/keychain.h>

#include <utility>

namespace {
const char keyringService[] = "cuadrix";
const char keyringSetting[] = "servidor/llavero";

// Runs a keyring job to its end. A job may finish inside start() (no keyring at all), so the
// loop runs only while it has not.
bool run(QKeychain::Job &job)
{
    // The jobs live on their callers' stacks, so they must not delete themselves when they finish.
    job.setAutoDelete(false);
    bool finished = false;
    QEventLoop loop;
    // Connected before start(), because a job that finishes inside it would otherwise end unheard
    // and the loop would wait for ever.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    job.start();
    if (!finished)
        loop.exec();
    // A missing entry is an ordinary answer and is not logged, though it still returns false.
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        qCInfo(lcUi).noquote() << "Llavero del escritorio no disponible:" << job.errorString();
    return job.error() == QKeychain::NoError;
}

// Where the password dialog stands: over the dialog in front, or over the window.
QWidget *dialogParent()
{
    // A dialog opened under another window while a modal one is up could not be reached by the
    // user.
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    MApplication *app = MApplication::instance();
    return app && app->companyWindow() ? app->companyWindow()->widget() : nullptr;
}
} // namespace

bool DesktopKeyring::read(const QString &key, QString *password)
{
    QKeychain::ReadPasswordJob job(QString::fromLatin1(keyringService));
    job.setKey(key);
    // On failure `password` is left untouched.
    if (!run(job))
        return false;
    *password = job.textData();
    return true;
}

bool DesktopKeyring::write(const QString &key, const QString &password)
{
    QKeychain::WritePasswordJob job(QString::fromLatin1(keyringService));
    job.setKey(key);
    job.setTextData(password);
    return run(job);
}

bool DesktopKeyring::remove(const QString &key)
{
    QKeychain::DeletePasswordJob job(QString::fromLatin1(keyringService));
    job.setKey(key);
    return run(job);
}

ServerPasswords::ServerPasswords(QSettings *settings)
    : m_settings(settings), m_keyring(std::make_unique<DesktopKeyring>())
{}

ServerPasswords::~ServerPasswords() = default;

QString ServerPasswords::keyOf(const ServerDetails &server)
{
    // User "ana", host " db1 ", port 5432 and database "obra" give "ana@db1:5432/obra". Trimming
    // keeps stray spaces in the host from making a second account.
    return QStringLiteral("%1@%2:%3/%4")
        .arg(server.user, server.host.trimmed())
        .arg(server.port)
        .arg(server.database);
}

bool ServerPasswords::keyringEnabled() const
{
    // Without settings the keyring counts as enabled.
    return !m_settings || m_settings->value(QLatin1String(keyringSetting), true).toBool();
}

void ServerPasswords::setKeyring(std::unique_ptr<Keyring> keyring)
{
    m_keyring = std::move(keyring);
    m_unavailableTold = false; // of this one, nothing told yet
}

void ServerPasswords::offer(const ServerDetails &server, const QString &password, bool remember)
{
    // Replaces any earlier offer. It lasts until the next new opening asks, or until settle().
    m_offered = {keyOf(server), password, From::Offered, remember};
}

bool ServerPasswords::ask(const CompanyEntry &company, const QString &problem, QString *password)
{
    const QString key = keyOf(company.server);
    const bool keyring = keyringEnabled() && m_keyring;
    if (problem.isEmpty()) {
        // A new opening: what is known first, the user last.
        const Given offered = std::exchange(m_offered, Given());
        m_given = Given();
        // The offer has already been taken out of m_offered, so one made for another server is
        // dropped here, not kept for later.
        if (offered.from == From::Offered && offered.key == key)
            m_given = offered;
        else if (m_accepted.contains(key))
            m_given = {key, m_accepted.value(key), From::ThisRun, false};
        else if (QString stored; keyring && m_keyring->read(key, &stored))
            m_given = {key, stored, From::Keyring, false};
        // Noting the origin lets a refusal clear the right place and lets settle() know what to
        // keep.
        if (m_given.from != From::Nowhere) {
            *password = m_given.password;
            return true;
        }
    } else if (m_given.key == key) {
        // The one given last was refused: it is not given again.
        if (m_given.from == From::Keyring && keyring)
            m_keyring->remove(key);
        else if (m_given.from == From::ThisRun)
            m_accepted.remove(key);
    }
    // Emptied before the dialog, so that after a cancel settle() finds nothing to record.
    m_given = Given();
    DialogServerPassword dialog(company, problem, keyring, dialogParent());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    m_given = {key, dialog.password(), From::User, dialog.rememberPassword()};
    *password = m_given.password;
    return true;
}

void ServerPasswords::settle(bool accepted)
{
    // Taking the password out means that a second settle() for the same opening does nothing.
    const Given given = std::exchange(m_given, Given());
    m_offered = Given();
    if (!accepted || given.from == From::Nowhere)
        return;
    m_accepted.insert(given.key, given.password);
    // write() is tried last, only if remembering was asked for and there is an enabled keyring,
    // and its success also returns. Passwords that came from the keyring or from this run carry
    // remember = false, so they are not written again.
    if (!given.remember || !keyringEnabled() || !m_keyring ||
        m_keyring->write(given.key, given.password))
        return;
    // Asked to remember it and nothing keeps it: told once a run, not at every opening.
    if (std::exchange(m_unavailableTold, true))
        return;
    Prompts::warning(dialogParent(), QObject::tr("Llavero del escritorio"),
                     QObject::tr("El llavero del escritorio no está disponible, así que la "
                                 "contraseña no se ha guardado: se le pedirá cada vez que abra "
                                 "cuadrix."));
}
