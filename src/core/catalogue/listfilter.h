#pragma once

#include <QHash>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <QVector>

// What a list's filter box asks of its column. By default the rows whose cell shows the text
// anywhere, ignoring case and accents ("perez" finds "Pérez" and "PEREZ"; "1.234,50" and "12,5"
// find the prices shown so). A text may also start with an operator:
//   =x  equal to x          <>x  not equal to x
//   >x  greater than x      <x   less than x      >=x, <=x
//   a..b  from a to b, both included
//   =   the cell is empty   <>   the cell is not empty
// Numbers compare as numbers (typed the Spanish way, "1.234,5"); other texts alphabetically,
// ignoring case and accents.
class ListFilter
{
public:
    enum class Kind {
        None,
        Contains,
        Equal,
        NotEqual,
        Greater,
        Less,
        GreaterOrEqual,
        LessOrEqual,
        Between,
        Empty,
        NotEmpty
    };

    ListFilter() = default;
    explicit ListFilter(const QString &typed);

    Kind kind() const { return m_kind; }
    bool isActive() const { return m_kind != Kind::None; }
    // Whether a cell passes: `shown` is what it shows, `value` what it holds (a number for a
    // number column).
    bool accepts(const QString &shown, const QVariant &value) const;
    // `shown` already folded (as `fold` gives it), for lists that fold once.
    bool acceptsFolded(const QString &foldedShown, const QVariant &value) const;

    // A text without case or accents, for matching: "Pérez Ñoño" is "perez nono".
    static QString fold(const QString &text);

private:
    bool compareNumbers(double x) const;
    int compareText(const QString &folded, const QString &other) const;

    Kind m_kind = Kind::None;
    QString m_text;    // folded
    QString m_high;    // folded, the upper end of a range
    QString m_shownAs; // a number typed with a decimal dot, as the list shows it
    bool m_numeric = false;
    double m_low = 0.0; // the number typed, or the lower end of a range
    double m_top = 0.0; // the upper end of a range
};

// A list with a filter box per column: the rows every active filter accepts. Each filtered
// column's shown texts are folded once per load, so typing a filter on 100 000 rows answers at
// once.
class ListFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit ListFilterModel(QObject *parent = nullptr);

    // The role a source answers with the text a filter matches, for a cell that shows none
    // (an icon, a check box); without it the shown text is matched.
    static constexpr int TextRole = Qt::UserRole + 40;

    // The filter of a column; an empty text removes it.
    void setFilter(int column, const QString &text);
    QString filterText(int column) const;
    void clearFilters();

    // Only the rows whose `column` holds one of `keys`, in the order of `keys` (a search's
    // answer, best first), besides the column filters; clearRanking shows every row again in the
    // order the list had before.
    void setRanking(int column, const QStringList &keys);
    void clearRanking();
    bool isRanked() const { return m_rankColumn >= 0; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    void forgetFolded();
    const QVector<QString> &folded(int column) const;

    QVector<QString> m_texts;
    QVector<ListFilter> m_filters;
    mutable QVector<QVector<QString>> m_folded; // by column, by source row; built when needed
    // The place of each source row in the ranking, -1 for one it leaves out; built when needed
    // from the keys, through the rows of each key (a search's answer is matched to 100 000
    // rows by number, not by reading each row's text).
    const QVector<int> &places() const;

    int m_rankColumn = -1;
    QStringList m_rankKeys;
    mutable QVector<int> m_places;
    mutable QHash<QString, int> m_rowOfKey; // the source row of each key, once per load
    int m_sortColumn = -1;                  // the order before the ranking
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
