#pragma once

#include "ui/workspace/documentkind.h"

// Clients and suppliers as a kind of document: every opening of a stored one (by its id) is a
// tab of its own. None of the window's shared commands applies to one.
DocumentKind thirdKind();
