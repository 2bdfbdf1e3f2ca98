// The recording device takes resource calls from several threads at once, as
// the GL device does.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/GfxRecordingDevice.h"

namespace platform {
namespace {

TEST(RecordingDeviceThreads, ResourcesFromTwoThreadsAreAllKeptAndRecorded) {
  GfxPresentParameters params;
  params.backBufferWidth = params.backBufferHeight = 16;
  GfxRecordingDevice device(params);
  constexpr int kEach = 400;
  // Both threads run this on the one device, while the handles and lock results are locals, so the
  // device's own bookkeeping is what they contend for.
  auto load = [&] {
    for (int i = 0; i < kEach; ++i) {
      GfxBuffer b = 0;
      GfxTexture t = 0;
      void* bytes = nullptr;
      GfxLockedRect rect;
      EXPECT_EQ(device.CreateVertexBuffer(64, 0, 0, GfxPool::Managed, b), GFX_OK);
      EXPECT_EQ(device.LockBuffer(b, 0, 0, &bytes, 0), GFX_OK);
      EXPECT_EQ(device.UnlockBuffer(b), GFX_OK);
      EXPECT_EQ(device.CreateTexture(4, 4, 1, 0, GfxFormat::A8R8G8B8, GfxPool::Managed, t), GFX_OK);
      EXPECT_EQ(device.LockRect(t, 0, rect, 0), GFX_OK);
      EXPECT_EQ(device.UnlockRect(t, 0), GFX_OK);
    }
  };
  std::thread a(load), b(load);
  // Both joins come before the counts are read, so no thread is still changing them.
  a.join();
  b.join();
  // Nothing is released, so 2 * 400 = 800 buffers must remain; a lost or doubled handle would
  // change the total.
  EXPECT_EQ(device.Buffers().LiveBuffers(), 2 * kEach);
  EXPECT_EQ(device.Textures().LiveTextures(), 2 * kEach);
  EXPECT_EQ(device.Count(GfxCallKind::CreateVertexBuffer), 2 * kEach);
  EXPECT_EQ(device.Count(GfxCallKind::UnlockRect), 2 * kEach);
}

}  // namespace
}  // namespace platform
