#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// The catalogue's search as the user types: every word typed, in any order, is the start of
// a word of the element's code, title or long text, ignoring case and accents ("hormig" and
// "hormigon" find "Hormigón"). The elements whose code has every word come first, then those
// whose code and title have them, then those with a word only in the long text; by code within
// each (when more are found than the limit, those kept of a field are the first the index
// gives, not the first codes). It reads the index the company keeps of its elements (see
// Schema::searchIndexPrefix), whole after every write of an element.
class CatalogueSearch
{
public:
    // Where the words were found.
    enum class Field { Code = 0, Title = 1, Text = 2 };
    struct Hit
    {
        QString code;
        QString title;
        Field field;
    };

    static constexpr int defaultLimit = 200;

    CatalogueSearch() = delete;

    // The words of `typed` the search looks for: its runs of letters and digits, folded as
    // ListFilter::fold folds.
    static QStringList words(const QString &typed);
    // The elements found, at most `limit`, best first; none for a text without words. False in
    // `ok` (the failure logged) when the index could not be read.
    static QVector<Hit> find(const QString &typed, int limit = defaultLimit, bool *ok = nullptr);
    // What the user should know of the search on this company, in Spanish: empty when nothing
    // (a server whose account could not add the extension that takes accents off says so).
    static QString limitation();
};
