#pragma once

// How the open company keeps its invoices' records, as the rules allow: sent to the tax
// agency as they are made (VERI*FACTU), or signed and kept with a complete event log (NO
// VERI*FACTU).
namespace InvoicingMode {

enum class Mode { Verifactu, NoVerifactu };

// The open company's mode.
inline Mode current()
{
    return Mode::Verifactu;
}

} // namespace InvoicingMode
