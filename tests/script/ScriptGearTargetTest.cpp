// The scripts' gear target tests over a real gear slot: an aimed gear with a
// band of 2 to 12 asked about units, buildings, map objects, points and
// waypoints, in and out of range.
#include <gtest/gtest.h>

#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/ObjectServices.h"
#include "powers/BattleGearManager.h"
#include "powers/BattleGearWorld.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptDiagnostics.h"
#include "script/ScriptHostTable.h"
#include "script/ScriptManager.h"
#include "script/ScriptScheduler.h"
#include "script/ScriptWorldServices.h"
#include "script/exports/ScriptExports.h"
#include "scene/HandleLookups.h"
#include "tests/powers/BattleGearFixture.h"
#include "tools/kit/KitDatabase.h"

namespace script_gear_target_test {

using namespace gearfix;

// Loads one filter and one gear into the tables, brings up the gear manager, the script manager
// and the scheduler over them, and lets a test put a question as a script would. The handles are
// static because the question bodies are plain function pointers and cannot capture.
class ScriptGearTargets : public GearTest {
 protected:
  void SetUp() override {
    GearTest::SetUp();
    BattleGearTargetFilterRecord& band = AddOpenFilter(db_);  // filter 0: 2 to 12
    band.rangeKind = 4;
    band.minRange = 2.0f;
    band.maxRange = 12.0f;
    band.targetsLocations = band.targetsBuildings = 1;  // units and objects too
    BattleGearDefinitionRecord& aimed = AddDefinition(db_, -1, 0);  // definition 0
    aimed.targetingKind = 1;
    aimed.indicatorDecalType = -1;
    db_.Add<26>().roams = 0;  // gear 0 runs definition 0
    LoadTables(db_, {26});
    BattleGearManager::InstallHooks();
    GearTest::Start();
    ASSERT_TRUE(BattleGearManager::Init());
    ScriptWorldServices services;
    services.gameTime = [] { return 0u; };
    ScriptWorldServices::Install(services);
    ScriptExports::Install();
    ASSERT_TRUE(ScriptManager::Init());
    ASSERT_TRUE(ScriptScheduler::Init());
    ScriptDiagnostics::Reset();
    iface.Init(5);
    // Both distances hold for a carrier at (50, 50), where the tests below make it; moving the
    // carrier means moving these too.
    iface.Waypoints().push_back({58, 50, 0});  // 8 from the carrier
    iface.Waypoints().push_back({51, 50, 0});  // 1 from it: inside the band's gap
  }
  void TearDown() override {
    // Takes things down roughly from the top: scripts, then the services under them, then the gear
    // manager. The base fixture came up first and goes last.
    iface.Init(0);
    ScriptManager::Shutdown();
    ScriptScheduler::Shutdown();
    ScriptWorldServices::Uninstall();
    BattleGearManager::Reset();
    BattleGearManager::UninstallHooks();
    GearTest::TearDown();
  }
  bool Ask(bool (*body)(uint32_t)) {
    // The setup function returns nothing and captures nothing, so the body goes in through ask_
    // and the result comes out through answer_.
    ask_ = body;
    iface.SetSetupFunction([](ScriptInterfaceRef* ref) { answer_ = ask_(ref->handle); });
    // Cleared first so that an answer left from the previous question cannot pass for this one.
    // CallSetup is checked as well, because a call that never ran would otherwise look like a
    // refused target.
    answer_ = false;
    EXPECT_TRUE(iface.CallSetup());
    return answer_;
  }
  static const ScriptHostTable& Host() { return ScriptExports::Table(); }
  static inline bool (*ask_)(uint32_t) = nullptr;
  static inline bool answer_ = false;
  static inline uint32_t carrier_ = 0, target_ = 0, other_ = 0, hall_ = 0, distant_ = 0;
  BattleScriptInterface iface;
};

TEST_F(ScriptGearTargets, AskTheCarriedSlot) {
  Unit* u = MakeUnit(kSoldier, 0, 50, 50);
  // Seen from the carrier at x 50, the near unit stands 10 away and the far one 13, just past the
  // maximum of 12. The buildings below stand 8 and 100 away.
  Unit* near = MakeUnit(kSoldier, 1, 60, 50);
  Unit* far = MakeUnit(kSoldier, 1, 63, 50);
  ASSERT_TRUE(u && near && far && u->AddBattleGear(0, false));
  Building* hall = MakeBuilding(1, 58, 50);
  Building* distant = MakeBuilding(1, 150, 50);
  ASSERT_TRUE(hall && distant);
  hall_ = hall->GetHandle();
  distant_ = distant->GetHandle();
  carrier_ = u->GetHandle();
  target_ = near->GetHandle();
  other_ = far->GetHandle();
  struct Case {
    const char* what;
    bool (*body)(uint32_t);
    bool valid;
  };
  // Points are judged like units: x 55 is 5 away and passes, x 70 is 20 away and fails. Gear 1 is
  // asked about the unit that gear 0 accepts, so what is refused there is the missing gear and not
  // the target.
  const Case cases[] = {
      {"a unit in the band",
       [](uint32_t h) { return Host().UnitBattleGearIsUnitValidTarget(h, carrier_, 0, target_, true); }, true},
      {"a unit past the maximum",
       [](uint32_t h) { return Host().UnitBattleGearIsUnitValidTarget(h, carrier_, 0, other_, true); }, false},
      {"a building in the band",
       [](uint32_t h) { return Host().UnitBattleGearIsBuildingValidTarget(h, carrier_, 0, hall_, true); }, true},
      {"a building far away",
       [](uint32_t h) { return Host().UnitBattleGearIsBuildingValidTarget(h, carrier_, 0, distant_, true); }, false},
      {"a waypoint in the band",
       [](uint32_t h) { return Host().UnitBattleGearIsWaypointValidTarget(h, carrier_, 0, 0, true); }, true},
      {"a waypoint inside the minimum",
       [](uint32_t h) { return Host().UnitBattleGearIsWaypointValidTarget(h, carrier_, 0, 1, true); }, false},
      {"a point past the maximum",
       [](uint32_t h) { return Host().UnitBattleGearIsLocationValidTarget(h, carrier_, 0, 70, 50, true); }, false},
      {"a point in the band",
       [](uint32_t h) { return Host().UnitBattleGearIsLocationValidTarget(h, carrier_, 0, 55, 50, true); }, true},
      {"a gear not carried",
       [](uint32_t h) { return Host().UnitBattleGearIsUnitValidTarget(h, carrier_, 1, target_, true); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Ask(c.body), c.valid);
  }
  // A dying carrier asks nothing.
  u->SetDeadOrDying(true);
  EXPECT_FALSE(Ask([](uint32_t h) { return Host().UnitBattleGearIsUnitValidTarget(h, carrier_, 0, target_, true); }));
  EXPECT_EQ(ScriptDiagnostics::Printed(), 0u);
}

// Map objects as the gear's targets: one in the band, one past it (a target
// without the range test) and one destroyed.
TEST_F(ScriptGearTargets, AskAboutMapObjects) {
  kit::KitDatabase objects;
  kit::SetObjectTypeIdsToNone(objects.Add<33>());
  LoadTables(objects, {33});
  ObjectServices::Clear();
  ASSERT_TRUE(ObjectManager::Instance().Init());
  const BattleGearWorld installed = BattleGearWorld::Current();
  // A copy of the installed world with the object lookup alone replaced, so units and buildings
  // keep the lookups the fixture gave them.
  BattleGearWorld world = installed;
  world.object = [](ObjectHandle handle, BattleGearObjectView& out) {
    // A handle that finds no object gives false and leaves the view untouched.
    const Object* o = GetObjectByHandle(handle);
    if (!o) return false;
    out.position = o->position;
    out.player = o->GetOwner();
    out.destroyed = o->IsDead();
    return true;
  };
  BattleGearWorld::Install(world);
  const auto place = [](float x, float y) {
    Z_Matrix m;
    m.Identity();
    // Row 3 of the matrix holds the translation.
    m.m[3][0] = x;
    m.m[3][1] = y;
    return ObjectManager::Instance().CreateObject(0, 1, m);
  };
  Unit* u = MakeUnit(kSoldier, 0, 50, 50);
  ASSERT_TRUE(u && u->AddBattleGear(0, false));
  carrier_ = u->GetHandle();
  Object* near = place(58, 50);
  Object* far = place(70, 50);
  // 6 from the carrier and so inside the band: once killed, its destroyed state is the one thing
  // left to refuse it.
  Object* dead = place(56, 50);
  ASSERT_TRUE(near && far && dead);
  target_ = near->GetHandle();
  other_ = far->GetHandle();
  hall_ = dead->GetHandle();
  struct Case {
    const char* what;
    bool (*body)(uint32_t);
    bool valid;
  };
  const Case cases[] = {
      {"an object in the band",
       [](uint32_t h) { return Host().UnitBattleGearIsObjectValidTarget(h, carrier_, 0, target_, true); }, true},
      {"an object past the maximum",
       [](uint32_t h) { return Host().UnitBattleGearIsObjectValidTarget(h, carrier_, 0, other_, true); }, false},
      {"the same without the range",
       [](uint32_t h) { return Host().UnitBattleGearIsObjectValidTarget(h, carrier_, 0, other_, false); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Ask(c.body), c.valid);
  }
  // A destroyed object is no target; it went in the battle, which is no
  // fault of the script's.
  dead->Kill();
  EXPECT_FALSE(Ask([](uint32_t h) { return Host().UnitBattleGearIsObjectValidTarget(h, carrier_, 0, hall_, true); }));
  EXPECT_EQ(ScriptDiagnostics::Printed(), 0u);
  // The installed world goes back before the object manager shuts down, so the lookup above is no
  // longer in use by then.
  BattleGearWorld::Install(installed);
  ObjectManager::Instance().Shutdown();
  ObjectServices::Clear();
}

}  // namespace script_gear_target_test
