#include "formproduct.h"
#include "ui_formproduct.h"

#include "core/catalogue/elementclass.h"
#include "core/catalogue/money.h"
#include "core/catalogue/treemodelcomposeelement.h"
#include "core/data/changes.h"
#include "core/data/connections.h"
#include "core/data/productdao.h"
#include "core/data/statement.h"
#include "ui/app/prompts.h"
#include "ui/budget/itemdelegates.h"


namespace {
using Col = TreeModelComposeElement::Column;

double taxRate(const QString &text)
{
    return QString(text).remove(QLatin1Char('%')).toDouble();
}

} // namespace

formProduct::formProduct(QString code, int mode, QWidget *parent)
    : formBase(code, mode, parent)
    , ui(new Ui::formProduct)
    , m_model(nullptr)
{
    ui->setupUi(this);
    ui->editDischargeDate->setDate(QDate::currentDate());
    ui->editUpdateDate->setDate(QDate::currentDate());

    m_model = new TreeModelComposeElement(TreeModelComposeElement::compositionHeaders(), QString(),
                                          this);
    ui->treeView->setModel(m_model);
    ui->treeView->setItemDelegateForColumn(Col::Code, new ItemTextPopupDelegate(this));
    ui->treeView->setItemDelegateForColumn(Col::Quantity,
                                           new ItemNumberDelegate(0, 999999.99, 0.05, 2, this));
    connect(m_model, &QAbstractItemModel::dataChanged, this, &formProduct::on_ModelSetData);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] {
        updatePurchasePriceFromParts();
        markChanged();
    });
    const int widths[] = {150, 250, 80, 80, 50, 80, 80};
    for (int column = 0; column < 7; ++column)
        ui->treeView->setColumnWidth(column, widths[column]);

    ui->editCode->setText(proposeCode());
    setUnitList(ui->comboUnit);
    watchChanges();
    needsSave = false;
}

formProduct::~formProduct()
{
    delete ui;
}

QString formProduct::proposeCode()
{
    qint64 last = 0;
    {
        Statement s(Connections::company(),
                    "SELECT CODE FROM ELEMENT WHERE CODE LIKE 'EL__________'", queryErrorLabel);
        if (s.exec()) {
            while (s.next()) {
                bool number = false;
                const qint64 n = s.value(0).toString().mid(2).toLongLong(&number);
                if (number)
                    last = qMax(last, n);
            }
        }
    }
    QString code;
    do
        code = QStringLiteral("EL%1").arg(++last, 10, 10, QLatin1Char('0'));
    while (ProductDAO::exists(code));
    return code;
}

void formProduct::watchChanges()
{
    for (QLineEdit *edit : {ui->editCode, ui->editTitle})
        connect(edit, &QLineEdit::textEdited, this, &formProduct::markChanged);
    for (QDoubleSpinBox *spin : {ui->editPVP, ui->editDiscount, ui->editPC, ui->editMargin,
                                 ui->editPV, ui->editWidth, ui->editHeight, ui->editLength})
        connect(spin, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
                &formProduct::markChanged);
    for (QComboBox *combo : {ui->comboType1, ui->comboType2, ui->comboUnit, ui->comboIVA})
        connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
                &formProduct::markChanged);
    connect(ui->checkState, &QCheckBox::toggled, this, &formProduct::markChanged);
    connect(ui->editDescription, &QTextEdit::textChanged, this, &formProduct::markChanged);
}

void formProduct::markChanged()
{
    if (!m_loading)
        needsSave = true;
}

void formProduct::newDocument() {}

bool formProduct::needsave()
{
    return needsSave;
}

void formProduct::setEditMode(bool) {}

void formProduct::setEditMode()
{
    m_stored = true;
    ui->editCode->setReadOnly(true);
}

void formProduct::closeDocument()
{
    needsSave = false;
    close();
    deleteLater();
}

void formProduct::CalculatePrice()
{
    const double pc = ui->editPC->value();
    const double margin = ui->editMargin->value();
    const double pv = (margin / 100 + 1) * pc;
    ui->editPV->setValue(pv);
    ui->editPVIVA->setValue((1 + taxRate(ui->comboIVA->currentText()) / 100) * pv);
}

void formProduct::on_editPC_valueChanged(double)
{
    CalculatePrice();
}

void formProduct::on_editMargin_valueChanged(double)
{
    CalculatePrice();
}

void formProduct::on_comboIVA_currentIndexChanged(const QString &)
{
    CalculatePrice();
}

void formProduct::on_editPV_valueChanged(double) {}

void formProduct::on_editPV_editingFinished()
{
    const double pc = ui->editPC->value();
    if (pc == 0)
        return;
    const double margin = (ui->editPV->value() / pc - 1) * 100;
    if (margin != ui->editMargin->value())
        ui->editMargin->setValue(margin);
}

void formProduct::on_editPVIVA_valueChanged(const QString &)
{
    ui->editUpdateDate->setDate(QDate::currentDate());
}

void formProduct::on_comboType2_currentIndexChanged(int index)
{
    setComposeElement(index == 0);
}

void formProduct::setComposeElement(bool compose)
{
    ui->editPVP->setEnabled(!compose);
    ui->editDiscount->setEnabled(!compose);
    ui->editPC->setReadOnly(compose);
    ui->groupBox_6->setVisible(!compose);
    ui->comboType1->setEnabled(!compose);
}

void formProduct::setCellText(QString text, QModelIndex index, int column)
{
    m_model->setData(index.sibling(index.row(), column), QVariant(text), Qt::EditRole);
}

void formProduct::setLineType(QString type, QModelIndex index)
{
    setCellText(type, index, Col::Type);
}

bool formProduct::InsertElement(QString code, QModelIndex index)
{
    if (code.isEmpty())
        return false;
    if (code == ui->editCode->text()) {
        Prompts::warning(this, tr("Composición"),
                         tr("Un elemento no puede formar parte de sí mismo."));
        return false;
    }
    QString title, unit;
    if (!ProductDAO::getElementBasicInfo(code, title, unit))
        return false;
    setCellText(title, index, Col::Title);
    setCellText(unit, index, Col::Unit);
    int type1 = 0, type2 = 0;
    QString t, description, family, unitId, barcode, manufacturer, gamma;
    QDate date;
    double real = 0, discount = 0, purchase = 0, benefit = 0, tax = 0, sale = 0, weight = 0,
           height = 0, width = 0, length = 0;
    QByteArray image;
    bool state = true;
    if (ProductDAO::read(code, type1, type2, t, description, family, unitId, date, real, discount,
                         purchase, benefit, tax, sale, barcode, image, state, manufacturer, gamma,
                         weight, height, width, length)) {
        setCellText(Money::exact(purchase), index, Col::UnitPrice);
        const QString lineType = ElementClasses::code(type1);
        setLineType(lineType.isEmpty() ? QStringLiteral("UNKNOWN") : lineType, index);
    }
    return true;
}

void formProduct::on_ModelSetData(const QModelIndex &topLeft, const QModelIndex &,
                                  const QVector<int> &)
{
    if (topLeft.column() == Col::Code) {
        InsertElement(m_model->data(topLeft, Qt::EditRole).toString(), topLeft);
        updatePurchasePriceFromParts();
    } else if (topLeft.column() == Col::Quantity) {
        updatePurchasePriceFromParts();
    }
    markChanged();
}

void formProduct::updatePurchasePriceFromParts()
{
    if (m_loading && !m_model)
        return;
    double pc = 0;
    for (int row = 0; row < m_model->rowCount(); ++row)
        pc += m_model->data(m_model->index(row, Col::Total), Qt::EditRole).toDouble();
    if (ui->comboType1->currentIndex() == ElementClasses::Composed)
        ui->editPC->setValue(pc);
}

void formProduct::openDocument(QString documentCode)
{
    int type1 = 0, type2 = 0;
    QString title, description, unit;
    QDate date;
    double real = 0, discount = 0, purchase = 0, benefit = 0, tax = 0, sale = 0, weight = 0,
           height = 0, width = 0, length = 0;
    bool state = true;
    m_family.clear();
    m_barcode.clear();
    m_image.clear();
    m_manufacturer.clear();
    m_gamma.clear();
    if (!ProductDAO::read(documentCode, type1, type2, title, description, m_family, unit, date,
                          real, discount, purchase, benefit, tax, sale, m_barcode, m_image, state,
                          m_manufacturer, m_gamma, weight, height, width, length)) {
        Prompts::warning(this, tr("Abrir elemento"),
                         tr("No se encuentra el elemento «%1».").arg(documentCode));
        return;
    }
    m_loading = true;
    code = documentCode;
    setEditMode();
    ui->editCode->setText(documentCode);
    m_model->removeRows(0, m_model->rowCount());
    ui->comboType1->setCurrentIndex(type1);
    ui->comboType2->setCurrentIndex(type2);
    ui->editTitle->setText(title);
    ui->editDescription->setHtml(description);
    const int unitIndex = ui->comboUnit->findText(unit);
    if (unitIndex >= 0)
        ui->comboUnit->setCurrentIndex(unitIndex);
    ui->editPVP->setValue(real);
    ui->editDiscount->setValue(discount);
    ui->editPC->setValue(purchase);
    ui->editMargin->setValue(benefit);
    ui->editPV->setValue(sale);
    for (int i = 0; i < ui->comboIVA->count(); ++i) {
        const QString rate = QString(ui->comboIVA->itemText(i)).remove(QLatin1Char('%'));
        if (rate == QString::number(tax) || (rate == "Exento" && tax == 0))
            ui->comboIVA->setCurrentIndex(i);
    }
    ui->checkState->setChecked(state);
    ui->editWeight->setValue(weight);
    ui->editHeight->setValue(height);
    ui->editWidth->setValue(width);
    ui->editLength->setValue(length);
    if (date.isValid())
        ui->editUpdateDate->setDate(date);

    if (type1 != ElementClasses::Composed) {
        setComposeElement(false);
    } else {
        setComposeElement(true);
        const auto parts = ProductDAO::getComposition(documentCode);
        for (int i = 0; i < parts.size(); ++i) {
            ui->treeView->addRow();
            const QModelIndex line = m_model->index(i, 0);
            setCellText(parts.at(i).first, line, Col::Code);
            setCellText(Money::exact(parts.at(i).second), line, Col::Quantity);
        }
    }
    ui->treeView->addRow();
    setWindowTitle(documentCode + " - " + title);
    m_loading = false;
    needsSave = false;
}

void formProduct::openCopy(const QString &original)
{
    openDocument(original);
    if (!m_stored)
        return;
    m_stored = false;
    code.clear();
    ui->editCode->setReadOnly(false);
    ui->editCode->setText(proposeCode());
    setWindowTitle(tr("Nuevo Elemento"));
    needsSave = true;
}

bool formProduct::storeElement(QString *problem)
{
    const QString elementCode = ui->editCode->text().trimmed();
    if (elementCode.isEmpty()) {
        *problem = tr("Escriba el código del elemento.");
        return false;
    }
    Transaction t(Connections::company());
    if (!t.isActive()) {
        *problem = tr("No se puede abrir la base de datos de la empresa.");
        return false;
    }
    if (!m_stored && ProductDAO::exists(elementCode)) {
        *problem = tr("Ya hay un elemento con el código «%1».").arg(elementCode);
        return false;
    }
    // "Exento" is stored as a rate of 0, which opens as "Exento" again.
    const double tax = taxRate(ui->comboIVA->currentText());
    const int type1 = ui->comboType1->currentIndex();
    const auto write = m_stored ? &ProductDAO::update : &ProductDAO::create;
    const QString title = notNull(ui->editTitle->text());
    if (!write(elementCode, type1, ui->comboType2->currentIndex(), title,
               ui->editDescription->toHtml(), m_family, ui->comboUnit->currentText(),
               ui->editUpdateDate->date(), ui->editPVP->value(), ui->editDiscount->value(),
               ui->editPC->value(), ui->editMargin->value(), tax, ui->editPV->value(), m_barcode,
               m_image, ui->checkState->isChecked(), m_manufacturer, m_gamma,
               ui->editWeight->value(), ui->editHeight->value(), ui->editWidth->value(),
               ui->editLength->value())) {
        *problem = tr("No se ha podido escribir el elemento.");
        return false;
    }
    // The composition is stored as shown: the lines replace the stored ones.
    if (m_stored && !ProductDAO::removeAllComposition(elementCode)) {
        *problem = tr("No se ha podido escribir la composición.");
        return false;
    }
    if (type1 == ElementClasses::Composed) {
        for (int row = 0; row < m_model->rowCount(); ++row) {
            const QString part = m_model->data(m_model->index(row, Col::Code), Qt::EditRole).toString();
            if (part.isEmpty())
                continue;
            const double amount =
                m_model->data(m_model->index(row, Col::Quantity), Qt::EditRole).toDouble();
            if (!ProductDAO::addCompositionElement(elementCode, part, amount)) {
                *problem = tr("No se ha podido escribir la composición.");
                return false;
            }
        }
    }
    if (!t.commit()) {
        *problem = tr("La base de datos no ha aceptado los cambios.");
        return false;
    }
    code = elementCode;
    return true;
}

void formProduct::save()
{
    QString problem;
    m_lastSaveOk = storeElement(&problem);
    if (!m_lastSaveOk) {
        Prompts::warning(this, tr("Guardar elemento"),
                         tr("No se ha guardado el elemento. %1").arg(problem));
        return;
    }
    setEditMode();
    needsSave = false;
    const QString title = code + " - " + ui->editTitle->text();
    setWindowTitle(code);
    setTabTitle(title);
    emit Changes::instance()->elementsChanged();
}

void formProduct::on_buttonSave_released()
{
    save();
}
