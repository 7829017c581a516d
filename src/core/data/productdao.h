/*
 * Declares static calls on catalogue elements and on the parts of composed ones. Whole elements go
 * in and out with one argument per value, while parts are handled by a second group of calls keyed
 * by the composed element's code. The class has no data members, so nothing carries over from one
 * call to the next. Two calls return vectors; the others return a bool, with read values in
 * reference parameters.
 */
#pragma once

#include <QByteArray>
#include <QDate>
#include <QPair>
#include <QString>
#include <QVector>

// The catalogue with every stored column of ELEMENT, passed as separate values in column
// order, and the parts of composed elements.
class ProductDAO
{
public:
    ProductDAO() = delete;

    // Neighbouring arguments share a type, so swapped values still compile: weight, height, width
    // and length are four doubles in a row. Callers must keep this exact order.
    static bool create(const QString &code, int type1, int type2, const QString &title,
                       const QString &description, const QString &familyId, const QString &unitId,
                       const QDate &dateUpdate, double realPrice, double discount,
                       double purchasePrice, double benefit, double tax, double salePrice,
                       const QString &barcode, const QByteArray &image, bool state,
                       const QString &manufacturer, const QString &gamma, double weight,
                       double height, double width, double length);
    // The outputs stand in the same order as the inputs of create and update.
    static bool read(const QString &code, int &type1, int &type2, QString &title,
                     QString &description, QString &familyId, QString &unitId, QDate &dateUpdate,
                     double &realPrice, double &discount, double &purchasePrice, double &benefit,
                     double &tax, double &salePrice, QString &barcode, QByteArray &image,
                     bool &state, QString &manufacturer, QString &gamma, double &weight,
                     double &height, double &width, double &length);
    static bool update(const QString &code, int type1, int type2, const QString &title,
                       const QString &description, const QString &familyId, const QString &unitId,
                       const QDate &dateUpdate, double realPrice, double discount,
                       double purchasePrice, double benefit, double tax, double salePrice,
                       const QString &barcode, const QByteArray &image, bool state,
                       const QString &manufacturer, const QString &gamma, double weight,
                       double height, double width, double length);
    static bool remove(const QString &code);
    static bool exists(const QString &code);
    static bool addCompositionElement(const QString &code, const QString &elementCode,
                                      double amount);
    // A part is named by both codes, since one element may be a part of several others.
    static bool removeCompositionElement(const QString &code, const QString &elementCode);
    static bool updateCompositionElement(const QString &code, const QString &elementCode,
                                         double amount);
    static bool removeAllComposition(const QString &code);
    static bool getElementBasicInfo(const QString &code, QString &title, QString &unitId);
    static QVector<QString> getAllCodes();
    // A vector of pairs keeps an order and can hold one code twice, which a QMap keyed by code
    // would not.
    static QVector<QPair<QString, double>> getComposition(const QString &code);
};
