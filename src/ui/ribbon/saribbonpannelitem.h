#pragma once

// How much of a panel's height an item placed with SARibbonPannel::addWidget takes.
namespace SARibbonPannelItem {
enum RowProportion {
    None = 0,   // as the item asks
    Large = 1,  // the whole height, like a large action
    Medium = 2, // half the height: two such items stack in one column
    Small = 3,  // a third of the height: three stack in one column
};
} // namespace SARibbonPannelItem
