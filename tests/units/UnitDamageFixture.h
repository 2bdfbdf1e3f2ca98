/*
 * Builds a small game database of invented units, weapons and effects, and replaces the service
 * callbacks with recorders that write into one global log. The gtest fixture ties the two
 * together. SetUp loads the tables, installs the recorders, seeds the generators and starts the
 * unit manager before a test runs; TearDown takes it all down again. Tests create units, hurt
 * them, and compare the log, the units' fields and the random draw counts with what they expect.
 */
#pragma once
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Matrix.h"
#include "scene/SynchronisedRandoms.h"
#include "tools/kit/KitDatabase.h"
#include "units/DamageModifierTable.h"
#include "units/Unit.h"
#include "units/UnitDamageServices.h"
#include "units/UnitManager.h"
#include "units/UnitManagerServices.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"

// The damage fixture's database: unit types, weapons, damage-over-time
// records and damage modifiers made with the content kit.
namespace dmgfix {

// The values double as record numbers, because BuildDatabase adds one table 24 record per value in
// this order. Tests pass them straight to Create.
enum Type : int32_t { kSoldier, kArmoured, kHero, kGibber, kCreature, kShy, kWildHero, kSteady, kTypeCount };
// kDotChain to kDotEndless must stay together and in the order of Dot, since a weapon finds its
// record by subtracting kDotChain: kDotParallel is 8, and 8 - 5 = 3, which is kParallel.
enum Weapon : int32_t {
  kPlain, kGibWeapon, kStunWeapon, kKnockWeapon, kScaledWeapon,
  kDotChain, kDotReplace, kDotKeep, kDotParallel, kDotDecay, kDotZero, kDotEndless, kDotMissing,
  kWeaponCount
};
enum Dot : int32_t { kChain, kReplace, kKeep, kParallel, kDecay, kZero, kEndlessChain };
constexpr int32_t kGibEffect = 77;
constexpr int32_t kHitEffect = 55;

// What the services heard, in order.
struct Heard {
  // Tests match whole strings, so changing a recorder's wording breaks them.
  std::vector<std::string> calls;
  int32_t population[4] = {};
  float power[4] = {};
  // Milliseconds. The clock stands still until a test moves it.
  uint32_t now = 1000;
  int32_t local = 0;
};
// The recorder lambdas capture nothing, so their state has to live in a global.
inline Heard g_heard;

// %g drops trailing zeros, so 121.0f is logged as "121".
inline std::string Str(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", double(v));
  return text;
}

// Records are referred to by their position, so the order of the Add calls within a table matters.
inline void BuildDatabase(kit::KitDatabase& kdb) {
  for (int32_t t = 0; t < kTypeCount; ++t) {
    auto& r = kdb.Add<24>();
    r.maxHealth = t == kHero || t == kWildHero ? 200 : 100;
    r.sightRange = 20.0f;
    r.turnRate = 10;
    // Against 15 armour a hit of 40 over a full second deals 25, and one of 10 falls to the floor
    // of 1.
    r.armour = t == kArmoured ? 15.0f : 0.0f;
    // 0 is the single table 27 record added below; -1 means no gear.
    r.innateGear = t == kCreature || t == kShy ? 0 : -1;
    r.meleeWeapon = r.missileWeapon = -1;
    r.baseValue = -1;
    r.revealBitA1 = r.revealBitA2 = r.revealBitB1 = r.revealBitB2 = -1;
    r.battleGear0 = r.battleGear1 = r.battleGear2 = r.battleGear3 = -1;
    r.heroFlag = t == kHero || t == kWildHero ? 1 : 0;
    r.populationCost = 1;  // population cost
    r.experienceFactor = 1.0f;
    r.armedBuildingMultiplier = 1.0f;
    r.hitEffect = kHitEffect;
    r.gibFlag = t == kGibber ? 1 : 0;
    r.knockBackImmune = t == kSteady ? 1 : 0;
    r.gibEffect = kGibEffect;
    // Heroes: thresholds 100, then +100, +200, ...; level L gives 10 x L
    // health, L damage and L / 2 armour.
    r.firstLevelThreshold = 100.0f;
    // The wild hero's cap of 40 lies far beyond the levels the bonus arrays below are filled for.
    r.maxExperienceLevel = t == kHero ? 5 : (t == kWildHero ? 40 : 0);
    for (int i = 0; i < 8; ++i) r.levelThresholdIncrements[i] = 100.0f * float(i + 1);
    // Entry i belongs to level i + 2, so entry 0 gives level 2 its 20 health, 2 damage and 1
    // armour, and entry 8 is level 10.
    for (int i = 0; i < 9; ++i) {
      r.levelHealthBonus[i] = 10 * (i + 2);
      r.levelDamageBonus[i] = float(i + 2);
      r.levelArmourBonus[i] = float(i + 2) * 0.5f;
    }
  }
  kdb.Add<27>();  // the creatures' innate gear

  for (int32_t w = 0; w < kWeaponCount; ++w) {
    auto& r = kdb.Add<29>();
    r.damage = 10.0f;
    r.damageOverTimeType = -1;
    r.weaponKind = 2;
    r.experienceFactor = 1.0f;
    r.powerFactor = 1.0f;
    r.mayGib = w == kGibWeapon ? 1 : 0;
    // The fraction matters: the stun test expects 2000 ms, not 2700.
    if (w == kStunWeapon) r.stunSeconds = 2.7f;
    if (w == kKnockWeapon) {
      r.knockBack = 1;
      r.knockBackForce = 10;
      r.knockBackForceSpread = 4;
      r.knockBackAngle = 80.0f;
      r.knockBackAngleSpread = 30.0f;
    }
    if (w == kScaledWeapon) r.weaponKind = 1;
    if (w >= kDotChain && w <= kDotEndless) r.damageOverTimeType = w - kDotChain;
    // Only seven damage-over-time records exist, so 40 points at none, and a hit must add no
    // entry.
    if (w == kDotMissing) r.damageOverTimeType = 40;
  }
  // Damage over time: rate, duration, stacking mode, experience and power
  // factors, decaying flag.
  auto dot = [&](float rate, int32_t duration, int32_t mode, int32_t decaying) {
    auto& r = kdb.Add<123>();
    r.value1 = DatabaseValue::FromFloat(rate);
    r.value2 = DatabaseValue::FromInt(duration);
    r.value3 = DatabaseValue::FromInt(mode);
    r.value4 = DatabaseValue::FromFloat(1.0f);
    r.value5 = DatabaseValue::FromFloat(2.0f);
    r.value6 = DatabaseValue::FromInt(decaying);
  };
  // The call order gives the record numbers in Dot. Mode 1 queues a new entry behind the last, 2
  // replaces the old one, 3 keeps the old one, and 0 runs them side by side.
  dot(10.0f, 2000, 1, 0);
  dot(10.0f, 2000, 2, 0);
  dot(10.0f, 2000, 3, 0);
  dot(10.0f, 2000, 0, 0);
  dot(10.0f, 2000, 0, 1);
  // Decay is the rate spread over the duration, so a duration of 0 checks that nothing is divided
  // by it; the test expects a decay of 0.
  dot(10.0f, 0, 0, 1);
  // Same mode as the first record, but here the stacking test expects a second addition to leave
  // one entry.
  dot(5.0f, -1, 1, 0);

  auto modifier = [&](int32_t attacker, int32_t target, float multiplier, float immune) {
    auto& r = kdb.Add<144>();
    r.value1 = DatabaseValue::FromInt(attacker);
    r.value2 = DatabaseValue::FromInt(target);
    r.value3 = DatabaseValue::FromFloat(multiplier);
    r.value4 = DatabaseValue::FromFloat(immune);
  };
  modifier(kSoldier, kSoldier, 2.0f, 0.0f);
  // The last value marks the pair as immune, which refuses the hit outright even though the
  // multiplier is 1.
  modifier(kHero, kShy, 1.0f, 1.0f);
  // Types outside the table: skipped, never written past it.
  modifier(kSoldier, 85, 7.0f, 1.0f);
  modifier(-1, 84, 7.0f, 1.0f);
  modifier(85, 0, 7.0f, 1.0f);

  // Multiplies the weapon's or the effect's own power factor: 12 hit points taken by a plain
  // weapon pay 1 x 0.5 x 12 = 6.
  kdb.Add<31>().damagePowerFactor = 0.5f;
}

// Each service set is reset before its recorders go in, so an override from an earlier test is
// dropped. A test that needs its own callback sets it after this.
inline void InstallServices() {
  g_heard = Heard{};
  UnitServices::Reset();
  UnitServices::Get().gameTime = [] { return g_heard.now; };
  UnitManagerServices::Reset();
  UnitManagerServices::Get().addPopulation = [](int32_t p, int32_t n) { g_heard.population[p] += n; };
  UnitOrderServices::Reset();
  UnitDamageServices::Reset();
  UnitDamageServices& d = UnitDamageServices::Get();
  d.count = [](int32_t p, UnitDamageServices::Count what, int32_t other) {
    // Indexed by the enum's value, so the names must follow the order of
    // UnitDamageServices::Count.
    static const char* const kNames[] = {"loss", "kill", "herokill", "lost", "herolost"};
    g_heard.calls.push_back(std::string(kNames[int(what)]) + " " + std::to_string(p) +
                            (what == UnitDamageServices::Count::kLossToPlayer ? " to " + std::to_string(other) : ""));
  };
  d.addPowerFromDamage = [](int32_t p, float amount, const Z_Vector&) { g_heard.power[p] += amount; };
  d.playEffectAttached = [](int32_t effect, Unit&, int32_t) {
    g_heard.calls.push_back("effect " + std::to_string(effect));
  };
  d.playEffectAtPosition = [](int32_t effect, const Z_Vector& at) {
    g_heard.calls.push_back("effect " + std::to_string(effect) + " at " + Str(at.x));
  };
  d.playSpeechAtPosition = [](int32_t event, int32_t type, const Z_Vector& at) {
    g_heard.calls.push_back("speech " + std::to_string(event) + " type " + std::to_string(type) + " at " + Str(at.x));
  };
  d.playSoundAtPosition = [](int32_t sound, const Z_Vector& at) {
    g_heard.calls.push_back("sound " + std::to_string(sound) + " at " + Str(at.x));
  };
  d.unitTypeHurt = [](int32_t type) { g_heard.calls.push_back("hurt type " + std::to_string(type)); };
  d.localPlayer = [] { return g_heard.local; };
  d.recordHeroDeath = [](int32_t p, int32_t type, uint32_t t) {
    g_heard.calls.push_back("hero death " + std::to_string(p) + " type " + std::to_string(type) + " at " +
                            std::to_string(t));
  };
}

// These switches are static and outlive a test, so they are restored both before and after each
// one.
inline void ResetSwitches() {
  Unit::SetDamageEnabled(true);
  Unit::SetExperienceEnabled(true);
  Unit::SetMissionEarnsExperience(true);
}

class UnitDamageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::KitDatabase kdb;
    BuildDatabase(kdb);
    for (int table : {24, 27, 29, 31, 123, 144}) {
      const std::vector<uint8_t> bytes = kdb.TableBytes(table);
      // A failure here ends SetUp; gtest then skips the test body but still runs TearDown.
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size())) << table;
    }
    InstallServices();
    ResetSwitches();
    SynchronisedRandoms::Seed(2026);
    ASSERT_TRUE(UnitManager::Init());
    UnitManager::LevelInit();
    ASSERT_TRUE(BuildDamageModifierTable());
  }
  // Units are shut down while the services and the database are still in place.
  void TearDown() override {
    FreeDamageModifierTable();
    UnitManager::Shutdown();
    UnitDamageServices::Reset();
    UnitOrderServices::Reset();
    UnitManagerServices::Reset();
    UnitServices::Reset();
    ResetSwitches();
    Database::Instance().Clear();
  }

  // A failed creation is reported but does not stop the test, which then receives null.
  static Unit* Create(int32_t type, int32_t owner, float x = 100.0f, float y = 100.0f) {
    Z_Matrix m;
    m.Identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    Unit* u = UnitManager::CreateUnit(m, owner, type, 1.0f, UnitManager::kAnySlot, true, false);
    EXPECT_NE(u, nullptr);
    return u;
  }
  // The count runs on from earlier draws, so tests compare the difference across an action.
  static uint32_t Draws(int purpose) { return SynchronisedRandoms::PurposeAt(purpose)->DrawCount(); }
};

}  // namespace dmgfix
