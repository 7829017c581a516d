/*
 * Fills a table with the stored budgets and runs the list's commands on its current row. The
 * budget code in column 0 is the key that ties a row to the database and to the open documents:
 * commands read it through currentCode() and hand it to BudgetDAO, the document registry or the
 * BC3 export. Rows are never edited in place; reload() rebuilds them all and then looks for the
 * same code again. It runs on construction, on the update button, after a copy or a deletion, and
 * whenever Changes announces that budgets changed.
 */
#include "budgetlist.h"
#include "ui_formbaselist.h"

#include "budgetbc3.h"
#include "core/base/money.h"
#include "core/data/budgetdao.h"
#include "core/data/changes.h"
#include "core/data/connections.h"
#include "core/data/dberrors.h"
#include "formbudget.h"
#include "ui/app/layoutmemory.h"
#include "ui/app/prompts.h"
#include "ui/workspace/documentregistry.h"

#include <QAction>
#include <QHeaderView>
#include <QLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QStandardItemModel>

// The base class brings the table and five buttons in `ui`; the constructor gives them their
// budget meaning and adds the export button. The first reload() comes last, once the model has its
// headers and the table is attached to it.
FormBudgetList::FormBudgetList(FormBaseList *parent)
    : FormBaseList(parent)
    , m_model(new QStandardItemModel(this))
    , m_export(new QPushButton(QIcon(":/resources/icons/export.svg"), tr("Exportar BC3")))
{
    setObjectName("FormBudgetList");
    resize(400, 300);
    setWindowTitle(tr("Presupuestos"));
    const struct
    {
        QPushButton *button;
        const char *tip;
    } tips[] = {
        {ui->buttonNew, "Abre un presupuesto nuevo"},
        {ui->buttonEdit, "Abre el presupuesto elegido"},
        {ui->buttonClone, "Hace una copia del presupuesto elegido, con todas sus líneas, con el "
                          "próximo código libre"},
        {ui->buttonDelete, "Borra el presupuesto elegido con todas sus líneas (pregunta antes)"},
        {ui->buttonUpdate, "Vuelve a leer la lista de presupuestos"},
    };
    for (const auto &t : tips)
        t.button->setToolTip(tr(t.tip));
    m_model->setHorizontalHeaderLabels(
        {tr("Código"), tr("Título"), tr("Cliente"), tr("Precio"), tr("Estado")});
    ui->tableView->setModel(m_model);
    ui->tableView->setSortingEnabled(false);
    ui->tableView->verticalHeader()->hide();
    ui->tableView->horizontalHeader()->setStretchLastSection(true);
    // The header has its five sections only once the model is set, so this must follow setModel().
    LayoutMemory::keepColumns(ui->tableView->horizontalHeader(), QStringLiteral("budgets"));
    connect(ui->tableView, &QTableView::doubleClicked, this, &FormBudgetList::openCurrent);
    connect(ui->buttonEdit, &QPushButton::clicked, this, &FormBudgetList::openCurrent);
    connect(ui->buttonNew, &QPushButton::clicked, this, [this] {
        if (DocumentRegistry *documents = DocumentRegistry::of(this))
            documents->create(DocumentKinds::budget);
    });
    connect(ui->buttonClone, &QPushButton::clicked, this, &FormBudgetList::duplicateCurrent);
    connect(ui->buttonDelete, &QPushButton::clicked, this, &FormBudgetList::deleteCurrent);
    connect(ui->buttonUpdate, &QPushButton::clicked, this, &FormBudgetList::reload);

    m_export->setObjectName("buttonExport");
    m_export->setToolTip(tr("Guarda el presupuesto elegido como archivo BC3 (FIEBDC-3)"));
    letListButtonsShrink({m_export});
    // The export button was made without a parent; adding it to the frame's layout gives it one,
    // which then owns it.
    ui->frame_2->layout()->addWidget(m_export);
    connect(m_export, &QPushButton::clicked, this, &FormBudgetList::exportCurrent);
    auto *exportAction = new QAction(m_export->icon(), tr("Exportar BC3…"), ui->tableView);
    exportAction->setObjectName("actionExportBudget");
    connect(exportAction, &QAction::triggered, this, &FormBudgetList::exportCurrent);
    ui->tableView->addAction(exportAction);
    // With this policy Qt builds the context menu from the table's own actions, so adding the
    // action above is all the menu needs.
    ui->tableView->setContextMenuPolicy(Qt::ActionsContextMenu);

    // Changes to budgets made elsewhere reach the list through this signal, so an open list does
    // not wait for the update button.
    connect(Changes::instance(), &Changes::budgetsChanged, this, &FormBudgetList::reload);
    reload();
}

// Chooses the captions again on each resize, and calls QWidget's handler directly, bypassing the
// one of FormBaseList. At a width of 500 `all` is false whatever fits, and the five captions show
// if they fit beside a bare export icon; at 400 or less no button has text. `all` implies `most`,
// so the export caption never appears alone.
void FormBudgetList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Six buttons share the row: the five captions when they fit beside the export icon, the
    // export's own too above 560 points when all six fit.
    const int width = event->size().width();
    const QList<QPushButton *> five = {ui->buttonNew, ui->buttonEdit, ui->buttonClone,
                                       ui->buttonDelete, ui->buttonUpdate};
    const QList<QPushButton *> six = five + QList<QPushButton *>{m_export};
    const QStringList captions = listButtonCaptions();
    const QString exportCaption = tr("Exportar BC3");
    const bool all =
        width > 560 && listCaptionsFit(six, captions + QStringList{exportCaption}, width);
    // The empty string stands for the export button without its caption, so its icon is still
    // counted among the six.
    const bool most =
        all || (width > 400 && listCaptionsFit(six, captions + QStringList{QString()}, width));
    for (int i = 0; i < five.size(); ++i)
        five.at(i)->setText(most ? captions.at(i) : QString());
    m_export->setText(all ? exportCaption : QString());
}

// Both the button and the context menu end here. When the budget is not open, find() gives no
// form, the cast yields null, and exportStored() works from the stored budget alone.
void FormBudgetList::exportCurrent()
{
    const QString code = currentCode();
    if (code.isEmpty()) {
        Prompts::information(this, tr("Exportar BC3"),
                             tr("Elija en la lista el presupuesto que quiere exportar."));
        return;
    }
    // The list exports what it lists, whatever tab is in front; an open budget's unsaved
    // changes are settled first.
    if (DocumentRegistry *documents = DocumentRegistry::of(this))
        BudgetBC3::exportStored(
            window(), code,
            qobject_cast<formBudget *>(documents->find(DocumentKinds::budget, code)));
}

void FormBudgetList::reload()
{
    // Read before the rows go, because removing them also loses the current index that
    // currentCode() depends on.
    const QString current = currentCode();
    // Removing the rows keeps the header labels, which QStandardItemModel::clear() would drop as
    // well.
    m_model->removeRows(0, m_model->rowCount());
    for (const BudgetDAO::Data &d : BudgetDAO::getAll()) {
        auto *price = new QStandardItem(Money::format(d.price));
        price->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_model->appendRow({new QStandardItem(d.code), new QStandardItem(d.title),
                            new QStandardItem(d.customerName), price, new QStandardItem(d.state)});
    }
    ui->tableView->resizeColumnToContents(0);
    selectCode(current);
}

// Takes column 0 of the current row, so the answer is the same whichever cell was clicked.
QString FormBudgetList::currentCode() const
{
    const QModelIndex current = ui->tableView->currentIndex();
    return current.isValid() ? m_model->item(current.row(), 0)->text() : QString();
}

// Makes the first row with this code current. When no row has it, as after a deletion, the current
// row is left as it is.
void FormBudgetList::selectCode(const QString &code)
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->item(row, 0)->text() == code) {
            ui->tableView->setCurrentIndex(m_model->index(row, 0));
            return;
        }
    }
}

void FormBudgetList::openCurrent()
{
    const QString code = currentCode();
    DocumentRegistry *documents = DocumentRegistry::of(this);
    if (!code.isEmpty() && documents)
        documents->open(DocumentKinds::budget, code);
}

// Copies the current budget under a newly proposed code and leaves the copy selected.
void FormBudgetList::duplicateCurrent()
{
    const QString code = currentCode();
    if (code.isEmpty())
        return;
    // Earlier errors on the company connection are dropped first, so the cause added to the
    // warning belongs to this attempt. deleteCurrent() does the same.
    DatabaseErrors::forget(Connections::company());
    const QString copy = BudgetDAO::proposeCode();
    // Having no free code to propose counts as a failure too, and then no copy is attempted.
    if (copy.isEmpty() || !BudgetDAO::duplicate(code, copy)) {
        Prompts::warning(
            this, tr("Duplicar presupuesto"),
            DatabaseErrors::withCause(tr("No se ha podido duplicar el presupuesto «%1».").arg(code),
                                      Connections::company()));
        return;
    }
    // The copy has no row until the list is read again, so selecting it must come after.
    reload();
    selectCode(copy);
}

void FormBudgetList::deleteCurrent()
{
    const QString code = currentCode();
    if (code.isEmpty())
        return;
    DocumentRegistry *documents = DocumentRegistry::of(this);
    // Checked before the question, so the user is not asked to confirm a deletion that would then
    // be refused.
    if (documents && documents->find(DocumentKinds::budget, code)) {
        Prompts::warning(
            this, tr("Borrar presupuesto"),
            tr("El presupuesto «%1» está abierto. Ciérrelo antes de borrarlo.").arg(code));
        return;
    }
    // "No" is the default button, so pressing Enter by reflex deletes nothing; any answer other
    // than "Yes" also ends here.
    const QMessageBox::StandardButton answer = Prompts::ask(
        this, {QMessageBox::Question, tr("Borrar presupuesto"),
               tr("¿Borrar el presupuesto «%1» con todas sus líneas?").arg(code),
               tr("No se puede deshacer."), QMessageBox::Yes | QMessageBox::No, QMessageBox::No});
    if (answer != QMessageBox::Yes)
        return;
    DatabaseErrors::forget(Connections::company());
    if (!BudgetDAO::removeWithLines(code))
        Prompts::warning(
            this, tr("Borrar presupuesto"),
            DatabaseErrors::withCause(tr("No se ha podido borrar el presupuesto «%1».").arg(code),
                                      Connections::company()));
    // Runs after a failure as well, so the list shows what is really stored. After a successful
    // deletion the old code matches no row.
    reload();
}
