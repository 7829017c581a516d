/*
 * Reads and writes the ELEMENT rows of the company database, keyed by CODE, and the parts that
 * make up each one. Creating and updating share one path: the caller's arguments are packed into a
 * struct and a single helper binds them by name to whichever SQL it is given. Reads run their own
 * SELECT and copy columns out by position. Checking that a code exists and changing
 * ELEMENTCOMPOSITION are passed to CompositionRows, each call with its own error label, while
 * listing the parts is done here. No state is kept between calls; each one asks for the company
 * connection anew.
 */
#include "productdao.h"

#include "compositionrows.h"
#include "connections.h"
#include "statement.h"

namespace {
// One ELEMENT row on its way to the database. It is filled by position from a braced list, so the
// member order must match the lists in create() and update(). Neighbours of the same type, such as
// discount and purchasePrice, would swap without a compiler error.
struct ElementValues
{
    // The reference members copy nothing: they point at the caller's own arguments and hold only
    // while that call runs, so an ElementValues must not be stored for later.
    const QString &code;
    int type1;
    int type2;
    const QString &title;
    const QString &description;
    const QString &familyId;
    const QString &unitId;
    const QDate &dateUpdate;
    double realPrice;
    double discount;
    double purchasePrice;
    double benefit;
    double tax;
    double salePrice;
    const QString &barcode;
    const QByteArray &image;
    bool state;
    const QString &manufacturer;
    const QString &gamma;
    double weight;
    double height;
    double width;
    double length;
};

// Runs the INSERT or the UPDATE with the same 23 values. Binding by name lets one function serve
// both, although :CODE comes first in the INSERT and last in the UPDATE. A new column needs a
// member here, a bind, a place in both statements and one in the SELECT of read().
bool writeElement(const QString &sql, const QString &label, const ElementValues &v)
{
    Statement s(Connections::company(), sql, label);
    s.bind(":CODE", v.code)
        .bind(":TYPE1", v.type1)
        .bind(":TYPE2", v.type2)
        .bind(":TITLE", v.title)
        .bind(":DESCRIPTION", v.description)
        .bind(":FAMILY_ID", v.familyId)
        .bind(":UNIT_ID", v.unitId)
        .bind(":DATE_UPDATE", v.dateUpdate)
        .bind(":REAL_PRICE", v.realPrice)
        .bind(":DISCOUNT", v.discount)
        .bind(":PURCHASE_PRICE", v.purchasePrice)
        .bind(":BENEFIT", v.benefit)
        .bind(":TAX", v.tax)
        .bind(":SALE_PRICE", v.salePrice)
        .bind(":BARCODE", v.barcode)
        .bind(":IMAGE", v.image)
        .bind(":STATE", v.state)
        .bind(":MANUFACTURER", v.manufacturer)
        .bind(":GAMMA", v.gamma)
        .bind(":WEIGHT", v.weight)
        .bind(":HEIGHT", v.height)
        .bind(":WIDTH", v.width)
        .bind(":LENGHT", v.length);
    // The spelling LENGHT is the column's name in the INSERT, UPDATE and SELECT, and the
    // placeholder must match it; changing it in one place alone breaks that statement.
    return s.exec();
}
} // namespace

bool ProductDAO::create(const QString &code, int type1, int type2, const QString &title,
                        const QString &description, const QString &familyId,
                        const QString &unitId, const QDate &dateUpdate, double realPrice,
                        double discount, double purchasePrice, double benefit, double tax,
                        double salePrice, const QString &barcode, const QByteArray &image,
                        bool state, const QString &manufacturer, const QString &gamma,
                        double weight, double height, double width, double length)
{
    // The column list and the VALUES list pair up by position, so a column added to one must go in
    // the same place in the other.
    return writeElement(
        "INSERT INTO ELEMENT (CODE, TYPE1, TYPE2, TITLE, DESCRIPTION, FAMILY_ID, UNIT_ID, "
        "DATE_UPDATE, REAL_PRICE, DISCOUNT, PURCHASE_PRICE, BENEFIT, TAX, SALE_PRICE, BARCODE, "
        "IMAGE, STATE, MANUFACTURER, GAMMA, WEIGHT, HEIGHT, WIDTH, LENGHT) VALUES (:CODE, "
        ":TYPE1, :TYPE2, :TITLE, :DESCRIPTION, :FAMILY_ID, :UNIT_ID, :DATE_UPDATE, :REAL_PRICE, "
        ":DISCOUNT, :PURCHASE_PRICE, :BENEFIT, :TAX, :SALE_PRICE, :BARCODE, :IMAGE, :STATE, "
        ":MANUFACTURER, :GAMMA, :WEIGHT, :HEIGHT, :WIDTH, :LENGHT)",
        "Error creating product:",
        {code, type1, type2, title, description, familyId, unitId, dateUpdate, realPrice,
         discount, purchasePrice, benefit, tax, salePrice, barcode, image, state, manufacturer,
         gamma, weight, height, width, length});
}

// Fills the output arguments from the row with this code. False means either that the query failed
// or that no row has the code; in both cases the outputs keep what they held before.
bool ProductDAO::read(const QString &code, int &type1, int &type2, QString &title,
                      QString &description, QString &familyId, QString &unitId, QDate &dateUpdate,
                      double &realPrice, double &discount, double &purchasePrice, double &benefit,
                      double &tax, double &salePrice, QString &barcode, QByteArray &image,
                      bool &state, QString &manufacturer, QString &gamma, double &weight,
                      double &height, double &width, double &length)
{
    Statement s(Connections::company(),
                "SELECT TYPE1, TYPE2, TITLE, DESCRIPTION, FAMILY_ID, UNIT_ID, DATE_UPDATE, "
                "REAL_PRICE, DISCOUNT, PURCHASE_PRICE, BENEFIT, TAX, SALE_PRICE, BARCODE, IMAGE, "
                "STATE, MANUFACTURER, GAMMA, WEIGHT, HEIGHT, WIDTH, LENGHT FROM ELEMENT "
                "WHERE CODE = :CODE",
                "Error reading product:");
    // The cursor starts before the first row, so next() has to succeed before any value is taken;
    // it is not tried when exec() fails.
    if (!s.bind(":CODE", code).exec() || !s.next())
        return false;
    // Indexes follow the SELECT list, from 0 for TYPE1 to 21 for LENGHT. CODE is not selected,
    // being known already. A column inserted in the middle shifts every index after it.
    type1 = s.value(0).toInt();
    type2 = s.value(1).toInt();
    title = s.value(2).toString();
    description = s.value(3).toString();
    familyId = s.value(4).toString();
    unitId = s.value(5).toString();
    dateUpdate = s.value(6).toDate();
    realPrice = s.value(7).toDouble();
    discount = s.value(8).toDouble();
    purchasePrice = s.value(9).toDouble();
    benefit = s.value(10).toDouble();
    tax = s.value(11).toDouble();
    salePrice = s.value(12).toDouble();
    barcode = s.value(13).toString();
    image = s.value(14).toByteArray();
    state = s.value(15).toBool();
    manufacturer = s.value(16).toString();
    gamma = s.value(17).toString();
    weight = s.value(18).toDouble();
    height = s.value(19).toDouble();
    width = s.value(20).toDouble();
    length = s.value(21).toDouble();
    return true;
}

bool ProductDAO::update(const QString &code, int type1, int type2, const QString &title,
                        const QString &description, const QString &familyId,
                        const QString &unitId, const QDate &dateUpdate, double realPrice,
                        double discount, double purchasePrice, double benefit, double tax,
                        double salePrice, const QString &barcode, const QByteArray &image,
                        bool state, const QString &manufacturer, const QString &gamma,
                        double weight, double height, double width, double length)
{
    // CODE appears only in the WHERE, so it picks the row and is never rewritten: a product cannot
    // be given another code this way. Every other column is overwritten, so a caller changing one
    // field must pass the current values of the rest, as read() gives them.
    return writeElement(
        "UPDATE ELEMENT SET TYPE1 = :TYPE1, TYPE2 = :TYPE2, TITLE = :TITLE, "
        "DESCRIPTION = :DESCRIPTION, FAMILY_ID = :FAMILY_ID, UNIT_ID = :UNIT_ID, "
        "DATE_UPDATE = :DATE_UPDATE, REAL_PRICE = :REAL_PRICE, DISCOUNT = :DISCOUNT, "
        "PURCHASE_PRICE = :PURCHASE_PRICE, BENEFIT = :BENEFIT, TAX = :TAX, "
        "SALE_PRICE = :SALE_PRICE, BARCODE = :BARCODE, IMAGE = :IMAGE, STATE = :STATE, "
        "MANUFACTURER = :MANUFACTURER, GAMMA = :GAMMA, WEIGHT = :WEIGHT, HEIGHT = :HEIGHT, "
        "WIDTH = :WIDTH, LENGHT = :LENGHT WHERE CODE = :CODE",
        "Error updating product:",
        {code, type1, type2, title, description, familyId, unitId, dateUpdate, realPrice,
         discount, purchasePrice, benefit, tax, salePrice, barcode, image, state, manufacturer,
         gamma, weight, height, width, length});
}

bool ProductDAO::remove(const QString &code)
{
    // The statement names ELEMENT alone; clearing the product's parts is a separate call,
    // removeAllComposition().
    Statement s(Connections::company(), "DELETE FROM ELEMENT WHERE CODE = :CODE",
                "Error deleting product:");
    return s.bind(":CODE", code).exec();
}

bool ProductDAO::exists(const QString &code)
{
    return CompositionRows::elementExists("Error checking product existence:", code);
}

bool ProductDAO::addCompositionElement(const QString &code, const QString &elementCode,
                                       double amount)
{
    return CompositionRows::add("Error adding composition element:", code, elementCode, amount);
}

bool ProductDAO::removeCompositionElement(const QString &code, const QString &elementCode)
{
    return CompositionRows::remove("Error removing composition element:", code, elementCode);
}

bool ProductDAO::updateCompositionElement(const QString &code, const QString &elementCode,
                                          double amount)
{
    // Unlike the other composition calls, this one also hands over the name of the placeholder for
    // the amount.
    return CompositionRows::update("Error updating composition element:", ":ELEMENT_AMOUNT",
                                   code, elementCode, amount);
}

bool ProductDAO::removeAllComposition(const QString &code)
{
    return CompositionRows::removeAll("Error removing all composition elements:", code);
}

// A lighter read() for when only the title and unit are needed, with the same rule: on false,
// title and unitId are left untouched.
bool ProductDAO::getElementBasicInfo(const QString &code, QString &title, QString &unitId)
{
    Statement s(Connections::company(), "SELECT TITLE, UNIT_ID FROM ELEMENT WHERE CODE = :CODE",
                "Error getting element basic info:");
    if (!s.bind(":CODE", code).exec() || !s.next())
        return false;
    title = s.value(0).toString();
    unitId = s.value(1).toString();
    return true;
}

// Codes of all ELEMENT rows, whatever their TYPE1 and TYPE2, in the database's order for CODE. An
// empty list can mean an empty table or a failed query.
QVector<QString> ProductDAO::getAllCodes()
{
    QVector<QString> codes;
    Statement s(Connections::company(), "SELECT CODE FROM ELEMENT ORDER BY CODE",
                "Error getting product codes:");
    if (!s.exec())
        return codes;
    while (s.next())
        codes.append(s.value(0).toString());
    return codes;
}

// Gives the direct parts only, as code and amount. If A holds 2 of B and B holds 3 of C, asking
// for A gives just B with 2; reaching the 6 of C takes a second call for B and a multiplication by
// the caller.
QVector<QPair<QString, double>> ProductDAO::getComposition(const QString &code)
{
    QVector<QPair<QString, double>> parts;
    Statement s(Connections::company(),
                "SELECT ELEMENT_CODE, ELEMENT_AMOUNT FROM ELEMENTCOMPOSITION WHERE CODE = :CODE",
                "Error getting product composition:");
    // A failed query gives the same empty list as a product without parts.
    if (!s.bind(":CODE", code).exec())
        return parts;
    // The query has no ORDER BY, so callers must not rely on the order of the parts.
    while (s.next())
        parts.append({s.value(0).toString(), s.value(1).toDouble()});
    return parts;
}
