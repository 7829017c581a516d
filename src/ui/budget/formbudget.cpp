/*
 * Shows one budget in a tab and lets the user edit, price, save, print and certify it. The lines
 * live in a TreeModel shared by the tree, the measurement sheet, the resources tab and the undo
 * history, while the header lives in the form's fields over m_record, the header as last read. A
 * change in the lines reaches onLinesChanged, which marks the budget unsaved and refreshes the
 * totals; a change in a header field reaches onAnyChange. Saving gathers both through header() and
 * document(), and storedAs then makes what was written the new starting point. m_loading and
 * m_writingExpansion silence these reactions while the program itself is writing, and m_locked
 * blocks changes to the lines once certifications exist.
 */
#include "formbudget.h"
#include "ui_formbudget.h"

#include "budgetsummaryview.h"
#include "core/base/money.h"
#include "core/budget/budgetcalc.h"
#include "core/budget/budgetfind.h"
#include "core/budget/budgetlines.h"
#include "core/budget/expansion.h"
#include "core/budget/lineclipboard.h"
#include "core/budget/measuremodel.h"
#include "core/budget/treeitem.h"
#include "core/budget/treemodel.h"
#include "core/catalogue/elementclass.h"
#include "core/data/budgetdao.h"
#include "core/data/cataloguesource.h"
#include "core/data/certificationdao.h"
#include "core/data/changes.h"
#include "core/data/enterprisedao.h"
#include "core/data/statement.h"
#include "core/data/thirddao.h"
#include "core/recovery/recoverystates.h"
#include "dialogadjustbudget.h"
#include "linehistory.h"
#include "measuresheet.h"
#include "resourcesview.h"
#include "ui/app/layoutmemory.h"
#include "ui/app/prompts.h"
#include "ui/billing/certificationlist.h"
#include "ui/billing/formcertification.h"
#include "ui/report/budgetreportdocument.h"
#include "ui/report/dialogprintdocuments.h"
#include "ui/widgets/itemdelegates.h"
#include "ui/workspace/documentregistry.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>

namespace C = BudgetColumn;

// The order of the steps matters: setupTreeView creates the model that the resources tab and the
// history take, and setupHistory creates the actions that updateCertifications enables or
// disables. The fields get their first values before their signals are connected, so filling them
// does not count as a change. updateTotals may still raise needsSave through the cost and price
// fields, which is why it is cleared again at the very end.
formBudget::formBudget(QString code, int mode, QWidget *parent)
    : formBase(code, mode, parent), model(nullptr), ui(new Ui::formBudget)
{
    needsSave = false;
    ui->setupUi(this);
    setupTreeView();
    setupConnections();
    // What "Imprimir" and "Exportar PDF" deliver: the documents last chosen for the company.
    m_selection = DialogPrintDocuments::remembered();
    setupContractSummary();

    // This code is a proposal and reserves nothing: save() may store the budget under the next
    // free one.
    ui->editCode->setText(BudgetDAO::proposeCode());
    ui->editdateCreated->setDate(QDate::currentDate());
    ui->editdateUpdate->setDate(QDate::currentDate());
    ui->editdateValidUntill_2->setDate(QDate::currentDate());
    ui->editdateValidUntill->setDate(QDate::currentDate().addDays(30));
    loadClients();

    connect(ui->editTitle, &QLineEdit::textChanged, this, &formBudget::onAnyChange);
    connect(ui->comboState, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &formBudget::onAnyChange);
    connect(ui->comboState, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &formBudget::onStateChanged);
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
    connect(ui->editIndirectCosts, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &formBudget::onIndirectCostsChanged);
    // The day of the acceptance beside the state.
    {
        // The combo's cell is read before the combo is taken out, since the grid no longer knows
        // its position afterwards. The container holding the combo and the label then goes into
        // that same cell, with the same spans.
        int row = 0, column = 0, rows = 0, columns = 0;
        ui->gridHeader->getItemPosition(ui->gridHeader->indexOf(ui->comboState), &row, &column,
                                        &rows, &columns);
        ui->gridHeader->removeWidget(ui->comboState);
        auto *state = new QWidget(ui->frameInfo);
        auto *line = new QHBoxLayout(state);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(ui->comboState);
        m_acceptedLabel = new QLabel(state);
        m_acceptedLabel->setObjectName(QStringLiteral("labelAcceptedAt"));
        line->addWidget(m_acceptedLabel);
        ui->gridHeader->addWidget(state, row, column, rows, columns);
    }
    m_lockedNotice = new QLabel(
        tr("El presupuesto tiene certificaciones: sus líneas no se pueden cambiar"), this);
    m_lockedNotice->setObjectName(QStringLiteral("labelLinesLocked"));
    m_lockedNotice->setStyleSheet(QStringLiteral("color: #b04000; font-weight: bold;"));
    m_lockedNotice->hide();
    ui->tabBudget->layout()->addWidget(m_lockedNotice);
    // The basic resources the lines need, worked out while the tab shows.
    m_resources = new ResourcesView(model, this);
    m_resources->setObjectName(QStringLiteral("tabResources"));
    // The heading is a function and not a fixed value, so a resources report takes the code and
    // title as they stand in the fields when it is asked for.
    m_resources->setHeading([this] {
        ResourcesReportDocument::Report r;
        r.code = ui->editCode->text();
        r.title = ui->editTitle->text();
        r.company = EnterpriseDAO::ownParty();
        return r;
    });
    ui->tabWidget->addTab(m_resources, tr("Recursos"));
    m_certificationsTab = new QWidget;
    m_certificationsTab->setObjectName(QStringLiteral("tabCertifications"));
    auto *certLayout = new QVBoxLayout(m_certificationsTab);
    m_certifications = new CertificationList(m_certificationsTab);
    certLayout->addWidget(m_certifications);
    ui->tabWidget->addTab(m_certificationsTab, tr("Certificaciones"));
    connect(m_certifications, &CertificationList::newRequested, this,
            &formBudget::newCertification);
    connect(m_certifications, &CertificationList::openRequested, this,
            &formBudget::openCertification);
    // A certification saved or removed elsewhere locks or frees the lines.
    connect(Changes::instance(), &Changes::budgetsChanged, this, [this] {
        // A budget not yet stored has no certifications to look for, and during a load m_record
        // and the code may not belong together yet; whoever loads calls updateCertifications
        // afterwards.
        if (isEditMode() && !m_loading)
            updateCertifications();
    });
    // The history is reset after the totals are worked out, so nothing done while building the
    // form can be undone by the user.
    setupHistory();
    showAcceptance();
    updateCertifications();
    updateTotals();
    m_history->reset();
    needsSave = false;
}

QString formBudget::acceptedState()
{
    return tr("Aceptado");
}

// Keeps the acceptance day in step with the state. Accepting sets today's date when there is none,
// so a budget that already has a day keeps it; any other state clears it, and accepting again
// later takes the new day. With certifications the state cannot leave accepted: the combo is put
// back and the day is left untouched.
void formBudget::onStateChanged()
{
    if (m_loading)
        return;
    const bool accepted = ui->comboState->currentText() == acceptedState();
    if (!accepted && m_certificationCount > 0) {
        {
            // Silenced because putting the state back would otherwise call this slot and
            // onAnyChange again from within the refusal. The inner braces end the silence before
            // the warning opens.
            const QSignalBlocker quiet(ui->comboState);
            ui->comboState->setCurrentText(acceptedState());
        }
        Prompts::warning(this, tr("Estado del presupuesto"),
                         tr("El presupuesto tiene certificaciones: sigue aceptado. Para "
                            "corregir lo certificado, haga una certificación posterior."));
        return;
    }
    if (accepted && !m_acceptedAt.isValid())
        m_acceptedAt = QDate::currentDate();
    else if (!accepted)
        m_acceptedAt = QDate();
    showAcceptance();
}

void formBudget::showAcceptance()
{
    m_acceptedLabel->setText(m_acceptedAt.isValid()
                                 ? tr("Aceptado el %1").arg(m_acceptedAt.toString("dd/MM/yyyy"))
                                 : QString());
    m_acceptedLabel->setVisible(m_acceptedAt.isValid());
}

bool formBudget::resourcesInFront() const
{
    return ui->tabWidget->currentWidget() == m_resources;
}

bool formBudget::certificationsShown() const
{
    return ui->tabWidget->isTabVisible(ui->tabWidget->indexOf(m_certificationsTab));
}

// Works out again, from the stored certifications, what the form allows. The tab depends on the
// acceptance day in m_record, the stored one, and not on m_acceptedAt: a budget just accepted on
// screen gets its certifications tab after it is saved. One certification is enough to lock the
// lines. Call it after m_record, code and the edit mode are set, since it reads all three.
void formBudget::updateCertifications()
{
    const bool stored = isEditMode() && !code.isEmpty();
    const bool shown = stored && m_record.acceptedAt.isValid();
    // A negative count is taken as zero, so it leaves the lines unlocked.
    m_certificationCount = stored ? qMax(0, CertificationDAO::count(code)) : 0;
    ui->tabWidget->setTabVisible(ui->tabWidget->indexOf(m_certificationsTab), shown);
    m_certifications->setBudget(shown ? code : QString());
    m_locked = m_certificationCount > 0;
    // The model is made read-only as well as the controls being disabled, so the lock does not
    // rest on the toolbar alone.
    model->setReadOnly(m_locked);
    m_lockedNotice->setVisible(m_locked);
    // Undo and redo need both an unlocked budget and a step to go to. The canUndoChanged and
    // canRedoChanged handlers in setupHistory apply the same pair of conditions; keep them alike,
    // or a change in the stack would enable the action on a locked budget.
    m_undoAction->setEnabled(!m_locked && m_history->stack()->canUndo());
    m_redoAction->setEnabled(!m_locked && m_history->stack()->canRedo());
    m_cutAction->setEnabled(!m_locked);
    m_pasteAction->setEnabled(!m_locked);
    ui->ToolbarLines->setEnabled(!m_locked);
    ui->editIndirectCosts->setEnabled(!m_locked);
    m_contract->adjustButton()->setEnabled(!m_locked);
    m_sheet->setEnabled(!m_locked);
    ui->treeView->setAcceptDrops(!m_locked);
}

// Refuses while there are unsaved changes, because a certification is made over the stored budget.
// The registry is looked up before the form is created, so no form is made without a place to show
// it; a form that cannot start its certification is deleted here, as nobody else holds it yet.
void formBudget::newCertification(const QString &budgetCode)
{
    if (needsave()) {
        Prompts::warning(this, tr("Nueva certificación"),
                         tr("Guarde antes el presupuesto: se certifica lo guardado."));
        return;
    }
    DocumentRegistry *documents = DocumentRegistry::of(this);
    if (!documents)
        return;
    auto *form = new formCertification;
    if (!form->newCertification(budgetCode)) {
        delete form;
        return;
    }
    documents->place(form, form->windowTitle());
}

void formBudget::openCertification(int id)
{
    // One tab per certification.
    if (DocumentRegistry *documents = DocumentRegistry::of(this))
        documents->open(DocumentKinds::certification, QString::number(id));
}

// The history is a child of the form, so left alone it would be deleted by QObject's destructor,
// after ui and the form's own members are gone, and its last signals would reach slots that use
// them. Deleting it here also takes it off the list of children, so it is not deleted twice.
formBudget::~formBudget()
{
    // While the form is whole: a history going tells what it undoes no more.
    delete m_history;
    m_history = nullptr;
    delete ui;
}

// The model goes into the view before anything else because setModel creates the selection model
// that setupMeasureSheet connects to. The three setups at the end depend on their order too:
// setupMeasureSheet moves the tree into a splitter, and setupFind places its box by looking for
// that splitter.
void formBudget::setupTreeView()
{
    model = new TreeModel(TreeModel::budgetHeaders(), QString(), this);
    QMTreeView *view = ui->treeView;
    view->setModel(model);
    // Every line is one text line high (the model says so), which lets the view place a line
    // of a long budget without measuring those above it.
    view->setUniformRowHeights(true);
    // Wide enough for its heading and for what the column usually holds at this font: a number
    // of "1.12.3", a code, a quantity of 9.999,99 and amounts of 9.999.999,99 € (a chapter's
    // price is its amount); the title takes the rest.
    // The number column also holds the branch, the line's mark and its kind's icon.
    view->fitColumn(C::Index, QStringLiteral("1.12.3"), 2 * view->indentation() + 24);
    const struct
    {
        int column;
        const char *sample;
    } samples[] = {
        {C::Code, "DEM0101"},
        {C::Quantity, "9.999,99"},
        {C::TotalQuantity, "9.999,99"},
        {C::Unit, "ud"},
        {C::UnitPrice, "9.999.999,99 €"},
        {C::TotalPrice, "9.999.999,99 €"},
        {C::Profit, "100,00 %"},
        {C::Discount, "100,00 %"},
        {C::SalePrice, "9.999.999,99 €"},
        {C::Margin, "99.999,99 €"},
        {C::Type, "OT"},
        {C::Print, "Sí"},
    };
    // The samples are read as UTF-8 because "€" and "í" take more than one byte; read as Latin-1
    // they would turn into extra characters and the columns would come out too wide.
    for (const auto &column : samples)
        view->fitColumn(column.column, QString::fromUtf8(column.sample));
    view->setColumnWidth(C::Title, 260);
    view->setColumnWidth(C::Description, 260);
    // What a budget is read by; the other columns are one click away in the column menu.
    for (int column : {C::Description, C::TotalQuantity, C::Profit, C::Discount, C::SalePrice,
                       C::Margin, C::Type, C::Print, C::SaleUnitPrice})
        view->setColumnHidden(column, true);
    view->header()->setSectionResizeMode(C::Title, QHeaderView::Stretch);
    view->header()->setStretchLastSection(false);
    // Comes after the default widths and hidden columns above, so that those defaults are not
    // applied over the layout handled here.
    LayoutMemory::keepColumns(view->header(), QStringLiteral("budget"));
    view->setCodeColumn(C::Code);
    view->setChapterColumns(C::Title, C::Quantity);
    setupDelegates();
    setupMeasureSheet();
    setupFind();
}

// Sets the editor of each column and connects the model to the form. A change of data goes through
// onModelDataChanged, because a typed code may bring lines from the catalogue; lines inserted or
// removed go straight to onLinesChanged. structureChanged is told of changes in the set of lines
// or their measurements, not of each cell edited.
void formBudget::setupDelegates()
{
    // A view does not take ownership of its column delegates, so they are created with the form as
    // owner. One text delegate serves both the number and the title columns.
    ui->treeView->setItemDelegateForColumn(C::Code, new ItemTextPopupDelegate(this));
    auto *text = new ItemTextDelegate(this);
    ui->treeView->setItemDelegateForColumn(C::Index, text);
    ui->treeView->setItemDelegateForColumn(C::Title, text);
    // Quantities may be negative (deductions); amounts reach a trillion euros either way.
    const double largest = ItemNumberDelegate::largest;
    ui->treeView->setItemDelegateForColumn(C::Quantity,
                                           new ItemQuantityDelegate(-largest, largest, this));
    ui->treeView->setItemDelegateForColumn(C::UnitPrice,
                                           new ItemNumberDelegate(-largest, largest, this));
    ui->treeView->setItemDelegateForColumn(C::Profit, new ItemNumberDelegate(-100, 10000, this));
    ui->treeView->setItemDelegateForColumn(C::Discount, new ItemNumberDelegate(-100, 100, this));
    ui->treeView->setItemDelegateForColumn(C::Unit, new ItemComboboxDelegate(this));
    connect(model, &QAbstractItemModel::dataChanged, this, &formBudget::onModelDataChanged);
    connect(model, &QAbstractItemModel::rowsInserted, this, &formBudget::onLinesChanged);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &formBudget::onLinesChanged);
    // A sheet's change that moves no figure (a comment) is a change of the budget too.
    connect(model, &TreeModel::measuresChanged, this, &formBudget::onLinesChanged);
    // What the autosave writes at once.
    connect(model, &QAbstractItemModel::rowsInserted, this, &formBase::structureChanged);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &formBase::structureChanged);
    connect(model, &QAbstractItemModel::rowsMoved, this, &formBase::structureChanged);
    connect(model, &QAbstractItemModel::modelReset, this, &formBase::structureChanged);
    connect(model, &TreeModel::measuresChanged, this, &formBase::structureChanged);
}

void formBudget::setupMeasureSheet()
{
    // The sheet of the current line under the tree, hidden for chapters.
    auto *layout = ui->tabBudget->layout();
    // The tree's position is read before it leaves the layout, so the splitter can take exactly
    // that place.
    const int at = layout->indexOf(ui->treeView);
    auto *splitter = new QSplitter(Qt::Vertical, ui->tabBudget);
    splitter->setObjectName(QStringLiteral("splitterMeasures"));
    layout->removeWidget(ui->treeView);
    splitter->addWidget(ui->treeView);
    m_sheet = new MeasureSheet(splitter);
    splitter->addWidget(m_sheet);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
    // A handful of rows in sight from the start; the user drags the rest.
    m_sheet->setMinimumHeight(150);
    splitter->setSizes({600, 260});
    // insertWidget belongs to QBoxLayout, and the cast is not checked at run time: the layout of
    // this tab in the .ui file has to stay a vertical or horizontal box. setupFind relies on the
    // same.
    static_cast<QBoxLayout *>(layout)->insertWidget(at, splitter, 1);
    m_sheet->hide();
    // Connected to the current line and not to the selection, so the sheet follows the keyboard
    // cursor even when several lines are selected.
    connect(ui->treeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { showSheetOf(current); });
}

void formBudget::setupFind()
{
    m_find = new QLineEdit(ui->tabBudget);
    m_find->setObjectName(QStringLiteral("findBox"));
    m_find->setPlaceholderText(tr("Buscar en el presupuesto (Ctrl+F; F3 siguiente, Mayús+F3 "
                                  "anterior)"));
    m_find->setToolTip(tr("Las líneas cuyo código, resumen o texto tienen todas las palabras "
                          "escritas, sin distinguir mayúsculas ni acentos"));
    m_find->setClearButtonEnabled(true);
    auto *layout = static_cast<QBoxLayout *>(ui->tabBudget->layout());
    // By now the tree's parent is the splitter made in setupMeasureSheet, so the box lands just
    // above the tree and its sheet.
    layout->insertWidget(layout->indexOf(ui->treeView->parentWidget()), m_find);
    connect(m_find, &QLineEdit::textChanged, this, [this] {
        // From the current line on: it stays when it matches.
        const QVector<QModelIndex> found = BudgetFind::matches(model, m_find->text());
        // Two indexes are equal only if their columns are equal too, so the current cell is taken
        // to column 0 before it is looked for among the matches. Without that, a cursor in the
        // title column would jump away from a line that matches.
        const QModelIndex current = ui->treeView->currentIndex().siblingAtColumn(0);
        if (!found.contains(current)) {
            // A negative result means there is nowhere to go; the current line then stays as it
            // was.
            const int next = BudgetFind::step(found, current, false);
            if (next >= 0)
                goToLine(found.at(next));
        }
    });
    connect(m_find, &QLineEdit::returnPressed, this, [this] { findNext(); });
    auto *find = new QShortcut(QKeySequence::Find, this);
    // The shortcut answers only while the focus is inside this form, so the same keys in another
    // budget tab of the window neither act here nor become ambiguous.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        m_find->setFocus(Qt::ShortcutFocusReason);
        m_find->selectAll();
    });
    auto *next = new QShortcut(QKeySequence(Qt::Key_F3), this);
    next->setContext(Qt::WidgetWithChildrenShortcut);
    connect(next, &QShortcut::activated, this, [this] { findNext(false); });
    auto *previous = new QShortcut(QKeySequence(Qt::SHIFT + Qt::Key_F3), this);
    previous->setContext(Qt::WidgetWithChildrenShortcut);
    connect(previous, &QShortcut::activated, this, [this] { findNext(true); });
}

// Goes to the next or previous match from the current line and tells whether there was one. The
// matches are worked out anew at each call, so lines edited since the last search are taken as
// they are now.
bool formBudget::findNext(bool backwards)
{
    const QVector<QModelIndex> found = BudgetFind::matches(model, m_find->text());
    const int at = BudgetFind::step(found, ui->treeView->currentIndex(), backwards);
    if (at < 0)
        return false;
    goToLine(found.at(at));
    return true;
}

// Opens the chapters above the line first, because a line inside a closed chapter cannot be
// scrolled to. Making it current also brings up its measurement sheet through currentChanged; the
// selection is then widened to the whole row.
void formBudget::goToLine(const QModelIndex &line)
{
    for (QModelIndex up = line.parent(); up.isValid(); up = up.parent())
        ui->treeView->expand(up);
    ui->treeView->setCurrentIndex(line);
    ui->treeView->selectionModel()->select(line, QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
    ui->treeView->scrollTo(line);
}

// setLine both hands the line to the sheet and tells whether that line has one to show, and the
// answer decides the sheet's visibility.
void formBudget::showSheetOf(const QModelIndex &line)
{
    m_sheet->setVisible(m_sheet->setLine(model, line));
}

void formBudget::setupContractSummary()
{
    // Under the split into products and services, the way to the contract price.
    // In a scroll area: the tab asks no more height of the window than it did.
    auto *scroll = new QScrollArea(ui->tabSumary);
    scroll->setObjectName(QStringLiteral("scrollContractSummary"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_contract = new BudgetSummaryView(scroll);
    scroll->setWidget(m_contract);
    auto *grid = static_cast<QGridLayout *>(ui->tabSumary->layout());
    // removeItem takes the spacer out of the grid without destroying it, so it is deleted by hand.
    // ui->verticalSpacerSum points to nothing valid from here on and must not be used again. The
    // scroll area takes row 6 across the four columns, and the spare height with it.
    grid->removeItem(ui->verticalSpacerSum);
    delete ui->verticalSpacerSum;
    grid->addWidget(scroll, 6, 0, 1, 4);
    grid->setRowStretch(6, 1);
    // Set before ratesChanged is connected, so the starting rates do not mark the budget as
    // changed.
    m_contract->setRates(m_record.generalExpenses, m_record.industrialProfit);
    connect(m_contract->adjustButton(), &QPushButton::clicked, this, &formBudget::adjustBudget);
    // The rates move no line, so the totals stay and the summary alone is redone. m_headerChanged
    // is raised because the undo history knows nothing of the rates: without it, undoing the line
    // changes would leave the budget looking saved.
    connect(m_contract, &BudgetSummaryView::ratesChanged, this, [this] {
        if (m_loading)
            return;
        needsSave = true;
        m_headerChanged = true;
        updateSummary();
    });
}

// The dialog works on a const model and hands back a plan, so cancelling leaves the lines as they
// were. A plan that changes no price is treated like a cancel and does not mark the budget as
// unsaved.
void formBudget::adjustBudget()
{
    DialogAdjustBudget dialog(*model, header(), this);
    if (dialog.exec() != QDialog::Accepted || dialog.plan().changes.isEmpty())
        return;
    // One step: every price written, then the totals once.
    BudgetAdjust::apply(*model, dialog.plan());
    needsSave = true;
    updateTotals();
    updateSummary();
}

void formBudget::chooseDocuments()
{
    DialogPrintDocuments::Action action = DialogPrintDocuments::Action::None;
    const std::optional<BudgetReport::Selection> chosen = DialogPrintDocuments::ask(this, &action);
    if (!chosen)
        return;
    // The choice is kept before looking at the action, because printReport and exportPdf build
    // their report from m_selection. It is kept too when the dialog ends with neither of the two
    // actions.
    m_selection = *chosen;
    if (action == DialogPrintDocuments::Action::Preview)
        printReport();
    else if (action == DialogPrintDocuments::Action::ExportPdf)
        exportPdf();
}

void formBudget::setupConnections()
{
    connect(ui->buttoMachinary, &QToolButton::clicked, this, &formBudget::insertMachinery);
    // activated is sent when the user picks an entry, not when the program changes the text, so
    // loading a budget does not replace its stored client name. An entry without a name leaves the
    // one already written.
    connect(ui->editClientCode, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        const QString name = ui->editClientCode->itemData(index, Qt::UserRole).toString();
        if (!name.isEmpty())
            ui->editClientName->setText(name);
    });
}

// A client without a code of its own is listed by its cif, so each row has whichever of the two is
// there.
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

// Proposes the number after the last one: a last id of 41 gives "(PRO42)". An id that is not a
// number counts as 0 and gives "(PRO1)". Without a connection the code already in the field stays.
void formBudget::initializeDocument()
{
    if (utils.isConnected())
        ui->editCode->setText(
            QString("(PRO%1)").arg(utils.getLastDocumentId("SALEPROPOSAL").toInt() + 1));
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

// needsSave is cleared first so that nothing asks about changes in a form on its way out.
// deleteLater puts off the deletion until control is back in the event loop, so a slot of this
// form that led here can finish.
void formBudget::closeDocument()
{
    needsSave = false;
    deleteLater();
}

// Two marks are kept: needsSave for the budget as a whole, and m_headerChanged for what undo
// cannot take back. The cost and price fields raise just the first, because updateTotals writes
// them after a change in the lines; if they raised the second, undoing that change would still
// leave the budget as unsaved. It relies on sender(), so it has to be reached through a signal.
void formBudget::onAnyChange()
{
    if (m_loading)
        return;
    needsSave = true;
    // The totals shown follow the lines, whose changes the history tells.
    if (sender() != ui->editCost && sender() != ui->editPrice)
        m_headerChanged = true;
}

// The margin is taken over the sale price, not over the cost: a cost of 100 and a price of 125
// give 25 / 125 = 20 %. A price of 0 gives 0 instead of a division by zero. It reads m_cost and
// m_price, not the texts on screen, which are formatted for display.
void formBudget::updateMargin()
{
    const double margin = m_price != 0 ? (m_price - m_cost) / m_price * 100 : 0.0;
    const QSignalBlocker block(ui->editProfit);
    ui->editProfit->setText(Money::percent(margin));
}

void formBudget::on_tabWidget_currentChanged(int index)
{
    // The toolbar goes with the tab at position 1. The tabs added in the constructor go at the end
    // and do not move it; a tab inserted before it would need this number changed.
    ui->ToolbarLines->setVisible(index == 1);
    // The other half of updateTotals, which leaves the summary marked as stale while its tab is
    // hidden.
    if (m_summaryStale && ui->tabWidget->widget(index) == ui->tabSumary)
        updateSummary();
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

// Adds a line of the given kind just below the current one, in the same chapter: with the cursor
// on row 3 it goes to row 4. With no current line row() is -1 and the parent is invalid, so the
// line becomes the first of the top level. The kind is written only if the model accepted the new
// row, or it would land on a line that was already there.
void formBudget::insertRowWithType(const QString &type)
{
    const QModelIndex cur = ui->treeView->currentIndex();
    const int row = cur.row() + 1;
    const QModelIndex parent = cur.parent();
    if (model->insertRows(row, 1, parent))
        model->setData(model->index(row, C::Type, parent), type, Qt::EditRole);
}

void formBudget::on_buttonInsertRow_clicked()
{
    insertRow();
}

void formBudget::on_buttonInsertChild_clicked()
{
    insertChild();
}

void formBudget::on_buttonRemoveRow_clicked()
{
    removeRow();
}

void formBudget::on_buttonMaterials_clicked()
{
    insertRowWithType("MT");
}

void formBudget::insertMachinery()
{
    insertRowWithType("MQ");
}

void formBudget::on_buttonManpower_clicked()
{
    insertRowWithType("MO");
}

void formBudget::on_buttonPercent_clicked()
{
    insertRowWithType("OT");
}

// Writes through the model as a user's edit would, so the change is announced and comes back to
// onModelDataChanged unless m_writingExpansion is set.
void formBudget::setCellText(QString text, QModelIndex index, int column)
{
    model->setData(index.sibling(index.row(), column), QVariant(text), Qt::EditRole);
}

void formBudget::setLineType(QString type, QModelIndex index)
{
    setCellText(type, index, C::Type);
}

// Tells a code typed in a line from other edits. A change of exactly one cell in the code column
// is looked up in the catalogue; a change over several cells, or made during a load, is not. While
// an expansion is being written it returns at once, or the codes written into the line would start
// lookups of their own.
void formBudget::onModelDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    if (m_writingExpansion)
        return;
    if (!m_loading && topLeft == bottomRight && topLeft.column() == C::Code) {
        const QString code = topLeft.data(Qt::DisplayRole).toString();
        if (!code.isEmpty())
            InsertElement(code, topLeft);
    }
    onLinesChanged();
}

void formBudget::onLinesChanged()
{
    // A line that became a chapter has no sheet to show; one that stopped being one has.
    if (m_sheet && !m_loading) {
        // The sheet is set again only when its visibility or its line no longer fits the current
        // one, so an ordinary edit does not disturb it. m_sheet is checked because the model's
        // signals are connected before the sheet exists.
        const QModelIndex current = ui->treeView->currentIndex();
        if (model->canHaveMeasures(current) != m_sheet->isVisible() ||
            (m_sheet->isVisible() && m_sheet->model()->line() != current.sibling(current.row(), 0)))
            showSheetOf(current);
    }
    // Placed after the sheet's check: the sheet may follow a line while an expansion is being
    // written, but the totals are not worked out for each cell of it.
    if (m_loading || m_writingExpansion)
        return;
    needsSave = true;
    updateTotals();
}

// Looks the code up and writes what it brings, now or a moment later. The hold on the history
// taken here has to be matched by one release on either path; otherwise later changes would stay
// gathered in the same step.
void formBudget::InsertElement(QString code, QModelIndex index)
{
    // The catalogue's lines for the code, written as a whole; the codes it writes into the
    // lines under it are not looked up again.
    Expansion::CatalogueSource catalogue;
    const Expansion::Line expanded = Expansion::expand(code, 0.0, catalogue);
    // The code typed and the lines it brings are one step, the question between them aside.
    m_history->hold();
    if (asksBeforeExpanding(index, expanded) && ui->treeView->isCommitting()) {
        // Typed in the code's cell: asked once its editor is closed, if the line still holds
        // the code by then.
        const QPersistentModelIndex cell(index);
        // The persistent index follows the line if rows move before the timer fires and becomes
        // invalid if the line is removed. code and expanded are copied because this function has
        // returned by then. The guard releases the history even when the line is gone or holds
        // another code and nothing is written.
        QTimer::singleShot(0, this, [this, code, cell, expanded] {
            const auto released = qScopeGuard([this] { m_history->release(); });
            if (cell.isValid() && cell.data(Qt::DisplayRole).toString() == code)
                expandInto(code, cell, expanded);
        });
        return;
    }
    const auto released = qScopeGuard([this] { m_history->release(); });
    expandInto(code, index, expanded);
}

// Three conditions have to hold: the code is known, its element is composed, and the line already
// has lines under it. A composed element on an empty line, or a simple one on a line with three,
// is written without asking. The children are counted at column 0, where the form looks for them
// throughout.
bool formBudget::asksBeforeExpanding(const QModelIndex &index,
                                     const Expansion::Line &expanded) const
{
    // A composed element brings its own lines: those the line has go only when the user says.
    return expanded.known && expanded.composed &&
           model->rowCount(index.sibling(index.row(), 0)) > 0;
}

// The condition is checked again here because the deferred path arrives later, when the line may
// have gained or lost its children. Answering no writes nothing from the catalogue: the typed code
// stays, with the lines the user had. A line without a title is named by its number in the
// question.
void formBudget::expandInto(const QString &code, const QModelIndex &index,
                            const Expansion::Line &expanded)
{
    const QModelIndex row = index.sibling(index.row(), 0);
    if (asksBeforeExpanding(index, expanded)) {
        const int below = model->rowCount(row);
        QString name = row.sibling(row.row(), C::Title).data(Qt::EditRole).toString();
        if (name.isEmpty())
            name = row.sibling(row.row(), C::Index).data(Qt::EditRole).toString();
        const QMessageBox::StandardButton answer = Prompts::ask(
            this, {QMessageBox::Question, tr("Sustituir líneas"),
                   tr("¿Sustituir las %n líneas de «%1»?", "", below).arg(name),
                   tr("«%1» es un elemento compuesto y trae sus propias líneas (%2). Si no, "
                      "la línea conserva las suyas.")
                       .arg(code)
                       .arg(expanded.parts.size()),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No});
        if (answer != QMessageBox::Yes)
            return;
    }
    // From here to the reset below, the model's signals neither look up codes nor refresh the
    // totals. There must be no early return in between: with the flag left on, later edits would
    // go unnoticed.
    m_writingExpansion = true;
    BudgetLines::writeExpansion(*model, index, expanded);
    // The catalogue's price is a direct cost: a simple unit of work takes the budget's CI.
    if (expanded.known && !expanded.composed && model->indirectCosts() != 0.0 &&
        model->isUnitOfWork(row))
        setCellText(
            Money::exact(BudgetCalc::withIndirect(expanded.line.unitPrice, model->indirectCosts())),
            row, C::UnitPrice);
    m_writingExpansion = false;
}

// Takes the totals from the model and shows them. Both members are set before either field,
// because writing a field calls updateMargin, which would otherwise mix the new cost with the old
// price. Changed texts also reach onAnyChange and may raise needsSave, so code that loads or
// builds the form has to set that mark after calling this.
void formBudget::updateTotals()
{
    // The budget's totals are its top-level lines' sums, which the model keeps as it prices.
    const TreeModel::Totals totals = model->totals();
    m_cost = totals.cost;
    m_price = totals.sale;
    ui->editCost->setText(Money::format(m_cost));
    ui->editPrice->setText(Money::format(m_price));
    updateMargin();
    // The summary walks every line: worked out when it shows, not at every keystroke.
    m_summaryStale = true;
    if (ui->tabWidget->currentWidget() == ui->tabSumary)
        updateSummary();
}

// Adds up the lines without parts alone: a chapter holding lines of 30 and 70 counts 100, where
// adding the chapter's own amount as well would give 200. The stale mark is cleared first, so
// leaving the tab and coming back does not repeat the work until the totals change again.
void formBudget::updateSummary()
{
    m_summaryStale = false;
    // The summary splits the lines without parts into services (manpower, subcontracted
    // work) and products (the rest).
    double sale[2] = {0, 0};
    double cost[2] = {0, 0};
    model->forEachLeaf([&](const TreeItem *line) {
        // Index 1 is services and index 0 products; a kind that isServiceLine does not recognise
        // falls among the products.
        const int kind = ElementClasses::isServiceLine(line->data(C::Type).toString()) ? 1 : 0;
        sale[kind] += line->number(C::SalePrice);
        cost[kind] += line->number(C::TotalPrice);
    });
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
        // This margin is an amount, not the percentage shown by updateMargin: a sale of 125 and a
        // cost of 100 show 25.
        r.margin->setText(Money::format(r.s - r.c));
    }
    m_contract->show(BudgetSummary::of(*model, header()));
}

void formBudget::on_buttonSave_clicked()
{
    save();
}

BudgetDocument formBudget::document() const
{
    BudgetDocument document;
    document.header = header();
    document.lines = BudgetLines::lines(*model);
    return document;
}

// Gathers the header to be saved. It starts from m_record so that the revision read goes back to
// the DAO, which needs it to tell whether someone else has saved in the meantime. The amounts come
// from the members and not from the formatted texts. showDocument is its counterpart: a field
// added to one is needed in the other.
BudgetDAO::Data formBudget::header() const
{
    // What the form does not edit stays as it was read.
    BudgetDAO::Data d = m_record;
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
    d.stateNumber = ui->comboState->currentIndex();
    d.acceptedAt = m_acceptedAt;
    d.createdAt = ui->editdateCreated->date();
    d.validUntil = ui->editdateValidUntill->date();
    // The field editdateValidUntill_2 holds the delivery date, whatever its name suggests; the end
    // of validity is in editdateValidUntill.
    d.deliveryDate = ui->editdateValidUntill_2->date();
    d.indirectCosts = ui->editIndirectCosts->value();
    d.measureDecimals = model->measureDecimals();
    d.generalExpenses = m_contract->generalExpenses();
    d.industrialProfit = m_contract->industrialProfit();
    return d;
}

// Carries a new CI into the prices that include it. For each unit of work without lines of its
// own, the price is taken back to its direct cost with the old percentage and raised again with
// the new one. Lines with children are entered but not written, and a childless line that is no
// unit of work keeps its price.
void formBudget::onIndirectCostsChanged(double percent)
{
    if (m_loading)
        return;
    // The old percentage is kept apart because each price has to be undone with the CI it was made
    // with. A value equal to the model's changes nothing, so prices are not rewritten for it.
    const double before = model->indirectCosts();
    if (percent == before)
        return;
    // A simple unit of work holds its price with CI: its direct cost takes the new CI. One
    // priced by its own lines takes it as the model prices it.
    std::function<void(const QModelIndex &)> reprice = [&](const QModelIndex &parent) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex row = model->index(r, 0, parent);
            if (model->rowCount(row) > 0) {
                reprice(row);
            } else if (model->isUnitOfWork(row)) {
                const QModelIndex price = row.sibling(r, C::UnitPrice);
                const double now = price.data(Qt::EditRole).toDouble();
                const double direct = BudgetCalc::directFor(now, before);
                setCellText(Money::exact(BudgetCalc::withIndirect(direct, percent)), row,
                            C::UnitPrice);
            }
        }
    };
    reprice(QModelIndex());
    model->setIndirectCosts(percent);
    needsSave = true;
    updateTotals();
}

// The short way to save, tried first by save(). It applies to a stored budget that keeps its code
// and whose lines have not changed places. False covers both "does not apply" and "could not be
// written": the reason is dropped here, because save() then goes through the full save, which
// reports its own.
bool formBudget::saveChangedLines()
{
    // A stored budget whose lines kept their places: only the lines that changed are written.
    const TreeModel::StoredChanges &changes = model->changesSinceStored();
    if (!isEditMode() || changes.places || ui->editCode->text() != code)
        return false;
    BudgetDAO::Data d = header();
    QString problem;
    if (!BudgetDAO::saveChanges(d, BudgetLines::changedRows(*model, code, d.version), &problem))
        return false;
    storedAs(d);
    return true;
}

// Tries the changed lines first and the whole budget next; m_lastSaveOk holds the outcome for
// whoever asks later. The DAO receives an empty code for a new budget and the stored code for an
// existing one. A conflict with another user's save goes to resolveConflict instead of the plain
// warning.
void formBudget::save()
{
    m_lastSaveOk = saveChangedLines();
    if (m_lastSaveOk)
        return;
    BudgetDocument d = document();
    const QString proposed = d.header.code;
    QString problem;
    // The code of a new budget is the one the program proposed when it opened: another
    // budget may have taken it since, and then this one takes the next free one.
    BudgetDAO::Conflict conflict;
    m_lastSaveOk = BudgetDAO::save(d, isEditMode() ? code : QString(), &problem, {},
                                   BudgetDAO::TakenCode::TakeNextFree, &conflict);
    if (!m_lastSaveOk && conflict.found) {
        resolveConflict(conflict);
        return;
    }
    if (!m_lastSaveOk) {
        Prompts::warning(this, tr("Guardar presupuesto"),
                         tr("No se ha guardado el presupuesto. %1 Lo guardado antes no ha "
                            "cambiado.")
                             .arg(problem));
        return;
    }
    // Read before storedAs, which turns the edit mode on and would make each budget look like an
    // old one. The notice appears when a new budget proposed as, say, 15 ended up stored as 16.
    const bool wasNew = !isEditMode();
    storedAs(d.header);
    if (wasNew && code != proposed)
        Prompts::information(this, tr("Guardar presupuesto"),
                             tr("Otro presupuesto se ha guardado antes con el código «%1»; este "
                                "se ha guardado con el código «%2».")
                                 .arg(proposed, code));
}

// Makes the form stand for what was just written. The new revision has to reach m_record, or the
// next save would be taken as one over an outdated budget. The code, the edit mode and the stored
// acceptance day are in place before updateCertifications, which decides from them whether the
// certifications tab shows.
void formBudget::storedAs(const BudgetDAO::Data &saved)
{
    // Saved once, the budget is a stored one: later saves update it, over this revision.
    m_record.revision = saved.revision;
    m_record.revisedAt = saved.revisedAt;
    m_record.revisedBy = saved.revisedBy;
    m_record.acceptedAt = saved.acceptedAt;
    code = saved.code;
    if (ui->editCode->text() != code) {
        const QSignalBlocker quiet(ui->editCode);
        ui->editCode->setText(code);
    }
    setEditMode(true);
    showStored();
    updateCertifications();
}

// Offers three ways out. Opening shows the other user's version in a new tab and leaves these
// changes here, still unsaved; saving stores them as a new budget; any other answer does nothing.
// In the first and last cases m_lastSaveOk stays false, as save() left it.
void formBudget::resolveConflict(const BudgetDAO::Conflict &conflict)
{
    // Nothing was written: what the other saved stays, and so do these changes, on screen.
    const QMessageBox::StandardButton answer = Prompts::askOverConflict(
        this, tr("Guardar presupuesto"), BudgetDAO::conflictText(conflict));
    if (answer == QMessageBox::Open) {
        if (DocumentRegistry *documents = DocumentRegistry::of(this))
            documents->openNew(DocumentKinds::budget, code);
        return;
    }
    if (answer != QMessageBox::Save)
        return;
    BudgetDocument copy = document();
    copy.header.code = BudgetDAO::proposeCode();
    // The copy is a new budget: it has its own code, no stored code to update and no earlier
    // revision to be compared with.
    copy.header.revision = 0;
    QString problem;
    m_lastSaveOk =
        BudgetDAO::save(copy, QString(), &problem, {}, BudgetDAO::TakenCode::TakeNextFree);
    if (!m_lastSaveOk) {
        Prompts::warning(this, tr("Guardar presupuesto"),
                         tr("No se ha guardado la copia. %1").arg(problem));
        return;
    }
    // This tab is the copy from now on.
    storedAs(copy.header);
    Prompts::information(this, tr("Guardar presupuesto"),
                         tr("Sus cambios se han guardado como el presupuesto «%1».").arg(code));
}

// Sets a clean starting point in the model, the history and the form. needsSave is cleared last on
// purpose: setClean can trigger the cleanChanged handler, which sets it again if m_headerChanged
// was still on.
void formBudget::showStored()
{
    model->markStored();
    m_history->setClean();
    m_headerChanged = false;
    needsSave = false;
    showSaved(recordName(), tr("Presupuesto «%1» guardado.").arg(recordName()));
}

QString formBudget::recordName() const
{
    const QString title = ui->editTitle->text().trimmed();
    return title.isEmpty() ? code : code + QLatin1Char(' ') + title;
}

// Loads before touching the form, so a budget that is not found leaves the form as it was. The
// code is set before showDocument because the window title is made from it, and
// updateCertifications waits for the m_record that showDocument fills. The marks are cleared at
// the end because showing the totals may have raised needsSave.
void formBudget::openDocument(QString documentCode)
{
    BudgetDocument document;
    if (!BudgetDAO::load(documentCode, document)) {
        Prompts::warning(this, tr("Abrir presupuesto"),
                         tr("No se encuentra el presupuesto «%1».").arg(documentCode));
        return;
    }
    formBase::openDocument(documentCode);
    code = documentCode;
    showDocument(document.header, document);
    model->markStored();
    BudgetLines::noteUnlikeRecord(*model, document.lines);
    updateCertifications();
    m_history->reset();
    m_headerChanged = false;
    needsSave = false;
}

// Fills the form from two headers that may differ: read is the one the budget was read with and
// becomes m_record, while document holds what is to be seen. They match when a stored budget is
// opened; after a recovery, document carries the unsaved changes and read keeps the revision they
// were made over.
void formBudget::showDocument(const BudgetHeader &read, const BudgetDocument &document)
{
    const BudgetDAO::Data &d = document.header;
    m_record = read;
    // While this is on, filling the fields does not mark changes, alter the acceptance day or look
    // codes up in the catalogue.
    m_loading = true;
    ui->editCode->setText(d.code);
    ui->editTitle->setText(d.title);
    ui->editVersion->setCurrentText(QString::number(d.version));
    ui->editClientCode->setEditText(d.customerCode);
    ui->editClientName->setText(d.customerName);
    ui->editProjectCode->setEditText(d.projectCode);
    ui->editProjectName->setText(d.projectTitle);
    m_tax = d.tax;
    // With m_loading on this does not reach the repricing in onIndirectCostsChanged; the stored
    // prices already include their CI and would be altered by it.
    ui->editIndirectCosts->setValue(d.indirectCosts);
    m_contract->setRates(d.generalExpenses, d.industrialProfit);
    // A budget stored as "Aprobado" reads as accepted.
    if (d.state == QLatin1String("Aprobado"))
        ui->comboState->setCurrentText(acceptedState());
    else if (!d.state.isEmpty())
        ui->comboState->setCurrentText(d.state);
    m_acceptedAt = d.acceptedAt;
    showAcceptance();
    // A date missing from the budget leaves the field with the value it had instead of giving it
    // an invalid one. The same goes for an empty state above.
    if (d.createdAt.isValid())
        ui->editdateCreated->setDate(d.createdAt);
    if (d.validUntil.isValid())
        ui->editdateValidUntill->setDate(d.validUntil);
    if (d.deliveryDate.isValid())
        ui->editdateValidUntill_2->setDate(d.deliveryDate);

    BudgetLines::load(*model, document);
    ui->treeView->expandAll();
    setWindowTitle(recordName());
    // Lowered before updateTotals, so new totals may raise needsSave here. The callers settle it
    // afterwards: openDocument clears it and restoreRecoveryState sets it.
    m_loading = false;
    updateTotals();
}

QString formBudget::recoveryKind() const
{
    return QStringLiteral("presupuesto");
}

// Keeps three things: the code the budget is stored under, empty if it was not stored yet; the
// header as read; and the document as shown, with its unsaved changes. restoreRecoveryState needs
// the three to go on as if the form had not been closed.
QByteArray formBudget::recoveryState()
{
    return Recovery::encode(
        Recovery::BudgetState{isEditMode() ? code : QString(), m_record, document()});
}

// Data that cannot be decoded returns false before anything in the form is touched. An empty
// stored code brings the budget back as a new one; otherwise it returns as a stored budget with
// changes pending.
bool formBudget::restoreRecoveryState(const QByteArray &state)
{
    Recovery::BudgetState s;
    if (!Recovery::decode(state, &s))
        return false;
    if (s.storedCode.isEmpty()) {
        formBase::setEditMode(false);
        code.clear();
    } else {
        formBase::openDocument(s.storedCode);
        code = s.storedCode;
    }
    showDocument(s.read, s.shown);
    updateCertifications();
    // Unsaved: the next save stores the whole budget, over the revision it was read at.
    m_history->reset();
    // Raised although the change may be in the lines: the history starts empty here, so its clean
    // state means "as recovered", not "as saved". Without this mark, undoing back to that point
    // would declare the budget saved.
    m_headerChanged = true;
    needsSave = true;
    return true;
}

// The report shows what is on screen, saved or not: header fields from the form, lines from the
// model, and the documents chosen in m_selection. The header starts from m_record for the data
// that are not taken from the fields here.
BudgetReport formBudget::report() const
{
    BudgetDAO::Data d = m_record;
    d.code = ui->editCode->text();
    d.title = ui->editTitle->text();
    d.version = ui->editVersion->currentText().toInt();
    d.tax = m_tax;
    d.createdAt = ui->editdateCreated->date();
    d.validUntil = ui->editdateValidUntill->date();
    d.generalExpenses = m_contract->generalExpenses();
    d.industrialProfit = m_contract->industrialProfit();
    BudgetReport r = BudgetReport::fromTree(*model, d, m_selection);
    r.company = EnterpriseDAO::ownParty();
    r.client = ThirdDAO::clientParty(ui->editClientCode->currentText(), ui->editClientName->text());
    return r;
}

void formBudget::printReport()
{
    BudgetReportDocument document(report());
    QPrinter printer(QPrinter::HighResolution);
    BudgetReportDocument::setupPage(&printer);
    printer.setDocName(
        BudgetReport::fileName(document.report().code, document.report().title, QString()));
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName("budgetPrintPreview");
    preview.setWindowTitle(tr("Imprimir presupuesto %1").arg(document.report().code));
    // The preview asks for painting again when the page or printer settings change, so the
    // document is drawn on demand onto the printer it passes. Capturing it by reference works
    // because exec() does not return until the preview closes. The report is built once, before
    // that, so repainting does not read the model again.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [&document](QPrinter *target) { document.print(target); });
    preview.exec();
}

// The "%1" in the last message is passed unfilled, because the file is chosen inside saveToFile.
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

// What is exported depends on the tab in front: the resources from theirs, the budget from any
// other. The budget's sheet always has the budget content, whatever documents were last chosen for
// printing.
bool formBudget::exportSpreadsheet(SheetExport::Format format)
{
    // The resources when their tab is in front, as printing does.
    if (resourcesInFront()) {
        const ResourcesReportDocument::Report r = m_resources->report();
        return SheetExport::save(
            this, format, SheetTable::fromResources(r.resources, r.code, r.title, r.company.name),
            ResourcesReportDocument::fileName(r, QString()));
    }
    BudgetReport r = report();
    r.content = BudgetReport::Content::Budget;
    return SheetExport::save(this, format, SheetTable::fromBudget(r),
                             BudgetReport::fileName(r.code, r.title, QString()));
}

// This button and the PDF one open the same dialog; whether the result is a preview or a file is
// chosen there.
void formBudget::on_buttonPrint_clicked()
{
    chooseDocuments();
}

void formBudget::on_buttonExportPdf_clicked()
{
    chooseDocuments();
}

// Creates the history and the actions that work on lines. Undo and redo belong to the form and
// answer with the focus anywhere in it; copy, cut and paste are added to the tree alone, so the
// same keys in a text field or in the sheet keep their own meaning.
void formBudget::setupHistory()
{
    m_history = new LineHistory(model, ui->treeView, this);
    QUndoStack *stack = m_history->stack();
    auto action = [this](const QString &text, const QString &tip, const char *icon,
                         const char *name, const QList<QKeySequence> &keys,
                         Qt::ShortcutContext context) {
        auto *a = new QAction(QIcon(QString::fromLatin1(icon)), text, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcuts(keys);
        a->setShortcutContext(context);
        a->setStatusTip(tip);
        // The tip shows the first shortcut only: redo displays Ctrl+Y although Ctrl+Shift+Z works
        // too.
        a->setToolTip(
            QStringLiteral("%1 (%2)").arg(tip, keys.value(0).toString(QKeySequence::NativeText)));
        return a;
    };
    // Undo and redo wherever the focus is in the form; a text being edited undoes its own.
    m_undoAction = action(tr("Deshacer"), tr("Deshace el último cambio de las líneas"),
                          ":/resources/icons/undo.svg", "actionUndo",
                          {QKeySequence(Qt::CTRL | Qt::Key_Z)}, Qt::WidgetWithChildrenShortcut);
    m_redoAction =
        action(tr("Rehacer"), tr("Vuelve a hacer el último cambio deshecho"),
               ":/resources/icons/redo.svg", "actionRedo",
               {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
               Qt::WidgetWithChildrenShortcut);
    addAction(m_undoAction);
    addAction(m_redoAction);
    m_undoAction->setEnabled(false);
    m_redoAction->setEnabled(false);
    connect(m_undoAction, &QAction::triggered, this, &formBudget::undo);
    connect(m_redoAction, &QAction::triggered, this, &formBudget::redo);
    connect(stack, &QUndoStack::canUndoChanged, this,
            [this](bool can) { m_undoAction->setEnabled(can && !m_locked); });
    connect(stack, &QUndoStack::canRedoChanged, this,
            [this](bool can) { m_redoAction->setEnabled(can && !m_locked); });
    // Undoing back to the saved point makes the budget saved again, unless the header changed.
    // With a new title and one edited line, undoing the line gives a clean stack, yet needsSave
    // stays true because of the title.
    connect(stack, &QUndoStack::cleanChanged, this, [this](bool clean) {
        if (!m_loading)
            needsSave = !clean || m_headerChanged;
    });
    connect(m_history, &LineHistory::restored, this, &formBudget::onLinesRestored);

    // Copy, cut and paste of lines in the tree only: the measurement sheet copies its cells.
    m_copyAction =
        action(tr("Copiar"), tr("Copia las líneas seleccionadas, con sus líneas y mediciones"),
               ":/resources/icons/copy.svg", "actionCopyLines", {QKeySequence(QKeySequence::Copy)},
               Qt::WidgetShortcut);
    m_cutAction = action(tr("Cortar"), tr("Copia las líneas seleccionadas y las quita"),
                         ":/resources/icons/delete.svg", "actionCutLines",
                         {QKeySequence(QKeySequence::Cut)}, Qt::WidgetShortcut);
    m_pasteAction = action(tr("Pegar"),
                           tr("Pega las líneas copiadas, o filas de una hoja de cálculo, tras la "
                              "línea actual o dentro de su capítulo"),
                           ":/resources/icons/duplicate.svg", "actionPasteLines",
                           {QKeySequence(QKeySequence::Paste)}, Qt::WidgetShortcut);
    for (QAction *a : {m_copyAction, m_cutAction, m_pasteAction})
        ui->treeView->addAction(a);
    connect(m_copyAction, &QAction::triggered, this, &formBudget::copyLines);
    connect(m_cutAction, &QAction::triggered, this, &formBudget::cutLines);
    connect(m_pasteAction, &QAction::triggered, this, [this] { pasteLines(); });
    ui->treeView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui->treeView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->treeView, &QWidget::customContextMenuRequested, this, &formBudget::showTreeMenu);

    // "Deshacer" and "Rehacer" at the head of the lines' toolbar.
    int at = 0;
    // The buttons take their name from the action, "actionUndo" giving "buttonUndo", and go to
    // positions 0 and 1. With a default action they follow its enabled state, so locking the
    // action is enough to lock the button.
    for (QAction *a : {m_undoAction, m_redoAction}) {
        auto *button = new QToolButton(ui->ToolbarLines);
        button->setObjectName(
            a->objectName().replace(QLatin1String("action"), QLatin1String("button")));
        button->setDefaultAction(a);
        button->setIconSize(QSize(20, 20));
        button->setAutoRaise(true);
        ui->horizontalLayoutLines->insertWidget(at++, button);
    }
}

void formBudget::showTreeMenu(const QPoint &at)
{
    QMenu menu(this);
    menu.addAction(m_copyAction);
    menu.addAction(m_cutAction);
    menu.addAction(m_pasteAction);
    menu.addSeparator();
    menu.addAction(m_undoAction);
    menu.addAction(m_redoAction);
    // For a scrolling view the requested position is relative to its viewport, not to the widget
    // with its header; mapping from the tree itself would shift the menu.
    menu.exec(ui->treeView->viewport()->mapToGlobal(at));
}

// The lock is checked here as well as in the action, so a direct call cannot change the lines of a
// certified budget either.
void formBudget::undo()
{
    if (!m_locked)
        m_history->undo();
}

void formBudget::redo()
{
    if (!m_locked)
        m_history->redo();
}

// Brings the form in line after an undo or redo. The CI is part of what the history restores, so
// the field is written from the model, silenced so that it is not taken as a new percentage and
// prices are not worked out again.
void formBudget::onLinesRestored()
{
    if (ui->editIndirectCosts->value() != model->indirectCosts()) {
        const QSignalBlocker quiet(ui->editIndirectCosts);
        ui->editIndirectCosts->setValue(model->indirectCosts());
    }
    // The stack's clean mark, told after this, settles whether the budget needs saving.
    needsSave = true;
    updateTotals();
    showSheetOf(ui->treeView->currentIndex());
}

// Lists the columns from left to right as the user sees them, without the hidden ones. Copying as
// text and pasting from a spreadsheet both use this order, so what is pasted has to match the
// columns on screen.
QVector<int> formBudget::visibleColumns() const
{
    QVector<int> columns;
    const QHeaderView *header = ui->treeView->header();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (!header->isSectionHidden(column))
            columns.append(column);
    }
    return columns;
}

// Turns the selected cells into lines, one entry each, falling back on the current line when
// nothing is selected. If a chapter and a line inside it are both selected, the chapter alone is
// returned; otherwise copying would duplicate the inner line.
QModelIndexList formBudget::selectedLines() const
{
    QModelIndexList rows;
    const QItemSelectionModel *selection = ui->treeView->selectionModel();
    for (const QModelIndex &cell : selection->selectedIndexes()) {
        const QModelIndex row = cell.sibling(cell.row(), 0);
        if (!rows.contains(row))
            rows.append(row);
    }
    if (rows.isEmpty() && ui->treeView->currentIndex().isValid()) {
        const QModelIndex current = ui->treeView->currentIndex();
        rows.append(current.sibling(current.row(), 0));
    }
    // A line under another selected one goes with it.
    auto under = [&rows](const QModelIndex &row) {
        for (QModelIndex up = row.parent(); up.isValid(); up = up.parent()) {
            if (rows.contains(up))
                return true;
        }
        return false;
    };
    QModelIndexList lines;
    for (const QModelIndex &row : rows) {
        if (!under(row))
            lines.append(row);
    }
    // In tree order: by the rows of their ancestors from the top.
    auto path = [](QModelIndex index) {
        QVector<int> p;
        for (; index.isValid(); index = index.parent())
            p.prepend(index.row());
        return p;
    };
    std::sort(lines.begin(), lines.end(),
              [&path](const QModelIndex &a, const QModelIndex &b) { return path(a) < path(b); });
    return lines;
}

// Puts the lines on the clipboard in two forms: one of the program's own, which pasteLines
// prefers, and plain text with the visible columns for other programs. In the text a chapter is
// followed by all the lines under it, one per row.
void formBudget::copyLines()
{
    const QModelIndexList rows = selectedLines();
    if (rows.isEmpty())
        return;
    QVector<BudgetLine> lines;
    QStringList text;
    const QVector<int> columns = visibleColumns();
    // Tabs and line breaks inside a cell become spaces, because in the text they separate cells
    // and rows and would break the table. It is a std::function so that it can call itself for the
    // lines below.
    std::function<void(const QModelIndex &)> addText = [&](const QModelIndex &row) {
        QStringList cells;
        for (int column : columns)
            cells << row.sibling(row.row(), column)
                         .data(Qt::DisplayRole)
                         .toString()
                         .replace(QLatin1Char('\t'), QLatin1Char(' '))
                         .replace(QLatin1Char('\n'), QLatin1Char(' '));
        text << cells.join(QLatin1Char('\t'));
        for (int r = 0; r < model->rowCount(row); ++r)
            addText(model->index(r, 0, row));
    };
    for (const QModelIndex &row : rows) {
        lines.append(BudgetLines::lineAt(*model, row));
        addText(row);
    }
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(LineClipboard::mimeType), LineClipboard::encode(lines));
    mime->setText(text.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    // The clipboard takes ownership of the data, so mime is not deleted here.
    QApplication::clipboard()->setMimeData(mime);
}

// Copies before removing, since the lines can no longer be read afterwards. The first record()
// closes whatever was typed before as its own step; the hold then keeps the removals together, and
// the last record() names them as one step, so a single undo brings them all back.
void formBudget::cutLines()
{
    if (m_locked)
        return;
    const QModelIndexList rows = selectedLines();
    if (rows.isEmpty())
        return;
    copyLines();
    m_history->record();
    m_history->hold();
    // From the last up: the rows of those before do not move.
    const QList<QPersistentModelIndex> doomed(rows.begin(), rows.end());
    // The indexes are persistent, so they stay right as rows disappear, and one whose line has
    // already gone is skipped.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
        if (it->isValid())
            model->removeRows(it->row(), 1, it->parent());
    }
    m_history->release();
    m_history->record(tr("Cortar"));
}

bool formBudget::pasteLines()
{
    return pasteLines(QApplication::clipboard()->mimeData());
}

// Returns true when lines were inserted. The program's own format is tried first because the text
// copied alongside it carries just the visible columns; the text is read when that format is
// absent or cannot be decoded.
bool formBudget::pasteLines(const QMimeData *mime)
{
    if (m_locked || !mime)
        return false;
    QVector<BudgetLine> lines;
    if (!LineClipboard::decode(mime->data(QString::fromLatin1(LineClipboard::mimeType)), &lines) &&
        mime->hasText()) {
        // A spreadsheet's rows, in the order of the visible columns; the line's number, which
        // a spreadsheet does not have, is left out when the rows are short of it.
        QVector<int> columns = visibleColumns();
        const QString text = mime->text();
        // The width is judged by the first row alone. With six visible columns starting with the
        // number, a row of five cells leaves the number out and starts at the next column; a row
        // of six is taken to include it.
        const int cells = text.section(QLatin1Char('\n'), 0, 0).count(QLatin1Char('\t')) + 1;
        if (!columns.isEmpty() && columns.first() == C::Index && cells < columns.size())
            columns.removeFirst();
        int refused = 0;
        lines = LineClipboard::fromText(text, columns, &refused);
        // The notice is shown for eight seconds in the main window's status bar. If the form is
        // inside another kind of window there is no notice, but the paste goes on.
        auto *main = qobject_cast<QMainWindow *>(window());
        if (refused > 0 && main)
            main->statusBar()->showMessage(
                tr("%n números pegados no se entienden: esas celdas se han dejado como "
                   "en una línea nueva.",
                   "", refused),
                8000);
    }
    if (lines.isEmpty())
        return false;
    // After what was typed before, a step of its own.
    m_history->record();
    // Decides where the lines go. Without a current line they go to the end of the top level; on a
    // chapter with four lines, inside it at position 4; on a plain line at row 2, beside it at
    // position 3. A line of kind "CO" counts as a chapter even while it is empty.
    const QModelIndex current = ui->treeView->currentIndex();
    QModelIndex parent;
    int position = model->rowCount();
    if (current.isValid()) {
        const QModelIndex row = current.sibling(current.row(), 0);
        const bool chapter =
            model->rowCount(row) > 0 ||
            row.sibling(row.row(), C::Type).data(Qt::EditRole).toString() == QLatin1String("CO");
        parent = chapter ? row : row.parent();
        position = chapter ? model->rowCount(row) : row.row() + 1;
    }
    QVector<TreeItem *> items;
    items.reserve(lines.size());
    for (const BudgetLine &line : lines)
        items.append(BudgetLines::itemOf(line, model->columnCount(), model->measureDecimals()));
    if (!model->insertLines(position, items, parent))
        return false;
    // Named after the insertion succeeds, so a refused paste leaves no "Pegar" step to undo.
    m_history->record(tr("Pegar"));
    const QModelIndex pasted = model->index(position, 0, parent);
    // The first line pasted is the current one.
    if (pasted.isValid())
        ui->treeView->setCurrentIndex(pasted.sibling(pasted.row(), C::Code));
    return true;
}
