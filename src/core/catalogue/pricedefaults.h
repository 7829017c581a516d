#pragma once

// What a price gets when nothing else was chosen for it.
namespace PriceDefaults {

// The general rate of VAT in Spain, in percent: the rate of a new element, of an imported one
// and of a budget that names none.
inline constexpr int taxRate = 21;
// The margin over its cost an element without one of its own is sold with, in percent.
inline constexpr double margin = 0.0;

} // namespace PriceDefaults
