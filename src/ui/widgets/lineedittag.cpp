#include "lineedittag.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
const QColor chipFill(225, 236, 244);
const QColor chipDark(44, 87, 119);
} // namespace

LineEditTag::LineEditTag(QWidget *parent) : QLineEdit(parent)
{
    setMinimumHeight(24);
    // Hovering a chip shows its close box without a button held down.
    setMouseTracking(true);
}

void LineEditTag::setTags(const QString &text)
{
    if (text.isEmpty())
        return;
    tags = text.split(QLatin1Char(' '));
    clear();
    update();
}

void LineEditTag::setTags(const QStringList &list)
{
    if (list.isEmpty())
        return;
    tags = list;
    clear();
    update();
}

void LineEditTag::addTag()
{
    if (text().isEmpty())
        return;
    tags.append(text());
    clear();
    update();
}

void LineEditTag::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        event->accept();
        addTag();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

QVector<LineEditTag::Chip> LineEditTag::chips() const
{
    const QFontMetrics fm = fontMetrics();
    const int H = height();
    const int fh = fm.height();
    const qreal d = (H - fh) * 0.5;
    const int s = int(H - 2 * d);
    const qreal top = (H - fh) * 0.25;

    QVector<Chip> layout;
    qreal offset = 4;
    for (const QString &tag : tags) {
        const QRect bounds = fm.boundingRect(tag);
        const qreal tw = bounds.right() - bounds.left();
        const QRectF chip(offset, top, int(s + 13 + tw), bounds.height() + d);
        const QRectF closeBox(chip.right() - s - 4, d, s, s);
        layout.append({chip, closeBox, tw});
        offset = int(offset + chip.width() + 4);
    }
    return layout;
}

int LineEditTag::endOffset(const QVector<Chip> &layout) const
{
    return layout.isEmpty() ? 4 : int(layout.last().chip.right() + 4);
}

void LineEditTag::mousePressEvent(QMouseEvent *event)
{
    pressPos = event->localPos().toPoint();
    const QVector<Chip> layout = chips();
    for (int i = 0; i < layout.size(); ++i) {
        if (layout.at(i).closeBox.contains(pressPos)) {
            pressPos = QPoint();
            tags.removeAt(i);
            update();
            break;
        }
    }
    QLineEdit::mousePressEvent(event);
}

void LineEditTag::mouseMoveEvent(QMouseEvent *event)
{
    QLineEdit::mouseMoveEvent(event);
    hoverPos = event->localPos().toPoint();
    update();
}

void LineEditTag::leaveEvent(QEvent *event)
{
    hoverPos = QPoint();
    pressPos = QPoint();
    update();
    QLineEdit::leaveEvent(event);
}

void LineEditTag::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    const QVector<Chip> layout = chips();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    Qt::CursorShape cursorShape = Qt::IBeamCursor;
    for (int i = 0; i < layout.size(); ++i) {
        const Chip &c = layout.at(i);
        QPainterPath chipPath;
        chipPath.addRoundedRect(c.chip, 2, 2);
        painter.fillPath(chipPath, chipFill);
        painter.setPen(chipDark);
        painter.drawText(QRectF(c.chip.left() + 4, 0, c.textWidth + 1, height()),
                         Qt::AlignLeft | Qt::AlignVCenter, tags.at(i));

        const bool overChip = c.chip.contains(hoverPos);
        if (overChip) {
            QPainterPath closePath;
            closePath.addRoundedRect(c.closeBox, 2, 2);
            painter.fillPath(closePath, chipDark);
            cursorShape = c.closeBox.contains(hoverPos) ? Qt::PointingHandCursor : Qt::ArrowCursor;
        }
        painter.setPen(QPen(overChip ? chipFill : chipDark, 2));
        const QRectF cross = c.closeBox.adjusted(3, 3, -3, -3);
        painter.drawLine(cross.topLeft(), cross.bottomRight());
        painter.drawLine(cross.topRight(), cross.bottomLeft());
    }
    if (cursor().shape() != cursorShape)
        setCursor(cursorShape);

    // Typing continues to the right of the last chip; only a change asks for a repaint.
    const int margin = layout.isEmpty() ? 0 : endOffset(layout) - 4;
    if (textMargins().left() != margin)
        setTextMargins(margin, 0, 0, 0);
}
