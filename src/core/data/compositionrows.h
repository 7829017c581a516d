#pragma once

#include <QString>

// The statements on ELEMENTCOMPOSITION and the element count that both catalogue classes run,
// each with the failure label of its caller (an empty label logs nothing).
namespace CompositionRows {

bool add(const QString &label, const QString &code, const QString &elementCode, double amount);
bool remove(const QString &label, const QString &code, const QString &elementCode);
// `amountPlaceholder` is the name the caller's statement gives the amount.
bool update(const QString &label, const QString &amountPlaceholder, const QString &code,
            const QString &elementCode, double amount);
bool removeAll(const QString &label, const QString &code);
bool elementExists(const QString &label, const QString &code);

} // namespace CompositionRows
