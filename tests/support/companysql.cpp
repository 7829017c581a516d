/*
 * The helpers build a Statement on Connections::company() and run the SQL text as given. Only exec
 * passes on an error text: rows answers a failed query with an empty list, like one that matched
 * nothing.
 */
#include "companysql.h"

#include "core/data/connections.h"
#include "core/data/statement.h"

#include <QDebug>
#include <QSqlRecord>

namespace cuadrix::test {

bool exec(const QString &sql, QString *error)
{
    Statement s(Connections::company(), sql, QStringLiteral("fixture"));
    if (s.exec())
        return true;
    if (error)
        *error = s.errorText();
    else
        qWarning().noquote() << s.errorText();
    return false;
}

QList<QVariantList> rows(const QString &sql)
{
    Statement s(Connections::company(), sql, QStringLiteral("fixture"));
    QList<QVariantList> all;
    if (!s.exec())
        return all;
    const int columns = s.query().record().count();
    while (s.next()) {
        QVariantList row;
        for (int i = 0; i < columns; ++i)
            row.append(s.value(i));
        all.append(row);
    }
    return all;
}

QVariant scalar(const QString &sql)
{
    // QList::value gives a default-constructed element past the end, so no rows means an empty
    // list, then a null QVariant.
    return rows(sql).value(0).value(0);
}

} // namespace cuadrix::test
