/*
 * Collects the account of a PostgreSQL server without connecting to it. ServerFields holds the
 * boxes and turns them into a ServerDetails; DialogServer puts an explanation and two buttons
 * around them and passes the getters on. Accepting checks that the needed boxes are written, and
 * whether the account works is for the caller to find out. The caller reads the getters after
 * exec() and can run the same dialog again with the boxes as typed.
 */
#include "dialogserver.h"

#include "ui/app/mapplication.h"
#include "ui/app/prompts.h"
#include "ui/app/serverpasswords.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// The boxes are created without a parent; the form layout gives them to this widget as the rows
// are added.
ServerFields::ServerFields(QWidget *parent)
    : QWidget(parent)
    , m_host(new QLineEdit)
    , m_port(new QSpinBox)
    , m_database(new QLineEdit)
    , m_user(new QLineEdit)
    , m_password(new QLineEdit)
    , m_tls(new QCheckBox(tr("Exigir conexión cifrada (TLS)")))
    , m_remember(new QCheckBox(tr("Recordar la contraseña en el llavero del escritorio")))
{
    m_host->setObjectName("editServerHost");
    m_host->setToolTip(tr("El nombre o la dirección del equipo donde está PostgreSQL"));
    m_port->setObjectName("spinServerPort");
    // The range goes before the value: a new spin box stops at 99 and would cut a larger port down
    // to that.
    m_port->setRange(1, 65535);
    m_port->setValue(ServerDetails().port);
    m_port->setMaximumWidth(100);
    m_database->setObjectName("editServerDatabase");
    m_database->setToolTip(tr("La base de datos de la empresa en ese servidor"));
    m_user->setObjectName("editServerUser");
    m_password->setObjectName("editServerPassword");
    m_password->setEchoMode(QLineEdit::Password);
    m_tls->setObjectName("checkServerTls");
    m_tls->setToolTip(tr("Solo se conecta si el servidor cifra la conexión; sin marcar, se cifra "
                         "cuando el servidor lo ofrece"));
    // Starts by the same rule that typing follows, applied to a host that is still empty.
    m_tls->setChecked(!Companies::isLocalHost(QString()));
    m_remember->setObjectName("checkRememberPassword");
    MApplication *app = MApplication::instance();
    // Without an application object or a password store, the keyring counts as switched off.
    const bool keyring = app && app->passwords() && app->passwords()->keyringEnabled();
    m_remember->setEnabled(keyring);
    m_remember->setToolTip(keyring ? tr("La guarda el llavero del escritorio, no cuadrix: no se "
                                        "le volverá a preguntar")
                                   : tr("El llavero del escritorio está desactivado en la "
                                        "configuración de cuadrix"));

    // A server elsewhere is asked for TLS, this machine is not; once the user sets the box,
    // it stays as set.
    connect(m_host, &QLineEdit::textChanged, this, [this](const QString &host) {
        if (!m_tlsSet)
            m_tls->setChecked(!Companies::isLocalHost(host));
    });
    // clicked() fires when the user acts and not on setChecked(). With toggled(), the first
    // automatic change would count as the user's choice and the box would stop following the host.
    connect(m_tls, &QCheckBox::clicked, this, [this] { m_tlsSet = true; });

    auto *form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(tr("Servidor"), m_host);
    form->addRow(tr("Puerto"), m_port);
    form->addRow(tr("Base de datos"), m_database);
    form->addRow(tr("Usuario"), m_user);
    form->addRow(tr("Contraseña"), m_password);
    form->addRow(m_tls);
    form->addRow(m_remember);
}

ServerDetails ServerFields::server() const
{
    ServerDetails s;
    // Spaces around the host, the database and the user are dropped, so a pasted " servidor "
    // works.
    s.host = m_host->text().trimmed();
    s.port = m_port->value();
    s.database = m_database->text().trimmed();
    s.user = m_user->text().trimmed();
    s.requireTls = m_tls->isChecked();
    return s;
}

QString ServerFields::password() const
{
    // Not trimmed: spaces can be part of a password.
    return m_password->text();
}

bool ServerFields::rememberPassword() const
{
    // A disabled box does not count, even if it is ticked.
    return m_remember->isEnabled() && m_remember->isChecked();
}

QString ServerFields::missing() const
{
    // Asked in this order, and the first empty box is the one reported: with database and user
    // both empty, the database is named. The port has a value in any case, and an empty password
    // is let through, as a server may not ask for one.
    const struct
    {
        QLineEdit *box;
        const char *ask;
    } required[] = {
        {m_host, "Escriba el servidor (su nombre o su dirección)."},
        {m_database, "Escriba la base de datos del servidor."},
        {m_user, "Escriba el usuario del servidor."},
    };
    for (const auto &r : required) {
        if (r.box->text().trimmed().isEmpty()) {
            r.box->setFocus();
            return tr(r.ask);
        }
    }
    return QString();
}

DialogServer::DialogServer(const QString &title, const QString &intro, const QString &acceptText,
                           const QString &acceptTip, QWidget *parent)
    : QDialog(parent), m_fields(new ServerFields)
{
    setObjectName("dialogServer");
    setWindowTitle(title);
    auto *introLabel = new QLabel(intro);
    introLabel->setObjectName("labelIntro");
    introLabel->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName("buttonAccept");
    ok->setText(acceptText);
    ok->setToolTip(acceptTip);
    QPushButton *cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setObjectName("buttonCancel");
    cancel->setToolTip(tr("Vuelve sin hacer nada"));
    connect(buttons, &QDialogButtonBox::accepted, this, &DialogServer::accept);
    // Cancelling skips the check that accept() makes.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(introLabel);
    layout->addWidget(m_fields);
    layout->addWidget(buttons);
    setMinimumWidth(460);
}

ServerDetails DialogServer::server() const
{
    return m_fields->server();
}

QString DialogServer::password() const
{
    return m_fields->password();
}

bool DialogServer::rememberPassword() const
{
    return m_fields->rememberPassword();
}

void DialogServer::accept()
{
    const QString missing = m_fields->missing();
    // Returning without calling the base class keeps the dialog open with its boxes intact;
    // missing() has already moved the focus to the box to fill in.
    if (!missing.isEmpty()) {
        Prompts::warning(this, windowTitle(), missing);
        return;
    }
    QDialog::accept();
}
