/*
 * Asks for a target amount and for the lines whose prices may move, and works out a plan of price
 * changes that comes as near to it as it can. Control runs from the fields through request(),
 * which checks them and builds a BudgetAdjust::Request, to BudgetAdjust::plan(), whose result
 * calculate() keeps in m_plan and describes in the outcome label. "Aplicar" is enabled only while
 * m_plan matches the fields and has changes. Pressing it merely accepts the dialog; no price is
 * changed here.
 */
#include "dialogadjustbudget.h"

#include "core/base/money.h"
#include "core/budget/budgetsummary.h"
#include "core/budget/treeitem.h"
#include "core/budget/treemodel.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Builds the form from the model's top-level lines and shows the present PEM and PEC. The signals
// that discard a plan are connected last, so setting the initial checks does not trigger them.
DialogAdjustBudget::DialogAdjustBudget(const TreeModel &model, const BudgetHeader &header,
                                       QWidget *parent)
    : QDialog(parent)
    , m_model(model)
    , m_header(header)
    , m_pem(new QRadioButton(tr("Ejecución material (PEM)"), this))
    , m_pec(new QRadioButton(tr("Ejecución por contrata (PEC)"), this))
    , m_target(new QLineEdit(this))
    , m_chapters(new QListWidget(this))
    , m_manpower(new QCheckBox(tr("Mano de obra"), this))
    , m_materials(new QCheckBox(tr("Materiales"), this))
    , m_others(new QCheckBox(tr("El resto (maquinaria, subcontratas, otros, porcentajes)"), this))
    , m_outcome(new QLabel(this))
    , m_apply(new QPushButton(tr("Aplicar"), this))
{
    setObjectName(QStringLiteral("DialogAdjustBudget"));
    setWindowTitle(tr("Ajustar presupuesto"));
    auto *layout = new QVBoxLayout(this);

    auto *target = new QGroupBox(tr("Importe que debe dar el presupuesto"), this);
    auto *targetLayout = new QFormLayout(target);
    auto *kind = new QHBoxLayout;
    kind->addWidget(m_pem);
    kind->addWidget(m_pec);
    targetLayout->addRow(kind);
    m_pem->setChecked(true);
    m_target->setObjectName(QStringLiteral("editTarget"));
    m_target->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    targetLayout->addRow(tr("Importe"), m_target);
    layout->addWidget(target);

    auto *lines = new QGroupBox(tr("Líneas cuyos precios cambian"), this);
    auto *linesLayout = new QVBoxLayout(lines);
    m_chapters->setObjectName(QStringLiteral("listChapters"));
    // An invalid index stands for the root, whose direct children are the chapters offered.
    const TreeItem *root = model.getItem(QModelIndex());
    for (int row = 0; row < root->childCount(); ++row) {
        const TreeItem *line = root->child(row);
        if (TreeModel::isBlank(line))
            continue;
        auto *item = new QListWidgetItem(
            QStringLiteral("%1  %2  (%3)")
                .arg(model.printedNumber(line), line->data(BudgetColumn::Title).toString(),
                     Money::format(line->number(BudgetColumn::SalePrice))),
            m_chapters);
        // Blank lines are skipped, so a position in the list may differ from the row in the model.
        // If row 1 of three is blank, list items 0 and 1 carry rows 0 and 2; request() reads the
        // row from here.
        item->setData(Qt::UserRole, row);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    linesLayout->addWidget(new QLabel(tr("De los capítulos:"), lines));
    linesLayout->addWidget(m_chapters);
    linesLayout->addWidget(new QLabel(tr("De las clases:"), lines));
    for (QCheckBox *box : {m_manpower, m_materials, m_others}) {
        box->setChecked(true);
        linesLayout->addWidget(box);
    }
    layout->addWidget(lines);

    m_outcome->setObjectName(QStringLiteral("labelOutcome"));
    m_outcome->setWordWrap(true);
    const BudgetSummary now = BudgetSummary::of(model, header);
    m_outcome->setText(
        tr("PEM actual: %1; PEC actual: %2.").arg(Money::format(now.pem), Money::format(now.pec)));
    layout->addWidget(m_outcome);

    auto *buttons = new QDialogButtonBox(this);
    // A button with the action role neither accepts nor rejects, so the dialog stays open and the
    // user can calculate again.
    QPushButton *calculate = buttons->addButton(tr("Calcular"), QDialogButtonBox::ActionRole);
    calculate->setObjectName(QStringLiteral("buttonCalculate"));
    m_apply->setObjectName(QStringLiteral("buttonApply"));
    m_apply->setEnabled(false);
    buttons->addButton(m_apply, QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(calculate, &QPushButton::clicked, this, &DialogAdjustBudget::calculate);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // What was worked out no longer holds once a field changes.
    auto stale = [this] {
        // The button and the plan are reset together, so an outdated plan can be neither applied
        // nor read. The outcome text stays until the next calculation.
        m_apply->setEnabled(false);
        m_plan = BudgetAdjust::Plan();
    };
    connect(m_target, &QLineEdit::textEdited, this, stale);
    // The two radio buttons exclude each other, so m_pem toggles whichever way the choice goes and
    // m_pec needs no connection.
    connect(m_pem, &QRadioButton::toggled, this, stale);
    connect(m_chapters, &QListWidget::itemChanged, this, stale);
    for (QCheckBox *box : {m_manpower, m_materials, m_others})
        connect(box, &QCheckBox::toggled, this, stale);
}

// Reads the fields into `r`. On the first problem it returns false with the message in `why`; `r`
// may then be half filled and must not be used.
bool DialogAdjustBudget::request(BudgetAdjust::Request *r, QString *why) const
{
    bool ok = false;
    const double target = Money::parse(m_target->text(), &ok);
    // Text that is not a number and amounts of zero or less get the same message.
    if (!ok || target <= 0) {
        *why = tr("Escriba el importe al que debe llegar el presupuesto, mayor que cero.");
        return false;
    }
    r->contract = m_pec->isChecked();
    r->target = Money::roundTo(target);
    r->chapters.clear();
    bool all = true;
    for (int i = 0; i < m_chapters->count(); ++i) {
        const QListWidgetItem *item = m_chapters->item(i);
        if (item->checkState() == Qt::Checked)
            r->chapters.insert(item->data(Qt::UserRole).toInt());
        else
            all = false;
    }
    // Must come before the set is emptied below, where an empty set takes on the opposite meaning.
    // A budget without chapters also ends here.
    if (r->chapters.isEmpty()) {
        *why = tr("Elija al menos un capítulo.");
        return false;
    }
    // With everything checked the request names no chapter, which stands for no restriction. With
    // rows 0, 1 and 2 listed, checking all sends an empty set, while unchecking row 1 sends 0 and
    // 2.
    if (all)
        r->chapters.clear();
    r->manpower = m_manpower->isChecked();
    r->materials = m_materials->isChecked();
    r->others = m_others->isChecked();
    if (!r->manpower && !r->materials && !r->others) {
        *why = tr("Elija al menos una clase de líneas.");
        return false;
    }
    return true;
}

// The old plan and the button are cleared before anything can fail, so each early return leaves
// nothing to apply, just a message.
void DialogAdjustBudget::calculate()
{
    BudgetAdjust::Request r;
    QString why;
    m_plan = BudgetAdjust::Plan();
    m_apply->setEnabled(false);
    if (!request(&r, &why)) {
        m_outcome->setText(why);
        return;
    }
    m_plan = BudgetAdjust::plan(m_model, m_header, r);
    // A plan that could not be made explains itself in `problem`, and that text replaces the
    // figures.
    if (!m_plan.problem.isEmpty()) {
        m_outcome->setText(m_plan.problem);
        return;
    }
    // The four amounts go in through one arg() call that takes only strings; the number of changes
    // fills %5 in a second one.
    QString text = tr("PEM: %1 → %2\nPEC: %3 → %4\nPrecios que cambian: %5.")
                       .arg(Money::format(m_plan.pemBefore), Money::format(m_plan.pemAfter),
                            Money::format(m_plan.pecBefore), Money::format(m_plan.pecAfter))
                       .arg(m_plan.changes.size());
    // An inexact plan can still be applied; the user is told how near it gets. The amount reached
    // is compared like with like: PEC when the target was a contract price, PEM otherwise.
    if (!m_plan.exact) {
        const double reached = r.contract ? m_plan.pecAfter : m_plan.pemAfter;
        text += QLatin1Char('\n') +
                tr("No se puede llegar exactamente a %1 con esas líneas; lo más cerca es %2.")
                    .arg(Money::format(r.target), Money::format(reached));
    }
    m_outcome->setText(text);
    // A plan without changes is reported but leaves nothing to apply.
    m_apply->setEnabled(!m_plan.changes.isEmpty());
}

// The text the user sees now: the starting amounts, a problem, or the result of the last
// calculation.
QString DialogAdjustBudget::outcome() const
{
    return m_outcome->text();
}
