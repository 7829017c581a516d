/*
 * Hands each kind to the registry in a fixed order, which kindNames() reports and kindOf() follows
 * when matching a form's class.
 */
#include "documentkinds.h"

#include "documentregistry.h"
#include "ui/billing/certificationkind.h"
#include "ui/billing/invoicekind.h"
#include "ui/budget/budgetkind.h"
#include "ui/catalogue/elementkind.h"
#include "ui/thirds/thirdkind.h"

void registerDocumentKinds(DocumentRegistry &registry)
{
    registry.add(budgetKind());
    registry.add(elementKind());
    registry.add(thirdKind());
    registry.add(certificationKind());
    registry.add(invoiceKind());
}
