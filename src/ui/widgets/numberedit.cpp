#include "numberedit.h"

#include "core/base/money.h"
#include "ui/app/prompts.h"

#include <QKeyEvent>
#include <QLocale>
#include <QRegularExpressionValidator>

namespace {
// What a number may be typed with: digits, sign, separators, blanks, the euro and percent signs.
const QRegularExpression typable(QStringLiteral("[-+0-9.,\\s\\x{20AC}%]*"));
} // namespace

bool typeKeypadDecimal(QWidget *editor, QKeyEvent *event)
{
    if (!(event->modifiers() & Qt::KeypadModifier) ||
        (event->key() != Qt::Key_Period && event->key() != Qt::Key_Comma))
        return false;
    const QString comma(QLocale(QStringLiteral("es_ES")).decimalPoint());
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->insert(comma);
    else if (auto *spin = qobject_cast<QAbstractSpinBox *>(editor))
        spin->findChild<QLineEdit *>()->insert(comma);
    return true;
}

NumberEdit::NumberEdit(QWidget *parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValidator(new QRegularExpressionValidator(typable, this));
}

void NumberEdit::start(const QVariant &value)
{
    bool number = false;
    const double x = value.toDouble(&number);
    m_start = number && !value.toString().isEmpty() ? Money::editable(x) : QString();
    setText(m_start);
}

void NumberEdit::keyPressEvent(QKeyEvent *event)
{
    if (!typeKeypadDecimal(this, event))
        QLineEdit::keyPressEvent(event);
}

NumberSpinBox::NumberSpinBox(QWidget *parent) : QDoubleSpinBox(parent)
{
    setDecimals(Money::maxDecimals);
    connect(lineEdit(), &QLineEdit::textEdited, this, &NumberSpinBox::edited);
}

QString NumberSpinBox::textFromValue(double value) const
{
    // Grouped in thousands like every other amount ("1.234,50"); read back the same way.
    return Money::number(value, decimals());
}

double NumberSpinBox::valueFromText(const QString &text) const
{
    QString number = text;
    number.remove(prefix()).remove(suffix());
    bool ok = false;
    const double value = Money::parse(number, &ok);
    if (ok && (value < minimum() || value > maximum()) && text != m_refused) {
        m_refused = text;
        // Told once the box has done with the text, not in the middle of reading it.
        QMetaObject::invokeMethod(const_cast<NumberSpinBox *>(this), "tellOutOfRange",
                                  Qt::QueuedConnection, Q_ARG(QString, number.trimmed()));
    }
    return value;
}

void NumberSpinBox::tellOutOfRange(const QString &typed)
{
    Prompts::warning(window(), tr("Número"),
                     tr("%1 está fuera de lo que admite esta casilla (de %2 a %3); se queda en "
                        "%4.")
                         .arg(typed, Money::number(minimum(), 2), Money::number(maximum(), 2),
                              Money::number(value(), decimals())));
}

QValidator::State NumberSpinBox::validate(QString &input, int &) const
{
    QString number = input;
    number.remove(prefix()).remove(suffix());
    static const QRegularExpression whole(QRegularExpression::anchoredPattern(typable.pattern()));
    if (!whole.match(number).hasMatch())
        return QValidator::Invalid;
    bool ok = false;
    Money::parse(number, &ok);
    return ok ? QValidator::Acceptable : QValidator::Intermediate;
}

void NumberSpinBox::keyPressEvent(QKeyEvent *event)
{
    if (!typeKeypadDecimal(this, event))
        QDoubleSpinBox::keyPressEvent(event);
}
