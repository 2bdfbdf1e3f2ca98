// The campaign's screens over the demo content's definitions and a small
// database of missions: the map's mission states, overlays, hover with its
// narration and scrolling description, the start of a mission and the reset;
// the story after a battle; the credits' layout, scroll, titles and close.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/Database.h"
#include "database/DatabaseCatalogue.h"
#include "foundation/Z_String.h"
#include "foundation/Z_TextTable.h"
#include "frontend/CampaignMapScreen.h"
#include "frontend/CreditsScreen.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/MissionStoryScreen.h"
#include "frontend/StoryVoice.h"
#include "platform/BaseFolder.h"
#include "render/Z_Rasterizer.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "tests/frontend/FrontEndFixture.h"
#include "tools/kit/KitCampaignScreens.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/QvxWriter.h"
#include "tools/kit/TextTableWriter.h"
#include "ui/FadeQuad.h"
#include "ui/UIDropDownList.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"

namespace {

namespace fs = std::filesystem;
using F = FrontEndFlow;
using CM = CampaignMapScreen;

// The time that the flow's clock reports. It stays at 10000, and the tests move a screen forward
// by passing later times to its Update.
uint32_t gCampaignNow = 10000;
// The application states asked for, in order; an empty list proves that a step has not left the
// front end yet.
std::vector<int32_t> gCampaignStates;
struct CampaignStart {
  std::string level, script;
  int32_t side;
};
std::vector<CampaignStart> gCampaignStarts;
std::vector<int32_t> gCampaignDifficulties;
// The voice double: what was taken, played and given back.
struct CampaignVoiceLog {
  std::vector<int32_t> loads, unloads;
  std::vector<std::pair<int32_t, uint32_t>> plays;
  int disables = 0;
  // The length that play reports for a line, in milliseconds. It is written even when fail makes
  // play return false.
  uint32_t lineMs = 0;
  bool fail = false;
} gCampaignVoice;
// The mission that the story screen is told was just fought; -1 stands for none.
int32_t gCampaignMission = -1;

// Text keys: mission m has its title at 100 + m and its description at 150 + m, so mission 9 uses
// 109 and 159.
constexpr uint32_t kCampaignTitleBase = 100;

// One mission record in short form. A prerequisite of -1 means none, while another negative number
// such as -5 counts as a prerequisite that cannot be met.
struct CampaignMissionRow {
  int32_t mission, side, p0, p1, p2;
};

// Gives each test a temporary base folder, one current profile, recording callbacks and freshly
// built tables. Most of what it sets is global, so whatever SetUp installs has to be taken out
// again in TearDown or it would reach the next test.
class CampaignScreensTest : public FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/vorns-campaign-XXXXXX";
    root_ = mkdtemp(name);
    // Set before a profile exists, so that saves land in the temporary folder, where the reset
    // test looks for them.
    platform::SetBaseFolder(root_.string() + "/");
    fs::create_directories(root_ / "PlayerProfiles");
    profile_ = ProfileManager::CreateProfile();
    // The name comes first because the next call picks the current profile by it.
    profile_->info.name = u"Ann";
    ProfileManager::SetCurrentProfile(Z_String(u"Ann"));
    profile_->ResetProgress();
    gCampaignStates.clear();
    gCampaignStarts.clear();
    gCampaignDifficulties.clear();
    gCampaignVoice = CampaignVoiceLog{};
    gCampaignMission = -1;
    // Empties the callbacks before setting the three that these screens need here.
    F::services = {};
    F::services.now = [] { return gCampaignNow; };
    F::services.setApplicationState = [](int32_t s) { gCampaignStates.push_back(s); };
    F::services.prepareLocalGame = [](const char* level, const char* script, int32_t side, int32_t) {
      gCampaignStarts.push_back({level, script, side});
    };
    F::campaignSide = 0;
    F::returnToCampaign = 0;
    CM::setGameDifficulty = [](int32_t d) { gCampaignDifficulties.push_back(d); };
    MissionStoryScreen::missionNumber = [] { return gCampaignMission; };
    StoryVoice& v = StoryVoice::Get();
    v.load = [](int32_t bank) {
      gCampaignVoice.loads.push_back(bank);
      return true;
    };
    v.unload = [](int32_t bank) { gCampaignVoice.unloads.push_back(bank); };
    // Logs the call before answering, so a line that fails still counts as asked for.
    v.play = [](int32_t bank, uint32_t line, uint32_t& ms) {
      gCampaignVoice.plays.push_back({bank, line});
      ms = gCampaignVoice.lineMs;
      return !gCampaignVoice.fail;
    };
    v.disable = [] { ++gCampaignVoice.disables; };
    Texts();
    // Mission 0 is free, 1 needs 0, and 2 and 8 need 1. Mission 3 needs 25, which lies past the
    // last record; 4 needs -5; 6 needs 0 through its second slot; 9 belongs to the other side.
    // Numbers not listed get absent records.
    Missions({{0, 1, -1, -1, -1}, {1, 1, 0, -1, -1}, {2, 1, 1, -1, -1}, {3, 1, 25, -1, -1},
              {4, 1, -5, -1, -1}, {6, 1, -1, 0, -1}, {9, 2, -1, -1, -1}, {8, 1, 1, -1, -1}});
  }
  // Queued messages go first, while the services they may call are still set. The text archive is
  // released after the base fixture has closed down, and the folder is removed last, once the
  // profiles are freed and the base folder no longer points to it.
  void TearDown() override {
    F::ClearMessages();
    F::services = {};
    F::currentKind = F::previousKind = -1;
    F::campaignSide = -1;
    F::returnToCampaign = 0;
    FadeQuad::Global().fading = false;
    CM::setGameDifficulty = nullptr;
    MissionStoryScreen::missionNumber = nullptr;
    CreditsScreen::SetMode(-1);
    StoryVoice::Reset();
    FrontEndFixture::TearDown();
    text_.reset();
    Database::Instance().Clear();
    ProfileManager::FreeAllProfiles();
    platform::SetBaseFolder("");
    fs::remove_all(root_);
  }

  // The interface table's mission titles (kCampaignTitleBase + mission), the
  // screens' own tables and the credits' titles.
  void Texts() {
    kit::QvxWriter w;
    // Pads with absent entries until the wanted number is next. This works for rising numbers
    // only: a call with a number already passed would pad nothing and put its table at the end.
    auto at = [&w](uint32_t entry, const std::vector<kit::TextTableEntry>& texts) {
      while (w.Count() < entry) w.AddAbsent();
      w.Add(u"", u"t.txt", kit::BuildTextTable(texts), true);
    };
    at(5, kit::DemoCreditsTitleTexts());
    std::vector<kit::TextTableEntry> interface;
    for (uint32_t m = 0; m < 21; ++m) {
      // Mission numbers become letters: 0 is A, 9 is J and 20 is U.
      const std::u16string n(1, char16_t(u'A' + m));
      interface.push_back({kCampaignTitleBase + m, u"Title " + n});
      interface.push_back({kCampaignTitleBase + 50 + m, u"Words of " + n});
    }
    at(23, interface);
    at(kit::kDemoCampaignTextTable, kit::DemoCampaignTexts());
    at(kit::kDemoCreditsTextTable, credits_);
    // A test that changes credits_ calls Texts again, so the cache is freed and set up anew over
    // the new archive. The archive is kept in a member because the cache works from its handle.
    text_ = std::make_unique<KitArchiveFile>(w);
    Z_TextTable::FreeCache();
    Z_TextTable::PreparePool();
    Z_TextTable::InitCache(uint32_t(w.Count()), text_->Handle());
  }
  // Missions with their side and prerequisites; text records 2m and 2m + 1
  // name the title and the description; dialogue line m is {bank 3, key m}.
  void Missions(const std::vector<CampaignMissionRow>& rows) {
    // Builds all three tables from scratch, so a test can call this again to replace the missions
    // set up by the fixture.
    kit::KitDatabase db;
    for (uint32_t m = 0; m < 21; ++m) {
      // Two text records per mission keep the numbering simple: mission 4 has its title in record
      // 8 and its description in record 9.
      db.Add<73>().value1 = DatabaseValue::FromInt(int32_t(kCampaignTitleBase + m));
      db.Add<73>().value1 = DatabaseValue::FromInt(int32_t(kCampaignTitleBase + 50 + m));
      auto& line = db.Add<9>();
      line.field1 = 3;
      line.field2 = int32_t(m);
    }
    for (int32_t m = 0; m < 21; ++m) {
      const CampaignMissionRow* row = nullptr;
      for (const CampaignMissionRow& r : rows)
        if (r.mission == m) row = &r;
      if (!row) {
        // An absent record still takes up a number, which keeps the record number equal to the
        // mission number for those that follow.
        db.AddAbsent<108>();
        continue;
      }
      auto& r = db.Add<108>();
      r.levelPath = (u"Level" + std::u16string(1, char16_t(u'A' + m)) + u".ksv").c_str();
      r.scriptPath = (u"Script" + std::u16string(1, char16_t(u'A' + m)) + u".dll").c_str();
      r.side = row->side;
      r.titleTextRecord = 2 * m;
      // The story after a battle and the map's description share one text, and below they share
      // one dialogue line too.
      r.descriptionTextRecord = r.storyTextRecord = 2 * m + 1;
      r.storyDialogue = r.narration = m;
      r.prerequisites[0] = row->p0;
      r.prerequisites[1] = row->p1;
      r.prerequisites[2] = row->p2;
    }
    for (int table : {73, 9, 108}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      // A failed ASSERT leaves this helper but not the test that called it, so later checks in
      // that test would still run.
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size())) << table;
    }
  }
  // Opens a screen as if nothing had been shown before. Old messages, the screen stack and both
  // kinds are cleared first; then the fade is switched off by hand, because waiting messages are
  // held back while it runs, and both queues are worked through.
  void ShowKind(int32_t kind) {
    F::ClearMessages();
    UIManager::ClearScreenStack();
    F::currentKind = F::previousKind = -1;
    F::GoTo(kind);
    FadeQuad::Global().fading = false;
    F::ProcessScreenMessages(F::kWaiting);
    F::ProcessScreenMessages(F::kImmediate);
  }
  // The side is set before the screen opens, as the map takes it from the flow. The result can be
  // null after a failed check, so callers that must not go on assert it themselves.
  CM* ShowMap(int32_t side) {
    F::campaignSide = side;
    ShowKind(F::kCampaignMap);
    CM* map = CM::Instance();
    EXPECT_NE(map, nullptr);
    return map;
  }
  // The pointer over a mission's button (or off every button for -1).
  void Point(int32_t m) {
    // Pixel (1, 1), in the corner, serves as the place off every button.
    int32_t x = 1, y = 1;
    if (m >= 0) {
      const kit::DemoCampaignRect r = kit::DemoCampaignControlRect(kit::kDemoCampaignMapScreen, CM::kButtons[m]);
      Pixel(r.x + r.width / 2, r.y + r.height / 2, x, y);
    }
    UIManager::MouseMove(x, y, 0);
  }
  // Calls the map's handler directly, without hit testing, so a refused click is the map's own
  // decision and does not depend on where the pointer is.
  void ClickMission(CM* map, int32_t m) {
    map->OnControlEvent(kEventButtonClicked, map->GetControlById(CM::kButtons[m]), 0);
  }
  // Copies the wrapped lines as they are laid out, so the result can hold more entries than the
  // text has paragraphs.
  static std::vector<std::u16string> Lines(const UILabel* label) {
    std::vector<std::u16string> out;
    for (auto* l = label->lines.Head(); l; l = l->next)
      out.emplace_back(l->value.text.GetWide(), size_t(l->value.text.GetLength()));
    return out;
  }
  // Positions are fractions of the screen height; multiplying by this turns an offset into pixels.
  static float RenderHeight() {
    int w = 0, h = 0;
    Z_Rasterizer::GetScreenSize(w, h);
    return float(h);
  }

  fs::path root_;
  PlayerProfile* profile_ = nullptr;
  std::unique_ptr<KitArchiveFile> text_;
  // Set before SetUp runs, so Texts has the demo credits unless a test replaces them and calls it
  // again.
  std::vector<kit::TextTableEntry> credits_ = kit::DemoCreditsTexts();
};

TEST_F(CampaignScreensTest, MissionStatesFollowPrerequisitesSideAndProgress) {
  const struct {
    std::vector<int32_t> done;
    int32_t side;
    // 0 is available, 1 completed, 2 coming next and 3 hidden. With mission 0 done, its own column
    // turns to 1, missions 1 and 6 open with 0, and 2 and 8 move from hidden to 2 because their
    // prerequisite is now available.
    int32_t want[10];  // missions 0, 1, 2, 3, 4, 5, 6, 8, 9, 20
  } cases[] = {
      // No prerequisites: available; one step: coming next; two steps, 25,
      // -5 and a missing record: hidden; the other side never shows.
      {{}, 0, {0, 2, 3, 3, 3, 3, 2, 3, 3, 3}},
      {{0}, 0, {1, 0, 2, 3, 3, 3, 0, 2, 3, 3}},
      {{0, 1}, 0, {1, 1, 0, 3, 3, 3, 0, 0, 3, 3}},
      // No side chosen shows the good side.
      {{}, -1, {0, 2, 3, 3, 3, 3, 2, 3, 3, 3}},
      {{}, 1, {3, 3, 3, 3, 3, 3, 3, 3, 0, 3}},
  };
  // The columns of want are not mission numbers: column 7 is mission 8 and column 9 is mission 20.
  const int32_t missions[10] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 20};
  for (const auto& c : cases) {
    profile_->ResetProgress();
    for (int32_t d : c.done) profile_->missionBits.Set(uint32_t(d), true);
    // The map is opened again for each case, so the states come from the bits just set.
    CM* map = ShowMap(c.side);
    ASSERT_NE(map, nullptr);
    for (int i = 0; i < 10; ++i) {
      const int32_t m = missions[i];
      EXPECT_EQ(map->StateOf(m), c.want[i]) << "mission " << m << " side " << c.side << " done " << c.done.size();
      UIWidget* b = map->GetControlById(CM::kButtons[m]);
      EXPECT_EQ(b->hidden, c.want[i] == CM::kHidden) << m;
      EXPECT_EQ(b->disabled, c.want[i] == CM::kHidden) << m;
    }
  }
  // Completed looks grey with its face; available white.
  profile_->missionBits.Set(0, true);
  CM* map = ShowMap(0);
  auto* done = static_cast<UILabel*>(map->GetControlById(CM::kButtons[0]));
  auto* open = static_cast<UILabel*>(map->GetControlById(CM::kButtons[1]));
  EXPECT_EQ(done->imageIndex, CM::kGoodFaces[1]);
  EXPECT_EQ(open->imageIndex, CM::kGoodFaces[0]);
  // Half of 255 is not a whole number, so either way of rounding is accepted.
  EXPECT_NEAR(done->color.Red(), 128, 1);
  EXPECT_EQ(open->color.Red(), 255);
}

// The results window's place for a campaign battle: the mission's title.
TEST_F(CampaignScreensTest, AMissionsTitleIsItsRecordsTitleText) {
  Z_String title;
  EXPECT_TRUE(CM::MissionTitle(9, title));
  EXPECT_STREQ(title.GetNarrow(), "Title J");
  // Mission 5 has an absent record, and -1 and 21 lie just outside the 21 records. On the first
  // pass title still holds "Title J", so the empty check shows that a failed lookup clears the
  // caller's string.
  for (int32_t m : {5, -1, 21}) {
    EXPECT_FALSE(CM::MissionTitle(m, title)) << m;
    EXPECT_TRUE(title.IsEmpty()) << m;
  }
}

TEST_F(CampaignScreensTest, OverlaysFollowTheProgressBits) {
  const struct {
    int32_t side;
    std::vector<int32_t> bits;
    // Overlay 0 shows for side 0 and overlay 4 for side 1 without any progress. Bit 16 is set in
    // both of the last two rows, yet overlays 5 and 6 show in the last one only, so that bit alone
    // does not bring them up.
    bool shown[7];
  } cases[] = {{0, {}, {true, false, false, false, false, false, false}},
               {0, {5, 1}, {true, true, true, false, false, false, false}},
               {1, {}, {false, false, false, false, true, false, false}},
               {1, {10, 16}, {false, false, false, true, true, false, false}},
               {1, {15, 16, 17}, {false, false, false, false, true, true, true}}};
  for (const auto& c : cases) {
    profile_->ResetProgress();
    for (int32_t b : c.bits) profile_->missionBits.Set(uint32_t(b), true);
    CM* map = ShowMap(c.side);
    // The overlays are read after an update, not straight after the screen opens.
    map->Update(gCampaignNow);
    for (int o = 0; o < 7; ++o)
      EXPECT_EQ(!map->GetControlById(CM::kOverlays[o])->hidden, c.shown[o]) << "overlay " << o << " side " << c.side;
  }
}

TEST_F(CampaignScreensTest, ResetYesEmptiesAndSavesAtOnceNoChangesNothing) {
  profile_->missionBits.Set(0, true);
  profile_->missionBits.Set(1, true);
  CM* map = ShowMap(0);
  // Answering no comes first, while there is still progress that it could wrongly remove.
  CM::ResetNo(0);
  EXPECT_TRUE(profile_->IsProgressBitSet(0));
  EXPECT_EQ(map->StateOf(0), CM::kCompleted);
  CM::ResetYes(0);
  EXPECT_FALSE(profile_->IsProgressBitSet(0));
  EXPECT_FALSE(profile_->IsProgressBitSet(1));
  // A changed mark of 0 means that nothing is left to save.
  EXPECT_EQ(profile_->changed, 0) << "saved at once";
  EXPECT_FALSE(fs::is_empty(root_ / "PlayerProfiles")) << "the profile's file";
  // The same map object is asked without being opened again, so the reset must also have refreshed
  // the states on show.
  EXPECT_EQ(map->StateOf(0), CM::kAvailable);
  EXPECT_EQ(map->StateOf(1), CM::kComingNext);
}

TEST_F(CampaignScreensTest, HoverNamesTheMissionPlaysItsNarrationLaterAndScrollsInWholePixels) {
  CM* map = ShowMap(0);
  map->Update(gCampaignNow);
  Point(0);
  // The hit test goes through the real pointer path here, which is why the point is computed from
  // the button's rectangle.
  ASSERT_EQ(map->Hovered(), 0);
  EXPECT_STREQ(static_cast<UILabel*>(map->GetControlById(CM::kTitle))->text.GetNarrow(), "Title A");
  EXPECT_EQ(map->PendingLine(), 0);
  // The narration waits 2000 ms.
  map->Update(gCampaignNow + 2000);
  // At exactly 2000 ms the line is still waiting; it plays on the first update later than that.
  EXPECT_TRUE(gCampaignVoice.plays.empty());
  map->Update(gCampaignNow + 2001);
  ASSERT_EQ(gCampaignVoice.plays.size(), 1u);
  EXPECT_EQ(gCampaignVoice.plays[0], std::make_pair(3, 0u));
  EXPECT_EQ(map->HeldBank(), 3);
  // Leaving stops it and gives the bank back once.
  Point(-1);
  EXPECT_EQ(map->Hovered(), -1);
  EXPECT_EQ(map->HeldBank(), -1);
  // The whole list is compared, so a second unload of the same bank would fail here.
  EXPECT_EQ(gCampaignVoice.unloads, std::vector<int32_t>{3});
  EXPECT_GT(gCampaignVoice.disables, 0);
  // With no mission under the pointer there is nothing left to scroll, which counts as finished.
  EXPECT_TRUE(map->DescriptionFinished());
  // Hiding gives back nothing more.
  map->OnHide();
  EXPECT_EQ(gCampaignVoice.unloads.size(), 1u);
}

TEST_F(CampaignScreensTest, TheDescriptionMovesInWholePixelsFadesAtTheEdgesAndRestarts) {
  CM* map = ShowMap(0);
  const float H = RenderHeight();
  // The next steps divide by this height.
  ASSERT_GT(H, 0.0f);
  Point(0);
  ASSERT_EQ(map->Hovered(), 0);
  const float start = map->DescriptionOffset();
  EXPECT_NEAR(start, CM::kDescriptionStart, 1e-6f);
  // Less than a pixel's worth: no move.
  const uint32_t pixelMs = uint32_t(std::ceil(1.0f / (CM::kScrollRate * H)));
  map->Update(gCampaignNow + pixelMs - 1);
  EXPECT_EQ(map->DescriptionOffset(), start);
  map->Update(gCampaignNow + pixelMs + 1);
  // The offset falls as the text moves up, so the difference is taken from the start.
  EXPECT_NEAR((start - map->DescriptionOffset()) * H, 1.0f, 1e-3f);
  // Lines fade by their distance from the window's edges.
  map->Update(gCampaignNow + 400 + pixelMs + 2);
  UILabel* d = map->DescriptionLabel();
  ASSERT_NE(d->lines.Head(), nullptr);
  for (auto* l = d->lines.Head(); l; l = l->next) {
    // Both distances are measured inside the label's window: from its top edge to the line's top,
    // and from the line's bottom to its lower edge. A line that crosses an edge gets a negative
    // distance and must be fully transparent.
    const float top = l->value.y - d->position.y, bottom = d->position.y + d->height - l->value.y - l->value.height;
    const float dist = std::min(top, bottom);
    const float want = dist <= 0.0f ? 0.0f : std::min(1.0f, dist * CM::kEdgeFactor);
    // Alpha is stored in 255 steps, so the comparison allows a few of them.
    EXPECT_NEAR(float(l->value.color.Alpha()) / 255.0f, want, 0.02f);
  }
  // Run it off the top: finished, and 100 ms later it starts again with its
  // narration asked for again.
  uint32_t t = gCampaignNow + 400;
  // The count limits the loop to 1,000,000 ms of simulated time, so a text that never ends fails
  // the test instead of hanging it. As t is raised inside the call, it ends as the time of the
  // update that finished the text.
  for (int i = 0; i < 20000 && !map->DescriptionFinished(); ++i) map->Update(t += 50);
  ASSERT_TRUE(map->DescriptionFinished());
  const uint32_t done = t;
  map->Update(done + 99);
  EXPECT_TRUE(map->DescriptionFinished());
  map->Update(done + 100);
  EXPECT_FALSE(map->DescriptionFinished());
  EXPECT_NEAR(map->DescriptionOffset(), CM::kDescriptionStart, 1e-6f);
  EXPECT_EQ(map->PendingLine(), 0);
}

TEST_F(CampaignScreensTest, AComingNextMissionListsWhatIsMissingAndDoesNotStart) {
  CM* map = ShowMap(0);
  ASSERT_EQ(map->StateOf(1), CM::kComingNext);
  Point(1);
  ASSERT_EQ(map->Hovered(), 1);
  // The description window is reused for the list: a heading first, then the titles of
  // prerequisites not yet won. Mission 1 needs mission 0, so the last line is "Title A".
  const std::vector<std::u16string> lines = Lines(map->DescriptionLabel());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), u"Win these first:");
  EXPECT_EQ(lines.back(), u"Title A");
  EXPECT_EQ(map->PendingLine(), -1) << "no narration";
  ClickMission(map, 1);
  // Neither a selection nor a queued step may remain, or a later round of messages could still
  // start the mission.
  EXPECT_EQ(map->Selected(), -1);
  EXPECT_EQ(F::QueuedCount(), 0u);
}

TEST_F(CampaignScreensTest, AClickStoresTheDifficultyAndStartsOnceAfterTheFade) {
  profile_->SetCampaignDifficulty(2);
  CM* map = ShowMap(0);
  auto* drop = static_cast<UIDropDownList*>(map->GetControlById(CM::kDifficulty));
  // The list opens on the profile's difficulty; it is then changed, so that the stored value can
  // be told apart from the old one.
  EXPECT_EQ(drop->FirstSelected(), 2);
  drop->SetSelection(3);
  ClickMission(map, 0);
  ClickMission(map, 0);  // during the fade: ignored
  // A single entry proves that the second click did not set the difficulty again.
  EXPECT_EQ(gCampaignDifficulties, std::vector<int32_t>{3});
  EXPECT_EQ(profile_->CampaignDifficulty(), 3);
  EXPECT_EQ(map->Selected(), 0);
  // The fade is still running, so this round must leave the start in the queue.
  F::ProcessScreenMessages(F::kWaiting);
  EXPECT_TRUE(gCampaignStarts.empty()) << "not before the fade ends";
  FadeQuad::Global().fading = false;
  F::ProcessScreenMessages(F::kWaiting);
  // A further round with the fade over would show a second start if the ignored click had queued
  // one.
  F::ProcessScreenMessages(F::kWaiting);
  ASSERT_EQ(gCampaignStarts.size(), 1u);
  EXPECT_EQ(gCampaignStarts[0].level, "LevelA.ksv");
  EXPECT_EQ(gCampaignStarts[0].script, "ScriptA.dll");
  // This is the side in the mission's record, 1, and not the campaign side that the map was opened
  // with, 0.
  EXPECT_EQ(gCampaignStarts[0].side, 1);
  // Without a selection the profile's difficulty serves.
  CM* again = ShowMap(0);
  // -1 clears the selection. The profile holds 3 from the first click, so 3 is what must come
  // back.
  static_cast<UIDropDownList*>(again->GetControlById(CM::kDifficulty))->SetSelection(-1);
  ClickMission(again, 0);
  EXPECT_EQ(gCampaignDifficulties.back(), 3);
}

// ---- the story ----

class MissionStoryTest : public CampaignScreensTest {
 protected:
  // The mission and the line's length are set before the screen opens, because it reads both while
  // opening. The voice log is not cleared here, so tests that count calls more than once reset it
  // themselves.
  MissionStoryScreen* Show(int32_t mission, uint32_t lineMs) {
    gCampaignMission = mission;
    gCampaignVoice.lineMs = lineMs;
    ShowKind(F::kMissionStory);
    return MissionStoryScreen::Instance();
  }
};

TEST_F(MissionStoryTest, NoStoryGoesStraightToTheBattlesEnd) {
  // No mission at all, numbers past the last record, and mission 5, whose record is absent.
  for (int32_t mission : {-1, 21, 22, 23, 24, 25, 5}) {
    gCampaignStates.clear();
    F::returnToCampaign = 0;
    MissionStoryScreen* s = Show(mission, 1000);
    ASSERT_NE(s, nullptr);
    // Gives a step that was queued while the screen opened its turn, without waiting for a fade.
    F::ProcessScreenMessages(F::kImmediate);
    EXPECT_EQ(gCampaignStates, std::vector<int32_t>{MissionStoryScreen::kBattleEndState}) << mission;
    EXPECT_EQ(F::returnToCampaign, 1) << mission;
    EXPECT_NE(UIManager::GetTopScreen(), s) << mission;
  }
}

TEST_F(MissionStoryTest, TheTextReachesItsEndExactlyWhenTheNarrationEnds) {
  MissionStoryScreen* s = Show(0, 4000);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Duration(), 4000u);
  EXPECT_EQ(gCampaignVoice.loads, std::vector<int32_t>{3});
  // The bank is given back while the screen opens, before any update has run and with the whole
  // line still to play.
  EXPECT_EQ(gCampaignVoice.unloads, std::vector<int32_t>{3});
  EXPECT_EQ(s->Offset(), s->StartOffset());
  const float H = RenderHeight();
  // The start is already rounded to a whole pixel, so the first step does not begin from a
  // fraction.
  EXPECT_NEAR(s->StartOffset() * H, std::round(s->StartOffset() * H), 1e-3f);
  s->Update(gCampaignNow + 2000);
  // Halfway through the line the text is halfway between start and end. The tolerance of one and a
  // half pixels covers rounding to a whole pixel in either direction.
  EXPECT_NEAR(s->Offset(), std::round((s->StartOffset() + s->EndOffset()) / 2 * H) / H, 1.5f / H);
  s->Update(gCampaignNow + 4000);
  EXPECT_EQ(s->Offset(), s->EndOffset());
  // The text arrives at 4000 ms, but the end counts as reached only after that time has passed,
  // and the screen finishes on the update after that.
  EXPECT_FALSE(s->ReachedEnd());
  s->Update(gCampaignNow + 4001);
  EXPECT_TRUE(s->ReachedEnd());
  EXPECT_FALSE(s->Finished());
  s->Update(gCampaignNow + 4002);
  EXPECT_TRUE(s->Finished());
}

TEST_F(MissionStoryTest, ANarrationOfNoLengthEndsAtTheNextUpdate) {
  for (bool fail : {false, true}) {
    gCampaignVoice.fail = fail;
    // The length is 0 in both passes; the second also makes play fail, and the screen must end the
    // same way.
    MissionStoryScreen* s = Show(0, 0);
    s->Update(gCampaignNow + 1);
    EXPECT_TRUE(s->ReachedEnd());
    // Progress is elapsed time over duration, and a duration of 0 must not turn the offset into
    // NaN.
    EXPECT_FALSE(std::isnan(s->Offset()));
    s->Update(gCampaignNow + 2);
    EXPECT_TRUE(s->Finished()) << fail;
  }
}

TEST_F(MissionStoryTest, AClickSpaceEnterAndEscapeFinishItOnceOtherCharactersDoNot) {
  const std::function<void(MissionStoryScreen*)> inputs[] = {
      [](MissionStoryScreen* s) { s->OnLButtonDown(0.5f, 0.5f, 0); },
      [](MissionStoryScreen* s) { s->OnChar(u' '); },
      [](MissionStoryScreen* s) { s->OnKeyEnter(0); },
      [](MissionStoryScreen* s) { s->OnKeyEscape(0); }};
  int i = 0;
  for (const auto& input : inputs) {
    // Ten seconds of narration, so the screen cannot end on its own before the input.
    MissionStoryScreen* s = Show(0, 10000);
    s->OnChar(u'a');
    // Enter has its own handler, so the carriage return that comes as a character must not finish
    // the story.
    s->OnChar(u'\r');
    EXPECT_FALSE(s->Finished()) << i;
    // Opening the screen may already have touched the sounds; counting starts from here.
    gCampaignVoice.disables = 0;
    input(s);
    // The repeated input and the click after it arrive when the story is already finished and must
    // add neither a second step nor a second call for the sounds.
    input(s);
    s->OnLButtonDown(0.5f, 0.5f, 0);
    EXPECT_TRUE(s->Finished()) << i;
    EXPECT_EQ(gCampaignVoice.disables, 1) << "the sounds come back once " << i;
    EXPECT_EQ(F::QueuedCount(), 1u) << "one step queued " << i;
    gCampaignStates.clear();
    FadeQuad::Global().fading = false;
    F::ProcessScreenMessages(F::kWaiting);
    EXPECT_EQ(gCampaignStates, std::vector<int32_t>{MissionStoryScreen::kBattleEndState}) << i;
    ++i;
  }
}

TEST_F(MissionStoryTest, TheLastMissionsSetTheirEndingFlagSaveAndRollTheCredits) {
  // Replaces the fixture's missions: 8 keeps its side but loses its prerequisite, and 18 is added
  // for the other side.
  Missions({{8, 1, -1, -1, -1}, {18, 2, -1, -1, -1}});
  const struct {
    int32_t mission, flag, mode;
  } cases[] = {{8, PlayerProfile::kGoodCampaignEnded, 1}, {18, PlayerProfile::kEvilCampaignEnded, 2}};
  for (const auto& c : cases) {
    // Both flags start from 0 in each pass, or the second pass would still see the flag set by the
    // first.
    profile_->unlocks[0] = profile_->unlocks[1] = 0;
    MissionStoryScreen* s = Show(c.mission, 10000);
    s->Finish();
    gCampaignStates.clear();
    FadeQuad::Global().fading = false;
    F::ProcessScreenMessages(F::kWaiting);
    EXPECT_EQ(profile_->unlocks[c.flag], 1) << c.mission;
    // The two flags are 0 and 1, so 1 - flag is the other side's.
    EXPECT_EQ(profile_->unlocks[1 - c.flag], 0) << c.mission;
    EXPECT_EQ(profile_->changed, 0) << "saved";
    // The state change to the battle's end is left to the credits, which send it when they close.
    EXPECT_TRUE(gCampaignStates.empty()) << "the credits come first";
    EXPECT_EQ(F::CurrentKind(), F::kCredits);
    EXPECT_EQ(CreditsScreen::Mode(), c.mode);
    EXPECT_EQ(F::returnToCampaign, 1);
  }
}

// ---- the credits ----

TEST_F(CampaignScreensTest, CreditLinesAreHeadingsLogosOrBody) {
  // The title tag counts in any letter case and anywhere in the line, and is cut out of the text.
  // It also wins over a logo: with both tags the line is a heading and the logo's tag stays as
  // plain words. Body text has kind -1.
  const struct {
    const char16_t* line;
    int32_t kind;
    // Null where the text is not checked, as for the logo lines.
    const char16_t* text;
  } cases[] = {{u"<TITLE>Word", 0, u"Word"},
               {u"<title>Word", 0, u"Word"},
               {u"Made by <TITLE>us", 0, u"Made by us"},
               {u"<Pendra Logo><TITLE>", 0, u"<Pendra Logo>"},
               {u"<Pendra Logo> <Zorvik Logo>", 1, nullptr},
               {u"<kdx logo>", 4, nullptr},
               {u"Plain words", -1, u"Plain words"}};
  for (const auto& c : cases) {
    std::u16string text;
    EXPECT_EQ(CreditsScreen::Classify(c.line, text), c.kind);
    if (c.text) {
      EXPECT_EQ(text, c.text);
    }
  }
}

TEST_F(CampaignScreensTest, CreditsLayOutTheirTableAndScrollInWholePixels) {
  credits_ = {{1, u"<TITLE>Word"}, {2, u"Body"}, {3, u""}, {4, u"<Zorvik Logo>"}, {5, u"End"}};
  // SetUp already built the archive from the demo credits, so it has to be built again for the new
  // lines.
  Texts();
  CreditsScreen::SetMode(0);
  ShowKind(F::kCredits);
  CreditsScreen* c = CreditsScreen::Instance();
  ASSERT_NE(c, nullptr);
  // The empty third line counts as an item too, so it keeps its place in the layout.
  ASSERT_EQ(c->Items().size(), 5u);
  EXPECT_TRUE(c->Items()[0].heading);
  EXPECT_EQ(std::u16string(c->Items()[0].text.text.GetWide()), u"Word");
  EXPECT_FLOAT_EQ(c->Items()[0].text.height, CreditsScreen::kHeadingSize);
  EXPECT_EQ(c->Items()[0].text.color.argb, CreditsScreen::kHeadingColour);
  EXPECT_NE(c->Items()[3].picture, nullptr);
  EXPECT_EQ(c->Items()[3].logo, 0);
  // Offsets add up from the top: the second line starts after the height of the heading and one
  // gap.
  EXPECT_FLOAT_EQ(c->Items()[1].offset, CreditsScreen::kHeadingSize + CreditsScreen::kLineGap);
  EXPECT_EQ(c->State(), CreditsScreen::kScrolling);
  EXPECT_EQ(c->Music().size(), 1u);
  EXPECT_EQ(c->Music()[0].record, CreditsScreen::kOptionsMusicRecord);

  const float H = RenderHeight();
  ASSERT_GT(H, 0.0f);
  // The first update starts the clock; less than a pixel's worth does not move.
  c->Update(gCampaignNow);
  // Rounded down here, so one millisecond less stays short of a pixel and one more is enough to
  // complete it.
  const uint32_t pixelMs = uint32_t(1.0f / (CreditsScreen::kScrollRate * H));
  c->Update(gCampaignNow + pixelMs - 1);
  EXPECT_EQ(c->ScrollOffset(), 0.0f);
  c->Update(gCampaignNow + pixelMs + 1);
  // The offset goes negative as the credits move up, hence the sign.
  EXPECT_NEAR(-c->ScrollOffset() * H, 1.0f, 1e-3f);
  // Off the top: ended; 3000 ms later from the start again.
  uint32_t t = gCampaignNow + pixelMs + 1;
  // At 20 ms a step the limit is 2,000,000 ms of simulated time, enough to fail instead of looping
  // forever.
  for (int i = 0; i < 100000 && !c->Ended(); ++i) c->Update(t += 20);
  ASSERT_TRUE(c->Ended());
  c->Update(t + 2999);
  EXPECT_TRUE(c->Ended());
  // The restart comes at exactly 3000 ms after the end, with the offset back at 0.
  c->Update(t + 3000);
  EXPECT_FALSE(c->Ended());
  EXPECT_EQ(c->ScrollOffset(), 0.0f);
}

TEST_F(CampaignScreensTest, AnEndingRollsAfterItsTitlesWithItsSidesLineAndClosesToTheBattlesEnd) {
  CreditsScreen::SetMode(1);
  ShowKind(F::kCredits);
  CreditsScreen* c = CreditsScreen::Instance();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->State(), CreditsScreen::kTitlesIn);
  uint32_t t = gCampaignNow;
  // The first update starts the clock, so the times below count from it.
  c->Update(t);
  // Each phase ends on the first update later than its length, and the next one counts from that
  // update. The titles come in for 1000 ms and change at 1001; they stand for 3000, so 4001 is
  // still state 2 and 4002 is state 3; they leave for 1000, so 5002 is still 3 and scrolling
  // starts at 5003.
  const struct {
    uint32_t at;
    int32_t state;
  } steps[] = {{1000, 1}, {1001, 2}, {4001, 2}, {4002, 3}, {5002, 3}, {5003, 0}};
  for (const auto& s : steps) {
    c->Update(gCampaignNow + s.at);
    EXPECT_EQ(c->State(), s.state) << s.at;
  }
  ASSERT_EQ(gCampaignVoice.plays.size(), 1u);
  // The double logs the bank and the line, so 6000 is the line's number and not a length.
  EXPECT_EQ(gCampaignVoice.plays[0], std::make_pair(int32_t(CreditsScreen::kGoodEndingBank), 6000u));
  // Escape: a fade, then the battle's end.
  c->OnKeyEscape(0);
  // The second Escape comes while the screen is closing; the single state below shows that it
  // queued nothing more.
  c->OnKeyEscape(0);
  EXPECT_TRUE(c->Closing());
  FadeQuad::Global().fading = false;
  F::ProcessScreenMessages(F::kWaiting);
  EXPECT_EQ(gCampaignStates, std::vector<int32_t>{MissionStoryScreen::kBattleEndState});
  // From the options: back to the options frame.
  CreditsScreen::SetMode(0);
  ShowKind(F::kCredits);
  gCampaignStates.clear();
  CreditsScreen::Instance()->OnKeyEscape(0);
  FadeQuad::Global().fading = false;
  F::ProcessScreenMessages(F::kWaiting);
  // A second round, so that a step queued by the first one also runs before the check.
  F::ProcessScreenMessages(F::kWaiting);
  EXPECT_TRUE(gCampaignStates.empty());
  // The options frame, which opens on its first page.
  EXPECT_TRUE(UIManager::IsScreenShown(ScreenManager::PeekScreen(CreditsScreen::kOptionsKind)));
}

TEST_F(CampaignScreensTest, TheEndingMusicIsTheSidesLinkedThemesInOrder) {
  kit::KitDatabase db;
  // Links: 0 absent; 1 side 1 order 5; 2 side 1 order 1; 3 side 2.
  db.AddAbsent<66>();
  // The absent record took number 0, so these become records 1, 2 and 3.
  const int32_t links[][2] = {{1, 5}, {1, 1}, {2, 0}};
  for (const auto& l : links) {
    auto& r = db.Add<66>();
    r.value1 = DatabaseValue::FromInt(l[0]);
    r.value2 = DatabaseValue::FromInt(l[1]);
  }
  // Theme 0 uses link 1, theme 2 link 2 and theme 3 link 3. Theme 1 has no link, theme 4 points to
  // the absent record and theme 5 to one past the end, and these three must be left out.
  const int32_t themeLinks[] = {1, -1, 2, 3, 0, 99};
  for (int32_t link : themeLinks) db.Add<8>().linkRecord = link;
  for (int table : {66, 8}) {
    const std::vector<uint8_t> bytes = db.TableBytes(table);
    ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size()));
  }
  const auto good = CreditsScreen::MusicList(1);
  ASSERT_EQ(good.size(), 2u);
  // Theme 2 has order 1 and theme 0 has order 5, so the list follows the link's order and not the
  // themes' own numbers.
  EXPECT_EQ(good[0].record, 2);
  EXPECT_EQ(good[1].record, 0);
  const auto evil = CreditsScreen::MusicList(2);
  ASSERT_EQ(evil.size(), 1u);
  EXPECT_EQ(evil[0].record, 3);
}

}  // namespace
