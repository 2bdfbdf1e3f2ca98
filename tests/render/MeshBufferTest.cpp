// A mesh's device buffers on the recording device: what the pools make for a
// kit box, the bytes the device receives, their release with the mesh, the
// refill after a device loss, and a skinned mesh drawn through a context's
// sorted queue with the mesh's own streams and indices.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "RasterizerTestSupport.h"
#include "foundation/Z_Random.h"
#include "platform/GfxRecordingDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_IndexBuffer.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_Material.h"
#include "render/Z_Mesh.h"
#include "render/Z_MeshCache.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RenderContext.h"
#include "render/Z_SkinnedMesh.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "render/Z_VertexFormat.h"
#include "tests/render/TwoBoneModel.h"

using namespace platform;

namespace {

// Only its address matters, as the window handle given to Init.
int g_meshBufferWindow;
// Position, normal, diffuse and one two-float texture set.
constexpr uint32_t kFormat = 0x152;

// Runs the mesh code and the buffer pools over the recording device, so tests can compare the
// bytes that reached it with those the mesh builds from its streams. Handles from a mesh are pool
// handles; the pool object's buffer field holds the device's own number.
class MeshBuffers : public testing::Test {
 protected:
  void SetUp() override {
    ErrorLog::Install();
    Z_Rasterizer::SetSystem(new GfxRecordingSystem());
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &g_meshBufferWindow));
    // A box centred on the origin with half sizes 1, 2 and 3, so its corners lie at |x| = 1.
    box_ = kit::WriteMesh(kit::MakeBoxMesh({0, 0, 0, 1}, {1, 2, 3, 0}, 0xFF336699u));
  }
  void TearDown() override {
    // The callback reaches a cache local to one test through g_refreshed, so it is removed before
    // anything else can trigger it.
    Z_Rasterizer::SetAfterResetCallback(nullptr, 0);
    Z_Rasterizer::Kill();
  }
  static GfxRecordingDevice& Device() { return *static_cast<GfxRecordingDevice*>(Z_Rasterizer::GetDevice()); }

  // The bytes the device holds for a vertex buffer or index buffer handle.
  static std::vector<uint8_t> VertexBytes(uint32_t handle) {
    // Two lookups: the pool turns the handle into its object, and the device turns that object's
    // buffer number into bytes. A released handle gives an empty vector.
    Z_VertexBuffer* b = Z_VertexBufferManager::Get(handle);
    return b ? Device().Buffers().Get(b->buffer)->bytes : std::vector<uint8_t>{};
  }
  static std::vector<uint8_t> IndexBytes(uint32_t handle) {
    Z_IndexBuffer* b = Z_IndexBufferManager::Get(handle);
    return b ? Device().Buffers().Get(b->buffer)->bytes : std::vector<uint8_t>{};
  }
  // Every buffer the mesh holds carries exactly the bytes built from its streams.
  static void ExpectContents(const Z_Mesh& mesh) {
    std::vector<uint8_t> want;
    // The slots below kIndexBuffer are vertex streams, and 0 marks one without a buffer. The index
    // slot is checked after the loop without such a test, so the mesh must have an index buffer.
    for (int slot = 0; slot < Z_Mesh::kIndexBuffer; ++slot) {
      if (!mesh.GetBuffer(slot)) continue;
      ASSERT_TRUE(mesh.BuildBufferBytes(slot, kFormat, want));
      EXPECT_EQ(VertexBytes(mesh.GetBuffer(slot)), want) << "slot " << slot;
    }
    ASSERT_TRUE(mesh.BuildBufferBytes(Z_Mesh::kIndexBuffer, kFormat, want));
    EXPECT_EQ(IndexBytes(mesh.GetIndexBuffer()), want);
  }

  std::vector<uint8_t> box_;
};

TEST_F(MeshBuffers, LoadMakesAndFillsEachStreamAndTheIndexBuffer) {
  // Later counts are compared with this baseline, so buffers the device already holds do not
  // matter.
  const int before = Device().Buffers().LiveBuffers();
  Z_Mesh mesh;
  ASSERT_TRUE(mesh.LoadFromMemory(box_.data(), box_.size(), kFormat, 100)) << mesh.LastError();
  // The position, normal, diffuse and set-0 streams, and the indices.
  struct Case {
    int slot;
    uint32_t format, stride;
  };
  // Strides follow from the contents: three floats take 12 bytes, a packed colour 4 and two floats
  // 8. The codes 0x2, 0x10 and 0x40 are single bits of kFormat, as each stream has its own buffer.
  for (const Case& c : {Case{Z_Mesh::kPositions, 0x2, 12}, Case{Z_Mesh::kNormals, 0x10, 12},
                        Case{Z_Mesh::kDiffuse, 0x40, 4}, Case{Z_Mesh::kSet0, Z_VertexFormat(kFormat).GetTexCoordFormat(0), 8}}) {
    Z_VertexBuffer* b = Z_VertexBufferManager::Get(mesh.GetBuffer(c.slot));
    ASSERT_NE(b, nullptr) << "slot " << c.slot;
    EXPECT_EQ(b->count, mesh.GetVertexCount());
    EXPECT_EQ(b->formatCode, c.format);
    EXPECT_EQ(b->stride, c.stride);
    EXPECT_TRUE(b->dynamic);
    EXPECT_TRUE(b->writeOnly);
    EXPECT_FALSE(b->locked);
  }
  EXPECT_EQ(mesh.GetBuffer(Z_Mesh::kSpecular), 0u);  // the format has no specular colour
  EXPECT_EQ(mesh.GetBuffer(Z_Mesh::kSet0 + 1), 0u);
  Z_IndexBuffer* ib = Z_IndexBufferManager::Get(mesh.GetIndexBuffer());
  ASSERT_NE(ib, nullptr);
  EXPECT_EQ(ib->count, 3 * mesh.GetTriangleCount());
  EXPECT_FALSE(ib->dynamic);
  // Four vertex streams and one index buffer.
  EXPECT_EQ(Device().Buffers().LiveBuffers(), before + 5);
  ExpectContents(mesh);
  // The box's corners reach the device: the first position is a corner at |x| = 1.
  std::vector<uint8_t> pos = VertexBytes(mesh.GetBuffer(Z_Mesh::kPositions));
  float x = 0;
  std::memcpy(&x, pos.data(), 4);
  // Squaring accepts either sign, so the test does not depend on which corner comes first.
  EXPECT_EQ(x * x, 1.0f);

  // Copied before Release, which clears the mesh's own handles; the old values are needed to show
  // that the pools have dropped them too.
  const uint32_t positions = mesh.GetBuffer(Z_Mesh::kPositions), indices = mesh.GetIndexBuffer();
  mesh.Release();
  EXPECT_EQ(Z_VertexBufferManager::Get(positions), nullptr);
  EXPECT_EQ(Z_IndexBufferManager::Get(indices), nullptr);
  EXPECT_EQ(mesh.GetIndexBuffer(), 0u);
  EXPECT_EQ(Device().Buffers().LiveBuffers(), before);
}

TEST_F(MeshBuffers, NoBufferFlagAndFormatlessLoadsMakeNothing) {
  const int before = Device().Buffers().LiveBuffers();
  Z_Mesh plain;
  // Format 0 still loads the mesh but asks for no buffers.
  ASSERT_TRUE(plain.LoadFromMemory(box_.data(), box_.size(), 0, 100));
  kit::MeshDesc d = kit::MakeBoxMesh({0, 0, 0, 1}, {1, 1, 1, 0}, 0xFFFFFFFFu);
  // The flag is in the mesh file itself and wins over the valid format passed to the load.
  d.flags = Z_Mesh::kNoBuffers;
  std::vector<uint8_t> bytes = kit::WriteMesh(d);
  Z_Mesh none;
  ASSERT_TRUE(none.LoadFromMemory(bytes.data(), bytes.size(), kFormat, 100)) << none.LastError();
  // The bound is inclusive so that the index slot is checked as well.
  for (int slot = 0; slot <= Z_Mesh::kIndexBuffer; ++slot) {
    EXPECT_EQ(plain.GetBuffer(slot), 0u);
    EXPECT_EQ(none.GetBuffer(slot), 0u);
  }
  EXPECT_EQ(Device().Buffers().LiveBuffers(), before);
}

TEST_F(MeshBuffers, FullPoolFailsTheLoadAndKeepsNothing) {
  // Fill the vertex-buffer pool to one free slot: the mesh's second stream is refused.
  std::vector<uint32_t> taken;
  while (uint32_t h = Z_VertexBufferManager::CreateDynamic(0x2, 12, 1, true)) taken.push_back(h);
  // The loop above stops at handle 0, which means the pool is full.
  ASSERT_FALSE(taken.empty());
  Z_VertexBufferManager::DeleteVertexBuffer(taken.back());
  taken.pop_back();
  // Counted after the slot is freed and before the load. The load takes that slot for its first
  // stream and then fails, so it must give the buffer back to return to this number.
  const int live = Device().Buffers().LiveBuffers();
  Z_Mesh mesh;
  EXPECT_FALSE(mesh.LoadFromMemory(box_.data(), box_.size(), kFormat, 100));
  EXPECT_NE(mesh.LastError().find("vertex buffer"), std::string::npos) << mesh.LastError();
  EXPECT_FALSE(mesh.IsLoaded());
  EXPECT_EQ(Device().Buffers().LiveBuffers(), live);
  for (uint32_t h : taken) Z_VertexBufferManager::DeleteVertexBuffer(h);
}

// The reset callback is a lambda without captures, so it finds the cache through this global.
Z_MeshCache* g_refreshed;

TEST_F(MeshBuffers, DeviceLossIsFollowedByARefillFromTheCache) {
  // Declared before the cache that reads from it, so it is destroyed after it.
  twobone::MemorySource src;
  src.paths[u"box.zms"] = box_;
  Z_MeshCache cache;
  cache.Init(kFormat, 100);
  cache.SetSource(&src);
  Z_Mesh* mesh = cache.Acquire(u"box.zms");
  ASSERT_NE(mesh, nullptr);
  g_refreshed = &cache;
  Z_Rasterizer::SetAfterResetCallback([](uint32_t) { g_refreshed->RefreshMeshBuffers(); }, 0);

  const uint32_t handles[2] = {mesh->GetBuffer(Z_Mesh::kPositions), mesh->GetIndexBuffer()};
  Device().InjectDeviceLoss();
  // The first present is always made, because the loss only shows once a present meets it. Further
  // ones run while the device is still lost, at most four in all, so a device that never recovers
  // fails the assertion below instead of hanging.
  for (int i = 0; i < 4 && (i == 0 || Z_Rasterizer::IsDeviceLost()); ++i) Z_Rasterizer::PresentScene();
  ASSERT_FALSE(Z_Rasterizer::IsDeviceLost());
  // A single reset: the device is not reset again once it has recovered.
  ASSERT_EQ(Device().Count(GfxCallKind::Reset), 1);
  // The handles survive; the re-made, empty device buffers were written again.
  EXPECT_EQ(mesh->GetBuffer(Z_Mesh::kPositions), handles[0]);
  EXPECT_EQ(mesh->GetIndexBuffer(), handles[1]);
  ExpectContents(*mesh);
  // Cleared while the rasterizer is still up, so the mesh's buffers go back to live pools.
  cache.Clear();
  EXPECT_EQ(Z_VertexBufferManager::Get(handles[0]), nullptr);
}

TEST_F(MeshBuffers, SkinnedMeshReachesTheDeviceWithTheMeshStreamsAndIndices) {
  twobone::MemorySource src;
  kit::MeshDesc box = kit::MakeBoxMesh({0, 0, 0, 1}, {1, 1, 1, 0}, 0xFFFFFFFFu);
  // This flag makes the load leave out the position buffer, since the skinned mesh supplies its
  // own.
  box.flags = Z_Mesh::kSkinned;
  src.paths[u"box.zms"] = kit::WriteMesh(box);
  Z_Random r;
  Z_RenderContext ctx;
  ASSERT_TRUE(ctx.Init({0x212, 6100, 1}, {}, &r, &r, false));
  ctx.MeshCache().SetSource(&src);
  Z_SkinnedMesh skinned;
  ASSERT_TRUE(skinned.Init(u"box.zms", &ctx.MeshCache()));
  const Z_Mesh& mesh = *skinned.GetMesh();
  // A skinned mesh writes its own positions; the normals and sets are the mesh's.
  EXPECT_EQ(mesh.GetBuffer(Z_Mesh::kPositions), 0u);
  // Both are asserted because the handles are looked up and dereferenced below.
  ASSERT_NE(mesh.GetBuffer(Z_Mesh::kNormals), 0u);
  ASSERT_NE(mesh.GetIndexBuffer(), 0u);

  Z_Matrix world;
  world.Identity();
  Z_Material material;
  material.SetDefault();
  // Draw only adds an item to the context's queue; the device sees it at Flush.
  skinned.Draw(world, &material, 1.0f, 0xFFFFFFFFu, true);
  Z_DrawQueue& q = ctx.OwnQueue();
  ASSERT_EQ(q.count, 1u);
  const Z_VertexFormat vf(0x212);
  // Streams are indexed by the vertex format's element numbers and hold pool handles, so they
  // compare directly with the mesh's.
  EXPECT_EQ(q.items[0].streams.streams[vf.normalElement], mesh.GetBuffer(Z_Mesh::kNormals));
  EXPECT_EQ(q.items[0].streams.streams[vf.texCoordElement[0]], mesh.GetBuffer(Z_Mesh::kSet0));

  // Drops the calls made by loading and set-up, so the checks below see only what Flush sends.
  Device().ClearCalls();
  q.Flush();
  // Recorded calls carry device buffer numbers, so pool handles are translated before comparing.
  auto deviceBuffer = [](uint32_t h) { return Z_VertexBufferManager::Get(h)->buffer; };
  auto bound = [&](uint32_t stream, uint32_t buffer) {
    for (const GfxCall& c : Device().Calls())
      if (c.kind == GfxCallKind::SetStreamSource && c.a == stream && c.b == buffer) return true;
    return false;
  };
  // Positions come from the skinned mesh's own buffer, while normals and coordinates come from the
  // shared mesh.
  EXPECT_TRUE(bound(uint32_t(vf.positionElement), deviceBuffer(skinned.GetOwnBuffer(Z_SkinnedMesh::kPositions))));
  EXPECT_TRUE(bound(uint32_t(vf.normalElement), deviceBuffer(mesh.GetBuffer(Z_Mesh::kNormals))));
  EXPECT_TRUE(bound(uint32_t(vf.texCoordElement[0]), deviceBuffer(mesh.GetBuffer(Z_Mesh::kSet0))));
  EXPECT_EQ(Device().Count(GfxCallKind::SetIndices, Z_IndexBufferManager::Get(mesh.GetIndexBuffer())->buffer), 1);
  ASSERT_EQ(Device().Count(GfxCallKind::DrawIndexedPrimitive), 1);
  skinned.Release();
}

}  // namespace
