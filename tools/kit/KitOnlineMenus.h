#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/kit/KitMenuScreens.h"
#include "tools/kit/TextTableWriter.h"

class ScreenDefinition;

namespace kit {

// The demo content's online menus over the network text table (5): the
// multiplayer menu (entry 34) with its choices, the name prompt and the
// login form, whose timeline has a mark for the form (a third of the way)
// and one for the prompt (two thirds); the group room list (32); the private
// chat window (38) and the online hub with its twelve tabs (39).
constexpr uint32_t kDemoMultiplayerMenuScreen = 34, kDemoGroupRoomScreen = 32, kDemoPrivateChatScreen = 38,
                   kDemoOnlineHubScreen = 39;

// The controls of one of those entries, in order; empty for another.
const std::vector<DemoMenuControl>& DemoOnlineMenuControls(uint32_t entry);
DemoMenuRect DemoOnlineMenuRect(uint32_t entry, int32_t id);
// The definition of one of those entries; false for another.
bool DemoOnlineMenuScreen(uint32_t entry, ScreenDefinition& definition);
// The screens' words in the network table, and the messages of the login
// in the message dialog's (the menu) table.
std::vector<TextTableEntry> DemoOnlineMenuTexts();
std::vector<std::pair<uint32_t, std::u16string>> DemoOnlineMessageTexts();

}  // namespace kit
