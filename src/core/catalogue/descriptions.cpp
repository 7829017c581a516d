#include "descriptions.h"

#include <QRegularExpression>
#include <QTextDocument>

namespace Descriptions {

QString plain(const QString &description)
{
    QString text = description;
    if (Qt::mightBeRichText(text)) {
        QTextDocument document;
        document.setHtml(text);
        text = document.toPlainText();
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    // No blank lines at either end, and at most one blank line between paragraphs.
    static const QRegularExpression blankLines(QStringLiteral("\n[ \t]*\n([ \t]*\n)+"));
    text.replace(blankLines, QStringLiteral("\n\n"));
    return text.trimmed();
}

} // namespace Descriptions
