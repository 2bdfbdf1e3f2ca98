// Two computer players play the demo map against each other, in two
// processes at once: each process is a child game started as `vorns -map
// Demo.ksv` with a fixed battle seed; once the battle has loaded, before its
// first tick, its slot 1 (the map's computer player) takes the demo's
// profile "Hard.rai" and slot 0 (the local player's, who gives no order)
// becomes a computer player of "Easy.rai" (the demo map holds two players).
// Each plays the given game minutes (VORNS_COMPUTER_MATCH_MINUTES) at the
// tests' pace, or until a player is overrun, printing every tick's state
// digest and, every game second, each computer player's buildings raised,
// units trained, food and ore delivered, war parties deployed and whether
// one of them reached the other's base and struck there. The two prints
// must be the same line for line.
//
// ComputerMatch.* runs only under the CTest entries that name the minutes:
// five in every run, twenty in the long one.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/AIManager.h"
#include "ai/AIPlayer.h"
#include "ai/AIProfileList.h"
#include "ai/warparty/WarParty.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/ConstructionRules.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "game/GameClock.h"
#include "scene/HandleLookups.h"
#include "tests/game/ChildGameRun.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitSuborder.h"

namespace {

constexpr const char* kRunFlag = "VORNS_COMPUTER_MATCH_RUN";
constexpr const char* kMinutes = "VORNS_COMPUTER_MATCH_MINUTES";
// The line each child prints every game second, one per computer player.
constexpr const char* kMatchLine = "match ";
// A player's base: where its buildings stood when the battle started (the
// demo map's start locations lie apart from the bases it places). A party
// member is at the other's base within this distance of one of them.
constexpr float kBaseReach = 15.0f;

uint32_t MatchMinutes() {
  const char* text = std::getenv(kMinutes);
  return text ? uint32_t(std::strtoul(text, nullptr, 10)) : 0u;
}

float PlanarDistance(const Z_Vector& a, const Z_Vector& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

std::vector<Z_Vector> g_bases[2];

void NoteBases() {
  for (int32_t p : {0, 1}) {
    g_bases[p].clear();
    BuildingManager::Cursor c = nullptr;
    for (Building* b = BuildingManager::FirstBuildingOfPlayer(p, c); b; b = BuildingManager::NextBuildingOfPlayer(p, c))
      g_bases[p].push_back(b->position);
  }
}

bool AtBase(int32_t player, const Z_Vector& at) {
  for (const Z_Vector& b : g_bases[player])
    if (PlanarDistance(at, b) < kBaseReach) return true;
  return false;
}

// The position of what the member strikes when it belongs to the enemy.
bool StrikesEnemy(const Unit& member, int32_t enemy, Z_Vector& at) {
  const UnitSuborder* s = member.orderController.GetFrontSuborder();
  if (!s) return false;
  if (s->type == UnitSuborder::kStrikeBuilding) {
    const Building* b = GetBuildingByHandle(s->GetDataBuildingID());
    if (!b || b->GetOwner() != enemy) return false;
    at = b->position;
    return true;
  }
  if (s->type == UnitSuborder::kStrikeUnit || s->type == UnitSuborder::kStrikeUnitInPlace) {
    const Unit* u = GetUnitByHandle(s->GetDataUnitID());
    if (!u || u->GetOwner() != enemy) return false;
    at = u->position;
    return true;
  }
  return false;
}

// What one computer player has done so far, as the print shows it.
struct Deeds {
  uint32_t buildings = 0, trained = 0, food = 0, ore = 0, deployed = 0;
  bool reached = false, attacked = false;
};

// One computer player's line: its counters and its parties' progress at the
// other's base (once seen, kept).
std::string WatchPlayer(int32_t player, Deeds& d) {
  const int32_t enemy = 1 - player;
  const PlayerStatistics& s = PlayerManager::players[player].statistics;
  d.buildings = s.BuildingsBuilt();
  d.trained = s.Get(PlayerStatistics::kWorkersTrained) + s.Get(PlayerStatistics::kUnitsTrained) +
              s.Get(PlayerStatistics::kHeroesTrained);
  d.food = s.Get(PlayerStatistics::kFoodGathered);
  d.ore = s.Get(PlayerStatistics::kOreGathered);
  if (const AIPlayer* ai = AIManager::GetAIPlayer(player)) {
    d.deployed = ai->warParties.DeployCount();
    for (auto* n = ai->warParties.ActiveList().Head(); n; n = n->next) {
      const WarParty* p = n->value;
      if (!p->deployed) continue;
      for (auto* m = p->members.Head(); m; m = m->next) {
        const Unit* member = WarParty::LiveMember(m->value);
        if (!member || !AtBase(enemy, member->position)) continue;
        d.reached = true;
        Z_Vector at;
        if (StrikesEnemy(*member, enemy, at) && AtBase(enemy, at)) d.attacked = true;
      }
    }
  }
  char line[200];
  std::snprintf(line, sizeof line,
                "%stick %u player %d buildings %u trained %u food %u ore %u deployed %u reached %d attacked %d",
                kMatchLine, GameClock::Instance().tickCount, player, d.buildings, d.trained, d.food, d.ore,
                d.deployed, int(d.reached), int(d.attacked));
  return line;
}

// A match line's figures.
bool ParseMatch(const std::string& line, int32_t& player, Deeds& d) {
  unsigned tick = 0;
  int reached = 0, attacked = 0;
  if (std::sscanf(line.c_str(),
                  "match tick %u player %d buildings %u trained %u food %u ore %u deployed %u reached %d attacked %d",
                  &tick, &player, &d.buildings, &d.trained, &d.food, &d.ore, &d.deployed, &reached, &attacked) != 9)
    return false;
  d.reached = reached != 0;
  d.attacked = attacked != 0;
  return true;
}

// The lines both children print alike: the ticks' digests and the matches'.
std::vector<std::string> ComparedLines(const std::string& log) {
  std::vector<std::string> out = childgame::LinesWith(log, "vorns: tick ");
  for (std::string& line : childgame::LinesWith(log, kMatchLine)) out.push_back(std::move(line));
  return out;
}

TEST(ComputerMatch, TwoComputerPlayersPlayTheDemoMapAlikeInTwoProcesses) {
  const uint32_t minutes = MatchMinutes();
  if (minutes == 0) GTEST_SKIP() << "plays only under its CTest entries (" << kMinutes << ")";
  const auto start = std::chrono::steady_clock::now();
  const std::vector<std::string> logs = childgame::RunTwoChildPrograms(
      kRunFlag, "ComputerMatchRun.*", "ComputerMatchRun.*", int(minutes) * 600000,
      {"VORNS_TRACE=1", std::string(kMinutes) + "=" + std::to_string(minutes)});
  const auto wall = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  std::printf("%u game minutes in two processes: %lld s\n", minutes, static_cast<long long>(wall.count()));
  ASSERT_EQ(logs.size(), 2u);
  const std::vector<std::string> first = ComparedLines(logs[0]), second = ComparedLines(logs[1]);
  // Both print the same ticks to the end: the minutes asked for, or the end
  // of a battle in which a player was overrun.
  unsigned endTick = 0;
  int over = 0;
  const std::vector<std::string> ends = childgame::LinesWith(logs[0], std::string(kMatchLine) + "end ");
  ASSERT_EQ(ends.size(), 1u) << logs[0].substr(logs[0].size() > 4000 ? logs[0].size() - 4000 : 0);
  ASSERT_EQ(std::sscanf(ends[0].c_str(), "match end tick %u game over %d", &endTick, &over), 2) << ends[0];
  EXPECT_TRUE(over != 0 || endTick >= minutes * 600u) << ends[0];
  ASSERT_GE(first.size(), size_t(endTick)) << logs[0].substr(logs[0].size() > 4000 ? logs[0].size() - 4000 : 0);
  childgame::ExpectSameTickLines(first, second, "the two processes' prints");
  // Each computer player's first and last line.
  Deeds firstOf[2], lastOf[2];
  bool seen[2] = {};
  for (const std::string& line : childgame::LinesWith(logs[0], std::string(kMatchLine) + "tick ")) {
    int32_t who = -1;
    Deeds d;
    if (!ParseMatch(line, who, d) || who < 0 || who > 1) continue;
    if (!seen[who]) firstOf[who] = d;
    seen[who] = true;
    lastOf[who] = d;
  }
  ASSERT_TRUE(seen[0] && seen[1]);
  // Each computer player's last line, for whoever reads the test's output.
  std::string lastLine[2];
  for (const std::string& line : childgame::LinesWith(logs[0], std::string(kMatchLine) + "tick ")) {
    int32_t who = -1;
    Deeds d;
    if (ParseMatch(line, who, d) && (who == 0 || who == 1)) lastLine[who] = line;
  }
  std::printf("%s\n%s\n%s\n", lastLine[0].c_str(), lastLine[1].c_str(), ends[0].c_str());
  // The hard computer player, on the map's computer start (its fortress and
  // two thralls), raises buildings and trains units within five minutes; in
  // the long match it has ore delivered and a party of its reaches the other's
  // base and strikes there. The easy one, on the map's player start (one
  // worker, no store), is only printed: it raises nothing there.
  const Deeds& hard = lastOf[1];
  EXPECT_GT(hard.buildings, firstOf[1].buildings) << "buildings raised";
  EXPECT_GT(hard.trained, firstOf[1].trained) << "units trained";
  if (minutes >= 20) {
    EXPECT_GT(hard.ore, 0u) << "ore delivered";
    EXPECT_GT(hard.deployed, 0u) << "war parties deployed";
    EXPECT_TRUE(hard.reached) << "a party reached the other's base";
    EXPECT_TRUE(hard.attacked) << "a party struck at the other's base";
  }
}

class ComputerMatchRun : public childgame::ChildGameTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_COMPUTER_MATCH_DIR"))
      GTEST_SKIP() << "runs in a process of its own (ComputerMatch.*)";
    setenv("VORNS_BATTLE_SEED", "20261218", 1);
    // The demo content's computer-player profiles, which the start-up lists.
    std::filesystem::create_directory_symlink(
        std::filesystem::absolute(std::filesystem::path(childgame::BinaryDir()) / "demo" / "AIPlayers"),
        home_ + "/AIPlayers");
  }
  // The profile list's index of the profile read from the named file.
  static int32_t ProfileIndex(const char* name) {
    AIProfileList& list = AIProfileList::Instance();
    for (uint32_t i = 0; i < list.Count(); ++i)
      if (Z_String(list.GetProfile(i)->name).Equals(Z_String(name))) return int32_t(i);
    return -1;
  }
};

TEST_F(ComputerMatchRun, TheDemoMapsTwoComputerPlayersPlay) {
  const uint32_t minutes = MatchMinutes();
  ASSERT_GT(minutes, 0u);
  ASSERT_TRUE(StartDemoBattle());
  const int32_t easy = ProfileIndex("Easy"), hard = ProfileIndex("Hard");
  // The demo map makes slot 1 a computer player: it takes the hard profile,
  // and slot 0, the local player's, becomes one of the easy profile, as the
  // load makes a computer slot's, before the first tick.
  ASSERT_EQ(GameClock::Instance().tickCount, 0u) << "the battle ticked before its players were set";
  ASSERT_GE(easy, 0) << "the demo's Easy.rai";
  ASSERT_GE(hard, 0) << "the demo's Hard.rai";
  PlayerManager::players[0].computer = 1;
  ASSERT_TRUE(AIManager::AddAI(0));
  for (int32_t slot : {0, 1}) {
    AIPlayer* ai = AIManager::GetAIPlayer(slot);
    ASSERT_NE(ai, nullptr) << slot;
    ASSERT_TRUE(ai->SetProfileIndex(slot == 0 ? easy : hard));
    ConstructionRules::SetDifficulty(slot, ai->Difficulty());
  }
  AIManager::GetAIPlayer(0)->mapAnalysis.PlacesOfPowerReady(false);
  std::printf("%sprofiles %d %d\n", kMatchLine, AIManager::GetAIPlayer(0)->Difficulty(),
              AIManager::GetAIPlayer(1)->Difficulty());

  Deeds deeds[2];
  // The players as the battle starts them, before the first tick.
  NoteBases();
  for (int32_t p : {0, 1}) std::printf("%s\n", WatchPlayer(p, deeds[p]).c_str());
  const uint32_t end = GameClock::Instance().gameTime + minutes * 60000u;
  uint32_t lastPrinted = GameClock::Instance().tickCount;
  auto minuteStart = std::chrono::steady_clock::now();
  uint32_t nextMinute = GameClock::Instance().gameTime + 60000u;
  ASSERT_TRUE(TickUntil(
      [&] {
        GameClock& clock = GameClock::Instance();
        if (clock.tickCount != lastPrinted && clock.tickCount % 10 == 0) {
          lastPrinted = clock.tickCount;
          for (int32_t p : {0, 1}) std::printf("%s\n", WatchPlayer(p, deeds[p]).c_str());
        }
        if (clock.gameTime >= nextMinute) {
          // Wall time per game minute: the costs the two processes do not share.
          const auto now = std::chrono::steady_clock::now();
          std::printf("wall minute %u %lld ms units %u\n", (nextMinute - (end - minutes * 60000u)) / 60000u,
                      static_cast<long long>(
                          std::chrono::duration_cast<std::chrono::milliseconds>(now - minuteStart).count()),
                      UnitManager::LiveUnits().Count());
          std::fflush(stdout);
          minuteStart = now;
          nextMinute += 60000u;
        }
        return clock.gameTime >= end || clock.gameOver;
      },
      int(minutes) * 590000));
  // A battle that ended early (a player overrun) says so.
  std::printf("%send tick %u game over %d\n", kMatchLine, GameClock::Instance().tickCount,
              int(GameClock::Instance().gameOver));
  std::fflush(stdout);
}

}  // namespace
