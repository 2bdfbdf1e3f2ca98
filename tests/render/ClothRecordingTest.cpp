// Cloth drawing against the recording device: device buffers, the cloth's
// material and the cloth draw queue.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "RasterizerTestSupport.h"
#include "platform/GfxRecordingDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Cloth.h"
#include "render/Z_ClothCollider.h"
#include "render/Z_ClothSystem.h"
#include "render/Z_ClothSphereCollider.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_Material.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_VertexBufferManager.h"
#include "render/Z_VertexFormat.h"
#include "tools/kit/KitCloth.h"

using namespace platform;

namespace {

// Only the address is used: it stands in for a window handle when Init is called, and nothing here
// reads the value.
int g_window;

// Each test runs the real rasterizer and cloth system over a device that records its calls and
// keeps buffer contents in memory. A test usually clears the call log, queues and draws, then
// checks the calls, the buffer bytes or the last material.
class ClothRecording : public testing::Test {
 protected:
  void SetUp() override {
    ErrorLog::Install();
    // The recording system has to be in place before Init, which creates the device from it; the
    // cast in Device() relies on this.
    Z_Rasterizer::SetSystem(new GfxRecordingSystem());
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &g_window));
    Z_ClothSystem::Init(nullptr, nullptr, 530, false);
  }
  void TearDown() override {
    // The reverse of SetUp: cloths hold device buffers and some tests leave theirs unreleased, so
    // the cloth system goes down while the rasterizer still exists.
    Z_ClothSystem::Shutdown();
    Z_Rasterizer::Kill();
  }
  static GfxRecordingDevice& Device() { return *static_cast<GfxRecordingDevice*>(Z_Rasterizer::GetDevice()); }
  static uint32_t Count(GfxCallKind kind) {
    uint32_t n = 0;
    // The comparison adds 0 or 1, so this counts the calls of one kind since the last ClearCalls.
    for (const GfxCall& c : Device().Calls()) n += c.kind == kind;
    return n;
  }
  template <typename T>
  static std::vector<T> Contents(uint32_t deviceBuffer) {
    // Takes the device's own buffer number, the buffer field of a pool object, not a pool handle.
    // An unknown number gives an empty vector, and bytes that do not fill a whole T at the end are
    // dropped.
    const GfxBufferStore::Buffer* b = Device().Buffers().Get(deviceBuffer);
    std::vector<T> out(b ? b->bytes.size() / sizeof(T) : 0);
    if (b && !out.empty()) std::memcpy(out.data(), b->bytes.data(), out.size() * sizeof(T));
    return out;
  }
  // The description passed on is a fixture member, so it outlives the cloth system's Shutdown in
  // TearDown.
  Z_Cloth* Create(uint16_t w, uint16_t h, uint32_t version = 102) {
    const std::vector<uint8_t> bytes = kit::BuildClothFile(kit::MakeClothGrid(w, h, 1.0f), version);
    return Z_ClothSystem::CreateFromBytes(bytes.data(), bytes.size(), &description_);
  }

  // Positions, normals and two coordinate sets: the cloth draw queue's layout.
  Z_VertexFormat description_{0x212};
};

TEST_F(ClothRecording, BuffersAreMadeThroughThePoolsAndFilledEachFrame) {
  const uint32_t vertexBuffers = Z_VertexBufferManager::Instance().ActiveCount();
  Z_Cloth* cloth = Create(2, 2);
  ASSERT_NE(cloth, nullptr);
  // This refers to the cloth's own record, so it must not be read after ReleaseCloth.
  const Z_ClothBuffers& b = cloth->Buffers();
  // Positions, normals and two coordinate streams of 8 vertices, 12 indices.
  EXPECT_EQ(Z_VertexBufferManager::Instance().ActiveCount(), vertexBuffers + 4);
  for (uint32_t h : {b.vertexBuffers[0], b.vertexBuffers[1], b.texCoordBuffers[0], b.texCoordBuffers[1]}) {
    ASSERT_NE(Z_VertexBufferManager::Get(h), nullptr);
    EXPECT_EQ(Z_VertexBufferManager::Get(h)->count, 8u);
    EXPECT_TRUE(Z_VertexBufferManager::Get(h)->dynamic);
  }
  EXPECT_EQ(b.vertexBuffers[2], 0u);
  ASSERT_NE(Z_IndexBufferManager::Get(b.indexBuffer), nullptr);
  EXPECT_EQ(Z_IndexBufferManager::Get(b.indexBuffer)->count, 12u);

  Device().ClearCalls();
  Z_ClothSystem::QueueForDrawing(cloth);
  Z_ClothSystem::DrawQueued();
  // 0, 2, 1, 3 is the front face and 4, 5, 6, 7 the back face in the opposite winding. The
  // repeated 3s and 4s between them form triangles without area, which join both faces into one
  // strip.
  EXPECT_EQ(Contents<uint16_t>(Z_IndexBufferManager::Get(b.indexBuffer)->buffer),
            (std::vector<uint16_t>{0, 2, 1, 3, 3, 3, 4, 4, 4, 5, 6, 7}));
  // Positions and normals each frame; indices only when they were rebuilt.
  const uint32_t firstFrameLocks = Count(GfxCallKind::LockBuffer);
  EXPECT_EQ(firstFrameLocks, 3u);

  cloth->Particles()[0].position = Z_Vector{5.0f, 6.0f, 7.0f, 1.0f};
  // Clearing here makes the next count cover the second frame alone.
  Device().ClearCalls();
  Z_ClothSystem::QueueForDrawing(cloth);
  Z_ClothSystem::DrawQueued();
  // Moving a particle changes positions and normals but not the topology, so the index buffer is
  // left alone.
  EXPECT_EQ(Count(GfxCallKind::LockBuffer), 2u);
  const std::vector<float> positions = Contents<float>(Z_VertexBufferManager::Get(b.vertexBuffers[0])->buffer);
  // 8 vertices of 3 floats each.
  ASSERT_EQ(positions.size(), 24u);
  // Particle 0 is grid number 0: front vertex 0 and back vertex 4.
  EXPECT_EQ(positions[0], 5.0f);
  // Back vertex 4 starts at float 12, so float 14 is its z, which must be 7 like the particle's.
  EXPECT_EQ(positions[4 * 3 + 2], 7.0f);

  // Releasing the cloth gives every buffer back.
  Z_ClothSystem::ReleaseCloth(cloth);
  EXPECT_EQ(Z_VertexBufferManager::Instance().ActiveCount(), vertexBuffers);
}

TEST_F(ClothRecording, TheStripReachesTheDeviceWithTheClothsMaterial) {
  Z_Cloth* cloth = Create(3, 3, 100);
  ASSERT_NE(cloth, nullptr);
  ASSERT_NE(cloth->Material(), nullptr);
  // A version-100 cloth modulates its texture by the material's diffuse colour.
  EXPECT_EQ(cloth->Material()->stages[0].colorOp, 4u);
  EXPECT_EQ(cloth->Material()->diffuseSource, 0u);
  cloth->SetDiffuse(Z_ColorFloat(0.25f, 0.5f, 0.75f, 1.0f), 0);
  // Set after the diffuse colour, whose own alpha is 1, so the 0.5 expected below shows that this
  // call has the last word.
  cloth->SetAlpha(0.5f);

  Device().ClearCalls();
  Z_ClothSystem::QueueForDrawing(cloth);
  Z_ClothSystem::DrawQueued();
  std::vector<GfxCall> draws;
  for (const GfxCall& c : Device().Calls())
    if (c.kind == GfxCallKind::DrawIndexedPrimitive) draws.push_back(c);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].a, 5u);                               // a triangle strip
  // The joining triangles without area are part of this count.
  EXPECT_EQ(draws[0].b, cloth->IndexCount() - 2);          // of index count − 2 triangles
  EXPECT_EQ(draws[0].z, float(cloth->VertexCount()));      // over both faces
  const GfxMaterial& m = Device().Material();
  EXPECT_EQ(m.diffuse[0], 0.25f);
  EXPECT_EQ(m.diffuse[2], 0.75f);
  EXPECT_EQ(m.diffuse[3], 0.5f);
  // Looks for stage 0 (a), state 1 (b) and value 4 (c), the same 4 the material's colorOp holds
  // above.
  bool modulate = false;
  for (const GfxCall& c : Device().Calls())
    modulate |= c.kind == GfxCallKind::SetTextureStageState && c.a == 0 && c.b == 1 && c.c == 4;
  EXPECT_TRUE(modulate);
  EXPECT_EQ(Z_ClothSystem::QueuedCount(), 0u);
  EXPECT_TRUE(ErrorLog::Reports().empty());
}

TEST_F(ClothRecording, DisabledClothIsNotDrawnAndManyClothsOverflowTheQueue) {
  std::vector<Z_Cloth*> cloths;
  // Two cloths more than the queue has room for, so a round of queueing cannot fit in it at once.
  for (uint32_t i = 0; i < Z_ClothSystem::kDrawQueueItems + 2; ++i) {
    cloths.push_back(Create(2, 2));
    ASSERT_NE(cloths.back(), nullptr);
  }
  Device().ClearCalls();
  for (Z_Cloth* c : cloths) Z_ClothSystem::QueueForDrawing(c);
  Z_ClothSystem::enabled = 0;
  Z_ClothSystem::DrawQueued();
  EXPECT_EQ(Count(GfxCallKind::DrawIndexedPrimitive), 0u);
  // Drawing while disabled still empties the queue; otherwise leftovers would be drawn in the
  // second round and spoil its count.
  EXPECT_EQ(Z_ClothSystem::QueuedCount(), 0u);

  // Enabled again: every cloth is drawn once, the full queue flushing itself.
  Z_ClothSystem::enabled = 1;
  for (Z_Cloth* c : cloths) Z_ClothSystem::QueueForDrawing(c);
  Z_ClothSystem::DrawQueued();
  // The log was last cleared before the disabled round, which added no draws, so this total
  // belongs to the enabled round alone.
  EXPECT_EQ(Count(GfxCallKind::DrawIndexedPrimitive), cloths.size());
}

TEST_F(ClothRecording, CollidersDrawInTheirDebugColour) {
  Z_ClothSphereCollider sphere;
  sphere.SetDefaults();
  Device().ClearCalls();
  // The collider is never added to a cloth; setting its transform and material works on the device
  // directly.
  sphere.SetDrawTransformColoured();
  EXPECT_EQ(Count(GfxCallKind::SetTransform), 1u);
  const GfxMaterial& m = Device().Material();
  EXPECT_EQ(m.diffuse[0], 1.0f);
  EXPECT_EQ(m.diffuse[1], 0.0f);
  EXPECT_NE(Z_ClothCollider::DebugColour(Z_ClothCollider::kBox), Z_ClothCollider::DebugColour(Z_ClothCollider::kSphere));
}

}  // namespace
