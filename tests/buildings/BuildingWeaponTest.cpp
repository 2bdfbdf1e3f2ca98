// Armed buildings: the weapon pool, target choice, turning, shot timing and
// the weapons a building takes and gives back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/BuildingWeapon.h"
#include "buildings/BuildingWeaponPool.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "database/GameParameters.h"
#include "effects/ProjectileManager.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "scene/HandleLookups.h"
#include "scene/SpatialIndexes.h"
#include "tests/buildings/BuildingFixture.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrderPool.h"
#include "units/UnitServices.h"
#include "units/UnitSuborder.h"
#include "units/UnitSuborderPool.h"

namespace {

// Building types: a turret tower (garrison of six), a fortress whose gun does
// not turn, a wall with nothing, and a keep with two guns.
constexpr int32_t kTower = 0, kFortress = 1, kWall = 2, kTwinKeep = 3;
// Ids in table 24, by the order of SetUp's loop; only the stag names an innate gear record.
constexpr int32_t kSoldier = 0, kStag = 1;
// Ids in table 120: SetUp adds the gun with turretFlag 1 first, then the one with 0.
constexpr int32_t kTurretGun = 0, kFixedGun = 1;
constexpr int32_t kArrow = 0;
// The arrow's values. Both guns fire the arrow, so this range band and damage hold for each of
// them.
constexpr float kMinRange = 2.0f, kMaxRange = 20.0f, kDamage = 15.0f;
// Players: 0 the towers' owner, 1 its enemy, 2 allied, 3 neutral, 9 nature.
constexpr int32_t kOwner = 0, kEnemy = 1, kAlly = 2, kNeutral = 3, kNature = 9;
// The usual place of the building under test, far enough inside the 256 by 256 map for everything
// set up around it.
constexpr float kX = 100.0f, kY = 100.0f;

// The one clock of these tests. Units and buildings both read it through their services, and it
// moves only when Run or a test advances it.
uint32_t g_time = 0;

// The qualified name calls SceneObject's own GetHandle, whatever a derived class declares under
// that name.
ObjectHandle H(const SceneObject* o) { return o->SceneObject::GetHandle(); }

// Runs the real managers and pools over a small database, with no models. Make and Spawn place
// buildings and units, Run advances the clock and ticks every active weapon, and Shots tells from
// the projectile manager's counter whether something was fired. Tests that need just one gun to
// act call its Update or ChooseTarget themselves.
class ArmedBuildings : public testing::Test {
 protected:
  void SetUp() override {
    kit::KitDatabase db;
    db.Add<19>();
    db.Add<31>();
    auto& arrow = db.Add<29>();
    arrow.name = u"Arrow";
    arrow.minRange = kMinRange;
    arrow.maxRange = kMaxRange;
    arrow.damage = kDamage;
    arrow.projectile = arrow.alternateProjectile = -1;
    arrow.damageOverTimeType = -1;
    // Table 120: the turret turns 10 degrees a second and fires 2, 3, 4, 5
    // and 6 shots a second by garrison; the fixed gun fires twice a second.
    for (int32_t turret : {1, 0}) {
      auto& gun = db.Add<120>();
      gun.weaponType = kArrow;
      gun.sourceBoneBit = 0x1000;
      gun.shotRates[0] = 2.0f;
      gun.shotRates[1] = 3.0f;
      gun.shotRates[2] = 4.0f;
      gun.shotRates[3] = 5.0f;
      gun.shotRates[4] = 6.0f;
      gun.turretFlag = turret;
      gun.turretBoneBit = 0x2000;
      gun.turnRate = 10.0f;
      gun.idleTurnRate = 0.0f;
    }
    for (int32_t t : {kTower, kFortress, kWall, kTwinKeep}) {
      auto& b = db.Add<25>();
      b.side = 1;
      b.baseMaxHitPoints = 1000;
      b.boundingRadius = 2.0f;
      b.upgradesTo = b.upgradedFrom = -1;
      buildfix::ClearEffectIds(b);
      // The fortress upgrades into the tower.
      if (t == kFortress) b.upgradesTo = kTower;
      // The guns sit in different slots on purpose: weapon0, weapon1, and for the keep weapon0
      // with weapon2, so a building must look at each slot and not stop at a gap.
      if (t == kTower) b.weapon0 = kTurretGun;
      if (t == kFortress) b.weapon1 = kFixedGun;
      if (t == kTwinKeep) b.weapon0 = b.weapon2 = kFixedGun;
      b.garrisonFlag = t == kTower ? 1 : 0;
      // One more than the tower can hold and still fire, so that the case of six inside can be
      // reached.
      b.garrisonCapacity = 6;
    }
    for (int32_t kind : {kSoldier, kStag}) {
      auto& u = db.Add<24>();
      u.maxHealth = 100;
      u.garrisonFlag = 1;
      u.specialSlotKind = -1;
      u.battleGear0 = u.battleGear1 = u.battleGear2 = u.battleGear3 = -1;
      // The stag is an ambient creature: it names its creature record.
      u.innateGear = kind == kStag ? 0 : -1;
    }
    // The records reach the game code as these bytes, so changes to db after this loop would have
    // no effect.
    for (int table : {19, 24, 25, 29, 31, 120}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size())) << table;
    }
    // Points at a record of the loaded database, so it has to follow the loop above, and TearDown
    // resets both pointers before it clears the database.
    GameParameters::current = GetGameParametersRecord(0);
    PlayerManager::parameters = GameParameters::current;
    for (int32_t p : {kOwner, kEnemy, kAlly, kNeutral, kNature}) PlayerManager::SetupPlayer(p, Z_String(u"P"), 1);
    // Each relation is set from both sides, as one call is made on one player only.
    PlayerManager::GetPlayer(kOwner)->SetAlliedWith(kAlly);
    PlayerManager::GetPlayer(kAlly)->SetAlliedWith(kOwner);
    PlayerManager::GetPlayer(kOwner)->SetNeutralWith(kNeutral);
    PlayerManager::GetPlayer(kNeutral)->SetNeutralWith(kOwner);
    g_time = 0;
    UnitServices::Get().gameTime = [] { return g_time; };
    BuildingServices::Installed().now = [] { return g_time; };
    // The index has to have its size before buildings and units are placed in it.
    ASSERT_TRUE(SpatialIndexes::SizeForMap(256.0f, 256.0f));
    ASSERT_TRUE(BuildingManager::Create());
    ASSERT_TRUE(UnitManager::Init());
    ASSERT_TRUE(UnitOrderPool::Create());
    ASSERT_TRUE(UnitSuborderPool::Create());
    ASSERT_TRUE(BuildingWeaponPool::Create());
    ProjectileManager::Services s;
    // Aims at the target's position, which lets a test read from a launch what was shot at. A
    // handle that no longer resolves gives false and leaves out untouched.
    s.aimPoint = [](ObjectHandle target, const Z_Vector&, Z_Vector& out) {
      const SceneObject* o = FindObjectByHandle(target);
      if (o) out = o->position;
      return o != nullptr;
    };
    ProjectileManager::SetServices(s);
  }
  // Buildings go while the weapon pool still exists, because they give their weapons back to it.
  // ResetLevel then collects those that a test took by hand, before the pool itself is destroyed.
  void TearDown() override {
    BuildingManager::Destroy();
    BuildingWeaponPool::ResetLevel();
    BuildingWeaponPool::Destroy();
    UnitManager::Shutdown();
    UnitSuborderPool::Destroy();
    UnitOrderPool::Destroy();
    SpatialIndexes::FreeAll();
    ProjectileManager::SetServices(ProjectileManager::Services{});
    UnitServices::Reset();
    BuildingServices::Clear();
    PlayerManager::DestroyPlayers();
    PlayerManager::parameters = nullptr;
    GameParameters::current = nullptr;
    Database::Instance().Clear();
  }

  // Creates a building at the given place, or returns null if the manager refuses. The footprint
  // is changed after creation, so the spatial index must be updated for searches to find the
  // building with its new extents.
  static Building* Make(int32_t type, int32_t owner = kOwner, float x = kX, float y = kY, bool complete = true) {
    Building* b = BuildingManager::CreateBuilding(type, owner, Z_Vector{x, y, 0.0f, 1.0f}, Z_Quaternion(), complete);
    if (b) {
      b->footprintHalfExtents = Z_Vector{2.0f, 2.0f, 2.0f, 1.0f};
      b->UpdateSpatialIndex();
    }
    return b;
  }
  // Puts a unit at the given place in whichever slot the manager picks; one test needs a certain
  // slot and calls CreateUnit itself.
  static Unit* Spawn(int32_t owner, float x, float y, int32_t type = kSoldier) {
    return UnitManager::CreateUnit(Z_Matrix(Z_Vector{x, y, 0, 1}), owner, type, 1.0f, UnitManager::kAnySlot, false,
                                   false);
  }
  // The building's first weapon, or null for a null or unarmed building.
  static BuildingWeapon* Gun(Building* b) { return b && b->Weapons().Head() ? b->Weapons().Head()->value : nullptr; }
  // Launch requests so far (the projectile manager counts every one).
  static uint64_t Shots() { return ProjectileManager::LaunchCount(); }
  // Ticks the weapons every step ms up to and including end; the times at
  // which a shot left.
  static std::vector<uint32_t> Run(uint32_t step, uint32_t end) {
    std::vector<uint32_t> shots;
    // The end is a point on the shared clock, not a duration: Run(100, 700) followed by Run(100,
    // 800) makes a single further tick. A step that would pass the end is not taken.
    while (g_time + step <= end) {
      g_time += step;
      const uint64_t before = Shots();
      BuildingWeaponPool::UpdateAll(g_time);
      // Only a change of the counter matters, so several shots in one tick give one entry.
      if (Shots() != before) shots.push_back(g_time);
    }
    return shots;
  }
  // A direction turned from (0, 1) by degrees, counter-clockwise.
  static Z_Vector Heading(float degrees) {
    // TurnedBy takes radians, hence the factor.
    return BuildingWeapon::TurnedBy(Z_Vector{0.0f, 1.0f, 0.0f, 0.0f}, degrees * BuildingWeapon::kDegreesToRadians);
  }
};

TEST_F(ArmedBuildings, TheShotRateFollowsTheGarrisonAndTheIntervalIsComputedSafely) {
  Building* tower = Make(kTower);
  BuildingWeapon* gun = Gun(tower);
  ASSERT_NE(gun, nullptr);
  // Indexed by the number of units inside. Zero to four select the five rates in turn, five keeps
  // the last one, and six stops the gun with rate 0.
  const float expected[] = {2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 6.0f, 0.0f};
  for (int32_t n = 0; n <= 6; ++n) {
    if (n > 0) {
      ASSERT_TRUE(tower->GarrisonUnit(Spawn(kOwner, 10.0f, 10.0f)));
    }
    EXPECT_EQ(gun->GetShotRate(), expected[n]) << n << " inside";
  }
  struct Case {
    float rate;
    bool fires;
    uint64_t ms;
  };
  // The interval is 1000 / rate with the fraction cut off, so rate 3 gives 333. A rate of
  // 1/16777216 gives 16777216000 ms, which needs more than 32 bits. Zero, negative, NaN and
  // infinite rates are refused, and so is 1e-30, whose 1e33 ms would not fit into 64 bits.
  for (const Case& c : {Case{2.0f, true, 500}, Case{3.0f, true, 333}, Case{0.5f, true, 2000},
                        Case{1.0f / 16777216.0f, true, 16777216000ull}, Case{0.0f, false, 0}, Case{-1.0f, false, 0},
                        Case{NAN, false, 0}, Case{INFINITY, false, 0}, Case{1.0e-30f, false, 0}}) {
    // Starts at a value that no case expects, so an interval left unwritten is noticed.
    uint64_t ms = 7;
    EXPECT_EQ(BuildingWeapon::ShotInterval(c.rate, ms), c.fires) << c.rate;
    if (c.fires) {
      EXPECT_EQ(ms, c.ms) << c.rate;
    }
  }
}

// The wait must be longer than the interval, not equal to it, and it is counted from the tick of
// the last shot. After 550 the tick at 1050 is exactly 500 ms later and stays silent, so the next
// shots leave at 1100 and 1650.
TEST_F(ArmedBuildings, RateTwoFiresOnlyAfterMoreThan500Ms) {
  Make(kFortress);
  Unit* target = Spawn(kEnemy, kX + 10.0f, kY);
  ASSERT_NE(target, nullptr);
  // Bound at 0: 500 ms later is not enough, 550 is.
  EXPECT_EQ(Run(50, 1700), (std::vector<uint32_t>{550, 1100, 1650}));
  // The newest launch is the last one in the list.
  const ProjectileLaunch& l = ProjectileManager::Launches().back();
  EXPECT_EQ(l.type, kArrow);
  EXPECT_EQ(l.player, kOwner);
  EXPECT_EQ(l.value1, kDamage);
  EXPECT_EQ(l.value2, 0.0f);
  EXPECT_EQ(l.value3, BuildingWeapon::kShotDurationMs);
  EXPECT_EQ(l.value4, 0);
  // Without a model there is no source bone: 5 above the building, and the
  // text names the type.
  EXPECT_EQ(l.source.x, kX);
  EXPECT_EQ(l.source.z, 5.0f);
  EXPECT_STREQ(BuildingWeapon::LastSourceWarning(), "Could not find projectile source joint for building type: 1");
}

TEST_F(ArmedBuildings, SixInsideStopTheGunAndUnfinishedOrUpgradingBuildingsNeverFire) {
  Building* tower = Make(kTower);
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(tower->GarrisonUnit(Spawn(kOwner, 10.0f, 10.0f)));
  Spawn(kEnemy, kX, kY - 10.0f);  // straight ahead of the turret
  EXPECT_TRUE(Run(100, 3000).empty());
  // With five left inside, the rate goes from 0 back to the last entry of the table, and the enemy
  // ahead is shot at.
  ASSERT_TRUE(tower->UngarrisonUnit(tower->GetGarrisonedUnitAt(0)));
  EXPECT_FALSE(Run(100, 4000).empty()) << "five inside: the fifth rate";

  const uint32_t created = g_time;
  Building* site = Make(kFortress, kOwner, kX + 50.0f, kY, false);
  ASSERT_EQ(site->GetState(), Building::kUnderConstruction);
  Spawn(kEnemy, kX + 50.0f, kY + 10.0f);
  BuildingWeapon* gun = Gun(site);
  ASSERT_NE(gun, nullptr);
  for (int i = 0; i < 20; ++i) {
    g_time += 100;
    // Only this gun is ticked; UpdateAll would let the tower above shoot as well.
    gun->Update(g_time);
    // The turn time follows the clock even though the gun may not fire. Turning depends on the
    // time since then, so waiting saves up no large first turn.
    EXPECT_EQ(gun->GetLastTurnTime(), g_time);
  }
  // Still the time at which the gun was bound, so no shot was fired in those two seconds.
  EXPECT_EQ(gun->GetLastShotTime(), created);
  EXPECT_EQ(gun->GetCurrentTarget(), object_handle::kNone);

  // Nor does one being upgraded (it already carries the new type and its gun).
  Building* upgrading = Make(kFortress, kOwner, kX - 50.0f, kY);
  Spawn(kEnemy, kX - 50.0f, kY - 10.0f);  // straight ahead of the turret
  // The fortress record names the tower as its upgrade. Starting the queue entry changes the type
  // at once, while the upgrade itself is still running.
  upgrading->Queue().Enqueue(3, kTower, 0, 0, 0);
  upgrading->Queue().StartNext(kOwner);
  ASSERT_TRUE(upgrading->IsUpgrading());
  ASSERT_EQ(upgrading->GetType(), kTower);
  gun = Gun(upgrading);
  ASSERT_NE(gun, nullptr);
  EXPECT_EQ(gun->GetRecordId(), kTurretGun);
  // The 20 ticks below cover 2000 ms, and an empty tower fires every 500. The enemy stands ahead
  // and in range, so only the running upgrade can hold the gun back.
  const uint32_t morphed = gun->GetLastShotTime();
  for (int i = 0; i < 20; ++i) {
    g_time += 100;
    gun->Update(g_time);
  }
  EXPECT_EQ(gun->GetLastShotTime(), morphed);
}

TEST_F(ArmedBuildings, TheRangeBandIncludesTheMaximumAndExcludesJustInsideTheMinimum) {
  Building* tower = Make(kTower);
  BuildingWeapon* gun = Gun(tower);
  struct Case {
    float distance;
    bool target;
  };
  // Distance runs from the building's position to the unit's, with no allowance for radius or
  // footprint: 20 and 2 are accepted, 20.01 and 1.99 are not.
  for (const Case& c : {Case{kMaxRange, true}, Case{kMaxRange + 0.01f, false}, Case{kMinRange, true},
                        Case{kMinRange - 0.01f, false}, Case{10.0f, true}}) {
    Unit* u = Spawn(kEnemy, kX + c.distance, kY);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(gun->CanTarget(u), c.target) << c.distance;
    // Each distance is tried with one unit on the map.
    UnitManager::DestroyUnit(u);
  }
}

TEST_F(ArmedBuildings, FourDegreesOffFiresAndSixDegreesOffTurnsFirst) {
  Building* tower = Make(kTower);
  BuildingWeapon* gun = Gun(tower);
  Unit* target = Spawn(kEnemy, kX, kY + 10.0f);  // due (0, 1)
  ASSERT_NE(target, nullptr);
  for (float off : {4.0f, 6.0f, -4.0f, -6.0f}) {
    // Asks about the angle alone: in the first round the clock and the last shot time are both 0,
    // yet 4 degrees off counts as ready.
    gun->RestoreState(Heading(off), Heading(off), object_handle::kNone, H(target), 0, g_time, g_time);
    EXPECT_EQ(gun->IsReadyToFire(), std::fabs(off) < 5.0f) << off;
    // One 50 ms tick turns 0.5 degrees: still more than 5 off at 6.
    const uint64_t before = Shots();
    // More than the 500 ms of an empty tower, so the interval is over and the angle alone decides
    // whether a shot leaves.
    g_time += 600;
    // The last shot stays at 0, while the last turn lies 50 ms back. Update may therefore turn by
    // 10 * 0.05 = 0.5 degrees: 6 becomes 5.5, still outside the limit of 5, and 4 becomes 3.5.
    gun->RestoreState(Heading(off), Heading(off), object_handle::kNone, H(target), 0, g_time - 50,
                      g_time - 50);
    gun->Update(g_time);
    EXPECT_EQ(Shots() != before, std::fabs(off) < 5.0f) << off;
    // The angle is signed and in radians; the target lies along heading 0, so this is what remains
    // to be turned.
    const float left = BuildingWeapon::PlanarAngle(gun->GetAim(), Heading(0.0f));
    EXPECT_NEAR(std::fabs(left) / BuildingWeapon::kDegreesToRadians, std::fabs(off) - 0.5f, 0.05f) << off;
    EXPECT_LT(std::fabs(left), std::fabs(off) * BuildingWeapon::kDegreesToRadians) << "turned toward it";
    EXPECT_EQ(gun->GetFacing(), gun->GetAim());
  }
}

TEST_F(ArmedBuildings, ATowerShootingABuildingTakesAnEnemyUnitOnTheNextTick) {
  Building* tower = Make(kFortress);
  Building* enemyWall = Make(kWall, kEnemy, kX + 12.0f, kY);
  BuildingWeapon* gun = Gun(tower);
  // Covers the first shot, at 600, which goes to the only target there is, the wall.
  Run(100, 700);
  ASSERT_EQ(gun->GetCurrentTarget(), H(enemyWall));
  ASSERT_EQ(ProjectileManager::Launches().back().target.x, kX + 12.0f);
  // The intruder is 18 away and the wall 12, so distance would favour the wall: a unit comes
  // before a building. The switch takes one tick and does not wait for the next shot.
  Unit* intruder = Spawn(kEnemy, kX - 18.0f, kY);
  Run(100, 800);
  EXPECT_EQ(gun->GetCurrentTarget(), H(intruder));
}

TEST_F(ArmedBuildings, OnlyVisibleEnemiesInTheWorldAreChosen) {
  Building* tower = Make(kFortress);
  BuildingWeapon* gun = Gun(tower);
  struct Case {
    const char* what;
    int32_t owner, type;
    std::function<void(Unit&)> prepare;
  };
  const std::vector<Case> cases = {
      {"enemy", kEnemy, kSoldier, [](Unit&) {}},
      {"neutral", kNeutral, kSoldier, [](Unit&) {}},
      {"allied", kAlly, kSoldier, [](Unit&) {}},
      {"nature", kNature, kSoldier, [](Unit&) {}},
      {"own", kOwner, kSoldier, [](Unit&) {}},
      {"ambient creature", kEnemy, kStag, [](Unit&) {}},
      {"hidden", kEnemy, kSoldier, [](Unit& u) { u.visible = 0; }},
      {"hidden but revealed", kEnemy, kSoldier,
       [](Unit& u) {
         u.visible = 0;
         u.RevealToPlayer(kOwner);
       }},
      {"in limbo", kEnemy, kSoldier, [](Unit& u) { UnitManager::SendUnitToLimbo(&u, 3); }},
      {"paused", kEnemy, kSoldier, [](Unit& u) { u.orderController.state = 5; }},
      {"lying in wait", kEnemy, kSoldier, [](Unit& u) { u.orderController.state = 10; }},
      {"dying", kEnemy, kSoldier, [](Unit& u) { u.orderController.state = 3; }},
  };
  for (const Case& c : cases) {
    // Every unit stands at the same 8 units, well within range, so only its owner, its type or
    // what prepare did to it can make the difference.
    Unit* u = Spawn(c.owner, kX + 8.0f, kY, c.type);
    ASSERT_NE(u, nullptr) << c.what;
    c.prepare(*u);
    // Chooses without a tick, so neither time nor shots play a part.
    gun->ChooseTarget();
    // The expectation hangs on the text of the case, so renaming one of these two entries means
    // changing it here too.
    const bool expected = std::strcmp(c.what, "enemy") == 0 || std::strcmp(c.what, "hidden but revealed") == 0;
    EXPECT_EQ(gun->GetCurrentTarget() == H(u), expected) << c.what;
    if (!expected) {
      EXPECT_EQ(gun->GetCurrentTarget(), object_handle::kNone) << c.what;
    }
    // A unit in limbo is brought back into the world before it is destroyed.
    if (UnitManager::IsInLimbo(u)) UnitManager::RestoreUnitFromLimbo(u);
    UnitManager::DestroyUnit(u);
  }
}

TEST_F(ArmedBuildings, AttackersOfThisBuildingOutscoreNearerUnits) {
  Building* tower = Make(kFortress);
  BuildingWeapon* gun = Gun(tower);
  // Adds the front suborder of a type aimed at the building.
  auto suborder = [&](Unit* u, int32_t type) {
    // Taken from the pool by hand; once pushed, the suborder is held by the unit's order
    // controller, and the test does not release it.
    UnitSuborder* s = UnitSuborderPool::Take();
    ASSERT_NE(s, nullptr);
    s->type = type;
    // The suborder counts because it names this very building.
    s->SetDataBuildingID(H(tower));
    u->orderController.PushSuborderFront(s);
  };
  // Near (5 away, 375 = R² - 25) against far (15 away, R² - 225) carrying
  // what it carries: R² more wins over the near one, and R² more still wins
  // over an R² bonus further out.
  struct Case {
    const char* what;
    std::function<void(Unit* nearUnit, Unit* farUnit)> prepare;
    bool farWins;
  };
  // With R² = 400 the near unit starts at 375 and the far one at 175. One bonus of 400 lifts the
  // far one to 575 and it wins. If both are engaging, the near one has 775, so striking must be
  // worth over 600 to beat it. In the last case the near unit has two bonuses against one and
  // stays ahead.
  const std::vector<Case> cases = {
      {"nothing", [](Unit*, Unit*) {}, false},
      {"attack order", [&](Unit*, Unit* f) { UnitOrderPool::IssueAttackBuildingOnObject(f, tower, 0, 0, 1, 0); },
       true},
      {"engaging (9)", [&](Unit*, Unit* f) { suborder(f, UnitSuborder::kEngageBuilding); }, true},
      {"walking to it (19)", [&](Unit*, Unit* f) { suborder(f, UnitSuborder::kMoveToBuilding); }, true},
      {"striking (10) against engaging (9)",
       [&](Unit* n, Unit* f) {
         suborder(n, UnitSuborder::kEngageBuilding);
         suborder(f, UnitSuborder::kStrikeBuilding);
       },
       true},
      {"engaging against attack order and engaging",
       [&](Unit* n, Unit* f) {
         UnitOrderPool::IssueAttackBuildingOnObject(n, tower, 0, 0, 1, 0);
         suborder(n, UnitSuborder::kEngageBuilding);
         suborder(f, UnitSuborder::kEngageBuilding);
       },
       false},
  };
  for (const Case& c : cases) {
    Unit* nearUnit = Spawn(kEnemy, kX + 5.0f, kY);
    Unit* farUnit = Spawn(kEnemy, kX, kY - 15.0f);
    ASSERT_TRUE(nearUnit && farUnit);
    c.prepare(nearUnit, farUnit);
    // Both units are in range in each case, so the scores alone decide.
    gun->ChooseTarget();
    EXPECT_EQ(gun->GetCurrentTarget(), H(c.farWins ? farUnit : nearUnit)) << c.what;
    UnitManager::DestroyUnit(nearUnit);
    UnitManager::DestroyUnit(farUnit);
  }
  // Equal scores: the first in slot order.
  Unit* a = Spawn(kEnemy, kX + 6.0f, kY);
  Unit* b = Spawn(kEnemy, kX - 6.0f, kY);
  gun->ChooseTarget();
  // Slots are compared through the handles because units were destroyed before, so the order of
  // spawning need not be the order of slots.
  EXPECT_EQ(gun->GetCurrentTarget(), H(object_handle::SlotOf(H(a)) < object_handle::SlotOf(H(b)) ? a : b));
}

TEST_F(ArmedBuildings, AmongBuildingsTheOneWhoseLikeGunShootsUsGoesFirst) {
  Building* fortress = Make(kFortress);
  Building* nearWall = Make(kWall, kEnemy, kX + 6.0f, kY);
  Building* farFortress = Make(kFortress, kEnemy, kX - 15.0f, kY);
  BuildingWeapon* gun = Gun(fortress);
  // As long as neither enemy building is shooting at us, the nearer one, 6 away against 15, is
  // taken.
  gun->ChooseTarget();
  EXPECT_EQ(gun->GetCurrentTarget(), H(nearWall));
  Gun(farFortress)->SetForcedTarget(fortress);
  // Forcing a target does not yet make it the current one; a tick does. One millisecond is too
  // short for a shot, so what counts here is that the gun has us as its target, not that it has
  // fired.
  Gun(farFortress)->Update(++g_time);
  ASSERT_EQ(Gun(farFortress)->GetCurrentTarget(), H(fortress));
  gun->ChooseTarget();
  EXPECT_EQ(gun->GetCurrentTarget(), H(farFortress));
}

TEST_F(ArmedBuildings, AForcedTargetHoldsWhileValidAndAStaleHandleIsNeverFollowed) {
  Building* tower = Make(kFortress);
  BuildingWeapon* gun = Gun(tower);
  Unit* nearer = Spawn(kEnemy, kX + 4.0f, kY);
  Unit* forced = Spawn(kEnemy, kX + 15.0f, kY);
  gun->SetForcedTarget(forced);
  // The nearer enemy is in range all the time, so each of these ticks has a chance to leave the
  // forced target for it.
  Run(100, 1000);
  EXPECT_EQ(gun->GetForcedTarget(), H(forced));
  EXPECT_EQ(gun->GetCurrentTarget(), H(forced)) << "not the nearer one";
  // A target out of range or of a friend is refused.
  Unit* far = Spawn(kEnemy, kX + 40.0f, kY);
  // At 40 units the target is beyond the range of 20. The refusal also drops the target forced
  // before, so the gun is left with none.
  gun->SetForcedTarget(far);
  EXPECT_EQ(gun->GetForcedTarget(), object_handle::kNone);
  gun->SetForcedTarget(nullptr);
  EXPECT_EQ(gun->GetForcedTarget(), object_handle::kNone);

  // The forced unit dies and another enemy takes its slot: the old handle
  // is dropped (the newcomer may be chosen afresh, by its own handle).
  gun->SetForcedTarget(forced);
  // One tick makes the forced unit the current target again, so the gun holds its handle when the
  // unit goes.
  Run(100, 1100);
  const uint32_t slot = object_handle::SlotOf(H(forced));
  // Has to be read before the unit is destroyed.
  const ObjectHandle old = H(forced);
  UnitManager::DestroyUnit(forced);
  // Leaves the newcomer as the only enemy in range; the other one stands 40 away.
  UnitManager::DestroyUnit(nearer);
  // Asks for the freed slot by number. The new handle shares the slot but differs as a whole,
  // which is how the gun can tell the two units apart.
  Unit* successor = UnitManager::CreateUnit(Z_Matrix(Z_Vector{kX + 15.0f, kY, 0, 1}), kEnemy, kSoldier, 1.0f,
                                            int32_t(slot), false, false);
  ASSERT_NE(successor, nullptr);
  ASSERT_EQ(object_handle::SlotOf(H(successor)), slot);
  ASSERT_NE(H(successor), old);
  Run(100, 1200);
  EXPECT_EQ(gun->GetForcedTarget(), object_handle::kNone);
  EXPECT_EQ(gun->GetCurrentTarget(), H(successor));
}

TEST_F(ArmedBuildings, FramesBetweenTicksChangeNeitherAimNorShotTimes) {
  // The same ticks with 1 and with 7 frames between them: the display turns,
  // the tick's state does not notice.
  struct Trace {
    std::vector<uint32_t> shots;
    std::vector<uint32_t> aimBits;
    Z_Vector display;
  };
  // Plays the same 120 ticks from a fresh start and records them. Buildings, units, weapon pool
  // and clock are all reset, so the two runs can differ only in the number of frames.
  auto play = [&](int frames) {
    BuildingManager::Destroy();
    UnitManager::Shutdown();
    BuildingWeaponPool::ResetLevel();
    EXPECT_TRUE(BuildingManager::Create());
    EXPECT_TRUE(UnitManager::Init());
    g_time = 0;
    Make(kTower);
    // The walker circles the tower from just off the turret's first aim,
    // slower than the turret turns: the turret keeps turning after it.
    auto around = [](int tick) {
      // The walker begins 0.1 rad, about 5.7 degrees, off the first aim, just outside the firing
      // limit of 5. It moves on by 0.004 rad a tick, while the turret can turn 0.5 degrees, about
      // 0.0087 rad, in the same 50 ms.
      const Z_Vector d = BuildingWeapon::TurnedBy(Z_Vector{0, -1, 0, 0}, 0.1f + 0.004f * float(tick));
      return Z_Vector{kX + 15.0f * d.x, kY + 15.0f * d.y, 0.0f, 1.0f};
    };
    Unit* walker = Spawn(kEnemy, around(0).x, around(0).y);
    Trace t;
    uint32_t frameTime = 0;
    for (int tick = 0; tick < 120; ++tick) {
      walker->position = around(tick);
      g_time += 50;
      const uint64_t before = Shots();
      BuildingWeaponPool::UpdateAll(g_time);
      if (Shots() != before) t.shots.push_back(g_time);
      // The tower is the only armed building, so the head of the active list is its gun.
      const BuildingWeapon* gun = BuildingWeaponPool::ActiveList().Head()->value;
      uint32_t bits[2];
      // Comparing the bits makes the check exact: even the smallest rounding difference between
      // the runs would show.
      std::memcpy(&bits[0], &gun->GetAim().x, 4);
      std::memcpy(&bits[1], &gun->GetAim().y, 4);
      t.aimBits.insert(t.aimBits.end(), bits, bits + 2);
      // The integer division gives one frame of 51 ms or seven of 8 ms, so a tick covers 51 or 56
      // ms of frame time. After 120 ticks the frame clocks stand at 6120 and 6720, which is why
      // the displays are compared only roughly below.
      for (int f = 0; f < frames; ++f) BuildingWeaponPool::FrameUpdate(frameTime += 50 / frames + 1);
      t.display = gun->GetDisplayFacing();
    }
    return t;
  };
  const Trace one = play(1);
  const Trace seven = play(7);
  // Two empty lists would be equal as well, so at least one shot is required.
  EXPECT_FALSE(one.shots.empty());
  EXPECT_EQ(one.shots, seven.shots);
  EXPECT_EQ(one.aimBits, seven.aimBits);
  EXPECT_NEAR(one.display.x, seven.display.x, 0.2f) << "both displays follow the same aim";
}

TEST_F(ArmedBuildings, BuildingsTakeOneWeaponPerIdAndGiveThemBack) {
  Building* keep = Make(kTwinKeep);
  // Both ids name the same gun record, yet each one gets a weapon of its own.
  EXPECT_EQ(keep->Weapons().Count(), 2u);
  EXPECT_TRUE(keep->IsArmed());
  EXPECT_FALSE(Make(kWall, kOwner, 20.0f, 20.0f)->IsArmed());
  EXPECT_EQ(BuildingWeaponPool::ActiveCount(), 2u);
  // A morph rebuilds them for the new type.
  ASSERT_TRUE(keep->Morph(kTower, kOwner, true));
  EXPECT_EQ(keep->Weapons().Count(), 1u);
  EXPECT_EQ(Gun(keep)->GetRecordId(), kTurretGun);
  EXPECT_EQ(BuildingWeaponPool::ActiveCount(), 1u);
  // Removing the building gives its weapon back without any further call.
  keep->Remove();
  EXPECT_EQ(BuildingWeaponPool::ActiveCount(), 0u);

  // With one weapon left in the pool a two-gun type gets one.
  std::vector<BuildingWeapon*> taken;
  // A wall has no weapons itself; it only serves as the owner that Take asks for.
  Building* holder = Make(kWall, kOwner, 30.0f, 30.0f);
  while (BuildingWeaponPool::FreeCount() > 1) taken.push_back(BuildingWeaponPool::Take(kFixedGun, holder));
  // The building is still created when the pool cannot arm it fully, and it takes the one weapon
  // that is left.
  Building* short1 = Make(kTwinKeep, kOwner, 60.0f, 60.0f);
  EXPECT_EQ(short1->Weapons().Count(), 1u);
  EXPECT_EQ(BuildingWeaponPool::Take(kFixedGun, holder), nullptr);
  // These were taken by hand, so they are given back by hand.
  for (BuildingWeapon* w : taken) BuildingWeaponPool::Release(w);
}

TEST_F(ArmedBuildings, ThePoolTakesBackByIndexAndSortsItsFreeListAtTheEnd) {
  Building* holder = Make(kWall);
  BuildingWeapon* a = BuildingWeaponPool::Take(kFixedGun, holder);
  BuildingWeapon* b = BuildingWeaponPool::Take(kFixedGun, holder);
  ASSERT_TRUE(a && b);
  // A fresh pool hands its weapons out by rising index, so a has 0 and b has 1.
  EXPECT_EQ(a->poolIndex, 0u);
  EXPECT_EQ(BuildingWeaponPool::Take(99, holder), nullptr) << "no such record";
  EXPECT_EQ(BuildingWeaponPool::Take(kFixedGun, nullptr), nullptr);
  for (int32_t bad : {-1, 1000, 0x7FFFFFFF}) {
    EXPECT_EQ(BuildingWeaponPool::FindActive(bad), nullptr) << bad;
    EXPECT_EQ(BuildingWeaponPool::TakeByIndex(bad), nullptr) << bad;
  }
  // FindActive finds only weapons in use: 1 is taken, while 2 is valid but still free and gives
  // null.
  EXPECT_EQ(BuildingWeaponPool::FindActive(1), b);
  EXPECT_EQ(BuildingWeaponPool::FindActive(2), nullptr);
  EXPECT_EQ(BuildingWeaponPool::TakeByIndex(1), nullptr) << "in use";
  BuildingWeaponPool::Release(a);
  BuildingWeaponPool::Release(a);  // twice changes nothing
  // If the second release had put the weapon into the free list again, this sum would be one too
  // high.
  EXPECT_EQ(BuildingWeaponPool::FreeList().Count() + BuildingWeaponPool::ActiveCount(), BuildingWeaponPool::kCount);
  // Also shows that the refused calls to Take above used up no weapon: 2 is still the next one.
  EXPECT_EQ(BuildingWeaponPool::FreeList().Head()->value->poolIndex, 2u) << "released weapons go to the tail";
  // Takes a certain weapon out of the middle of the free list, not the one at its head.
  BuildingWeapon* restored = BuildingWeaponPool::TakeByIndex(500);
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->poolIndex, 500u);
  EXPECT_EQ(BuildingWeaponPool::FindActive(500), restored);
  BuildingWeaponPool::ResetLevel();
  EXPECT_EQ(BuildingWeaponPool::ActiveCount(), 0u);
  uint32_t expected = 0;
  bool ordered = true;
  // Walks the list and expects 0, 1, 2 and so on. After the first mismatch the counter stops,
  // since && no longer evaluates its right side, so the count checked below is reached only by a
  // list that is complete and in order.
  for (auto* n = BuildingWeaponPool::FreeList().Head(); n; n = n->next) ordered = ordered && n->value->poolIndex == expected++;
  EXPECT_TRUE(ordered);
  EXPECT_EQ(expected, BuildingWeaponPool::kCount);
  EXPECT_EQ(holder->Weapons().Count(), 0u);
}

}  // namespace
