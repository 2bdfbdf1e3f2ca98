// The sorted draw queue against the recording device.
#include <gtest/gtest.h>

#include "platform/GfxRecordingDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "RasterizerTestSupport.h"
#include "render/Z_DrawQueue.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_Material.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_VertexBufferManager.h"

using namespace platform;

namespace {

int g_window;

class DrawQueue : public testing::Test {
 protected:
  void SetUp() override {
    ErrorLog::Install();
    Z_Rasterizer::SetSystem(new GfxRecordingSystem());
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &g_window));
    vb_ = Z_VertexBufferManager::CreateStatic(4, 0x2, 12, true);
    ib_ = Z_IndexBufferManager::CreateStaticIndexBuffer(6, true);
    Device().ClearCalls();
  }
  void TearDown() override {
    queue_.Reset();
    Z_Rasterizer::Kill();
  }
  static GfxRecordingDevice& Device() { return *static_cast<GfxRecordingDevice*>(Z_Rasterizer::GetDevice()); }
  // Queues one triangle list of `count` triangles; the count tells draws apart.
  void Add(uint32_t count, float key, uint32_t factor, const Z_Material* m) {
    Z_Matrix world;
    world.Identity();
    Z_StreamSet* streams = nullptr;
    ASSERT_NE(queue_.Add(count, key, factor, m, world, ib_, &streams, 4), nullptr);
    ASSERT_NE(streams, nullptr);
    streams->streams[0] = vb_;
  }
  // The primitive counts of the draws sent, in order.
  std::vector<uint32_t> Draws() {
    std::vector<uint32_t> out;
    for (const GfxCall& c : Device().Calls())
      if (c.kind == GfxCallKind::DrawIndexedPrimitive) out.push_back(c.b);
    return out;
  }

  Z_DrawQueue queue_;
  HZVERTEXBUFFER vb_ = 0;
  HZINDEXBUFFER ib_ = 0;
};

TEST_F(DrawQueue, FlushOrdersByMaterialFactorAndKey) {
  queue_.Init(0x2, 8, false);
  ASSERT_NE(queue_.declaration, 0u);
  Z_Material m0, m1;
  m0.SetDefault();
  m1.SetDefault();
  m1.stages[0].colorOp = 7;
  // Material indexes count in order of first appearance.
  Z_Material m0copy;
  m0copy.Copy(m0);
  Add(1, 3.0f, 9, &m0);
  Add(2, 4.0f, 10, &m1);
  Add(3, 0.5f, 1, &m0copy);  // equal contents: stored once
  EXPECT_EQ(queue_.materialCount, 2u);
  queue_.Flush();
  // Item 3 is below item 2 in all three criteria and moves before it; items 1
  // and 3 share a material and are neither less nor greater, so they keep their order.
  EXPECT_EQ(Draws(), (std::vector<uint32_t>{1, 3, 2}));
  EXPECT_EQ(Device().Count(GfxCallKind::SetMaterial), 2);  // once per change of material
  EXPECT_EQ(queue_.count, 0u);
  EXPECT_EQ(queue_.materialCount, 0u);
  EXPECT_EQ(queue_.currentMaterial, -1);
  // Fog distances follow the key of the last item: key 4 -> 15000..20000.
  float start = 0, end = 0;
  Z_Rasterizer::SetFogDistances(0, 0, &start, &end);
  EXPECT_EQ(start, 15000.0f);
  EXPECT_EQ(end, 20000.0f);

  // Items that are neither all-less nor all-greater keep their order.
  Device().ClearCalls();
  Add(4, 2.0f, 5, &m1);
  Add(5, 1.0f, 9, &m0);
  queue_.Flush();
  EXPECT_EQ(Draws(), (std::vector<uint32_t>{4, 5}));
  // The first item of a flush sets its material even when it was the last one sent.
  Device().ClearCalls();
  Add(6, 1.0f, 9, &m0);
  queue_.Flush();
  EXPECT_EQ(Device().Count(GfxCallKind::SetMaterial), 1);
  EXPECT_TRUE(ErrorLog::Reports().empty());
}

TEST_F(DrawQueue, AFullQueueFlushesBeforeAdding) {
  queue_.Init(0x2, 1, false);
  Z_Material m;
  Add(1, 1.0f, 0, &m);
  EXPECT_TRUE(Draws().empty());
  Add(2, 1.0f, 0, &m);
  EXPECT_EQ(Draws(), (std::vector<uint32_t>{1}));
  Add(3, 1.0f, 0, nullptr);  // no material: a fresh reset one is made current
  EXPECT_EQ(Draws(), (std::vector<uint32_t>{1, 2}));
  queue_.Flush();
  EXPECT_EQ(Draws(), (std::vector<uint32_t>{1, 2, 3}));
  // A deferred queue has no arrays and queues nothing.
  Z_DrawQueue deferred;
  deferred.Init(0x2, 4, true);
  Z_Matrix world;
  world.Identity();
  EXPECT_EQ(deferred.Add(1, 1, 0, &m, world, ib_, nullptr, 4), nullptr);
}

}  // namespace
