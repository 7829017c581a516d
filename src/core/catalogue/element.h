#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>

#include <optional>
#include <utility>

// One part of a composed element: the part's code and its quantity in one unit of the
// composed element. A percentage line that came from a file also keeps the rate the file
// stated ("%MA" at 0.02); its amount is that rate in units of the percentage element's price.
struct CompositionItem
{
    CompositionItem() = default;
    CompositionItem(QString elementCode, double amount, std::optional<double> rate = {})
        : elementCode(std::move(elementCode)), amount(amount), rate(rate)
    {}

    QString elementCode;
    double amount = 0.0;
    std::optional<double> rate;
};

// One catalogue element: every column of ELEMENT and, for a composed element, its parts.
// The first six fields are what a budget line takes from it; they can be given at once
// ({code, title, description, unit, class, price}), the rest keep their defaults.
struct ElementData
{
    ElementData() = default;
    ElementData(QString code, QString title, QString description, QString unitId, int type,
                double purchasePrice)
        : code(std::move(code))
        , title(std::move(title))
        , description(std::move(description))
        , unitId(std::move(unitId))
        , type(type)
        , purchasePrice(purchasePrice)
    {}

    QString code;
    QString title;
    QString description; // long text, rich text as the element form writes it
    QString unitId;
    int type = 0; // TYPE1: its class (ElementClasses)
    double purchasePrice = 0.0;
    int kind = -1; // TYPE2: service or product; -1 for its class's (ElementClasses::kindOf)
    QString familyId;
    QDate dateUpdate; // a null date is stored as today
    double realPrice = 0.0;
    double discount = 0.0;
    double benefit = 0.0;
    double tax = 0.0;
    double salePrice = 0.0;
    QString barcode;
    QByteArray image;
    bool state = true; // active
    QString manufacturer;
    QString gamma;
    double weight = 0.0;
    double height = 0.0;
    double width = 0.0;
    double length = 0.0;
    QString supplierDefault;
    QDate createdAt; // set by the database
    QString createdBy;
    // The stored revision (Revisions), when and by whom: what a save checks it is still over.
    int revision = 0;
    QDateTime revisedAt;
    QString revisedBy;

    QVector<CompositionItem> parts; // read by ElementDAO::load, written by ElementDAO::save

    // The kind that is stored: the one given, or the class's.
    int storedKind() const;
};
