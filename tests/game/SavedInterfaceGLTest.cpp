// What the scripts put into the interface, the mission log's lines and the
// clock's time limit, through a quick save and a quick load in the running
// demo battle: the objective tree, the hero slots, the countdown timer, the
// minimap markers and the log's lines come back once (not added to what the
// loaded battle's start put there); a 30-minute limit saved a minute in keeps
// its remaining time and counts down from there without a burst; before the first tick
// after the load blocks 16, 18 and 20, written again, are the bytes that were
// read; and two loads of the one file go on tick for tick alike.
//
// SavedInterfaceGame.* runs SavedInterfaceRun.* in a child test program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Z_String.h"
#include "frontend/MissionLogScreen.h"
#include "game/GameClock.h"
#include "hud/HudAlerts.h"
#include "hud/MainHud.h"
#include "hud/Objective.h"
#include "save/SaveGame.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/SavedGameChildTest.h"

namespace saved_interface_game_test {

constexpr const char* kRunFlag = "VORNS_SAVED_INTERFACE_RUN";
std::vector<std::string> g_compared;

TEST(SavedInterfaceGame, ObjectivesSlotsTimerMarkersLogAndTimeLimitComeBackWithTheQuickLoad) {
  childgame::RunInChildProgram(kRunFlag, "SavedInterfaceRun.ObjectivesSlotsTimerMarkersLogAndTimeLimit");
}

class SavedInterfaceRun : public childgame::SavedGameChildTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_SAVED_INTERFACE_DIR"))
      GTEST_SKIP() << "runs in a process of its own (SavedInterfaceGame.*)";
  }
  // Every node in tree order, with its depth.
  static std::string Tree(const MainHud& hud) {
    std::string out;
    hud.WalkObjectives(
        [](const Objective& o, int32_t depth, void* data) {
          char text[96];
          std::snprintf(text, sizeof text, "%d/%d/%d/%g,%g/%u/%u@%d ", o.textId, o.descriptionId, o.markerKind,
                        double(o.position[0]), double(o.position[1]), o.persistentUntilComplete, o.complete, depth);
          *static_cast<std::string*>(data) += text;
        },
        &out);
    return out;
  }
  static std::string Markers() {
    std::string out;
    for (const HudAlerts::Marker& m : HudAlerts::Global().scriptMarkers)
      if (m.kind != -1) out += std::to_string(m.kind) + "@" + std::to_string(int(m.at.x)) + "," + std::to_string(int(m.at.y)) + " ";
    return out;
  }
  static std::string Lines(const std::vector<Z_String>& list) {
    std::string out;
    for (const Z_String& line : list) out += std::string(line.GetNarrow()) + "|";
    return out;
  }
};

TEST_F(SavedInterfaceRun, ObjectivesSlotsTimerMarkersLogAndTimeLimit) {
  ASSERT_TRUE(StartDemoBattle());
  ASSERT_TRUE(TickFor(300));
  MainHud* hud = MainHud::Current();
  ASSERT_NE(hud, nullptr);
  GameClock& clock = GameClock::Instance();
  // A 30-minute match, shown in place of the timer.
  clock.timeLimitEnabled = 1;
  clock.timeLimitRemaining = 30 * 60000;
  hud->SetTimeLimitMode(true);
  hud->AddNewMainObjective(10, false);
  hud->AddNewChildObjective(10, 11, false);
  hud->AddNewChildObjective(10, 12, false);
  hud->AddNewChildObjective(12, 13, false);
  hud->SetObjectiveType(12, 2);
  hud->SetObjectiveLocation(12, 40.0f, 50.0f, 0.0f);
  hud->MarkObjectiveAsComplete(11);
  hud->SetHeroSlot(0, 31);
  hud->SetHeroSlot(3, 4);
  HudAlerts::Global().AddScriptMarker({20.0f, 30.0f, 0.0f}, 4);
  MissionLogScreen::AddDialogueText(Z_String(u"Ana"), Z_String(u"we hold the ford"));
  MissionLogScreen::AddHintText(Z_String(u"Build a well"));
  const uint32_t setAt = clock.gameTime;
  ASSERT_TRUE(TickFor(60000));
  // A minute on (and the part of a tick past it).
  EXPECT_EQ(clock.timeLimitRemaining, 30 * 60000 - int32_t(clock.gameTime - setAt));
  EXPECT_LE(clock.timeLimitRemaining, 29 * 60000);
  const std::string tree = Tree(*hud), markers = Markers();
  const std::string dialogue = Lines(MissionLogScreen::dialogueLines), hints = Lines(MissionLogScreen::hintTexts);
  const int32_t remaining = clock.timeLimitRemaining;
  const uint32_t speed = clock.speedIndex;

  SaveGame::KeepLoadedBytes();
  ASSERT_TRUE(SavedGameHooks::QuickSave());
  ASSERT_TRUE(Reload()) << SaveGame::LastLoadFailure();
  ASSERT_TRUE(SaveGame::HoldsLoadedBytes()) << "no tick ran after the load yet";
  hud = MainHud::Current();
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(Tree(*hud), tree);
  EXPECT_EQ(hud->HeroSlot(0), 31);
  EXPECT_EQ(hud->HeroSlot(3), 4);
  EXPECT_EQ(hud->timer.timeLimitMode, 1);
  EXPECT_EQ(Markers(), markers);
  EXPECT_EQ(Lines(MissionLogScreen::dialogueLines), dialogue);
  EXPECT_EQ(Lines(MissionLogScreen::hintTexts), hints);
  EXPECT_EQ(clock.timeLimitEnabled, 1);
  EXPECT_EQ(clock.timeLimitRemaining, remaining);
  EXPECT_EQ(clock.speedIndex, speed);
  g_compared.clear();
  SaveGame::CompareLoadedBlocks([](const char* text) { g_compared.emplace_back(text); });
  std::string lines;
  for (const std::string& l : g_compared) lines += l + "\n";
  for (const char* block : {"block 16 same\n", "block 18 same\n", "block 20 same\n"})
    EXPECT_NE(lines.find(block), std::string::npos) << lines;
  EXPECT_EQ(lines.find("differs"), std::string::npos) << lines;
  // The limit counts on by the ticks' game time, with no catch-up; the same
  // file loaded twice goes on alike, tick for tick.
  const uint32_t before = clock.gameTime;
  const std::vector<uint64_t> first = Digests(100);
  EXPECT_GT(clock.gameTime, before);
  EXPECT_EQ(clock.timeLimitRemaining, remaining - int32_t(clock.gameTime - before));
  ASSERT_TRUE(Reload()) << SaveGame::LastLoadFailure();
  EXPECT_EQ(Lines(MissionLogScreen::dialogueLines), dialogue) << "the lines come back once";
  const std::vector<uint64_t> second = Digests(100);
  ASSERT_EQ(first.size(), 100u);
  ASSERT_EQ(second.size(), 100u);
  for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "tick " << i;
}

}  // namespace saved_interface_game_test
