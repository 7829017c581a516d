#pragma once

#include <QFlags>
#include <QObject>
#include <QPoint>
#include <QRect>

class QHoverEvent;
class QMouseEvent;
class QRubberBand;
class QWidget;

// Makes a widget a frameless pop-up that can still be moved by dragging its inside and
// resized by dragging its border (5 pixels), with resize cursors over the border. Works as an
// event filter on the target, for as long as this object lives.
class FrameLess : public QObject
{
    Q_OBJECT
public:
    enum Edge {
        None = 0x00,
        Left = 0x01,
        Top = 0x02,
        Right = 0x04,
        Bottom = 0x08,
        TopLeft = 0x10,
        TopRight = 0x20,
        BottomLeft = 0x40,
        BottomRight = 0x80,
    };
    Q_ENUM(Edge)
    Q_DECLARE_FLAGS(Edges, Edge)

    explicit FrameLess(QWidget *target);
    ~FrameLess() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    void updateCursorShape(const QPoint &globalPos);
    void calculateCursorPosition(const QPoint &pos, const QRect &frameRect,
                                 QFlags<FrameLess::Edge> &edges) const;
    int borderWidth() const { return m_borderWidth; }

protected:
    void mousePress(QMouseEvent *event);
    void mouseRealese(QMouseEvent *event);
    void mouseMove(QMouseEvent *event);
    void mouseLeave(QEvent *event);
    void mouseHover(QHoverEvent *event);

private:
    QWidget *m_target;
    QRubberBand *m_rubberBand;
    bool m_cursorChanged = false;
    bool m_leftButtonPressed = false;
    Edges m_pressEdges = None;
    Edges m_hoverEdges = None;
    int m_borderWidth = 5;
    QPoint m_dragPos;
    bool m_dragStart = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(FrameLess::Edges)
