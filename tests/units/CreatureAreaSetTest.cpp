// The map's creature areas: which map entries make areas, populating and
// respawning them, the creatures' heights, flyers kept off the map edge and
// banking into their turns. The world (terrain and water) is the test's.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "foundation/Z_Quaternion.h"
#include "tests/units/UnitOrderFixture.h"
#include "units/CreatureAreaSet.h"
#include "units/CreatureServices.h"
#include "units/UnitDamageServices.h"
#include "units/UnitMovementServices.h"

namespace creature_area_test {

constexpr int32_t kRoamToPosition = 31;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Kind {
  int32_t respawns = 0;
  int32_t respawnDelay = 0;
  int32_t slowTurn = 0;
  int32_t airborne = 0;
  float flightHeight = 0.0f;
  int32_t water = 0;
  float depthFraction = 0.0f;
  float minDepth = 0.0f, maxDepth = 0.0f;
  int32_t leash = 0;
  int32_t groundExempt = 0;
  int32_t diesWhenHurt = 0;
};

// The terrain height and the water of the test's world: water where x lies
// in [waterFrom, waterTo), its surface at waterHeight, its depth waterDepth.
struct CreatureWorld {
  float ground = 0.0f;
  float waterFrom = 0.0f, waterTo = 0.0f;
  float waterHeight = 0.0f, waterDepth = 0.0f;
};
CreatureWorld g_creatureWorld;

class CreatureAreaSetTest : public UnitOrderTest {
 protected:
  void SetUp() override {
    UnitOrderTest::SetUp();
    g_creatureWorld = CreatureWorld{};
    UnitServices::Get().terrainHeight = [](float, float) { return g_creatureWorld.ground; };
    CreatureServices::Reset();
    CreatureServices& c = CreatureServices::Get();
    c.isWaterAt = [](float x, float) { return x >= g_creatureWorld.waterFrom && x < g_creatureWorld.waterTo; };
    c.waterHeightAt = [](float, float) { return g_creatureWorld.waterHeight; };
    c.waterDepthAt = [](float x, float) {
      return x >= g_creatureWorld.waterFrom && x < g_creatureWorld.waterTo ? g_creatureWorld.waterDepth : 0.0f;
    };
    UnitMovementServices::Reset();
    CreatureAreaSet::Clear();
  }
  void TearDown() override {
    CreatureAreaSet::Clear();
    CreatureServices::Reset();
    UnitMovementServices::Reset();
    UnitDamageServices::Reset();
    UnitOrderTest::TearDown();
  }
  // Gear records 0.. of the kinds, each creating creature type 3; the
  // creature type takes the innate gear `creatureGear`.
  static void Kinds(std::initializer_list<Kind> kinds, int32_t creatureGear = 0) {
    kit::KitDatabase kdb;
    static int32_t gear;
    gear = creatureGear;
    AddManagerTypes(kdb, [](int32_t t, UnitTypeRecord& r) {
      if (t == kCreature) r.innateGear = gear;
    });
    kit::KitDatabase gears;
    for (const Kind& k : kinds) {
      auto& r = gears.Add<27>();
      r.creatureUnitType = kCreature;
      r.respawns = k.respawns;
      r.respawnDelay = k.respawnDelay;
      r.slowTurn = k.slowTurn;
      r.airborne = k.airborne;
      r.flightHeight = k.flightHeight;
      r.waterCreature = k.water;
      r.depthFraction = k.depthFraction;
      r.minWaterDepth = k.minDepth;
      r.maxWaterDepth = DatabaseValue::FromFloat(k.maxDepth);
      r.leash = k.leash;
      r.groundExempt = k.groundExempt;
      r.diesWhenHurt = k.diesWhenHurt;
    }
    LoadTables(kdb, {24});
    LoadTables(gears, {27});
  }
  static std::vector<int32_t> AreaIndices() {
    std::vector<int32_t> out;
    for (auto* n = CreatureAreaSet::Areas().Head(); n; n = n->next) out.push_back(n->value.index);
    return out;
  }
  static int32_t LiveCreatures() { return UnitManager::CountLivingUnits(UnitManager::CreatureUnits()); }
};

TEST_F(CreatureAreaSetTest, EveryMapEntryTakesAnIndexButOnlyUsableOnesMakeAreas) {
  Kinds({Kind{}});
  const CreatureAreaSet::MapEntry entries[] = {
      {100, 100, 3, 10, -1},    // no kind
      {100, 100, 0, 10, 0},     // no head count
      {100, 100, 2, 10, 0},     // area 2
      {100, 100, 2, 10, 7},     // a kind without a record
      {100, 100, -3, 10, 0},    // a negative head count
      {100, 100, 2, -1, 0},     // a negative radius
      {100, 100, 2, kNaN, 0},   // a radius that is no number
      {200, 300, 1, 0, 0},      // area 7: every creature at the centre
  };
  CreatureAreaSet::LoadFromMap(entries, 8);
  EXPECT_EQ(AreaIndices(), (std::vector<int32_t>{2, 7}));
  const CreatureAreaSet::Area* a = CreatureAreaSet::FindByIndex(7);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->targetCount, 1);
  EXPECT_EQ(a->centre.x, 200.0f);
  EXPECT_EQ(a->centre.y, 300.0f);
  EXPECT_EQ(CreatureAreaSet::FindByIndex(3), nullptr);
}

TEST_F(CreatureAreaSetTest, PopulatingFillsEveryAreaForPlayerNineInsideItsCircle) {
  Kinds({Kind{}});
  g_creatureWorld.ground = 4.0f;
  const CreatureAreaSet::MapEntry entries[] = {{100, 100, 3, 10, 0}, {500, 500, 2, 5, 0}};
  CreatureAreaSet::LoadFromMap(entries, 2);
  CreatureAreaSet::SetEnabled(false);
  CreatureAreaSet::PopulateAll();
  EXPECT_EQ(LiveCreatures(), 0) << "a disabled set makes nothing";
  CreatureAreaSet::SetEnabled(true);
  CreatureAreaSet::PopulateAll();
  ASSERT_EQ(LiveCreatures(), 5);
  EXPECT_EQ(CreatureAreaSet::FindByIndex(0)->liveCount, 3);
  EXPECT_EQ(CreatureAreaSet::FindByIndex(1)->liveCount, 2);
  for (auto* n = UnitManager::CreatureUnits().Head(); n; n = n->next) {
    const Unit& u = *n->value;
    EXPECT_EQ(u.owner, 9);
    const CreatureAreaSet::Area* a = CreatureAreaSet::FindByIndex(u.creatureArea);
    ASSERT_NE(a, nullptr);
    const float dx = u.position.x - a->centre.x, dy = u.position.y - a->centre.y;
    EXPECT_LE(dx * dx + dy * dy, a->radius * a->radius * 1.0001f);
    EXPECT_EQ(u.position.z, 4.0f);
  }
}

TEST_F(CreatureAreaSetTest, ALostCreatureComesBackOnlyAfterMoreThanItsKindsDelay) {
  struct Case {
    const char* name;
    int32_t respawns;
    bool expectBack;
  };
  for (const Case& c : {Case{"respawning kind", 1, true}, Case{"kind without the flag", 0, false}}) {
    SCOPED_TRACE(c.name);
    Kinds({Kind{.respawns = c.respawns, .respawnDelay = 1000}});
    const CreatureAreaSet::MapEntry entry{100, 100, 2, 10, 0};
    CreatureAreaSet::LoadFromMap(&entry, 1);
    CreatureAreaSet::PopulateAll();
    CreatureAreaSet::Update(g_world.now);
    ASSERT_EQ(LiveCreatures(), 2);
    UnitManager::CreatureUnits().Head()->value->Kill(true);
    const uint32_t lost = g_world.now + 100;
    CreatureAreaSet::Update(lost);  // the count changes now
    EXPECT_EQ(CreatureAreaSet::FindByIndex(0)->lastChangeTime, lost);
    CreatureAreaSet::Update(lost + 1000);  // exactly the delay: not yet
    EXPECT_EQ(LiveCreatures(), 1);
    CreatureAreaSet::Update(lost + 1001);
    EXPECT_EQ(LiveCreatures(), c.expectBack ? 2 : 1);
    if (c.expectBack) {
      Unit* back = UnitManager::CreatureUnits().Tail()->value;
      EXPECT_EQ(back->spawnTime, lost + 1001);
      EXPECT_EQ(back->creatureArea, 0);
      EXPECT_EQ(CreatureAreaSet::FindByIndex(0)->lastChangeTime, lost + 1001);
    }
    for (auto* n = UnitManager::CreatureUnits().Head(); n;) {
      Unit* u = n->value;
      n = n->next;
      UnitManager::DestroyUnit(u);
    }
  }
}

TEST_F(CreatureAreaSetTest, CreaturesStandSwimOrFlyByTheirKind) {
  Kinds({Kind{},                                                                     // 0 on land
         Kind{.water = 1, .depthFraction = 0.25f, .minDepth = 1.0f, .maxDepth = 9.0f},  // 1 a fish
         Kind{.slowTurn = 1, .airborne = 1, .flightHeight = 30.0f}});                 // 2 a bird
  g_creatureWorld.waterFrom = 50.0f;
  g_creatureWorld.waterTo = 60.0f;
  g_creatureWorld.waterHeight = 12.0f;
  g_creatureWorld.waterDepth = 4.0f;
  struct Case {
    const char* name;
    int32_t kind;
    float x, ground, z;
  };
  const Case cases[] = {
      {"land creature", 0, 10, 7, 7},
      {"fish on dry ground stands on the terrain", 1, 10, 7, 7},
      {"fish a quarter up from the bottom", 1, 55, 7, 12.0f - 4.0f * 0.75f},
      {"bird over terrain 25 keeps 8 above it", 2, 10, 25, 33},
      {"bird over terrain 10 flies at its height", 2, 10, 10, 30},
      {"bird over water counts the depth", 2, 55, 20, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_creatureWorld.ground = c.ground;
    Z_Vector p{c.x, 10, -99, 1};
    GetCreatureHeightAt(c.kind, p);
    EXPECT_FLOAT_EQ(p.z, c.z);
  }
}

TEST_F(CreatureAreaSetTest, AFishIsPlacedOnlyInWaterOfItsDepth) {
  Kinds({Kind{.water = 1, .depthFraction = 0.5f, .minDepth = 2.0f, .maxDepth = 3.0f}});
  g_creatureWorld.waterFrom = 100.0f;
  g_creatureWorld.waterTo = 104.0f;
  g_creatureWorld.waterHeight = 5.0f;
  CreatureAreaSet::Area area;
  area.index = 0;
  area.kind = 0;
  area.radius = 10.0f;
  area.centre = Z_Vector{100, 100, 0, 1};
  Z_Vector at;
  Z_Quaternion turn;
  g_creatureWorld.waterDepth = 4.0f;  // too deep everywhere
  EXPECT_FALSE(CreatureAreaSet::ChoosePositionInArea(area, at, turn));
  g_creatureWorld.waterDepth = 3.0f;  // the deepest it may swim
  int found = 0;
  for (int i = 0; i < 20; ++i) {
    if (!CreatureAreaSet::ChoosePositionInArea(area, at, turn)) continue;
    ++found;
    EXPECT_TRUE(at.x >= 100.0f && at.x < 104.0f) << at.x;
    EXPECT_FLOAT_EQ(at.z, 5.0f - 1.5f);
  }
  EXPECT_GT(found, 0);
}

// Ground no walker may stand on (the river under a fish, the air under a
// bird) moves a creature to open ground unless its innate record exempts it
// from the check; being airborne alone does not.
TEST_F(CreatureAreaSetTest, OnlyAGroundExemptCreatureStaysWhereNoWalkerMayStand) {
  struct Case {
    const char* name;
    Kind kind;
    bool stays;
  } cases[] = {
      {"a walker", Kind{}, false},
      {"airborne without the exemption", Kind{.airborne = 1, .flightHeight = 30.0f}, false},
      {"a ground-exempt swimmer", Kind{.water = 1, .groundExempt = 1}, true},
      {"a ground-exempt flyer", Kind{.airborne = 1, .flightHeight = 30.0f, .groundExempt = 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kinds({c.kind});
    UnitMovementServices& m = UnitMovementServices::Get();
    m.isGroundOpen = [](int32_t, const Z_Vector& p) { return p.x < 50.0f; };
    m.findFreePositionNear = [](const Z_Vector&, float, float, int32_t, uint32_t, const Unit*, MovementSpot& out) {
      out.point = Z_Vector{40.0f, 100.0f, 0.0f, 1.0f};
      return true;
    };
    Unit* u = Create(kCreature, 9, 100.0f, 100.0f);
    ASSERT_NE(u, nullptr);
    Z_Vector point{101.0f, 100.0f, 0.0f, 1.0f};
    u->KeepOnPassableGround(point, Z_Vector{100.0f, 100.0f, 0.0f, 1.0f}, false);
    EXPECT_FLOAT_EQ(point.x, c.stays ? 101.0f : 40.0f);
    UnitManager::DestroyUnit(u);
    UnitMovementServices::Reset();
  }
}

TEST_F(CreatureAreaSetTest, AFlyerNearTheEdgeIsSentInsideTheBand) {
  Kinds({Kind{.slowTurn = 1, .airborne = 1, .flightHeight = 30.0f}});
  Unit* bird = Create(kCreature, 9, 10.0f, 500.0f);
  ASSERT_TRUE(bird->HasSlowTurnGear());
  for (int i = 0; i < 20; ++i) {
    bird->orderController.DiscardSuborders();
    KeepCreatureOffMapEdge(*bird);
    const UnitSuborder* s = bird->orderController.GetFrontSuborder();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, kRoamToPosition);
    EXPECT_GE(s->GetDataX(), 20.0f);
    EXPECT_LE(s->GetDataX(), 20.0f + 20.0f);
  }
  // Away from the edges nothing is pushed.
  Unit* inside = Create(kCreature, 9, 500.0f, 500.0f);
  KeepCreatureOffMapEdge(*inside);
  EXPECT_EQ(inside->orderController.GetFrontSuborder(), nullptr);
}

// Off the map a walking creature is brought back to the ground the path
// finder offers, a flyer only clamped; on blocked ground a walker is cut back
// to the last open point, a flyer flies on.
TEST_F(CreatureAreaSetTest, AFlyerIsOnlyClampedIntoTheMapAndNeverHeldToTheGround) {
  UnitServices::Get().mapWidth = [] { return 1000.0f; };
  UnitServices::Get().mapHeight = [] { return 1000.0f; };
  UnitMovementServices& m = UnitMovementServices::Get();
  m.snapToRegion = [](const Z_Vector&, Z_Vector& out, float) {
    out = Z_Vector{900.0f, 900.0f, 0.0f, 1.0f};
    return true;
  };
  m.isGroundOpen = [](int32_t, const Z_Vector& p) { return p.x < 500.0f || p.x >= 600.0f; };
  m.lastPassablePoint = [](const Z_Vector& from, const Z_Vector&, Z_Vector& out) {
    out = from;
    return true;
  };
  struct Case {
    int32_t gear;
    Z_Vector from, step, expected;
  } cases[] = {
      {0, {998, 300, 0, 1}, {5, 0, 0, 1}, {900, 900, 0, 1}},     // a walker off the edge: the offered ground
      {1, {998, 300, 0, 1}, {5, 0, 0, 1}, {999.9f, 300, 0, 1}},  // a flyer: clamped 0.1 inside
      {0, {499, 300, 0, 1}, {2, 0, 0, 1}, {499, 300, 0, 1}},     // a walker onto blocked ground: held back
      {1, {499, 300, 0, 1}, {2, 0, 0, 1}, {501, 300, 0, 1}},     // a flyer over it: on
  };
  for (const Case& c : cases) {
    Kinds({Kind{}, Kind{.slowTurn = 1, .airborne = 1, .flightHeight = 30.0f, .groundExempt = 1}}, c.gear);
    Unit* u = Create(kCreature, 9, c.from.x, c.from.y);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->HasAirborneGear(), c.gear == 1);
    u->MoveBy(Z_Vector{0, 0, 0, 1}, c.step);
    EXPECT_FLOAT_EQ(u->position.x, c.expected.x) << c.gear << " from " << c.from.x;
    EXPECT_FLOAT_EQ(u->position.y, c.expected.y) << c.gear << " from " << c.from.x;
  }
}

TEST_F(CreatureAreaSetTest, AFlightFromOutsideTheBandEndsClampedIntoIt) {
  Kinds({Kind{.slowTurn = 1, .airborne = 1, .flightHeight = 30.0f}});
  // A flyer in the corner facing out (the start direction turned half
  // round): its whole flight lies outside the band.
  Unit* bird = Create(kCreature, 9, 2.0f, 2.0f);
  Z_Quaternion::FromAxisAngle(kAxisZ, bird->orientation, 3.1415927f);
  Z_Vector to{0, 0, 0, 1};
  ASSERT_TRUE(ChooseCreatureFlightDestination(*bird, to));
  EXPECT_EQ(to.x, 20.0f);
  EXPECT_EQ(to.y, 20.0f);
  EXPECT_EQ(to.z, 30.0f);
  // Inside the band the flight goes 10 to 20 ahead, at most 30 degrees off.
  Unit* free = Create(kCreature, 9, 500.0f, 500.0f);
  ASSERT_TRUE(ChooseCreatureFlightDestination(*free, to));
  const float dx = to.x - 500.0f, dy = to.y - 500.0f, d = std::sqrt(dx * dx + dy * dy);
  EXPECT_TRUE(d >= 9.99f && d <= 20.01f) << d;
  EXPECT_GE(dy / d, 0.866f);
}

TEST_F(CreatureAreaSetTest, AFlyerBanksIntoAQuarterTurnByHalfTheGreatestRoll) {
  Kinds({Kind{.slowTurn = 1, .airborne = 1, .flightHeight = 30.0f}});
  Unit* bird = Create(kCreature, 9, 500.0f, 500.0f);
  const Z_Vector p = bird->position;
  struct Case {
    const char* name;
    float toX, toY;
    uint32_t elapsed;
    float roll;
  };
  const Case cases[] = {
      {"straight ahead: no bank", 500, 600, 1000, 0.0f},
      {"quarter turn, a full second", 600, 500, 1000, 0.7853982f},
      {"quarter turn, longer frames change nothing", 600, 500, 5000, 0.7853982f},
      {"quarter turn, half a second", 600, 500, 500, 0.7853982f * 0.5f},
      {"quarter turn the other way", 400, 500, 1000, -0.7853982f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bird->orderController.DiscardSuborders();
    UnitSuborderPool::PushRoamToPositionAt(bird, Z_Vector{c.toX, c.toY, 0, 1}, 1, 1, 1, 0xFFFFFFFEu, 0);
    Z_Quaternion q = bird->orientation;
    float roll = 0.0f;
    bird->BankCreatureModel(p, q, roll, c.elapsed, false);
    EXPECT_NEAR(roll, c.roll, 1e-6f);
    // The model still looks ahead and its up axis leans by the roll.
    Z_Vector x, y, z;
    Z_Quaternion::GetAxes(q, x, y, z);
    EXPECT_NEAR(y.y, 1.0f, 1e-5f);
    EXPECT_NEAR(z.z, std::cos(roll), 1e-5f);
  }
}

TEST_F(CreatureAreaSetTest, AStartledCreatureOfALeashedKindStaysInItsCircle) {
  static std::vector<Z_Vector> fled;
  fled.clear();
  UnitDamageServices::Get().fleeTo = [](Unit&, const Z_Vector& to, bool) { fled.push_back(to); };
  for (int32_t leash : {1, 0}) {
    SCOPED_TRACE(leash);
    Kinds({Kind{.leash = leash}});
    g_creatureWorld.ground = 3.0f;
    const CreatureAreaSet::MapEntry entry{500, 500, 1, 5, 0};
    CreatureAreaSet::LoadFromMap(&entry, 1);
    Unit* u = Create(kCreature, 9, 500.0f, 500.0f);
    u->creatureArea = 0;
    const Z_Vector from{490.0f, 500.0f, 0.0f, 1.0f};  // flees east, 10 to 15 away
    u->Startle(&from);
    ASSERT_FALSE(fled.empty());
    const Z_Vector to = fled.back();
    if (leash) {
      EXPECT_NEAR(to.x, 505.0f, 1e-3f);
      EXPECT_NEAR(to.y, 500.0f, 1e-3f);
    } else {
      EXPECT_GE(to.x, 509.99f);
    }
    EXPECT_EQ(to.z, 3.0f);
    UnitManager::DestroyUnit(u);
  }
}

// With nothing installed over it, a hurt creature acts by its own innate
// record: a walker runs off on a move in front of its other suborders, a
// flyer on a roam, and a kind that dies when hurt dies. A creature hurt while
// it roams (no flight under way) is not bent toward its walk; before, its
// roam's missing flag ended the program.
TEST_F(CreatureAreaSetTest, AHurtCreatureFleesOrDiesByItsOwnRecord) {
  constexpr int32_t kMoveToPosition = 4;
  struct Case {
    const char* name;
    Kind kind;
    int32_t suborder;  // -1: it dies
  } cases[] = {
      {"a walker", Kind{}, kMoveToPosition},
      {"a flyer", Kind{.slowTurn = 1, .airborne = 1, .flightHeight = 30.0f, .groundExempt = 1}, kRoamToPosition},
      {"a kind that dies when hurt", Kind{.diesWhenHurt = 1}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kinds({c.kind});
    Unit* u = Create(kCreature, 9, 500.0f, 500.0f);
    ASSERT_NE(u, nullptr);
    // Something it was doing before it was hurt.
    UnitSuborderPool::PushRoamToPositionAt(u, Z_Vector{500, 480, 0, 1}, 0, 0, 1, 0xFFFFFFFEu, 0);
    const Z_Vector from{490.0f, 500.0f, 0.0f, 1.0f};
    u->Startle(&from);
    if (c.suborder < 0) {
      EXPECT_TRUE(u->IsDeadOrDying());
    } else {
      ASSERT_FALSE(u->IsDeadOrDying());
      const UnitSuborder* s = u->orderController.GetFrontSuborder();
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->type, c.suborder);
      // Away from the hurt, east, ten to fifteen away.
      EXPECT_GE(s->GetDataX(), 509.99f);
      EXPECT_LE(s->GetDataX(), 515.01f);
      EXPECT_NEAR(s->GetDataY(), 500.0f, 1e-3f);
    }
    UnitManager::DestroyUnit(u);
  }
  // Already running north (a flight), a creature hurt from the west bends
  // its new flight toward the north by a radian at most.
  Kinds({Kind{}});
  Unit* u = Create(kCreature, 9, 500.0f, 500.0f);
  ASSERT_NE(u, nullptr);
  UnitSuborderPool::PushMoveSuborderAt(u, Z_Vector{500, 600, 0, 1}, 1, 1, 1, 0xFFFFFFFEu, 0);
  const Z_Vector from{490.0f, 500.0f, 0.0f, 1.0f};
  u->Startle(&from);
  const UnitSuborder* s = u->orderController.GetFrontSuborder();
  ASSERT_NE(s, nullptr);
  const float dx = s->GetDataX() - 500.0f, dy = s->GetDataY() - 500.0f;
  const float d = std::sqrt(dx * dx + dy * dy);
  ASSERT_GT(d, 9.99f);
  EXPECT_NEAR(dx / d, std::cos(1.0f), 1e-3f);
  EXPECT_NEAR(dy / d, std::sin(1.0f), 1e-3f);
}

}  // namespace creature_area_test
