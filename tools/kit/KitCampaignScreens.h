#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kit/TextTableWriter.h"

class ScreenDefinition;

namespace kit {

class KitDatabase;
class QvxWriter;

// The demo campaign: its map (screen entry 9), the mission story (31) and
// the credits (26), their texts, the missions' records and maps, the story
// and ending lines, and the ending music's links.
constexpr uint32_t kDemoCampaignMapScreen = 9, kDemoMissionStoryScreen = 31, kDemoCreditsScreen = 26;
// The Text archive's entries: the map's and story's own words, the credits'
// lines, and the subtitles of the two ending voices (dialogue actors 22, 23).
constexpr uint32_t kDemoCampaignTextTable = 24, kDemoCreditsTextTable = 25, kDemoEndingVoiceTextTables[2] = {26, 27};
constexpr int32_t kDemoEndingVoices[2] = {22, 23};
// The demo's missions: good 0, 1 (after 0) and 8 (after 1); evil 9 and 18
// (after 9). Each plays its own map, listed nowhere, with its own script.
constexpr int32_t kDemoCampaignMissions[5] = {0, 1, 8, 9, 18};
const char16_t* DemoCampaignLevel(int32_t mission);
const char* DemoCampaignScript(int32_t mission);

struct DemoCampaignRect {
  float x, y, width, height;
};
// The rectangle a control of one of the three screens stands at (zero for
// another).
DemoCampaignRect DemoCampaignControlRect(uint32_t entry, int32_t id);
// The screen definition of one of the three entries; false for another.
bool DemoCampaignScreen(uint32_t entry, ScreenDefinition& definition);

// The missions (table 108), the interface-text records their texts go
// through (table 73, after the ones already there), the voices (table 23,
// rows 22 and 23) and their lines (table 9, after the three there), and the
// music links (table 66) of two demo pieces.
void AddDemoCampaign(KitDatabase& db);
// The lines' count: their recordings are the Dialogue archive's entries
// after the first three, in the same order.
constexpr uint32_t kDemoCampaignLineCount = 12;
// The missions' maps in the levels archive.
void AddDemoCampaignLevels(QvxWriter& writer);
// Texts: the screens' own table, the credits, the ending voices' subtitles,
// the missions' texts in the interface table (23) and the credits' titles in
// the network table (5).
std::vector<TextTableEntry> DemoCampaignTexts();
std::vector<TextTableEntry> DemoCreditsTexts();
std::vector<TextTableEntry> DemoEndingVoiceTexts(int voice);
std::vector<TextTableEntry> DemoCampaignInterfaceTexts();
std::vector<TextTableEntry> DemoCreditsTitleTexts();
// The pictures: the two maps, the two emblems, the coming-next faces, the
// progress overlays and the six logos, as stills of the demo's textures.
struct DemoCampaignStill {
  uint32_t entry;
  uint32_t texture;
};
std::vector<DemoCampaignStill> DemoCampaignStills();

}  // namespace kit
