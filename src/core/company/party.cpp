/*
 * Builds the printable lines of a postal address, trimming each field and leaving out what is
 * blank.
 */
#include "party.h"

QStringList Party::addressLines(const QString &street, const QString &postcode, const QString &city,
                                const QString &province)
{
    QStringList lines;
    if (!street.trimmed().isEmpty())
        lines << street.trimmed();
    const QString town = (postcode.trimmed() + QLatin1Char(' ') + city.trimmed()).trimmed();
    if (!town.isEmpty())
        lines << town;
    // "Toledo" as both city and province is printed once; the comparison is case-sensitive.
    if (!province.trimmed().isEmpty() && province.trimmed() != city.trimmed())
        lines << province.trimmed();
    return lines;
}
