// The computer opponent of the demo battle composes war parties and deploys
// them, in a process of its own, headless: within fifteen game minutes slot
// 1 raises buildings, trains units for its parties' slots and deploys them
// against the threat it maps on player 0's bank, and the attack lands: a
// party member's strikes wear down a building or unit of player 0 at its
// base, and a raid comes to its own attack state; an expansion party sets
// off with its warpost builder and a unit of slot 1 mans one of its
// buildings. Screenshots of the attack, of the opponent's base and of the
// building it manned are kept (VORNS_COMPUTER_ATTACK_DIR). The battle's
// replay, played in a second program by the game's `-replay`, prints every
// tick's digest as the battle printed it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ai/AIManager.h"
#include "ai/AIPlayer.h"
#include "ai/WarPartyManager.h"
#include "ai/warparty/WarParty.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "control/GameCamera.h"
#include "game/GameClock.h"
#include "save/ReplayFile.h"
#include "scene/HandleLookups.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/TickDigestLines.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrderPool.h"
#include "units/UnitSuborder.h"

namespace {

constexpr const char* kRunFlag = "VORNS_COMPUTER_ATTACK_RUN";
constexpr const char* kPlayFlag = "VORNS_COMPUTER_ATTACK_PLAY";
// Where the battle leaves its replay, its tick lines and its last tick, and
// where the playback leaves the tick lines it printed.
constexpr const char* kReplayOut = "VORNS_COMPUTER_ATTACK_REPLAY_OUT";
constexpr int32_t kComputer = 1;
// The raid's behaviour and its state of attacking the target region.
constexpr int32_t kRaid = 10, kRaidAttacks = 11;
// The expansion party's type and the evil side's warpost builder.
constexpr int32_t kExpansion = 6, kWarpostBuilder = 50;

// True when one of the player's buildings holds a unit of the player; at
// is that building's position.
bool Manned(int32_t player, Z_Vector& at) {
  BuildingManager::Cursor c = nullptr;
  for (Building* b = BuildingManager::FirstBuildingOfPlayer(player, c); b;
       b = BuildingManager::NextBuildingOfPlayer(player, c))
    for (uint32_t i = 0; i < b->GarrisonCount(); ++i)
      if (const Unit* u = b->GetGarrisonedUnitAt(int32_t(i)); u && u->GetOwner() == player) {
        at = b->position;
        return true;
      }
  return false;
}

int32_t CountUnits(int32_t player) {
  int32_t n = 0;
  UnitManager::Cursor c = nullptr;
  for (Unit* u = UnitManager::GetFirstPlayerUnit(player, c); u; u = UnitManager::GetNextPlayerUnit(player, c))
    if (!u->IsDeadOrDying()) ++n;
  return n;
}

int32_t CountBuildings(int32_t player) {
  int32_t n = 0;
  BuildingManager::Cursor c = nullptr;
  for (Building* b = BuildingManager::FirstBuildingOfPlayer(player, c); b;
       b = BuildingManager::NextBuildingOfPlayer(player, c))
    ++n;
  return n;
}

float PlanarDistance(const Z_Vector& a, const Z_Vector& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

// What a member strikes when it is player 0's and within reach of its base:
// the target's handle, position and health (hit points for a building).
struct Struck {
  uint32_t handle = 0;
  Z_Vector at{};
  float health = 0.0f;
};

bool StruckAtBase(const Unit& member, const Z_Vector& home, Struck& out) {
  const UnitSuborder* s = member.orderController.GetFrontSuborder();
  if (!s) return false;
  if (s->type == UnitSuborder::kStrikeBuilding) {
    const Building* b = GetBuildingByHandle(s->GetDataBuildingID());
    if (!b || b->GetOwner() != 0) return false;
    out = {b->GetHandle(), b->position, b->GetHitPoints()};
  } else if (s->type == UnitSuborder::kStrikeUnit || s->type == UnitSuborder::kStrikeUnitInPlace) {
    const Unit* u = GetUnitByHandle(s->GetDataUnitID());
    if (!u || u->GetOwner() != 0) return false;
    out = {u->handle, u->position, u->GetHealth()};
  } else {
    return false;
  }
  return PlanarDistance(out.at, home) < 30.0f;
}

TEST(ComputerAttack, TheDemoOpponentComposesAndDeploysWarParties) {
  char name[] = "/tmp/vorns-computer-attack-XXXXXX";
  const std::string folder = mkdtemp(name);
  const std::string out = std::string(kReplayOut) + "=" + folder;
  childgame::RunInChildProgram(kRunFlag, "ComputerAttackRun.*", 900000, {"VORNS_TRACE=1", out});
  unsigned ticks = 0;
  std::ifstream(folder + "/ticks") >> ticks;
  if (ticks == 0 || !std::filesystem::exists(folder + "/Replay_Default.kvp")) {
    std::filesystem::remove_all(folder);
    FAIL() << "the battle left no replay";
  }
  childgame::RunInChildProgram(kPlayFlag, "ComputerAttackPlay.*", 900000, {"VORNS_TRACE=1", out});
  const std::vector<std::string> recorded = childgame::TickLines(folder + "/driven");
  const std::vector<std::string> played = childgame::TickLines(folder + "/played");
  std::filesystem::remove_all(folder);
  ASSERT_GE(recorded.size(), size_t(ticks - 2));
  childgame::ExpectSameTickLines(recorded, played, "the replay of the battle, to tick " + std::to_string(ticks) + ",");
}

class ComputerAttackRun : public childgame::ChildGameTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_COMPUTER_ATTACK_DIR"))
      GTEST_SKIP() << "runs in a process of its own (ComputerAttack.*)";
    setenv("VORNS_BATTLE_SEED", "20261217", 1);
  }
};

TEST_F(ComputerAttackRun, TheDemoOpponentComposesAndDeploysWarParties) {
  ASSERT_TRUE(StartDemoBattle());
  AIPlayer* ai = AIManager::GetAIPlayer(kComputer);
  ASSERT_NE(ai, nullptr) << "slot 1 is a computer player";
  const Z_Vector home = PlayerManager::players[0].startPosition;
  const int32_t buildings = CountBuildings(kComputer);
  const int32_t units = CountUnits(kComputer);
  int32_t mostBuildings = buildings, mostUnits = units;
  bool aimedAcross = false;
  // The health each struck target had when a member was first seen striking
  // it; the attack has landed once one of them has less.
  std::map<uint32_t, float> firstSeen;
  bool landed = false;
  Z_Vector landedAt{};
  // A deployed raid (behaviour 10) that has come to its own attack state.
  bool raidAttacked = false;
  // An expansion party that set off with its warpost builder, and a unit
  // of the opponent manning one of its buildings.
  bool expanded = false, manned = false;
  Z_Vector mannedAt{};
  const auto watch = [&] {
    manned = manned || Manned(kComputer, mannedAt);
    mostBuildings = std::max(mostBuildings, CountBuildings(kComputer));
    mostUnits = std::max(mostUnits, CountUnits(kComputer));
    for (auto* n = ai->warParties.ActiveList().Head(); n; n = n->next) {
      const WarParty* p = n->value;
      if (!p->deployed) continue;
      if (p->GetPrimaryBehaviour() == kRaid && p->spec.behaviourState == kRaidAttacks) raidAttacked = true;
      if (p->spec.type == kExpansion)
        for (auto* m = p->members.Head(); m; m = m->next)
          if (const Unit* u = WarParty::LiveMember(m->value); u && u->typeId == kWarpostBuilder) expanded = true;
      if (p->spec.targetRegion && PlanarDistance(p->spec.targetRegion->position, home) < 30.0f) aimedAcross = true;
      for (auto* m = p->members.Head(); m; m = m->next) {
        const Unit* member = WarParty::LiveMember(m->value);
        Struck struck;
        if (!member || !StruckAtBase(*member, home, struck)) continue;
        const auto seen = firstSeen.try_emplace(struck.handle, struck.health).first;
        if (struck.health < seen->second && !landed) {
          landed = true;
          landedAt = struck.at;
        }
      }
    }
  };
  const uint32_t end = GameClock::Instance().gameTime + 900000;
  // The whole fifteen minutes are played (the replay's playback compares
  // them all), unless the opponent has already won: player 0 gives no orders,
  // and a defeat stops the battle's clock.
  TickUntil(
      [&] {
        watch();
        return GameClock::Instance().gameTime >= end || GameClock::Instance().gameOver;
      },
      840000);
  EXPECT_TRUE(GameClock::Instance().gameTime >= end || GameClock::Instance().gameOver)
      << "fifteen game minutes played, or the battle over";
  EXPECT_GT(ai->warParties.composed, 0u);
  EXPECT_GE(ai->warParties.DeployCount(), 2u) << "war parties deployed";
  EXPECT_TRUE(aimedAcross) << "a deployed party aims at player 0's base";
  EXPECT_TRUE(landed) << "a party member's strikes wear down a building or unit at player 0's base";
  EXPECT_TRUE(raidAttacked) << "a raid comes to its own attack state";
  // The opponent expands once its home site runs low, late in the battle:
  // a battle it has already won (player 0 gives no orders) may end first.
  if (!GameClock::Instance().gameOver) {
    EXPECT_TRUE(expanded) << "an expansion party sets off with its warpost builder";
  }
  EXPECT_TRUE(manned) << "a unit of the opponent mans one of its buildings";
  EXPECT_GT(mostBuildings, buildings) << "buildings raised";
  EXPECT_GT(mostUnits, units) << "units trained";
  // The replay is compared to here; the turns after it close the recording.
  const uint32_t compared = GameClock::Instance().tickCount;
  // The attack where it landed, then the opponent's grown base.
  GameCamera& camera = GameCamera::Instance();
  camera.SetTarget(landed ? landedAt.x : home.x, landed ? landedAt.y : home.y);
  EXPECT_TRUE(TakeShot("computer-attack").Valid());
  const Z_Vector base = PlayerManager::players[kComputer].startPosition;
  camera.SetTarget(base.x, base.y);
  EXPECT_TRUE(TakeShot("computer-base").Valid());
  // The building the opponent manned.
  camera.SetTarget(manned ? mannedAt.x : base.x, manned ? mannedAt.y : base.y);
  EXPECT_TRUE(TakeShot("computer-manned").Valid());

  // The recorded battle, to the tick compared, for the playback.
  ASSERT_TRUE(TickUntil([&] { return GameClock::Instance().tickCount >= compared + 4 || GameClock::Instance().gameOver; }));
  const char* out = std::getenv(kReplayOut);
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(ReplayFile::Instance().FinishRecording());
  std::fflush(stdout);
  std::filesystem::copy_file(home_ + "/Replays/Replay_Default.kvp", std::string(out) + "/Replay_Default.kvp");
  childgame::KeepTickLines(root_ + "/log", std::string(out) + "/driven", compared);
  std::ofstream(std::string(out) + "/ticks") << compared << "\n";
}

// The second program: `vorns -replay` plays the recorded battle at the
// tests' pace (no waits between ticks) to its last tick.
class ComputerAttackPlay : public childgame::ChildGameTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kPlayFlag, "VORNS_COMPUTER_ATTACK_DIR"))
      GTEST_SKIP() << "runs in a process of its own (ComputerAttack.*)";
  }
};

TEST_F(ComputerAttackPlay, TheBattlesReplayPlaysItsTicks) {
  const char* out = std::getenv(kReplayOut);
  ASSERT_NE(out, nullptr);
  unsigned ticks = 0;
  std::ifstream(std::string(out) + "/ticks") >> ticks;
  ASSERT_GT(ticks, 0u);
  std::filesystem::create_directories(home_ + "/Replays");
  std::filesystem::copy_file(std::string(out) + "/Replay_Default.kvp", home_ + "/Replays/Replay_Default.kvp");
  ASSERT_TRUE(StartBattleFromCommandLine({"-replay", "Replay_Default.kvp"}));
  ASSERT_TRUE(ReplayFile::Instance().IsPlaying());
  EXPECT_TRUE(TickUntil([&] { return GameClock::Instance().tickCount >= ticks || !ReplayFile::Instance().IsPlaying(); },
                        840000));
  std::fflush(stdout);
  childgame::KeepTickLines(root_ + "/log", std::string(out) + "/played", ticks);
}

}  // namespace
