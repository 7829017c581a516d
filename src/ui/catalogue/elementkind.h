#pragma once

#include "ui/workspace/documentkind.h"

// Catalogue elements as a kind of document: a new one takes the next free code; every opening
// of a stored one is a tab of its own. None of the window's shared commands applies to one.
DocumentKind elementKind();
