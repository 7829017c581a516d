#pragma once

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QString>

// A picture clipped to a rounded rectangle, with a remove glyph on its left and an add
// glyph on its right: a click on the right half asks for a new picture (addClicked), a click
// on the left half clears it (removeClicked).
class AvatarWidget : public QLabel
{
    Q_OBJECT
public:
    explicit AvatarWidget(QWidget *parent = nullptr);
    AvatarWidget(const QString &path, QWidget *parent = nullptr);

    void setSelected(bool selected);
    void setDeletable(bool deletable);
    void setArrowed(bool arrowed);

    QString avatarPath() const { return path; }
    // Shows the picture of a file, read once (at most 512 pixels a side) and scaled to the
    // widget from then on. An empty path clears the picture. A file that is not a picture, or
    // is too large, changes nothing: false, with `problem` saying why.
    bool setAvatarPath(const QString &path, QString *problem = nullptr);
    void setAvatarPixmap(QPixmap pixmap);
    // The picture as drawn (scaled to the widget when it came from a file).
    QPixmap avatarPixmap() const { return pixmap; }
    // The picture as read from its file, to be stored; null when it came as a pixmap.
    QImage avatarImage() const { return source; }

signals:
    void clicked(const QString &iconPath);
    void addClicked(const QString &iconPath);
    void removeClicked(const QString &iconPath);
    void requestDelete(const QString &iconPath);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPixmap scaledToFit() const;

    bool hovered = false;
    bool deletable = false;
    bool selected = false;
    bool arrowed = false;
    QPixmap pixmap;
    QImage source; // the picture read from `path`
    QString path;
    // A picture handed over with setAvatarPixmap has no file to be reloaded from.
    bool givenPixmap = false;
};
