// Twenty units walking across the demo map (its river valley with the demo
// bridge, two buildings in the way), ticked as the unit update will tick
// moving units: the follow step as a Move suborder calls it (or, sent by
// orders, the order controller), then the displacement by the velocity
// through MoveBy, and optionally the render twin at its own frame rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "foundation/Z_Matrix.h"
#include "pathing/ConnectionSetManager.h"
#include "pathing/DynamicNeighborManager.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "tests/pathing/SurfaceTestSupport.h"
#include "tests/pathing/UnitMovementFixture.h"
#include "tools/kit/KitModelDemo.h"
#include "tools/kit/KitRouteTables.h"
#include "tools/kit/KitTerrain.h"

using movement_test::MovementTest;
using movement_test::P;

namespace {

constexpr int kUnits = 20;
// Sent by orders: unit 1 (one that stays on its bank) patrols, units 2 to 4
// get group moves, the rest moves; even units belong to player 1, odd ones
// to player 2.
constexpr int kPatroller = 1;
constexpr int kLastGroupMover = 4;
constexpr float kArrivedWithin = 3.0f;
// The move suborder a unit steps aside with (move to a position).
constexpr int32_t kStepAsideSuborder = 4;
constexpr int kMaxTicks = 3000;

struct Digest {
  uint64_t h = 1469598103934665603ull;
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  void Float(float f) { Bytes(&f, sizeof f); }
  void Int(int64_t v) { Bytes(&v, sizeof v); }
  void Vector(const Z_Vector& v) {
    Float(v.x);
    Float(v.y);
    Float(v.z);
  }
};

struct Outcome {
  uint64_t digest = 0;
  int arrived = 0;
  int ticks = 0;
  int outsideMargin = 0;
  int insideBuilding = 0;
  int offDeckOverRiver = 0;
  int crossers = 0;
  int crossedOnDeck = 0;
  int offCellPaths = 0;  // planned paths with a leg over cells walkers cannot stand on
};

class DemoHarness : public MovementTest {
 public:
  void TestBody() override {}
  explicit DemoHarness(bool byOrders = false) : byOrders_(byOrders) {}
  void Start() { SetUp(); }
  void Stop() { TearDown(); }

  // The demo valley's walkers' cells, the bridge standing over the river,
  // two buildings, and the units with their paths.
  bool Build() {
    const kit::TerrainDesc ground = kit::DemoTerrain();
    columns_ = ground.CellsX();
    rows_ = ground.CellsY();
    cell_ = ground.cellSize;
    walk_ = surface_test::DemoValleyWalkCells(ground);
    SetUpMap(surface_test::WalkRows(walk_, columns_, rows_), cell_);
    WalkableSurfaceManager::Reset();
    ConnectionSetManager::Init();
    DynamicNeighborManager::Init();
    WalkableSurfaceManager::InstallPathingHooks();
    if (!surface_test::PlaceDemoBridge()) return false;
    WalkableSurfaceManager::CreateConnectionSets();
    // Two buildings on the banks, each in somebody's way.
    PlaceBuilding(0, 18.0f, 26.0f, 1.5f, 1.5f);
    PlaceBuilding(1, 47.0f, 24.0f, 1.5f, 1.5f);

    uint32_t seed = 47;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < kUnits; ++i) {
      // Every other unit crosses the river; the rest stay on their bank.
      const bool cross = i % 2 == 0;
      for (int attempt = 0; attempt < 500; ++attempt) {
        const Z_Vector a = Spot(next(), true), b = Spot(next(), cross ? false : true);
        if (Z_Vector::DistanceSquared(a, b) < 100.0f || !Clear(a) || !Clear(b)) continue;
        Unit* u = Walker(a.x, a.y);
        if (!u) return false;
        const bool planned = byOrders_ ? u->CreatePath(u->position, b) != nullptr : SendTo(*u, b);
        bool walkable = planned && OnOpenCells(*u, u->position);
        // The patroller walks back too.
        if (walkable && byOrders_ && i == kPatroller) walkable = u->CreatePath(b, a) && OnOpenCells(*u, b);
        if (planned && !walkable) ++offCellPaths_;
        if (walkable) {
          if (byOrders_) Send(*u, i, b);
          units_.push_back(u);
          crosses_.push_back(cross);
          goals_.push_back(b);
          break;
        }
        UnitManager::DestroyUnit(u);
      }
    }
    return units_.size() == kUnits;
  }

  // One run of the harness; framesPerTick render frames between the ticks.
  Outcome Run(int framesPerTick) {
    Outcome o;
    Digest d;
    std::vector<bool> onDeck(units_.size(), false);
    for (int tick = 0; tick < kMaxTicks; ++tick) {
      movement_test::g_now += 100;
      int moving = 0;
      for (size_t i = 0; i < units_.size(); ++i) {
        Unit& u = *units_[i];
        if (byOrders_) {
          if (!StepByOrders(u, i)) continue;
        } else {
          if (!u.path) continue;
          Tick(u);
        }
        ++moving;
        for (int f = 0; f < framesPerTick; ++f) {
          const float share = 1.0f / float(framesPerTick);
          const Z_Vector& v = u.steer.velocity;
          u.MoveRenderBy(P(0, 0), Z_Vector{v.x * share, v.y * share, 0.0f, 1.0f});
        }
        const Z_Vector& p = u.position;
        if (p.x < 0.0f || p.y < 0.0f || p.x > width_ - 0.1f || p.y > height_ - 0.1f) ++o.outsideMargin;
        if (Unit::IsPointInsideBuildingBox(p, &u)) ++o.insideBuilding;
        // Over the river between the banks' ends only the deck holds a unit.
        if (p.x > 30.0f && p.x < 35.0f && p.y > 24.0f && p.y < 28.0f) {
          if (!u.onWalkableSurface || p.z < -0.01f) ++o.offDeckOverRiver;
          else onDeck[i] = true;
        }
      }
      for (Unit* u : units_) {
        d.Vector(u->position);
        for (float f : {u->orientation.w, u->orientation.x, u->orientation.y, u->orientation.z}) d.Float(f);
        d.Vector(u->steer.velocity);
        d.Int(u->path ? int64_t(u->path->WaypointCount()) : -1);
        d.Int(u->orderController.GetFrontOrderType());
        d.Int(u->orderController.GetFrontSuborderType());
        if (u->path && u->path->First()) d.Vector(u->path->First()->position);
      }
      o.ticks = tick + 1;
      if (moving == 0) break;
    }
    for (size_t i = 0; i < units_.size(); ++i) {
      if (byOrders_ ? Arrived(i) : !units_[i]->path) ++o.arrived;
      if (crosses_[i]) {
        ++o.crossers;
        if (onDeck[i]) ++o.crossedOnDeck;
      }
    }
    o.digest = d.h;
    o.offCellPaths = offCellPaths_;
    return o;
  }

  void Finish() {
    ConnectionSetManager::Reset();
    DynamicNeighborManager::Reset();
    WalkableSurfaceManager::Reset();
    PathingWorld::SetSurfaceFinder(nullptr);
  }

 private:
  // The unit's order: its owner first, then a patrol out to the goal and
  // back, a group move or a move.
  void Send(Unit& u, int i, const Z_Vector& goal) {
    u.ReleasePath();
    u.SetOwner(i % 2 == 0 ? 1 : 2);
    starts_.push_back(u.position);
    if (i == kPatroller) UnitOrderPool::IssuePatrolAt(&u, goal, 0, 1, 0);
    else if (i > kPatroller && i <= kLastGroupMover) UnitOrderPool::IssueGroupMoveAt(&u, goal, 0, 0, 1, 0);
    else UnitOrderPool::IssueMoveAt(&u, goal, 0, i % 3 == 0 ? 1 : 0, 1, 0);
  }
  // One tick of the unit's orders and its displacement; false once it is
  // idle (the patroller: once it has been out and back).
  bool StepByOrders(Unit& u, size_t i) {
    if (i == kPatroller) {
      if (Near(u.position, goals_[i])) patrolOut_ = true;
      if (patrolOut_ && Near(u.position, starts_[i])) patrolBack_ = true;
      if (patrolBack_) return false;
    } else if (u.orderController.GetFrontOrderType() == 0 && !u.orderController.GetFrontSuborder()) {
      return false;
    }
    u.movedThisTick = 0;
    u.orderController.Update();
    if (u.movedThisTick) u.MoveBy(P(0, 0), u.steer.velocity);
    // A goal that another unit has taken moves, and the order with it; a
    // unit that arrives on a spot another holds steps aside once its order
    // has ended, and the end of that step's path is where it stays.
    const UnitOrder* o = u.orderController.GetFrontOrder();
    if (o && (o->type == 4 || o->type == 29)) {
      goals_[i] = Z_Vector{o->GetDataX(), o->GetDataY(), o->GetDataZ(), 1.0f};
    } else if (o && o->type == 0 && u.orderController.GetFrontSuborderType() == kStepAsideSuborder && u.path &&
               u.path->Last()) {
      goals_[i] = u.path->Last()->position;
    }
    return true;
  }
  bool Arrived(size_t i) const {
    if (i == kPatroller) return patrolBack_;
    const Unit& u = *units_[i];
    return u.orderController.GetFrontOrderType() == 0 && Near(u.position, goals_[i]);
  }
  static bool Near(const Z_Vector& a, const Z_Vector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy <= kArrivedWithin * kArrivedWithin;
  }

  // A walkable cell centre on the west bank (x below 24) or the east bank
  // (x above 41), away from the map's rim.
  Z_Vector Spot(uint32_t r, bool west) const {
    for (uint32_t k = 0; k < columns_ * rows_; ++k) {
      const uint32_t c = (r + k * 7919u) % (columns_ * rows_);
      const uint32_t col = c % columns_, row = c / columns_;
      const float x = (float(col) + 0.5f) * cell_, y = (float(row) + 0.5f) * cell_;
      if (!walk_[c] || y < 4.0f || y > height_ - 4.0f) continue;
      if (west ? (x > 4.0f && x < 24.0f) : (x > 41.0f && x < width_ - 4.0f)) return P(x, y);
    }
    return P(1.0f, 1.0f);
  }
  // Every leg of the unit's path over cells walkers stand on (or the deck).
  bool OnOpenCells(const Unit& u, Z_Vector from) const {
    for (auto* n = u.path->waypoints.Head(); n; n = n->next) {
      const Z_Vector to = n->value->position;
      for (int k = 0; k <= 100; ++k) {
        const float t = float(k) / 100.0f;
        const float x = from.x + (to.x - from.x) * t, y = from.y + (to.y - from.y) * t;
        if (x > 27.5f && x < 37.5f && y > 24.5f && y < 27.5f) continue;  // the deck
        const uint32_t c = uint32_t(x / cell_), r = uint32_t(y / cell_);
        if (c >= columns_ || r >= rows_ || !walk_[uint64_t(r) * columns_ + c]) return false;
      }
      from = to;
    }
    return true;
  }
  bool Clear(const Z_Vector& p) const {
    if (Unit::IsPointInsideBuildingBox(p, nullptr)) return false;
    for (const Unit* u : units_)
      if (Z_Vector::DistanceSquared(u->position, p) < 9.0f) return false;
    for (const Z_Vector& g : goals_)
      if (Z_Vector::DistanceSquared(g, p) < 9.0f) return false;
    return true;
  }

  std::vector<uint8_t> walk_;
  uint32_t columns_ = 0, rows_ = 0;
  float cell_ = 0.0f;
  std::vector<Unit*> units_;
  std::vector<bool> crosses_;
  std::vector<Z_Vector> goals_;
  bool byOrders_ = false;
  std::vector<Z_Vector> starts_;
  bool patrolOut_ = false, patrolBack_ = false;
  int offCellPaths_ = 0;
};

Outcome RunHarness(int framesPerTick, bool byOrders = false, int32_t localSlot = 0) {
  DemoHarness h(byOrders);
  h.Start();
  g_books.localPlayer = localSlot;
  Outcome o;
  if (h.Build()) o = h.Run(framesPerTick);
  h.Finish();
  h.Stop();
  return o;
}

TEST(UnitMovementHarness, TwentyUnitsCrossTheDemoMap) {
  const Outcome o = RunHarness(1);
  EXPECT_EQ(o.arrived, kUnits) << "after " << o.ticks << " ticks";
  EXPECT_LT(o.ticks, kMaxTicks);
  EXPECT_EQ(o.outsideMargin, 0);
  EXPECT_EQ(o.insideBuilding, 0);
  EXPECT_EQ(o.offDeckOverRiver, 0);
  EXPECT_EQ(o.crossers, kUnits / 2);
  EXPECT_EQ(o.crossedOnDeck, o.crossers);
  // No path the finder laid crosses a ditch (a leg straight through a
  // region that wraps round a ditch's end would).
  EXPECT_EQ(o.offCellPaths, 0);
}

TEST(UnitMovementHarness, TwoProcessesGetTheSameTicks) {
  uint64_t mine = 0, theirs = 0;
  ASSERT_TRUE(pathing_test::DigestsInTwoProcesses([] { return RunHarness(1).digest; }, mine, theirs));
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(mine, theirs);
}

TEST(UnitMovementHarness, TheRenderTwinsFrameRateLeavesTheSimulationAlone) {
  EXPECT_EQ(RunHarness(1).digest, RunHarness(3).digest);
}

// Two players' units sent by direct issue calls: moves, group moves and a
// patrol out and back. The local slot and the frame pacing are the
// machine's own and change nothing in the simulation.
pid_t g_parent = 0;

uint64_t OrderedDigest() {
  const bool parent = getpid() == g_parent;
  return RunHarness(parent ? 1 : 3, true, parent ? 1 : 2).digest;
}

TEST(UnitMovementHarness, OrdersOfTwoPlayersBringEveryUnitAcross) {
  const Outcome o = RunHarness(1, true, 1);
  EXPECT_EQ(o.arrived, kUnits) << "after " << o.ticks << " ticks";
  EXPECT_LT(o.ticks, kMaxTicks);
  EXPECT_EQ(o.outsideMargin, 0);
  EXPECT_EQ(o.insideBuilding, 0);
  EXPECT_EQ(o.offDeckOverRiver, 0);
  EXPECT_EQ(o.crossers, kUnits / 2);
  EXPECT_EQ(o.crossedOnDeck, o.crossers);
}

TEST(UnitMovementHarness, OrderedTicksAreTheSameInTwoProcesses) {
  g_parent = getpid();
  uint64_t mine = 0, theirs = 0;
  ASSERT_TRUE(pathing_test::DigestsInTwoProcesses(OrderedDigest, mine, theirs));
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(mine, theirs);
}

}  // namespace
