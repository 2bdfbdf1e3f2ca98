#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ScreenDefinition;

namespace kit {

// The demo content's staging room (entry 30) and game settings dialog (entry
// 41), both over the network text table (5). Every control stands at a
// rectangle of its own (fractions of the screen), which tests click.
constexpr uint32_t kDemoStagingRoomScreen = 30, kDemoGameSettingsScreen = 41;
struct DemoStagingRect {
  float x, y, width, height;
};
struct DemoStagingControl {
  int32_t id;
  DemoStagingRect rect;
};
// The controls of one of the two entries, in order; empty for another.
const std::vector<DemoStagingControl>& DemoStagingControls(uint32_t entry);
DemoStagingRect DemoStagingControlRect(uint32_t entry, int32_t id);
// The screen definition of one of the two entries; false for another.
bool DemoStagingScreen(uint32_t entry, ScreenDefinition& definition);
// Their words in the network text table.
std::vector<std::pair<uint32_t, std::u16string>> DemoStagingTexts();

}  // namespace kit
