#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "render/ClothNode.h"
#include "render/ClothParticle.h"
#include "render/Z_Animation.h"
#include "render/Z_Cloth.h"
#include "render/Z_ClothCollider.h"
#include "render/Z_ClothColliderPools.h"
#include "render/Z_ClothSphereCollider.h"
#include "render/Z_ClothSystem.h"
#include "tests/render/ModelInstanceFixture.h"
#include "tools/kit/KitCloth.h"

namespace {

// The parent model of the model fixture with two cloth attachments: a 2 x 3
// banner pinned at its top corners, hung on bones 0 and 1, colliding with a
// sphere, present at detail level 0 only; and one whose file is missing.
struct ModelCloth : ::testing::Test {
  void SetUp() override {
    Z_ClothSystem::Init(nullptr, nullptr, 530, false);
    folder = std::filesystem::temp_directory_path() /
             ("vorns-model-cloth-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
    const std::filesystem::path banner = folder / "banner.zcl";
    kit::ClothDesc cloth = kit::MakeClothGrid(2, 3, 1.0f);
    cloth.pinned = {0, 3};  // columns 0 and 1 of row 0
    const std::vector<uint8_t> bytes = kit::BuildClothFile(cloth, 102);
    std::ofstream(banner, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    world.source.paths[u"cloth.zmd"] = kit::WriteModel(Model());
    // The parent's mesh can carry a cloth of its own.
    kit::MeshDesc mesh = kit::MakeBoxMesh({0, 0, 1, 1}, {1, 1, 1, 0}, 0xFF808080u);
    mesh.flags |= Z_ModelInstance::kMeshClothCapable;
    world.source.paths[u"parent.zms"] = kit::WriteMesh(mesh);
  }
  Z_ModelData Model() const {
    Z_ModelData d = modelfix::Parent();
    Z_IndexSet bones;
    bones.indexes = {0, 1};
    d.boneSets = {bones};
    Z_ClothSphereCollider sphere;
    sphere.SetDefaults();
    Z_ClothColliderDef def;
    def.kind = 0;
    def.colliderData = kit::BuildColliderBlock(sphere);
    def.position = Z_Vector{0, 0, -50, 1};  // well clear of the banner
    d.colliders = {def};
    Z_IndexSet colliderSet;
    colliderSet.indexes = {0};
    d.colliderSets = {colliderSet};
    Z_ClothAttachment hung;
    hung.head.ref.path = Wide((folder / "banner.zcl").string());
    hung.head.bone = 0;
    hung.head.bits = modelfix::Bits(2, 1);
    hung.colliderSet = 0;
    Z_ClothAttachment missing = hung;
    missing.head.ref.path = Wide((folder / "none.zcl").string());
    d.cloths = {hung, missing};
    d.animationSets[1].variants[0].masks[Z_Animation::kClothMask] = modelfix::Bits(2, 1);
    return d;
  }
  void TearDown() override {
    model.Release();
    Z_ClothSystem::Shutdown();
    std::filesystem::remove_all(folder);
  }
  static std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
  bool Make(int32_t level = 0, const uint8_t* skip = nullptr) {
    return model.InitFromPath(u"cloth.zmd", &world.context, level, skip);
  }

  std::filesystem::path folder;
  modelfix::World world;
  Z_ModelInstance model;
};

TEST_F(ModelCloth, InitBuildsCollidersAndClothsAndReleaseGivesThemBack) {
  const uint32_t spheres = Z_ClothColliderPools::FreeCount(Z_ClothCollider::kSphere);
  ASSERT_TRUE(Make());
  EXPECT_EQ(model.GetClothCount(), 2u);
  EXPECT_EQ(model.GetColliderCount(), 1u);
  Z_Cloth* c = model.GetCloth(0);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->IsLoaded());
  // The cloth's streams follow the meshes' format (two texture sets here):
  // the draw queue's declaration names every one of them.
  EXPECT_EQ(c->Buffers().texCoordFloats[0], 2);
  EXPECT_EQ(c->Buffers().texCoordFloats[1], 2);
  EXPECT_EQ(c->Colliders().Count(), 1u);
  EXPECT_EQ(model.GetCloth(1), nullptr);  // missing file: an empty slot, not a failure
  EXPECT_EQ(Z_ClothSystem::ActiveCount(), 1u);
  EXPECT_EQ(Z_ClothColliderPools::FreeCount(Z_ClothCollider::kSphere), spheres - 1);
  // User mask all set, animation mask all clear.
  EXPECT_FALSE(model.IsClothAttachmentEnabled(0));
  model.SetClothAttachmentEnabled(false, 0, true);
  EXPECT_TRUE(model.IsClothAttachmentEnabled(0));

  // Scale reaches the cloths and colliders (third component).
  model.SetScale(Z_Vector{1, 1, 3, 1}, false);
  EXPECT_EQ(c->Scale(), 3.0f);
  EXPECT_EQ(model.GetCollider(0)->scale, 3.0f);

  model.Release();
  EXPECT_EQ(model.GetClothCount(), 0u);
  EXPECT_EQ(Z_ClothSystem::ActiveCount(), 0u);
  EXPECT_EQ(Z_ClothColliderPools::FreeCount(Z_ClothCollider::kSphere), spheres);
}

// Between battles the cloth system is rebuilt only while nothing hangs on it:
// a model's cloth or collider, or a collider held alone, keeps it.
TEST_F(ModelCloth, TheSystemIsInUseWhileAClothOrAColliderIsHeld) {
  EXPECT_FALSE(Z_ClothSystem::InUse());
  ASSERT_TRUE(Make());
  EXPECT_TRUE(Z_ClothSystem::InUse());
  model.Release();
  EXPECT_FALSE(Z_ClothSystem::InUse());

  Z_ClothSphereCollider sphere;
  sphere.SetDefaults();
  Z_ClothCollider* held = Z_ClothColliderPools::Allocate(sphere);
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(Z_ClothSystem::InUse());
  ASSERT_TRUE(Z_ClothColliderPools::Return(held));
  EXPECT_FALSE(Z_ClothSystem::InUse());
}

TEST_F(ModelCloth, SkipByteThreeBuildsNeitherCollidersNorCloth) {
  const uint8_t skip[4] = {0, 0, 0, 1};
  ASSERT_TRUE(Make(0, skip));
  EXPECT_EQ(model.GetClothCount(), 0u);
  EXPECT_EQ(model.GetColliderCount(), 0u);
  EXPECT_EQ(Z_ClothSystem::ActiveCount(), 0u);
}

TEST_F(ModelCloth, ARecordWithNoBodyOrAnEmptyPoolHoldsNoColliderAndInitSucceeds) {
  // A kind -1 record before the sphere; both in the cloth's collider set.
  Z_ModelData d = Model();
  Z_ClothColliderDef none;
  d.colliders.insert(d.colliders.begin(), none);
  d.colliderSets[0].indexes = {0, 1};
  world.source.paths[u"cloth.zmd"] = kit::WriteModel(d);
  ASSERT_TRUE(Make());
  EXPECT_EQ(model.GetCollider(0), nullptr);
  ASSERT_NE(model.GetCollider(1), nullptr);
  EXPECT_EQ(model.GetCloth(0)->Colliders().Count(), 1u);
  model.Release();

  // Every sphere taken: the instance still comes up, its cloth without one.
  Z_ClothSphereCollider sphere;
  sphere.SetDefaults();
  std::vector<Z_ClothCollider*> taken;
  while (Z_ClothCollider* c = Z_ClothColliderPools::Allocate(sphere)) taken.push_back(c);
  ASSERT_TRUE(Make());
  EXPECT_TRUE(model.IsInitialised());
  EXPECT_EQ(model.GetCollider(1), nullptr);
  ASSERT_NE(model.GetCloth(0), nullptr);
  EXPECT_EQ(model.GetCloth(0)->Colliders().Count(), 0u);
  model.Release();
  for (Z_ClothCollider* c : taken) Z_ClothColliderPools::Return(c);
}

TEST_F(ModelCloth, CollidersFollowTheModelAndTheirBoneEachFrame) {
  // The sphere rides half a unit off bone 1; a second one sits on the model.
  Z_ModelData d = Model();
  d.colliders[0].index1 = 1;
  d.colliders[0].position = Z_Vector{0, 0, 0.5f, 1};
  Z_ClothColliderDef onModel = d.colliders[0];
  onModel.index1 = -1;
  d.colliders.push_back(onModel);
  d.colliderSets[0].indexes = {0, 1};
  world.source.paths[u"cloth.zmd"] = kit::WriteModel(d);
  ASSERT_TRUE(Make());
  model.SetScale(Z_Vector{1, 1, 2, 1}, false);
  model.PlayAnimationSet(1, 0, false, false, false);
  model.SetClothAttachmentEnabled(false, 0, true);
  Z_Matrix w;
  w.Identity();
  w.m[3][0] = 10.0f;
  for (uint32_t t : {100u, 500u}) {
    model.UpdateAnimation(t, false, false, -1);
    model.Update(t, w);
    Z_Vector onBone{0, 0, 0.5f, 1};
    Z_Matrix::TransformPoint(model.GetBoneMatrix(1, false), onBone);
    const Z_Vector& a = static_cast<Z_ClothSphereCollider*>(model.GetCollider(0))->centre;
    EXPECT_NEAR(a.x, onBone.x + 10.0f, 1e-5f) << t;
    EXPECT_NEAR(a.y, onBone.y, 1e-5f) << t;
    EXPECT_NEAR(a.z, onBone.z * 2.0f, 1e-5f) << t;  // the instance scale
    const Z_Vector& b = static_cast<Z_ClothSphereCollider*>(model.GetCollider(1))->centre;
    EXPECT_NEAR(b.x, 10.0f, 1e-5f);
    EXPECT_NEAR(b.z, 1.0f, 1e-5f);
  }
}

TEST_F(ModelCloth, ClothKeysShowAndTintTheCloth) {
  // Set 1: cloth 0 shown in green until 0.5, hidden after.
  Z_ModelData d = Model();
  Z_Animation& a = d.animationSets[1].variants[0];
  a.masks[Z_Animation::kClothMask] = modelfix::Bits(2, 0);
  Z_AnimationTrack<Z_MeshKey> track;
  track.times = {0.0f, 0.5f, 1.0f};
  track.keys.resize(3);
  track.keys[0].setsVisibility = track.keys[0].visible = 1;
  track.keys[0].animatesColor = 1;
  track.keys[0].colors.blend[8] = 1;
  track.keys[0].colors.colors[4] = track.keys[1].colors.colors[4] = 0xFF00FF00u;
  track.keys[1].setsVisibility = 1;
  track.keys[2].setsVisibility = 1;
  a.clothTrack = {track, Z_AnimationTrack<Z_MeshKey>{}};
  world.source.paths[u"cloth.zmd"] = kit::WriteModel(d);
  ASSERT_TRUE(Make());
  Z_Cloth* c = model.GetCloth(0);
  ASSERT_NE(c, nullptr);
  model.PlayAnimationSet(1, 0, false, false, false);
  EXPECT_FALSE(model.IsClothAttachmentEnabled(0));
  Z_Matrix w;
  w.Identity();
  model.UpdateAnimation(100, false, false, -1);
  model.Update(100, w);
  EXPECT_TRUE(model.IsClothAttachmentEnabled(0));
  EXPECT_EQ(c->Tint().r, 0.0f);
  EXPECT_EQ(c->Tint().g, 1.0f);
  model.UpdateAnimation(600, false, false, -1);
  model.Update(600, w);
  EXPECT_FALSE(model.IsClothAttachmentEnabled(0));
}

TEST_F(ModelCloth, OnlyPresentEnabledClothStepsWhileASetIsCurrentAndItsAnchorsFollowTheBones) {
  ASSERT_TRUE(Make());
  Z_Cloth* c = model.GetCloth(0);
  ASSERT_NE(c, nullptr);
  Z_Matrix w;
  w.Identity();
  w.m[3][0] = 10.0f;  // moved along x
  model.SetClothAttachmentEnabled(false, 0, true);
  model.Update(100, w);
  model.Update(110, w);
  EXPECT_EQ(c->Clock(), 0u) << "no animation set is current";

  model.PlayAnimationSet(1, 110, false, false, false);  // its cloth mask shows cloth 0
  model.SetClothAttachmentEnabled(false, 0, false);
  model.Update(115, w);
  EXPECT_EQ(c->Clock(), 0u) << "disabled by the animation mask";
  model.SetClothAttachmentEnabled(false, 0, true);
  model.Update(120, w);
  EXPECT_EQ(c->Clock(), 50u);  // 5 time units since the last update, x 10
  // Anchors sit on bones 0 and 1 placed by the world matrix.
  EXPECT_NEAR(c->Particles()[0].position.x, model.GetBonePosition(0, true).x + 10.0f, 1e-5f);
  EXPECT_NEAR(c->Particles()[1].position.y, model.GetBonePosition(1, true).y, 1e-5f);
  // The first hang moved the whole cloth with its anchors: nothing is left
  // stretched back towards the origin.
  for (int32_t p = 0; p < c->ParticleCount(); ++p)
    EXPECT_NEAR(c->Particles()[p].position.x, c->Particles()[0].position.x, 3.0f) << p;
  model.Render(0);
  EXPECT_EQ(Z_ClothSystem::QueuedCount(), 1u);

  model.Update(1120, w);  // a long pause steps at most 2500
  EXPECT_EQ(c->Clock(), 2550u);

  model.SetClothAttachmentEnabled(true, 0, false);  // the user's word counts too
  model.Update(1130, w);
  EXPECT_EQ(c->Clock(), 2550u);
}

TEST_F(ModelCloth, SettlingStepsTheHungClothInFrameStepsWithoutStretchingIt) {
  ASSERT_TRUE(Make());
  Z_Cloth* c = model.GetCloth(0);
  ASSERT_NE(c, nullptr);
  Z_Matrix w;
  w.Identity();
  w.m[3][0] = 40.0f;  // far from where the file put the cloth
  model.SettleCloth(2500, 20);
  EXPECT_EQ(c->Clock(), 0u) << "no set is current: nothing to hang it on";
  model.PlayAnimationSet(1, 100, false, false, false);
  model.SetClothAttachmentEnabled(false, 0, true);
  model.Update(100, w);  // the first pose hangs it whole
  const uint32_t hung = c->Clock();
  model.SettleCloth(2500, 0);
  EXPECT_EQ(c->Clock(), hung) << "a step of 0 settles nothing";
  model.SettleCloth(2510, 250);
  EXPECT_EQ(c->Clock(), hung + 2510u) << "the last step takes the rest";
  // The pins stay on their bones, and no spring is stretched far past its
  // rest length.
  EXPECT_NEAR(c->Particles()[0].position.x, model.GetBonePosition(0, true).x + 40.0f, 1e-4f);
  float stretch = 0.0f;
  for (int32_t k = 0; k < c->SpringCount(); ++k) {
    const ClothSpring& sp = c->Springs()[k];
    if (!sp.a || !sp.b || !sp.a->particle || !sp.b->particle || !(sp.restLength > 0.0f)) continue;
    const float d = std::sqrt(Z_Vector::DistanceSquared(sp.a->particle->position, sp.b->particle->position));
    ASSERT_TRUE(std::isfinite(d)) << k;
    stretch = std::max(stretch, d / sp.restLength);
  }
  EXPECT_LT(stretch, 1.1f);
}

TEST_F(ModelCloth, AClothAbsentAtTheDetailLevelIsNotStepped) {
  ASSERT_TRUE(Make(1));
  model.PlayAnimationSet(1, 0, false, false, false);
  model.SetClothAttachmentEnabled(false, 0, true);
  Z_Matrix w;
  w.Identity();
  model.Update(100, w);
  model.Update(120, w);
  ASSERT_NE(model.GetCloth(0), nullptr);
  EXPECT_EQ(model.GetCloth(0)->Clock(), 0u);
  model.Render(0);
  EXPECT_EQ(Z_ClothSystem::QueuedCount(), 0u);
}

TEST_F(ModelCloth, UpdateClothHangsTheAnchorsOnTheReferencePose) {
  ASSERT_TRUE(Make());
  Z_Cloth* c = model.GetCloth(0);
  ASSERT_NE(c, nullptr);
  Z_Matrix w;
  w.Identity();
  w.m[3][0] = 10.0f;
  // The move is mean(bones in the world) - mean(anchor rest positions); the
  // anchors rest at x 0 and 1 on row 0.
  const Z_Vector b0 = model.GetBoneReferencePosition(0, false), b1 = model.GetBoneReferencePosition(1, false);
  const float mx = (b0.x + b1.x) / 2 + 10.0f - 0.5f, my = (b0.y + b1.y) / 2, mz = (b0.z + b1.z) / 2;
  model.UpdateCloth(w, 0);
  EXPECT_NEAR(c->Particles()[0].position.x, mx, 1e-5f);
  EXPECT_NEAR(c->Particles()[1].position.x, mx + 1.0f, 1e-5f);
  EXPECT_NEAR(c->Particles()[1].position.y, my, 1e-5f);
  EXPECT_NEAR(c->Particles()[1].position.z, mz, 1e-5f);
  // Hung again with the same matrix: the anchors stay put rather than move twice.
  model.UpdateCloth(w, 0);
  EXPECT_NEAR(c->Particles()[0].position.x, mx, 1e-5f);
}

TEST_F(ModelCloth, ColourChangesReachTheCloth) {
  ASSERT_TRUE(Make());
  Z_Cloth* c = model.GetCloth(0);
  ASSERT_NE(c, nullptr);
  c->Draw();  // clears the changed mark
  model.SetDiffuseColor(0, Z_ColorFloat(1, 0, 0, 1), false);
  EXPECT_FALSE(c->ColoursChanged()) << "only recursive calls reach cloth";
  model.SetDiffuseColor(0, Z_ColorFloat(1, 0, 0, 1), true);
  EXPECT_TRUE(c->ColoursChanged());
}

TEST_F(ModelCloth, FadeAndTintAlphaReachTheCloth) {
  ASSERT_TRUE(Make());
  Z_Cloth* c = model.GetCloth(0);
  ASSERT_NE(c, nullptr);
  model.SetFade(2.0f);
  EXPECT_EQ(model.GetFade(), 1.0f);
  EXPECT_EQ(c->Fade(), 2.0f);  // handed on as given

  model.SetTintColor(Z_Color(0xFF204060u), true);
  const Z_ColorFloat tint = c->Tint();
  model.SetTintAlpha(0.25f, false);
  EXPECT_EQ(c->Tint().a, tint.a) << "only recursive calls reach cloth";
  c->Draw();  // clears the changed mark
  model.SetTintAlpha(0.25f, true);
  EXPECT_TRUE(c->ColoursChanged());
  EXPECT_EQ(c->Tint().a, 0.25f);
  EXPECT_EQ(c->Tint().r, tint.r);  // the colour stays
  EXPECT_EQ(c->Tint().b, tint.b);
}

TEST_F(ModelCloth, PerMeshClothFollowsTheSetTheMeshesAndTheirVisibility) {
  ASSERT_TRUE(Make());
  const int set = 1, other = 2;  // opaque definitions
  EXPECT_FALSE(model.IsMeshClothEnabled(-1, -1, true));
  model.SetMeshClothSet(0, &set, true);
  ASSERT_EQ(model.GetMeshClothCount(), 1u);  // the cloth-capable parent mesh; the child's is not
  const MeshClothAttachment::Link* link = model.GetMeshClothLink(0);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->hidden, 0);
  EXPECT_TRUE(model.IsMeshClothEnabled(0, -1, false));

  // Enabled bytes: one mesh, all meshes, carried over to a new set.
  model.SetMeshClothEnabled(0, -1, false, false);
  EXPECT_FALSE(model.IsMeshClothEnabled(-1, 0, true));
  model.SetMeshClothEnabled(0, 1, true, false);  // slot 1 holds nothing
  EXPECT_FALSE(model.IsMeshClothEnabled(0, 0, false));
  model.SetMeshClothSet(0, &other, true);
  EXPECT_FALSE(model.IsMeshClothEnabled(0, 0, false));
  model.SetMeshClothEnabled(-1, 0, true, true);
  EXPECT_TRUE(model.IsMeshClothEnabled(0, 0, false));

  // Hiding the mesh hides its cloth; the scale reaches the link.
  model.SetMeshVisible(0, false, true, true);
  EXPECT_EQ(model.GetMeshClothLink(0)->hidden, 1);
  model.SetScale(Z_Vector{1, 1, 2, 1}, false);
  EXPECT_EQ(model.GetMeshClothLink(0)->scale, 2.0f);

  // The link moves with the world matrix while an animation set is current.
  Z_Matrix w;
  w.Identity();
  w.m[3][1] = 4.0f;
  model.PlayAnimationSet(1, 0, false, false, false);
  model.Update(100, w);
  EXPECT_EQ(model.GetMeshClothLink(0)->position.y, 4.0f);

  // A detail level without the mesh drops its cloth; a null set removes all.
  model.SetDetailLevel(1, 100, false, false);
  EXPECT_EQ(model.GetMeshClothCount(), 0u);
  model.SetDetailLevel(0, 100, false, false);
  EXPECT_EQ(model.GetMeshClothCount(), 1u);
  EXPECT_TRUE(model.IsMeshClothEnabled(0, 0, false));
  model.SetMeshClothSet(0, nullptr, true);
  EXPECT_EQ(model.GetMeshClothCount(), 0u);
  EXPECT_EQ(MeshClothAttachment::LinkCount(), 0u);
}

}  // namespace
