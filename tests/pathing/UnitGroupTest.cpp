// Group moves: the move-group and formation pools, the cutting of units into
// formations, the selection's move request, the per-tick upkeep, and the
// formation's route with its corners, member routes and places.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "buildings/PlayerManager.h"
#include "pathing/Formation.h"
#include "pathing/FormationPool.h"
#include "pathing/MoveGroup.h"
#include "pathing/UnitGroup.h"
#include "tests/pathing/SurfaceTestSupport.h"
#include "tests/pathing/UnitMovementFixture.h"
#include "tools/kit/KitTerrain.h"

using movement_test::MovementTest;
using movement_test::P;

namespace {

constexpr int32_t kMoveOrder = 4;
constexpr int32_t kGroupMoveOrder = 29;
constexpr int32_t kMoveInFormation = 25;
constexpr int32_t kPlayer = 1;

std::vector<ObjectHandle> g_selection;

ObjectHandle Selected(int32_t player, uint32_t i) {
  return player == kPlayer && i < g_selection.size() ? g_selection[i] : object_handle::kNone;
}

const std::vector<std::string> kOpen(8, std::string(8, '.'));

class UnitGroupTest : public MovementTest {
 protected:
  void SetUp() override {
    MovementTest::SetUp();
    // Walkers quick enough to stay in their formations.
    UnitManagerServices::Get().animationCycle = [](const Unit&, int32_t id, float& distance, float& duration) {
      distance = id == 87 ? 1.6f : (id == 96 ? 0.8f : 0.0f);
      duration = 1.0f;
      return true;
    };
    ASSERT_TRUE(UnitGroup::Init());
    g_selection.clear();
    UnitGroup::SetSelectionSource(Selected);
    PlayerManager::players[kPlayer].index = kPlayer;
    PlayerManager::players[kPlayer].groupMovementOption = 1;
  }
  void TearDown() override {
    PlayerManager::players[kPlayer].index = -1;
    UnitGroup::SetSelectionSource(nullptr);
    UnitGroup::Shutdown();
    MovementTest::TearDown();
  }

  Unit* Member(float x, float y) {
    Unit* u = Walker(x, y);
    if (u) u->SetOwner(kPlayer);
    return u;
  }
  // The units in the group request, in the order given.
  static void Gather(const std::vector<Unit*>& units) {
    UnitGroup::Units().RemoveAll();
    for (Unit* u : units) UnitGroup::Units().Add(u);
  }
  static std::vector<uint32_t> FormationSizes(const MoveGroup* g) {
    std::vector<uint32_t> out;
    for (auto* n = g->formations.Head(); n; n = n->next) out.push_back(n->value->members.Count());
    return out;
  }
  static Formation* FormationOf(const Unit* u) { return UnitGroup::GetEntryObject(u->groupEntry); }
  // One simulation tick of the given units' orders and of the groups.
  static void TickAll(const std::vector<Unit*>& units) {
    movement_test::g_now += 100;
    for (Unit* u : units) {
      u->movedThisTick = 0;
      u->orderController.Update();
      if (u->movedThisTick) u->MoveBy(P(0, 0), u->steer.velocity);
    }
    UnitGroup::Update();
  }
  static float Planar(const Z_Vector& a, const Z_Vector& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
  }
};

TEST_F(UnitGroupTest, PoolsHandOutTheLowestIdsAfterAResetAndRefuseWhenExhausted) {
  SetUpMap(kOpen);
  Gather({Member(20, 20), Member(22, 20)});
  std::vector<uint32_t> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(UnitGroup::MakeMoveGroup(P(100, 100))->id);
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3}));
  ASSERT_TRUE(UnitGroup::LevelReset());
  EXPECT_EQ(UnitGroup::FreeMoveGroupCount(), UnitGroup::kMoveGroupCount);
  EXPECT_EQ(UnitGroup::GetFormationPool()->FreeCount(), FormationPool::kCount);
  Gather({Member(20, 40), Member(22, 40)});
  const MoveGroup* g = UnitGroup::MakeMoveGroup(P(100, 100));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->id, 1u);
  ASSERT_EQ(FormationSizes(g), (std::vector<uint32_t>{2}));
  EXPECT_EQ(g->formations.Head()->value->id, 1);

  // Every move group taken: no group, and the units walk by plain moves.
  while (UnitGroup::FreeMoveGroupCount() > 0) UnitGroup::AllocateMoveGroupWithId(UnitGroup::kMoveGroupCount -
                                                                                  UnitGroup::FreeMoveGroupCount() + 1);
  EXPECT_EQ(UnitGroup::MakeMoveGroup(P(100, 100)), nullptr);
  std::vector<Unit*> units = {Member(20, 60), Member(22, 60)};
  Gather(units);
  UnitGroup::MoveTo(P(100, 60), 1, 0, 1, 0);
  for (Unit* u : units) {
    EXPECT_EQ(u->orderController.GetFrontOrderType(), kMoveOrder);
    EXPECT_EQ(u->groupEntry, nullptr);
  }

  // A group but no formation left: the same.
  ASSERT_TRUE(UnitGroup::LevelReset());
  while (UnitGroup::GetFormationPool()->Allocate()) {
  }
  units = {Member(20, 80), Member(22, 80)};
  Gather(units);
  UnitGroup::MoveTo(P(100, 80), 1, 0, 1, 0);
  for (Unit* u : units) EXPECT_EQ(u->orderController.GetFrontOrderType(), kMoveOrder);
  UnitGroup::Update();
  EXPECT_EQ(UnitGroup::UsedMoveGroupCount(), 0u);
}

TEST_F(UnitGroupTest, ASelectionMovesAsAGroupOnlyWhenTheGoalLiesOutsideItsSpread) {
  SetUpMap(kOpen);
  Unit* a = Member(100, 100);
  Unit* b = Member(104, 100);
  g_selection = {ObjectHandle(a->GetHandle()), ObjectHandle(b->GetHandle())};
  // The goal among the units: each goes alone.
  UnitGroup::MoveSelection(kPlayer, false, P(101, 100.5f));
  EXPECT_EQ(UnitGroup::UsedMoveGroupCount(), 0u);
  EXPECT_EQ(a->groupEntry, nullptr);
  EXPECT_EQ(UnitGroup::Units().Count(), 0u);

  // A dying unit far off stays out of the centre: the goal at 42 from the
  // two living units is outside their spread.
  Unit* dying = Member(10, 10);
  dying->SetDeadOrDying(true);
  g_selection.push_back(ObjectHandle(dying->GetHandle()));
  UnitGroup::MoveSelection(kPlayer, false, P(60, 100));
  ASSERT_EQ(UnitGroup::UsedMoveGroupCount(), 1u);
  EXPECT_EQ(FormationSizes(UnitGroup::UsedMoveGroups().Head()->value), (std::vector<uint32_t>{2}));
  EXPECT_EQ(dying->groupEntry, nullptr);
  EXPECT_NE(FormationOf(a), nullptr);
  EXPECT_EQ(FormationOf(a), FormationOf(b));

  // Without the player's group movement nothing is made.
  ASSERT_TRUE(UnitGroup::LevelReset());
  PlayerManager::players[kPlayer].groupMovementOption = 0;
  UnitGroup::MoveSelection(kPlayer, false, P(60, 100));
  EXPECT_EQ(UnitGroup::UsedMoveGroupCount(), 0u);
}

TEST_F(UnitGroupTest, UnitsAreCutIntoFormationsByDistanceAndCount) {
  SetUpMap(kOpen);
  struct Case {
    const char* name;
    int count;
    float spacing;  // along x from (20, 40)
    std::vector<uint32_t> sizes;
  } cases[] = {
      // Up to 32 units within 8.0 of their centre walk as one.
      {"32 units in a line 11.6 long", 32, 0.375f, {32}},
      // 33 never go in one pass: the first cluster grows from the first
      // unit and stops at 32, the last unit walks in a formation of its own.
      {"33 units in a line 12 long", 33, 0.375f, {32, 1}},
      {"two units 8.0 from their centre", 2, 16.0f, {2}},
      {"two units 8.25 from their centre", 2, 16.5f, {1, 1}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(UnitGroup::LevelReset());
    std::vector<Unit*> units;
    for (int i = 0; i < c.count; ++i) units.push_back(Member(20.0f + c.spacing * float(i), 40.0f));
    Gather(units);
    const MoveGroup* g = UnitGroup::MakeMoveGroup(P(100, 100));
    ASSERT_NE(g, nullptr) << c.name;
    EXPECT_EQ(FormationSizes(g), c.sizes) << c.name;
    // The first unit of each formation heads it.
    for (auto* n = g->formations.Head(); n; n = n->next) {
      const Unit* head = GetUnitByHandle(n->value->members.Head()->value);
      EXPECT_EQ(head->formationHead, 1) << c.name;
    }
    for (Unit* u : units) UnitManager::DestroyUnit(u);
  }
}

TEST_F(UnitGroupTest, TheUpkeepDropsSlowMembersFarFormationsOffsetsAndStragglers) {
  SetUpMap(kOpen);
  // Two formations 40 apart: too far from the group's centre for an offset;
  // 20 apart: each keeps its offset from the centre.
  for (float gap : {40.0f, 20.0f}) {
    ASSERT_TRUE(UnitGroup::LevelReset());
    Gather({Member(20, 100), Member(22, 100), Member(20 + gap, 100), Member(22 + gap, 100)});
    const MoveGroup* g = UnitGroup::MakeMoveGroup(P(100, 20));
    ASSERT_EQ(FormationSizes(g), (std::vector<uint32_t>{2, 2}));
    const Z_Vector& offset = g->formations.Head()->value->groupOffset;
    EXPECT_EQ(offset.x, gap > 32.0f ? 0.0f : -gap / 2.0f) << gap;
    EXPECT_EQ(offset.y, 0.0f);
  }

  ASSERT_TRUE(UnitGroup::LevelReset());
  std::vector<Unit*> units = {Member(40, 40), Member(42, 40), Member(41, 42), Member(43, 42)};
  Gather(units);
  for (Unit* u : units) UnitOrderPool::IssueGroupMoveAt(u, P(100, 40), 0, 0, 1, 0);
  ASSERT_NE(UnitGroup::MakeMoveGroup(P(100, 40)), nullptr);
  Formation* f = FormationOf(units[0]);
  ASSERT_NE(f, nullptr);
  // Slowed below 0.8: out at the next tick.
  units[1]->steer.maxSpeed = 0.79f;
  UnitGroup::Update();
  EXPECT_EQ(units[1]->groupEntry, nullptr);
  EXPECT_EQ(f->members.Count(), 3u);

  // A member 20 from the others is left behind at the fifth tick and finds
  // its own way to where its route ended.
  Unit* s = units[3];
  s->position = P(75, 42);
  ASSERT_NE(s->CreatePath(s->position, P(110, 60)), nullptr);
  int ticks = 1;
  while (s->groupEntry && ticks < 10) {
    UnitGroup::Update();
    ++ticks;
  }
  EXPECT_EQ(ticks, 5);
  EXPECT_EQ(s->groupEntry, nullptr);
  EXPECT_EQ(s->formationOffset.x, 0.0f);
  ASSERT_NE(s->path, nullptr);
  EXPECT_EQ(s->path->GetEndPosition().x, 110.0f);
  EXPECT_EQ(f->members.Count(), 2u);
}

TEST_F(UnitGroupTest, AGoalWhereTheLeaderStandsSendsNobody) {
  SetUpMap(kOpen);
  std::vector<Unit*> units = {Member(40, 40), Member(42, 40)};
  Gather(units);
  for (Unit* u : units) UnitOrderPool::IssueGroupMoveAt(u, P(100, 40), 0, 0, 1, 0);
  ASSERT_NE(UnitGroup::MakeMoveGroup(P(100, 40)), nullptr);
  // The leader is the member nearest the centroid: the first on a tie.
  const Z_Vector at = units[0]->position;
  EXPECT_FALSE(units[0]->MoveWithGroup(units[0]->groupEntry, P(at.x, at.y + 0.000005f, at.z), 0, 0, 0));
  for (Unit* u : units) {
    EXPECT_EQ(u->path, nullptr);
    EXPECT_FALSE(u->orderController.HasSuborderOfType(kMoveInFormation));
  }
}

TEST_F(UnitGroupTest, CornersAreWidenedToTheFormationAndPushedAwayFromBlockedGround) {
  // The corner at (60, 22) turns from east to north; with the ground east
  // of x 64 blocked the lower edge point is cut at the border and the upper
  // one goes out a second half-diagonal.
  for (bool blocked : {false, true}) {
    std::vector<std::string> rows = kOpen;
    if (blocked) rows[0][4] = rows[1][4] = '#';
    map_.reset();
    SetUpMap(rows);
    ASSERT_TRUE(UnitGroup::LevelReset());
    Gather({Member(20, 22), Member(22, 22)});
    MoveGroup* g = UnitGroup::MakeMoveGroup(P(60, 100));
    Formation& f = *g->formations.Head()->value;
    f.width = f.depth = 14.142136f;  // half-diagonal 10
    Path* route = PathManager::AllocatePath();
    ASSERT_NE(route, nullptr);
    route->PushBack(PathManager::AllocateWaypoint());
    route->First()->position = P(60, 22);
    route->AppendGroundPoint(P(60, 100));
    for (auto* n = route->waypoints.Head(); n; n = n->next) n->value->needsFormationOffset = 1;
    route->ComputeCorners(f, P(21, 22));

    const PathWaypoint& corner = *route->First();
    const PathWaypoint& end = *route->Last();
    EXPECT_EQ(corner.cornerDone, 1);
    EXPECT_EQ(end.cornerDone, 0);
    EXPECT_EQ(end.turnAngle, 0.0f);
    EXPECT_NEAR(std::fabs(corner.turnAngle), 90.0f, 0.01f);
    const float right = Planar(corner.cornerRight, P(60, 22)), left = Planar(corner.cornerLeft, P(60, 22));
    if (!blocked) {
      EXPECT_NEAR(right, 10.0f, 0.001f);
      EXPECT_NEAR(left, 10.0f, 0.001f);
      EXPECT_NEAR(Planar(corner.position, P(60, 22)), 0.0f, 0.001f);
    } else {
      // The blocked side ends at the border (x 64), the open side twice out.
      const Z_Vector& cut = left < right ? corner.cornerLeft : corner.cornerRight;
      EXPECT_NEAR(cut.x, 64.0f, 0.01f);
      EXPECT_NEAR(std::fmax(left, right), 20.0f, 0.001f);
    }
    // The orientation at the corner is the route's turn.
    EXPECT_EQ(corner.formationOrientation, f.slotOrientation);
    PathManager::FreePath(route);
  }
}

TEST_F(UnitGroupTest, RoutesAreLeftAsTheyAreWhereTheyLackTheDataToBend) {
  SetUpMap(kOpen);
  Gather({Member(20, 22), Member(22, 22)});
  Formation& f = *UnitGroup::MakeMoveGroup(P(60, 100))->formations.Head()->value;
  f.width = f.depth = 4.0f;
  // A surface corner whose surface does not exist keeps its point and gets
  // no corner data.
  Path* route = PathManager::AllocatePath();
  ASSERT_NE(route, nullptr);
  route->PushBack(PathManager::AllocateWaypoint());
  route->First()->position = P(60, 22);
  route->First()->kind = PathWaypoint::kSurfaceEntry;
  route->First()->surfaceId = 7;
  route->AppendPoint(P(60, 100), PathWaypoint::kGround);
  route->ComputeCorners(f, P(21, 22));
  EXPECT_EQ(route->First()->cornerDone, 0);
  EXPECT_EQ(route->First()->position.x, 60.0f);
  EXPECT_EQ(route->First()->position.y, 22.0f);

  // A ground corner on the path of a unit in no formation is not bent.
  route->First()->kind = PathWaypoint::kGround;
  route->First()->needsFormationOffset = 1;
  route->ComputeCorners(f, P(21, 22));
  ASSERT_EQ(route->First()->cornerDone, 1);
  Unit* loner = Member(30, 60);
  loner->formationOffset = P(1, 1);
  route->SetOwner(loner);
  const Z_Vector before = route->First()->position;
  route->ApplyFormationOffsets();
  EXPECT_EQ(route->First()->position, before);
  PathManager::FreePath(route);
}

TEST_F(UnitGroupTest, EqualSlotDistancesArePlacedInTheOrderComputed) {
  SetUpMap(kOpen);
  for (bool swapped : {false, true}) {
    ASSERT_TRUE(UnitGroup::LevelReset());
    Unit* east = Member(43, 40);
    Unit* west = Member(37, 40);
    Gather(swapped ? std::vector<Unit*>{west, east} : std::vector<Unit*>{east, west});
    Formation& f = *UnitGroup::MakeMoveGroup(P(100, 40))->formations.Head()->value;
    f.AssignSlots(P(100, 40));
    ASSERT_EQ(Formation::placedSlots.size(), 2u);
    EXPECT_EQ(Formation::candidateSlots[0].distanceSquared, Formation::candidateSlots[1].distanceSquared);
    const Unit* first = swapped ? west : east;
    EXPECT_EQ(Formation::candidateSlots[0].unit, ObjectHandle(first->GetHandle()));
    EXPECT_EQ(Formation::placedSlots[0].unit, ObjectHandle(first->GetHandle()));
    EXPECT_NEAR(Formation::placedSlots[0].position.x, first == east ? 103.0f : 97.0f, 0.001f);
    UnitManager::DestroyUnit(east);
    UnitManager::DestroyUnit(west);
  }
}

}  // namespace

// Ten units in two rows of five on the demo valley's west bank, sent as one
// group along the bank: their places keep the block's shape turned with the
// route, and they arrive in it.
namespace demo_group {

constexpr int kRows = 2, kColumns = 5;
constexpr float kSpacing = 1.5f;
constexpr int kMaxTicks = 1500;
// The walk ends when a member passes its place, and the step under way then
// still carries it on: two steps of its walk.
constexpr float kArrivedWithin = 1.6f;

struct Outcome {
  bool built = false;
  int placed = 0;          // members whose path ends at their place
  int shaped = 0;          // places at the block's offsets turned with the route
  int arrived = 0;         // members at their places when their walk ended
  int inShape = 0;         // members standing in the places' shape then
  int ticks = 0;
  uint64_t digest = 0;
};

class DemoGroup : public UnitGroupTest {
 public:
  void TestBody() override {}
  void Start() { SetUp(); }
  void Stop() { TearDown(); }

  Outcome Run() {
    Outcome o;
    const kit::TerrainDesc ground = kit::DemoTerrain();
    columns_ = ground.CellsX();
    rows_ = ground.CellsY();
    cell_ = ground.cellSize;
    walk_ = surface_test::DemoValleyWalkCells(ground);
    SetUpMap(surface_test::WalkRows(walk_, columns_, rows_), cell_);
    // The block and the goal: the first open places on the west bank, far
    // enough apart along it.
    Z_Vector start, goal;
    if (!FindOpen(6.0f, 0.0f, 64.0f, start) || !FindOpen(6.0f, start.y + 24.0f, 64.0f, goal)) return o;
    std::vector<Unit*> units;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c)
        units.push_back(Member(start.x + kSpacing * float(c - 2), start.y + kSpacing * (float(r) - 0.5f)));
    Gather(units);
    UnitGroup::MoveTo(goal, 1, 0, 1, 0);
    Formation* f = FormationOf(units[0]);
    if (!f || f->members.Count() != units.size()) return o;
    o.built = true;
    // The first tick: the head sends the formation; the places are read
    // before the upkeep runs.
    movement_test::g_now += 100;
    for (Unit* u : units) {
      u->movedThisTick = 0;
      u->orderController.Update();
      if (u->movedThisTick) u->MoveBy(P(0, 0), u->steer.velocity);
    }

    // Each member's path ends at its place, and the places keep the block.
    std::vector<Z_Vector> slots(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
      for (const FormationSlot& s : Formation::placedSlots)
        if (s.unit == ObjectHandle(units[i]->GetHandle())) slots[i] = s.position;
      const Unit& u = *units[i];
      // On open ground every place is walkable straight from the route's
      // end: each member walks a path of its own, not a bent copy.
      bool own = u.path != nullptr;
      for (auto* n = own ? u.path->waypoints.Head() : nullptr; n; n = n->next)
        own = own && !n->value->needsFormationOffset;
      if (own && Planar(u.path->GetEndPosition(), slots[i]) < 0.01f &&
          u.orderController.GetFrontSuborderType() == kMoveInFormation)
        ++o.placed;
      Z_Vector want{u.formationOffset.x - units[0]->formationOffset.x,
                    u.formationOffset.y - units[0]->formationOffset.y, 0.0f, 1.0f};
      Z_Quaternion::RotateVector(f->slotOrientation, want);
      const Z_Vector got{slots[i].x - slots[0].x, slots[i].y - slots[0].y, 0.0f, 1.0f};
      if (Planar(want, got) < 0.01f) ++o.shaped;
    }
    UnitGroup::Update();

    // Each member walks its route to its place; where it stands when that
    // walk ends is where it arrived.
    Digest d;
    std::vector<bool> walked(units.size(), false);
    std::vector<Z_Vector> ends(units.size());
    for (int tick = 1; tick < kMaxTicks; ++tick) {
      if (std::find(walked.begin(), walked.end(), false) == walked.end()) break;
      TickAll(units);
      o.ticks = tick;
      for (size_t i = 0; i < units.size(); ++i) {
        Unit* u = units[i];
        d.Vector(u->position);
        d.Vector(u->steer.velocity);
        d.Int(u->path ? int64_t(u->path->WaypointCount()) : -1);
        d.Int(u->orderController.GetFrontSuborderType());
        if (walked[i] || u->orderController.HasSuborderOfType(kMoveInFormation)) continue;
        walked[i] = true;
        if (Planar(u->position, slots[i]) <= kArrivedWithin) ++o.arrived;
        ends[i] = u->position;
      }
    }
    // Where they stand keeps the places' shape.
    for (size_t i = 0; i < units.size(); ++i) {
      const Z_Vector stood{ends[i].x - ends[0].x, ends[i].y - ends[0].y, 0.0f, 1.0f};
      const Z_Vector placed{slots[i].x - slots[0].x, slots[i].y - slots[0].y, 0.0f, 1.0f};
      if (Planar(stood, placed) <= 0.25f) ++o.inShape;
    }
    o.digest = d.h;
    return o;
  }

 private:
  struct Digest {
    uint64_t h = 1469598103934665603ull;
    void Bytes(const void* p, size_t n) {
      const auto* b = static_cast<const uint8_t*>(p);
      for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    void Vector(const Z_Vector& v) {
      for (float x : {v.x, v.y, v.z}) Bytes(&x, sizeof x);
    }
    void Int(int64_t v) { Bytes(&v, sizeof v); }
  };
  bool Walkable(float x, float y) const {
    if (x < 0.0f || y < 0.0f) return false;
    const uint32_t c = uint32_t(x / cell_), r = uint32_t(y / cell_);
    return c < columns_ && r < rows_ && walk_[uint64_t(r) * columns_ + c];
  }
  // A point of the west bank with open ground 5.0 about it, at y from minY.
  bool FindOpen(float minX, float minY, float maxY, Z_Vector& out) const {
    for (float y = minY + 5.5f; y < maxY - 5.5f; y += 1.0f)
      for (float x = minX; x < 20.0f; x += 1.0f) {
        bool open = true;
        for (float dy = -5.0f; dy <= 5.0f && open; dy += 0.25f)
          for (float dx = -5.0f; dx <= 5.0f && open; dx += 0.25f) open = Walkable(x + dx, y + dy);
        if (open) {
          out = P(x, y);
          return true;
        }
      }
    return false;
  }

  std::vector<uint8_t> walk_;
  uint32_t columns_ = 0, rows_ = 0;
  float cell_ = 0.0f;
};

Outcome RunDemo() {
  DemoGroup g;
  g.Start();
  const Outcome o = g.Run();
  g.Stop();
  return o;
}

TEST(UnitGroupDemo, TenUnitsArriveInTheShapeTheySetOutIn) {
  const Outcome o = RunDemo();
  ASSERT_TRUE(o.built);
  EXPECT_EQ(o.placed, kRows * kColumns);
  EXPECT_EQ(o.shaped, kRows * kColumns);
  EXPECT_EQ(o.arrived, kRows * kColumns) << "after " << o.ticks << " ticks";
  EXPECT_EQ(o.inShape, kRows * kColumns);
  EXPECT_LT(o.ticks, kMaxTicks - 1);
}

TEST(UnitGroupDemo, TwoProcessesMoveTheGroupAlike) {
  uint64_t mine = 0, theirs = 0;
  ASSERT_TRUE(pathing_test::DigestsInTwoProcesses([] { return RunDemo().digest; }, mine, theirs));
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(mine, theirs);
}

}  // namespace demo_group
