#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>

#include <memory>

class QModelIndex;
class QTreeView;
class QUndoStack;
class TreeItem;
class TreeModel;

// The undo history of a budget's lines. Whatever changes the lines between two turns of the
// event loop (a cell typed, a code expanded into its parts, lines inserted or removed, a
// measurement row, a paste) is one step; undoing or redoing it puts back the lines as they
// were, with their figures and the budget's indirect costs.
//
// Each step keeps the whole tree of lines before and after it, as copies of its top-level lines
// (each with every line under it): the same for every kind of change, so no change can be
// undone wrong. A top-level line the model said nothing about since the last step (no cell,
// row or sheet of it changed) keeps the copy it had, shared between the steps: a cell typed in
// a budget of 100 chapters copies one chapter, not the budget. The state after one step is the
// state before the next, kept once.
//
// A reset, a layout change or moved rows make every copy new; after an undo the lines put back
// stand for the state's copies. So a quantity typed in 100 000 lines copies its chapter, a small
// part of the time copying the tree takes; a change to every line (the indirect costs) still
// copies them all, so a long budget keeps fewer steps (from 100 down to 10).
// Undoing or redoing keeps the current line, the scroll and the chapters the user closed as
// they were (bench_budgetform's FormUndoStep times one on 10 000 lines).
class LineHistory : public QObject
{
    Q_OBJECT
public:
    LineHistory(TreeModel *model, QTreeView *view, QObject *parent = nullptr);
    ~LineHistory() override;

    QUndoStack *stack() const { return m_stack; }

    // The lines as they are now are where the history starts: no step to undo, and clean.
    void reset();
    // The lines as they are now are as stored: undoing or redoing back here is clean.
    void setClean();
    // The changes since the last step become one step now, named `text` when given.
    void record(const QString &text = QString());
    // While held (a change in several parts, with a prompt between them that runs the event
    // loop), changes wait to be recorded until released.
    void hold();
    void release();
    void undo();
    void redo();

    struct State
    {
        QVector<std::shared_ptr<const TreeItem>> tops; // copies of the top-level lines
        double indirectCosts = 0;
    };

signals:
    // The lines were put back as a step had them: the totals and whatever shows a line follow.
    void restored();

private:
    void changed(const QString &text);
    void restore(const State &state);
    // The lines as they are now: the copies of the top-level lines that did not change since
    // the last state, new copies of the others.
    State now();
    // A top-level line changed (the one `index` is under), or every one.
    void touch(const QModelIndex &index);
    void touchAll();
    // The live top-level lines have the copies of `state`, one for one.
    void matchCopies(const State &state);

    TreeModel *m_model;
    QTreeView *m_view;
    QUndoStack *m_stack;
    State m_state;
    // The copy in m_state of each live top-level line that did not change since.
    QHash<const TreeItem *, std::shared_ptr<const TreeItem>> m_copies;
    QSet<const TreeItem *> m_touched;
    QString m_pendingText;
    bool m_pending = false;
    bool m_restoring = false;
    int m_held = 0;
};
