#include "formbudget.h"
#include "ui_formbudget.h"

#include "core/budget/budgetlines.h"
#include "core/budget/treemodel.h"
#include "core/catalogue/elementclass.h"
#include "core/catalogue/money.h"
#include "core/data/budgetdao.h"
#include "core/data/changes.h"
#include "core/data/connections.h"
#include "core/data/elementdao.h"
#include "core/data/statement.h"
#include "core/data/thirddao.h"
#include "itemdelegates.h"
#include "ui/app/prompts.h"
#include "ui/report/budgetreportdocument.h"

#include <QApplication>
#include <QDebug>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace C = BudgetColumn;

formBudget::formBudget(QString code, int mode, QWidget *parent)
    : formBase(code, mode, parent)
    , model(nullptr)
    , ui(new Ui::formBudget)
{
    needsSave = false;
    ui->setupUi(this);
    setupTreeView();
    setupConnections();
    connect(qApp, &QApplication::focusChanged, this, [](QWidget *old, QWidget *now) {
        qDebug() << "focus" << old << now;
    });

    ui->editCode->setText(BudgetDAO::proposeCode());
    ui->editdateCreated->setDate(QDate::currentDate());
    ui->editdateUpdate->setDate(QDate::currentDate());
    ui->editdateValidUntill_2->setDate(QDate::currentDate());
    ui->editdateValidUntill->setDate(QDate::currentDate().addDays(30));
    loadClients();

    connect(ui->editTitle, &QLineEdit::textChanged, this, &formBudget::onAnyChange);
    connect(ui->editClientName, &QLineEdit::textChanged, this, &formBudget::onAnyChange);
    connect(ui->editProjectName, &QLineEdit::textChanged, this, &formBudget::onAnyChange);
    connect(ui->editCost, &QLineEdit::textChanged, this, &formBudget::onAnyChange);
    connect(ui->editPrice, &QLineEdit::textChanged, this, &formBudget::onAnyChange);
    connect(ui->editClientCode, &QComboBox::currentTextChanged, this, &formBudget::onAnyChange);
    connect(ui->editProjectCode, &QComboBox::currentTextChanged, this, &formBudget::onAnyChange);
    connect(ui->editVersion, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &formBudget::onAnyChange);
    connect(ui->editdateCreated, &QDateEdit::dateChanged, this, &formBudget::onAnyChange);
    connect(ui->editdateValidUntill, &QDateEdit::dateChanged, this, &formBudget::onAnyChange);
    connect(ui->editCost, &QLineEdit::textChanged, this, &formBudget::updateMargin);
    connect(ui->editPrice, &QLineEdit::textChanged, this, &formBudget::updateMargin);
    updateTotals();
    needsSave = false;
}

formBudget::~formBudget()
{
    delete ui;
}

void formBudget::setupTreeView()
{
    model = new TreeModel(TreeModel::budgetHeaders(), QString(), this);
    ui->treeView->setModel(model);
    const int widths[] = {120, 120, 250, 250, 80, 80, 50, 80, 80, 80, 80, 80, 80, 40};
    for (int column = 0; column < 14; ++column)
        ui->treeView->setColumnWidth(column, widths[column]);
    ui->treeView->setColumnHidden(C::Description, true);
    setupDelegates();
}

void formBudget::setupDelegates()
{
    ui->treeView->setItemDelegateForColumn(C::Code, new ItemTextPopupDelegate(this));
    auto *text = new ItemTextDelegate(this);
    ui->treeView->setItemDelegateForColumn(C::Index, text);
    ui->treeView->setItemDelegateForColumn(C::Title, text);
    auto *number = new ItemNumberDelegate(0, 999999.99, 0.05, 2, this);
    for (int column : {C::Quantity, C::UnitPrice, C::Profit, C::Discount})
        ui->treeView->setItemDelegateForColumn(column, number);
    ui->treeView->setItemDelegateForColumn(C::Unit, new ItemComboboxDelegate(this));
    connect(model, &QAbstractItemModel::dataChanged, this, &formBudget::onModelDataChanged);
    connect(model, &QAbstractItemModel::rowsInserted, this, &formBudget::onLinesChanged);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &formBudget::onLinesChanged);
}

void formBudget::setupConnections()
{
    connect(ui->buttoMachinary, &QToolButton::released, this,
            &formBudget::on_buttonMachinery_released);
    connect(ui->editClientCode, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        const QString name = ui->editClientCode->itemData(index, Qt::UserRole).toString();
        if (!name.isEmpty())
            ui->editClientName->setText(name);
    });
}

void formBudget::loadClients()
{
    QVector<QPair<QString, QString>> rows;
    QStringList names;
    for (const ThirdDAO::Data &c : ThirdDAO::getClients()) {
        rows.append({c.clientCode.isEmpty() ? c.cif : c.clientCode, c.name});
        names << c.name;
    }
    setTwoColumnList(ui->editClientCode, rows, 110, 240, names);
}

void formBudget::initializeDocument()
{
    if (utils.isConnected())
        ui->editCode->setText(
            QString("(PRO%1)").arg(utils.getLastDocumentId("SALEPROPOSAL").toInt() + 1));
}

void formBudget::focusInEvent(QFocusEvent *event)
{
    qDebug() << "formBudget focus in";
    formBase::focusInEvent(event);
}

void formBudget::focusOutEvent(QFocusEvent *event)
{
    qDebug() << "formBudget focus out";
    formBase::focusOutEvent(event);
}

void formBudget::newDocument() {}

bool formBudget::needsave()
{
    return needsSave;
}

void formBudget::setEditMode(bool mode)
{
    formBase::setEditMode(mode);
}

void formBudget::closeDocument()
{
    needsSave = false;
    deleteLater();
}

void formBudget::onAnyChange()
{
    if (!m_loading)
        needsSave = true;
}

void formBudget::updateMargin()
{
    const double margin = m_price != 0 ? (m_price - m_cost) / m_price * 100 : 0.0;
    const QSignalBlocker block(ui->editProfit);
    ui->editProfit->setText(Money::percent(margin));
}

void formBudget::on_tabWidget_currentChanged(int index)
{
    ui->ToolbarLines->setVisible(index == 1);
}

void formBudget::insertRow()
{
    ui->treeView->insertRow();
}

void formBudget::insertChild()
{
    ui->treeView->insertChild();
}

void formBudget::removeRow()
{
    ui->treeView->removeRow();
}

void formBudget::insertRowWithType(const QString &type)
{
    const QModelIndex cur = ui->treeView->currentIndex();
    const int row = cur.row() + 1;
    const QModelIndex parent = cur.parent();
    if (model->insertRows(row, 1, parent))
        model->setData(model->index(row, C::Type, parent), type, Qt::EditRole);
}

void formBudget::on_buttonInsertRow_released()
{
    insertRow();
}

void formBudget::on_buttonInsertChild_released()
{
    insertChild();
}

void formBudget::on_buttonRemoveRow_released()
{
    removeRow();
}

void formBudget::on_buttonMaterials_released()
{
    insertRowWithType("MT");
}

void formBudget::on_buttonMachinery_released()
{
    insertRowWithType("MQ");
}

void formBudget::on_buttonManpower_released()
{
    insertRowWithType("MO");
}

void formBudget::on_buttonPercent_released()
{
    insertRowWithType("OT");
}

void formBudget::setCellText(QString text, QModelIndex index, int column)
{
    model->setData(index.sibling(index.row(), column), QVariant(text), Qt::EditRole);
}

void formBudget::setLineType(QString type, QModelIndex index)
{
    setCellText(type, index, C::Type);
}

void formBudget::onModelDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    if (!m_loading && topLeft == bottomRight && topLeft.column() == C::Code) {
        const QString code = topLeft.data(Qt::DisplayRole).toString();
        qDebug() << code;
        if (!code.isEmpty())
            InsertElement(code, topLeft);
    }
    onLinesChanged();
}

void formBudget::onLinesChanged()
{
    if (m_loading)
        return;
    needsSave = true;
    updateTotals();
}

void formBudget::InsertElement(QString code, QModelIndex index)
{
    if (m_expanding.contains(code)) {
        qDebug().noquote() << "Composición circular: se detiene en" << code << "dentro de"
                           << m_expanding.join(" > ");
        return;
    }
    ElementDAO::ElementData data;
    if (!ElementDAO::read(code, data)) {
        qDebug() << "Failed to read element:" << code;
        return;
    }
    const QPersistentModelIndex row(index.sibling(index.row(), 0));
    setCellText(data.title, row, C::Title);
    setCellText(data.description, row, C::Description);
    setCellText(data.unitId, row, C::Unit);
    if (data.type != ElementClasses::Composed) {
        setCellText(Money::exact(data.purchasePrice), row, C::UnitPrice);
    } else {
        // The parts replace whatever an earlier code had put under the row.
        if (model->rowCount(row) > 0)
            model->removeRows(0, model->rowCount(row), row);
        m_expanding.append(code);
        for (const ElementDAO::CompositionItem &part : ElementDAO::getComposition(code)) {
            const int at = model->rowCount(row);
            if (!model->insertRows(at, 1, row))
                break;
            const QPersistentModelIndex child(model->index(at, 0, row));
            setCellText(part.elementCode, child, C::Code);
            setCellText(Money::exact(part.amount), child, C::Quantity);
        }
        m_expanding.removeLast();
    }
    setLineType(ElementClasses::code(data.type), row);
}

void formBudget::updateTotals()
{
    m_cost = 0;
    m_price = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        m_cost += model->index(row, C::TotalPrice).data(Qt::EditRole).toDouble();
        m_price += model->index(row, C::SalePrice).data(Qt::EditRole).toDouble();
    }
    ui->editCost->setText(Money::format(m_cost));
    ui->editPrice->setText(Money::format(m_price));
    updateMargin();

    // The summary splits the lines without parts into services (manpower, subcontracted
    // work) and products (the rest).
    double sale[2] = {0, 0};
    double cost[2] = {0, 0};
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex line = model->index(row, 0, parent);
            if (model->rowCount(line) > 0) {
                walk(line);
                continue;
            }
            const QString type = line.sibling(row, C::Type).data(Qt::EditRole).toString();
            const int kind = (type == "MO" || type == "SC") ? 1 : 0;
            sale[kind] += line.sibling(row, C::SalePrice).data(Qt::EditRole).toDouble();
            cost[kind] += line.sibling(row, C::TotalPrice).data(Qt::EditRole).toDouble();
        }
    };
    walk(QModelIndex());
    const struct
    {
        QLineEdit *sale, *cost, *margin;
        double s, c;
    } rows[] = {
        {ui->editSumProductsSale, ui->editSumProductsCost, ui->editSumProductsMargin, sale[0],
         cost[0]},
        {ui->editSumServicesSale, ui->editSumServicesCost, ui->editSumServicesMargin, sale[1],
         cost[1]},
        {ui->editSumTotalSale, ui->editSumTotalCost, ui->editSumTotalMargin, sale[0] + sale[1],
         cost[0] + cost[1]},
    };
    for (const auto &r : rows) {
        r.sale->setText(Money::format(r.s));
        r.cost->setText(Money::format(r.c));
        r.margin->setText(Money::format(r.s - r.c));
    }
}

void formBudget::on_buttonValidate_released()
{
    code = ui->editCode->text();
    setWindowTitle(code);
    setTabTitle(code);
}

void formBudget::on_buttonSave_released()
{
    save();
}

bool formBudget::storeBudget(QString *problem)
{
    BudgetDAO::Data d;
    d.type = "PR";
    d.code = notNull(ui->editCode->text());
    d.title = notNull(ui->editTitle->text());
    d.version = ui->editVersion->currentText().toInt();
    d.customerCode = notNull(ui->editClientCode->currentText());
    d.customerName = notNull(ui->editClientName->text());
    d.projectCode = ui->editProjectCode->currentText();
    d.projectTitle = ui->editProjectName->text();
    d.cost = m_cost;
    d.price = m_price;
    d.tax = m_tax;
    d.state = ui->comboState->currentText();
    d.validUntil = ui->editdateValidUntill->date();
    d.deliveryDate = ui->editdateValidUntill_2->date();
    if (d.code.isEmpty()) {
        *problem = tr("El presupuesto no tiene código.");
        return false;
    }

    Transaction t(Connections::company());
    if (!t.isActive()) {
        *problem = tr("No se puede abrir la base de datos de la empresa.");
        return false;
    }
    if (isEditMode()) {
        BudgetDAO::Data stored;
        if (!BudgetDAO::readByCode(code, stored)) {
            *problem = tr("El presupuesto «%1» ya no está guardado.").arg(code);
            return false;
        }
        d.id = stored.id;
        if (!BudgetDAO::update(d) || !BudgetDAO::removeLines(code)) {
            *problem = tr("No se han podido escribir los datos del presupuesto.");
            return false;
        }
    } else {
        if (BudgetDAO::exists(d.code)) {
            *problem = tr("Ya hay un presupuesto con el código «%1».").arg(d.code);
            return false;
        }
        if (!BudgetDAO::create(d)) {
            *problem = tr("No se han podido escribir los datos del presupuesto.");
            return false;
        }
    }

    // Every line at every depth, in order; each knows its parent's position.
    int position = 0;
    bool linesOk = true;
    std::function<void(const QModelIndex &, int)> store = [&](const QModelIndex &parent,
                                                              int parentId) {
        for (int row = 0; linesOk && row < model->rowCount(parent); ++row) {
            const QModelIndex line = model->index(row, 0, parent);
            if (BudgetLines::isBlank(*model, line))
                continue;
            auto text = [&](int column) {
                return line.sibling(row, column).data(Qt::EditRole).toString();
            };
            auto number = [&](int column) {
                return line.sibling(row, column).data(Qt::EditRole).toDouble();
            };
            BudgetDAO::LineData l;
            l.id = ++position;
            l.documentCode = d.code;
            l.version = d.version;
            l.nodeIndex = text(C::Index);
            l.elementCode = text(C::Code);
            l.elementType = text(C::Type);
            l.elementIndex = parentId;
            l.elementTitle = text(C::Title);
            l.elementDescription = text(C::Description);
            l.unitAmount = number(C::Quantity);
            l.totalAmount = number(C::TotalQuantity);
            l.unit = text(C::Unit);
            l.price = number(C::UnitPrice);
            l.benefit = number(C::Profit);
            l.discount = number(C::Discount);
            l.tax = 0;
            l.print = true;
            linesOk = BudgetDAO::createLine(l);
            if (linesOk)
                store(line, l.id);
        }
    };
    store(QModelIndex(), 0);
    if (!linesOk) {
        *problem = tr("No se han podido escribir las líneas del presupuesto.");
        return false;
    }
    if (!t.commit()) {
        *problem = tr("La base de datos no ha aceptado los cambios.");
        return false;
    }
    code = d.code;
    return true;
}

void formBudget::save()
{
    QString problem;
    m_lastSaveOk = storeBudget(&problem);
    if (!m_lastSaveOk) {
        Prompts::warning(this, tr("Guardar presupuesto"),
                         tr("No se ha guardado el presupuesto. %1 Lo guardado antes no ha "
                            "cambiado.")
                             .arg(problem));
        return;
    }
    // Saved once, the budget is a stored one: later saves update it.
    setEditMode(true);
    setWindowTitle(code);
    needsSave = false;
    emit Changes::instance()->budgetsChanged();
}

void formBudget::openDocument(QString documentCode)
{
    BudgetDAO::Data d;
    if (!BudgetDAO::readByCode(documentCode, d)) {
        Prompts::warning(this, tr("Abrir presupuesto"),
                         tr("No se encuentra el presupuesto «%1».").arg(documentCode));
        return;
    }
    formBase::openDocument(documentCode);
    code = documentCode;
    m_loading = true;
    ui->editCode->setText(d.code);
    ui->editTitle->setText(d.title);
    ui->editVersion->setCurrentText(QString::number(d.version));
    ui->editClientCode->setEditText(d.customerCode);
    ui->editClientName->setText(d.customerName);
    ui->editProjectCode->setEditText(d.projectCode);
    ui->editProjectName->setText(d.projectTitle);
    m_tax = d.tax;
    if (!d.state.isEmpty())
        ui->comboState->setCurrentText(d.state);
    if (d.createdAt.isValid())
        ui->editdateCreated->setDate(d.createdAt);
    if (d.validUntil.isValid())
        ui->editdateValidUntill->setDate(d.validUntil);
    if (d.deliveryDate.isValid())
        ui->editdateValidUntill_2->setDate(d.deliveryDate);

    BudgetLines::load(*model, BudgetDAO::getLines(documentCode));
    ui->treeView->expandAll();
    setWindowTitle(code);
    m_loading = false;
    updateTotals();
    needsSave = false;
}

BudgetReport formBudget::report() const
{
    BudgetDAO::Data d;
    d.code = ui->editCode->text();
    d.title = ui->editTitle->text();
    d.version = ui->editVersion->currentText().toInt();
    d.tax = m_tax;
    d.createdAt = ui->editdateCreated->date();
    d.validUntil = ui->editdateValidUntill->date();
    BudgetReport r = BudgetReport::fromTree(*model, d);
    r.company = BudgetReport::companyParty();
    r.client = BudgetReport::clientParty(ui->editClientCode->currentText(),
                                         ui->editClientName->text());
    return r;
}

void formBudget::printReport()
{
    BudgetReportDocument document(report());
    QPrinter printer(QPrinter::HighResolution);
    BudgetReportDocument::setupPage(&printer);
    printer.setDocName(BudgetReport::fileName(document.report().code, document.report().title,
                                              QString()));
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName("budgetPrintPreview");
    preview.setWindowTitle(tr("Imprimir presupuesto %1").arg(document.report().code));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [&document](QPrinter *target) { document.print(target); });
    preview.exec();
}

bool formBudget::exportPdf()
{
    const BudgetReport r = report();
    return Prompts::saveToFile(
        this, tr("Exportar PDF"), BudgetReport::fileName(r.code, r.title, ".pdf"),
        tr("Documentos PDF (*.pdf)"), QStringLiteral(".pdf"),
        [&r](const QString &file, QString *error) {
            return BudgetReportDocument::writePdf(r, file, error);
        },
        tr("PDF guardado en «%1»."));
}

void formBudget::on_buttonPrint_released()
{
    printReport();
}

void formBudget::on_buttonExportPdf_released()
{
    exportPdf();
}
