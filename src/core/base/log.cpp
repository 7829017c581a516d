/*
 * Defines the categories log.h declares; the quoted names are what filter rules such as
 * "cuadrix.*.debug=false" match.
 */
#include "log.h"

Q_LOGGING_CATEGORY(lcSql, "cuadrix.sql")
Q_LOGGING_CATEGORY(lcSchema, "cuadrix.schema")
Q_LOGGING_CATEGORY(lcBc3, "cuadrix.bc3")
Q_LOGGING_CATEGORY(lcBudget, "cuadrix.budget")
Q_LOGGING_CATEGORY(lcCatalogue, "cuadrix.catalogue")
Q_LOGGING_CATEGORY(lcUi, "cuadrix.ui")
Q_LOGGING_CATEGORY(lcRecovery, "cuadrix.recovery")
Q_LOGGING_CATEGORY(lcBilling, "cuadrix.billing")
