/*
 * Builds the dialog that picks how a company keeps its invoicing records and which certificate
 * file this computer uses, and stores both. The constructor fills the widgets from
 * InvoicingModeDAO and CompanyCertificate. accept() works in a fixed order: the certificate file
 * first, then a plan for the chosen mode, then a question, then the write. A missing file, a
 * refused plan, a No or a failed write returns early and leaves the dialog open.
 * checkCertificate() borrows the stored file setting for a trial and puts it back.
 */
#include "dialoginvoicingmode.h"

#include "ui/app/certificatepasswords.h"
#include "ui/app/mapplication.h"
#include "ui/app/prompts.h"

#include "core/billing/firmcertificate.h"
#include "core/data/companycertificate.h"
#include "core/data/invoicingmodedao.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

DialogInvoicingMode::DialogInvoicingMode(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Modalidad y certificado"));
    setObjectName(QStringLiteral("dialogInvoicingMode"));
    auto *layout = new QVBoxLayout(this);

    bool ok = false;
    const QVector<InvoicingMode::Choice> history = InvoicingModeDAO::history(&ok);
    const InvoicingMode::Mode current = InvoicingModeDAO::current();
    QString state = tr("La empresa trabaja como %1.").arg(InvoicingMode::name(current));
    // The last history entry can name a mode other than the one in force, so a change already
    // noted is shown beside the current mode. left(10) keeps ten characters, enough for the date
    // of a stamp: 2026-01-01T00:00:00 would show as 2026-01-01.
    if (!history.isEmpty() && history.last().mode != current)
        state += QLatin1Char(' ') +
                 tr("Tiene anotado el paso a %1 desde el %2.")
                     .arg(InvoicingMode::name(history.last().mode), history.last().from.left(10));
    m_state = new QLabel(state, this);
    m_state->setWordWrap(true);
    layout->addWidget(m_state);

    auto *modes = new QGroupBox(tr("Modalidad de los registros de facturación"), this);
    auto *modesLayout = new QVBoxLayout(modes);
    m_verifactu = new QRadioButton(tr("VERI*FACTU"), modes);
    m_verifactu->setObjectName(QStringLiteral("modeVerifactu"));
    auto *verifactuText = new QLabel(
        tr("Cada registro se envía a la Agencia Tributaria en cuanto se hace; las facturas llevan "
           "«Factura verificable en la sede electrónica de la AEAT». Elegida, se mantiene hasta "
           "el final del año natural."),
        modes);
    m_noVerifactu = new QRadioButton(tr("NO VERI*FACTU"), modes);
    m_noVerifactu->setObjectName(QStringLiteral("modeNoVerifactu"));
    auto *noVerifactuText = new QLabel(
        tr("Cada registro de facturación y cada evento se firman con el certificado de la "
           "empresa y se guardan aquí; se entregan a la Agencia Tributaria cuando los requiere "
           "(«Exportar registros…», con la referencia del requerimiento)."),
        modes);
    // The left margin of 24 sets each explanation in under its radio button, and the bottom margin
    // of 6 parts it from the next choice.
    for (QLabel *label : {verifactuText, noVerifactuText}) {
        label->setWordWrap(true);
        label->setContentsMargins(24, 0, 0, 6);
    }
    modesLayout->addWidget(m_verifactu);
    modesLayout->addWidget(verifactuText);
    modesLayout->addWidget(m_noVerifactu);
    modesLayout->addWidget(noVerifactuText);
    (current == InvoicingMode::Mode::NoVerifactu ? m_noVerifactu : m_verifactu)->setChecked(true);
    layout->addWidget(modes);

    auto *certificate =
        new QGroupBox(tr("Certificado electrónico de la empresa en este ordenador"), this);
    auto *certificateLayout = new QVBoxLayout(certificate);
    auto *row = new QHBoxLayout;
    // Starts from the stored path, so accept() can tell an edited path from an untouched one by
    // comparing the two.
    m_file = new QLineEdit(CompanyCertificate::file(), certificate);
    m_file->setObjectName(QStringLiteral("certificateFile"));
    m_file->setPlaceholderText(tr("Archivo .p12 o .pfx"));
    auto *choose = new QPushButton(tr("Elegir…"), certificate);
    auto *check = new QPushButton(tr("Comprobar"), certificate);
    check->setObjectName(QStringLiteral("checkCertificate"));
    row->addWidget(m_file, 1);
    row->addWidget(choose);
    row->addWidget(check);
    certificateLayout->addLayout(row);
    m_certificate = new QLabel(
        tr("La contraseña no se guarda en ningún archivo: se pide al firmar y, si lo elige, la "
           "guarda el llavero del escritorio."),
        certificate);
    m_certificate->setObjectName(QStringLiteral("certificateState"));
    m_certificate->setWordWrap(true);
    certificateLayout->addWidget(m_certificate);
    layout->addWidget(certificate);
    connect(choose, &QPushButton::clicked, this, &DialogInvoicingMode::chooseFile);
    connect(check, &QPushButton::clicked, this, &DialogInvoicingMode::checkCertificate);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Connected to the override and not to QDialog::accept, so OK closes the dialog only once its
    // checks have passed.
    connect(buttons, &QDialogButtonBox::accepted, this, &DialogInvoicingMode::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Done after the last widget is added, because sizeHint() takes its height from the finished
    // layout.
    resize(560, sizeHint().height());
}

InvoicingMode::Mode DialogInvoicingMode::chosenMode() const
{
    // The two radio buttons share a parent and so exclude each other; testing one is enough, and
    // VERI*FACTU is the answer whenever the other is not checked.
    return m_noVerifactu->isChecked() ? InvoicingMode::Mode::NoVerifactu
                                      : InvoicingMode::Mode::Verifactu;
}

void DialogInvoicingMode::chooseFile()
{
    const QString chosen =
        Prompts::fileName(this, {false, tr("Certificado electrónico de la empresa"), QString(),
                                 tr("Certificados PKCS#12 (*.p12 *.pfx);;Todos los archivos (*)")});
    // A cancelled prompt gives an empty name, which must not wipe the path already in the box. A
    // chosen file only fills the box; accept() is what stores it.
    if (!chosen.isEmpty())
        m_file->setText(chosen);
}

void DialogInvoicingMode::checkCertificate()
{
    // credentials() is given no path, so the one in the box becomes the stored file for the length
    // of the check and the earlier one is restored at the end. Both outcomes reach that last line;
    // a return added in between would leave the trial path stored.
    const QString file = m_file->text().trimmed();
    const QString before = CompanyCertificate::file();
    CompanyCertificate::setFile(file);
    FirmCertificate::Credentials credentials;
    QString why;
    FirmCertificate::Details details;
    // The second call runs only when the first has filled credentials, and both report into the
    // same string, so the label shows the reason of whichever step failed. details is read only
    // when both succeed.
    if (CompanyCertificate::credentials(&credentials, &why) &&
        FirmCertificate::open(credentials.pkcs12, credentials.password, &details, &why))
        m_certificate->setText(tr("Certificado de %1, válido hasta el %2.")
                                   .arg(details.subject, details.notAfter.toLocalTime().toString(
                                                             QStringLiteral("dd/MM/yyyy"))));
    else
        m_certificate->setText(why);
    CompanyCertificate::setFile(before);
}

void DialogInvoicingMode::accept()
{
    const QString title = windowTitle();
    const QString file = m_file->text().trimmed();
    if (file != CompanyCertificate::file()) {
        // An empty box is allowed and clears the stored file. A path that is given must lead to an
        // existing file; isFile() is false for a folder too.
        if (!file.isEmpty() && !QFileInfo(file).isFile()) {
            Prompts::warning(this, title, tr("No existe el archivo «%1».").arg(file));
            return;
        }
        // Stored before the mode is settled, so a No further down still leaves the new file in
        // place. The next accept() then finds both paths equal and skips this block.
        CompanyCertificate::setFile(file);
        // Passwords kept so far were given while another file was set. The instance and its
        // password keeper are both tested for null before use.
        if (MApplication *app = MApplication::instance(); app && app->certificatePasswords())
            app->certificatePasswords()->forget();
    }
    const InvoicingMode::Mode to = chosenMode();
    InvoicingMode::Plan plan;
    QString why;
    if (!InvoicingModeDAO::plan(to, &plan, &why)) {
        Prompts::warning(this, title, why);
        return;
    }
    // When the plan holds no change there is nothing to ask or write, and the dialog just closes.
    if (plan.change) {
        Prompts::Message question;
        question.icon = QMessageBox::Question;
        question.title = title;
        question.text = plan.text;
        question.buttons = QMessageBox::Yes | QMessageBox::No;
        // No is the default button, so pressing Enter without reading does not change the mode.
        question.defaultButton = QMessageBox::No;
        if (Prompts::ask(this, question) != QMessageBox::Yes)
            return;
        if (!InvoicingModeDAO::choose(to, &why)) {
            Prompts::warning(this, title, why);
            return;
        }
    }
    QDialog::accept();
}
