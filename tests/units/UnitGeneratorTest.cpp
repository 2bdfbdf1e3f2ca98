// Unit generators: the pool of 32 and its script operations, refills at the
// interval, the units' standing tasks, and the saved form.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "scene/HandleLookups.h"
#include "tests/units/UnitOrderFixture.h"
#include "units/UnitCombatServices.h"
#include "units/UnitGenerator.h"
#include "units/UnitGeneratorPool.h"
#include "units/UnitMovementServices.h"

namespace unit_generator_test {

// Order types as the controller reports them; its idle order reads 0.
constexpr int32_t kMoveOrder = 4, kAttackUnitOrder = 9;

// Whether the placement stub finds room for a new unit.
struct GeneratorWorld {
  bool placeable = true;
};
GeneratorWorld g_gen;

class UnitGeneratorTest : public UnitOrderTest {
 protected:
  void SetUp() override {
    UnitOrderTest::SetUp();
    g_gen = GeneratorWorld{};
    UnitCombatServices::Reset();
    // Returns the very point asked for, so spawned units stand on the generator's point, stacked
    // if need be. The flag alone decides whether there is room.
    UnitCombatServices::Get().findFreeNear = [](const Z_Vector& c, float, float, int32_t, uint32_t, const Unit*,
                                                Z_Vector& out, const void*& set, int32_t& surface) {
      out = c;
      set = nullptr;
      surface = -1;
      return g_gen.placeable;
    };
    UnitMovementServices::Reset();
    UnitGeneratorPool::Init();
  }
  void TearDown() override {
    // The generators are cleared while the units they list still exist; the base fixture's
    // teardown comes last.
    UnitGeneratorPool::Clear();
    UnitCombatServices::Reset();
    UnitMovementServices::Reset();
    UnitOrderTest::TearDown();
  }
  static Z_Vector P(float x, float y) { return Z_Vector{x, y, 0.0f, 1.0f}; }
  // A running generator of soldiers for player 1 at (100, 100).
  static int32_t Running(float seconds, uint32_t threshold, uint32_t maxUnits, int32_t type = kSoldier) {
    // Create leaves a generator stopped, so Start has to follow before a tick does anything with
    // it.
    const uint32_t g = UnitGeneratorPool::Create(P(100, 100), 1, uint32_t(type), 7, seconds, threshold, maxUnits);
    UnitGeneratorPool::Start(int32_t(g));
    return int32_t(g);
  }
  static UnitGenerator& Gen(int32_t index) { return *UnitGeneratorPool::Get(index); }
  // The generator keeps handles, not pointers; they are looked up here in list order.
  static std::vector<Unit*> UnitsOf(int32_t index) {
    std::vector<Unit*> out;
    for (auto* n = Gen(index).units.Head(); n; n = n->next) out.push_back(GetUnitByHandle(n->value));
    return out;
  }
  // One tick of the pool at the next 100 ms.
  static void Step() {
    // The clock moves before the update, so the pool sees 100 ms gone by on each call.
    g_world.now += 100;
    UnitGeneratorPool::Update(g_world.now);
  }
};

TEST_F(UnitGeneratorTest, ThePoolHandsOutThirtyTwoAndIgnoresBadOrFreeIndices) {
  // A fresh pool hands out its indices in ascending order, so the number returned equals the loop
  // counter.
  for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(UnitGeneratorPool::Create(P(1, 1), 0, 0, 0, 1.0f, 1, 1), i);
  EXPECT_EQ(UnitGeneratorPool::Create(P(1, 1), 0, 0, 0, 1.0f, 1, 1), UnitGeneratorPool::kNone);
  UnitGeneratorPool::Delete(5);
  EXPECT_EQ(UnitGeneratorPool::Get(5), nullptr);
  EXPECT_EQ(UnitGeneratorPool::Create(P(1, 1), 0, 0, 0, 1.0f, 1, 1), 5u) << "the freed record is taken again";
  // Freed once more so that 5 can serve below as an index in range whose record is free. This also
  // leaves 31 active generators, as counted after the loop.
  UnitGeneratorPool::Delete(5);
  // Outside 0..31 or a free record: nothing happens, nothing breaks.
  for (int32_t bad : {-1, 32, 1000, 5}) {
    SCOPED_TRACE(bad);
    UnitGeneratorPool::Start(bad);
    UnitGeneratorPool::Stop(bad);
    UnitGeneratorPool::SetModeMoveWaypoint(bad, P(2, 2), 1, 1, false);
    UnitGeneratorPool::SetModeAttackPlayer(bad, 1, 0, 0);
    UnitGeneratorPool::SetModeDefendWaypoint(bad, P(2, 2), 5.0f, 0, 0);
    UnitGeneratorPool::ClearMode(bad);
    UnitGeneratorPool::Delete(bad);
    EXPECT_EQ(UnitGeneratorPool::Get(bad), nullptr);
  }
  EXPECT_EQ(UnitGeneratorPool::ActiveCount(), 31u);
  UnitGeneratorPool::DeleteAll();
  EXPECT_EQ(UnitGeneratorPool::ActiveCount(), 0u);
}

// Seconds become whole milliseconds with a floor of 1: 2.5 gives 2500, while 0.0004 s is 0.4 ms
// and would otherwise come to 0. Zero and negative times are held to 1 as well.
TEST_F(UnitGeneratorTest, CreateKeepsTheValuesStoppedWithoutModeAndAtLeastAMillisecond) {
  struct Case {
    float seconds;
    uint32_t interval;
  };
  for (const Case& c : {Case{2.5f, 2500}, Case{0.0004f, 1}, Case{0.0f, 1}, Case{-3.0f, 1}}) {
    SCOPED_TRACE(c.seconds);
    const int32_t g = int32_t(UnitGeneratorPool::Create(P(10, 20), 3, 2, 77, c.seconds, 4, 6));
    const UnitGenerator& r = Gen(g);
    EXPECT_EQ(r.interval, c.interval);
    EXPECT_EQ(r.SpawnPoint().x, 10.0f);
    EXPECT_EQ(r.SpawnPoint().y, 20.0f);
    EXPECT_EQ(r.owner, 3u);
    EXPECT_EQ(r.extraValue, 77u);
    EXPECT_EQ(r.active, 0);
    EXPECT_EQ(r.mode, UnitGenerator::kNoMode);
    EXPECT_EQ(r.spawnClock, UnitGenerator::kIdleClock);
    UnitGeneratorPool::Delete(g);
  }
}

TEST_F(UnitGeneratorTest, AnIntervalShorterThanATickSpawnsOnePerElapsedIntervalUntilTheMaximum) {
  // An interval of 30 ms with threshold and maximum both 5.
  const int32_t g = Running(0.03f, 5, 5);
  Step();  // the refill starts: the clock is now
  EXPECT_EQ(Gen(g).units.Count(), 0u);
  EXPECT_EQ(Gen(g).spawning, 1);
  Step();  // 100 ms: three whole intervals of 30
  EXPECT_EQ(Gen(g).units.Count(), 3u);
  // Three more intervals have passed, but two units are enough to reach the maximum of 5, and
  // there the refill ends.
  Step();
  EXPECT_EQ(Gen(g).units.Count(), 5u);
  EXPECT_EQ(Gen(g).spawning, 0);
  EXPECT_EQ(g_books.population[1], 5);
  for (Unit* u : UnitsOf(g)) EXPECT_EQ(u->owner, 1);
}

TEST_F(UnitGeneratorTest, ARefillStartsBelowTheThresholdAndRunsOnToTheMaximum) {
  const int32_t g = Running(0.1f, 2, 4);
  // The first tick starts the refill, the next four make one unit each, and the sixth shows that
  // it stops at 4.
  for (int i = 0; i < 6; ++i) Step();
  ASSERT_EQ(Gen(g).units.Count(), 4u);
  std::vector<Unit*> units = UnitsOf(g);
  units[0]->Kill(true);
  // The killed unit leaves the list during this tick. Three remain, and a refill needs fewer than
  // 2.
  Step();
  EXPECT_EQ(Gen(g).units.Count(), 3u) << "three left is not below the threshold";
  EXPECT_EQ(Gen(g).spawning, 0);
  units[1]->Kill(true);
  units[2]->Kill(true);
  Step();  // one left: the refill starts
  EXPECT_EQ(Gen(g).spawning, 1);
  // Three ticks bring the count from 1 to 4. The refill passes the threshold of 2 without
  // stopping, since the threshold matters for starting and the maximum for ending.
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_EQ(Gen(g).units.Count(), 4u);
  EXPECT_EQ(Gen(g).spawning, 0);
}

TEST_F(UnitGeneratorTest, AUnitWithNoRoomIsDestroyedAndItsPopulationReturned) {
  g_gen.placeable = false;
  const int32_t g = Running(0.1f, 1, 1);
  // Taken before the first spawn, so an equal count afterwards shows that no unit without a place
  // was left behind.
  const uint32_t live = UnitManager::LiveUnits().Count();
  for (int i = 0; i < 4; ++i) Step();
  EXPECT_EQ(Gen(g).units.Count(), 0u);
  EXPECT_EQ(UnitManager::LiveUnits().Count(), live);
  EXPECT_EQ(g_books.population[1], 0);
  EXPECT_EQ(Gen(g).spawning, 1) << "the refill goes on trying";
}

TEST_F(UnitGeneratorTest, ARefillThatCanMakeNothingEndsEveryTick) {
  // A missing unit type creates nothing; with a zero interval the refill
  // would never get past its clock.
  const int32_t g = Running(0.0f, 1, 1, kMissing);
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_EQ(Gen(g).units.Count(), 0u);
  EXPECT_EQ(Gen(g).spawnClock, g_world.now) << "one try per millisecond, then the tick ends";
}

// A saved game may bring a clock far behind: the tick tries as many spawns
// as there are unit slots, then skips what it cannot catch up.
TEST_F(UnitGeneratorTest, AClockFarBehindEndsTheTickAfterASlotsWorthOfTries) {
  const int32_t g = Running(0.0f, 1, 1, kMissing);
  Step();
  // Four billion intervals of 1 ms are now due. The subtraction is unsigned and may wrap below
  // zero, yet the distance from the clock to the present stays the same.
  Gen(g).spawnClock = g_world.now - 4000000000u;
  Step();
  EXPECT_EQ(Gen(g).units.Count(), 0u);
  EXPECT_EQ(Gen(g).spawnClock, g_world.now);
  EXPECT_EQ(Gen(g).spawning, 1) << "the refill goes on next tick";
}

TEST_F(UnitGeneratorTest, TheUnitListsBlocksFollowTheMaximumWithinBounds) {
  // One unit in use and 999 free make a block of 1000, so the largest possible maximum does not
  // set the size of the list.
  const int32_t huge = Running(0.1f, 1, 0xFFFFFFFFu);
  Step();
  Step();
  ASSERT_EQ(Gen(huge).units.Count(), 1u);
  EXPECT_EQ(Gen(huge).units.FreeCount(), 999u);
  // A maximum of 0 makes nothing, although zero units are below the threshold of 1.
  const int32_t none = Running(0.1f, 1, 0);
  Step();
  Step();
  EXPECT_EQ(Gen(none).units.Count(), 0u);
}

TEST_F(UnitGeneratorTest, StopAndStartOrphanTheEarlierUnits) {
  const int32_t g = Running(0.1f, 2, 2);
  for (int i = 0; i < 4; ++i) Step();
  // These pointers are still used after the stop, which works because stopping empties the
  // generator's list without destroying the units.
  const std::vector<Unit*> first = UnitsOf(g);
  ASSERT_EQ(first.size(), 2u);
  UnitGeneratorPool::Stop(g);
  EXPECT_EQ(Gen(g).units.Count(), 0u);
  EXPECT_EQ(Gen(g).spawnClock, UnitGenerator::kIdleClock);
  // Both earlier units still live and none has been added.
  Step();
  EXPECT_EQ(UnitManager::LiveUnits().Count(), 2u) << "a stopped generator makes nothing";
  // Started again, with a route: only the new units are counted and sent.
  UnitGeneratorPool::SetModeMoveWaypoint(g, P(300, 300), 0, 0, false);
  UnitGeneratorPool::Start(g);
  for (int i = 0; i < 4; ++i) Step();
  const std::vector<Unit*> second = UnitsOf(g);
  ASSERT_EQ(second.size(), 2u);
  // The earlier units keep whatever they were doing: the route goes to units on the generator's
  // list, and they are no longer on it.
  for (Unit* u : first) {
    EXPECT_FALSE(u->IsDeadOrDying());
    EXPECT_NE(u, second[0]);
    EXPECT_NE(u, second[1]);
    EXPECT_NE(OrderTypes(u).front(), kMoveOrder);
  }
  for (Unit* u : second) EXPECT_EQ(OrderTypes(u).front(), kMoveOrder);
}

TEST_F(UnitGeneratorTest, RouteOrdersReplaceThenQueueWithEachPointsFlags) {
  const int32_t g = Running(0.1f, 1, 1);
  // The last argument tells whether a point is added to the route. False begins a new one, so this
  // point at (900, 900) is dropped by the next call and three points remain.
  UnitGeneratorPool::SetModeMoveWaypoint(g, P(900, 900), 1, 1, false);
  UnitGeneratorPool::SetModeMoveWaypoint(g, P(200, 100), 0, 1, false);  // the route starts again
  UnitGeneratorPool::SetModeMoveWaypoint(g, P(200, 200), 1, 0, true);
  UnitGeneratorPool::SetModeMoveWaypoint(g, P(100, 200), 0, 0, true);
  EXPECT_EQ(Gen(g).waypoints.Count(), 3u);
  Step();
  Step();
  ASSERT_EQ(Gen(g).units.Count(), 1u);
  Unit* u = UnitsOf(g)[0];
  // The controller keeps its idle order behind the route.
  ASSERT_EQ(OrderTypes(u), (std::vector<int32_t>{kMoveOrder, kMoveOrder, kMoveOrder, 0}));
  const float xs[] = {200, 200, 100}, ys[] = {100, 200, 200};
  // The expected flags are crossed over from the calls above: noAutoEngage comes from the later of
  // the two flag arguments and run from the earlier. The point (200, 100) was given 0, 1 and so
  // has noAutoEngage 1 and run 0.
  const uint8_t first[] = {1, 0, 0}, second[] = {0, 1, 0};
  int i = 0;
  // Stops after three orders, before the idle one that has no point to compare.
  for (auto* n = u->orderController.Orders().Head(); n && i < 3; n = n->next, ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(n->value->GetDataX(), xs[i]);
    EXPECT_EQ(n->value->GetDataY(), ys[i]);
    EXPECT_EQ(n->value->noAutoEngage, first[i]);
    EXPECT_EQ(n->value->run, second[i]);
  }
}

// The return is decided for the group: a defender outside the radius stays where it is while
// another of the same generator has a melee attacker.
TEST_F(UnitGeneratorTest, DefendersStrayingOutReturnOnlyWhileNoneOfThemIsInMelee) {
  const int32_t g = Running(0.1f, 2, 2);
  UnitGeneratorPool::SetModeDefendWaypoint(g, P(100, 100), 10.0f, 0, 1);
  for (int i = 0; i < 4; ++i) Step();
  std::vector<Unit*> units = UnitsOf(g);
  ASSERT_EQ(units.size(), 2u);
  // Cleared so that any order found later was given by the ticks that follow.
  for (Unit* u : units) u->orderController.Clear();
  Unit* enemy = Create(kSoldier, 2, 500, 500);
  // 50 from the guarded point, with a radius of 10.
  units[0]->TeleportTo(P(150, 100));
  units[1]->AddMeleeAttacker(enemy->handle);
  Step();
  EXPECT_TRUE(OrderTypes(units[0]).empty()) << "one of them fights in melee";
  units[1]->RemoveMeleeAttacker(enemy->handle);
  Step();
  EXPECT_EQ(OrderTypes(units[0]), std::vector<int32_t>{kMoveOrder});
  EXPECT_TRUE(OrderTypes(units[1]).empty()) << "inside the radius";
}

TEST_F(UnitGeneratorTest, AttackModesFindTheTargetPlayersUnitsAndIgnoreBadPlayers) {
  Unit* enemy = Create(kSoldier, 2, 150, 100);
  // 10 and -1 lie just outside the player numbers. The generator still spawns its unit, which then
  // gets no attack order.
  for (int32_t player : {10, -1, 2}) {
    SCOPED_TRACE(player);
    const int32_t g = Running(0.1f, 1, 1);
    UnitGeneratorPool::SetModeAttackPlayer(g, player, 0, 0);
    Step();
    // The first tick starts the refill; this one makes the unit and sends it against the enemy.
    Step();
    ASSERT_EQ(Gen(g).units.Count(), 1u);
    Unit* u = UnitsOf(g)[0];
    const std::vector<int32_t> orders = OrderTypes(u);
    if (player == 2) {
      ASSERT_FALSE(orders.empty());
      EXPECT_EQ(orders.front(), kAttackUnitOrder);
      EXPECT_EQ(u->orderController.GetFrontOrder()->GetDataUnitID(), enemy->handle);
    } else {
      // The empty list is tested first because front() may not be called on it.
      EXPECT_TRUE(orders.empty() || orders.front() != kAttackUnitOrder);
    }
    UnitManager::DestroyUnit(u);
    UnitGeneratorPool::Delete(g);
  }
}

// ---- saved form ----

std::vector<uint8_t> Saved() {
  Z_ByteWriter out;
  UnitGeneratorPool::Save(out);
  return out.Bytes();
}

// The parse, then (only when it passed) the restore into the pool.
bool LoadBytes(const std::vector<uint8_t>& bytes) {
  Z_ByteReader in(bytes.data(), bytes.size());
  // Each step runs only if the one before it passed: the parse must succeed and use up the bytes
  // exactly before Restore touches the pool. A refused form therefore leaves the pool as it was.
  const bool ok = UnitGeneratorPool::Parse(in) && in.AtEnd() && UnitGeneratorPool::Restore();
  // Done on success and failure alike, so nothing parsed here can reach a later load.
  UnitGeneratorPool::DiscardParsed();
  return ok;
}

TEST_F(UnitGeneratorTest, RunningStoppedAndModedGeneratorsComeBackAsSaved) {
  const int32_t running = Running(0.1f, 2, 3);
  // One tick to start and two for units, which leaves 2 of 3: the generator is saved in the middle
  // of a refill.
  for (int i = 0; i < 3; ++i) Step();
  UnitGeneratorPool::SetModeMoveWaypoint(running, P(5, 6), 1, 0, false);
  UnitGeneratorPool::SetModeMoveWaypoint(running, P(7, 8), 0, 1, true);
  const int32_t stopped = int32_t(UnitGeneratorPool::Create(P(40, 50), 4, 1, 9, 3.0f, 1, 2));
  UnitGeneratorPool::SetModeDefendWaypoint(stopped, P(41, 51), 12.5f, 1, 1);
  const int32_t attacking = Running(1.0f, 1, 1);
  UnitGeneratorPool::SetModeAttackPlayerBuilding(attacking, 3, 0, 1);
  UnitGeneratorPool::Delete(stopped);  // the active list's order is kept, not the indices'
  // Takes the freed index 1 but joins the active list last. The list then reads 0, 2, 1, so the
  // attacking generator is saved before this one.
  const int32_t moded = int32_t(UnitGeneratorPool::Create(P(40, 50), 4, 1, 9, 3.0f, 1, 2));
  UnitGeneratorPool::SetModeDefendWaypoint(moded, P(41, 51), 12.5f, 1, 1);
  const std::vector<uint8_t> bytes = Saved();
  // Read before the pool is cleared, when the record can still be reached.
  const uint32_t units = Gen(running).units.Count(), clock = Gen(running).spawnClock;
  // Into a pool set up afresh, as a battle load has it: the records come in
  // list order from the free list's head.
  UnitGeneratorPool::Clear();
  ASSERT_TRUE(LoadBytes(bytes));
  // Saving again must give the same bytes, which covers the saved fields that are not compared one
  // by one below.
  EXPECT_EQ(Saved(), bytes);
  EXPECT_EQ(UnitGeneratorPool::ActiveCount(), 3u);
  const UnitGenerator& r = Gen(0);
  EXPECT_EQ(r.units.Count(), units);
  EXPECT_EQ(r.spawnClock, clock);
  EXPECT_EQ(r.active, 1);
  EXPECT_EQ(r.waypoints.Count(), 2u);
  // List order has become index order: the running generator is 0, the attacking one 1 and the
  // defending one 2, though the last two had indices 2 and 1 when saved.
  EXPECT_EQ(Gen(2).mode, UnitGenerator::kDefendWaypoint);
  EXPECT_EQ(Gen(2).defendRadius, 12.5f);
  EXPECT_EQ(Gen(1).targetPlayer, 3);
  // Into a pool in use: its generators go first, then the records take the
  // free list's head (another index; only a continuity record keeps them).
  ASSERT_TRUE(LoadBytes(bytes));
  EXPECT_EQ(Saved(), bytes);
  EXPECT_EQ(UnitGeneratorPool::ActiveCount(), 3u);
}

TEST_F(UnitGeneratorTest, ATruncatedOrBadSavedFormFailsTheParseAndLeavesThePoolAlone) {
  const int32_t g = Running(0.1f, 1, 2);
  UnitGeneratorPool::SetModeMoveWaypoint(g, P(5, 6), 1, 0, false);
  for (int i = 0; i < 3; ++i) Step();
  // The offsets below depend on this count: two handles of 4 bytes after the count at 98 put the
  // mode at 98 + 4 + 8 = 110. Another number of units would shift every field behind them.
  ASSERT_EQ(Gen(g).units.Count(), 2u);
  const std::vector<uint8_t> good = Saved();
  // Tries each shorter length, from no bytes at all to one byte missing, so a cut inside any field
  // is covered.
  for (size_t n = 0; n < good.size(); ++n) {
    const std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
    ASSERT_FALSE(LoadBytes(cut)) << n;
    EXPECT_EQ(Saved(), good) << "a refused record changes nothing";
  }
  // Offsets: count 0, placement 4, unit type 68, owner 72, interval 80,
  // handle count 98, mode 110, target 114, route length 124 (two handles
  // before it), the route point's x 128.
  struct Bad {
    const char* name;
    size_t at;
    uint32_t value;
  };
  // Several values are the first one past a limit, such as 33 generators or owner 10. The two
  // floats are a NaN and an infinity. The handle count of 0x40000000 times 4 bytes is 2^32, which
  // would wrap to 0 in 32 bits, so a size check done that way would let it through.
  for (const Bad& b : {Bad{"33 generators", 0, 33}, Bad{"owner 10", 72, 10}, Bad{"unit type 85", 68, 85},
                       Bad{"unit type without a record", 68, 84}, Bad{"a placement not finite", 20, 0x7FC00000u},
                       Bad{"handle count past the end", 98, 0x40000000u}, Bad{"mode 5", 110, 5},
                       Bad{"mode -2", 110, 0xFFFFFFFEu}, Bad{"target 10", 114, 10},
                       Bad{"target -2", 114, 0xFFFFFFFEu}, Bad{"route past the end", 124, 2},
                       Bad{"a route point not finite", 128, 0x7F800000u}}) {
    SCOPED_TRACE(b.name);
    std::vector<uint8_t> bytes = good;
    // Overwrites four bytes, lowest first, as the saved form has them: 33 becomes 33, 0, 0, 0. The
    // rest of the form stays good, so a refusal is due to this field.
    for (int i = 0; i < 4; ++i) bytes[b.at + size_t(i)] = uint8_t(b.value >> (8 * i));
    EXPECT_FALSE(LoadBytes(bytes));
    EXPECT_EQ(Saved(), good);
  }
  // An interval of 0 loads as 1 ms.
  std::vector<uint8_t> zero = good;
  for (int i = 0; i < 4; ++i) zero[80 + size_t(i)] = 0;
  ASSERT_TRUE(LoadBytes(zero));
  // A load into a pool in use may put the generator at another index than g, so the index is asked
  // for again.
  int32_t index[UnitGeneratorPool::kCount];
  ASSERT_EQ(UnitGeneratorPool::ActiveIndices(index, UnitGeneratorPool::kCount), 1u);
  EXPECT_EQ(Gen(index[0]).interval, 1u);
  // The unaltered form must still load over the generator that came from the altered one.
  ASSERT_TRUE(LoadBytes(good));
}

}  // namespace unit_generator_test
