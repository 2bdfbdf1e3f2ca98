// The sky drawn headless on the GL device from the demo archives, the way the
// battle frame draws it while the script camera is active: the dome at no
// humidity and at full humidity, and the box; each again after an injected
// device loss that the video settings' restore handler answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "control/GameCamera.h"
#include "control/ScriptCamera.h"
#include "foundation/Z_Color.h"
#include "game/GameFrame.h"
#include "game/StartUp.h"
#include "game/VideoSettings.h"
#include "terrain/Weather.h"
#include "platform/BaseFolder.h"
#include "platform/GfxDevice.h"
#include "platform/GfxWindow.h"
#include "render/Z_ProjectionParameters.h"
#include "render/Z_Rasterizer.h"
#include "terrain/SkyBox.h"
#include "terrain/SkyDome.h"
#include "terrain/SkyOperations.h"
#include "tests/support/DemoContentFolder.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kClear = 0xFFFF00FFu;

struct Image {
  std::vector<uint8_t> bgra;
  uint32_t width = 0, height = 0;
  // The pixel in the middle of the screen, a little above the horizon.
  uint32_t Centre() const {
    const uint8_t* p = &bgra[(size_t(height / 3) * width + width / 2) * 4];
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
  size_t Differing(const Image& other) const {
    size_t n = 0;
    for (size_t i = 0; i + 3 < bgra.size() && i + 3 < other.bgra.size(); i += 4)
      if (std::memcmp(&bgra[i], &other.bgra[i], 3) != 0) ++n;
    return n;
  }
};

Image DrawSky(float humidity) {
  Weather::Instance().SetHumidity(humidity);
  const Z_Vector eye{64, 10, 12, 1};
  ScriptCamera::Instance().eye = eye;
  Z_Rasterizer::SetViewMatrix(eye, {64, 60, 10, 1}, {0, 0, 1, 0});
  Z_ProjectionParameters projection;
  projection.aspect = 1024.0f / 768.0f;
  Z_Rasterizer::SetProjectionMatrix(projection);
  Z_Rasterizer::clearColor = Z_Color(kClear);
  Z_Rasterizer::BeginScene();
  Z_Rasterizer::ClearBuffers(1 | 2);
  GameFrame::DrawSky();
  Z_Rasterizer::EndScene();
  Image image;
  EXPECT_EQ(Z_Rasterizer::GetDevice()->ReadBackBuffer(image.bgra, image.width, image.height), platform::GFX_OK);
  return image;
}

void LoseDevice() {
  const uint32_t restored = VideoSettings::deviceRestoredCount;
  Z_Rasterizer::GetDevice()->InjectDeviceLoss();
  for (int i = 0; i < 4 && (i == 0 || Z_Rasterizer::IsDeviceLost()); ++i) Z_Rasterizer::PresentScene();
  ASSERT_FALSE(Z_Rasterizer::IsDeviceLost());
  EXPECT_EQ(VideoSettings::deviceRestoredCount, restored + 1);
}

TEST(SkyGL, DomeAndBoxDrawBeforeAndAfterADeviceLoss) {
  fs::path dir;
  std::string error;
  ASSERT_TRUE(democontent::MakeDemoContentFolder("vorns-sky-gl", dir, error)) << error;
  platform::SetBaseFolder(dir.string());
  SetEngineCapacities();
  ASSERT_TRUE(MountArchives());
  VideoSettings::iniPath = (dir / "Vorns.ini").string();
  platform::GfxWindowHandle window = platform::GfxCreateWindow("vorns test", 1024, 768, false);
  ASSERT_NE(window, nullptr);
  Z_Rasterizer::SetBackend(platform::GfxBackend::OpenGL);
  ASSERT_TRUE(VideoSettings::Instance().Init(window));
  GameCamera::Instance().enabled = 0;
  ScriptCamera::Instance().enabled = 1;
  {
    ASSERT_TRUE(SetUpSky(SkySettings{}));  // no record: the dome with its default textures
    const Image clear = DrawSky(0.0f);
    const Image cloudy = DrawSky(100.0f);
    EXPECT_NE(clear.Centre(), kClear) << "the dome covers the view";
    EXPECT_GT(clear.Differing(cloudy), clear.bgra.size() / 4 / 4) << "clouds where the sky shows";

    LoseDevice();
    EXPECT_EQ(DrawSky(0.0f).bgra, clear.bgra);
    EXPECT_EQ(DrawSky(100.0f).bgra, cloudy.bgra);

    EnableSky();
    const Image box = DrawSky(100.0f);
    EXPECT_NE(box.Centre(), kClear) << "the box covers the view";
    EXPECT_GT(box.Differing(cloudy), 0u);
    LoseDevice();
    EXPECT_EQ(DrawSky(100.0f).bgra, box.bgra);

    ScriptCamera::Instance().enabled = 0;  // the game camera's frames draw no sky
    EXPECT_EQ(DrawSky(100.0f).Centre(), kClear);
  }
  SkyBox::Instance().Free();
  SkyDome::Instance().Reset();
  Weather::Instance().Clear();
  GameCamera::Instance().enabled = 1;
  VideoSettings::Instance().Shutdown();
  UnmountArchives();
  platform::GfxDestroyWindow(window);
  platform::SetBaseFolder("");
  Z_Rasterizer::clearColor = Z_Color(0xFF000000u);
  fs::remove_all(dir);
}

}  // namespace
