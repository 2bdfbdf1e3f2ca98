// Experience and levels of heroes. Ordinary units stay at level 1. Each level
// from 2 to 10 takes its health, damage and armour bonuses from the type's
// nine-entry tables; the thresholds grow by the type's nine increments.
#include <cstdint>

#include "database/DatabaseRecords.h"
#include "units/Unit.h"
#include "units/UnitDamageServices.h"

namespace {

// inc[1] is the first threshold the unit starts with; inc[2..9] follow it.
float Increment(const UnitTypeRecord& t, int32_t i) {
  if (i <= 1) return t.firstLevelThreshold;
  return t.levelThresholdIncrements[(i > 9 ? 9 : i) - 2];
}

// The tables' entry for a level of 2..10.
int32_t ExperienceEntry(int32_t level) { return (level < 2 ? 2 : (level > 10 ? 10 : level)) - 2; }

uint32_t HealthBonus(const UnitTypeRecord& t, int32_t level) {
  const int32_t v = t.levelHealthBonus[ExperienceEntry(level)];
  return v > 0 ? static_cast<uint32_t>(v) : 0u;
}

float DamageBonus(const UnitTypeRecord& t, int32_t level) { return t.levelDamageBonus[ExperienceEntry(level)]; }

float ExperienceFactor(const Unit& u) {
  const UnitDamageServices& d = UnitDamageServices::Get();
  return d.techniqueExperienceFactor ? d.techniqueExperienceFactor(u.owner, u) : 1.0f;
}

}  // namespace

int32_t Unit::GetMaxLevel() const {
  if (!unitType) return 2;
  const int32_t m = unitType->maxExperienceLevel;
  return m < 2 ? 2 : (m > kMaxLevel ? kMaxLevel : m);
}

void Unit::GainExperience(float amount) {
  if (!IsExperienceEnabled() || !MissionEarnsExperience() || !IsHero()) return;
  const int32_t max = GetMaxLevel();
  if (level >= max) return;
  experience = experience + amount * ExperienceFactor(*this);
  const float fraction = GetHealthFraction();
  // One level per gain, however many thresholds it passes.
  if (experience >= nextLevelExperience && level < max) {
    const UnitTypeRecord& t = *unitType;
    const int32_t from = level;
    const int32_t to = from + 1;
    if (to <= 9) {
      levelStartExperience = nextLevelExperience;
      nextLevelExperience = nextLevelExperience + Increment(t, to);
      if (to == max) experience = levelStartExperience + Increment(t, from);
    } else {
      experience = levelStartExperience + Increment(t, 9);
    }
    healthBonus = HealthBonus(t, to);
    damageBonus = DamageBonus(t, to);
    level = to;
    const UnitDamageServices& d = UnitDamageServices::Get();
    if (d.levelUpFeedback) d.levelUpFeedback(*this);
  }
  SetHealth(static_cast<float>(GetMaxHealth()) * fraction, true);
}

void Unit::SetLevel(int32_t newLevel) {
  if (!IsHero()) return;
  if (newLevel < 1 || newLevel > kMaxLevel) return;
  const float fraction = GetHealthFraction();
  level = newLevel;
  if (newLevel == 1) {
    healthBonus = 0;
    damageBonus = 0.0f;
  } else {
    healthBonus = HealthBonus(*unitType, newLevel);
    damageBonus = DamageBonus(*unitType, newLevel);
  }
  SetHealth(static_cast<float>(GetMaxHealth()) * fraction, true);
}

int32_t Unit::GetLevel() const { return IsHero() ? level : 0; }

float Unit::GetLevelProgress() const {
  if (!IsHero()) return 0.0f;
  if (level >= GetMaxLevel() || nextLevelExperience == levelStartExperience) return 1.0f;
  return (experience - levelStartExperience) / (nextLevelExperience - levelStartExperience);
}

float Unit::GetLevelArmourBonus() const {
  if (!unitType || level < 2) return 0.0f;
  return unitType->levelArmourBonus[ExperienceEntry(level)];
}
