/*
 * Builds the text tables for the network words, the map names and the key names as pairs of id and
 * text. The network table joins a list of its own with those of the other screen kits, and the key
 * table is filled from runs of consecutive key codes plus single entries. Both are then sorted by
 * id.
 */
#include "tools/kit/KitFrontEndTexts.h"

#include <algorithm>
#include <string>

#include "tools/kit/KitMenuScreens.h"
#include "tools/kit/KitNetworkScreens.h"
#include "tools/kit/KitStagingScreens.h"
#include "tools/kit/KitOnlineLobby.h"
#include "tools/kit/KitOnlineMenus.h"

namespace kit {

std::vector<TextTableEntry> DemoNetworkTexts() {
  std::vector<TextTableEntry> t = {{4400, u"Conquest"},     {4401, u"Skirmish"},       {4402, u"Team Battle"},  {4403, u"Score Match"},
          {4404, u"Siege"},        {9019, u"Yes"},            {9020, u"No"},           {9112, u"Normal"},
          {9115, u"Low"},          {9116, u"High"},           {9180, u"1 Player"},     {9181, u"2 Players"},
          {9182, u"3 Players"},    {9183, u"4 Players"},      {9184, u"5 Players"},    {9185, u"6 Players"},
          {9186, u"7 Players"},    {9187, u"8 Players"},      {9189, u"No Players"}};
  // The skirmish screen's words share the table.
  for (auto& [id, text] : DemoSkirmishTexts()) t.push_back({id, text});
  for (const TextTableEntry& e : DemoNetworkScreenTexts()) t.push_back(e);
  for (auto& [id, text] : DemoStagingTexts()) t.push_back({id, text});
  for (auto& entry : DemoOnlineMenuTexts()) t.push_back(entry);
  for (auto& entry : DemoOnlineLobbyTexts()) t.push_back(entry);
  // The source lists are simply appended one after another, so this sort is what puts the ids in
  // order. std::sort leaves equal ids in no fixed order, so an id should come from one list only.
  std::sort(t.begin(), t.end(), [](const TextTableEntry& a, const TextTableEntry& b) { return a.id < b.id; });
  return t;
}

std::vector<TextTableEntry> DemoMapNameTexts() { return {{kDemoFourMapNameText, u"Four Fords"}}; }

std::vector<TextTableEntry> DemoKeyNameTexts() {
  std::vector<TextTableEntry> t;
  // Letters by their key codes, in keyboard order.
  const char16_t* rows[] = {u"QWERTYUIOP", u"ASDFGHJKL", u"ZXCVBNM"};
  // Key code of each row's first letter; the others count up from it, so W, second in its row,
  // gets 0x10 + 1 = 0x11.
  const uint32_t rowStart[] = {0x10, 0x1E, 0x2C};
  for (int r = 0; r < 3; ++r)
    for (uint32_t i = 0; rows[r][i]; ++i) t.push_back({rowStart[r] + i, std::u16string(1, rows[r][i])});
  // The digit row runs 1 to 9 and then 0: d = 0 gives code 0x02 and "1", while d = 9 gives 0x0B
  // and (9 + 1) % 10 = 0.
  for (uint32_t d = 0; d < 10; ++d) t.push_back({0x02 + d, std::u16string(1, char16_t(u'0' + (d + 1) % 10))});
  for (uint32_t f = 0; f < 9; ++f) t.push_back({0x3B + f, u"F" + std::u16string(1, char16_t(u'1' + f))});
  t.push_back({0x44, u"F10"});
  t.push_back({0x57, u"F11"});
  t.push_back({0x58, u"F12"});
  t.push_back({0x01, u"Escape"});
  t.push_back({0x0E, u"Backspace"});
  t.push_back({0x0F, u"Tab"});
  t.push_back({0x1C, u"Enter"});
  t.push_back({0x39, u"Space"});
  t.push_back({0xB7, u"Print Screen"});
  t.push_back({0xC5, u"Pause"});
  t.push_back({0xC7, u"Home"});
  t.push_back({0xC8, u"Up"});
  t.push_back({0xC9, u"Page Up"});
  t.push_back({0xCB, u"Left"});
  t.push_back({0xCD, u"Right"});
  t.push_back({0xCF, u"End"});
  t.push_back({0xD0, u"Down"});
  t.push_back({0xD1, u"Page Down"});
  t.push_back({0xD2, u"Insert"});
  t.push_back({0xD3, u"Delete"});
  const char16_t* modifiers[] = {u"Shift+Ctrl+Alt", u"Ctrl+Alt", u"Ctrl+Shift", u"Alt+Shift", u"Ctrl", u"Alt", u"Shift"};
  // The position in the array sets the id: Ctrl is at index 4 and gets 304, so reordering the
  // names would relabel the combinations.
  for (uint32_t m = 0; m < 7; ++m) t.push_back({300 + m, modifiers[m]});
  // The table is searched by id.
  std::sort(t.begin(), t.end(), [](const TextTableEntry& a, const TextTableEntry& b) { return a.id < b.id; });
  return t;
}

}  // namespace kit
