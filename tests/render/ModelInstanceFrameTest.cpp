// The model instance's per-frame rules: element keys applied in Update, what
// Render leaves out, the overlay step on a repeated time, the drop-key run and
// the colour overrides kept with the meshes.
#include <gtest/gtest.h>

#include "render/Z_Animation.h"
#include "render/Z_SkinnedMesh.h"
#include "tests/render/ModelInstanceFixture.h"

namespace {

using modelfix::World;

Z_Matrix Identity() {
  Z_Matrix m;
  m.Identity();
  return m;
}

// Draws queued since the last clear that show this mesh data.
int DrawsOf(const World& w, const Z_Mesh* mesh) {
  int n = 0;
  for (const auto& d : w.queue.draws) n += d.mesh == mesh;
  return n;
}

TEST(ModelInstanceFrame, MeshKeysSetVisibilityAndColourInUpdate) {
  World w;
  Z_ModelData d = modelfix::Parent();
  // Set 1: shown and fading from black to white over the first half, hidden
  // from 0.5 on.
  Z_AnimationTrack<Z_MeshKey> track;
  track.times = {0.0f, 0.5f, 1.0f};
  track.keys.resize(3);
  track.keys[0].setsVisibility = 1;
  track.keys[0].visible = 1;
  track.keys[0].animatesColor = 1;
  track.keys[0].colors.blend[8] = 1;  // the draw colour, whole
  track.keys[0].colors.colors[4] = 0xFF000000u;
  track.keys[1].setsVisibility = 1;
  track.keys[2].setsVisibility = 1;
  d.animationSets[1].variants[0].meshTrack = {track};
  w.source.paths[u"parent.zmd"] = kit::WriteModel(d);

  Z_ModelInstance m;
  ASSERT_TRUE(w.Make(m));
  m.PlayAnimationSet(1, 0, false, false, false);
  m.SetMeshVisible(0, false, false, false);  // the first key must show it again
  m.UpdateAnimation(250, false, false, -1);
  m.Update(250, Identity());
  EXPECT_TRUE(m.IsMeshVisible(0));
  const Z_Color packed = m.GetColorOverride(0)->packed;
  EXPECT_NEAR(int(packed.Red()), 128, 1);  // halfway from black to white
  EXPECT_EQ(packed.Alpha(), 255u);

  m.UpdateAnimation(600, false, false, -1);
  m.Update(600, Identity());
  EXPECT_FALSE(m.IsMeshVisible(0));
  w.queue.Clear();
  m.Render(0);
  EXPECT_EQ(DrawsOf(w, m.GetMesh(0)->GetMesh()), 0);
}

TEST(ModelInstanceFrame, AMeshFlaggedHiddenIsNeverDrawn) {
  for (bool hidden : {false, true}) {
    World w;
    kit::MeshDesc mesh = kit::MakeBoxMesh({0, 0, 1, 1}, {1, 1, 1, 0}, 0xFF808080u);
    if (hidden) mesh.flags |= Z_ModelInstance::kMeshHidden;
    w.source.paths[u"parent.zms"] = kit::WriteMesh(mesh);
    Z_ModelInstance m;
    ASSERT_TRUE(w.Make(m));
    for (bool played : {false, true}) {
      if (played) m.PlayAnimationSet(1, 0, false, false, false);
      m.Update(100, Identity());
      w.queue.Clear();
      m.Render(0);
      EXPECT_EQ(DrawsOf(w, m.GetMesh(0)->GetMesh()), hidden ? 0 : 1) << hidden << played;
    }
  }
}

TEST(ModelInstanceFrame, UpdateTwiceWithTheSameTimeResetsTheOverlayRootMotion) {
  World w;
  Z_ModelInstance m;
  ASSERT_TRUE(w.Make(m));
  m.PlayAnimationSet(1, 0, false, false, false);  // the root walks 2 units per second
  m.Update(500, Identity());
  Z_Vector offset;
  Z_Quaternion turn;
  m.GetOverlayRootMotion(offset, turn, false);
  EXPECT_NEAR(offset.x, 1.0f, 1e-4f);
  const float position = m.GetOverlayPosition();

  m.Update(500, Identity());
  m.GetOverlayRootMotion(offset, turn, false);
  EXPECT_EQ(offset.x, 0.0f);
  EXPECT_EQ(turn.w, 1.0f);
  EXPECT_EQ(m.GetOverlayPosition(), position) << "the overlay clock is left alone";
}

TEST(ModelInstanceFrame, ADropRunIsWalkedBackToItsFirstKey) {
  World w;
  Z_ModelData d = modelfix::Parent();
  // Set 4 drops the sub-model at 0.2, 0.4 and 0.6: a run of three keys.
  Z_AnimationTrack<Z_SubModelKey>& track = d.animationSets[4].variants[0].subModelTrack[0];
  track.times = {0.0f, 0.2f, 0.4f, 0.6f, 1.0f};
  track.keys.assign(5, Z_SubModelKey{});
  for (int k = 1; k <= 3; ++k) track.keys[k].syncsAnimation = track.keys[k].continuesRun = 1;
  w.source.paths[u"parent.zmd"] = kit::WriteModel(d);

  Z_ModelInstance m;
  ASSERT_TRUE(w.Make(m));
  m.PlayAnimationSet(4, 0, false, false, false);
  Z_Matrix world = Identity();
  m.Update(0, world);
  // One step to 700 ms (the key at 0.6 is current) while the object moves
  // from y 0 to 7: the drop counts from the run's first key, 0.2, where the
  // object stood at y 2; the sub-model hangs one unit above on its bone.
  world.m[3][1] = 7.0f;
  m.UpdateAnimation(700, false, false, -1);
  m.Update(700, world);
  EXPECT_FALSE(m.IsSubModelShown(0));
  EXPECT_FLOAT_EQ(m.GetSubModelTransform(0).m[3][1], 3.0f);
}

TEST(ModelInstanceFrame, ColourOverridesFollowMeshesBuiltAfterInit) {
  // Meshes skipped at Init and built by a later detail change: every call
  // that reaches the overrides finds one per mesh.
  World w;
  const uint8_t skip[4] = {1, 0, 0, 0};
  Z_ModelInstance m;
  ASSERT_TRUE(w.Make(m, 0, skip));
  EXPECT_EQ(m.GetMeshCount(), 0u);
  m.SetDetailLevel(0, 0, false, false);
  ASSERT_EQ(m.GetMeshCount(), 1u);
  ASSERT_NE(m.GetColorOverride(0), nullptr);
  m.PlayAnimationSet(1, 0, false, false, false);
  m.SetDiffuseColor(0, Z_ColorFloat(1, 0, 0, 1), false);
  EXPECT_EQ(m.GetColorOverride(0)->colours[0].g, 0.0f);
  m.SetMeshVisible(0, true, true, true);
  m.Update(100, Identity());
  w.queue.Clear();
  m.Render(0);
  EXPECT_EQ(DrawsOf(w, m.GetMesh(0)->GetMesh()), 1);
}

}  // namespace
