// Resources made and filled off the render thread and drawn on it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "tests/platform/GLDeviceFixture.h"

namespace platform {
namespace {

using GLDeviceThreads = GLDeviceFixture;

// Passes a vertex buffer and a 2 x 1 texture through their whole life on short-lived worker
// threads, with the draws and pixel reads left on the test's own thread. Each worker is joined
// before the next draw, so calls from different threads never overlap here; that case belongs to
// CreationElsewhereWhileDrawing.
TEST_F(GLDeviceThreads, BufferAndTextureMadeOnAnotherThreadDrawOnTheRenderThread) {
  GfxBuffer vb = 0;
  GfxTexture tex = 0;
  // Workers only record their results. An ASSERT inside the lambda would return from the lambda
  // alone and let the test run on.
  GfxResult results[6] = {};
  std::thread loader([&] {
    const float s = float(kSize);
    const ScreenVertex v[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                               {s, 0, 0.5f, 1, 0xFFFFFFFFu, 1, 0},
                               {0, s, 0.5f, 1, 0xFFFFFFFFu, 0, 1},
                               {s, s, 0.5f, 1, 0xFFFFFFFFu, 1, 1}};
    results[0] = device_->CreateVertexBuffer(sizeof v, GfxBufferUsage::WriteOnly, kScreenFvf, GfxPool::Managed, vb);
    void* p = nullptr;
    results[1] = device_->LockBuffer(vb, 0, 0, &p, 0);
    // The four vertices take 4 x 28 = 112 bytes. A failed lock skips the copy and shows up later
    // through results[1].
    if (p) std::memcpy(p, v, sizeof v);
    results[2] = device_->UnlockBuffer(vb);
    // Left half red, right half blue.
    results[3] = device_->CreateTexture(2, 1, 1, 0, GfxFormat::A8R8G8B8, GfxPool::Managed, tex);
    GfxLockedRect rect;
    results[4] = device_->LockRect(tex, 0, rect, 0);
    const uint32_t texels[2] = {0xFFFF0000u, 0xFF0000FFu};
    // The level is a single row of two texels, so one copy fills it without using the pitch.
    if (rect.bits) std::memcpy(rect.bits, texels, sizeof texels);
    results[5] = device_->UnlockRect(tex, 0);
  });
  // The join also makes the loader's writes to vb, tex and results visible here, so none of them
  // may be read earlier.
  loader.join();
  for (GfxResult r : results) EXPECT_EQ(r, GFX_OK);
  ASSERT_NE(vb, 0u);
  ASSERT_NE(tex, 0u);

  Clear(0xFF000000u);
  device_->SetFVF(kScreenFvf);
  ASSERT_EQ(device_->SetStreamSource(0, vb, 0, sizeof(ScreenVertex)), GFX_OK);
  ASSERT_EQ(device_->SetTexture(0, tex), GFX_OK);
  {
    DriverAllocations paused;
    ASSERT_EQ(device_->DrawPrimitive(5, 0, 2), GFX_OK);
  }
  // The colours meet at x = 32. Columns 8 and 56 have u near 0.13 and 0.88, well inside the left
  // and right texel.
  EXPECT_TRUE(Near(Pixel(8, 32), 0xFFFF0000u, 2)) << std::hex << Pixel(8, 32);
  EXPECT_TRUE(Near(Pixel(56, 32), 0xFF0000FFu, 2)) << std::hex << Pixel(56, 32);

  // Refilled and released on another thread: the next draw shows the new
  // texels, and the release leaves the device drawing.
  std::thread refill([&] {
    GfxLockedRect rect;
    // Slots 0 and 1 are reused, which is fine because their first values were checked above. The
    // texture stays bound to stage 0 meanwhile.
    results[0] = device_->LockRect(tex, 0, rect, 0);
    const uint32_t texels[2] = {0xFF00FF00u, 0xFF00FF00u};
    if (rect.bits) std::memcpy(rect.bits, texels, sizeof texels);
    results[1] = device_->UnlockRect(tex, 0);
  });
  refill.join();
  EXPECT_EQ(results[0], GFX_OK);
  EXPECT_EQ(results[1], GFX_OK);
  {
    DriverAllocations paused;
    // Nothing is bound again and the target is not cleared, so (8, 32) turns from red to green
    // only if this draw picks up the refilled texels.
    ASSERT_EQ(device_->DrawPrimitive(5, 0, 2), GFX_OK);
  }
  EXPECT_TRUE(Near(Pixel(8, 32), 0xFF00FF00u, 2)) << std::hex << Pixel(8, 32);
  std::thread release([&] {
    results[0] = device_->ReleaseTexture(tex);
    results[1] = device_->ReleaseBuffer(vb);
  });
  release.join();
  EXPECT_EQ(results[0], GFX_OK);
  EXPECT_EQ(results[1], GFX_OK);
  DriverAllocations paused;
  // Stream 0 was last set to the buffer just released, so the draw must be refused, while Present
  // must still succeed.
  EXPECT_EQ(device_->DrawPrimitive(5, 0, 2), GFXERR_INVALIDCALL);
  EXPECT_EQ(device_->Present(), GFX_OK);
}

TEST_F(GLDeviceThreads, LevelBeingWrittenIsDrawnAsLastUnlocked) {
  GfxTexture tex = 0;
  ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, GfxFormat::A8R8G8B8, GfxPool::Managed, tex), GFX_OK);
  GfxLockedRect rect;
  ASSERT_EQ(device_->LockRect(tex, 0, rect, 0), GFX_OK);
  const uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu;
  std::memcpy(rect.bits, &red, 4);
  ASSERT_EQ(device_->UnlockRect(tex, 0), GFX_OK);
  device_->SetTexture(0, tex);
  FullQuad(0xFFFFFFFFu);
  EXPECT_TRUE(Near(Pixel(32, 32), red, 2));
  // Half-way through a write on another thread the old texels still draw.
  ASSERT_EQ(device_->LockRect(tex, 0, rect, 0), GFX_OK);
  // The lock is held open across the next draw, all on this one thread. Blue is in the locked
  // memory but must not show before UnlockRect.
  std::memcpy(rect.bits, &blue, 4);
  FullQuad(0xFFFFFFFFu);
  EXPECT_TRUE(Near(Pixel(32, 32), red, 2)) << std::hex << Pixel(32, 32);
  ASSERT_EQ(device_->UnlockRect(tex, 0), GFX_OK);
  // The unlock alone publishes the blue texel; the texture is not set again.
  FullQuad(0xFFFFFFFFu);
  EXPECT_TRUE(Near(Pixel(32, 32), blue, 2)) << std::hex << Pixel(32, 32);
}

// Two loader threads making and filling many buffers and textures (the
// stores grow and move) while the render thread keeps drawing one made earlier.
TEST_F(GLDeviceThreads, CreationElsewhereWhileDrawing) {
  GfxBuffer vb = 0;
  const float s = float(kSize);
  const ScreenVertex v[4] = {{0, 0, 0.5f, 1, 0xFF00FF00u, 0, 0},
                             {s, 0, 0.5f, 1, 0xFF00FF00u, 1, 0},
                             {0, s, 0.5f, 1, 0xFF00FF00u, 0, 1},
                             {s, s, 0.5f, 1, 0xFF00FF00u, 1, 1}};
  ASSERT_EQ(device_->CreateVertexBuffer(sizeof v, 0, kScreenFvf, GfxPool::Managed, vb), GFX_OK);
  void* p = nullptr;
  ASSERT_EQ(device_->LockBuffer(vb, 0, 0, &p, 0), GFX_OK);
  std::memcpy(p, v, sizeof v);
  ASSERT_EQ(device_->UnlockBuffer(vb), GFX_OK);
  // Atomic because both loaders may count a failure at the same moment.
  std::atomic<int> failures{0};
  auto load = [&] {
    for (int i = 0; i < 300; ++i) {
      GfxBuffer b = 0;
      GfxTexture t = 0;
      void* bytes = nullptr;
      GfxLockedRect rect;
      // The || chain stops at the first failure, so the lock never sees a buffer that was not
      // created, and a round adds at most one failure.
      if (GfxFailed(device_->CreateVertexBuffer(4096, 0, 0, GfxPool::Managed, b)) ||
          GfxFailed(device_->LockBuffer(b, 0, 0, &bytes, 0))) {
        ++failures;
        continue;
      }
      std::memset(bytes, 1, 4096);
      if (GfxFailed(device_->UnlockBuffer(b)) ||
          GfxFailed(device_->CreateTexture(8, 8, 0, 0, GfxFormat::A8R8G8B8, GfxPool::Managed, t)) ||
          GfxFailed(device_->LockRect(t, 0, rect, 0)) || GfxFailed(device_->UnlockRect(t, 0)))
        ++failures;
      // Rounds 0, 3, ... 297 release their pair: 100 of 300 per thread. Without failures the two
      // loaders leave 400 buffers and 400 textures alive.
      if (i % 3 == 0) {
        device_->ReleaseBuffer(b);
        device_->ReleaseTexture(t);
      }
    }
  };
  // Both threads use the device and failures by reference, so they must be joined before this test
  // returns.
  std::thread loader(load), second(load);
  device_->SetTexture(0, 0);
  device_->SetFVF(kScreenFvf);
  device_->SetTextureStageState(0, 1, 2);  // select argument 1: the diffuse colour
  device_->SetTextureStageState(0, 2, 0);
  for (int frame = 0; frame < 40; ++frame) {
    DriverAllocations paused;
    device_->SetStreamSource(0, vb, 0, sizeof(ScreenVertex));
    // EXPECT rather than ASSERT: returning early would destroy threads that are still joinable,
    // which ends the whole program.
    EXPECT_EQ(device_->DrawPrimitive(5, 0, 2), GFX_OK);
    device_->Present();
  }
  loader.join();
  second.join();
  EXPECT_EQ(failures.load(), 0);
  // Each frame covers the whole target with the same green, taken from the vertices because stage
  // 0 has no texture.
  EXPECT_TRUE(Near(Pixel(32, 32), 0xFF00FF00u, 2));
}

}  // namespace
}  // namespace platform
