#pragma once
#include <cstdint>
#include <vector>

#include "tools/kit/KitMenuScreens.h"
#include "tools/kit/TextTableWriter.h"

class ScreenDefinition;

namespace kit {

// The demo content's online lobby (entry 37: the games' table, their
// details, the room's chat and players, host, join, refresh and leave) and
// the online staging room (entry 35: chat, players, details, leave, the
// host's launch and a sweeping indicator), over the network text table (5).
constexpr uint32_t kDemoLobbyScreen = 37, kDemoOnlineStagingScreen = 35;

const std::vector<DemoMenuControl>& DemoOnlineLobbyControls(uint32_t entry);
// The definition of one of those entries; false for another.
bool DemoOnlineLobbyScreen(uint32_t entry, ScreenDefinition& definition);
// Their words in the network table.
std::vector<TextTableEntry> DemoOnlineLobbyTexts();

}  // namespace kit
