#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

// The catalogue's search as the user types. Every word typed, in any order, must be in the
// element's title or long text, ignoring case and accents: a word of three letters or more as
// the start of one of theirs ("hormig" and "hormigon" find "Hormigón"), a shorter one as a whole
// word ("de", "m2", "1"; the start of every word with an "m" would be most of a catalogue). A
// text without spaces is also looked for as the start of a code ("E04C", "TUB.PVC"). Found first
// are the elements whose code starts with the text, then those with every word in the title, then
// the rest (a word only in the long text), by code within each; when a field has more than the
// limit, those kept are the first the index gives. It reads the index SearchIndex keeps.
//
// Codes are read on ELEMENT's key (Dialect::codeStartQuery); the title and the text from the
// index, one field after the other while the limit has room, each read up to the limit. Short
// words are whole words because merging the start of every word with an "m" is what made the
// first keys typed slow. The query of each engine and its terms (FTS5 `{TITLE} : ("w"* AND
// "de")`, PostgreSQL `w:*B & de:B`) and the statements that keep the index are in
// Dialect::search*; no typed character reaches either query language but letters and digits.
//
// SearchIndex is called inside every write of an element's title or text: ElementDAO::create,
// update (and so save) and remove (and so removeWithParts), each in a transaction with the
// row; the import's ElementDAO::ExchangeWriter takes an updated element's words out and puts
// them back one by one, and writes those of all its new elements in one statement at flush
// (addMissing), inside the import's transaction. CompanyCopy builds the target's index with
// addMissing after the elements are copied.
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
    // Words shorter than this are whole words; longer ones the start of one.
    static constexpr int prefixLength = 3;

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

// The index the search reads (Schema::tSearchIndexFile, tSearchIndexServer), kept by the data
// layer inside the writes of ElementDAO: each element's words are taken out before its row
// changes or goes and put in once the row is written. Each call is one statement or two on the
// company connection, inside the caller's transaction.
class SearchIndex
{
public:
    SearchIndex() = delete;

    // Takes out the words of the element `code`; nothing when the index does not hold it.
    // A failure is logged under `label` (the write it is part of), or SearchIndex's own.
    static bool forget(const QString &code, const QString &label = QString());
    // Puts in the words of the element `code` as its row holds them now; nothing when the
    // index already holds it or there is no such element.
    static bool add(const QString &code, const QString &label = QString());
    // Puts in those of every element the index does not hold: what an import calls once it
    // has written its new elements, all of them in one statement.
    static bool addMissing();
    static bool addMissing(const QSqlDatabase &db);
    // The whole index again from the elements (a company copied table by table).
    static bool rebuild();
};
