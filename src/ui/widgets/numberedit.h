#pragma once

#include <QDoubleSpinBox>
#include <QLineEdit>

// What the number editors share: the numeric keypad's decimal key types the Spanish decimal
// comma (it types a dot otherwise).
bool typeKeypadDecimal(QWidget *editor, class QKeyEvent *event);

// A cell's number editor: it starts from the value the cell holds, at full precision, and
// tells whether the user changed it, so a value only looked at is never written back. What is
// not a number, or is out of the cell's range, its delegate refuses with a message
// (ItemNumberDelegate).
class NumberEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit NumberEdit(QWidget *parent = nullptr);

    // Shows `value` (empty for no value) and takes it as the starting point.
    void start(const QVariant &value);
    // Whether the text differs from what it started with.
    bool changed() const { return text() != m_start; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_start;
};

// A number box of a form (prices, margins): Spanish texts as `Money::parse` reads them (thousands
// grouped, "1.234,50"), the value at the decimals it holds (at least 2, up to `decimals()`, 6
// unless told otherwise), the keypad's decimal key typing a comma. A typed value outside the range
// is not silently cut: the box says so (and then holds the nearest value it can).
class NumberSpinBox : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit NumberSpinBox(QWidget *parent = nullptr);

signals:
    // The user typed in the box (a value set by the program is not an edit).
    void edited();

protected:
    QString textFromValue(double value) const override;
    double valueFromText(const QString &text) const override;
    QValidator::State validate(QString &input, int &pos) const override;
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void tellOutOfRange(const QString &typed);

private:
    mutable QString m_refused; // a typed text already told about
};
