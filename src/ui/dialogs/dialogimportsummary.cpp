#include "dialogimportsummary.h"

#include "core/catalogue/money.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// "1 nuevo", "3 nuevos".
QString counted(int n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(n).arg(DialogImportSummary::tr(n == 1 ? one : many));
}

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}
} // namespace

DialogImportSummary::DialogImportSummary(const BC3Import::Summary &s, const QString &fileName,
                                         QWidget *parent)
    : QDialog(parent)
    , m_text(new QLabel(this))
    , m_mismatches(new QTableWidget(this))
    , m_sheetMismatches(new QTableWidget(this))
    , m_warnings(new QListWidget(this))
{
    setObjectName("DialogImportSummary");
    setWindowTitle(tr("Importación BC3"));
    auto *layout = new QVBoxLayout(this);

    layout->addWidget(heading(tr("«%1» importado").arg(QFileInfo(fileName).fileName()), this));

    QStringList lines;
    lines << tr("El archivo tiene %1.").arg(counted(s.concepts, "concepto", "conceptos"));
    lines << tr("Elementos del catálogo: %1, %2 y %3 como estaban.")
                 .arg(counted(s.elementsCreated, "nuevo", "nuevos"),
                      counted(s.elementsUpdated, "actualizado", "actualizados"),
                      counted(s.elementsKept, "conservado", "conservados"));
    lines << tr("Líneas de composición escritas: %1.").arg(s.compositionRows);
    lines << tr("Unidades de medida añadidas: %1.").arg(s.unitsAdded);
    if (s.budgetCode.isEmpty())
        lines << tr("El archivo no es un presupuesto: no se ha creado ninguno.");
    else
        lines << tr("Presupuesto creado: «%1» %2, con %3.")
                     .arg(s.budgetCode, s.budgetTitle, counted(s.budgetLines, "línea", "líneas"));
    if (s.composedChecked > 0)
        lines << tr("%1 de %2 precios compuestos coinciden al céntimo con el archivo.")
                     .arg(s.composedAgree)
                     .arg(s.composedChecked);
    else
        lines << tr("El archivo no da precios de elementos compuestos con los que comparar.");
    if (s.indirect.percent != 0.0) {
        const QString ci = Money::percent(s.indirect.percent);
        if (s.indirect.checked == 0)
            lines << tr("Costes indirectos del %1: el archivo no da precios de unidades de obra "
                        "descompuestas por los que saber si sus precios ya los incluyen; se "
                        "suman a cada precio.")
                         .arg(ci);
        else
            lines << (s.indirect.included
                          ? tr("Costes indirectos del %1: los precios del archivo ya los incluyen "
                               "(%2 de %3 unidades de obra descompuestas valen su descomposición "
                               "más ese %); no se suman de nuevo.")
                          : tr("Costes indirectos del %1: los precios del archivo no los incluyen "
                               "(%2 de %3 unidades de obra descompuestas valen su "
                               "descomposición); se suman a cada precio."))
                         .arg(ci)
                         .arg(s.indirect.agreeing())
                         .arg(s.indirect.checked);
    }
    if (s.chaptersChecked > 0)
        lines << tr("%1 de %2 totales de capítulo coinciden al céntimo con el archivo.")
                     .arg(s.chaptersAgree)
                     .arg(s.chaptersChecked);
    else if (!s.budgetCode.isEmpty())
        lines << tr("El archivo no da totales de capítulo con los que comparar.");
    if (s.sheetsRead > 0)
        lines << tr("Hojas de medición leídas: %1; %2 dan el total del archivo con cada parcial "
                    "redondeado a %3.")
                     .arg(s.sheetsRead)
                     .arg(s.sheetsAgree)
                     .arg(counted(s.sheetDecimals.decimals, "decimal", "decimales"));
    m_text->setObjectName("labelSummary");
    m_text->setText(lines.join(QLatin1Char('\n')));
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setWordWrap(true);
    layout->addWidget(m_text);

    layout->addSpacing(8);
    layout->addWidget(
        heading(s.mismatches.isEmpty()
                    ? tr("Ningún precio difiere del archivo.")
                    : tr("Precios que difieren del archivo (%1)").arg(s.mismatches.size()),
                this));
    m_mismatches->setObjectName("tableMismatches");
    m_mismatches->setColumnCount(5);
    m_mismatches->setHorizontalHeaderLabels(
        {tr("Código"), tr("Resumen"), tr("Tipo"), tr("En el archivo"), tr("Calculado")});
    m_mismatches->setRowCount(s.mismatches.size());
    m_mismatches->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_mismatches->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_mismatches->verticalHeader()->hide();
    m_mismatches->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    for (int row = 0; row < s.mismatches.size(); ++row) {
        const BC3Import::Mismatch &m = s.mismatches.at(row);
        auto *stated = new QTableWidgetItem(Money::format(m.stated));
        auto *ours = new QTableWidgetItem(Money::format(m.ours));
        stated->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ours->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_mismatches->setItem(row, 0, new QTableWidgetItem(m.code));
        m_mismatches->setItem(row, 1, new QTableWidgetItem(m.summary));
        m_mismatches->setItem(
            row, 2,
            new QTableWidgetItem(m.chapter ? tr("Total de capítulo") : tr("Precio compuesto")));
        m_mismatches->setItem(row, 3, stated);
        m_mismatches->setItem(row, 4, ours);
    }
    m_mismatches->resizeColumnToContents(0);
    m_mismatches->resizeColumnToContents(2);
    m_mismatches->resizeColumnToContents(3);
    m_mismatches->resizeColumnToContents(4);
    m_mismatches->setVisible(!s.mismatches.isEmpty());
    layout->addWidget(m_mismatches, 1);

    // The sheets whose totals differ from the file's, when there are any.
    m_sheetMismatches->setObjectName("tableSheetMismatches");
    m_sheetMismatches->setColumnCount(5);
    m_sheetMismatches->setHorizontalHeaderLabels(
        {tr("Línea"), tr("Código"), tr("Resumen"), tr("En el archivo"), tr("Calculada")});
    m_sheetMismatches->setRowCount(s.sheetMismatches.size());
    m_sheetMismatches->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_sheetMismatches->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_sheetMismatches->verticalHeader()->hide();
    m_sheetMismatches->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    for (int row = 0; row < s.sheetMismatches.size(); ++row) {
        const BC3Import::SheetMismatch &m = s.sheetMismatches.at(row);
        auto *stated = new QTableWidgetItem(Money::number(m.stated, Money::maxDecimals));
        auto *ours = new QTableWidgetItem(Money::number(m.ours, Money::maxDecimals));
        stated->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ours->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_sheetMismatches->setItem(row, 0, new QTableWidgetItem(m.index));
        m_sheetMismatches->setItem(row, 1, new QTableWidgetItem(m.code));
        m_sheetMismatches->setItem(row, 2, new QTableWidgetItem(m.summary));
        m_sheetMismatches->setItem(row, 3, stated);
        m_sheetMismatches->setItem(row, 4, ours);
    }
    for (int column : {0, 1, 3, 4})
        m_sheetMismatches->resizeColumnToContents(column);
    if (!s.sheetMismatches.isEmpty()) {
        layout->addSpacing(8);
        layout->addWidget(heading(
            tr("Mediciones cuyo total difiere del archivo (%1)").arg(s.sheetMismatches.size()),
            this));
    }
    m_sheetMismatches->setVisible(!s.sheetMismatches.isEmpty());
    layout->addWidget(m_sheetMismatches, 1);

    layout->addSpacing(8);
    layout->addWidget(heading(s.warnings.isEmpty()
                                  ? tr("Sin avisos: no se ha omitido nada.")
                                  : tr("Avisos y partes omitidas (%1)").arg(s.warnings.size()),
                              this));
    m_warnings->setObjectName("listWarnings");
    m_warnings->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const Budget::Warning &w : s.warnings)
        m_warnings->addItem(warningText(w));
    m_warnings->setVisible(!s.warnings.isEmpty());
    layout->addWidget(m_warnings, 1);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *close = buttons->addButton(tr("Cerrar"), QDialogButtonBox::AcceptRole);
    close->setObjectName("buttonClose");
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);

    // Tall enough for the whole text at this width; taller when there are lists to read.
    const int width = 680;
    const int needed = layout->totalHeightForWidth(width);
    const bool lists =
        !s.mismatches.isEmpty() || !s.sheetMismatches.isEmpty() || !s.warnings.isEmpty();
    resize(width, qMax(needed, lists ? 560 : 0));
}

QString DialogImportSummary::summaryText() const
{
    return m_text->text();
}

QString DialogImportSummary::warningText(const Budget::Warning &warning)
{
    if (warning.record > 0)
        return tr("Registro %1: %2").arg(warning.record).arg(warning.message);
    QString text = warning.message;
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}
