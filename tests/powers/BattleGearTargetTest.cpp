/*
 * Checks how a battle gear instance judges units, buildings, objects and locations against the
 * target filter of its definition. A test starts from open filters, changes a few fields in each,
 * and adds one definition per filter before Start(). It then creates instances on an owner and
 * compares the answers of the validity calls with those expected. In the two table-driven tests
 * row i uses definition i, so the filters must be added in row order. Sight and objects are
 * answered by functions the tests install in a BattleGearWorld.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "tests/powers/BattleGearFixture.h"

namespace {

using namespace gearfix;
using FilterFn = void (*)(BattleGearTargetFilterRecord&);

class GearTargets : public GearTest {
 protected:
  void SetUp() override {
    GearTest::SetUp();
    db_.At<24>(kHero).missileWeapon = 0;  // a band of 2 to 8
  }
  // One definition per filter, definition i with filter i.
  void AddFilters(const std::vector<FilterFn>& tweaks) {
    for (FilterFn tweak : tweaks) {
      BattleGearTargetFilterRecord& f = AddOpenFilter(db_);
      if (tweak) tweak(f);
      // The filter just added is the last record of table 104, so its index is the count less one.
      // As nothing was added before, the first pass pairs definition 0 with filter 0, and a
      // filter's place in the list can serve as the definition index.
      AddDefinition(db_, -1, int32_t(db_.RecordCount(104)) - 1);
    }
  }
};

// The unit test's steps, each case with its own filter, owner and target.
struct UnitCase {
  const char* name;
  FilterFn filter;
  int32_t targetType, targetPlayer;
  float distance;
  void (*prepare)(Unit& target);
  bool want;
  int32_t ownerType = kSoldier;
  bool targetIsOwner = false;
};

void NoUnits(BattleGearTargetFilterRecord& f) { f.targetsUnits = 0; }
// The limit counts units of limitType held by the target's player. HeroForTarget gives that player
// one hero, which meets a limit of 1, so the soldier is refused.
void LimitOneHero(BattleGearTargetFilterRecord& f) {
  f.populationLimit = 1;
  f.limitType = kHero;
}
// The hero made for the row before is still in the world when this filter is tried, so the count
// is one of two. Hero targets further down the table would raise it, so this row must stay ahead
// of them.
void LimitTwoHeroes(BattleGearTargetFilterRecord& f) {
  f.populationLimit = 2;
  f.limitType = kHero;
}
void AllowsDead(BattleGearTargetFilterRecord& f) { f.allowsDead = 1; }
void NoEnemies(BattleGearTargetFilterRecord& f) { f.allowsEnemies = 0; }
void NoAllies(BattleGearTargetFilterRecord& f) { f.allowsAllies = 0; }
void NoNeutrals(BattleGearTargetFilterRecord& f) { f.allowsNeutrals = 0; }
void NoHidden(BattleGearTargetFilterRecord& f) { f.allowsHidden = 0; }
void AllowsHidden(BattleGearTargetFilterRecord& f) { f.allowsHidden = 1; }
void HalfHealthAtMost(BattleGearTargetFilterRecord& f) { f.maxHealth = 0.5f; }
void WithinTen(BattleGearTargetFilterRecord& f) {
  f.rangeKind = 4;
  f.minRange = 0.0f;
  f.maxRange = 10.0f;
}
void ExcludesSoldiers(BattleGearTargetFilterRecord& f) { f.excludedType1 = kSoldier; }
void NoNonHeroes(BattleGearTargetFilterRecord& f) { f.allowsNonHeroes = 0; }
void NoWorkers(BattleGearTargetFilterRecord& f) { f.allowsWorkers = 0; }
void NotTheOwner(BattleGearTargetFilterRecord& f) { f.allowsOwner = 0; }
// A listed type passes even where a flag would refuse it. The soldier is a non-worker and still
// valid, while the unlisted hero falls to allowsNonWorkers.
void AlwaysSoldiersOnly(BattleGearTargetFilterRecord& f) {
  f.alwaysValidType2 = kSoldier;
  f.allowsNonWorkers = 0;
}
// Listing a type also narrows the rest. With no flag changed, an unlisted soldier is refused
// although the open filter takes one, and a hero still passes.
void AlwaysWorkersElseHeroes(BattleGearTargetFilterRecord& f) { f.alwaysValidType0 = kWorker; }

void Kill(Unit& u) { u.SetHealth(0.0f); }
void Hide(Unit& u) { u.SetVisible(false); }
void HeroForTarget(Unit& u) {
  UnitManager::CreateUnit(UnitManagerTest::At(u.position.x, u.position.y + 1.0f), u.GetOwner(), kHero, 1.0f,
                          UnitManager::kAnySlot, true, false);
}

TEST_F(GearTargets, UnitStepsInOrder) {
  // The owners belong to player 0. The rows take player 1 as the enemy, 2 as an ally and 3 as
  // neutral.
  const UnitCase cases[] = {
      {"an enemy soldier", nullptr, kSoldier, 1, 5.0f, nullptr, true},
      {"a filter without units", NoUnits, kSoldier, 1, 5.0f, nullptr, false},
      {"population limit reached", LimitOneHero, kSoldier, 1, 5.0f, HeroForTarget, false},
      {"population limit not reached", LimitTwoHeroes, kSoldier, 1, 5.0f, nullptr, true},
      {"a dead unit", nullptr, kSoldier, 1, 5.0f, Kill, false},
      {"a dead unit, dead allowed", AllowsDead, kSoldier, 1, 5.0f, Kill, true},
      {"an ambient creature", nullptr, kCreature, 1, 5.0f, nullptr, false},
      {"an enemy, no enemies", NoEnemies, kSoldier, 1, 5.0f, nullptr, false},
      {"an ally, no allies", NoAllies, kSoldier, 2, 5.0f, nullptr, false},
      {"an own unit counts as allied", NoAllies, kSoldier, 0, 5.0f, nullptr, false},
      {"an ally, no enemies", NoEnemies, kSoldier, 2, 5.0f, nullptr, true},
      {"a neutral, no neutrals", NoNeutrals, kSoldier, 3, 5.0f, nullptr, false},
      {"a hidden unit", NoHidden, kSoldier, 1, 5.0f, Hide, false},
      {"a hidden unit, hidden allowed", AllowsHidden, kSoldier, 1, 5.0f, Hide, true},
      {"full health above the band", HalfHealthAtMost, kSoldier, 1, 5.0f, nullptr, false},
      {"in range", WithinTen, kSoldier, 1, 9.0f, nullptr, true},
      {"out of range", WithinTen, kSoldier, 1, 11.0f, nullptr, false},
      {"an excluded type", ExcludesSoldiers, kSoldier, 1, 5.0f, nullptr, false},
      {"a non-hero, no non-heroes", NoNonHeroes, kSoldier, 1, 5.0f, nullptr, false},
      {"a hero, no non-heroes", NoNonHeroes, kHero, 1, 5.0f, nullptr, true},
      {"a worker, no workers", NoWorkers, kWorker, 1, 5.0f, nullptr, false},
      {"the owner itself, not allowed", NotTheOwner, kSoldier, 0, 0.0f, nullptr, false, kSoldier, true},
      {"the owner itself", nullptr, kSoldier, 0, 0.0f, nullptr, true, kSoldier, true},
      {"an always-valid type", AlwaysSoldiersOnly, kSoldier, 1, 5.0f, nullptr, true},
      {"not always-valid, no non-workers", AlwaysSoldiersOnly, kHero, 1, 5.0f, nullptr, false},
      {"not always-valid, a non-worker", AlwaysWorkersElseHeroes, kSoldier, 1, 5.0f, nullptr, false},
      {"not always-valid, a hero", AlwaysWorkersElseHeroes, kHero, 1, 5.0f, nullptr, true},
  };
  std::vector<FilterFn> filters;
  for (const UnitCase& c : cases) filters.push_back(c.filter);
  AddFilters(filters);
  Start();
  int32_t i = 0;
  for (const UnitCase& c : cases) {
    // Units from earlier rows stay in the world, so each pair gets its own column, 15 apart. The
    // last row, i = 26, lands at x = 400.
    const float x = 10.0f + 15.0f * float(i);
    Unit* owner = MakeUnit(c.ownerType, 0, x, 100.0f);
    Unit* target = c.targetIsOwner ? owner : MakeUnit(c.targetType, c.targetPlayer, x, 100.0f + c.distance);
    ASSERT_TRUE(owner && target) << c.name;
    if (c.prepare) c.prepare(*target);
    BattleGearInstance* g = Create(i, owner);
    ASSERT_NE(g, nullptr) << c.name;
    EXPECT_EQ(g->IsValidUnitTarget(H(target), true), c.want) << c.name;
    ++i;
  }
}

// Range kinds against a target 5 away (and 1 and 25 away).
void Kind(BattleGearTargetFilterRecord& f, int32_t kind) { f.rangeKind = kind; }
// Kind 0 measures against sight, 1 against the owner's missile weapon, and 2 asks whether the
// owner's player sees the target. Kind 3 has no limit, 4 uses the filter's own minRange and
// maxRange, and 5 the weapon named in the filter. An unknown kind refuses.
TEST_F(GearTargets, RangeKinds) {
  struct Case {
    const char* name;
    FilterFn filter;
    int32_t ownerType;
    float distance;
    bool sees;
    bool want;
  };
  const Case cases[] = {
      {"0 within sight", [](BattleGearTargetFilterRecord& f) { Kind(f, 0); }, kSoldier, 15.0f, true, true},
      {"0 beyond sight", [](BattleGearTargetFilterRecord& f) { Kind(f, 0); }, kSoldier, 25.0f, true, false},
      {"1 in the missile band", [](BattleGearTargetFilterRecord& f) { Kind(f, 1); }, kHero, 5.0f, true, true},
      {"1 inside the band", [](BattleGearTargetFilterRecord& f) { Kind(f, 1); }, kHero, 1.0f, true, false},
      {"1 without a missile weapon", [](BattleGearTargetFilterRecord& f) { Kind(f, 1); }, kSoldier, 5.0f, true, false},
      {"2 seen", [](BattleGearTargetFilterRecord& f) { Kind(f, 2); }, kSoldier, 200.0f, true, true},
      {"2 in the fog", [](BattleGearTargetFilterRecord& f) { Kind(f, 2); }, kSoldier, 5.0f, false, false},
      {"3 anywhere", [](BattleGearTargetFilterRecord& f) { Kind(f, 3); }, kSoldier, 300.0f, false, true},
      {"4 in the band", WithinTen, kSoldier, 10.0f, true, true},
      {"5 in the weapon's band",
       [](BattleGearTargetFilterRecord& f) {
         // Weapon 0 has the band of 2 to 8, so 8 passes here and 1.5 fails in the next row. The
         // owner is a soldier without a missile weapon, which shows that the filter's weapon is
         // the one used.
         Kind(f, 5);
         f.weapon = 0;
       },
       kSoldier, 8.0f, true, true},
      {"5 short of it",
       [](BattleGearTargetFilterRecord& f) {
         Kind(f, 5);
         f.weapon = 0;
       },
       kSoldier, 1.5f, true, false},
      {"5 without a weapon", [](BattleGearTargetFilterRecord& f) { Kind(f, 5); }, kSoldier, 5.0f, true, false},
      {"5 a weapon outside the table",
       [](BattleGearTargetFilterRecord& f) {
         // At distance 0 a band of 0 to 0 would still match, so this row shows that an index
         // outside the table is refused outright.
         Kind(f, 5);
         f.weapon = 77;
       },
       kSoldier, 0.0f, true, false},
      {"an unknown kind", [](BattleGearTargetFilterRecord& f) { Kind(f, 6); }, kSoldier, 0.0f, true, false},
  };
  std::vector<FilterFn> filters;
  for (const Case& c : cases) filters.push_back(c.filter);
  AddFilters(filters);
  Start();
  // Static so that the lambda below can read it without a capture. The loop sets it before each
  // check.
  static bool sees = true;
  BattleGearWorld w;
  w.playerSees = [](int32_t player, const Z_Vector&) { return player == 0 && sees; };
  BattleGearWorld::Install(w);
  int32_t i = 0;
  for (const Case& c : cases) {
    const float x = 10.0f + 30.0f * float(i);
    Unit* owner = MakeUnit(c.ownerType, 0, x, 100.0f);
    Unit* target = MakeUnit(kSoldier, 1, x, 100.0f + c.distance);
    BattleGearInstance* g = Create(i, owner);
    sees = c.sees;
    EXPECT_EQ(g->IsValidUnitTarget(H(target), true), c.want) << c.name;
    // The same pair must pass once range is left out, which pins a refusal above on the range test
    // and not on another step of the filter.
    EXPECT_TRUE(g->IsValidUnitTarget(H(target), false)) << c.name << ": without range";
    ++i;
  }
}

TEST_F(GearTargets, BuildingsObjectsAndLocations) {
  AddFilters({
      [](BattleGearTargetFilterRecord& f) {  // 0
        f.targetsBuildings = 1;
        f.targetsObjects = 0;
      },
      [](BattleGearTargetFilterRecord& f) {                             // 1
        f.targetsBuildings = 1;
        f.allowsUnfinished = 1;
      },
      [](BattleGearTargetFilterRecord& f) {  // 2
        f.targetsBuildings = 1;
        f.allowsUnfinished = 1;
        // Types 2 and 1 go in the first and third slots, so type 1 is found only if the search
        // goes past the first. Type 0 matches neither and is refused.
        f.buildingType0 = 2;
        f.buildingType2 = 1;
      },
      [](BattleGearTargetFilterRecord& f) {  // 3: locations near a type-1 building of the owner
        f.targetsLocations = 1;
        f.nearbyRadius = 10;
        // This is the index of another filter in this list, the one that names building type 1.
        f.nearbyFilter = 4;
      },
      [](BattleGearTargetFilterRecord& f) { f.buildingType0 = 1; },   // 4
      [](BattleGearTargetFilterRecord& f) { f.targetsLocations = 1; },  // 5: no nearby test
      [](BattleGearTargetFilterRecord& f) {                             // 6: a nearby filter without a type
        f.targetsLocations = 1;
        f.nearbyRadius = 10;
        // Filter 7 has a null tweak and lists no building type, so the nearby test fails even with
        // the owner's building at the very point tested.
        f.nearbyFilter = 7;
      },
      nullptr,  // 7
      [](BattleGearTargetFilterRecord& f) {  // 8: objects, enemies only
        f.allowsAllies = f.allowsNeutrals = 0;
      },
  });
  Start();
  Unit* owner = MakeUnit(kSoldier, 0, 100.0f, 100.0f);
  Building* finished = MakeBuilding(1, 120.0f, 100.0f, 0, true);
  Building* unfinished = MakeBuilding(1, 140.0f, 100.0f, 1, false);
  Building* mine = MakeBuilding(0, 300.0f, 300.0f, 1, true);
  Building* theirs = MakeBuilding(1, 400.0f, 300.0f, 1, true);
  ASSERT_TRUE(finished && unfinished && mine && theirs);
  // Each call creates a new instance on the same owner, so the checks share no target.
  auto gear = [&](int32_t d) { return Create(d, owner); };
  EXPECT_TRUE(gear(0)->IsValidBuildingTarget(finished->GetHandle(), true));
  EXPECT_FALSE(gear(0)->IsValidBuildingTarget(unfinished->GetHandle(), true)) << "unfinished";
  EXPECT_TRUE(gear(1)->IsValidBuildingTarget(unfinished->GetHandle(), true));
  EXPECT_FALSE(gear(2)->IsValidBuildingTarget(finished->GetHandle(), true)) << "type 0 is not listed";
  EXPECT_TRUE(gear(2)->IsValidBuildingTarget(unfinished->GetHandle(), true)) << "type 1 is the third listed";
  EXPECT_FALSE(gear(7)->IsValidBuildingTarget(finished->GetHandle(), true)) << "a filter without buildings";
  EXPECT_FALSE(gear(0)->IsValidUnitTarget(finished->GetHandle(), true)) << "a building is no unit";

  // Locations: the nearby test looks for the owner's type-1 building in a
  // square of side 20 about the point.
  BattleGearInstance* near = gear(3);
  // The owner's building stands at 300, 300, so this point is 8 off on both axes. That is inside
  // the square, though the straight distance of about 11.3 is more than 10.
  EXPECT_TRUE(near->IsValidLocationTarget(Z_Vector{308.0f, 292.0f, 0.0f, 1.0f}, true));
  EXPECT_FALSE(near->IsValidLocationTarget(Z_Vector{340.0f, 300.0f, 0.0f, 1.0f}, true)) << "too far";
  EXPECT_FALSE(near->IsValidLocationTarget(Z_Vector{400.0f, 300.0f, 0.0f, 1.0f}, true)) << "another's building";
  EXPECT_TRUE(gear(5)->IsValidLocationTarget(Z_Vector{1.0f, 1.0f, 0.0f, 1.0f}, true));
  EXPECT_FALSE(gear(6)->IsValidLocationTarget(Z_Vector{300.0f, 300.0f, 0.0f, 1.0f}, true)) << "no building type";
  EXPECT_FALSE(gear(0)->IsValidLocationTarget(Z_Vector{1.0f, 1.0f, 0.0f, 1.0f}, true)) << "no locations";
  BattleGearInstance* located = gear(3);
  EXPECT_TRUE(located->SetTargetLocation(Z_Vector{300.0f, 300.0f, 0.0f, 1.0f}));
  EXPECT_EQ(located->GetTargetPosition().x, 300.0f);

  // Objects: through the world's view; a gone object fails.
  BattleGearWorld w;
  w.object = [](ObjectHandle h, BattleGearObjectView& out) {
    // This world knows two handles, and returning false for others is how an object is reported as
    // gone.
    if (h != 0x00400001u && h != 0x00400002u) return false;
    out.position = Z_Vector{105.0f, 100.0f, 0.0f, 1.0f};
    // The first object belongs to player 1, an enemy, and the second to player 2, an ally. Filter
    // 8 turns allies and neutrals off, so it takes the first and refuses the second.
    out.player = h == 0x00400001u ? 1 : 2;
    return true;
  };
  BattleGearWorld::Install(w);
  EXPECT_TRUE(gear(8)->IsValidObjectTarget(0x00400001u, true));
  EXPECT_FALSE(gear(8)->IsValidObjectTarget(0x00400002u, true)) << "an ally's object";
  EXPECT_FALSE(gear(8)->IsValidObjectTarget(0x00400003u, true)) << "gone";
  EXPECT_FALSE(gear(0)->IsValidObjectTarget(0x00400001u, true)) << "a filter without objects";
}

}  // namespace
