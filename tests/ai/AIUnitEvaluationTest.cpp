#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ai/warparty/AIUnitEvaluation.h"
#include "tests/ai/AIQueryFixture.h"

namespace {

using namespace aifix;
using E = AIUnitEvaluation;

// Players: 0 drills (technique 0); 1 holds the soldier's first level, 2 both
// levels; 3 the gear grant, 4 the grant and the later revocation; 5 holds
// the six places of power; 6 holds nothing; 7 the absent technique and the
// stray one.
class Evaluation : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    Research(0, {kDrill});
    Research(1, {kLevel1});
    Research(2, {kLevel1, kLevel2});
    Research(3, {kGrant});
    Research(4, {kGrant, kRevoke});
    Research(7, {kAbsent, kStray});
    for (int32_t type = 0; type < 6; ++type) {
      Building* carrier = MakeBuilding(kHut, 5, 50.0f + 5.0f * float(type), 50.0f);
      PlaceOfPower* place = PlaceOfPowerManager::CreateAtBuilding(type, carrier->GetHandle());
      ASSERT_NE(place, nullptr);
      place->owner = 5;
    }
  }
};

TEST_F(Evaluation, FiguresWithTechniquesGearAndPlacesOfPower) {
  struct Row {
    const char* what;
    std::function<float()> value;
    float expected;
  };
  const Row rows[] = {
      // Weapons: the gear's kind-0 weapon beats the technique's missile
      // override, which beats the type's own.
      {"gear bolt over override", [] { return float(E::GetMissileWeapon(kGearHero, 0)); }, float(kBolt)},
      {"override over own", [] { return float(E::GetMissileWeapon(kArcher, 0)); }, float(kLongBow)},
      {"own missile", [] { return float(E::GetMissileWeapon(kArcher, 6)); }, float(kBow)},
      {"melee type's weapon", [] { return float(E::GetWeapon(kSoldier, 0)); }, float(kSword)},
      {"missile type's weapon", [] { return float(E::GetWeapon(kGearHero, 6)); }, float(kBolt)},
      // A later technique takes away the gear an earlier one added.
      {"granted gear's axe", [] { return float(E::GetMeleeWeapon(kGearHero, 3)); }, float(kAxe)},
      {"revoked again", [] { return float(E::GetMeleeWeapon(kGearHero, 4)); }, float(kSword)},
      // Damage: weapon x gear factor x techniques x places.
      {"plain damage", [] { return E::GetDamage(kSoldier, 6); }, 10.0f},
      {"first level", [] { return E::GetDamage(kSoldier, 1); }, 20.0f},
      {"superseded first level", [] { return E::GetDamage(kSoldier, 2); }, 30.0f},
      {"drill", [] { return E::GetDamage(kSoldier, 0); }, 15.0f},
      {"gear damage factor", [] { return E::GetDamage(kGearHero, 6); }, 22.5f},
      {"melee places", [] { return E::GetDamage(kSoldier, 5); }, 30.0f},
      {"missile places", [] { return E::GetDamage(kArcher, 5); }, 17.5f},
      // Armour: the gear's value, else places + techniques + own.
      {"own armour", [] { return E::GetArmour(kSoldier, 6); }, 2.0f},
      {"drilled armour", [] { return E::GetArmour(kSoldier, 0); }, 4.0f},
      {"armour place", [] { return E::GetArmour(kSoldier, 5); }, 5.0f},
      {"gear armour", [] { return E::GetArmour(kGearHero, 0); }, 9.0f},
      // Health: own x techniques x every health effect x places.
      {"own health", [] { return E::GetHealth(kSoldier, 6); }, 150.0f},
      {"drilled health", [] { return E::GetHealth(kSoldier, 0); }, 180.0f},
      {"health place", [] { return E::GetHealth(kSoldier, 5); }, 225.0f},
      {"gear health", [] { return E::GetHealth(kGearHero, 6); }, 1500.0f},
      {"looping chain counted once", [] { return E::GetHealth(kCycleHero, 6); }, 600.0f},
      // Range: the missile weapon's maximum x techniques x places.
      {"own range", [] { return E::GetMissileRange(kArcher, 6); }, 24.0f},
      {"override range", [] { return E::GetMissileRange(kArcher, 0); }, 37.5f},
      {"range place", [] { return E::GetMissileRange(kArcher, 5); }, 48.0f},
      {"no missile weapon", [] { return E::GetMissileRange(kSoldier, 6); }, 0.0f},
      // The weapon's value 1 and flags.
      {"value 1", [] { return E::GetWeaponValue1(kSoldier, 6); }, 10.0f},
      {"sword flag 1", [] { return float(E::HasWeaponFlag1(kSoldier, 6)); }, 1.0f},
      {"bow flag 1", [] { return float(E::HasWeaponFlag1(kArcher, 6)); }, 0.0f},
      {"bow flag 2", [] { return float(E::HasWeaponFlag2(kArcher, 6)); }, 1.0f},
      // Flags: the type's, a technique's word A of 0, the gear's switch; word B.
      {"unit flag 1", [] { return float(E::TestUnitFlag(kFlagged, 6)); }, 1.0f},
      {"no unit flag", [] { return float(E::TestUnitFlag(kSoldier, 1)); }, 0.0f},
      {"gear switch", [] { return float(E::TestUnitFlag(kGearHero, 6)); }, 1.0f},
      {"word A of 0", [] { return float(E::TestUnitFlag(kSoldier, 7)); }, 0.0f},
      {"word B", [] { return float(E::TestTechniqueFlag(kSoldier, 2)); }, 1.0f},
      {"no word B", [] { return float(E::TestTechniqueFlag(kSoldier, 1)); }, 0.0f},
      {"type flag 2", [] { return float(E::HasUnitTypeFlag2(kArcher)); }, 1.0f},
      {"no type flag 2", [] { return float(E::HasUnitTypeFlag2(kSoldier)); }, 0.0f},
      // Out of range and missing records give nothing.
      {"weapon without record", [] { return E::GetDamage(kBadWeapons, 6); }, 0.0f},
      {"its value 1", [] { return E::GetWeaponValue1(kBadWeapons, 6); }, 0.0f},
      {"its range", [] { return E::GetMissileRange(kBadWeapons, 6); }, 0.0f},
      {"type 85", [] { return E::GetHealth(85, 6); }, 0.0f},
      {"type -1", [] { return float(E::GetWeapon(-1, 6)); }, -1.0f},
      {"absent type", [] { return E::GetDamage(20, 6); }, 0.0f},
      {"player 10", [] { return E::GetDamage(kSoldier, 10); }, 0.0f},
      {"player -1", [] { return float(E::GetMeleeWeapon(kSoldier, -1)); }, -1.0f},
      {"flag 2 of type 85", [] { return float(E::HasUnitTypeFlag2(85)); }, 0.0f},
  };
  for (const Row& r : rows) EXPECT_FLOAT_EQ(r.value(), r.expected) << r.what;
}

TEST_F(Evaluation, AStrayTechniqueCountsButItsNextLevelAndGearAreOutsideTheTables) {
  // Technique 6 names next level 75 and gear type 99: neither exists, so it
  // is not replaced, adds no gear, and its word A of 0 raises the flag of the
  // type it applies to. The absent technique 5 counts for nothing.
  EXPECT_TRUE(E::TestUnitFlag(kHealer, 7));
  EXPECT_FALSE(E::TestUnitFlag(kHealer, 6));
  EXPECT_FLOAT_EQ(E::GetHealth(kHealer, 7), 150.0f);
  EXPECT_EQ(E::GetMeleeWeapon(kHealer, 7), kSword);
  EXPECT_FALSE(E::TestUnitFlag(kSoldier, 7));
}

}  // namespace
