#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/PlayerStatistics.h"
#include "foundation/Z_String.h"
#include "script/ScriptArgumentPacker.h"
#include "script/ScriptEventDispatch.h"
#include "script/ScriptEventRecord.h"
#include "tests/script/ScriptRecordWords.h"
#include "tests/script/ScriptTestWorld.h"

namespace dispatch_test {
using namespace script_test;

using DispatchTest = ScriptWorld;

constexpr uint32_t kGone = 0xFFFFFFFFu;  // a handle that finds nothing



void Recorder(ScriptInterfaceRef*, uint32_t type, uint32_t a, uint32_t b) {
  Log(std::to_string(type) + ":" + std::to_string(a) + "," + std::to_string(b));
}

// One walk over a single record: "held t:a,b", "dropped" or "not yet".
std::string Outcome(BattleScriptInterface& iface) {
  g_log.clear();
  iface.UpdateEvents();
  if (!g_log.empty()) return "held " + g_log.front();
  return iface.EventCount() == 0 ? "dropped" : "not yet";
}

struct Row {
  uint32_t type;
  std::vector<uint32_t> words;
  std::string expected;
};

// What each kind of row does when its subject is gone or its words are bad.
TEST_F(DispatchTest, GoneSubjectsBadWordsAndTypesWithoutCondition) {
  const std::string g = std::to_string(kGone);
  const float nan = std::nanf("");
  const Row rows[] = {
      // Waits on a unit that is gone end instead of holding their handler back.
      {2, {kGone, Bits(1), Bits(2), Bits(0.5f)}, "held 2:" + g + ",0"},
      {42, {kGone, Bits(1), Bits(2)}, "held 42:" + g + ",0"},
      {3, {kGone}, "not yet"},
      {5, {kGone}, "held 5:" + g + ",0"},
      {7, {kGone, 50}, "not yet"},
      {10, {kGone}, "held 10:" + g + ",0"},
      {13, {kGone}, "held 13:" + g + ",0"},
      {15, {kGone, 5}, "not yet"},
      {21, {kGone}, "not yet"},
      {58, {kGone, kGone, Bits(5)}, "not yet"},
      {65, {kGone}, "dropped"},
      {88, {kGone, 3}, "dropped"},
      {103, {kGone}, "held 103:" + g + ",0"},
      {104, {kGone, 7, Bits(1), 0}, "dropped"},
      {106, {kGone}, "not yet"},
      // No condition: stored for ever, or dropped at the first test.
      {35, {kGone, kGone}, "not yet"},
      {46, {1, 2, 3}, "not yet"},
      {51, {1, 2}, "not yet"},
      {52, {kGone}, "not yet"},
      {62, {0, 0}, "not yet"},
      {36, {kGone}, "dropped"},
      {57, {kGone}, "dropped"},
      // Types past the last, and the unused one, never hold.
      {45, {}, "not yet"},
      {108, {}, "not yet"},
      {200, {}, "not yet"},
      // Players outside 0..9 and types outside their tables never hold.
      {22, {10}, "not yet"},
      {31, {kGone, 0}, "not yet"},
      {55, {10}, "not yet"},
      {78, {12, 0, 0}, "not yet"},
      {29, {10, 0, 4, kGone}, "not yet"},
      {40, {0, 0, 0, Bits(5), 9, 4, 85}, "not yet"},
      // A short record reads 0 past its end: unit handle 0 finds nothing.
      {5, {}, "held 5:0,0"},
      // Radii that are not a number or negative find nothing (count 0 > 0
      // never holds, count 0 = 0 does); an off-list waypoint never holds.
      {40, {0, 0, 0, Bits(nan), 9, 3, kGone}, "not yet"},
      {40, {0, 0, 0, Bits(nan), 9, 0, kGone}, "held 40:0,9"},
      {40, {0, 0, 0, Bits(-1), 9, 0, kGone}, "held 40:0,9"},
      {40, {0, 0, 5, Bits(1), 9, 0, kGone}, "not yet"},
      {41, {0, 0, 0, Bits(nan), 2, 0}, "held 41:0,0"},
  };
  for (const Row& row : rows) {
    TestInterface t(5);
    t.iface.SetEventFunction(&Recorder);
    t.iface.Waypoints().push_back({10, 10, 0});
    t.iface.AddEvent(MakeRecord(row.type, row.words));
    EXPECT_EQ(Outcome(t.iface), row.expected) << "type " << row.type;
  }
}

TEST_F(DispatchTest, ForcedWaitsHoldAndATypeDisabledFiresAfterItIsEnabledAgain) {
  // Under force the cut-short waits hold without a test (waits have no owner).
  auto idle = MakeRecord(10, {kGone});
  EXPECT_TRUE(DispatchScriptEvent(nullptr, *idle, true));
  auto path = MakeRecord(56, {});
  EXPECT_TRUE(DispatchScriptEvent(nullptr, *path, true));

  TestInterface t(5);
  t.iface.SetEventFunction(&Recorder);
  t.iface.AddEvent(MakeRecord(5, {kGone}));
  ScriptManager::EnableEventType(5, false);
  EXPECT_EQ(Outcome(t.iface), "not yet");
  ScriptManager::EnableEventType(5, true);
  EXPECT_EQ(Outcome(t.iface), "held 5:" + std::to_string(kGone) + ",0");
}

class PlayerDispatchTest : public ScriptWorld {
 protected:
  void SetUp() override {
    ScriptWorld::SetUp();
    PlayerManager::DestroyPlayers();
    player = PlayerManager::SetupPlayer(0, Z_String(u"P"), 1);
    ASSERT_NE(player, nullptr);
  }
  void TearDown() override {
    PlayerManager::DestroyPlayers();
    ScriptWorld::TearDown();
  }
  Player* player = nullptr;
};

TEST_F(PlayerDispatchTest, PlayerCountsComparedByTheirOperators) {
  TestInterface t(5);
  t.iface.SetEventFunction(&Recorder);
  // Operator 3 (greater than 3): the fourth loss.
  t.iface.AddEvent(MakeRecord(29, {0, 3, 3, kGone}));
  for (int i = 0; i < 3; ++i) {
    player->statistics.Add(PlayerStatistics::kUnitsLost);
    EXPECT_EQ(Outcome(t.iface), "not yet") << i;
  }
  player->statistics.Add(PlayerStatistics::kUnitsLost);
  EXPECT_EQ(Outcome(t.iface), "held 29:0,3");

  // Population at least 5; food collected since registration.
  player->populationUsed = 4;
  player->statistics.AddTo(PlayerStatistics::kFoodGathered, 100);
  t.iface.AddEvent(MakeRecord(78, {0, 5, 4}));
  EXPECT_EQ(Outcome(t.iface), "not yet");
  player->populationUsed = 5;
  EXPECT_EQ(Outcome(t.iface), "held 78:0,5");
  t.iface.AddEvent(MakeRecord(33, {0, 50, 100}));
  player->statistics.AddTo(PlayerStatistics::kFoodGathered, 49);
  EXPECT_EQ(Outcome(t.iface), "not yet");
  player->statistics.AddTo(PlayerStatistics::kFoodGathered, 1);
  EXPECT_EQ(Outcome(t.iface), "held 33:0,50");
  // Stored food, and a player without a record.
  player->food = 30;
  t.iface.AddEvent(MakeRecord(31, {0, 30}));
  EXPECT_EQ(Outcome(t.iface), "held 31:0,30");
  t.iface.AddEvent(MakeRecord(31, {3, 0}));
  EXPECT_EQ(Outcome(t.iface), "not yet");
}

}  // namespace dispatch_test
