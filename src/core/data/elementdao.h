#pragma once

#include <QHash>
#include <QString>
#include <QVector>

// The catalogue as a budget sees it: six columns of ELEMENT and the parts of composed
// elements in ELEMENTCOMPOSITION.
class ElementDAO
{
public:
    struct ElementData
    {
        QString code;
        QString title;
        QString description;
        QString unitId;
        int type = 0;
        double purchasePrice = 0.0;
    };

    struct CompositionItem
    {
        QString elementCode;
        double amount = 0.0;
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

    ElementDAO() = delete;

    static bool create(const ElementData &data);
    static bool read(const QString &code, ElementData &data);
    static bool update(const ElementData &data);
    static bool remove(const QString &code);
    static bool exists(const QString &code);
    static bool addCompositionElement(const QString &code, const QString &elementCode,
                                      double amount);
    static bool removeCompositionElement(const QString &code, const QString &elementCode);
    static bool updateCompositionElement(const QString &code, const QString &elementCode,
                                         double amount);
    static bool removeAllComposition(const QString &code);
    static QVector<CompositionItem> getComposition(const QString &code);
    // Every composition of the catalogue by composed code, in one reading.
    static QHash<QString, QVector<CompositionItem>> getAllCompositions();
};
