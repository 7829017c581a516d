#pragma once

#include "treeitem.h"

#include <QAbstractItemModel>
#include <QStringList>

// An item model over a tree of TreeItems whose root holds the column titles: the navigation,
// headers and row and column changes that the budget and composition models share.
class TreeItemModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    // A root with one title per column and `rows` empty top-level rows.
    TreeItemModel(const QStringList &headers, int rows, QObject *parent = nullptr);
    ~TreeItemModel() override;

    TreeItem *getItem(const QModelIndex &index) const;
    QModelIndex indexOf(const TreeItem *item, int column = 0) const;

    QModelIndex index(int row, int column,
                      const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;
    bool insertRows(int position, int rows, const QModelIndex &parent = QModelIndex()) override;
    bool insertColumns(int position, int columns,
                       const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int position, int rows, const QModelIndex &parent = QModelIndex()) override;
    bool removeColumns(int position, int columns,
                       const QModelIndex &parent = QModelIndex()) override;

protected:
    TreeItem *root;
};
