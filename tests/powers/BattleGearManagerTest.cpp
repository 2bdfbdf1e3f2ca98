// The battle gear manager over real units, players and instances: giving and
// removing gear, enabled types, costs under the cost switch, usability,
// ranges, readiness, the recharge hooks and the range indicator.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/DatabaseCatalogue.h"
#include "foundation/Z_BitArray.h"
#include "powers/BattleGearManager.h"
#include "powers/BattleGearSlot.h"
#include "ui/ClockWipe.h"
#include "ui/ClockWipeManager.h"
#include "tests/powers/BattleGearFixture.h"
#include "units/BattleGearOperations.h"
#include "units/UnitBattleGearSlots.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderPool.h"

namespace {

using namespace gearfix;

// Gear types of the test database.
enum Type : int32_t {
  kFreePassive = 0,   // passive, every tick while on, nobody buys it
  kAimed = 1,         // aimed, a band of 2 to 12, use costs 10 food, 3 ore, 5 power
  kInstant = 2,       // used at the carrier, 5 s recharge, recharges on give
  kToggle = 3,        // a toggle acting every tick, must be bought
  kBoughtPassive = 4, // passive, must be bought
  kNoDefinition = 5,
  kAbsent = 6,
  kRangeKind0 = 7,    // 7..12: aimed, the filter's range kinds 0..5
  kUnderUnit = 13,    // passive with an indicator of radius 6 (decal type 7)
  kAtMouse = 14,      // aimed with an indicator of radius 4 (decal type 8)
};

class GearManagerTest : public GearTest {
 protected:
  void SetUp() override {
    GearTest::SetUp();
    db_.At<24>(kHero).missileWeapon = 0;  // the weapon's band of 2 to 8
    // Filters 0..5: range kinds 0..5 (4: 2 to 12; 5: weapon 0).
    for (int32_t kind = 0; kind <= 5; ++kind) {
      BattleGearTargetFilterRecord& f = AddOpenFilter(db_);
      f.rangeKind = kind;
      if (kind == 4) {
        f.minRange = 2.0f;
        f.maxRange = 12.0f;
      }
      if (kind == 5) f.weapon = 0;
    }
    AddEntry(db_, 15, -1);  // entry 0: every tick
    auto def = [this](int32_t kind, int32_t entry, int32_t filter) -> BattleGearDefinitionRecord& {
      BattleGearDefinitionRecord& d = AddDefinition(db_, entry, filter);
      d.targetingKind = kind;
      d.indicatorDecalType = -1;
      return d;
    };
    def(0, 0, -1);                  // 0 passive
    def(1, -1, 4);                  // 1 aimed
    BattleGearDefinitionRecord& instant = def(2, -1, -1);  // 2 instant
    instant.rechargeTime = 5.0f;
    instant.rechargeOnGive = 1;
    def(2, 0, -1).toggle = 1;       // 3 toggle
    for (int32_t kind = 0; kind <= 5; ++kind) def(1, -1, kind);  // 4..9 range kinds
    BattleGearDefinitionRecord& under = def(0, -1, -1);  // 10
    under.showIndicator = 1;
    under.indicatorRadius = 6.0f;
    under.indicatorDecalType = 7;
    BattleGearDefinitionRecord& mouse = def(1, -1, 4);  // 11
    mouse.showIndicator = 1;
    mouse.indicatorRadius = 4.0f;
    mouse.indicatorDecalType = 8;

    auto type = [this](int32_t definition, bool mustBuy) -> BattleGearTypeRecord& {
      BattleGearTypeRecord& t = db_.Add<26>();
      t.roams = definition;
      t.powerPurchaseSwitch = mustBuy ? 1 : 0;
      return t;
    };
    type(0, false);
    BattleGearTypeRecord& aimed = type(1, false);
    aimed.field2 = 10;             // use food
    aimed.slowTurn = 3;            // use ore
    aimed.creatureUnitType = 5;    // use power
    aimed.roamPauseSpread = 1;     // use costs apply
    aimed.roamPauseBase = 20;      // purchase ore
    aimed.powerPurchaseCost = 4;   // purchase power
    aimed.depthFraction = 30.9f;   // purchase food: 30
    aimed.field7 = DatabaseValue::FromInt(17);  // first icon
    type(2, false);
    type(3, true);
    type(0, true);
    type(-1, false);
    db_.AddAbsent<26>();
    for (int32_t kind = 0; kind <= 5; ++kind) type(4 + kind, false);
    type(10, false);
    type(11, false);
  }

  void Start() {
    LoadTables(db_, {26});
    BattleGearManager::InstallHooks();
    GearTest::Start();
    ASSERT_TRUE(BattleGearManager::Init());
  }

  void TearDown() override {
    PlayerManager::parameters = nullptr;
    BattleGearManager::Reset();
    BattleGearManager::UninstallHooks();
    BattleGearManager::SetCostSwitch(nullptr);
    BattleGearManager::SetUnitRechargeHook(nullptr, nullptr);
    BattleGearManager::SetObjectRechargeHook(nullptr, nullptr);
    BattleGearManager::SetRangeDecal(BattleGearRangeDecal{});
    GearTest::TearDown();
  }

  static BattleGearSlot* SlotOf(const Unit* u, int32_t type) {
    return BattleGearManager::FindUsedSlot(u->GetBattleGearSlot(type));
  }
  static void Buy(int32_t player, int32_t type) {
    PlayerManager::players[player].purchasedBattleGear.Set(uint32_t(type), true);
  }
  static void Stock(int32_t player, uint32_t food, uint32_t ore, uint32_t power) {
    // Power is held in store units up to the game parameters' maximum.
    static GameParametersRecord parameters;
    parameters.maxPower = 1000;
    parameters.powerScale = 1;
    PlayerManager::parameters = &parameters;
    Player& p = PlayerManager::players[player];
    p.foodCap = p.oreCap = 1000;
    p.SetFood(food);
    p.ore = ore;
    p.SetPower(power);
  }
};

TEST_F(GearManagerTest, EdgeCases) {
  Start();
  const struct Case {
    const char* name;
    std::function<void(GearManagerTest&)> run;
  } cases[] = {
      {"a disabled type gives no slot; disabling removes it from every live unit",
       [](GearManagerTest&) {
         Unit* a = MakeUnit(kSoldier, 0, 50, 50);
         Unit* b = MakeUnit(kSoldier, 1, 60, 50);
         ASSERT_TRUE(a->AddBattleGear(kInstant, false) && b->AddBattleGear(kInstant, false));
         const uint32_t used = BattleGearManager::UsedCount();
         EXPECT_TRUE(BattleGearManager::DisableBattleGearType(kInstant));
         EXPECT_FALSE(a->HasBattleGear(kInstant) || b->HasBattleGear(kInstant));
         EXPECT_EQ(BattleGearManager::UsedCount(), used - 2);
         EXPECT_FALSE(a->AddBattleGear(kInstant, false));
         EXPECT_EQ(BattleGearManager::CreateUnitSlot(a, kInstant), nullptr);
         EXPECT_TRUE(BattleGearManager::EnableBattleGearType(kInstant));
         EXPECT_TRUE(a->AddBattleGear(kInstant, false));
       }},
      {"a free passive gear is active once given",
       [](GearManagerTest&) {
         Unit* u = MakeUnit(kSoldier, 0, 50, 50);
         ASSERT_TRUE(u->AddBattleGear(kFreePassive, false));
         EXPECT_TRUE(SlotOf(u, kFreePassive)->IsActive());
       }},
      {"a passive gear that must be bought stays off until bought",
       [](GearManagerTest&) {
         Unit* u = MakeUnit(kSoldier, 0, 50, 50);
         ASSERT_TRUE(u->AddBattleGear(kBoughtPassive, false));
         EXPECT_FALSE(SlotOf(u, kBoughtPassive)->IsActive());
         Buy(0, kBoughtPassive);
         Unit* v = MakeUnit(kSoldier, 0, 52, 50);
         ASSERT_TRUE(v->AddBattleGear(kBoughtPassive, false));
         EXPECT_TRUE(SlotOf(v, kBoughtPassive)->IsActive());
       }},
      {"with the cost switch off both checks pass at zero stocks and payments take what there is",
       [](GearManagerTest&) {
         Stock(0, 0, 0, 0);
         EXPECT_FALSE(BattleGearManager::CanAffordUse(kAimed, 0));
         EXPECT_FALSE(BattleGearManager::CanAffordPurchase(kAimed, 0));
         BattleGearManager::SetCostSwitch([] { return false; });
         EXPECT_TRUE(BattleGearManager::CanAffordUse(kAimed, 0));
         EXPECT_TRUE(BattleGearManager::CanAffordPurchase(kAimed, 0));
         Stock(0, 7, 1, 2);
         BattleGearManager::PayUse(kAimed, 0);
         const Player& p = PlayerManager::players[0];
         EXPECT_EQ(p.food, 0u);
         EXPECT_EQ(p.ore, 0u);
         EXPECT_EQ(p.powerUnits, 0u);
         BattleGearManager::SetCostSwitch(nullptr);
         Stock(0, 31, 20, 4);
         EXPECT_TRUE(BattleGearManager::CanAffordPurchase(kAimed, 0));
         BattleGearManager::PayPurchase(kAimed, 0);
         EXPECT_EQ(p.food, 1u);  // the float cost 30.9 takes 30
         EXPECT_EQ(p.ore, 0u);
         EXPECT_EQ(p.powerUnits, 0u);
       }},
      {"an active non-toggle gear cannot be used, an active toggle can",
       [](GearManagerTest&) {
         Unit* u = MakeUnit(kSoldier, 0, 50, 50);
         Buy(0, kToggle);
         ASSERT_TRUE(u->AddBattleGear(kInstant, false) && u->AddBattleGear(kToggle, false));
         BattleGearSlot* instant = SlotOf(u, kInstant);
         BattleGearSlot* toggle = SlotOf(u, kToggle);
         EXPECT_TRUE(instant->CanUse());
         ASSERT_TRUE(instant->Activate());
         EXPECT_FALSE(instant->CanUse());
         ASSERT_TRUE(toggle->Activate());
         EXPECT_TRUE(toggle->CanUse());
       }},
      {"a stunned or paused unit uses nothing",
       [](GearManagerTest&) {
         Unit* u = MakeUnit(kSoldier, 0, 50, 50);
         ASSERT_TRUE(u->AddBattleGear(kInstant, false));
         BattleGearSlot* slot = SlotOf(u, kInstant);
         for (int32_t state : {int32_t(UnitOrderController::kStunned), int32_t(UnitOrderController::kPaused)}) {
           u->orderController.state = state;
           EXPECT_FALSE(slot->CanUse()) << state;
         }
         u->orderController.state = UnitOrderController::kNormal;
         EXPECT_TRUE(slot->CanUse());
       }},
      {"the indicator's alpha pulses between 0.5 and 1.0 once a second",
       [](GearManagerTest&) {
         EXPECT_FLOAT_EQ(BattleGearManager::IndicatorAlpha(0), 0.5f);
         EXPECT_FLOAT_EQ(BattleGearManager::IndicatorAlpha(499), 0.999f);
         EXPECT_FLOAT_EQ(BattleGearManager::IndicatorAlpha(500), 1.0f);
         EXPECT_FLOAT_EQ(BattleGearManager::IndicatorAlpha(999), 0.501f);
         EXPECT_FLOAT_EQ(BattleGearManager::IndicatorAlpha(7250), 0.75f);
         EXPECT_FLOAT_EQ(BattleGearManager::IndicatorAlpha(7750), 0.75f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(BattleGearManager::Init());
    PlayerManager::players[0].purchasedBattleGear.Allocate(BattleGearManager::kTypeCount);
    c.run(*this);
    UnitManager::Shutdown();
    ASSERT_TRUE(UnitManager::Init());
    UnitManager::LevelInit();
  }
}

TEST_F(GearManagerTest, RangesByKind) {
  Start();
  Unit* hero = MakeUnit(kHero, 0, 50, 50);
  ASSERT_NE(hero, nullptr);
  const float sight = hero->GetSightRange();
  const struct {
    int32_t kind;
    float min, max;
  } cases[] = {{0, 0.0f, sight}, {1, 2.0f, 8.0f}, {2, 0.0f, 3.4028235e38f},
               {3, 0.0f, 3.4028235e38f}, {4, 2.0f, 12.0f}, {5, 2.0f, 8.0f}};
  for (const auto& c : cases) {
    ASSERT_TRUE(hero->AddBattleGear(kRangeKind0 + c.kind, false)) << c.kind;
    const BattleGearSlot* slot = SlotOf(hero, kRangeKind0 + c.kind);
    EXPECT_FLOAT_EQ(slot->GetMinRange(), c.min) << c.kind;
    EXPECT_FLOAT_EQ(slot->GetMaxRange(), c.max) << c.kind;
  }
  // No filter, no carrying unit, no instance: 0.
  ASSERT_TRUE(hero->AddBattleGear(kFreePassive, false));
  EXPECT_EQ(SlotOf(hero, kFreePassive)->GetMaxRange(), 0.0f);
  BattleGearSlot* carried = BattleGearManager::CreateObjectSlot(kRangeKind0 + 4, ObjectHandle(0x00400001u));
  ASSERT_NE(carried, nullptr);
  EXPECT_EQ(carried->GetMaxRange(), 0.0f);
  BattleGearSlot* slot = SlotOf(hero, kRangeKind0 + 4);
  BattleGearInstancePool::ReleaseInstance(slot->instance);
  EXPECT_EQ(slot->GetMaxRange(), 0.0f);
  EXPECT_EQ(slot->GetTargetingKind(), -1);
  EXPECT_FALSE(slot->CanUse());
}

// The order-side answers run on the slots: the band, the use at the edge of
// it, and the use cost paid from the player's stocks.
TEST_F(GearManagerTest, GearOperationsRunOnSlots) {
  Start();
  Unit* u = MakeUnit(kSoldier, 0, 50, 50);
  Unit* enemy = MakeUnit(kSoldier, 1, 62, 50);
  ASSERT_TRUE(u && enemy && u->AddBattleGear(kAimed, false));
  BattleGearEntry entry;
  ASSERT_TRUE(BattleGearOperations::FindBattleGear(*u, kAimed, entry));
  EXPECT_EQ(entry.slot, u->GetBattleGearSlot(kAimed));
  EXPECT_FLOAT_EQ(BattleGearOperations::GetMinTargetRange(entry), 2.0f);
  EXPECT_FLOAT_EQ(BattleGearOperations::GetMaxTargetRange(entry), 12.0f);
  const BattleGearSlot* slot = SlotOf(u, kAimed);
  EXPECT_TRUE(slot->IsUnitValidTarget(enemy, true));  // exactly at the maximum
  MoveUnit(enemy, 62.001f, 50);
  EXPECT_FALSE(slot->IsUnitValidTarget(enemy, true));
  EXPECT_FALSE(BattleGearOperations::TargetUnitForObject(entry, enemy->handle));
  MoveUnit(enemy, 62, 50);
  ASSERT_TRUE(BattleGearOperations::TargetUnitForObject(entry, enemy->handle));
  EXPECT_TRUE(slot->IsActive());
  Stock(0, 100, 100, 100);
  BattleGearOperations::ChargeUseCost(kAimed, 0);
  const Player& p = PlayerManager::players[0];
  EXPECT_EQ(p.food, 90u);
  EXPECT_EQ(p.ore, 97u);
  EXPECT_EQ(p.powerUnits, 95u);
  // A gear the unit does not carry finds no entry.
  EXPECT_FALSE(BattleGearOperations::FindBattleGear(*u, kInstant, entry));
}

TEST_F(GearManagerTest, RechargeReadinessAndHooks) {
  Start();
  struct Heard {
    uint32_t ms;
    int32_t slot;
    int32_t who;  // unit handle or player
  };
  static std::vector<Heard> heard;
  heard.clear();
  BattleGearManager::SetUnitRechargeHook(
      [](uint32_t ms, int32_t slot, Unit* unit, void*) { heard.push_back({ms, slot, unit->GetHandle()}); }, nullptr);
  BattleGearManager::SetObjectRechargeHook(
      [](uint32_t ms, int32_t slot, int32_t player, void*) { heard.push_back({ms, slot, player}); }, nullptr);

  Unit* u = MakeUnit(kSoldier, 0, 50, 50);
  ASSERT_TRUE(u->AddBattleGear(kInstant, true));  // recharges on give
  BattleGearSlot* slot = SlotOf(u, kInstant);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].ms, 5000u);
  EXPECT_EQ(heard[0].slot, slot->index);
  EXPECT_EQ(heard[0].who, u->GetHandle());
  EXPECT_FLOAT_EQ(slot->GetRechargeProgress(), 0.0f);
  TickTo(g_now);
  TickTo(g_now + 2500);
  EXPECT_FLOAT_EQ(slot->GetRechargeProgress(), 0.5f);
  EXPECT_FALSE(slot->Activate());
  TickTo(g_now + 2500);
  EXPECT_FLOAT_EQ(slot->GetRechargeProgress(), 1.0f);
  EXPECT_FLOAT_EQ(slot->GetRechargeTime(), 5.0f);
  // The interface's clock wipe over the slot's button: given the carrier's
  // recharge rate, and forgotten when the wipe is reset.
  ClockWipe wipe;
  wipe.speed = 0.0f;
  slot->SetRechargeIndicator(&wipe);
  EXPECT_EQ(wipe.speed, 1.0f);
  ClockWipeManager::ClearGearReference(slot->index);
  EXPECT_EQ(slot->rechargeIndicator, nullptr);

  // An object's slot tells its owner player. Objects are not in this world,
  // so the world answers for one.
  BattleGearWorld w;
  w.object = [](ObjectHandle, BattleGearObjectView& out) {
    out.player = 3;
    return true;
  };
  BattleGearWorld::Install(w);
  const ObjectHandle object(0x00400001u);
  const int32_t objectSlot = BattleGearManager::GiveToObject(object, kInstant, 3);
  ASSERT_NE(objectSlot, -1);
  BattleGearManager::FindUsedSlot(objectSlot)->instance->StartRecharge();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].slot, objectSlot);
  EXPECT_EQ(heard[1].who, 3);

  // Readiness: nothing while the owner has not bought the type.
  ASSERT_TRUE(u->AddBattleGear(kToggle, false));
  BattleGearSlot* toggle = SlotOf(u, kToggle);
  toggle->MakeUnready();
  EXPECT_EQ(toggle->ready, 1);
  Buy(0, kToggle);
  toggle->MakeUnready();
  EXPECT_EQ(toggle->ready, 0);
  EXPECT_FALSE(toggle->Activate());
  toggle->MakeReady(false);
  EXPECT_EQ(toggle->ready, 1);
  EXPECT_TRUE(toggle->Activate());
  // A bought passive switches off when unready and on again when ready.
  Buy(0, kBoughtPassive);
  ASSERT_TRUE(u->AddBattleGear(kBoughtPassive, false));
  BattleGearSlot* passive = SlotOf(u, kBoughtPassive);
  ASSERT_TRUE(passive->IsActive());
  passive->MakeUnready();
  EXPECT_FALSE(passive->IsActive());
  passive->MakeReady(false);
  EXPECT_TRUE(passive->IsActive());
}

// The effect kinds that reach a unit's slots: unready and ready again (a
// gear that is not passive recharges, a passive one switches back on), the
// recharge rate into new slots and the slots' indicators, and giving and
// removing gear through the unit.
TEST_F(GearManagerTest, EffectKindsWorkOnTheUnitsSlots) {
  auto effect = [this](int32_t kind) -> BattleGearEffectRecord& {
    BattleGearEffectRecord& e = db_.Add<99>();
    e.kind = kind;
    e.nextEffect = -1;
    e.onOwner = 1;
    e.areaFilter = e.animation = e.variant = e.modelOrJoint = e.weapon = e.effectType = e.unitBone = -1;
    e.entry = e.timer = e.definition = e.gearType = e.sound = e.decalType = e.unitType = e.objectType = -1;
    e.areaArc = 360.0f;
    return e;
  };
  effect(80);                          // 0: unready
  effect(79);                          // 1: ready
  effect(31).value = 0.5f;             // 2: recharge at half rate
  effect(104).gearType = kAimed;       // 3: give
  effect(105).gearType = kAimed;       // 4: remove
  Start();
  Buy(0, kToggle);
  Buy(0, kBoughtPassive);
  Buy(0, kInstant);
  Unit* u = MakeUnit(kSoldier, 0, 50, 50);
  for (int32_t type : {kToggle, kInstant, kBoughtPassive}) ASSERT_TRUE(u->AddBattleGear(type, false)) << type;
  BattleGearSlot* toggle = SlotOf(u, kToggle);
  BattleGearSlot* instant = SlotOf(u, kInstant);
  BattleGearSlot* passive = SlotOf(u, kBoughtPassive);
  ASSERT_TRUE(toggle && instant && passive);
  ASSERT_TRUE(passive->IsActive());
  BattleGearInstance* g = Create(0, u);
  ASSERT_NE(g, nullptr);
  auto run = [g](int32_t record) { g->RunEffect(*BattleGearDefinitions::GetEffect(record)); };

  run(0);
  for (const BattleGearSlot* s : {toggle, instant, passive}) EXPECT_EQ(s->ready, 0) << s->gearType;
  EXPECT_FALSE(passive->IsActive());
  EXPECT_FALSE(instant->Activate());
  run(1);
  for (const BattleGearSlot* s : {toggle, instant, passive}) EXPECT_EQ(s->ready, 1) << s->gearType;
  EXPECT_TRUE(passive->IsActive());
  EXPECT_EQ(instant->instance->recharging, 1) << "a gear used by orders recharges when made ready";
  EXPECT_EQ(passive->instance->recharging, 0);

  ClockWipe wipe;
  instant->SetRechargeIndicator(&wipe);
  run(2);
  EXPECT_FLOAT_EQ(wipe.speed, 0.5f);
  EXPECT_FLOAT_EQ(instant->instance->rechargeRate, 0.5f);
  run(3);
  BattleGearSlot* given = SlotOf(u, kAimed);
  ASSERT_NE(given, nullptr) << "kind 104 gives the gear a slot";
  EXPECT_FLOAT_EQ(given->instance->rechargeRate, 0.5f) << "a new slot takes the unit's rate";
  EXPECT_EQ(given->instance->recharging, 0) << "given without a recharge";
  const uint32_t used = BattleGearManager::UsedCount();
  run(4);
  EXPECT_FALSE(u->HasBattleGear(kAimed));
  EXPECT_EQ(BattleGearManager::UsedCount(), used - 1);
  instant->SetRechargeIndicator(nullptr);
}

// Removing gear gives its instance back, switched off: a removed toggle stops
// acting, and giving and removing again and again never runs the pool dry.
TEST_F(GearManagerTest, RemovedGearReleasesItsInstance) {
  Start();
  Unit* u = MakeUnit(kSoldier, 0, 50, 50);
  Buy(0, kToggle);
  const uint32_t instances = BattleGearInstancePool::InUseCount();
  for (int32_t i = 0; i < 600; ++i) {
    ASSERT_TRUE(u->AddBattleGear(kToggle, false)) << i;
    u->RemoveBattleGear(kToggle);
  }
  EXPECT_EQ(BattleGearInstancePool::InUseCount(), instances);
  EXPECT_EQ(BattleGearManager::UsedCount(), 0u);

  ASSERT_TRUE(u->AddBattleGear(kToggle, false));
  ASSERT_TRUE(SlotOf(u, kToggle)->Activate());
  Ran();
  TickTo(g_now + 100);
  EXPECT_EQ(Ran(), std::vector<int32_t>{0});
  u->RemoveBattleGear(kToggle);
  TickTo(g_now + 100);
  EXPECT_TRUE(Ran().empty());

  // A unit leaving the battle gives its slots back too.
  ASSERT_TRUE(u->AddBattleGear(kInstant, false));
  UnitManager::DestroyUnit(u);
  EXPECT_EQ(BattleGearManager::UsedCount(), 0u);
  EXPECT_EQ(BattleGearInstancePool::InUseCount(), instances);
}

// A death ends the effects others put on the unit; the unit's own gear keeps
// its instance (the slot still owns it) until the unit is released.
TEST_F(GearManagerTest, ADeathEndsTheEffectsOnTheUnitButNotItsOwnGears) {
  Start();
  Unit* u = MakeUnit(kSoldier, 0, 50, 50);
  ASSERT_TRUE(u->AddBattleGear(kFreePassive, false));
  BattleGearInstance* own = SlotOf(u, kFreePassive)->Live();
  ASSERT_NE(own, nullptr);
  BattleGearInstance* onIt = Create(0, u);
  ASSERT_NE(onIt, nullptr);
  ASSERT_EQ(u->gearInstances.Count(), 2u);
  u->SetHealth(0.0f);
  ASSERT_TRUE(u->IsDeadOrDying());
  EXPECT_FALSE(onIt->InUse());
  EXPECT_EQ(SlotOf(u, kFreePassive)->Live(), own);
  EXPECT_EQ(u->gearInstances.Count(), 1u);
  EXPECT_TRUE(u->gearInstances.Contains(own->index));
  UnitManager::DestroyUnit(u);
  EXPECT_FALSE(own->InUse());
  EXPECT_EQ(BattleGearManager::UsedCount(), 0u);
}

// Types, slots and players from unit types, scripts and peers: anything out
// of range answers null, false or 0; Init starts the battle afresh.
TEST_F(GearManagerTest, OutOfRangeInputsAnswerNeutrally) {
  Start();
  Unit* u = MakeUnit(kSoldier, 0, 50, 50);
  for (int32_t type : {int32_t(-1), int32_t(kAbsent), BattleGearManager::kTypeCount, int32_t(1000)}) {
    SCOPED_TRACE(type);
    EXPECT_FALSE(BattleGearManager::EnableBattleGearType(type));
    EXPECT_FALSE(BattleGearManager::DisableBattleGearType(type));
    EXPECT_EQ(BattleGearManager::CreateUnitSlot(u, type), nullptr);
    EXPECT_EQ(BattleGearManager::CreateObjectSlot(type, ObjectHandle(0x00400001u)), nullptr);
    EXPECT_FALSE(BattleGearManager::CanAffordPurchase(type, 0));
    EXPECT_FALSE(BattleGearManager::CanAffordUse(type, 0));
    EXPECT_FALSE(u->AddBattleGear(type, false));
  }
  for (int32_t player : {-1, 10, 7}) {  // 7: a slot without a player
    EXPECT_FALSE(BattleGearManager::CanAffordUse(kFreePassive, player)) << player;
    EXPECT_FALSE(BattleGearManager::CanAffordPurchase(kFreePassive, player)) << player;
    BattleGearManager::PayUse(kAimed, player);
    BattleGearManager::PayPurchase(kAimed, player);
  }
  for (int32_t index : {-1, BattleGearManager::kSlotCount, BattleGearManager::kNoSlot}) {
    EXPECT_EQ(BattleGearManager::GetSlot(index), nullptr) << index;
    EXPECT_EQ(BattleGearManager::FindUsedSlot(index), nullptr) << index;
    EXPECT_EQ(BattleGearManager::TakeSlotAtIndex(index), nullptr) << index;
  }
  // A used slot cannot be taken again; a free one is found only once used.
  ASSERT_TRUE(u->AddBattleGear(kInstant, false));
  const int32_t used = u->GetBattleGearSlot(kInstant);
  EXPECT_EQ(BattleGearManager::TakeSlotAtIndex(used), nullptr);
  EXPECT_EQ(BattleGearManager::FindUsedSlot(used + 1), nullptr);
  EXPECT_NE(BattleGearManager::TakeSlotAtIndex(used + 1), nullptr);
  EXPECT_NE(BattleGearManager::FindUsedSlot(used + 1), nullptr);

  // A failed start leaves a clean free slot and gives nothing.
  const uint32_t count = BattleGearManager::UsedCount();
  EXPECT_FALSE(u->AddBattleGear(kNoDefinition, false));
  EXPECT_EQ(BattleGearManager::UsedCount(), count);
  for (int32_t i = 0; i < BattleGearManager::kSlotCount; ++i) {
    const BattleGearSlot* s = BattleGearManager::GetSlot(i);
    if (BattleGearManager::FindUsedSlot(i)) continue;
    ASSERT_EQ(s->gearType, -1) << i;
    ASSERT_EQ(s->unit, object_handle::kNone) << i;
  }

  // Init again: every slot free, every type enabled, instances back.
  ASSERT_TRUE(BattleGearManager::DisableBattleGearType(kAimed));
  const uint32_t poolBefore = BattleGearInstancePool::InUseCount();
  ASSERT_TRUE(BattleGearManager::Init());
  EXPECT_EQ(BattleGearManager::UsedCount(), 0u);
  EXPECT_TRUE(BattleGearManager::IsBattleGearTypeEnabled(kAimed));
  EXPECT_LT(BattleGearInstancePool::InUseCount(), poolBefore);
}

TEST_F(GearManagerTest, FreeTypesFillThePurchasedSet) {
  Start();
  const Z_BitArray& bought = PlayerManager::players[0].purchasedBattleGear;
  ASSERT_EQ(bought.BitCount(), uint32_t(BattleGearManager::kTypeCount));
  EXPECT_TRUE(bought.Test(kFreePassive) && bought.Test(kAimed));
  EXPECT_FALSE(bought.Test(kToggle) || bought.Test(kBoughtPassive) || bought.Test(kAbsent) || bought.Test(40));
}

// The range indicator through a recording decal: under the carrier for a
// passive gear, at the mouse for an aimed one, hidden when its slot goes.
TEST_F(GearManagerTest, RangeIndicator) {
  Start();
  struct Placed {
    Z_Vector at;
    float size, alpha;
  };
  static std::vector<int32_t> taken;
  static std::vector<Placed> placed;
  taken.clear();
  placed.clear();
  BattleGearRangeDecal decal;
  decal.take = [](int32_t type, uint32_t) {
    taken.push_back(type);
    return true;
  };
  decal.place = [](const Z_Vector& at, float size, float alpha) { placed.push_back({at, size, alpha}); };
  decal.mouseGroundPoint = [](Z_Vector& out) {
    out = Z_Vector{70.0f, 80.0f, 1.0f, 1.0f};
    return true;
  };
  BattleGearManager::SetRangeDecal(decal);
  Unit* u = MakeUnit(kSoldier, 0, 50, 50);
  ASSERT_TRUE(u->AddBattleGear(kUnderUnit, false) && u->AddBattleGear(kAtMouse, false) &&
              u->AddBattleGear(kAimed, false));
  u->renderPosition = Z_Vector{51.0f, 52.0f, 0.0f, 1.0f};

  BattleGearManager::ShowRangeIndicator(SlotOf(u, kUnderUnit), 0);
  ASSERT_TRUE(BattleGearManager::IsIndicatorVisible());
  EXPECT_EQ(taken, std::vector<int32_t>{7});
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].at.x, 51.0f);
  EXPECT_EQ(placed[0].at.y, 52.0f);
  EXPECT_EQ(placed[0].size, 12.0f);
  EXPECT_EQ(placed[0].alpha, 0.5f);
  BattleGearManager::UpdateRangeIndicator(500);
  EXPECT_EQ(placed.back().alpha, 1.0f);

  BattleGearManager::ShowRangeIndicator(SlotOf(u, kAtMouse), 250);
  EXPECT_EQ(taken.back(), 8);
  EXPECT_EQ(placed.back().at.x, 70.0f);
  EXPECT_EQ(placed.back().size, 8.0f);
  EXPECT_FLOAT_EQ(placed.back().alpha, 0.75f);

  // No indicator for a gear without one, and none for a slot that went.
  BattleGearManager::ShowRangeIndicator(SlotOf(u, kAimed), 0);
  EXPECT_FALSE(BattleGearManager::IsIndicatorVisible());
  BattleGearManager::ShowRangeIndicator(SlotOf(u, kUnderUnit), 0);
  u->RemoveBattleGear(kUnderUnit);
  EXPECT_FALSE(BattleGearManager::IsIndicatorVisible());
  EXPECT_EQ(BattleGearManager::IndicatorSlot(), nullptr);
}

}  // namespace

namespace {

using namespace gearfix;

// The gear order on real gear: used at the very edge of the band and paid
// for, not 0.001 beyond it; a use the gear refuses costs nothing.
TEST_F(GearManagerTest, TheGearOrderRunsOnRealGear) {
  Start();
  Stock(0, 100, 100, 100);
  const Player& p = PlayerManager::players[0];
  const struct {
    float x;
    bool used;
  } cases[] = {{62.0f, true}, {62.001f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    Unit* u = MakeUnit(kSoldier, 0, 50, 50);
    Unit* enemy = MakeUnit(kSoldier, 1, c.x, 50);
    ASSERT_TRUE(u && enemy && u->AddBattleGear(kAimed, false));
    const uint32_t food = p.food;
    UnitOrderPool::IssueBattleGearTargetUnit(u, enemy->handle, kAimed, 0, 0, 1, 0);
    u->orderController.Update();
    EXPECT_EQ(SlotOf(u, kAimed)->IsActive(), c.used);
    EXPECT_EQ(food - p.food, c.used ? 10u : 0u);
    if (!c.used) continue;
    // Still on: a second use is refused and not paid for.
    UnitOrderPool::IssueBattleGearTargetUnit(u, enemy->handle, kAimed, 0, 0, 1, 0);
    u->orderController.Update();
    EXPECT_EQ(food - p.food, 10u);
  }
}

}  // namespace
