#pragma once

#include <QAbstractItemModel>
#include <QModelIndex>
#include <QVector>

// A row of a tree model named by where it is, which outlives the model's indexes (a reset, a
// copy of the tree put back): its row under each of its ancestors, outermost first. The
// budget form's find and its undo history keep their lines this way.
namespace ModelPath {

inline QVector<int> of(QModelIndex index)
{
    QVector<int> rows;
    for (; index.isValid(); index = index.parent())
        rows.prepend(index.row());
    return rows;
}

// The index at `path` in `model`, at `column` for its last row (0 above it), each row kept
// within the rows its parent has; as deep as the model goes, invalid for an empty one.
inline QModelIndex index(const QAbstractItemModel *model, const QVector<int> &path, int column)
{
    QModelIndex at;
    for (int i = 0; i < path.size(); ++i) {
        const int rows = model->rowCount(at);
        if (rows == 0)
            break;
        at = model->index(qMin(path.at(i), rows - 1), i + 1 == path.size() ? column : 0, at);
    }
    return at;
}

} // namespace ModelPath
