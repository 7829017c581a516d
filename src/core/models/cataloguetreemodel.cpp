/*
 * Holds the tree as owned nodes and answers a view's questions from them. An index carries a raw
 * pointer to its node, and the invalid index stands for the hidden root, so every lookup goes
 * through nodeOf. A reload builds the top level inside a model reset; deeper rows arrive when the
 * view asks canFetchMore and then fetchMore, which appends children and announces them. Two flags
 * on each node, whether it was read and whether a further page may exist, steer that exchange and
 * the branch marks.
 */
#include "cataloguetreemodel.h"

#include "core/base/money.h"

#include <QLocale>
#include <QMimeData>

// One row of the tree. Its parent owns it, and its address must not change while the model's
// indexes point at it.
struct CatalogueTreeModel::Node
{
    CatalogueTree::Item item;
    bool chapter = false;
    bool loose = false;   // "Sin capítulo"
    bool fetched = false; // its children are read
    bool more = false;    // "Sin capítulo": more elements to read after its last
    Node *parent = nullptr;
    // Stored so that parent() needs no search. It stays right because children are only appended,
    // never removed or moved one by one.
    int row = 0; // among its parent's children
    // Pointers rather than values: the vector may reallocate as pages are appended, but the nodes
    // stay where the indexes expect them.
    std::vector<std::unique_ptr<Node>> children;

    void adopt(std::unique_ptr<Node> child)
    {
        child->parent = this;
        child->row = int(children.size());
        children.push_back(std::move(child));
    }
};

CatalogueTreeModel::CatalogueTreeModel(QObject *parent)
    : QAbstractItemModel(parent), m_root(std::make_unique<Node>())
{
    reload();
}

// Defaulted here and not in the header, because destroying the unique_ptr needs the full
// definition of Node.
CatalogueTreeModel::~CatalogueTreeModel() = default;

void CatalogueTreeModel::reload()
{
    // The old nodes are freed between the begin and end of the reset, which tells views to drop
    // indexes that point into them.
    beginResetModel();
    m_root = std::make_unique<Node>();
    // The hidden root is filled at once, so hasChildren answers for it from its real children.
    m_root->fetched = true;
    for (const CatalogueTree::Chapter &root : CatalogueTree::roots()) {
        auto node = std::make_unique<Node>();
        node->chapter = true;
        node->item.chapterId = root.id;
        node->item.code = root.code;
        node->item.title = root.title;
        m_root->adopt(std::move(node));
    }
    if (CatalogueTree::countWithoutChapter() > 0) {
        auto node = std::make_unique<Node>();
        node->chapter = true;
        node->loose = true;
        node->item.title = tr("Sin capítulo");
        m_root->adopt(std::move(node));
    }
    endResetModel();
}

// The result is null for no index of this model, but the pointer is only good until the next
// reload.
CatalogueTreeModel::Node *CatalogueTreeModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : m_root.get();
}

bool CatalogueTreeModel::isChapter(const QModelIndex &index) const
{
    return index.isValid() && nodeOf(index)->chapter;
}

int CatalogueTreeModel::chapterId(const QModelIndex &index) const
{
    return index.isValid() ? nodeOf(index)->item.chapterId : 0;
}

QString CatalogueTreeModel::code(const QModelIndex &index) const
{
    return index.isValid() ? nodeOf(index)->item.code : QString();
}

QModelIndex CatalogueTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const Node *p = nodeOf(parent);
    if (row < 0 || column < 0 || column >= ColumnCount || row >= int(p->children.size()))
        return {};
    return createIndex(row, column, p->children[size_t(row)].get());
}

QModelIndex CatalogueTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    // A top-level row has the hidden root as its parent, and views know that root only as the
    // invalid index.
    Node *p = nodeOf(child)->parent;
    if (!p || p == m_root.get())
        return {};
    return createIndex(p->row, 0, p);
}

int CatalogueTreeModel::rowCount(const QModelIndex &parent) const
{
    // Only cells in the first column have children, which matches parent() giving its indexes
    // column 0.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(nodeOf(parent)->children.size());
}

int CatalogueTreeModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

QVariant CatalogueTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const Node *n = nodeOf(index);
    if (role == Qt::TextAlignmentRole && index.column() == Price)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (index.column()) {
    case Code:
        return n->item.code;
    case Title:
        return n->item.title;
    case Unit:
        return n->item.unit;
    case Price:
        if (n->chapter)
            return {};
        // The edit role gives the bare number and the display role gives text with two decimals in
        // the default locale: 12.5 reads "12,50" in a Spanish one.
        return role == Qt::EditRole
                   ? QVariant(n->item.price)
                   : QVariant(QLocale().toString(Money::roundTo(n->item.price, 2), 'f', 2));
    default:
        return {};
    }
}

QVariant CatalogueTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Code:
        return tr("Código");
    case Title:
        return tr("Resumen");
    case Unit:
        return tr("Ud");
    case Price:
        return tr("Precio");
    default:
        return {};
    }
}

bool CatalogueTreeModel::hasChildren(const QModelIndex &parent) const
{
    const Node *n = nodeOf(parent);
    if (parent.isValid() && parent.column() != 0)
        return false;
    // A chapter not read yet claims to have children, so the view offers to open it without a
    // query; once read, the real count decides.
    return n->fetched ? !n->children.empty() : n->chapter;
}

bool CatalogueTreeModel::canFetchMore(const QModelIndex &parent) const
{
    const Node *n = nodeOf(parent);
    // Elements and the hidden root are not chapters, so nothing is ever fetched for them.
    return n->chapter && (!n->fetched || n->more);
}

void CatalogueTreeModel::fetchMore(const QModelIndex &parent)
{
    Node *n = nodeOf(parent);
    if (!canFetchMore(parent))
        return;
    // Set before the query, so a chapter that turns out empty is not asked for again.
    n->fetched = true;
    QVector<CatalogueTree::Item> items;
    if (n->loose) {
        // A page at a time: a price database may leave tens of thousands without a chapter.
        const QString after = n->children.empty() ? QString() : n->children.back()->item.code;
        // The code of the last row held is where the next page starts, and a null string asks for
        // the first. A full page leaves the question open: 2000 elements take pages of 1000, 1000
        // and 0, and the empty third one clears the flag.
        items = CatalogueTree::withoutChapter(after, looseBatch);
        n->more = items.size() == looseBatch;
    } else {
        items = CatalogueTree::children(n->item.chapterId);
    }
    if (items.isEmpty()) {
        // No children after all: the branch mark goes.
        if (n->children.empty())
            emit dataChanged(parent, parent);
        return;
    }
    const int first = int(n->children.size());
    // The announced range is inclusive and must match the rows adopted below: a second page of
    // 1000 takes rows 1000 to 1999.
    beginInsertRows(parent, first, first + items.size() - 1);
    n->children.reserve(size_t(items.size()));
    for (const CatalogueTree::Item &item : items) {
        auto child = std::make_unique<Node>();
        child->item = item;
        child->chapter = item.isChapter();
        // An element has nothing to read, so it counts as read from the start and shows no branch
        // mark.
        child->fetched = !child->chapter;
        n->adopt(std::move(child));
    }
    endInsertRows();
}

Qt::ItemFlags CatalogueTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The row for loose elements has no chapter to carry, and mimeData returns null for it too.
    if (!nodeOf(index)->loose)
        f |= Qt::ItemIsDragEnabled;
    return f;
}

QStringList CatalogueTreeModel::mimeTypes() const
{
    return {QStringLiteral("text/plain"), QString::fromLatin1(CatalogueTree::chapterMimeType)};
}

QMimeData *CatalogueTreeModel::mimeData(const QModelIndexList &indexes) const
{
    // One row: the first index's (a row's cells come as several indexes).
    if (indexes.isEmpty())
        return nullptr;
    const Node *n = nodeOf(indexes.first());
    if (n->loose)
        return nullptr;
    auto *mime = new QMimeData;
    if (n->chapter)
        mime->setData(QString::fromLatin1(CatalogueTree::chapterMimeType),
                      CatalogueTree::chapterPayload(n->item.chapterId));
    else
        mime->setText(n->item.code);
    return mime;
}
