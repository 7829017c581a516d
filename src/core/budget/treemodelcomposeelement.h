#pragma once

#include "treeitemmodel.h"

// The parts of a composed element: code, title, quantity, total quantity, unit, unit price,
// line total (quantity times unit price) and line-type code. Worked out in double precision;
// one dataChanged covers the written cell and the cells it changed.
class TreeModelComposeElement : public TreeItemModel
{
    Q_OBJECT
public:
    enum Column : int {
        Code = 0,
        Title = 1,
        Quantity = 2,
        TotalQuantity = 3,
        Unit = 4,
        UnitPrice = 5,
        Total = 6,
        Type = 7,
        Spare = 8,
    };

    TreeModelComposeElement(const QStringList &headers, const QString &data,
                            QObject *parent = nullptr);

    static QStringList compositionHeaders();

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void calculateRow(TreeItem *item);
};
