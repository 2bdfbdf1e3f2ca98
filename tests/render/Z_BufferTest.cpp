// Vertex and index buffers, declarations and draw calls against the recording device.
#include <gtest/gtest.h>

#include "platform/GfxRecordingDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "RasterizerTestSupport.h"
#include "render/Z_IndexBuffer.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_StreamSet.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "render/Z_VertexDeclaration.h"
#include "render/Z_VertexDeclarationManager.h"

using namespace platform;

namespace {

int g_window;

class Buffers : public testing::Test {
 protected:
  void SetUp() override {
    ErrorLog::Install();
    Z_Rasterizer::SetSystem(new GfxRecordingSystem());
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &g_window));
    Device().ClearCalls();
  }
  void TearDown() override { Z_Rasterizer::Kill(); }
  static GfxRecordingDevice& Device() { return *static_cast<GfxRecordingDevice*>(Z_Rasterizer::GetDevice()); }
  static int Count(GfxCallKind k) { return Device().Count(k); }
};

TEST_F(Buffers, LockRangesFlagsAndDoubleLocks) {
  HZVERTEXBUFFER dyn = Z_VertexBufferManager::CreateDynamic(0x42, 16, 16, true);
  HZVERTEXBUFFER stat = Z_VertexBufferManager::CreateStatic(16, 0x42, 16, true);
  ASSERT_NE(dyn, 0u);
  ASSERT_NE(stat, 0u);
  Z_VertexBuffer* d = Z_VertexBufferManager::Get(dyn);
  Z_VertexBuffer* s = Z_VertexBufferManager::Get(stat);
  EXPECT_EQ(d->Lock(GfxLock::Discard, 10, 10), nullptr);  // 10..19 of 16
  EXPECT_EQ(d->Lock(0, 0, 0), nullptr);
  void* p = d->Lock(GfxLock::Discard, 0, 16);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(d->Lock(0, 0, 1), nullptr);  // already locked
  d->Unlock();
  EXPECT_EQ(d->locked, 0);
  // A dynamic buffer forwards the caller's flags plus no-system-lock; a static one sends 0.
  Device().ClearCalls();
  ASSERT_NE(d->Lock(GfxLock::NoOverwrite, 2, 3), nullptr);
  ASSERT_NE(s->Lock(GfxLock::Discard, 0, 16), nullptr);
  const auto& calls = Device().Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].b, uint32_t(GfxLock::NoOverwrite | GfxLock::NoSysLock));
  EXPECT_EQ(calls[0].c, 32u);  // first vertex x stride
  EXPECT_EQ(calls[1].b, 0u);
  d->Unlock();
  s->Unlock();
  // Zero sizes give no buffer and no report.
  EXPECT_EQ(Z_VertexBufferManager::CreateStatic(0, 0x42, 16, true), 0u);
  EXPECT_EQ(Z_VertexBufferManager::CreateStatic(4, 0, 16, true), 0u);
  EXPECT_TRUE(ErrorLog::Reports().empty());
  // A failing create reports 152 and the pool returns null.
  Device().FailNext(GfxCallKind::CreateVertexBuffer, GFXERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(Z_VertexBufferManager::CreateStatic(4, 0x42, 16, true), 0u);
  EXPECT_TRUE(ErrorLog::Has(152));

  HZINDEXBUFFER ib = Z_IndexBufferManager::CreateIndexBuffer(6, true);
  Z_IndexBuffer* i = Z_IndexBufferManager::Get(ib);
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->Lock(0, 4, 3), nullptr);
  uint16_t* idx = i->Lock(0, 0, 6);
  ASSERT_NE(idx, nullptr);
  idx[5] = 7;
  i->Unlock();
}

TEST_F(Buffers, BindingIsCachedUntilALockOrAnotherBuffer) {
  HZVERTEXBUFFER vb = Z_VertexBufferManager::CreateStatic(3, 0x42, 16, true);
  HZVERTEXBUFFER other = Z_VertexBufferManager::CreateStatic(3, 0x142, 24, true);
  HZINDEXBUFFER ib = Z_IndexBufferManager::CreateStaticIndexBuffer(3, true);
  Device().ClearCalls();
  Z_Rasterizer::DrawTriangleList(vb, 0, 1);
  Z_Rasterizer::DrawTriangleList(vb, 0, 1);
  EXPECT_EQ(Device().Count(GfxCallKind::SetStreamSource, 0), 1);
  EXPECT_EQ(Count(GfxCallKind::SetFVF), 1);          // the format went once
  EXPECT_EQ(Count(GfxCallKind::SetVertexShader), 2);  // none, every time
  EXPECT_EQ(Count(GfxCallKind::DrawPrimitive), 2);
  // A lock forgets the binding of stream 0.
  Z_VertexBufferManager::Get(vb)->Lock(0, 0, 1);
  Z_VertexBufferManager::Get(vb)->Unlock();
  Z_Rasterizer::DrawTriangleList(vb, ib, 0, 1);
  Z_Rasterizer::DrawTriangleList(vb, ib, 0, 1);
  EXPECT_EQ(Device().Count(GfxCallKind::SetStreamSource, 0), 2);
  EXPECT_EQ(Count(GfxCallKind::SetIndices), 1);
  // Another buffer of another format binds and sends its format.
  Z_Rasterizer::DrawTriangleStrip(other, 0, 1);
  EXPECT_EQ(Device().Count(GfxCallKind::SetStreamSource, 0), 3);
  EXPECT_EQ(Count(GfxCallKind::SetFVF), 2);
  EXPECT_EQ(Device().Calls().back().a, 5u);
  // Counts of 0 and a null fan send nothing.
  Device().ClearCalls();
  Z_Rasterizer::DrawTriangleList(vb, 0, 0);
  Z_Rasterizer::DrawTriangleList(vb, ib, 0, 0);
  Z_Rasterizer::DrawTriangleFan(0, 0, 1);
  EXPECT_TRUE(Device().Calls().empty());
  // A draw the device refuses is reported by its own code.
  Device().FailNext(GfxCallKind::DrawIndexedPrimitive, GFXERR_INVALIDCALL);
  Z_Rasterizer::DrawTriangleStrip(vb, ib, 0, 1);
  EXPECT_TRUE(ErrorLog::Has(35));
}

// A buffer filled a few items at a time keeps its mapping: the first lock
// maps it whole, no-overwrite locks after it write through that mapping
// without the device, and the device buffer is let go when the buffer is
// bound for a draw, locked another way, released, or the buffer stops
// keeping its mapping. The same for vertex and index buffers.
TEST_F(Buffers, AKeptMappingServesNoOverwriteLocksUntilTheBufferIsBound) {
  struct Ops {
    const char* name;
    uint32_t elementBytes;
    void (*keep)(uint32_t handle, bool on);
    uint8_t* (*lock)(uint32_t handle, uint32_t flags, uint32_t first, uint32_t count);
    void (*unlock)(uint32_t handle);
    void (*bind)(uint32_t handle);
  };
  const HZVERTEXBUFFER vb = Z_VertexBufferManager::CreateDynamic(0x42, 16, 64, true);
  const HZINDEXBUFFER ib = Z_IndexBufferManager::CreateIndexBuffer(96, true);
  const Ops ops[] = {
      {"vertices", 16, [](uint32_t h, bool on) { Z_VertexBufferManager::Get(h)->KeepMapped(on); },
       [](uint32_t h, uint32_t f, uint32_t first, uint32_t n) {
         return static_cast<uint8_t*>(Z_VertexBufferManager::Get(h)->Lock(f, first, n));
       },
       [](uint32_t h) { Z_VertexBufferManager::Get(h)->Unlock(); },
       [](uint32_t h) { Z_VertexBufferManager::Get(h)->SetStreamSource(0); }},
      {"indices", 2, [](uint32_t h, bool on) { Z_IndexBufferManager::Get(h)->KeepMapped(on); },
       [](uint32_t h, uint32_t f, uint32_t first, uint32_t n) {
         return reinterpret_cast<uint8_t*>(Z_IndexBufferManager::Get(h)->Lock(f, first, n));
       },
       [](uint32_t h) { Z_IndexBufferManager::Get(h)->Unlock(); },
       [](uint32_t h) { Z_IndexBufferManager::Get(h)->SetIndices(); }},
  };
  const uint32_t handles[] = {vb, ib};
  for (int k = 0; k < 2; ++k) {
    const Ops& o = ops[k];
    const uint32_t h = handles[k];
    SCOPED_TRACE(o.name);
    o.keep(h, true);
    Device().ClearCalls();
    uint8_t* first = o.lock(h, GfxLock::Discard, 0, 4);
    ASSERT_NE(first, nullptr);
    // The whole buffer was mapped.
    ASSERT_EQ(Count(GfxCallKind::LockBuffer), 1);
    EXPECT_EQ(Device().Calls()[0].c, 0u);
    o.unlock(h);
    uint8_t* later = o.lock(h, GfxLock::NoOverwrite, 4, 4);
    EXPECT_EQ(later, first + 4 * o.elementBytes);
    EXPECT_EQ(o.lock(h, GfxLock::NoOverwrite, 8, 4), nullptr);  // still locked
    o.unlock(h);
    EXPECT_EQ(o.lock(h, GfxLock::NoOverwrite, 60, 40), nullptr);  // past the end
    EXPECT_EQ(Count(GfxCallKind::LockBuffer), 1);
    EXPECT_EQ(Count(GfxCallKind::UnlockBuffer), 0);
    // Bound for drawing: the device buffer is let go, once.
    o.bind(h);
    o.bind(h);
    EXPECT_EQ(Count(GfxCallKind::UnlockBuffer), 1);
    // A no-overwrite lock without a mapping goes to the device and maps again.
    ASSERT_NE(o.lock(h, GfxLock::NoOverwrite, 8, 4), nullptr);
    o.unlock(h);
    EXPECT_EQ(Count(GfxCallKind::LockBuffer), 2);
    // Another kind of lock lets the mapping go first.
    ASSERT_NE(o.lock(h, GfxLock::Discard, 0, 4), nullptr);
    o.unlock(h);
    EXPECT_EQ(Count(GfxCallKind::UnlockBuffer), 2);
    EXPECT_EQ(Count(GfxCallKind::LockBuffer), 3);
    // No longer kept: let go now, and every lock goes to the device again.
    o.keep(h, false);
    EXPECT_EQ(Count(GfxCallKind::UnlockBuffer), 3);
    ASSERT_NE(o.lock(h, GfxLock::NoOverwrite, 4, 4), nullptr);
    o.unlock(h);
    EXPECT_EQ(Count(GfxCallKind::LockBuffer), 4);
    EXPECT_EQ(Count(GfxCallKind::UnlockBuffer), 4);
  }
  // Buffers deleted while mapped let their device buffers go, and a buffer
  // made again in the same pool slot does not keep its mappings.
  Z_VertexBufferManager::Get(vb)->KeepMapped(true);
  ASSERT_NE(Z_VertexBufferManager::Get(vb)->Lock(GfxLock::Discard, 0, 4), nullptr);
  Z_VertexBufferManager::Get(vb)->Unlock();
  Device().ClearCalls();
  Z_VertexBufferManager::DeleteVertexBuffer(vb);
  Z_IndexBufferManager::DeleteIndexBuffer(ib);
  EXPECT_EQ(Count(GfxCallKind::UnlockBuffer), 1);
  const HZVERTEXBUFFER again = Z_VertexBufferManager::CreateDynamic(0x42, 16, 64, true);
  ASSERT_NE(again, 0u);
  EXPECT_EQ(Z_VertexBufferManager::Get(again)->keepMapped, 0);
}

TEST_F(Buffers, DeclarationFromStreamCodes) {
  const uint32_t codes[] = {0x112, 0x40, 0};
  HZVERTEXDECLARATION h = Z_VertexDeclarationManager::CreateVertexDeclaration(codes);
  ASSERT_NE(h, 0u);
  const auto* e = Device().Buffers().Declaration(Z_VertexDeclarationManager::Get(h)->declaration);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->size(), 4u);
  struct Want { uint16_t stream, offset; uint8_t type, usage, index; };
  const Want want[] = {{0, 0, GfxDeclType::Float3, GfxDeclUsage::Position, 0},
                       {0, 12, GfxDeclType::Float3, GfxDeclUsage::Normal, 0},
                       {0, 24, GfxDeclType::Float2, GfxDeclUsage::TexCoord, 0},
                       {1, 0, GfxDeclType::Color, GfxDeclUsage::Color, 0}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ((*e)[i].stream, want[i].stream) << i;
    EXPECT_EQ((*e)[i].offset, want[i].offset) << i;
    EXPECT_EQ((*e)[i].type, want[i].type) << i;
    EXPECT_EQ((*e)[i].usage, want[i].usage) << i;
    EXPECT_EQ((*e)[i].usageIndex, want[i].index) << i;
  }
  // Texture sets number on across streams; a 0x800 code holds 8 sets.
  const uint32_t twoStreams[] = {0x102, 0x10100 | 0x100, 0};
  HZVERTEXDECLARATION h2 = Z_VertexDeclarationManager::CreateVertexDeclaration(twoStreams);
  const auto* e2 = Device().Buffers().Declaration(Z_VertexDeclarationManager::Get(h2)->declaration);
  ASSERT_EQ(e2->size(), 3u);
  EXPECT_EQ((*e2)[2].usageIndex, 1);
  EXPECT_EQ((*e2)[2].type, GfxDeclType::Float3);
  const uint32_t empty[] = {0};
  EXPECT_EQ(Z_VertexDeclarationManager::CreateVertexDeclaration(empty), 0u);

  // Drawing a stream set binds both streams, the declaration and the indices,
  // then clears what a shorter set leaves.
  HZVERTEXBUFFER a = Z_VertexBufferManager::CreateStatic(4, 0x112, 32, true);
  HZVERTEXBUFFER b = Z_VertexBufferManager::CreateStatic(4, 0x40, 4, true);
  HZINDEXBUFFER ib = Z_IndexBufferManager::CreateStaticIndexBuffer(6, true);
  Z_StreamSet set;
  set.declaration = h;
  set.streams[0] = a;
  set.streams[1] = b;
  Device().ClearCalls();
  Z_Rasterizer::DrawTriangleList(set, ib, 0, 2);
  EXPECT_EQ(Count(GfxCallKind::SetStreamSource), 2);
  EXPECT_EQ(Count(GfxCallKind::SetVertexDeclaration), 1);
  EXPECT_EQ(Device().Calls().back().kind, GfxCallKind::DrawIndexedPrimitive);
  EXPECT_EQ(Device().Calls().back().z, 4.0f);  // range from stream 0's buffer
  Z_Rasterizer::DrawTriangleList(a, ib, 0, 2);
  EXPECT_EQ(Device().Count(GfxCallKind::SetStreamSource, 1), 2);  // stream 1 cleared
  EXPECT_EQ(Device().Calls()[Device().Calls().size() - 1].kind, GfxCallKind::DrawIndexedPrimitive);
}

TEST_F(Buffers, DeviceRecreationMakesBuffersAgainAndRebindsThem) {
  HZVERTEXBUFFER vb = Z_VertexBufferManager::CreateDynamic(0x42, 16, 8, true);
  HZINDEXBUFFER ib = Z_IndexBufferManager::CreateIndexBuffer(6, true);
  Z_Rasterizer::DrawTriangleList(vb, ib, 0, 1);
  Z_Rasterizer::ResetDevice();
  Z_VertexBuffer* v = Z_VertexBufferManager::Get(vb);
  ASSERT_NE(v->buffer, 0u);
  EXPECT_EQ(v->count, 8u);
  EXPECT_EQ(v->stride, 16u);
  EXPECT_EQ(Device().Buffers().LiveBuffers(), 2);
  // The re-made buffers are bound again on the next draw.
  Device().ClearCalls();
  Z_Rasterizer::DrawTriangleList(vb, ib, 0, 1);
  EXPECT_EQ(Count(GfxCallKind::SetStreamSource), 1);
  EXPECT_EQ(Count(GfxCallKind::SetIndices), 1);
  Z_VertexBufferManager::DeleteVertexBuffer(vb);
  Z_IndexBufferManager::DeleteIndexBuffer(ib);
  EXPECT_EQ(Device().Buffers().LiveBuffers(), 0);
}

}  // namespace
