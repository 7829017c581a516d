#pragma once

#include <QTableView>
#include <QWidget>

class MeasureModel;
class QLabel;
class QLineEdit;
class TreeModel;

// The table of a measurement sheet, walked like a spreadsheet: Enter goes down, Tab right
// (and on to the next row), typing starts editing; Insert adds a row above the current one,
// Delete removes the selected rows (asking first when they are more than one); Ctrl+C and
// Ctrl+V copy and paste cells as tab-separated text, to and from a spreadsheet.
class MeasureTableView : public QTableView
{
    Q_OBJECT
public:
    explicit MeasureTableView(QWidget *parent = nullptr);

    MeasureModel *sheet() const;
    void insertRow();
    void removeSelectedRows();
    void copy();
    void paste();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void moveDown();
};

// What the budget form shows under its tree for the current line: the line's name, its
// sheet and the sheet's total (in a read-only line). The form keeps it in a splitter under the
// tree and hides it for a line that cannot have a sheet (a chapter). A quantity typed over a
// line's sheet is asked about by ItemQuantityDelegate, once the cell's editor is closed.
class MeasureSheet : public QWidget
{
    Q_OBJECT
public:
    explicit MeasureSheet(QWidget *parent = nullptr);

    // Shows the sheet of `line`; false (and nothing shown) for a line that cannot have one.
    bool setLine(TreeModel *tree, const QModelIndex &line);
    MeasureModel *model() const { return m_model; }
    MeasureTableView *view() const { return m_view; }
    QString totalText() const;

private:
    void showTotal();

    MeasureModel *m_model;
    MeasureTableView *m_view;
    QLabel *m_title;
    // A read-only line: a new total is painted in place, without laying out the form again
    // (a label would ask for that at every figure typed).
    QLineEdit *m_total;
};
