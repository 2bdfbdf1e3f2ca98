#pragma once
// The fixture of the order, generator and group export tests: the unit
// order world of the unit tests (every point reachable, every spot free),
// a 256 x 256 map with its unit index, the script manager and scheduler
// with the game's host table, and one interface of the test's own whose
// Event callback runs the test's body. Waypoints: 0 (100, 100), 1 (30, 40),
// 2 (60, 70).
#include <gtest/gtest.h>

#include <vector>

#include "pathing/UnitGroup.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptDiagnostics.h"
#include "script/ScriptHostTable.h"
#include "script/ScriptManager.h"
#include "script/ScriptScheduler.h"
#include "script/ScriptWorldServices.h"
#include "script/exports/ScriptExports.h"
#include "tests/units/UnitOrderFixture.h"
#include "units/UnitCombatServices.h"
#include "units/UnitGeneratorPool.h"
#include "units/UnitMovementServices.h"

namespace script_order_test {

inline const ScriptHostTable& Host() { return ScriptExports::Table(); }

class ScriptOrderTest : public UnitOrderTest {
 protected:
  static constexpr uint32_t kDeliveredEvent = 7;

  void SetUp() override {
    UnitOrderTest::SetUp();
    ASSERT_TRUE(SpatialIndexes::SizeForMap(256.0f, 256.0f));
    UnitServices::Get().mapWidth = [] { return 256.0f; };
    UnitServices::Get().mapHeight = [] { return 256.0f; };
    UnitMovementServices::Reset();
    UnitMovementServices& m = UnitMovementServices::Get();
    m.isReachable = [](const Z_Vector&, const Z_Vector&, const PathRequest&) { return true; };
    m.isPointClearOfObjects = [](const Z_Vector&) { return true; };
    m.isPlacementFreeFor = [](const Z_Vector&, float, int32_t, uint32_t, const Unit*, const SceneObject*) {
      return true;
    };
    UnitCombatServices::Reset();
    UnitCombatServices::Get().findFreeNear = [](const Z_Vector& c, float, float, int32_t, uint32_t, const Unit*,
                                                Z_Vector& out, const void*& set, int32_t& surface) {
      out = c;
      set = nullptr;
      surface = -1;
      return true;
    };
    Unit::SetModelAnimationTest([](const Unit&, int32_t) { return true; });
    ScriptWorldServices services;
    services.gameTime = [] { return g_world.now; };
    services.onMapRegion = [](float, float) { return true; };
    ScriptWorldServices::Install(services);
    ScriptExports::Install();
    ASSERT_TRUE(ScriptManager::Init());
    ASSERT_TRUE(ScriptScheduler::Init());
    ScriptDiagnostics::Reset();
    UnitGeneratorPool::Init();
    ASSERT_TRUE(UnitGroup::Init());
    iface.Init(5);
    iface.Waypoints().push_back({100, 100, 0});
    iface.Waypoints().push_back({30, 40, 0});
    iface.Waypoints().push_back({60, 70, 0});
    iface.SetEventFunction([](ScriptInterfaceRef* ref, uint32_t type, uint32_t, uint32_t) {
      if (type == kDeliveredEvent) delivered_.push_back(type);
      else eventBody_(ref->handle);
    });
  }
  void TearDown() override {
    iface.Init(0);
    ScriptManager::Shutdown();
    ScriptScheduler::Shutdown();
    ScriptManager::SetSkipping(false, false);
    ScriptWorldServices::Uninstall();
    UnitGeneratorPool::Clear();
    UnitGroup::Shutdown();
    Unit::SetModelAnimationTest(nullptr);
    UnitCombatServices::Reset();
    UnitMovementServices::Reset();
    UnitOrderTest::TearDown();
    SpatialIndexes::FreeAll();
  }
  // Runs body as an Event call of the test's script; with a wrapper, the
  // wrapper runs and body_ is the body it calls.
  void Run(void (*body)(uint32_t)) {
    eventBody_ = body;
    ASSERT_TRUE(iface.CallEvent(0, 0, 0));
  }
  void Run(void (*wrapper)(uint32_t), void (*body)(uint32_t)) {
    body_ = body;
    Run(wrapper);
  }
  // One tick of the scripts' scheduler, 100 ms of game time later.
  static void TickScripts() {
    g_world.now += 100;
    ScriptScheduler::Tick();
  }
  // A unit in the unit index with a small footprint.
  static Unit* Placed(int32_t type, int32_t owner, float x, float y) {
    Unit* u = Create(type, owner, x, y);
    u->footprintRadius = 0.5f;
    u->footprintHalfExtents = Z_Vector{0.5f, 0.5f, 0.5f, 1.0f};
    ObjectIntervalIndex& index = SpatialIndexes::Get(SpatialIndexes::kUnits);
    if (u->spatialIndexEntry == SceneObject::kNoIndexEntry) index.Insert(*u, object_handle::SlotOf(u->GetHandle()));
    else index.Update(*u);
    return u;
  }

  static inline void (*eventBody_)(uint32_t) = nullptr;
  static inline void (*body_)(uint32_t) = nullptr;
  static inline uint32_t subject_ = 0, other_ = 0;
  static inline bool resumed_ = false;
  static inline std::vector<uint32_t> delivered_;
  BattleScriptInterface iface;
};

}  // namespace script_order_test
