#pragma once

#include <QStringList>
#include <QWidget>

class QPushButton;

namespace Ui {
class FormBaseList;
}

// The five command buttons of a list: New, Edit, Clone, Delete, Update. In a list wider than
// `atLeast` points where the five captions fit whole they show them; otherwise icons only (the
// buttons may then shrink below their texts).
void setListButtonCaptions(const QList<QPushButton *> &buttons, int width, int atLeast);
// "Nuevo", "Editar", "Duplicar", "Borrar", "Actualizar".
QStringList listButtonCaptions();
// Whether the buttons of a row fit in `width` showing these captions whole.
bool listCaptionsFit(const QList<QPushButton *> &buttons, const QStringList &captions, int width);
void letListButtonsShrink(const QList<QPushButton *> &buttons);

// A list panel: a table over a row of five command buttons, which show their texts only
// when the panel is wider than 400 points and the texts fit.
class FormBaseList : public QWidget
{
    Q_OBJECT
public:
    explicit FormBaseList(QWidget *parent = nullptr);
    ~FormBaseList() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

    Ui::FormBaseList *ui;
};
