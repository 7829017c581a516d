/*
 * Shows the result of a BC3 import: a text of counts and checks, a table of prices that differ,
 * one of measurement sheets that differ, and a list of warnings. The constructor does all the work
 * from the `Summary` it is given, in the order shown on screen, and finally sizes the window to
 * the text and lists. Empty tables and lists are still created but hidden, so their members can be
 * used in every case. `summaryText()` reads back the label, and `warningText()` words each entry
 * of the list.
 */
#include "dialogimportsummary.h"

#include "core/base/money.h"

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
    // Only exactly 1 takes the singular, so zero reads "0 nuevos". `tr` is borrowed from the
    // dialog because a free function has no translation context of its own.
    return QStringLiteral("%1 %2").arg(n).arg(DialogImportSummary::tr(n == 1 ? one : many));
}

// A read-only table of `rows` under `headers`, one row selected at a time: the `stretch`
// column takes the room left, the others fit what they hold, the last two (figures) are
// right-aligned.
void fillTable(QTableWidget *table, const char *name, const QStringList &headers, int stretch,
               const QVector<QStringList> &rows)
{
    table->setObjectName(name);
    table->setColumnCount(headers.size());
    table->setHorizontalHeaderLabels(headers);
    table->setRowCount(rows.size());
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(stretch, QHeaderView::Stretch);
    for (int row = 0; row < rows.size(); ++row) {
        for (int column = 0; column < headers.size(); ++column) {
            // `value()` gives an empty string for a row shorter than the headers, where `at()`
            // would go out of range. The table takes ownership of each item.
            auto *item = new QTableWidgetItem(rows.at(row).value(column));
            // With five headers, columns 3 and 4 are the right-aligned ones, so callers must put
            // their two figures last.
            if (column >= headers.size() - 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(row, column, item);
        }
    }
    // Done after the cells are filled, because the width is measured from what they hold. The
    // `stretch` column is skipped: the header sets its width.
    for (int column = 0; column < headers.size(); ++column) {
        if (column != stretch)
            table->resizeColumnToContents(column);
    }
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

// The label, tables and list are created with the dialog as parent, which deletes them. Nothing
// from `s` is kept by reference once the constructor ends.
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
    // An empty budget code means that no budget was made. In the other case the strings go into a
    // single `arg` call, so a title that itself contains "%3" is shown as it is and not taken for
    // a placeholder.
    if (s.budgetCode.isEmpty())
        lines << tr("El archivo no es un presupuesto: no se ha creado ninguno.");
    else
        lines << tr("Presupuesto creado: «%1» %2, con %3.")
                     .arg(s.budgetCode, s.budgetTitle, counted(s.budgetLines, "línea", "líneas"));
    // Nothing compared gets a sentence of its own instead of "0 de 0", which would read like a
    // result.
    if (s.composedChecked > 0)
        lines << tr("%1 de %2 precios compuestos coinciden al céntimo con el archivo.")
                     .arg(s.composedAgree)
                     .arg(s.composedChecked);
    else
        lines << tr("El archivo no da precios de elementos compuestos con los que comparar.");
    // A percentage of zero adds no line at all. Otherwise there are three outcomes: no unit to
    // judge by, prices that already include the costs, and prices that do not.
    if (s.indirect.percent != 0.0) {
        const QString ci = Money::percent(s.indirect.percent);
        // This case has to come first: with nothing checked, `included` has no evidence behind it.
        // In the texts below, the "%" before ")" stays as written, because `arg` replaces only a
        // "%" followed by a number.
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
    // Without chapter totals, the line is added only if a budget was created; for other files
    // their absence needs no mention.
    if (s.chaptersChecked > 0)
        lines << tr("%1 de %2 totales de capítulo coinciden al céntimo con el archivo.")
                     .arg(s.chaptersAgree)
                     .arg(s.chaptersChecked);
    else if (!s.budgetCode.isEmpty())
        lines << tr("El archivo no da totales de capítulo con los que comparar.");
    // `counted()` gives the unit its number, so one decimal reads "1 decimal" and two read "2
    // decimales".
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
    // This heading is shown in both cases, so an import without differences says so; only the
    // table under it is hidden.
    layout->addWidget(
        heading(s.mismatches.isEmpty()
                    ? tr("Ningún precio difiere del archivo.")
                    : tr("Precios que difieren del archivo (%1)").arg(s.mismatches.size()),
                this));
    QVector<QStringList> prices;
    // The five values follow the order of the headers passed to `fillTable` below, where column 1,
    // the summary, takes the spare width. A change to one list needs the same change in the other.
    for (const BC3Import::Mismatch &m : s.mismatches)
        prices.append({m.code, m.summary,
                       m.chapter ? tr("Total de capítulo") : tr("Precio compuesto"),
                       Money::format(m.stated), Money::format(m.ours)});
    fillTable(m_mismatches, "tableMismatches",
              {tr("Código"), tr("Resumen"), tr("Tipo"), tr("En el archivo"), tr("Calculado")}, 1,
              prices);
    // A hidden widget takes no room in the layout, so the table can be added whether or not it has
    // rows.
    m_mismatches->setVisible(!s.mismatches.isEmpty());
    layout->addWidget(m_mismatches, 1);

    // The sheets whose totals differ from the file's, when there are any.
    QVector<QStringList> sheets;
    // These are measured quantities, not amounts of money, so they are written with up to
    // `Money::maxDecimals` decimals; rounded to cents, two different totals could look equal. The
    // line index comes first, which moves the summary to column 2.
    for (const BC3Import::SheetMismatch &m : s.sheetMismatches)
        sheets.append({m.index, m.code, m.summary, Money::number(m.stated, Money::maxDecimals),
                       Money::number(m.ours, Money::maxDecimals)});
    fillTable(m_sheetMismatches, "tableSheetMismatches",
              {tr("Línea"), tr("Código"), tr("Resumen"), tr("En el archivo"), tr("Calculada")}, 2,
              sheets);
    // Unlike the prices, the sheets get no heading when all is well; the gap above it is left out
    // too.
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
    // `AcceptRole` makes a click emit `accepted`, which closes the dialog; as the default button
    // it also answers to Enter.
    QPushButton *close = buttons->addButton(tr("Cerrar"), QDialogButtonBox::AcceptRole);
    close->setObjectName("buttonClose");
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);

    // Tall enough for the whole text at this width; taller when there are lists to read.
    const int width = 680;
    // The wrapped label's height depends on its width, so the layout is asked for the height at
    // this very width. It must come after every widget is added and hidden or shown, or the answer
    // would not match the window.
    const int needed = layout->totalHeightForWidth(width);
    const bool lists =
        !s.mismatches.isEmpty() || !s.sheetMismatches.isEmpty() || !s.warnings.isEmpty();
    // If the contents need 430 pixels, the window is 560 high with lists and 430 without; if they
    // need 700, it is 700 either way.
    resize(width, qMax(needed, lists ? 560 : 0));
}

QString DialogImportSummary::summaryText() const
{
    return m_text->text();
}

QString DialogImportSummary::warningText(const Budget::Warning &warning)
{
    // Record 12 gives "Registro 12: " and the message unchanged. Without a positive record number
    // the message opens the line, so its first letter is made a capital: "unidad desconocida"
    // becomes "Unidad desconocida".
    if (warning.record > 0)
        return tr("Registro %1: %2").arg(warning.record).arg(warning.message);
    QString text = warning.message;
    // An empty message has no first character to read, so it is returned as it is. The change is
    // made to a copy, and the warning keeps its own text.
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}
