/*
 * Mouse and hover events of the target are caught here and turned into moves, resizes and cursor
 * shapes. A press records which border strip was hit and whether a drag of the inside begins;
 * later moves act on that record until the left button is released. While no button is held, moves
 * only refresh the cursor. The rubber band is never shown: it just holds the rectangle that the
 * next resize step starts from.
 */
#include "frameless.h"

#include <QHoverEvent>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWidget>

// Changing the window flags hides a widget that is already visible, so the target has to be shown
// after this. Mouse tracking and hover bring in moves made with no button down, which the cursor
// shapes depend on.
FrameLess::FrameLess(QWidget *target)
    : QObject(nullptr), m_target(target), m_rubberBand(new QRubberBand(QRubberBand::Rectangle))
{
    m_target->setAttribute(Qt::WA_MouseTracking);
    m_target->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    m_target->setAttribute(Qt::WA_Hover);
    m_target->installEventFilter(this);
}

FrameLess::~FrameLess()
{
    // The band was created without a parent, so nothing else deletes it. The target is not owned
    // and is left alone.
    delete m_rubberBand;
}

bool FrameLess::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true ends the event here, so the target's own mouse handlers do not see it. Other
    // events go on to the target's eventFilter, whose answer decides whether they are delivered.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        mousePress(static_cast<QMouseEvent *>(event));
        return true;
    case QEvent::MouseButtonRelease:
        mouseRealese(static_cast<QMouseEvent *>(event));
        return true;
    case QEvent::MouseMove:
        mouseMove(static_cast<QMouseEvent *>(event));
        return true;
    case QEvent::Leave:
        mouseLeave(event);
        return true;
    case QEvent::HoverMove:
        mouseHover(static_cast<QHoverEvent *>(event));
        return true;
    default:
        return m_target->eventFilter(watched, event);
    }
}

// Compares `pos` with strips along the sides of `r`, both in the same coordinates, and leaves
// exactly one value in `edges`. The limits are inclusive, so strips share points and the first
// match wins. For a rectangle at (100, 100) of 300 by 200 and a border of 5, (102, 298) lies below
// the Left strip, which ends at y 295, and left of the Bottom strip, which starts at x 105, so it
// gives BottomLeft; (105, 105) gives Left.
void FrameLess::calculateCursorPosition(const QPoint &pos, const QRect &r,
                                        QFlags<FrameLess::Edge> &edges) const
{
    const int x = r.x();
    const int y = r.y();
    const int w = r.width();
    const int h = r.height();
    const int b = m_borderWidth;
    auto in = [&pos](int x0, int x1, int y0, int y1) {
        return pos.x() >= x0 && pos.x() <= x1 && pos.y() >= y0 && pos.y() <= y1;
    };
    if (in(x - b, x + b, y + b, y + h - b))
        edges = Left;
    else if (in(x + w - b, x + w, y + b, y + h - b))
        edges = Right;
    else if (in(x + b, x + w - b, y + h - b, y + h))
        edges = Bottom;
    else if (in(x + b, x + w - b, y, y + b))
        edges = Top;
    else if (in(x, x + b, y + h - b, y + h))
        edges = BottomLeft;
    else if (in(x + w - b, x + w, y + h - b, y + h))
        edges = BottomRight;
    else if (in(x + w - b, x + w, y, y + b))
        edges = TopRight;
    else if (in(x, x + b, y, y + b))
        edges = TopLeft;
    else
        edges = None;
}

void FrameLess::updateCursorShape(const QPoint &globalPos)
{
    if (m_target->isFullScreen() || m_target->isMaximized()) {
        if (m_cursorChanged)
            m_target->unsetCursor();
        return;
    }
    // During a press the cursor keeps the shape it had, even when the pointer runs ahead of the
    // border.
    if (m_leftButtonPressed)
        return;
    calculateCursorPosition(globalPos, m_target->frameGeometry(), m_hoverEdges);
    m_cursorChanged = true;
    // Corners have bits of their own and are not Left and Top combined, so testing Top here does
    // not catch TopLeft.
    if (m_hoverEdges.testFlag(Top) || m_hoverEdges.testFlag(Bottom)) {
        m_target->setCursor(Qt::SizeVerCursor);
    } else if (m_hoverEdges.testFlag(Left) || m_hoverEdges.testFlag(Right)) {
        m_target->setCursor(Qt::SizeHorCursor);
    } else if (m_hoverEdges.testFlag(TopLeft) || m_hoverEdges.testFlag(BottomRight)) {
        m_target->setCursor(Qt::SizeFDiagCursor);
    } else if (m_hoverEdges.testFlag(TopRight) || m_hoverEdges.testFlag(BottomLeft)) {
        m_target->setCursor(Qt::SizeBDiagCursor);
    } else {
        m_target->unsetCursor();
        m_cursorChanged = false;
    }
}

void FrameLess::mouseHover(QHoverEvent *event)
{
    // Hover positions are relative to the widget, while the border is tested against the frame in
    // screen coordinates.
    updateCursorShape(m_target->mapToGlobal(event->posF().toPoint()));
}

void FrameLess::mouseLeave(QEvent *)
{
    if (!m_leftButtonPressed)
        m_target->unsetCursor();
}

void FrameLess::mousePress(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_leftButtonPressed = true;
    // The edge is fixed at the press and kept apart from the hover edge, so a resize goes on with
    // the same side wherever the pointer moves.
    calculateCursorPosition(event->globalPos(), m_target->frameGeometry(), m_pressEdges);
    if (m_pressEdges != None)
        m_rubberBand->setGeometry(m_target->frameGeometry());
    const QPoint local = event->localPos().toPoint();
    const int b = m_borderWidth;
    // The drag position stays relative to the widget, as the moves are measured against it.
    if (local.x() >= b && local.x() <= m_target->width() - 1 - b && local.y() >= b &&
        local.y() <= m_target->height() - 1 - b) {
        m_dragStart = true;
        m_dragPos = local;
    }
}

void FrameLess::mouseRealese(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_leftButtonPressed = false;
    m_dragStart = false;
}

void FrameLess::mouseMove(QMouseEvent *event)
{
    if (!m_leftButtonPressed) {
        updateCursorShape(event->screenPos().toPoint());
        return;
    }
    // Grabbed at (40, 30) and now at (45, 28), the window shifts by (5, -2), which brings the
    // grabbed point back under the pointer; the next step again measures only the new movement.
    if (m_dragStart)
        m_target->move(m_target->frameGeometry().topLeft() +
                       (event->localPos().toPoint() - m_dragPos));
    if (m_pressEdges == None)
        return;

    // The sides start from the last rectangle set, and only those of the pressed edge follow the
    // pointer, so the opposite ones stay put.
    const QPoint g = event->screenPos().toPoint();
    const QRect band = m_rubberBand->frameGeometry();
    int left = band.left();
    int top = band.top();
    int right = band.right();
    int bottom = band.bottom();
    switch (m_pressEdges) {
    case Left:
        left = g.x();
        break;
    case Right:
        right = g.x();
        break;
    case Top:
        top = g.y();
        break;
    case Bottom:
        bottom = g.y();
        break;
    case TopLeft:
        top = g.y();
        left = g.x();
        break;
    case TopRight:
        top = g.y();
        right = g.x();
        break;
    case BottomLeft:
        bottom = g.y();
        left = g.x();
        break;
    case BottomRight:
        bottom = g.y();
        right = g.x();
        break;
    default:
        break;
    }
    // QRect's right and bottom are the last pixels inside, hence the + 1. A left side dragged to
    // 250 with the right at 399 leaves 150; under a minimum of 200, the left goes back to where
    // the window has it now.
    if (right - left + 1 < m_target->minimumWidth())
        left = m_target->frameGeometry().left();
    else if (bottom - top + 1 < m_target->minimumHeight())
        top = m_target->frameGeometry().top();
    const QRect r(QPoint(left, top), QPoint(right, bottom));
    m_target->setGeometry(r);
    // Keeps the band in step with the window, since the next move reads its sides from here.
    m_rubberBand->setGeometry(r);
}
