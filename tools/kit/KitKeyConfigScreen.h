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

// The options frame's keys page (Screens entry 16) over a text table of its
// own (the Text archive's entry 41): the category list, the binding list
// (action and key columns), the profile chooser and the restore-defaults
// button, in the frame's middle area.
constexpr uint32_t kDemoKeyConfigPage = 16, kDemoKeyConfigTextTable = 41;
// The page's texts: category names from 900 by category, the two column
// titles, and each key action's name at 1000 + its id.
constexpr uint32_t kDemoKeyCategoryNameText = 900, kDemoKeyColumnTexts = 920, kDemoKeyActionNameText = 1000;
// The demo's key categories, in list order.
constexpr uint32_t kDemoKeyCategoryCount = 8;

const std::vector<DemoMenuControl>& DemoKeyConfigControls();
void DemoKeyConfigScreen(ScreenDefinition& definition);
std::vector<TextTableEntry> DemoKeyConfigTexts();
// The conflict question's opening words (text 5600 of the main menu's table).
std::vector<std::pair<uint32_t, std::u16string>> DemoKeyConflictTexts();
// The key categories (table 65): present, name text, order 1, 2, 3...
void AddDemoKeyCategories(KitDatabase& db);

}  // namespace kit
