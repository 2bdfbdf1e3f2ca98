// Handles, their generations and the lookups over registered pools.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "scene/HandleLookups.h"
#include "tests/scene/SceneTestObject.h"

// The owners' classes as the lookups name them; here plain test objects.
class Unit : public TestSceneObject {};
class Building : public TestSceneObject {};
class Object : public TestSceneObject {};
class VisualBuilding : public TestSceneObject {};
class VisualObject : public TestSceneObject {};
class GhostBuilding : public TestSceneObject {};
class EffectStandIn : public TestSceneObject {};

namespace {

using namespace object_handle;

TEST(ObjectHandle, LayoutGenerationsAndInactiveBit) {
  TestSceneObject o;
  EXPECT_EQ(o.GetHandle(), kNone);
  o.InitHandle(37, kVisualObject);
  EXPECT_EQ(o.GetHandle(), 37u | (5u << 21) | kInactiveBit);
  o.ActivateHandle();
  EXPECT_EQ(o.GetHandle(), 37u | (5u << 21) | (1u << 16));

  // Generations run 1..14 and then 0: the fifteenth activation is back at the first value.
  const ObjectHandle first = o.GetHandle();
  std::vector<uint32_t> seen;
  for (int i = 0; i < 15; ++i) {
    o.ActivateHandle();
    seen.push_back(GenerationOf(o.GetHandle()));
    EXPECT_FALSE(IsInactive(o.GetHandle()));
  }
  EXPECT_EQ(seen[12], 14u);
  EXPECT_EQ(seen[13], 0u);
  EXPECT_EQ(o.GetHandle(), first);

  // Reset sets the inactive bit alone; a new InitHandle restarts the generations.
  o.Reset();
  EXPECT_EQ(o.GetHandle(), first | kInactiveBit);
  o.InitHandle(37, kVisualObject);
  EXPECT_EQ(GenerationOf(o.GetHandle()), 0u);
}

template <class T>
struct Pool {
  explicit Pool(uint32_t kind, uint32_t count) : kind(kind), objects(std::make_unique<T[]>(count)) {
    for (uint32_t i = 0; i < count; ++i) objects[i].InitHandle(i, kind);
    EXPECT_TRUE(RegisterHandlePoolArray(kind, objects.get(), count));
  }
  ~Pool() { UnregisterHandlePool(kind); }
  T& Take(uint32_t slot) {
    objects[slot].ActivateHandle();
    return objects[slot];
  }
  uint32_t kind;
  std::unique_ptr<T[]> objects;
};

struct Lookup {
  uint32_t kind;
  void* (*live)(ObjectHandle);
  void* (*slot)(ObjectHandle);
};

// Kind 3's typed lookups name the effects manager's class; it is reached here
// through FindObjectByHandle only.
const Lookup kLookups[] = {
    {kUnit, [](ObjectHandle h) -> void* { return GetUnitByHandle(h); },
     [](ObjectHandle h) -> void* { return GetUnitSlotByHandle(h); }},
    {kBuilding, [](ObjectHandle h) -> void* { return GetBuildingByHandle(h); },
     [](ObjectHandle h) -> void* { return GetBuildingSlotByHandle(h); }},
    {kMapObject, [](ObjectHandle h) -> void* { return GetObjectByHandle(h); },
     [](ObjectHandle h) -> void* { return GetObjectSlotByHandle(h); }},
    {kVisualBuilding, [](ObjectHandle h) -> void* { return GetVisualBuildingByHandle(h); },
     [](ObjectHandle h) -> void* { return GetVisualBuildingSlotByHandle(h); }},
    {kVisualObject, [](ObjectHandle h) -> void* { return GetVisualObjectByHandle(h); },
     [](ObjectHandle h) -> void* { return GetVisualObjectSlotByHandle(h); }},
    {kGhostBuilding, [](ObjectHandle h) -> void* { return GetGhostBuildingByHandle(h); },
     [](ObjectHandle h) -> void* { return GetGhostBuildingSlotByHandle(h); }},
};

TEST(HandleLookups, EveryKindAnswersOnlyItsLiveObjects) {
  // Each pool one slot larger than its kind's limit, so the limit itself is tested.
  Pool<Unit> units(kUnit, 1001);
  Pool<Building> buildings(kBuilding, 501);
  Pool<Object> objects(kMapObject, 2501);
  Pool<EffectStandIn> effects(kEffectInstance, 1033);
  Pool<VisualBuilding> visualBuildings(kVisualBuilding, 501);
  Pool<VisualObject> visualObjects(kVisualObject, 2501);
  Pool<GhostBuilding> ghosts(kGhostBuilding, 501);
  TestSceneObject* slots[kKindCount] = {units.objects.get(),          buildings.objects.get(),
                                        objects.objects.get(),        effects.objects.get(),
                                        visualBuildings.objects.get(), visualObjects.objects.get(),
                                        nullptr,                      ghosts.objects.get(),
                                        nullptr};

  for (const Lookup& l : kLookups) {
    SCOPED_TRACE(l.kind);
    const uint32_t limit = PoolLimit(l.kind);
    TestSceneObject& last = slots[l.kind][limit - 1];
    last.ActivateHandle();
    EXPECT_EQ(l.live(last.GetHandle()), &last);
    EXPECT_EQ(FindObjectByHandle(last.GetHandle()), &last);

    TestSceneObject& beyond = slots[l.kind][limit];
    beyond.ActivateHandle();
    EXPECT_EQ(l.live(beyond.GetHandle()), nullptr);
    EXPECT_EQ(l.slot(beyond.GetHandle()), nullptr);
    EXPECT_EQ(FindObjectByHandle(beyond.GetHandle()), nullptr);

    EXPECT_EQ(l.live(kNone), nullptr);
    EXPECT_EQ(l.slot(kNone), nullptr);
    // A handle of another kind never answers, even for a live object in the same slot.
    const uint32_t otherKind = l.kind == kUnit ? kBuilding : kUnit;
    EXPECT_EQ(l.live((last.GetHandle() & ~(kKindMask << kKindShift)) | (otherKind << kKindShift)), nullptr);
    const ObjectHandle wrongKind = (slots[otherKind][0].GetHandle());
    EXPECT_EQ(l.slot(wrongKind), nullptr);
  }

  TestSceneObject& effect = effects.Take(3);
  EXPECT_EQ(FindObjectByHandle(effect.GetHandle()), &effect);

  // No lookup for decals and lights, nor for kinds beyond the table.
  for (uint32_t kind : {uint32_t(kGroundDecal), uint32_t(kGameLight), 9u, 127u}) {
    SCOPED_TRACE(kind);
    TestSceneObject o;
    o.InitHandle(0, kind);
    o.ActivateHandle();
    EXPECT_EQ(FindObjectByHandle(o.GetHandle()), nullptr);
    EXPECT_FALSE(RegisterHandlePoolArray(kind, &o, 1));
  }
  EXPECT_EQ(FindObjectByHandle(kNone), nullptr);
}

TEST(HandleLookups, FreedAndReusedSlots) {
  Pool<Unit> units(kUnit, 4);
  Unit& u = units.Take(2);
  const ObjectHandle old = u.GetHandle();
  EXPECT_EQ(GetUnitByHandle(old), &u);
  EXPECT_EQ(GetUnitByHandle(old | kInactiveBit), nullptr);

  // Removed, not yet reused: the inactive bit fails the live lookup.
  u.Reset();
  EXPECT_EQ(GetUnitByHandle(old), nullptr);
  EXPECT_EQ(FindObjectByHandle(old), nullptr);
  EXPECT_EQ(GetUnitByHandle(u.GetHandle()), nullptr);  // the stored handle itself is inactive
  EXPECT_EQ(GetUnitSlotByHandle(old), &u);

  // Reused: the old generation no longer matches; the slot lookup finds the new object.
  u.ActivateHandle();
  EXPECT_NE(u.GetHandle(), old);
  EXPECT_EQ(GetUnitByHandle(old), nullptr);
  EXPECT_EQ(GetUnitSlotByHandle(old), &u);
  EXPECT_EQ(GetUnitByHandle(u.GetHandle()), &u);

  // A kind with no pool answers null; so does a slot beyond the registered pool.
  EXPECT_EQ(GetBuildingSlotByHandle((1u << kKindShift) | 0), nullptr);
  Unit stray;
  stray.InitHandle(4, kUnit);
  stray.ActivateHandle();
  EXPECT_EQ(GetUnitSlotByHandle(stray.GetHandle()), nullptr);
  UnregisterHandlePool(kUnit);
  EXPECT_EQ(GetUnitSlotByHandle(old), nullptr);
}

// A pool registered by hand answers through its own objectAt; registering it
// over an array pool of the same kind (and back) leaves nothing of the other.
TEST(HandleLookups, HandMadePoolsAnswerThroughTheirOwnLookup) {
  Pool<Unit> array(kUnit, 8);
  static Unit shuffled[4];
  HandlePool pool;
  pool.context = shuffled;
  pool.objectAt = [](void* c, uint32_t i) -> void* { return &static_cast<Unit*>(c)[3 - i]; };
  pool.sceneAt = [](void* c, uint32_t i) -> SceneObject* { return &static_cast<Unit*>(c)[3 - i]; };
  pool.count = 4;
  ASSERT_TRUE(RegisterHandlePool(kUnit, pool));
  const ObjectHandle slot1 = (kUnit << kKindShift) | 1u, slot5 = (kUnit << kKindShift) | 5u;
  EXPECT_EQ(GetUnitSlotByHandle(slot1), &shuffled[2]);
  EXPECT_EQ(GetUnitSlotByHandle(slot5), nullptr);  // past the hand-made pool's count
  EXPECT_TRUE(RegisterHandlePoolArray(kUnit, array.objects.get(), 8));
  EXPECT_EQ(GetUnitSlotByHandle(slot1), &array.objects[1]);
  EXPECT_EQ(GetUnitSlotByHandle(slot5), &array.objects[5]);
}

}  // namespace
