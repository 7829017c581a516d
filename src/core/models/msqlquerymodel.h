#pragma once

#include <QSqlQueryModel>

// Rows of catalogue elements in the column layout 0 class, 1 kind, 2 code, 3 title,
// 4 purchase price, 5 sale price, 6 active flag, shown with icons, Spanish money and a check
// box. It is filled by fillModel (statement.h), which reads every row before the connection
// closes; the element list and the code editor's pop-up table show it.
class MSqlQueryModel : public QSqlQueryModel
{
    Q_OBJECT
public:
    explicit MSqlQueryModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};

// A model base for horizontal headers; nothing derives from it yet.
class HHeaderModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit HHeaderModel(QObject *parent = nullptr);
};
