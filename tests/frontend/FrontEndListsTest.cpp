// The front end's shared list operations: the display-mode list and the
// nearest mode over a staged adapter, the mode texts and the fatal sizes,
// the music themes and playlists, the level lookups and the scroll position.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "frontend/FrontEndLists.h"
#include "frontend/LevelList.h"
#include "platform/GfxRecordingSystem.h"
#include "platform/GfxTypes.h"
#include "render/Z_Rasterizer.h"
#include "save/PlayerProfile.h"
#include "tests/render/RasterizerTestSupport.h"
#include "ui/UITextList.h"

namespace {

using platform::GfxDisplayMode;
// The lists show these formats as 16bpp and 32bpp. The smaller number is the deeper format, so the
// values must not be compared as depths.
constexpr uint32_t k16 = 23, k32 = 22;

// Stages the adapter's modes and starts the renderer on them (false when it
// refuses an adapter without modes).
bool StartWithModes(const std::vector<GfxDisplayMode>& modes) {
  ErrorLog::Install();
  auto* system = new platform::GfxRecordingSystem();
  // The modes are staged before Init, which builds the renderer's mode list from them.
  system->modes = modes;
  Z_Rasterizer::SetSystem(system);
  Z_DisplaySettings settings;
  settings.modeIndex = 0;
  // Static, because Init gets its address and the renderer runs on after this function returns.
  static int window = 0;
  return Z_Rasterizer::Init(settings, &window);
}

// Copies the rows out in order, so one comparison checks texts, order and count together.
std::vector<std::string> Rows(const UITextList& list) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < list.ItemCount(); ++i) {
    Z_String text;
    list.GetItemText(i, text);
    out.push_back(text.GetNarrow());
  }
  return out;
}

TEST(FrontEndListsTest, NearestDisplayModeTable) {
  // The renderer lists the 16-bit modes first, then the 32-bit ones.
  struct Case {
    const char* what;
    std::vector<GfxDisplayMode> modes;
    int32_t width, height, depth;
    int32_t expected;
  };
  // The expected value is an index into the renderer's list. In the second case 912 x 684 is 112
  // and 84 away from both sizes, so the later entry wins the tie. In the last case, the squared
  // distances are 39360² + 52482² = 4303569924 for the first mode and 38400² + 51762² = 4153864644
  // for the second. Cut to 32 bits, the first would become 8602628 and wrongly look nearer.
  const Case cases[] = {
      {"the exact mode", {{1024, 768, 60, k16}, {1024, 768, 60, k32}}, 1024, 768, 32, 1},
      {"a later mode as near in both wins", {{800, 600, 60, k16}, {1024, 768, 60, k16}}, 912, 684, 16, 1},
      {"a nearer size with a farther depth is not taken", {{640, 480, 60, k16}, {1024, 768, 60, k32}}, 1024, 768, 16,
       0},
      {"distances past 32 bits do not wrap", {{640, 480, 60, k16}, {1600, 1200, 60, k16}}, 40000, 52962, 16, 1},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(StartWithModes(c.modes)) << c.what;
    // An EXPECT, so that a wrong index still reaches Kill and the next case starts its own
    // renderer.
    EXPECT_EQ(FrontEndLists::FindNearestDisplayMode(c.width, c.height, c.depth), c.expected) << c.what;
    Z_Rasterizer::Kill();
  }
}

TEST(FrontEndListsTest, DisplayModeTextsAndTheEmptyList) {
  // The 32-bit mode is staged first but listed last; the two 16-bit modes keep their staged order.
  ASSERT_TRUE(StartWithModes({{1024, 768, 60, k32}, {640, 480, 60, k16}, {1600, 900, 60, k16}}));
  UITextList list;
  // This row must be gone after the fill, which replaces the rows instead of adding to them.
  list.AddItem(Z_String("stale"), 0);
  FrontEndLists::FillDisplayModeList(list);
  EXPECT_EQ(Rows(list), (std::vector<std::string>{"640 x 480, 16bpp", "1600 x 900, 16bpp", "1024 x 768, 32bpp"}));
  Z_Rasterizer::Kill();

  // An adapter without modes: the renderer keeps none, so no rows and entry 0.
  EXPECT_FALSE(StartWithModes({}));
  // The list still holds the three rows from above, so a count of 0 shows that the fill clears it
  // even with no modes to add.
  FrontEndLists::FillDisplayModeList(list);
  EXPECT_EQ(list.ItemCount(), 0u);
  EXPECT_EQ(FrontEndLists::FindNearestDisplayMode(1024, 768, 32), 0);
  // Both start at 0, so the 3 and 23 below prove that DisplayModeAt writes fallback values when
  // the list has no entry 0.
  int32_t mode = 0;
  uint32_t format = 0;
  FrontEndLists::DisplayModeAt(0, mode, format);
  EXPECT_EQ(mode, 3);
  EXPECT_EQ(format, 23u);
  Z_Rasterizer::Kill();
}

TEST(FrontEndListsDeathTest, SizesAndDepthsOutsideTheListAreFatal) {
  // In this style the child process runs the test program again from its start up to the death
  // statement, instead of going on from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int32_t w = 0, h = 0;
  FrontEndLists::DisplayModeSize(9, w, h);
  EXPECT_EQ(w, 1600);
  EXPECT_EQ(h, 1200);
  EXPECT_EQ(FrontEndLists::ColorDepthOfFormat(22), 32);
  // The call ends only the child process, so the test goes on. Size 1 is refused although the
  // higher 9 is valid, so an upper bound alone does not decide which sizes are accepted.
  EXPECT_EXIT(FrontEndLists::DisplayModeSize(1, w, h), testing::ExitedWithCode(1), "Invalid resolution detected!");
  EXPECT_EXIT(FrontEndLists::ColorDepthOfFormat(21), testing::ExitedWithCode(1), "Invalid color depth detected!");
}

// ---- music themes ----

class ThemeListsTest : public testing::Test {
 protected:
  void SetUp() override {
    // Theme 3 (side 1) needs the first unlock flag; theme 5 is the database's
    // missing record; theme 82 is the last.
    themes_ = {{0, {true, 1, 100, 0}}, {1, {true, 2, 101, 0}}, {3, {true, 1, 103, 1}},
               {4, {false, 1, 104, 0}}, {82, {true, 1, 182, 0}}};
    // For a theme not in the map this returns false and leaves the output untouched.
    FrontEndLists::themeInfo = [](int32_t theme, FrontEndLists::ThemeInfo& out) {
      auto it = themes_.find(theme);
      if (it == themes_.end()) return false;
      out = it->second;
      return true;
    };
    // Names come from the text id, not the theme number: theme 82 has text id 182 and shows as
    // "Theme182".
    FrontEndLists::themeText = [](int32_t id) { return Z_String((std::string("Theme") + std::to_string(id)).c_str()); };
    FrontEndLists::unlockFlags = [](bool& first, bool& second) {
      first = unlocked_;
      second = false;
    };
    unlocked_ = false;
  }
  // The hooks are static and outlive the fixture, so they are cleared for the tests that follow.
  void TearDown() override {
    FrontEndLists::themeInfo = nullptr;
    FrontEndLists::themeText = nullptr;
    FrontEndLists::unlockFlags = nullptr;
  }
  // Static, so that the hooks' lambdas can reach them without a capture. They also last between
  // tests, which is why SetUp assigns both again.
  static inline std::map<int32_t, FrontEndLists::ThemeInfo> themes_;
  static inline bool unlocked_ = false;
};

TEST_F(ThemeListsTest, LockedAndMissingThemesAreNotListed) {
  UITextList list;
  FrontEndLists::FillMusicThemeList(list, 1);
  EXPECT_EQ(Rows(list), (std::vector<std::string>{"Theme100", "Theme182"}));
  // Only the flag changes here; the next fill asks for the flags again and lists theme 3.
  unlocked_ = true;
  FrontEndLists::FillMusicThemeList(list, 1);
  EXPECT_EQ(Rows(list), (std::vector<std::string>{"Theme100", "Theme103", "Theme182"}));
  FrontEndLists::FillMusicThemeList(list, 2);
  EXPECT_EQ(Rows(list), (std::vector<std::string>{"Theme101"}));
  // Theme 4 has a record, but its first field is false, so it gets no name, and it is missing from
  // side 1's rows above.
  EXPECT_TRUE(FrontEndLists::MusicThemeName(4).IsEmpty());
  // The lookup gives the theme number, not the row, and the match is case-sensitive.
  EXPECT_EQ(FrontEndLists::MusicThemeIndexByName(Z_String("Theme182")), 82);
  EXPECT_EQ(FrontEndLists::MusicThemeIndexByName(Z_String("theme182")), -1);
}

TEST_F(ThemeListsTest, PlaylistsReadBackWithUnknownNamesAndAtMostTheirCapacity) {
  ProfileMusicPlaylists block;
  // The block's slots do not follow the side numbers: side 1's playlist is in slot 1 and side 2's
  // is in slot 0.
  block.themes[1][0] = 0;
  block.themes[1][1] = 82;
  block.counts[1] = 2;
  block.themes[0][0] = 1;
  block.counts[0] = 1;
  UITextList list;
  FrontEndLists::FillPlaylistList(block, list, 1);
  EXPECT_EQ(Rows(list), (std::vector<std::string>{"Theme100", "Theme182"}));
  FrontEndLists::FillPlaylistList(block, list, 2);
  EXPECT_EQ(Rows(list), (std::vector<std::string>{"Theme101"}));
  // Side 3 has no playlist; the fill still removes the row left from side 2.
  FrontEndLists::FillPlaylistList(block, list, 3);
  EXPECT_EQ(list.ItemCount(), 0u);

  // Side 1's list: a name no theme has is stored as 255; forty rows keep 32.
  list.Clear();
  list.AddItem(Z_String("Theme182"), 0);
  // An unknown name keeps its place as 255, so the count stays 2 and later rows would not move up.
  list.AddItem(Z_String("Nothing"), 0);
  FrontEndLists::ReadPlaylistList(block, list, 1);
  EXPECT_EQ(block.counts[1], 2u);
  EXPECT_EQ(block.themes[1][0], 82);
  EXPECT_EQ(block.themes[1][1], 255);
  list.Clear();
  for (int i = 0; i < 40; ++i) list.AddItem(Z_String("Theme100"), 0);
  // The second block lies directly behind the first, so a write running past the first one's end
  // would land in memory the test can check.
  ProfileMusicPlaylists guarded[2];
  FrontEndLists::ReadPlaylistList(guarded[0], list, 2);
  EXPECT_EQ(guarded[0].counts[0], ProfileMusicPlaylists::kCapacity);
  EXPECT_EQ(guarded[0].themes[1][0], 0) << "the other side's list is untouched";
  EXPECT_EQ(guarded[1].counts[0], 0u) << "nothing written past the block";
}

// ---- levels and scrolling ----

TEST(FrontEndListsTest, LevelLookupsOutsideTheListGiveNothing) {
  UITextList list;
  // The row's data is not itself the key: 7 is at least 0, yet the search for a key of at least 0
  // finds nothing.
  list.AddItem(Z_String("gone"), 7);
  EXPECT_EQ(FrontEndLists::LevelAt(-1), nullptr);
  EXPECT_EQ(FrontEndLists::LevelAt(1 << 30), nullptr);
  EXPECT_EQ(FrontEndLists::ListItemWithKey(list, 2), nullptr);
  EXPECT_EQ(FrontEndLists::ListItemWithKeyAtLeast(list, 0), nullptr);
  EXPECT_EQ(FrontEndLists::ListItemWithLargestKey(list), nullptr);
  EXPECT_EQ(FrontEndLists::ListIndexOfData(list, nullptr), -1);
}

TEST(FrontEndListsTest, GameTypeNamesJoinTheSupportedTypesInOrder) {
  FrontEndLists::gameTypeName = [](int32_t type) { return Z_String((std::string("Type") + std::to_string(type)).c_str()); };
  LevelInfo level;
  // The index of each set flag is the type number passed to the name hook; clear flags leave no
  // empty place between the commas.
  level.gameTypes[0] = level.gameTypes[2] = level.gameTypes[4] = 1;
  EXPECT_STREQ(FrontEndLists::FormatGameTypeNames(&level).GetNarrow(), "Type0, Type2, Type4");
  LevelInfo none;
  EXPECT_TRUE(FrontEndLists::FormatGameTypeNames(&none).IsEmpty());
  EXPECT_TRUE(FrontEndLists::FormatGameTypeNames(nullptr).IsEmpty());
  FrontEndLists::gameTypeName = nullptr;
}

TEST(FrontEndListsTest, ScrollPositionsAtTheEdges) {
  struct Case {
    int32_t row, rows;
    float visible, rowHeight, expected;
  };
  // The position is the row divided by the rows that do not fit. With 0.5 / 0.1 = 5 rows in view
  // of 10, 5 are left over: row 2 gives 2 / 5 = 0.4, row 9 gives 1.8 and is clamped to 1, and row
  // -4 gives -0.8 and is clamped to 0.
  const Case cases[] = {
      {0, 10, 0.5f, 0.1f, 0.0f},   // the first row
      {5, 10, 0.5f, 0.1f, 1.0f},   // the last page's top
      {9, 10, 0.5f, 0.1f, 1.0f},   // past it: clamped
      {2, 10, 0.5f, 0.1f, 0.4f},   // between
      {3, 5, 0.5f, 0.1f, 0.0f},    // every row in view: no division by 0
      {3, 4, 0.5f, 0.1f, 0.0f},    // fewer rows than the view: nothing to scroll
      {3, 10, 0.5f, 0.0f, 0.0f},   // no row height
      {-4, 10, 0.5f, 0.1f, 0.0f},  // before the first: clamped
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(FrontEndLists::ScrollPositionForRow(c.row, c.rows, c.visible, c.rowHeight), c.expected)
        << c.row << " of " << c.rows;
}

}  // namespace
