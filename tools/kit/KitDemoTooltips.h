#pragma once
#include <cstdint>
#include <vector>

#include "tools/kit/TextTableWriter.h"

namespace kit {

class KitDatabase;

// The battle tooltips' interface texts: the interface-text records (table
// 73) from 0 to kDemoInterfaceTextRecords - 1, present where a tooltip
// reads one, each naming text kDemoInterfaceTextBase + its number in the
// interface text table (23).
constexpr int32_t kDemoInterfaceTextRecords = 1294;
constexpr uint32_t kDemoInterfaceTextBase = 20000;
void AddDemoInterfaceTextRecords(KitDatabase& db);
// The texts those records name, short ones.
std::vector<TextTableEntry> DemoTooltipTexts();

}  // namespace kit
