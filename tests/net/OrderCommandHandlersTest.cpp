// The order-giving command handlers on a small battle: units of three players
// (0 and 2 allied, 1 their enemy) on an open map with a group planner, real
// buildings with rally points, and the players' selections. Each case builds
// its units, selects them, runs records through the executor's handler and
// reads the orders the units were given.
#include "net/OrderCommandHandlers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "control/SelectionManager.h"
#include "pathing/UnitGroup.h"
#include "tests/buildings/BuildingFixture.h"
#include "tests/pathing/UnitMovementFixture.h"

using movement_test::MovementTest;
using movement_test::P;

namespace {

constexpr int32_t kIdle = 0, kStandGround = 1, kGuardObject = 2, kGuardLocation = 3, kMove = 4, kAttackBuilding = 7,
                  kConstruct = 12, kFreeFromEggSac = 19, kFreeFromWeb = 20, kPatrol = 21, kHeal = 28,
                  kGroupMove = 29;
constexpr int32_t kHealer = kHero;  // the fixture's hero heals
constexpr int32_t kRallyType = 0, kPlainType = 2;  // type 1 is the warpost
// Masks for the record's modifier word. They cover bits 0-1, 2-3 and 4-5, so flags can be combined
// without touching each other.
constexpr uint8_t kFlagA = 0x03, kQueue = 0x0C, kFlagB = 0x30;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One record, little-endian.
struct Rec {
  std::vector<uint8_t> b;
  // The opcode goes in first, so a record of known layout is built by chaining its fields in order
  // behind it.
  explicit Rec(uint16_t opcode) { U16(opcode); }
  Rec& U8(uint8_t v) { return b.push_back(v), *this; }
  // Shifting puts the low byte first whatever the host's byte order: U16(0x1234) appends 0x34,
  // 0x12. U32 relies on the same rule for its two halves.
  Rec& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
  Rec& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
  // Copies the bit pattern rather than converting the value, so NaN and the infinities reach the
  // handler unchanged. 1.0f is 0x3F800000 and is appended as 00 00 80 3F.
  Rec& F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return U32(v);
  }
};

const std::vector<std::string> kOpen(8, std::string(8, '.'));

class OrderCommandHandlersTest : public MovementTest {
 protected:
  void SetUp() override {
    MovementTest::SetUp();
    // The fixture's worker builds, its hero heals.
    kit::KitDatabase kdb;
    AddManagerTypes(kdb, [](int32_t t, UnitTypeRecord& r) {
      r.canConstruct = t == kWorker ? 1 : 0;
      r.healerFlag = t == kHealer ? 1 : 0;
    });
    LoadTables(kdb, {24, 27});
    kit::KitDatabase bdb;
    // The three building types differ in their model and the rally flag. Only type 0 takes rally
    // points, so cases that need an ordinary building target use type 2.
    for (int32_t t = 0; t < 3; ++t) {
      auto& r = bdb.Add<25>();
      r.side = 1;
      r.modelResource = t;
      r.baseMaxHitPoints = 1000;
      r.sightRadius = 10.0f;
      r.upgradesTo = r.upgradedFrom = -1;
      r.rallyPointFlag = t == kRallyType ? 1 : 0;
      r.fireMax = 10.0f;  // so a building can be set burning
      buildfix::ClearEffectIds(r);
    }
    LoadTables(bdb, {25});
    SetUpMap(kOpen);
    for (int32_t p = 0; p < 3; ++p) {
      Player& player = PlayerManager::players[p];
      player.index = p;
      player.groupMovementOption = 1;
      // One bit per allied player, the player itself included. Players 0 and 2 both get binary 101
      // and player 1 gets 010, so the alliance holds in both directions.
      player.allianceMask = p == 1 ? 1u << 1 : (1u << 0 | 1u << 2);
    }
    SelectionManager::Reset();
    ASSERT_TRUE(UnitGroup::Init());
    // The group planner reads the selection through this function, so it has to be set before a
    // case runs a grouped move. TearDown clears it before shutting the planner down.
    UnitGroup::SetSelectionSource(SelectionManager::GetPlayerSelectedUnit);
    // The cases that expect a foreign unit or another player's record to change nothing all run
    // with this check on.
    OrderCommandHandlers::SetOwnershipCheck(true);
  }
  // Undoes SetUp from the outside in: buildings go first, while the planner and the selections
  // still exist, and the base fixture last. The player fields are reset by hand because the player
  // array is static and would carry a case's alliance, switch or defeat into the next one.
  void TearDown() override {
    for (Building& b : movement_test::g_buildings)
      if (!b.IsInactive()) b.Remove();
    UnitGroup::SetSelectionSource(nullptr);
    UnitGroup::Shutdown();
    SelectionManager::Reset();
    for (int32_t p = 0; p < 3; ++p) {
      Player& player = PlayerManager::players[p];
      player.index = -1;
      player.groupMovementOption = 1;
      player.allianceMask = 0;
      player.defeated = 0;
    }
    MovementTest::TearDown();
  }


 public:
  // Makes a plain walker and then turns it into the wanted type and owner. A selected unit goes
  // into player 0's selection whoever owns it, which is how a case gets an enemy's unit among the
  // selected ones. Returns null if either step fails.
  Unit* Make(int32_t type, int32_t owner, float x, float y, bool select = true) {
    Unit* u = Walker(x, y);
    if (!u) return nullptr;
    // The result replaces the old pointer, and the handle for the selection is read from it
    // afterwards, because the change may hand back a different unit.
    u = UnitManager::ChangeUnitTypeOrOwner(u, type, owner, -1, false);
    if (!u) return nullptr;
    if (select) SelectionManager::AddToPlayerSelection(0, u->GetHandle());
    return u;
  }
  // The caller picks the slot, so two buildings in one case need different slots. A failed stand
  // is reported without stopping the case, and the pointer is returned all the same.
  Building* Stand(uint32_t slot, int32_t owner, float x, float y, int32_t type, bool complete) {
    Building& b = movement_test::g_buildings[slot];
    EXPECT_TRUE(buildfix::Stand(b, slot, owner, P(x, y), type, complete));
    return &b;
  }
  // The player argument is the sender, which is separate from a player number written inside the
  // record. True does not mean that an order was given: the refused records below return true as
  // well, so the cases check the units' orders after each run.
  static bool Run(const Rec& r, int32_t player = 0) {
    return OrderCommandHandlers::Run(r.b.data(), uint32_t(r.b.size()), player);
  }
  // Lays out opcode 35: the opcode and the modifier word, three floats and two single bytes, 2 + 2
  // + 12 + 2 = 18 bytes in all.
  static Rec Move(uint8_t mod, float x, float y, uint8_t guardMode = 0) {
    Rec r(35);
    r.U16(mod).F32(x).F32(y).F32(0.0f).U8(guardMode).U8(0);
    return r;
  }
  // Walks from the head, so the current order comes first. An idle order closes the list: a unit
  // with nothing to do reads {kIdle}, a moving one {kMove, kIdle}.
  static std::vector<int32_t> Types(const Unit* u) {
    std::vector<int32_t> out;
    for (auto* n = u->orderController.Orders().Head(); n; n = n->next) out.push_back(n->value->type);
    return out;
  }
  static const UnitOrder* Front(const Unit* u) { return u->orderController.GetFrontOrder(); }
};

// Every case: what to build and select, the record, and what to expect.
struct Case {
  const char* name;
  std::function<void(OrderCommandHandlersTest&)> body;
};

TEST_F(OrderCommandHandlersTest, EachHandlerGivesTheOrderItsTargetCalls) {
  const std::vector<Case> cases = {
      {"one unit on the target still moves to the nearest free position",
       [](OrderCommandHandlersTest& t) {
         Unit* u = t.Make(kSoldier, 0, 40, 40);
         ASSERT_TRUE(Run(Move(0, 40, 40)));
         ASSERT_EQ(Types(u), (std::vector<int32_t>{kMove, kIdle}));
         EXPECT_NEAR(Front(u)->GetDataX(), 40.0f, 1.0f);
         EXPECT_NEAR(Front(u)->GetDataY(), 40.0f, 1.0f);
       }},
      {"an owned selected building takes 35, 36 and 38 as rally points, and nobody moves",
       [](OrderCommandHandlersTest& t) {
         Unit* u = t.Make(kSoldier, 0, 30, 30);
         Unit* ally = t.Make(kSoldier, 2, 50, 50, false);
         Building* b = t.Stand(0, 0, 80, 80, kRallyType, true);
         SelectionManager::SetPlayerSelectedBuilding(0, b->GetHandle());
         // The three records become points 0, 1 and 2. The last two carry the queue bit and add to
         // the first; point 1 keeps the ally as its target, while 38 names no object.
         ASSERT_TRUE(Run(Move(0, 60, 20)));
         ASSERT_TRUE(Run(Rec(36).U16(kQueue).F32(50).F32(50).U32(0).U32(ally->GetHandle())));
         ASSERT_TRUE(Run(Rec(38).U16(kQueue).F32(70).F32(20).F32(0).U32(object_handle::kNone)));
         ASSERT_EQ(b->GetRallyPointCount(), 3);
         EXPECT_EQ(b->GetRallyPoint(1)->target, ObjectHandle(ally->GetHandle()));
         EXPECT_EQ(Types(u), std::vector<int32_t>{kIdle});
       }},
      {"a hurt ally: a heal order from a healer, a guard order from a soldier",
       [](OrderCommandHandlersTest& t) {
         Unit* healer = t.Make(kHealer, 0, 30, 30);
         Unit* soldier = t.Make(kSoldier, 0, 32, 30);
         Unit* hurt = t.Make(kSoldier, 2, 40, 40, false);
         hurt->SetHealth(hurt->GetHealth() * 0.5f);
         // One record goes to the whole selection, and each unit's own type decides what it makes
         // of the hurt ally.
         ASSERT_TRUE(Run(Rec(36).U16(0).F32(40).F32(40).U32(0).U32(hurt->GetHandle())));
         EXPECT_EQ(Front(healer)->type, kHeal);
         EXPECT_EQ(Front(soldier)->type, kGuardObject);
       }},
      {"an ally in the grown egg sac or a web is freed",
       [](OrderCommandHandlersTest& t) {
         Unit* rescuer = t.Make(kSoldier, 0, 30, 30);
         Unit* sac = t.Make(kSoldier, 2, 40, 40, false);
         Unit* webbed = t.Make(kSoldier, 2, 44, 40, false);
         // The states are written straight into the controllers, so no real egg sac or web has to
         // be played out first.
         sac->orderController.state = UnitOrderController::kEggSac;
         sac->orderController.subState = 2;
         webbed->orderController.state = UnitOrderController::kWeb;
         ASSERT_TRUE(Run(Rec(36).U16(0).F32(40).F32(40).U32(0).U32(sac->GetHandle())));
         EXPECT_EQ(Front(rescuer)->type, kFreeFromEggSac);
         // This record has no queue bit, so its order replaces the egg sac rescue and becomes the
         // front one.
         ASSERT_TRUE(Run(Rec(36).U16(0).F32(44).F32(40).U32(0).U32(webbed->GetHandle())));
         EXPECT_EQ(Front(rescuer)->type, kFreeFromWeb);
       }},
      {"an unfinished allied building: a worker constructs, a soldier moves to the click",
       [](OrderCommandHandlersTest& t) {
         Unit* worker = t.Make(kWorker, 0, 30, 30);
         Unit* soldier = t.Make(kSoldier, 0, 32, 30);
         Building* site = t.Stand(1, 2, 80, 40, kPlainType, false);
         // The click at (78, 41) is deliberately off the building's centre at (80, 40). An x of
         // exactly 78 therefore shows that the soldier was sent to the click and not to the
         // building.
         ASSERT_TRUE(Run(Rec(37).U16(0).U16(0).U16(0).F32(78).F32(41).F32(0).U32(site->GetHandle())));
         EXPECT_EQ(Front(worker)->type, kConstruct);
         EXPECT_EQ(Front(soldier)->type, kMove);
         EXPECT_EQ(Front(soldier)->GetDataX(), 78.0f);
       }},
      {"a unit of another player in the selection gets nothing (building target, ungrouped moves)",
       [](OrderCommandHandlersTest& t) {
         Unit* own = t.Make(kSoldier, 0, 30, 30);
         Unit* foreign = t.Make(kSoldier, 1, 34, 30);
         Building* b = t.Stand(1, 0, 80, 40, kPlainType, true);
         ASSERT_TRUE(Run(Rec(37).U16(0).U16(0).U16(0).F32(78).F32(41).F32(0).U32(b->GetHandle())));
         EXPECT_EQ(Front(own)->type, kMove);
         EXPECT_EQ(Types(foreign), std::vector<int32_t>{kIdle});
         // Moves of a selection that no group takes (the switch is off).
         PlayerManager::players[0].groupMovementOption = 0;
         ASSERT_TRUE(Run(Move(0, 90, 90)));
         EXPECT_EQ(Types(foreign), std::vector<int32_t>{kIdle});
         EXPECT_EQ(Front(own)->type, kMove);
         // The earlier record left a move to x = 78, so a value above 80 proves that the front
         // order is the new move towards (90, 90).
         EXPECT_GT(Front(own)->GetDataX(), 80.0f);
       }},
      {"69 marks the first order, or the last with the queue bit, with its suborders",
       [](OrderCommandHandlersTest& t) {
         Unit* u = t.Make(kSoldier, 0, 30, 30);
         UnitOrderPool::IssueMove(u, P(60, 60), 0, 0, 1, 0);
         UnitOrderPool::IssueStandGround(u, 0, 0, 0, 0);
         UnitOrder* first = u->orderController.GetFrontOrder();
         UnitSuborder* s = UnitSuborderPool::Take();
         s->type = movement_test::kMoveSuborder;
         // The pool index ties the suborder to the first order. That link is why marking the first
         // order must reach this suborder too.
         s->Init(u, 0, 0, 0, first->poolIndex);
         u->orderController.QueueSuborder(s);
         ASSERT_EQ(Types(u), (std::vector<int32_t>{kMove, kStandGround, kIdle}));
         // The last order is the idle one at the tail, not the stand-ground order before it.
         // Nothing may spill over to the first order, which the next record marks on its own.
         ASSERT_TRUE(Run(Rec(69).U16(kQueue).U32(object_handle::kNone)));
         EXPECT_EQ(u->orderController.Orders().Tail()->value->run, 1);
         EXPECT_EQ(first->run, 0);
         ASSERT_TRUE(Run(Rec(69).U16(0).U32(object_handle::kNone)));
         EXPECT_EQ(first->run, 1);
         EXPECT_EQ(s->run, 1);
       }},
      {"cursor mode 2 stops at the first grouped unit without a free position",
       [](OrderCommandHandlersTest& t) {
         Unit* a = t.Make(kSoldier, 0, 20, 20);
         Unit* big = t.Make(kSoldier, 0, 22, 20);
         Unit* c = t.Make(kSoldier, 0, 24, 20);
         big->footprintRadius = 100.0f;  // fits nowhere on the map
         // The guardMode byte of 1 makes these guard orders instead of moves. The units are served
         // in turn: the first fits, the second does not, and the third stays idle although it is
         // as small as the first. Skipping the big unit instead of stopping would give the third
         // an order.
         ASSERT_TRUE(Run(Move(0, 100, 100, 1)));
         ASSERT_NE(a->groupEntry, nullptr);
         EXPECT_EQ(Front(a)->type, kGuardLocation);
         EXPECT_EQ(Types(big), std::vector<int32_t>{kIdle});
         EXPECT_EQ(Types(c), std::vector<int32_t>{kIdle});
       }},
      {"a grouped selection moves as a group; flag A is forced on for workers",
       [](OrderCommandHandlersTest& t) {
         Unit* worker = t.Make(kWorker, 0, 20, 20);
         Unit* soldier = t.Make(kSoldier, 0, 22, 20);
         // Only flag B is sent. The worker's noAutoEngage is set all the same, while the soldier's
         // stays 0 and shows that it did not come from the record; flag B itself arrives as run.
         ASSERT_TRUE(Run(Move(kFlagB, 100, 100)));
         EXPECT_EQ(Front(worker)->type, kGroupMove);
         EXPECT_EQ(Front(worker)->noAutoEngage, 1);
         EXPECT_EQ(Front(soldier)->noAutoEngage, 0);
         EXPECT_EQ(Front(soldier)->run, 1);
       }},
      {"the queue bit queues (mode 0), without it the order replaces",
       [](OrderCommandHandlersTest& t) {
         Unit* u = t.Make(kSoldier, 0, 30, 30);
         ASSERT_TRUE(Run(Rec(16).U16(kFlagA).F32(60).F32(60).F32(0)));
         // Goes in behind the guard order but ahead of the closing idle order. The next two
         // records lack the queue bit, and each clears all that stood before it.
         ASSERT_TRUE(Run(Rec(18).U16(kQueue).F32(70).F32(70).F32(0)));
         EXPECT_EQ(Types(u), (std::vector<int32_t>{kGuardLocation, 10, kIdle}));
         ASSERT_TRUE(Run(Rec(17).U16(0)));
         EXPECT_EQ(Types(u), (std::vector<int32_t>{kStandGround, kIdle}));
         ASSERT_TRUE(Run(Rec(19).U16(0).F32(90).F32(30)));
         EXPECT_EQ(Types(u), (std::vector<int32_t>{kPatrol, kIdle}));
       }},
      {"records naming another player, non-finite coordinates, a zero rotation, a guard of a third kind or a gone unit: nothing",
       [](OrderCommandHandlersTest& t) {
         Unit* worker = t.Make(kWorker, 0, 30, 30);
         Unit* enemyUnit = t.Make(kSoldier, 1, 60, 60, false);
         UnitOrderPool::IssueMove(enemyUnit, P(70, 70), 0, 0, 1, 0);
         ASSERT_TRUE(Run(Rec(70).U32(1).U8(1)));  // player 0 sends player 1's flag B
         EXPECT_EQ(Front(enemyUnit)->run, 0);
         EXPECT_EQ(Front(worker)->run, 0);  // nor the sender's own
         ASSERT_TRUE(Run(Rec(70).U32(0xFFFF).U8(1)));
         // Both switches start at 1 and the record asks for 0, so a change to either player would
         // show.
         ASSERT_TRUE(Run(Rec(71).U16(1).U16(0)));
         EXPECT_EQ(PlayerManager::players[1].groupMovementOption, 1);
         EXPECT_EQ(PlayerManager::players[0].groupMovementOption, 1);
         ASSERT_TRUE(Run(Rec(71).U16(0xFFFF).U16(0)));
         ASSERT_TRUE(Run(Rec(40).U16(0xFFFF)));
         // Each record has one bad float among otherwise finite ones, and the bad field moves from
         // record to record, so a refusal can only come from the field under test.
         for (float bad : {kNaN, kInf, -kInf}) {
           ASSERT_TRUE(Run(Move(0, bad, 40)));
           ASSERT_TRUE(Run(Rec(16).U16(0).F32(40).F32(bad).F32(0)));
           ASSERT_TRUE(Run(Rec(18).U16(0).F32(40).F32(40).F32(bad)));
           ASSERT_TRUE(Run(Rec(19).U16(0).F32(bad).F32(40)));
           ASSERT_TRUE(Run(Rec(20).U16(0).U32(0).U32(0).U32(0).F32(bad).F32(40).F32(0).F32(1)));
           ASSERT_TRUE(Run(Rec(9).U16(0).U16(kPlainType).F32(bad).F32(40).F32(1).F32(0).F32(0).F32(0)));
           ASSERT_TRUE(Run(Rec(9).U16(0).U16(kPlainType).F32(40).F32(40).F32(bad).F32(0).F32(0).F32(0)));
         }
         // The last four floats are all zero. The record at the end of the case differs only in
         // having 2 in the first of them, and that one does give a construct order.
         ASSERT_TRUE(Run(Rec(9).U16(0).U16(kPlainType).F32(40).F32(40).F32(0).F32(0).F32(0).F32(0)));
         ASSERT_TRUE(Run(Rec(15).U16(0).U32(enemyUnit->GetHandle()).U32(2)));
         Unit* gone = t.Make(kSoldier, 1, 70, 70, false);
         // The handle was valid when the unit was made; marking the unit dead is what turns it
         // into a target that must be refused.
         gone->SetDeadOrDying(true);
         ASSERT_TRUE(Run(Rec(15).U16(0).U32(gone->GetHandle()).U32(0)));
         // One check covers all the records above, since nothing in the case clears orders and an
         // accepted one would still stand in the worker's list.
         EXPECT_EQ(Types(worker), std::vector<int32_t>{kIdle});
         // The same guard of a unit, and the construction with a rotation, do give orders.
         ASSERT_TRUE(Run(Rec(15).U16(0).U32(enemyUnit->GetHandle()).U32(0)));
         EXPECT_EQ(Front(worker)->type, kGuardObject);
         ASSERT_TRUE(worker->CanConstructBuildings());
         ASSERT_TRUE(Run(Rec(9).U16(0).U16(kPlainType).F32(40).F32(40).F32(2).F32(0).F32(0).F32(0)));
         EXPECT_EQ(Front(worker)->type, kConstruct);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp once before the body and will run TearDown once after
    // it. Tearing down first keeps the calls paired and gives each case a fresh battle.
    TearDown();
    SetUp();
    // A failed ASSERT inside a case returns from that case's function only, so the later cases
    // still run, and the trace names the one that failed.
    c.body(*this);
  }
}

// The player's own records do change its switches.
TEST_F(OrderCommandHandlersTest, APlayersOwnRecordsSetItsFlagBAndGroupMovement) {
  Unit* u = Make(kSoldier, 0, 30, 30);
  UnitOrderPool::IssueMove(u, P(70, 70), 0, 0, 1, 0);
  ASSERT_TRUE(Run(Rec(70).U32(0).U8(1)));
  // The flag reaches each order in the list, the closing idle order included, not just the front
  // one.
  for (auto* n = u->orderController.Orders().Head(); n; n = n->next) EXPECT_EQ(n->value->run, 1);
  ASSERT_TRUE(Run(Rec(71).U16(0).U16(0)));
  EXPECT_EQ(PlayerManager::players[0].groupMovementOption, 0);
  // A defeated player's preference changes nothing.
  PlayerManager::players[0].defeated = 1;
  // Asks for 0 while the orders still hold the 1 set above, so a record that took effect would be
  // seen.
  ASSERT_TRUE(Run(Rec(70).U32(0).U8(0)));
  EXPECT_EQ(Front(u)->run, 1);
}

// Opcode 37 on an own complete building at full hit points: a worker gets the
// construct order only while it burns (the work puts the fire out); opcode 69
// with a building marks that building's rally point only for its owner.
TEST_F(OrderCommandHandlersTest, ABurningBuildingCallsWorkersAndOnlyTheOwnerMarksItsRallyPoint) {
  const struct {
    const char* name;
    float fire;
    int32_t workerOrder;
  } burning[] = {{"not burning: the worker walks to the click", 0.0f, kMove},
                 {"burning: the worker is sent to put the fire out", 2.0f, kConstruct}};
  for (const auto& c : burning) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Unit* worker = Make(kWorker, 0, 30, 30);
    Building* b = Stand(1, 0, 80, 40, kPlainType, true);
    // Rules out damage as the reason for the construct order; the fire value is then the only
    // difference between the two rows.
    ASSERT_FALSE(b->NeedsRepair());
    b->SetFireValue(c.fire, -1);
    ASSERT_EQ(b->IsBurning(), c.fire > 0.0f);
    ASSERT_TRUE(Run(Rec(37).U16(0).U16(0).U16(0).F32(78).F32(41).F32(0).U32(b->GetHandle())));
    EXPECT_EQ(Front(worker)->type, c.workerOrder);
  }

  const struct {
    const char* name;
    int32_t sender;
    uint8_t flagB;
  } rally[] = {{"another player's record changes nothing", 0, 0}, {"the owner's record marks the point", 1, 1}};
  for (const auto& c : rally) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // Player 1 owns the building. The record names the building but no player, so only the sender
    // passed to Run separates the two rows.
    Building* b = Stand(0, 1, 80, 80, kRallyType, true);
    b->AddRallyPoint(P(60, 60), object_handle::kNone, 0, 0, false);
    ASSERT_EQ(b->GetRallyPointCount(), 1);
    ASSERT_TRUE(Run(Rec(69).U16(0).U32(b->GetHandle()), c.sender));
    EXPECT_EQ(b->GetRallyPoint(0)->flagB, c.flagB);
  }
}

}  // namespace
