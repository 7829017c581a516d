/*
 * Puts a row of filter boxes under a table's column headings and reports what is typed in them. A
 * FilterLineEdit waits for a pause, the end of editing or a change made by code, drops repeats and
 * emits delayedTextChanged; the header adds the column number and emits filterChanged, leaving the
 * filtering to its listener. The boxes are children of the header, kept in a vector that they also
 * use to find their neighbours for Tab. adjustPositions has to run when sections resize or scroll,
 * or the boxes would no longer line up.
 */
#include "filtertableheader.h"

#include "core/base/log.h"
#include "ui/app/mapplication.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QWhatsThis>

namespace {
// One opener is shared by all the boxes. While it is empty, showHelp hands the page to the
// desktop.
FilterLineEdit::UrlOpener &urlOpener()
{
    static FilterLineEdit::UrlOpener opener;
    return opener;
}

// The help page shipped with the program, copied out of the resources so that the browser
// can open it. It is copied again on the first use of each run, so it follows the program's
// version.
QUrl shippedHelpPage()
{
    static bool copied = false;
    const QString path =
        MApplication::instance()->dataFolder() + QStringLiteral("help/filtros.html");
    // The file is checked as well as the flag, so a page deleted during the run is copied again.
    if (!copied || !QFileInfo::exists(path)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // QFile::copy does not overwrite, so the old page has to go first.
        QFile::remove(path);
        // On failure the flag is not set, so a later request can try again, and the invalid
        // address makes showHelp skip the browser.
        if (!QFile::copy(QStringLiteral(":/resources/help/filtros.html"), path)) {
            qCWarning(lcUi).noquote() << "Failed to copy the filter help page to" << path;
            return QUrl();
        }
        // Files copied from the resources are read-only, which would stop the next copy.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                        QFile::ReadOther);
        copied = true;
    }
    return QUrl::fromLocalFile(path);
}

// A filterHelpUrl setting takes precedence over the shipped page; fromUserInput also accepts an
// address typed without its scheme.
QUrl filterHelpUrl()
{
    const QString address =
        MApplication::instance()->settings()->value(QStringLiteral("filterHelpUrl")).toString();
    if (address.isEmpty())
        return shippedHelpPage();
    return QUrl::fromUserInput(address);
}
} // namespace

FilterLineEdit::FilterLineEdit(QWidget *parent, std::vector<FilterLineEdit *> *siblings,
                               size_t column)
    : QLineEdit(parent)
    , siblings(siblings)
    , column(column)
    , delayTimer(new QTimer(this))
    , condFormatsEnabled(false)
{
    setPlaceholderText(tr("Filtrar"));
    setClearButtonEnabled(true);
    // senderColumn reads this property back to tell which box sent a signal.
    setProperty("column", static_cast<int>(column));

    delayTimer->setInterval(1000);
    // Each change restarts the wait, so three letters typed quickly cause one announcement, 1000
    // ms after the last. Enter or a loss of focus announces at once through editingFinished.
    connect(this, &QLineEdit::textChanged, delayTimer, qOverload<>(&QTimer::start));
    connect(delayTimer, &QTimer::timeout, this, &FilterLineEdit::delayedSignalTimerTriggered);
    connect(this, &QLineEdit::editingFinished, this, &FilterLineEdit::delayedSignalTimerTriggered);

    setWhatsThis(tr("Esta casilla filtra la columna: muestra las filas que contienen lo "
                    "escrito, sin distinguir mayúsculas ni acentos.\n"
                    "También se puede empezar por un operador:\n"
                    ">\tMayor que\n"
                    "<\tMenor que\n"
                    ">=\tMayor o igual que\n"
                    "<=\tMenor o igual que\n"
                    "=\tIgual a (solo \"=\": vacía)\n"
                    "<>\tDistinto de (solo \"<>\": no vacía)\n"
                    "x..y\tEntre x e y, ambos incluidos"));

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &FilterLineEdit::showContextMenu);
}

void FilterLineEdit::setUrlOpener(UrlOpener opener)
{
    urlOpener() = std::move(opener);
}

// Hides QLineEdit's clear, which is not virtual, to announce the change without the delay; setText
// does the same.
void FilterLineEdit::clear()
{
    QLineEdit::clear();
    delayedSignalTimerTriggered();
}

void FilterLineEdit::setText(const QString &text)
{
    QLineEdit::setText(text);
    delayedSignalTimerTriggered();
}

// Ends the wait started by typing; the timer is not single-shot and would otherwise keep firing.
// Unchanged text is dropped, so Enter followed by a loss of focus announces a value once.
void FilterLineEdit::delayedSignalTimerTriggered()
{
    delayTimer->stop();
    const QString current = text();
    if (current == lastValue)
        return;
    // Stored first: a listener may set a new text or rebuild the boxes while handling it.
    lastValue = current;
    emit delayedTextChanged(current);
}

// Finds where Tab or Backtab leads, or null when the key should keep its usual handling. Of ten
// boxes, Tab in box 3 gives box 4 and in box 9 the table view; Backtab in box 0 gives null.
QWidget *FilterLineEdit::tabTarget(bool forward) const
{
    if (forward) {
        if (siblings && column + 1 < siblings->size())
            return siblings->at(column + 1);
        // From the last box Tab goes on to the table view, the header's parent.
        return parentWidget() ? parentWidget()->parentWidget() : nullptr;
    }
    if (siblings && column > 0 && column - 1 < siblings->size())
        return siblings->at(column - 1);
    return nullptr;
}

bool FilterLineEdit::event(QEvent *event)
{
    // Tab and Backtab move the focus on release (below). Their press would otherwise go up to
    // the table view, whose Tab navigation moves its current cell, so it is held back when the
    // release takes over.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && tabTarget(key == Qt::Key_Tab)) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void FilterLineEdit::keyReleaseEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        if (QWidget *target = tabTarget(key == Qt::Key_Tab)) {
            target->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    QLineEdit::keyReleaseEvent(event);
}

void FilterLineEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    emit filterFocused();
}

// Puts a selected question mark where the value goes, so that typing replaces it. With ">=" the
// text becomes ">=?" and the character at position 2 is selected; the range entry has an empty op
// and gives "?..?" with the first mark selected.
void FilterLineEdit::setFilterHelper(const QString &op, const QString &suffix)
{
    setText(op + QLatin1Char('?') + suffix);
    setSelection(op.length(), 1);
}

// Builds a new menu on each call, which the caller must delete. The entries capture their texts by
// value because they run after this method has returned.
QMenu *FilterLineEdit::createContextMenu(const QPoint &pos)
{
    QMenu *menu = createStandardContextMenu();
    menu->addSeparator();

    // Only what the lists' filters do (ListFilter).
    QMenu *filterMenu = menu->addMenu(tr("Expresión de filtro"));
    const QPoint globalPos = mapToGlobal(pos);
    filterMenu->addAction(QIcon(QStringLiteral(":/icons/whatis")), tr("¿Qué es esto?"), this,
                          [this, globalPos] { showHelp(globalPos); });
    filterMenu->addSeparator();

    const auto addFixed = [this, filterMenu](const QString &label, const QString &text) {
        filterMenu->addAction(label, this, [this, text] { setText(text); });
    };
    addFixed(tr("Está vacío"), QStringLiteral("="));
    addFixed(tr("No está vacío"), QStringLiteral("<>"));
    filterMenu->addSeparator();

    const auto addHelper = [this, filterMenu](const QString &label, const QString &op,
                                              const QString &suffix = QString()) {
        filterMenu->addAction(label, this, [this, op, suffix] { setFilterHelper(op, suffix); });
    };
    addHelper(tr("Igual a…"), QStringLiteral("="));
    addHelper(tr("Distinto de…"), QStringLiteral("<>"));
    addHelper(tr("Mayor que…"), QStringLiteral(">"));
    addHelper(tr("Menor que…"), QStringLiteral("<"));
    addHelper(tr("Mayor o igual que…"), QStringLiteral(">="));
    addHelper(tr("Menor o igual que…"), QStringLiteral("<="));
    addHelper(tr("Entre… y…"), QString(), QStringLiteral("..?"));

    if (condFormatsEnabled) {
        menu->addSeparator();
        if (text().isEmpty()) {
            menu->addAction(QIcon(QStringLiteral(":/icons/clear_cond_formats")),
                            tr("Clear All Conditional Formats"), this,
                            &FilterLineEdit::clearAllCondFormats);
        } else {
            menu->addAction(QIcon(QStringLiteral(":/icons/add_cond_format")),
                            tr("Use for Conditional Format"), this,
                            [this] { emit addFilterAsCondFormat(text()); });
        }
        menu->addAction(QIcon(QStringLiteral(":/icons/edit_cond_formats")),
                        tr("Edit Conditional Formats..."), this, &FilterLineEdit::editCondFormats);
    }
    return menu;
}

void FilterLineEdit::showContextMenu(const QPoint &pos)
{
    // The menu is a child of the box, which an entry's listener may delete.
    const QPointer<QMenu> menu = createContextMenu(pos);
    menu->exec(mapToGlobal(pos));
    // If the box was deleted while the menu was open, the pointer is null by now and this does
    // nothing.
    delete menu;
}

// Shows the box's own help text as well as opening the page, so there is still an explanation when
// no page could be had.
void FilterLineEdit::showHelp(const QPoint &globalPos)
{
    const QUrl url = filterHelpUrl();
    if (url.isValid()) {
        if (urlOpener())
            urlOpener()(url);
        else
            QDesktopServices::openUrl(url);
    }
    QWhatsThis::showText(globalPos, whatsThis(), this);
}

FilterTableHeader::FilterTableHeader(QTableView *parent) : QHeaderView(Qt::Horizontal, parent)
{
    // The signals' columns are size_t: queued connections and signal spies need that name.
    qRegisterMetaType<size_t>("size_t");

    setSectionsClickable(true);
    setSortIndicatorShown(false);
    setSectionResizeMode(QHeaderView::Interactive);
    setHighlightSections(true);

    connect(this, &QHeaderView::sectionResized, this, &FilterTableHeader::adjustPositions);
    connect(this, &QHeaderView::sectionClicked, this, &FilterTableHeader::adjustPositions);
    connect(parent->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &FilterTableHeader::adjustPositions);
    connect(parent->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &FilterTableHeader::adjustPositions);

    setContextMenuPolicy(Qt::CustomContextMenu);
}

// Replaces the boxes with new, empty ones, hiding the first number_of_hidden_filters. Earlier
// filter texts are not carried over, and no change is announced for them.
void FilterTableHeader::generateFilters(size_t number, size_t number_of_hidden_filters)
{
    // The old boxes go later, not at once: this may run from a listener of one of them, which
    // is still inside its own signal.
    for (FilterLineEdit *box : filterWidgets) {
        // Disconnected before hiding, because hiding a focused box can end its editing and
        // announce a value.
        box->disconnect(this);
        box->hide();
        box->deleteLater();
    }
    filterWidgets.clear();
    setFocusProxy(nullptr); // the old proxy lingers until its deletion

    for (size_t i = 0; i < number; ++i) {
        // The boxes get the address of the member vector, so each also sees the neighbours added
        // after it.
        auto *box = new FilterLineEdit(this, &filterWidgets, i);
        box->setVisible(i >= number_of_hidden_filters);
        // The header's focus goes to the first shown box after column 0. isHidden() is tested
        // because isVisible() would be false while the header itself is not yet on screen.
        if (i != 0 && !box->isHidden() && !focusProxy())
            setFocusProxy(box);
        connect(box, &FilterLineEdit::delayedTextChanged, this, &FilterTableHeader::inputChanged);
        connect(box, &FilterLineEdit::filterFocused, this, &FilterTableHeader::filterFocused);
        connect(box, &FilterLineEdit::addFilterAsCondFormat, this,
                &FilterTableHeader::addFilterAsCondFormat);
        connect(box, &FilterLineEdit::clearAllCondFormats, this,
                &FilterTableHeader::clearAllCondFormats);
        connect(box, &FilterLineEdit::editCondFormats, this, &FilterTableHeader::editCondFormats);
        filterWidgets.push_back(box);
    }

    updateGeometries();
}

// With headings 24 high and boxes 22 high, the header asks for 24 + 22 + 4 = 50; adjustPositions
// places the boxes at y = 26, so they end at 48.
QSize FilterTableHeader::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    if (!filterWidgets.empty())
        size.setHeight(size.height() + filterWidgets.front()->sizeHint().height() + 4);
    return size;
}

void FilterTableHeader::updateGeometries()
{
    // The boxes sit in a bottom margin below the headings.
    const int boxHeight = filterWidgets.empty() ? 0 : filterWidgets.front()->sizeHint().height();
    setViewportMargins(0, 0, 0, boxHeight);
    QHeaderView::updateGeometries();
    adjustPositions();
}

void FilterTableHeader::adjustPositions()
{
    // The base class's hint is meant here: this class's own already includes the boxes.
    const int y = QHeaderView::sizeHint().height() + 2;
    for (size_t n = 0; n < filterWidgets.size(); ++n) {
        FilterLineEdit *box = filterWidgets[n];
        const int section = static_cast<int>(n);
        // Section positions count from the start of the contents, so the scroll offset is taken
        // off: position 300 with offset 120 gives x = 180. Right to left is mirrored: width 800,
        // offset 0, position 100 and size 150 give x = 550.
        const int x = layoutDirection() == Qt::RightToLeft
                          ? width() + offset() - sectionPosition(section) - sectionSize(section)
                          : sectionPosition(section) - offset();
        box->move(x, y);
        box->resize(sectionSize(section), box->sizeHint().height());
    }
}

// Works only inside a slot called by a box's signal, because sender() is null or another object
// elsewhere.
size_t FilterTableHeader::senderColumn() const
{
    return sender()->property("column").toUInt();
}

void FilterTableHeader::inputChanged(const QString &value)
{
    adjustPositions();
    // The column is read before the signal goes out, so a listener that rebuilds the boxes cannot
    // affect it.
    emit filterChanged(senderColumn(), value);
}

void FilterTableHeader::addFilterAsCondFormat(const QString &filter)
{
    emit addCondFormat(senderColumn(), filter);
}

void FilterTableHeader::clearAllCondFormats()
{
    emit allCondFormatsCleared(senderColumn());
}

void FilterTableHeader::editCondFormats()
{
    emit condFormatsEdited(senderColumn());
}

// Boxes announce their changes one by one, so filterChanged goes out once per filled box; those
// already empty send nothing.
void FilterTableHeader::clearFilters()
{
    for (FilterLineEdit *box : filterWidgets)
        box->clear();
}

// Gives the text as it stands now, which may be newer than the last announced value. A column
// without a box gives an empty string.
QString FilterTableHeader::filterValue(size_t column) const
{
    return column < filterWidgets.size() ? filterWidgets[column]->text() : QString();
}

void FilterTableHeader::setFilter(size_t column, const QString &value)
{
    if (column < filterWidgets.size())
        filterWidgets[column]->setText(value);
}

void FilterTableHeader::setFocusColumn(size_t column)
{
    if (column < filterWidgets.size())
        filterWidgets[column]->setFocus(Qt::OtherFocusReason);
}

// Only widens: a section of 60 whose heading needs 95 becomes 95, while one of 200 stays. A hidden
// section has a size and a hint of zero, so it is left alone.
void FilterTableHeader::fitHeadings()
{
    for (int section = 0; section < count(); ++section) {
        if (sectionSize(section) < sectionSizeHint(section))
            resizeSection(section, sectionSizeHint(section));
    }
}
