#pragma once

// How the open company keeps its registration records: sent to the tax agency as they are
// made (VERI*FACTU, the default for a new company) or signed and kept to be handed over on
// the agency's request (NO VERI*FACTU).
namespace InvoicingMode {

enum class Mode { Verifactu, NoVerifactu };

// The open company's mode.
Mode current();

} // namespace InvoicingMode
