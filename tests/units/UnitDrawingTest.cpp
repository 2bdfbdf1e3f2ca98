#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/Z_AxisBox.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Quaternion.h"
#include "render/Z_ModelRecords.h"
#include "tests/render/ModelInstanceFixture.h"
#include "render/DynamicModelAttachmentManager.h"
#include "render/Z_MeshColorOverride.h"
#include "scene/SObjectVisibilityCuller.h"
#include "scene/SynchronisedRandoms.h"
#include "tests/units/UnitViewFixture.h"
#include "units/UnitOrderController.h"

namespace {

using Pass = UnitViewServices::Pass;

uint32_t g_now = 0;

class UnitDrawingTest : public UnitManagerTest {
 protected:
  void SetUp() override {
    UnitManagerTest::SetUp();
    InstallViewServices();
    g_now = 20000;
    UnitServices::Get().gameTime = [] { return g_now; };
  }
  void TearDown() override {
    UnitViewServices::Reset();
    UnitManagerTest::TearDown();
  }
};

// Each case sets a unit up at game and render time 20000 and names the draw
// alpha the local player (0) sees.
TEST_F(UnitDrawingTest, DrawAlphaOverTheFadeSteps) {
  struct Case {
    const char* name;
    int32_t owner;
    std::function<void(Unit&)> setUp;
    float alpha;
  };
  const Case cases[] = {
      {"own unit at rest", 0, [](Unit&) {}, 1.0f},
      {"left limbo half a second ago", 0, [](Unit& u) { u.limboChangeTime = g_now - 500; }, 0.5f},
      {"left limbo a second ago", 0, [](Unit& u) { u.limboChangeTime = g_now - 1000; }, 1.0f},
      {"enemy at fog 0.3", 1, [](Unit&) { g_view.fog = 0.3f; }, 0.0f},
      {"enemy just below 0.3", 1, [](Unit&) { g_view.fog = 0.29f; }, 0.0f},
      {"enemy at fog 0.55", 1, [](Unit&) { g_view.fog = 0.55f; }, 0.5f},
      {"enemy at fog 0.8", 1, [](Unit&) { g_view.fog = 0.8f; }, 1.0f},
      {"own unit ignores the fog", 0, [](Unit&) { g_view.fog = 0.0f; }, 1.0f},
      {"enemy out of sight", 1, [](Unit& u) { u.isInLineOfSight = 0; }, 0.0f},
      {"appeared 250 ms ago", 0, [](Unit& u) { u.spawnTime = g_now - 250; }, 0.25f},
      {"fade-in over 4500 ms, half way", 0, [](Unit& u) { u.fadeInStart = g_now - 2250; }, 0.5f},
      {"fade-out over 1500 ms, half way", 0, [](Unit& u) { u.fadeOutStart = g_now - 750; }, 0.5f},
      {"fade-out finished", 0, [](Unit& u) { u.fadeOutStart = g_now - 3000; }, 0.0f},
      {"hidden own unit", 0, [](Unit& u) { u.visible = 0; }, 0.5f},
      {"ally hiding for 500 ms", 2,
       [](Unit& u) {
         g_view.allies.insert({0, 2});
         u.visible = 0;
         u.hiddenSince = g_now - 500;
       },
       0.75f},
      {"enemy revealed 500 ms ago", 1,
       [](Unit& u) {
         u.visible = 0;
         u.detectedBy = 1;
         u.revealedSince = g_now - 500;
       },
       0.25f},
      {"enemy revealed long ago", 1,
       [](Unit& u) {
         u.visible = 0;
         u.detectedBy = 1;
         u.revealedSince = 1000;
       },
       0.5f},
      {"blind enemy hiding for 500 ms", 1,
       [](Unit& u) {
         u.visible = 0;
         u.hiddenSince = g_now - 500;
       },
       0.5f},
      {"blind enemy concealed 500 ms ago", 1,
       [](Unit& u) {
         u.visible = 0;
         u.hiddenSince = 1000;
         u.concealedSince = g_now - 500;
       },
       0.25f},
      {"blind enemy hidden long ago", 1,
       [](Unit& u) {
         u.visible = 0;
         u.hiddenSince = 1000;
       },
       0.0f},
      {"kept alpha while hidden from drawing", 0,
       [](Unit& u) {
         u.drawAlpha = 0.4f;
         u.hiddenFromDrawing = 1;
         u.spawnTime = g_now;
       },
       0.4f},
  };
  for (const Case& c : cases) {
    g_view.fog = 1.0f;
    g_view.allies.clear();
    Unit* u = Create(kSoldier, c.owner);
    ASSERT_NE(u, nullptr);
    u->isInLineOfSight = 1;
    c.setUp(*u);
    EXPECT_NEAR(u->ComputeDrawAlpha(g_now, false), c.alpha, 1e-4f) << c.name;
    EXPECT_EQ(u->fadeFactor, 1.0f) << c.name;
    UnitManager::DestroyUnit(u);
  }
}

TEST_F(UnitDrawingTest, UnitsPlacedAtTheStartOfTheClockAreDrawnFully) {
  g_now = 0;
  Unit* u = Create(kSoldier, 0);
  u->isInLineOfSight = 1;
  EXPECT_EQ(u->ComputeDrawAlpha(50, false), 1.0f);
}

TEST_F(UnitDrawingTest, LeavingLimboFadesInOverOneSecond) {
  Unit* u = Create(kSoldier, 0);
  u->isInLineOfSight = 1;
  UnitManager::SendUnitToLimbo(u, 1);
  UnitManager::RestoreUnitFromLimbo(u);
  const uint32_t left = u->limboChangeTime;
  EXPECT_NEAR(u->ComputeDrawAlpha(left + 100, false), 0.1f, 1e-4f);
  EXPECT_NEAR(u->ComputeDrawAlpha(left + 600, false), 0.6f, 1e-4f);
  EXPECT_EQ(u->ComputeDrawAlpha(left + 1000, false), 1.0f);
}

TEST_F(UnitDrawingTest, HighlightRingStopsAtThreeQuartersForSelectedSoldiers) {
  Unit* soldier = Create(kSoldier, 0);
  Unit* hero = Create(kHero, 0);
  Unit* hovered = Create(kSoldier, 0);
  for (Unit* u : {soldier, hero, hovered}) u->isInLineOfSight = 1;
  g_view.selection = {soldier, hero};
  hovered->highlighted = 1;
  uint32_t t = g_now;
  for (int frame = 0; frame < 20; ++frame) UnitManager::UpdateVisuals(t += 50);
  EXPECT_FLOAT_EQ(soldier->highlightLevel, 0.75f);
  EXPECT_FLOAT_EQ(hero->highlightLevel, 1.0f);
  EXPECT_FLOAT_EQ(hovered->highlightLevel, 1.0f);
  // Out of sight the ring shrinks by the frame step (50 ms / 150 ms).
  soldier->isInLineOfSight = 0;
  UnitManager::UpdateVisuals(t += 50);
  EXPECT_NEAR(soldier->highlightLevel, 0.75f - 0.3333f, 1e-3f);
  UnitManager::UpdateVisuals(t += 500);
  EXPECT_EQ(soldier->highlightLevel, 0.0f);
  EXPECT_EQ(soldier->drawAlpha, 0.0f);
}

TEST_F(UnitDrawingTest, FlashPulsesBetweenFullColourAndTheFloor) {
  Unit* u = Create(kSoldier, 0);
  u->Flash(Z_ColorFloat(1, 0, 0, 1), 1000, 2, 1.0f);
  EXPECT_FLOAT_EQ(u->flashFloor, 0.1f);
  const std::pair<uint32_t, float> steps[] = {{0, 1.0f},    {250, 0.55f},  {500, 0.1f},
                                              {750, 0.55f}, {1000, 1.0f},  {1500, 0.1f}};
  for (auto [t, factor] : steps) {
    u->UpdateFlashFactor(g_now + t);
    EXPECT_NEAR(u->flashFactor, factor, 1e-5f) << t;
  }
  EXPECT_TRUE(u->IsFlashing());
  u->UpdateFlashFactor(g_now + 2000);
  EXPECT_FALSE(u->IsFlashing());
  EXPECT_EQ(u->flashFactor, 1.0f);

  // A weak flash keeps its floor; a period of 0 is no flash at all.
  u->Flash(Z_ColorFloat(1, 1, 1, 1), 400, 1, 0.25f);
  u->UpdateFlashFactor(g_now + 200);
  EXPECT_FLOAT_EQ(u->flashFactor, 0.75f);
  u->Flash(Z_ColorFloat(1, 1, 1, 1), 0, 5, 1.0f);
  EXPECT_FALSE(u->IsFlashing());
  u->UpdateFlashFactor(g_now + 10);
  EXPECT_EQ(u->flashFactor, 1.0f);
}

TEST_F(UnitDrawingTest, TiltRotationOverItsDuration) {
  Unit* u = Create(kSoldier, 0);
  Z_Vector axis;
  float angle = -1.0f;
  u->GetTiltRotation(g_now + 100, axis, angle);
  EXPECT_EQ(angle, 0.0f);  // no tilt: zero duration
  u->SetTilt(Z_Vector{1, 0, 0, 0}, 0.8f, 400);
  const std::pair<uint32_t, float> steps[] = {{0, 0.0f}, {100, 0.2f}, {399, 0.798f}, {400, 0.8f}, {5000, 0.8f},
                                              // A time before the start wraps past the duration.
                                              {uint32_t(-10), 0.8f}};
  for (auto [dt, expected] : steps) {
    u->GetTiltRotation(g_now + dt, axis, angle);
    EXPECT_NEAR(angle, expected, 1e-5f) << dt;
  }
  EXPECT_EQ(axis.x, 1.0f);
  u->ClearTilt();
  u->GetTiltRotation(g_now + 100, axis, angle);
  EXPECT_EQ(angle, 0.0f);
}

TEST_F(UnitDrawingTest, TiltToGroundBlendsTheUpAxisAndKeepsTheHeading) {
  Unit* u = Create(kSoldier, 0);
  const float s = std::sqrt(0.5f);
  const Z_Vector slope{0.0f, s, s, 0.0f};  // the ground rises sideways
  struct Case {
    uint32_t ms;
    float upY;
  };
  for (Case c : {Case{0, 0.0f}, Case{1000, s}, Case{4000, s}, Case{500, 0.38268f}}) {
    Z_Quaternion q;
    u->TiltToGround(q, slope, c.ms);
    Z_Vector x, y, z;
    Z_Quaternion::GetAxes(q, x, y, z);
    EXPECT_NEAR(z.y, c.upY, 1e-4f) << c.ms;
    EXPECT_NEAR(x.x, 1.0f, 1e-4f) << c.ms;  // forward unchanged
  }
  u->Kill(true);
  Z_Quaternion q;
  u->TiltToGround(q, slope, 1000);
  EXPECT_EQ(q.w, 1.0f);
}

// Each unit goes to its pass and is drawn once there.
TEST_F(UnitDrawingTest, EachUnitIsDrawnOnceInItsPass) {
  Unit* plain = Create(kSoldier, 0, 100, 100);
  Unit* flashing = Create(kSoldier, 0, 120, 100);
  Unit* fading = Create(kSoldier, 0, 140, 100);
  Unit* deferredType = Create(kSoldier, 0, 160, 100);
  Unit* xray = Create(kSoldier, 0, 180, 100);
  Unit* hidden = Create(kSoldier, 1, 200, 100);
  for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) n->value->isInLineOfSight = 1;
  hidden->isInLineOfSight = 0;
  flashing->Flash(Z_ColorFloat(1, 1, 0, 1), 1000, 3, 1.0f);
  fading->spawnTime = g_now - 500;
  g_view.deferredType.insert(deferredType);
  g_view.xRay.insert(xray);
  g_view.behindBuilding.insert(xray);

  UnitManager::UpdateVisuals(g_now + 250);
  UnitManager::DrawAllPasses(g_now + 250);

  EXPECT_EQ(g_view.CountDraws(plain, Pass::kNormal), 1);
  EXPECT_EQ(g_view.CountDraws(flashing, Pass::kFlash), 1);
  EXPECT_EQ(g_view.CountDraws(flashing, Pass::kDeferred), 1);
  EXPECT_EQ(g_view.CountDraws(fading, Pass::kDeferred), 1);
  EXPECT_EQ(g_view.CountDraws(deferredType, Pass::kDeferred), 1);
  EXPECT_EQ(g_view.CountDraws(xray, Pass::kNormal), 1);
  EXPECT_EQ(g_view.CountDraws(xray, Pass::kOccluded), 1);
  EXPECT_EQ(g_view.draws.size(), 7u);
  EXPECT_EQ(g_view.CountDraws(hidden, Pass::kNormal), 0);
  for (const auto& d : g_view.draws) {
    if (d.pass == Pass::kOccluded) {
      EXPECT_FLOAT_EQ(d.colour.b, 0.3f);  // team colour scaled by 0.3, alpha kept
      EXPECT_FLOAT_EQ(d.colour.a, 1.0f);
    }
    if (d.pass == Pass::kFlash) {
      EXPECT_EQ(d.colour.g, 1.0f);  // the flash colour
    }
    if (d.unit == fading) {
      EXPECT_NEAR(d.colour.a, 0.75f, 1e-5f);
    }
  }
  EXPECT_TRUE(plain->drawn);
  EXPECT_FALSE(hidden->drawn);
  // The next frame starts with empty lists and rolls the drawn flags.
  g_view.draws.clear();
  UnitManager::RollDrawnFlags();
  EXPECT_TRUE(plain->wasDrawn);
  EXPECT_FALSE(plain->drawn);
  UnitManager::DrawFlashingUnits();
  UnitManager::DrawOccludedUnits();
  EXPECT_TRUE(g_view.draws.empty());
  // A whole next frame rolls the flags once: what the last frame drew stays
  // known while this one draws it again.
  plain->drawn = 1;
  plain->wasDrawn = 0;
  UnitManager::UpdateVisuals(g_now + 300);
  UnitManager::DrawAllPasses(g_now + 300);
  EXPECT_TRUE(plain->wasDrawn);
  EXPECT_TRUE(plain->drawn);
  EXPECT_FALSE(hidden->wasDrawn);
}

// The draw walk reads these of a thousand units every frame; one cache line
// of each unit must hold them all, whichever slot the unit has.
TEST_F(UnitDrawingTest, WhatTheDrawWalkReadsOfAUnitSharesOneCacheLine) {
  const auto line = [](const void* p) { return reinterpret_cast<uintptr_t>(p) / 64; };
  for (Unit* u : {Create(kSoldier, 0, 100, 100), Create(kSoldier, 1, 120, 100), Create(kSoldier, 0, 140, 100)}) {
    ASSERT_NE(u, nullptr);
    const uintptr_t first = line(&u->drawn);
    for (const void* p : {(const void*)&u->wasDrawn, (const void*)&u->drawAlpha, (const void*)&u->flashPulses,
                          (const void*)&u->owner, (const void*)&u->typeId, (const void*)&u->currentAnimation,
                          (const void*)&u->orderController.state})
      EXPECT_EQ(line(p), first);
  }
}

// The walks ask ahead along the live list for the units and models they will
// reach; lists shorter than that reach, and units without a model between
// ones with models (parents with a sub-model), must still see every unit
// refreshed and drawn once, in list order.
TEST_F(UnitDrawingTest, ShortListsAndUnitsWithoutModelsAreEachDrawnOnceInOrder) {
  modelfix::World w;
  std::vector<std::unique_ptr<Z_ModelInstance>> models;
  UnitViewServices::Get().renderModel = [](const Unit& unit) -> const Z_ModelInstance* { return unit.GetModel(); };
  for (int count = 0; count <= 6; ++count) {
    SCOPED_TRACE(count);
    std::vector<Unit*> units;
    for (int i = 0; i < count; ++i) {
      Unit* u = Create(kSoldier, 0, 100.0f + 20.0f * float(i), 100.0f);
      ASSERT_NE(u, nullptr);
      u->isInLineOfSight = 1;
      if (i % 3 != 1) {
        models.push_back(std::make_unique<Z_ModelInstance>());
        ASSERT_TRUE(w.Make(*models.back()));
        u->SetModel(models.back().get());
      }
      units.push_back(u);
    }
    g_view.draws.clear();
    UnitManager::UpdateVisuals(g_now);
    UnitManager::DrawAllPasses(g_now);
    ASSERT_EQ(g_view.draws.size(), units.size());
    for (size_t i = 0; i < units.size(); ++i) {
      EXPECT_EQ(g_view.draws[i].unit, units[i]);
      EXPECT_EQ(g_view.draws[i].pass, Pass::kNormal);
    }
    for (Unit* u : units) {
      u->SetModel(nullptr);
      UnitManager::DestroyUnit(u);
    }
  }
}

TEST_F(UnitDrawingTest, MoveQueueMarkersNeedTwoQueuedPositions) {
  Unit* u = Create(kSoldier, 3);
  g_view.selection = {u};
  g_view.moveQueueType = kSoldier;
  u->queuedMovePositions.AddTail(Z_Vector{10, 10, 0, 1});
  UnitManager::DrawMoveQueueMarkers();
  EXPECT_TRUE(g_view.markers.empty());
  u->queuedMovePositions.AddTail(Z_Vector{20, 10, 0, 1});
  UnitManager::DrawMoveQueueMarkers();
  ASSERT_EQ(g_view.markers.size(), 2u);
  EXPECT_EQ(g_view.markers[0].first, 2);  // the owner's side model
  EXPECT_EQ(g_view.markers[1].second.x, 20.0f);
  // Another type than the interface shows the queue for: none.
  g_view.markers.clear();
  g_view.moveQueueType = kWorker;
  UnitManager::DrawMoveQueueMarkers();
  EXPECT_TRUE(g_view.markers.empty());
}

TEST_F(UnitDrawingTest, OverheadBarsAndIconsOnlyWhereTheyBelong) {
  Unit* highlighted = Create(kSoldier, 0);
  Unit* plain = Create(kSoldier, 0);
  Unit* lying = Create(kSoldier, 0);
  Unit* creature = Create(kCreature, 0);
  Unit* worker = Create(kWorker, 0);
  Unit* blindEnemy = Create(kSoldier, 1);
  for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) {
    n->value->isInLineOfSight = 1;
    n->value->highlightLevel = 0.5f;
  }
  plain->highlightLevel = 0.0f;
  lying->orderController.state = UnitOrderController::kLyingInWait;
  worker->carriedHarvest = 5.0f;
  blindEnemy->visible = 0;
  highlighted->interfaceIcon = 4;
  plain->interfaceIcon = 5;
  UnitManager::DrawOverheadBars();
  ASSERT_EQ(g_view.bars.size(), 2u);  // the highlighted soldier and the worker
  EXPECT_FLOAT_EQ(g_view.bars[0].level, 0.5f);
  EXPECT_FALSE(g_view.bars[0].worker);
  EXPECT_TRUE(g_view.bars[1].worker);
  EXPECT_FLOAT_EQ(g_view.bars[1].cargo, 0.5f);
  // With the show-all switch every ordinary unit in sight gets one.
  g_view.bars.clear();
  g_view.showAll = true;
  UnitManager::DrawOverheadBars();
  EXPECT_EQ(g_view.bars.size(), 3u);
  (void)creature;
  UnitManager::DrawInterfaceIcons();
  EXPECT_EQ(g_view.icons, std::vector<int32_t>{4});
}

// What the visual pass hands the ground decal, the water and the streak
// effect, case by case for one unit at (100, 100) over water west of x = 150.
TEST_F(UnitDrawingTest, TheVisualPassRefreshesTheDecalSplashesAndFadesTheStreak) {
  struct Books {
    int decals = 0;
    bool shown = false;
    float alpha = -1.0f;
    std::vector<float> splashes;
    std::vector<float> opacities;
  };
  static Books books;
  UnitViewServices& v = UnitViewServices::Get();
  v.refreshGroundDecal = [](Unit&, bool shown, float alpha) {
    ++books.decals;
    books.shown = shown;
    books.alpha = alpha;
  };
  v.waterDepthAt = [](float x, float) { return x < 150.0f ? 0.5f : 0.0f; };
  v.splash = [](float, float, float size) { books.splashes.push_back(size); };
  v.fadeStreakEffect = [](uint32_t effect, float opacity) {
    EXPECT_EQ(effect, 7u);
    books.opacities.push_back(opacity);
  };
  v.streakFadeMs = [] { return 1000.0f; };
  struct Case {
    const char* name;
    std::function<void(Unit&)> setUp;
    bool shown;
    float alpha;
    std::vector<float> splashes;
    std::vector<float> opacities;
  };
  const Case cases[] = {
      {"standing in the water", [](Unit&) {}, true, 1.0f, {0.15f}, {}},
      {"walking in the water", [](Unit& u) { u.splashSize = 1; }, true, 1.0f, {0.3f}, {}},
      {"on a bridge over the water", [](Unit& u) { u.onWalkableSurface = 1; }, true, 1.0f, {}, {}},
      {"on dry ground", [](Unit& u) { u.renderPosition.x = 200.0f; }, true, 1.0f, {}, {}},
      {"half faded in", [](Unit& u) { u.spawnTime = g_now - 500; }, true, 0.5f, {0.15f}, {}},
      {"out of sight", [](Unit& u) { u.isInLineOfSight = 0; }, false, 0.0f, {}, {}},
      {"lying in wait", [](Unit& u) { u.orderController.state = UnitOrderController::kLyingInWait; }, false, 0.0f,
       {0.15f}, {}},
      {"streak fading for 250 of 1000 ms",
       [](Unit& u) {
         u.streak.fading = 1;
         u.streak.effect = 7;
         u.streak.fadeStart = g_now - 250;
       },
       true, 1.0f, {0.15f}, {0.75f}},
      {"dying: the streak fades over 500 ms",
       [](Unit& u) {
         u.streak.fading = 1;
         u.streak.effect = 7;
         u.streak.fadeStart = g_now - 250;
         u.Kill(true);
       },
       false, 0.0f, {0.15f}, {0.5f}},
      {"streak long faded", [](Unit& u) {
         u.streak.fading = 1;
         u.streak.effect = 7;
         u.streak.fadeStart = g_now - 5000;
       },
       true, 1.0f, {0.15f}, {0.0f}},
  };
  for (const Case& c : cases) {
    books = Books{};
    Unit* u = Create(kSoldier, 0, 100, 100);
    ASSERT_NE(u, nullptr);
    u->isInLineOfSight = 1;
    c.setUp(*u);
    u->UpdateVisual(g_now, 0.0f, false);
    EXPECT_EQ(books.decals, 1) << c.name;
    EXPECT_EQ(books.shown, c.shown) << c.name;
    EXPECT_NEAR(books.alpha, c.alpha, 1e-4f) << c.name;
    EXPECT_EQ(books.splashes, c.splashes) << c.name;
    ASSERT_EQ(books.opacities.size(), c.opacities.size()) << c.name;
    for (size_t i = 0; i < c.opacities.size(); ++i) EXPECT_NEAR(books.opacities[i], c.opacities[i], 1e-4f) << c.name;
    UnitManager::DestroyUnit(u);
  }
}

// Boxes, points and the decal heading without a model, then from a model's
// attachment points and bones.
TEST_F(UnitDrawingTest, BoxesPointsAndBonesFollowTheModelAndTheUnit) {
  Unit* u = Create(kSoldier, 0, 100, 100);
  ASSERT_NE(u, nullptr);
  u->position = Z_Vector{100, 100, 2, 1};
  u->renderPosition = Z_Vector{101, 100, 2, 1};
  u->aimHeight = 1.25f;
  Z_OrientedBox over, sim;
  ASSERT_TRUE(u->GetOverheadBox(over));
  ASSERT_TRUE(u->GetSimulationBox(sim));
  EXPECT_FLOAT_EQ(over.centre.x, 101.0f);  // about the feet at the render position
  EXPECT_FLOAT_EQ(sim.centre.x, 100.0f);
  EXPECT_GT(over.centre.z, 2.0f);
  Z_Vector head, aim, bone;
  u->GetHeadPosition(head);
  u->GetAimPoint(aim);
  EXPECT_FLOAT_EQ(head.z, 3.25f);
  EXPECT_TRUE(aim.x == 100.0f && aim.y == 100.0f && aim.z == 3.25f);
  EXPECT_FALSE(u->GetBonePositionByFlag(0x4, bone, false));
  EXPECT_EQ(u->GetBoneIndexByFlag(0x4, true), -1);

  // The decal heading is 2 pi minus the render heading, within [0, 2 pi).
  const float pi = 3.14159265f;
  for (auto [heading, rotation] : {std::pair{0.0f, 0.0f}, {pi / 2, 3 * pi / 2}, {-pi / 2, pi / 2}, {pi, pi}}) {
    Z_Quaternion::FromAxisAngle(Z_Vector{0, 0, 1, 0}, u->renderOrientation, heading);
    EXPECT_NEAR(u->GetDecalRotation(), rotation, 1e-4f) << heading;
  }

  // A model with a box at point 0 of set 0 and the aim point (flag 1) in set 4.
  modelfix::World w;
  Z_ModelData d = modelfix::Parent();
  Z_AttachmentPoint box, other, flagged;
  box.halfExtents = Z_Vector{0.5f, 0.5f, 1.0f, 0.0f};
  box.centre = Z_Vector{0.0f, 0.0f, 1.0f, 1.0f};
  other.centre = Z_Vector{5.0f, 5.0f, 5.0f, 1.0f};
  flagged.flags = 1;
  flagged.centre = Z_Vector{0.0f, 2.0f, 1.5f, 1.0f};
  d.attachmentPoints.Sets() = {{box}, {}, {}, {}, {other, flagged}};
  w.source.paths[u"parent.zmd"] = kit::WriteModel(d);
  Z_ModelInstance model;
  ASSERT_TRUE(w.Make(model));
  model.Update(g_now, Z_Matrix(u->position, Z_Quaternion()));
  u->SetModel(&model);
  UnitViewServices::Get().renderModel = [](const Unit& unit) -> const Z_ModelInstance* { return unit.GetModel(); };
  // Turned a quarter about z: the model's +y points to world -x.
  Z_Quaternion::FromAxisAngle(Z_Vector{0, 0, 1, 0}, u->orientation, pi / 2);
  u->renderOrientation = u->orientation;
  ASSERT_TRUE(u->GetOverheadBox(over));
  ASSERT_TRUE(u->GetSimulationBox(sim));
  EXPECT_NEAR(over.centre.x, 101.0f, 1e-5f);
  EXPECT_NEAR(over.centre.z, 3.0f, 1e-5f);
  EXPECT_NEAR(over.halfExtents.z, 1.0f, 1e-5f);
  EXPECT_NEAR(sim.centre.x, 100.0f, 1e-5f);
  u->GetAimPoint(aim);
  EXPECT_NEAR(aim.x, 98.0f, 1e-4f);
  EXPECT_NEAR(aim.y, 100.0f, 1e-4f);
  EXPECT_NEAR(aim.z, 3.25f, 1e-5f);
  // Bone 1 ("arm", flags 0x6) rests one up the model's y axis.
  EXPECT_EQ(u->GetBoneIndexByFlag(0x4, false), 1);
  EXPECT_EQ(u->GetBoneIndexByFlag(0x8, false), -1);
  ASSERT_TRUE(u->GetBonePositionByFlag(0x4, bone, false));
  EXPECT_NEAR(bone.x, 99.0f, 1e-4f);
  EXPECT_NEAR(bone.y, 100.0f, 1e-4f);
  EXPECT_NEAR(bone.z, 2.0f, 1e-4f);
  ASSERT_TRUE(u->GetBonePositionByFlag(0x4, bone, true));
  EXPECT_NEAR(bone.x, 100.0f, 1e-4f) << "the render position";
  ASSERT_TRUE(u->GetAttachPointPosition(0x4, bone, false));
  EXPECT_TRUE(bone.z == 0.0f && bone.w == 0.0f);
  EXPECT_NEAR(bone.x, 99.0f, 1e-4f);
  Z_Quaternion r;
  ASSERT_TRUE(u->GetBoneRotationByFlag(0x2, r, false));
  EXPECT_NEAR(std::fabs(r.w), std::fabs(u->orientation.w), 1e-4f);
  EXPECT_FALSE(u->GetBonePosition(2, bone, false));
  EXPECT_FALSE(u->GetBonePosition(-1, bone, false));
  // An emerging unit's decal comes up with its animation; one lying in wait has none.
  u->drawAlpha = 0.8f;
  model.PlayAnimationSet(0, g_now, false, false, true);
  model.UpdateAnimation(g_now + 300, false, false, -1);
  const float progress = model.GetAnimationPosition();
  ASSERT_TRUE(progress > 0.0f && progress < 1.0f) << progress;
  u->orderController.state = UnitOrderController::kEmerging;
  EXPECT_NEAR(u->GetDrawAlphaForDecal(), 0.8f * progress, 1e-5f);
  u->orderController.state = UnitOrderController::kLyingInWait;
  EXPECT_EQ(u->GetDrawAlphaForDecal(), 0.0f);
  u->orderController.state = 0;
  EXPECT_EQ(u->GetDrawAlphaForDecal(), 0.8f);
  u->SetModel(nullptr);
}

// A model whose first point of set 0 only marks its centre (no volume) gives
// no box: shots and picks meet the box about the feet instead, as without a
// model (a point box let every arrow fly through the unit).
TEST_F(UnitDrawingTest, AModelsCentrePointWithoutVolumeGivesTheFeetBox) {
  Unit* u = Create(kSoldier, 0, 100, 100);
  ASSERT_NE(u, nullptr);
  u->position = u->renderPosition = Z_Vector{100, 100, 2, 1};
  Z_OrientedBox bare;
  ASSERT_TRUE(u->GetSimulationBox(bare));
  modelfix::World w;
  Z_ModelData d = modelfix::Parent();
  Z_AttachmentPoint centre;
  centre.flags = 0x20;
  centre.centre = Z_Vector{0.0f, 0.0f, 1.0f, 1.0f};
  d.attachmentPoints.Sets() = {{centre}};
  w.source.paths[u"parent.zmd"] = kit::WriteModel(d);
  Z_ModelInstance model;
  ASSERT_TRUE(w.Make(model));
  model.Update(g_now, Z_Matrix(u->position, Z_Quaternion()));
  u->SetModel(&model);
  UnitViewServices::Get().renderModel = [](const Unit& unit) -> const Z_ModelInstance* { return unit.GetModel(); };
  for (bool overhead : {false, true}) {
    Z_OrientedBox box;
    ASSERT_TRUE(overhead ? u->GetOverheadBox(box) : u->GetSimulationBox(box));
    EXPECT_GT(box.halfExtents.x, 0.0f) << overhead;
    EXPECT_GT(box.halfExtents.z, 0.0f) << overhead;
    EXPECT_FLOAT_EQ(box.halfExtents.x, bare.halfExtents.x) << overhead;
    EXPECT_FLOAT_EQ(box.centre.z, bare.centre.z) << overhead;
  }
  u->SetModel(nullptr);
}

// The battle load's marker models: side 1 from resource 334, side 2 from
// 333, each playing set 0; without a render context none; a resource that
// cannot be made ends the game with its id.
TEST_F(UnitDrawingTest, MoveQueueModelsComeFromTheirResourcesOrTheGameEnds) {
  modelfix::World w;
  w.source.entries[334] = w.source.entries[333] = w.source.paths[u"parent.zmd"];
  UnitManager::InitMoveQueueModels(nullptr, g_now);
  EXPECT_EQ(UnitManager::MoveQueueModel(1), nullptr);
  UnitManager::InitMoveQueueModels(&w.context, g_now);
  for (int32_t side : {1, 2}) {
    Z_ModelInstance* m = UnitManager::MoveQueueModel(side);
    ASSERT_NE(m, nullptr) << side;
    EXPECT_EQ(m->GetAnimationSet(), 0) << side;
  }
  EXPECT_EQ(UnitManager::MoveQueueModel(0), nullptr);
  EXPECT_EQ(UnitManager::MoveQueueModel(3), nullptr);
  UnitManager::ReleaseMoveQueueModels();
  EXPECT_EQ(UnitManager::MoveQueueModel(1), nullptr);
  w.source.entries.erase(334);
  w.context.ModelDataCache().Clear();
  EXPECT_DEATH(UnitManager::InitMoveQueueModels(&w.context, g_now), "Model initialization failed, resource ID: 334");
}

// The same ticks drawn at 20 and at 60 frames a second: the view passes
// read the units between ticks and never change what the simulation reads.
TEST_F(UnitDrawingTest, FrameRateLeavesTheSimulationAlone) {
  const auto run = [](uint32_t frameMs) {
    UnitManager::LevelInit();
    SynchronisedRandoms::Seed(41);
    g_now = 0;
    std::vector<Unit*> units;
    for (int i = 0; i < 6; ++i) units.push_back(Create(i % 2 ? kSoldier : kHero, i % 3, 100.0f + 9.0f * float(i), 120.0f));
    g_view.selection = {units[0], units[2]};
    units[1]->Flash(Z_ColorFloat(1, 0, 0, 1), 300, 4, 0.8f);
    units[3]->SetTilt(Z_Vector{0, 1, 0, 0}, 0.5f, 700);
    units[4]->visible = 0;
    for (uint32_t tick = 1; tick <= 30; ++tick) {
      g_now = tick * 100;
      for (Unit* u : units) {
        u->FacePoint(400.0f, float(tick) * 20.0f, true);
        u->MoveBy(Z_Vector{0.0f, 0.8f, 0.0f, 1.0f}, Z_Vector{0.0f, 0.0f, 0.0f, 1.0f});
      }
      UnitManager::UpdateUnits(g_now);
      for (uint32_t t = g_now; t < g_now + 100; t += frameMs) {
        UnitManager::UpdateVisuals(t);
        UnitManager::DrawAllPasses(t);
      }
    }
    const uint64_t hash = UnitManager::StateHash();
    for (Unit* u : units) UnitManager::DestroyUnit(u);
    return hash;
  };
  const uint64_t at20 = run(50);
  const uint64_t at60 = run(16);
  EXPECT_EQ(at20, at60);
  EXPECT_FALSE(g_view.draws.empty());
}

}  // namespace

namespace {

modelfix::World* g_dressWorld = nullptr;
Z_ModelInstance g_dressModels[2];

// A model whose centre point (a step to the side) carries flag 0x20 and
// launch point flag 1, with seven sub-models: two hidden variants (flags 2
// and 1) around four optional parts (0x100), then a team-coloured part.
Z_ModelData DressedModel() {
  Z_ModelData d = modelfix::Parent();
  Z_AttachmentPoint plain, centre, launch;
  plain.centre = Z_Vector{0, 0, 9, 1};
  centre.flags = 0x20;
  centre.centre = Z_Vector{1, 0, 1.5f, 1};
  launch.flags = 1;
  launch.centre = Z_Vector{0, 0, 2.5f, 1};
  d.attachmentPoints.Sets() = {{plain, centre, launch}};
  const Z_SubModelAttachment sub = d.subModels[0];
  d.subModels.assign(7, sub);
  d.subModels[0].head.mask1 = 2;
  for (int i = 1; i <= 4; ++i) d.subModels[i].head.mask1 = 0x100;
  d.subModels[5].head.mask1 = 1;
  d.subModels[6].head.mask1 = 0x40000000;
  return d;
}

// Units built over the dressed model (or another definition put in its place).
class DressedUnits {
 public:
  explicit DressedUnits(const Z_ModelData& d = DressedModel()) {
    w.source.paths[u"parent.zmd"] = kit::WriteModel(d);
    g_dressWorld = &w;
    Unit::SetModelBuilder([](Unit& u, int32_t) {
      Z_ModelInstance& m = g_dressModels[object_handle::SlotOf(u.handle) % 2];
      m.Release();
      if (!g_dressWorld->Make(m)) return false;
      m.SetAllSubModelsVisible(false, true, false);  // an animation that shows every part
      // A specular colour left over from whatever the copy showed before.
      m.SetSpecularColor(1, Z_ColorFloat(1.0f, 0.0f, 0.0f, 1.0f), true);
      u.SetModel(&m);
      return true;
    });
  }
  ~DressedUnits() {
    Unit::SetModelBuilder(nullptr);
    for (Z_ModelInstance& m : g_dressModels) m.Release();
    g_dressWorld = nullptr;
  }
  modelfix::World w;
};

uint32_t TintOf(Z_ModelInstance& m, uint32_t sub) {
  const Z_MeshColorOverride* o = m.GetSubModel(sub)->GetColorOverride(0);
  return o ? o->tint.argb : 0u;
}

}  // namespace

// The model's points give the unit's centre and launch heights (scaled), the
// hidden variants stay hidden, and the optional parts are drawn from the
// units' synchronised generator before the unit's own four draws: one seed
// dresses two units alike and leaves the generator where a second run leaves it.
TEST_F(UnitDrawingTest, InitModelReadsThePointsAndDrawsTheOptionalParts) {
  DressedUnits dressed;
  struct Dress {
    bool shown[7];
    int32_t phases[3];
    int32_t next;
  };
  auto dress = [&](float scale) {
    SynchronisedRandoms::Seed(5);
    Unit* u = Create(kSoldier, 0, 100, 100);
    EXPECT_NE(u, nullptr);
    Dress out{};
    if (!u) return out;
    u->SetScale(Z_Vector{scale, scale, scale, 1});
    EXPECT_EQ(u->centreAttachment, 1);
    EXPECT_FLOAT_EQ(u->launchHeight, 1.5f * scale);
    EXPECT_FLOAT_EQ(u->aimHeight, 2.5f * scale);
    // The next animation shows every part its masks name: what the unit
    // chose stays chosen.
    u->GetModel()->SetAllSubModelsVisible(false, true, false);
    for (uint32_t i = 0; i < 7; ++i) out.shown[i] = u->GetModel()->IsSubModelVisible(i);
    for (int i = 0; i < 3; ++i) out.phases[i] = u->phase[i];
    out.next = SynchronisedRandoms::PurposeAt(SynchronisedRandoms::kUnits)->Range(0, 1000000);
    return out;
  };
  const Dress a = dress(1.0f), b = dress(2.0f);
  EXPECT_FALSE(a.shown[0]);
  EXPECT_FALSE(a.shown[5]);
  EXPECT_TRUE(a.shown[6]);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(a.shown[i], b.shown[i]) << i;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a.phases[i], b.phases[i]) << i;
  EXPECT_EQ(a.next, b.next);
  // Four parts, then the unit's four draws: the generator has moved eight steps.
  SynchronisedRandoms::Seed(5);
  Z_Random& r = *SynchronisedRandoms::PurposeAt(SynchronisedRandoms::kUnits);
  bool parts[4];
  for (bool& p : parts) p = r.RangeFloat(0.0f, 100.0f) < 50.0f;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a.shown[1 + i], parts[i]) << i;
  r.Range(0, 5);
  EXPECT_EQ(r.Range(0, 4), a.phases[0]);
}

// A fresh model loses the specular colour its copy last showed and wears its
// owner's colour on its team-coloured part only; a change of owner recolours
// it. The drawing's copy, dressed by the unit, wears what the unit's own
// copy wears.
TEST_F(UnitDrawingTest, AFreshModelIsDressedInItsOwnersColourAndTheDrawingsCopyMatchesIt) {
  DressedUnits dressed;
  const auto colour = [](int32_t player) { return UnitViewServices::Get().teamColour(player).ToColor(); };
  bool sawHidden = false, sawShown = false;
  for (uint32_t seed : {5u, 6u, 7u}) {
    SynchronisedRandoms::Seed(seed);
    Unit* u = Create(kSoldier, 3, 100, 100);
    ASSERT_NE(u, nullptr);
    Z_ModelInstance& own = *u->GetModel();
    const Z_MeshColorOverride* o = own.GetColorOverride(0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->modes[2], 0) << "the material's specular colour";
    EXPECT_EQ(o->colours[2].ToColor(), 0xFFFFFFFFu);
    EXPECT_EQ(TintOf(own, 6), colour(3));
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(TintOf(own, i), 0xFFFFFFFFu) << i;

    Z_ModelInstance copy;
    ASSERT_TRUE(dressed.w.Make(copy));
    copy.SetAllSubModelsVisible(false, true, false);
    u->DressModel(copy);
    for (uint32_t i = 0; i < 7; ++i)
      EXPECT_EQ(copy.IsSubModelVisible(i), own.IsSubModelVisible(i)) << seed << " part " << i;
    for (uint32_t i = 1; i <= 4; ++i) (own.IsSubModelVisible(i) ? sawShown : sawHidden) = true;
    EXPECT_EQ(TintOf(copy, 6), colour(3));
    copy.Release();

    UnitManager::ChangeUnitOwner(u, 4);
    EXPECT_EQ(TintOf(own, 6), colour(4));
    UnitManager::DestroyUnit(u);
  }
  EXPECT_TRUE(sawHidden && sawShown) << "the seeds wear some parts and leave others";
}

// modelCentre is the model's centre point placed with the unit and turned
// with it, held inside the map; the culler sees the model's box at the unit's
// scale (its own cull box, else its meshes' bounds), not a point.
TEST_F(UnitDrawingTest, TheModelGivesTheUnitsCentreAndItsCullingBox) {
  SObjectVisibilityCuller& culler = SObjectVisibilityCuller::Primary();
  ASSERT_TRUE(culler.Init(1024.0f, 1024.0f, 5));
  {
    DressedUnits dressed;
    Unit* u = Create(kSoldier, 0, 100, 100);
    ASSERT_NE(u, nullptr);
    const float z = u->position.z;
    EXPECT_NEAR(u->modelCentre.x, 101.0f, 1e-4f);
    EXPECT_NEAR(u->modelCentre.y, 100.0f, 1e-4f);
    EXPECT_NEAR(u->modelCentre.z, z + 1.5f, 1e-4f);
    Z_Quaternion::FromAxisAngle(Z_Vector{0, 0, 1, 0}, u->renderOrientation, 3.14159265f / 2);
    u->RefreshModelCentre();
    EXPECT_NEAR(u->modelCentre.x, 100.0f, 1e-4f);
    EXPECT_NEAR(u->modelCentre.y, 101.0f, 1e-4f);
    u->renderOrientation = Z_Quaternion();
    u->renderPosition = Z_Vector{1024.0f, 50.0f, z, 1.0f};
    u->RefreshModelCentre();
    EXPECT_LE(u->modelCentre.x, 1024.0f) << "held inside the map";
    EXPECT_GT(u->modelCentre.x, 1023.0f);
    UnitManager::DestroyUnit(u);
  }
  Z_ModelData boxed = DressedModel();
  Z_AttachmentPoint cull;
  cull.kind = 0;
  cull.centre = Z_Vector{0, 0, 3, 1};
  cull.halfExtents = Z_Vector{0.5f, 0.25f, 3, 0};
  boxed.attachmentPoints.Sets().resize(3);
  boxed.attachmentPoints.Sets()[2] = {cull};
  struct Case {
    const char* name;
    Z_ModelData model;
    float across, up, centre;  // unscaled: half across (any heading), half height, centre height
  };
  const Case cases[] = {
      {"the meshes' bounds", DressedModel(), std::sqrt(2.0f), 1.0f, 1.0f},
      {"the model's cull box", boxed, std::sqrt(0.25f + 0.0625f), 3.0f, 3.0f},
  };
  for (const Case& c : cases) {
    DressedUnits dressed(c.model);
    Unit* u = Create(kSoldier, 0, 200, 200);
    ASSERT_NE(u, nullptr) << c.name;
    u->SetScale(Z_Vector{2, 2, 2, 1});
    Z_AxisBox box;
    u->GetCullBounds(box);
    EXPECT_NEAR(box.halfExtents.x, 2.0f * c.across, 1e-4f) << c.name;
    EXPECT_NEAR(box.halfExtents.y, 2.0f * c.across, 1e-4f) << c.name;
    EXPECT_NEAR(box.halfExtents.z, 2.0f * c.up, 1e-4f) << c.name;
    EXPECT_NEAR(box.centre.z - u->position.z, 2.0f * c.centre, 1e-4f) << c.name;
    // Alone in its cell, the unit gives the cell's leaf a sphere to test.
    culler.RefreshBounds(false);
    const SObjectVisibilityCuller::Node& leaf = culler.NodeAt(culler.LeafOfCell(uint32_t(u->cullerCell)));
    EXPECT_GE(leaf.radius, 2.0f * c.up) << c.name;
    UnitManager::DestroyUnit(u);
  }
  culler.Free();
}

// A unit taken out of the battle gives its dynamic attachments back: the
// next unit in its slot carries none, and the manager's records serve again
// (ten units of two each outnumber its sixteen).
TEST_F(UnitDrawingTest, AReleasedUnitGivesItsModelAttachmentsBack) {
  DressedUnits dressed;
  DynamicModelAttachmentManager& manager = DynamicModelAttachmentManager::Instance();
  ASSERT_TRUE(manager.Init());
  manager.SetRenderContext(&dressed.w.context);
  manager.SetDetailLevel(0);
  for (int round = 0; round < 10; ++round) {
    Unit* u = Create(kSoldier, 0, 100, 100, 5);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->GetDynamicAttachments().Count(), 0u) << round;
    const DynamicAttachmentOwner owner{int32_t(u->GetHandle()), false, u->GetModel(), &u->GetDynamicAttachments()};
    for (int i = 0; i < 2; ++i)
      EXPECT_NE(manager.CreateDynamicModelAttachment(0, 3, Z_Vector{1, 1, 1, 1}, owner), nullptr) << round;
    UnitManager::DestroyUnit(u);
    EXPECT_EQ(manager.Active().Count(), 0u) << round;
  }
  manager.Kill();
}

// A step taken while the model was last advanced at another time carries the
// model to where the step lands, turned with the unit, without moving its
// animation clock; a model advanced this tick is left where it is.
TEST_F(UnitDrawingTest, MoveByPlacesAModelNotAdvancedThisTick) {
  modelfix::World w;
  Z_ModelInstance model;
  ASSERT_TRUE(w.Make(model));
  Unit* u = Create(kSoldier, 0, 100, 100);
  ASSERT_NE(u, nullptr);
  u->groundFollow = 0;
  u->SetModel(&model);
  model.Update(g_now - 100, Z_Matrix(Z_Vector{0, 0, 0, 1}, Z_Quaternion()));
  const float pi = 3.14159265f;
  Z_Quaternion::FromAxisAngle(Z_Vector{0, 0, 1, 0}, u->orientation, pi / 2);
  u->MoveBy(Z_Vector{0, 0, 0, 1}, Z_Vector{3, 0, 0, 1});
  EXPECT_NEAR(model.GetWorld().m[3][0], 103.0f, 1e-4f);
  EXPECT_NEAR(model.GetWorld().m[3][1], 100.0f, 1e-4f);
  EXPECT_NEAR(model.GetWorld().m[0][0], 0.0f, 1e-5f);  // turned a quarter
  EXPECT_EQ(model.GetUpdateTime(), g_now - 100);
  model.Update(g_now, Z_Matrix(Z_Vector{0, 0, 0, 1}, Z_Quaternion()));
  u->MoveBy(Z_Vector{0, 0, 0, 1}, Z_Vector{3, 0, 0, 1});
  EXPECT_EQ(model.GetWorld().m[3][0], 0.0f);
  u->SetModel(nullptr);
  UnitManager::DestroyUnit(u);
}
