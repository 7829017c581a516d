#pragma once

#include <QLoggingCategory>

// The program's log categories. Failures are warnings, so they reach the log in every build;
// tracing is debug and can be turned off with QT_LOGGING_RULES ("cuadrix.*.debug=false").
Q_DECLARE_LOGGING_CATEGORY(lcSql)       // cuadrix.sql: statements, transactions
Q_DECLARE_LOGGING_CATEGORY(lcSchema)    // cuadrix.schema: company files, versions, upgrades
Q_DECLARE_LOGGING_CATEGORY(lcBc3)       // cuadrix.bc3: reading, importing, exporting BC3
Q_DECLARE_LOGGING_CATEGORY(lcBudget)    // cuadrix.budget: budgets and their lines
Q_DECLARE_LOGGING_CATEGORY(lcCatalogue) // cuadrix.catalogue: elements and compositions
Q_DECLARE_LOGGING_CATEGORY(lcUi)        // cuadrix.ui: windows and forms
Q_DECLARE_LOGGING_CATEGORY(lcRecovery)  // cuadrix.recovery: autosaves of unsaved documents
Q_DECLARE_LOGGING_CATEGORY(lcBilling)   // cuadrix.billing: the records sent to the tax agency
