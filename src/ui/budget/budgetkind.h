#pragma once

#include "ui/workspace/documentkind.h"

// Budgets as a kind of document: a new one takes the next free code; a stored one is found by
// its code; printed, as PDF, as a spreadsheet (with its "Recursos" tab in front, its
// resources), as BC3, and invoiced whole or in part.
DocumentKind budgetKind();
