/*
 * Shows the catalogue as a tree of chapters and elements, with the current element's description
 * and parts underneath. A change of current row leads to showDetails, which reads the element and
 * its parts through ElementDAO, while a double click on an element sends out its code. attach
 * places the pane next to an existing list with two buttons that swap them. reload reads the model
 * again and puts back the open chapters and the current row, using keys noted beforehand.
 */
#include "cataloguetreepane.h"

#include "core/data/elementdao.h"
#include "core/models/cataloguetreemodel.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QSet>
#include <QSplitter>
#include <QTableWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>

CatalogueTreePane::CatalogueTreePane(QWidget *parent)
    : QWidget(parent)
    , m_model(new CatalogueTreeModel(this))
    , m_view(new QTreeView(this))
    , m_text(new QTextBrowser(this))
    , m_breakdown(new QTableWidget(this))
{
    m_view->setObjectName(QStringLiteral("catalogueTree"));
    m_text->setObjectName(QStringLiteral("catalogueText"));
    m_breakdown->setObjectName(QStringLiteral("catalogueBreakdown"));
    m_view->setModel(m_model);
    m_view->setUniformRowHeights(true);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setDragEnabled(true);
    m_view->setDragDropMode(QAbstractItemView::DragOnly);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setColumnWidth(CatalogueTreeModel::Code, 140);
    m_view->setColumnWidth(CatalogueTreeModel::Title, 220);
    m_view->setColumnWidth(CatalogueTreeModel::Unit, 40);

    m_breakdown->setColumnCount(4);
    m_breakdown->setHorizontalHeaderLabels({tr("Código"), tr("Resumen"), tr("Cantidad"), tr("Ud")});
    m_breakdown->verticalHeader()->hide();
    m_breakdown->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_breakdown->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

    auto *details = new QSplitter(Qt::Vertical, this);
    details->addWidget(m_view);
    details->addWidget(m_text);
    details->addWidget(m_breakdown);
    details->setStretchFactor(0, 4);
    details->setStretchFactor(1, 1);
    details->setStretchFactor(2, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(details);

    // setModel gives the view its selection model, so this must come after it; setting another
    // model later would leave the connection on the old one.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { showDetails(current); });
    connect(m_view, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && !m_model->isChapter(index))
            emit elementActivated(m_model->code(index));
    });
}

// The list must already be in the layout, because the pane goes right after it: with the list at 1
// the pane goes to 2, and the button row put at 0 then moves them to 2 and 3. The pane starts
// hidden, to match the "Lista" button checked below.
CatalogueTreePane *CatalogueTreePane::attach(QWidget *list, QBoxLayout *layout)
{
    auto *pane = new CatalogueTreePane(list->parentWidget());
    pane->setObjectName(QStringLiteral("catalogueTreePane"));
    pane->hide();
    layout->insertWidget(layout->indexOf(list) + 1, pane);

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    auto *group = new QButtonGroup(pane);
    const struct
    {
        const char *name;
        QString text;
        QString tip;
    } choices[] = {
        {"buttonShowList", tr("Lista"),
         tr("Muestra todos los elementos del catálogo en una lista")},
        {"buttonShowTree", tr("Árbol"),
         tr("Muestra el catálogo por los capítulos de sus bases de precios")},
    };
    for (const auto &choice : choices) {
        auto *button = new QToolButton(list->parentWidget());
        button->setObjectName(QString::fromLatin1(choice.name));
        button->setText(choice.text);
        button->setToolTip(choice.tip);
        button->setCheckable(true);
        button->setAutoRaise(true);
        group->addButton(button);
        row->addWidget(button);
    }
    row->addStretch();
    group->buttons().first()->setChecked(true);
    layout->insertLayout(0, row);
    // A button group is exclusive by default, so choosing the list unchecks the tree button, and
    // listening to that one covers both directions. The list is held as a plain pointer and must
    // live as long as the pane.
    connect(group->buttons().last(), &QToolButton::toggled, pane, [list, pane](bool tree) {
        list->setVisible(!tree);
        pane->setVisible(tree);
    });
    return pane;
}

void CatalogueTreePane::reload()
{
    // The chapters that were open open again, and the row chosen is chosen again, as far as
    // they are still there: saving an element does not close the tree the user was in.
    // A chapter is known by its id, "Sin capítulo" as -1.
    const auto keyOf = [this](const QModelIndex &index) {
        if (!index.isValid())
            return 0;
        // Chapter 12 gives 12, a row without a chapter id but with children gives -1, and an
        // element gives 0, the same as the root. Zero therefore never counts as an open chapter.
        const int id = m_model->chapterId(index);
        return id != 0 ? id : (m_model->hasChildren(index) ? -1 : 0);
    };
    QSet<int> open;
    // Only goes down into open rows, so a chapter left open inside a closed one is not remembered.
    // It is a std::function because it calls itself.
    std::function<void(const QModelIndex &)> collect = [&](const QModelIndex &parent) {
        for (int row = 0; row < m_model->rowCount(parent); ++row) {
            const QModelIndex index = m_model->index(row, 0, parent);
            if (m_view->isExpanded(index)) {
                open.insert(keyOf(index));
                collect(index);
            }
        }
    };
    collect({});
    // Noted before the model reloads, as its indexes do not last beyond that. The parent's key
    // goes with the code so that a code found under several chapters is chosen again in the same
    // one.
    const QModelIndex current = m_view->currentIndex();
    const QString currentCode = current.isValid() ? m_model->code(current) : QString();
    const int currentParent = current.isValid() ? keyOf(current.parent()) : 0;

    m_model->reload();
    QModelIndex chosen;
    std::function<void(const QModelIndex &)> reopen = [&](const QModelIndex &parent) {
        const int parentKey = keyOf(parent);
        for (int row = 0; row < m_model->rowCount(parent); ++row) {
            const QModelIndex index = m_model->index(row, 0, parent);
            if (!chosen.isValid() && !currentCode.isEmpty() && parentKey == currentParent &&
                m_model->code(index) == currentCode)
                chosen = index;
            const int key = keyOf(index);
            if (key != 0 && open.contains(key)) {
                // The rows of a chapter may not be loaded yet; without fetching them first, the
                // recursive call would find none to reopen or choose.
                if (m_model->canFetchMore(index))
                    m_model->fetchMore(index);
                m_view->expand(index);
                reopen(index);
            }
        }
    };
    reopen({});
    if (chosen.isValid())
        m_view->setCurrentIndex(chosen);
    // Called directly so that the details are read again for the same element after it was saved,
    // and emptied when its row was not found.
    showDetails(chosen);
}

// Both parts are emptied first, so a chapter, no row at all or an element that is not found leaves
// nothing of the previous one.
void CatalogueTreePane::showDetails(const QModelIndex &index)
{
    m_text->clear();
    m_breakdown->setRowCount(0);
    if (!index.isValid() || m_model->isChapter(index))
        return;
    ElementData element;
    if (!ElementDAO::find(m_model->code(index), element))
        return;
    // A description may be HTML or plain text. Plain text is set as such, so its line breaks stay
    // and characters like < are shown as written.
    if (Qt::mightBeRichText(element.description))
        m_text->setHtml(element.description);
    else
        m_text->setPlainText(element.description);
    const QVector<CompositionItem> parts = ElementDAO::getComposition(element.code);
    // The rows must exist before setItem can fill them.
    m_breakdown->setRowCount(parts.size());
    for (int row = 0; row < parts.size(); ++row) {
        ElementData part;
        // The result is not checked: a part that is not found still gets its row, with its code
        // and amount.
        ElementDAO::find(parts.at(row).elementCode, part, ElementDAO::Fields::Line);
        // The cells follow the order of the four headings set in the constructor. Amounts have
        // three decimals in the default locale: 1.5 reads 1,500 in a Spanish one.
        const QStringList cells = {parts.at(row).elementCode, part.title,
                                   QLocale().toString(parts.at(row).amount, 'f', 3), part.unitId};
        for (int column = 0; column < cells.size(); ++column)
            m_breakdown->setItem(row, column, new QTableWidgetItem(cells.at(column)));
    }
}
