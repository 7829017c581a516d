/*
 * Collects a new company's details, checks them, has `CompanyFactory` create it locally or on a
 * server, and opens it through the application. The Next button runs the checks and then
 * `createEnterprise()`, which reads the boxes again, so whatever the checks correct must be
 * written back to the boxes first. The dialog is accepted only when the company was both created
 * and opened; otherwise the user gets a warning and can go on editing.
 */
#include "dialogcreateenterprise.h"
#include "ui_dialogcreateenterprise.h"

#include "core/company/taxid.h"
#include "core/data/companyfactory.h"
#include "core/data/picture.h"
#include "dialogserver.h"
#include "ui/app/mapplication.h"
#include "ui/app/prompts.h"
#include "ui/app/serverpasswords.h"

#include <QStandardPaths>
#include <QUrl>

namespace {
const char title[] = "Nueva empresa";
}

dialogCreateEnterprise::dialogCreateEnterprise(QWidget *parent)
    : QDialog(parent), ui(new Ui::dialogCreateEnterprise)
{
    ui->setupUi(this);
    // Qt deletes the dialog once it closes, so it has to be created with `new`, and its pointer
    // must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    ui->editCIF->setFocus();
    connect(ui->label_14, &AvatarWidget::addClicked, this, &dialogCreateEnterprise::chooseLogo);
    // The server's boxes, in a tab of their own (the dialog fits a 768-pixel screen), only when
    // the company goes to a server; choosing it shows them.
    const int serverTab = ui->tabWidget->indexOf(ui->tabServer);
    // Hiding a tab does not shift the indexes of the others, so the `serverTab` captured below
    // stays right for later toggles.
    ui->tabWidget->setTabVisible(serverTab, false);
    connect(ui->radioServer, &QRadioButton::toggled, this, [this, serverTab](bool onServer) {
        ui->tabWidget->setTabVisible(serverTab, onServer);
        if (onServer)
            ui->tabWidget->setCurrentIndex(serverTab);
    });
}

dialogCreateEnterprise::~dialogCreateEnterprise()
{
    delete ui;
}

void dialogCreateEnterprise::on_pushNext_clicked()
{
    // The checks stop at the first one that fails, so the user gets one message at a time, with
    // the cursor already in the box to correct.
    if (ui->editName->text().trimmed().isEmpty()) {
        Prompts::warning(this, title, "Escriba el nombre o la razón social de la empresa.");
        ui->editName->setFocus();
        return;
    }
    if (ui->editCIF->text().trimmed().isEmpty()) {
        Prompts::warning(this, title, "Escriba el C.I.F. de la empresa.");
        ui->editCIF->setFocus();
        return;
    }
    // The NIF its invoices and their records carry, as the tax agency writes it.
    const QString taxCode = TaxId::normalized(ui->editCIF->text());
    QString why;
    if (!TaxId::isValid(taxCode, &why)) {
        Prompts::warning(this, title,
                         QString("El NIF de la empresa no es válido: %1. Es el que llevarán sus "
                                 "facturas y sus registros de facturación.")
                             .arg(why));
        ui->editCIF->setFocus();
        return;
    }
    // `createEnterprise()` takes the tax code from this box, so the normalized form has to be put
    // back here to be the one stored.
    ui->editCIF->setText(taxCode);
    if (ui->radioServer->isChecked()) {
        // `missing()` returns the message to show; an empty one lets the creation go on. The
        // server tab comes to the front first, so the boxes in question are in view.
        const QString missing = ui->serverFields->missing();
        if (!missing.isEmpty()) {
            ui->tabWidget->setCurrentWidget(ui->tabServer);
            Prompts::warning(this, title, missing);
            return;
        }
    }
    if (createEnterprise())
        accept();
}

void dialogCreateEnterprise::chooseLogo()
{
    const QString file =
        Prompts::fileName(this, {false, "Elegir logotipo", QString(),
                                 "Imágenes (*.png *.jpg *.jpeg *.bmp *.gif *.svg)"});
    if (file.isEmpty())
        return; // nothing chosen: the logo stays
    QString problem;
    if (!ui->label_14->setAvatarPath(file, &problem))
        Prompts::warning(this, "Logotipo", problem + " El logotipo no ha cambiado.");
}

// The required name and tax code are not checked here but in `on_pushNext_clicked()`; a caller
// coming another way has to check them before.
bool dialogCreateEnterprise::createEnterprise()
{
    EnterpriseDAO::Data d;
    d.name = ui->editName->text().trimmed();
    d.cif = ui->editCIF->text().trimmed();
    d.address = ui->editAddress->toPlainText();
    d.postcode = ui->editCP->text();
    d.city = ui->editCity->text();
    d.province = ui->editProvince->text();
    d.country = ui->editCountry->text();
    d.phone = ui->editPhone->text();
    d.fax = ui->editFax->text();
    d.email = ui->editEmail->text();
    d.web = ui->editWebside->text();
    d.mobile = ui->editMobile->text();
    d.cifCommunity = ui->editCifCommunity->text();
    d.iae = ui->editIae->text();
    d.cnae = ui->editCnae->text();
    d.dcnae = ui->editActivity->text();
    // The picture as it was read when chosen.
    d.logo1 = encodePicture(ui->label_14->avatarImage());

    MApplication *app = MApplication::instance();
    const bool onServer = ui->radioServer->isChecked();
    // Read in both cases, but used only when `onServer` is true.
    const ServerDetails server = ui->serverFields->server();
    const CompanyFactory::Result result =
        onServer ? CompanyFactory::createOnServer(server, ui->serverFields->password(), d)
                 : CompanyFactory::create(app->dataFolder(), d);
    if (!result.ok) {
        Prompts::warning(this, title, result.message);
        return false;
    }
    // Offered only once the server has accepted the details and the company exists, so a password
    // that failed is not offered for keeping. It comes before the opening, and so happens even if
    // that fails.
    if (onServer)
        app->passwords()->offer(server, ui->serverFields->password(),
                                ui->serverFields->rememberPassword());
    QString why;
    // The company already exists at this point: false here means it could not be opened, not that
    // nothing was created.
    if (!app->openCompany(result.dbName, &why)) {
        Prompts::warning(
            this, title,
            QString("La empresa se ha creado, pero no se ha podido abrir. %1").arg(why));
        return false;
    }
    return true;
}
