/*
 * Raises heroes through GainExperience and SetLevel and reads back their level, bonuses,
 * experience band and progress. A gain adds experience and lifts the level by at most one; the new
 * level then decides the bonuses and the band from levelStartExperience to nextLevelExperience.
 * SetLevel changes the level and bonuses but leaves the experience and its band as they were. The
 * two experience switches are static and so shared between units, which is why the test that turns
 * them off turns them on again.
 */
#include "tests/units/UnitDamageFixture.h"

using namespace dmgfix;

namespace {

// The fixture's heroes: thresholds 100, +100, +200, +300, ...; level L gives
// 10 x L health, L damage and L / 2 armour; the hero type tops out at 5.
using UnitExperienceTest = UnitDamageTest;

TEST_F(UnitExperienceTest, OneLevelPerGainEvenAcrossTwoThresholds) {
  Unit* hero = Create(kHero, 1);
  hero->GainExperience(250.0f);
  EXPECT_EQ(hero->GetLevel(), 2);
  EXPECT_EQ(hero->levelStartExperience, 100.0f);
  EXPECT_EQ(hero->nextLevelExperience, 200.0f);
  EXPECT_EQ(hero->healthBonus, 20u);
  EXPECT_EQ(hero->damageBonus, 2.0f);
  // The surplus is kept: 250 + 1 = 251 lies past 200, so this tiny gain brings level 3. Its band
  // runs from 200 to 400, and progress is (251 - 200) / (400 - 200).
  hero->GainExperience(1.0f);
  EXPECT_EQ(hero->GetLevel(), 3);
  EXPECT_EQ(hero->nextLevelExperience, 400.0f);
  EXPECT_FLOAT_EQ(hero->GetLevelProgress(), 51.0f / 200.0f);
}

TEST_F(UnitExperienceTest, NothingIsGainedWithTheSwitchOffInACompletedMissionOrByOrdinaryUnits) {
  Unit* hero = Create(kHero, 1);
  Unit::SetExperienceEnabled(false);
  hero->GainExperience(500.0f);
  // Back on before the mission switch is tried, so the second refusal can come from the mission
  // alone.
  Unit::SetExperienceEnabled(true);
  Unit::SetMissionEarnsExperience(false);
  hero->GainExperience(500.0f);
  EXPECT_EQ(hero->experience, 0.0f);
  EXPECT_EQ(hero->GetLevel(), 1);
  Unit::SetMissionEarnsExperience(true);
  Unit* soldier = Create(kSoldier, 1);
  soldier->GainExperience(500.0f);
  EXPECT_EQ(soldier->experience, 0.0f);
  EXPECT_EQ(soldier->GetLevel(), 0);
  EXPECT_EQ(soldier->GetLevelProgress(), 0.0f);
}

TEST_F(UnitExperienceTest, AtTheMaximumLevelProgressIsFullAndNothingMoreIsGained) {
  Unit* hero = Create(kHero, 1);
  // Four calls for four levels, because even a gain of 10000 lifts the hero by one.
  for (int i = 0; i < 4; ++i) hero->GainExperience(10000.0f);
  EXPECT_EQ(hero->GetLevel(), 5);
  // Reaching the top sets the experience a level's increment past its start.
  EXPECT_EQ(hero->levelStartExperience, 700.0f);
  EXPECT_EQ(hero->experience, 1000.0f);
  EXPECT_EQ(hero->GetLevelProgress(), 1.0f);
  hero->GainExperience(10000.0f);
  EXPECT_EQ(hero->experience, 1000.0f);
  EXPECT_EQ(hero->GetLevel(), 5);
}

TEST_F(UnitExperienceTest, ALevelKeepsTheHealthFraction) {
  Unit* hero = Create(kHero, 1);
  hero->health = 100.0f;  // half of 200
  hero->GainExperience(100.0f);
  EXPECT_EQ(hero->GetMaxHealth(), 220);
  EXPECT_FLOAT_EQ(hero->health, 110.0f);
}

TEST_F(UnitExperienceTest, SetLevelGivesBonusesButKeepsExperienceAndThresholds) {
  Unit* hero = Create(kHero, 1);
  hero->GainExperience(150.0f);
  ASSERT_EQ(hero->GetLevel(), 2);
  // The band of 100 to 200 stays that of level 2, while the bonuses are those of level 5.
  hero->SetLevel(5);
  EXPECT_EQ(hero->GetLevel(), 5);
  EXPECT_EQ(hero->healthBonus, 50u);
  EXPECT_EQ(hero->damageBonus, 5.0f);
  EXPECT_EQ(hero->GetLevelArmourBonus(), 2.5f);
  EXPECT_EQ(hero->GetArmor(), 2.5f);
  EXPECT_EQ(hero->experience, 150.0f);
  EXPECT_EQ(hero->levelStartExperience, 100.0f);
  EXPECT_EQ(hero->nextLevelExperience, 200.0f);
  EXPECT_FLOAT_EQ(hero->GetHealthFraction(), 1.0f);
  for (int32_t bad : {0, 11, -3}) {
    hero->SetLevel(bad);
    EXPECT_EQ(hero->GetLevel(), 5) << bad;
  }
  // Level 1 carries no bonus at all, not 10 health.
  hero->SetLevel(1);
  EXPECT_EQ(hero->healthBonus, 0u);
  EXPECT_EQ(hero->GetLevelArmourBonus(), 0.0f);
}

// A database maximum above 10 would carry the level past the nine-entry
// tables: it is held to 10 (and one below 2 to 2).
TEST_F(UnitExperienceTest, AMaximumLevelOutsideTwoToTenIsHeldToIt) {
  Unit* hero = Create(kWildHero, 1);
  EXPECT_EQ(hero->GetMaxLevel(), 10);
  for (int i = 0; i < 12; ++i) hero->GainExperience(100000.0f);
  EXPECT_EQ(hero->GetLevel(), 10);
  EXPECT_EQ(hero->healthBonus, 100u);
  EXPECT_EQ(hero->GetLevelArmourBonus(), 5.0f);
  EXPECT_EQ(hero->GetLevelProgress(), 1.0f);
  EXPECT_EQ(Create(kSoldier, 1)->GetMaxLevel(), 2) << "a maximum of 0 reads 2";
}

}  // namespace
