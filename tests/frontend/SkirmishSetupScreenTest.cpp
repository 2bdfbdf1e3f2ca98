// The skirmish setup over the demo content's definition, stand-in maps and
// the demo's computer-player profiles: Start's availability, opening rows,
// colours, the row count of a level, the timed game, tournament and
// handicaps, the type list, the any-of-difficulty draw, the last level, and
// the setup Start hands the game.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/Z_Random.h"
#include "foundation/Z_String.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/LevelList.h"
#include "frontend/LocalGameSetup.h"
#include "frontend/SkirmishSetupScreen.h"
#include "platform/BaseFolder.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "scene/SynchronisedRandoms.h"
#include "tests/frontend/FrontEndFixture.h"
#include "tools/kit/KitAIProfile.h"
#include "ui/FadeQuad.h"
#include "ui/UICheckBox.h"
#include "ui/UIDropDownList.h"
#include "ui/UIManager.h"
#include "ui/UITextList.h"
#include "ui/UITextListItem.h"

namespace {

namespace fs = std::filesystem;
using F = FrontEndFlow;
using SK = SkirmishSetupScreen;

// Tests the skirmish setup from the player's choices to the setup that would start a battle. Map
// registers a header here and writes a tiny file that points back at it, so the level list can be
// filled without real levels. The tests then work the screen's controls through Pick and Check and
// read either the controls or the result of BuildSetup. StartGame goes one step further and ends
// in gStarted, which the callbacks installed by SetUp fill in. Maps, reader and callbacks are
// shared state, so they must be in place before GoTo(44) opens the screen.
std::vector<LevelHeader> gSkirmishMaps;
// Accepts a file of at least four bytes that begins with "MAP" and takes the fourth byte as an
// index. "MAP" followed by byte 2 gives the third registered header; an index past the end is
// refused rather than read.
bool SkirmishMapReader(const uint8_t* data, uint64_t size, LevelHeader& out) {
  if (size < 4 || data[0] != 'M' || data[1] != 'A' || data[2] != 'P' || data[3] >= gSkirmishMaps.size()) return false;
  out = gSkirmishMaps[data[3]];
  return true;
}

struct SkirmishStarted {
  int count = 0;
  LocalGameSetup setup;
  std::vector<int32_t> states;
};
SkirmishStarted gStarted;

class SkirmishSetupScreenTest : public FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    char name[] = "/tmp/vorns-skirmish-XXXXXX";
    root_ = mkdtemp(name);
    platform::SetBaseFolder(root_.string() + "/");
    // The folder must exist before Map is called, since an ofstream creates a file but not its
    // parent folder.
    fs::create_directories(root_ / "Levels");
    std::string error;
    ASSERT_TRUE(kit::WriteDemoAIProfiles(root_.string(), error)) << error;
    gSkirmishMaps.clear();
    // Two players on every type; four players not in the timed game; eight
    // on the timed game only.
    Map("Duel.ksv", u"Duel", 2, 0x1F);
    // Bit n stands for game type n. 0x17 sets bits 0, 1, 2 and 4, while 0x08 sets bit 3 alone, so
    // Fords and Wide have no game type in common.
    Map("Fords.ksv", u"Fords", 4, 0x17);
    Map("Wide.ksv", u"Wide", 8, 0x08);
    LevelList::Free();
    LevelList::headerReader = &SkirmishMapReader;
    PlayerProfile* p = ProfileManager::CreateProfile();
    p->info.name = u"Ann";
    // Stored sides are one above their place in the side list: the 2 here shows as entry 1 and
    // goes back to 2 in the setup. Colours have no such shift, so 3 stays 3 throughout.
    p->info.gamePrefs[0] = 2;  // evil
    p->info.gamePrefs[1] = 3;  // colour 3
    p->setup.values[0] = 1;    // game type 1
    p->setup.lastLevel = u"Fords";
    ProfileManager::SetCurrentProfile(Z_String(u"Ann"));
    gStarted = SkirmishStarted{};
    LocalGameSetup::apply = [](const LocalGameSetup& s) {
      ++gStarted.count;
      gStarted.setup = s;
      return true;
    };
    F::services = {};
    F::services.setApplicationState = [](int32_t state) { gStarted.states.push_back(state); };
    F::currentKind = F::previousKind = -1;
    F::GoTo(44);
    screen_ = SK::Instance();
    ASSERT_NE(screen_, nullptr);
    ASSERT_EQ(UIManager::GetTopScreen(), screen_);
    Frames();
  }
  // The fade-in ends and gives the input back.
  static void Frames() {
    for (uint32_t i = 1; i <= 4; ++i) {
      FadeQuad::Global().fading = false;
      if (UIScreen* top = UIManager::GetTopScreen()) top->Update(i * 2000);
      F::ProcessScreenMessages(F::kImmediate);
      F::ProcessScreenMessages(F::kWaiting);
    }
  }
  void TearDown() override {
    F::ClearMessages();
    F::services = {};
    F::currentKind = F::previousKind = -1;
    FadeQuad::Global().fading = false;
    LocalGameSetup::apply = nullptr;
    FrontEndFixture::TearDown();
    LevelList::Free();
    LevelList::headerReader = nullptr;
    ProfileManager::FreeAllProfiles();
    platform::SetBaseFolder("");
    fs::remove_all(root_);
  }
  void Map(const std::string& file, const char16_t* title, uint32_t players, uint16_t types) {
    LevelHeader h;
    h.name = title;
    h.maxPlayers = players;
    h.gameTypeBits = types;
    h.preview.assign(128 * 128, 0);
    gSkirmishMaps.push_back(h);
    // The index byte is the header's place after the push, so the first map writes 0 and the third
    // writes 2. Clearing gSkirmishMaps later would leave these files pointing at nothing.
    std::ofstream(root_ / "Levels" / file, std::ios::binary) << "MAP" << char(gSkirmishMaps.size() - 1);
  }
  // The player picks an entry of a drop-down and closes it.
  void Pick(UIDropDownList* d, int32_t entry) {
    ASSERT_NE(d, nullptr);
    // The selection is set first because the screen reads it when the closing event arrives; a
    // colour that is already taken is put back during that event.
    d->SetSelection(entry);
    screen_->OnControlEvent(kEventDropDownClosed, d, 0);
  }
  void Check(int32_t id, bool on) {
    auto* box = dynamic_cast<UICheckBox*>(screen_->GetControlById(id));
    ASSERT_NE(box, nullptr);
    box->checked = on;
    screen_->OnControlEvent(on ? kEventCheckBoxOn : kEventCheckBoxOff, box, 0);
  }
  std::string LevelName() const {
    Z_String s;
    screen_->Levels()->GetSelectedText(s);
    return s.GetNarrow();
  }
  bool StartEnabled() {
    // One Update runs before the button is read, so that its state follows the rows as they stand
    // now.
    screen_->Update(1000);
    return !screen_->GetControlById(SK::kStart)->disabled;
  }
  // The type list's entry of a profile by its label's start.
  int32_t EntryOf(const std::string& label) const {
    // Compares the whole label and returns its position plus one, because entry 0 of a type list
    // closes the row. "Brutal" at position 5 is therefore entry 6. A label that is not in the list
    // gives -1, which callers have to check before picking.
    const auto& types = screen_->TypeEntries();
    for (size_t i = 0; i < types.size(); ++i)
      if (std::string(types[i].label.GetNarrow()) == label) return int32_t(i) + 1;
    return -1;
  }

  fs::path root_;
  SK* screen_ = nullptr;
};

TEST_F(SkirmishSetupScreenTest, TheProfilesDefaultsAndTheTypeListOrder) {
  // The last level by name, its player count shown.
  EXPECT_EQ(LevelName(), "4 - Fords");
  EXPECT_EQ(screen_->RowCount(), 4);
  // Row 0 is the local player in the profile's colour and side.
  EXPECT_EQ(screen_->ColourList(0)->FirstSelected(), 3);
  EXPECT_EQ(screen_->SideList(0)->FirstSelected(), 1);
  EXPECT_TRUE(screen_->TypeList(0)->disabled);
  // Difficulty first, then the named profiles before "any", then the labels.
  std::vector<std::string> labels;
  for (const PlayerTypeEntry& e : screen_->TypeEntries()) labels.push_back(e.label.GetNarrow());
  ASSERT_EQ(labels.size(), 6u);
  EXPECT_EQ(labels[0], "Computer Easy (Easy)");
  EXPECT_EQ(labels[1], "Easy");
  EXPECT_EQ(labels[3], "Normal");
  EXPECT_EQ(labels[4], "Computer Hard (Brutal)");
  EXPECT_EQ(labels[5], "Brutal");
  // Row 1 holds the built-in computer player; its item data is a position.
  const int32_t builtIn = screen_->TypeList(1)->FirstSelected();
  ASSERT_GT(builtIn, 0);
  EXPECT_EQ(screen_->TypeEntries()[size_t(screen_->TypeList(1)->ItemAt(uint32_t(builtIn))->value)].profileIndex, 0);
}

TEST_F(SkirmishSetupScreenTest, StartNeedsAComputerPlayerAndOpenedRowsTakeTheFreeDefaults) {
  EXPECT_TRUE(StartEnabled());
  Pick(screen_->TypeList(1), 0);
  EXPECT_FALSE(StartEnabled()) << "every other row closed";
  // Row 2 opens: random side, no handicap, the lowest free team and colour
  // (row 0 has team 0 and colour 3).
  Pick(screen_->TypeList(2), EntryOf("Hard") > 0 ? EntryOf("Hard") : 1);
  EXPECT_TRUE(StartEnabled());
  EXPECT_EQ(screen_->SideList(2)->FirstSelected(), 2);
  EXPECT_EQ(screen_->HandicapList(2)->FirstSelected(), 0);
  EXPECT_EQ(screen_->TeamList(2)->FirstSelected(), 1);
  // Row 1 held team entry 1 and colour 0 by default. Closing it above released both, which is why
  // row 2 can take them here.
  EXPECT_EQ(screen_->AcceptedColour(2), 0);
  // Row 3 opens next to it: the next team and colour.
  Pick(screen_->TypeList(3), 1);
  EXPECT_EQ(screen_->TeamList(3)->FirstSelected(), 2);
  EXPECT_EQ(screen_->AcceptedColour(3), 1);
  // A colour another active row holds reverts; a free one is taken.
  Pick(screen_->ColourList(3), 3);
  // The list and the accepted colour are checked separately: the list must jump back to what the
  // player sees, and the accepted colour must not have moved at all.
  EXPECT_EQ(screen_->ColourList(3)->FirstSelected(), 1);
  EXPECT_EQ(screen_->AcceptedColour(3), 1);
  Pick(screen_->ColourList(3), 6);
  EXPECT_EQ(screen_->AcceptedColour(3), 6);
}

TEST_F(SkirmishSetupScreenTest, AShorterLevelHidesRowsThatStartThenLeavesOut) {
  // Both rows are opened before the level changes. Otherwise they would be empty in the setup
  // anyway and the test would prove nothing.
  Pick(screen_->TypeList(2), 1);
  Pick(screen_->TypeList(3), 1);
  // The two-player level.
  auto* levels = screen_->Levels();
  int32_t duel = -1;
  for (uint32_t i = 0; i < levels->ItemCount(); ++i) {
    Z_String s;
    levels->GetItemText(i, s);
    if (std::string(s.GetNarrow()) == "2 - Duel") duel = int32_t(i);
  }
  ASSERT_GE(duel, 0);
  // No event is sent here: changing the level list's selection is enough to bring the row count
  // down.
  levels->SetSelection(duel);
  EXPECT_EQ(screen_->RowCount(), 2);
  for (int r = 2; r < 8; ++r) EXPECT_TRUE(screen_->RowBackground(r)->hidden) << r;
  LocalGameSetup setup;
  ASSERT_TRUE(screen_->BuildSetup(setup));
  EXPECT_EQ(std::string(setup.levelPath.GetNarrow()), "Duel.ksv");
  EXPECT_EQ(setup.slots[0].occupied, 1);
  EXPECT_EQ(setup.slots[1].occupied, 1);
  for (int r = 2; r < 8; ++r) {
    EXPECT_EQ(setup.slots[r].occupied, 0) << r;
    // A left-out row is still written, as kind 2, so that the game's slot is set to empty instead
    // of keeping an earlier value.
    EXPECT_EQ(setup.slots[r].kind, 2u) << r;
    EXPECT_TRUE(setup.slots[r].write) << r;
  }
}

TEST_F(SkirmishSetupScreenTest, TheTimedGameGivesOwnTeamsAndItsTimeLimit) {
  Pick(screen_->GameType(), SK::kTimedGameType);
  // Only the eight-player level has the timed game.
  EXPECT_EQ(LevelName(), "8 - Wide");
  EXPECT_EQ(screen_->RowCount(), 8);
  EXPECT_FALSE(screen_->TimeLimit()->hidden);
  EXPECT_EQ(screen_->TeamList(0)->FirstSelected(), 0);
  EXPECT_EQ(screen_->TeamList(1)->FirstSelected(), 1);
  Pick(screen_->TeamList(1), 0);
  EXPECT_EQ(screen_->TeamList(1)->FirstSelected(), 1) << "forced back";
  const struct {
    int32_t entry;
    int16_t minutes;
  } table[] = {{-1, 30}, {2, 30}, {5, 60}, {0, 10}};
  // Entries run in steps of ten minutes from 10: entry 2 is 30 and entry 5 is 60. No selection,
  // -1, falls back to 30.
  for (const auto& row : table) {
    screen_->TimeLimit()->SetSelection(row.entry);
    LocalGameSetup setup;
    ASSERT_TRUE(screen_->BuildSetup(setup));
    EXPECT_EQ(setup.timeLimitOn, 1);
    EXPECT_EQ(setup.timeLimitMinutes, row.minutes) << row.entry;
  }
  Pick(screen_->GameType(), 0);
  EXPECT_TRUE(screen_->TimeLimit()->hidden);
  EXPECT_EQ(LevelName(), "4 - Fords") << "no level of eight on type 0: the one with the most players";
}

TEST_F(SkirmishSetupScreenTest, TournamentLocksTheOptionsAndHandicapsOffWriteZero) {
  Check(SK::kTournament, true);
  for (int32_t id : {SK::kFate, SK::kResources}) {
    auto* d = dynamic_cast<UIDropDownList*>(screen_->GetControlById(id));
    EXPECT_EQ(d->FirstSelected(), 1);
    EXPECT_TRUE(d->disabled);
  }
  Check(SK::kTournament, false);
  EXPECT_FALSE(screen_->GetControlById(SK::kFate)->disabled);
  Check(SK::kAllowHandicap, true);
  Pick(screen_->HandicapList(1), 3);
  LocalGameSetup on;
  ASSERT_TRUE(screen_->BuildSetup(on));
  EXPECT_EQ(on.slots[1].handicap, 3u);
  // Switching handicaps off resets the lists as well as the flag, so the 3 chosen above cannot
  // reach the slot.
  Check(SK::kAllowHandicap, false);
  EXPECT_EQ(screen_->HandicapList(1)->FirstSelected(), 0);
  LocalGameSetup off;
  ASSERT_TRUE(screen_->BuildSetup(off));
  EXPECT_EQ(off.slots[1].handicap, 0u);
  EXPECT_EQ(off.allowHandicap, 0);
}

TEST_F(SkirmishSetupScreenTest, AnAnyOfDifficultyEntryDrawsANamedProfileLocally) {
  const int32_t any = EntryOf("Brutal");
  ASSERT_GT(any, 0);
  Pick(screen_->TypeList(1), any);
  // Both counts are taken after the pick, so the differences below come from BuildSetup alone.
  const uint32_t localBefore = SK::LocalRandom().DrawCount();
  auto syncDraws = [] {
    uint32_t n = SynchronisedRandoms::General().DrawCount();
    for (int i = 0; i < SynchronisedRandoms::kPurposeCount; ++i) n += SynchronisedRandoms::PurposeAt(i)->DrawCount();
    return n;
  };
  const uint32_t syncBefore = syncDraws();
  LocalGameSetup setup;
  ASSERT_TRUE(screen_->BuildSetup(setup));
  EXPECT_EQ(std::string(setup.slots[1].name.GetNarrow()), "Computer Hard (Brutal)");
  EXPECT_EQ(setup.slots[1].profileIndex, 2u);
  // One local draw settles the profile. Drawing from the synchronised generators instead would
  // move them on for a choice made on this machine.
  EXPECT_EQ(SK::LocalRandom().DrawCount(), localBefore + 1);
  EXPECT_EQ(syncDraws(), syncBefore) << "the synchronised generators are left alone";
}

TEST_F(SkirmishSetupScreenTest, StartWritesEverySlotAndLeavesForTheBattle) {
  // No side chosen on row 1: random.
  screen_->SideList(1)->ClearSelection();
  screen_->StartGame();
  ASSERT_EQ(gStarted.count, 1);
  const LocalGameSetup& s = gStarted.setup;
  EXPECT_EQ(std::string(s.levelPath.GetNarrow()), "Fords.ksv");
  EXPECT_TRUE(s.scriptPath.IsEmpty());
  EXPECT_EQ(s.gameType, 1u);
  EXPECT_EQ(s.timeLimitMinutes, -1);
  EXPECT_EQ(s.difficulty, 1);
  EXPECT_TRUE(s.writeSkirmishOptions);
  EXPECT_EQ(std::string(s.slots[0].name.GetNarrow()), "Ann");
  EXPECT_EQ(s.slots[0].kind, 3u);
  // Side and team are written one above their list entries: side entry 1 becomes 2, and team
  // entries 0 and 1 become 1 and 2. The colour is written unchanged. The time limit is -1 because
  // game type 1 is not the timed game.
  EXPECT_EQ(s.slots[0].side, 2u);
  EXPECT_EQ(s.slots[0].randomSide, 0);
  EXPECT_EQ(s.slots[0].colour, 3);
  EXPECT_EQ(s.slots[0].team, 1u);
  EXPECT_EQ(s.slots[1].kind, 1u);
  EXPECT_EQ(s.slots[1].profileIndex, 0u);
  EXPECT_EQ(s.slots[1].randomSide, 1);
  EXPECT_EQ(s.slots[1].team, 2u);
  EXPECT_EQ(s.slots[1].colour, 0);
  EXPECT_EQ(s.slots[1].ready, 1);
  for (int r = 2; r < 8; ++r) EXPECT_EQ(s.slots[r].occupied, 0) << r;
  EXPECT_EQ(gStarted.states, std::vector<int32_t>{6});
}

TEST_F(SkirmishSetupScreenTest, WithoutLevelsNothingStarts) {
  // The list is freed before the folder is emptied and the screen reopened, so that the levels
  // already read do not stay on offer.
  LevelList::Free();
  fs::remove_all(root_ / "Levels");
  fs::create_directories(root_ / "Levels");
  UIManager::ClearScreenStack();
  F::GoTo(44);
  EXPECT_EQ(screen_->Levels()->ItemCount(), 0u);
  EXPECT_EQ(screen_->RowCount(), 2);
  EXPECT_FALSE(StartEnabled());
  // Called directly, past the disabled button, to show that StartGame itself refuses when there is
  // no level.
  screen_->StartGame();
  EXPECT_EQ(gStarted.count, 0);
}

}  // namespace
