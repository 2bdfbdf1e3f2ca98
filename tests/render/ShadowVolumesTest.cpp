// Stencil shadow volumes: adjacency, silhouettes and volume counts of a kit
// box, when volumes are rebuilt, and the batching of the two stencil passes
// on the recording device.
#include <gtest/gtest.h>

#include <vector>

#include "RasterizerTestSupport.h"
#include "platform/GfxRecordingDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "render/ShadowVolumes.h"
#include "render/Z_Light.h"
#include "render/Z_LightManager.h"
#include "render/Z_Mesh.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_ShadowCaster.h"
#include "render/Z_ShadowLight.h"
#include "render/Z_ShadowMesh.h"
#include "tools/kit/KitModelFiles.h"

using namespace platform;

namespace {

int g_shadowWindow;

bool LoadBox(Z_Mesh& mesh, const kit::MeshDesc& d) {
  const std::vector<uint8_t> bytes = kit::WriteMesh(d);
  return mesh.LoadFromMemory(bytes.data(), bytes.size());
}

kit::MeshDesc UnitBox() { return kit::MakeBoxMesh({0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0}, 0xFFFFFFFFu); }

uint32_t LitCount(const Z_ShadowCaster& c) {
  uint32_t n = 0;
  for (const auto& r : c.triangleRecords) n += r.lit;
  return n;
}

TEST(ShadowMesh, EdgeTableFindsTheSameFirstNeighbourAsTheSearch) {
  // A box, and a strip folded over itself so that one edge joins three
  // triangles: the first of the others must win in both.
  std::vector<uint16_t> strip = {0, 1, 2, 1, 0, 3, 0, 1, 4, 2, 1, 3};
  Z_Mesh box;
  ASSERT_TRUE(LoadBox(box, UnitBox()));
  Z_ShadowMesh fromBox;
  ASSERT_TRUE(fromBox.BuildFromMesh(box));
  std::vector<uint16_t> boxCorners;
  for (const auto& t : fromBox.triangles) boxCorners.insert(boxCorners.end(), t.corners, t.corners + 3);
  for (const auto* corners : {&boxCorners, &strip}) {
    std::vector<Z_ShadowMesh::Triangle> fast(corners->size() / 3), slow;
    for (size_t t = 0; t < fast.size(); ++t)
      for (int c = 0; c < 3; ++c) fast[t].corners[c] = (*corners)[t * 3 + c];
    slow = fast;
    Z_ShadowMesh::FindNeighbours(fast);
    Z_ShadowMesh::FindNeighboursBySearch(slow);
    for (size_t t = 0; t < fast.size(); ++t)
      for (int e = 0; e < 3; ++e) EXPECT_EQ(fast[t].neighbours[e], slow[t].neighbours[e]) << t << "," << e;
  }
}

TEST(ShadowMesh, ClosedByPositionsNotVertices) {
  // The box with each face's corners as vertices of their own: 24 vertices
  // over 8 positions is still closed.
  kit::MeshDesc split = UnitBox();
  const std::vector<uint16_t> indices = split.indices;
  split.vertexCount = 36;
  for (auto& v : split.vertexIndex) v.clear();
  split.indices.clear();
  for (uint16_t i = 0; i < 36; ++i) {
    split.vertexIndex[0].push_back(indices[i]);
    split.vertexIndex[1].push_back(0);
    split.vertexIndex[2].push_back(0);
    split.vertexIndex[4].push_back(0);
    split.indices.push_back(i);
  }
  Z_Mesh mesh;
  ASSERT_TRUE(LoadBox(mesh, split));
  Z_ShadowMesh shadow;
  ASSERT_TRUE(shadow.BuildFromMesh(mesh));
  EXPECT_EQ(shadow.vertexCount, 8u);
  EXPECT_EQ(shadow.triangleCount, 12u);

  // One triangle less leaves three open edges.
  kit::MeshDesc open = UnitBox();
  open.indices.resize(33);
  Z_Mesh openMesh;
  ASSERT_TRUE(LoadBox(openMesh, open));
  EXPECT_FALSE(shadow.BuildFromMesh(openMesh));
  EXPECT_EQ(shadow.triangleCount, 0u);
}

TEST(ShadowCaster, BoxVolumeUnderDirectionalAndPointLights) {
  Z_Mesh box;
  ASSERT_TRUE(LoadBox(box, UnitBox()));
  Z_ShadowMesh mesh;
  ASSERT_TRUE(mesh.BuildFromMesh(box));
  struct Case {
    Z_Vector light;
    bool directional;
    uint32_t lit, edges;
  };
  // Straight down, the four sides are edge-on and count as lit; the
  // silhouette is the rim between them and the dark cap. From a point
  // above the middle only one cap faces the light.
  const Case cases[] = {
      {{0, 0, -1, 0}, true, 10, 4},
      {{0.5f, 0.5f, 5, 1}, false, 2, 4},
      {{1, 1, -1, 0}, true, 6, 6},
  };
  for (const Case& c : cases) {
    Z_ShadowCaster caster;
    caster.Init(&mesh, nullptr, nullptr);
    caster.BuildVolume(c.light, c.directional);
    EXPECT_EQ(LitCount(caster), c.lit);
    EXPECT_EQ(caster.silhouetteEdgeCount, c.edges);
    EXPECT_EQ(caster.volumeVertexCount, 16u);
    EXPECT_EQ(caster.volumeIndexCount, 6 * c.edges + 36);
    for (uint32_t i = 0; i < caster.volumeIndexCount; ++i) ASSERT_LT(caster.volumeIndices[i], 16u);
    // The far copy is pulled away from the light.
    const float* far = &caster.volumeVertices[8 * 3];
    const Z_Vector away = c.directional ? c.light : Z_Vector{-c.light.x, -c.light.y, 0 - c.light.z, 0};
    EXPECT_FLOAT_EQ(far[2], 0.0f + Z_ShadowCaster::extrusionLength * away.z);
  }
}

TEST(ShadowCaster, WorstVolumesStayInsideTheirArrays) {
  Z_Mesh box;
  ASSERT_TRUE(LoadBox(box, UnitBox()));
  Z_ShadowMesh mesh;
  ASSERT_TRUE(mesh.BuildFromMesh(box));
  for (float x : {-1.0f, 0.0f, 0.3f, 1.0f})
    for (float y : {-1.0f, 0.5f, 1.0f}) {
      Z_ShadowCaster caster;
      caster.Init(&mesh, nullptr, nullptr);
      caster.BuildVolume({x, y, -0.7f, 0}, true);
      EXPECT_LE(caster.volumeIndexCount, 12 * mesh.triangleCount);
    }
  // A two-sided triangle is the worst closed mesh: one side lit, all three
  // edges on the rim, 6 x 3 + 3 x 2 = 24 indices for two triangles.
  Z_ShadowMesh card;
  ASSERT_TRUE(card.Build({0, 1, 2, 0, 2, 1}, {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}));
  Z_ShadowCaster caster;
  caster.Init(&card, nullptr, nullptr);
  caster.BuildVolume({0.1f, 0.2f, -1, 0}, true);
  EXPECT_EQ(caster.silhouetteEdgeCount, 3u);
  EXPECT_EQ(caster.volumeIndexCount, 24u);
}

class ShadowDrawing : public testing::Test {
 protected:
  void SetUp() override {
    ErrorLog::Install();
    Z_Rasterizer::SetSystem(new GfxRecordingSystem());
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &g_shadowWindow));
    ASSERT_TRUE(ShadowVolumes::Init());
    Z_Mesh box;
    ASSERT_TRUE(LoadBox(box, UnitBox()));
    mesh_ = ShadowVolumes::AcquireShadowMesh();
    ASSERT_TRUE(mesh_ && mesh_->BuildFromMesh(box));
  }
  void TearDown() override {
    ShadowVolumes::Shutdown();
    Z_Rasterizer::Kill();
  }
  static GfxRecordingDevice& Device() { return *static_cast<GfxRecordingDevice*>(Z_Rasterizer::GetDevice()); }

  Z_ShadowLight* MakeLight(uint32_t type, const Z_Vector& where, uint32_t casters) {
    light_ = Z_LightManager::CreateLight(type);
    Z_Light* l = Z_LightManager::GetLight(light_);
    if (type == Z_Light::kDirectional)
      l->SetDirection(where);
    else
      l->SetPosition(where);
    EXPECT_TRUE(Z_LightManager::ActivateLight(light_));
    Z_ShadowLight* s = ShadowVolumes::CreateShadowLight(light_, 500);
    s->clearVisibleAfterDrawing = 1;
    for (uint32_t i = 0; i < casters; ++i) {
      Z_ShadowCaster* c = ShadowVolumes::AddShadowCaster(s, mesh_, nullptr, nullptr);
      EXPECT_NE(c, nullptr);
      if (!c) break;
      c->SetPosition({float(i), 0, 0, 1});
      c->enabled = c->visibleThisFrame = 1;
    }
    return s;
  }
  static void ShowAll(Z_ShadowLight* s) {
    for (Z_ShadowCaster* c : s->casters) c->visibleThisFrame = 1;
  }
  static uint32_t Builds(Z_ShadowLight* s) {
    uint32_t n = 0;
    for (Z_ShadowCaster* c : s->casters) n += c->buildCount;
    return n;
  }

  Z_ShadowMesh* mesh_ = nullptr;
  HZLIGHT light_ = 0;
};

TEST_F(ShadowDrawing, VolumesRebuildOnlyWhenTheLightOrCasterChanges) {
  Z_ShadowLight* point = MakeLight(Z_Light::kPoint, {0, 0, 10, 1}, 3);
  ShadowVolumes::UpdateShadowLight(point);
  EXPECT_EQ(Builds(point), 3u);
  ShadowVolumes::UpdateShadowLight(point);
  EXPECT_EQ(Builds(point), 3u);
  Z_LightManager::GetLight(light_)->SetPosition({0, 1, 10, 1});
  ShadowVolumes::UpdateShadowLight(point);
  EXPECT_EQ(Builds(point), 6u);
  point->casters[0]->SetPosition({0, 0, 0, 1});  // unchanged
  point->casters[1]->SetScale({2, 2, 2, 1});
  ShadowVolumes::UpdateShadowLight(point);
  EXPECT_EQ(Builds(point), 7u);

  Z_ShadowLight* sun = MakeLight(Z_Light::kDirectional, {0, 0.6f, -0.8f, 0}, 2);
  ShadowVolumes::UpdateShadowLight(sun);
  EXPECT_EQ(Builds(sun), 2u);
  // Moving a directional light along its direction changes nothing it keeps.
  Z_LightManager::GetLight(light_)->SetPosition({5, 5, 5, 1});
  ShadowVolumes::UpdateShadowLight(sun);
  EXPECT_EQ(Builds(sun), 2u);
  Z_LightManager::GetLight(light_)->SetDirection({0, 0.8f, -0.6f, 0});
  ShadowVolumes::UpdateShadowLight(sun);
  EXPECT_EQ(Builds(sun), 4u);
  // A light in no slot casts nothing.
  Z_LightManager::DeactivateLight(light_);
  Z_LightManager::GetLight(light_)->SetDirection({0, 0, -1, 0});
  ShadowVolumes::UpdateShadowLight(sun);
  EXPECT_EQ(Builds(sun), 4u);
}

TEST_F(ShadowDrawing, BatchesAndTheSecondPass) {
  // 16 volume vertices per box: 341 fit the shared vertex buffer at once.
  struct Case {
    uint32_t casters, locks;
  };
  for (const Case& c : {Case{341, 1}, Case{342, 4}}) {
    Z_ShadowLight* s = MakeLight(Z_Light::kDirectional, {0, 0, -1, 0}, c.casters);
    ShadowVolumes::UpdateShadowLight(s);
    Device().ClearCalls();
    ShadowVolumes::DrawShadowLight(s);
    EXPECT_EQ(Device().Count(GfxCallKind::DrawIndexedPrimitive), int(2 * c.casters));
    EXPECT_EQ(Device().Count(GfxCallKind::LockBuffer), int(2 * c.locks));  // vertices and indices
    // Back faces increment, then front faces decrement, and all is restored.
    EXPECT_EQ(Device().Count(GfxCallKind::SetRenderState, GfxRS::StencilZFail), 3);
    EXPECT_EQ(Device().State().renderStates[GfxRS::CullMode], 2u);
    EXPECT_EQ(Device().State().renderStates[GfxRS::StencilEnable], 0u);
    // The light asked for visibility to be cleared: the next frame draws nothing.
    Device().ClearCalls();
    ShadowVolumes::DrawShadowLight(s);
    EXPECT_EQ(Device().Count(GfxCallKind::DrawIndexedPrimitive), 0);
    ShadowVolumes::ReleaseShadowLight(s);
    Z_LightManager::DeleteLight(light_);
  }
  EXPECT_EQ(ShadowVolumes::FreeCasterCount(), ShadowVolumes::kMaxCasters);
}

TEST_F(ShadowDrawing, PoolsRunOutQuietly) {
  EXPECT_EQ(ShadowVolumes::CreateShadowLight(1, 0), nullptr);
  Z_ShadowLight* s = ShadowVolumes::CreateShadowLight(1, 2);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ShadowVolumes::AddShadowCaster(s, nullptr, nullptr, nullptr), nullptr);
  EXPECT_NE(ShadowVolumes::AddShadowCaster(s, mesh_, nullptr, nullptr), nullptr);
  EXPECT_NE(ShadowVolumes::AddShadowCaster(s, mesh_, nullptr, nullptr), nullptr);
  EXPECT_EQ(ShadowVolumes::AddShadowCaster(s, mesh_, nullptr, nullptr), nullptr);
  Z_ShadowLight* big = ShadowVolumes::CreateShadowLight(2, 1000);
  uint32_t added = 0;
  while (ShadowVolumes::AddShadowCaster(big, mesh_, nullptr, nullptr)) ++added;
  EXPECT_EQ(added, ShadowVolumes::kMaxCasters - 2);
  ShadowVolumes::ReleaseShadowLight(s);
  EXPECT_EQ(ShadowVolumes::FreeCasterCount(), 2u);
  // A mesh too large for the shared buffers gets no caster.
  Z_ShadowMesh huge;
  huge.vertexCount = Z_ShadowMesh::kMaxPositions + 1;
  huge.triangleCount = 1;
  EXPECT_EQ(ShadowVolumes::AddShadowCaster(big, &huge, nullptr, nullptr), nullptr);
}

}  // namespace

#include "render/Z_ModelInstance.h"
#include "tests/render/ModelInstanceFixture.h"

namespace {

// The fixture model's single mesh as a caster: flagged or not, closed or with
// its last triangle missing.
void SetParentMesh(modelfix::World& world, bool flagged, bool closed) {
  kit::MeshDesc mesh = kit::MakeBoxMesh({0, 0, 1, 1}, {1, 1, 1, 0}, 0xFF808080u);
  if (flagged) mesh.flags |= Z_ModelInstance::kMeshCastsShadow;
  if (!closed) mesh.indices.resize(mesh.indices.size() - 3);
  world.source.paths[u"parent.zms"] = kit::WriteMesh(mesh);
}

TEST_F(ShadowDrawing, ModelInstancesCastFromTheirClosedFlaggedMeshes) {
  Z_ShadowLight* sun = MakeLight(Z_Light::kDirectional, {0, 0.6f, -0.8f, 0}, 0);
  const uint32_t freeCasters = ShadowVolumes::FreeCasterCount(), freeMeshes = ShadowVolumes::FreeMeshCount();
  struct Case {
    const char* what;
    bool flagged, closed, added;
    uint32_t casters;
  } cases[] = {{"unflagged", false, true, true, 0}, {"open", true, false, false, 0}, {"closed", true, true, true, 1}};
  for (const Case& c : cases) {
    modelfix::World world;
    SetParentMesh(world, c.flagged, c.closed);
    Z_ModelInstance model;
    ASSERT_TRUE(world.Make(model)) << c.what;
    EXPECT_EQ(model.AddShadowLight(sun), c.added) << c.what;
    EXPECT_EQ(model.GetShadowCasterCount(), c.casters) << c.what;
    EXPECT_EQ(sun->casters.size(), c.casters) << c.what;
    EXPECT_EQ(ShadowVolumes::FreeMeshCount(), freeMeshes - c.casters) << c.what;
    model.Release();
    EXPECT_TRUE(sun->casters.empty()) << c.what;
    EXPECT_EQ(ShadowVolumes::FreeCasterCount(), freeCasters) << c.what;
    EXPECT_EQ(ShadowVolumes::FreeMeshCount(), freeMeshes) << c.what;
  }

  // The caster follows the instance: placement, scale, the mesh shown, drawn.
  modelfix::World world;
  SetParentMesh(world, true, true);
  Z_ModelInstance model;
  ASSERT_TRUE(world.Make(model));
  ASSERT_TRUE(model.AddShadowLight(sun));
  EXPECT_TRUE(model.AddShadowLight(sun));  // once per light
  ASSERT_EQ(model.GetShadowCasterCount(), 1u);
  Z_ShadowCaster* c = model.GetShadowCaster(0);
  Z_Quaternion turn;
  Z_Quaternion::FromAxisAngle(Z_Vector{0, 0, 1, 0}, turn, 0.5f);
  model.Update(100, Z_Matrix(Z_Vector{5, 6, 7, 1}, turn));
  model.SetScale(Z_Vector{2, 2, 2, 1}, false);
  EXPECT_FLOAT_EQ(c->position.x, 5.0f);
  EXPECT_FLOAT_EQ(c->position.z, 7.0f);
  EXPECT_NEAR(std::fabs(c->orientation.z), std::fabs(turn.z), 1e-5f);
  EXPECT_FLOAT_EQ(c->scale.x, 2.0f);
  EXPECT_EQ(c->visibleThisFrame, 0);
  ShadowVolumes::UpdateShadowLight(sun);
  EXPECT_EQ(c->buildCount, 0u);  // not drawn: no volume
  model.Render(0);
  EXPECT_EQ(c->enabled, 1);
  EXPECT_EQ(c->visibleThisFrame, 1);
  ShadowVolumes::UpdateShadowLight(sun);
  EXPECT_EQ(c->buildCount, 1u);
  EXPECT_GT(c->volumeIndexCount, 0u);
  model.SetMeshVisible(0, false, true, true);
  model.Render(0);
  EXPECT_EQ(c->enabled, 0);

  // The light released first took its casters back; the instance's own
  // release then gives back only its shadow mesh.
  ShadowVolumes::ReleaseShadowLight(sun);
  model.Release();
  EXPECT_EQ(ShadowVolumes::FreeCasterCount(), freeCasters);
  EXPECT_EQ(ShadowVolumes::FreeMeshCount(), freeMeshes);
}

}  // namespace
