#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/kit/KitMenuScreens.h"
#include "tools/kit/TextTableWriter.h"

class ScreenDefinition;

namespace kit {

class KitDatabase;

// The demo content's battle results: the statistics main window (entry 19)
// and its pages (awards 79, overview 20, pages three to five 21-23), over a
// text table of their own; the replay page of the options frame (entry 40)
// and the save-replay dialog (75), over the menu table.
constexpr uint32_t kDemoStatisticsScreen = 19, kDemoAwardsPage = 79, kDemoOverviewPage = 20,
                   kDemoStatisticsPages[3] = {21, 22, 23};
constexpr uint32_t kDemoReplayPage = 40, kDemoSaveReplayDialog = 75;
// The Text archive's entry of the statistics windows' table.
constexpr uint32_t kDemoStatisticsTextTable = 40;
// The award names' text ids: one per award row, in row order.
constexpr uint32_t kDemoAwardNameTexts = 4500;

// The controls of an entry above, in order; empty for any other entry.
const std::vector<DemoMenuControl>& DemoStatisticsControls(uint32_t entry);
DemoMenuRect DemoStatisticsControlRect(uint32_t entry, int32_t id);
// The screen definition of one of the entries above; false for another.
bool DemoStatisticsScreen(uint32_t entry, ScreenDefinition& definition);
// The statistics windows' own table.
std::vector<TextTableEntry> DemoStatisticsTexts();
// The replay screens' and the results' messages in the menu table.
std::vector<std::pair<uint32_t, std::u16string>> DemoReplayMenuTexts();
// The rows' side pictures as still pictures.
std::vector<DemoMenuStill> DemoStatisticsStills();
// The score weights (16 rows) and the awards (13 rows).
void AddDemoStatisticsTables(KitDatabase& db);

}  // namespace kit
