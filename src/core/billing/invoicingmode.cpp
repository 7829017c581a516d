#include "invoicingmode.h"

namespace InvoicingMode {

Mode current()
{
    // Every company sends its records until the choice of the other mode is kept with it.
    return Mode::Verifactu;
}

} // namespace InvoicingMode
