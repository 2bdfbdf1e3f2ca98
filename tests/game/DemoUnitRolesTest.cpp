// What units read of the demo database through the game's installed
// services, in a small world of their own: a creature that keeps watch (a
// stag startles when any unit comes within its record's radius and runs off;
// a hawk, whose record keeps no watch, does not), the types' own healing, the
// thrall that a tearing weapon rips apart, the weapons' volleys, and the camera
// letting go of a unit that dies.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "database/Database.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "control/GameCamera.h"
#include "database/GameParameters.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_String.h"
#include "game/GameCombatServices.h"
#include "game/FogOfWar.h"
#include "game/GameDamageServices.h"
#include "platform/BaseFolder.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "tools/kit/KitDatabase.h"
#include "units/CreatureAreaSet.h"
#include "units/Unit.h"
#include "units/UnitCombatServices.h"
#include "units/UnitDamageServices.h"
#include "units/UnitManager.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderPool.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"
#include "units/UnitSuborder.h"
#include "units/UnitTickServices.h"

namespace fs = std::filesystem;

namespace demo_unit_roles {

constexpr int32_t kPeasant = 0, kThrall = 3, kStag = 8, kHawk = 9;
constexpr int32_t kFists = 0, kSword = 1;
constexpr int32_t kMoveToPosition = 4;

uint32_t g_now = 0;

class DemoUnitRoles : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/vorns-demo-unit-roles-XXXXXX";
    folder_ = mkdtemp(name);
    std::string error;
    ASSERT_TRUE(kit::WriteDemoDatabase(folder_, error)) << error;
    platform::SetBaseFolder(folder_ + "/");
    ASSERT_TRUE(LoadDatabase(Z_String(u"Database\\Vorns.qdb")));
    GameParameters::current = GetGameParametersRecord(0);
    UnitServices::Reset();
    UnitServices::Get().gameTime = [] { return g_now; };
    g_now = 5000;
    SynchronisedRandoms::Seed(7);
    ASSERT_TRUE(SpatialIndexes::SizeForMap(256.0f, 256.0f));
    ASSERT_TRUE(UnitManager::Init());
    UnitManager::LevelInit();
    ASSERT_TRUE(UnitOrderPool::Create());
    InstallGameCombatServices();
  }
  void TearDown() override {
    UnitManager::Shutdown();
    UnitOrderPool::Destroy();
    SpatialIndexes::FreeAll();
    UnitCombatServices::Reset();
    UnitOrderServices::Reset();
    UnitTickServices::Reset();
    UnitDamageServices::Reset();
    UnitServices::Reset();
    GameParameters::current = nullptr;
    ClearDatabase();
    platform::SetBaseFolder("");
    fs::remove_all(folder_);
  }
  static Unit* Create(int32_t type, int32_t owner, float x, float y) {
    Z_Matrix m;
    m.Identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    return UnitManager::CreateUnit(m, owner, type, 1.0f, UnitManager::kAnySlot, false, false);
  }
  // One tick of the creature's order step, on a tick its phase is due.
  static void Watch(Unit& creature) {
    creature.phase[0] = UnitManager::PhaseCounter(0);
    UnitOrder* o = creature.orderController.GetFrontOrder();
    ASSERT_NE(o, nullptr);
    o->Process();
  }
  std::string folder_;
};

// The demo's records: only the stag keeps watch, within 10.
TEST_F(DemoUnitRoles, TheDemoRecordsSayWhoKeepsWatchAndHowFar) {
  const UnitTickServices& t = UnitTickServices::Get();
  ASSERT_NE(t.innateGear, nullptr);
  struct Case {
    int32_t type;
    bool watches;
    float radius;
  } cases[] = {{kStag, true, 10.0f}, {kHawk, false, 0.0f}, {10, false, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const UnitTypeRecord* type = GetUnitTypeRecord(c.type);
    ASSERT_NE(type, nullptr);
    UnitTickServices::InnateGear g;
    ASSERT_TRUE(t.innateGear(type->innateGear, g));
    EXPECT_EQ(g.automaticUse, c.watches);
    EXPECT_EQ(g.radius, c.radius);
    EXPECT_FALSE(g.dieWhenHurt);
    Unit u;
    u.typeId = c.type;
    u.unitType = type;
    const UnitCombatServices::TypeValues v = UnitCombatServices::Type(u);
    EXPECT_EQ(v.innateAutoTarget, c.watches);
    EXPECT_EQ(v.innateRadius, c.radius);
  }
  UnitTickServices::InnateGear g;
  EXPECT_FALSE(t.innateGear(-1, g)) << "no innate gear";
  EXPECT_FALSE(t.innateGear(1000, g)) << "an index the table does not hold";
}

// A peasant walks up to a stag: at 10.5 the stag grazes on, at 10 (the edge
// counts) it runs off, away from the peasant, 10 to 15 further; a hawk lets
// anyone come close. Before the clock's first second nobody startles.
TEST_F(DemoUnitRoles, AStagRunsFromAUnitWithinItsRadius) {
  struct Case {
    int32_t creature;
    float distance;
    uint32_t now;
    int32_t flight;  // the suborder it runs off on; -1 none
  } cases[] = {
      {kStag, 10.5f, 5000, -1}, {kStag, 10.0f, 5000, kMoveToPosition}, {kStag, 3.0f, 999, -1},
      {kStag, 3.0f, 1000, kMoveToPosition}, {kHawk, 1.0f, 5000, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.creature) + " at " + std::to_string(c.distance) + " t " + std::to_string(c.now));
    g_now = c.now;
    Unit* creature = Create(c.creature, CreatureAreaSet::kCreatureOwner, 100.0f, 100.0f);
    Unit* peasant = Create(kPeasant, 0, 100.0f - c.distance, 100.0f);
    ASSERT_TRUE(creature && peasant);
    creature->orderController.DiscardSuborders();
    Watch(*creature);
    const UnitSuborder* s = creature->orderController.GetFrontSuborder();
    if (c.flight < 0) {
      EXPECT_TRUE(s == nullptr || s->type != kMoveToPosition) << "not startled";
    } else {
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->type, c.flight);
      EXPECT_EQ(s->run, 1) << "it runs";
      EXPECT_GE(s->GetDataX(), 109.99f);
      EXPECT_LE(s->GetDataX(), 115.01f);
    }
    EXPECT_FALSE(creature->IsDeadOrDying());
    UnitManager::DestroyUnit(creature);
    UnitManager::DestroyUnit(peasant);
  }
}

// Every demo type heals a hit point a second; a unit just below its maximum
// ends the tick exactly at it.
TEST_F(DemoUnitRoles, TheTypesHealThemselvesAHitPointASecond) {
  Unit* peasant = Create(kPeasant, 0, 50.0f, 50.0f);
  Unit* stag = Create(kStag, CreatureAreaSet::kCreatureOwner, 80.0f, 80.0f);
  ASSERT_TRUE(peasant && stag);
  EXPECT_EQ(peasant->GetRegenerationRate(), 1.0f);
  EXPECT_EQ(stag->GetRegenerationRate(), 1.0f);
  const float maximum = static_cast<float>(peasant->GetMaxHealthBase());
  peasant->health = maximum - 10.0f;
  peasant->RegenerationStep();
  EXPECT_FLOAT_EQ(peasant->health, maximum - 9.9f);
  peasant->health = maximum - 0.05f;
  peasant->RegenerationStep();
  EXPECT_EQ(peasant->health, maximum);
}

// A thrall struck 30 past death by the sword is torn apart at once (its slot
// freed) in the smoke of effect 3; fists leave a body, and so does a peasant
// (no gibbing type) under the sword; a lesser blow leaves a body too.
TEST_F(DemoUnitRoles, AThrallStruckFarPastDeathByTheSwordIsTornApart) {
  InstallGameDamageServices();
  static std::vector<int32_t> effects;
  UnitDamageServices::Get().playEffectAtPosition = [](int32_t effect, const Z_Vector&) { effects.push_back(effect); };
  struct Case {
    int32_t type, weapon;
    float damage;
    bool torn;
  } cases[] = {
      {kThrall, kSword, 200.0f, true}, {kThrall, kFists, 200.0f, false},
      {kPeasant, kSword, 200.0f, false}, {kThrall, kSword, 80.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " weapon " + std::to_string(c.weapon) + " " + std::to_string(c.damage));
    effects.clear();
    Unit* u = Create(c.type, 1, 60.0f, 60.0f);
    ASSERT_NE(u, nullptr);
    u->TakeDamage(nullptr, c.damage, 1000, c.weapon, true, false, true);
    EXPECT_EQ(u->IsFree(), c.torn);
    EXPECT_EQ(effects == std::vector<int32_t>{3}, c.torn);
    if (!c.torn) {
      EXPECT_TRUE(u->IsDeadOrDying());
      UnitManager::DestroyUnit(u);
    }
  }
}

// A detector of player 0 finds a hidden unit of player 1 within its sight
// range, the edge included; a unit that is no detector finds nothing.
TEST_F(DemoUnitRoles, ADetectorFindsHiddenEnemiesWithinItsSight) {
  struct Case {
    bool detector;
    float beyondSight;
    bool found;
  } cases[] = {{true, 0.0f, true}, {true, 0.5f, false}, {false, -5.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.detector) + " " + std::to_string(c.beyondSight));
    Unit* seeker = Create(kPeasant, 0, 100.0f, 100.0f);
    ASSERT_NE(seeker, nullptr);
    seeker->detectorOverride = c.detector ? 1 : 0;
    Unit* hidden = Create(kPeasant, 1, 100.0f + seeker->GetSightRange() + c.beyondSight, 100.0f);
    ASSERT_NE(hidden, nullptr);
    hidden->visible = 0;
    UnitManager::UpdateDetection();
    EXPECT_EQ(hidden->IsDetectedBy(0), c.found);
    EXPECT_FALSE(seeker->IsDetectedBy(1)) << "nobody hidden there";
    UnitManager::DestroyUnit(seeker);
    UnitManager::DestroyUnit(hidden);
  }
}

// A hidden unit the streak puts on the fog of war's reveal list is found by
// every player's detection pass, detector or not, and by nobody once it leaves
// the list.
TEST_F(DemoUnitRoles, TheRevealListShowsAHiddenUnitToEveryPlayerWhileItIsListed) {
  FogOfWar::Instance().LevelFree();
  Unit* hidden = Create(kPeasant, 1, 100.0f, 100.0f);
  Unit* watcher = Create(kPeasant, 0, 200.0f, 200.0f);
  ASSERT_NE(hidden, nullptr);
  ASSERT_NE(watcher, nullptr);
  hidden->visible = 0;
  const UnitTickServices& t = UnitTickServices::Get();
  ASSERT_NE(t.addToRevealList, nullptr);
  t.addToRevealList(*hidden);
  UnitManager::UpdateDetection();
  EXPECT_TRUE(hidden->IsDetectedBy(0));
  EXPECT_TRUE(hidden->IsDetectedBy(5));
  EXPECT_FALSE(watcher->IsDetectedBy(0));

  t.removeFromRevealList(*hidden);
  UnitManager::UpdateDetection();
  EXPECT_FALSE(hidden->IsDetectedBy(0));

  // A released unit takes itself off the list.
  t.addToRevealList(*hidden);
  hidden->streak.revealed = 1;
  UnitManager::DestroyUnit(hidden);
  EXPECT_EQ(FogOfWar::Instance().RevealedUnitCount(0), 0u);
  UnitManager::DestroyUnit(watcher);
}

// The unit type's looped sound (none in the demo) and the animation records:
// the demo's heal at the type's rate and never return to standing; a record
// that asks for it does, its hero column is read for heroes, and an id past
// the table or a factor that is not finite leaves the rate unscaled.
TEST_F(DemoUnitRoles, TheTypeAndAnimationRecordsGiveTheTickItsSoundStandAndHealing) {
  const UnitTickServices& t = UnitTickServices::Get();
  ASSERT_TRUE(t.loopedSoundId && t.animationReturnsToStand && t.animationRegenerationFactor);
  Unit* peasant = Create(kPeasant, 0, 100.0f, 100.0f);
  ASSERT_NE(peasant, nullptr);
  EXPECT_EQ(t.loopedSoundId(*peasant), -1);
  for (int32_t id : {0, 35, 99}) {
    EXPECT_FALSE(t.animationReturnsToStand(id)) << id;
    EXPECT_EQ(t.animationRegenerationFactor(id, false), 1.0f) << id;
  }
  auto* record = const_cast<Table57Record*>(GetTable57Record(40));
  ASSERT_NE(record, nullptr);
  record->returnsToStand = 1;
  record->speedFactor = 2.0f;
  record->secondSpeedFactor = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(t.animationReturnsToStand(40));
  EXPECT_EQ(t.animationRegenerationFactor(40, false), 2.0f);
  EXPECT_EQ(t.animationRegenerationFactor(40, true), 1.0f) << "not finite";
  EXPECT_FALSE(t.animationReturnsToStand(100000));
  EXPECT_EQ(t.animationRegenerationFactor(-1, true), 1.0f);
  record->secondSpeedFactor = 0.5f;
  EXPECT_EQ(t.animationRegenerationFactor(40, true), 0.5f) << "the hero column";
  auto* type = const_cast<UnitTypeRecord*>(peasant->unitType);
  type->loopedSound = 4;
  EXPECT_EQ(t.loopedSoundId(*peasant), 4);
  type->loopedSound = -1;
  UnitManager::DestroyUnit(peasant);
}

// A unit thrown through the air stops where its bounds touch a building's or
// an object's box: here one box, 10 wide and 10 high, at (150, 150). At its
// middle, at its foot and grazing its side the peasant touches it; beside it
// or above it not; a point that is not finite touches nothing.
TEST_F(DemoUnitRoles, AUnitsBoundsTouchABoxOnlyWhereItStands) {
  Unit* peasant = Create(kPeasant, 1, 20.0f, 20.0f);
  ASSERT_NE(peasant, nullptr);
  peasant->SetBaseExtent(Z_Vector{0.5f, 0.5f, 2.0f, 1.0f});
  const float width = std::fabs(peasant->GetScaledExtent().x);
  const float height = std::fabs(peasant->GetScaledExtent().z);
  ASSERT_GT(width, 0.0f);
  UnitCombatServices::Get().forEachCollisionBox = [](float minX, float minY, float maxX, float maxY,
                                                     bool (*visit)(const Z_OrientedBox&, uint32_t, void*),
                                                     void* user) {
    if (maxX < 145.0f || minX > 155.0f || maxY < 145.0f || minY > 155.0f) return;
    Z_OrientedBox box;
    box.centre = Z_Vector{150.0f, 150.0f, 5.0f, 1.0f};
    box.halfExtents = Z_Vector{5.0f, 5.0f, 5.0f, 0.0f};
    visit(box, 77, user);
  };
  const UnitOrderServices& o = UnitOrderServices::Get();
  ASSERT_NE(o.boundsHitObject, nullptr);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    Z_Vector at;
    bool hit;
  } cases[] = {
      {{150.0f, 150.0f, 1.0f, 1.0f}, true},
      {{155.0f + width * 0.5f, 150.0f, 0.0f, 1.0f}, true},
      {{150.0f, 150.0f, 10.0f - height * 0.5f, 1.0f}, true},
      {{155.0f + width + 0.5f, 150.0f, 0.0f, 1.0f}, false},
      {{150.0f, 150.0f, 10.5f, 1.0f}, false},
      {{nan, 150.0f, 0.0f, 1.0f}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(o.boundsHitObject(*peasant, c.at), c.hit) << c.at.x << " " << c.at.z;
}

// Every demo unit starts with one order: idle, or roaming for a creature
// (a type with innate gear).
TEST_F(DemoUnitRoles, UnitsStartIdleAndCreaturesRoam) {
  for (const auto& [type, order] : {std::pair{kPeasant, UnitOrder::kIdle}, std::pair{kThrall, UnitOrder::kIdle},
                                    std::pair{kStag, UnitOrder::kRoam}, std::pair{kHawk, UnitOrder::kRoam}}) {
    SCOPED_TRACE(type);
    Unit* u = Create(type, type == kStag || type == kHawk ? 9 : 1, 80.0f, 80.0f);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->orderController.Orders().Count(), 1u);
    EXPECT_EQ(u->orderController.GetFrontOrderType(), order);
    UnitManager::DestroyUnit(u);
  }
}

// The staff's volley takes up to two more enemies within 8 of the one before
// and of the first; the bow's takes none, nor does a weapon without a record.
TEST_F(DemoUnitRoles, TheStaffsVolleyTakesTwoMoreEnemiesWithinEight) {
  constexpr int32_t kBow = 2, kStaff = 3, kNoRecord = 99;
  const WeaponTypeRecord* staff = GetWeaponTypeRecord(kStaff);
  ASSERT_NE(staff, nullptr);
  EXPECT_EQ(staff->volleyExtraTargets, 2);
  EXPECT_EQ(staff->volleyRange, 8.0f);
  Unit* caster = Create(kPeasant, 1, 50.0f, 50.0f);
  Unit* first = Create(kPeasant, 2, 100.0f, 100.0f);
  Unit* second = Create(kPeasant, 2, 105.0f, 100.0f);  // 5 from the first
  Unit* third = Create(kPeasant, 2, 105.0f, 105.0f);   // 5 from the second, 7.1 from the first
  Create(kPeasant, 2, 101.0f, 106.0f);                 // within reach of both, but the count is spent
  ASSERT_NE(caster, nullptr);
  UnitOrderController& c = caster->orderController;
  struct Case {
    int32_t weapon;
    std::vector<const Unit*> targets;
  } cases[] = {{kStaff, {first, second, third}}, {kBow, {first}}, {kNoRecord, {first}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.weapon);
    c.ClearVolley();
    c.AimVolley(first, k.weapon);
    std::vector<const Unit*> got;
    for (uint32_t i = 0; i < c.VolleyTargetCount(); ++i) got.push_back(static_cast<const Unit*>(c.VolleyTarget(i)));
    EXPECT_EQ(got.size(), k.targets.size());
    for (size_t i = 0; i < got.size() && i < k.targets.size(); ++i) EXPECT_EQ(got[i], k.targets[i]);
  }
  c.ClearVolley();
}

// The camera lets go of the unit it follows when that unit dies or is torn
// apart; another unit's death leaves it following.
TEST_F(DemoUnitRoles, TheCameraLetsGoOfAFollowedUnitThatDies) {
  InstallGameDamageServices();
  UnitOrderServices::Get().deselect = [](Unit&) {};
  GameCamera& camera = GameCamera::Instance();
  // The game lets the camera follow any unit here.
  GameCamera::services.followPosition = [](uint32_t, Z_Vector& at) {
    at = Z_Vector{60.0f, 60.0f, 0.0f, 1.0f};
    return true;
  };
  enum How { kDies, kTorn, kOtherDies };
  for (How how : {kDies, kTorn, kOtherDies}) {
    SCOPED_TRACE(how);
    Unit* followed = Create(kThrall, 1, 60.0f, 60.0f);
    Unit* other = Create(kPeasant, 1, 70.0f, 60.0f);
    ASSERT_TRUE(followed && other);
    const uint32_t handle = followed->GetHandle();
    camera.FollowUnit(handle);
    if (how == kDies) followed->orderController.BeginDying();
    if (how == kTorn) followed->TakeDamage(nullptr, 200.0f, 1000, kSword, true, false, true);
    if (how == kOtherDies) other->orderController.BeginDying();
    EXPECT_EQ(camera.FollowedUnit(), how == kOtherDies ? handle : 0u);
    for (Unit* u : {followed, other})
      if (!u->IsFree()) UnitManager::DestroyUnit(u);
  }
  camera.Reset();
  EXPECT_EQ(camera.FollowedUnit(), 0u);
  GameCamera::services.followPosition = nullptr;
}

}  // namespace demo_unit_roles
