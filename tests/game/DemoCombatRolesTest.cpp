// The unit types' combat roles as the game reads them from the demo
// database: which types fight hand to hand (and so never shoot, and are held
// back from a crowded target), how many may attack a type so at once, and the
// archers of each side with their bows.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "database/Database.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_String.h"
#include "database/GameParameters.h"
#include "game/GameCombatServices.h"
#include "game/GameDamageServices.h"
#include "platform/BaseFolder.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitCombatServices.h"
#include "units/UnitDamageServices.h"
#include "units/UnitOrderServices.h"

namespace fs = std::filesystem;

namespace {

class DemoCombatRoles : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/vorns-combat-roles-XXXXXX";
    folder_ = mkdtemp(name);
    std::string error;
    ASSERT_TRUE(kit::WriteDemoDatabase(folder_, error)) << error;
    platform::SetBaseFolder(folder_ + "/");
    ASSERT_TRUE(LoadDatabase(Z_String(u"Database\\Vorns.qdb")));
    InstallGameCombatServices();
    GameParameters::current = GetGameParametersRecord(0);
  }
  void TearDown() override {
    UnitCombatServices::Reset();
    UnitDamageServices::Reset();
    UnitOrderServices::Reset();
    GameParameters::current = nullptr;
    ClearDatabase();
    platform::SetBaseFolder("");
    fs::remove_all(folder_);
  }
  // A unit of the type, owned by nobody (no players exist here).
  static void Make(Unit& u, int32_t type) {
    u.typeId = type;
    u.unitType = GetUnitTypeRecord(type);
    u.owner = -1;
  }
  std::string folder_;
};

TEST_F(DemoCombatRoles, EachTypeFightsAsItsRecordSays) {
  struct Case {
    int32_t type;
    const char* name;
    bool melee;
    uint32_t limit;
    bool shootsFromAfar;
  } cases[] = {
      {0, "peasant", true, 3, false},   {1, "knight", true, 3, false},   {2, "paladin", false, 5, true},
      {4, "raider", false, 3, true},    {6, "acolyte", true, 3, false},  {8, "stag", false, 3, false},
      {18, "archer", false, 3, true},   {19, "hunter", false, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit u;
    Make(u, c.type);
    ASSERT_NE(u.unitType, nullptr);
    const UnitCombatServices::TypeValues v = UnitCombatServices::Type(u);
    EXPECT_EQ(v.meleeType, c.melee);
    EXPECT_EQ(v.meleeAttackerLimit, c.limit);
    EXPECT_EQ(u.IsMeleeType(), c.melee);
    // Twenty away a type with a bow or staff that is not of the hand-to-hand
    // kind takes its missile weapon; the others keep to their melee weapon.
    u.ChooseWeaponByDistance(20.0f);
    EXPECT_EQ(u.missileMode == 1, c.shootsFromAfar);
  }
  for (int32_t archer : {18, 19}) {
    const UnitTypeRecord* t = GetUnitTypeRecord(archer);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->field1, archer == 18 ? 1 : 2) << "one archer per side";
    const WeaponTypeRecord* bow = GetWeaponTypeRecord(t->missileWeapon);
    ASSERT_NE(bow, nullptr);
    EXPECT_TRUE(bow->name.Equals(Z_String(u"Bow")));
  }
}

// A knight charging a raider: three knights there already fill the raider's
// melee places unless the knight is one of them; a fourth, then, is refused.
TEST_F(DemoCombatRoles, AKnightFindsNoPlaceAtARaiderThreeOthersAttack) {
  Unit knight, raider;
  Make(knight, 1);
  Make(raider, 4);
  const ObjectHandle others[] = {901, 902, 903};
  struct Case {
    int others;
    bool among;
    bool free;
  } cases[] = {{2, false, true}, {3, false, false}, {2, true, true}, {3, true, false}};
  for (const Case& c : cases) {
    raider.meleeAttackers.Clear();
    for (int i = 0; i < c.others; ++i) raider.AddMeleeAttacker(others[i]);
    if (c.among) raider.AddMeleeAttacker(knight.GetHandle());
    EXPECT_EQ(knight.IsMeleeSlotFree(raider), c.free) << c.others << " others, among them " << c.among;
  }
}

// What a hero's rise and a unit's wounds read of the demo database: each
// playing side's level-up effect and sound (none for the neutral side), and
// the badly-hurt percentage.
TEST_F(DemoCombatRoles, LevelUpsAndWoundsReadTheirRecords) {
  struct Case {
    int32_t type;
    int32_t effect, sound;
  } cases[] = {{2, 1, 0}, {5, 1, 0}, {8, 1, 0}};
  for (const Case& c : cases) {
    Unit u;
    Make(u, c.type);
    int32_t effect = -2, sound = -2;
    LevelUpFeedbackIds(u, effect, sound);
    EXPECT_EQ(effect, c.effect) << c.type;
    EXPECT_EQ(sound, c.sound) << c.type;
  }
  // A unit of no type, or of a type whose side has no record, shows nothing.
  Unit none;
  int32_t effect = -2, sound = -2;
  LevelUpFeedbackIds(none, effect, sound);
  EXPECT_EQ(effect, -1);
  EXPECT_EQ(sound, -1);
  EXPECT_FLOAT_EQ(BadlyHurtPercentage(), 25.0f);
  // Through the installed hooks: a knight below a quarter of its health is
  // badly hurt, above it is not.
  InstallGameDamageServices();
  ASSERT_NE(UnitDamageServices::Get().badlyHurtPercentage, nullptr);
  ASSERT_NE(UnitDamageServices::Get().levelUpFeedback, nullptr);
  Unit knight;
  Make(knight, 1);
  knight.health = 0.2f * float(knight.GetMaxHealth());
  EXPECT_TRUE(knight.IsBadlyHurt());
  knight.health = 0.3f * float(knight.GetMaxHealth());
  EXPECT_FALSE(knight.IsBadlyHurt());
}

// The dying and falling units' roles, through the installed hooks: the game
// parameters' corpse time, lying-in-wait radius and fall-damage factor (the
// controller's own defaults without parameters), and each type's corpse and
// death effect (a type without a record leaves a corpse and plays nothing).
TEST_F(DemoCombatRoles, TheDyingReadCorpseTimeAndDeathEffectFromTheirRecords) {
  const UnitOrderServices& o = UnitOrderServices::Get();
  ASSERT_NE(o.corpseSeconds, nullptr);
  ASSERT_NE(o.typeHasCorpse, nullptr);
  ASSERT_NE(o.typeDeathEffect, nullptr);
  EXPECT_EQ(o.corpseSeconds(), 30);
  EXPECT_FLOAT_EQ(o.lyingInWaitRadius(), 20.0f);
  EXPECT_FLOAT_EQ(o.fallDamageFactor(), 0.01f);
  auto& params = const_cast<GameParametersRecord&>(*GameParameters::current);
  params.corpseTime = 5;
  params.lyingInWaitRadius = 7.5f;
  params.fallDamageFactor = 0.5f;
  EXPECT_EQ(o.corpseSeconds(), 5);
  EXPECT_FLOAT_EQ(o.lyingInWaitRadius(), 7.5f);
  EXPECT_FLOAT_EQ(o.fallDamageFactor(), 0.5f);
  GameParameters::current = nullptr;
  EXPECT_EQ(o.corpseSeconds(), 30);
  EXPECT_FLOAT_EQ(o.lyingInWaitRadius(), 20.0f);
  EXPECT_FLOAT_EQ(o.fallDamageFactor(), 0.01f);

  EXPECT_TRUE(o.typeHasCorpse(1));
  EXPECT_EQ(o.typeDeathEffect(1), -1);
  auto& knight = const_cast<UnitTypeRecord&>(*GetUnitTypeRecord(1));
  knight.noCorpse = 1;
  knight.deathEffect = 7;
  EXPECT_FALSE(o.typeHasCorpse(1));
  EXPECT_EQ(o.typeDeathEffect(1), 7);
  for (int32_t missing : {10000, -1, 14}) {
    EXPECT_TRUE(o.typeHasCorpse(missing)) << missing;
    EXPECT_EQ(o.typeDeathEffect(missing), -1) << missing;
  }
}

// Whether units may strike a building is its type record's attackable value:
// every demo building type is, and a type set to zero is not, as the target
// searches and the attack orders see it through the installed building view.
TEST_F(DemoCombatRoles, ABuildingIsAttackableOnlyWhenItsTypeSaysSo) {
  for (int32_t t = 0; t < 64; ++t) {
    const BuildingTypeRecord* r = GetBuildingTypeRecord(t);
    if (r && !r->name.IsEmpty()) {
      EXPECT_NE(r->attackable, 0) << t;
    }
  }
  ASSERT_TRUE(BuildingManager::Create());
  Building* b = BuildingManager::CreateBuilding(0, 0, Z_Vector{10, 10, 0, 1}, Z_Quaternion(), true);
  ASSERT_NE(b, nullptr);
  const uint32_t handle = static_cast<uint32_t>(b->GetHandle());
  auto& type = const_cast<BuildingTypeRecord&>(*GetBuildingTypeRecord(0));
  const UnitCombatServices& c = UnitCombatServices::Get();
  ASSERT_NE(c.buildingView, nullptr);
  for (int32_t value : {1, 0, 7}) {
    type.attackable = value;
    CombatSiteView v;
    ASSERT_TRUE(c.buildingView(handle, v));
    EXPECT_EQ(v.attackable, value != 0) << value;
  }
  BuildingManager::Destroy();
}

// A burning building reaches the target searches as timed (which counts it
// twice as far); one whose fire is out, or never started, does not.
TEST_F(DemoCombatRoles, ABurningBuildingIsTimedInTheSearchView) {
  ASSERT_TRUE(BuildingManager::Create());
  Building* b = BuildingManager::CreateBuilding(0, 0, Z_Vector{10, 10, 0, 1}, Z_Quaternion(), true);
  ASSERT_NE(b, nullptr);
  auto& type = const_cast<BuildingTypeRecord&>(*GetBuildingTypeRecord(0));
  if (type.fireMax < 10.0f) type.fireMax = 10.0f;
  const uint32_t handle = static_cast<uint32_t>(b->GetHandle());
  const struct {
    float fire;
    bool timed;
  } cases[] = {{0.0f, false}, {0.5f, true}, {10.0f, true}, {0.0f, false}};
  for (const auto& c : cases) {
    b->SetFireValue(c.fire, -1);
    CombatSiteView v;
    ASSERT_TRUE(UnitCombatServices::Get().buildingView(handle, v));
    EXPECT_EQ(v.timed, c.timed) << c.fire;
  }
  BuildingManager::Destroy();
}

}  // namespace
