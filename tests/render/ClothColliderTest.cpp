#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_OrientedBox.h"
#include "render/Z_ClothBoxCollider.h"
#include "render/Z_ClothColliderDef.h"
#include "render/Z_ClothCapsuleCollider.h"
#include "render/Z_ClothColliderPools.h"
#include "render/Z_ClothCylinderCollider.h"
#include "render/Z_ClothPlaneCollider.h"
#include "render/Z_ClothSphereCollider.h"
#include "tools/kit/KitCloth.h"

namespace {

const Z_Vector kStill{0.0f, 0.0f, 0.0f, 0.0f};

Z_Vector P(float x, float y, float z) { return Z_Vector{x, y, z, 1.0f}; }

void ExpectVector(const Z_Vector& v, float x, float y, float z) {
  // The engine's normalisation is good to a few parts in a million.
  EXPECT_NEAR(v.x, x, 5e-5f);
  EXPECT_NEAR(v.y, y, 5e-5f);
  EXPECT_NEAR(v.z, z, 5e-5f);
}

std::unique_ptr<Z_ClothCollider> Make(uint32_t kind) {
  std::unique_ptr<Z_ClothCollider> c;
  switch (kind) {
    case 0: c = std::make_unique<Z_ClothSphereCollider>(); break;
    case 1: c = std::make_unique<Z_ClothBoxCollider>(); break;
    case 2: c = std::make_unique<Z_ClothPlaneCollider>(); break;
    case 3: c = std::make_unique<Z_ClothCylinderCollider>(); break;
    default: c = std::make_unique<Z_ClothCapsuleCollider>(); break;
  }
  c->SetDefaults();
  return c;
}

TEST(ClothCollider, EachKindPushesAnInsidePointOut) {
  // Defaults: unit sphere at the origin, box of half extent 0.5, plane z = 0
  // facing +z, cylinder and capsule of radius 1 and half height 1 along z.
  struct Case {
    const char* name;
    uint32_t kind;
    Z_Vector point;
    Z_Vector push;
  };
  const Case cases[] = {
      {"sphere", 0, P(0.5f, 0.0f, 0.0f), P(0.5f, 0.0f, 0.0f)},
      {"box, nearest face +x", 1, P(0.4f, 0.1f, 0.0f), P(0.1f, 0.0f, 0.0f)},
      {"plane", 2, P(3.0f, 1.0f, -0.25f), P(0.0f, 0.0f, 0.25f)},
      {"cylinder near its cap, along the axis", 3, P(0.0f, 0.0f, 0.9f), P(0.0f, 0.0f, 0.1f)},
      {"cylinder near its side, radially", 3, P(0.0f, 0.8f, 0.0f), P(0.0f, 0.2f, 0.0f)},
      {"cylinder near its lower cap", 3, P(0.1f, 0.0f, -0.95f), P(0.0f, 0.0f, -0.05f)},
      {"capsule side", 4, P(0.75f, 0.0f, 0.5f), P(0.25f, 0.0f, 0.0f)},
      {"capsule past its end, from the end's centre", 4, P(0.0f, 0.3f, 1.4f), P(0.0f, 0.3f, 0.4f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto collider = Make(c.kind);
    Z_Vector push, velocity;
    ASSERT_TRUE(collider->Collide(c.point, kStill, push, velocity));
    ExpectVector(push, c.push.x, c.push.y, c.push.z);
    // A particle at rest leaves with the push as its velocity.
    ExpectVector(velocity, push.x, push.y, push.z);
  }
}

TEST(ClothCollider, OutsidePointsAndBoundariesAreNoHit) {
  Z_Vector push, velocity;
  EXPECT_FALSE(Make(0)->Collide(P(1.0f, 0.0f, 0.0f), kStill, push, velocity));   // on the sphere
  EXPECT_FALSE(Make(1)->Collide(P(0.6f, 0.0f, 0.0f), kStill, push, velocity));
  EXPECT_FALSE(Make(2)->Collide(P(5.0f, 5.0f, 0.0f), kStill, push, velocity));   // on the plane: a = 0
  EXPECT_FALSE(Make(3)->Collide(P(0.0f, 0.0f, 1.1f), kStill, push, velocity));
  EXPECT_FALSE(Make(3)->Collide(P(1.1f, 0.0f, 0.0f), kStill, push, velocity));
  EXPECT_FALSE(Make(4)->Collide(P(0.0f, 0.8f, 1.7f), kStill, push, velocity));   // beyond the end sphere
  // At the sphere's centre the direction is zero, and so is the push.
  ASSERT_TRUE(Make(0)->Collide(P(0.0f, 0.0f, 0.0f), kStill, push, velocity));
  ExpectVector(push, 0.0f, 0.0f, 0.0f);
}

TEST(ClothCollider, VelocityIsReflectedWithTheBounce) {
  Z_Vector push, velocity;
  // Plane: v − n·g·(2 − bounce) + push, g = n·v = −1, bounce 0.95.
  ASSERT_TRUE(Make(2)->Collide(P(0.0f, 0.0f, -0.1f), Z_Vector{1.0f, 0.0f, -1.0f, 0.0f}, push, velocity));
  ExpectVector(velocity, 1.0f, 0.0f, -1.0f + 1.05f + 0.1f);
  // Moving away from the plane the velocity only gains the push.
  ASSERT_TRUE(Make(2)->Collide(P(0.0f, 0.0f, -0.1f), Z_Vector{0.0f, 0.0f, 2.0f, 0.0f}, push, velocity));
  ExpectVector(velocity, 0.0f, 0.0f, 2.1f);
  // Sphere: q = n·v = −1 → v − n·q·1.05 + push.
  ASSERT_TRUE(Make(0)->Collide(P(0.5f, 0.0f, 0.0f), Z_Vector{-1.0f, 0.0f, 0.0f, 0.0f}, push, velocity));
  ExpectVector(velocity, -1.0f + 1.05f + 0.5f, 0.0f, 0.0f);
  // Box: v + n·|n·v|·1.05 + push.
  ASSERT_TRUE(Make(1)->Collide(P(0.4f, 0.0f, 0.0f), Z_Vector{-1.0f, 0.0f, 0.0f, 0.0f}, push, velocity));
  ExpectVector(velocity, -1.0f + 1.05f + 0.1f, 0.0f, 0.0f);
}

TEST(ClothCollider, PosedShapesWorkInTheirOwnFrame) {
  // A cylinder laid along world x (local z turned onto x) and moved to (5, 0, 0).
  Z_ClothCylinderCollider c;
  c.SetDefaults();
  c.centre = P(5.0f, 0.0f, 0.0f);
  Z_Quaternion::FromAxisAngleDegrees(0.0f, 1.0f, 0.0f, c.orientation, 90.0f);
  Z_Vector push, velocity;
  ASSERT_TRUE(c.Collide(P(5.9f, 0.0f, 0.0f), kStill, push, velocity));
  EXPECT_NEAR(push.x * push.x, 0.01f, 1e-4f);
  EXPECT_NEAR(push.y, 0.0f, 1e-5f);
  EXPECT_NEAR(push.z, 0.0f, 1e-5f);
  EXPECT_FALSE(c.Collide(P(5.0f, 0.0f, 1.1f), kStill, push, velocity));
}

TEST(ClothCollider, BroadTestsAgainstTheClothBounds) {
  Z_OrientedBox bounds;
  bounds.halfExtents = Z_Vector{1.0f, 1.0f, 1.0f, 0.0f};
  bounds.centre = P(0.0f, 0.0f, 3.0f);
  // Corners from z = 2 to 4: a plane at z = 2 touches the lowest corners.
  Z_ClothPlaneCollider plane;
  plane.SetDefaults();
  plane.offset = 2.0f;
  EXPECT_TRUE(plane.Overlaps(bounds));
  plane.offset = 1.99f;
  EXPECT_FALSE(plane.Overlaps(bounds));
  // Sphere by the box-sphere test, the others by distance against reach.
  auto sphere = Make(0);
  EXPECT_FALSE(sphere->Overlaps(bounds));  // radius 1 at the origin, box from z = 2
  static_cast<Z_ClothSphereCollider&>(*sphere).centre = P(0.0f, 0.0f, 1.5f);
  EXPECT_TRUE(sphere->Overlaps(bounds));
  auto box = Make(1), cylinder = Make(3), capsule = Make(4);
  // d² = 9; box reach 0.75 + 3; cylinder 3 + 1 + 4 = 8; capsule 3 + 9 = 12.
  EXPECT_FALSE(box->Overlaps(bounds));
  EXPECT_FALSE(cylinder->Overlaps(bounds));
  EXPECT_TRUE(capsule->Overlaps(bounds));
}

TEST(ClothCollider, ScaleRescalesFromTheStoredScale) {
  auto cylinder = Make(3);
  cylinder->SetScale(2.0f);
  cylinder->SetScale(3.0f);
  auto& c = static_cast<Z_ClothCylinderCollider&>(*cylinder);
  EXPECT_FLOAT_EQ(c.radius, 3.0f);
  EXPECT_FLOAT_EQ(c.radiusSquared, 9.0f);
  EXPECT_FLOAT_EQ(c.height, 6.0f);
  EXPECT_FLOAT_EQ(c.halfHeight, 3.0f);
  EXPECT_FLOAT_EQ(c.boundingRadiusSquared, 45.0f);
  auto box = Make(1);
  box->SetScale(4.0f);
  EXPECT_FLOAT_EQ(static_cast<Z_ClothBoxCollider&>(*box).box.halfExtents.y, 2.0f);
}

TEST(ClothCollider, SavedFormsRoundTripAndRefuseBadBlocks) {
  for (uint32_t kind = 0; kind < 5; ++kind) {
    SCOPED_TRACE(kind);
    auto original = Make(kind);
    original->bounce = 0.5f;
    original->SetScale(2.0f);
    const std::vector<uint8_t> bytes = kit::BuildColliderBlock(*original);
    ASSERT_EQ(bytes.size(), original->SavedSize());
    auto copy = Make(kind);
    Z_ByteReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(copy->Load(in));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(kit::BuildColliderBlock(*copy), bytes);
    EXPECT_EQ(copy->scale, 1.0f);  // the scale is not saved
    // Every short read fails, as do other block versions and another kind's block.
    for (size_t size = 0; size < bytes.size(); ++size) {
      std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(size));
      Z_ByteReader r(cut.data(), cut.size());
      EXPECT_FALSE(Make(kind)->Load(r)) << size;
    }
    for (size_t at : {size_t(0), size_t(13)}) {
      std::vector<uint8_t> bad = bytes;
      bad[at] = 101;
      Z_ByteReader r(bad.data(), bad.size());
      EXPECT_FALSE(Make(kind)->Load(r)) << "version at " << at;
    }
    Z_ByteReader r(bytes.data(), bytes.size());
    EXPECT_FALSE(Make((kind + 1) % 5)->Load(r));
  }
}

TEST(ClothColliderPools, HandOutCopiesUntilEmptyAndTakeThemBack) {
  Z_ClothColliderPools::Init();
  Z_ClothSphereCollider templ;
  templ.SetDefaults();
  templ.radius = 2.5f;
  std::vector<Z_ClothCollider*> taken;
  for (uint32_t i = 0; i < Z_ClothColliderPools::kSpheres; ++i) {
    Z_ClothCollider* c = Z_ClothColliderPools::Allocate(templ);
    ASSERT_NE(c, nullptr);
    taken.push_back(c);
  }
  EXPECT_EQ(static_cast<Z_ClothSphereCollider*>(taken[0])->radius, 2.5f);
  EXPECT_EQ(taken[0]->enabled, 1);
  EXPECT_EQ(Z_ClothColliderPools::Allocate(templ), nullptr);
  EXPECT_TRUE(Z_ClothColliderPools::Return(taken[0]));
  EXPECT_EQ(static_cast<Z_ClothSphereCollider*>(taken[0])->radius, 0.0f);
  EXPECT_FALSE(Z_ClothColliderPools::Return(taken[0]));  // no longer active
  EXPECT_FALSE(Z_ClothColliderPools::Return(&templ));    // never pooled
  EXPECT_EQ(Z_ClothColliderPools::Allocate(templ), taken[0]);
  EXPECT_EQ(Z_ClothColliderPools::FreeCount(Z_ClothCollider::kCapsule), Z_ClothColliderPools::kCapsules);
  Z_ClothColliderPools::Shutdown();
  EXPECT_EQ(Z_ClothColliderPools::Allocate(templ), nullptr);
}

TEST(ClothColliderPools, ModelColliderRecordsBecomePooledColliders) {
  // A model definition keeps each collider's saved form; the pools build the
  // live collider of the form's kind from it.
  Z_ClothColliderPools::Init();
  Z_ClothCylinderCollider cylinder;
  cylinder.SetDefaults();
  cylinder.radius = 0.5f;
  Z_ClothColliderDef def;
  def.kind = Z_ClothCollider::kCylinder;
  def.colliderData = kit::BuildColliderBlock(cylinder);
  ASSERT_EQ(def.colliderData.size(), Z_ClothColliderDef::ColliderDataSize(def.kind));
  Z_ClothCollider* c = Z_ClothColliderPools::AllocateFromSaved(def.colliderData.data(), def.colliderData.size());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->kind, Z_ClothCollider::kCylinder);
  EXPECT_EQ(static_cast<Z_ClothCylinderCollider*>(c)->radius, 0.5f);
  EXPECT_EQ(Z_ClothColliderPools::FreeCount(Z_ClothCollider::kCylinder), Z_ClothColliderPools::kCylinders - 1);
  // A cut form or a kind outside 0 to 4 gives nothing.
  EXPECT_EQ(Z_ClothColliderPools::AllocateFromSaved(def.colliderData.data(), def.colliderData.size() - 1), nullptr);
  def.colliderData[8] = 5;
  EXPECT_EQ(Z_ClothColliderPools::AllocateFromSaved(def.colliderData.data(), def.colliderData.size()), nullptr);
  Z_ClothColliderPools::Shutdown();
}

}  // namespace
