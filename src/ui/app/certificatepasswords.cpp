/*
 * Supplies the password that opens a signing certificate and decides when it is worth keeping.
 * Once installed, a request goes to ask(), which tries this run's accepted passwords, then the
 * keyring, then a modal dialog. The answer waits in m_key, m_password, m_from and m_remember until
 * settle() hears whether the certificate opened; only then is it stored. These fields hold one
 * pending answer at a time, so a second ask() that yields a password replaces the first.
 */
#include "certificatepasswords.h"

#include "ui/app/companywindow.h"
#include "ui/app/mapplication.h"

#include "core/billing/firmcertificate.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>

namespace {
const char keyringSetting[] = "servidor/llavero";

// An open modal widget comes first, so the password dialog stacks above it and can take input;
// with no window at all the dialog is top-level.
QWidget *dialogParent()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    MApplication *app = MApplication::instance();
    return app && app->companyWindow() ? app->companyWindow()->widget() : nullptr;
}

// The password dialog: which certificate, why it is asked again, and whether to keep it.
bool askUser(const QString &file, const QString &problem, bool keyring, QString *password,
             bool *remember)
{
    QDialog dialog(dialogParent());
    dialog.setWindowTitle(
        QCoreApplication::translate("CertificatePasswords", "Contraseña del certificado"));
    auto *layout = new QFormLayout(&dialog);
    auto *about = new QLabel(
        QCoreApplication::translate("CertificatePasswords",
                                    "Los registros de facturación se firman con el certificado "
                                    "electrónico de la empresa «%1».")
            .arg(QFileInfo(file).fileName()),
        &dialog);
    about->setWordWrap(true);
    layout->addRow(about);
    if (!problem.isEmpty()) {
        auto *why = new QLabel(problem, &dialog);
        why->setWordWrap(true);
        why->setStyleSheet(QStringLiteral("color: #b00020"));
        layout->addRow(why);
    }
    auto *edit = new QLineEdit(&dialog);
    edit->setObjectName(QStringLiteral("certificatePassword"));
    edit->setEchoMode(QLineEdit::Password);
    layout->addRow(QCoreApplication::translate("CertificatePasswords", "Contraseña:"), edit);
    auto *keep =
        new QCheckBox(QCoreApplication::translate("CertificatePasswords",
                                                  "Guardarla en el llavero del escritorio"),
                      &dialog);
    // Without a usable keyring the box is hidden, and its state is ignored below as well.
    keep->setVisible(keyring);
    layout->addRow(keep);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(buttons);
    // Cancelling leaves both outputs untouched.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *password = edit->text();
    *remember = keyring && keep->isChecked();
    return true;
}
} // namespace

CertificatePasswords::CertificatePasswords(QSettings *settings)
    : m_settings(settings), m_keyring(std::make_unique<DesktopKeyring>())
{}

CertificatePasswords::~CertificatePasswords() = default;

// The path is used as given, so two spellings of one file's path have separate entries.
QString CertificatePasswords::keyOf(const QString &file)
{
    return QStringLiteral("certificado:") + file;
}

void CertificatePasswords::setKeyring(std::unique_ptr<Keyring> keyring)
{
    // A null keyring is accepted: ask() and settle() test for it and then work with run memory and
    // the dialog alone.
    m_keyring = std::move(keyring);
}

void CertificatePasswords::install()
{
    // Both callbacks capture this object, so the source must be replaced before it is destroyed,
    // as MApplication's destructor does.
    FirmCertificate::setPasswordSource(
        [this](const QString &file, const QString &problem, QString *password) {
            return ask(file, problem, password);
        },
        [this](const QString &file, bool accepted) { settle(file, accepted); });
}

void CertificatePasswords::forget()
{
    // Keyring entries stay; with m_from back at Nowhere, a late refusal deletes none of them.
    m_accepted.clear();
    m_from = From::Nowhere;
}

bool CertificatePasswords::ask(const QString &file, const QString &problem, QString *password)
{
    const QString key = keyOf(file);
    // The keyring counts as enabled when the setting is absent or there are no settings.
    const bool keyring =
        m_keyring &&
        (!m_settings || m_settings->value(QLatin1String(keyringSetting), true).toBool());
    // An empty problem marks a first request; a non-empty one reports a refusal, skips the stored
    // passwords and goes to the dialog.
    if (problem.isEmpty()) {
        m_from = From::Nowhere;
        QString stored;
        if (m_accepted.contains(key)) {
            m_from = From::ThisRun;
            stored = m_accepted.value(key);
        } else if (keyring && m_keyring->read(key, &stored)) {
            m_from = From::Keyring;
        }
        if (m_from != From::Nowhere) {
            m_key = key;
            m_password = stored;
            m_remember = false;
            *password = stored;
            return true;
        }
    } else if (m_key == key) {
        // Refused: not given again.
        if (m_from == From::Keyring && keyring)
            m_keyring->remove(key);
        // Otherwise the next first request would find the refused password here again.
        m_accepted.remove(key);
    }
    bool remember = false;
    if (!askUser(file, problem, keyring, password, &remember))
        return false;
    m_key = key;
    m_password = *password;
    m_from = From::User;
    m_remember = remember;
    return true;
}

void CertificatePasswords::settle(const QString &file, bool accepted)
{
    // After a refusal the pending fields stay, because the following ask() needs m_key and m_from
    // to tell which stored password failed.
    if (!accepted || keyOf(file) != m_key)
        return;
    m_accepted.insert(m_key, m_password);
    // Only a typed password is written: one read from the keyring is already there.
    if (m_from == From::User && m_remember && m_keyring)
        m_keyring->write(m_key, m_password);
    m_password.clear();
    m_from = From::Nowhere;
}
