#pragma once
// Units that walk on a pathing map: the unit manager's fixture types with
// walk and run speeds, every live unit in the unit index, the movement
// services joined to the map's path finder, buildings with boxes from their
// footprints, and a game clock the test advances.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "buildings/Building.h"
#include "foundation/Z_OrientedBox.h"
#include "pathing/Path.h"
#include "pathing/PathManager.h"
#include "pathing/PathWaypoint.h"
#include "pathing/UnitPathingHooks.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "tests/pathing/PathingTestSupport.h"
#include "tests/units/UnitManagerFixture.h"
#include "units/UnitMovementServices.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderPool.h"
#include "units/UnitSuborder.h"
#include "units/UnitSuborderPool.h"

namespace movement_test {

constexpr float kWalkSpeed = 0.3f;  // world units per tick
constexpr float kRunSpeed = 0.6f;
constexpr int32_t kMoveSuborder = 4;

inline uint32_t g_now = 0;
inline Building g_buildings[4];

// The fixture's buildings carry their collision box in their footprint.
inline bool BoxFromFootprint(const Building& b, Z_OrientedBox& out) {
  if (b.footprintHalfExtents.x <= 0.0f) return false;
  out.SetCentreAndExtents(b.position, b.footprintHalfExtents);
  return true;
}

class MovementTest : public UnitManagerTest {
 protected:
  // A map of rows ('#' blocked) in cells of cellSize.
  void SetUpMap(const std::vector<std::string>& rows, float cellSize = 16.0f) {
    map_ = std::make_unique<pathing_test::PathingMap>(rows, cellSize);
    width_ = cellSize * float(rows[0].size());
    height_ = cellSize * float(rows.size());
    ASSERT_TRUE(SpatialIndexes::SizeForMap(width_, height_));
    static float w, h;
    w = width_;
    h = height_;
    UnitServices::Get().mapWidth = [] { return w; };
    UnitServices::Get().mapHeight = [] { return h; };
  }
  void SetUp() override {
    UnitManagerTest::SetUp();
    g_now = 0;
    UnitServices::Get().gameTime = [] { return g_now; };
    UnitManagerServices::Get().animationCycle = [](const Unit&, int32_t id, float& distance, float& duration) {
      distance = id == 87 ? kRunSpeed : (id == 96 ? kWalkSpeed : 0.0f);
      duration = 1.0f;
      return true;
    };
    Unit::SetModelBuilder([](Unit&, int32_t) { return true; });
    ASSERT_TRUE(UnitOrderPool::Create() || UnitOrderPool::IsCreated());
    ASSERT_TRUE(UnitSuborderPool::Create() || UnitSuborderPool::IsCreated());
    UnitPathingHooks::Install();
    UnitPathingHooks::SetCollisionBoxSource(BoxFromFootprint);
    ASSERT_TRUE(RegisterHandlePoolArray(object_handle::kBuilding, g_buildings, 4));
  }
  void TearDown() override {
    for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) n->value->ResetMovementState();
    for (Building& b : g_buildings) SpatialIndexes::Get(SpatialIndexes::kBuildings).Remove(b);
    UnregisterHandlePool(object_handle::kBuilding);
    UnitPathingHooks::SetCollisionBoxSource(nullptr);
    UnitPathingHooks::Uninstall();
    Unit::SetModelBuilder(nullptr);
    UnitManagerTest::TearDown();
    SpatialIndexes::FreeAll();
    map_.reset();
  }

  // A soldier standing at (x, y) in the unit index, footprint radius 0.5.
  Unit* Walker(float x, float y) {
    Unit* u = Create(kSoldier, 1, x, y);
    if (!u) return nullptr;
    u->SetBaseExtent(Z_Vector{0.35355339f, 0.35355339f, 1.0f, 1.0f});
    u->footprintHalfExtents = Z_Vector{0.5f, 0.5f, 1.0f, 1.0f};
    // The manager indexed it when the index was set up; the footprint changed since.
    ObjectIntervalIndex& index = SpatialIndexes::Get(SpatialIndexes::kUnits);
    if (u->spatialIndexEntry == SceneObject::kNoIndexEntry) index.Insert(*u, object_handle::SlotOf(u->GetHandle()));
    else index.Update(*u);
    return u;
  }
  // A building whose box has the given centre and half extents.
  Building& PlaceBuilding(uint32_t slot, float x, float y, float hx, float hy) {
    Building& b = g_buildings[slot];
    b.InitHandle(slot, object_handle::kBuilding);
    b.ActivateHandle();
    b.position = Z_Vector{x, y, 0.0f, 1.0f};
    b.footprintHalfExtents = Z_Vector{hx, hy, 5.0f, 1.0f};
    EXPECT_TRUE(SpatialIndexes::Get(SpatialIndexes::kBuildings).Insert(b, slot));
    return b;
  }
  // A Move order with its Move suborder to the point, and the unit's path there.
  static bool SendTo(Unit& u, const Z_Vector& to) {
    UnitOrderPool::IssueMove(&u, to, 0, 0, 1, 0);
    UnitSuborder* s = UnitSuborderPool::Take();
    if (!s) return false;
    s->type = kMoveSuborder;
    s->Init(&u, 0, 0, 0, u.orderController.GetFrontOrder() ? u.orderController.GetFrontOrder()->poolIndex : 0);
    s->SetDataX(to.x);
    s->SetDataY(to.y);
    s->SetDataZ(to.z);
    u.orderController.QueueSuborder(s);
    return u.CreatePath(u.position, to) != nullptr;
  }
  // What the unit update will do for a moving unit each tick: the follow
  // step as a Move suborder calls it, then the displacement by the velocity.
  static void Tick(Unit& u) {
    if (!u.path) return;
    u.FollowPath(false, false, false);
    u.MoveBy(Z_Vector{0.0f, 0.0f, 0.0f, 1.0f}, u.steer.velocity);
  }

  std::unique_ptr<pathing_test::PathingMap> map_;
  float width_ = 0.0f, height_ = 0.0f;
};

inline Z_Vector P(float x, float y, float z = 0.0f) { return Z_Vector{x, y, z, 1.0f}; }

}  // namespace movement_test
