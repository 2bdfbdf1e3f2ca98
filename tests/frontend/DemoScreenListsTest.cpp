// Every drop-down list of the demo's screens names a font for its open list:
// a list without one draws its entries with no text.
#include <gtest/gtest.h>

#include "tools/kit/KitCampaignScreens.h"
#include "tools/kit/KitMenuScreens.h"
#include "tools/kit/KitNetworkScreens.h"
#include "tools/kit/KitOnlineLobby.h"
#include "tools/kit/KitOnlineMenus.h"
#include "tools/kit/KitStagingScreens.h"
#include "tools/kit/KitStatisticsScreens.h"
#include "ui/ScreenDefinition.h"
#include "ui/UIDropDownListDescriptor.h"

namespace {

using DemoScreen = bool (*)(uint32_t, ScreenDefinition&);

TEST(DemoScreenLists, EveryDropDownsOpenListHasAFont) {
  const DemoScreen makers[] = {kit::DemoMenuScreen,        kit::DemoCampaignScreen,   kit::DemoNetworkScreen,
                               kit::DemoOnlineLobbyScreen, kit::DemoOnlineMenuScreen, kit::DemoStagingScreen,
                               kit::DemoStatisticsScreen};
  int dropDowns = 0;
  for (DemoScreen make : makers) {
    // A maker returns false for a number it has no screen for, so the loop skips it and goes on;
    // gaps in the numbering do not end the search.
    for (uint32_t entry = 0; entry < 100; ++entry) {
      ScreenDefinition screen;
      if (!make(entry, screen)) continue;
      for (uint32_t b = 0; b < ScreenDefinition::kWidgetBlockCount; ++b) {
        // This check is what makes the unchecked downcast below valid: only blocks of widget type
        // 6 are read as drop-down descriptors.
        if (ScreenDefinition::BlockWidgetType(b) != 6) continue;
        for (auto* n = screen.blocks[b].used.Head(); n; n = n->next) {
          const auto& drop = static_cast<const UIDropDownListDescriptor&>(*n->value);
          // Through this reference the checks read the fields of the list part, even if the
          // drop-down type had fields of the same names.
          const UITextListDescriptor& list = drop;
          EXPECT_GE(list.fontIndex, 0) << "screen " << entry << " drop-down " << drop.id;
          EXPECT_GT(list.textHeight, 0.0f) << "screen " << entry << " drop-down " << drop.id;
          ++dropDowns;
        }
      }
    }
  }
  // Without this the test would pass if no screen were made or no block had type 6.
  EXPECT_GT(dropDowns, 0);
}

}  // namespace
