#include "elementdao.h"

#include "compositionrows.h"
#include "core/catalogue/elementclass.h"
#include "connections.h"
#include "statement.h"

namespace {
void bindElement(Statement &s, const ElementDAO::ElementData &data)
{
    s.bind(":CODE", data.code)
        .bind(":TITLE", data.title)
        .bind(":DESCRIPTION", data.description)
        .bind(":UNIT_ID", data.unitId)
        .bind(":TYPE1", data.type)
        .bind(":PURCHASE_PRICE", data.purchasePrice);
}
} // namespace

bool ElementDAO::create(const ElementData &data)
{
    // TYPE2 (the kind) may not be NULL: manpower and subcontracted work are services, the
    // rest products.
    const bool service = data.type == ElementClasses::Manpower
                         || data.type == ElementClasses::Subcontracted;
    Statement s(Connections::company(),
                "INSERT INTO ELEMENT (CODE, TITLE, DESCRIPTION, UNIT_ID, TYPE1, TYPE2, "
                "PURCHASE_PRICE) VALUES (:CODE, :TITLE, :DESCRIPTION, :UNIT_ID, :TYPE1, :TYPE2, "
                ":PURCHASE_PRICE)",
                "ElementDAO::create error:");
    bindElement(s, data);
    s.bind(":TYPE2", service ? ElementClasses::Service : ElementClasses::Product);
    return s.exec();
}

bool ElementDAO::read(const QString &code, ElementData &data)
{
    Statement s(Connections::company(),
                "SELECT TITLE, DESCRIPTION, UNIT_ID, TYPE1, PURCHASE_PRICE FROM ELEMENT "
                "WHERE CODE = :CODE",
                "ElementDAO::read error:");
    if (!s.bind(":CODE", code).exec())
        return false;
    if (!s.next()) {
        logFailure("ElementDAO::read error:", QString());
        return false;
    }
    data.code = code;
    data.title = s.value(0).toString();
    data.description = s.value(1).toString();
    data.unitId = s.value(2).toString();
    data.type = s.value(3).toInt();
    data.purchasePrice = s.value(4).toDouble();
    return true;
}

bool ElementDAO::update(const ElementData &data)
{
    Statement s(Connections::company(),
                "UPDATE ELEMENT SET TITLE = :TITLE, DESCRIPTION = :DESCRIPTION, UNIT_ID = :UNIT_ID, "
                "TYPE1 = :TYPE1, PURCHASE_PRICE = :PURCHASE_PRICE WHERE CODE = :CODE",
                "ElementDAO::update error:");
    bindElement(s, data);
    return s.exec();
}

bool ElementDAO::remove(const QString &code)
{
    Statement s(Connections::company(), "DELETE FROM ELEMENT WHERE CODE = :CODE",
                "ElementDAO::remove error:");
    return s.bind(":CODE", code).exec();
}

bool ElementDAO::exists(const QString &code)
{
    return CompositionRows::elementExists(QString(), code);
}

bool ElementDAO::addCompositionElement(const QString &code, const QString &elementCode,
                                       double amount)
{
    return CompositionRows::add("ElementDAO::addCompositionElement error:", code, elementCode,
                                amount);
}

bool ElementDAO::removeCompositionElement(const QString &code, const QString &elementCode)
{
    return CompositionRows::remove("ElementDAO::removeCompositionElement error:", code,
                                   elementCode);
}

bool ElementDAO::updateCompositionElement(const QString &code, const QString &elementCode,
                                          double amount)
{
    return CompositionRows::update("ElementDAO::updateCompositionElement error:", ":AMOUNT", code,
                                   elementCode, amount);
}

bool ElementDAO::removeAllComposition(const QString &code)
{
    return CompositionRows::removeAll("ElementDAO::removeAllComposition error:", code);
}

double ElementDAO::PriceCache::price(const QString &code)
{
    const auto it = m_prices.constFind(code);
    if (it != m_prices.constEnd())
        return *it;
    ElementData e;
    const double p = read(code, e) ? e.purchasePrice : 0.0;
    m_prices.insert(code, p);
    return p;
}

QHash<QString, QVector<ElementDAO::CompositionItem>> ElementDAO::getAllCompositions()
{
    QHash<QString, QVector<CompositionItem>> all;
    Statement s(Connections::company(),
                "SELECT CODE, ELEMENT_CODE, ELEMENT_AMOUNT FROM ELEMENTCOMPOSITION ORDER BY rowid",
                QString());
    if (!s.exec())
        return all;
    while (s.next())
        all[s.value(0).toString()].append({s.value(1).toString(), s.value(2).toDouble()});
    return all;
}

QVector<ElementDAO::CompositionItem> ElementDAO::getComposition(const QString &code)
{
    QVector<CompositionItem> items;
    Statement s(Connections::company(),
                "SELECT ELEMENT_CODE, ELEMENT_AMOUNT FROM ELEMENTCOMPOSITION WHERE CODE = :CODE",
                QString());
    if (!s.bind(":CODE", code).exec())
        return items;
    while (s.next())
        items.append({s.query().value("ELEMENT_CODE").toString(),
                      s.query().value("ELEMENT_AMOUNT").toDouble()});
    return items;
}
