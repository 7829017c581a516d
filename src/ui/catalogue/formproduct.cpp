/*
 * Edits one catalogue element. showElement() puts an ElementData into the widgets and element()
 * reads one back out; loading, saving, undo and recovery all rest on that pair. m_element and
 * m_storedParts hold what was read, so that values the form does not show survive a save. Changes
 * in watched fields reach markChanged(), which queues a single recordStep() for the next turn of
 * the event loop, while m_loading and m_restoring keep it quiet as the form is filled. Prices
 * follow one another through widget signals: parts to purchase price, to sale price, to price with
 * tax.
 */
#include "formproduct.h"
#include "ui_formproduct.h"

#include "core/base/money.h"
#include "core/budget/budgetcalc.h"
#include "core/budget/treemodelcomposeelement.h"
#include "core/catalogue/descriptions.h"
#include "core/catalogue/elementclass.h"
#include "core/data/picture.h"
#include "core/data/statement.h"
#include "core/recovery/recoverystates.h"
#include "ui/app/prompts.h"
#include "ui/widgets/itemdelegates.h"
#include "ui/widgets/numberedit.h"
#include "ui/workspace/documentregistry.h"

#include <QAction>
#include <QHeaderView>
#include <QTimer>
#include <QUndoStack>

namespace {
using Col = TreeModelComposeElement::Column;

double taxRate(const QString &text)
{
    return QString(text).remove(QLatin1Char('%')).toDouble();
}

// One step of the element form: the element before and after it. Pushed once made, so its
// first redo does nothing. Steps from the same field one after another are one.
class ElementStep : public QUndoCommand
{
public:
    // A step holds two whole elements, not a difference, and hands one of them to `show`. The
    // source is only compared as a pointer, never used as an object.
    ElementStep(ElementDAO::ElementData before, ElementDAO::ElementData after,
                const QObject *source, std::function<void(const ElementDAO::ElementData &)> show)
        : m_before(std::move(before))
        , m_after(std::move(after))
        , m_source(source)
        , m_show(std::move(show))
    {}

    // The stack offers a merge only between commands with the same id, and never for -1, so a step
    // without a source stays on its own.
    int id() const override { return m_source ? 1 : -1; }
    bool mergeWith(const QUndoCommand *other) override
    {
        // The cast holds because the stack calls this only for equal ids, and this is the one
        // command class pushed here. The older step keeps its own start and takes the newer end:
        // title steps from "" to "A" and from "A" to "AB" become one from "" to "AB".
        const auto *next = static_cast<const ElementStep *>(other);
        if (next->m_source != m_source)
            return false;
        m_after = next->m_after;
        return true;
    }
    void undo() override { m_show(m_before); }
    void redo() override
    {
        if (m_made)
            m_show(m_after);
        m_made = true;
    }

private:
    ElementDAO::ElementData m_before;
    ElementDAO::ElementData m_after;
    const QObject *m_source;
    std::function<void(const ElementDAO::ElementData &)> m_show;
    bool m_made = false;
};

} // namespace

// Builds the form as a new, empty element under a proposed code; a stored one is read into it
// afterwards by openDocument(). The parts model has to exist before setupHistory(), whose first
// state is taken with element(), which reads that model.
formProduct::formProduct(QString code, int mode, QWidget *parent)
    : formBase(code, mode, parent), ui(new Ui::formProduct), m_model(nullptr)
{
    ui->setupUi(this);
    fillClassLists();
    setUpNumberBoxes();
    ui->editDischargeDate->setDate(QDate::currentDate());
    ui->editUpdateDate->setDate(QDate::currentDate());

    m_model =
        new TreeModelComposeElement(TreeModelComposeElement::compositionHeaders(), QString(), this);
    ui->treeView->setModel(m_model);
    ui->treeView->setItemDelegateForColumn(Col::Code, new ItemTextPopupDelegate(this));
    ui->treeView->setItemDelegateForColumn(
        Col::Quantity,
        new ItemNumberDelegate(-ItemNumberDelegate::largest, ItemNumberDelegate::largest, this));
    connect(m_model, &QAbstractItemModel::dataChanged, this, &formProduct::on_ModelSetData);
    // Removing a row changes the cost, so it prices and marks here. A row just added has no code
    // yet and element() leaves it out, so it becomes a change only when its cells are set.
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] {
        updatePurchasePriceFromParts();
        markChanged();
    });
    // What the autosave writes at once: a part added or taken away.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &formBase::structureChanged);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &formBase::structureChanged);
    // Each column as wide as its heading and what it holds; the title takes the rest.
    const struct
    {
        int column;
        const char *sample;
    } samples[] = {{Col::Code, "DEM0101X"},           {Col::Quantity, "9.999,999"},
                   {Col::TotalQuantity, "9.999,999"}, {Col::Unit, "ud"},
                   {Col::UnitPrice, "99.999,99 €"},   {Col::Total, "99.999,99 €"}};
    for (const auto &column : samples)
        ui->treeView->fitColumn(column.column, QString::fromUtf8(column.sample));
    ui->treeView->setColumnWidth(Col::Title, 250);
    ui->treeView->header()->setSectionResizeMode(Col::Title, QHeaderView::Stretch);
    ui->treeView->header()->setStretchLastSection(false);

    ui->editCode->setText(proposeCode());
    setUnitList(ui->comboUnit);
    // A new element counts in units until told otherwise.
    const int unit = ui->comboUnit->findText(QStringLiteral("ud"));
    if (unit >= 0)
        ui->comboUnit->setCurrentIndex(unit);
    // The description is stored as plain text, so pasted formatting would be lost on saving;
    // refusing it here shows the user what will be kept.
    ui->editDescription->setAcceptRichText(false);
    connect(ui->Logo, &AvatarWidget::addClicked, this, &formProduct::chooseImage);
    // An empty logo alone does not mean that the picture was taken away: it also stands for a
    // stored picture that cannot be shown. The flag lets element() tell the two apart.
    connect(ui->Logo, &AvatarWidget::removeClicked, this, [this] {
        m_imageRemoved = true;
        markChanged();
    });
    connect(ui->toolButton, &QToolButton::clicked, this, [this] { ui->treeView->addRow(); });
    connect(ui->toolButton_5, &QToolButton::clicked, this, [this] {
        const QModelIndex current = ui->treeView->currentIndex();
        if (current.isValid())
            m_model->removeRows(current.row(), 1, current.parent());
    });
    // Watching starts after the default unit and dates are in, so they do not count as changes.
    // The history then takes the form as it stands for its clean starting point.
    watchChanges();
    setupHistory();
    needsSave = false;
}

void formProduct::setupHistory()
{
    m_history = new QUndoStack(this);
    // The limit can only be set while the stack is empty. Past 100 steps the oldest is dropped.
    m_history->setUndoLimit(100);
    auto *undo = new QAction(tr("Deshacer"), this);
    undo->setObjectName(QStringLiteral("actionUndo"));
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    auto *redo = new QAction(tr("Rehacer"), this);
    redo->setObjectName(QStringLiteral("actionRedo"));
    redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    for (QAction *a : {undo, redo}) {
        // The shortcuts answer only while the focus is inside this form, so several open elements
        // do not compete for the same keys.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        a->setEnabled(false);
        addAction(a);
    }
    connect(undo, &QAction::triggered, this, &formProduct::undo);
    connect(redo, &QAction::triggered, this, &formProduct::redo);
    connect(m_history, &QUndoStack::canUndoChanged, undo, &QAction::setEnabled);
    connect(m_history, &QUndoStack::canRedoChanged, redo, &QAction::setEnabled);
    // Undoing back to the saved step makes the stack clean and the element no longer needs saving;
    // leaving that step makes it need saving again. While the form is being loaded this signal
    // says nothing about the user's changes.
    connect(m_history, &QUndoStack::cleanChanged, this, [this](bool clean) {
        if (!m_loading)
            needsSave = !clean;
    });
    resetHistory();
}

// Makes the element as now shown the start of an empty history. Lowering m_stepPending turns a
// recordStep() already queued into a call that does nothing. Call it after the form is filled,
// since m_state is read from the widgets.
void formProduct::resetHistory()
{
    m_stepPending = false;
    m_stepSource = nullptr;
    m_history->clear();
    m_state = element();
    m_history->setClean();
}

// Turns what changed since m_state into a step. It runs from the timer or earlier, from undo(),
// redo() or showStored(); whichever comes second finds the flag down and returns.
void formProduct::recordStep()
{
    if (!m_stepPending)
        return;
    m_stepPending = false;
    ElementDAO::ElementData after = element();
    m_history->push(new ElementStep(m_state, after, m_stepSource,
                                    [this](const ElementDAO::ElementData &e) { restoreStep(e); }));
    m_stepSource = nullptr;
    m_state = std::move(after);
}

// A change still waiting for the timer becomes a step first, so it is what gets undone instead of
// being overwritten by an older state.
void formProduct::undo()
{
    recordStep();
    m_history->undo();
}

// A pending change recorded here drops the steps that could have been redone, as any new edit
// does, and redo() then has nothing to do.
void formProduct::redo()
{
    recordStep();
    m_history->redo();
}

// Shows one side of a step without recording a new one. m_state follows it, so the next change is
// measured from what is on screen now.
void formProduct::restoreStep(const ElementDAO::ElementData &e)
{
    m_restoring = true;
    showElement(e);
    m_restoring = false;
    m_stepPending = false;
    m_state = e;
    // The stack's clean mark, told after this, settles whether the element needs saving.
    needsSave = true;
}

void formProduct::chooseImage()
{
    const QString file =
        Prompts::fileName(this, {false, tr("Elegir imagen"), QString(),
                                 tr("Imágenes (*.png *.jpg *.jpeg *.bmp *.gif *.svg)")});
    if (file.isEmpty())
        return;
    QString problem;
    if (!ui->Logo->setAvatarPath(file, &problem)) {
        Prompts::warning(this, tr("Imagen del elemento"),
                         problem + QLatin1Char(' ') + tr("La imagen no ha cambiado."));
        return;
    }
    // m_imageRemoved may still be up from an earlier removal. element() looks at the shown picture
    // first, so the one just chosen wins.
    markChanged();
}

formProduct::~formProduct()
{
    // While the form is whole: a history going tells what it undoes no more.
    delete m_history;
    m_history = nullptr;
    delete ui;
}

QString formProduct::proposeCode()
{
    return ElementDAO::nextFreeCode();
}

void formProduct::setUpNumberBoxes()
{
    // Prices keep what is typed (up to 6 decimals); amounts reach a trillion euros.
    const double largest = ItemNumberDelegate::largest;
    for (NumberSpinBox *price : {ui->editPVP, ui->editPC, ui->editPV, ui->editPVIVA}) {
        price->setDecimals(Money::maxDecimals);
        price->setRange(-largest, largest);
    }
    ui->editMargin->setDecimals(4);
    // At -100 the sale price is zero; at 10000 it is 101 times the purchase price, (101 - 1) *
    // 100. A margin worked out beyond these ends is held at the nearest one by the box.
    ui->editMargin->setRange(-100, 10000);
    ui->editDiscount->setDecimals(4);
    ui->editDiscount->setRange(0, 100);
    for (NumberSpinBox *measure : {ui->editWidth, ui->editHeight, ui->editLength, ui->editWeight}) {
        measure->setDecimals(Money::maxDecimals);
        measure->setRange(0, largest);
    }
    // Only a sale price the user types works the margin back.
    connect(ui->editPV, &NumberSpinBox::edited, this, [this] { m_salePriceTyped = true; });
}

// The position of an entry is the value stored: element() saves currentIndex() as type and kind,
// and showElement() selects by them. Reordering either list would change the meaning of stored
// elements.
void formProduct::fillClassLists()
{
    // Filled before the form watches them, so no choice is announced.
    const QSignalBlocker classes(ui->comboType1);
    const QSignalBlocker kinds(ui->comboType2);
    ui->comboType1->clear();
    for (const ElementClass &c : ElementClasses::all())
        ui->comboType1->addItem(c.icon.isEmpty() ? QIcon() : QIcon(c.icon), c.label);
    ui->comboType2->clear();
    for (int kind : {ElementClasses::Service, ElementClasses::Product})
        ui->comboType2->addItem(ElementClasses::kindLabel(kind));
}

// The line edits report textEdited, which setText() does not raise. The number boxes and lists
// also report values set by code, which is why markChanged() has to check m_loading and
// m_restoring.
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
    if (m_loading || m_restoring)
        return;
    needsSave = true;
    if (!m_history)
        return;
    // What changes until the event loop turns is one step; keys typed in one field one after
    // another are merged into one (a part's change is a step of its own).
    if (m_stepPending)
        return;
    // The first signal of the turn names the source of the whole step; later ones find a step
    // pending and do not replace it.
    const QObject *source = sender() == m_model ? nullptr : sender();
    m_stepPending = true;
    m_stepSource = source;
    QTimer::singleShot(0, this, &formProduct::recordStep);
}

void formProduct::newDocument() {}

bool formProduct::needsave()
{
    return needsSave;
}

void formProduct::setEditMode(bool) {}

// From here on save() updates the element instead of creating one, so the code that identifies it
// can no longer be edited.
void formProduct::setEditMode()
{
    m_stored = true;
    ui->editCode->setReadOnly(true);
}

// Drops unsaved changes: needsSave is lowered before close(), so needsave() answers false while
// the form closes.
void formProduct::closeDocument()
{
    needsSave = false;
    close();
    deleteLater();
}

// Purchase price plus margin gives the sale price, then tax is added: 100 with a margin of 25
// gives 125, and at 21% the last box shows 151.25. Setting the sale price here does not work the
// margin back, since that needs m_salePriceTyped.
void formProduct::CalculatePrice()
{
    // A price with a margin or a tax is formed, so it is a price to the cent.
    const double pv = BudgetCalc::withPercent(ui->editPC->value(), ui->editMargin->value());
    ui->editPV->setValue(pv);
    updatePriceWithTax();
}

void formProduct::updatePriceWithTax()
{
    ui->editPVIVA->setValue(
        BudgetCalc::withPercent(ui->editPV->value(), taxRate(ui->comboIVA->currentText())));
}

void formProduct::on_editPC_valueChanged(double)
{
    CalculatePrice();
}

void formProduct::on_editMargin_valueChanged(double)
{
    CalculatePrice();
}

// The sale price is formed again from cost and margin too, before the new rate is applied to it.
void formProduct::on_comboIVA_currentIndexChanged(const QString &)
{
    CalculatePrice();
}

void formProduct::on_editPV_valueChanged(double) {}

void formProduct::on_editPV_editingFinished()
{
    // A margin typed stays what was typed: only a typed sale price gives a new margin, and the
    // sale price stays what was typed too.
    if (!m_salePriceTyped)
        return;
    // editingFinished also comes when the box merely loses the focus. Lowering the flag keeps that
    // from working out the margin a second time.
    m_salePriceTyped = false;
    const double pc = ui->editPC->value();
    // A cost of 80 and a typed price of 100 give (100 / 80 - 1) * 100 = 25. Without a cost there
    // is nothing to divide by, and the margin stays as it was.
    if (pc != 0) {
        // With its signal let through, the new margin would run CalculatePrice() and replace the
        // typed price with a rounded one: 9.999 over a cost of 3 would turn into 10.00. The tax
        // and the change mark, which that signal would have brought, are therefore called for
        // below.
        const QSignalBlocker keep(ui->editMargin);
        ui->editMargin->setValue((ui->editPV->value() / pc - 1) * 100);
    }
    updatePriceWithTax();
    markChanged();
}

void formProduct::on_editPVIVA_valueChanged(const QString &)
{
    ui->editUpdateDate->setDate(QDate::currentDate());
}

void formProduct::on_comboType2_currentIndexChanged(int index)
{
    setComposeElement(index == 0);
}

// In compose mode the purchase price cannot be typed, and the list price, the discount and the
// class are disabled with it.
void formProduct::setComposeElement(bool compose)
{
    ui->editPVP->setEnabled(!compose);
    ui->editDiscount->setEnabled(!compose);
    ui->editPC->setReadOnly(compose);
    ui->groupBox_6->setVisible(!compose);
    ui->comboType1->setEnabled(!compose);
}

// A write here comes back through on_ModelSetData() as the model announces it, so setting a code
// also fills the rest of its row.
void formProduct::setCellText(QString text, QModelIndex index, int column)
{
    m_model->setData(index.sibling(index.row(), column), QVariant(text), Qt::EditRole);
}

void formProduct::setLineType(QString type, QModelIndex index)
{
    setCellText(type, index, Col::Type);
}

// Fills a part's row with the title, unit, purchase price and class of the element with that code;
// the quantity is left alone. An empty code, the element's own code or one not found returns false
// and leaves the other cells as they are.
bool formProduct::InsertElement(QString code, QModelIndex index)
{
    if (code.isEmpty())
        return false;
    if (code == ui->editCode->text()) {
        auto tell = [this] {
            Prompts::warning(this, tr("Composición"),
                             tr("Un elemento no puede formar parte de sí mismo."));
        };
        // Typed in the part's cell: told once its editor is closed.
        if (ui->treeView->isCommitting())
            QTimer::singleShot(0, this, tell);
        else
            tell();
        return false;
    }
    ElementDAO::ElementData part;
    if (!ElementDAO::find(code, part, ElementDAO::Fields::Line))
        return false;
    setCellText(part.title, index, Col::Title);
    setCellText(part.unitId, index, Col::Unit);
    setCellText(Money::exact(part.purchasePrice), index, Col::UnitPrice);
    const QString lineType = ElementClasses::code(part.type);
    // A class without a code of its own is written as UNKNOWN, so the type cell is never blank
    // after a part is found.
    setLineType(lineType.isEmpty() ? QStringLiteral("UNKNOWN") : lineType, index);
    return true;
}

// Only a code or a quantity prices the parts again. The cells InsertElement() writes come back
// here as well, but are in other columns, so they do not start another round.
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
    // The parts' totals, each to the cent, added up.
    double pc = 0;
    for (int row = 0; row < m_model->rowCount(); ++row)
        pc += m_model->data(m_model->index(row, Col::Total), Qt::EditRole).toDouble();
    // Adding doubles leaves binary noise, as 0.1 + 0.2 does; rounding takes it off before the sum
    // is shown.
    pc = Money::roundTo(pc);
    // Only an element of the composed class takes its cost from its parts. Totals of 12.50 and
    // 7.25 put 19.75 in the box, whose signal then forms the sale price: 23.70 with a margin of
    // 20.
    if (ui->comboType1->currentIndex() == ElementClasses::Composed)
        ui->editPC->setValue(pc);
}

void formProduct::openDocument(QString documentCode)
{
    ElementDAO::ElementData e;
    if (!ElementDAO::load(documentCode, e)) {
        Prompts::warning(this, tr("Abrir elemento"),
                         tr("No se encuentra el elemento «%1».").arg(documentCode));
        return;
    }
    if (e.code.isEmpty())
        e.code = documentCode;
    // m_element and m_storedParts must be in place before resetHistory(), because element() starts
    // from the first and matches the rows against the second. When loading fails, none of this is
    // touched and m_stored keeps its value.
    m_element = e;
    code = documentCode;
    setEditMode();
    m_storedParts = e.parts;
    showElement(e);
    setWindowTitle(documentCode + " - " + e.title);
    resetHistory();
    needsSave = false;
}

// Fills every widget from `e`, for loading, undo and recovery alike. It leaves m_element alone, so
// what was read stays the base for the columns not shown.
void formProduct::showElement(const ElementDAO::ElementData &e)
{
    // The earlier value is put back at the end instead of false, so a caller that was already
    // loading stays so.
    const bool loading = m_loading;
    m_loading = true;
    ui->editCode->setText(e.code);
    m_model->removeRows(0, m_model->rowCount());
    ui->comboType1->setCurrentIndex(e.type);
    ui->comboType2->setCurrentIndex(e.kind);
    ui->editTitle->setText(e.title);
    // Written as typed; one stored as rich text earlier shows as its text.
    ui->editDescription->setPlainText(Descriptions::plain(e.description));
    QPixmap image;
    // A picture that cannot be decoded shows as an empty logo, but its bytes are still in
    // m_element and are saved again.
    if (!e.image.isEmpty() && image.loadFromData(e.image))
        ui->Logo->setAvatarPixmap(image);
    else
        ui->Logo->setAvatarPath(QString());
    // "M2" stored by an older import is the "m2" of the list.
    const int unitIndex = ui->comboUnit->findText(e.unitId, Qt::MatchFixedString);
    if (unitIndex >= 0)
        ui->comboUnit->setCurrentIndex(unitIndex);
    ui->editPVP->setValue(e.realPrice);
    ui->editDiscount->setValue(e.discount);
    ui->editPC->setValue(e.purchasePrice);
    ui->editMargin->setValue(e.benefit);
    ui->editPV->setValue(e.salePrice);
    // The rate is compared as text without its sign: 21 selects "21%", and 0 selects "Exento".
    for (int i = 0; i < ui->comboIVA->count(); ++i) {
        const QString rate = QString(ui->comboIVA->itemText(i)).remove(QLatin1Char('%'));
        if (rate == QString::number(e.tax) || (rate == "Exento" && e.tax == 0))
            ui->comboIVA->setCurrentIndex(i);
    }
    ui->checkState->setChecked(e.state);
    ui->editWeight->setValue(e.weight);
    ui->editHeight->setValue(e.height);
    ui->editWidth->setValue(e.width);
    ui->editLength->setValue(e.length);
    if (e.dateUpdate.isValid())
        ui->editUpdateDate->setDate(e.dateUpdate);

    // Selecting the kind above may already have switched this mode by its position in the list;
    // the element's class has the last word.
    setComposeElement(e.type == ElementClasses::Composed);
    // The table was emptied above, so part i lands in row i. Setting the code looks the part up
    // and brings its present title, unit and price from the catalogue; the amount comes from the
    // stored composition.
    for (int i = 0; i < e.parts.size(); ++i) {
        ui->treeView->addRow();
        const QModelIndex line = m_model->index(i, 0);
        setCellText(e.parts.at(i).elementCode, line, Col::Code);
        setCellText(Money::exact(e.parts.at(i).amount), line, Col::Quantity);
    }
    // A blank row for the next part. element() skips it because it has no code.
    ui->treeView->addRow();
    // The parts priced the purchase price again, and with it the sale price: the prices stay
    // as `e` has them (a sale price typed over the formed one included).
    {
        const QSignalBlocker pc(ui->editPC), margin(ui->editMargin), pv(ui->editPV);
        ui->editPC->setValue(e.purchasePrice);
        ui->editMargin->setValue(e.benefit);
        ui->editPV->setValue(e.salePrice);
    }
    // The sale price was just set with its signals blocked, so the price with tax has to be asked
    // for.
    updatePriceWithTax();
    m_loading = loading;
}

QString formProduct::recoveryKind() const
{
    return QStringLiteral("elemento");
}

// Keeps both the element as read and the element as shown: the first gives back the hidden columns
// and the stored amounts, the second what the user had typed.
QByteArray formProduct::recoveryState()
{
    ElementDAO::ElementData read = m_element;
    read.parts = m_storedParts;
    return Recovery::encode(Recovery::ElementState{m_stored, read, element()});
}

// A state that cannot be decoded returns false before anything is touched. The parts read and
// m_imageRemoved are set before resetHistory(), since the first state it takes through element()
// depends on both.
bool formProduct::restoreRecoveryState(const QByteArray &state)
{
    Recovery::ElementState s;
    if (!Recovery::decode(state, &s))
        return false;
    m_element = s.read;
    m_storedParts = s.read.parts;
    if (s.stored) {
        code = s.read.code;
        setEditMode();
    } else {
        // Never stored: the code can still be edited and save() will create the element.
        m_stored = false;
        code.clear();
        ui->editCode->setReadOnly(false);
    }
    showElement(s.shown);
    // A picture taken away stays away.
    m_imageRemoved = s.shown.image.isEmpty() && !s.read.image.isEmpty();
    const QString title = s.stored ? s.read.code + " - " + s.shown.title : tr("Nuevo elemento");
    setWindowTitle(title);
    setTabTitle(title);
    resetHistory();
    // Recovered, not saved: undoing every change still leaves it to save.
    m_history->resetClean();
    needsSave = true;
    return true;
}

// Loads the original in full and then cuts the tie to it, so columns the form does not show are
// copied too. With m_stored down, save() creates a new element and the original is not written.
void formProduct::openCopy(const QString &original)
{
    openDocument(original);
    // openDocument() has already told the user when the original was not found; the form then
    // stays a new element.
    if (!m_stored)
        return;
    m_stored = false;
    code.clear();
    ui->editCode->setReadOnly(false);
    ui->editCode->setText(proposeCode());
    setWindowTitle(tr("Nuevo elemento"));
    // Not stored under its new code: undoing every change still leaves it to save.
    m_history->resetClean();
    needsSave = true;
}

ElementDAO::ElementData formProduct::element() const
{
    // The columns the form does not show keep what was read.
    ElementDAO::ElementData e = m_element;
    e.code = ui->editCode->text().trimmed();
    e.type = ui->comboType1->currentIndex();
    e.kind = ui->comboType2->currentIndex();
    e.title = notNull(ui->editTitle->text());
    e.description = ui->editDescription->toPlainText();
    // A picture chosen now is stored as it was read; one taken away goes; otherwise the stored
    // one stays, even one this program cannot show.
    if (!ui->Logo->avatarImage().isNull())
        e.image = encodePicture(ui->Logo->avatarImage());
    else if (m_imageRemoved)
        e.image.clear();
    e.unitId = ui->comboUnit->currentText();
    e.dateUpdate = ui->editUpdateDate->date();
    e.realPrice = ui->editPVP->value();
    e.discount = ui->editDiscount->value();
    e.purchasePrice = ui->editPC->value();
    e.benefit = ui->editMargin->value();
    // "Exento" is stored as a rate of 0, which opens as "Exento" again.
    e.tax = taxRate(ui->comboIVA->currentText());
    e.salePrice = ui->editPV->value();
    e.state = ui->checkState->isChecked();
    e.weight = ui->editWeight->value();
    e.height = ui->editHeight->value();
    e.width = ui->editWidth->value();
    e.length = ui->editLength->value();
    // The composition is stored as shown.
    e.parts.clear();
    // Each stored part answers for one row only. With the same code and amount stored twice at
    // different rates, the first row takes the first rate and the second row the other.
    QVector<bool> taken(m_storedParts.size(), false);
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QString part = m_model->data(m_model->index(row, Col::Code), Qt::EditRole).toString();
        if (part.isEmpty())
            continue;
        ElementDAO::CompositionItem item(
            part, m_model->data(m_model->index(row, Col::Quantity), Qt::EditRole).toDouble());
        // A row with a new code or a changed amount finds no match, and keeps the amount shown and
        // the rate a new CompositionItem starts with.
        for (int i = 0; i < m_storedParts.size(); ++i) {
            const ElementDAO::CompositionItem &stored = m_storedParts.at(i);
            // Unchanged as shown: the stored amount as it was, and its rate.
            if (!taken.at(i) && stored.elementCode == item.elementCode &&
                Money::exact(stored.amount) == Money::exact(item.amount)) {
                item.amount = stored.amount;
                item.rate = stored.rate;
                taken[i] = true;
                break;
            }
        }
        e.parts.append(item);
    }
    return e;
}

// Ends in one of three ways: a conflict goes to resolveConflict(), another failure is told and the
// form stays unsaved, and success goes to showStored(). The result is left in m_lastSaveOk, as
// nothing is returned.
void formProduct::save()
{
    QString problem;
    ElementDAO::ElementData e = element();
    Revisions::Conflict conflict;
    int revision = 0;
    m_lastSaveOk = ElementDAO::save(e, !m_stored, &problem, &conflict, &revision);
    if (!m_lastSaveOk && conflict.found) {
        resolveConflict(conflict);
        return;
    }
    if (!m_lastSaveOk) {
        Prompts::warning(this, tr("Guardar elemento"),
                         tr("No se ha guardado el elemento. %1").arg(problem));
        return;
    }
    showStored(e, revision);
}

// Makes the form the editor of what was just written. The new revision goes into m_element, from
// which element() starts, so the next save carries it instead of the one first read.
void formProduct::showStored(ElementDAO::ElementData saved, int revision)
{
    saved.revision = revision;
    m_element = saved;
    code = saved.code;
    // The saved code can differ from the box: element() trims it, and a copy made after a conflict
    // has a new one.
    if (ui->editCode->text() != code) {
        const QSignalBlocker quiet(ui->editCode);
        ui->editCode->setText(code);
    }
    setEditMode();
    // A change still pending is already part of what was saved. Recorded after setClean() it would
    // make the element look unsaved again.
    recordStep();
    m_history->setClean();
    needsSave = false;
    const QString title = code + " - " + ui->editTitle->text();
    showSaved(title, tr("Elemento «%1» guardado.").arg(title));
}

// Open shows the stored element in another tab and leaves this one with its changes unsaved; Save
// writes them as a new element; any other answer changes nothing. m_lastSaveOk stays false unless
// the copy is written.
void formProduct::resolveConflict(const Revisions::Conflict &conflict)
{
    const QMessageBox::StandardButton answer =
        Prompts::askOverConflict(this, tr("Guardar elemento"), ElementDAO::conflictText(conflict));
    if (answer == QMessageBox::Open) {
        if (DocumentRegistry *documents = DocumentRegistry::of(this))
            documents->openNew(DocumentKinds::element, code);
        return;
    }
    if (answer != QMessageBox::Save)
        return;
    // These changes under the next free code; the tab is that element from now on.
    ElementDAO::ElementData copy = element();
    copy.code = ElementDAO::nextFreeCode();
    QString problem;
    int revision = 0;
    // Without a free code nothing is written, and the warning goes out with no reason after it.
    m_lastSaveOk =
        !copy.code.isEmpty() && ElementDAO::save(copy, true, &problem, nullptr, &revision);
    if (!m_lastSaveOk) {
        Prompts::warning(this, tr("Guardar elemento"),
                         tr("No se ha guardado la copia. %1").arg(problem));
        return;
    }
    // This sets `code` to that of the copy, so the message below names the new element.
    showStored(copy, revision);
    Prompts::information(this, tr("Guardar elemento"),
                         tr("Sus cambios se han guardado como el elemento «%1».").arg(code));
}

void formProduct::on_buttonSave_clicked()
{
    save();
}
