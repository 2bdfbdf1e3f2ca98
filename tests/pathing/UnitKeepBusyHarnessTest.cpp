// The aftermath of a skirmish on the demo valley, ticked by the unit update:
// creatures roam their areas with pauses, guards keep to a point and to a
// comrade, a unit holds its ground, and healers mend the wounded, by order
// and by themselves. Two processes with different local slots and render
// frame rates must compute the same ticks.
#include <gtest/gtest.h>

#include <vector>

#include <unistd.h>

#include "tests/pathing/SurfaceTestSupport.h"
#include "tests/pathing/UnitMovementFixture.h"
#include "tools/kit/KitTerrain.h"
#include "units/CreatureAreaSet.h"
#include "units/UnitCombatServices.h"
#include "units/UnitOrderServices.h"
#include "units/UnitTickServices.h"

using movement_test::MovementTest;
using movement_test::P;

namespace {

// At 100 ms of game time per tick, 600 ticks make one minute.
constexpr int kBusyTicks = 600;
// Passed as the parent when automatic healing pushes its suborders. The hold-ground suborder
// passes its front order's pool index there instead.
constexpr uint32_t kNoParent = 0xFFFFFFFEu;

// Running digest: each byte is xored in and then multiplied through, so both the values and the
// order they are fed in change the result.
struct BusyHash {
  uint64_t h = 1469598103934665603ull;
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  // Hashes the bit pattern, so a difference in the last bit counts, and 0.0 and -0.0 hash
  // differently.
  void Float(float f) { Bytes(&f, sizeof f); }
  void Int(int64_t v) { Bytes(&v, sizeof v); }
};

struct BusyOutcome {
  // Stays 0 when Build fails, which is why both tests first check that it is not 0.
  uint64_t digest = 0;
  int creatureWalks = 0;     // roam walks started
  float woundedHealth = 0;   // of the wounded, at the end
  float woundedAtStart = 0;
  int guardsNearPost = 0;
};

class BusyHarness : public MovementTest {
 public:
  // The empty body makes the fixture a concrete class, so RunBusyHarness can create it as a plain
  // object. Start and Stop then open up the protected SetUp and TearDown.
  void TestBody() override {}
  void Start() { SetUp(); }
  void Stop() { TearDown(); }

  // Returns false as soon as a table, area or unit is unavailable. The services installed by then
  // stay set until Finish.
  bool Build() {
    // The gear of the creature type: roams with a pause of 1000 to 3000 ms.
    kit::KitDatabase gear;
    auto& g = gear.Add<27>();
    g.roams = 1;
    g.roamPauseBase = 2000;
    g.roamPauseSpread = 1000;
    const std::vector<uint8_t> bytes = gear.TableBytes(27);
    if (!Database::Instance().ReadTable(27, bytes.data(), bytes.size())) return false;

    const kit::TerrainDesc ground = kit::DemoTerrain();
    const std::vector<uint8_t> walk = surface_test::DemoValleyWalkCells(ground);
    std::vector<std::string> rows(ground.CellsY(), std::string(ground.CellsX(), '.'));
    // The walk cells are stored row by row, so cell (r, c) is at r * CellsX + c. A zero there
    // becomes a blocked '#'.
    for (uint32_t r = 0; r < ground.CellsY(); ++r)
      for (uint32_t c = 0; c < ground.CellsX(); ++c)
        if (!walk[uint64_t(r) * ground.CellsX() + c]) rows[r][c] = '#';
    SetUpMap(rows, ground.cellSize);

    UnitTickServices::Get().guardRadius = [] { return 6.0f; };
    UnitTickServices::Get().findHealTarget = [](Unit& u, uint32_t& patient) { return u.FindHealTarget(patient); };
    // The automatic healing's pushes: the walk back, then the heal in front.
    UnitTickServices::Get().pushSuborder = [](Unit& u, UnitTickServices::Push kind, uint32_t target,
                                              const Z_Vector& point) {
      if (kind == UnitTickServices::Push::kMoveTo) UnitSuborderPool::PushMoveSuborderAt(&u, point, 0, 1, 2, kNoParent, 0);
      if (kind == UnitTickServices::Push::kTendUnit) UnitSuborderPool::PushTendUnit(&u, target, 0, 1, 2, kNoParent, 0);
    };
    // Every animation plays within a tick.
    UnitOrderServices::Get().animationEnded = [](const Unit&) { return true; };
    UnitCombatServices::Get().typeValues = [](const Unit&, UnitCombatServices::TypeValues& v) {
      v.healSearchRadius = 12.0f;
      v.healRange = 2.0f;
      v.healInterval = 1.5f;
      v.healAmount = 10.0f;
      return true;
    };

    // Two creature areas on the west bank, three creatures in each.
    CreatureAreaSet::Clear();
    // These centres repeat those in the entries below. The creatures are placed from this array,
    // so the two must change together.
    const Z_Vector areas[2] = {P(12, 40), P(14, 14)};
    const CreatureAreaSet::MapEntry entries[2] = {{12, 40, 3, 6.0f, 0}, {14, 14, 3, 6.0f, 0}};
    CreatureAreaSet::LoadFromMap(entries, 2);
    for (int a = 0; a < 2; ++a) {
      if (!CreatureAreaSet::FindByIndex(a)) return false;
      for (int i = 0; i < 3; ++i) {
        Unit* c = Create(kCreature, 9, areas[a].x + float(i), areas[a].y);
        if (!c) return false;
        // Create alone does not set the footprint that Walker gives the soldiers.
        Prepare(*c);
        c->creatureArea = int16_t(a);
        creatures_.push_back(c);
      }
    }
    // The east bank's squad after its fight: wounded soldiers, two healers
    // (one ordered, one by itself), guards and a unit holding its ground.
    for (int i = 0; i < 4; ++i) {
      Unit* w = Walker(46.0f + 2.0f * float(i), 40.0f);
      if (!w) return false;
      // The four start at 20, 35, 50 and 65 percent of their full health.
      w->health = float(w->GetMaxHealth()) * (0.2f + 0.15f * float(i));
      wounded_.push_back(w);
      outcomeStart_ += w->health;
    }
    Unit* ordered = Walker(50.0f, 34.0f);
    Unit* volunteer = Walker(44.0f, 36.0f);
    if (!ordered || !volunteer) return false;
    ordered->healerOverride = volunteer->healerOverride = 1;
    UnitOrderPool::IssueHealUnit(ordered, uint32_t(wounded_[0]->GetHandle()), 0, 0, 1, 0);
    Unit* postGuard = Walker(54.0f, 30.0f);
    Unit* escort = Walker(44.0f, 30.0f);
    Unit* holder = Walker(48.0f, 44.0f);
    if (!postGuard || !escort || !holder) return false;
    UnitOrderPool::IssueGuardLocation(postGuard, P(50, 44), 1, 0, 1, 0);
    UnitOrderPool::IssueGuardObject(escort, 0, uint32_t(wounded_[3]->GetHandle()), 0, 0, 1, 0);
    // Reads the front order's index directly, so the new unit must already hold an order here.
    UnitSuborderPool::PushHoldGround(holder, 0, 0, 1, holder->orderController.GetFrontOrder()->poolIndex, 0);
    // Run compares these by index with its posts: first the guard of the point, then the escort.
    guards_ = {postGuard, escort};
    return true;
  }

  // Each tick advances the clock, updates all units, applies their displacement, counts new walks
  // and then hashes the state. The final sums are taken after the last tick.
  BusyOutcome Run(int framesPerTick) {
    BusyOutcome o;
    BusyHash d;
    std::vector<bool> walking(creatures_.size(), false);
    for (int tick = 0; tick < kBusyTicks; ++tick) {
      movement_test::g_now += 100;
      UnitManager::UpdateUnits(movement_test::g_now);
      for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) {
        Unit& u = *n->value;
        if (!u.movedThisTick) continue;
        // The update leaves a velocity in steer; the position changes by it here.
        u.MoveBy(P(0, 0), u.steer.velocity);
        // The render position covers the same step in equal shares, a third of the velocity each
        // with 3 frames. It is not hashed itself, so the frame count may change the digest only if
        // rendering leaks into the simulation.
        for (int f = 0; f < framesPerTick; ++f) {
          const float share = 1.0f / float(framesPerTick);
          const Z_Vector& v = u.steer.velocity;
          u.MoveRenderBy(P(0, 0), Z_Vector{v.x * share, v.y * share, 0.0f, 1.0f});
        }
      }
      for (size_t i = 0; i < creatures_.size(); ++i) {
        const bool now = creatures_[i]->orderController.GetFrontSuborder() != nullptr;
        // Counts only the change from no suborder to one, so a walk lasting many ticks counts
        // once.
        if (now && !walking[i]) ++o.creatureWalks;
        walking[i] = now;
      }
      // Units are hashed in list order, so a different order of the live list changes the digest
      // too.
      for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) {
        const Unit& u = *n->value;
        d.Float(u.position.x);
        d.Float(u.position.y);
        d.Float(u.position.z);
        d.Float(u.orientation.w);
        d.Float(u.orientation.z);
        d.Float(u.health);
        d.Int(u.currentAnimation);
        d.Int(u.nextRoamTime);
        d.Int(u.orderController.GetFrontOrderType());
        d.Int(u.orderController.GetFrontSuborderType());
        d.Int(u.orderController.lastHealTime);
      }
    }
    for (const Unit* w : wounded_) {
      o.woundedHealth += w->health;
    }
    o.woundedAtStart = outcomeStart_;
    // The escort's post is where its comrade stands at the end, not where it was first placed.
    const Z_Vector posts[2] = {P(50, 44), wounded_[3]->position};
    // Squared distances are compared; 8.0 allows 2.0 beyond the guard radius of 6.0.
    for (int i = 0; i < 2; ++i)
      if (Z_Vector::DistanceSquared(guards_[i]->position, posts[i]) <= 8.0f * 8.0f) ++o.guardsNearPost;
    o.digest = d.h;
    return o;
  }

  // Runs even after a failed Build, so the next test does not inherit these areas and callbacks.
  void Finish() {
    CreatureAreaSet::Clear();
    UnitTickServices::Reset();
    UnitCombatServices::Reset();
    UnitOrderServices::Get().animationEnded = nullptr;
  }

 private:
  void Prepare(Unit& u) {
    // Half extents of 0.35355339 have a half-diagonal of 0.5, matching the footprint below.
    u.SetBaseExtent(Z_Vector{0.35355339f, 0.35355339f, 1.0f, 1.0f});
    u.footprintHalfExtents = Z_Vector{0.5f, 0.5f, 1.0f, 1.0f};
    ObjectIntervalIndex& index = SpatialIndexes::Get(SpatialIndexes::kUnits);
    // A unit already in the index is updated, not inserted a second time, because its footprint
    // has just changed.
    if (u.spatialIndexEntry == SceneObject::kNoIndexEntry) index.Insert(u, object_handle::SlotOf(u.GetHandle()));
    else index.Update(u);
  }

  std::vector<Unit*> creatures_, wounded_, guards_;
  float outcomeStart_ = 0.0f;
};

BusyOutcome RunBusyHarness(int framesPerTick, int32_t localSlot) {
  BusyHarness h;
  h.Start();
  g_books.localPlayer = localSlot;
  BusyOutcome o;
  if (h.Build()) o = h.Run(framesPerTick);
  h.Finish();
  h.Stop();
  return o;
}

TEST(UnitKeepBusyHarness, CreaturesRoamGuardsKeepTheirPostsAndHealersMendTheWounded) {
  const BusyOutcome o = RunBusyHarness(1, 1);
  ASSERT_NE(o.digest, 0u);
  // The sum over six creatures must reach 24 starts.
  EXPECT_GE(o.creatureWalks, 6 * 4) << "every creature walks again and again in a minute";
  EXPECT_GE(o.woundedHealth, o.woundedAtStart + 100.0f) << "ten heals at least";
  EXPECT_EQ(o.guardsNearPost, 2);
}

// Set before the second process starts, so that BusyDigest can tell by process id which side it
// runs on.
pid_t g_busyParent = 0;

uint64_t BusyDigest() {
  const bool parent = getpid() == g_busyParent;
  // The parent runs one frame per tick in slot 1, the other process three frames in slot 2.
  return RunBusyHarness(parent ? 1 : 3, parent ? 1 : 2).digest;
}

TEST(UnitKeepBusyHarness, TwoProcessesWithOtherSlotsAndPacingComputeTheSameTicks) {
  g_busyParent = getpid();
  uint64_t mine = 0, theirs = 0;
  ASSERT_TRUE(pathing_test::DigestsInTwoProcesses(BusyDigest, mine, theirs));
  // Without this, two failed builds would agree at 0 and pass.
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(mine, theirs);
}

}  // namespace
