/*
 * Turns what is typed in a column's filter box into a test on cells, and applies such tests to a
 * list. A ListFilter parses its text once and then judges each cell by its folded text or, for
 * comparisons, by the number it holds. ListFilterModel keeps one filter per column and a cache of
 * folded cell texts, which is dropped when the source's rows or data change and rebuilt on demand.
 * ChosenRowsModel does no filtering: it maps a given list of source row numbers onto its own rows.
 */
#include "listfilter.h"

#include "core/base/money.h"

#include <QRegularExpression>

#include <cmath>

namespace {
// What a cell offers to be matched by: its own filter text when it has one (a column shown as
// an icon or a check box), else what it shows.
QString cellText(const QModelIndex &index)
{
    // Validity is tested, not emptiness: a source that answers TextRole with an empty string has
    // its cell matched as empty, whatever it displays.
    const QVariant text = index.data(ListFilterModel::TextRole);
    return text.isValid() ? text.toString() : index.data(Qt::DisplayRole).toString();
}

// Goes by the stored type, so a string of digits is no number: "=12" does not find a cell holding
// the text "0012".
bool isNumber(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

bool sameNumber(double a, double b)
{
    // The tolerance is relative, with a floor of 1e-9: 0.1 + 0.2 equals 0.3 in spite of binary
    // rounding, and around 1,000,000 a difference up to 0.001 is ignored.
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(a));
}
} // namespace

ListFilter::ListFilter(const QString &typed)
{
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return;
    // The bare "=" and "<>" have to be caught before the operator table, which would read them as
    // comparisons with an empty text.
    if (t == QLatin1String("=")) {
        m_kind = Kind::Empty;
        return;
    }
    if (t == QLatin1String("<>")) {
        m_kind = Kind::NotEmpty;
        return;
    }
    // The first match wins, so the two-character operators come first: with ">" ahead, ">=5" would
    // become "greater than =5".
    static const struct
    {
        const char *op;
        Kind kind;
    } operators[] = {
        {">=", Kind::GreaterOrEqual}, {"<=", Kind::LessOrEqual}, {"<>", Kind::NotEqual},
        {">", Kind::Greater},         {"<", Kind::Less},         {"=", Kind::Equal},
    };
    for (const auto &o : operators) {
        if (t.startsWith(QLatin1String(o.op))) {
            m_kind = o.kind;
            const QString rest = t.mid(int(qstrlen(o.op))).trimmed();
            // The text is kept even when the rest parses as a number, because cells that do not
            // hold a number are compared by it.
            m_text = fold(rest);
            m_low = Money::parse(rest, &m_numeric);
            return;
        }
    }
    const int dots = t.indexOf(QLatin1String(".."));
    // Both ends must be present: "5.." and "..5" fail this test and are searched for as plain
    // text.
    if (dots > 0 && dots + 2 < t.size()) {
        m_kind = Kind::Between;
        const QString low = t.left(dots).trimmed();
        const QString high = t.mid(dots + 2).trimmed();
        m_text = fold(low);
        m_high = fold(high);
        bool lowNumber = false;
        bool highNumber = false;
        m_low = Money::parse(low, &lowNumber);
        m_top = Money::parse(high, &highNumber);
        // One end that is no number makes the whole range a text range, so "10..abc" compares
        // alphabetically at both ends.
        m_numeric = lowNumber && highNumber;
        return;
    }
    m_kind = Kind::Contains;
    m_text = fold(t);
    // A decimal typed with the keypad's dot ("12.5") is also found as the list shows it
    // ("12,5"); a dot that groups thousands ("1.234") is the list's own.
    static const QRegularExpression decimal(QStringLiteral("^-?\\d*\\.\\d+$"));
    // The leading digit must be 1 to 9, so "0.125" is not taken for grouped thousands and is also
    // searched for as "0,125".
    static const QRegularExpression grouped(QStringLiteral("^-?[1-9]\\d{0,2}(\\.\\d{3})+$"));
    if (decimal.match(t).hasMatch() && !grouped.match(t).hasMatch())
        m_shownAs = QString(m_text).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString ListFilter::fold(const QString &text)
{
    QString folded;
    folded.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x80) {
            folded += (u >= 'A' && u <= 'Z') ? QChar(ushort(u + 32)) : c;
            continue;
        }
        // Non-breaking spaces, normal and narrow, become plain ones, so that a typed space finds
        // them.
        if (u == 0x00A0 || u == 0x202F) {
            folded += QLatin1Char(' ');
            continue;
        }
        // A letter with a mark is its letter: "é" is "e", "ñ" is "n".
        QChar base = c;
        // Repeats until no canonical decomposition is left, so a letter carrying two marks loses
        // both.
        while (base.decompositionTag() == QChar::Canonical)
            base = base.decomposition().at(0);
        folded += base.toCaseFolded();
    }
    return folded;
}

bool ListFilter::accepts(const QString &shown, const QVariant &value) const
{
    return acceptsFolded(fold(shown), value);
}

bool ListFilter::compareNumbers(double x) const
{
    // The strict comparisons exclude values within the tolerance and the inclusive ones admit
    // them, so a number counts as just one of less, equal or greater: a computed 0.1 + 0.2 passes
    // "=0,3" but not ">0,3".
    switch (m_kind) {
    case Kind::Equal:
        return sameNumber(x, m_low);
    case Kind::NotEqual:
        return !sameNumber(x, m_low);
    case Kind::Greater:
        return x > m_low && !sameNumber(x, m_low);
    case Kind::Less:
        return x < m_low && !sameNumber(x, m_low);
    case Kind::GreaterOrEqual:
        return x >= m_low || sameNumber(x, m_low);
    case Kind::LessOrEqual:
        return x <= m_low || sameNumber(x, m_low);
    case Kind::Between:
        return (x >= m_low || sameNumber(x, m_low)) && (x <= m_top || sameNumber(x, m_top));
    default:
        return true;
    }
}

int ListFilter::compareText(const QString &folded, const QString &other) const
{
    // A plain code comparison is enough because both sides are already folded: "ñu" arrives as
    // "nu" and sorts before "nz".
    return QString::compare(folded, other);
}

bool ListFilter::acceptsFolded(const QString &shown, const QVariant &value) const
{
    switch (m_kind) {
    case Kind::None:
        return true;
    case Kind::Contains:
        // The emptiness check matters: every string contains the empty one, so without it each
        // cell would pass whenever m_shownAs is unset.
        return shown.contains(m_text) || (!m_shownAs.isEmpty() && shown.contains(m_shownAs));
    case Kind::Empty:
        return shown.trimmed().isEmpty();
    case Kind::NotEmpty:
        return !shown.trimmed().isEmpty();
    default:
        break;
    }
    // Numbers are compared only if both the typed text and the cell are numeric; any other pairing
    // falls through to the folded texts.
    if (m_numeric && isNumber(value))
        return compareNumbers(value.toDouble());
    switch (m_kind) {
    case Kind::Equal:
        return shown == m_text;
    case Kind::NotEqual:
        return shown != m_text;
    case Kind::Greater:
        return compareText(shown, m_text) > 0;
    case Kind::Less:
        return compareText(shown, m_text) < 0;
    case Kind::GreaterOrEqual:
        return compareText(shown, m_text) >= 0;
    case Kind::LessOrEqual:
        return compareText(shown, m_text) <= 0;
    case Kind::Between:
        // The upper end is included only as that exact text: "a..b" accepts "b" but not
        // "barcelona", which sorts after it.
        return compareText(shown, m_text) >= 0 && compareText(shown, m_high) <= 0;
    default:
        return true;
    }
}

ListFilterModel::ListFilterModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    // What was folded belongs to the rows as they were.
    auto forget = [this] { forgetFolded(); };
    // There is no source yet at construction, so its signals are connected each time one is set.
    connect(this, &QAbstractProxyModel::sourceModelChanged, this, [this, forget] {
        forget();
        if (!sourceModel())
            return;
        connect(sourceModel(), &QAbstractItemModel::modelAboutToBeReset, this, forget);
        connect(sourceModel(), &QAbstractItemModel::rowsInserted, this, forget);
        connect(sourceModel(), &QAbstractItemModel::rowsRemoved, this, forget);
        connect(sourceModel(), &QAbstractItemModel::dataChanged, this, forget);
        connect(sourceModel(), &QAbstractItemModel::layoutChanged, this, forget);
    });
}

void ListFilterModel::setFilter(int column, const QString &text)
{
    if (column < 0)
        return;
    // Both vectors grow together because they share the column as index; the columns in between
    // get inactive filters.
    if (column >= m_texts.size()) {
        m_texts.resize(column + 1);
        m_filters.resize(column + 1);
    }
    if (m_texts.at(column) == text)
        return;
    m_texts[column] = text;
    m_filters[column] = ListFilter(text);
    // The folded texts are kept here, since they depend on the source's cells and not on what is
    // typed.
    invalidateFilter();
}

QString ListFilterModel::filterText(int column) const
{
    return column >= 0 && column < m_texts.size() ? m_texts.at(column) : QString();
}

void ListFilterModel::clearFilters()
{
    m_texts.clear();
    m_filters.clear();
    invalidateFilter();
}

void ListFilterModel::forgetFolded()
{
    m_folded.clear();
}

const QVector<QString> &ListFilterModel::folded(int column) const
{
    if (column >= m_folded.size())
        m_folded.resize(column + 1);
    // The reference lasts only until the next call or forgetFolded(), as a resize of m_folded can
    // move the inner vectors.
    QVector<QString> &texts = m_folded[column];
    const QAbstractItemModel *source = sourceModel();
    // An empty vector means not built yet. The whole column is folded in one go, top-level rows
    // only, so the source must be a flat list.
    if (texts.isEmpty() && source && source->rowCount() > 0) {
        texts.reserve(source->rowCount());
        for (int row = 0; row < source->rowCount(); ++row)
            texts.append(ListFilter::fold(cellText(source->index(row, column))));
    }
    return texts;
}

bool ListFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    for (int column = 0; column < m_filters.size(); ++column) {
        const ListFilter &filter = m_filters.at(column);
        if (!filter.isActive())
            continue;
        const QVector<QString> &texts = folded(column);
        const QString shown = sourceRow < texts.size() ? texts.at(sourceRow) : QString();
        // These three kinds look at the shown text alone, so the source is spared a data() call
        // for each row.
        const bool needsValue = filter.kind() != ListFilter::Kind::Contains &&
                                filter.kind() != ListFilter::Kind::Empty &&
                                filter.kind() != ListFilter::Kind::NotEmpty;
        const QVariant value =
            needsValue ? sourceModel()->index(sourceRow, column, sourceParent).data(Qt::EditRole)
                       : QVariant();
        if (!filter.acceptsFolded(shown, value))
            return false;
    }
    return true;
}

ChosenRowsModel::ChosenRowsModel(QObject *parent) : QAbstractProxyModel(parent) {}

void ChosenRowsModel::setSourceModel(QAbstractItemModel *source)
{
    beginResetModel();
    // The former source must stop driving this model, or its resets would still clear m_rows.
    for (const QMetaObject::Connection &c : qAsConst(m_connections))
        disconnect(c);
    m_connections.clear();
    m_rows.clear();
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        // Rows of a source read again are other rows: none is shown until chosen again.
        m_connections << connect(source, &QAbstractItemModel::modelAboutToBeReset, this,
                                 [this] { beginResetModel(); });
        // Closes the reset begun on modelAboutToBeReset; the row numbers are dropped in between,
        // before views read the model again.
        m_connections << connect(source, &QAbstractItemModel::modelReset, this, [this] {
            m_rows.clear();
            endResetModel();
        });
        m_connections << connect(
            source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to, const QVector<int> &roles) {
                // Chosen rows may lie in any order, so each one touched gets its own signal: with
                // rows {7, 2, 9}, a source change from 2 to 7 is announced for proxy rows 0 and 1.
                for (int row = 0; row < m_rows.size(); ++row) {
                    const int at = m_rows.at(row);
                    if (at >= from.row() && at <= to.row())
                        emit dataChanged(index(row, from.column()), index(row, to.column()), roles);
                }
            });
    }
    endResetModel();
}

void ChosenRowsModel::setRows(const QVector<int> &rows)
{
    beginResetModel();
    m_rows.clear();
    const int count = sourceModel() ? sourceModel()->rowCount() : 0;
    for (const int row : rows) {
        // With 10 source rows, {4, 12, 1} becomes {4, 1}. Repeated rows are kept.
        if (row >= 0 && row < count)
            m_rows.append(row);
    }
    endResetModel();
}

QModelIndex ChosenRowsModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || row >= m_rows.size() || column < 0 ||
        column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex ChosenRowsModel::parent(const QModelIndex &) const
{
    return {};
}

int ChosenRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int ChosenRowsModel::columnCount(const QModelIndex &parent) const
{
    // Without a source there are no columns, which also makes index() answer an invalid index for
    // any cell.
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

QModelIndex ChosenRowsModel::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel() || proxyIndex.row() >= m_rows.size())
        return {};
    return sourceModel()->index(m_rows.at(proxyIndex.row()), proxyIndex.column());
}

QModelIndex ChosenRowsModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid())
        return {};
    // A linear search whose cost grows with the rows chosen. A row chosen twice maps to its first
    // place, and one not chosen to an invalid index.
    const int row = m_rows.indexOf(sourceIndex.row());
    return row < 0 ? QModelIndex() : index(row, sourceIndex.column());
}
