#pragma once

#include <QItemDelegate>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <optional>

class QComboBox;

// Gives a combo box a two-column list (a code and its description, shown as a small table);
// the combo shows and returns the code. `data` (when given) is kept as each row's user data.
void setTwoColumnList(QComboBox *combo, const QVector<QPair<QString, QString>> &rows,
                      int firstWidth, int secondWidth, const QStringList &data = {});
// The company's units of measure as such a list.
void setUnitList(QComboBox *combo);

// What every cell editor shares: the editor covers the cell, and the delegate watches it for
// the keys and focus changes that commit or cancel an edit.
//
// No box is ever shown from inside a commit (setModelData): a box runs an event loop of its own, in
// which the view may close and delete the editor the commit is still reading (Return moves to the
// next cell, which commits the editor while its own commit-and-close is queued; the program used to
// die so). What the user must be asked or told waits, with what it needs copied out of the editor,
// for `afterCommit`; a cell is written only after a yes. A form whose own handler of a model change
// would ask (a composed code replacing a line's lines, an element typed as its own part) checks
// `QMTreeView::isCommitting()` and waits the same way, the budget form holding its undo history
// meanwhile so the code and what it brings stay one step. tst_celledits types through the real
// views and keys and answers the real boxes.
class CellDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    using QItemDelegate::QItemDelegate;

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

protected:
    template<typename Editor> Editor *watched(Editor *editor) const
    {
        editor->installEventFilter(const_cast<CellDelegate *>(this));
        return editor;
    }
    // Runs `then` on the next turn of the event loop, once the commit under way is over and its
    // editor closed; not at all when the delegate is gone by then.
    void afterCommit(std::function<void()> then) const;
};

// Number cells: an editor that starts from the value the cell holds at full precision and
// writes back only what the user changed. A text that is not a number, or a number outside
// [minimum, maximum], is not written and the user is told why.
class ItemNumberDelegate : public CellDelegate
{
    Q_OBJECT
public:
    ItemNumberDelegate(double minimum, double maximum, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;

    // The range of amounts and quantities: a trillion euros, up or down.
    static constexpr double largest = 1e12;

protected:
    // What the cell takes from the typed `text`: an empty value for no text, or the number;
    // nothing, with the reason in `refusal`, for a text that is not a number in the range.
    std::optional<QVariant> read(const QString &text, QString *refusal) const;
    // The same title on every message about a typed number.
    static QString messageTitle();

private:
    double minimum;
    double maximum;
};

// A budget line's quantity: a number cell that, on a line whose quantity comes from its
// measurement sheet, asks before the typed quantity takes the sheet's place (once the editor is
// closed; the cell is written only when the user says yes).
class ItemQuantityDelegate : public ItemNumberDelegate
{
    Q_OBJECT
public:
    using ItemNumberDelegate::ItemNumberDelegate;

    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
};

// Text cells: a plain line edit.
class ItemTextDelegate : public CellDelegate
{
    Q_OBJECT
public:
    explicit ItemTextDelegate(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
};

// The same as ItemTextDelegate, kept for rich-text cells.
class ItemRichTextDelegate : public ItemTextDelegate
{
    Q_OBJECT
public:
    explicit ItemRichTextDelegate(QObject *parent = nullptr);
};

// Unit cells: a combo box listing the company's units (code and description).
class ItemComboboxDelegate : public CellDelegate
{
    Q_OBJECT
public:
    explicit ItemComboboxDelegate(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
};

// Element-code cells: a line edit with the catalogue pop-up. An unchanged code is not written
// again, so it is not looked up again.
class ItemTextPopupDelegate : public CellDelegate
{
    Q_OBJECT
public:
    explicit ItemTextPopupDelegate(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;

private:
    mutable QString startText;
};
