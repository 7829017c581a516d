#pragma once

#include "ui/workspace/documentkind.h"

// Invoices as a kind of document: a new one is a blank draft; a stored one is found by its id;
// previewed to print, and as PDF.
DocumentKind invoiceKind();
