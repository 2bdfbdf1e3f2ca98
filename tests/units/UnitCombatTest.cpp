// Whom a unit fights and where it stands: the candidate lists, the attack
// rules and weapon choice, the attack spots and line of fire, the target
// searches and the call for help.
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "foundation/Z_OrientedBox.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "tests/units/UnitTickFixture.h"
#include "units/UnitAreaQuery.h"
#include "units/UnitCandidateList.h"
#include "units/UnitCombatServices.h"

namespace {

// Weapons of the fixture: a sword (reach 1.5) and a bow (5 to 30).
constexpr int32_t kSword = 0, kBow = 1;

struct CircleCall {
  float minRadius, maxRadius;
  bool inward;
  bool filtered;
};

struct CombatWorld {
  UnitCombatServices::TypeValues type;
  UnitCombatServices::SearchValues search;
  std::vector<int32_t> computerPlayers;
  bool inSight = true;
  bool placementFree = true;
  // The circle searches: what was asked, and the answer (none by default).
  std::vector<CircleCall> circles;
  bool circleFinds = false;
  Z_Vector circleSpot{0, 0, 0, 1};
  // Piles made, and whether the object pool has room.
  struct Pile {
    int32_t type;
    float amount;
  };
  std::vector<Pile> piles;
  bool pileRoom = true;
  // Buildings by slot, and the collision boxes of the scene.
  std::vector<CombatSiteView> buildings;
  std::vector<std::pair<Z_OrientedBox, uint32_t>> boxes;
  bool terrainBlocks = false;
};

CombatWorld g_combat;

uint32_t BuildingHandle(uint32_t slot) { return slot | (object_handle::kBuilding << object_handle::kKindShift); }

class UnitCombatTest : public UnitTickTest {
 protected:
  void SetUp() override {
    UnitTickTest::SetUp();
    kit::KitDatabase kdb;
    auto& sword = kdb.Add<29>();
    sword.minRange = 0.0f;
    sword.maxRange = 1.5f;
    auto& bow = kdb.Add<29>();
    bow.minRange = 5.0f;
    bow.maxRange = 30.0f;
    LoadTables(kdb, {29});
    ASSERT_TRUE(SpatialIndexes::SizeForMap(1024.0f, 1024.0f));
    g_combat = CombatWorld{};
    UnitCombatServices& c = UnitCombatServices::Get();
    c.typeValues = [](const Unit&, UnitCombatServices::TypeValues& v) {
      v = g_combat.type;
      return true;
    };
    c.searchValues = [](UnitCombatServices::SearchValues& v) {
      v = g_combat.search;
      return true;
    };
    c.isComputerPlayer = [](int32_t p) {
      for (int32_t q : g_combat.computerPlayers)
        if (p == q) return true;
      return false;
    };
    c.unitInSight = [](int32_t, const Unit&) { return g_combat.inSight; };
    c.isPlacementFree = [](const Z_Vector&, float, int32_t, uint32_t, const Unit*) { return g_combat.placementFree; };
    c.findInCircles = [](const Z_Vector&, float, float minR, float maxR, bool inward, const Unit&, uint32_t, uint32_t,
                         bool, bool (*accept)(const Z_Vector&), const Z_Vector*, float, Z_Vector& out) {
      g_combat.circles.push_back({minR, maxR, inward, accept != nullptr});
      if (g_combat.circleFinds) out = g_combat.circleSpot;
      return g_combat.circleFinds;
    };
    c.createPile = [](int32_t type, int32_t, const Z_Vector&, float, float amount) {
      if (!g_combat.pileRoom) return false;
      g_combat.piles.push_back({type, amount});
      return true;
    };
    c.buildingView = [](uint32_t handle, CombatSiteView& out) {
      const uint32_t slot = object_handle::SlotOf(handle);
      if (slot >= g_combat.buildings.size()) return false;
      out = g_combat.buildings[slot];
      return true;
    };
    c.terrainCutsSegment = [](const Z_Vector&, const Z_Vector&) { return g_combat.terrainBlocks; };
    c.forEachCollisionBox = [](float minX, float minY, float maxX, float maxY,
                               bool (*visit)(const Z_OrientedBox&, uint32_t, void*), void* user) {
      for (const auto& [box, owner] : g_combat.boxes) {
        // Only boxes whose square bound touches the rectangle are handed out.
        const float r = std::sqrt(Z_Vector::LengthSquared(box.halfExtents));
        if (box.centre.x + r < minX || box.centre.x - r > maxX || box.centre.y + r < minY || box.centre.y - r > maxY)
          continue;
        if (!visit(box, owner, user)) return;
      }
    };
  }
  void TearDown() override {
    for (SceneObject* o : footprints_) SpatialIndexes::Get(SpatialIndexes::kBuildings).Remove(*o);
    footprints_.clear();
    SpatialIndexes::FreeAll();
    UnitTickTest::TearDown();
  }

  // A unit in the unit index, with a footprint radius of 0.5.
  static Unit* Placed(int32_t type, int32_t owner, float x, float y) {
    Unit* u = Create(type, owner, x, y);
    u->footprintRadius = 0.5f;
    u->footprintHalfExtents = Z_Vector{0.5f, 0.5f, 0.5f, 1.0f};
    // The manager indexed it when the index was set up; the footprint changed since.
    ObjectIntervalIndex& index = SpatialIndexes::Get(SpatialIndexes::kUnits);
    if (u->spatialIndexEntry == SceneObject::kNoIndexEntry) index.Insert(*u, object_handle::SlotOf(u->GetHandle()));
    else index.Update(*u);
    return u;
  }
  static Unit* Archer(int32_t owner, float x, float y) {
    Unit* u = Placed(kSoldier, owner, x, y);
    u->meleeWeaponOverride = kSword;
    u->missileWeaponOverride = kBow;
    return u;
  }
  static Unit* Swordsman(int32_t owner, float x, float y) {
    Unit* u = Placed(kSoldier, owner, x, y);
    u->meleeWeaponOverride = kSword;
    u->noMissileWeapon = 1;
    return u;
  }
  // An enemy building with work slots round its position, in the building index.
  uint32_t AddBuilding(int32_t owner, float x, float y, std::initializer_list<uint32_t> occupants = {}) {
    const uint32_t slot = static_cast<uint32_t>(g_combat.buildings.size());
    CombatSiteView v;
    v.handle = BuildingHandle(slot);
    v.owner = owner;
    v.position = Z_Vector{x, y, 0.0f, 1.0f};
    const float offsets[4][2] = {{-3, 0}, {3, 0}, {0, -3}, {0, 3}};
    for (const auto& o : offsets) v.slots[v.slotCount++] = Z_Vector{x + o[0], y + o[1], 0.0f, 1.0f};
    uint32_t i = 0;
    for (uint32_t occupant : occupants) v.occupants[i++] = occupant;
    for (; i < CombatSiteView::kMaxSlots; ++i) v.occupants[i] = CombatSiteView::kFreeSlot;
    g_combat.buildings.push_back(v);
    auto footprint = std::make_unique<UnitBase>();
    footprint->position = v.position;
    footprint->footprintHalfExtents = Z_Vector{2.0f, 2.0f, 2.0f, 1.0f};
    SpatialIndexes::Get(SpatialIndexes::kBuildings).Insert(*footprint, slot);
    footprints_.push_back(footprint.get());
    owned_.push_back(std::move(footprint));
    return v.handle;
  }

  std::vector<SceneObject*> footprints_;
  std::vector<std::unique_ptr<UnitBase>> owned_;
};

// ---- candidate lists ----

TEST(UnitCandidateListTest, KeepsKeysInOrderEqualKeysByArrivalAndDropsEntriesOnceFull) {
  UnitCandidateList list(24);
  for (uint32_t i = 0; i < 24; ++i) EXPECT_TRUE(list.InsertCandidateSorted(static_cast<float>(i % 3), i));
  EXPECT_FALSE(list.InsertCandidateSorted(-1.0f, 99)) << "the 25th is dropped even when nearest";
  ASSERT_EQ(list.Count(), 24u);
  std::vector<uint32_t> zeros;
  for (uint32_t i = 0; i < list.Count(); ++i) {
    if (i > 0) {
      EXPECT_LE(list[i - 1].key, list[i].key);
    }
    if (list[i].key == 0.0f) zeros.push_back(list[i].slot);
  }
  EXPECT_EQ(zeros, (std::vector<uint32_t>{0, 3, 6, 9, 12, 15, 18, 21}));
  UnitCandidateList buildings(8);
  EXPECT_EQ(buildings.Capacity(), 8u);
}

// The first units of a square that pass a two-part test, taken from a heap
// in the index's order, against the ordered gather tested in order: crowds
// with shared points (equal keys), more passing units than wanted, fewer,
// and the live cap that makes the ordered gather stop early.
TEST_F(UnitCombatTest, TheFirstPassingUnitsAreThoseTheOrderedGatherTestedInOrderGives) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> at(0, 60);
  for (int i = 0; i < 400; ++i) {
    // Points on a half-unit grid: many units share one.
    Unit* u = Placed(kSoldier, 1 + i % 4, 85.0f + 0.5f * float(at(random)), 85.0f + 0.5f * float(at(random)));
    ASSERT_NE(u, nullptr);
    u->SetDeadOrDying(i % 9 == 0);
  }
  const Z_Vector centre{100.0f, 100.0f, 0.0f, 1.0f};
  // The cheap part turns down one owner and the dead and keys by distance;
  // the full part turns down every fifth slot and lowers the key of every
  // seventh, as the last target's bias does.
  auto cheap = [&centre](const Unit& u, float& key) {
    key = Z_Vector::DistanceSquared(u.position, centre);
    return u.owner != 1 && !u.IsDeadOrDying();
  };
  auto full = [](const Unit& u, void*, float& key) {
    const uint32_t slot = object_handle::SlotOf(u.GetHandle());
    if (slot % 7 == 0) key = key > 4.0f ? key - 4.0f : 0.0f;
    return slot % 5 != 0;
  };
  struct Case {
    float half;
    uint32_t max, want;
    bool withFull;
  };
  const Case cases[] = {
      {3.0f, UnitAreaQuery::kMaxUnits, 24, true},    // fewer pass than wanted
      {12.0f, UnitAreaQuery::kMaxUnits, 24, true},   // many more pass
      {12.0f, UnitAreaQuery::kMaxUnits, 24, false},  // the cheap part alone
      {20.0f, UnitAreaQuery::kMaxUnits, 1, true},
      {20.0f, 40, 24, true},                         // the live cap
      {20.0f, 40, 5, false},
  };
  static Unit* ordered[UnitAreaQuery::kMaxUnits];
  static Unit* first[UnitAreaQuery::kMaxUnits];
  static float keys[UnitAreaQuery::kMaxUnits];
  for (const Case& c : cases) {
    const uint32_t all = UnitAreaQuery::GatherUnits(centre, c.half, ordered, c.max);
    std::vector<Unit*> want;
    std::vector<float> wantKeys;
    uint32_t passing = 0;
    for (uint32_t i = 0; i < all; ++i) {
      float key = 0.0f;
      if (!cheap(*ordered[i], key) || (c.withFull && !full(*ordered[i], nullptr, key))) continue;
      ++passing;
      if (want.size() == c.want) continue;
      want.push_back(ordered[i]);
      wantKeys.push_back(key);
    }
    const uint32_t n = UnitAreaQuery::GatherFirstPassing(centre, c.half, cheap, c.withFull ? +full : nullptr, nullptr,
                                                         first, keys, c.max, c.want);
    EXPECT_EQ(std::vector<Unit*>(first, first + n), want) << c.half << " " << c.max << " " << c.want;
    EXPECT_EQ(std::vector<float>(keys, keys + n), wantKeys) << c.half << " " << c.max << " " << c.want;
    EXPECT_GT(passing, 0u);
    if (c.half == 12.0f) {
      EXPECT_GT(passing, 2 * c.want) << "the case must leave passing units untaken";
    }
  }
}

// ---- attack rules and weapon choice ----

TEST_F(UnitCombatTest, OnlyAComputerPlayersUnitsMayAttackWhatTheirOwnerCannotSee) {
  Unit* human = Archer(1, 100, 100);
  Unit* computer = Archer(3, 100, 110);
  Unit* target = Archer(2, 110, 100);
  g_combat.computerPlayers = {3};
  g_combat.inSight = false;
  EXPECT_FALSE(human->IsValidAttackTarget(*target));
  EXPECT_TRUE(computer->IsValidAttackTarget(*target));
  g_combat.inSight = true;
  EXPECT_TRUE(human->IsValidAttackTarget(*target));
  target->orderController.state = UnitOrderController::kPaused;
  EXPECT_FALSE(human->IsValidAttackTarget(*target)) << "a paused unit is no target";
  target->orderController.state = UnitOrderController::kWeb;
  EXPECT_TRUE(human->IsValidAttackTarget(*target)) << "an enemy caught in a web may be hit";
  Unit* friendInWeb = Archer(1, 90, 100);
  friendInWeb->orderController.state = UnitOrderController::kWeb;
  EXPECT_FALSE(human->IsValidAttackTarget(*friendInWeb));
}

TEST_F(UnitCombatTest, ARangedUnitCloserThanItsMinimumRangePlusRadiusSwitchesToMelee) {
  Unit* a = Archer(1, 100, 100);
  struct Case {
    float distance;
    uint8_t hold;
    bool melee;
  };
  // Minimum 5.0 plus the radius 0.5.
  for (const Case c : {Case{5.4f, 0, true}, Case{5.5f, 0, false}, Case{20.0f, 0, false}, Case{1.0f, 1, false}}) {
    a->missileHold = c.hold;
    a->ChooseWeaponByDistance(c.distance);
    EXPECT_EQ(a->meleeMode, c.melee ? 1 : 0) << c.distance;
    EXPECT_EQ(a->missileMode, c.melee ? 0 : 1) << c.distance;
  }
  Unit* s = Swordsman(1, 100, 100);
  s->ChooseWeaponByDistance(20.0f);
  EXPECT_EQ(s->meleeMode, 1) << "without a bow the sword is the only choice";
}

TEST_F(UnitCombatTest, TheMeleeSlotTable) {
  g_combat.type.meleeType = true;
  g_combat.type.meleeAttackerLimit = 2;
  Unit* me = Swordsman(1, 100, 100);
  Unit* target = Swordsman(2, 101, 100);
  const ObjectHandle others[] = {901, 902, 903};
  struct Case {
    int crowd;
    bool amongThem;
    uint8_t charge;
    bool free;
  };
  const Case cases[] = {
      {1, false, 1, true},  {2, false, 1, false}, {2, true, 1, true},
      {3, true, 1, false},  {2, false, 0, true},  // a unit that may not charge is never held back
  };
  for (const Case& c : cases) {
    target->meleeAttackers.Clear();
    for (int i = 0; i < c.crowd - (c.amongThem ? 1 : 0); ++i) target->AddMeleeAttacker(others[i]);
    if (c.amongThem) target->AddMeleeAttacker(me->GetHandle());
    me->meleeCharge = c.charge;
    EXPECT_EQ(me->IsMeleeSlotFree(*target), c.free) << c.crowd << " " << c.amongThem << " " << int(c.charge);
  }
}

TEST_F(UnitCombatTest, AWorkerDropsItsFoodAsAPileOfItsSideAndKeepsItWhenNoPileCanBeMade) {
  g_combat.type.side = 2;
  Unit* w = Placed(kWorker, 1, 100, 100);
  w->carriedHarvest = 30.0f;
  w->carriedSupplies = 7.0f;
  w->DropCargo();
  ASSERT_EQ(g_combat.piles.size(), 1u);
  EXPECT_EQ(g_combat.piles[0].type, 34);
  EXPECT_EQ(g_combat.piles[0].amount, 30.0f);
  EXPECT_EQ(w->carriedHarvest, 0.0f);
  EXPECT_EQ(w->carriedSupplies, 7.0f) << "food goes first, the ore on the next drop";

  g_combat.pileRoom = false;
  w->DropCargo();
  EXPECT_EQ(w->carriedSupplies, 7.0f) << "no pile, so the ore stays with the worker";
  g_combat.pileRoom = true;
  g_combat.type.side = 1;
  w->DropCargo();
  ASSERT_EQ(g_combat.piles.size(), 2u);
  EXPECT_EQ(g_combat.piles[1].type, 286);
  EXPECT_EQ(w->carriedSupplies, 0.0f);
}

// ---- attack spots ----

TEST_F(UnitCombatTest, AUnitInsideItsBandStaysUnlessItsShotIsBlocked) {
  Unit* a = Archer(1, 100, 100);
  Unit* t = Archer(2, 115, 100);
  Z_Vector spot;
  ASSERT_TRUE(a->FindAttackSpotVsUnit(*t, spot, 63));
  EXPECT_EQ(spot, a->position);
  EXPECT_TRUE(g_combat.circles.empty());
  EXPECT_EQ(a->missileMode, 1);

  g_combat.terrainBlocks = true;
  g_combat.circleFinds = true;
  g_combat.circleSpot = Z_Vector{104, 104, 0, 1};
  ASSERT_TRUE(a->FindAttackSpotVsUnit(*t, spot, 63));
  EXPECT_EQ(spot, g_combat.circleSpot) << "a blocked shot moves the archer";
  ASSERT_FALSE(g_combat.circles.empty());
  EXPECT_TRUE(g_combat.circles[0].filtered) << "the search asks for a clear shot";
}

TEST_F(UnitCombatTest, AMeleeUnitTooCloseSearchesOutwardFromTheMinimumThenGivesUp) {
  Unit* s = Swordsman(1, 100, 100);
  Unit* t = Swordsman(2, 100.5f, 100);  // inside the radii: the band starts at 1.0
  Z_Vector spot{7, 7, 7, 1};
  EXPECT_FALSE(s->FindAttackSpotVsUnit(*t, spot, 63));
  EXPECT_EQ(spot, (Z_Vector{7, 7, 7, 1})) << "a failed search leaves the output alone";
  ASSERT_EQ(g_combat.circles.size(), 2u);
  EXPECT_TRUE(g_combat.circles[0].inward);
  EXPECT_FALSE(g_combat.circles[1].inward);
  EXPECT_EQ(g_combat.circles[1].minRadius, 1.0f);
  EXPECT_EQ(g_combat.circles[1].maxRadius, 2.5f);
}

TEST_F(UnitCombatTest, ATargetInsideACollisionBoxIsShotOnlyFromCircleSpotsWithoutTheFilter) {
  Unit* a = Archer(1, 100, 100);
  Unit* t = Archer(2, 115, 100);
  Z_OrientedBox box;
  box.SetCentreAndExtents(Z_Vector{115, 100, 0, 1}, Z_Vector{2, 2, 3, 1});
  g_combat.boxes.push_back({box, BuildingHandle(5)});
  EXPECT_FALSE(t->IsTargetPointExposed());
  EXPECT_FALSE(a->HasLineOfFireTo(*t));
  g_combat.circleFinds = true;
  g_combat.circleSpot = Z_Vector{105, 100, 0, 1};
  Z_Vector spot;
  ASSERT_TRUE(a->FindAttackSpotVsUnit(*t, spot, 63));
  EXPECT_EQ(spot, g_combat.circleSpot) << "its own spot fails the line-of-fire test";
  ASSERT_FALSE(g_combat.circles.empty());
  EXPECT_FALSE(g_combat.circles[0].filtered);
}

// A farm's aim point lies in the box of the field it works: the object a
// building stands over is part of the target, so archers shoot it from where
// they stand; any other object's box there still blocks every shot.
TEST_F(UnitCombatTest, TheObjectABuildingStandsOverStandsInNoShotAtIt) {
  Unit* a = Archer(1, 100, 100);
  const uint32_t b = AddBuilding(2, 115, 100);
  CombatSiteView& v = g_combat.buildings[0];
  v.aimHeight = 2.0f;
  const uint32_t field = 7u | (object_handle::kMapObject << object_handle::kKindShift);
  Z_OrientedBox box;
  box.SetCentreAndExtents(Z_Vector{115, 100, 2, 1}, Z_Vector{1.5f, 1.5f, 1, 1});
  g_combat.boxes.push_back({box, field});
  v.linkedObject = field;
  EXPECT_TRUE(Unit::BuildingHasLineOfFireFrom(v, *a));
  int32_t slot = -1;
  bool melee = true;
  Z_Vector spot;
  ASSERT_TRUE(a->FindAttackSpotVsBuilding(b, slot, spot, melee, 0xFFFFFFFFu));
  EXPECT_FALSE(melee);
  EXPECT_EQ(spot, a->position) << "shoots from where it stands";
  EXPECT_TRUE(g_combat.circles.empty());
  v.linkedObject = field + 1;
  EXPECT_FALSE(Unit::BuildingHasLineOfFireFrom(v, *a)) << "another object's box blocks";
}

TEST_F(UnitCombatTest, ABuildingWithEverySlotTakenRefusesMeleeToAUnitHoldingNone) {
  Unit* s = Swordsman(1, 100, 100);
  const uint32_t b = AddBuilding(2, 110, 100, {901, 902, 903, 904});
  int32_t slot = -1;
  bool melee = false;
  Z_Vector spot;
  g_combat.circleFinds = true;
  EXPECT_FALSE(s->FindAttackSpotVsBuilding(b, slot, spot, melee, 0xFFFFFFFFu));
  EXPECT_TRUE(g_combat.circles.empty());
  // Holding one of them, it attacks from there.
  g_combat.buildings[0].occupants[2] = static_cast<uint32_t>(s->GetHandle());
  ASSERT_TRUE(s->FindAttackSpotVsBuilding(b, slot, spot, melee, 0xFFFFFFFFu));
  EXPECT_EQ(slot, 2);
  EXPECT_TRUE(melee);
}

TEST_F(UnitCombatTest, AWorkSlotWalkNeverGoesPastSixteenSlotsWhateverTheCountSays) {
  Unit* s = Swordsman(1, 100, 100);
  const uint32_t b = AddBuilding(2, 110, 100);
  CombatSiteView& v = g_combat.buildings[0];
  for (uint32_t i = 0; i < CombatSiteView::kMaxSlots; ++i) v.slots[i] = Z_Vector{110.0f + float(i), 103.0f, 0, 1};
  v.slotCount = 200;
  int32_t slot = -1;
  bool melee = false;
  Z_Vector spot;
  EXPECT_FALSE(s->FindAttackSpotVsBuilding(b, slot, spot, melee, 0xFFFFFFFFu));
  EXPECT_EQ(g_combat.circles.size(), 2u * CombatSiteView::kMaxSlots) << "two searches a slot, sixteen slots";
  EXPECT_LT(slot, static_cast<int32_t>(CombatSiteView::kMaxSlots));
}

// The segment test against a brute-force walk along the segment on random
// scenes of turned boxes: the probe's rectangle hands out every box the
// segment may cross, and the ignored owner's boxes never block.
TEST_F(UnitCombatTest, LineOfFireAgreesWithABruteForceWalkOnRandomScenes) {
  std::mt19937 random(7);
  auto r = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
  int blocked = 0, compared = 0;
  for (int scene = 0; scene < 200; ++scene) {
    g_combat.boxes.clear();
    for (uint32_t i = 0; i < 6; ++i) {
      Z_OrientedBox box;
      box.SetCentreAndExtents(Z_Vector{r(0, 100), r(0, 100), r(0, 10), 1},
                              Z_Vector{r(1, 6), r(1, 6), r(1, 6), 1});
      Z_Quaternion::FromAxisAngle(Z_Vector{0, 0, 1, 1}, box.orientation, r(0, 3.0f));
      g_combat.boxes.push_back({box, BuildingHandle(i)});
    }
    const uint32_t ignored = BuildingHandle(scene % 6);
    const Z_Vector from{r(0, 100), r(0, 100), r(0, 10), 1}, to{r(0, 100), r(0, 100), r(0, 10), 1};
    bool hit = false, graze = false;
    const int steps = 4000;
    for (int k = 0; k <= steps && !hit; ++k) {
      const float f = static_cast<float>(k) / steps;
      const Z_Vector p{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f, from.z + (to.z - from.z) * f, 1};
      for (const auto& [box, owner] : g_combat.boxes) {
        if (owner == ignored) continue;
        if (box.ContainsPoint(p, false)) hit = true;
        Z_OrientedBox grown = box;
        grown.halfExtents = Z_Vector{box.halfExtents.x + 0.05f, box.halfExtents.y + 0.05f,
                                     box.halfExtents.z + 0.05f, 1};
        if (grown.ContainsPoint(p, false)) graze = true;
      }
    }
    const bool clear = Unit::IsSegmentClear(from, to, ignored);
    if (!hit && graze) continue;  // too close to call by sampling
    ++compared;
    EXPECT_EQ(clear, !hit) << "scene " << scene;
    if (hit) ++blocked;
  }
  EXPECT_GT(blocked, 20);
  EXPECT_GT(compared, 150);
}

// ---- target searches ----

TEST_F(UnitCombatTest, AHealerNeverTakesAnAttackTargetByItself) {
  g_combat.circleFinds = true;
  Unit* h = Swordsman(1, 100, 100);
  h->healerOverride = 1;
  Swordsman(2, 110, 100);  // out of reach, in sight
  uint32_t target = 0;
  bool building = true;
  EXPECT_FALSE(h->FindAutoAttackTarget(target, building));
  h->healerOverride = 0;
  EXPECT_TRUE(h->FindAutoAttackTarget(target, building));
  EXPECT_FALSE(building);
}

TEST_F(UnitCombatTest, ThePreviousTargetKeepsItsPlaceAgainstASlightlyNearerEnemy) {
  // Swordsmen: the keys are squared 3-D distances, all outside the sword's
  // reach and inside the search radius (the sight range 20).
  g_combat.circleFinds = true;
  Unit* a = Swordsman(1, 100, 100);
  Unit* old = Swordsman(2, 100, 100 + std::sqrt(110.0f));
  Unit* nearer = Swordsman(2, 100, 100 - std::sqrt(108.5f));  // 1.5 nearer (squared)
  Unit* nearest = Swordsman(2, 100 + std::sqrt(105.0f), 100);  // 5 nearer
  nearest->SetDeadOrDying(true);
  uint32_t target = 0;
  bool building = false;
  a->lastAttackTarget = old->GetHandle();
  ASSERT_TRUE(a->FindAutoAttackTarget(target, building));
  EXPECT_EQ(target, static_cast<uint32_t>(old->GetHandle()));
  a->lastAttackTarget = object_handle::kNone;
  ASSERT_TRUE(a->FindAutoAttackTarget(target, building));
  EXPECT_EQ(target, static_cast<uint32_t>(nearer->GetHandle()));
  nearest->SetDeadOrDying(false);
  a->lastAttackTarget = old->GetHandle();
  ASSERT_TRUE(a->FindAutoAttackTarget(target, building));
  EXPECT_EQ(target, static_cast<uint32_t>(nearest->GetHandle())) << "more than the bias nearer wins";
}

TEST_F(UnitCombatTest, ABuildingAlreadyAttackedWinsUnlessAnotherIsFarNearerATimedOneCountsDouble) {
  Unit* a = Archer(1, 100, 100);
  a->orderController.state = UnitOrderController::kNormal;
  struct Case {
    float attackedAt, otherAt;
    bool otherTimed;
    bool attackedWins;
  };
  // Distances along x; the keys are their squares (20 x 20 = 400).
  const Case cases[] = {
      {20.0f, std::sqrt(380.0f), false, true},   // 20 nearer: the bias of 25 keeps the attacked one
      {20.0f, std::sqrt(370.0f), false, false},  // 30 nearer
      {20.0f, 15.0f, true, true},                // 225 doubled is 450, farther than 400 - 25
  };
  for (const Case& c : cases) {
    g_combat.buildings.clear();
    for (SceneObject* o : footprints_) SpatialIndexes::Get(SpatialIndexes::kBuildings).Remove(*o);
    footprints_.clear();
    const uint32_t attacked = AddBuilding(2, 100 + c.attackedAt, 100);
    const uint32_t other = AddBuilding(2, 100, 100 + c.otherAt);
    g_combat.buildings[1].timed = c.otherTimed;
    UnitOrder* o = UnitOrderPool::Take();
    o->type = 7;
    o->Init(a, 0, 0, 0);
    o->SetDataBuildingID(attacked);
    a->orderController.ReplaceOrders(o);
    uint32_t target = 0;
    bool building = false;
    ASSERT_TRUE(a->FindAutoAttackTarget(target, building)) << c.otherAt;
    EXPECT_TRUE(building);
    EXPECT_EQ(target, c.attackedWins ? attacked : other) << c.otherAt;
  }
}

TEST_F(UnitCombatTest, AStandGroundArcherIgnoresEnemiesInsideItsMinimumRange) {
  Unit* a = Archer(1, 100, 100);
  Unit* close = Archer(2, 103, 100);
  uint32_t target = 0;
  bool building = false;
  EXPECT_FALSE(a->FindStandGroundTarget(target, building));
  Unit* far = Archer(2, 112, 100);
  ASSERT_TRUE(a->FindStandGroundTarget(target, building));
  EXPECT_EQ(target, static_cast<uint32_t>(far->GetHandle()));
  (void)close;
}

// A stand-ground archer strikes the last candidate that counts: with every
// enemy in its band, the last entry of its list, which holds the first 24
// passing enemies in the index's order sorted by distance (equal ones in that
// order). Two searchers of different owners share one crowd with points in
// common, the dead and more than 24 enemies; the list built from the plain
// ordered gather says whom each must pick.
TEST_F(UnitCombatTest, AStandGroundSearchPicksFromTheFirstTwentyFourEnemiesInTheIndexsOrder) {
  std::mt19937 random(3);
  const float distances[] = {7, 11, 15, 19, 23, 27};
  const float axes[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  std::uniform_int_distribution<int> point(0, 23), owner(1, 3);
  for (int round = 0; round < 4; ++round) {
    std::vector<Unit*> searchers = {Archer(1, 100, 100), Archer(2, 100, 100)};
    for (int i = 0; i < 90; ++i) {
      const int p = point(random);
      const float d = distances[p % 6];
      Unit* u = Archer(owner(random), 100 + d * axes[p / 6][0], 100 + d * axes[p / 6][1]);
      u->SetDeadOrDying(i % 11 == 0);
    }
    for (Unit* s : searchers) {
      const float r = s->GetAcquisitionRange();
      ASSERT_GE(r, 27.0f);
      static Unit* ordered[UnitAreaQuery::kMaxUnits];
      const uint32_t n = UnitAreaQuery::GatherUnits(s->position, r, ordered, UnitAreaQuery::kMaxUnits);
      UnitCandidateList list(24);
      uint32_t passing = 0;
      for (uint32_t i = 0; i < n; ++i) {
        const Unit& c = *ordered[i];
        const float dx = c.position.x - s->position.x, dy = c.position.y - s->position.y;
        const float key = dx * dx + dy * dy;
        if (&c == s || c.owner == s->owner || c.IsDeadOrDying() || key > r * r) continue;
        ++passing;
        list.InsertCandidateSorted(key, object_handle::SlotOf(c.GetHandle()));
      }
      ASSERT_GT(passing, 30u);
      // The other searcher stands on the same point, inside the minimum range.
      uint32_t want = object_handle::kNone;
      for (uint32_t i = 0; i < list.Count(); ++i) {
        const Unit* c = UnitManager::GetUnitSlot(static_cast<int32_t>(list[i].slot));
        if (c != searchers[0] && c != searchers[1]) want = static_cast<uint32_t>(c->GetHandle());
      }
      uint32_t target = 0;
      bool building = false;
      ASSERT_TRUE(s->FindStandGroundTarget(target, building)) << round;
      EXPECT_FALSE(building);
      EXPECT_EQ(target, want) << "round " << round << " owner " << s->owner;
    }
  }
}

TEST_F(UnitCombatTest, ASwordsmanStrikesTheEnemyInReachItFacesMost) {
  Unit* s = Swordsman(1, 100, 100);
  s->FacePoint(110, 100, false);
  Unit* behind = Swordsman(2, 98.5f, 100);
  Unit* ahead = Swordsman(2, 101.5f, 100.2f);
  uint32_t target = 0;
  ASSERT_TRUE(s->FindTargetInWeaponRange(target));
  EXPECT_EQ(target, static_cast<uint32_t>(ahead->GetHandle()));
  (void)behind;
}

// The sword reaches 0 to 1.5 beyond both radii (0.5 each): a band from 1 to
// 2.5 between the centres, both edges inside.
TEST_F(UnitCombatTest, TheBandOfAnEnemyInReachHoldsBothItsEdges) {
  const struct {
    float distance;
    bool found;
  } cases[] = {{0.9f, false}, {1.0f, true}, {2.5f, true}, {2.6f, false}};
  float x = 100.0f;
  for (const auto& c : cases) {
    Unit* s = Swordsman(1, x, 100);
    Unit* enemy = Swordsman(2, x + c.distance, 100);
    uint32_t target = 0;
    EXPECT_EQ(s->FindTargetInWeaponRange(target), c.found) << c.distance;
    if (c.found) {
      EXPECT_EQ(target, static_cast<uint32_t>(enemy->GetHandle())) << c.distance;
    }
    x += 20.0f;
  }
}

// ---- the call for help ----

class UnitCallForHelpTest : public UnitCombatTest {
 protected:
  // A line of allies 8 apart, each reaching only its neighbours (radius 10),
  // and an enemy beside the first.
  std::vector<Unit*> Line(int count) {
    g_combat.type.callForHelpRadius = 10.0f;
    g_combat.circleFinds = true;  // every answering unit finds a spot by the enemy
    std::vector<Unit*> line;
    for (int i = 0; i < count; ++i) {
      Unit* u = Swordsman(1, 100.0f + 8.0f * static_cast<float>(i), 100);
      UnitOrderPool::IssueIdle(u);
      line.push_back(u);
    }
    return line;
  }
};

TEST_F(UnitCallForHelpTest, AnAlarmReachesAlliesOfAlliesToTheDepthLimitAndEachUnitOnce) {
  struct Case {
    int line;
    uint32_t depth;
    int answering;
  };
  // Depth 6 walks further than the index's own nesting allows: the units of
  // each call are gathered before anyone answers.
  for (const Case c : {Case{5, 2, 2}, Case{8, 6, 6}, Case{3, 1, 1}}) {
    UnitManager::LevelInit();
    SpatialIndexes::ResetWorldIndexes();
    ASSERT_TRUE(SpatialIndexes::SizeForMap(1024.0f, 1024.0f));
    g_tick.pushes.clear();
    g_combat.search.callForHelpDepth = c.depth;
    std::vector<Unit*> line = Line(c.line);
    Unit* enemy = Swordsman(2, 97, 100);
    std::map<uint32_t, int> engaged;
    line[0]->CallForHelp(enemy, 0);
    for (const auto& [kind, target] : g_tick.pushes) {
      EXPECT_EQ(target, static_cast<uint32_t>(enemy->GetHandle()));
      if (kind == UnitTickServices::Push::kEngageUnit) ++engaged[target];
    }
    EXPECT_EQ(engaged[enemy->GetHandle()], c.answering) << c.line << " " << c.depth;
    // Every answering unit queued one attack and, being idle, one walk back.
    int answered = 0;
    for (Unit* u : line) {
      const std::vector<int32_t> types = SuborderTypes(u);
      if (types.empty()) continue;
      ++answered;
      EXPECT_EQ(types, (std::vector<int32_t>{6, 4})) << u - line[0];
    }
    EXPECT_EQ(answered, c.answering);
    EXPECT_TRUE(SuborderTypes(line[0]).empty()) << "the caller does not answer itself";
  }
}

TEST_F(UnitCallForHelpTest, BusyOrHoldingUnitsDoNotAnswer) {
  g_combat.search.callForHelpDepth = 1;
  std::vector<Unit*> line = Line(1);
  Unit* standing = Swordsman(1, 104, 100);
  Unit* worker = Placed(kWorker, 1, 100, 104);
  Unit* ready = Swordsman(1, 104, 104);
  UnitOrderPool::IssueIdle(worker);
  UnitOrderPool::IssueIdle(ready);
  UnitOrder* stand = UnitOrderPool::Take();
  stand->type = 1;
  stand->Init(standing, 0, 0, 0);
  standing->orderController.ReplaceOrders(stand);
  Unit* enemy = Swordsman(2, 97, 100);
  line[0]->CallForHelp(enemy, 0);
  EXPECT_TRUE(SuborderTypes(standing).empty());
  EXPECT_TRUE(SuborderTypes(worker).empty());
  EXPECT_FALSE(SuborderTypes(ready).empty());
  // Within the interval the unit does not call again.
  g_tick.pushes.clear();
  line[0]->CallForHelp(enemy, 0);
  EXPECT_TRUE(g_tick.pushes.empty());
}

TEST_F(UnitCombatTest, AUnitWithNobodyToFightBacksAwayFromItsAttacker) {
  Unit* w = Placed(kWorker, 1, 100, 100);
  w->footprintRadius = 2.0f;
  UnitOrderPool::IssueIdle(w);
  Unit* enemy = Swordsman(2, 97, 100);
  UnitCombatServices::Get().findFreeNear = [](const Z_Vector& c, float, float, int32_t, uint32_t, const Unit*,
                                              Z_Vector& out, const void*&, int32_t&) {
    out = c;
    return true;
  };
  w->BackAwayFrom(*enemy);
  const UnitOrder* o = w->orderController.GetFrontOrder();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->type, 4);
  EXPECT_EQ(o->noAutoEngage, 1);
  EXPECT_FLOAT_EQ(o->GetDataX(), 103.0f);
  EXPECT_FLOAT_EQ(o->GetDataY(), 100.0f);
}

// ---- holding ground ----

TEST_F(UnitCombatTest, AUnitHoldingItsGroundStrikesItsMeleeAttackerInPlaceWithinItsPresentDistance) {
  Unit* s = Swordsman(1, 100, 100);
  s->FacePoint(110, 100, false);
  Unit* attacker = Swordsman(2, 101.25f, 100);
  const uint32_t handle = static_cast<uint32_t>(attacker->GetHandle());
  UnitSuborderPool::PushHoldGround(s, 0, 0, 1, 0, 0);
  UnitSuborder* hold = s->orderController.GetFrontSuborder();
  ASSERT_EQ(hold->type, 1);
  // Not attacking it: an ordinary strike.
  hold->Run();
  ASSERT_EQ(SuborderTypes(s), (std::vector<int32_t>{12, 1}));
  s->orderController.RemoveSuborder(nullptr);
  // Attacking it in melee: struck back in place, no farther than it stands now,
  // so a retreating attacker is not followed.
  s->AddMeleeAttacker(handle);
  hold->Run();
  ASSERT_EQ(SuborderTypes(s), (std::vector<int32_t>{13, 1}));
  const UnitSuborder* strike = s->orderController.GetFrontSuborder();
  EXPECT_EQ(strike->GetDataUnitID(), handle);
  EXPECT_FLOAT_EQ(strike->GetDataMaxRadius(), 1.25f);
  EXPECT_EQ(strike->GetDataMinRadius(), s->GetMeleeMinRange());
  EXPECT_TRUE(Z_Vector::DistanceSquared(s->position, Z_Vector{100, 100, 0, 1}) == 0.0f);
}

}  // namespace
