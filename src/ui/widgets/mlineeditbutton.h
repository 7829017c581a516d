#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QStringList>

class widgetComboboxPopupTable;

// A line edit with a drop-down button that opens a table of catalogue elements; the chosen
// element's code becomes the text.
class MLineEditButton : public QLineEdit
{
    Q_OBJECT
public:
    explicit MLineEditButton(QWidget *parent = nullptr);

    widgetComboboxPopupTable *popup() const;

public slots:
    void onPopupShow();
    void getValuesFromPopup(QStringList values);
    void onPopupNewButton_release();
    void onPopupEditButton_release();

private:
    QPointer<widgetComboboxPopupTable> m_popup;
};
