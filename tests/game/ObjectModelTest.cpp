// Objects with a model: picking by the model's spheres, work slots laid on
// the model's slot box, and health levels that throw burning debris.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "effects/ProjectileManager.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "game/ObjectServices.h"
#include "game/StartUp.h"
#include "game/WalkableSurfaceTriangles.h"
#include "foundation/Z_Matrix.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "foundation/Z_LineSegment.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Rect.h"
#include "render/Z_ModelRecords.h"
#include "render/Z_ProjectionParameters.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_Viewport.h"
#include "save/SaveGameBlocks.h"
#include "scene/SObjectVisibilityCuller.h"
#include "tests/game/FireModelFixture.h"
#include "tests/game/ObjectWorldFixture.h"

using namespace objfix;

namespace {

Z_AttachmentPoint Box(float cx, float cy, float cz, float hx, float hy, float hz) {
  Z_AttachmentPoint p;
  p.centre = Z_Vector{cx, cy, cz, 1.0f};
  p.halfExtents = Z_Vector{hx, hy, hz, 0.0f};
  return p;
}

// The burn model with fixed attachment points: set 0 the footprint, set 1 two
// picking spheres (radius 0.5 at heights 0.5 and 1.5), set 2 the culling box,
// set 4 an inner sphere, set 6 the work-slot box (2 × 2 about the origin).
Z_ModelData PickingModel() {
  Z_ModelData d = firefix::Model();
  std::vector<std::vector<Z_AttachmentPoint>> sets(7);
  sets[0] = {Box(0, 0, 1, 1, 1, 1)};
  sets[1] = {Box(0, 0, 0.5f, 0.5f, 0.5f, 0.5f), Box(0, 0, 1.5f, 0.5f, 0.5f, 0.5f)};
  sets[2] = {Box(0, 0, 1, 1, 1, 1)};
  sets[4] = {Box(0, 0, 1.5f, 0.25f, 0.25f, 0.25f)};
  sets[6] = {Box(0, 0, 1, 2, 2, 1)};
  d.attachmentPoints.Sets() = sets;
  return d;
}

class ModelledObjects : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    models.world.source.entries[uint32_t(kPickingModel)] = kit::WriteModel(PickingModel());
    Z_ModelData skeletonless = PickingModel();
    skeletonless.skeletons.clear();
    models.world.source.entries[uint32_t(kSkeletonlessModel)] = kit::WriteModel(skeletonless);
    ObjectManager::SetRenderContext(&models.world.context);
  }
  void TearDown() override {
    SObjectVisibilityCuller::Primary().VisibleList(SObjectVisibilityCuller::kMapObjects).RemoveAll();
    manager().Reset();
    ObjectManager::SetRenderContext(nullptr);
    ObjectWorld::TearDown();
  }
  // Bones 1 and 2 carry the flag of debris-throwing fire points.
  firefix::Models models{{0x40, 0x40}};
};

// Whether the ray meets one of the object's set-1 spheres: every object
// stands upright with scale 1, so a sphere's centre is the object's position
// raised by the sphere's height.
bool BruteForceHit(const Object& o, const Z_Vector& from, const Z_Vector& dir) {
  for (float h : {0.5f, 1.5f}) {
    const Z_Vector c{o.position.x, o.position.y, o.position.z + h, 1.0f};
    // The nearest point of the ray's line, ahead of the origin.
    const float dd = Z_Vector::Dot(dir, dir);
    float t = ((c.x - from.x) * dir.x + (c.y - from.y) * dir.y + (c.z - from.z) * dir.z) / dd;
    if (t < 0.0f) t = 0.0f;
    const Z_Vector p{from.x + dir.x * t, from.y + dir.y * t, from.z + dir.z * t, 1.0f};
    if (Z_Vector::DistanceSquared(p, c) <= 0.25f) return true;
  }
  return false;
}

// Picking reads the model's spheres, never its meshes: a type whose model
// leaves them out picks exactly as one that keeps them.
TEST_F(ModelledObjects, PickingFindsTheFirstVisibleObjectARayMeets) {
  Z_List<void>& visible = SObjectVisibilityCuller::Primary().VisibleList(SObjectVisibilityCuller::kMapObjects);
  for (int32_t type : {kPickable, kPlainModelled}) {
    SCOPED_TRACE(type);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> where(10.0f, 40.0f);
    std::vector<Object*> objects;
    for (int i = 0; i < 40; ++i) {
      Object* o = Make(type, where(rng), where(rng));
      ASSERT_NE(o, nullptr);
      ASSERT_TRUE(o->IsModelCreated());
      EXPECT_EQ(o->GetModelInstance()->GetMeshCount() > 0, type == kPickable);
      objects.push_back(o);
      visible.Add(static_cast<SceneObject*>(o));
    }
    int hits = 0;
    for (int r = 0; r < 300; ++r) {
      const Z_Vector from{where(rng), where(rng), 30.0f, 1.0f};
      const Z_Vector to{where(rng), where(rng), 0.0f, 1.0f};
      const Z_Vector dir{to.x - from.x, to.y - from.y, to.z - from.z, 0.0f};
      Object* want = nullptr;
      for (Object* o : objects)
        if (!want && BruteForceHit(*o, from, dir)) want = o;
      EXPECT_EQ(manager().FindUnderRay(from, dir, false, false), want) << r;
      EXPECT_EQ(manager().FindSelectableUnderRay(from, dir, false, false), want) << r;
      hits += want != nullptr;
    }
    EXPECT_GT(hits, 10);  // the rays really meet objects
    visible.RemoveAll();
    manager().Reset();
  }
}

// An object's own model keeps its meshes only where the simulation reads
// them: mesh picking, the common index, a walkable deck; and a model without
// a skeleton, whose animation clocks run on its meshes. Whatever it keeps,
// its sub-models, skin weights and cloth stay out, and the bounds it takes
// from its attachment points are the same.
TEST_F(ModelledObjects, OnlyTypesThatReadTheMeshesKeepThemInTheirModel) {
  const struct {
    int32_t type;
    bool meshes;
  } cases[] = {{kPickable, true}, {kCommonModelled, true}, {kDeckModelled, true}, {kPlainModelled, false},
               {kSkeletonless, true}};
  Object* reference = Make(kPickable, 20.0f, 20.0f);
  ASSERT_NE(reference, nullptr);
  float x = 30.0f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    Object* o = Make(c.type, x += 5.0f, 30.0f);
    ASSERT_NE(o, nullptr);
    ASSERT_TRUE(o->IsModelCreated());
    const Z_ModelInstance& model = *o->GetModelInstance();
    EXPECT_EQ(model.GetMeshCount() > 0, c.meshes);
    EXPECT_EQ(model.GetSubModelCount(), 0u);
    EXPECT_EQ(model.GetClothCount(), 0u);
    EXPECT_TRUE(model.IsAnimationPlaying());
    for (const auto& [mine, theirs] : {std::pair{o->footprintHalfExtents, reference->footprintHalfExtents},
                                       std::pair{o->cullHalfExtents, reference->cullHalfExtents}}) {
      EXPECT_EQ(mine.x, theirs.x);
      EXPECT_EQ(mine.y, theirs.y);
      EXPECT_EQ(mine.z, theirs.z);
    }
  }
}

TEST_F(ModelledObjects, WorkSlotsLieOnTheSlotBoxAroundTheObject) {
  Object* o = Make(kPickable, 50, 60);
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->GetWorkSlotCount(), 4u);
  // Slot i looks along (0, -1) turned by a quarter turn per slot.
  const float want[4][2] = {{50, 58}, {52, 60}, {50, 62}, {48, 60}};
  for (uint32_t i = 0; i < 4; ++i) {
    Z_Vector p;
    ASSERT_TRUE(o->GetWorkSlotPosition(i, p));
    EXPECT_NEAR(p.x, want[i][0], 0.01f) << i;
    EXPECT_NEAR(p.y, want[i][1], 0.01f) << i;
  }
  uint32_t slot = 99;
  float d2 = 0.0f;
  ASSERT_TRUE(o->FindNearestWorkSlot(Z_Vector{53, 60, 0, 1}, slot, d2, true));
  EXPECT_EQ(slot, 1u);
  EXPECT_NEAR(d2, 1.0f, 0.01f);
}

TEST_F(ModelledObjects, FallingFromTheTopLevelToNothingThrowsFourDebrisAndKeepsTheAnimation) {
  ASSERT_TRUE(ProjectileManager::Init());
  GameParametersRecord parameters;
  parameters.debrisPeriod = 1.0f;
  parameters.debrisDistanceMin = 1.0f;
  parameters.debrisDistanceMax = 2.0f;
  StartUpState::gameParameters = &parameters;
  Object* o = Make(kPickable);
  ASSERT_NE(o, nullptr);
  o->SetFireValue(9.0f, -1);  // well past the first threshold
  const int32_t animation = o->GetModelInstance()->GetAnimationSet();
  const uint64_t before = ProjectileManager::LaunchCount();
  o->TakeDamage(nullptr, 1000.0f, 1000, -1);
  EXPECT_EQ(o->GetHealthLevel(), 0);
  EXPECT_EQ(ProjectileManager::LaunchCount() - before, 4u);
  EXPECT_EQ(o->GetModelInstance()->GetAnimationSet(), animation);

  Object* second = Make(kPickable);  // one level at a time: 2, then 3
  second->SetFireValue(9.0f, -1);
  const uint64_t start = ProjectileManager::LaunchCount();
  second->TakeDamage(nullptr, 40.0f, 1000, -1);  // 90 → 52: level 2
  EXPECT_EQ(ProjectileManager::LaunchCount() - start, 2u);
  second->TakeDamage(nullptr, 32.0f, 1000, -1);  // 52 → 22: level 1
  EXPECT_EQ(ProjectileManager::LaunchCount() - start, 5u);
  StartUpState::gameParameters = nullptr;
  ProjectileManager::Shutdown();
}

}  // namespace

namespace {

TEST_F(ModelledObjects, ScreenRectanglesSelectTheLastAndHoverFromEitherCorner) {
  Z_Viewport viewport;
  viewport.Set(0, 0, 800, 600);
  Z_Rasterizer::SetViewport(viewport);
  Z_Rasterizer::SetProjectionMatrix(Z_ProjectionParameters{});
  Z_Rasterizer::SetViewMatrix({30.0f, 0.0f, 40.0f, 1.0f}, {30.0f, 30.0f, 0.0f, 1.0f}, {0, 0, 1, 1});
  Object* a = Make(kPickable, 25, 30);
  Object* b = Make(kPickable, 35, 30);
  ASSERT_TRUE(a && b);
  Z_List<void>& visible = SObjectVisibilityCuller::Primary().VisibleList(SObjectVisibilityCuller::kMapObjects);
  visible.Add(static_cast<SceneObject*>(a));
  visible.Add(static_cast<SceneObject*>(b));
  int ax = 0, ay = 0, bx = 0, by = 0;
  Z_Rasterizer::WorldToScreen(Z_Vector{25, 30, 0.5f, 1}, ax, ay);
  Z_Rasterizer::WorldToScreen(Z_Vector{35, 30, 0.5f, 1}, bx, by);
  ASSERT_NE(ax, bx);
  auto around = [](int x, int y) { return Z_Rect(float(x - 3), float(y - 3), float(x + 3), float(y + 3)); };

  manager().SelectInScreenRect(around(ax, ay));
  EXPECT_EQ(manager().GetSelected(), a);
  EXPECT_TRUE(a->IsSelected());
  manager().SelectInScreenRect(Z_Rect(-10000, -10000, 10000, 10000));  // both: the last wins
  EXPECT_EQ(manager().GetSelected(), b);
  EXPECT_FALSE(a->IsSelected());
  allInSight = false;  // out of the local player's sight: not selectable
  manager().SelectInScreenRect(Z_Rect(-10000, -10000, 10000, 10000));
  EXPECT_EQ(manager().GetSelected(), nullptr);
  allInSight = true;

  manager().HoverInScreenRect(float(bx + 3), float(by + 3), float(bx - 3), float(by - 3));
  EXPECT_EQ(manager().GetHovered(), b);
  EXPECT_TRUE(b->IsHovered());
  manager().HoverInScreenRect(-20000, -20000, -19000, -19000);
  EXPECT_EQ(manager().GetHovered(), nullptr);
  EXPECT_FALSE(b->IsHovered());
}

}  // namespace

namespace {

// The picking model's box mesh stands 2 high over a 2 × 2 square.
TEST_F(ModelledObjects, RaysAndSegmentsMeetTheShownMeshesExactly) {
  Object* o = Make(kPickable, 50, 60);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->PickingVolumeCount(), 1u);
  Z_Vector point, normal;
  int32_t kind = 99;
  const Z_Vector down{0, 0, -1, 0};
  ASSERT_TRUE(o->IntersectRay(Z_Vector{50.2f, 60.3f, 10, 1}, down, 20.0f, point, normal, kind));
  EXPECT_NEAR(point.x, 50.2f, 1e-4f);
  EXPECT_NEAR(point.y, 60.3f, 1e-4f);
  EXPECT_NEAR(point.z, 2.0f, 1e-4f);  // the top, nearest the start
  EXPECT_NEAR(std::fabs(normal.z), 1.0f, 1e-4f);
  EXPECT_EQ(kind, -1);  // no surface records
  EXPECT_FALSE(o->IntersectRay(Z_Vector{50.2f, 60.3f, 10, 1}, down, 5.0f, point, normal, kind));  // too short
  EXPECT_FALSE(o->IntersectRay(Z_Vector{55, 60, 10, 1}, down, 20.0f, point, normal, kind));       // beside it
  ASSERT_TRUE(o->IntersectSegment(Z_LineSegment(Z_Vector{40, 60.5f, 1, 1}, Z_Vector{60, 60.5f, 1, 1}), point,
                                  normal, kind));
  EXPECT_NEAR(point.x, 49.0f, 1e-4f);  // the near side
  o->GetModelInstance()->SetMeshVisible(0, false, true, true);
  EXPECT_FALSE(o->IntersectRay(Z_Vector{50.2f, 60.3f, 10, 1}, down, 20.0f, point, normal, kind));

  // The inner box (set 4) sits 1.5 up, a quarter wide.
  Z_OrientedBox probe;
  probe.halfExtents = Z_Vector{0.2f, 0.2f, 0.2f, 1.0f};
  probe.centre = Z_Vector{50.3f, 60.0f, 1.5f, 1.0f};
  EXPECT_TRUE(o->OverlapsVolume(probe));
  probe.centre.z = 0.5f;
  EXPECT_FALSE(o->OverlapsVolume(probe));

  Object* plain = Make(kRock, 70, 60);  // no mesh picking in the type
  EXPECT_EQ(plain->PickingVolumeCount(), 0u);
  EXPECT_FALSE(plain->IntersectRay(Z_Vector{70, 60, 10, 1}, down, 20.0f, point, normal, kind));
}

TEST_F(ModelledObjects, DeathLetsAHeldPoseGoAndReleaseDropsTheWalkableSurface) {
  Object* o = Make(kPickable);
  ASSERT_NE(o, nullptr);
  o->GetModelInstance()->SetHold(true);
  o->Kill();
  EXPECT_FALSE(o->GetModelInstance()->IsHeld());

  // A one-triangle deck tied to an object, as the battle load ties it.
  Object* deck = Make(kPickable, 50.0f, 50.0f);
  ASSERT_NE(deck, nullptr);
  const Z_Vector v[3] = {{49, 49, 1, 1}, {51, 49, 1, 1}, {50, 51, 1, 1}};
  const uint32_t corners[3] = {0, 1, 2}, masks[1] = {1u << 9};
  Z_Matrix identity;
  identity.Identity();
  WalkableSurfaceSet* set = WalkableSurfaceManager::CreateSet();
  ASSERT_TRUE(set->Build(v, 3, corners, masks, 1, identity));
  set->ownerHandle = deck->handle;
  deck->SetWalkableSurface(set->id);
  EXPECT_EQ(deck->GetWalkableCollision(), &set->Grid());
  std::vector<WalkableSurfaceSource::Triangle> found;
  WalkableSurfaceTriangles::Instance().CollectTriangles(49.5f, 49.5f, 50.5f, 50.5f, found);
  EXPECT_EQ(found.size(), 1u);
  // A set naming an object that does not hold it is not the object's.
  Object* other = Make(kPickable, 60.0f, 60.0f);
  set->ownerHandle = other->handle;
  EXPECT_EQ(deck->GetWalkableCollision(), nullptr);
  found.clear();
  WalkableSurfaceTriangles::Instance().CollectTriangles(49.5f, 49.5f, 50.5f, 50.5f, found);
  EXPECT_TRUE(found.empty());
  set->ownerHandle = deck->handle;

  manager().DeleteObject(deck);
  EXPECT_EQ(deck->GetWalkableSurfaceId(), 0u);
  found.clear();
  WalkableSurfaceTriangles::Instance().CollectTriangles(49.5f, 49.5f, 50.5f, 50.5f, found);
  EXPECT_TRUE(found.empty()) << "a released object's surface takes no marks";
  WalkableSurfaceManager::Reset();
}

bool g_keyHeld = false;

TEST_F(ModelledObjects, ADyingSelectedObjectIsLetGoByThePickingAlone) {
  Z_List<void>& visible = SObjectVisibilityCuller::Primary().VisibleList(SObjectVisibilityCuller::kMapObjects);
  Object* a = Make(kPickable, 20.0f, 20.0f);
  ASSERT_TRUE(a);
  visible.Add(static_cast<SceneObject*>(a));
  ObjectServices::Installed().forgetSelection = [](Object& o) { ObjectManager::Instance().ForgetSelection(o); };
  const Z_Vector down{0.0f, 0.0f, -1.0f, 0.0f};
  manager().HoverUnderRay(Z_Vector{20, 20, 30, 1}, down);
  manager().SelectUnderRay(Z_Vector{20, 20, 30, 1}, down);
  manager().HoverUnderRay(Z_Vector{20, 20, 30, 1}, down);
  ASSERT_EQ(manager().GetSelected(), a);
  ASSERT_EQ(manager().GetHovered(), a);
  a->Kill();
  Tick();
  EXPECT_EQ(manager().GetSelected(), nullptr) << "the dead object is no longer the picked one";
  EXPECT_EQ(manager().GetHovered(), nullptr);
  EXPECT_FALSE(a->IsSelected());
}

TEST_F(ModelledObjects, AHeldSelectionKeyKeepsTheSelectionWhenAClickMisses) {
  Z_List<void>& visible = SObjectVisibilityCuller::Primary().VisibleList(SObjectVisibilityCuller::kMapObjects);
  Object* a = Make(kPickable, 20.0f, 20.0f);
  Object* b = Make(kPickable, 30.0f, 30.0f);
  ASSERT_TRUE(a && b);
  visible.Add(static_cast<SceneObject*>(a));
  visible.Add(static_cast<SceneObject*>(b));
  const Z_Vector down{0.0f, 0.0f, -1.0f, 0.0f};
  const auto at = [](float x, float y) { return Z_Vector{x, y, 30.0f, 1.0f}; };
  ObjectServices::Installed().selectionKeyHeld = [] { return g_keyHeld; };

  manager().SelectUnderRay(at(20, 20), down);
  ASSERT_EQ(manager().GetSelected(), a);
  g_keyHeld = true;
  manager().SelectUnderRay(at(5, 5), down);
  EXPECT_EQ(manager().GetSelected(), a) << "held: a miss keeps the selection";
  EXPECT_TRUE(a->IsSelected());
  manager().SelectUnderRay(at(30, 30), down);
  EXPECT_EQ(manager().GetSelected(), b) << "held: a hit still selects";
  EXPECT_FALSE(a->IsSelected());
  g_keyHeld = false;
  manager().SelectUnderRay(at(5, 5), down);
  EXPECT_EQ(manager().GetSelected(), nullptr);
  EXPECT_FALSE(b->IsSelected());
  ObjectServices::Installed().selectionKeyHeld = nullptr;
}

}  // namespace

#include "game/GameSettings.h"
#include "game/VideoSettings.h"
#include "game/VisualObject.h"
#include "game/VisualObjectManager.h"
#include "game/World.h"
#include "foundation/Z_ByteReader.h"
#include "render/Z_SkeletonInstance.h"
#include "terrain/Weather.h"
#include "terrain/Z_Terrain.h"
#include "tools/kit/KitModelFiles.h"
#include "terrain/Z_TerrainTextureCoordinateSet.h"
#include "render/Z_SkinnedMesh.h"
#include "tools/kit/KitTerrain.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_DisplaySettings.h"
#include <memory>

namespace {

// The visuals pick on their own model and transform: the picking model's
// spheres, its inner box (1.5 up, a quarter wide) and, through the linked
// object, its 2-high box mesh.
class ModelledVisuals : public ModelledObjects {
 protected:
  void SetUp() override {
    ModelledObjects::SetUp();
    ASSERT_TRUE(visuals().Init());
    ObjectServices& s = ObjectServices::Installed();
    s.createVisual = [](Object& o) { return visuals().CreateFor(o); };
    s.unlinkVisual = [](VisualObject& v) { visuals().UnlinkObject(v); };
    visible_.Init(64, 64);
    visuals().SetVisibleSource(&visible_);
  }
  void TearDown() override {
    visuals().SetVisibleSource(nullptr);
    manager().Reset();
    visuals().Shutdown();
    ModelledObjects::TearDown();
  }
  static VisualObjectManager& visuals() { return VisualObjectManager::Instance(); }
  VisualObject* Shown(Object* o) {
    VisualObject* v = o ? o->GetVisual() : nullptr;
    EXPECT_NE(v, nullptr);
    if (!v) return nullptr;
    visible_.Add(v);
    v->ShowNow();
    return v;
  }
  Z_List<VisualObject> visible_;
};

// A saved game brings each model's tint back at the level it was saved at:
// an untinted object stays untinted and one halfway through its cross-fade
// (corruption coming over it) goes on from halfway, on the object's model
// and on its visual's. Full tint on every loaded model would show the whole
// map corrupted until the next cross-fade.
TEST_F(ModelledVisuals, ALoadedObjectKeepsTheTintItWasSavedWith) {
  SaveGameBlocks::ClearAll();
  ObjectManager::RegisterSavedGameBlock();
  const SaveGameBlocks::Entry* block = SaveGameBlocks::At(SaveGameBlocks::PositionOf(11));
  ASSERT_TRUE(block && block->writer && block->parse && block->restore);
  Object* plain = Make(kPickable, 20, 20);
  Object* fading = Make(kPickable, 40, 40);
  ASSERT_TRUE(plain && fading && plain->IsModelCreated() && fading->IsModelCreated());
  fading->InitMeshes(0.5f, false);
  const auto alpha = [](Z_ModelInstance& m) { return m.GetColorOverride(0)->tint.Alpha(); };
  ASSERT_EQ(alpha(*fading->GetModelInstance()), 127u);
  Z_ByteWriter out;
  ASSERT_TRUE(block->writer(out));
  const ObjectHandle plainHandle = plain->GetHandle(), fadingHandle = fading->GetHandle();

  manager().Reset();
  visuals().Reset();
  Z_ByteReader in(out.Data(), out.Size());
  ASSERT_TRUE(block->parse(in) && in.AtEnd());
  ASSERT_TRUE(block->restore());
  Object* plainBack = GetObjectByHandle(plainHandle);
  Object* fadingBack = GetObjectByHandle(fadingHandle);
  ASSERT_TRUE(plainBack && fadingBack && plainBack->IsModelCreated() && fadingBack->IsModelCreated());
  EXPECT_EQ(alpha(*plainBack->GetModelInstance()), 0u);
  EXPECT_EQ(alpha(*fadingBack->GetModelInstance()), 127u);
  ASSERT_NE(plainBack->GetVisual(), nullptr);
  ASSERT_TRUE(plainBack->GetVisual()->HasModel());
  EXPECT_EQ(alpha(plainBack->GetVisual()->Model()), 0u);
  if (block->discard) block->discard();
  SaveGameBlocks::ClearAll();
}

TEST_F(ModelledVisuals, RaysFindTheShownVisualTheObjectWouldGive) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> where(10.0f, 40.0f);
  std::vector<Object*> objects;
  for (int i = 0; i < 30; ++i) {
    Object* o = Make(kPickable, where(rng), where(rng));
    ASSERT_NE(Shown(o), nullptr);
    objects.push_back(o);
  }
  int hits = 0;
  for (int r = 0; r < 200; ++r) {
    const Z_Vector from{where(rng), where(rng), 30.0f, 1.0f};
    const Z_Vector to{where(rng), where(rng), 0.0f, 1.0f};
    const Z_Vector dir{to.x - from.x, to.y - from.y, to.z - from.z, 0.0f};
    for (bool inner : {false, true}) {
      Object* want = nullptr;
      for (Object* o : objects)
        if (!want && o->IsHitByRay(from, dir, inner)) want = o;
      VisualObject* got = visuals().FindUnderRay(from, dir, inner, false);
      EXPECT_EQ(got ? got->GetObject() : nullptr, want) << r;
      hits += want != nullptr;
    }
  }
  EXPECT_GT(hits, 10);

  // An unshown visual is not picked, even where its object is.
  Object* hidden = Make(kPickable, 70, 70);
  ASSERT_NE(hidden->GetVisual(), nullptr);
  visible_.Add(hidden->GetVisual());
  const Z_Vector down{0, 0, -1, 0};
  EXPECT_EQ(visuals().FindUnderRay(Z_Vector{70, 70, 10, 1}, down, false, false), nullptr);
  hidden->GetVisual()->ShowNow();
  EXPECT_EQ(visuals().FindUnderRay(Z_Vector{70, 70, 10, 1}, down, false, false), hidden->GetVisual());
}

// A unit behind objects from the camera: the flagged objects across the
// segment (not those beside it or beyond the unit) are seen through for the
// frame, and the segment counts as blocked.
TEST_F(ModelledVisuals, ObjectsBetweenTheCameraAndAUnitAreSeenThrough) {
  Object* near = Make(kPickable, 50, 60);
  Object* beside = Make(kPickable, 50, 70);
  Object* beyond = Make(kPickable, 30, 60);
  for (Object* o : {near, beside, beyond}) ASSERT_NE(Shown(o), nullptr);
  const Z_Vector eye{70, 60, 1, 1}, unit{40, 60, 1, 1};
  EXPECT_EQ(visuals().SeeThroughAlong(eye, unit), 1u);
  EXPECT_TRUE(near->GetVisual()->seenThrough);
  EXPECT_FALSE(beside->GetVisual()->seenThrough);
  EXPECT_FALSE(beyond->GetVisual()->seenThrough);
  EXPECT_TRUE(near->GetVisual()->NeedsAlpha());
  EXPECT_TRUE(visuals().SegmentBlocked(eye, unit));
  EXPECT_FALSE(visuals().SegmentBlocked(eye, Z_Vector{60, 60, 1, 1})) << "short of the object";
  // A second unit behind the same object counts it once.
  EXPECT_EQ(visuals().SeeThroughAlong(eye, Z_Vector{41, 60, 1, 1}), 0u);
  visuals().ClearSeeThrough();
  EXPECT_FALSE(near->GetVisual()->seenThrough);
  EXPECT_FALSE(near->GetVisual()->NeedsAlpha());
  // Types without the flag stay as they are.
  auto& type = const_cast<ObjectTypeRecord&>(*near->GetVisual()->GetType());
  type.seeThroughTrigger = 0;
  EXPECT_EQ(visuals().SeeThroughAlong(eye, unit), 0u);
  EXPECT_TRUE(visuals().SegmentBlocked(eye, unit)) << "it still hides the unit";
  type.seeThroughTrigger = 1;
}

TEST_F(ModelledVisuals, ProbesMeetTheInnerVolumesThenTheObjectsMeshes) {
  Object* o = Make(kPickable, 50, 60);
  VisualObject* v = Shown(o);
  ASSERT_NE(v, nullptr);
  const Z_Vector down{0, 0, -1, 0};
  Z_Vector at;
  ASSERT_TRUE(v->IntersectRayVolumes(Z_Vector{50, 60, 10, 1}, down, 20.0f, true, &at));
  EXPECT_NEAR(at.z, 1.75f, 1e-4f);
  EXPECT_FALSE(v->IntersectRayVolumes(Z_Vector{50, 60, 10, 1}, down, 5.0f, false, &at));  // too short
  // From inside the box: met only when back faces count.
  EXPECT_FALSE(v->IntersectRayVolumes(Z_Vector{50, 60, 1.5f, 1}, down, 5.0f, true, &at));
  EXPECT_TRUE(v->IntersectRayVolumes(Z_Vector{50, 60, 1.5f, 1}, down, 5.0f, false, &at));

  Z_OrientedBox probe;
  probe.halfExtents = Z_Vector{0.2f, 0.2f, 0.2f, 1.0f};
  probe.centre = Z_Vector{50.3f, 60.0f, 1.5f, 1.0f};
  EXPECT_TRUE(v->OverlapsInnerVolume(probe, false));
  probe.centre.x = 50.1f;  // centre inside the inner box
  EXPECT_FALSE(v->OverlapsInnerVolume(probe, true));
  probe.centre.z = 0.5f;
  EXPECT_FALSE(v->OverlapsInnerVolume(probe, false));

  struct Case {
    const char* what;
    Z_Vector from, to;
    float radius;
    bool hit;
    float z, parameter;
    int32_t kind;
  };
  const Case cases[] = {
      {"segment through the inner box", {50, 60, 11.75f, 1}, {50, 60, 1.75f - 10, 1}, 0.0f, true, 1.75f, 0.5f, -1},
      {"segment past it onto the mesh's top", {50.8f, 60, 12, 1}, {50.8f, 60, -8, 1}, 0.0f, true, 2.0f, 0.5f, -1},
      {"sphere short of the box reaching it", {50, 60, 10, 1}, {50, 60, 2.0f, 1}, 0.3f, true, 1.75f, 1.0f, -1},
      {"segment beside everything", {55, 60, 10, 1}, {55, 60, -10, 1}, 0.0f, false, 0, 0, 0},
      {"segment far off the bounds", {90, 90, 10, 1}, {90, 90, -10, 1}, 0.0f, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    VisualPickRequest q;
    q.from = c.from;
    q.to = c.to;
    q.radius = c.radius;
    ASSERT_EQ(v->PickPoint(q), c.hit) << c.what;
    if (!c.hit) continue;
    EXPECT_NEAR(q.point.z, c.z, 1e-4f) << c.what;
    EXPECT_NEAR(q.parameter, c.parameter, 1e-4f) << c.what;
    EXPECT_EQ(q.surfaceKind, c.kind) << c.what;
  }
  // Without its object only the inner volumes answer.
  visuals().UnlinkObject(*v);
  VisualPickRequest q;
  q.from = Z_Vector{50.8f, 60, 12, 1};
  q.to = Z_Vector{50.8f, 60, -8, 1};
  EXPECT_FALSE(v->PickPoint(q));
}

// The picking model's skeleton with bone 1 flagged as a fire point and bone 2
// (at (2, 0, 1) above the root) flagged to follow the terrain, over the demo
// valley's terrain.
class BonedVisuals : public ModelledVisuals {
 protected:
  void SetUp() override {
    models.world.source.paths[u"burn.zsk"] = kit::WriteSkeleton(firefix::Skeleton({0x40, 0x8000}));
    ModelledVisuals::SetUp();
    // The terrain's layer materials need a device: a recording one.
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings display;
    display.modeIndex = 0;
    display.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(display, &window_));
    const std::vector<uint8_t> block = kit::BuildTerrainBlock(kit::DemoTerrain());
    Z_ByteReader in(block.data(), block.size());
    terrain_ = std::make_unique<Z_Terrain>();
    ASSERT_TRUE(terrain_->Load(in)) << terrain_->LoadError();
    World::Battle().AttachTerrain(terrain_.get());
  }
  void TearDown() override {
    VisualObject::SetBoneSwaySource(nullptr);
    Weather::Instance().Clear();
    ModelledVisuals::TearDown();
    World::Battle().AttachTerrain(nullptr);
    terrain_.reset();
    Z_Rasterizer::Kill();
  }
  static ObjectTypeRecord& Type(int32_t t) { return *const_cast<ObjectTypeRecord*>(GetObjectTypeRecord(t)); }
  // Where a bone of the visual's model stands in the world.
  static Z_Vector BoneInWorld(VisualObject& v, uint32_t bone) {
    const Z_Matrix& pose = v.Model().GetSkeleton()->GetBoneMatrix(bone);
    Z_Vector at{pose.m[3][0], pose.m[3][1], pose.m[3][2], 1.0f};
    Z_Matrix world;
    v.GetWorldMatrix(world);
    Z_Matrix::TransformPoint(world, at);
    return at;
  }
  std::unique_ptr<Z_Terrain> terrain_;
  int window_ = 0;
};

TEST_F(BonedVisuals, TerrainFollowingBonesAreFittedOnceAndTheFitCanBeUndone) {
  Type(kPickable).terrainFollowing = 1;
  // On the valley's slope, the object at height 0 whatever the ground.
  Object* o = Make(kPickable, 12.0f, 40.0f);
  VisualObject* v = Shown(o);
  ASSERT_TRUE(v && v->HasModel() && v->Model().GetSkeleton());
  EXPECT_FALSE(v->IsFittedToTerrain());
  visuals().UpdateFrame(1000);
  ASSERT_TRUE(v->IsFittedToTerrain());
  const Z_Vector foot = BoneInWorld(*v, 2);
  ASSERT_GT(std::fabs(terrain_->GetHeight(foot.x, foot.y) - 1.0f), 0.1f) << "the ground there is not at the bone's rest";
  EXPECT_NEAR(foot.z, terrain_->GetHeight(foot.x, foot.y), 1e-3f) << "the flagged bone stands on the ground";
  EXPECT_NEAR(BoneInWorld(*v, 1).z, 1.0f, 1e-4f) << "the other bones keep their pose";

  // The kept pose: later frames do not pose the model again.
  v->Model().GetSkeleton()->GetBoneMatrix(2).m[3][2] += 5.0f;
  visuals().UpdateFrame(1100);
  EXPECT_NEAR(BoneInWorld(*v, 2).z, foot.z + 5.0f, 1e-3f);
  // Undone, the next frame fits it again.
  visuals().UndoTerrainFitAll();
  EXPECT_FALSE(v->IsFittedToTerrain());
  visuals().UpdateFrame(1200);
  EXPECT_TRUE(v->IsFittedToTerrain());
  EXPECT_NEAR(BoneInWorld(*v, 2).z, foot.z, 1e-3f);
  // A restored graphics device lost the fitted meshes: the fit is undone
  // and made again.
  VideoSettings::Instance().OnDeviceRestored();
  EXPECT_FALSE(v->IsFittedToTerrain());
  visuals().UpdateFrame(1300);
  EXPECT_TRUE(v->IsFittedToTerrain());
}

// A knowledge-gated object of another side is drawn at its knowledge shade:
// unseen while the local player does not know it, ramping in to half once
// told. Nothing reveals knowledge in a battle yet but scripts, so the test
// tells it directly.
TEST_F(BonedVisuals, AKnowledgeGatedObjectIsDrawnAtItsKnowledgeShade) {
  Type(kPickable).knowledgeGated = 1;
  GameClock::Instance().gameTime = 1000;
  Object* o = Make(kPickable, 30.0f, 30.0f, 1);
  VisualObject* v = Shown(o);
  ASSERT_TRUE(v && v->HasModel());
  auto drawnAlpha = [&](uint32_t frame) {
    o->UpdateFrame(frame);
    v->Draw(true, 0);
    return v->Model().GetFade();
  };
  // Placed: it flashes out of sight over a second, then stays unseen.
  EXPECT_NEAR(drawnAlpha(1500), 0.5f, 1e-4f);
  EXPECT_TRUE(v->NeedsAlpha());
  EXPECT_EQ(drawnAlpha(2100), 0.0f);
  EXPECT_EQ(drawnAlpha(5000), 0.0f);
  EXPECT_FALSE(o->IsSelectableBy(0));

  GameClock::Instance().gameTime = 6000;
  o->SetKnownToPlayerAndAllies(0);
  EXPECT_NEAR(drawnAlpha(6500), 0.25f, 1e-4f);
  EXPECT_NEAR(drawnAlpha(8000), 0.5f, 1e-4f);
  EXPECT_TRUE(o->IsSelectableBy(0));

  // Its owner's side sees it at half from the start.
  Object* own = Make(kPickable, 40.0f, 30.0f, 0);
  VisualObject* ownVisual = Shown(own);
  ASSERT_TRUE(ownVisual && ownVisual->HasModel());
  own->UpdateFrame(8000);
  ownVisual->Draw(true, 0);
  EXPECT_NEAR(ownVisual->Model().GetFade(), 0.5f, 1e-4f);
}

// Bone 1 sways (strength 1, mass 2, wind factor 1); no other bone does.
bool SwayOfBoneOne(const Z_SkeletonInstance&, uint32_t bone, VisualObject::BoneSway& out) {
  if (bone != 1) return false;
  out.strength = 1.0f;
  out.mass = 2.0f;
  out.windFactor = 1.0f;
  return true;
}

TEST_F(BonedVisuals, BonesSwayInTheWindOnlyWhereTheModelDataGivesThemASway) {
  ObjectTypeRecord& t = Type(kPickable);
  t.sways = 1;
  t.swayMass = 1.0f;
  t.swayStiffness = 1.0f;
  t.swayDamping = 0.5f;
  Weather::Instance().Clear();
  Weather::Instance().SetWindSpeedNow(40.0f);
  Weather::Instance().SetWindDirectionNow(Z_Vector{1, 0, 0, 0});
  Object* o = Make(kPickable, 12.0f, 40.0f);
  VisualObject* v = Shown(o);
  ASSERT_TRUE(v && v->HasModel() && v->Model().GetSkeleton());
  auto run = [&](uint32_t from, int frames) {
    for (int f = 0; f < frames; ++f) {
      visuals().MarkVisible(*v);
      visuals().UpdateFrame(from + 40u * uint32_t(f));
    }
  };
  const Z_Matrix rest1 = v->Model().GetSkeleton()->GetBoneMatrix(1);
  // The standing source: no model data gives a sway, nothing bends.
  run(1000, 20);
  const Z_Matrix& pose1 = v->Model().GetSkeleton()->GetBoneMatrix(1);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(pose1.m[r][c], rest1.m[r][c], 1e-5f) << r << c;

  VisualObject::SetBoneSwaySource(&SwayOfBoneOne);
  run(2000, 30);
  const Z_Matrix& bent = v->Model().GetSkeleton()->GetBoneMatrix(1);
  float turned = 0.0f;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      ASSERT_TRUE(std::isfinite(bent.m[r][c]));
      turned += std::fabs(bent.m[r][c] - rest1.m[r][c]);
    }
  EXPECT_GT(turned, 1e-3f) << "the wind bends bone 1";
  EXPECT_NEAR(bent.m[3][2], rest1.m[3][2], 1e-5f) << "its place is kept";
  const Z_Matrix& root = v->Model().GetSkeleton()->GetBoneMatrix(0);
  EXPECT_NEAR(root.m[0][0], 1.0f, 1e-5f) << "the root has no sway of its own";
}

TEST_F(BonedVisuals, TheVisualPlaysTheSetItsObjectPlaysFromTheObjectsPlace) {
  // The picking model with a second set (a copy of the first).
  Z_ModelData d = PickingModel();
  d.animationSets.push_back(d.animationSets[0]);
  d.remap = {0, 1};
  models.world.source.entries[uint32_t(kPickingModel)] = kit::WriteModel(d);
  Object* o = Make(kPickable, 12.0f, 40.0f);
  VisualObject* v = Shown(o);
  ASSERT_TRUE(v && v->HasModel() && o->IsModelCreated());
  visuals().UpdateFrame(1000);
  EXPECT_EQ(v->Model().GetAnimationSet(), 0);
  o->GetModelInstance()->PlayAnimationSet(1, 1000, false, false, false);
  o->GetModelInstance()->SetAnimationPosition(0.25f, false, false);
  visuals().UpdateFrame(1040);
  EXPECT_EQ(v->Model().GetAnimationSet(), 1);
  EXPECT_EQ(v->Model().GetAnimationVariant(), o->GetModelInstance()->GetAnimationVariant());
  EXPECT_NEAR(v->Model().GetAnimationPosition(), 0.25f, 0.05f) << "from the object's place in the set";
}

// The queue's flushes that drew something, each with the context's material
// set and whether the rasterizer drew highlights.
class SetRecordingTarget : public RecordingDrawTarget {
 public:
  struct Drawn {
    Z_RenderContext::MaterialSet set;
    bool specular;
  };
  void Flush() override {
    if (!draws.empty()) {
      const bool specular = Z_Rasterizer::EnableSpecular(false);
      Z_Rasterizer::EnableSpecular(specular);
      drawn.push_back({context->GetMaterialSet(), specular});
    }
    RecordingDrawTarget::Flush();
  }
  Z_RenderContext* context = nullptr;
  std::vector<Drawn> drawn;
};

TEST_F(BonedVisuals, AlternateMaterialTypesDrawWithTheAlternateSetWhereTheOptionsAllowIt) {
  SetRecordingTarget target;
  target.context = &models.world.context;
  models.world.context.AttachDrawQueue(&target);
  models.world.context.MeshCache().SetDrawTarget(&target);
  GameSettings& settings = GameSettings::Instance();
  EXPECT_EQ(settings.graphicsOptions & GameSettings::kGraphicsAlternateMaterials, 1u) << "allowed by default";
  struct Case {
    bool typeAsks, optionOn, alternate;
  };
  float x = 20.0f;
  for (const Case c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
    SCOPED_TRACE(testing::Message() << "type " << c.typeAsks << " option " << c.optionOn);
    Type(kPickable).alternateMaterial = c.typeAsks ? 1 : 0;
    Type(kPickable).drawnElsewhere = 0;
    settings.graphicsOptions = c.optionOn ? GameSettings::kGraphicsAlternateMaterials : 0u;
    x += 10.0f;
    Object* o = Make(kPickable, x, 40.0f);
    VisualObject* v = Shown(o);
    ASSERT_TRUE(v && v->HasModel());
    EXPECT_EQ(v->UsesAlternateMaterials(), c.alternate);
    const Z_MeshColorOverride* colours = v->Model().GetColorOverride(0);
    ASSERT_NE(colours, nullptr);
    EXPECT_FLOAT_EQ(colours->colours[2].r, VisualObject::kDefaultSpecular) << "every visual's highlight colour";
    const auto setOf = [&](auto draw) {
      target.drawn.clear();
      draw();
      return target.drawn;
    };
    const Z_RenderContext::MaterialSet want =
        c.alternate ? Z_RenderContext::kAlternateMaterials : Z_RenderContext::kStandardMaterials;
    // The sorted lists: alternate types wait for their own list.
    auto sorted = setOf([&] {
      visuals().UpdateFrame(1000);
      visuals().SortIntoDrawLists(0.0f, 0.0f);
      visuals().DrawAlternateOpaqueList();
    });
    ASSERT_EQ(sorted.size(), 1u);
    EXPECT_EQ(sorted[0].set, want);
    EXPECT_EQ(sorted[0].specular, c.alternate) << "the alternate set draws highlights";
    // The special-state pass chooses the set per visual.
    Type(kPickable).drawnElsewhere = 1;
    auto special = setOf([&] { visuals().DrawSpecialStatePass(); });
    ASSERT_EQ(special.size(), 1u);
    EXPECT_EQ(special[0].set, want);
    EXPECT_EQ(special[0].specular, c.alternate);
    EXPECT_EQ(models.world.context.GetMaterialSet(), Z_RenderContext::kStandardMaterials) << "put back";
    EXPECT_FALSE(Z_Rasterizer::EnableSpecular(false)) << "highlights off again";
    visible_.RemoveAll();
    manager().DeleteObject(o);
  }
  Type(kPickable).alternateMaterial = Type(kPickable).drawnElsewhere = 0;
  settings.graphicsOptions = GameSettings::kDefaultGraphicsOptions;
  models.world.context.AttachDrawQueue(&models.world.queue);
  models.world.context.MeshCache().SetDrawTarget(&models.world.queue);
}

TEST_F(BonedVisuals, TerrainLitMeshesCarryTheLightCoordinatesOfTheirCell) {
  // The picking model's box with a second coordinate set for the light.
  kit::MeshDesc mesh = kit::MakeBoxMesh({0, 0, 1, 1}, {1, 1, 1, 0}, 0xFF808080u);
  mesh.setDims = {2, 2};
  mesh.values.sets[1] = {0.0f, 0.0f};
  mesh.vertexIndex[5].assign(8, 0u);
  models.world.source.paths[u"burn.zms"] = kit::WriteMesh(mesh);
  const Z_Terrain& t = *terrain_;
  ASSERT_GT(t.SetCount(), 0u);
  const uint32_t set = t.SetCount() > 1 ? 1u : 0u;
  const auto expected = [&](float x, float y) {
    const Z_TerrainTextureCoordinateSet& c = *t.CoordinateSet(set);
    const uint32_t col = uint32_t(x * t.InvCellSize()) % c.Columns(), row = uint32_t(y * t.InvCellSize()) % c.Rows();
    return std::pair<float, float>{t.GetTextureCoordinateU(col, row, set), t.GetTextureCoordinateV(col, row, set)};
  };
  const auto lightOf = [](VisualObject& v) {
    Z_SkinnedMesh* m = v.Model().GetMesh(0);
    const float* c = m ? m->GetTexCoordOverride(VisualObject::kTerrainLightSet) : nullptr;
    return c ? std::pair<float, float>{c[0], c[1]} : std::pair<float, float>{-1.0f, -1.0f};
  };
  Type(kPickable).terrainLit = 1;
  std::vector<std::pair<float, float>> seen;
  for (const auto& [x, y] : {std::pair{10.5f, 20.5f}, std::pair{45.5f, 7.5f}}) {
    VisualObject* v = Shown(Make(kPickable, x, y));
    ASSERT_TRUE(v && v->HasModel());
    v->Draw(false, 0);
    EXPECT_EQ(lightOf(*v), expected(x, y)) << x << "," << y;
    // Every vertex carries the same light.
    const float* c = v->Model().GetMesh(0)->GetTexCoordOverride(VisualObject::kTerrainLightSet);
    ASSERT_NE(c, nullptr);
    for (int k = 1; k < 8; ++k) EXPECT_EQ(c[2 * k], c[0]);
    seen.push_back(lightOf(*v));
  }
  EXPECT_NE(seen[0], seen[1]) << "two cells, two lights";
  // Past the map's edge and at no number at all: the nearest cell on the map.
  VisualObject* far = Shown(Make(kPickable, 20.0f, 20.0f));
  ASSERT_TRUE(far);
  for (float x : {1e30f, -1e30f, std::nanf("")}) {
    far->position.x = x;
    far->Draw(false, 0);
    EXPECT_GE(far->LitCell(), 0);
    EXPECT_LT(far->LitCell(), int32_t(t.CellsX() * t.CellsY()));
  }
  // A type the terrain does not light keeps no light set.
  Type(kPickable).terrainLit = 0;
  VisualObject* plain = Shown(Make(kPickable, 30.0f, 30.0f));
  ASSERT_TRUE(plain);
  plain->Draw(false, 0);
  EXPECT_EQ(plain->Model().GetMesh(0)->GetTexCoordOverride(VisualObject::kTerrainLightSet), nullptr);
  EXPECT_EQ(plain->LitCell(), -1);
}

}  // namespace
