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
constexpr int32_t kDemoInterfaceTextRecords = 1295;
constexpr uint32_t kDemoInterfaceTextBase = 20000;
// The description of the ore deposits, the ore vein and the quarry stones
// (the selection panel shows it).
constexpr int32_t kDemoOreDescription = 1294;
void AddDemoInterfaceTextRecords(KitDatabase& db);
// The texts those records name, short ones.
std::vector<TextTableEntry> DemoTooltipTexts();

}  // namespace kit
