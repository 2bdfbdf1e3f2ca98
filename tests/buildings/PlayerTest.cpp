// The player records: resources with their caps and histories, power, the
// population, relations, creation from a setup or a level list, power from
// damage and corruption, the no-key-buildings countdown, match outcomes and
// the per-tick sync words.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "buildings/Building.h"
#include "tests/buildings/BuildingFixture.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlaceOfPower.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Matrix.h"
#include "scene/SyncCheckBuffer.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitServices.h"

namespace {

// Store points per whole power unit. SetUp writes it into powerScale, so a store of 2.9f * kScale,
// which is 290, counts as 2 whole units.
constexpr int32_t kScale = 100;
// These ids are the positions of the building records in SetUp's list, so a change in the order
// there must be followed here. kKeep is the key building of side 1 and kFortress that of side 2.
constexpr int32_t kKeep = 0, kCorruptionBuilding = 1, kCorruptionTower = 2, kFortress = 3;

// The service lambdas capture nothing, so whatever they report or record goes through these
// globals. SetUp resets them before each test.
std::vector<int32_t> g_sounds;
std::vector<int32_t> g_reminders;
std::vector<int32_t> g_countdownStarts;
int32_t g_outcome = -1;
uint32_t g_now = 0;
uint32_t g_queued = 0;
uint32_t g_corrupted = 0;

// A small database: side records, three player colours, the game parameters,
// four building types (a key building per side, type 1 upgrading to type 2)
// and two difficulty levels.
class Players : public testing::Test {
 protected:
  void SetUp() override {
    kit::KitDatabase db;
    // The records carry sounds 40, 41 and 42, so a test can tell from the number which record was
    // read. The power test expects 41, the sound of record 1.
    for (int s = 0; s < 3; ++s) db.Add<19>().powerRiseSound = DatabaseValue::FromInt(40 + s);
    const uint8_t colours[3][3] = {{10, 20, 30}, {200, 0, 0}, {0, 0, 255}};
    // The three bytes of a record end up in one word behind an alpha of 0xFF: 10, 20, 30 becomes
    // 0xFF0A141E and 200, 0, 0 becomes 0xFFC80000, the values the creation tests look for.
    for (const auto& c : colours) {
      auto& r = db.Add<20>();
      r.value1 = DatabaseValue::FromInt(c[0]);
      r.value2 = DatabaseValue::FromInt(c[1]);
      r.value3 = DatabaseValue::FromInt(c[2]);
    }
    auto& g = db.Add<31>();
    g.foodCap = 1000;
    g.oreCap = 800;
    g.startingPopulationCap = 10;
    g.populationLimit = 50;
    g.countdownSeconds = 20;
    g.maximumPauses = 2;
    g.maxPower = 10;
    g.powerScale = kScale;
    g.areaPowerFactor = 3.0f;
    g.damagePowerDivisor = 2.0f;
    g.corruptionPowerFactor = 0.5f;
    g.placeOfPowerPoints = 5;
    g.placeOfPowerPeriod = 10;
    // Each row is side, key building flag and upgrade target, and its position is the type id. The
    // area flag is copied from the key flag, so a corruption building gives its owner no area and
    // a keep does.
    for (const auto& [side, key, next] : {std::tuple{1, 1, -1}, std::tuple{1, 0, 2}, std::tuple{1, 0, -1},
                                          std::tuple{2, 1, -1}}) {
      auto& b = db.Add<25>();
      b.side = side;
      b.keyBuilding = key;
      b.countsForArea = key;
      b.upgradesTo = next;
      b.placeOfPowerType = -1;
    }
    // One factor per difficulty level. Level 0 has a factor of zero on purpose: the rescaling test
    // uses it as the old level that cannot be divided by.
    for (float factor : {0.0f, 2.0f, 4.0f}) db.Add<135>().value2 = DatabaseValue::FromFloat(factor);
    auto& unitType = db.Add<24>();
    unitType.maxHealth = 100;
    unitType.innateGear = unitType.meleeWeapon = unitType.missileWeapon = unitType.baseValue = -1;
    unitType.revealBitA1 = unitType.revealBitA2 = unitType.revealBitB1 = unitType.revealBitB2 = -1;
    unitType.battleGear0 = unitType.battleGear1 = unitType.battleGear2 = unitType.battleGear3 = -1;
    unitType.retrainDelay = 30000;
    // Type 1: a delay below zero.
    db.Add<24>().retrainDelay = -5;
    // The tables go through the real reader as bytes. A failed assertion here is fatal, so the
    // test body is skipped while TearDown still runs.
    for (int table : {19, 20, 24, 25, 31, 135}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size())) << table;
    }
    g_sounds.clear();
    g_reminders.clear();
    g_countdownStarts.clear();
    g_outcome = -1;
    g_now = 0;
    g_queued = 0;
    g_corrupted = 0;
    PlayerServices& s = PlayerServices::Get();
    s.gameTime = [] { return g_now; };
    s.playSound = [](int32_t id) { g_sounds.push_back(id); };
    s.countdownStarted = [](int32_t p) { g_countdownStarts.push_back(p); };
    s.countdownReminder = [](int32_t seconds) { g_reminders.push_back(seconds); };
    s.setLocalOutcome = [](int32_t o) { g_outcome = o; };
    // The map is 100 by 100. The area radius in the damage test is measured to a corner of it, so
    // its numbers change with this size.
    s.mapSize = [](float& w, float& h) { w = h = 100.0f; };
    s.queuedPowerCosts = [](int32_t) { return g_queued; };
    s.corruptedArea = [](int32_t) { return g_corrupted; };
    s.corruptionAreaFactor = [] { return 2.0f; };
    BuildingManager::ClearPlayerLists();
    PlayerManager::SetLocalPlayerIndex(0);
  }
  void TearDown() override {
    // Few tests start the unit manager, so it is shut down just where it is running.
    if (UnitManager::IsInitialised()) UnitManager::Shutdown();
    PlayerServices::Reset();
    BuildingManager::ClearPlayerLists();
    PlayerManager::DestroyPlayers();
    // The pointer may refer to a database record or to a test's own local copy, which is gone by
    // now. It is cleared before the database drops its records.
    PlayerManager::parameters = nullptr;
    Database::Instance().Clear();
  }

  // A networked battle with the given used slots (name, team, colour, kind).
  static PlayerCreation Networked() {
    PlayerCreation c;
    // Network mode 1 with game type 2 is the combination in which the countdown may run. The
    // countdown test varies these values one at a time to show what stops it.
    c.networkMode = 1;
    c.gameMode = 3;
    c.gameType = 2;
    c.parameters = GetGameParametersRecord(0);
    return c;
  }
  static void UseSlot(PlayerCreation& c, int32_t i, const char16_t* name, int32_t team, int32_t colour, uint32_t kind) {
    c.slots[i].used = 1;
    c.slots[i].name = name;
    c.slots[i].team = team;
    c.slots[i].colour = colour;
    c.slots[i].kind = kind;
  }
  // Players 0..n-1 created from a networked setup, all enemies.
  static void Create(int32_t n, uint32_t networkMode = 1, uint32_t gameMode = 3) {
    PlayerCreation c = Networked();
    c.networkMode = networkMode;
    c.gameMode = gameMode;
    // Kind 3 makes a human player and kind 1 a computer player, as the networked creation test
    // shows. The empty name leaves the choice of a default name to CreatePlayers.
    for (int32_t i = 0; i < n; ++i) UseSlot(c, i, u"", 0, i, 3);
    PlayerManager::CreatePlayers(c);
    // Creation leaves each player neutral to all ten (mask 0x3FF), so neutrality is taken away
    // pair by pair and in both directions. Slots without a player are covered too.
    for (int32_t i = 0; i < PlayerManager::kPlayerCount; ++i)
      for (int32_t j = 0; j < PlayerManager::kPlayerCount; ++j)
        if (i != j) PlayerManager::players[i].SetNotNeutralWith(j);
  }
  // Reaches the slot directly, so it also works where no player was created. GetPlayer would
  // return null for such a slot.
  static Player& P(int32_t i) { return PlayerManager::players[i]; }
};

std::string Narrow(const Z_String& s) { return s.GetNarrow(); }

TEST_F(Players, FoodAndOreClampToTheirCapsAndKeepThirtyIncomes) {
  Create(1);
  Player& p = P(0);
  EXPECT_EQ(p.foodCap, 1000u);
  p.SetFood(5000);
  EXPECT_EQ(p.food, 1000u);
  p.AddFood(10, true);  // at the cap: nothing, no history entry
  EXPECT_EQ(p.foodHistory.count, 0u);
  // 990 held under a cap of 1000 leaves room for 10. Of the 25 offered, the history entry and the
  // gathered statistic both take the 10 that were stored, not the 25.
  p.SetFood(990);
  g_now = 7;
  p.AddFood(25, true);  // cut to the room
  EXPECT_EQ(p.food, 1000u);
  EXPECT_EQ(p.foodHistory.count, 1u);
  EXPECT_EQ(p.foodHistory.slots[0].amount, 10u);
  EXPECT_EQ(p.foodHistory.slots[0].time, 7u);
  EXPECT_EQ(p.statistics.Get(PlayerStatistics::kFoodGathered), 10u);
  p.SpendFood(4000);  // more than held: takes what there is
  EXPECT_EQ(p.food, 0u);
  p.AddFood(0, false);  // 0 below the cap still counts as an income
  EXPECT_EQ(p.foodHistory.count, 2u);
  EXPECT_EQ(p.statistics.Get(PlayerStatistics::kFoodGathered), 10u);

  // Ore keeps its own books: 31 incomes of 1..31 leave the last 30.
  for (uint32_t n = 1; n <= 31; ++n) p.AddOre(n, false);
  // The incomes add up to 31 * 32 / 2 = 496, below the cap of 800, so none is cut. The history
  // holds 30 entries, so the first income of 1 falls out and its sum is 495, while the ore itself
  // stays at 496.
  EXPECT_EQ(p.oreHistory.count, 30u);
  EXPECT_EQ(p.oreHistory.sum, 31u * 32u / 2u - 1u);
  // The history is read through its newest and oldest indices because the 31st income has to reuse
  // a slot, after which slot 0 need not be the oldest.
  EXPECT_EQ(p.oreHistory.slots[p.oreHistory.newest].amount, 31u);
  EXPECT_EQ(p.oreHistory.slots[p.oreHistory.oldest].amount, 2u);
  EXPECT_EQ(p.ore, 31u * 32u / 2u);
  EXPECT_EQ(p.OreRoom(), 800u - 31u * 32u / 2u);
}

TEST_F(Players, PowerCountsWholeUnitsAndSoundsOnceForTheLocalPlayer) {
  Create(2);
  for (int32_t who : {0, 1}) {
    Player& p = P(who);
    // A store of 290 is 2 whole units. The statistic is read after this step and the sounds are
    // cleared, so the checks below see nothing but the crossing from 2 to 3.
    p.SetPowerStore(2.9f * kScale);
    EXPECT_EQ(p.powerUnits, 2u);
    const uint32_t gained = p.statistics.Get(PlayerStatistics::kPowerGained);
    g_sounds.clear();
    p.SetPowerStore(3.0f * kScale);
    EXPECT_EQ(p.powerUnits, 3u);
    EXPECT_EQ(p.statistics.Get(PlayerStatistics::kPowerGained), gained + 1);
    // Both players gain a unit and both have it counted, yet the sound is played for player 0
    // alone, whom SetUp made the local player.
    EXPECT_EQ(g_sounds, who == 0 ? std::vector<int32_t>{41} : std::vector<int32_t>{}) << who;
  }
  Player& p = P(0);
  // 350 points are 3 whole units and 50 left over. Asking for 5 units takes 300, and the 50 points
  // remain in the store although they make no whole unit.
  p.SetPowerStore(3.5f * kScale);
  p.SpendPower(5);  // holds 3: takes exactly 3 whole units' worth
  EXPECT_FLOAT_EQ(p.powerStore, 0.5f * kScale);
  EXPECT_EQ(p.powerUnits, 0u);
  p.AddPower(50);  // beyond the maximum of 10
  EXPECT_EQ(p.powerUnits, 10u);
  // A NaN would pass through every later sum, so it must not reach the store. The huge subtraction
  // after it has to stop at exactly zero.
  p.AddPowerStore(std::numeric_limits<float>::quiet_NaN());
  EXPECT_FALSE(std::isnan(p.powerStore));
  p.SubtractPowerStore(1e9f);
  EXPECT_EQ(p.powerStore, 0.0f);
}

TEST_F(Players, PowerScaleZeroCountsAsOne) {
  Create(1);
  // Player code reads the parameters through a pointer, so a test can change one value in a local
  // copy and point at that. The database record stays as it was, and TearDown drops the pointer.
  GameParametersRecord g = *GetGameParametersRecord(0);
  g.powerScale = 0;
  PlayerManager::parameters = &g;
  // With a scale of 0 taken as 1, 4 units become a store of 4.0 and the conversion back to units
  // does not divide by zero.
  P(0).SetPower(4);
  EXPECT_EQ(P(0).powerUnits, 4u);
  EXPECT_EQ(P(0).powerStore, 4.0f);
}

TEST_F(Players, PopulationCapStopsAtTheLimitAndNothingFallsBelowZero) {
  Create(1);
  Player& p = P(0);
  EXPECT_EQ(p.populationCapRaw, 10u);
  // The raw cap keeps what was set, even above the limit, while the effective cap is cut to 50.
  // Setting 60 therefore gives 60 raw and 50 effective.
  const struct {
    uint32_t set, raw, effective;
  } cases[] = {{60, 60, 50}, {49, 49, 49}, {0, 0, 0}};
  for (const auto& c : cases) {
    p.SetPopulationCap(c.set);
    EXPECT_EQ(p.populationCapRaw, c.raw);
    EXPECT_EQ(p.populationCapEffective, c.effective);
  }
  // The last case left the cap at 0. Two steps of 30 pass the limit of 50, and the effective cap
  // stops there.
  p.AddPopulationCap(30);
  p.AddPopulationCap(30);
  EXPECT_EQ(p.populationCapEffective, 50u);
  // These values are unsigned, so taking away more than is held must end at 0 instead of wrapping
  // round to a huge number. The same goes for ReleasePopulation below.
  p.RemovePopulationCap(100);
  EXPECT_EQ(p.populationCapRaw, 0u);
  p.populationUsed = 3;
  p.ReleasePopulation(5);
  EXPECT_EQ(p.populationUsed, 0u);
  p.SetPopulationCap(8);
  p.populationUsed = 5;
  EXPECT_EQ(p.PopulationRoom(), 3u);
  // 9 used under a cap of 8 can happen when a cap shrinks. The room is then 0, not 8 - 9 wrapped
  // round.
  p.populationUsed = 9;
  EXPECT_EQ(p.PopulationRoom(), 0u);
}

TEST_F(Players, RelationsTruthTable) {
  Create(4);
  // Each call writes one player's own view, so a mutual relation takes two calls. The calls
  // without a partner set up the one-sided rows of the table.
  P(0).SetAlliedWith(1);
  P(1).SetAlliedWith(0);  // 0 and 1 mutually allied
  P(2).SetAlliedWith(3);  // one-sided
  P(0).SetNeutralWith(2);
  P(2).SetNeutralWith(0);  // 0 and 2 mutually neutral
  P(1).SetNeutralWith(3);  // one-sided neutrality
  // Both players must agree: a one-sided alliance (2 to 3) or neutrality (1 to 3) leaves the pair
  // enemies. Player 9 is neutral to the others in either order, although Create ended neutrality
  // for each pair. With an index out of range, or with the unused slot 5, all three answers are
  // false.
  const struct {
    int32_t a, b;
    bool allied, enemies, neutral;
  } cases[] = {
      {0, 0, true, false, false}, {0, 1, true, false, false},  {2, 3, false, true, false},
      {3, 2, false, true, false}, {0, 2, false, false, true},  {1, 3, false, true, false},
      {0, 9, false, false, true}, {9, 3, false, false, true},  {-1, 0, false, false, false},
      {0, 10, false, false, false}, {5, 0, false, false, false},
      // A player is its own ally only when it is one of the ten.
      {9, 9, true, false, false}, {-1, -1, false, false, false}, {10, 10, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlayerManager::AreAllied(c.a, c.b), c.allied) << c.a << " " << c.b;
    EXPECT_EQ(PlayerManager::AreEnemies(c.a, c.b), c.enemies) << c.a << " " << c.b;
    EXPECT_EQ(PlayerManager::AreNeutral(c.a, c.b), c.neutral) << c.a << " " << c.b;
  }
  EXPECT_TRUE(PlayerManager::AreAlliedAndUndefeated(0, 1));
  EXPECT_FALSE(PlayerManager::AreAlliedAndUndefeated(-1, -1));
  // Defeat moves the player to team 10 but leaves the alliance masks alone, which is why AreAllied
  // still holds afterwards and just the undefeated variant changes.
  PlayerManager::DefeatPlayer(0);
  EXPECT_FALSE(PlayerManager::AreAlliedAndUndefeated(0, 1));
  EXPECT_TRUE(PlayerManager::AreAlliedAndUndefeated(1, 0)) << "only the first player's defeat counts";
  EXPECT_TRUE(PlayerManager::AreAllied(0, 1));
  EXPECT_EQ(P(0).team, 10);
  EXPECT_EQ(g_outcome, 2) << "the local player's defeat is the battle's local outcome";
  PlayerManager::DefeatPlayer(10);  // no such player: nothing
  PlayerManager::DefeatPlayer(-3);
  EXPECT_EQ(PlayerManager::GetPlayer(-1), nullptr);
  EXPECT_EQ(PlayerManager::GetPlayer(10), nullptr);
  EXPECT_EQ(PlayerManager::GetPlayer(5), nullptr);
}

TEST_F(Players, CreatedFromANetworkedSetup) {
  PlayerCreation c = Networked();
  UseSlot(c, 0, u"Ann", 2, 1, 3);
  UseSlot(c, 1, u"", 2, -1, 1);  // no name, a colour below the palette
  UseSlot(c, 3, u"Cy", 0, 9, 1);  // a colour above it
  c.slots[3].groupMovement = 0;
  UseSlot(c, 8, u"Dee", 4, 2, 3);
  PlayerManager::CreatePlayers(c);
  EXPECT_EQ(Narrow(P(0).name), "Ann");
  EXPECT_EQ(Narrow(P(1).name), "Player_1");
  EXPECT_EQ(PlayerManager::GetPlayer(2), nullptr);
  EXPECT_EQ(Narrow(P(9).name), "Nature");
  EXPECT_EQ(P(0).colour, PlayerManager::kPalette[1]);
  EXPECT_EQ(P(1).colour, PlayerManager::kPalette[0]);
  EXPECT_EQ(P(3).colour, PlayerManager::kPalette[0]);
  EXPECT_EQ(P(9).colour, 0xFF0A141Eu) << "Nature takes colour record 0";
  // Slot 0 was set up with kind 3 and slot 1 with kind 1, and that kind alone decides the computer
  // flag here.
  EXPECT_EQ(P(0).computer, 0);
  EXPECT_EQ(P(1).computer, 1);
  EXPECT_FALSE(PlayerManager::IsComputerPlayer(9));
  EXPECT_EQ(P(3).groupMovementOption, 0);
  EXPECT_EQ(P(0).team, 2);
  // Ten bits, one per player: a new player is neutral to all ten. Its alliance mask holds just its
  // own bit, bit 0 for player 0.
  EXPECT_EQ(P(0).neutralMask, 0x3FFu);
  EXPECT_EQ(P(0).allianceMask, 1u) << "alliances come from the relations step";
  EXPECT_EQ(P(0).food, 0u);
  EXPECT_EQ(P(0).side, 0);
  // The active list in set-up order.
  std::vector<int32_t> order;
  for (auto* n = PlayerManager::activeList.Head(); n; n = n->next) order.push_back(n->value->index);
  // Used slots come in ascending order, with the gaps left out, and player 9 goes in last.
  EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 3, 8, 9}));

  // A replay plays back: slot 8 is "Replay" on team 10 whether used or not.
  c.slots[8] = PlayerCreation::Slot{};
  // Network mode 0 together with game mode 2 is the replay case. Slot 8 was reset to its default,
  // so the name, team and active flag checked below cannot come from the setup.
  c.networkMode = 0;
  c.gameMode = 2;
  PlayerManager::CreatePlayers(c);
  EXPECT_EQ(Narrow(P(8).name), "Replay");
  EXPECT_EQ(P(8).team, 10);
  EXPECT_EQ(P(8).active, 1);
}

TEST_F(Players, CreatedFromTheLevelListWithBadEntriesSkipped) {
  PlayerCreation c;
  c.parameters = GetGameParametersRecord(0);
  // With this flag the players come from levelPlayers, and the slots of the setup play no part.
  c.hasLevelPlayers = true;
  c.defaultGroupMovement = 0;
  PlayerCreation::LevelPlayer e;
  e.index = 0;
  e.side = 1;
  e.colour = 1;
  e.computer = 0;
  // All entries start as 1, enemy, and that includes the player's own entry. The masks below still
  // contain the player itself.
  for (uint32_t& r : e.relations) r = 1;
  e.relations[1] = 0;  // allied
  e.relations[2] = 2;  // neutral
  e.relations[3] = 7;  // anything else: enemy
  c.levelPlayers.push_back(e);
  PlayerCreation::LevelPlayer second = e;
  second.index = 1;
  second.side = 2;
  second.colour = 99;  // no such record: record 0
  second.computer = 5;
  c.levelPlayers.push_back(second);
  PlayerCreation::LevelPlayer bad = e;
  bad.index = 12;
  c.levelPlayers.push_back(bad);
  // Index 0 was already taken by the first entry, so this one with side 2 must not overwrite it.
  // The entry before it, with index 12, lies outside the ten players.
  bad.index = 0;  // repeated
  bad.side = 2;
  c.levelPlayers.push_back(bad);
  PlayerManager::CreatePlayers(c);

  EXPECT_EQ(Narrow(P(0).name), "Player_0");
  EXPECT_EQ(P(0).side, 1) << "the repeated entry is skipped";
  EXPECT_EQ(P(0).colour, 0xFFC80000u);
  EXPECT_EQ(P(1).colour, 0xFF0A141Eu);
  // The entry held 5, but the flag is stored as 1 for any such value.
  EXPECT_EQ(P(1).computer, 1);
  EXPECT_EQ(P(0).groupMovementOption, 0);
  // Bit 0 is the player itself and bit 1 the ally from relation 0. The neutral mask has these two
  // as well as bit 2 from relation 2, so an ally also counts as neutral there. Relation 7 sets
  // neither bit for player 3.
  EXPECT_EQ(P(0).allianceMask, 0b0011u);
  EXPECT_EQ(P(0).neutralMask, 0b0111u);
  // The list had no player 9: "Nature" all the same, active.
  EXPECT_EQ(Narrow(P(9).name), "Nature");
  EXPECT_TRUE(PlayerManager::IsPlayerActive(9));
  int count = 0;
  for (auto* n = PlayerManager::activeList.Head(); n; n = n->next) ++count;
  // Players 0 and 1 from the list and player 9, with the two bad entries adding nothing.
  EXPECT_EQ(count, 3);
}

TEST_F(Players, PowerFromDamageAndCorruption) {
  Create(2);
  Player& p = P(0);
  // Area centre at (20, 20) from a keep; radius to the farthest corner (100, 100).
  Building keep;
  ASSERT_TRUE(buildfix::Stand(keep, 0, 0, Z_Vector{20, 20, 0, 1}, kKeep));
  // The centre comes from the buildings that count for the area, so the keep has to stand before
  // this call.
  p.UpdateAreaCentre();
  ASSERT_EQ(p.hasArea, 1);
  const float radius = std::sqrt(80.0f * 80.0f * 2.0f);
  EXPECT_FLOAT_EQ(p.areaRadius, radius);
  // The area factor runs from 1 at the centre to the parameter 3 at the rim. At the centre 100 /
  // (2 * 1) gives 50, at the rim three times that. With 1 unit and 2 queued the divisor is 2 * 4,
  // so 12.5 is added to the 100 already stored.
  const struct {
    const char* what;
    Z_Vector at;
    uint32_t units, queued;
    float rate;
    uint8_t fate;
    float amount, store;
  } cases[] = {
      // gain = amount / (divisor 2 x (units + queued + 1)) x area factor x rate
      {"at the centre", {20, 20, 0, 1}, 0, 0, 1.0f, 1, 100.0f, 50.0f},
      {"at the rim", {100, 100, 0, 1}, 0, 0, 1.0f, 1, 100.0f, 150.0f},
      {"units and queued costs", {20, 20, 0, 1}, 1, 2, 1.0f, 1, 100.0f, 100.0f + 12.5f},
      {"rate factor", {20, 20, 0, 1}, 0, 0, 0.5f, 1, 100.0f, 25.0f},
      {"switch off", {20, 20, 0, 1}, 0, 0, 1.0f, 0, 100.0f, 0.0f},
      {"infinite damage", {20, 20, 0, 1}, 0, 0, 1.0f, 1, std::numeric_limits<float>::infinity(), 0.0f},
  };
  for (const auto& c : cases) {
    // Sets the starting store as well, to units * 100, so the rows do not build on one another.
    p.SetPower(c.units);
    g_queued = c.queued;
    PlayerManager::powerRateFactor = c.rate;
    PlayerManager::fateAccumulation = c.fate;
    p.AddPowerFromDamage(c.amount, c.at);
    EXPECT_FLOAT_EQ(p.powerStore, c.store) << c.what;
  }
  PlayerManager::powerRateFactor = 1.0f;
  PlayerManager::fateAccumulation = 1;
  // Outside its area (no area buildings) the factor is the parameter itself.
  P(1).AddPowerFromDamage(100.0f, Z_Vector{50, 50, 0, 1});
  EXPECT_FLOAT_EQ(P(1).powerStore, 150.0f);
  // A divisor of 0 earns nothing.
  GameParametersRecord g = *GetGameParametersRecord(0);
  g.damagePowerDivisor = 0.0f;
  PlayerManager::parameters = &g;
  P(1).AddPowerFromDamage(100.0f, Z_Vector{50, 50, 0, 1});
  EXPECT_FLOAT_EQ(P(1).powerStore, 150.0f);
  PlayerManager::parameters = GetGameParametersRecord(0);

  // Corruption: rate x (area 3 x world factor 2 x parameter 0.5) x seconds since the last update.
  p.SetPowerStore(0.0f);
  p.lastUpdateTime = 1000;
  g_corrupted = 0;
  p.AddPowerFromCorruption(3000);
  EXPECT_EQ(p.powerStore, 0.0f);
  // The first call left lastUpdateTime at 1000, so this one still covers 2 seconds: 3 * 2 * 0.5 is
  // 3 points a second, which makes 6.
  g_corrupted = 3;
  p.AddPowerFromCorruption(3000);
  EXPECT_FLOAT_EQ(p.powerStore, 6.0f);
}

TEST_F(Players, TheCountdownRunsOnlyInNetworkedGamesWithoutKeyBuildings) {
  Building corruption;  // type 1: not a key building
  ASSERT_TRUE(buildfix::Stand(corruption, 0, 0, Z_Vector{20, 20, 0, 1}, kCorruptionBuilding));
  // A local game that is not a replay, and game type 1, never count down.
  for (const auto& [network, mode, type] : {std::tuple{0u, 3u, 2u}, std::tuple{1u, 3u, 1u}}) {
    Create(2, network, mode);
    PlayerManager::gameType = type;
    // Set by hand so that the game mode or type is the one thing left to hold the countdown back.
    // The loop runs well past the 20 seconds it would need.
    P(0).countdownEnabled = 1;
    for (uint32_t t = 100; t < 30000; t += 100) PlayerManager::UpdateAll(t, t / 100);
    EXPECT_EQ(P(0).countdownState, 0);
  }
  Create(2);
  P(0).side = P(1).side = 1;
  for (uint32_t t = 100; t <= 1000; t += 100) PlayerManager::UpdateAll(t, t / 100);
  EXPECT_EQ(P(0).countdownState, 0) << "not before a key building was ever built";
  // This flag stands for having had a key building. Without it a player that has yet to build its
  // first one would start counting down at once.
  P(0).countdownEnabled = P(1).countdownEnabled = 1;
  corruption.Morph(kCorruptionTower, 0, true);  // type 1's upgrade counts the same
  PlayerManager::UpdateAll(1100, 11);
  EXPECT_EQ(P(0).countdownState, 1);
  EXPECT_EQ(P(0).countdownRemaining, 20000);
  EXPECT_EQ(P(1).countdownState, 1) << "owning nothing at all starts it too";
  EXPECT_EQ(g_countdownStarts, std::vector<int32_t>{0}) << "the notice is the local player's";
  // The countdown began at 1100 with 20000 ms. It reaches 15000 at 6100 and 10000 at 11100, and at
  // 12100 it stands at 9000, so two reminders are due.
  for (uint32_t t = 1200; t <= 12100; t += 100) PlayerManager::UpdateAll(t, t / 100);
  EXPECT_EQ(g_reminders, (std::vector<int32_t>{15, 10})) << "a reminder every 5000 ms, for the local player only";
  // A key building under construction stops player 1's countdown.
  Building site;
  // The final false leaves the building unfinished, and that is enough to stop the countdown and
  // put the remaining time back to -1.
  ASSERT_TRUE(buildfix::Stand(site, 1, 1, Z_Vector{30, 30, 0, 1}, kKeep, false));
  PlayerManager::UpdateAll(12200, 122);
  EXPECT_EQ(P(1).countdownState, 0);
  EXPECT_EQ(P(1).countdownRemaining, -1);
  // Player 0 runs out; its units are shown to every active player from then on.
  ASSERT_TRUE(UnitManager::Init());
  Z_Matrix at(Z_Vector{5, 5, 0, 1});
  Unit* unit = UnitManager::CreateUnit(at, 0, 0, 1.0f, UnitManager::kAnySlot, false, false);
  ASSERT_NE(unit, nullptr);
  // At 21100 the full 20000 ms since 1100 have passed, so the countdown ends in this very tick.
  // The reveal follows in the next tick, at 21200. Player 4 was not created and so gets no view of
  // the unit.
  for (uint32_t t = 12300; t <= 21100; t += 100) PlayerManager::UpdateAll(t, t / 100);
  EXPECT_FALSE(unit->IsRevealedToPlayer(1)) << "revealed from the tick after it ran out";
  PlayerManager::UpdateAll(21200, 212);
  EXPECT_EQ(P(0).countdownState, 2);
  EXPECT_TRUE(unit->IsRevealedToPlayer(1));
  EXPECT_FALSE(unit->IsRevealedToPlayer(4));
}

TEST_F(Players, MatchOutcomes) {
  Create(4);
  int32_t teams[10] = {1, 1, 2, 3, 0, 0, 0, 0, 0, 0};
  P(1).defeated = 1;  // team mate of 0, who stands: 2
  P(3).defeated = 1;  // alone: 0
  PlayerManager::gameType = 2;
  PlayerManager::SetMatchOutcomes(teams);
  // A standing player gets 1 whatever its team, so players 0 and 2 both win here. Player 9 keeps
  // -1, meaning no outcome.
  EXPECT_EQ(P(0).matchOutcome, 1);
  EXPECT_EQ(P(1).matchOutcome, 2);
  EXPECT_EQ(P(2).matchOutcome, 1);
  EXPECT_EQ(P(3).matchOutcome, 0);
  EXPECT_EQ(P(9).matchOutcome, -1);
  // Places of power: the highest score of the standing players, ties to the higher index.
  PlayerManager::gameType = 3;
  P(0).placeOfPowerScore = 40;
  P(1).placeOfPowerScore = 90;  // defeated
  P(2).placeOfPowerScore = 40;
  // Player 1 has the highest score but is defeated, so it does not count and no longer gains from
  // its team mate either. Players 0 and 2 tie at 40, and index 2 wins.
  PlayerManager::SetMatchOutcomes(teams);
  EXPECT_EQ(P(0).matchOutcome, 0);
  EXPECT_EQ(P(1).matchOutcome, 0);
  EXPECT_EQ(P(2).matchOutcome, 1);
}

TEST_F(Players, PlaceOfPowerTargetAndPoints) {
  Create(2);
  kit::KitDatabase db;
  db.Add<109>();
  const std::vector<uint8_t> bytes = db.TableBytes(109);
  ASSERT_TRUE(Database::Instance().ReadTable(109, bytes.data(), bytes.size()));
  ASSERT_TRUE(BuildingManager::Create());
  ASSERT_TRUE(PlaceOfPowerManager::Init());
  Building* carriers[2] = {};
  for (Building*& b : carriers) {
    b = BuildingManager::CreateBuilding(kKeep, 0, Z_Vector{10.0f, 10.0f, 0.0f, 1.0f}, Z_Quaternion(), true);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(PlaceOfPowerManager::CreateAtBuilding(0, b->GetHandle()), nullptr);
  }
  PlayerManager::placeOfPowerOn = 1;
  PlayerManager::placeOfPowerMinutes = 3;
  PlayerManager::UpdatePlaceOfPowerTarget();
  // 3 minutes are 180 seconds, or 18 periods of 10 seconds. At 5 points a period and 2 places the
  // target is 180.
  EXPECT_EQ(PlayerManager::placeOfPowerTarget, 180 / 10 * 5 * 2);
  // 25 seconds hold 2 whole periods, which earn 2 * 5 * 2 = 20 points. The 5 seconds left over
  // earn nothing.
  EXPECT_EQ(PlayerManager::PlaceOfPowerPoints(25), 2u * 5u * 2u);
  EXPECT_EQ(PlayerManager::PlaceOfPowerPoints(0), 0u);
  GameParametersRecord g = *GetGameParametersRecord(0);
  // A period of zero must not be divided by: the target becomes -1 and no points are earned.
  g.placeOfPowerPeriod = 0;
  PlayerManager::parameters = &g;
  PlayerManager::UpdatePlaceOfPowerTarget();
  EXPECT_EQ(PlayerManager::placeOfPowerTarget, -1);
  EXPECT_EQ(PlayerManager::PlaceOfPowerPoints(25), 0u);
  // The per-tick step notes who owns one.
  PlaceOfPowerManager::FindAtBuilding(carriers[1]->GetHandle())->owner = 1;
  PlayerManager::UpdateAll(100, 1);
  EXPECT_EQ(P(0).ownsPlaceOfPower, 0);
  EXPECT_EQ(P(1).ownsPlaceOfPower, 1);
  // A held place whose carrier has gone counts for nobody: the refresh a
  // loaded battle runs once the carriers are back agrees with the tick's.
  PlaceOfPowerManager::FindAtBuilding(carriers[1]->GetHandle())->building = object_handle::kNone;
  // The stale flag is set on purpose, so the refresh has to clear flags as well as set them.
  P(0).ownsPlaceOfPower = 1;
  PlayerManager::RefreshPlaceOfPowerFlags();
  EXPECT_EQ(P(0).ownsPlaceOfPower, 0);
  EXPECT_EQ(P(1).ownsPlaceOfPower, 0);
  // TearDown knows nothing of these two managers, so they are ended here, in the reverse of the
  // order they were started in.
  PlaceOfPowerManager::Shutdown();
  BuildingManager::Destroy();
}

TEST_F(Players, SyncWordsOnlyAtTickThirtyOfForty) {
  Create(2);
  P(0).SetFood(77);
  SyncCheckBuffer::ResetAll();
  auto crcAfter = [](uint32_t tick) {
    // Each run opens turn 1 again, so the CRCs of different ticks can be compared with each other.
    // Tick 31 writes nothing and gives the value of an empty turn.
    SyncCheckBuffer::Open(1);
    PlayerManager::UpdateAll(tick * 100, tick);
    return SyncCheckBuffer::GetTurnCrc(1);
  };
  const uint32_t empty = crcAfter(31);
  EXPECT_EQ(crcAfter(29), empty);
  const uint32_t written = crcAfter(70);
  EXPECT_NE(written, empty);
  // Tick 70 is 30 past a multiple of 40, so it writes as tick 30 does. Equal CRCs also show that
  // neither the tick nor the time is among the words.
  EXPECT_EQ(crcAfter(30), written);
  P(0).SetFood(78);
  EXPECT_NE(crcAfter(30), written) << "the food is among the words";
  SyncCheckBuffer::ResetAll();
}

TEST_F(Players, AFallenHeroMayBeRetrainedOnceItsTypesDelayHasPassed) {
  Create(1);
  Player& p = P(0);
  // Type 0 waits 30 s, type 1's negative delay and type 2 without a record
  // wait for nothing; a late death saturates instead of wrapping.
  const struct {
    int32_t type;
    uint32_t death, expected;
  } cases[] = {{0, 1000, 31000}, {1, 1000, 1000}, {2, 1000, 1000}, {0, UINT32_MAX - 10, UINT32_MAX}};
  // Death at 1000 plus 30000 ms gives 31000. For the last row the sum would wrap to 29989 and
  // allow the hero back at once, so it is held at the highest value.
  for (const auto& c : cases) {
    p.SetRetrainTime(c.type, c.death);
    EXPECT_EQ(p.retrainTime[c.type], c.expected) << c.type << " " << c.death;
  }
}

TEST_F(Players, IndicesOutsideTheirRangesChangeNothing) {
  Create(1);
  Player& p = P(0);
  p.researchedTechniques.Set(3, true);
  EXPECT_TRUE(p.HasTechnique(3));
  EXPECT_FALSE(p.HasTechnique(-1));
  EXPECT_FALSE(p.HasTechnique(70));
  // 85 is the first unit type past the end of the table and 70, above, the first such technique.
  p.SetRetrainTime(85, 5);
  p.SetRetrainTime(-1, 5);
  for (uint32_t t : p.retrainTime) EXPECT_EQ(t, 0u);
  p.SetMapPoint(9, Z_Vector{1, 2, 3, 1});
  p.SetMapPoint(-1, Z_Vector{1, 2, 3, 1});
  // 8 is the last of the nine map points. The loop below shows that the calls with 9 and -1 did
  // not spill into any of the others.
  p.SetMapPoint(8, Z_Vector{4, 5, 6, 1});
  EXPECT_EQ(p.mapPoints[8].y, 5.0f);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p.mapPoints[i].x, 0.0f);
  p.SetNeutralWith(12);
  p.SetAlliedWith(-2);
  EXPECT_EQ(p.allianceMask, 1u);
  EXPECT_EQ(PlayerManager::AddToActiveList(10), nullptr);
  p.CountPause();
  p.CountPause();
  // maximumPauses is 2, so the third pause is not counted.
  p.CountPause();
  EXPECT_EQ(p.pausesUsed, 2u);
}

TEST_F(Players, DifficultyRescalesEnemyHealthAndSkipsAZeroFactor) {
  Create(2);
  ASSERT_TRUE(UnitManager::Init());
  Z_Matrix at(Z_Vector{5, 5, 0, 1});
  Unit* enemy = UnitManager::CreateUnit(at, 1, 0, 1.0f, UnitManager::kAnySlot, false, false);
  Unit* own = UnitManager::CreateUnit(at, 0, 0, 1.0f, UnitManager::kAnySlot, false, false);
  ASSERT_TRUE(enemy && own);
  enemy->SetHealth(50.0f);
  own->SetHealth(50.0f);
  // The health of enemy units is multiplied by new over old factor: 50 * 4 / 2 = 100. Player 0's
  // own unit is left as it is.
  PlayerManager::RescaleForDifficulty(0, 1, 2);  // factors 2 to 4
  EXPECT_EQ(enemy->GetHealth(), 100.0f);
  EXPECT_EQ(own->GetHealth(), 50.0f);
  PlayerManager::RescaleForDifficulty(0, 0, 2);  // an old factor of 0
  EXPECT_EQ(enemy->GetHealth(), 100.0f);
}

}  // namespace
