#pragma once

#include <QTreeView>

class QMenu;

// A tree view that walks its cells like a spreadsheet (Enter and the arrows move across a row
// and on to the next; Down on the last row appends one), inserts and removes rows and child
// rows at the current cell, and takes dropped codes (one per line of text) as lines where
// they land: written into the code column, so the model's owner fills them.
// A dropped code fills the empty line it lands on, or makes a new line before or after it at
// its level. Rows are framed and the current depth has its yellow band; the corner button lists
// the columns to show or hide. A change of several cells repaints only the rows it covers that
// are on screen (Qt would repaint the whole view), and the budget's view has uniform row
// heights, so a line of a long budget is placed without measuring those above it.
class QMTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit QMTreeView(QWidget *parent = nullptr);

    void insertRow();
    void insertChild();
    void addRow();
    void removeRow();
    bool addNewRecord(const QModelIndex &index);
    int nextVisibleIndex(int column);
    void moveTo(int row, int column);

    // The column dropped codes are written into (0 unless told).
    void setCodeColumn(int column) { m_codeColumn = column; }
    // Where a dropped catalogue chapter writes its title and its elements' quantities (0);
    // until told, chapters are not taken.
    void setChapterColumns(int titleColumn, int quantityColumn)
    {
        m_titleColumn = titleColumn;
        m_quantityColumn = quantityColumn;
    }

    // Makes the column wide enough for its heading and for `sample` (what it usually holds),
    // plus `extra` points (the branch and icons of the first column).
    void fitColumn(int column, const QString &sample, int extra = 0);

    // The corner button's menu: one checkable entry per column, to show or hide it.
    QMenu *columnMenu();

    // Whether an editor's text is being written into the model. What the model's owner asks
    // the user about a change written so (a box runs an event loop of its own, in which the
    // view may close and delete that editor) waits for the next turn of the event loop.
    bool isCommitting() const { return m_committing > 0; }

protected slots:
    void commitData(QWidget *editor) override;

protected:
    // Repaints only what a change of several cells shows: a change off screen (most of a long
    // budget) paints nothing, instead of the whole view.
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QVector<int> &roles = QVector<int>()) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                 const QModelIndex &index) const override;
    void drawBranches(QPainter *painter, const QRect &rect,
                      const QModelIndex &index) const override;

private slots:
    void onCornerButtonClicked();

private:
    void editIfAllTriggers();
    // A line with nothing typed in it and no lines under it.
    bool isEmptyRow(const QModelIndex &row) const;

    // A dropped catalogue chapter: a line with its title, its elements as lines under it at
    // quantity 0 and its sub-chapters as lines of their own, before `row` of `parent`.
    void dropChapter(const QByteArray &payload, const QModelIndex &parent, int row);
    bool takesChapters(const QMimeData *mime) const;

    int m_codeColumn = 0;
    int m_committing = 0;
    int m_titleColumn = -1;
    int m_quantityColumn = -1;
};
