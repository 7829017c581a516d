#pragma once

#include <QHeaderView>
#include <QLineEdit>
#include <QString>

#include <cstddef>
#include <functional>
#include <vector>

class QMenu;
class QTableView;
class QTimer;
class QUrl;

// One filter box of a FilterTableHeader. It announces its text a moment after the user stops
// typing (at once on Return, on leaving the box, or when the text is set from code), and its
// context menu writes ready-made filter expressions. Its help page is at the address the setting
// `filterHelpUrl` gives; by default the page shipped in the resources, copied into the data
// folder so that the desktop's browser can open it.
class FilterLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    // `siblings` is the header's list of boxes, used to move the focus between them.
    FilterLineEdit(QWidget *parent, std::vector<FilterLineEdit *> *siblings = nullptr,
                   size_t column = 0);

    // Writes `op` + "?" + `suffix` and selects the "?", so that typing replaces it.
    void setFilterHelper(const QString &op, const QString &suffix);

    // The line edit's standard menu plus the filter entries, a child of this box that the
    // caller deletes when done. `pos` is where the menu opens, in this box's coordinates.
    QMenu *createContextMenu(const QPoint &pos = QPoint());

    using UrlOpener = std::function<void(const QUrl &)>;
    // Replaces the desktop's browser for the filter help page (tests); an empty opener
    // restores it.
    static void setUrlOpener(UrlOpener opener);

public slots:
    // Like the line edit's own, and the new text is announced at once.
    void clear();
    void setText(const QString &text);

signals:
    void delayedTextChanged(QString text);
    void addFilterAsCondFormat(QString text);
    void clearAllCondFormats();
    void editCondFormats();
    void filterFocused();

protected:
    bool event(QEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private slots:
    void delayedSignalTimerTriggered();
    void showContextMenu(const QPoint &pos);

private:
    // Where Tab (`forward`) or Backtab moves the focus from this box; null when the key is
    // left to the line edit.
    QWidget *tabTarget(bool forward) const;
    void showHelp(const QPoint &globalPos);

    std::vector<FilterLineEdit *> *siblings;
    size_t column;
    QTimer *delayTimer;
    QString lastValue;
    bool condFormatsEnabled;
};

// A horizontal header with a filter box under each column heading. It turns the boxes'
// announcements into filterChanged(column, text); what a text means is up to the view.
class FilterTableHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit FilterTableHeader(QTableView *parent);

    QSize sizeHint() const override;
    // The text of that column's box; empty when there is no such box.
    QString filterValue(size_t column) const;
    // Gives the keyboard focus to that column's box, if there is one.
    void setFocusColumn(size_t column);
    // Widens each column narrower than its heading to show it whole.
    void fitHeadings();

public slots:
    // Replaces every box with `number` new ones; the first `number_of_hidden_filters` hidden.
    void generateFilters(size_t number, size_t number_of_hidden_filters);
    void generateFilters(size_t number) { generateFilters(number, 1); }
    void adjustPositions();
    void clearFilters();
    void setFilter(size_t column, const QString &value);

signals:
    void filterChanged(size_t column, QString value);
    void filterFocused();
    void addCondFormat(size_t column, QString filter);
    void allCondFormatsCleared(size_t column);
    void condFormatsEdited(size_t column);

protected slots:
    void updateGeometries() override;

private slots:
    void inputChanged(const QString &value);
    void addFilterAsCondFormat(const QString &filter);
    void clearAllCondFormats();
    void editCondFormats();

private:
    size_t senderColumn() const;

    std::vector<FilterLineEdit *> filterWidgets;
};
