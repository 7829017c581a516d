/*
 * Maps a tree of items onto Qt's indexes: each index carries a pointer to its item, and the
 * invalid index stands for the hidden root. The root's values double as the column titles, so its
 * column count is the model's, and a change of columns made on it spreads to the lines below. Row
 * and column changes check their range first, because a begin call announces to the views a change
 * that must then take place.
 */
#include "treeitemmodel.h"

TreeItemModel::TreeItemModel(const QStringList &headers, int rows, QObject *parent)
    : QAbstractItemModel(parent)
{
    QVector<QVariant> rootData;
    for (const QString &header : headers)
        rootData << header;
    root = new TreeItem(rootData);
    for (int row = 0; row < rows; ++row)
        root->insertChildren(root->childCount(), 1, root->columnCount());
}

TreeItemModel::~TreeItemModel()
{
    delete root;
}

TreeItem *TreeItemModel::getItem(const QModelIndex &index) const
{
    if (index.isValid()) {
        if (auto *item = static_cast<TreeItem *>(index.internalPointer()))
            return item;
    }
    return root;
}

// The root has no index of its own; giving the invalid one lets the result serve as the parent of
// top-level rows.
QModelIndex TreeItemModel::indexOf(const TreeItem *item, int column) const
{
    if (!item || item == root)
        return QModelIndex();
    return createIndex(item->childNumber(), column, const_cast<TreeItem *>(item));
}

// Children hang from column 0 only, as rowCount also tells, so a parent index in another column
// has none. A row out of range comes back from child() as null and gives an invalid index.
QModelIndex TreeItemModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return QModelIndex();
    if (column < 0 || column >= columnCount())
        return QModelIndex();
    TreeItem *child = getItem(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex TreeItemModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    TreeItem *parentItem = getItem(index)->parent();
    if (!parentItem || parentItem == root)
        return QModelIndex();
    // Column 0, whichever column was asked about, so that a parent has a single index.
    return createIndex(parentItem->childNumber(), 0, parentItem);
}

int TreeItemModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return getItem(parent)->childCount();
}

int TreeItemModel::columnCount(const QModelIndex &) const
{
    return root->columnCount();
}

QVariant TreeItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return root->data(section);
    return QVariant();
}

bool TreeItemModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                                  int role)
{
    if (role != Qt::EditRole || orientation != Qt::Horizontal)
        return false;
    const bool result = root->setData(section, value);
    if (result)
        emit headerDataChanged(orientation, section, section);
    return result;
}

bool TreeItemModel::insertRows(int position, int rows, const QModelIndex &parent)
{
    TreeItem *parentItem = getItem(parent);
    if (position < 0 || position > parentItem->childCount() || rows <= 0)
        return false;
    beginInsertRows(parent, position, position + rows - 1);
    const bool success = parentItem->insertChildren(position, rows, root->columnCount());
    endInsertRows();
    return success;
}

bool TreeItemModel::removeRows(int position, int rows, const QModelIndex &parent)
{
    TreeItem *parentItem = getItem(parent);
    if (position < 0 || rows <= 0 || position + rows > parentItem->childCount())
        return false;
    beginRemoveRows(parent, position, position + rows - 1);
    const bool success = parentItem->removeChildren(position, rows);
    endRemoveRows();
    return success;
}

// The columns belong to the whole tree, so the change is made from the root down whatever `parent`
// is; `parent` is only passed on in the announcement.
bool TreeItemModel::insertColumns(int position, int columns, const QModelIndex &parent)
{
    if (position < 0 || position > root->columnCount() || columns <= 0)
        return false;
    beginInsertColumns(parent, position, position + columns - 1);
    const bool success = root->insertColumns(position, columns);
    endInsertColumns();
    return success;
}

bool TreeItemModel::removeColumns(int position, int columns, const QModelIndex &parent)
{
    if (position < 0 || columns <= 0 || position + columns > root->columnCount())
        return false;
    beginRemoveColumns(parent, position, position + columns - 1);
    const bool success = root->removeColumns(position, columns);
    endRemoveColumns();
    // Rows without columns have no cells to show, so they go too, through the virtual removeRows
    // and with an announcement of their own.
    if (root->columnCount() == 0 && root->childCount() > 0)
        removeRows(0, root->childCount());
    return success;
}
