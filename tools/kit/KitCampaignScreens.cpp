/*
 * Builds the content of a small demo campaign: three screen definitions, the database rows behind
 * five missions and two voices, and the texts, level maps and pictures they refer to. The parts
 * meet through shared numbers. The control tables give the screen builders their rectangles, and
 * kMissions feeds both the database rows and the text tables, so a text id worked out in
 * AddDemoCampaign has to come out the same in DemoCampaignInterfaceTexts or DemoEndingVoiceTexts.
 * AddDemoCampaign appends to tables that may already hold rows, so its row numbers depend on what
 * was added before it.
 */
#include "tools/kit/KitCampaignScreens.h"

#include <memory>

#include "database/DatabaseCatalogue.h"
#include "tools/kit/KitAnimation.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitMap.h"
#include "tools/kit/KitMenuBuilder.h"
#include "tools/kit/KitScreen.h"
#include "tools/kit/KitTexture.h"
#include "tools/kit/QvxWriter.h"
#include "ui/ScreenDefinition.h"
#include "ui/UIButtonDescriptor.h"
#include "ui/UIDropDownListDescriptor.h"
#include "ui/UIEffectDescriptor.h"
#include "ui/UIImageDescriptor.h"
#include "ui/UIKeySet.h"
#include "ui/UILabelDescriptor.h"
#include "ui/UITextListDescriptor.h"

namespace kit {

// Named, not anonymous: the kit compiles in batches, where helpers of other
// files share one unit.
namespace campaign_kit {

using Rect = DemoCampaignRect;

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr float kTextHeight = 0.04f;
// Widget blocks of a definition, by widget type.
constexpr int32_t kEffectType = 13;

// The screens' pictures.
constexpr uint32_t kLogoImages = 320, kOverlayImage = 330, kComingNextFaces[2] = {349, 346};

// The screens' own words (entry kDemoCampaignTextTable).
constexpr uint32_t kBackText = 1, kResetText = 2, kSideText = 3, kDifficultyTexts = 10;

// The missions' texts in the interface table, four ids a mission from here.
constexpr uint32_t kMissionTextBase = 7000;
// The voices' names start clear of the missions' block: mission 20, the last, ends at 7000 + 20 *
// 4 + 3 = 7083.
constexpr uint32_t kVoiceNameTexts = 7200;


void Picture(MenuBuilder& b, int32_t id, const Rect& r, int32_t image, uint32_t layer = 2) {
  AddMenuImage(b, id, r, image, layer);
}

// Text ids are signed here and in Button so that a caller can pass -1, which goes on to the menu
// helper as 0xFFFFFFFF.
void Label(MenuBuilder& b, int32_t id, const Rect& r, int32_t textId, float height, int32_t hAlign, int32_t vAlign,
           bool wrap) {
  AddMenuLabel(b, id, r, uint32_t(textId), height, uint32_t(hAlign), uint32_t(vAlign), wrap);
}

void Button(MenuBuilder& b, int32_t id, const Rect& r, int32_t textId, int32_t face, int32_t hover) {
  AddMenuButton(b, id, r, uint32_t(textId), kTextHeight, face, hover);
}

void DropDown(MenuBuilder& b, int32_t id, const Rect& r, std::initializer_list<uint32_t> items) {
  AddMenuDropDown(b, id, r, kTextHeight, 0.05f, items, 0.22f);
}

// Indexed by mission number, so the order carries meaning and the ids can't be sorted: mission 2
// is control 999, mission 15 is control 1960.
constexpr int32_t kMissionButtons[21] = {265, 266, 999,  1000, 988,  989,  990,  991,  992,  993, 994,
                                         995, 1001, 997, 998,  1960, 1961, 1962, 1964, 1959, 1963};
constexpr int32_t kMissionEffects[10] = {1981, 1966, 1969, 1970, 1980, 1976, 1987, 1967, 1968, 1986};

struct Control {
  int32_t id;
  Rect rect;
};

// The tables are local statics, built on the first call and kept until the program ends, so the
// returned reference stays valid. An entry that isn't one of the three screens gets the empty
// table.
const std::vector<Control>& Controls(uint32_t entry) {
  static const std::vector<Control> kMap = [] {
    // Mission 8 falls in column 8 % 7 = 1 and row 8 / 7 = 1, so its button stands at x 0.19, y
    // 0.26. The division has to stay an integer one, or each row would slope downwards.
    std::vector<Control> out;
    // Seven to a row, in mission order.
    for (int32_t m = 0; m < 21; ++m)
      out.push_back({kMissionButtons[m], {0.06f + 0.13f * float(m % 7), 0.12f + 0.14f * float(m / 7), 0.09f, 0.09f}});
    out.push_back({267, {0.0f, 0.0f, 1.0f, 1.0f}});
    out.push_back({270, {0.02f, 0.02f, 0.08f, 0.08f}});
    out.push_back({274, {0.1f, 0.55f, 0.8f, 0.06f}});
    out.push_back({268, {0.1f, 0.62f, 0.8f, 0.22f}});
    out.push_back({332, {0.04f, 0.88f, 0.18f, 0.07f}});
    out.push_back({1988, {0.3f, 0.88f, 0.22f, 0.07f}});
    out.push_back({1414, {0.55f, 0.88f, 0.12f, 0.07f}});
    out.push_back({1488, {0.72f, 0.885f, 0.24f, 0.06f}});
    for (int32_t o = 0; o < 7; ++o) out.push_back({2061 + o, {0.9f, 0.12f + 0.05f * float(o), 0.07f, 0.04f}});
    return out;
  }();
  // The frame (2052) and the story text (2050) share one rectangle and have to be moved together.
  static const std::vector<Control> kStory = {{2049, {0.0f, 0.0f, 1.0f, 1.0f}},  {2051, {0.2f, 0.05f, 0.6f, 0.08f}},
                                              {2053, {0.05f, 0.85f, 0.1f, 0.1f}}, {2054, {0.85f, 0.85f, 0.1f, 0.1f}},
                                              {2052, {0.15f, 0.2f, 0.7f, 0.6f}},  {2050, {0.15f, 0.2f, 0.7f, 0.6f}}};
  static const std::vector<Control> kCredits = [] {
    std::vector<Control> out = {{2040, {0.0f, 0.0f, 1.0f, 1.0f}}, {2041, {0.2f, 0.0f, 0.6f, 1.0f}},
                                {2057, {0.0f, 0.0f, 1.0f, 0.05f}}, {2058, {0.0f, 0.95f, 1.0f, 0.05f}},
                                {2089, {0.1f, 0.4f, 0.8f, 0.06f}}, {2090, {0.1f, 0.48f, 0.8f, 0.06f}}};
    // The six logos share one rectangle, so the definition itself stacks them on top of each
    // other.
    for (int32_t id : {2055, 2056, 2059, 2060, 2068, 2069}) out.push_back({id, {0.4f, 0.0f, 0.2f, 0.08f}});
    return out;
  }();
  static const std::vector<Control> kNone;
  switch (entry) {
    case kDemoCampaignMapScreen: return kMap;
    case kDemoMissionStoryScreen: return kStory;
    case kDemoCreditsScreen: return kCredits;
    default: return kNone;
  }
}

void CampaignMap(ScreenDefinition& def) {
  MenuBuilder b;
  // Positions come from the table that DemoCampaignControlRect also serves to outside callers, so
  // a control moved there moves on both sides. An id missing from the table gets a rectangle of no
  // size, not an error.
  auto at = [](int32_t id) { return DemoCampaignControlRect(kDemoCampaignMapScreen, id); };
  Picture(b, 267, at(267), 45, 3);
  Picture(b, 270, at(270), 46);
  for (int32_t m = 0; m < 21; ++m) {
    // Missions 9 to 18 take the evil face. The other one goes to 0 to 8 and also to 19 and 20.
    const bool evil = m >= 9 && m <= 18;
    Button(b, kMissionButtons[m], at(kMissionButtons[m]), -1, evil ? 345 : 348, -1);
  }
  // The effects have no rectangle in the control table; their place is in the key. x runs from
  // -4.5 to 4.5 in steps of 1, which centres the row of ten on 0.
  for (int32_t e = 0; e < 10; ++e) {
    auto& effect = b.Add<UIEffectDescriptor>(kEffectType, kMissionEffects[e], 1);
    effect.effectIndex = int32_t(kDemoLoadingEffect);
    UIWidgetKey where;
    where.position = Z_Vector{-4.5f + 1.0f * float(e), -2.0f, -1.5f, 1.0f};
    where.color = where.disabledColor = Z_Color(kWhite);
    MenuStill(effect, where);
  }
  Label(b, 274, at(274), -1, 0.05f, 0, 0, false);
  Label(b, 268, at(268), -1, 0.035f, 0, 1, true);
  const int32_t rest = int32_t(kDemoButtonAnimations[0]), hover = int32_t(kDemoButtonAnimations[1]);
  Button(b, 332, at(332), int32_t(kBackText), rest, hover);
  Button(b, 1988, at(1988), int32_t(kResetText), rest, hover);
  Button(b, 1414, at(1414), int32_t(kSideText), rest, hover);
  // The four choices are the consecutive ids 10 to 13, which DemoCampaignTexts fills from easy to
  // very hard.
  DropDown(b, 1488, at(1488),
           {kDifficultyTexts, kDifficultyTexts + 1, kDifficultyTexts + 2, kDifficultyTexts + 3});
  for (int32_t o = 0; o < 7; ++o) Picture(b, 2061 + o, at(2061 + o), int32_t(kOverlayImage));
  b.Into(def);
}

void MissionStory(ScreenDefinition& def) {
  MenuBuilder b;
  auto at = [](int32_t id) { return DemoCampaignControlRect(kDemoMissionStoryScreen, id); };
  Picture(b, 2049, at(2049), int32_t(kDemoPanelAnimation), 3);
  Picture(b, 2051, at(2051), int32_t(kDemoTitlePlateAnimation));
  Picture(b, 2053, at(2053), int32_t(kLogoImages));
  Picture(b, 2054, at(2054), int32_t(kLogoImages + 1));
  Picture(b, 2052, at(2052), int32_t(kDemoFrameAnimation));
  Label(b, 2050, at(2050), -1, 0.04f, 0, 0, true);
  b.Into(def);
}

void Credits(ScreenDefinition& def) {
  MenuBuilder b;
  auto at = [](int32_t id) { return DemoCampaignControlRect(kDemoCreditsScreen, id); };
  Picture(b, 2040, at(2040), int32_t(kDemoPanelAnimation), 3);
  Label(b, 2041, at(2041), -1, 0.03f, 0, 1, true);
  Picture(b, 2057, at(2057), int32_t(kDemoTitlePlateAnimation));
  Picture(b, 2058, at(2058), int32_t(kDemoTitlePlateAnimation));
  // Logo i takes picture 320 + i, so this order decides which of the stills 320 to 325 from
  // DemoCampaignStills each control shows.
  const int32_t logos[6] = {2055, 2056, 2059, 2060, 2068, 2069};
  for (int32_t i = 0; i < 6; ++i) Picture(b, logos[i], at(logos[i]), int32_t(kLogoImages) + i);
  Label(b, 2089, at(2089), -1, 0.04f, 0, 0, false);
  Label(b, 2090, at(2090), -1, 0.04f, 0, 0, false);
  b.Into(def);
}

// One mission of the demo. The side is 1 for good and 2 for evil, and the prerequisite is another
// mission's number, or -1 for none. The description is also the subtitle of the narration line and
// the story that of the story line, so an edit shows in both places.
struct MissionDesc {
  int32_t mission, side;
  int32_t prerequisite;
  const char16_t* title;
  const char16_t* description;
  const char16_t* story;
};

// The order decides which rows the missions' records get in tables 73 and 9, and the loops in
// AddDemoCampaign count to 5 by hand. A sixth mission would also need a level name, a script name,
// a place in kDemoCampaignMissions and two more lines in kDemoCampaignLineCount, which is 2
// endings + 5 * 2 = 12.
const MissionDesc kMissions[5] = {
    {0, 1, -1, u"The Ford", u"Raiders gather at the river crossing. Hold the ford until the valley's militia arrives.",
     u"The ford held. At dusk the militia came down from the hills, and the raiders melted back into the "
     u"marshes. But the scouts brought word of fires burning in the east."},
    {1, 1, 0, u"Fires in the East", u"Follow the smoke to the eastern farms and find who set them alight.",
     u"The farms were ash, but the trail was clear: the Horde is marching on the old keep."},
    {8, 1, 1, u"The Old Keep", u"Break the siege of the old keep and drive the Horde from the valley.",
     u"The siege is broken and the Horde is scattered. The valley is free once more."},
    {9, 2, -1, u"First Blood", u"Raid the river villages and show the valley who rules the night.",
     u"The villages burned and the valley trembled. The warlords called for more."},
    {18, 2, 9, u"The Black Banner", u"Raise the black banner over the old keep.",
     u"The black banner flies over the keep. The valley bows to the Horde."}};

}  // namespace campaign_kit

// A mission outside the demo gets an empty name. The cases have to cover kDemoCampaignMissions,
// because AddDemoCampaignLevels stores each map under the name returned here.
const char16_t* DemoCampaignLevel(int32_t mission) {
  switch (mission) {
    case 0: return u"GoodMission00.ksv";
    case 1: return u"GoodMission01.ksv";
    case 8: return u"GoodMission08.ksv";
    case 9: return u"EvilMission09.ksv";
    case 18: return u"EvilMission18.ksv";
    default: return u"";
  }
}

// Has to cover the same missions as DemoCampaignLevel, since AddDemoCampaign puts both names into
// one record.
const char* DemoCampaignScript(int32_t mission) {
  switch (mission) {
    case 0: return "Good_Mission_00.dll";
    case 1: return "Good_Mission_01.dll";
    case 8: return "Good_Mission_08.dll";
    case 9: return "Evil_Mission_09.dll";
    case 18: return "Evil_Mission_18.dll";
    default: return "";
  }
}

// Returns the first match; the longest table has 36 controls, so a linear search will do. An
// unknown screen and an unknown id give the same zero rectangle, and a caller can't tell them
// apart.
DemoCampaignRect DemoCampaignControlRect(uint32_t entry, int32_t id) {
  using namespace campaign_kit;
  for (const Control& c : Controls(entry))
    if (c.id == id) return c.rect;
  return {0.0f, 0.0f, 0.0f, 0.0f};
}

bool DemoCampaignScreen(uint32_t entry, ScreenDefinition& def) {
  using namespace campaign_kit;
  // The entry is checked before Reset, so a refused entry leaves the definition as it was.
  if (entry != kDemoCampaignMapScreen && entry != kDemoMissionStoryScreen && entry != kDemoCreditsScreen) return false;
  def.Reset();
  // The builders' text ids mean something only together with this table: id 1 is the back button's
  // word in the campaign table but the first line in the credits table.
  def.textTableId = entry == kDemoCreditsScreen ? kDemoCreditsTextTable : kDemoCampaignTextTable;
  def.timelineLength = 0;
  if (entry == kDemoCampaignMapScreen) CampaignMap(def);
  else if (entry == kDemoMissionStoryScreen) MissionStory(def);
  else Credits(def);
  return true;
}

void AddDemoCampaign(KitDatabase& db) {
  using namespace campaign_kit;
  auto I = [](int32_t v) { return DatabaseValue::FromInt(v); };
  // The interface-text records of each mission's title, description and story.
  int32_t records[5][3] = {};
  for (int i = 0; i < 5; ++i)
    for (int t = 0; t < 3; ++t) {
      // The count taken before Add is the row number the new record gets. Mission 18's story (t =
      // 2) has the text id 7000 + 18 * 4 + 2 = 7074, which DemoCampaignInterfaceTexts has to use
      // as well.
      records[i][t] = int32_t(db.RecordCount(73));
      db.Add<73>().value1 = I(int32_t(kMissionTextBase) + kMissions[i].mission * 4 + t);
    }
  // The two voices: the good side's (23) and the evil side's (22).
  while (db.RecordCount(23) < uint32_t(kDemoEndingVoices[0])) db.AddAbsent<23>();
  // Absent rows have filled table 23 up to row 21, so these two land on rows 22 and 23, as
  // kDemoEndingVoices says. That needs a table of no more than 22 rows beforehand.
  for (int v = 0; v < 2; ++v) {
    auto& voice = db.Add<23>();
    voice.field3 = I(int32_t(kDemoEndingVoiceTextTables[v]));
    voice.field4 = 200;
    voice.field5 = 200;
    voice.field6 = 200;
    voice.field7 = I(int32_t(kVoiceNameTexts) + v);
  }
  // The lines, rows after the three there: each side's ending line, then
  // each mission's narration (10 + mission) and story (40 + mission).
  const auto voiceOf = [](int32_t side) { return side == 1 ? kDemoEndingVoices[1] : kDemoEndingVoices[0]; };
  // Both ending lines carry the id 6000. The words differ because each voice has a text table of
  // its own, and DemoEndingVoiceTexts puts a 6000 into both.
  for (int32_t bank : kDemoEndingVoices) {
    auto& line = db.Add<9>();
    line.field1 = bank;
    line.field2 = 6000;
  }
  int32_t narration[5] = {}, story[5] = {};
  for (int i = 0; i < 5; ++i) {
    // Narration and story rows alternate: after three earlier rows and the two endings, mission 0
    // gets rows 5 and 6 and mission 18 rows 13 and 14. The recordings follow the same order, so
    // swapping the two adds would pair lines with the wrong sound.
    narration[i] = int32_t(db.RecordCount(9));
    auto& n = db.Add<9>();
    n.field1 = voiceOf(kMissions[i].side);
    // The offsets keep the two kinds of line apart for missions 0 to 20: narrations use 10 to 30,
    // stories 40 to 60.
    n.field2 = 10 + kMissions[i].mission;
    story[i] = int32_t(db.RecordCount(9));
    auto& s = db.Add<9>();
    s.field1 = voiceOf(kMissions[i].side);
    s.field2 = 40 + kMissions[i].mission;
  }
  // The missions, 0..20: the five of the demo present.
  for (int32_t m = 0; m < 21; ++m) {
    // A mission not found in kMissions still takes a row, an absent one, so that row m stays
    // mission m. Leaving it out would shift the later missions, while prerequisites name missions
    // by number. For the same reason table 108 has to be empty before this loop.
    int i = 0;
    while (i < 5 && kMissions[i].mission != m) ++i;
    if (i == 5) {
      db.AddAbsent<108>();
      continue;
    }
    auto& r = db.Add<108>();
    r.levelPath = DemoCampaignLevel(m);
    r.scriptPath = DemoCampaignScript(m);
    r.side = kMissions[i].side;
    // These three are row numbers in table 73, not text ids; the row holds the id.
    r.titleTextRecord = records[i][0];
    r.descriptionTextRecord = records[i][1];
    r.storyTextRecord = records[i][2];
    r.storyDialogue = story[i];
    r.narration = narration[i];
    r.prerequisites[0] = kMissions[i].prerequisite;
    // The unused slots hold -1, the same value a mission without a prerequisite has in slot 0.
    r.prerequisites[1] = r.prerequisites[2] = -1;
  }
  // The ending music: the first calm piece ends the good campaign, the
  // second the evil one. Link 0 stays absent, so a theme without a link of
  // its own (0) joins neither.
  db.AddAbsent<66>();
  // Given an empty table 66 beforehand, side 1 gets link 1 and side 2 gets link 2, the numbers
  // written into table 8 below.
  for (int32_t side = 1; side <= 2; ++side) {
    auto& link = db.Add<66>();
    link.value1 = I(side);
    link.value2 = I(0);
  }
  // Row 3 is the highest one touched, so at least four rows must exist. With fewer the links are
  // silently left out, which means table 8 has to be filled before this function runs.
  if (db.RecordCount(8) > 3) {
    db.At<8>(1).linkRecord = 1;
    db.At<8>(3).linkRecord = 2;
  }
}

std::vector<TextTableEntry> DemoCampaignTexts() {
  using namespace campaign_kit;
  return {{kBackText, u"Back"},
          {kResetText, u"Start over"},
          {kSideText, u"Side"},
          {kDifficultyTexts, u"Easy"},
          {kDifficultyTexts + 1, u"Normal"},
          {kDifficultyTexts + 2, u"Hard"},
          {kDifficultyTexts + 3, u"Very hard"},
          {412, u"Forget every mission won on this campaign and start over?"},
          {5501, u"Win these first:"}};
}

// The ids run from 1 to 16 without a gap, and empty texts hold the places of the blank lines.
// There are six logo lines, as many as the logo pictures in Credits.
std::vector<TextTableEntry> DemoCreditsTexts() {
  return {{1, u"<TITLE>Vorns"},
          {2, u"A war for the Kestrovar valley"},
          {3, u""},
          {4, u"<TITLE>Made by"},
          {5, u"The Vorns makers and everyone who played along"},
          {6, u"<Zorvik Logo>"},
          {7, u""},
          {8, u"<TITLE>Built with"},
          {9, u"SDL, OpenGL, zlib, Ogg Vorbis"},
          {10, u"<Bink Logo>"},
          {11, u"<Online Service Logo>"},
          {12, u"<KDX Logo>"},
          {13, u"<Mostrel Logo>"},
          {14, u"<Pendra Logo>"},
          {15, u""},
          {16, u"Thank you for playing."}};
}

// The voice is an index into kDemoEndingVoices, not a row or a side: 1 stands for row 23, the good
// side, and any other value gives the evil lines.
std::vector<TextTableEntry> DemoEndingVoiceTexts(int voice) {
  using namespace campaign_kit;
  std::vector<TextTableEntry> out = {{6000, voice == 1 ? u"The valley is ours again." : u"The valley is ours."}};
  // Comparing the two tests keeps the missions of the voice's own side. Voice 0 keeps mission 9
  // (false == false) and gives it the ids 19 and 49.
  for (const MissionDesc& m : kMissions)
    if ((m.side == 1) == (voice == 1)) {
      out.push_back({uint32_t(10 + m.mission), m.description});
      out.push_back({uint32_t(40 + m.mission), m.story});
    }
  return out;
}

std::vector<TextTableEntry> DemoCampaignInterfaceTexts() {
  using namespace campaign_kit;
  std::vector<TextTableEntry> out;
  for (const MissionDesc& m : kMissions) {
    // Three ids of each block of four are filled; base + 3 stays free.
    const uint32_t base = kMissionTextBase + uint32_t(m.mission) * 4;
    out.push_back({base, m.title});
    out.push_back({base + 1, m.description});
    out.push_back({base + 2, m.story});
  }
  // The order follows kDemoEndingVoices, so the herald belongs to row 22 and the chronicler to row
  // 23.
  out.push_back({kVoiceNameTexts, u"The Horde's herald"});
  out.push_back({kVoiceNameTexts + 1, u"The valley's chronicler"});
  return out;
}

std::vector<TextTableEntry> DemoCreditsTitleTexts() {
  return {{4603, u"The war is over"}, {4604, u"The Horde rules the valley"}, {4605, u"The valley is free"}};
}

// The five missions get the same map content under different names, built again for each.
void AddDemoCampaignLevels(QvxWriter& writer) {
  for (int32_t m : kDemoCampaignMissions) writer.Add(u"Levels", DemoCampaignLevel(m), BuildDemoMissionMap(), true);
}

std::vector<DemoCampaignStill> DemoCampaignStills() {
  using namespace campaign_kit;
  std::vector<DemoCampaignStill> out = {{43, kDemoTitlePlateTexture},      {45, kDemoPanelTexture},
                                        {46, kDemoButtonTextures[0]},      {47, kDemoButtonTextures[1]},
                                        {kComingNextFaces[1], kDemoButtonTextures[3]},
                                        {kComingNextFaces[0], kDemoButtonTextures[2]},
                                        {kOverlayImage, kDemoFrameTexture}};
  // Six logos share four textures: pictures 324 and 325 show the same ones as 320 and 321.
  for (uint32_t i = 0; i < 6; ++i) out.push_back({kLogoImages + i, kDemoButtonTextures[i % 4]});
  return out;
}

}  // namespace kit
