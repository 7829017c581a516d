/*
 * Captions on a row of command buttons come and go with the width of the panel. Each resize passes
 * the new width to setListButtonCaptions, which measures the translated captions against it and
 * then sets either all the texts or none. The constructor first takes away the buttons' minimum
 * widths, as otherwise their texts would hold the panel too wide to reach the icon-only state. The
 * functions outside the class keep no state, so another row of buttons can use them too.
 */
#include "formbaselist.h"
#include "ui_formbaselist.h"

#include <QApplication>
#include <QLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionButton>

FormBaseList::FormBaseList(QWidget *parent) : QWidget(parent), ui(new Ui::FormBaseList)
{
    ui->setupUi(this);
    letListButtonsShrink(
        {ui->buttonNew, ui->buttonEdit, ui->buttonClone, ui->buttonDelete, ui->buttonUpdate});
}

void letListButtonsShrink(const QList<QPushButton *> &buttons)
{
    // With Ignored the layout takes neither a preferred nor a minimum width from the text, and the
    // height stays fixed.
    for (QPushButton *button : buttons)
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

namespace {
// The width a button needs to show `caption` whole beside its icon.
int captionedWidth(const QPushButton *button, const QString &caption)
{
    // The style is asked about a button holding `caption`, not about the button as it stands: it
    // may be showing its icon alone, and its own size hint would then be too small.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = caption;
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    const QFontMetrics metrics(button->font());
    const QSize contents(metrics.horizontalAdvance(caption) + button->iconSize().width() + 4,
                         qMax(metrics.height(), button->iconSize().height()));
    return button->style()
        ->sizeFromContents(QStyle::CT_PushButton, &option, contents, button)
        .expandedTo(QApplication::globalStrut())
        .width();
}
} // namespace

bool listCaptionsFit(const QList<QPushButton *> &buttons, const QStringList &captions, int width)
{
    if (buttons.isEmpty())
        return true;
    const QLayout *row = buttons.first()->parentWidget()->layout();
    // A negative spacing means that the layout has no single value to give, so 6 stands in for it,
    // as it does when there is no layout.
    const int spacing = row && row->spacing() >= 0 ? row->spacing() : 6;
    // The row's margins and the list's own around it.
    int needed = row ? row->contentsMargins().left() + row->contentsMargins().right() : 0;
    needed += 24;
    // The buttons share the row alike, so each gets what the widest caption needs.
    int widest = 0;
    // Buttons and captions pair up by position, and those left over in the longer list are not
    // counted.
    const int count = qMin(buttons.size(), captions.size());
    for (int i = 0; i < count; ++i)
        widest = qMax(widest, captionedWidth(buttons.at(i), captions.at(i)));
    // With five buttons, a widest caption of 90, margins of 9 and 9 and a spacing of 6, this gives
    // 18 + 24 + 450 + 24 = 516: a width of 516 fits and 515 does not.
    needed += count * widest + (count - 1) * spacing;
    return needed <= width;
}

QStringList listButtonCaptions()
{
    return {FormBaseList::tr("Nuevo"), FormBaseList::tr("Editar"), FormBaseList::tr("Duplicar"),
            FormBaseList::tr("Borrar"), FormBaseList::tr("Actualizar")};
}

void setListButtonCaptions(const QList<QPushButton *> &buttons, int width, int atLeast)
{
    const QStringList captions = listButtonCaptions();
    // Both tests must pass, and the first is strict: at exactly `atLeast` the buttons show icons
    // only, and nothing is measured.
    const bool wide = width > atLeast && listCaptionsFit(buttons, captions, width);
    for (int i = 0; i < buttons.size() && i < captions.size(); ++i)
        buttons.at(i)->setText(wide ? captions.at(i) : QString());
}

FormBaseList::~FormBaseList()
{
    delete ui;
}

void FormBaseList::resizeEvent(QResizeEvent *event)
{
    setListButtonCaptions(
        {ui->buttonNew, ui->buttonEdit, ui->buttonClone, ui->buttonDelete, ui->buttonUpdate},
        event->size().width(), 400);
}
