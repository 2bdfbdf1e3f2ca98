// The battle's results: the statistics' sources and weights, the score's
// range, the awards and their table's checks, the time header, the count-up,
// the button table, and the main window over the demo content's definitions
// (its rows, its tabs and its actions).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/PlayerStatistics.h"
#include "control/InputContextStack.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/InGameLoadScreen.h"
#include "frontend/StatisticsWindow.h"
#include "hud/InGameInterface.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "tests/frontend/FrontEndFixture.h"
#include "ui/FadeQuad.h"
#include "ui/UIManager.h"
#include "ui/UITextList.h"
#include "ui/UIWidget.h"
#include "units/UnitManager.h"

namespace {

using SW = StatisticsWindow;
using IGI = InGameInterface;

// Checks the results of a battle in two layers. The StatisticsRules tests call StatisticsWindow's
// static functions on rows, weights and award tables built by hand, with no window. The
// StatisticsWindowTest fixture then sets up players, a profile and the end windows, shows the
// results and runs the window's actions. The window's way out to the game goes through callbacks
// that write to gCalls, which also supplies the clock, the mission and the outcome. Leaving takes
// two stages, so those tests run an action first and finish the fade afterwards.
float gOnes[SW::kWeightRows];

// The constructor of the static gOnesInit sets the weights to 1 before any test runs, so that a
// score is the plain sum of its statistics.
struct OnesInit {
  OnesInit() {
    for (float& w : gOnes) w = 1.0f;
  }
} gOnesInit;

TEST(StatisticsRules, EachStatisticAddsItsCounter) {
  PlayerStatistics counters;
  // Counter i holds 1000 + i, so a figure tells which counter it came from: 1006 in statistic 0
  // can only be counter 6.
  for (uint32_t i = 0; i < PlayerStatistics::kCounterCount; ++i) counters.AddTo(i, 1000 + i);
  SW::Row row;
  SW::AddCounters(row, counters, 7, gOnes);
  // Statistic: the counter index it reads (single counters skip the two
  // per-player tables at 8..17 and 24..33).
  const uint32_t expected[16] = {6, 5, 4, 7, 23, 22, 34, 35, 18, 19, 20, 21, 0, 1, 2};
  // The loop stops at 15 because the last statistic has no counter behind it; it takes the item
  // count passed to AddCounters, here 7.
  for (int32_t t = 0; t < 15; ++t) EXPECT_EQ(row.statistics[t], 1000 + expected[t]) << "statistic " << t;
  EXPECT_EQ(row.statistics[15], 7u);
  uint32_t sum = 0;
  for (uint32_t v : row.statistics) sum += v;
  EXPECT_EQ(row.score, sum);
  // A second player's counters add up in the same row.
  SW::AddCounters(row, counters, 0, gOnes);
  EXPECT_EQ(row.statistics[0], 2 * 1006u);
}

TEST(StatisticsRules, RowsThirteenAndFourteenTakeEachOthersWeight) {
  PlayerStatistics counters;
  counters.AddTo(PlayerStatistics::kOreGathered, 10);   // statistic 13
  counters.AddTo(PlayerStatistics::kPowerGained, 100);  // statistic 14
  float weights[SW::kWeightRows] = {};
  weights[13] = 1.0f;
  SW::Row row;
  SW::AddCounters(row, counters, 0, weights);
  // Weight 13 alone is set, yet the score is the 100 of statistic 14 and not the 10 of statistic
  // 13. Reordering the weight table has to keep this crossing in mind.
  EXPECT_EQ(row.score, 100u);
  weights[13] = 0.0f;
  weights[14] = 1.0f;
  // AddCounters adds to what a row already holds, so the second half needs a fresh row.
  SW::Row other;
  SW::AddCounters(other, counters, 0, weights);
  EXPECT_EQ(other.score, 10u);
}

TEST(StatisticsRules, WeightsAndScoresStayInRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN and negative weights count as 0, since either would spoil the sum for the whole row. The
  // entries not listed are zero.
  float weights[SW::kWeightRows] = {nan, -3.0f, 2.0f};
  EXPECT_EQ(SW::Weight(weights, 0), 0.0f);
  EXPECT_EQ(SW::Weight(weights, 1), 0.0f);
  EXPECT_EQ(SW::Weight(weights, 2), 2.0f);
  EXPECT_EQ(SW::Weight(weights, 16), 0.0f);
  EXPECT_EQ(SW::Weight(weights, -1), 0.0f);
  struct Case {
    double sum;
    uint32_t score;
  };
  // Fractions are cut off, so 12.9 gives 12, and sums beyond 32 bits stop at 4294967295. The limit
  // has to be applied before the conversion, because converting an out-of-range double to uint32_t
  // is undefined in C++.
  for (const Case& c : {Case{std::nan(""), 0}, Case{-5.0, 0}, Case{12.9, 12}, Case{1e12, 4294967295u},
                        Case{4294967295.0, 4294967295u}})
    EXPECT_EQ(SW::ClampScore(c.sum), c.score) << c.sum;
  // A huge weight saturates the score; a negative item count counts 0.
  PlayerStatistics counters;
  counters.AddTo(PlayerStatistics::kEnemyUnitsKilled, 0xFFFFFFFFu);
  float huge[SW::kWeightRows] = {1e30f};
  SW::Row row;
  // The product is about 4.3e39, more than a float can hold, and the score still ends on the
  // largest 32-bit value.
  SW::AddCounters(row, counters, -40, huge);
  EXPECT_EQ(row.score, 4294967295u);
  EXPECT_EQ(row.statistics[15], 0u);
}

// Builds an award over the sum of the given statistics. Places left over are set to -1, which
// counts nothing, because a 0 there would add statistic 0. The list may hold four numbers at most.
SW::Award MakeAward(uint32_t priority, std::initializer_list<int32_t> stats) {
  SW::Award a;
  a.present = true;
  a.priority = priority;
  int32_t i = 0;
  for (int32_t s : stats) a.statistics[i++] = s;
  for (; i < 4; ++i) a.statistics[i] = -1;
  return a;
}

// Row and player slot are set apart on purpose: the local player can stand in row 0 whatever the
// slot, and ties are settled by slot.
SW::Table TwoRows(int32_t firstSlot, int32_t secondSlot) {
  SW::Table t;
  t.used = 2;
  t.rows[0].player = firstSlot;
  t.rows[1].player = secondSlot;
  return t;
}

TEST(StatisticsRules, AwardsGoToTheHighestScoreTheLowerSlotOfEquals) {
  SW::Award awards[SW::kAwardRows];
  awards[0] = MakeAward(1, {0});
  awards[1] = MakeAward(2, {1});
  awards[2] = MakeAward(3, {2, 99, -7});  // numbers outside 0..15 count 0
  // The local player (slot 3) stands in row 0, slot 1 in row 1.
  SW::Table t = TwoRows(3, 1);
  t.rows[0].statistics[0] = 5;
  t.rows[1].statistics[0] = 5;  // a tie: slot 1 is the lower
  t.rows[0].statistics[1] = 9;
  t.rows[1].statistics[1] = 2;
  // Award 0 is tied at 5 and goes to row 1, whose slot 1 is below slot 3, although row 0 comes
  // first. Award 1 goes to row 0 with 9 against 2. A row stores the award's index in the table,
  // with -1 for an empty place.
  SW::GiveAwards(t, awards, gOnes);
  EXPECT_EQ(t.rows[1].awards[0], 0);
  EXPECT_EQ(t.rows[0].awards[0], 1);
  // No one scored above 0 on the third: nobody gets it.
  EXPECT_EQ(t.rows[0].awards[1], -1);
  EXPECT_EQ(t.rows[1].awards[1], -1);
}

TEST(StatisticsRules, AWinnerHoldsThreeAwardsAtMost) {
  SW::Award awards[SW::kAwardRows];
  for (uint32_t i = 0; i < 5; ++i) awards[i] = MakeAward(i + 1, {int32_t(i)});
  SW::Table t = TwoRows(0, 1);
  // Row 0 leads on all five awards but has room for those of priority 1 to 3. The other two are
  // not passed on to row 1, whose figures are 0.
  for (int32_t s = 0; s < 5; ++s) t.rows[0].statistics[s] = 10;
  SW::GiveAwards(t, awards, gOnes);
  EXPECT_EQ(t.rows[0].awards[0], 0);
  EXPECT_EQ(t.rows[0].awards[1], 1);
  EXPECT_EQ(t.rows[0].awards[2], 2);
  EXPECT_EQ(t.rows[1].awards[0], -1);
}

TEST(StatisticsRules, AMalformedAwardTableIsFatal) {
  SW::Award sound[SW::kAwardRows];
  sound[0] = MakeAward(2, {0});
  sound[4] = MakeAward(1, {0});
  // The order of the table does not matter: priority 2 may stand before priority 1, and gaps
  // between entries are allowed.
  EXPECT_EQ(SW::CheckAwards(sound), 0);
  SW::Award zero[SW::kAwardRows];
  zero[3] = MakeAward(0, {0});
  SW::Award twice[SW::kAwardRows];
  twice[1] = MakeAward(4, {0});
  twice[7] = MakeAward(4, {1});
  // An absent row's priority is not looked at.
  twice[9].priority = 0;
  // The result is 0 for a sound table, 1 for a priority below 1 and 2 for a priority used twice.
  EXPECT_EQ(SW::CheckAwards(zero), 1);
  EXPECT_EQ(SW::CheckAwards(twice), 2);
  // A death test runs the fatal call in a child process. The threadsafe style starts the test
  // program again for it, so it does not depend on threads already running here.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(SW::RequireSoundAwards(zero), "StatsScreenAwards entry with a priority less than 1");
  EXPECT_DEATH(SW::RequireSoundAwards(twice), "two entries in StatsScreenAwards table have same priority");
}

TEST(StatisticsRules, TheTimeShowsHoursOnlyFromAnHour) {
  // 3909000 ms is 3909 s: one hour leaves 309 s, which is 5 minutes and 9 seconds. Minutes get a
  // leading zero only after an hour figure. Milliseconds are cut off, so 599999 shows 9:59 and not
  // 10:00.
  EXPECT_STREQ(SW::FormatTime(3909000).GetNarrow(), "1:05:09");
  EXPECT_STREQ(SW::FormatTime(59000).GetNarrow(), "0:59");
  EXPECT_STREQ(SW::FormatTime(61000).GetNarrow(), "1:01");
  EXPECT_STREQ(SW::FormatTime(3600000).GetNarrow(), "1:00:00");
  EXPECT_STREQ(SW::FormatTime(599999).GetNarrow(), "9:59");
}

TEST(StatisticsRules, CountingUpStepsAtLeastOneAndEndsOnTheTarget) {
  for (uint32_t target : {1u, 5u, 9u, 10u, 11u, 99u, 12345u, 4294967295u}) {
    uint32_t shown = 0, steps = 0;
    // The cap keeps a stalled count from hanging the test. Adding 1 to shown below cannot wrap
    // even for the largest target, because the loop ends once shown has reached it.
    while (shown != target && steps < 100000) {
      const uint32_t next = SW::CountStep(shown, target, 60);
      ASSERT_GE(next, shown + 1) << target;
      ASSERT_LE(next, target);
      shown = next;
      ++steps;
    }
    EXPECT_EQ(shown, target);
    // Up to 9 the divisor is not above 0: one a step.
    if (target <= 9) {
      EXPECT_EQ(steps, target);
    }
  }
  // A long pause does not overshoot, and nothing moves past a reached target.
  EXPECT_EQ(SW::CountStep(0, 500000, 1000000), 500000u);
  EXPECT_EQ(SW::CountStep(7, 7, 60), 7u);
}

TEST(StatisticsRules, TheButtonsFollowTheKindOfGameAndItsOutcome) {
  using A = SW::Action;
  constexpr int32_t N = SW::kNoAction;
  struct Case {
    bool listed;
    int32_t mode;  // 2 and 0 are games of this machine alone, 3..5 network games
    bool lost;
    int32_t slots[6];
  };
  const Case cases[] = {
      {true, 2, false, {A::kWatchReplay, N, A::kPlayAgain, A::kSaveReplay, N, A::kLeave}},
      {true, 2, true, {A::kWatchReplay, A::kLoadGame, N, A::kSaveReplay, A::kPlayAgain, A::kLeave}},
      {true, 0, false, {A::kWatchReplay, N, A::kPlayAgain, A::kSaveReplay, N, A::kLeave}},
      {true, 3, false, {N, N, N, N, N, A::kLeave}},
      {true, 4, true, {N, N, N, N, N, A::kLeave}},
      {true, 5, true, {N, N, N, N, N, A::kLeave}},
      {false, 0, false, {N, N, N, N, A::kContinue, A::kLeave}},
      {false, 0, true, {N, A::kLoadGame, A::kPlayAgain, N, A::kContinue, A::kLeave}},
      {false, 2, false, {N, N, N, N, A::kContinue, A::kLeave}},
  };
  for (const Case& c : cases) {
    int32_t slots[6];
    // The fourth argument says that a recording exists. A lost local game gains a load button in
    // slot 1, and its play-again button moves from slot 2 to slot 4; a network game keeps just the
    // leave button in slot 5.
    SW::ButtonActions(c.listed, SW::LocalGame(c.mode), c.lost, true, slots);
    for (int32_t s = 0; s < 6; ++s)
      EXPECT_EQ(slots[s], c.slots[s]) << "listed " << c.listed << " mode " << c.mode << " lost " << c.lost
                                      << " slot " << s;
  }
  // While a replay plays there is no recording to offer.
  int32_t slots[6];
  SW::ButtonActions(true, true, false, false, slots);
  EXPECT_EQ(slots[0], N);
  EXPECT_EQ(slots[3], N);
}

// ---- the main window over the demo definitions ----

struct Calls {
  int playAgain = 0, watch = 0, end = 0, leaveRoom = 0;
  std::vector<int32_t> sounds;
  uint32_t now = 1000;
  int32_t mission = -1;
  bool lost = false;
};
// The service callbacks capture nothing, so they reach their counters through this global. SetUp
// replaces it, and no count carries over from one test to the next.
Calls gCalls;

class StatisticsWindowTest : public FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    UIManager::InitScreenStack();
    gCalls = Calls{};
    IGI::services = {};
    // Has to be set before CreateEndWindows below, which gets its windows from this factory.
    IGI::services.makeWindow = [](int32_t definition) -> UIScreen* { return new StatisticsWindow(definition); };
    SW::services = {};
    SW::services.missionNumber = [] { return gCalls.mission; };
    SW::services.localPlayerLost = [] { return gCalls.lost; };
    SW::services.gameTimeMs = [] { return 61000u; };
    SW::services.playAgain = [] { ++gCalls.playAgain; };
    SW::services.watchReplay = [] {
      ++gCalls.watch;
      return true;
    };
    SW::services.endBattle = [] { ++gCalls.end; };
    SW::services.leaveOnlineRoom = [] { ++gCalls.leaveRoom; };
    SW::services.playSound = [](int32_t id) { gCalls.sounds.push_back(id); };
    FrontEndFlow::services.now = [] { return gCalls.now; };
    const char16_t* names[3] = {u"Ann", u"Bob", u"Cid"};
    for (int32_t i = 0; i < 3; ++i) {
      Player* p = PlayerManager::SetupPlayer(i, Z_String(names[i]), i == 1 ? 2 : 1);
      ASSERT_NE(p, nullptr);
      p->active = 1;
      // Gives the three players 3, 43 and 83 kills, so that a row filled from the wrong player
      // shows at once.
      p->statistics.AddTo(PlayerStatistics::kEnemyUnitsKilled, uint32_t(3 + 40 * i));
    }
    // A player not taking part gets no row.
    PlayerManager::GetPlayer(2)->active = 0;
    profile_ = ProfileManager::CreateProfile();
    profile_->info.name = u"Ann";
    ProfileManager::SetCurrentProfile(Z_String(u"Ann"));
    FadeQuad::Global().fading = false;
    ASSERT_TRUE(IGI::CreateEndWindows());
    main_ = SW::Main();
    ASSERT_NE(main_, nullptr);
  }
  void TearDown() override {
    IGI::Shutdown();
    IGI::services = {};
    SW::services = {};
    FrontEndFlow::services.now = nullptr;
    PlayerManager::DestroyPlayers();
    ProfileManager::FreeAllProfiles();
    FadeQuad::Global().fading = false;
    FrontEndFixture::TearDown();
  }
  // Shown, its fade from black over.
  void Show() {
    IGI::ShowBattleResults();
    FadeQuad::Global().fading = false;
  }
  // The fade ends and the next frame runs.
  void FinishFade() {
    // The fade must be over before Update runs, because that is the frame in which the window
    // carries out a leave that was waiting for it.
    FadeQuad::Global().fading = false;
    main_->Update(0);
  }

  PlayerProfile* profile_ = nullptr;
  StatisticsWindow* main_ = nullptr;
};

TEST_F(StatisticsWindowTest, ShowingFillsARowPerPlayerTakingPart) {
  Show();
  ASSERT_TRUE(UIManager::IsScreenShown(main_));
  EXPECT_EQ(SW::table.used, 2);
  EXPECT_EQ(SW::table.rows[0].player, 0);
  EXPECT_EQ(SW::table.rows[1].player, 1);
  EXPECT_EQ(SW::table.rows[0].statistics[0], 3u);
  EXPECT_EQ(SW::table.rows[1].statistics[0], 43u);
  auto* names = dynamic_cast<UITextList*>(main_->GetControlById(SW::kNames));
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names->ItemCount(), 2u);
  EXPECT_TRUE(IGI::fullScreenMenuUp);
  EXPECT_TRUE(main_->Counting());
  EXPECT_EQ(main_->CurrentTab(), SW::kOverviewCode);
  EXPECT_TRUE(UIManager::IsScreenShown(IGI::GetWindow(IGI::kEnd20)));
  // A tab shows its page in place of the last.
  main_->ShowTab(SW::kAwardsCode);
  EXPECT_TRUE(UIManager::IsScreenShown(IGI::GetWindow(IGI::kEnd79)));
  EXPECT_FALSE(UIManager::IsScreenShown(IGI::GetWindow(IGI::kEnd20)));
}

TEST_F(StatisticsWindowTest, TheFiguresCountUpToTheirTotalsThenTheSoundPlaysOnce) {
  Show();
  // Not before 50 ms have passed.
  gCalls.now += 50;
  main_->Update(0);
  EXPECT_EQ(SW::table.rows[1].shown[1], 0u);
  int steps = 0;
  while (main_->Counting() && steps < 1000) {
    gCalls.now += 60;
    main_->Update(0);
    ++steps;
  }
  EXPECT_FALSE(main_->Counting());
  EXPECT_GT(steps, 2);
  for (int32_t r = 0; r < SW::table.used; ++r)
    for (int32_t i = 0; i < SW::kShownCount; ++i) EXPECT_EQ(SW::table.rows[r].shown[i], SW::table.rows[r].Target(i));
  // More frames after the count has ended would expose a sound that plays on every finished frame;
  // the list must hold exactly one entry.
  for (int i = 0; i < 5; ++i) {
    gCalls.now += 60;
    main_->Update(0);
  }
  EXPECT_EQ(gCalls.sounds, (std::vector<int32_t>{SW::kCountedSound}));
}

TEST_F(StatisticsWindowTest, LeavingRunsOnceAndEndsTheBattleAfterTheFade) {
  Show();
  ASSERT_EQ(main_->SlotAction(5), SW::kLeave);
  // Leaving the online room happens at once, while ending the battle waits for the fade. The calls
  // that follow fall between those two stages and must not start a second exit.
  main_->RunAction(SW::kLeave);
  EXPECT_TRUE(main_->Leaving());
  EXPECT_EQ(gCalls.leaveRoom, 1);
  // Clicks and Escape while it runs do nothing more.
  main_->RunAction(SW::kLeave);
  main_->OnKeyEscape(0);
  main_->RunAction(SW::kPlayAgain);
  EXPECT_EQ(gCalls.leaveRoom, 1);
  EXPECT_EQ(gCalls.playAgain, 0);
  EXPECT_EQ(gCalls.end, 0);
  FinishFade();
  EXPECT_EQ(gCalls.end, 1);
  EXPECT_FALSE(UIManager::IsScreenShown(main_));
  // A second finished fade shows that the pending end was used up by the first.
  FinishFade();
  EXPECT_EQ(gCalls.end, 1);
}

TEST_F(StatisticsWindowTest, LoadOpensTheSavedGamesToComeBackHere) {
  Show();
  InGameLoadScreen::openedFromBattleEnd = 0;
  const int32_t depth = InputContextStack::Depth();
  main_->RunAction(SW::kLoadGame);
  EXPECT_EQ(InGameLoadScreen::openedFromBattleEnd, 1);
  // The input context goes one deeper so that closing the saved games can come back to this
  // window, which is why it does not count as leaving.
  EXPECT_EQ(InputContextStack::Depth(), depth + 1);
  EXPECT_EQ(FrontEndFlow::CurrentKind(), 52);
  EXPECT_FALSE(main_->Leaving());
  // These statics outlive the fixture, so the flag, the queued messages and the kind are put back
  // for the tests that follow.
  InGameLoadScreen::openedFromBattleEnd = 0;
  FrontEndFlow::ClearMessages();
  FrontEndFlow::currentKind = -1;
}

TEST_F(StatisticsWindowTest, PlayAgainLeavesOnce) {
  Show();
  // Unlike leaving, this acts without waiting for the fade: the window is gone and the callback
  // has run although no fade was finished. The second click and the leave after it find the exit
  // already taken.
  main_->RunAction(SW::kPlayAgain);
  main_->RunAction(SW::kPlayAgain);
  main_->RunAction(SW::kLeave);
  EXPECT_EQ(gCalls.playAgain, 1);
  EXPECT_EQ(gCalls.leaveRoom, 0);
  EXPECT_FALSE(UIManager::IsScreenShown(main_));
}

TEST_F(StatisticsWindowTest, ContinueRecordsTheWonMissionWithItsHeroes) {
  gCalls.mission = 4;
  UnitManager::LevelInit();
  // A hero record is eight raw 32-bit words, with floats stored as their bit patterns. The 11 and
  // the 7 checked below are words 0 and 5 of it.
  const uint32_t hero[8] = {11, 0x42C80000u /* 100.0f */, 3, 0, 0x43480000u /* 200.0f */, 7, 1, 0};
  ASSERT_TRUE(UnitManager::StoreCarriedHeroRecord(0, hero));
  Show();
  FrontEndFlow::returnToCampaign = 0;
  main_->RunAction(SW::kContinue);
  // The mission and its heroes are in the profile before the fade ends; only the end of the battle
  // waits for it.
  EXPECT_TRUE(profile_->IsProgressBitSet(4));
  ASSERT_EQ(profile_->carriedRecords.size(), 1u);
  EXPECT_EQ(profile_->carriedRecords[0].values[0], 11u);
  EXPECT_EQ(profile_->carriedRecords[0].values[5], 7u);
  EXPECT_EQ(FrontEndFlow::returnToCampaign, 1);
  EXPECT_EQ(gCalls.leaveRoom, 0);
  FinishFade();
  EXPECT_EQ(gCalls.end, 1);
  FrontEndFlow::returnToCampaign = 0;
}

TEST_F(StatisticsWindowTest, ALostOrOutOfRangeMissionIsNotRecorded) {
  // Two missions out of range that were not lost, and one in range that was, so either condition
  // is shown to be enough to stop the recording.
  for (int32_t mission : {25, -1, 3}) {
    gCalls.mission = mission;
    gCalls.lost = mission == 3;
    Show();
    main_->RunAction(SW::kLeave);
    FinishFade();
    // Clears the screens the last pass left, so that the next Show starts from an empty stack.
    UIManager::ClearScreenStack();
  }
  for (uint32_t m = 0; m < PlayerProfile::kMissionCount; ++m) EXPECT_FALSE(profile_->IsProgressBitSet(int32_t(m)));
  // The profile call alone: a mission recorded once stays recorded once.
  Z_BitArray gear;
  // Mission 24 is the last valid number. It returns true the first time and false when repeated,
  // and 25 is refused as out of range.
  EXPECT_TRUE(profile_->RecordCompletedMission(24, gear, {}));
  EXPECT_FALSE(profile_->RecordCompletedMission(24, gear, {}));
  EXPECT_FALSE(profile_->RecordCompletedMission(25, gear, {}));
}

}  // namespace
