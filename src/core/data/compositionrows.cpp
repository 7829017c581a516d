/*
 * Adds, changes, removes and checks composition rows with one bound statement per call. Each
 * function asks for the open company's connection anew, so a company must be open first. The
 * result tells whether the SQL ran, not how many rows it touched: deleting or updating a pair that
 * is not there is no SQL error.
 */
#include "compositionrows.h"

#include "connections.h"
#include "statement.h"

namespace CompositionRows {

bool add(const QString &label, const QString &code, const QString &elementCode, double amount)
{
    Statement s(Connections::company(),
                "INSERT INTO ELEMENTCOMPOSITION (CODE, ELEMENT_CODE, ELEMENT_AMOUNT) "
                "VALUES (:CODE, :ELEMENT_CODE, :ELEMENT_AMOUNT)",
                label);
    return s.bind(":CODE", code)
        .bind(":ELEMENT_CODE", elementCode)
        .bind(":ELEMENT_AMOUNT", amount)
        .exec();
}

bool remove(const QString &label, const QString &code, const QString &elementCode)
{
    Statement s(Connections::company(),
                "DELETE FROM ELEMENTCOMPOSITION WHERE CODE = :CODE AND ELEMENT_CODE = :ELEMENT_CODE",
                label);
    return s.bind(":CODE", code).bind(":ELEMENT_CODE", elementCode).exec();
}

// The placeholder is put into the SQL text and then bound under the same name, so it needs its
// leading colon and must differ from :CODE and :ELEMENT_CODE.
bool update(const QString &label, const QString &amountPlaceholder, const QString &code,
            const QString &elementCode, double amount)
{
    Statement s(Connections::company(),
                QStringLiteral("UPDATE ELEMENTCOMPOSITION SET ELEMENT_AMOUNT = %1 "
                               "WHERE CODE = :CODE AND ELEMENT_CODE = :ELEMENT_CODE")
                    .arg(amountPlaceholder),
                label);
    return s.bind(amountPlaceholder, amount)
        .bind(":CODE", code)
        .bind(":ELEMENT_CODE", elementCode)
        .exec();
}

bool removeAll(const QString &label, const QString &code)
{
    Statement s(Connections::company(), "DELETE FROM ELEMENTCOMPOSITION WHERE CODE = :CODE",
                label);
    return s.bind(":CODE", code).exec();
}

bool elementExists(const QString &label, const QString &code)
{
    Statement s(Connections::company(), "SELECT COUNT(*) FROM ELEMENT WHERE CODE = :CODE", label);
    // A failed query also gives false, so false does not prove the element is absent.
    return s.bind(":CODE", code).exec() && s.next() && s.value(0).toInt() > 0;
}

} // namespace CompositionRows
