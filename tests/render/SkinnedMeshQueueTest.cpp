// A skinned mesh of a render context queued into the context's own sorted
// draw queue, on the recording device: its position buffer comes from the
// vertex-buffer pool and the queued item carries it in its stream set.
#include <gtest/gtest.h>

#include "RasterizerTestSupport.h"
#include "foundation/Z_Random.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Material.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RenderContext.h"
#include "render/Z_SkinnedMesh.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "render/Z_VertexFormat.h"
#include "tests/render/TwoBoneModel.h"

using namespace platform;

namespace {

// Only the address is used: it stands in for a window handle when the rasterizer starts on the
// recording device.
int g_window;

TEST(SkinnedMeshQueue, DrawGoesIntoTheContextQueueWithAPooledPositionBuffer) {
  ErrorLog::Install();
  Z_Rasterizer::SetSystem(new GfxRecordingSystem());
  Z_DisplaySettings s;
  s.modeIndex = 0;
  s.depthStencilFormat = 75;
  ASSERT_TRUE(Z_Rasterizer::Init(s, &g_window));
  {
    // The source, context and mesh live in this inner block, so they are destroyed before Kill
    // shuts the rasterizer down.
    twobone::MemorySource src;
    kit::MeshDesc box = kit::MakeBoxMesh({0, 0, 0, 1}, {1, 1, 1, 0}, 0xFFFFFFFFu);
    // The test depends on this flag: the box of SkinnedMeshTest, built without setting it, gets no
    // position buffer of its own.
    box.flags = 0x1;
    src.paths[u"box.zms"] = kit::WriteMesh(box);
    Z_Random r;
    Z_RenderContext ctx;
    ASSERT_TRUE(ctx.Init({0x212, 6100, 1}, {}, &r, &r, false));
    ctx.MeshCache().SetSource(&src);
    Z_SkinnedMesh mesh;
    ASSERT_TRUE(mesh.Init(u"box.zms", &ctx.MeshCache()));
    const uint32_t pos = mesh.GetOwnBuffer(Z_SkinnedMesh::kPositions);
    Z_VertexBuffer* b = Z_VertexBufferManager::Get(pos);
    ASSERT_NE(b, nullptr);
    // Eight shared corners of three floats each give 12 bytes per vertex; the code 0x2 is only the
    // position part of the context's 0x212.
    EXPECT_EQ(b->count, 8u);
    EXPECT_EQ(b->stride, 12u);
    EXPECT_EQ(b->formatCode, 0x2u);
    EXPECT_TRUE(b->dynamic);

    Z_Matrix world;
    world.Identity();
    Z_Material material;
    material.SetDefault();
    // The last argument asks for a refill, so the buffer is locked and written during this call
    // and must be unlocked again afterwards.
    mesh.Draw(world, &material, 2.0f, 0xFF112233u, true);
    Z_DrawQueue& q = ctx.OwnQueue();
    ASSERT_EQ(q.count, 1u);
    EXPECT_EQ(q.items[0].primitiveCount, 12u);
    EXPECT_EQ(q.items[0].textureFactor, 0xFF112233u);
    EXPECT_EQ(q.items[0].streams.streams[Z_VertexFormat(0x212).positionElement], pos);
    EXPECT_EQ(q.materialCount, 1u);
    EXPECT_FALSE(b->locked);
    // The queued item still names the buffer in its stream set, so the queue is emptied before
    // Release gives the buffer back. After that the handle resolves to null and b must not be
    // used.
    ctx.OwnQueue().Reset();
    mesh.Release();
    EXPECT_EQ(Z_VertexBufferManager::Get(pos), nullptr);
  }
  Z_Rasterizer::Kill();
}

}  // namespace
