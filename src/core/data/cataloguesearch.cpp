#include "cataloguesearch.h"

#include "connections.h"
#include "core/catalogue/listfilter.h"
#include "dialect.h"
#include "statement.h"

#include <QSet>

#include <algorithm>

namespace {
const QString label = QStringLiteral("CatalogueSearch::find error:");

// The elements whose code starts with `start`, as typed or in capitals (as price databases
// write codes), by code.
bool findCodes(const QString &start, int limit, QVector<CatalogueSearch::Hit> &hits)
{
    QSqlDatabase db = Connections::company();
    QStringList starts{start.toUpper()};
    if (start != starts.first())
        starts << start;
    for (const QString &s : qAsConst(starts)) {
        Statement q(db, Dialect::codeStartQuery(db), label);
        for (const auto &value : Dialect::codeStartValues(db, s))
            q.bind(value.first, value.second);
        if (!q.bind(QStringLiteral(":LIMIT"), limit).exec())
            return false;
        while (q.next())
            hits.append(
                {q.value(0).toString(), q.value(1).toString(), CatalogueSearch::Field::Code});
    }
    return true;
}
} // namespace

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
    auto failed = [&] {
        if (ok)
            *ok = false;
        return QVector<Hit>();
    };
    QSqlDatabase db = Connections::company();
    // A read of its own: the three fields see the same catalogue.
    Transaction t(db, Transaction::Kind::Read);
    // Each field's finds by code, after those of the fields before it, while the limit has
    // room.
    QSet<QString> seen;
    auto take = [&](QVector<Hit> found) {
        std::sort(found.begin(), found.end(),
                  [](const Hit &a, const Hit &b) { return a.code < b.code; });
        for (const Hit &h : qAsConst(found)) {
            if (hits.size() >= limit)
                break;
            if (!seen.contains(h.code)) {
                seen.insert(h.code);
                hits.append(h);
            }
        }
    };
    const QString text = typed.trimmed();
    const bool oneWord =
        std::none_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
    if (oneWord) {
        QVector<Hit> codes;
        if (!findCodes(text, limit, codes))
            return failed();
        take(codes);
    }
    // A field is read only while the limit has room: a word most elements have costs the
    // first rows the index gives, not all of them.
    for (const Field field : {Field::Title, Field::Text}) {
        if (hits.size() >= limit)
            break;
        Statement q(db, Dialect::searchQuery(db), label);
        q.bind(QStringLiteral(":TERMS"),
               Dialect::searchTerms(db, w, prefixLength, field == Field::Title))
            .bind(QStringLiteral(":LIMIT"), limit);
        if (!q.exec())
            return failed();
        QVector<Hit> found;
        while (q.next())
            found.append({q.value(0).toString(), q.value(1).toString(), field});
        take(found);
    }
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

bool SearchIndex::forget(const QString &code, const QString &label)
{
    QSqlDatabase db = Connections::company();
    const QString failure = label.isEmpty() ? QStringLiteral("SearchIndex::forget error:") : label;
    for (const QString &sql : Dialect::searchForget(db)) {
        Statement s(db, sql, failure);
        if (!s.bindAt(0, code).exec())
            return false;
    }
    return true;
}

bool SearchIndex::add(const QString &code, const QString &label)
{
    QSqlDatabase db = Connections::company();
    const QString failure = label.isEmpty() ? QStringLiteral("SearchIndex::add error:") : label;
    const QStringList sql = Dialect::searchAdd(db);
    Statement row(db, sql.first(), failure);
    if (!row.bindAt(0, code).exec())
        return false;
    // On a file the first statement gives the element its row of the index; none was written
    // when the index held it already (or there is no such element), and then neither are words.
    if (sql.size() == 1 || row.query().numRowsAffected() != 1)
        return true;
    Statement words(db, sql.at(1), failure);
    return words.bindAt(0, code).exec();
}

bool SearchIndex::addMissing()
{
    return addMissing(Connections::company());
}

bool SearchIndex::addMissing(const QSqlDatabase &db)
{
    const QString failure = QStringLiteral("SearchIndex::addMissing error:");
    const QStringList sql = Dialect::searchAddMissing(db);
    if (sql.size() == 1)
        return Statement(db, sql.first(), failure).exec();
    // The rows written now are those after the last one there was.
    Statement last(db, sql.first(), failure);
    if (!last.exec() || !last.next())
        return false;
    const qlonglong after = last.value(0).toLongLong();
    last.query().finish();
    Statement rows(db, sql.at(1), failure);
    Statement words(db, sql.at(2), failure);
    return rows.exec() && words.bindAt(0, after).exec();
}

bool SearchIndex::rebuild()
{
    QSqlDatabase db = Connections::company();
    Transaction t(db);
    for (const QString &sql : Dialect::searchClear(db)) {
        if (!Statement(db, sql, QStringLiteral("SearchIndex::rebuild error:")).exec())
            return false;
    }
    return addMissing() && t.commit();
}
