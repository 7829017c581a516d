#pragma once

#include "revisions.h"

#include "core/catalogue/element.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class QSqlQueryModel;

// The catalogue: elements in ELEMENT (every column, one ElementData) and the parts of composed
// elements in ELEMENTCOMPOSITION. Besides the single statements, the operations the screens and
// the exchange need: an element with its parts loaded and saved whole, the list and its
// filters, the next free code, the composed elements that use one, deleting with parts.
// Writes that change the catalogue announce it (Changes::elementsChanged) once committed.
// This is the one class over ELEMENT and ELEMENTCOMPOSITION. A read with Fields::Line fills
// only what a budget line takes, which is what the budget form's look-ups, the composition and
// the export need. Every write of an element's title or text keeps the catalogue's search
// index in the same transaction (SearchIndex); an element save, like a budget's, is refused
// over a revision other than the one read (Revisions). The list (fillList) reads every row and
// is filtered in memory.
class ElementDAO
{
public:
    using ElementData = ::ElementData;
    using CompositionItem = ::CompositionItem;

    // Writes what exchange files say of many elements and their parts, inside the caller's
    // transaction, each statement prepared once and bound by position: createExchanged,
    // updateExchanged, addCompositionElement and removeAllComposition, row after row.
    class ExchangeWriter
    {
    public:
        ExchangeWriter();
        ~ExchangeWriter();
        ExchangeWriter(const ExchangeWriter &) = delete;
        ExchangeWriter &operator=(const ExchangeWriter &) = delete;

        // A new element; written, with the parts added since, at `flush` at the latest (and
        // before then in batches).
        bool create(const ElementData &data);
        // Writes what create and addParts keep waiting; false when that failed. Call it before
        // anything reads the new elements or their parts, and before the transaction commits:
        // what is still waiting when the writer goes is lost.
        bool flush();
        // After a failed create, addParts or flush: the code of the element (or of the composed
        // element, for a part) the database refused; empty when it cannot tell.
        QString refusedCode() const;
        // Writes nothing when the element already holds what the update would write.
        bool update(const ElementData &data);
        // The parts of one new composed element, kept like create's rows until flushed.
        struct Part
        {
            QString elementCode;
            double amount;
            std::optional<double> rate; // of a percentage line, as the file states it
        };
        bool addParts(const QString &code, const QVector<Part> &parts);
        // Makes a stored element's parts `parts` (none: a simple element), in their order;
        // writes nothing when they are already so.
        bool replaceParts(const QString &code, const QVector<Part> &parts);

    private:
        struct Statements;
        std::unique_ptr<Statements> m;
    };

    // Purchase prices of catalogue elements, each read once; 0 for a code the catalogue lacks.
    class PriceCache
    {
    public:
        double price(const QString &code);
        // A price known without reading it (an element just written).
        void set(const QString &code, double price) { m_prices.insert(code, price); }

    private:
        QHash<QString, double> m_prices;
    };

    // The element list's columns: class, kind, code, title, purchase price, sale price, active.
    enum ListColumn : int {
        ListClass = 0,
        ListKind,
        ListCode,
        ListTitle,
        ListCost,
        ListSale,
        ListActive,
        ListColumns
    };

    // What a read fills: every column, or only what a budget line takes from an element (code,
    // title, description, unit, class, purchase price), which is all most look-ups need.
    enum class Fields { All, Line };

    ElementDAO() = delete;

    // One row, every column (the parts are left alone).
    static bool create(const ElementData &data);
    // A stored element; false (logged) when it is missing, `data` untouched.
    static bool read(const QString &code, ElementData &data, Fields fields = Fields::All);
    // As read, but a missing code is no failure to log: the catalogue simply lacks it.
    static bool find(const QString &code, ElementData &data, Fields fields = Fields::All);
    static bool update(const ElementData &data);
    // What an exchange file says of an element (title, text, unit, class and purchase price),
    // written as a new row or over a stored one, with the margin, sale price and VAT of `data`
    // for a new one; in a stored one, the columns the firm keeps for itself (margin, sale price,
    // VAT, codes, picture, ...) stay, and only those it lacks get the values of `data` (the sale
    // price formed from the new cost and the element's margin).
    static bool createExchanged(const ElementData &data);
    static bool updateExchanged(const ElementData &data);
    static bool remove(const QString &code);
    static bool exists(const QString &code);

    // An element and its parts (only a composed element has them).
    static bool load(const QString &code, ElementData &data);
    // The element and its parts in one transaction, the stored parts replaced by `data.parts`
    // (none are written for an element that is not composed). A new one (`isNew`) whose code
    // is taken is refused before anything is written. False, with `problem` in Spanish, when
    // nothing was saved. A stored one whose revision is no longer `data.revision` (someone
    // saved it, or an import or a price update wrote it, since it was read) is refused and told
    // in `conflict`; a save that goes through gives the revision it stored in `revision`.
    static bool save(const ElementData &data, bool isNew, QString *problem,
                     Revisions::Conflict *conflict = nullptr, int *revision = nullptr);
    // "Otro usuario ha guardado este elemento a las 10:42.", as a conflict is told.
    static QString conflictText(const Revisions::Conflict &conflict);

    // `rate`: the rate a file stated for a percentage line, kept for the export.
    static bool addCompositionElement(const QString &code, const QString &elementCode,
                                      double amount, std::optional<double> rate = {});
    static bool removeCompositionElement(const QString &code, const QString &elementCode);
    static bool updateCompositionElement(const QString &code, const QString &elementCode,
                                         double amount);
    static bool removeAllComposition(const QString &code);
    static QVector<CompositionItem> getComposition(const QString &code);
    // Every composition of the catalogue by composed code, in one reading.
    static QHash<QString, QVector<CompositionItem>> getAllCompositions();

    // Every code, in ascending text order.
    static QStringList allCodes();
    // The next free code "EL" + ten digits, after the highest stored one.
    static QString nextFreeCode();
    // How many composed elements have `code` among their parts.
    static int usersOf(const QString &code);

    // Where an element is used: the composed elements that have it among their parts (code
    // and title, by code) and the budgets with a line of its code (by code).
    struct Usage
    {
        QVector<QPair<QString, QString>> composed;
        QStringList budgets;
    };
    static Usage usage(const QString &code);

    // An element, its own parts and its place in every composition, in one transaction; the
    // composed elements that lose it (and those made of them) get their prices worked out
    // again from the parts they keep. Budgets keep their lines: they hold their own copy.
    static bool removeWithParts(const QString &code);
    // A composed element's purchase price from its parts (each part's amount to the cent), its
    // sale price after its margin; and the same for the composed elements that use it, up.
    static bool repriceComposed(const QString &code);

    // Fills `model` with the element list (ListColumn order), every row read; the list's
    // filters choose among them (ListFilterModel).
    static bool fillList(QSqlQueryModel *model);
};
