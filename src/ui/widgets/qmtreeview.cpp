#include "qmtreeview.h"

#include "core/data/cataloguetree.h"

#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

QMTreeView::QMTreeView(QWidget *parent) : QTreeView(parent)
{
    header()->setFixedHeight(30);
    auto *corner = new QPushButton(this);
    corner->setToolTip(tr("Columnas visibles"));
    setCornerWidget(corner);
    connect(corner, &QPushButton::clicked, this, &QMTreeView::onCornerButtonClicked);
    setLineWidth(1);
    setAlternatingRowColors(false);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setTreePosition(0);
}

void QMTreeView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                             const QVector<int> &roles)
{
    // One cell, an open editor, or a range over several parents: as Qt does it.
    if (topLeft == bottomRight || state() == EditingState ||
        topLeft.parent() != bottomRight.parent()) {
        QTreeView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // Measured in the column at the view's left edge, which is shown.
    const int column = header()->logicalIndexAt(0);
    const QRect first = visualRect(topLeft.sibling(topLeft.row(), column));
    const QRect last = visualRect(bottomRight.sibling(bottomRight.row(), column));
    const QRect shown = viewport()->rect();
    // Rows of one parent lie between the first's top and the last's bottom, across the view;
    // a collapsed or hidden row has no rectangle, and then the whole view is painted.
    if (first.isValid() && last.isValid()) {
        const QRect rows(0, first.top(), shown.width(), last.bottom() - first.top() + 1);
        if (rows.intersects(shown))
            viewport()->update(rows.intersected(shown));
        return;
    }
    QTreeView::dataChanged(topLeft, bottomRight, roles);
}

void QMTreeView::commitData(QWidget *editor)
{
    ++m_committing;
    QTreeView::commitData(editor);
    --m_committing;
}

void QMTreeView::insertRow()
{
    const QModelIndex cur = currentIndex();
    model()->insertRows(cur.row() + 1, 1, cur.parent());
}

void QMTreeView::insertChild()
{
    const QModelIndex cur = currentIndex();
    QAbstractItemModel *m = model();
    if (m->columnCount(cur) == 0 && !m->insertColumns(0, 1, cur))
        return;
    const QModelIndex rowIndex = cur.sibling(cur.row(), 0);
    if (m->insertRows(0, 1, rowIndex))
        selectionModel()->setCurrentIndex(m->index(0, 0, rowIndex),
                                          QItemSelectionModel::ClearAndSelect);
}

void QMTreeView::addRow()
{
    model()->insertRows(model()->rowCount(), 1, QModelIndex());
}

void QMTreeView::removeRow()
{
    const QModelIndex cur = currentIndex();
    if (cur.isValid())
        model()->removeRows(cur.row(), 1, cur.parent());
}

int QMTreeView::nextVisibleIndex(int column)
{
    const int count = header()->count();
    if (column >= count)
        column = count - 1;
    for (int i = column; i < count - 1; ++i) {
        if (!header()->isSectionHidden(i))
            return i;
    }
    return column;
}

void QMTreeView::moveTo(int row, int column)
{
    const int sections = header()->count();
    if (column >= sections)
        column = sections - 1;
    const int rows = model()->rowCount();
    if (row >= rows)
        row = rows - 1;
    const int target = nextVisibleIndex(header()->logicalIndex(column));
    const QModelIndex old = currentIndex();
    const QModelIndex idx = model()->index(row, target, old.parent());
    if (!idx.isValid())
        return;
    selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
    update(old);
    update(idx);
}

bool QMTreeView::addNewRecord(const QModelIndex &)
{
    if (editTriggers() == QAbstractItemView::NoEditTriggers)
        return false;
    insertRow();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    moveTo(model()->rowCount(), nextVisibleIndex(0));
    return true;
}

void QMTreeView::editIfAllTriggers()
{
    if (editTriggers() == QAbstractItemView::AllEditTriggers)
        edit(currentIndex());
}

void QMTreeView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex cur = currentIndex();
    const int r = cur.row();
    const int v = header()->visualIndex(cur.column());
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Right:
        if (v + 1 < model()->columnCount())
            moveTo(r, v + 1);
        else if (r < model()->rowCount() - 1)
            moveTo(r + 1, 0);
        editIfAllTriggers();
        return;
    case Qt::Key_Left:
        if (v < 1)
            break;
        moveTo(r, v - 1);
        editIfAllTriggers();
        return;
    case Qt::Key_Down:
        if (r + 1 == model()->rowCount()) {
            addNewRecord(cur);
            return;
        }
        break;
    default:
        break;
    }
    QTreeView::keyPressEvent(event);
    const QModelIndex now = currentIndex();
    if (now != cur) {
        selectionModel()->select(now, QItemSelectionModel::Select);
        selectionModel()->select(cur, QItemSelectionModel::Deselect);
    }
}

void QMTreeView::resizeEvent(QResizeEvent *event)
{
    QAbstractItemView::resizeEvent(event);
}

bool QMTreeView::takesChapters(const QMimeData *mime) const
{
    return m_titleColumn >= 0 &&
           mime->hasFormat(QString::fromLatin1(CatalogueTree::chapterMimeType));
}

void QMTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasText() || takesChapters(event->mimeData()))
        event->acceptProposedAction();
}

void QMTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasText() || takesChapters(event->mimeData()))
        event->acceptProposedAction();
}

void QMTreeView::dropChapter(const QByteArray &payload, const QModelIndex &parent, int row)
{
    QAbstractItemModel *m = model();
    // The line last written at each depth: the next line deeper goes under it.
    QVector<QPersistentModelIndex> at;
    for (const CatalogueTree::DraggedLine &dragged : CatalogueTree::readPayload(payload)) {
        if (dragged.depth > at.size())
            continue;
        at.resize(dragged.depth);
        QModelIndex under = parent;
        int place = row;
        if (dragged.depth > 0) {
            under = at.last();
            place = m->rowCount(under);
        }
        if (!m->insertRows(place, 1, under))
            return;
        const QPersistentModelIndex line(m->index(place, 0, under));
        if (dragged.depth == 0)
            ++row;
        if (dragged.chapter) {
            m->setData(line.sibling(line.row(), m_titleColumn), dragged.title, Qt::EditRole);
        } else {
            m->setData(line.sibling(line.row(), m_codeColumn), dragged.code, Qt::EditRole);
            m->setData(line.sibling(line.row(), m_quantityColumn), 0.0, Qt::EditRole);
        }
        at.append(line);
        setCurrentIndex(line.sibling(line.row(), m_codeColumn));
    }
}

bool QMTreeView::isEmptyRow(const QModelIndex &row) const
{
    const QAbstractItemModel *m = model();
    const QModelIndex first = row.sibling(row.row(), 0);
    if (m->rowCount(first) > 0)
        return false;
    // What the user can type; what is worked out from it does not count.
    for (int column = 0; column < m->columnCount(row.parent()); ++column) {
        const QModelIndex cell = row.sibling(row.row(), column);
        if ((m->flags(cell) & Qt::ItemIsEditable) &&
            !m->data(cell, Qt::EditRole).toString().isEmpty())
            return false;
    }
    return true;
}

void QMTreeView::dropEvent(QDropEvent *event)
{
    if (takesChapters(event->mimeData())) {
        // At its level after the line it lands on; below every line, at the end.
        const QModelIndex on = indexAt(event->pos());
        if (on.isValid())
            dropChapter(
                event->mimeData()->data(QString::fromLatin1(CatalogueTree::chapterMimeType)),
                on.parent(), on.row() + 1);
        else
            dropChapter(
                event->mimeData()->data(QString::fromLatin1(CatalogueTree::chapterMimeType)),
                QModelIndex(), model()->rowCount());
        event->acceptProposedAction();
        return;
    }
    if (!event->mimeData()->hasText())
        return;
    QStringList codes = event->mimeData()->text().split(QLatin1Char('\n'));
    codes.removeAll(QString());
    QAbstractItemModel *m = model();
    // Where it lands: an empty line takes the first code itself; on a line with something in
    // it (or on its lower half) the codes go after it, on its upper edge before it, at its
    // level; below every line, at the end.
    const QModelIndex on = indexAt(event->pos());
    QModelIndex parent;
    int row = m->rowCount();
    if (on.isValid()) {
        parent = on.parent();
        row = on.row();
        const QRect r = visualRect(on);
        const bool above = event->pos().y() < r.top() + r.height() / 4;
        if (!above && !(isEmptyRow(on) && !codes.isEmpty()))
            ++row;
    }
    for (const QString &code : qAsConst(codes)) {
        const bool fill = row < m->rowCount(parent) && isEmptyRow(m->index(row, 0, parent));
        if (!fill && !m->insertRows(row, 1, parent))
            break;
        // Kept across the write: filling the line may add lines under it.
        const QPersistentModelIndex line(m->index(row, 0, parent));
        m->setData(line.sibling(line.row(), m_codeColumn), code.trimmed(), Qt::EditRole);
        row = line.row() + 1;
        setCurrentIndex(line.sibling(line.row(), m_codeColumn));
    }
    event->acceptProposedAction();
}

void QMTreeView::drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const
{
    QTreeView::drawRow(painter, option, index);
    painter->save();
    painter->setPen(QPen(QColor(200, 200, 200), 1, Qt::SolidLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(option.rect);
    painter->restore();
}

void QMTreeView::drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    if (index.isValid()) {
        int depth = 0;
        for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
            ++depth;
        if (depth > 0) {
            painter->save();
            painter->setPen(Qt::NoPen);
            painter->setBrush(Qt::yellow);
            painter->drawRect(QRect(rect.left(), rect.top(), depth * indentation(), rect.height()));
            painter->restore();
        }
    }
    QTreeView::drawBranches(painter, rect, index);
}

void QMTreeView::fitColumn(int column, const QString &sample, int extra)
{
    const int pad = 14;
    setColumnWidth(column, qMax(fontMetrics().horizontalAdvance(sample) + pad + extra,
                                header()->sectionSizeHint(column)));
}

QMenu *QMTreeView::columnMenu()
{
    auto *menu = new QMenu(this);
    if (!model())
        return menu;
    for (int column = 0; column < model()->columnCount(); ++column) {
        // A column without a title holds figures for others, not for the eye.
        const QString title = model()->headerData(column, Qt::Horizontal).toString();
        if (title.isEmpty())
            continue;
        QAction *action = menu->addAction(title);
        action->setCheckable(true);
        action->setChecked(!isColumnHidden(column));
        connect(action, &QAction::toggled, this,
                [this, column](bool shown) { setColumnHidden(column, !shown); });
    }
    return menu;
}

void QMTreeView::onCornerButtonClicked()
{
    QMenu *menu = columnMenu();
    menu->exec(QCursor::pos());
    menu->deleteLater();
}
