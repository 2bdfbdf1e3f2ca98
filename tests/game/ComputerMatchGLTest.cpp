// Two computer players play the demo match map against each other, in two
// processes at once: each process is a child game that reaches the main menu
// and starts a skirmish on DemoMatch.ksv with one battle seed, as the
// single-player screens start one: its slot 0 the local player's, an
// observer, and its slots 2 and 3 computer players of the demo's profiles
// "Easy.rai" and "Hard.rai". The map's bases are players 2's and 3's by
// start locations 2 and 3; a skirmish draws every taking-part slot's start
// location, and the seed is one whose draw gives each computer player the
// one by its own base (checked before the first tick). Each plays the given
// game minutes (VORNS_COMPUTER_MATCH_MINUTES) at the tests' pace, or until a
// player is overrun, printing every tick's state digest and, every game
// second, each computer player's buildings raised, units trained, food and
// ore delivered, war parties deployed and whether one of them reached the
// other's base and struck there. The two prints must be the same line for
// line.
//
// ComputerMatch.* runs only under the CTest entries that name the minutes:
// five in every run, twenty in the long one.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ai/AIManager.h"
#include "ai/AIPlayer.h"
#include "ai/AIProfileList.h"
#include "ai/warparty/WarParty.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "frontend/LocalGameSetup.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/GameClock.h"
#include "game/GameSetup.h"
#include "scene/HandleLookups.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/MainMenuChildTest.h"
#include "tools/kit/KitMap.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitSuborder.h"

namespace {

constexpr const char* kRunFlag = "VORNS_COMPUTER_MATCH_RUN";
constexpr const char* kMinutes = "VORNS_COMPUTER_MATCH_MINUTES";
// The line each child prints every game second, one per computer player.
constexpr const char* kMatchLine = "match ";
// The computer players' slots: the easy one's, then the hard one's.
constexpr int32_t kEasySlot = 2, kHardSlot = 3;
constexpr int32_t kSlots[2] = {kEasySlot, kHardSlot};
// The battle's seed (the draw of start locations among others).
constexpr uint32_t kSeed = 110866u;
int32_t Enemy(int32_t player) { return player == kEasySlot ? kHardSlot : kEasySlot; }
// A player's base: where its buildings stood when the battle started. A
// party member is at the other's base within this distance of one of them.
constexpr float kBaseReach = 15.0f;

uint32_t MatchMinutes() {
  const char* text = std::getenv(kMinutes);
  return text ? uint32_t(std::strtoul(text, nullptr, 10)) : 0u;
}

float PlanarDistance(const Z_Vector& a, const Z_Vector& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

std::vector<Z_Vector> g_bases[4];

void NoteBases() {
  for (int32_t p : kSlots) {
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
  bool reached = false, attacked = false, expanded = false;
};

// The expansion party's type and the evil side's warpost builder.
constexpr int32_t kExpansion = 6, kWarpostBuilder = 50;

// One computer player's line: its counters and its parties' progress at the
// other's base (once seen, kept).
std::string WatchPlayer(int32_t player, Deeds& d) {
  const int32_t enemy = Enemy(player);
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
        if (member && p->spec.type == kExpansion && member->typeId == kWarpostBuilder) d.expanded = true;
        if (!member || !AtBase(enemy, member->position)) continue;
        d.reached = true;
        Z_Vector at;
        if (StrikesEnemy(*member, enemy, at) && AtBase(enemy, at)) d.attacked = true;
      }
    }
  }
  char line[200];
  std::snprintf(line, sizeof line,
                "%stick %u player %d buildings %u trained %u food %u ore %u deployed %u reached %d attacked %d "
                "expanded %d",
                kMatchLine, GameClock::Instance().tickCount, player, d.buildings, d.trained, d.food, d.ore,
                d.deployed, int(d.reached), int(d.attacked), int(d.expanded));
  return line;
}

// A match line's figures.
bool ParseMatch(const std::string& line, int32_t& player, Deeds& d) {
  unsigned tick = 0;
  int reached = 0, attacked = 0, expanded = 0;
  if (std::sscanf(line.c_str(),
                  "match tick %u player %d buildings %u trained %u food %u ore %u deployed %u reached %d attacked %d "
                  "expanded %d",
                  &tick, &player, &d.buildings, &d.trained, &d.food, &d.ore, &d.deployed, &reached, &attacked,
                  &expanded) != 10)
    return false;
  d.reached = reached != 0;
  d.attacked = attacked != 0;
  d.expanded = expanded != 0;
  return true;
}

// The lines both children print alike: the ticks' digests and the matches'.
std::vector<std::string> ComparedLines(const std::string& log) {
  std::vector<std::string> out = childgame::LinesWith(log, "vorns: tick ");
  for (std::string& line : childgame::LinesWith(log, kMatchLine)) out.push_back(std::move(line));
  return out;
}

TEST(ComputerMatch, TwoComputerPlayersPlayTheMatchMapAlikeInTwoProcesses) {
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
  // Each computer player's first and last line (index 0 the easy one's).
  Deeds firstOf[2], lastOf[2];
  std::string lastLine[2];
  bool seen[2] = {};
  for (const std::string& line : childgame::LinesWith(logs[0], std::string(kMatchLine) + "tick ")) {
    int32_t who = -1;
    Deeds d;
    if (!ParseMatch(line, who, d) || (who != kEasySlot && who != kHardSlot)) continue;
    const int i = who == kEasySlot ? 0 : 1;
    if (!seen[i]) firstOf[i] = d;
    seen[i] = true;
    lastOf[i] = d;
    lastLine[i] = line;
  }
  ASSERT_TRUE(seen[0] && seen[1]);
  std::printf("%s\n%s\n%s\n", lastLine[0].c_str(), lastLine[1].c_str(), ends[0].c_str());
  // Each computer player, from its fortress and thralls by its own food and
  // ore, raises buildings and trains units within five minutes. In the long
  // match each deploys war parties and has food and ore delivered, and a
  // party of the hard one reaches the easy one's base and strikes there (the
  // easy one's parties are printed: they do not reach the other bank's base).
  for (int i = 0; i < 2; ++i) {
    const char* who = i == 0 ? "easy" : "hard";
    EXPECT_GT(lastOf[i].buildings, firstOf[i].buildings) << who << ": buildings raised";
    EXPECT_GT(lastOf[i].trained, firstOf[i].trained) << who << ": units trained";
    if (minutes >= 20) {
      EXPECT_GT(lastOf[i].deployed, 0u) << who << ": war parties deployed";
      EXPECT_GT(lastOf[i].food, 0u) << who << ": food delivered";
      EXPECT_GT(lastOf[i].ore, 0u) << who << ": ore delivered";
    }
  }
  if (minutes >= 20) {
    EXPECT_TRUE(lastOf[1].reached) << "hard: a party reached the other's base";
    EXPECT_TRUE(lastOf[1].attacked) << "hard: a party struck at the other's base";
  }
}

class ComputerMatchRun : public childgame::MainMenuChildTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_COMPUTER_MATCH_DIR"))
      GTEST_SKIP() << "runs in a process of its own (ComputerMatch.*)";
    // The demo content's computer-player profiles, which the start-up lists,
    // and the match map.
    std::filesystem::create_directory_symlink(
        std::filesystem::absolute(std::filesystem::path(childgame::BinaryDir()) / "demo" / "AIPlayers"),
        home_ + "/AIPlayers");
    const std::vector<uint8_t> map = kit::BuildDemoMatchMap();
    std::ofstream(home_ + "/Levels/DemoMatch.ksv", std::ios::binary)
        .write(reinterpret_cast<const char*>(map.data()), std::streamsize(map.size()));
  }
  // The profile list's index of the profile read from the named file.
  static int32_t ProfileIndex(const char* name) {
    AIProfileList& list = AIProfileList::Instance();
    for (uint32_t i = 0; i < list.Count(); ++i)
      if (Z_String(list.GetProfile(i)->name).Equals(Z_String(name))) return int32_t(i);
    return -1;
  }
};

TEST_F(ComputerMatchRun, TwoComputerPlayersPlayTheMatchMap) {
  const uint32_t minutes = MatchMinutes();
  ASSERT_GT(minutes, 0u);
  ASSERT_TRUE(StartToMainMenu());
  const int32_t easy = ProfileIndex("Easy"), hard = ProfileIndex("Hard");
  ASSERT_GE(easy, 0) << "the demo's Easy.rai";
  ASSERT_GE(hard, 0) << "the demo's Hard.rai";
  // The skirmish as the single-player screens hand it over: the local player
  // watches from slot 0, slot 1 stays closed, slots 2 and 3 are computer
  // players of the second side; one seed in both processes.
  LocalGameSetup setup;
  setup.levelPath = "DemoMatch.ksv";
  setup.gameType = 0;  // the skirmish screen's first game type
  setup.writeSkirmishOptions = true;
  for (int i = 0; i < LocalGameSetup::kSlots; ++i) {
    LocalGameSetup::Slot& s = setup.slots[i];
    s.write = true;
    s.colour = i;
    if (i == 0) {
      s.occupied = 1;
      s.kind = 3;
      s.name = "Watcher";
      s.team = 9;
    } else if (i == kEasySlot || i == kHardSlot) {
      s.occupied = 1;
      s.kind = 1;
      s.name = i == kEasySlot ? "Easy" : "Hard";
      s.profileIndex = uint32_t(i == kEasySlot ? easy : hard);
      s.side = 2;
    }
    s.ready = s.occupied;
  }
  const char* seed = std::getenv("VORNS_COMPUTER_MATCH_SEED");
  GameSetup::Instance().seed = seed ? uint32_t(std::strtoul(seed, nullptr, 10)) : kSeed;
  ASSERT_TRUE(LocalGameSetup::Start(setup));
  ASSERT_TRUE(RunUntil([] { return Application::Instance().state == kStateBattle; }, 120000)) << "the battle";
  ASSERT_EQ(GameClock::Instance().tickCount, 0u) << "the battle ticked before it was watched";
  for (int32_t slot : kSlots) {
    const AIPlayer* ai = AIManager::GetAIPlayer(slot);
    ASSERT_NE(ai, nullptr) << slot;
    const Player& p = PlayerManager::players[slot];
    std::printf("%splayer %d profile %d start %.1f %.1f\n", kMatchLine, slot, ai->Difficulty(),
                double(p.startPosition.x), double(p.startPosition.y));
    // Start locations are drawn: this seed's draw gives each computer player
    // the one by its base.
    EXPECT_EQ(p.startPosition.x, kit::DemoMatchStarts()[size_t(slot)][0]) << slot;
    EXPECT_EQ(p.startPosition.y, kit::DemoMatchStarts()[size_t(slot)][1]) << slot;
  }
  ASSERT_FALSE(HasFailure());

  Deeds deeds[4];
  // The players as the battle starts them, before the first tick.
  NoteBases();
  for (int32_t p : kSlots) std::printf("%s\n", WatchPlayer(p, deeds[p]).c_str());
  const uint32_t end = GameClock::Instance().gameTime + minutes * 60000u;
  uint32_t lastPrinted = GameClock::Instance().tickCount;
  auto minuteStart = std::chrono::steady_clock::now();
  uint32_t nextMinute = GameClock::Instance().gameTime + 60000u;
  ASSERT_TRUE(TickUntil(
      [&] {
        GameClock& clock = GameClock::Instance();
        if (clock.tickCount != lastPrinted && clock.tickCount % 10 == 0) {
          lastPrinted = clock.tickCount;
          for (int32_t p : kSlots) std::printf("%s\n", WatchPlayer(p, deeds[p]).c_str());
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
