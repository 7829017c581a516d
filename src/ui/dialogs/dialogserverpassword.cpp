/*
 * Asks for the password of a company already listed on a server. The account is shown as text and
 * cannot be changed here; the password and the wish to keep it are what the user gives. Nothing is
 * checked or stored: the caller reads both getters after the dialog is accepted, and can show it
 * again with a `problem` to explain why.
 */
#include "dialogserverpassword.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

DialogServerPassword::DialogServerPassword(const CompanyEntry &company, const QString &problem,
                                           bool keyring, QWidget *parent)
    : QDialog(parent)
    , m_account(new QLabel)
    , m_problem(new QLabel(problem))
    , m_password(new QLineEdit)
    , m_remember(new QCheckBox(tr("Recordar la contraseña en el llavero del escritorio")))
{
    setObjectName("dialogServerPassword");
    setWindowTitle(tr("Contraseña del servidor"));
    const ServerDetails &server = company.server;
    m_account->setObjectName("labelAccount");
    m_account->setWordWrap(true);
    // Names typed by users are shown as written, even if they look like markup.
    m_account->setTextFormat(Qt::PlainText);
    // Each arg() call fills the lowest markers left: the three texts take %1 to %3, then the port
    // %4 and the database %5, so the calls have to keep this order.
    m_account->setText(tr("Para abrir «%1», escriba la contraseña del usuario «%2» en el servidor "
                          "%3 (puerto %4, base de datos «%5»).")
                           .arg(company.name, server.user, server.host.trimmed())
                           .arg(server.port)
                           .arg(server.database));
    m_problem->setObjectName("labelProblem");
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: rgb(170, 30, 30); font-weight: bold;"));
    // Hidden when there is no problem to tell, so it leaves no gap above the password.
    m_problem->setVisible(!problem.isEmpty());
    m_password->setObjectName("editPassword");
    m_password->setEchoMode(QLineEdit::Password);
    m_remember->setObjectName("checkRememberPassword");
    // With the keyring off the box stays in sight but disabled, and its tooltip gives the reason.
    m_remember->setEnabled(keyring);
    m_remember->setToolTip(keyring ? tr("La guarda el llavero del escritorio, no cuadrix: la "
                                        "próxima vez no se le preguntará")
                                   : tr("El llavero del escritorio está desactivado en la "
                                        "configuración de cuadrix"));

    auto *form = new QFormLayout;
    form->addRow(tr("Contraseña"), m_password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName("buttonAccept");
    ok->setText(tr("Abrir"));
    ok->setToolTip(tr("Abre la empresa con esta contraseña"));
    QPushButton *cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setObjectName("buttonCancel");
    cancel->setToolTip(tr("No abre la empresa"));
    // Goes straight to accept(), so an empty password is returned like any other.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_account);
    layout->addWidget(m_problem);
    // The form was created without a parent; this call hands it and its boxes to the dialog.
    layout->addLayout(form);
    layout->addWidget(m_remember);
    layout->addWidget(buttons);
    setMinimumWidth(440);
    m_password->setFocus();
}

QString DialogServerPassword::password() const
{
    // As typed, spaces included.
    return m_password->text();
}

bool DialogServerPassword::rememberPassword() const
{
    // Counts as a yes just when the keyring can be used and the box is ticked.
    return m_remember->isEnabled() && m_remember->isChecked();
}
