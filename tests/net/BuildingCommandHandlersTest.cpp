// The building, power and game-flow command handlers on a small battle:
// units and real buildings of three players (0 and 2 allied, 1 their enemy,
// 2 a computer player), the players' selections, and recorders in place of
// the gear manager, the spells, the catapults and the interface. Each case
// builds its battle, runs records through the handlers (the selection
// records through the executor) and reads what changed.
#include "net/BuildingCommandHandlers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "buildings/ConstructionRules.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/ProductionQueue.h"
#include "buildings/ProductionRules.h"
#include "control/SelectionManager.h"
#include "hud/InGameInterface.h"
#include "net/GameCommandExecutor.h"
#include "net/GamePause.h"
#include "net/MultiplayerSession.h"
#include "net/PowerCommandHandlers.h"
#include "net/TurnBuffer.h"
#include "net/Z_Session.h"
#include "tests/buildings/BuildingFixture.h"
#include "tests/pathing/UnitMovementFixture.h"
#include "units/BattleGearOperations.h"

using movement_test::MovementTest;
using movement_test::P;

namespace {

// Feeds hand-built command records to the handlers and reads the effect from units, buildings,
// players, the refusal counts and the list of recorder calls. Rec assembles the bytes, Run picks
// the handler by opcode, and Execute takes the longer way through the executor. A handler returns
// true for a record it refuses as well, so refusals are checked through
// GameCommandExecutor::RefusalCount and through state that didn't move. Nearly all of that state
// is global: each case therefore starts with a full TearDown and SetUp through RunCases, and SetUp
// must install the recorders after clearing g_seen.
constexpr int32_t kSellable = 0, kRallyType = 1;
// The highest gear type that SetUp defines. Type 6 exists as well, while 61, used below, doesn't.
constexpr int32_t kGear = 7;
// Passed as a record's flags to ask for queueing; 0 asks for the act at once.
constexpr uint8_t kQueue = 0x0C;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A command record under construction: a 16-bit opcode, then fields appended low byte first. Each
// appender returns the record, so a whole command reads as one chain whose field widths must match
// what the handler reads.
struct Rec {
  std::vector<uint8_t> b;
  explicit Rec(uint16_t opcode) { U16(opcode); }
  Rec& U8(uint8_t v) { return b.push_back(v), *this; }
  Rec& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
  Rec& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
  Rec& F32(float f) {
    uint32_t v;
    // Copies the bits, so kNaN arrives in the handler as NaN and not as some converted number.
    std::memcpy(&v, &f, 4);
    return U32(v);
  }
  // A one-bit unit set: the test's resolver names the units.
  Rec& Set() { return U32(1).U32(1).U32(1); }
};

// What the recorders saw.
struct Seen {
  // One line per recorder call, in call order, so a comparison also checks the sequence.
  std::vector<std::string> calls;
  // Counts down with each question put to canAffordUse, including those answered with no.
  int32_t affordable = 1000;  // uses the lead's owner can still afford
  bool canPay = true;         // purchases
  bool canCast = true;        // the spell rules' answer
  // Handed out for any gear type, so a case sets it before running its record.
  PowerCommandHandlers::GearRules rules;
  // The units that the resolver reports for any unit set, in this order.
  std::vector<ObjectHandle> designated;
};
Seen g_seen;

const std::vector<std::string> kOpen(8, std::string(8, '.'));

// Holds the battle and the recorders. The helpers that the cases use are public, since the cases
// reach the fixture only through a reference.
class BuildingCommandHandlersTest : public MovementTest {
 protected:
  // Record tables come first, then the map, the players, and last the recorders, so a case finds
  // units and buildings ready to be created.
  void SetUp() override {
    MovementTest::SetUp();
    kit::KitDatabase kdb;
    AddManagerTypes(kdb, [](int32_t t, UnitTypeRecord& r) {
      // The hero may be trained only once and the worker takes 2 population; the queue cases rely
      // on both.
      r.uniqueFlag = t == kHero ? 1 : 0;
      r.populationCost = t == kWorker ? 2 : 0;
    });
    LoadTables(kdb, {24, 27});
    kit::KitDatabase bdb;
    for (int32_t t = 0; t < 2; ++t) {
      auto& r = bdb.Add<25>();
      r.side = 1;
      r.modelResource = t;
      r.baseMaxHitPoints = 1000;
      r.sightRadius = 10.0f;
      // Decides which points count as the building's own footprint in the rally point case.
      r.boundingRadius = 5.0f;
      // The sellable type upgrades to the rally type, which costs more.
      r.upgradesTo = t == kSellable ? kRallyType : -1;
      r.upgradedFrom = t == kRallyType ? kSellable : -1;
      r.upgradeFlag = t == kSellable ? 1 : 0;
      r.rallyPointFlag = t == kRallyType ? 1 : 0;
      r.trainsUnits = 1;
      // The rally type trains soldiers alone; the other every test type.
      r.trainable0 = kSoldier;
      // The sellable type keeps all three trainees, so the rally type can show a refusal for a
      // hero and a success for a soldier.
      r.trainable1 = t == kRallyType ? -1 : kWorker;
      r.trainable2 = t == kRallyType ? -1 : kHero;
      r.trainable3 = r.trainable4 = r.trainable5 = -1;
      // The two prices differ, so a refund shows which type it was worked out from.
      r.cost1 = t == kRallyType ? 300 : 100;
      r.cost2 = 40;
      r.cost3 = 9;
      // Cancelling a type costing 100, 40 and 9 gives back 100 food and 30 ore.
      r.cancelFoodFactor = 1.0f;
      r.cancelOreFactor = 0.75f;
      r.cancelPowerFactor = 0.5f;  // 4.5 rounds to 5
      // Selling the same building gives 50 food, 10 ore and no power.
      r.sellFoodFactor = 0.5f;
      r.sellOreFactor = 0.25f;
      r.sellPowerFactor = 0.0f;
      buildfix::ClearEffectIds(r);
    }
    LoadTables(bdb, {25});
    kit::KitDatabase gdb;
    for (int32_t g = 0; g <= kGear; ++g) gdb.Add<26>().respawns = 0;  // each has a definition
    LoadTables(gdb, {26});
    SetUpMap(kOpen);
    for (int32_t p = 0; p < 3; ++p) {
      Player& player = PlayerManager::players[p];
      player.index = p;
      player.side = p == 1 ? 2 : 1;
      // One bit per player, with each player in its own mask: 0 and 2 share the value 5, player 1
      // has 2.
      player.allianceMask = p == 1 ? 1u << 1 : (1u << 0 | 1u << 2);
      // Player 1 thus counts as a second human, which matters for the records that only a single
      // human may send.
      player.computer = p == 2 ? 1 : 0;
      // The starting stores; the balances expected in the cases are 1000 plus or minus what a
      // record moved.
      player.food = player.ore = 1000;
      // Far above any balance here, so no refund is cut off at a cap.
      player.foodCap = player.oreCap = 100000;
      player.powerUnits = 100;
    }
    // Records sent by player 0 are therefore those of a peer and ally, not of this machine's own
    // player.
    PlayerManager::SetLocalPlayerIndex(2);
    PlayerManager::requirementChecks = 0;
    SelectionManager::Reset();
    g_seen = Seen{};
    GameCommandExecutor::ResetRefusals();
    InstallRecorders();
    TurnBuffer::Instance().currentPlayer = 0;
  }
  // Runs between cases too, so whatever a case may leave behind, such as a pause, a message box, a
  // selection or bought gear, has to be undone here.
  void TearDown() override {
    TurnBuffer::Instance().currentPlayer = -1;
    // The resolver and the services are globals that outlive the test, so the recorders are taken
    // out again.
    GameCommandExecutor::SetUnitSetResolver(nullptr);
    BattleGearOperations::SetUseAnswer(nullptr);
    PowerCommandHandlers::Get() = PowerCommandHandlers::Services{};
    BuildingCommandHandlers::Get() = BuildingCommandHandlers::Services{};
    GamePause::Get() = GamePause::Services{};
    GamePause::SetPaused(false);
    InGameInterface::HideMessageBox();
    // The lists hold pointers to the buildings, so they are emptied before the buildings
    // themselves are removed.
    BuildingManager::ClearPlayerLists();
    for (Building& b : movement_test::g_buildings)
      if (!b.IsInactive()) b.Remove();
    SelectionManager::Reset();
    PlayerManager::requirementChecks = 1;
    PlayerManager::SetLocalPlayerIndex(0);
    for (int32_t p = 0; p < 3; ++p) {
      Player& player = PlayerManager::players[p];
      player.index = -1;
      player.allianceMask = 0;
      player.defeated = player.computer = 0;
      player.food = player.ore = player.powerUnits = 0;
      player.pausesUsed = 0;
      // Drops the bits that the purchase recorder set; it sizes the set again at the next
      // purchase.
      player.purchasedBattleGear.Release();
    }
    MovementTest::TearDown();
  }

  static void Note(const std::string& s) { g_seen.calls.push_back(s); }
  // The recorders capture nothing and so work on g_seen alone, which is why it is a global and
  // Note is static.
  static void InstallRecorders() {
    PowerCommandHandlers::Services& p = PowerCommandHandlers::Get();
    p.gearRules = [](int32_t, PowerCommandHandlers::GearRules& out) {
      out = g_seen.rules;
      return true;
    };
    p.canAffordUse = [](int32_t player, int32_t) {
      Note("afford " + std::to_string(player));
      // Tests before it decrements: starting from 2, the answers are yes, yes, no.
      return g_seen.affordable-- > 0;
    };
    p.chargeUseCost = [](int32_t player, int32_t type) {
      Note("use cost " + std::to_string(player) + " " + std::to_string(type));
    };
    p.canCast = [](int32_t, int32_t) { return g_seen.canCast; };
    // Stands in for the gear manager's purchase: refused, or paid and marked.
    p.purchase = [](int32_t player, int32_t type, int32_t slot) {
      // Returns before noting anything, so a refused purchase leaves neither a line nor a bit.
      if (!g_seen.canPay) return false;
      Note("purchase " + std::to_string(player) + " " + std::to_string(type) + " slot " + std::to_string(slot));
      Player& buyer = PlayerManager::players[player];
      buyer.purchasedBattleGear.Resize(Player::kBattleGearTypeCount, false);
      buyer.purchasedBattleGear.Set(uint32_t(type), true);
      return true;
    };
    p.castSpell = [](int32_t spell, int32_t player, const Z_Vector&, ObjectHandle) {
      Note("spell " + std::to_string(spell) + " " + std::to_string(player));
    };
    // Readiness and, below, line of sight always say yes, so only the range and the building's
    // owner decide the catapult case.
    p.catapultReady = [](Building&) { return true; };
    p.catapultFire = [](Building&, const Z_Vector& at, uint16_t load) {
      Note("fire " + std::to_string(int(at.x)) + " " + std::to_string(load));
    };
    p.inLineOfSight = [](int32_t, float, float) { return true; };
    BuildingCommandHandlers::Services& b = BuildingCommandHandlers::Get();
    // Notes the side and the type but not the first argument, so an alert from side 1 of type 2
    // reads "alert 1 2".
    b.allyAlert = [](int32_t, int32_t side, int32_t type) {
      Note("alert " + std::to_string(side) + " " + std::to_string(type));
      return true;
    };
    b.minimapSignal = [](int32_t kind, float, float) { Note("signal " + std::to_string(kind)); };
    GamePause::Get().pauseSounds = [](float) { Note("sounds paused"); };
    GamePause::Get().resumeSounds = [](float) { Note("sounds resumed"); };
    // Ignores the bits of the set and writes out the designated units, stopping at the caller's
    // capacity and returning the number written.
    GameCommandExecutor::SetUnitSetResolver(
        [](int32_t, uint32_t, const Z_BitArray&, ObjectHandle* out, uint32_t capacity) {
          uint32_t n = 0;
          for (ObjectHandle h : g_seen.designated)
            if (n < capacity) out[n++] = h;
          return n;
        });
    BattleGearOperations::SetUseAnswer([](const BattleGearEntry& e, BattleGearOperations::Use use, uint32_t,
                                          const Z_Vector*) {
      // Any use other than kActivate is written down as "deactivate".
      Note(std::string(use == BattleGearOperations::Use::kActivate ? "activate " : "deactivate ") +
           std::to_string(e.unit->GetHandle()));
      return true;
    });
  }

 public:
  // Public, because a case holds a BuildingCommandHandlersTest reference, and C++ doesn't let a
  // derived test class reach protected members through its base.
  Unit* Make(int32_t type, int32_t owner, float x, float y) { return Create(type, owner, x, y); }
  // The slot picks one of the shared test buildings, so buildings standing at the same time need
  // different slots. The building is also entered in its owner's list.
  Building* Stand(uint32_t slot, int32_t owner, float x, float y, int32_t type, bool complete) {
    Building& b = movement_test::g_buildings[slot];
    EXPECT_TRUE(buildfix::Stand(b, slot, owner, P(x, y), type, complete));
    BuildingManager::AddPlayerBuilding(&b);
    return &b;
  }
  // Goes straight to the handler with the sender as an argument. The result tells that the record
  // was consumed, not that it took effect.
  static bool Run(const Rec& r, int32_t player = 0) {
    // Puts the opcode together low byte first, as Rec wrote it.
    const uint16_t op = uint16_t(r.b[0] | r.b[1] << 8);
    const uint32_t n = uint32_t(r.b.size());
    for (uint16_t o : PowerCommandHandlers::kOpcodes)
      if (o == op) return PowerCommandHandlers::Run(r.b.data(), n, player);
    if (op == GamePause::kOpcode) return GamePause::Run(r.b.data(), n, player);
    return BuildingCommandHandlers::Run(r.b.data(), n, player);
  }
  // Through the executor, as a packet of the player's turn.
  static bool Execute(const Rec& r, int32_t player = 0) {
    std::vector<uint8_t> packet = r.b;
    packet.insert(packet.end(), 4, 0);
    // The executor has no parameter for the sender, so the sender is set here. It stays set after
    // the call.
    TurnBuffer::Instance().currentPlayer = player;
    uint32_t word = 0;
    return GameCommandExecutor::ExecuteGameCommands(packet.data(), uint32_t(packet.size()), word);
  }
  static std::vector<std::string> Calls() { return g_seen.calls; }
  // The gear of the unit's first gear order (types 22..27), or none.
  static uint32_t Gear(const Unit* u) {
    for (auto* n = u->orderController.Orders().Head(); n; n = n->next)
      if (n->value->type >= 22 && n->value->type <= 27) return n->value->GetDataBattleGear();
    // All bits set, which can't be mistaken for kGear.
    return 0xFFFFFFFFu;
  }
  // The cases compare this with an earlier count or with a fresh unit's, never with 0, so orders a
  // unit has from the start don't disturb them.
  static uint32_t Orders(const Unit* u) { return u->orderController.Orders().Count(); }
};

// One scenario with the name that failures are reported under.
struct Case {
  const char* name;
  std::function<void(BuildingCommandHandlersTest&)> body;
};

// Runs the cases in order, each on a battle of its own. A failed ASSERT inside a body only returns
// from that body, so the following cases still run.
void RunCases(BuildingCommandHandlersTest& t, const std::vector<Case>& cases,
              const std::function<void()>& reset) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilds before the first case as well. Because the reset is a TearDown followed by a SetUp,
    // the calls stay paired with those gtest makes around the test.
    reset();
    c.body(t);
  }
}

// A lambda over this, because TearDown and SetUp are protected and RunCases is a free function.
#define RESET [this] { TearDown(); SetUp(); }

TEST_F(BuildingCommandHandlersTest, SelectionsAndControlGroups) {
  RunCases(*this, {
      {"the selected byte follows the lists through 0, 2 and 3",
       [](BuildingCommandHandlersTest& t) {
         Unit* a = t.Make(kSoldier, 0, 30, 30);
         Unit* b = t.Make(kSoldier, 0, 32, 30);
         // The opcodes 0, 2 and 3 belong to selection and go through Execute, since Run would hand
         // them to the building handlers.
         ASSERT_TRUE(Execute(Rec(0).U32(a->GetHandle())));
         ASSERT_TRUE(Execute(Rec(0).U32(b->GetHandle())));
         EXPECT_EQ(a->selectedByPlayer, 1);
         ASSERT_TRUE(Execute(Rec(2).U32(a->GetHandle())));
         EXPECT_EQ(a->selectedByPlayer, 0);
         // Removing one unit leaves the other selected.
         EXPECT_EQ(SelectionManager::GetPlayerSelectionCount(0), 1u);
         ASSERT_TRUE(Execute(Rec(3)));
         EXPECT_EQ(b->selectedByPlayer, 0);
         EXPECT_EQ(SelectionManager::GetPlayerSelectionCount(0), 0u);
       }},
      {"25 with neither units nor a building changes no key; else the key moves",
       [](BuildingCommandHandlersTest& t) {
         Unit* a = t.Make(kSoldier, 0, 30, 30);
         Unit* b = t.Make(kSoldier, 0, 32, 30);
         a->controlGroup = 3;
         // Nothing is selected, and the unit that holds key 3 must not lose it.
         ASSERT_TRUE(Run(Rec(25).U16(3)));
         EXPECT_EQ(a->controlGroup, 3);
         SelectionManager::AddToPlayerSelection(0, b->GetHandle());
         ASSERT_TRUE(Run(Rec(25).U16(3)));
         // Assigning with 25 first takes the key from whoever held it, unlike 26 below.
         EXPECT_EQ(a->controlGroup, -1);
         EXPECT_EQ(b->controlGroup, 3);
         // 26 adds without clearing; a selected building takes the key alone.
         SelectionManager::ClearPlayerSelection(0);
         SelectionManager::AddToPlayerSelection(0, a->GetHandle());
         ASSERT_TRUE(Run(Rec(26).U16(3)));
         EXPECT_EQ(a->controlGroup, 3);
         EXPECT_EQ(b->controlGroup, 3);
         Building* home = t.Stand(0, 0, 80, 80, kSellable, true);
         SelectionManager::SetPlayerSelectedBuilding(0, home->GetHandle());
         // Unit a is still selected next to the building, yet it keeps key 3: the building takes
         // key 4 by itself.
         ASSERT_TRUE(Run(Rec(25).U16(4)));
         EXPECT_EQ(home->controlGroup, 4);
         EXPECT_EQ(a->controlGroup, 3);
         // Another player's building or units keep their owner's keys.
         Building* theirs = t.Stand(1, 1, 40, 80, kSellable, true);
         Unit* enemy = t.Make(kSoldier, 1, 36, 30);
         SelectionManager::SetPlayerSelectedBuilding(0, theirs->GetHandle());
         // With another player's building selected both records are refused, and 25 must not clear
         // the key before it finds that out.
         ASSERT_TRUE(Run(Rec(25).U16(3)));
         ASSERT_TRUE(Run(Rec(26).U16(3)));
         EXPECT_EQ(theirs->controlGroup, -1);
         EXPECT_EQ(a->controlGroup, 3);  // nothing cleared either
         SelectionManager::ClearPlayerSelectedBuilding(0);
         SelectionManager::ClearPlayerSelection(0);
         SelectionManager::AddToPlayerSelection(0, enemy->GetHandle());
         SelectionManager::AddToPlayerSelection(0, b->GetHandle());
         // The selection is mixed: the foreign unit is passed over and the sender's own unit still
         // gets the key.
         ASSERT_TRUE(Run(Rec(26).U16(6)));
         EXPECT_EQ(enemy->controlGroup, -1);
         EXPECT_EQ(b->controlGroup, 6);
         // One refusal for each of the two records on the foreign building and one for the mixed
         // selection. The very first record, with nothing selected, counts none.
         EXPECT_EQ(GameCommandExecutor::RefusalCount(25) + GameCommandExecutor::RefusalCount(26), 3u);
       }},
      {"28: a building with the key wins; else the units with it, not the garrisoned ones",
       [](BuildingCommandHandlersTest& t) {
         Unit* a = t.Make(kSoldier, 0, 30, 30);
         Unit* inside = t.Make(kSoldier, 0, 32, 30);
         Unit* other = t.Make(kSoldier, 0, 34, 30);
         Unit* enemy = t.Make(kSoldier, 1, 36, 30);
         // Three units share the key, and two of them must stay out: one is garrisoned, the other
         // belongs to player 1.
         a->controlGroup = inside->controlGroup = enemy->controlGroup = 5;
         Building* home = t.Stand(0, 0, 80, 80, kSellable, true);
         inside->garrisonBuilding = home->GetHandle();
         SelectionManager::AddToPlayerSelection(0, other->GetHandle());
         // The unit was put in the selection directly, without a record, so its byte is set by
         // hand for the recall to clear.
         other->selectedByPlayer = 1;
         ASSERT_TRUE(Run(Rec(28).U16(5)));
         EXPECT_EQ(SelectionManager::GetPlayerSelectionCount(0), 1u);
         EXPECT_EQ(SelectionManager::GetPlayerSelectedUnit(0, 0), ObjectHandle(a->GetHandle()));
         EXPECT_EQ(a->selectedByPlayer, 1);
         EXPECT_EQ(other->selectedByPlayer, 0);
         // Let out again, so two units could now answer to the key and their absence is due to the
         // building alone.
         inside->garrisonBuilding = object_handle::kNone;
         home->controlGroup = 5;
         ASSERT_TRUE(Run(Rec(28).U16(5)));
         // The building replaces the units: the unit selection is emptied and the bytes go with
         // it.
         EXPECT_EQ(SelectionManager::GetPlayerSelectionCount(0), 0u);
         EXPECT_EQ(a->selectedByPlayer, 0);
         EXPECT_EQ(SelectionManager::GetPlayerSelectedBuilding(0), ObjectHandle(home->GetHandle()));
       }},
  }, RESET);
}

TEST_F(BuildingCommandHandlersTest, SaleCancelProductionAndRallyPoints) {
  RunCases(*this, {
      {"8 sells a complete building with the sell factors; the cancel flag on it does nothing",
       [](BuildingCommandHandlersTest& t) {
         Building* b = t.Stand(0, 0, 80, 80, kSellable, true);
         // The byte after the opcode chooses: 1 cancels a foundation, 0 sells a complete building.
         // The wrong choice for the building's state is refused.
         ASSERT_TRUE(Run(Rec(8).U8(1).U32(b->GetHandle())));
         EXPECT_FALSE(b->IsDestroyed());
         EXPECT_EQ(GameCommandExecutor::RefusalCount(8), 1u);
         ASSERT_TRUE(Run(Rec(8).U8(0).U32(b->GetHandle())));
         EXPECT_TRUE(b->IsDestroyed());
         const Player& p = PlayerManager::players[0];
         // 1000 + 100 x 0.5 food, and 1000 + 40 x 0.25 ore below.
         EXPECT_EQ(p.food, 1050u);
         EXPECT_EQ(p.ore, 1010u);
       }},
      {"8 mid-upgrade refunds the old type's sale and the upgrade's entry as paid",
       [](BuildingCommandHandlersTest& t) {
         Building* b = t.Stand(0, 0, 80, 80, kSellable, true);
         // The second field is the entry's kind: 1 trains a unit, 2 is a technique, 3 an upgrade.
         ASSERT_TRUE(Run(Rec(12).U16(kRallyType).U16(3).U32(b->GetHandle())));
         // The upgrade's 300 food is paid when it is queued, not when it starts.
         ASSERT_EQ(PlayerManager::players[0].food, 700u);
         // Starts the entry. The building takes its new type at once, while the upgrade is still
         // running.
         b->Queue().Step(0, 0);
         ASSERT_EQ(b->GetType(), kRallyType);
         ASSERT_TRUE(b->Queue().IsRunning());
         // Here the refund must not go by the current type: half of its 300 would give 150 food.
         // Expected are the 300 paid plus half of the old type's 100, so 700 + 300 + 50 = 1050.
         ASSERT_TRUE(Run(Rec(8).U8(0).U32(b->GetHandle())));
         EXPECT_TRUE(b->IsDestroyed());
         // As a sale without the upgrade: 50 food and 10 ore more than before.
         EXPECT_EQ(PlayerManager::players[0].food, 1050u);
         EXPECT_EQ(PlayerManager::players[0].ore, 1010u);
       }},
      {"8 cancels a foundation with the cancel factors; the sell flag on it does nothing",
       [](BuildingCommandHandlersTest& t) {
         Building* b = t.Stand(0, 0, 80, 80, kSellable, false);
         // Selling is refused while the building isn't complete.
         ASSERT_TRUE(Run(Rec(8).U8(0).U32(b->GetHandle())));
         EXPECT_FALSE(b->IsDestroyed());
         ASSERT_TRUE(Run(Rec(8).U8(1).U32(b->GetHandle())));
         EXPECT_TRUE(b->IsDestroyed());
         const Player& p = PlayerManager::players[0];
         // 1000 + 100 x 1.0 food, and 1000 + 40 x 0.75 ore below.
         EXPECT_EQ(p.food, 1100u);
         EXPECT_EQ(p.ore, 1030u);
       }},
      {"another player's building is neither sold, queued, cancelled nor rallied",
       [](BuildingCommandHandlersTest& t) {
         Building* b = t.Stand(0, 1, 80, 80, kRallyType, true);
         // Queued directly and not by a record, so that 13 has an entry it could wrongly cancel.
         ASSERT_TRUE(QueueProductionEntry(b, ProductionQueue::kUnit, kSoldier));
         // Taken after the entry was paid, so a refund would show as a rise.
         const uint32_t food = PlayerManager::players[1].food;
         ASSERT_TRUE(Run(Rec(8).U8(0).U32(b->GetHandle())));
         ASSERT_TRUE(Run(Rec(12).U16(kSoldier).U16(1).U32(b->GetHandle())));
         ASSERT_TRUE(Run(Rec(13).U16(0).U32(b->GetHandle())));
         ASSERT_TRUE(Run(Rec(33).U16(0).F32(20).F32(20).F32(0).U32(b->GetHandle())));
         EXPECT_FALSE(b->IsDestroyed());
         EXPECT_EQ(b->Queue().Count(), 1u);
         EXPECT_EQ(b->GetRallyPointCount(), 0);
         EXPECT_EQ(PlayerManager::players[1].food, food);
         EXPECT_EQ(PlayerManager::players[0].food, 1000u);
         EXPECT_EQ(GameCommandExecutor::RefusalCount(), 4u);
         // A building whose handle no longer resolves is no refusal.
         b->Remove();
         // The building may have gone between the sending of a record and its running, so a handle
         // without a building is simply consumed.
         ASSERT_TRUE(Run(Rec(8).U8(0).U32(b->GetHandle())));
         EXPECT_EQ(GameCommandExecutor::RefusalCount(), 4u);
       }},
      {"12 queues only what the building's type offers, before anything is paid",
       [](BuildingCommandHandlersTest& t) {
         Building* b = t.Stand(0, 0, 80, 80, kRallyType, true);
         ASSERT_TRUE(Run(Rec(12).U16(kHero).U16(1).U32(b->GetHandle())));
         ASSERT_TRUE(Run(Rec(12).U16(0).U16(2).U32(b->GetHandle())));  // a technique it does not research
         ASSERT_TRUE(Run(Rec(12).U16(kSellable).U16(3).U32(b->GetHandle())));  // it upgrades to nothing
         EXPECT_EQ(b->Queue().Count(), 0u);
         // The full store shows that the offer is checked before any payment.
         EXPECT_EQ(PlayerManager::players[0].food, 1000u);
         EXPECT_EQ(GameCommandExecutor::RefusalCount(12), 3u);
         ASSERT_TRUE(Run(Rec(12).U16(kSoldier).U16(1).U32(b->GetHandle())));
         EXPECT_EQ(b->Queue().Count(), 1u);
         EXPECT_EQ(GameCommandExecutor::RefusalCount(12), 3u);
       }},
      {"12 queues a single-training type once; 13 refunds the entry and its population",
       [](BuildingCommandHandlersTest& t) {
         Building* a = t.Stand(0, 0, 80, 80, kSellable, true);
         Building* b = t.Stand(1, 0, 40, 80, kSellable, true);
         ASSERT_TRUE(Run(Rec(12).U16(kHero).U16(1).U32(a->GetHandle())));
         // The second building must notice the hero waiting in the first one's queue, so the limit
         // holds across the player's buildings.
         ASSERT_TRUE(Run(Rec(12).U16(kHero).U16(1).U32(b->GetHandle())));
         EXPECT_EQ(a->Queue().Count() + b->Queue().Count(), 1u);
         // The hero's 52 food has been taken once, not twice.
         EXPECT_EQ(PlayerManager::players[0].food, 1000u - 52u);
         ASSERT_TRUE(Run(Rec(12).U16(kWorker).U16(1).U32(b->GetHandle())));
         b->Queue().Step(0, 0);  // the worker starts and holds its population
         ASSERT_TRUE(b->Queue().IsRunning());
         const uint32_t used = PlayerManager::players[0].populationUsed;
         ASSERT_TRUE(Run(Rec(13).U16(0).U32(b->GetHandle())));
         EXPECT_EQ(b->Queue().Count(), 0u);
         // The worker's price came back in full, leaving just the hero's 52 missing.
         EXPECT_EQ(PlayerManager::players[0].food, 1000u - 52u);
         // The 2 population held since the worker started are released together with the entry.
         EXPECT_EQ(PlayerManager::players[0].populationUsed + 2, used);
         // Index 7 points past the single entry; the hero must stay queued.
         ASSERT_TRUE(Run(Rec(13).U16(7).U32(a->GetHandle())));  // past the count
         EXPECT_EQ(a->Queue().Count(), 1u);
       }},
      {"rally points: a fifth queued one is ignored, an unqueued one restarts, the footprint clears",
       [](BuildingCommandHandlersTest& t) {
         Building* b = t.Stand(0, 0, 80, 80, kRallyType, true);
         Unit* u = t.Make(kSoldier, 2, 30, 30);
         for (int i = 0; i < 5; ++i) ASSERT_TRUE(Run(Rec(33).U16(kQueue).F32(20 + i).F32(20).F32(0).U32(b->GetHandle())));
         // Four is the most a building keeps; the fifth record changes nothing.
         EXPECT_EQ(b->GetRallyPointCount(), 4);
         // Flags 0 drop the four points and begin a new list with the unit as its target.
         ASSERT_TRUE(Run(Rec(34).U16(0).U32(u->GetHandle()).U32(b->GetHandle())));
         ASSERT_EQ(b->GetRallyPointCount(), 1);
         EXPECT_EQ(b->GetRallyPoint(0)->target, ObjectHandle(u->GetHandle()));
         ASSERT_TRUE(Run(Rec(33).U16(kQueue).F32(85.5f).F32(80).F32(0).U32(b->GetHandle())));  // just outside
         EXPECT_EQ(b->GetRallyPointCount(), 2);
         // 4.9 and 4 away on the two axes. That is about 6.3 in a straight line, more than the
         // radius of 5, so the footprint is a square tested axis by axis. A point inside it clears
         // the list even when queueing was asked for.
         ASSERT_TRUE(Run(Rec(33).U16(kQueue).F32(84.9f).F32(76).F32(0).U32(b->GetHandle())));
         EXPECT_EQ(b->GetRallyPointCount(), 0);
         // Not a number on one axis: the point is dropped instead of being stored.
         ASSERT_TRUE(Run(Rec(33).U16(0).F32(kNaN).F32(20).F32(0).U32(b->GetHandle())));
         EXPECT_EQ(b->GetRallyPointCount(), 0);
       }},
  }, RESET);
}

// Halves round up, 4.5 to 5, while 4.05 goes down to 4. Negative, infinite or undefined products
// give 0. 8000000000 is held at the largest 32-bit value, and 4000000000 passes whole although it
// exceeds the signed range.
TEST_F(BuildingCommandHandlersTest, RefundsRoundAndStayWithin32Bits) {
  struct Row {
    int32_t cost;
    float factor;
    uint32_t refund;
  };
  const float inf = std::numeric_limits<float>::infinity();
  for (const Row& r : std::vector<Row>{{100, 0.5f, 50},
                                      {9, 0.5f, 5},
                                      {9, 0.45f, 4},
                                      {100, -0.5f, 0},
                                      {100, kNaN, 0},
                                      {100, inf, 0},
                                      {-100, 1.0f, 0},
                                      {2000000000, 4.0f, 0xFFFFFFFFu},
                                      {2000000000, 2.0f, 4000000000u}})
    EXPECT_EQ(BuildingCommandHandlers::RefundAmount(r.cost, r.factor), r.refund) << r.cost << " x " << r.factor;
}

TEST_F(BuildingCommandHandlersTest, GearSpellsAndCatapults) {
  RunCases(*this, {
      {"with apply-to-each the walk stops once the lead's owner cannot afford the use",
       [](BuildingCommandHandlersTest& t) {
         Unit* lead = t.Make(kSoldier, 0, 30, 30);
         Unit* b = t.Make(kSoldier, 0, 32, 30);
         Unit* c = t.Make(kSoldier, 0, 34, 30);
         g_seen.rules.appliesToEach = g_seen.rules.hasUseCost = true;
         // Three units are named but two uses can be paid, so the lead and the next unit get the
         // order and the third doesn't.
         g_seen.affordable = 2;
         g_seen.designated = {ObjectHandle(lead->GetHandle()), ObjectHandle(b->GetHandle()), ObjectHandle(c->GetHandle())};
         ASSERT_TRUE(Run(Rec(49).U16(0).U32(1).U16(0).U16(kGear).U32(lead->GetHandle()).Set()));
         EXPECT_EQ(Gear(lead), uint32_t(kGear));
         EXPECT_EQ(Gear(b), uint32_t(kGear));
         EXPECT_EQ(Orders(c), Orders(t.Make(kSoldier, 0, 40, 40)));  // nothing beyond a new unit's
       }},
      {"a lead unit that died consumes the record",
       [](BuildingCommandHandlersTest& t) {
         Unit* lead = t.Make(kSoldier, 0, 30, 30);
         Unit* b = t.Make(kSoldier, 0, 32, 30);
         g_seen.rules.appliesToEach = true;
         g_seen.designated = {ObjectHandle(lead->GetHandle()), ObjectHandle(b->GetHandle())};
         lead->SetDeadOrDying(true);
         const uint32_t before = Orders(b);
         // The named units include a living one, but without its lead the record gives no orders
         // at all. It still returns true, so the rest of the turn can go on.
         ASSERT_TRUE(Run(Rec(53).U16(0).U32(1).U32(lead->GetHandle()).U16(0).U16(kGear).F32(50).F32(50).F32(0).Set()));
         ASSERT_TRUE(Run(Rec(50).U16(0).U16(0).U16(kGear).U32(lead->GetHandle()).U32(1).U32(b->GetHandle()).Set()));
         EXPECT_EQ(Orders(b), before);
         // Nothing was charged or used either.
         EXPECT_TRUE(Calls().empty());
       }},
      {"instant gear outside the queue is charged and used at once; queued it becomes an order",
       [](BuildingCommandHandlersTest& t) {
         Unit* lead = t.Make(kSoldier, 0, 30, 30);
         Unit* b = t.Make(kSoldier, 0, 32, 30);
         // The gear is used directly here, so both units have to carry it.
         ASSERT_TRUE(lead->AddBattleGear(kGear, false));
         ASSERT_TRUE(b->AddBattleGear(kGear, false));
         g_seen.rules.appliesToEach = g_seen.rules.instant = true;
         g_seen.designated = {ObjectHandle(lead->GetHandle()), ObjectHandle(b->GetHandle())};
         const uint32_t before = Orders(b);
         // Modes 2 (the lead) and 1 (the others) act now.
         ASSERT_TRUE(Run(Rec(49).U16(0).U32(1).U16(0).U16(kGear).U32(lead->GetHandle()).Set()));
         // For each unit the charge comes before the use, and the lead comes first.
         EXPECT_EQ(Calls(), (std::vector<std::string>{
                                "use cost 0 7", "activate " + std::to_string(lead->GetHandle()),
                                "use cost 0 7", "activate " + std::to_string(b->GetHandle())}));
         EXPECT_EQ(Orders(b), before);
         ASSERT_TRUE(Run(Rec(49).U16(0).U32(1).U16(kQueue).U16(kGear).U32(lead->GetHandle()).Set()));
         // Queued, the same instant gear waits its turn as one more order.
         EXPECT_EQ(Orders(b), before + 1);
       }},
      {"59 puts the gear away on each unit, or the first alone",
       [](BuildingCommandHandlersTest& t) {
         Unit* a = t.Make(kSoldier, 0, 30, 30);
         Unit* b = t.Make(kSoldier, 0, 32, 30);
         ASSERT_TRUE(a->AddBattleGear(kGear, false));
         ASSERT_TRUE(b->AddBattleGear(kGear, false));
         g_seen.designated = {ObjectHandle(a->GetHandle()), ObjectHandle(b->GetHandle())};
         ASSERT_TRUE(Run(Rec(59).U16(0).U32(1).U16(0).U32(kGear).Set()));
         // The rules are left at their defaults here, and only the first named unit puts its gear
         // away.
         EXPECT_EQ(Calls(), std::vector<std::string>{"deactivate " + std::to_string(a->GetHandle())});
         ASSERT_TRUE(Run(Rec(59).U16(0).U32(1).U16(0).U32(61).Set()));  // no such type
         // Still the one line from before: an undefined type reaches no unit.
         EXPECT_EQ(Calls().size(), 1u);
       }},
      {"31 buys only for the sender and only what it can pay; 32 and 41 only for the sender; 41 only when it may cast",
       [](BuildingCommandHandlersTest&) {
         // The fields are the gear, the slot and the buying player.
         ASSERT_TRUE(Run(Rec(31).U16(kGear).U16(12).U32(0)));
         ASSERT_TRUE(Run(Rec(31).U16(kGear).U16(0x7FFF).U32(2)));       // a computer player buys by itself
         ASSERT_TRUE(Run(Rec(31).U16(kGear).U16(12).U32(1)));           // another human
         ASSERT_TRUE(Run(Rec(31).U16(kGear).U16(12).U32(0xFFFFFFFFu)));  // no such player
         ASSERT_TRUE(Run(Rec(31).U16(61).U16(12).U32(0)));               // no such gear
         EXPECT_TRUE(PlayerManager::players[0].purchasedBattleGear.Test(kGear));
         EXPECT_EQ(PlayerManager::players[2].purchasedBattleGear.BitCount(), 0u);
         EXPECT_EQ(PlayerManager::players[1].purchasedBattleGear.BitCount(), 0u);
         // Four records after the first bought nothing, but only three of them count as refusals.
         EXPECT_EQ(GameCommandExecutor::RefusalCount(31), 3u);
         g_seen.canPay = false;
         // An existing gear type for the sender itself, so lack of payment is the only obstacle.
         ASSERT_TRUE(Run(Rec(31).U16(kGear - 1).U16(12).U32(0)));
         EXPECT_FALSE(PlayerManager::players[0].purchasedBattleGear.Test(kGear - 1));
         EXPECT_EQ(GameCommandExecutor::RefusalCount(31), 4u);
         ASSERT_TRUE(Run(Rec(32).U16(kGear).U32(1)));
         ASSERT_TRUE(Run(Rec(32).U16(kGear).U32(0)));
         EXPECT_EQ(GameCommandExecutor::RefusalCount(32), 1u);
         // The first field is the casting player and the second the spell. This one names player 1
         // while player 0 sends it.
         ASSERT_TRUE(Run(Rec(41).U16(1).U16(3).U32(0).U16(0).U32(0).F32(10).F32(10).F32(0).F32(1)));
         ASSERT_TRUE(Run(Rec(41).U16(0).U16(10).U32(0).U16(0).U32(0).F32(10).F32(10).F32(0).F32(1)));
         ASSERT_TRUE(Run(Rec(41).U16(0).U16(3).U32(0).U16(0).U32(0).F32(kNaN).F32(10).F32(0).F32(1)));
         // The one record of the six that casts: own player, spell 3, a finite point, and canCast
         // still true.
         ASSERT_TRUE(Run(Rec(41).U16(0).U16(3).U32(0).U16(0).U32(0).F32(10).F32(10).F32(0).F32(1)));
         g_seen.canCast = false;  // no power, or an exclusive spell runs
         ASSERT_TRUE(Run(Rec(41).U16(0).U16(4).U32(0).U16(0).U32(0).F32(10).F32(10).F32(0).F32(1)));
         g_seen.canCast = true;
         PlayerManager::players[0].defeated = 1;
         ASSERT_TRUE(Run(Rec(41).U16(0).U16(4).U32(0).U16(0).U32(0).F32(10).F32(10).F32(0).F32(1)));
         // Five of the six records cast nothing, and two of them are dropped without being
         // counted.
         EXPECT_EQ(GameCommandExecutor::RefusalCount(41), 3u);
         // The order follows the records: the purchase by 31, the charge by 32, the spell by 41.
         // The purchase that couldn't be paid left no line.
         EXPECT_EQ(Calls(), (std::vector<std::string>{"purchase 0 7 slot 12", "use cost 0 7", "spell 3 0"}));
       }},
      {"49, 50, 51 and 53 led by another player's unit act on nobody",
       [](BuildingCommandHandlersTest& t) {
         Unit* enemy = t.Make(kSoldier, 1, 30, 30);
         Unit* own = t.Make(kSoldier, 0, 32, 30);
         Building* target = t.Stand(0, 1, 80, 80, kSellable, true);
         g_seen.designated = {ObjectHandle(enemy->GetHandle()), ObjectHandle(own->GetHandle())};
         const uint32_t before[2] = {Orders(enemy), Orders(own)};
         // Runs with both settings, because gear for the lead alone and gear for each unit choose
         // their units differently.
         for (bool each : {false, true}) {
           g_seen.rules.appliesToEach = each;
           ASSERT_TRUE(Run(Rec(49).U16(0).U32(1).U16(0).U16(kGear).U32(enemy->GetHandle()).Set()));
           // The sender's own unit is among the named ones in each record, yet a foreign lead
           // spoils the whole record.
           ASSERT_TRUE(Run(Rec(50).U16(0).U16(0).U16(kGear).U32(enemy->GetHandle()).U32(1).U32(own->GetHandle()).Set()));
           ASSERT_TRUE(Run(Rec(51).U16(0).U32(1).U32(enemy->GetHandle()).U16(0).U16(kGear).U32(target->GetHandle()).Set()));
           ASSERT_TRUE(Run(Rec(53).U16(0).U32(1).U32(enemy->GetHandle()).U16(0).U16(kGear).F32(50).F32(50).F32(0).Set()));
         }
         EXPECT_EQ(Orders(enemy), before[0]);
         EXPECT_EQ(Orders(own), before[1]);
         // Four records in each of two rounds.
         EXPECT_EQ(GameCommandExecutor::RefusalCount(), 8u);
         // Led by its own unit the same records act.
         ASSERT_TRUE(Run(Rec(50).U16(0).U16(0).U16(kGear).U32(own->GetHandle()).U32(1).U32(enemy->GetHandle()).Set()));
         EXPECT_EQ(Gear(own), uint32_t(kGear));
       }},
      {"a catapult target 44 units away is refused, 45 accepted; only the owner's selected building fires",
       [](BuildingCommandHandlersTest& t) {
         Building* b = t.Stand(0, 0, 20, 20, kSellable, true);
         Building* enemy = t.Stand(1, 1, 20, 80, kSellable, true);
         SelectionManager::SetPlayerSelectedBuilding(0, b->GetHandle());
         SelectionManager::SetPlayerSelectedBuilding(1, enemy->GetHandle());
         // The building stands at x = 20, so this target is 44 away and the next one 45; the least
         // distance itself is allowed.
         ASSERT_TRUE(Run(Rec(61).U16(3).F32(64).F32(20).F32(0)));
         ASSERT_TRUE(Run(Rec(61).U16(3).F32(65).F32(20).F32(0)));
         SelectionManager::SetPlayerSelectedBuilding(0, enemy->GetHandle());
         // About 85 units from the enemy building that player 0 has selected, so the range isn't
         // what stops it: the owner is.
         ASSERT_TRUE(Run(Rec(61).U16(3).F32(80).F32(20).F32(0)));
         // One shot, noted with the target's x and the load.
         EXPECT_EQ(Calls(), std::vector<std::string>{"fire 65 3"});
       }},
  }, RESET);
}

TEST_F(BuildingCommandHandlersTest, KillCreateAlertsSwitchesAndPause) {
  RunCases(*this, {
      {"66 kills only the sender's units; 29 only with no other human, a present type only",
       [](BuildingCommandHandlersTest& t) {
         Unit* own = t.Make(kSoldier, 0, 30, 30);
         Unit* enemy = t.Make(kSoldier, 1, 32, 30);
         ASSERT_TRUE(Run(Rec(66).U32(enemy->GetHandle())));
         ASSERT_TRUE(Run(Rec(66).U32(own->GetHandle())));
         EXPECT_FALSE(enemy->IsDeadOrDying());
         EXPECT_TRUE(own->IsDeadOrDying());
         EXPECT_EQ(GameCommandExecutor::RefusalCount(66), 1u);
         // Counted before the records, so the checks don't depend on what the battle holds at the
         // start.
         const uint32_t units = UnitManager::CountUnitsOfType(0, kHero);
         // Player 1 is another human: nobody's machine makes this record.
         ASSERT_TRUE(Run(Rec(29).U16(kHero).F32(50).F32(50)));
         EXPECT_EQ(UnitManager::CountUnitsOfType(0, kHero), units);
         EXPECT_EQ(GameCommandExecutor::RefusalCount(29), 1u);
         // Leaves player 0 as the only human, so from here on a refusal has to come from the type
         // or the position.
         PlayerManager::players[1].computer = 1;
         ASSERT_TRUE(Run(Rec(29).U16(kMissing).F32(50).F32(50)));
         ASSERT_TRUE(Run(Rec(29).U16(0xFFFF).F32(50).F32(50)));
         ASSERT_TRUE(Run(Rec(29).U16(kHero).F32(kNaN).F32(50)));
         EXPECT_EQ(UnitManager::CountUnitsOfType(0, kHero), units);
         ASSERT_TRUE(Run(Rec(29).U16(kHero).F32(50).F32(50)));
         EXPECT_EQ(UnitManager::CountUnitsOfType(0, kHero), units + 1);
       }},
      {"alerts reach allies, signals allies other than the sender; 67 flips the sender's own displays alone",
       [](BuildingCommandHandlersTest&) {
         // The second argument of Run is the sender; the fixture's local player 2 decides what is
         // shown here.
         ASSERT_TRUE(Run(Rec(46).U16(2), 0));  // the local player 2 is 0's ally
         ASSERT_TRUE(Run(Rec(46).U16(2), 1));
         ASSERT_TRUE(Run(Rec(47).F32(5).F32(5), 0));
         ASSERT_TRUE(Run(Rec(48).F32(5).F32(5), 2));  // the sender itself
         // A beaten player's signal is dropped even for an ally.
         PlayerManager::players[0].defeated = 1;
         ASSERT_TRUE(Run(Rec(48).F32(5).F32(5), 0));
         // One alert, with the sender's side 1 and type 2, and one signal. The enemy's, the
         // sender's own and the beaten player's records left nothing.
         EXPECT_EQ(Calls(), (std::vector<std::string>{"alert 1 2", "signal 5"}));
         // Remembered so the check below can show that the switch stays off the simulation, which
         // has to run alike on every machine.
         const uint8_t fast = ProductionQueue::fastProduction;
         const bool instant = ConstructionRules::InstantBuild();
         ASSERT_TRUE(Run(Rec(67).U16(0), 0));  // a peer's: this screen stays
         EXPECT_FALSE(BuildingCommandHandlers::DiagnosticDisplay(0));
         ASSERT_TRUE(Run(Rec(67).U16(0), 2));
         for (int32_t i = 0; i < BuildingCommandHandlers::kDiagnosticDisplayCount; ++i)
           EXPECT_TRUE(BuildingCommandHandlers::DiagnosticDisplay(i)) << i;
         // Nothing the simulation reads moved.
         EXPECT_EQ(ProductionQueue::fastProduction, fast);
         EXPECT_EQ(ConstructionRules::InstantBuild(), instant);
         EXPECT_EQ(PlayerManager::requirementChecks, 0);
         // The record flips instead of setting, so sending it again turns the displays off.
         ASSERT_TRUE(Run(Rec(67).U16(0), 2));
         EXPECT_FALSE(BuildingCommandHandlers::DiagnosticDisplay(2));
         // Records that don't concern this screen are ignored, not refused.
         EXPECT_EQ(GameCommandExecutor::RefusalCount(), 0u);
       }},
      {"pausing twice shows one message; resuming when not paused does nothing; another's pause is refused",
       [](BuildingCommandHandlersTest&) {
         // Static because PlayerManager::parameters keeps its address, which must stay valid even
         // if an ASSERT leaves the body early.
         static GameParametersRecord rules;
         rules.maximumPauses = 3;
         PlayerManager::parameters = &rules;
         // Must do nothing: the call list checked further down holds no "sounds resumed" in front
         // of the pause.
         GamePause::Resume();
         // Names player 1 as the one pausing while player 0 sends it, so it is refused.
         ASSERT_TRUE(Run(Rec(68).U16(1).U8(1), 0));
         EXPECT_FALSE(GamePause::IsPaused());
         ASSERT_TRUE(Run(Rec(68).U16(0).U8(1), 0));
         ASSERT_TRUE(Run(Rec(68).U16(0).U8(1), 0));
         EXPECT_TRUE(GamePause::IsPaused());
         EXPECT_EQ(InGameInterface::messageTextId, GamePause::kPausedText);
         // The repeated pause neither uses up another of the three nor quiets the sounds again.
         EXPECT_EQ(PlayerManager::players[0].pausesUsed, 1u);
         // Resumed before the session handed the pause on: it stays in the game.
         GamePause::Resume();
         // The session takes over a pause only in this update, so one already lifted must not take
         // it out of the game.
         MultiplayerSession::Update();
         EXPECT_TRUE(Z_Session::Instance().InGame());
         EXPECT_FALSE(GamePause::IsPaused());
         EXPECT_EQ(InGameInterface::messageTextId, 0);
         EXPECT_EQ(Calls(), (std::vector<std::string>{"sounds paused", "sounds resumed"}));
         ASSERT_TRUE(Run(Rec(68).U16(0).U8(1), 0));
         MultiplayerSession::Update();
         // This time the pause was still on at the update, and the session left the game.
         EXPECT_FALSE(Z_Session::Instance().InGame());
         EXPECT_EQ(PlayerManager::players[0].pausesUsed, 2u);
         // The last byte is 0 for resume; it uses up no pause.
         ASSERT_TRUE(Run(Rec(68).U16(0).U8(0), 0));  // a resume record of the sender
         EXPECT_TRUE(Z_Session::Instance().InGame());
         EXPECT_FALSE(GamePause::IsPaused());
         // The third pause is the last: a fourth is refused and shows nothing.
         ASSERT_TRUE(Run(Rec(68).U16(0).U8(1), 0));
         // The message box is hidden as well, so a text found after the fourth record could only
         // come from that record.
         GamePause::Resume();
         InGameInterface::HideMessageBox();
         ASSERT_TRUE(Run(Rec(68).U16(0).U8(1), 0));
         EXPECT_FALSE(GamePause::IsPaused());
         EXPECT_EQ(InGameInterface::messageTextId, 0);
         EXPECT_EQ(PlayerManager::players[0].pausesUsed, 3u);
         // The record naming player 1 at the start and the fourth pause.
         EXPECT_EQ(GameCommandExecutor::RefusalCount(68), 2u);  // with the other player's above
         // The session outlives the case, so it is taken out of the game again and the update lets
         // it settle.
         Z_Session::Instance().SetInGame(false);
         MultiplayerSession::Update();
         PlayerManager::parameters = nullptr;
       }},
      {"the pause message's resume goes to every machine as a session message and resumes here, once",
       [](BuildingCommandHandlersTest&) {
         static GameParametersRecord rules;
         rules.maximumPauses = 3;
         PlayerManager::parameters = &rules;
         static std::vector<std::vector<uint8_t>> sent;
         // Static, so that the hook can reach it without a capture; it is cleared because it
         // survives the case.
         sent.clear();
         MultiplayerSession::lobbySendHook = [](const std::vector<uint8_t>& m, int32_t target, int32_t) {
           // Collects just the messages meant for everyone; one sent to a single target would be
           // missing from the expected list.
           if (target == MultiplayerSession::kToAll) sent.push_back(m);
           return true;
         };
         GamePause::ResumeFromPauseMessage();  // not paused: nothing goes
         EXPECT_TRUE(sent.empty());
         // Paused by player 1 while the local player is 2: the message box lets any player resume,
         // not only the one who paused.
         ASSERT_TRUE(Run(Rec(68).U16(1).U8(1), 1));
         ASSERT_TRUE(GamePause::IsPaused());
         MultiplayerSession::Update();
         EXPECT_FALSE(Z_Session::Instance().InGame());
         GamePause::ResumeFromPauseMessage();
         // The second press finds the game running, so no second message goes out.
         GamePause::ResumeFromPauseMessage();
         EXPECT_FALSE(GamePause::IsPaused());
         EXPECT_TRUE(Z_Session::Instance().InGame());
         EXPECT_EQ(InGameInterface::messageTextId, 0);
         // Kind 9, the local player (2), resume.
         EXPECT_EQ(sent, (std::vector<std::vector<uint8_t>>{{9, 0, 2, 0, 0}}));
         // The fixture's TearDown resets neither the hook nor the session or the parameters, so
         // the case does it here.
         MultiplayerSession::lobbySendHook = nullptr;
         Z_Session::Instance().SetInGame(false);
         MultiplayerSession::Update();
         PlayerManager::parameters = nullptr;
       }},
  }, RESET);
}

}  // namespace
