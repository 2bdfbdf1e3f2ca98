// Map objects' own battle gear: the innate gear takes the object's gear
// target, the use gear starts with it, and given gear runs in a gear manager
// slot that the object finds and can make its active gear.
#include <gtest/gtest.h>

#include <vector>

#include "control/GameMouse.h"
#include "game/BattleGearServices.h"
#include "game/HudGearHooks.h"
#include "hud/HudPanelServices.h"
#include "hud/SelectionInfoPanel.h"
#include "net/TurnBuffer.h"
#include "powers/BattleGearDefinitions.h"
#include "powers/BattleGearInstance.h"
#include "powers/BattleGearInstancePool.h"
#include "powers/BattleGearManager.h"
#include "powers/BattleGearSlot.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptDiagnostics.h"
#include "script/ScriptHostTable.h"
#include "script/ScriptManager.h"
#include "script/ScriptScheduler.h"
#include "script/ScriptWorldServices.h"
#include "script/exports/ScriptExports.h"
#include "tests/game/ObjectWorldFixture.h"

using namespace objfix;

namespace {

class ObjectGear : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    kit::KitDatabase db;
    // Filter 0: objects of anyone, anywhere.
    auto& f = db.Add<104>();
    f.targetsObjects = 1;
    f.allowsEnemies = f.allowsAllies = f.allowsNeutrals = 1;
    f.maxHealth = 1.0f;
    f.allowsLiving = 1;
    f.alwaysValidType0 = f.alwaysValidType1 = f.alwaysValidType2 = f.alwaysValidType3 = -1;
    f.excludedType0 = f.excludedType1 = -1;
    f.buildingType0 = f.buildingType1 = f.buildingType2 = -1;
    f.rangeKind = 3;
    f.weapon = f.limitType = f.nearbyFilter = -1;
    // Definitions 0 (innate) and 1 (use), aimed through filter 0, no entries.
    for (int i = 0; i < 2; ++i) {
      auto& d = db.Add<86>();
      d.targetingKind = 1;
      d.targetFilter = 0;
      d.firstEntry = -1;
      d.maxPerPlayer = -1;
      d.indicatorDecalType = -1;
    }
    // Gear type 0 runs definition 1 (the field the manager reads).
    db.Add<26>().roams = 1;
    Database& d = Database::Instance();
    for (int t : {26, 86, 98, 99, 104}) {
      const std::vector<uint8_t> bytes = db.TableBytes(t);
      ASSERT_TRUE(d.ReadTable(t, bytes.data(), bytes.size())) << t;
    }
    ASSERT_TRUE(BattleGearDefinitions::Build());
    ASSERT_TRUE(BattleGearInstancePool::Init());
    BattleGearServices::Install();
    ASSERT_TRUE(BattleGearManager::Init());
  }
  void TearDown() override {
    manager().Shutdown();  // the objects give their instances and slots back
    BattleGearManager::Reset();
    BattleGearInstancePool::Shutdown();
    BattleGearServices::Uninstall();
    BattleGearDefinitions::Reset();
    ObjectWorld::TearDown();
  }
  static BattleGearInstance* InstanceOf(const Object* o, uint32_t i) {
    return i < o->gearInstances.Count() ? BattleGearInstancePool::GetInstance(o->gearInstances.At(i)) : nullptr;
  }
};

TEST_F(ObjectGear, InnateAndUseGearTakeTheGearTarget) {
  Object* target = Make(kRock, 110.0f, 100.0f, 2);
  Object* well = Make(kGeared, 100.0f, 100.0f, 1);
  ASSERT_TRUE(target && well);
  BattleGearInstance* innate = InstanceOf(well, 0);
  ASSERT_NE(innate, nullptr);
  EXPECT_EQ(innate->ownerObject, well->handle);
  EXPECT_EQ(innate->ownerPlayer, 1);
  EXPECT_EQ(innate->targetObject, object_handle::kNone);

  well->SetGearTarget(target->handle);
  EXPECT_EQ(well->GetGearTarget(), target->handle);
  EXPECT_EQ(innate->targetObject, target->handle);
  well->TriggerUseGear();
  ASSERT_EQ(well->InnateGearCount(), 2u);
  BattleGearInstance* use = InstanceOf(well, 1);
  ASSERT_NE(use, nullptr);
  EXPECT_EQ(use->definitionIndex, 1);
  EXPECT_EQ(use->targetObject, target->handle) << "the use gear starts with the stored target";
  EXPECT_EQ(use->ownerPlayer, 1);
  EXPECT_EQ(use->active, 1);

  // Once the innate instance went back to the pool (a chain may release it)
  // and was taken for another, a new target leaves that other one alone.
  const int32_t slot = innate->index;
  BattleGearInstancePool::ReleaseInstance(innate);
  std::vector<BattleGearInstance*> taken;
  BattleGearInstance* reused = nullptr;
  while (!reused) {
    BattleGearInstance* g = BattleGearInstancePool::CreateInstance(0);
    ASSERT_NE(g, nullptr);
    if (g->index == slot) reused = g;
    else taken.push_back(g);
  }
  reused->AttachToObject(well->handle);
  Object* other = Make(kRock, 120.0f, 100.0f, 2);
  well->SetGearTarget(other->handle);
  EXPECT_EQ(well->GetGearTarget(), other->handle);
  EXPECT_EQ(reused->targetObject, object_handle::kNone);
  BattleGearInstancePool::ReleaseInstance(reused);
  for (BattleGearInstance* g : taken) BattleGearInstancePool::ReleaseInstance(g);
  well->ClearInnateGear();

  // A target the use gear's filter refuses (a building that is not there):
  // the gear still starts, at no target.
  well->SetGearTarget(ObjectHandle(object_handle::kBuilding << object_handle::kKindShift));
  well->TriggerUseGear();
  BattleGearInstance* bare = InstanceOf(well, 0);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->definitionIndex, 1);
  EXPECT_EQ(bare->active, 1);
  EXPECT_EQ(bare->GetTargetHandle(), object_handle::kNone);
}

TEST_F(ObjectGear, GivenGearHasASlotAndCanBeTheActiveGear) {
  Object* o = Make(kRock, 100.0f, 100.0f, 1);
  ASSERT_NE(o, nullptr);
  ASSERT_TRUE(o->GiveBattleGear(0));
  BattleGearSlot* slot = o->FindBattleGear(0);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->GetObject(), o->handle);
  EXPECT_EQ(o->FindBattleGear(5), nullptr);
  EXPECT_EQ(o->GetActiveGear(), -1);
  o->SetActiveGear(5);  // not carried
  EXPECT_EQ(o->GetActiveGear(), -1);
  o->SetActiveGear(0);
  EXPECT_EQ(o->GetActiveGear(), 0);
  ASSERT_TRUE(o->RemoveBattleGear(0));
  EXPECT_EQ(o->GetActiveGear(), -1);
  EXPECT_EQ(o->FindBattleGear(0), nullptr);
  EXPECT_EQ(BattleGearManager::UsedCount(), 0u);
}

// The command grid's view of an object's gear: the first given gear's facts
// from its slot, and the mouse's mode-9 checker aiming that slot (no unit
// carries it, so no unit command leaves).
TEST_F(ObjectGear, TheCommandGridSeesTheGivenGearAndAimsItsSlot) {
  HudGearHooks::Install();
  const HudPanelServices& s = SelectionInfoPanel::services;
  Object* well = Make(kRock, 100.0f, 100.0f, 1);
  Object* bare = Make(kRock, 110.0f, 100.0f, 1);
  ASSERT_TRUE(well && bare);
  ASSERT_TRUE(well->GiveBattleGear(0));
  HudPanelServices::GearFacts g;
  EXPECT_FALSE(s.objectGear(bare->handle, g));
  EXPECT_FALSE(s.objectGear(object_handle::kNone, g));
  ASSERT_TRUE(s.objectGear(well->handle, g));
  EXPECT_EQ(g.gearType, 0);
  EXPECT_EQ(g.targetKind, 1);
  EXPECT_FALSE(g.recharging);

  const void* checker = s.objectGearChecker(well->handle, 0);
  ASSERT_NE(checker, nullptr);
  EXPECT_EQ(GameMouse::world.gearType(checker), 0);
  EXPECT_TRUE(GameMouse::world.gearAccepts(checker, bare->handle)) << "its filter takes any object";
  TurnBuffer::Instance().Empty();
  GameMouse::orders.gearOnTarget(0, checker, bare->handle);
  GameMouse::orders.gearOnLocation(0, checker, Z_Vector{105.0f, 100.0f, 0.0f, 1.0f});
  EXPECT_EQ(TurnBuffer::Instance().used, 0u) << "no unit carries the gear";
  ASSERT_TRUE(well->RemoveBattleGear(0));
  EXPECT_EQ(GameMouse::world.gearType(checker), -1) << "the object let the gear go";
  EXPECT_FALSE(s.objectGear(well->handle, g));

  GameMouse::clearGearPendingTarget();
  SelectionInfoPanel::services = {};
  GameMouse::world = {};
  GameMouse::orders = {};
  GameMouse::clearGearPendingTarget = nullptr;
  BattleGearManager::SetUnitRechargeHook(nullptr, nullptr);
  BattleGearManager::SetObjectRechargeHook(nullptr, nullptr);
}

// The scripts' object gear: given once, used and put away through its slot,
// taken back; a gear past the table or an object destroyed changes nothing.
TEST_F(ObjectGear, ScriptExportsGiveUseAndTakeObjectGear) {
  ScriptWorldServices services;
  services.gameTime = [] { return 0u; };
  ScriptWorldServices::Install(services);
  ScriptExports::Install();
  ASSERT_TRUE(ScriptManager::Init());
  ASSERT_TRUE(ScriptScheduler::Init());
  ScriptDiagnostics::Reset();
  BattleScriptInterface iface;
  iface.Init(5);
  static void (*body)(uint32_t);
  static uint32_t subject;
  const auto run = [&iface](void (*b)(uint32_t)) {
    body = b;
    iface.SetSetupFunction([](ScriptInterfaceRef* ref) { body(ref->handle); });
    ASSERT_TRUE(iface.CallSetup());
  };
  const ScriptHostTable& host = ScriptExports::Table();
  static const ScriptHostTable* h;
  h = &host;
  Object* o = Make(kRock, 100.0f, 100.0f, 1);
  ASSERT_NE(o, nullptr);
  subject = o->handle;
  run([](uint32_t s) {
    h->ObjectBattleGearGiveBattleGear(s, subject, 0);
    h->ObjectBattleGearGiveBattleGear(s, subject, 0);
    h->ObjectBattleGearGiveBattleGear(s, subject, 61);
  });
  ASSERT_TRUE(o->HasBattleGear(0));
  EXPECT_EQ(BattleGearManager::UsedCount(), 1u) << "given twice is one slot";
  EXPECT_EQ(ScriptDiagnostics::Count("ObjectBattleGearGiveBattleGear"), 1u);
  BattleGearSlot* slot = o->FindBattleGear(0);
  ASSERT_NE(slot, nullptr);
  run([](uint32_t s) { h->ObjectBattleGearActivate(s, subject, 0); });
  EXPECT_TRUE(slot->IsActive());
  run([](uint32_t s) { h->ObjectBattleGearDeactivate(s, subject, 0); });
  EXPECT_FALSE(slot->IsActive());
  run([](uint32_t s) {
    h->ObjectBattleGearActivate(s, subject, 5);  // not carried
    h->ObjectBattleGearRemoveBattleGear(s, subject, 0);
  });
  EXPECT_FALSE(o->HasBattleGear(0));
  EXPECT_EQ(BattleGearManager::UsedCount(), 0u);
  o->Kill();
  run([](uint32_t s) { h->ObjectBattleGearGiveBattleGear(s, subject, 0); });
  EXPECT_FALSE(o->HasBattleGear(0)) << "a destroyed object takes no gear";
  EXPECT_EQ(ScriptDiagnostics::Printed(), 1u) << "only the gear past the table is a fault";
  iface.Init(0);
  ScriptManager::Shutdown();
  ScriptScheduler::Shutdown();
  ScriptWorldServices::Uninstall();
}

}  // namespace
