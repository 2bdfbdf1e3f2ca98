#pragma once
#include <cstdint>
#include <vector>

#include "tools/kit/TextTableWriter.h"

namespace kit {

// The Text archive's entries the level list and the network screens read.
constexpr uint32_t kDemoNetworkTextTable = 5;   // network screens, game-type names, option words
constexpr uint32_t kDemoMapNameTextTable = 19;  // maps' display names by their headers' name ids
constexpr uint32_t kDemoKeyNameTextTable = 30;  // key names by key code, modifier names 300..306
// The network game screen's definition, whose texts are table 5.
constexpr uint32_t kDemoNetworkGameScreen = 29;
// The demo four-player map's name in table 19.
constexpr uint32_t kDemoFourMapNameText = 1;

// Game types 4400..4404, player counts 9180..9187 and 9189, option levels
// 9112, 9115, 9116, no and yes 9020 and 9019.
std::vector<TextTableEntry> DemoNetworkTexts();
std::vector<TextTableEntry> DemoMapNameTexts();
std::vector<TextTableEntry> DemoKeyNameTexts();

}  // namespace kit
