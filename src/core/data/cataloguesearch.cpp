#include "cataloguesearch.h"

#include "connections.h"
#include "core/catalogue/listfilter.h"
#include "dialect.h"
#include "statement.h"

QStringList CatalogueSearch::words(const QString &typed)
{
    QStringList found;
    QString word;
    for (const QChar c : ListFilter::fold(typed)) {
        if (c.isLetterOrNumber()) {
            word += c;
        } else if (!word.isEmpty()) {
            found << word;
            word.clear();
        }
    }
    if (!word.isEmpty())
        found << word;
    found.removeDuplicates();
    return found;
}

QVector<CatalogueSearch::Hit> CatalogueSearch::find(const QString &typed, int limit, bool *ok)
{
    if (ok)
        *ok = true;
    QVector<Hit> hits;
    const QStringList w = words(typed);
    if (w.isEmpty() || limit <= 0)
        return hits;
    QSqlDatabase db = Connections::company();
    const QStringList terms = Dialect::searchTerms(db, w);
    Statement s(db, Dialect::searchQuery(db), QStringLiteral("CatalogueSearch::find error:"));
    s.bind(QStringLiteral(":CODEQ"), terms.at(0))
        .bind(QStringLiteral(":HEADQ"), terms.at(1))
        .bind(QStringLiteral(":ALLQ"), terms.at(2))
        .bind(QStringLiteral(":LIMIT0"), limit)
        .bind(QStringLiteral(":LIMIT1"), 2 * limit)
        .bind(QStringLiteral(":LIMIT2"), 3 * limit)
        .bind(QStringLiteral(":LIMIT"), limit);
    if (!s.exec()) {
        if (ok)
            *ok = false;
        return hits;
    }
    while (s.next())
        hits.append({s.value(0).toString(), s.value(1).toString(),
                     static_cast<Field>(qBound(0, s.value(2).toInt(), 2))});
    return hits;
}

QString CatalogueSearch::limitation()
{
    if (Dialect::searchFoldsAccents(Connections::company()))
        return {};
    return QStringLiteral("El servidor no tiene la extensión «unaccent» y esta cuenta no puede "
                          "instalarla: la búsqueda solo ignora los acentos del español y de las "
                          "lenguas vecinas. Pida al administrador que la instale (CREATE "
                          "EXTENSION unaccent).");
}
