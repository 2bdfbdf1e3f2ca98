// Event conditions on live units: the area searches through the unit index
// with their filters, and the unit conditions with their gone subjects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "script/ScriptArgumentPacker.h"
#include "script/ScriptEventDispatch.h"
#include "script/ScriptEventRecord.h"
#include "tests/script/ScriptRecordWords.h"
#include "tests/script/ScriptTestWorld.h"
#include "tests/units/UnitManagerFixture.h"
#include "script/ScriptDiagnostics.h"
#include "script/exports/ScriptArgs.h"
#include "script/exports/ScriptExports.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderServices.h"

namespace unit_event_test {


std::vector<std::string> g_events;
void Record(ScriptInterfaceRef*, uint32_t type, uint32_t a, uint32_t b) {
  g_events.push_back(std::to_string(type) + ":" + std::to_string(a) + "," + std::to_string(b));
}


class ScriptUnitEventTest : public UnitManagerTest {
 protected:
  void SetUp() override {
    UnitManagerTest::SetUp();
    ASSERT_TRUE(SpatialIndexes::SizeForMap(256.0f, 256.0f));
    ScriptWorldServices services;
    services.gameTime = [] { return 0u; };
    ScriptWorldServices::Install(services);
    ASSERT_TRUE(ScriptManager::Init());
    ASSERT_TRUE(ScriptScheduler::Init());
    iface.Init(5);
    iface.SetEventFunction(&Record);
    // Waypoint 0 at (100, 100), waypoint 1 at (120, 100).
    iface.Waypoints().push_back({100, 100, 0});
    iface.Waypoints().push_back({120, 100, 0});
  }
  void TearDown() override {
    iface.Init(0);
    ScriptManager::Shutdown();
    ScriptScheduler::Shutdown();
    ScriptWorldServices::Uninstall();
    UnitManagerTest::TearDown();
    SpatialIndexes::FreeAll();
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
  // One walk over one record: "held t:a,b", "dropped" or "not yet".
  std::string Outcome(uint32_t type, const std::vector<uint32_t>& words) {
    g_events.clear();
    iface.ClearAllEvents(kScriptEventNone);
    iface.AddEvent(script_test::MakeRecord(type, words));
    iface.UpdateEvents();
    if (!g_events.empty()) return "held " + g_events.front();
    return iface.EventCount() == 0 ? "dropped" : "not yet";
  }
  BattleScriptInterface iface;
};

TEST_F(ScriptUnitEventTest, AreaSearchFilters) {
  Unit* a = Placed(kSoldier, 0, 100, 100);
  Placed(kWorker, 0, 103, 100);
  Unit* dead = Placed(kSoldier, 0, 100, 103);
  dead->SetDeadOrDying(true);
  Unit* hidden = Placed(kSoldier, 1, 120, 100);
  hidden->visible = 0;
  Placed(kSoldier, 1, 140, 140);  // outside every circle below
  ASSERT_NE(a, nullptr);
  const uint32_t h = uint32_t(a->GetHandle()), deadHandle = uint32_t(dead->GetHandle());
  const float nan = std::nanf("");
  struct Row {
    uint32_t type;
    std::vector<uint32_t> words;
    std::string expected;
  };
  const Row rows[] = {
      // Type 40 counts dead units too: three of player 0 within 5.
      {40, {3, 0, 0, script_test::Bits(5), 9, 0, uint32_t(-1)}, "held 40:0,9"},
      {40, {2, 0, 0, script_test::Bits(5), 9, 0, uint32_t(kSoldier)}, "held 40:0,9"},
      {40, {1, 0, 0, script_test::Bits(5), 9, 0, uint32_t(kWorker)}, "held 40:0,9"},
      // Radius 0 finds the unit standing on the point; NaN and negative find none.
      {40, {1, 0, 0, script_test::Bits(0), 9, 0, uint32_t(-1)}, "held 40:0,9"},
      {40, {0, 0, 0, script_test::Bits(nan), 9, 3, uint32_t(-1)}, "not yet"},
      {40, {0, 0, 0, script_test::Bits(-5), 9, 3, uint32_t(-1)}, "not yet"},
      // A waypoint the list does not have never holds.
      {40, {0, 0, 7, script_test::Bits(500), 9, 4, uint32_t(-1)}, "not yet"},
      // The others skip the dead: only the dead unit lies within 1 of (100, 103).
      {38, {deadHandle, 0, 5}, "not yet"},
      {38, {h, 0, 0}, "held 38:" + std::to_string(h) + ",0"},
      {28, {0, 0, 5}, "held 28:0,0"},
      {28, {1, 0, 5}, "not yet"},
      {39, {uint32_t(kSoldier), 2, 0, 5}, "not yet"},
      {39, {uint32_t(kSoldier), 1, 0, 5}, "held 39:0,0"},
      // A hidden unit counts for 81 only once revealed to the viewer.
      {81, {1, 1, script_test::Bits(1), 0}, "not yet"},
      {28, {1, 1, 1}, "held 28:1,1"},
      // Around a unit: player 1's hidden unit is 20 away.
      {59, {h, 1, script_test::Bits(19.9f)}, "not yet"},
      {59, {h, 1, script_test::Bits(20)}, "held 59:" + std::to_string(h) + ",1"},
  };
  for (const Row& row : rows) EXPECT_EQ(Outcome(row.type, row.words), row.expected) << "type " << row.type;
  hidden->RevealToPlayer(0);
  EXPECT_EQ(Outcome(81, {1, 1, script_test::Bits(1), 0}), "held 81:1,1");
}

TEST_F(ScriptUnitEventTest, UnitConditionsAndTheirGoneSubjects) {
  Unit* u = Placed(kSoldier, 0, 50, 50);
  ASSERT_NE(u, nullptr);
  const uint32_t h = uint32_t(u->GetHandle());
  const std::string hs = std::to_string(h);
  u->health = 40.0f;
  EXPECT_EQ(Outcome(7, {h, 50}), "held 7:" + hs + ",50");
  EXPECT_EQ(Outcome(6, {h, 50}), "not yet");
  // Standing on the point it faces it.
  EXPECT_EQ(Outcome(42, {h, script_test::Bits(50), script_test::Bits(50)}), "held 42:" + hs + ",0");
  // A forced UnitAtPosition puts the unit on the point.
  auto wait = script_test::MakeRecord(2, {h, script_test::Bits(60), script_test::Bits(70), script_test::Bits(0.5f)});
  EXPECT_TRUE(DispatchScriptEvent(nullptr, *wait, true));
  EXPECT_FLOAT_EQ(u->position.x, 60.0f);
  EXPECT_FLOAT_EQ(u->position.y, 70.0f);
  EXPECT_EQ(Outcome(5, {h}), "not yet");

  // Dying: killed holds, the waits on the unit end, order tests drop.
  u->SetDeadOrDying(true);
  EXPECT_EQ(Outcome(5, {h}), "held 5:" + hs + ",0");
  EXPECT_EQ(Outcome(2, {h, script_test::Bits(1), script_test::Bits(1), script_test::Bits(0.5f)}), "held 2:" + hs + ",0");
  EXPECT_EQ(Outcome(42, {h, script_test::Bits(1), script_test::Bits(1)}), "held 42:" + hs + ",0");
  EXPECT_EQ(Outcome(88, {h, 1}), "dropped");

  // Removed from the game: UnitKilled holds, UnitHealthBelow stays.
  u->Release();
  EXPECT_EQ(Outcome(5, {h}), "held 5:" + hs + ",0");
  EXPECT_EQ(Outcome(7, {h, 50}), "not yet");
}

bool g_animationEnded = false;

TEST_F(ScriptUnitEventTest, AnimationCompleteRestoresTheKeptAnimationFirst) {
  UnitOrderServices::Get().animationEnded = [](const Unit&) { return g_animationEnded; };
  Unit* u = Placed(kSoldier, 0, 50, 50);
  ASSERT_NE(u, nullptr);
  const uint32_t h = uint32_t(u->GetHandle());
  const std::string hs = std::to_string(h);
  struct Row {
    int32_t kept;   // the script's kept animation (-1 none)
    int32_t after;  // the animation the unit plays when the script hears of the end
  };
  for (const Row& row : {Row{-1, 35}, Row{12, 12}}) {
    u->scriptIdleAnimation = row.kept;
    u->currentAnimation = 7;
    g_animationEnded = false;
    EXPECT_EQ(Outcome(37, {h, 4}), "not yet");
    EXPECT_EQ(u->currentAnimation, 7);
    g_animationEnded = true;
    // The handler sees the unit already back on its animation.
    int32_t seen = -2;
    static int32_t* s_seen;
    static Unit* s_unit;
    s_seen = &seen;
    s_unit = u;
    iface.SetEventFunction([](ScriptInterfaceRef* r, uint32_t t, uint32_t a, uint32_t b) {
      *s_seen = s_unit->currentAnimation;
      Record(r, t, a, b);
    });
    EXPECT_EQ(Outcome(37, {h, 4}), "held 37:" + hs + ",4");
    iface.SetEventFunction(&Record);
    EXPECT_EQ(seen, u->MapAnimationId(row.after)) << "kept " << row.kept;
    EXPECT_NE(seen, 7);
  }
  // A unit gone from the game drops the record.
  u->Release();
  EXPECT_EQ(Outcome(37, {h, 4}), "dropped");
  UnitOrderServices::Get().animationEnded = nullptr;
}

// Object 1 is seen by player 2, object 2 is not, object 3 is gone.
TEST_F(ScriptUnitEventTest, ObjectInLineOfSight) {
  ScriptWorldServices::Installed().objectSeenBy = [](uint32_t object, uint32_t player, bool& seen) {
    if (object == 3) return false;
    seen = object == 1 && player == 2;
    return true;
  };
  EXPECT_EQ(Outcome(73, {1, 2}), "held 73:1,2");
  EXPECT_EQ(Outcome(73, {2, 2}), "not yet");
  EXPECT_EQ(Outcome(73, {1, 1}), "not yet");
  EXPECT_EQ(Outcome(73, {3, 2}), "dropped");
  // A player outside the ten slots never holds.
  EXPECT_EQ(Outcome(73, {1, 10}), "not yet");
}

TEST_F(ScriptUnitEventTest, ClosestPlayerUnitStandsOnTheRegionGrid) {
  // The region grid covers x below 100.
  ScriptWorldServices::Installed().onMapRegion = [](float x, float) { return x < 100.0f; };
  Placed(kSoldier, 1, 110, 50);                // nearest of player 1, off the grid
  Unit* onGrid = Placed(kSoldier, 1, 80, 50);  // the one to find
  Placed(kSoldier, 1, 20, 50);                 // farther
  Placed(kSoldier, 0, 101, 50);                // nearer, another player's
  ASSERT_NE(onGrid, nullptr);
  EXPECT_EQ(BattleScriptInterface::ClosestPlayerUnit(105, 50, 1), onGrid);
  // No distance limit: a far point still finds it.
  EXPECT_EQ(BattleScriptInterface::ClosestPlayerUnit(250, 250, 1), onGrid);
  EXPECT_EQ(BattleScriptInterface::ClosestPlayerUnit(105, 50, 2), nullptr);
  ScriptWorldServices::Installed().onMapRegion = nullptr;
  EXPECT_EQ(BattleScriptInterface::ClosestPlayerUnit(105, 50, 1), nullptr);
}

// The mass operations: idle orders for the live units; every live unit
// deleted, the living giving their population back.
TEST_F(ScriptUnitEventTest, MassUnitOperations) {
  Unit* living = Placed(kSoldier, 0, 100, 100);
  Unit* dying = Placed(kSoldier, 0, 103, 100);
  Placed(kWorker, 1, 106, 100);
  ASSERT_NE(dying, nullptr);
  dying->SetDeadOrDying(true);
  static void (*body)(uint32_t);
  iface.SetSetupFunction([](ScriptInterfaceRef* ref) { body(ref->handle); });
  body = [](uint32_t h) { ScriptExports::Table().ClearAllUnitOrders(h); };
  ASSERT_TRUE(iface.CallSetup());
  EXPECT_EQ(living->orderController.GetFrontOrderType(), UnitOrder::kIdle);

  const int32_t population0 = g_books.population[0], population1 = g_books.population[1];
  body = [](uint32_t h) { ScriptExports::Table().DeleteAllUnits(h); };
  ASSERT_TRUE(iface.CallSetup());
  EXPECT_EQ(UnitManager::LiveUnits().Count(), 0u);
  EXPECT_EQ(g_books.population[0], population0 - 1) << "the dying soldier gave its population already";
  EXPECT_EQ(g_books.population[1], population1 - 1);
}

// A handle resolves by its kind bits, its slot range and its object's life:
// a malformed one is a fault (printed once per export and kind of fault), a
// unit that died is normal (counted, not printed).
TEST_F(ScriptUnitEventTest, HandleArguments) {
  Unit* living = Placed(kSoldier, 0, 100, 100);
  Unit* dead = Placed(kSoldier, 0, 103, 100);
  ASSERT_NE(dead, nullptr);
  dead->SetDeadOrDying(true);
  const uint32_t h = uint32_t(living->GetHandle());
  const uint32_t otherKind = (h & ~(object_handle::kKindMask << object_handle::kKindShift)) |
                             (object_handle::kBuilding << object_handle::kKindShift);
  struct Case {
    const char* exportName;
    uint32_t handle;
    bool found, fault;
  };
  const Case cases[] = {
      {"UnitKill", h, true, false},
      {"UnitHeal", uint32_t(dead->GetHandle()), false, false},
      {"UnitMove", otherKind, false, true},
      {"UnitStop", (h & ~object_handle::kSlotMask) | 1000u, false, true},
      {"UnitTurn", object_handle::kNone, false, true},
  };
  ScriptDiagnostics::Reset();
  testing::internal::CaptureStderr();
  uint32_t printed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exportName);
    ScriptArgs args(c.exportName);
    EXPECT_EQ(args.LiveUnit(c.handle) != nullptr, c.found);
    // The same fault again prints nothing more.
    args.LiveUnit(c.handle);
    EXPECT_EQ(ScriptDiagnostics::Count(c.exportName), c.found ? 0u : 2u);
    printed += c.fault ? 1 : 0;
    EXPECT_EQ(ScriptDiagnostics::Printed(), printed);
  }
  const std::string lines = testing::internal::GetCapturedStderr();
  EXPECT_EQ(lines.rfind("script export UnitMove: bad handle 0x", 0), 0u) << lines;
  ScriptDiagnostics::Reset();
}

}  // namespace unit_event_test
