// What the HUD's alerts and the game mouse read of the game parameters and
// the local player's side record: the alert throttles, the narrations of
// alerts, signals and quick messages, and the group acknowledgement.
#include <gtest/gtest.h>

#include <vector>

#include "buildings/PlayerManager.h"
#include "control/GameMouse.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_String.h"
#include "game/GameMouseServices.h"
#include "game/MinimapHooks.h"
#include "hud/HudAlerts.h"
#include "tools/kit/KitDatabase.h"

namespace {

// Loads known records into the game's shared database, then checks the values that the installed
// HUD and mouse services return from them. SetUp builds one parameter record (table 31) and three
// side records (table 19), passes each table through its byte form into the database, and installs
// the services last. The tests call the installed functions directly. Services, players and
// database are global, so TearDown empties them all to keep one test's state out of the next.
class HudRecordFields : public testing::Test {
 protected:
  void SetUp() override {
    kit::KitDatabase db;
    auto& params = db.Add<31>();
    params.attackAlertSeconds = 10;
    // A negative and a zero time both have to come out as 0 ms; a plain conversion of -3 seconds
    // to unsigned would give a huge interval instead.
    params.signal5Seconds = -3;
    params.signal6Seconds = 0;
    params.quickMessageSeconds = 2;
    for (int32_t side = 0; side < 3; ++side) {
      auto& r = db.Add<19>();
      // Each number encodes its origin, so a wrong lookup shows in the failure: 113 is side 1,
      // attack alerts (10), index 3.
      for (int32_t i = 0; i < 4; ++i) r.attackAlertNarrations[i] = side * 100 + 10 + i;
      for (int32_t i = 0; i < 2; ++i) r.allySignalNarrations[i] = side * 100 + 20 + i;
      for (int32_t i = 0; i < 5; ++i) r.quickMessageNarrations[i] = side * 100 + 30 + i;
    }
    db.At<19>(1).groupAckThreshold = 7;
    db.At<19>(1).typeAckThreshold = 3;
    db.At<19>(1).ackDelayRange = 400;
    db.At<19>(1).ackBaseDelay = 200;
    db.At<19>(2).groupAckThreshold = 0;
    // Nonzero on purpose: with a zero group threshold the reported delay must still be 0, not 500.
    db.At<19>(2).ackBaseDelay = 500;
    for (int table : {19, 31}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size()));
    }
    MinimapHooks::Install();
    GameMouseServices::Install();
  }
  void TearDown() override {
    HudAlerts::services = {};
    GameMouse::services = {};
    GameMouse::world = {};
    GameMouse::orders = {};
    GameMouse::feedback = {};
    PlayerManager::DestroyPlayers();
    Database::Instance().Clear();
  }
};

TEST_F(HudRecordFields, AlertThrottlesAreTheGameParametersSeconds) {
  const HudAlerts::Services& a = HudAlerts::services;
  ASSERT_NE(a.intervalMs, nullptr);
  // 0 attack alerts, 1 and 2 the signals, 3 quick messages; none or less
  // than a second never throttles.
  const uint32_t expected[5] = {10000, 0, 0, 2000, 0};
  for (int32_t which = 0; which < 5; ++which) EXPECT_EQ(a.intervalMs(which), expected[which]) << which;
  EXPECT_EQ(a.intervalMs(-1), 0u);
}

TEST_F(HudRecordFields, NarrationsComeFromTheSidesRecord) {
  const HudAlerts::Services& a = HudAlerts::services;
  ASSERT_NE(a.narration, nullptr);
  // The index runs on through the three arrays: 0-3 attack alerts, 4-5 ally signals, 6-10 quick
  // messages. An index outside 0-10, or a side without a record such as 7, gives -1.
  struct Case {
    int32_t side, which, narration;
  } const cases[] = {
      {1, 0, 110}, {1, 3, 113}, {1, 4, 120}, {1, 5, 121}, {1, 6, 130}, {1, 10, 134},
      {2, 2, 212}, {1, 11, -1}, {1, -1, -1}, {7, 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(a.narration(c.side, c.which), c.narration) << c.side << " " << c.which;
}

TEST_F(HudRecordFields, TheGroupAcknowledgementFollowsTheLocalPlayersSide) {
  ASSERT_NE(GameMouse::world.ackParams, nullptr);
  // Player indices differ from side numbers here (player 0 has side 1), so using the index as the
  // side would read the wrong record.
  PlayerManager::SetupPlayer(0, Z_String(u"Good"), 1);
  PlayerManager::SetupPlayer(1, Z_String(u"Evil"), 2);
  PlayerManager::SetLocalPlayerIndex(0);
  GameMouse::AckParams p = GameMouse::world.ackParams(object_handle::kNone);
  EXPECT_EQ(p.groupThreshold, 7u);
  EXPECT_EQ(p.countThreshold, 3u);
  EXPECT_EQ(p.delayRange, 400u);
  EXPECT_EQ(p.baseDelay, 200u);
  // A side without a threshold never answers type by type.
  PlayerManager::SetLocalPlayerIndex(1);
  p = GameMouse::world.ackParams(object_handle::kNone);
  // The largest uint32_t stands for a threshold of 0, as no count can exceed it.
  EXPECT_EQ(p.groupThreshold, 0xFFFFFFFFu);
  EXPECT_EQ(p.baseDelay, 0u);
  PlayerManager::SetLocalPlayerIndex(0);
}

}  // namespace
