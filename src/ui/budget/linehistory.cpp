/*
 * Turns the model's change signals into undo steps. The handlers mark the top-level lines that
 * changed and call changed(), which schedules a single record(); that takes the new state with
 * now() and pushes a step holding the states before and after. Undo and redo reach restore()
 * through the QUndoStack, and it puts a state back into the model and the view. m_copies and
 * m_touched are keyed by the addresses of live lines, so they must be corrected whenever those
 * lines are removed or replaced.
 */
#include "linehistory.h"

#include "core/budget/modelpath.h"
#include "core/budget/treeitem.h"
#include "core/budget/treemodel.h"

#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <QUndoStack>

#include <functional>

namespace {
// One step: the lines before and after it. One pushed after its change was made (`done`)
// does nothing at its first redo.
class LinesStep : public QUndoCommand
{
public:
    // A State holds shared pointers, so taking it by value copies no lines.
    LinesStep(const QString &text, LineHistory::State before, LineHistory::State after,
              std::function<void(const LineHistory::State &)> restore, bool done)
        : QUndoCommand(text)
        , m_before(std::move(before))
        , m_after(std::move(after))
        , m_restore(std::move(restore))
        , m_makeAtFirstRedo(!done)
    {}

    void undo() override { m_restore(m_before); }
    void redo() override
    {
        // QUndoStack::push() calls redo() at once. For a change already made, restoring then would
        // rebuild the tree for nothing; later redos do restore.
        if (m_makeAtFirstRedo)
            m_restore(m_after);
        m_makeAtFirstRedo = true;
    }

private:
    LineHistory::State m_before;
    LineHistory::State m_after;
    std::function<void(const LineHistory::State &)> m_restore;
    bool m_makeAtFirstRedo = false;
};

} // namespace

LineHistory::LineHistory(TreeModel *model, QTreeView *view, QObject *parent)
    : QObject(parent), m_model(model), m_view(view), m_stack(new QUndoStack(this))
{
    // Which top-level lines changed (those whose copies cannot be kept), and a step to record.
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) {
                // Cells under one parent share their top-level line, so marking the first is
                // enough. At the top level each row of the range is a line of its own.
                if (from.parent().isValid()) {
                    touch(from);
                } else {
                    for (int row = from.row(); row <= to.row(); ++row)
                        touch(m_model->index(row, 0));
                }
                changed(tr("Cambiar una celda"));
            });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent) {
        // For lines inserted at the top level the parent is invalid and touch() ignores it; they
        // have no copy yet, so now() clones them.
        touch(parent);
        changed(tr("Insertar líneas"));
    });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &parent, int first, int last) {
                if (parent.isValid()) {
                    // Only marked here: the step is asked for in rowsRemoved, once the lines are
                    // gone.
                    touch(parent);
                    return;
                }
                // Gone, their places may be taken by new lines.
                for (int row = first; row <= last; ++row) {
                    // The item can be looked up only before the removal. If its key stayed, a new
                    // line allocated at the same address would be given the old line's copy.
                    const TreeItem *top = m_model->getItem(m_model->index(row, 0));
                    m_copies.remove(top);
                    m_touched.remove(top);
                }
            });
    connect(model, &QAbstractItemModel::rowsRemoved, this,
            [this] { changed(tr("Borrar líneas")); });
    connect(model, &QAbstractItemModel::rowsMoved, this, [this] {
        // A move may take lines from one top-level line to another, so no copy is relied on.
        touchAll();
        changed(tr("Mover líneas"));
    });
    // A new layout or a reset asks for no step by itself; it only makes the next state clone the
    // lines afresh.
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { touchAll(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { touchAll(); });
    connect(model, &TreeModel::measuresChanged, this, [this](const QModelIndex &line) {
        touch(line);
        changed(tr("Cambiar la medición"));
    });
    m_state = now();
}

LineHistory::~LineHistory() = default;

void LineHistory::touch(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    QModelIndex top = index;
    while (top.parent().isValid())
        top = top.parent();
    // The set holds items, not indexes, so a mark stays right when rows above are inserted or
    // removed.
    m_touched.insert(m_model->getItem(top.siblingAtColumn(0)));
}

void LineHistory::touchAll()
{
    // With no copies left, now() clones each line, so the marks are not needed either.
    m_copies.clear();
    m_touched.clear();
}

LineHistory::State LineHistory::now()
{
    State state;
    state.indirectCosts = m_model->indirectCosts();
    const int rows = m_model->rowCount();
    state.tops.reserve(rows);
    QHash<const TreeItem *, std::shared_ptr<const TreeItem>> copies;
    copies.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        const TreeItem *top = m_model->getItem(m_model->index(row, 0));
        auto kept = m_copies.constFind(top);
        // A copy is shared only if it is known and its line is unmarked. With 100 top-level lines
        // and one marked, this makes 1 clone and reuses 99.
        std::shared_ptr<const TreeItem> copy =
            kept != m_copies.constEnd() && !m_touched.contains(top)
                ? kept.value()
                : std::shared_ptr<const TreeItem>(top->clone());
        copies.insert(top, copy);
        state.tops.append(std::move(copy));
    }
    // The new table holds just the present top-level lines, so keys of lines that left that level
    // go away.
    m_copies = std::move(copies);
    m_touched.clear();
    return state;
}

void LineHistory::matchCopies(const State &state)
{
    m_copies.clear();
    m_touched.clear();
    const int rows = m_model->rowCount();
    // Copies are paired by row, which holds only if both sides have as many lines. Otherwise none
    // is kept and the next state clones them all.
    if (rows != state.tops.size())
        return;
    for (int row = 0; row < rows; ++row)
        m_copies.insert(m_model->getItem(m_model->index(row, 0)), state.tops.at(row));
}

void LineHistory::reset()
{
    // A timer started earlier by changed() may still fire; record() then finds nothing pending and
    // returns.
    m_pending = false;
    m_pendingText.clear();
    m_stack->clear();
    m_state = now();
    // A step may keep a copy of every line (a change to all of them: the indirect costs): a
    // long budget keeps fewer steps, so that the history of a budget of 100 000 lines stays
    // within a few hundred megabytes.
    std::function<int(const TreeItem *)> count = [&count](const TreeItem *item) {
        int lines = item->childCount();
        for (int i = 0; i < item->childCount(); ++i)
            lines += count(item->child(i));
        return lines;
    };
    // count() leaves out the item it is given, so the top-level lines are added here.
    int lines = m_state.tops.size();
    for (const auto &top : qAsConst(m_state.tops))
        lines += count(top.get());
    // 1 000 lines give 2000, cut to 100 steps; 50 000 give 40; 1 000 000 give 2, raised to 10.
    // qMax avoids dividing by zero in an empty budget. QUndoStack accepts a limit only while
    // empty, so this must follow clear().
    m_stack->setUndoLimit(qBound(10, 2000000 / qMax(1, lines), 100));
    m_stack->setClean();
}

void LineHistory::setClean()
{
    // Changes still waiting must become a step first, or the clean mark would fall before them.
    record();
    m_stack->setClean();
}

void LineHistory::changed(const QString &text)
{
    // The signals caused by putting lines back are not changes by the user.
    if (m_restoring)
        return;
    // The first change names the step: a cell edit that then inserts lines is still "Cambiar una
    // celda".
    if (m_pendingText.isEmpty())
        m_pendingText = text;
    if (m_pending)
        return;
    m_pending = true;
    // Zero delay lets the signals of the current turn gather into one step. If held by then,
    // release() schedules the recording instead.
    QTimer::singleShot(0, this, [this] {
        if (m_held == 0)
            record();
    });
}

void LineHistory::record(const QString &text)
{
    if (!m_pending || m_held > 0)
        return;
    m_pending = false;
    State after = now();
    const QString name = text.isEmpty() ? m_pendingText : text;
    m_pendingText.clear();
    m_stack->push(new LinesStep(
        name, m_state, after, [this](const State &s) { restore(s); }, true));
    // The end of this step is the start of the next; both share the same copies.
    m_state = std::move(after);
}

void LineHistory::hold()
{
    ++m_held;
}

void LineHistory::release()
{
    // Holds nest, so only the last release counts, and a release without a hold is ignored.
    // Recording is still deferred, so changes made just after join the same step.
    if (m_held > 0 && --m_held == 0 && m_pending)
        QTimer::singleShot(0, this, [this] { record(); });
}

void LineHistory::undo()
{
    // A change not yet recorded becomes a step first, so that it is the one undone.
    record();
    m_stack->undo();
}

void LineHistory::redo()
{
    // If a change was waiting, pushing it discards the undone steps and there is nothing left to
    // redo.
    record();
    m_stack->redo();
}

void LineHistory::restore(const State &state)
{
    // The current line and what is in sight stay where they were, as far as the lines allow.
    const QModelIndex current = m_view ? m_view->currentIndex() : QModelIndex();
    // Kept as a path because an index does not outlive the replacement of the lines.
    const QVector<int> path = ModelPath::of(current);
    const int column = current.isValid() ? current.column() : 0;
    const int scrolled = m_view ? m_view->verticalScrollBar()->value() : 0;
    // The chapters the user closed stay closed.
    QVector<QVector<int>> closed;
    if (m_view) {
        std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
            for (int r = 0; r < m_model->rowCount(parent); ++r) {
                const QModelIndex row = m_model->index(r, 0, parent);
                if (m_model->rowCount(row) == 0)
                    continue;
                if (m_view->isExpanded(row))
                    walk(row);
                else
                    closed.append(ModelPath::of(row));
            }
        };
        walk(QModelIndex());
    }
    // Must be set before the model is touched, since its signals reach changed().
    m_restoring = true;
    if (state.indirectCosts != m_model->indirectCosts())
        m_model->setIndirectCosts(state.indirectCosts);
    // Copied from the model, the lines hold their figures.
    QVector<const TreeItem *> tops;
    tops.reserve(state.tops.size());
    for (const auto &top : state.tops)
        tops.append(top.get());
    m_model->restoreLines(tops, true);
    // The lines are now copies of the state's: its copies stand for them until they change.
    matchCopies(state);
    m_restoring = false;
    m_pending = false;
    m_pendingText.clear();
    m_state = state;
    if (m_view) {
        m_view->expandAll();
        for (const QVector<int> &chapter : closed) {
            const QModelIndex row = ModelPath::index(m_model, chapter, 0);
            // Collapsed only if the row found has exactly the path that was saved; the restored
            // tree may have no such chapter.
            if (ModelPath::of(row) == chapter)
                m_view->collapse(row);
        }
        const QModelIndex back = ModelPath::index(m_model, path, column);
        if (back.isValid())
            m_view->setCurrentIndex(back);
        // Set last, because making a line current can scroll the view.
        m_view->verticalScrollBar()->setValue(scrolled);
    }
    // This runs inside the stack's own undo() or redo(), before its index moves, so a slot that
    // asks canUndo() here gets the earlier answer.
    emit restored();
}
