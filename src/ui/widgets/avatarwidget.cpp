/*
 * Draws a picture with its overlay marks and turns a mouse release into a request to replace or
 * clear it. A picture read from a file is kept in source, and pixmap is the copy scaled from it,
 * made again on each resize. A pixmap handed over directly has no source, and givenPixmap keeps it
 * from being rescaled. State changes end in update(), so the drawing itself happens later, in
 * paintEvent.
 */
#include "avatarwidget.h"

#include "core/data/picture.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

AvatarWidget::AvatarWidget(QWidget *parent) : QLabel(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    setObjectName("AvatarWidget");
}

AvatarWidget::AvatarWidget(const QString &path, QWidget *parent) : AvatarWidget(parent)
{
    setAvatarPath(path);
}

void AvatarWidget::setSelected(bool value)
{
    selected = value;
    update();
}

void AvatarWidget::setDeletable(bool value)
{
    deletable = value;
    update();
}

void AvatarWidget::setArrowed(bool value)
{
    arrowed = value;
    update();
}

// Scales to device pixels and then marks the result with the ratio, so its logical size still fits
// the widget: 100 pixels wide at ratio 1.5 means fitting the image to 150.
QPixmap AvatarWidget::scaledToFit() const
{
    if (source.isNull())
        return QPixmap();
    const qreal ratio = devicePixelRatioF();
    QPixmap scaled =
        QPixmap::fromImage(source.scaled(QSize(qRound(width() * ratio), qRound(height() * ratio)),
                                         Qt::KeepAspectRatio, Qt::FastTransformation));
    scaled.setDevicePixelRatio(ratio);
    return scaled;
}

// Reads into a local image first, so that a failed read returns before any member changes. An
// empty path skips the reading and leaves a null image, which clears the picture. Both a plain
// path and a file URL are accepted.
bool AvatarWidget::setAvatarPath(const QString &newPath, QString *problem)
{
    QImage read;
    if (!newPath.isEmpty()) {
        const QUrl url(newPath, QUrl::TolerantMode);
        const Picture picture = readPicture(url.isLocalFile() ? url.toLocalFile() : newPath);
        if (!picture.ok()) {
            if (problem)
                *problem = picture.problem;
            return false;
        }
        read = picture.image;
    }
    path = QUrl(newPath, QUrl::TolerantMode).toString();
    source = read;
    pixmap = scaledToFit();
    givenPixmap = false;
    setAccessibleName(path);
    update();
    return true;
}

// Drops source and path too, so that avatarImage() and avatarPath() do not go on reporting an
// earlier file.
void AvatarWidget::setAvatarPixmap(QPixmap newPixmap)
{
    pixmap = std::move(newPixmap);
    source = QImage();
    path.clear();
    givenPixmap = true;
    setAccessibleName(QString());
    update();
}

void AvatarWidget::enterEvent(QEvent *event)
{
    hovered = true;
    update();
    QLabel::enterEvent(event);
}

void AvatarWidget::leaveEvent(QEvent *event)
{
    hovered = false;
    update();
    QLabel::leaveEvent(event);
}

void AvatarWidget::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->localPos().toPoint();
    if (rect().contains(pos)) {
        // clicked goes out first for either half. The middle counts as left: with a width of 100,
        // x = 50 clears the picture and x = 51 asks for a new one.
        emit clicked(path);
        if (pos.x() > width() / 2) {
            emit addClicked(path);
        } else {
            setAvatarPath(QString());
            setAccessibleName(QString());
            emit removeClicked(path);
        }
    }
    QLabel::mouseReleaseEvent(event);
}

void AvatarWidget::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // Without this check a given pixmap would be replaced by a null one, since its source is null.
    if (!givenPixmap)
        pixmap = scaledToFit(); // from the picture read once, never from the file again
    update();
}

void AvatarWidget::paintEvent(QPaintEvent *)
{
    const int W = width();
    const int H = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 5, 5);
    // The clip stays set for the rest of the method, so the overlays are cut at the rounded
    // corners as well.
    painter.setClipPath(clip);
    if (!pixmap.isNull())
        painter.drawPixmap(rect(), pixmap);

    if (selected) {
        setAccessibleDescription("selectedIcon");
        painter.setPen(QPen(Qt::white, 4));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRect(QPoint(0, 0), QPoint(W - 1, H - 1)));
    }

    if (hovered) {
        const int y0 = H - H / 4;
        QLinearGradient shade(0, y0, 0, H);
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 127));
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        painter.drawEllipse(QRect(0, y0, 50, y0));
        painter.drawEllipse(QRect(W - 50, y0, W, y0));
    }

    // The glyphs follow the width. For 100 by 100, t = 10, hw = 5, cy = 49 + 40 = 89 and m = 49,
    // so the arrow rises from (44, 89) to (49, 84) and falls to (54, 89).
    const int t = W / 10;
    const int hw = W / 20;
    const int cy = (H - 1) / 2 + 4 * t;
    const int m = (W - 1) / 2;
    painter.setBrush(Qt::NoBrush);
    // The arrow takes the place of the remove and add glyphs.
    if (arrowed) {
        painter.setPen(QPen(Qt::white, 2));
        painter.drawLine(m - hw, cy, m, cy - hw);
        painter.drawLine(m + hw, cy, m, cy - hw);
        return;
    }
    // White glyphs with a black outline.
    for (const QPen &pen : {QPen(Qt::black, 4), QPen(Qt::white, 2)}) {
        painter.setPen(pen);
        painter.drawLine(11, cy - t + 1, t + 9, cy - 1);
        painter.drawLine(11, cy - 1, t + 9, cy - t + 1);
        painter.drawLine(W - 10 - t, cy - hw, W - 10, cy - hw);
        painter.drawLine(W - 10 - hw, cy - t, W - 10 - hw, cy);
    }
}
