/*
 * Asks for a PostgreSQL account and lets the user choose among the companies found with it.
 * ServerFields holds the form and the rules that tie its boxes together; server() turns them into
 * ServerDetails and missing() names the first required box left empty. DialogServer wraps those
 * fields with an introduction and refuses to be accepted while missing() has something to say.
 * DialogServerCompanies lists the companies found and hands back the database of the chosen one.
 * Neither dialog connects to anything: the caller does that with the values it reads from them
 * after exec().
 */
#include "dialogserver.h"

#include "ui/app/mapplication.h"
#include "ui/app/prompts.h"
#include "ui/app/serverpasswords.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// The widgets are created without a parent; the form layout set on this widget adopts them, those
// in the nested rows included.
ServerFields::ServerFields(QWidget *parent)
    : QWidget(parent)
    , m_host(new QLineEdit)
    , m_port(new QSpinBox)
    , m_databaseLabel(new QLabel(tr("Base de datos")))
    , m_database(new QLineEdit)
    , m_user(new QLineEdit)
    , m_password(new QLineEdit)
    , m_tls(new QCheckBox(tr("Exigir conexión cifrada (TLS)")))
    , m_verify(new QCheckBox(tr("Comprobar el certificado del servidor")))
    , m_authority(new QLineEdit)
    , m_chooseAuthority(new QPushButton(tr("Elegir…")))
    , m_remember(new QCheckBox(tr("Recordar la contraseña en el llavero del escritorio")))
{
    m_host->setObjectName("editServerHost");
    m_host->setToolTip(tr("El nombre o la dirección del equipo donde está PostgreSQL"));
    m_port->setObjectName("spinServerPort");
    m_port->setRange(1, 65535);
    // The default port is taken from a fresh ServerDetails, so the form and the struct cannot
    // drift apart.
    m_port->setValue(ServerDetails().port);
    m_port->setToolTip(tr("El puerto de PostgreSQL en ese equipo (5432 si no se ha cambiado)"));
    m_database->setObjectName("editServerDatabase");
    m_database->setToolTip(tr("La base de datos de la empresa en ese servidor"));
    m_user->setObjectName("editServerUser");
    m_password->setObjectName("editServerPassword");
    m_password->setEchoMode(QLineEdit::Password);
    m_tls->setObjectName("checkServerTls");
    m_tls->setToolTip(tr("Solo se conecta si el servidor cifra la conexión; sin marcar, como diga "
                         "la variable PGSSLMODE o, si no está, cifrada cuando el servidor lo "
                         "ofrece"));
    // The host box is still empty, so the first state is whatever isLocalHost() says of an empty
    // name. The handler below works it out again as the host is typed.
    m_tls->setChecked(!Companies::isLocalHost(QString()));
    m_verify->setObjectName("checkServerVerify");
    m_verify->setToolTip(tr("Solo se conecta si el certificado del servidor lo firma la autoridad "
                            "(CA) elegida y es para el nombre del servidor tal como está escrito"));
    m_authority->setObjectName("editServerAuthority");
    m_authority->setToolTip(tr("El certificado (.crt) de la autoridad que firma el del servidor; "
                               "se lo da su administrador"));
    m_chooseAuthority->setObjectName("buttonServerAuthority");
    // Push buttons in a dialog are auto-default, so Enter could open the file prompt instead of
    // accepting the dialog.
    m_chooseAuthority->setAutoDefault(false);
    m_chooseAuthority->setToolTip(tr("Elige el archivo del certificado de la autoridad (CA)"));
    m_remember->setObjectName("checkRememberPassword");
    MApplication *app = MApplication::instance();
    // The application object and its password keeper may both be null, which counts as no keyring.
    // This is read once here, so a setting changed while the form is open is not noticed.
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
    // clicked is emitted when the user presses the box but not by setChecked(), so the changes
    // made from the host and from updateTls() do not count as the user's own choice. With toggled,
    // the first automatic change would set m_tlsSet and stop the box from following the host.
    connect(m_tls, &QCheckBox::clicked, this, [this] { m_tlsSet = true; });
    // An authority given is one to check the certificate against.
    connect(m_authority, &QLineEdit::textChanged, this,
            [this](const QString &file) { m_verify->setChecked(!file.trimmed().isEmpty()); });
    // toggled, unlike clicked, also fires when the authority's handler ticks the box from code, so
    // the TLS box follows in both cases.
    connect(m_verify, &QCheckBox::toggled, this, [this] { updateTls(); });
    connect(m_chooseAuthority, &QPushButton::clicked, this, [this] { chooseAuthority(); });

    auto *where = new QHBoxLayout;
    where->setContentsMargins(0, 0, 0, 0);
    where->addWidget(m_host, 1);
    auto *portLabel = new QLabel(tr("Puerto"));
    portLabel->setBuddy(m_port);
    where->addWidget(portLabel);
    where->addWidget(m_port);
    auto *authority = new QHBoxLayout;
    authority->setContentsMargins(0, 0, 0, 0);
    authority->addWidget(m_authority, 1);
    authority->addWidget(m_chooseAuthority);
    auto *form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(tr("Servidor"), where);
    form->addRow(m_databaseLabel, m_database);
    form->addRow(tr("Usuario"), m_user);
    form->addRow(tr("Contraseña"), m_password);
    form->addRow(m_tls);
    form->addRow(m_verify);
    form->addRow(tr("Autoridad (CA)"), authority);
    form->addRow(m_remember);
    // Brings the TLS box in line with the verify box at the start; until that box is toggled, no
    // signal does it.
    updateTls();
}

void ServerFields::updateTls()
{
    // A certificate is only checked on an encrypted connection.
    if (m_verify->isChecked())
        m_tls->setChecked(true);
    // The box is locked while the certificate is checked. Unticking the check frees it again but
    // leaves it ticked; the earlier state is not remembered.
    m_tls->setEnabled(!m_verify->isChecked());
}

void ServerFields::chooseAuthority()
{
    const QString file =
        Prompts::fileName(this, {false, tr("Certificado de la autoridad (CA)"), QString(),
                                 tr("Certificados (*.crt *.pem *.cer);;Todos los archivos (*)")});
    // Setting the text sets off a chain: textChanged ticks the verify box, whose toggled signal
    // runs updateTls(), which ticks and locks the TLS box. A cancelled prompt gives an empty name
    // and changes nothing.
    if (!file.isEmpty())
        m_authority->setText(file);
}

void ServerFields::setDatabaseOptional(bool optional)
{
    // missing() reads this flag on each call, so it may be set at any time before the dialog is
    // accepted.
    m_databaseOptional = optional;
    m_databaseLabel->setText(optional ? tr("Base de datos (si la sabe)") : tr("Base de datos"));
    m_database->setToolTip(optional ? tr("La base de datos de la empresa en ese servidor; vacía, "
                                         "se buscan las empresas de todas las bases de datos a "
                                         "las que puede conectarse el usuario")
                                    : tr("La base de datos de la empresa en ese servidor"));
}

// Builds a new value from the boxes on each call, without checking that they are filled; missing()
// does that. Host, database and user lose the spaces around them, which are easily pasted in by
// accident.
ServerDetails ServerFields::server() const
{
    ServerDetails s;
    s.host = m_host->text().trimmed();
    s.port = m_port->value();
    s.database = m_database->text().trimmed();
    s.user = m_user->text().trimmed();
    s.verifyCertificate = m_verify->isChecked();
    // The host handler can untick the TLS box after the check was ticked, for instance when the
    // host is changed to a local one, so the check asks for TLS here on its own account.
    s.requireTls = m_tls->isChecked() || s.verifyCertificate;
    // A path left in the box while the check is off is not passed on.
    s.caFile = s.verifyCertificate ? m_authority->text().trimmed() : QString();
    return s;
}

QString ServerFields::password() const
{
    // Not trimmed like the other fields, since a space can be part of a password.
    return m_password->text();
}

bool ServerFields::rememberPassword() const
{
    // A box greyed out for lack of a keyring counts as not ticked, whatever it shows.
    return m_remember->isEnabled() && m_remember->isChecked();
}

// Gives the message for the first required box left empty and moves the focus there, or an empty
// string when all is filled in. With the host written, the database optional and empty, and no
// user, it skips the database and asks for the user.
QString ServerFields::missing() const
{
    const struct
    {
        QLineEdit *box;
        const char *ask;
        bool required;
    } required[] = {
        {m_host, "Escriba el servidor (su nombre o su dirección).", true},
        {m_database, "Escriba la base de datos del servidor.", !m_databaseOptional},
        {m_user, "Escriba el usuario del servidor.", true},
        {m_authority,
         "Elija el certificado de la autoridad (CA) que firma el del servidor, o desmarque "
         "«Comprobar el certificado del servidor».",
         m_verify->isChecked()},
    };
    for (const auto &r : required) {
        if (r.required && r.box->text().trimmed().isEmpty()) {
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
    // Goes to this class's accept(), which can refuse; Cancel goes straight to QDialog and is not
    // checked.
    connect(buttons, &QDialogButtonBox::accepted, this, &DialogServer::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(introLabel);
    // m_fields was created without a parent and gets the dialog as its parent here.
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
    // A caller that sees exec() return Accepted can rely on the required boxes being filled. After
    // a refusal the dialog stays open, with the focus already set on the empty box.
    const QString missing = m_fields->missing();
    if (!missing.isEmpty()) {
        Prompts::warning(this, windowTitle(), missing);
        return;
    }
    QDialog::accept();
}

DialogServerCompanies::DialogServerCompanies(const ServerDetails &server,
                                             const QVector<ServerCompany> &found, QWidget *parent)
    : QDialog(parent), m_list(new QListWidget), m_accept(nullptr)
{
    setObjectName("dialogServerCompanies");
    setWindowTitle(tr("Empresas del servidor"));
    auto *intro = new QLabel(tr("Empresas de cuadrix en el servidor %1 a las que puede conectarse "
                                "el usuario «%2». Elija la que quiere añadir a este equipo.")
                                 .arg(server.host.trimmed(), server.user));
    intro->setObjectName("labelIntro");
    intro->setWordWrap(true);
    // The host and user come from what was typed, so the label is kept from reading them as rich
    // text.
    intro->setTextFormat(Qt::PlainText);
    m_list->setObjectName("listServerCompanies");
    m_list->setWordWrap(true);
    m_list->setSpacing(3);
    // With no horizontal scrolling, word wrap is what keeps long notes readable.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (const ServerCompany &c : found) {
        // A company it may not read gives no name: its database is all there is to show.
        QStringList lines;
        if (c.state != ServerCompany::NoRights)
            lines << (c.cif.isEmpty() ? c.name : tr("%1 · C.I.F. %2").arg(c.name, c.cif));
        lines << tr("Base de datos «%1»").arg(c.database);
        if (!c.note.isEmpty())
            lines << c.note;
        const QString text = lines.join(QLatin1Char('\n'));
        // Passing the list to the constructor appends the item and makes the list its owner.
        auto *item = new QListWidgetItem(text, m_list);
        // chosenDatabase() reads the name from here, so the visible text can be reworded or
        // translated freely.
        item->setData(Qt::UserRole, c.database);
        item->setToolTip(c.note.isEmpty() ? tr("Se añade a la lista de este equipo y se abre")
                                          : c.note);
        // A company that cannot be added stays visible, with its note to explain why, but cannot
        // be selected.
        if (c.state != ServerCompany::Ready)
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Must be set before the connection to currentItemChanged below, because updateButton() uses
    // the pointer without testing it.
    m_accept = buttons->button(QDialogButtonBox::Ok);
    m_accept->setObjectName("buttonAccept");
    m_accept->setText(tr("Añadir y abrir"));
    m_accept->setToolTip(tr("Añade la empresa elegida a la lista de este equipo y la abre"));
    QPushButton *cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setObjectName("buttonCancel");
    cancel->setToolTip(tr("Vuelve sin añadir ninguna"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::currentItemChanged, this, [this] { updateButton(); });
    // A double click goes round the accept button, so its enabled state does not help here and the
    // item is tested itself.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        if (item->flags() & Qt::ItemIsEnabled)
            accept();
    });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    setMinimumWidth(560);
    // The first that can be added is chosen.
    for (int row = 0; row < m_list->count(); ++row) {
        // Rows that cannot be added are passed over: if the first two are disabled, the third
        // becomes current. If none is enabled, no row is set.
        if (m_list->item(row)->flags() & Qt::ItemIsEnabled) {
            m_list->setCurrentRow(row);
            break;
        }
    }
    // When no row was set there was no signal either, and this call is what disables the button.
    updateButton();
}

// Gives an empty string when there is no current item or it is a disabled one. The button's state
// and the caller's test both rest on that, so a company that is not Ready cannot come out of here.
QString DialogServerCompanies::chosenDatabase() const
{
    const QListWidgetItem *item = m_list->currentItem();
    return item && (item->flags() & Qt::ItemIsEnabled) ? item->data(Qt::UserRole).toString()
                                                       : QString();
}

void DialogServerCompanies::updateButton()
{
    m_accept->setEnabled(!chosenDatabase().isEmpty());
}
