#pragma once

#include "core/data/cataloguetree.h"

#include <QAbstractItemModel>

#include <memory>
#include <vector>

// The catalogue's chapter tree for a view: the roots of the price databases, and "Sin
// capítulo" for the elements no chapter holds; a chapter reads its children only when it is
// opened (canFetchMore / fetchMore), and "Sin capítulo" a page at a time, asking for the next
// while the last one came full. Columns: code, title, unit, price. Dragged, an element
// carries its code as text (what the list's drag carries); a chapter, itself and all under it
// (CatalogueTree::chapterMimeType).
class CatalogueTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Column { Code = 0, Title, Unit, Price, ColumnCount };

    explicit CatalogueTreeModel(QObject *parent = nullptr);
    ~CatalogueTreeModel() override;

    // Reads the top level again; every opened chapter closes.
    void reload();

    bool isChapter(const QModelIndex &index) const;
    // The chapter's id; 0 for an element and for "Sin capítulo".
    int chapterId(const QModelIndex &index) const;
    QString code(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;

    // "Sin capítulo" reads its elements this many at a time, the next ones when the view
    // scrolls to its end (canFetchMore / fetchMore again).
    static constexpr int looseBatch = 1000;

    struct Node;

private:
    Node *nodeOf(const QModelIndex &index) const;

    std::unique_ptr<Node> m_root;
};
