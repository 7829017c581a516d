#pragma once

#include "ui/workspace/documentkind.h"

// Certifications as a kind of document: a stored one (by its id) is read before its tab is made
// and found by its id; printed and as PDF. A new one is made from its budget
// (`formCertification::newCertification`) and then put in a tab.
DocumentKind certificationKind();
