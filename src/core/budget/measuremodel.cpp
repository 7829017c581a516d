/*
 * Shows one budget line's measurement rows as an editable table and writes each edit back into the
 * budget tree. setLine picks the line and reload copies its rows into m_rows; from then on an edit
 * changes that copy, is announced to the views, and ends in commit, which works out m_sheet and
 * hands rows and total to the tree. m_rows and m_sheet.rows must keep the same length, because
 * data reads both with one row number. The table has one row more than m_rows, so row
 * m_rows.size() is valid in data and write but has no element behind it.
 */
#include "measuremodel.h"

#include "treemodel.h"

#include "core/base/money.h"

#include <QColor>
#include <QFont>

namespace {
// A subtotal or expression row is not blank even when it holds nothing else, so picking such a
// kind in the row to type into is enough to make it join the sheet.
bool isBlank(const MeasureRow &row)
{
    return row.kind == MeasureRow::Normal && row.comment.isEmpty() && !row.hasFactors();
}

bool isFactor(int column)
{
    return column >= MeasureModel::Units && column <= MeasureModel::Height;
}

// Columns Units to Height, 2 to 5, become 0 to 3, the order of MeasureRow::Factor. The other
// columns have to be ruled out first, since a smaller one would wrap to a huge size_t.
size_t factorOf(int column)
{
    return size_t(column - MeasureModel::Units);
}
} // namespace

MeasureModel::MeasureModel(QObject *parent) : QAbstractTableModel(parent) {}

int MeasureModel::decimals() const
{
    return m_tree ? m_tree->measureDecimals() : Measurement::defaultDecimals;
}

void MeasureModel::setLine(TreeModel *tree, const QModelIndex &line)
{
    // The connections belong to the tree, not to the line: another line of the same tree keeps
    // them, so no signal is connected twice.
    if (tree != m_tree) {
        if (m_tree)
            disconnect(m_tree, nullptr, this, nullptr);
        m_tree = tree;
        if (m_tree) {
            connect(m_tree, &TreeModel::measuresChanged, this, [this](const QModelIndex &index) {
                // While commit runs, the tree sends this signal for the rows just handed over;
                // reloading then would reset the model in the middle of an edit. The comparison
                // works because both sides hold column 0 of the line.
                if (!m_committing && index == m_line)
                    reload();
            });
            // A line removed, or every line replaced: its sheet goes with it.
            auto gone = [this] {
                // By the time these signals arrive the persistent index of a removed line has
                // turned invalid, so reload finds no line and empties the sheet.
                if (!m_line.isValid() && !m_rows.isEmpty())
                    reload();
            };
            connect(m_tree, &QAbstractItemModel::rowsRemoved, this, gone);
            connect(m_tree, &QAbstractItemModel::modelReset, this, gone);
        }
    }
    const QModelIndex first = line.isValid() ? line.sibling(line.row(), 0) : QModelIndex();
    m_line = m_tree && m_tree->canHaveMeasures(first) ? QPersistentModelIndex(first)
                                                      : QPersistentModelIndex();
    reload();
}

void MeasureModel::reload()
{
    beginResetModel();
    m_rows = hasLine() ? m_tree->measures(m_line) : QVector<MeasureRow>();
    evaluate();
    endResetModel();
    emit sheetChanged();
}

void MeasureModel::evaluate()
{
    m_sheet = Measurement::evaluate(m_rows, decimals());
}

// Callers have changed m_rows and announced their own cells; this announces the Partial cells that
// move as a result. One edit can move many: a new formula on an expression row changes the plain
// rows after it and the subtotals that add them.
void MeasureModel::commit()
{
    // Insertions and removals have already been made in m_sheet.rows too, so position r in the old
    // results is still the same row as in the new ones.
    const Measurement::Sheet before = m_sheet;
    evaluate();
    if (hasLine()) {
        // True for no rows as well, so removing the last row also ends in an empty list, which
        // setMeasures stores without writing the quantity.
        const bool blank = std::all_of(m_rows.begin(), m_rows.end(), isBlank);
        m_committing = true;
        if (blank)
            m_tree->setMeasures(m_line, {});
        else
            m_tree->setMeasures(m_line, m_rows, m_sheet.total);
        m_committing = false;
    }
    // Only the figures that moved, each cell on its own: a view repaints just that cell (a
    // change of several cells repaints the whole table).
    for (int r = 0; r < m_sheet.rows.size(); ++r) {
        const Measurement::RowResult &now = m_sheet.rows.at(r);
        if (r < before.rows.size()) {
            const Measurement::RowResult &was = before.rows.at(r);
            if (was.value == now.value && was.shown == now.shown && was.subtotal == now.subtotal &&
                was.error == now.error)
                continue;
        }
        emit dataChanged(index(r, Partial), index(r, Partial));
    }
    emit sheetChanged();
}

int MeasureModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !hasLine())
        return 0;
    return m_rows.size() + 1;
}

int MeasureModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Count;
}

QVariant MeasureModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        if (role == Qt::DisplayRole)
            return section < m_rows.size() ? QVariant(section + 1) : QVariant(QStringLiteral("*"));
        return QVariant();
    }
    if (role == Qt::DisplayRole) {
        static const char *const names[] = {"Tipo",    "Comentario", "N",      "Longitud",
                                            "Anchura", "Altura",     "Parcial"};
        return section >= 0 && section < Count ? tr(names[section]) : QVariant();
    }
    if (role == Qt::ToolTipRole && section == Kind)
        return tr("Fila normal, subtotal parcial (desde el último subtotal), subtotal acumulado "
                  "(desde la primera fila) o expresión (el comentario es una fórmula sobre a, b, "
                  "c y d, que vale hasta la siguiente expresión)");
    if (role == Qt::ToolTipRole && section == Units)
        return tr("Número de partes iguales");
    return QVariant();
}

QVariant MeasureModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() > m_rows.size())
        return QVariant();
    // The row to type into shows what a blank row of the sheet does: when it joins the sheet
    // (appendRow) it looks the same until what was typed is written into it.
    static const MeasureRow blank;
    static const Measurement::RowResult nothing;
    const bool typing = index.row() == m_rows.size();
    const MeasureRow &row = typing ? blank : m_rows.at(index.row());
    const Measurement::RowResult &result = typing ? nothing : m_sheet.rows.at(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        // An editor starts from the number itself; the cell shows it in Spanish.
        const bool edit = role == Qt::EditRole;
        if (column == Kind)
            return Measurement::kindName(row.kind);
        if (column == Comment)
            return row.comment;
        if (isFactor(column)) {
            const auto &f = row.factors.at(factorOf(column));
            // No factor is an invalid value and not 0, since a plain row leaves an empty factor
            // out of its product while a 0 makes the partial 0.
            if (!f)
                return QVariant();
            return edit ? QVariant(*f) : QVariant(Money::number(*f, Money::maxDecimals));
        }
        if (edit)
            return result.value;
        if (!result.error.isEmpty())
            return tr("Error: %1").arg(result.error);
        return result.shown ? QVariant(Money::number(result.value, decimals())) : QVariant();
    }
    case Qt::TextAlignmentRole:
        return int((column >= Units ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        if (column == Partial && !result.error.isEmpty())
            return QColor(Qt::red);
        if (column == Comment && row.kind == MeasureRow::Expression)
            return QColor(Qt::darkBlue);
        return QVariant();
    case Qt::FontRole:
        if (result.subtotal && (column == Partial || column == Kind)) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return QVariant();
    case Qt::BackgroundRole:
        return result.subtotal ? QVariant(QColor(238, 238, 238)) : QVariant();
    case Qt::ToolTipRole:
        if (column == Partial && !result.error.isEmpty())
            return result.error;
        return QVariant();
    default:
        return QVariant();
    }
}

Qt::ItemFlags MeasureModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (index.column() == Partial)
        return result;
    // A subtotal row has a kind and a comment, no factors.
    if (index.row() < m_rows.size() && isFactor(index.column()) &&
        (m_rows.at(index.row()).kind == MeasureRow::PartialSubtotal ||
         m_rows.at(index.row()).kind == MeasureRow::CumulativeSubtotal))
        return result;
    return result | Qt::ItemIsEditable;
}

// With three rows, 0 to 2, the user types into row 3; the insertion is announced at row 4 and
// m_rows grows to four, so row 3 keeps its place in the views while it is being edited.
void MeasureModel::appendRow()
{
    // The row to type into joins the sheet as a blank row, which it looked like: the new
    // row is the one after it, the new row to type into.
    beginInsertRows(QModelIndex(), m_rows.size() + 1, m_rows.size() + 1);
    m_rows.append(MeasureRow());
    m_sheet.rows.append(Measurement::RowResult());
    endInsertRows();
}

// Changes one cell of m_rows and announces it, without working out the sheet: the caller runs
// commit once its cells are written. The work is done on a copy of the row, so a factor that does
// not read leaves the row as it was. Returns true also where nothing needed to change.
bool MeasureModel::write(int row, int column, const QVariant &value)
{
    if (row < 0 || row > m_rows.size() || column < 0 || column >= Partial)
        return false;
    MeasureRow changed = row < m_rows.size() ? m_rows.at(row) : MeasureRow();
    if (column == Kind) {
        changed.kind = Measurement::kindFrom(value.toString());
        if (changed.kind == MeasureRow::PartialSubtotal ||
            changed.kind == MeasureRow::CumulativeSubtotal)
            changed.factors = {};
    } else if (column == Comment) {
        changed.comment = value.toString();
    } else {
        auto &f = changed.factors[factorOf(column)];
        const QString text =
            value.type() == QVariant::String ? value.toString().trimmed() : QString();
        if (!value.isValid() || (value.type() == QVariant::String && text.isEmpty())) {
            f.reset();
        } else {
            bool ok = false;
            const double number =
                value.type() == QVariant::String ? Money::parse(text, &ok) : value.toDouble(&ok);
            if (!ok)
                return false;
            f = number;
        }
    }
    if (row < m_rows.size()) {
        if (changed == m_rows.at(row))
            return true;
        const bool kind = changed.kind != m_rows.at(row).kind;
        m_rows[row] = changed;
        // A new kind changes how the whole row looks (and clears a subtotal's factors).
        if (kind)
            emit dataChanged(index(row, 0), index(row, Count - 1));
        else
            emit dataChanged(index(row, column), index(row, column));
    } else {
        // An empty edit in the row to type into succeeds without adding a row, so leaving its
        // editor untouched does not grow the sheet.
        if (isBlank(changed))
            return true;
        // The row typed into joins the sheet; a new empty row follows it.
        appendRow();
        m_rows[row] = changed;
        emit dataChanged(index(row, 0), index(row, Count - 1));
    }
    return true;
}

bool MeasureModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !hasLine())
        return false;
    if (!write(index.row(), index.column(), value))
        return false;
    commit();
    return true;
}

bool MeasureModel::insertRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || !hasLine() || row < 0 || row > m_rows.size() || count <= 0)
        return false;
    beginInsertRows(QModelIndex(), row, row + count - 1);
    m_rows.insert(row, count, MeasureRow());
    m_sheet.rows.insert(row, count, Measurement::RowResult());
    endInsertRows();
    commit();
    return true;
}

bool MeasureModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count <= 0)
        return false;
    // With five rows, asking for four from row 3 removes two, and asking from row 5 leaves a count
    // of 0 and is refused.
    count = std::min(count, m_rows.size() - row); // the empty row after the sheet stays
    if (count <= 0)
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    m_rows.remove(row, count);
    m_sheet.rows.remove(row, count);
    endRemoveRows();
    commit();
    return true;
}

QString MeasureModel::copyText(int firstRow, int lastRow, int firstColumn, int lastColumn) const
{
    QStringList lines;
    for (int r = firstRow; r <= lastRow && r < m_rows.size(); ++r) {
        QStringList cells;
        for (int c = firstColumn; c <= lastColumn; ++c) {
            const QModelIndex cell = index(r, c);
            if (isFactor(c)) {
                const auto &f = m_rows.at(r).factors.at(factorOf(c));
                cells << (f ? Money::editable(*f) : QString());
            } else if (c == Partial) {
                const Measurement::RowResult &result = m_sheet.rows.at(r);
                cells << (result.shown && result.error.isEmpty() ? Money::editable(result.value)
                                                                 : QString());
            } else {
                // Tabs and line ends would cut the cell.
                QString text = data(cell, Qt::DisplayRole).toString();
                text.replace(QLatin1Char('\t'), QLatin1Char(' '));
                text.replace(QLatin1Char('\n'), QLatin1Char(' '));
                cells << text;
            }
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

// Each line of text fills one row through write, and a single commit at the end works out the
// sheet and updates the budget once, however many cells came in.
int MeasureModel::paste(const QString &text, int row, int column, int *refused)
{
    if (refused)
        *refused = 0;
    if (!hasLine() || row < 0 || column < 0 || column >= Count)
        return 0;
    QString clean = text;
    clean.remove(QLatin1Char('\r'));
    QStringList lines = clean.split(QLatin1Char('\n'));
    // A copied block often ends in a line break, and the empty lines after it would each become a
    // row. Empty lines in the middle stay, and clear the cell at `column` of their row.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    int written = 0;
    for (const QString &line : qAsConst(lines)) {
        const int at = std::min(row + written, int(m_rows.size()));
        if (at == m_rows.size())
            appendRow();
        int c = column;
        for (const QString &cell : line.split(QLatin1Char('\t'))) {
            // Text copied with all seven columns ends in the partial: c steps from Partial to
            // Count and the loop stops, and that cell is not counted as refused.
            if (c == Partial)
                ++c; // worked out, never written
            if (c >= Partial)
                break;
            // kindFrom answers Normal for a text it does not know, so Normal is accepted for an
            // empty cell and refused for anything else; otherwise a mistyped kind would silently
            // turn a subtotal into a plain row.
            const bool known = c != Kind || cell.trimmed().isEmpty() ||
                               Measurement::kindFrom(cell) != MeasureRow::Normal;
            if (!known || !write(at, c, cell)) {
                if (refused)
                    ++*refused;
            }
            ++c;
        }
        ++written;
    }
    if (written > 0) {
        emit dataChanged(index(row, 0), index(row + written - 1, Count - 1));
        commit();
    }
    return written;
}
