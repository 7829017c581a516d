/*
 * Compares the sizes widgets have with those their style and font ask for. cutTexts looks at a
 * form's descendants and cutHeadings at a header's sections, both returning one text per
 * shortfall; screenHeight measures a whole window. They read the geometry as it stands, so the
 * layout must be done before the call.
 */
#include "layoutchecks.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QWidget>

namespace cuadrix::test {

QStringList cutTexts(QWidget *form)
{
    QStringList cut;
    for (QWidget *w : form->findChildren<QWidget *>()) {
        // visibleRegion is empty for a widget not on screen or wholly clipped, so a form that was
        // never shown yields an empty list.
        if (!w->isVisibleTo(form) || w->visibleRegion().isEmpty())
            continue;
        QString text;
        // A label that wraps keeps `text` empty and is skipped below, as it can take more lines
        // instead of more width.
        if (auto *label = qobject_cast<QLabel *>(w); label && !label->wordWrap())
            text = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            text = button->text();
        else if (auto *combo = qobject_cast<QComboBox *>(w))
            text = combo->currentText();
        if (text.isEmpty())
            continue;
        int needs = qMax(w->minimumSizeHint().width(), w->sizeHint().width());
        // A box needs room for the choice it shows, not for the longest one it offers.
        if (auto *combo = qobject_cast<QComboBox *>(w)) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.currentText = text;
            const int icon =
                combo->itemIcon(combo->currentIndex()).isNull() ? 0 : combo->iconSize().width() + 4;
            // A text 60 wide with a 16 wide icon makes contents of 60 + 16 + 4 = 80, to which the
            // style adds its own parts.
            const QSize contents(combo->fontMetrics().horizontalAdvance(text) + icon,
                                 combo->fontMetrics().height());
            // Qt's own hint, made for the longest choice, is enough for any.
            needs = qMin(combo->sizeHint().width(),
                         combo->style()
                             ->sizeFromContents(QStyle::CT_ComboBox, &option, contents, combo)
                             .width());
        }
        if (w->width() < needs)
            cut << QString("%1 «%2» %3 < %4").arg(w->objectName(), text).arg(w->width()).arg(needs);
    }
    return cut;
}

QStringList cutHeadings(const QHeaderView *header)
{
    QStringList cut;
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section))
            continue;
        const QString heading =
            header->model()->headerData(section, header->orientation()).toString();
        // Sizes run along the header's orientation: widths when horizontal, heights when vertical.
        if (!heading.isEmpty() && header->sectionSize(section) < header->sectionSizeHint(section))
            cut << QString("%1 %2 < %3")
                       .arg(heading)
                       .arg(header->sectionSize(section))
                       .arg(header->sectionSizeHint(section));
    }
    return cut;
}

int screenHeight(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    // Equal rectangles mean no frame is counted, so titleBar stands in for it; a frame 630 high
    // around a 600 high window gives 630 as is.
    return frame.height() + (frame == window->geometry() ? titleBar : 0);
}

} // namespace cuadrix::test
