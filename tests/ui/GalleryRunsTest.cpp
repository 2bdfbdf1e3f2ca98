// The demo gallery drawn through the interface on the recording device: one
// flush of a frame's queue makes one draw call per run of queued items that
// share a texture and the three render flags, and no more.
#include <gtest/gtest.h>

#include <string>

#include "platform/GfxRecordingDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"
#include "tests/render/RasterizerTestSupport.h"
#include "tests/ui/DemoGalleryCaches.h"
#include "tools/kit/KitGallery.h"
#include "ui/UIBatchItem.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"
#include "ui/UITextList.h"

namespace {

TEST(GalleryRuns, OneDrawCallPerTextureAndStateRun) {
  ErrorLog::Install();
  Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
  Z_DisplaySettings s;
  s.modeIndex = 0;
  int window = 0;
  ASSERT_TRUE(Z_Rasterizer::Init(s, &window));
  DemoGalleryCaches caches;
  std::string error;
  ASSERT_TRUE(caches.Open(error)) << error;
  {
    UIScreen screen;
    ASSERT_TRUE(screen.Create(int32_t(kit::kDemoGalleryScreen)));
    UIManager::PushScreen(&screen);
    // A longer list, so that rows of text and pictures alternate.
    auto* list = static_cast<UITextList*>(screen.GetControlById(kit::kGalleryTextList));
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < 20; ++i) list->AddItem(Z_String(u"Start"), i);

    auto& device = *static_cast<platform::GfxRecordingDevice*>(Z_Rasterizer::GetDevice());
    UIManager::UpdateScreens(100);
    UIManager::DrawScreens(0);
    const uint32_t queued = UIManager::QueuedItemCount();
    ASSERT_GT(queued, 20u);
    uint32_t runs = 0;
    UIBatchState last;
    for (uint32_t i = 0; i < queued; ++i) {
      const UIBatchState state = UIManager::QueuedItem(i)->GetBatchState();
      if (i == 0 || state != last) ++runs;
      last = state;
    }
    device.ClearCalls();
    UIManager::FlushQuadBatch(false);
    EXPECT_EQ(uint32_t(device.Count(platform::GfxCallKind::DrawIndexedPrimitive)), runs);
    EXPECT_GT(runs, 5u);
    UIManager::ClearScreenStack();
    screen.Release();
  }
  caches.Close();
  Z_Rasterizer::Kill();
}

}  // namespace
