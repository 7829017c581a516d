/*
 * Provides the row of list buttons that drop their captions when space is short, and the budget
 * list built on it. The caption functions measure the texts against the width on each resize,
 * whatever the buttons show at that moment. In FormBudgetList the code in column 0 of the current
 * row drives the actions: currentCode() reads it, the main window or BudgetDAO does the work, and
 * reload() fills the table again and restores the selection by code.
 */
#include "formbaselist.h"
#include "ui_formbaselist.h"

#include "core/base/money.h"
#include "core/data/budgetdao.h"
#include "core/data/changes.h"
#include "core/data/connections.h"
#include "core/data/dberrors.h"
#include "mainwindow.h"
#include "ui/app/layoutmemory.h"
#include "ui/app/mapplication.h"
#include "ui/app/prompts.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionButton>

FormBaseList::FormBaseList(QWidget *parent) : QWidget(parent), ui(new Ui::FormBaseList)
{
    ui->setupUi(this);
    letListButtonsShrink(
        {ui->buttonNew, ui->buttonEdit, ui->buttonClone, ui->buttonDelete, ui->buttonUpdate});
}

void letListButtonsShrink(const QList<QPushButton *> &buttons)
{
    // With Ignored the layout pays no heed to the width the caption asks for, so the buttons can
    // be squeezed and do not hold the list at a minimum width.
    for (QPushButton *button : buttons)
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

namespace {
// The width a button needs to show `caption` whole beside its icon.
int captionedWidth(const QPushButton *button, const QString &caption)
{
    // The option is built from the wanted caption and not from the button's current text, which
    // may be empty just now.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = caption;
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    const QFontMetrics metrics(button->font());
    // The contents are text, icon and 4 points between them: a 50 point caption with a 16 point
    // icon gives 70, before the style adds its frame and margins.
    const QSize contents(metrics.horizontalAdvance(caption) + button->iconSize().width() + 4,
                         qMax(metrics.height(), button->iconSize().height()));
    return button->style()
        ->sizeFromContents(QStyle::CT_PushButton, &option, contents, button)
        .expandedTo(QApplication::globalStrut())
        .width();
}
} // namespace

bool listCaptionsFit(const QList<QPushButton *> &buttons, const QStringList &captions, int width)
{
    if (buttons.isEmpty())
        return true;
    const QLayout *row = buttons.first()->parentWidget()->layout();
    // A layout without a spacing of its own may report a negative one; 6 is used then, and also
    // when there is no layout.
    const int spacing = row && row->spacing() >= 0 ? row->spacing() : 6;
    // The row's margins and the list's own around it.
    int needed = row ? row->contentsMargins().left() + row->contentsMargins().right() : 0;
    needed += 24;
    // The buttons share the row alike, so each gets what the widest caption needs.
    int widest = 0;
    const int count = qMin(buttons.size(), captions.size());
    for (int i = 0; i < count; ++i)
        widest = qMax(widest, captionedWidth(buttons.at(i), captions.at(i)));
    // With five buttons, a widest caption of 90, spacing 6 and margins of 9 on each side, the sum
    // is 18 + 24 + 450 + 24 = 516: a width of 516 fits and 515 does not.
    needed += count * widest + (count - 1) * spacing;
    return needed <= width;
}

// The order must match the button lists passed along with it, since captions and buttons are
// paired by position.
QStringList listButtonCaptions()
{
    return {FormBaseList::tr("Nuevo"), FormBaseList::tr("Editar"), FormBaseList::tr("Duplicar"),
            FormBaseList::tr("Borrar"), FormBaseList::tr("Actualizar")};
}

void setListButtonCaptions(const QList<QPushButton *> &buttons, int width, int atLeast)
{
    const QStringList captions = listButtonCaptions();
    // The captions come and go together, never one by one. The limit itself is excluded: with
    // atLeast 400, a width of 400 shows icons only.
    const bool wide = width > atLeast && listCaptionsFit(buttons, captions, width);
    for (int i = 0; i < buttons.size() && i < captions.size(); ++i)
        buttons.at(i)->setText(wide ? captions.at(i) : QString());
}

FormBaseList::~FormBaseList()
{
    delete ui;
}

void FormBaseList::resizeEvent(QResizeEvent *event)
{
    setListButtonCaptions(
        {ui->buttonNew, ui->buttonEdit, ui->buttonClone, ui->buttonDelete, ui->buttonUpdate},
        event->size().width(), 400);
}

// The export button is created without a parent; adding it to the layout of frame_2 below gives it
// one, and with it an owner.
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
    // The model goes in before keepColumns() is called, so the header already has its columns by
    // then. The view shows the model directly, without a proxy, which is why a view row can be
    // used as a model row in currentCode().
    ui->tableView->setModel(m_model);
    ui->tableView->setSortingEnabled(false);
    ui->tableView->verticalHeader()->hide();
    ui->tableView->horizontalHeader()->setStretchLastSection(true);
    LayoutMemory::keepColumns(ui->tableView->horizontalHeader(), QStringLiteral("budgets"));
    connect(ui->tableView, &QTableView::doubleClicked, this, &FormBudgetList::openCurrent);
    connect(ui->buttonEdit, &QPushButton::clicked, this, &FormBudgetList::openCurrent);
    // The window is looked up at each click, not when the list is built, and a click without one
    // does nothing.
    connect(ui->buttonNew, &QPushButton::clicked, this, [] {
        if (MainWindow *window = MApplication::instance()->mainWindow())
            window->createFormBudget();
    });
    connect(ui->buttonClone, &QPushButton::clicked, this, &FormBudgetList::duplicateCurrent);
    connect(ui->buttonDelete, &QPushButton::clicked, this, &FormBudgetList::deleteCurrent);
    connect(ui->buttonUpdate, &QPushButton::clicked, this, &FormBudgetList::reload);

    m_export->setObjectName("buttonExport");
    m_export->setToolTip(tr("Guarda el presupuesto elegido como archivo BC3 (FIEBDC-3)"));
    letListButtonsShrink({m_export});
    ui->frame_2->layout()->addWidget(m_export);
    connect(m_export, &QPushButton::clicked, this, &FormBudgetList::exportCurrent);
    auto *exportAction = new QAction(m_export->icon(), tr("Exportar BC3…"), ui->tableView);
    exportAction->setObjectName("actionExportBudget");
    connect(exportAction, &QAction::triggered, this, &FormBudgetList::exportCurrent);
    ui->tableView->addAction(exportAction);
    // With this policy the table's context menu is made of the actions added to it, here the
    // export.
    ui->tableView->setContextMenuPolicy(Qt::ActionsContextMenu);

    // Budgets changed elsewhere in the program refill the list through this signal; the direct
    // call after it does the first fill.
    connect(Changes::instance(), &Changes::budgetsChanged, this, &FormBudgetList::reload);
    reload();
}

void FormBudgetList::resizeEvent(QResizeEvent *event)
{
    // Calls QWidget's handler and skips FormBaseList's, which would set the captions by measuring
    // five buttons without the export one.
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
    // An empty sixth caption still counts the export button's icon and its equal share of the row.
    // At a width of 500, for instance, the export caption is ruled out by the 560 limit, and the
    // other five appear only if six buttons as wide as the widest of them fit.
    const bool most =
        all || (width > 400 && listCaptionsFit(six, captions + QStringList{QString()}, width));
    for (int i = 0; i < five.size(); ++i)
        five.at(i)->setText(most ? captions.at(i) : QString());
    m_export->setText(all ? exportCaption : QString());
}

void FormBudgetList::exportCurrent()
{
    const QString code = currentCode();
    if (code.isEmpty()) {
        Prompts::information(this, tr("Exportar BC3"),
                             tr("Elija en la lista el presupuesto que quiere exportar."));
        return;
    }
    if (MainWindow *window = MApplication::instance()->mainWindow())
        window->exportBudget(code);
}

void FormBudgetList::reload()
{
    // Read before the rows go, because removing them also loses the view's current index.
    const QString current = currentCode();
    // removeRows() leaves the header labels in place, which clear() would remove as well.
    m_model->removeRows(0, m_model->rowCount());
    for (const BudgetDAO::Data &d : BudgetDAO::getAll()) {
        auto *price = new QStandardItem(Money::format(d.price));
        price->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_model->appendRow({new QStandardItem(d.code), new QStandardItem(d.title),
                            new QStandardItem(d.customerName), price, new QStandardItem(d.state)});
    }
    ui->tableView->resizeColumnToContents(0);
    // The budget is found again by its code, as its row may have changed. If it is gone, no row
    // matches and nothing is selected.
    selectCode(current);
}

QString FormBudgetList::currentCode() const
{
    const QModelIndex current = ui->tableView->currentIndex();
    // Whichever cell of the row is current, the code is taken from column 0. Without a current row
    // the result is empty, which callers treat as nothing chosen.
    return current.isValid() ? m_model->item(current.row(), 0)->text() : QString();
}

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
    MainWindow *window = MApplication::instance()->mainWindow();
    // Reached by double click and by the edit button; the button can be pressed with no row
    // chosen, hence the check for an empty code.
    if (!code.isEmpty() && window)
        window->openBudget(code);
}

void FormBudgetList::duplicateCurrent()
{
    const QString code = currentCode();
    if (code.isEmpty())
        return;
    DatabaseErrors::forget(Connections::company());
    const QString copy = BudgetDAO::proposeCode();
    // Without a proposed code the copy is not attempted, and both cases end in the same warning.
    if (copy.isEmpty() || !BudgetDAO::duplicate(code, copy)) {
        Prompts::warning(
            this, tr("Duplicar presupuesto"),
            DatabaseErrors::withCause(tr("No se ha podido duplicar el presupuesto «%1».").arg(code),
                                      Connections::company()));
        return;
    }
    reload();
    // reload() selects the source budget again, so the copy has to be selected after it.
    selectCode(copy);
}

void FormBudgetList::deleteCurrent()
{
    const QString code = currentCode();
    if (code.isEmpty())
        return;
    MainWindow *window = MApplication::instance()->mainWindow();
    // Deleting is refused while the budget is open, since its tab would go on showing a record
    // that no longer exists.
    if (window && window->findBudget(code)) {
        Prompts::warning(
            this, tr("Borrar presupuesto"),
            tr("El presupuesto «%1» está abierto. Ciérrelo antes de borrarlo.").arg(code));
        return;
    }
    const QMessageBox::StandardButton answer = Prompts::ask(
        this, {QMessageBox::Question, tr("Borrar presupuesto"),
               tr("¿Borrar el presupuesto «%1» con todas sus líneas?").arg(code),
               tr("No se puede deshacer."), QMessageBox::Yes | QMessageBox::No, QMessageBox::No});
    // Only an explicit Yes goes on to the deletion.
    if (answer != QMessageBox::Yes)
        return;
    DatabaseErrors::forget(Connections::company());
    if (!BudgetDAO::removeWithLines(code))
        Prompts::warning(
            this, tr("Borrar presupuesto"),
            DatabaseErrors::withCause(tr("No se ha podido borrar el presupuesto «%1».").arg(code),
                                      Connections::company()));
    // Runs after a failure too, so the list shows what the database holds in either case.
    reload();
}
