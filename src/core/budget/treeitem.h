#pragma once

#include "measurement.h"

#include <QVariant>
#include <QVector>
#include <QtGlobal>

// One node of a tree of lines (a budget, the parts of a composed element): its owned
// children in order, one value per column, and its parent. Summing a branch reads its lines'
// numbers many times, so an item keeps the numbers it parsed from its values until a value is
// written (or is handed the number with the value), and its place among its siblings, kept as
// children are inserted and removed, so childNumber (and every QModelIndex::parent) is
// constant-time.
class TreeItem
{
public:
    explicit TreeItem(const QVector<QVariant> &data, TreeItem *parent = nullptr);
    ~TreeItem();
    TreeItem(const TreeItem &) = delete;
    TreeItem &operator=(const TreeItem &) = delete;

    TreeItem *child(int number);
    const TreeItem *child(int number) const;
    int childCount() const { return int(children.size()); }
    // Position in the parent's list: 0 without a parent, -1 when the parent does not list it.
    // Kept as children are inserted and removed, so asking is constant-time.
    int childNumber() const { return parentNode ? row : 0; }
    int columnCount() const { return int(values.size()); }
    QVariant data(int column) const;
    // The same without copying it: an invalid value when missing.
    const QVariant &value(int column) const;
    // The value as a number: 0 when missing or not a number. Parsed once per written value.
    double number(int column) const;
    TreeItem *parent() { return parentNode; }
    const TreeItem *parent() const { return parentNode; }

    bool insertChildren(int position, int count, int columns);
    bool removeChildren(int position, int count);
    bool insertColumns(int position, int columns);
    bool removeColumns(int position, int columns);
    bool setData(int column, const QVariant &value);
    // Writes a value whose number is known already (`number` is what the value reads as), so
    // it is not parsed again.
    bool setData(int column, const QVariant &value, double number);

    // Appends an item made elsewhere (loading a stored tree); the item takes it over.
    void appendChild(TreeItem *item);
    // Inserts an item made elsewhere before `position` (0 to childCount()); the item takes it
    // over. False (and the item not taken) for a position out of range.
    bool insertChild(int position, TreeItem *item);
    // A deep copy without a parent: values, sheet and every line under it.
    TreeItem *clone() const;

    // The line's measurement sheet; empty when it has none.
    const QVector<MeasureRow> &measures() const { return sheet; }
    void setMeasures(const QVector<MeasureRow> &rows) { sheet = rows; }

private:
    void forgetNumbers() { numbersKnown = 0; }
    // Tells the children from `first` on where they now are.
    void renumberFrom(int first);

    QVector<TreeItem *> children;
    QVector<QVariant> values;
    TreeItem *parentNode;
    int row = -1; // position in parentNode's list
    // Parsed numbers of the first 64 columns, valid where their bit in numbersKnown is set.
    mutable QVector<double> numbers;
    mutable quint64 numbersKnown = 0;
    QVector<MeasureRow> sheet;
};
