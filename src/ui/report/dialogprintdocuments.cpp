/*
 * Asks which documents to deliver and in what form, and whether to preview them or export a PDF.
 * ask() runs the dialog: the constructor builds the controls and fills them with the remembered
 * set, and finish() checks the choice, stores it, notes the action and accepts. Selections enter
 * the controls through setSelection() and leave through selection(). Between runs they are kept as
 * text in the settings, under a key made from the company's name.
 */
#include "dialogprintdocuments.h"

#include "core/data/connections.h"
#include "ui/app/layoutmemory.h"
#include "ui/app/prompts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>

namespace {
using Document = BudgetReport::Document;
using LongTexts = BudgetReport::LongTexts;

// The position ties four things together: the choice here, its label below, its button in m_texts
// and its id in m_textGroup. Reorder both arrays or neither.
constexpr LongTexts textChoices[] = {LongTexts::Full, LongTexts::FirstLine, LongTexts::None};
const char *const textLabels[] = {"Completo", "Solo la primera línea", "Ninguno"};

// Where the set chosen for the open company is kept: under its name, with the characters
// that make sections of a settings key left out.
QString settingsKey()
{
    // A company called "Norte/Sur" is kept under "printDocuments/Norte_Sur"; with its slash, the
    // name would open a further section.
    QString company = Connections::companyName();
    company.replace(QLatin1Char('/'), QLatin1Char('_'))
        .replace(QLatin1Char('\\'), QLatin1Char('_'));
    return QStringLiteral("printDocuments/") + company;
}
} // namespace

DialogPrintDocuments::DialogPrintDocuments(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DialogPrintDocuments"));
    setWindowTitle(QStringLiteral("Imprimir / Exportar PDF"));
    auto *layout = new QVBoxLayout(this);

    auto *documents = new QGroupBox(QStringLiteral("Documentos"), this);
    auto *documentsLayout = new QVBoxLayout(documents);
    for (Document d : BudgetReport::allDocuments()) {
        auto *box = new QCheckBox(BudgetReport::documentName(d), documents);
        box->setObjectName(QStringLiteral("check_") + BudgetReport::documentKey(d));
        documentsLayout->addWidget(box);
        // The enum's value is the index, so the values of Document must stay within 0 and
        // documentCount - 1.
        m_documents[int(d)] = box;
    }
    layout->addWidget(documents);

    auto *budget = new QGroupBox(QStringLiteral("Presupuesto"), this);
    auto *budgetLayout = new QVBoxLayout(budget);
    budgetLayout->addWidget(new QLabel(QStringLiteral("Textos largos de las partidas:"), budget));
    m_textGroup = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        m_texts[i] = new QRadioButton(QString::fromUtf8(textLabels[i]), budget);
        m_texts[i]->setObjectName(QStringLiteral("radio_") +
                                  BudgetReport::textsKey(textChoices[i]));
        // The explicit id lets selection() use checkedId() directly as an index in textChoices.
        m_textGroup->addButton(m_texts[i], i);
        budgetLayout->addWidget(m_texts[i]);
    }
    m_sheets = new QCheckBox(QStringLiteral("Con las mediciones de cada partida"), budget);
    m_sheets->setObjectName(QStringLiteral("checkSheets"));
    budgetLayout->addWidget(m_sheets);
    layout->addWidget(budget);
    auto *budgetBox = m_documents[int(Document::Budget)];
    // The long texts and the sheets concern the budget alone, so their group is enabled only while
    // its box is ticked.
    connect(budgetBox, &QCheckBox::toggled, budget, &QWidget::setEnabled);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *preview =
        buttons->addButton(QStringLiteral("Vista previa"), QDialogButtonBox::AcceptRole);
    preview->setObjectName(QStringLiteral("buttonPreview"));
    QPushButton *pdf =
        buttons->addButton(QStringLiteral("Exportar PDF"), QDialogButtonBox::AcceptRole);
    pdf->setObjectName(QStringLiteral("buttonExportPdf"));
    QPushButton *cancel =
        buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("buttonCancel"));
    preview->setDefault(true);
    // The clicks are connected one by one, and not through the box's accepted signal, so that
    // finish() knows which button it was and can refuse to close.
    connect(preview, &QPushButton::clicked, this, [this] { finish(Action::Preview); });
    connect(pdf, &QPushButton::clicked, this, [this] { finish(Action::ExportPdf); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);

    setSelection(remembered());
    // toggled is emitted only on a change. If the selection leaves the budget's box unticked, as
    // it was created, no signal comes, so the first state is set here.
    budget->setEnabled(budgetBox->isChecked());
}

BudgetReport::Selection DialogPrintDocuments::selection() const
{
    BudgetReport::Selection s;
    // A new Selection already names the budget, so the list is emptied before the ticked documents
    // go in, in the order of allDocuments().
    s.documents.clear();
    for (Document d : BudgetReport::allDocuments()) {
        if (m_documents[int(d)]->isChecked())
            s.documents.append(d);
    }
    // checkedId() is -1 when no button is checked; max() turns that into 0, the full texts.
    const int text = std::max(0, m_textGroup->checkedId());
    s.texts = textChoices[text];
    s.measuresInBudget = m_sheets->isChecked();
    return s;
}

void DialogPrintDocuments::setSelection(const BudgetReport::Selection &selection)
{
    for (Document d : BudgetReport::allDocuments())
        m_documents[int(d)]->setChecked(selection.has(d));
    // The buttons exclude each other, so setChecked(false) has no effect on the checked one; the
    // mark moves when the matching button is set to true.
    for (int i = 0; i < 3; ++i)
        m_texts[i]->setChecked(textChoices[i] == selection.texts);
    m_sheets->setChecked(selection.measuresInBudget);
}

// An empty choice leaves the dialog open and the remembered set untouched. The action is stored
// before accept(), as ask() reads it once exec() returns.
void DialogPrintDocuments::finish(Action action)
{
    const BudgetReport::Selection chosen = selection();
    if (chosen.documents.isEmpty()) {
        Prompts::warning(this, windowTitle(), QStringLiteral("Elija al menos un documento."));
        return;
    }
    remember(chosen);
    m_action = action;
    accept();
}

// `action` may be null. When the dialog is cancelled it is set to None, so the caller is not left
// with an earlier value.
std::optional<BudgetReport::Selection> DialogPrintDocuments::ask(QWidget *parent, Action *action)
{
    DialogPrintDocuments dialog(parent);
    const bool chosen = dialog.exec() == QDialog::Accepted;
    if (action)
        *action = chosen ? dialog.action() : Action::None;
    if (!chosen)
        return std::nullopt;
    return dialog.selection();
}

// Gives a default Selection when there are no settings or when fromString() makes nothing of the
// stored text.
BudgetReport::Selection DialogPrintDocuments::remembered()
{
    QSettings *settings = LayoutMemory::settings();
    if (!settings)
        return {};
    const std::optional<BudgetReport::Selection> s =
        BudgetReport::Selection::fromString(settings->value(settingsKey()).toString());
    return s ? *s : BudgetReport::Selection();
}

void DialogPrintDocuments::remember(const BudgetReport::Selection &selection)
{
    if (QSettings *settings = LayoutMemory::settings())
        settings->setValue(settingsKey(), selection.toString());
}
