#pragma once

#include <QLineEdit>
#include <QPoint>
#include <QRectF>
#include <QStringList>
#include <QVector>

// A line edit that turns typed words into tags drawn as chips, each with a close box.
// Return, Enter and Space make a tag of the typed text.
class LineEditTag : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QString tags READ getTagsStr WRITE setTags)
public:
    explicit LineEditTag(QWidget *parent = nullptr);

    void setTags(const QString &text);
    void setTags(const QStringList &list);
    QStringList getTags() const { return tags; }
    QString getTagsStr() const { return tags.join(QLatin1Char(' ')); }

    struct Chip
    {
        QRectF chip;
        QRectF closeBox;
        qreal textWidth;
    };
    // Where each tag's chip and close box are drawn, in tag order.
    QVector<Chip> chips() const;

public slots:
    void addTag();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The running offset after the last chip, where typing continues.
    int endOffset(const QVector<Chip> &layout) const;

    QStringList tags;
    QPoint hoverPos;
    QPoint pressPos;
};
