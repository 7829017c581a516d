#pragma once

#include <QSortFilterProxyModel>
#include <QString>
#include <QVector>

// What a list's filter box asks of its column. By default the rows whose cell shows the text
// anywhere, ignoring case and accents ("perez" finds "Pérez" and "PEREZ"; "1.234,50" and "12,5"
// find the prices shown so). A text may also start with an operator:
//   =x  equal to x          <>x  not equal to x
//   >x  greater than x      <x   less than x      >=x, <=x
//   a..b  from a to b, both included
//   =   the cell is empty   <>   the cell is not empty
// Numbers compare as numbers (typed the Spanish way, "1.234,5"); other texts alphabetically,
// ignoring case and accents. A decimal typed with the keypad's dot ("12.5") also finds the
// cells that show it with a comma ("12,5").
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

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    void forgetFolded();
    const QVector<QString> &folded(int column) const;

    QVector<QString> m_texts;
    QVector<ListFilter> m_filters;
    mutable QVector<QVector<QString>> m_folded; // by column, by source row; built when needed
};

// Some rows of a flat list, in an order given: what a search found among 100 000, shown without
// filtering the whole list again at every key. A reset of the source empties it.
class ChosenRowsModel : public QAbstractProxyModel
{
    Q_OBJECT
public:
    explicit ChosenRowsModel(QObject *parent = nullptr);

    void setSourceModel(QAbstractItemModel *source) override;
    // The source rows to show, in this order (rows the source does not have are left out).
    void setRows(const QVector<int> &rows);
    const QVector<int> &rows() const { return m_rows; }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;

private:
    QVector<int> m_rows;
    QVector<QMetaObject::Connection> m_connections;
};
