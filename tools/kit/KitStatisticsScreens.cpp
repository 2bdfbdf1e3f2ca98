/*
 * Builds the demo's battle-result and replay screens in code, along with the words and database
 * rows that go with them. DemoStatisticsScreen resets a definition, picks its text table and hands
 * over to a builder function, which gathers controls in a MenuBuilder and writes them out with
 * Into. The builders look up rectangles in DemoStatisticsControls, the same lists that callers ask
 * for positions, so a new control needs an entry there as well as a line in its builder. Text ids
 * tie the parts together: captions and award names are numbers here and words in the text
 * functions.
 */
#include "tools/kit/KitStatisticsScreens.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>

#include "tools/kit/KitAnimation.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitMenuBuilder.h"
#include "tools/kit/KitScreen.h"
#include "tools/kit/KitTexture.h"
#include "ui/ScreenDefinition.h"
#include "ui/UIButtonDescriptor.h"
#include "ui/UIDropDownListDescriptor.h"
#include "ui/UIEditBoxDescriptor.h"
#include "ui/UIImageDescriptor.h"
#include "ui/UIKeySet.h"
#include "ui/UILabelDescriptor.h"
#include "ui/UIListBoxDescriptor.h"
#include "ui/UIScrollBarDescriptor.h"
#include "ui/UITextListDescriptor.h"

namespace kit {

namespace {

// Shared by the label, button, list, drop-down and edit box helpers below, so a change here alters
// the text size on the main window, the pages and both replay screens.
constexpr float kTextHeight = 0.035f;
enum BlockType : int32_t { kImage = 0, kButton = 1, kLabel = 2, kEditBox = 3, kTextList = 4, kListBox = 5, kDropDown = 6 };


// Reads the list that callers read too, so what is drawn and what is reported can't drift apart.
// An id missing from the entry's list comes back with zero size and no error.
DemoMenuRect Rect(uint32_t entry, int32_t id) { return DemoStatisticsControlRect(entry, id); }

// The final 3 sets a panel apart from Picture, which leaves that argument of AddMenuImage at its
// default.
void Panel(MenuBuilder& b, const DemoMenuRect& r, int32_t image, int32_t id = 0) { AddMenuImage(b, id, r, image, 3); }

void Picture(MenuBuilder& b, int32_t id, const DemoMenuRect& r, int32_t image) { AddMenuImage(b, id, r, image); }

void Label(MenuBuilder& b, int32_t id, const DemoMenuRect& r, uint32_t textId) {
  AddMenuLabel(b, id, r, textId, kTextHeight);
}

void Button(MenuBuilder& b, int32_t id, const DemoMenuRect& r, uint32_t textId) {
  AddMenuButton(b, id, r, textId, kTextHeight);
}


void TextList(MenuBuilder& b, int32_t id, const DemoMenuRect& r) { AddMenuTextList(b, id, r, kTextHeight, 0.05f); }

void DropDown(MenuBuilder& b, int32_t id, const DemoMenuRect& r) { AddMenuDropDown(b, id, r, kTextHeight, 0.05f); }

// A replay list: name, date and time columns.
void ReplayList(MenuBuilder& b, int32_t id, const DemoMenuRect& r) {
  AddMenuListBox(b, id, r, 0.05f, kTextHeight, {110, 111, 112});
}

void EditBox(MenuBuilder& b, int32_t id, const DemoMenuRect& r) { AddMenuEditBox(b, id, r, kTextHeight, 64); }

// Where a page's lists stand: right of the score column, one per figure.
constexpr float kPageX = 0.56f, kPageY = 0.26f, kPageHeight = 0.42f;
// One row per page, counted from entry 20, with its four lists from left to right. The first row
// runs 370, 371, 373, 372, and kHeadings swaps its last two ids in the same way, so the two tables
// have to be reordered together.
constexpr int32_t kPageColumns[4][4] = {{370, 371, 373, 372}, {431, 432, 433, 434}, {458, 459, 460, 461},
                                        {437, 438, 439, 440}};
// Filled three to a row: 1426, 1427 and 1417 make the upper row, 1415, 1416 and 673 the lower one.
constexpr int32_t kButtonSlots[6] = {1426, 1427, 1417, 1415, 1416, 673};
// The tabs and their captions, left to right.
constexpr int32_t kTabs[5][2] = {{669, 4310}, {2131, 4311}, {670, 4312}, {672, 4313}, {671, 4314}};
// The page headings over the lists, by page.
constexpr uint32_t kHeadings[4][4] = {{4320, 4321, 4323, 4322},
                                      {4330, 4331, 4332, 4333},
                                      {4340, 4341, 4342, 4343},
                                      {4380, 4381, 4382, 4383}};

void MainWindow(ScreenDefinition& def) {
  MenuBuilder b;
  Panel(b, {0.02f, 0.02f, 0.96f, 0.96f}, int32_t(kDemoPanelAnimation));
  const uint32_t e = kDemoStatisticsScreen;
  Label(b, 665, Rect(e, 665), 4305);
  Label(b, 666, Rect(e, 666), 4306);
  Label(b, 667, Rect(e, 667), 4307);
  // The picture ids run from 674 to 681, one per table row. Image 535 is one of the stills that
  // DemoStatisticsStills supplies.
  for (int32_t r = 0; r < 8; ++r) Picture(b, 674 + r, Rect(e, 674 + r), 535);
  // These two headings have their rectangles written in place, so DemoStatisticsControlRect knows
  // nothing of ids 1 and 2. Their x values, 0.1 and 0.42, must stay equal to those of lists 668
  // and 451 below them.
  Label(b, 1, {0.1f, 0.2f, 0.3f, 0.05f}, 4308);
  Label(b, 2, {0.42f, 0.2f, 0.12f, 0.05f}, 4309);
  TextList(b, 668, Rect(e, 668));
  TextList(b, 451, Rect(e, 451));
  for (const auto& t : kTabs) Button(b, t[0], Rect(e, t[0]), uint32_t(t[1]));
  // The six buttons start with the same caption, text 508 ("Wait"), and differ here by id and
  // slot.
  for (int32_t id : kButtonSlots) Button(b, id, Rect(e, id), 508);
  b.Into(def);
}

// A page: its lists over the table's rows, each under its heading.
void Page(ScreenDefinition& def, uint32_t entry) {
  MenuBuilder b;
  // The awards page needs a branch of its own: it has three wider columns instead of four, and its
  // entry, 79, would give an index far outside the page tables.
  if (entry == kDemoAwardsPage) {
    for (int32_t i = 0; i < 3; ++i) {
      Label(b, 10 + i, {kPageX + 0.125f * float(i), kPageY - 0.05f, 0.12f, 0.05f}, 4370 + uint32_t(i));
      TextList(b, 2133 + i, Rect(entry, 2133 + i));
    }
  } else {
    // Valid for entries 20 to 23, which the switch in DemoStatisticsScreen ensures. Entry 22 gives
    // page 2, hence headings 4340 to 4343 over lists 458 to 461.
    const int32_t page = int32_t(entry) - 20;  // 0 the overview, 1..3 pages three to five
    for (int32_t i = 0; i < 4; ++i) {
      // The step of 0.095 is repeated in DemoStatisticsControls for the lists; change both or the
      // headings slide off their columns.
      Label(b, 10 + i, {kPageX + 0.095f * float(i), kPageY - 0.05f, 0.09f, 0.05f}, kHeadings[page][i]);
      TextList(b, kPageColumns[page][i], Rect(entry, kPageColumns[page][i]));
    }
  }
  b.Into(def);
  // The page takes the mouse over its lists only: the main window's tabs and
  // buttons round it stay reachable.
  HitRegion region;
  region.key = 1;
  // Set takes edges, not a size. The region runs from 0.56 to 0.94 across and from 0.21 to 0.68
  // down. The tabs end at 0.195 and the buttons begin at 0.74, so neither is covered, while the
  // last of four lists, ending at 0.935, still fits.
  region.rect.Set(kPageX, kPageY - 0.05f, 0.94f, kPageY + kPageHeight);
  def.hitRegions.AddTail(region);
}

// Its caption ids (208, 6126, 114) belong to the menu table, not to the table of the statistics
// pages.
void ReplayPageScreen(ScreenDefinition& def) {
  MenuBuilder b;
  const uint32_t e = kDemoReplayPage;
  // The options' page area, as every page has it: its panel, and the mouse
  // taken there only.
  const DemoMenuRect& area = kDemoOptionPageArea;
  Panel(b, area, int32_t(kDemoFrameAnimation));
  Label(b, 1, {0.06f, 0.14f, 0.12f, 0.045f}, 208);
  DropDown(b, 848, Rect(e, 848));
  ReplayList(b, 833, Rect(e, 833));
  Button(b, 1044, Rect(e, 1044), 6126);
  Button(b, 1045, Rect(e, 1045), 114);
  b.Into(def);
  HitRegion region;
  region.key = 1;
  // The area is kept as a position and a size, so its right and bottom edges are added up here.
  region.rect.Set(area.x, area.y, area.x + area.width, area.y + area.height);
  def.hitRegions.AddTail(region);
}

// The save-replay dialog: the panel, the frame and the heading picture take
// the side's art (440, 441, 442 for side 1).
void SaveReplayScreen(ScreenDefinition& def) {
  MenuBuilder b;
  const uint32_t e = kDemoSaveReplayDialog;
  // Index 0 in the kDemoSideLooks rows is side 1's art, the look the dialog opens with: row 0 for
  // the panel, 1 for the frame, 2 for the heading picture. The panel takes id 1187 instead of the
  // helper's default 0.
  Panel(b, {0.3f, 0.3f, 0.4f, 0.36f}, int32_t(kDemoSideLooks[0][0]), 1187);
  Picture(b, 2, {0.29f, 0.29f, 0.42f, 0.38f}, int32_t(kDemoSideLooks[1][0]));
  Picture(b, 3, {0.32f, 0.31f, 0.06f, 0.06f}, int32_t(kDemoSideLooks[2][0]));
  Label(b, 4, {0.39f, 0.32f, 0.3f, 0.06f}, 4358);
  EditBox(b, 1607, Rect(e, 1607));
  Button(b, 1429, Rect(e, 1429), 23);
  Button(b, 1428, Rect(e, 1428), 83);
  b.Into(def);
  // Two marks: side 1's look at the start, the other side's half way.
  def.timelineLength = 1000;
  // The two entries have to exist before the loop can fill them by index.
  def.PrepareTimedEntries(2);
  for (uint32_t i = 0; i < 2; ++i) {
    TimedEntry& t = def.timedEntries[i];
    // Times are fractions of timelineLength: 0.5 of 1000 puts the second mark at 500.
    t.time = i == 0 ? 0.0f : 0.5f;
    t.key = 1 + i;
    t.blocksInput = 0;
    t.unskippable = 0;
  }
  // Comes after the loop, so that both entries already have their time and key.
  def.EnterTimedEntries();
}

}  // namespace

// The lists are function-local statics: built on the first call, shared afterwards and returned by
// reference, so a caller may keep the reference but can't change the list. An unknown entry gets
// the empty kNone, not an error.
const std::vector<DemoMenuControl>& DemoStatisticsControls(uint32_t entry) {
  static const std::vector<DemoMenuControl> kNone;
  static const std::vector<DemoMenuControl> kMain = [] {
    // With the loops below this comes to 24 controls: five texts and lists, eight row pictures,
    // five tabs and six buttons.
    std::vector<DemoMenuControl> out = {{665, {0.06f, 0.05f, 0.5f, 0.05f}},
                                        {666, {0.06f, 0.1f, 0.5f, 0.05f}},
                                        {667, {0.62f, 0.05f, 0.3f, 0.05f}},
                                        {668, {0.1f, 0.26f, 0.3f, kPageHeight}},
                                        {451, {0.42f, 0.26f, 0.12f, kPageHeight}}};
    // Row 7 starts at 0.26 + 0.35 = 0.61 and ends at 0.655, above the lists' lower edge of 0.68.
    for (int32_t r = 0; r < 8; ++r) out.push_back({674 + r, {0.05f, 0.26f + 0.05f * float(r), 0.04f, 0.045f}});
    for (int32_t i = 0; i < 5; ++i) out.push_back({kTabs[i][0], {0.1f + 0.165f * float(i), 0.15f, 0.155f, 0.045f}});
    // s % 3 picks the column and s / 3 the row. Slot 4 (button 1416) lands in column 1 of row 1,
    // at x = 0.37 and y = 0.82.
    for (int32_t s = 0; s < 6; ++s)
      out.push_back({kButtonSlots[s], {0.06f + 0.31f * float(s % 3), 0.74f + 0.08f * float(s / 3), 0.27f, 0.06f}});
    return out;
  }();
  static const std::vector<DemoMenuControl> kAwards = [] {
    std::vector<DemoMenuControl> out;
    for (int32_t i = 0; i < 3; ++i) out.push_back({2133 + i, {kPageX + 0.125f * float(i), kPageY, 0.12f, kPageHeight}});
    return out;
  }();
  // Built from kPageColumns, which Page reads as well, so ids and column order agree. Column 3
  // starts at 0.845 and ends at 0.935.
  static const std::array<std::vector<DemoMenuControl>, 4> kPages = [] {
    std::array<std::vector<DemoMenuControl>, 4> pages;
    for (int32_t p = 0; p < 4; ++p)
      for (int32_t i = 0; i < 4; ++i)
        pages[size_t(p)].push_back({kPageColumns[p][i], {kPageX + 0.095f * float(i), kPageY, 0.09f, kPageHeight}});
    return pages;
  }();
  static const std::vector<DemoMenuControl> kReplay = {{848, {0.2f, 0.14f, 0.3f, 0.045f}},
                                                       {833, {0.06f, 0.22f, 0.88f, 0.45f}},
                                                       {1044, {0.06f, 0.7f, 0.2f, 0.06f}},
                                                       {1045, {0.3f, 0.7f, 0.2f, 0.06f}}};
  static const std::vector<DemoMenuControl> kSaveReplay = {{1607, {0.34f, 0.42f, 0.32f, 0.05f}},
                                                           {1429, {0.34f, 0.54f, 0.15f, 0.06f}},
                                                           {1428, {0.51f, 0.54f, 0.15f, 0.06f}}};
  switch (entry) {
    case kDemoStatisticsScreen: return kMain;
    case kDemoAwardsPage: return kAwards;
    case kDemoOverviewPage: return kPages[0];
    // Entries 21 to 23 are the values of kDemoStatisticsPages written as plain numbers; a change
    // to that array has to be repeated in both switches.
    case 21: return kPages[1];
    case 22: return kPages[2];
    case 23: return kPages[3];
    case kDemoReplayPage: return kReplay;
    case kDemoSaveReplayDialog: return kSaveReplay;
    default: return kNone;
  }
}

// The first match wins. An unknown entry also ends in the zero rectangle, because its list is
// empty.
DemoMenuRect DemoStatisticsControlRect(uint32_t entry, int32_t id) {
  for (const DemoMenuControl& c : DemoStatisticsControls(entry))
    if (c.id == id) return c.rect;
  return {0.0f, 0.0f, 0.0f, 0.0f};
}

// A false return leaves def untouched, since Reset is called in the known cases only. There it
// comes first, so that it can't undo the text table and controls set after it.
bool DemoStatisticsScreen(uint32_t entry, ScreenDefinition& def) {
  switch (entry) {
    case kDemoStatisticsScreen:
      def.Reset();
      def.textTableId = kDemoStatisticsTextTable;
      MainWindow(def);
      return true;
    case kDemoAwardsPage:
    case kDemoOverviewPage:
    case 21:
    case 22:
    case 23:
      def.Reset();
      def.textTableId = kDemoStatisticsTextTable;
      Page(def, entry);
      return true;
    case kDemoReplayPage:
      def.Reset();
      def.textTableId = kDemoMenuTextTable;
      ReplayPageScreen(def);
      return true;
    case kDemoSaveReplayDialog:
      def.Reset();
      def.textTableId = kDemoMenuTextTable;
      SaveReplayScreen(def);
      return true;
    default: return false;
  }
}

// A tab or page heading added to the tables above needs its id and word here too.
std::vector<TextTableEntry> DemoStatisticsTexts() {
  std::vector<TextTableEntry> t = {{4, u"Leave"},
                                   {10, u"The Alliance's campaign"},
                                   {11, u"The Horde's campaign"},
                                   {13, u"Campaign"},
                                   {508, u"Wait"},
                                   {555, u"-"},
                                   {4300, u"Watch replay"},
                                   {4301, u"Save replay"},
                                   {4305, u"Battlefield"},
                                   {4306, u"Game:"},
                                   {4307, u"Time:"},
                                   {4308, u"Player"},
                                   {4309, u"Score"},
                                   {4310, u"Overview"},
                                   {4311, u"Awards"},
                                   {4312, u"Buildings"},
                                   {4313, u"Earnings"},
                                   {4314, u"Heroes"},
                                   {4320, u"Kills"},
                                   {4321, u"Heroes"},
                                   {4322, u"Trained"},
                                   {4323, u"Lost"},
                                   {4330, u"Built"},
                                   {4331, u"Lost"},
                                   {4332, u"Razed"},
                                   {4333, u"Spells"},
                                   {4340, u"Food"},
                                   {4341, u"Ore"},
                                   {4342, u"Power"},
                                   {4343, u"Gear"},
                                   {4380, u"Other"},
                                   {4381, u"Heroes lost"},
                                   {4382, u"Heroes slain"},
                                   {4383, u"Towers"},
                                   {4370, u"First"},
                                   {4371, u"Second"},
                                   {4372, u"Third"},
                                   {4805, u"Load a battle"},
                                   {9023, u"Continue"},
                                   {9024, u"Play again"}};
  // The names follow the order of the awards array in AddDemoStatisticsTables, because both sides
  // count from kDemoAwardNameTexts. "Tower lord" has index 10, so it becomes text 4510 and belongs
  // to award row 10.
  static const char16_t* const kAwardNames[13] = {
      u"Butcher",     u"Hero maker",  u"Drill master", u"Builder",    u"Wrecker",     u"Spell weaver", u"Gatherer",
      u"Miner",       u"Power hoard", u"Hero slayer",  u"Tower lord", u"Quartermaster", u"Warlord"};
  for (uint32_t i = 0; i < 13; ++i) t.push_back({kDemoAwardNameTexts + i, kAwardNames[i]});
  // Puts the ids in ascending order, which the code above doesn't keep: 4370 stands behind 4383,
  // and 4500 is appended behind 9024. The ids are unique, so the order of equal ones doesn't
  // matter.
  std::sort(t.begin(), t.end(), [](const TextTableEntry& a, const TextTableEntry& b) { return a.id < b.id; });
  return t;
}

// Text 4358 is the heading that SaveReplayScreen shows.
std::vector<std::pair<uint32_t, std::u16string>> DemoReplayMenuTexts() {
  return {{0, u"The recording cannot be played."},
          {411, u"Delete this replay?"},
          {4351, u"The replay is saved."},
          {4352, u"The replay could not be saved under that name."},
          {4353, u"That replay cannot be read."},
          {4354, u"That replay was recorded by another version."},
          {4358, u"Save the replay"}};
}

std::vector<DemoMenuStill> DemoStatisticsStills() {
  return {{535u, kDemoButtonTextures[0]}, {539u, kDemoButtonTextures[1]}};
}

// Appends rows, so it should run once per database: a second call would add the weights and awards
// again.
void AddDemoStatisticsTables(KitDatabase& db) {
  // The count-up's end (sound effect 292): the click sample, once.
  while (db.RecordCount(30) < 292) db.AddAbsent<30>();
  {
    // Lands at index 292 if the table held at most 292 records before. The loop above fills a gap
    // but doesn't shorten a longer table.
    auto& done = db.Add<30>();
    done.name = u"Counted";
    done.field2 = DatabaseValue::FromFloat(0.8f);
    done.field4 = 0;
    done.field5 = DatabaseValue::FromInt(30);
    done.field6 = 0;
    done.field7 = done.field8 = DatabaseValue::FromFloat(0.0f);
    done.field9 = 1;
    done.field11 = 1.0f;
    for (DatabaseValue* v : {&done.field13, &done.field14, &done.field15, &done.field18, &done.field19, &done.field20,
                             &done.field21})
      *v = DatabaseValue::FromInt(-1);
    done.field12 = DatabaseValue::FromInt(0);
    done.field16 = done.field17 = -1;
  }
  // The score weights by row: kills, heroes and ruins count most; losses
  // nothing; food and ore a little (row 13 weighs power, row 14 ore).
  const float weights[16] = {10.0f, 20.0f, 5.0f, 0.0f, 8.0f, 0.0f, 15.0f, 12.0f,
                             1.0f,  0.0f,  25.0f, 6.0f, 0.05f, 2.0f, 0.05f, 10.0f};
  // Rows are added in array order, so a weight's position is its row number as long as table 136
  // starts empty.
  for (float w : weights) db.Add<136>().value1 = DatabaseValue::FromFloat(w);
  // The awards: priority, four statistic numbers (-1 none), name.
  struct AwardRow {
    int32_t priority, s[4];
  };
  // Unused places are padded with -1. Row 3 names two statistics, 4 and 11, and the last row fills
  // its four places with 0, 1, 6 and 10.
  const AwardRow awards[13] = {{1, {0, -1, -1, -1}},  {2, {1, -1, -1, -1}},  {3, {2, -1, -1, -1}},
                               {4, {4, 11, -1, -1}}, {5, {6, -1, -1, -1}},  {6, {7, -1, -1, -1}},
                               {7, {12, -1, -1, -1}}, {8, {13, -1, -1, -1}}, {9, {14, -1, -1, -1}},
                               {10, {10, -1, -1, -1}}, {11, {11, -1, -1, -1}}, {12, {15, -1, -1, -1}},
                               {13, {0, 1, 6, 10}}};
  for (uint32_t i = 0; i < 13; ++i) {
    auto& r = db.Add<137>();
    r.value1 = DatabaseValue::FromInt(awards[i].priority);
    r.value2 = DatabaseValue::FromInt(awards[i].s[0]);
    r.value3 = DatabaseValue::FromInt(awards[i].s[1]);
    r.value4 = DatabaseValue::FromInt(awards[i].s[2]);
    r.value5 = DatabaseValue::FromInt(awards[i].s[3]);
    // Row 12 stores 4512, which DemoStatisticsTexts gives as "Warlord".
    r.value6 = DatabaseValue::FromInt(int32_t(kDemoAwardNameTexts + i));
  }
}

}  // namespace kit
