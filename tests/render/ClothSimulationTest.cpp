#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/Z_Matrix.h"
#include "render/Z_Cloth.h"
#include "render/Z_ClothPlaneCollider.h"
#include "render/Z_ClothSphereCollider.h"
#include "tests/render/ClothTestSupport.h"
#include "tools/kit/KitCloth.h"

namespace {

using ClothStep = ClothSystemTest;

// A cloth from a kit description with the given parameter changes.
bool LoadCloth(Z_Cloth& cloth, const kit::ClothDesc& desc) {
  const std::vector<uint8_t> bytes = kit::BuildClothFile(desc, 102);
  return cloth.LoadFromBytes(bytes.data(), bytes.size(), nullptr, nullptr);
}

// Particles with no springs: only the external forces act.
kit::ClothDesc LooseGrid() {
  kit::ClothDesc c = kit::MakeClothGrid(2, 2, 1.0f);
  c.springs.clear();
  c.parameters.damping = 0.0f;
  c.parameters.drag = 0;
  return c;
}

TEST(ClothSubSteps, ElapsedTimeIsSplitIntoNearlyEqualSteps) {
  struct Case {
    uint32_t elapsed, max;
    bool split;
    std::vector<uint32_t> steps;
  };
  const Case cases[] = {
      {250, 100, true, {84, 84, 82}},
      {250, 100, false, {250}},
      {100, 100, true, {100}},
      {101, 100, true, {51, 50}},
      {3, 100, true, {3}},
      {250, 0, true, {250}},  // a zero maximum cannot split the time
  };
  for (const Case& c : cases) {
    const uint32_t length = Z_Cloth::SubStepLength(c.elapsed, c.max, c.split);
    std::vector<uint32_t> steps;
    for (uint32_t left = c.elapsed; left > 0; left -= std::min(length, left)) steps.push_back(std::min(length, left));
    EXPECT_EQ(steps, c.steps) << c.elapsed << " ms, max " << c.max;
  }
}

TEST_F(ClothStep, ReportsEverySubStepThatClampedAForce) {
  kit::ClothDesc desc = LooseGrid();
  desc.parameters.gravity = Z_Vector{0.0f, 0.0f, -1000.0f, 1.0f};
  Z_Cloth cloth;
  ASSERT_TRUE(LoadCloth(cloth, desc));
  EXPECT_EQ(cloth.Step(250, true), 3);
  EXPECT_EQ(cloth.Step(250, false), 1);
  EXPECT_EQ(cloth.Step(0, true), 0);
  Z_ClothSystem::enabled = 0;
  EXPECT_EQ(cloth.Step(250, true), 0);
}

TEST_F(ClothStep, GravityMovesFreeParticlesByTheIntegrator) {
  Z_Cloth cloth;
  ASSERT_TRUE(LoadCloth(cloth, LooseGrid()));
  cloth.Step(100, false);
  // h = 0.1: v = h / (1 + h²) × g, x = h² / (1 + h²) × g.
  const float h = 0.1f;
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(cloth.Particles()[i].velocity.z, -0.2f * h / (1.0f + h * h), 1e-6f);
    EXPECT_NEAR(cloth.Particles()[i].velocity.x, 0.0f, 1e-7f);
  }
  EXPECT_NEAR(cloth.Particles()[0].position.z, -0.2f * h * h / (1.0f + h * h), 1e-6f);
}

TEST_F(ClothStep, APinnedParticleStaysPut) {
  kit::ClothDesc desc = kit::MakeClothGrid(4, 4, 0.5f);
  desc.pinned = {0, 12};  // the top corners
  desc.parameters.gravity = Z_Vector{0.0f, 0.0f, -5.0f, 1.0f};
  Z_Cloth cloth;
  ASSERT_TRUE(LoadCloth(cloth, desc));
  Z_ClothSystem::wind = Z_Vector{3.0f, 1.0f, 0.0f, 0.0f};
  const Z_Vector top0 = cloth.Particles()[0].position, top3 = cloth.Particles()[3].position;
  const Z_Vector bottom = cloth.Particles()[15].position;
  for (int i = 0; i < 30; ++i) cloth.Step(33, true);
  EXPECT_EQ(cloth.Particles()[0].position, top0);
  EXPECT_EQ(cloth.Particles()[3].position, top3);
  EXPECT_LT(cloth.Particles()[15].position.z, bottom.z);
}

TEST_F(ClothStep, DampingAndDragShapeTheExternalForce) {
  kit::ClothDesc desc = LooseGrid();
  Z_Cloth cloth;
  ASSERT_TRUE(LoadCloth(cloth, desc));
  ClothParameters& prm = cloth.Parameters();
  ClothParticle& p = cloth.Particles()[0];
  ClothNode& node = cloth.Nodes()[0];
  node.normal = Z_Vector{0.0f, -1.0f, 0.0f, 0.0f};
  const Z_Vector wind{0.0f, 2.0f, 0.0f, 0.0f};

  // Damping: force = gravity × weight − velocity × damping.
  p.velocity = Z_Vector{1.0f, 0.0f, 0.0f, 0.0f};
  prm.damping = 0.5f;
  cloth.ApplyExternalForces(wind);
  EXPECT_FLOAT_EQ(p.force.x, -0.5f);
  EXPECT_FLOAT_EQ(p.force.z, -0.2f);

  // Drag from the global wind: w = wind, |w| = 2, h = (w|w| · n) × c = −4 × c;
  // the force moves by −n × h.
  prm.damping = 0.0f;
  p.velocity = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
  prm.drag = 1;
  prm.dragCoefficient = 0.5f;
  cloth.ApplyExternalForces(wind);
  EXPECT_FLOAT_EQ(p.force.y, -2.0f);
  // Not with the global-wind flag off, nor with neither wind nor velocity.
  prm.globalWind = 0;
  cloth.ApplyExternalForces(wind);
  EXPECT_FLOAT_EQ(p.force.y, 0.0f);
  prm.globalWind = 1;
  cloth.ApplyExternalForces(Z_Vector{0.0f, 0.0f, 0.0f, 0.0f});
  EXPECT_FLOAT_EQ(p.force.y, 0.0f);
  // The cloth's own wind counts with its flag.
  prm.ownWind = 1;
  prm.ownWindVector = Z_Vector{0.0f, 1.0f, 0.0f, 1.0f};
  cloth.ApplyExternalForces(Z_Vector{0.0f, 0.0f, 0.0f, 0.0f});
  EXPECT_FLOAT_EQ(p.force.y, -0.5f);
  // An inactive node keeps its force.
  node.active = 0;
  p.force = Z_Vector{7.0f, 7.0f, 7.0f, 0.0f};
  cloth.ApplyExternalForces(wind);
  EXPECT_FLOAT_EQ(p.force.x, 7.0f);
}

TEST_F(ClothStep, SpringKindsActFromTheirLevel) {
  kit::ClothDesc desc = LooseGrid();
  // Kind 1 between 0 and 1, kind 2 between 2 and 3; both stretched by 1.
  desc.springs = {{1, 0, 1, 0.0f, 1.0f, 0.0f}, {2, 2, 3, 0.0f, 1.0f, 0.0f}};
  Z_Cloth cloth;
  ASSERT_TRUE(LoadCloth(cloth, desc));
  auto forcesAt = [&](int level) {
    for (int i = 0; i < 4; ++i) cloth.Particles()[i].force = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
    cloth.ApplySprings(level);
    return std::pair<float, float>(cloth.Particles()[0].force.x, cloth.Particles()[2].force.x);
  };
  auto expectForces = [&](int level, float kind1, float kind2) {
    const auto f = forcesAt(level);
    EXPECT_NEAR(f.first, kind1, 1e-5f) << "level " << level;
    EXPECT_NEAR(f.second, kind2, 1e-5f) << "level " << level;
  };
  // Each spring is stretched by 1 with stiffness 1: a pull of 1 on its first end.
  expectForces(4, 1.0f, 1.0f);
  expectForces(2, 0.0f, 1.0f);
  expectForces(1, 0.0f, 0.0f);

  // Two particles at one place: the length is taken as 0.001, no division by zero.
  cloth.Particles()[1].position = cloth.Particles()[0].position;
  cloth.Springs()[0].damping = 1.0f;
  cloth.Particles()[0].velocity = Z_Vector{1.0f, 0.0f, 0.0f, 0.0f};
  forcesAt(4);
  EXPECT_TRUE(std::isfinite(cloth.Particles()[0].force.x));
  EXPECT_EQ(cloth.Particles()[0].force.x, 0.0f);  // a zero direction
}

TEST_F(ClothStep, AFlatClothNeverComputesSelfCollision) {
  kit::ClothDesc desc = LooseGrid();
  desc.parameters.selfCollision = 1;
  desc.parameters.selfCollisionDistance = 10.0f;
  Z_Cloth cloth;
  ASSERT_TRUE(LoadCloth(cloth, desc));
  for (int i = 0; i < 4; ++i) cloth.Particles()[i].velocity = Z_Vector{0.0f, -1.0f, 0.0f, 0.0f};
  cloth.Particles()[3].velocity = Z_Vector{0.0f, 1.0f, 0.0f, 0.0f};
  cloth.ApplySelfCollision();
  EXPECT_EQ(cloth.Particles()[3].force.y, 0.0f);
  // Normals on both sides leave no free direction: particles closer than
  // the distance that move toward each other repel. With W = 8, array
  // positions 0 and 3 are no close grid neighbours.
  cloth.Parameters().columns = 8;
  cloth.Nodes()[0].normal = Z_Vector{1.0f, 0.0f, 0.0f, 0.0f};
  cloth.Nodes()[1].normal = Z_Vector{-1.0f, 0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 4; ++i) cloth.Particles()[i].velocity = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
  cloth.Particles()[0].velocity = Z_Vector{1.0f, 0.0f, -1.0f, 0.0f};  // toward particle 3
  cloth.ApplySelfCollision();
  EXPECT_GT(cloth.Particles()[3].force.x, 0.0f);
  EXPECT_LT(cloth.Particles()[0].force.x, 0.0f);
}

TEST_F(ClothStep, OnlyTheSteppedClothAdvancesItsClock) {
  // Every cloth's step used to advance every active cloth's clock, so N
  // cloths ran their UV animations N times fast.
  const std::vector<uint8_t> bytes = kit::BuildClothFile(LooseGrid(), 102);
  Z_Cloth* a = Z_ClothSystem::CreateFromBytes(bytes.data(), bytes.size(), nullptr);
  Z_Cloth* b = Z_ClothSystem::CreateFromBytes(bytes.data(), bytes.size(), nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  a->Step(250, true);
  b->Step(40, true);
  EXPECT_EQ(a->Clock(), 250u);
  EXPECT_EQ(b->Clock(), 40u);
  EXPECT_NE(a->ClothNumber(), b->ClothNumber());
}

TEST_F(ClothStep, CollidersPushParticlesOutDuringTheStep) {
  kit::ClothDesc desc = LooseGrid();
  Z_Cloth cloth;
  ASSERT_TRUE(LoadCloth(cloth, desc));
  Z_ClothPlaneCollider floor;
  floor.SetDefaults();
  floor.offset = 0.5f;  // the floor is at z = 0.5, above the cloth
  Z_ClothSphereCollider far;
  far.SetDefaults();
  far.centre = Z_Vector{100.0f, 0.0f, 0.0f, 1.0f};
  cloth.AddCollider(&floor);
  cloth.AddCollider(&far);
  cloth.Step(10, false);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(cloth.Particles()[i].position.z, 0.5f) << i;
  EXPECT_EQ(Z_ClothSystem::ActiveColliders().Count(), 0u);
  // With the collider flag off nothing is tested.
  cloth.Parameters().colliders = 0;
  floor.offset = 5.0f;
  cloth.Step(10, false);
  EXPECT_LT(cloth.Particles()[0].position.z, 1.0f);
  cloth.RemoveCollider(&floor);
  cloth.RemoveCollider(&far);
}

TEST_F(ClothStep, ScaleAndTransform) {
  Z_Cloth cloth;
  ASSERT_TRUE(LoadCloth(cloth, kit::MakeClothGrid(2, 2, 1.0f)));
  cloth.SetScale(2.0f);
  cloth.SetScale(3.0f);
  EXPECT_FLOAT_EQ(cloth.Springs()[0].restLength, 3.0f);
  Z_Matrix m;
  m.Identity();
  m.m[3][2] = 4.0f;
  cloth.TransformParticles(m);
  EXPECT_FLOAT_EQ(cloth.Particles()[2].position.z, 3.0f);
}

TEST_F(ClothStep, AColliderOfUnknownKindIsFatal) {
  Z_Cloth cloth;
  ASSERT_TRUE(LoadCloth(cloth, LooseGrid()));
  Z_ClothSphereCollider odd;
  odd.SetDefaults();
  odd.kind = 5;
  Z_ClothSystem::ActiveColliders().Add(&odd);
  Z_Vector push, velocity;
  EXPECT_DEATH(cloth.CollideParticle(Z_Vector{0, 0, 0, 1}, Z_Vector{0, 0, 0, 0}, push, velocity),
               "INVALID RIGID BODY TYPE!");
  Z_ClothSystem::ActiveColliders().RemoveAll();
}

}  // namespace
