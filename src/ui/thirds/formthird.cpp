/*
 * Shows one third party for creating, editing or copying, and stores it through ThirdDAO.
 * openDocument() reads a record into the widgets; save() has storeThird() gather them into a
 * record again and, once that is stored, turns the form to editing it. Two flags run through the
 * form: needsSave says there are unsaved changes, and m_loading keeps the form's own filling of
 * the widgets from counting as one. isEditMode() decides whether storing updates thirdId or
 * creates a record.
 */
#include "formthird.h"
#include "ui_formthird.h"

#include "core/base/log.h"
#include "core/company/taxid.h"
#include "core/data/changes.h"
#include "core/data/connections.h"
#include "core/data/picture.h"
#include "core/data/statement.h"
#include "core/data/thirddao.h"
#include "ui/app/prompts.h"
#include "ui/widgets/itemdelegates.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QMap>
#include <QUrl>

formThird::formThird(QString code, int mode, QWidget *parent)
    : formBase(code, mode, parent), ui(new Ui::formThird)
{
    // Stands for no stored record; openDocument() and storeThird() put the real id here.
    thirdId = -1;
    ui->setupUi(this);
    // Index 0 of the client and supplier combos means a hidden tab, so both begin hidden, and the
    // handlers below show them when another entry is selected, by the user or by openDocument().
    ui->tabWidget->setTabVisible(ui->tabWidget->indexOf(ui->tabClient), false);
    ui->tabWidget->setTabVisible(ui->tabWidget->indexOf(ui->tabSupplier), false);
    ui->editDischargeDate->setDate(QDate::currentDate());
    ui->editUpdateDate->setDate(QDate::currentDate());
    connect(ui->Logo, &AvatarWidget::addClicked, this, &formThird::LoadLogo);
    connect(ui->Logo, &AvatarWidget::removeClicked, this, [this] {
        // Only noted here: storeThird() then writes no logo, unless another picture has been
        // chosen since.
        m_logoRemoved = true;
        markChanged();
    });
    connect(ui->comboClient, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
        ui->tabWidget->setTabVisible(ui->tabWidget->indexOf(ui->tabClient), i != 0);
    });
    connect(ui->comboSupplier, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int i) {
                ui->tabWidget->setTabVisible(ui->tabWidget->indexOf(ui->tabSupplier), i != 0);
            });
    fillCountries();
    connect(ui->comboCountry, &QComboBox::currentTextChanged, this, &formThird::showCountryName);

    // How it is identified when it has no Spanish NIF, and whether it is a public body.
    m_idType = new QComboBox(this);
    m_idType->setObjectName("comboIdType");
    // The Spanish NIF must stay at index 0, with empty data: the country handler below and the
    // fallback in openDocument() rely on that position.
    m_idType->addItem(tr("N.I.F. español"), QString());
    for (const TaxId::IdType &t : TaxId::idTypes())
        m_idType->addItem(QStringLiteral("%1 — %2").arg(t.code, t.name), t.code);
    m_idType->setToolTip(tr("Cómo se identifica: por su NIF español o, si no lo tiene, por otro "
                            "documento; el número va en «C.I.F.» y el país que lo expidió en "
                            "«País»"));
    m_publicBody = new QCheckBox(tr("Administración pública"), this);
    m_publicBody->setObjectName("checkPublicBody");
    m_publicBody->setToolTip(tr("Una administración o entidad pública: sus certificaciones de "
                                "obra pueden facturarse en el régimen 14, con el IVA devengado "
                                "al cobrarlas"));
    const int row = ui->gridHeader->rowCount();
    ui->gridHeader->addWidget(new QLabel(tr("Identificación"), this), row, 0);
    ui->gridHeader->addWidget(m_idType, row, 1, 1, 3);
    ui->gridHeader->addWidget(m_publicBody, row + 1, 1, 1, 3);
    connect(m_idType, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &formThird::markChanged);
    connect(m_publicBody, &QCheckBox::toggled, this, &formThird::markChanged);
    // Another country's client is told by another identification, a NIF-IVA unless chosen.
    connect(ui->comboCountry, &QComboBox::currentTextChanged, this, [this](const QString &code) {
        // openDocument() sets the stored identification before the country; without this check the
        // change of country could replace it.
        if (m_loading)
            return;
        // Only the two defaults follow the country: going from ES to FR turns the Spanish NIF into
        // "02", and going back to ES turns "02" into the Spanish NIF. Any other document the user
        // chose stays.
        if (code != QLatin1String("ES") && !code.isEmpty() && m_idType->currentIndex() == 0)
            m_idType->setCurrentIndex(m_idType->findData(QStringLiteral("02")));
        else if (code == QLatin1String("ES") &&
                 m_idType->currentData().toString() == QLatin1String("02"))
            m_idType->setCurrentIndex(0);
    });

    // textEdited comes only from the user's editing, not from setText(). The combos, texts and
    // date below also signal changes made by code, which is why markChanged() looks at m_loading.
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        connect(edit, &QLineEdit::textEdited, this, &formThird::markChanged);
    for (QComboBox *combo : {ui->comboState, ui->comboClient, ui->comboSupplier, ui->comboCountry})
        connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
                &formThird::markChanged);
    connect(ui->editAddress, &QPlainTextEdit::textChanged, this, &formThird::markChanged);
    connect(ui->editPublicNotes, &QTextEdit::textChanged, this, &formThird::markChanged);
    connect(ui->editPrivateNotes, &QTextEdit::textChanged, this, &formThird::markChanged);
    connect(ui->editDischargeDate, &QDateEdit::dateChanged, this, &formThird::markChanged);
    // The base's version has to be named, because this class's own setEditMode(bool) does nothing.
    formBase::setEditMode(false);
    needsSave = false;
}

formThird::~formThird()
{
    delete ui;
}

void formThird::fillCountries()
{
    // Every country Qt knows, by its two-letter code, with its name in its own language.
    QMap<QString, QString> countries;
    for (const QLocale &locale :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyCountry)) {
        // Names look like "es_ES": cut is 2 and 5 - 2 - 1 = 2, so ES is kept. "es_419", whose
        // region has three digits, and "C", which has no underscore, are skipped.
        const QString name = locale.name();
        const int cut = name.indexOf(QLatin1Char('_'));
        if (cut < 0 || name.size() - cut - 1 != 2)
            continue;
        const QString code = name.mid(cut + 1);
        // Several locales can share a country. The first name found is kept, except that a
        // Spanish-language locale replaces it, so a country with one is listed by its Spanish
        // name.
        if (!countries.contains(code) || locale.language() == QLocale::Spanish)
            countries.insert(code, locale.nativeCountryName());
    }
    QVector<QPair<QString, QString>> rows;
    for (auto it = countries.constBegin(); it != countries.constEnd(); ++it)
        rows.append({it.key(), it.value()});
    setTwoColumnList(ui->comboCountry, rows, 40, 200);
    ui->comboCountry->setCurrentIndex(ui->comboCountry->findText("ES"));
    // Called directly because the constructor connects the combo's signal only after this method
    // has run.
    showCountryName();
}

void formThird::showCountryName()
{
    // Column 1 of the combo's model holds the name that goes with the code; with no country
    // selected the name is cleared.
    const int index = ui->comboCountry->currentIndex();
    ui->editCountry->setText(
        index >= 0 ? ui->comboCountry->model()->index(index, 1).data().toString() : QString());
}

void formThird::markChanged()
{
    if (!m_loading)
        needsSave = true;
}

// Connected by its name in setupUi(), so renaming it would break the link. It runs for setText()
// as well as for typing.
void formThird::on_editName_textChanged(const QString &)
{
    markChanged();
}

void formThird::newDocument() {}

bool formThird::needsave()
{
    return needsSave;
}

void formThird::setEditMode(bool) {}

// Locks the creation date, since the form now stands for an existing record; openCopy() has to
// unlock it again.
void formThird::setEditMode()
{
    formBase::setEditMode(true);
    ui->editDischargeDate->setReadOnly(true);
}

void formThird::closeDocument()
{
    // Cleared before close(), so needsave() answers false while the form closes and unsaved
    // changes are dropped. deleteLater() leaves the deletion to the event loop, so this method can
    // still return normally.
    needsSave = false;
    close();
    deleteLater();
}

void formThird::LoadLogo()
{
    const QString file =
        Prompts::fileName(this, {false, tr("Elige una imagen"), QString(),
                                 tr("Todas las imagenes(*.png *.jpg *.gif *.bmp)")});
    if (file.isEmpty())
        return; // nothing chosen: the logo stays
    QString problem;
    if (!ui->Logo->setAvatarPath(file, &problem)) {
        Prompts::warning(this, tr("Logotipo"),
                         problem + QLatin1Char(' ') + tr("El logotipo no ha cambiado."));
        return;
    }
    // m_logoRemoved may still be set from an earlier removal; that does no harm, as storeThird()
    // looks at the avatar's picture first.
    markChanged();
}

void formThird::openDocument(QString documentCode)
{
    setEditMode();
    thirdId = documentCode.toInt();
    ThirdDAO::Data d;
    if (!ThirdDAO::read(thirdId, d)) {
        qCWarning(lcUi).noquote() << "Error reading third with ID:" << documentCode;
        Prompts::warning(this, tr("Abrir tercero"),
                         tr("No se encuentra el tercero %1.").arg(documentCode));
        return;
    }
    // Stays set until the last widget is filled; otherwise the setters below would mark the form
    // as changed.
    m_loading = true;
    m_storedLogo = d.logo;
    m_logoRemoved = false;
    ui->editName->setText(d.name);
    ui->editNickname->setText(d.nickname);
    ui->editCIF->setText(d.cif);
    // findData() gives -1 for a code that is not in the list, and max() turns that into entry 0.
    m_idType->setCurrentIndex(std::max(0, m_idType->findData(d.idType)));
    m_publicBody->setChecked(d.publicBody);
    ui->comboState->setCurrentIndex(d.state);
    ui->comboClient->setCurrentIndex(d.clientState);
    ui->editClientCode->setText(d.clientCode);
    ui->comboSupplier->setCurrentIndex(d.supplierState);
    ui->editSupplierCode->setText(d.supplierCode);
    if (d.createdAt.isValid())
        ui->editDischargeDate->setDate(d.createdAt);
    if (d.updatedAt.isValid())
        ui->editUpdateDate->setDate(d.updatedAt);
    ui->editIntraCode->setText(d.intraFc);
    ui->editAddress->setPlainText(d.address);
    ui->editCP->setText(d.postcode);
    ui->editCity->setText(d.city);
    ui->editProvince->setText(d.province);
    // A country missing from the list leaves the combo with nothing selected, instead of the
    // country it showed before.
    const int country = ui->comboCountry->findText(d.countryId);
    if (country >= 0)
        ui->comboCountry->setCurrentIndex(country);
    else
        ui->comboCountry->setCurrentIndex(-1);
    // The combo signals only when its selection changes, so the name is refreshed here in any
    // case.
    showCountryName();
    ui->editPhone->setText(d.phone);
    ui->editFax->setText(d.fax);
    ui->editMobile->setText(d.mobile);
    ui->editEmail->setText(d.email);
    ui->editWebside->setText(d.webside);
    ui->editAccountClient->setText(d.clientAccount);
    ui->editAccountSupplier->setText(d.supplierAccount);
    ui->editPublicNotes->setHtml(d.notePublic);
    ui->editPrivateNotes->setHtml(d.notePrivate);
    QPixmap logo;
    if (!d.logo.isEmpty() && logo.loadFromData(d.logo))
        ui->Logo->setAvatarPixmap(logo);
    else
        ui->Logo->setAvatarPath(QString());
    setWindowTitle(d.name);
    m_loading = false;
    needsSave = false;
}

void formThird::openCopy(int id)
{
    // Checked before openDocument(), which reports no result to its caller and would already have
    // put the form in edit mode.
    if (!ThirdDAO::exists(id)) {
        Prompts::warning(this, tr("Duplicar tercero"),
                         tr("No se encuentra el tercero %1.").arg(id));
        return;
    }
    openDocument(QString::number(id));
    // Everything as stored, but as a new third party: saving it writes another.
    const QString original = ui->editName->text();
    // Undoes what openDocument() set for an existing record: outside edit mode storeThird() sends
    // id 0, and the creation date can be changed again. m_storedLogo is left alone, so the copy
    // keeps the logo.
    formBase::setEditMode(false);
    thirdId = -1;
    code.clear();
    ui->editDischargeDate->setReadOnly(false);
    ui->editDischargeDate->setDate(QDate::currentDate());
    ui->editUpdateDate->setDate(QDate::currentDate());
    setWindowTitle(tr("Copia de %1").arg(original));
    // openDocument() has just cleared this, but nothing of the copy is stored yet.
    needsSave = true;
}

bool formThird::storeThird(QString *problem)
{
    ThirdDAO::Data d;
    d.name = notNull(ui->editName->text());
    d.nickname = ui->editNickname->text();
    d.cif = ui->editCIF->text();
    d.state = ui->comboState->currentIndex();
    d.clientState = ui->comboClient->currentIndex();
    d.clientCode = ui->editClientCode->text();
    d.supplierState = ui->comboSupplier->currentIndex();
    d.supplierCode = ui->editSupplierCode->text();
    d.intraFc = ui->editIntraCode->text();
    d.address = ui->editAddress->toPlainText();
    d.postcode = ui->editCP->text();
    d.city = ui->editCity->text();
    d.province = ui->editProvince->text();
    d.countryId = ui->comboCountry->currentText();
    d.idType = m_idType->currentData().toString();
    d.publicBody = m_publicBody->isChecked();
    d.phone = ui->editPhone->text();
    d.fax = ui->editFax->text();
    d.mobile = ui->editMobile->text();
    d.email = ui->editEmail->text();
    d.webside = ui->editWebside->text();
    d.clientAccount = ui->editAccountClient->text();
    d.supplierAccount = ui->editAccountSupplier->text();
    d.notePublic = ui->editPublicNotes->toHtml();
    d.notePrivate = ui->editPrivateNotes->toHtml();
    // An existing record is dated today each time it is saved; a new one takes the date in the
    // form, which the constructor and openCopy() set to today.
    d.updatedAt = isEditMode() ? QDate::currentDate() : ui->editUpdateDate->date();
    d.createdAt = ui->editDischargeDate->date();
    // A picture chosen now is stored as it was read when chosen; one taken away goes; otherwise
    // the stored one stays.
    if (!ui->Logo->avatarImage().isNull())
        d.logo = encodePicture(ui->Logo->avatarImage());
    else if (!m_logoRemoved)
        d.logo = m_storedLogo; // as stored, even one this program cannot show

    // Id 0 asks for a new record. After a successful store d.id holds the record's id, which
    // thirdId takes over.
    d.id = isEditMode() ? thirdId : 0;
    if (!ThirdDAO::store(d, problem))
        return false;
    thirdId = d.id;
    ui->editUpdateDate->setDate(d.updatedAt);
    // The tax code as stored: upper case, without blanks or hyphens.
    const bool was = m_loading;
    m_loading = true;
    ui->editCIF->setText(d.cif);
    m_loading = was;
    return true;
}

void formThird::save()
{
    QString problem;
    const int idBefore = thirdId;
    // save() returns nothing, so the outcome is kept in a member. On failure needsSave and the
    // fields stay as they are, and the user can correct them and save again.
    m_lastSaveOk = storeThird(&problem);
    if (!m_lastSaveOk) {
        thirdId = idBefore;
        Prompts::warning(this, tr("Guardar tercero"),
                         tr("No se ha guardado el tercero. %1").arg(problem));
        return;
    }
    // From here on the form edits the record just written; without this a second save of a new
    // third party would create another.
    setEditMode();
    needsSave = false;
    code = QString::number(thirdId);
    showSaved(ui->editName->text(), tr("Tercero «%1» guardado.").arg(ui->editName->text()));
}

void formThird::on_buttonSave_clicked()
{
    save();
}
