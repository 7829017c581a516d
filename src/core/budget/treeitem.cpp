/*
 * Stores one line of a tree with its values, its parsed numbers and its children, and keeps each
 * child's row equal to its place in the parent's list. A change to the list of children must
 * therefore be followed by renumbering from the first place that moved, and a change to a value
 * must drop or replace its kept number, or childNumber and number would answer with what was true
 * before. A child belongs to the item that lists it and is deleted with it.
 */
#include "treeitem.h"

// The parent's list is not touched: the item has row -1 until the parent lists and numbers it.
TreeItem::TreeItem(const QVector<QVariant> &data, TreeItem *parent)
    : values(data), parentNode(parent)
{}

TreeItem::~TreeItem()
{
    qDeleteAll(children);
}

TreeItem *TreeItem::child(int number)
{
    return (number < 0 || number >= children.size()) ? nullptr : children.at(number);
}

const TreeItem *TreeItem::child(int number) const
{
    return (number < 0 || number >= children.size()) ? nullptr : children.at(number);
}

void TreeItem::renumberFrom(int first)
{
    for (int i = first; i < children.size(); ++i)
        children[i]->row = i;
}

QVariant TreeItem::data(int column) const
{
    return (column < 0 || column >= values.size()) ? QVariant() : values.at(column);
}

const QVariant &TreeItem::value(int column) const
{
    static const QVariant none;
    return (column < 0 || column >= values.size()) ? none : values.at(column);
}

// Parses a value the first time it is asked for and keeps the result: bit 5 of numbersKnown says
// that numbers[5] holds column 5. Columns from 64 on have no bit and are parsed on every call.
double TreeItem::number(int column) const
{
    if (column < 0 || column >= values.size())
        return 0.0;
    if (column >= 64)
        return values.at(column).toDouble();
    const quint64 bit = quint64(1) << column;
    if (!(numbersKnown & bit)) {
        if (numbers.size() < values.size())
            numbers.resize(values.size());
        numbers[column] = values.at(column).toDouble();
        numbersKnown |= bit;
    }
    return numbers.at(column);
}

bool TreeItem::insertChildren(int position, int count, int columns)
{
    if (position < 0 || position > children.size())
        return false;
    if (count <= 0)
        return true;
    // Made room for at once: one shift of the later children, not one per new row.
    children.insert(position, count, nullptr);
    for (int i = position; i < position + count; ++i)
        children[i] = new TreeItem(QVector<QVariant>(columns), this);
    renumberFrom(position);
    return true;
}

bool TreeItem::removeChildren(int position, int count)
{
    if (position < 0 || position + count > children.size())
        return false;
    for (int i = position; i < position + count; ++i)
        delete children.at(i);
    children.remove(position, count);
    // Children after the gap move up: removing 2 at position 1 turns row 3 into row 1.
    renumberFrom(position);
    return true;
}

bool TreeItem::insertColumns(int position, int columns)
{
    if (position < 0 || position > values.size())
        return false;
    for (int column = 0; column < columns; ++column)
        values.insert(position, QVariant());
    // Columns from `position` on have moved, so the kept numbers would belong to other columns.
    forgetNumbers();
    for (TreeItem *child : qAsConst(children))
        child->insertColumns(position, columns);
    return true;
}

bool TreeItem::removeColumns(int position, int columns)
{
    if (position < 0 || columns < 0 || position + columns > values.size())
        return false;
    values.remove(position, columns);
    forgetNumbers();
    for (TreeItem *child : qAsConst(children))
        child->removeColumns(position, columns);
    return true;
}

bool TreeItem::setData(int column, const QVariant &value)
{
    if (column < 0 || column >= values.size())
        return false;
    values[column] = value;
    if (column < 64)
        numbersKnown &= ~(quint64(1) << column);
    return true;
}

bool TreeItem::setData(int column, const QVariant &value, double number)
{
    if (!setData(column, value))
        return false;
    if (column < 64) {
        if (numbers.size() < values.size())
            numbers.resize(values.size());
        numbers[column] = number;
        numbersKnown |= quint64(1) << column;
    }
    return true;
}

void TreeItem::appendChild(TreeItem *item)
{
    item->parentNode = this;
    item->row = children.size();
    children.append(item);
}

bool TreeItem::insertChild(int position, TreeItem *item)
{
    if (position < 0 || position > children.size())
        return false;
    item->parentNode = this;
    children.insert(position, item);
    renumberFrom(position);
    return true;
}

// Kept numbers are copied with the values, so a copied tree that is already priced need not parse
// them again. The caller owns the copy until an item takes it over.
TreeItem *TreeItem::clone() const
{
    auto *copy = new TreeItem(values);
    copy->sheet = sheet;
    copy->numbers = numbers;
    copy->numbersKnown = numbersKnown;
    copy->children.reserve(children.size());
    for (const TreeItem *child : children) {
        TreeItem *c = child->clone();
        c->parentNode = copy;
        c->row = copy->children.size();
        copy->children.append(c);
    }
    return copy;
}
